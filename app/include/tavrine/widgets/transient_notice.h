#ifndef TAVRINE_WIDGETS_TRANSIENT_NOTICE_H_
#define TAVRINE_WIDGETS_TRANSIENT_NOTICE_H_

#include <QLabel>
#include <QString>

#include <chrono>

class QTimer;

namespace tavrine {

// A plain-text notice over the bottom edge of a window that goes away by itself. A window shows
// one at a time: a newer notice replaces the one on show and starts its own time.
class TransientNotice : public QLabel {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultDuration{4000};

  // Shows `text` over the bottom edge of `window` (a top-level widget) for `duration`.
  static void show(QWidget* window, const QString& text,
                   std::chrono::milliseconds duration = kDefaultDuration);

  // The notice on show over `window`, or null.
  static TransientNotice* current(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TransientNotice(QWidget* window);

  void showText(const QString& text, std::chrono::milliseconds duration);
  void placeOverBottomEdge();

  QTimer* timer_;
};

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_TRANSIENT_NOTICE_H_
