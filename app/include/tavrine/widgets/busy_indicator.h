#ifndef TAVRINE_WIDGETS_BUSY_INDICATOR_H_
#define TAVRINE_WIDGETS_BUSY_INDICATOR_H_

#include <QTimer>
#include <QWidget>

namespace tavrine {

// A circular progress indicator of unknown duration: an arc that turns while the widget is
// visible, drawn in the palette's highlight colour and centred in the widget.
class BusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_BUSY_INDICATOR_H_
