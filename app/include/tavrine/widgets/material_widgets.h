#ifndef TAVRINE_WIDGETS_MATERIAL_WIDGETS_H_
#define TAVRINE_WIDGETS_MATERIAL_WIDGETS_H_

#include <QFrame>
#include <QString>
#include <QWidget>

#include <limits>
#include <vector>

#include "tavrine/widgets/theme.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tavrine {

// An elevated card: a rounded container on the low surface colour with a soft shadow below it.
// Its children go into layout(), inset by `padding` on every side.
class Card : public QWidget {
  Q_OBJECT

 public:
  explicit Card(int padding, QWidget* parent = nullptr);

  QVBoxLayout* contentLayout() const { return layout_; }

  // Paints a card's background and shadow into `rect` (the shadow lies inside the rect's lower
  // margin); for cards drawn without a widget.
  static void paintCard(QPainter* painter, const QRect& rect);
  // The margin a card leaves around its container for the shadow.
  static constexpr int kShadowMargin = 3;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
};

// A chip that takes no input: an icon (by code point, 18 pixels) and a label in an outlined,
// slightly rounded container.
class Chip : public QFrame {
  Q_OBJECT

 public:
  Chip(char32_t iconCodePoint, QString text, QWidget* parent = nullptr);
  explicit Chip(QString text, QWidget* parent = nullptr);

  void setIcon(char32_t iconCodePoint);
  void setText(const QString& text);
  QString text() const;

 private:
  QLabel* icon_;
  QLabel* label_;
  char32_t iconCodePoint_ = 0;  // of the icon on show; 0 while there is none
};

// A form field with an outlined border and a label set into the border's top line, holding one
// editor widget, an optional trailing widget inside the border (for example a help button) and an
// optional supporting line under the field. The border and the label take the primary colour
// while the editor has the keyboard focus. The label is also the editor's accessible name.
class OutlinedField : public QWidget {
  Q_OBJECT

 public:
  QString label() const { return label_; }
  // Places `widget` at the end of the field, inside its border; the field takes ownership.
  void setTrailingWidget(QWidget* widget);
  void setSupportingText(const QString& text);
  QLabel* supportingLabel() const { return supporting_; }

 protected:
  // Makes the field around `editor`, which it takes over.
  OutlinedField(QString label, QWidget* editor, QWidget* parent);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect borderRect() const;
  // Sets the label on the border line, in the colour of the editor's state.
  void placeLabel();

  QString label_;
  QWidget* editor_;
  QHBoxLayout* fieldLayout_;
  QLabel* floatingLabel_;
  QLabel* supporting_;
};

// A drop-down form field: an outlined field around a drop-down. A closed drop-down takes no wheel
// (the wheel scrolls what holds it) and no focus from the wheel.
class OutlinedDropDown : public OutlinedField {
  Q_OBJECT

 public:
  explicit OutlinedDropDown(QString label, QWidget* parent = nullptr);

  QComboBox* comboBox() const { return comboBox_; }

 private:
  QComboBox* comboBox_;
};

// A single-line text field with an outlined border and its label on the border.
class OutlinedTextField : public OutlinedField {
  Q_OBJECT

 public:
  explicit OutlinedTextField(QString label, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return lineEdit_; }

 private:
  QLineEdit* lineEdit_;
};

// A round icon button without a container, drawing the icon with `codePoint`; its tool tip is
// also its accessible name. Reached with Tab; Space, Return and Enter press it.
QToolButton* createIconButton(char32_t codePoint, const QString& toolTip,
                              QWidget* parent = nullptr);

// A push button in `style` with the icon of `iconCodePoint` before its text (0: no icon).
QPushButton* createButton(const QString& text, char32_t iconCodePoint, ButtonStyle style,
                          QWidget* parent = nullptr);

// Enables or disables `widget` itself, touching it only when its own state changes. A widget
// disabled with its parent (the screen beneath a dialog) keeps its own state, and has it again when
// the parent is enabled.
void setEnabledIfChanged(QWidget* widget, bool enabled);

// A horizontal divider line centred in a space `height` high.
QWidget* createDivider(int height, QWidget* parent = nullptr);

// A block holding `widget` with `spacing` of space above it, so that showing or hiding the block
// shows or hides the space with the widget.
QWidget* withSpaceAbove(int spacing, QWidget* widget, QWidget* parent = nullptr);

// A label with word wrap in the text role given.
QLabel* createText(const QString& text, TextRole role, QWidget* parent = nullptr);

// A label as createText() makes it that assistive technology reads as a heading.
QLabel* createHeading(const QString& text, TextRole role, QWidget* parent = nullptr);

// A label in the text role given for text that may hold long paths: it wraps over as many lines
// as it needs, breaking inside a word where it must.
class ClampedLabel;
ClampedLabel* createWrappingText(const QString& text, TextRole role, QWidget* parent = nullptr);

// Shows `text` in a label, set to at most `lines` lines: the text is cut with an ellipsis at the
// end of the last line, and the full text is the label's tool tip. Lines break between words, and
// inside a word too long for a line, so the label never makes its column wider than it is.
class ClampedLabel : public QWidget {
  Q_OBJECT

 public:
  // No limit: the text takes as many lines as it needs and is never cut.
  static constexpr int kNoLineLimit = std::numeric_limits<int>::max();

  explicit ClampedLabel(int maximumLines, QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  // Whether the text is also the accessible name (by default), so that assistive technology reads
  // it; a label whose name its owner sets otherwise says false.
  void setAccessibleNameFollowsText(bool follows) { nameFollowsText_ = follows; }
  // Where a cut line loses its characters (at the end by default).
  void setElideMode(Qt::TextElideMode mode) { elideMode_ = mode; }
  // The first `length` characters are never cut (a lead-in such as "→ ").
  void setKeptPrefixLength(int length) { keptPrefixLength_ = length; }
  // The colour of the text while enabled (the palette's window text by default).
  void setTextColor(const QColor& color);
  // The text as drawn at the current width, lines joined with "\n".
  QString displayedText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList layoutLines(int width) const;

  int maximumLines_;
  Qt::TextElideMode elideMode_ = Qt::ElideRight;
  int keptPrefixLength_ = 0;
  bool nameFollowsText_ = true;
  QColor textColor_;
  QString text_;
};

// A row of widgets that wraps onto further lines when narrow, `spacing` apart in both directions,
// lines packed to the start edge.
class WrapRow : public QWidget {
  Q_OBJECT

 public:
  explicit WrapRow(int spacing, QWidget* parent = nullptr);

  // Appends `widget`; the row takes ownership.
  void addWidget(QWidget* widget);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Places the widgets for `width` (moving them only when `apply`) and answers the height.
  int arrange(int width, bool apply) const;

  int spacing_;
  std::vector<QWidget*> widgets_;
};

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_MATERIAL_WIDGETS_H_
