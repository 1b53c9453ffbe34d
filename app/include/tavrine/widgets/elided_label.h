#ifndef TAVRINE_WIDGETS_ELIDED_LABEL_H_
#define TAVRINE_WIDGETS_ELIDED_LABEL_H_

#include <QLabel>
#include <QString>

namespace tavrine {

// One line of plain text that is cut off with an ellipsis when it is wider than the label.
// text() stays the full text; the label asks for no width of its own, so it never widens the
// layout it stands in. The full text is also the tooltip, and the context menu's "Copy" puts
// it on the clipboard.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setText(const QString& text);
  // The text as drawn at the label's present width.
  QString displayedText() const;

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_ELIDED_LABEL_H_
