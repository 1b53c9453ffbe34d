#include "tavrine/widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "tavrine/widgets/material_icons.h"

namespace tavrine {
namespace {

struct TypeScaleEntry {
  TextRole role;
  const char* name;
  int pixelSize;
  int weight;  // CSS weight
};

// The Material 3 type scale (sizes in logical pixels).
constexpr TypeScaleEntry kTypeScale[] = {
    {TextRole::headlineMedium, "headlineMedium", 28, 400},
    {TextRole::headlineSmall, "headlineSmall", 24, 400},
    {TextRole::titleLarge, "titleLarge", 22, 400},
    {TextRole::titleMedium, "titleMedium", 16, 500},
    {TextRole::titleSmall, "titleSmall", 14, 500},
    {TextRole::bodyLarge, "bodyLarge", 16, 400},
    {TextRole::bodyMedium, "bodyMedium", 14, 400},
    {TextRole::bodySmall, "bodySmall", 12, 400},
    {TextRole::labelLarge, "labelLarge", 14, 500},
    {TextRole::labelMedium, "labelMedium", 12, 500},
    {TextRole::labelSmall, "labelSmall", 11, 500},
};

const TypeScaleEntry& typeScaleEntry(TextRole role) {
  for (const TypeScaleEntry& entry : kTypeScale) {
    if (entry.role == role)
      return entry;
  }
  return kTypeScale[0];
}

const char* buttonStyleName(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::filled:
      return "filled";
    case ButtonStyle::outlined:
      return "outlined";
    case ButtonStyle::text:
      return "text";
  }
  return "text";
}

// A colour as a style sheet value, with its alpha scaled by `opacity`.
QString css(const QColor& color, double opacity = 1.0) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(QString::number(color.alphaF() * opacity, 'f', 3));
}

// Re-applies the style sheet to `widget` after a dynamic property changed.
void repolish(QWidget* widget) {
  if (!widget->isVisible() && !widget->testAttribute(Qt::WA_WState_Polished))
    return;
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

QString typeScaleRules() {
  QString rules;
  for (const TypeScaleEntry& entry : kTypeScale) {
    rules += QStringLiteral("*[textRole=\"%1\"] { font-size: %2px; font-weight: %3; }\n")
                 .arg(QLatin1String(entry.name))
                 .arg(entry.pixelSize)
                 .arg(entry.weight);
  }
  return rules;
}

}  // namespace

void setTextRole(QWidget* widget, TextRole role) {
  widget->setProperty("textRole", QLatin1String(typeScaleEntry(role).name));
  repolish(widget);
}

QFont textRoleFont(TextRole role, const QFont& base) {
  const TypeScaleEntry& entry = typeScaleEntry(role);
  QFont font(base);
  font.setPixelSize(entry.pixelSize);
  font.setWeight(static_cast<QFont::Weight>(entry.weight));
  return font;
}

void setButtonStyle(QAbstractButton* button, ButtonStyle style) {
  button->setProperty("buttonStyle", QLatin1String(buttonStyleName(style)));
  button->setCursor(Qt::PointingHandCursor);
  setButtonKeyboardBehaviour(button);
  repolish(button);
}

void setButtonKeyboardBehaviour(QAbstractButton* button) {
  // Reached with Tab, not taken by a click: the focus mark shows where the keyboard is, and a
  // click leaves the keyboard where it was.
  button->setFocusPolicy(Qt::TabFocus);
  // Return and Enter press a focused push button, as Space does; in a dialog the focused button
  // also stands in for the default one while it has focus.
  if (auto* push = qobject_cast<QPushButton*>(button))
    push->setAutoDefault(true);
}

QPalette themePalette(const ColorScheme& scheme) {
  QPalette palette;
  const QColor disabledText = [&] {
    QColor color = scheme.onSurface;
    color.setAlphaF(0.38);
    return color;
  }();
  palette.setColor(QPalette::Window, scheme.surface);
  palette.setColor(QPalette::WindowText, scheme.onSurface);
  palette.setColor(QPalette::Base, scheme.surfaceContainerLowest);
  palette.setColor(QPalette::AlternateBase, scheme.surfaceContainerLow);
  palette.setColor(QPalette::Text, scheme.onSurface);
  palette.setColor(QPalette::PlaceholderText, scheme.onSurfaceVariant);
  palette.setColor(QPalette::Button, scheme.surfaceContainerLow);
  palette.setColor(QPalette::ButtonText, scheme.primary);
  palette.setColor(QPalette::BrightText, scheme.onError);
  palette.setColor(QPalette::Highlight, scheme.primary);
  palette.setColor(QPalette::HighlightedText, scheme.onPrimary);
  palette.setColor(QPalette::Link, scheme.primary);
  palette.setColor(QPalette::LinkVisited, scheme.tertiary);
  palette.setColor(QPalette::ToolTipBase, scheme.inverseSurface);
  palette.setColor(QPalette::ToolTipText, scheme.inverseOnSurface);
  palette.setColor(QPalette::Light, scheme.surfaceBright);
  palette.setColor(QPalette::Midlight, scheme.surfaceContainerHigh);
  palette.setColor(QPalette::Mid, scheme.outlineVariant);
  palette.setColor(QPalette::Dark, scheme.outline);
  palette.setColor(QPalette::Shadow, scheme.shadow);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  return palette;
}

QString themeStyleSheet(const ColorScheme& s) {
  QString sheet;
  sheet +=
      QStringLiteral("QToolTip { color: %1; background: %2; border: none; padding: 4px 8px; }\n")
          .arg(css(s.inverseOnSurface), css(s.inverseSurface));

  // Buttons: a pill shape; the filled one in the primary colour, the outlined one with a thin
  // outline, the text one without a container. Every border is as wide as the focus mark, so that
  // the mark moves nothing: a ring in the primary colour (in the primary container's colour on
  // the filled button).
  sheet +=
      QStringLiteral(
          "QPushButton[buttonStyle] { border-radius: 20px; min-height: 36px; padding: 0 22px;"
          " font-size: 14px; font-weight: 500; border: 2px solid transparent; outline: none; }\n"
          "QPushButton[buttonStyle=\"filled\"] { background: %1; color: %2; }\n"
          "QPushButton[buttonStyle=\"filled\"]:hover { background: %3; }\n"
          "QPushButton[buttonStyle=\"filled\"]:pressed { background: %4; }\n"
          "QPushButton[buttonStyle=\"filled\"]:focus { background: %3; border-color: %10; }\n"
          "QPushButton[buttonStyle=\"filled\"]:disabled { background: %5; color: %6;"
          " border-color: transparent; }\n"
          "QPushButton[buttonStyle=\"outlined\"] { background: transparent; color: %1;"
          " border: 1px solid %7; padding: 0 23px; min-height: 38px; }\n"
          "QPushButton[buttonStyle=\"outlined\"]:hover { background: %8; }\n"
          "QPushButton[buttonStyle=\"outlined\"]:pressed { background: %9; }\n"
          "QPushButton[buttonStyle=\"outlined\"]:focus { border: 2px solid %1;"
          " padding: 0 22px; min-height: 36px; }\n"
          "QPushButton[buttonStyle=\"outlined\"]:disabled { color: %6; border: 1px solid %5;"
          " padding: 0 23px; min-height: 38px; }\n"
          "QPushButton[buttonStyle=\"text\"] { background: transparent; color: %1;"
          " padding: 0 10px; }\n"
          "QPushButton[buttonStyle=\"text\"]:hover { background: %8; }\n"
          "QPushButton[buttonStyle=\"text\"]:pressed { background: %9; }\n"
          "QPushButton[buttonStyle=\"text\"]:focus { border-color: %1; }\n"
          "QPushButton[buttonStyle=\"text\"]:disabled { color: %6; border-color: transparent; }\n")
          .arg(css(s.primary), css(s.onPrimary), css(s.primary.lighter(112)),
               css(s.primary.darker(110)), css(s.onSurface, 0.12), css(s.onSurface, 0.38),
               css(s.outline), css(s.primary, 0.08), css(s.primary, 0.12))
          .arg(css(s.primaryContainer));

  // Icon buttons: round, no container; focused, a ring in the primary colour.
  sheet += QStringLiteral(
               "QToolButton[iconButton=\"true\"] { border: 2px solid transparent;"
               " border-radius: 18px; background: transparent; padding: 6px; outline: none; }\n"
               "QToolButton[iconButton=\"true\"]:hover { background: %1; }\n"
               "QToolButton[iconButton=\"true\"]:pressed { background: %2; }\n"
               "QToolButton[iconButton=\"true\"]:focus { background: %2; border-color: %3; }\n")
               .arg(css(s.onSurfaceVariant, 0.08), css(s.onSurfaceVariant, 0.12), css(s.primary));

  // Check boxes: focused, the row takes the focus state layer and a ring in the primary colour.
  sheet += QStringLiteral(
               "QCheckBox { border: 2px solid transparent; border-radius: 6px; padding: 2px 6px 2px"
               " 2px; outline: none; }\n"
               "QCheckBox:focus { background: %1; border-color: %2; }\n")
               .arg(css(s.primary, 0.12), css(s.primary));

  // Chips: an outlined, slightly rounded container with a label.
  sheet += QStringLiteral(
               "QFrame[chip=\"true\"] { border: 1px solid %1; border-radius: 8px;"
               " background: transparent; }\n"
               "QFrame[chip=\"true\"] QLabel { color: %2; font-size: 14px; font-weight: 500;"
               " border: none; background: transparent; }\n")
               .arg(css(s.outlineVariant), css(s.onSurfaceVariant));

  // Drop-downs and text fields inside an outlined field draw no frame of their own.
  sheet += QStringLiteral(
               "QComboBox[fieldEditor=\"true\"] { border: none; background: transparent;"
               " padding: 0 4px; min-height: 32px; font-size: 16px; color: %1; }\n"
               "QComboBox[fieldEditor=\"true\"]:disabled { color: %2; }\n"
               "QComboBox[fieldEditor=\"true\"]::drop-down { border: none; width: 24px; }\n"
               "QLineEdit[fieldEditor=\"true\"] { border: none; background: transparent;"
               " padding: 0 4px; min-height: 32px; font-size: 16px; color: %1;"
               " selection-background-color: %5; selection-color: %6; }\n"
               "QLineEdit[fieldEditor=\"true\"]:disabled { color: %2; }\n"
               "QComboBox QAbstractItemView { background: %3; color: %1; border: none;"
               " selection-background-color: %4; selection-color: %1; padding: 4px 0; }\n"
               // The list draws its entries as menu items of the drop-down, which take no
               // selection colours: the entry under the keyboard or the pointer is marked by a
               // rule of its own. Every entry has a rule, so all are drawn alike and line up
               // (the chosen one with its check mark).
               "QComboBox::item { background: transparent; color: %1; }\n"
               "QComboBox::item:selected { background: %4; color: %1; }\n")
               .arg(css(s.onSurface), css(s.onSurface, 0.38), css(s.surfaceContainer),
                    css(s.onSurface, 0.12), css(s.primary), css(s.onPrimary));

  sheet += QStringLiteral(
               "QProgressBar { border: none; border-radius: 2px; background: %1; max-height: 4px;"
               " min-height: 4px; text-align: center; }\n"
               "QProgressBar::chunk { background: %2; border-radius: 2px; }\n")
               .arg(css(s.surfaceContainerHighest), css(s.primary));

  sheet +=
      QStringLiteral(
          "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
          "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px;"
          " margin: 1px; }\n"
          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }\n")
          .arg(css(s.onSurfaceVariant, 0.35));

  sheet += QStringLiteral("QDialog { background: %1; }\n").arg(css(s.surfaceContainerHigh));
  // The application's own dialogs paint their rounded surface themselves.
  sheet += QStringLiteral("tavrine--MaterialDialog { background: transparent; }\n");
  sheet +=
      QStringLiteral("*[secondaryText=\"true\"] { color: %1; }\n").arg(css(s.onSurfaceVariant));
  sheet += typeScaleRules();
  return sheet;
}

void applyTheme(QApplication* application) {
  const ColorScheme scheme = lightColorScheme();
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    application->setStyle(fusion);
  application->setPalette(themePalette(scheme));
  QFont font = application->font();
  font.setPixelSize(14);
  application->setFont(font);
  application->setStyleSheet(themeStyleSheet(scheme));
  loadMaterialIconFont();
}

}  // namespace tavrine
