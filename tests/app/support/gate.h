#ifndef TAVRINE_TESTS_APP_SUPPORT_GATE_H_
#define TAVRINE_TESTS_APP_SUPPORT_GATE_H_

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace tavrine::test_support {

// Holds fake operations back until the test opens it, so a test can act while an operation
// waits. Once open it stays open. Thread: UI thread.
class Gate : public QObject {
  Q_OBJECT

 public:
  bool isOpen() const { return open_; }
  // How many operations are waiting at the gate right now.
  int waiting() const { return waiting_; }

  void open() {
    open_ = true;
    Q_EMIT opened();
  }

  QCoro::Task<void> pass() {
    if (open_)
      co_return;
    ++waiting_;
    co_await qCoro(this, &Gate::opened);
    --waiting_;
  }

 Q_SIGNALS:
  void opened();

 private:
  bool open_ = false;
  int waiting_ = 0;
};

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_GATE_H_
