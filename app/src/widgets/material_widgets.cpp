/*
 * Builds the application's Material-styled widgets: a card that paints its own shadow, chips,
 * outlined fields that wrap an editor with a label on the border, a line-clamping label, a
 * wrapping row, and factory helpers for buttons, labels and dividers. Most widgets set dynamic
 * properties (chip, fieldEditor, iconButton, secondaryText, textRole) that rules in
 * themeStyleSheet match, and paint with colours from lightColorScheme. OutlinedField watches its
 * editor through an event filter and repaints its border and moves its label when focus or enabled
 * state changes. ClampedLabel and WrapRow recompute their layout from a width whenever it is asked
 * for, serving height-for-width queries, painting and child placement alike.
 */
#include "tavrine/widgets/material_widgets.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <optional>

#include "tavrine/widgets/accessible_role.h"
#include "tavrine/widgets/material_icons.h"

namespace tavrine {
namespace {

// Radius of the card body; each shadow layer adds its step to it.
constexpr int kCardRadius = 12;
constexpr int kFieldRadius = 4;
// Side of the chip's icon square, used both for the label size and for the pixmap.
constexpr int kChipIconSize = 18;

// Replaces the alpha rather than scaling it, so a translucent input colour ends at exactly
// `alpha`.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

// The drop-down inside an outlined field. The application style sheet gives it no frame and so
// takes over its arrow area, which Qt then leaves empty; it draws the drop-down arrow there.
class FieldComboBox : public QComboBox {
 public:
  explicit FieldComboBox(QWidget* parent) : QComboBox(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints first, so the arrow is drawn over the combo box.
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect area =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // No arrow area in the current style means nothing to draw.
    if (area.isEmpty())
      return;
    const ColorScheme scheme = lightColorScheme();
    const QPointF centre = QRectF(area).center();
    QPainterPath arrow;
    // A downward triangle 10 px wide and 5 px tall, centred on the arrow area.
    arrow.moveTo(centre + QPointF(-5, -2.5));
    arrow.lineTo(centre + QPointF(5, -2.5));
    arrow.lineTo(centre + QPointF(0, 2.5));
    arrow.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Disabled, the arrow uses onSurface at 38%, the same as the disabled editor text in the style
    // sheet.
    painter.setBrush(isEnabled() ? scheme.onSurfaceVariant : withAlpha(scheme.onSurface, 0.38));
    painter.drawPath(arrow);
  }

  // A closed drop-down changes only by an explicit choice: a wheel notch over it while the user
  // scrolls the pane would change its value unseen. The wheel goes on to the pane instead.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }

  // Assistive technology opens the list through its press action, which Qt does not refuse for a
  // disabled drop-down; a disabled one (while busy, or beneath a dialog) opens no list.
  void showPopup() override {
    if (isEnabled())
      QComboBox::showPopup();
  }
};

// An icon button that Return and Enter press while it has focus, as Space does.
class IconButton : public QToolButton {
 public:
  explicit IconButton(QWidget* parent) : QToolButton(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Keypad Enter carries KeypadModifier, so it counts as plain too; Return or Enter with Shift,
    // Ctrl or similar fall through to the base class.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      click();
      event->accept();
      return;
    }
    // Every other key, Space included, keeps QToolButton's handling.
    QToolButton::keyPressEvent(event);
  }
};

}  // namespace

// ---- Card ----

Card::Card(int padding, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  // The margins add kShadowMargin so children sit inside the painted card; top is one less and
  // bottom one more because paintCard lifts the card by one pixel, leaving room for the downward
  // shadow.
  layout_->setContentsMargins(padding + kShadowMargin, padding + kShadowMargin - 1,
                              padding + kShadowMargin, padding + kShadowMargin + 1);
  layout_->setSpacing(0);
}

// Paints into any painter and rect: shadow layers first, widest first, then the card body over
// them.
void Card::paintCard(QPainter* painter, const QRect& rect) {
  const ColorScheme scheme = lightColorScheme();
  const QRectF card =
      QRectF(rect).adjusted(kShadowMargin, kShadowMargin - 1, -kShadowMargin, -kShadowMargin - 1);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  // A soft shadow: a few widening, fading outlines under the card, offset downwards.
  for (int step = 3; step >= 1; --step) {
    // Alphas are 0.045, 0.09 and 0.135 for steps 3, 2 and 1; step 3 grows the card by 2 px
    // sideways, 1 px up and 3 px down, step 1 only shifts it 1 px down, so the layers overlap and
    // darken towards the card's lower edge.
    painter->setBrush(withAlpha(scheme.shadow, 0.045 * (4 - step)));
    painter->drawRoundedRect(card.adjusted(-step + 1, -step + 2, step - 1, step),
                             kCardRadius + step, kCardRadius + step);
  }
  painter->setBrush(scheme.surfaceContainerLow);
  // The body covers the layers except where they stick out past its edges.
  painter->drawRoundedRect(card, kCardRadius, kCardRadius);
  painter->restore();
}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCard(&painter, rect());
}

// ---- Chip ----

Chip::Chip(char32_t iconCodePoint, QString text, QWidget* parent) : Chip(std::move(text), parent) {
  // Delegates to the text constructor, then shows the icon through setIcon.
  setIcon(iconCodePoint);
}

Chip::Chip(QString text, QWidget* parent)
    : QFrame(parent), icon_(new QLabel(this)), label_(new QLabel(std::move(text), this)) {
  // Matched by the QFrame[chip="true"] rules of the style sheet.
  setProperty("chip", true);
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 5, 12, 5);
  layout->setSpacing(8);
  icon_->setFixedSize(kChipIconSize, kChipIconSize);
  // Hidden until setIcon, so a text-only chip keeps no space for it.
  icon_->hide();
  // A chip may show an agent's own name: never read as markup.
  label_->setTextFormat(Qt::PlainText);
  layout->addWidget(icon_);
  layout->addWidget(label_);
  // Fixed in both directions: the chip is as big as its content.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setIcon(char32_t iconCodePoint) {
  // The app bar sets its chip's icon at every redraw; drawing the glyph is the costly part.
  if (iconCodePoint == iconCodePoint_)
    return;
  iconCodePoint_ = iconCodePoint;
  // Drawn in the primary colour; the QIcon is rendered once to a pixmap of the icon size.
  icon_->setPixmap(materialIcon(iconCodePoint, lightColorScheme().primary, kChipIconSize)
                       .pixmap(kChipIconSize, kChipIconSize));
  icon_->show();
}

void Chip::setText(const QString& text) {
  // Unchanged text skips both the relayout and the accessible name update.
  if (label_->text() == text)
    return;
  label_->setText(text);
  // The chip reads as its text; its icon says nothing more.
  setAccessibleName(text);
}

QString Chip::text() const {
  return label_->text();
}

// ---- OutlinedField ----

OutlinedField::OutlinedField(QString label, QWidget* editor, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      editor_(editor),
      fieldLayout_(new QHBoxLayout),
      floatingLabel_(new QLabel(label_, this)),
      supporting_(new QLabel(this)) {
  // The field owns the editor; fieldLayout_ then places it.
  editor_->setParent(this);
  // Matched by the fieldEditor rules that strip the editor's own frame and background.
  editor_->setProperty("fieldEditor", true);
  // The editor is named after the label even before the buddy link below.
  editor_->setAccessibleName(label_);
  // The label on the border is a label of the editor's own: assistive technology reads it as
  // the field's label.
  floatingLabel_->setObjectName(QStringLiteral("fieldLabel"));
  floatingLabel_->setTextFormat(Qt::PlainText);
  floatingLabel_->setBuddy(editor_);
  floatingLabel_->setFont(textRoleFont(TextRole::bodySmall, font()));
  // The label lies over the border; clicks pass through to what is below it.
  floatingLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Focus and enabled changes arrive at the editor, not at the field; eventFilter watches them.
  editor_->installEventFilter(this);
  editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(4);
  // The top margin leaves room for the floating label, which sits on the border line.
  fieldLayout_->setContentsMargins(8, 14, 6, 8);
  fieldLayout_->setSpacing(0);
  // Stretch 1 lets the editor take the width left over by any trailing widget.
  fieldLayout_->addWidget(editor_, 1);
  outer->addLayout(fieldLayout_);

  setTextRole(supporting_, TextRole::bodySmall);
  supporting_->setTextFormat(Qt::PlainText);
  supporting_->setProperty("secondaryText", true);
  supporting_->setWordWrap(true);
  supporting_->setContentsMargins(16, 0, 16, 0);
  // Hidden until setSupportingText gives it non-empty text, so it adds no height before then.
  supporting_->hide();
  outer->addWidget(supporting_);
}

void OutlinedField::setTrailingWidget(QWidget* widget) {
  // Added after the editor with no stretch, so it sits at the trailing end at its own width.
  widget->setParent(this);
  fieldLayout_->addWidget(widget, 0, Qt::AlignVCenter);
}

void OutlinedField::setSupportingText(const QString& text) {
  supporting_->setText(text);
  supporting_->setVisible(!text.isEmpty());
}

QRect OutlinedField::borderRect() const {
  const QRect field = fieldLayout_->geometry();
  // The border begins 7 px into the layout's 14 px top margin, so the label can straddle its top
  // line; a field 48 px high starting at 0 gives a border from 7, 41 px high.
  return QRect(field.left(), field.top() + 7, field.width(), field.height() - 7);
}

void OutlinedField::paintEvent(QPaintEvent*) {
  const ColorScheme scheme = lightColorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool enabled = editor_->isEnabled();
  const bool focused = editor_->hasFocus();

  const QFontMetrics metrics(floatingLabel_->font());
  // Inset by half a pixel so a 1 px pen lands on whole pixels.
  const QRectF border = QRectF(borderRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The same 12 px offset that placeLabel uses, so the gap lines up with the label.
  const int labelLeft = int(border.left()) + 12;
  const int labelWidth = metrics.horizontalAdvance(label_);

  // The border, with a gap where the label sits on its top line.
  QPainterPath outline;
  outline.addRoundedRect(border, kFieldRadius, kFieldRadius);
  QPainterPath gap;
  // A 4 px high strip across the top line, 4 px wider than the text on each side.
  gap.addRect(QRectF(labelLeft - 4, border.top() - 2, labelWidth + 8, 4));
  QPainterPath visible;
  // The clip is the outline's bounds grown by 2 px (room for the 2 px focus pen) minus the gap, so
  // only the gap is left undrawn.
  visible.addRect(outline.boundingRect().adjusted(-2, -2, 2, 2));
  painter.setClipPath(visible - gap);
  QColor borderColor = focused ? scheme.primary : scheme.outline;
  // Disabled wins over focus.
  if (!enabled)
    borderColor = withAlpha(scheme.onSurface, 0.12);
  painter.setPen(QPen(borderColor, focused ? 2 : 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
}

void OutlinedField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The label's place depends on borderRect, which follows the new size.
  placeLabel();
}

void OutlinedField::placeLabel() {
  const QFontMetrics metrics(floatingLabel_->font());
  const QRect border = borderRect();
  // Centred vertically on the border's top line and one pixel wider than the text, so the last
  // glyph is not clipped.
  floatingLabel_->setGeometry(border.left() + 12, border.top() - metrics.height() / 2,
                              metrics.horizontalAdvance(label_) + 1, metrics.height());
  const ColorScheme scheme = lightColorScheme();
  // Same precedence as the border: disabled beats focused, focused beats idle.
  QColor color = editor_->hasFocus() ? scheme.primary : scheme.onSurfaceVariant;
  if (!editor_->isEnabled())
    color = withAlpha(scheme.onSurface, 0.38);
  QPalette palette = floatingLabel_->palette();
  // The palette is replaced only when the colour differs, since this runs on every focus, enable
  // and resize event.
  if (palette.color(QPalette::WindowText) != color) {
    palette.setColor(QPalette::WindowText, color);
    // Also set for the Disabled group, so a disabled label keeps this colour rather than the
    // palette's disabled one.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
    floatingLabel_->setPalette(palette);
  }
}

bool OutlinedField::eventFilter(QObject* watched, QEvent* event) {
  // The border and the label follow the editor's enabled and focus states.
  if (watched == editor_ &&
      (event->type() == QEvent::EnabledChange || event->type() == QEvent::FocusIn ||
       event->type() == QEvent::FocusOut)) {
    placeLabel();
    update();
  }
  // Never consumes the event; the editor still handles it.
  return QWidget::eventFilter(watched, event);
}

void OutlinedField::changeEvent(QEvent* event) {
  // The field's own enabled change, such as through a parent, is handled like the editor's.
  if (event->type() == QEvent::EnabledChange) {
    placeLabel();
    update();
  }
  QWidget::changeEvent(event);
}

// ---- OutlinedDropDown ----

OutlinedDropDown::OutlinedDropDown(QString label, QWidget* parent)
    : OutlinedField(std::move(label), new FieldComboBox(nullptr), parent),
      comboBox_(findChild<QComboBox*>()) {
  // Not focused by the wheel either: the wheel only ever scrolls past a drop-down.
  comboBox_->setFocusPolicy(Qt::StrongFocus);
  // Width comes from eight characters plus icon, not from the longest item.
  comboBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  comboBox_->setMinimumContentsLength(8);
}

// ---- OutlinedTextField ----

OutlinedTextField::OutlinedTextField(QString label, QWidget* parent)
    : OutlinedField(std::move(label), new QLineEdit(nullptr), parent),
      lineEdit_(findChild<QLineEdit*>()) {}

// ---- helpers ----

QToolButton* createIconButton(char32_t codePoint, const QString& toolTip, QWidget* parent) {
  auto* button = new IconButton(parent);
  // Reached by Tab but not taken by a click, as for buttons in setButtonKeyboardBehaviour.
  button->setFocusPolicy(Qt::TabFocus);
  button->setProperty("iconButton", true);
  // The icon is drawn once with the parent's direction at creation; without a parent it is
  // left-to-right.
  button->setIcon(materialIcon(codePoint, lightColorScheme().onSurfaceVariant, 24,
                               parent ? parent->layoutDirection() : Qt::LeftToRight));
  button->setIconSize(QSize(24, 24));
  button->setToolTip(toolTip);
  // The tool tip doubles as the accessible name of an icon-only button.
  button->setAccessibleName(toolTip);
  button->setCursor(Qt::PointingHandCursor);
  button->setAutoRaise(true);
  return button;
}

QPushButton* createButton(const QString& text, char32_t iconCodePoint, ButtonStyle style,
                          QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  setButtonStyle(button, style);
  // Code point 0 means a button without icon.
  if (iconCodePoint != 0) {
    const ColorScheme scheme = lightColorScheme();
    // Filled buttons draw the icon in onPrimary, the others in primary; the disabled icon is
    // onSurface at 38%, like the disabled button text.
    const QColor color = style == ButtonStyle::filled ? scheme.onPrimary : scheme.primary;
    button->setIcon(
        materialIcon(iconCodePoint, color, 18, Qt::LeftToRight, withAlpha(scheme.onSurface, 0.38)));
    button->setIconSize(QSize(18, 18));
  }
  return button;
}

void setEnabledIfChanged(QWidget* widget, bool enabled) {
  // Qt marks a widget disabled on its own, rather than with its parent, so.
  if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled)
    widget->setEnabled(enabled);
}

QWidget* createDivider(int height, QWidget* parent) {
  auto* divider = new QWidget(parent);
  // The block has the given height; its 1 px line is centred vertically within it.
  divider->setFixedHeight(height);
  auto* layout = new QVBoxLayout(divider);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* line = new QFrame(divider);
  line->setFixedHeight(1);
  // The line's colour comes from its own style sheet, outlineVariant.
  line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                          .arg(lightColorScheme().outlineVariant.name()));
  layout->addWidget(line, 0, Qt::AlignVCenter);
  return divider;
}

QWidget* withSpaceAbove(int spacing, QWidget* widget, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* layout = new QVBoxLayout(block);
  // The spacing becomes the block's top margin.
  layout->setContentsMargins(0, spacing, 0, 0);
  layout->setSpacing(0);
  // The widget moves into the block; the caller adds the returned block, not the widget.
  widget->setParent(block);
  layout->addWidget(widget);
  return block;
}

namespace {

QLabel* createLabel(const QString& text, TextRole role, QWidget* parent,
                    std::optional<QAccessible::Role> accessibleRole) {
  auto* label = new QLabel(parent);
  // Before the text: Qt keeps the accessible interface it made at the first event.
  if (accessibleRole)
    setAccessibleRole(label, *accessibleRole);
  label->setText(text);
  // Wrapped and plain, so text from elsewhere is never read as markup.
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  setTextRole(label, role);
  return label;
}

}  // namespace

QLabel* createText(const QString& text, TextRole role, QWidget* parent) {
  return createLabel(text, role, parent, std::nullopt);
}

QLabel* createHeading(const QString& text, TextRole role, QWidget* parent) {
  // Same as createText, but marked as a heading for assistive technology.
  return createLabel(text, role, parent, QAccessible::Heading);
}

// ---- ClampedLabel ----

ClampedLabel::ClampedLabel(int maximumLines, QWidget* parent)
    : QWidget(parent), maximumLines_(maximumLines) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ClampedLabel::setTextColor(const QColor& color) {
  // An invalid colour makes paintEvent fall back to the palette.
  textColor_ = color;
  update();
}

void ClampedLabel::setText(const QString& text) {
  // Equal text returns early: no name, tool tip, geometry or repaint work.
  if (text == text_)
    return;
  text_ = text;
  // Painted, not a label: assistive technology reads the whole text as the widget's name.
  if (nameFollowsText_)
    setAccessibleName(text);
  // A clamped label may cut its text; the tool tip shows it whole.
  if (maximumLines_ != kNoLineLimit)
    setToolTip(text);
  // The height depends on the line count, so the layout must ask again.
  updateGeometry();
  update();
}

QStringList ClampedLabel::layoutLines(int width) const {
  QStringList lines;
  // Empty text or a zero or negative width yields no lines.
  if (text_.isEmpty() || width <= 0)
    return lines;
  const QFontMetrics metrics(font());
  QTextLayout layout(text_, font());
  QTextOption option;
  // Breaks at word boundaries, or inside a word wider than the line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (lines.size() < maximumLines_) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(width);
    if (lines.size() == maximumLines_ - 1) {
      // The last allowed line takes the rest of the text, cut with an ellipsis.
      const QString rest = text_.mid(line.textStart());
      // A prefix is kept only when the last allowed line is also the first; with keptPrefixLength_
      // 5 the first five characters stay whole and only the rest is elided.
      const int kept = line.textStart() == 0 ? qMin(keptPrefixLength_, int(rest.size())) : 0;
      const QString prefix = rest.left(kept);
      // The elision width shrinks by the prefix's advance, so prefix plus elided rest fit in
      // `width`.
      lines << prefix + metrics.elidedText(rest.mid(kept), elideMode_,
                                           width - metrics.horizontalAdvance(prefix));
      break;
    }
    lines << text_.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

QString ClampedLabel::displayedText() const {
  // The lines exactly as paintEvent draws them at the current width.
  return layoutLines(width()).join(QLatin1Char('\n'));
}

int ClampedLabel::heightForWidth(int width) const {
  // At least one line, even for empty text: three lines with a line spacing of 18 give 54.
  const int lines = qMax(1, int(layoutLines(width).size()));
  return lines * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  // Prefers the text's single-line width up to 400 px, and the height of the layout at 400.
  return QSize(qMin(metrics.horizontalAdvance(text_), 400), heightForWidth(400));
}

QSize ClampedLabel::minimumSizeHint() const {
  return QSize(40, QFontMetrics(font()).lineSpacing());
}

void ClampedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The own colour applies only when enabled; disabled text always uses the palette's Disabled
  // group.
  const bool ownColour = textColor_.isValid() && isEnabled();
  painter.setPen(ownColour ? textColor_
                           : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                             foregroundRole()));
  const int lineHeight = QFontMetrics(font()).lineSpacing();
  int y = 0;
  for (const QString& line : layoutLines(width())) {
    // Each line gets a row one line spacing high, left-aligned and vertically centred.
    painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight;
  }
}

ClampedLabel* createWrappingText(const QString& text, TextRole role, QWidget* parent) {
  // No line limit, so setText sets no tool tip.
  auto* label = new ClampedLabel(ClampedLabel::kNoLineLimit, parent);
  setTextRole(label, role);
  label->setText(text);
  return label;
}

// ---- WrapRow ----

WrapRow::WrapRow(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width tells parent layouts to ask heightForWidth, since the row's height grows as
  // it wraps.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrapRow::addWidget(QWidget* widget) {
  // widgets_ keeps insertion order, which is the placement order.
  widget->setParent(this);
  widgets_.push_back(widget);
  // A child added to an already shown widget stays hidden unless shown.
  widget->show();
  updateGeometry();
}

// Returns the height needed at `width` and, with `apply`, places the children too; width 200,
// spacing 8 and three 80 by 32 widgets put two on the first line at 0 and 88, wrap the third to y
// 40, and return 72.
int WrapRow::arrange(int width, bool apply) const {
  int x = 0;
  int y = 0;
  int lineHeight = 0;
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  for (QWidget* widget : widgets_) {
    if (widget->isHidden())
      continue;
    const QSize size = widget->sizeHint();
    // x > 0 means a widget wider than the row still gets a line of its own instead of wrapping
    // forever.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += lineHeight + spacing_;
      lineHeight = 0;
    }
    if (apply) {
      // In right-to-left each line starts at the right edge.
      const int left = rightToLeft ? width - x - size.width() : x;
      widget->setGeometry(left, y, size.width(), size.height());
    }
    x += size.width() + spacing_;
    lineHeight = qMax(lineHeight, size.height());
  }
  // With no visible widgets the height is 0.
  return y + lineHeight;
}

int WrapRow::heightForWidth(int width) const {
  return arrange(width, false);
}

QSize WrapRow::sizeHint() const {
  int width = 0;
  // Counts hidden widgets too, and adds a spacing after each, removed again below.
  for (QWidget* widget : widgets_)
    width += widget->sizeHint().width() + spacing_;
  // The width of everything on one line, and the height arranging gives at that width.
  return QSize(qMax(0, width - spacing_), arrange(qMax(0, width - spacing_), false));
}

QSize WrapRow::minimumSizeHint() const {
  int width = 0;
  // Narrowest useful width: the widest child, one widget per line at worst.
  for (QWidget* widget : widgets_)
    width = qMax(width, widget->sizeHint().width());
  return QSize(width, arrange(width, false));
}

void WrapRow::resizeEvent(QResizeEvent* event) {
  // Children are placed at the new width before the base handling.
  arrange(width(), true);
  QWidget::resizeEvent(event);
}

bool WrapRow::event(QEvent* event) {
  // A chip's text changed its size: arrange again.
  if (event->type() == QEvent::LayoutRequest) {
    arrange(width(), true);
    // The height for a width may have changed, so the parent layout asks again.
    updateGeometry();
  }
  return QWidget::event(event);
}

}  // namespace tavrine
