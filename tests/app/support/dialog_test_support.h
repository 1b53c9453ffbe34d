#ifndef TAVRINE_TESTS_APP_SUPPORT_DIALOG_TEST_SUPPORT_H_
#define TAVRINE_TESTS_APP_SUPPORT_DIALOG_TEST_SUPPORT_H_

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tavrine::test_support {

inline constexpr std::chrono::milliseconds kDialogTestDeadline{10000};

// Runs the event loop until `condition` holds or `deadline` has passed; answers whether it held.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = kDialogTestDeadline) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.hasExpired(deadline.count()))
      return condition();
    QTest::qWait(5);
  }
  return true;
}

// The outcome of a task that runs on its own while the test goes on driving the event loop.
template <typename T>
struct TaskOutcome {
  bool finished = false;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::optional<std::string> error;
};

template <typename T>
QCoro::Task<void> runToOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      outcome->value.emplace(true);
    } else {
      outcome->value.emplace(co_await task);
    }
  } catch (const std::exception& error) {
    outcome->error = error.what();
  }
  outcome->finished = true;
}

// Starts `task` without waiting for it; the outcome fills in when it ends.
template <typename T>
std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task) {
  auto outcome = std::make_shared<TaskOutcome<T>>();
  runToOutcome(std::move(task), outcome);
  return outcome;
}

// Runs `task` until it ends or `deadline` has passed; the outcome tells which.
template <typename T>
std::shared_ptr<TaskOutcome<T>> runWithin(
    QCoro::Task<T> task, std::chrono::milliseconds deadline = kDialogTestDeadline) {
  auto outcome = startTask(std::move(task));
  waitUntil([&outcome] { return outcome->finished; }, deadline);
  return outcome;
}

// Whether `label` shows `text` as it stands, tags and all, rather than reading it as markup; a
// label on one line is as wide as the whole text asks.
inline bool drawsAsPlainText(const QLabel* label, const QString& text) {
  return label->text() == text && label->textFormat() == Qt::PlainText &&
         (label->wordWrap() ||
          label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(text));
}

// The one visible top-level widget of type `W`, or null.
template <typename W>
W* visibleTopLevel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* match = qobject_cast<W*>(widget); match != nullptr && match->isVisible())
      return match;
  }
  return nullptr;
}

// The child of `parent` named `name`; fails the calling test (by a null result) when missing.
template <typename W>
W* child(const QWidget* parent, const char* name) {
  return parent->findChild<W*>(QLatin1String(name));
}

// A dialog of type `Dialog` that a task of the application (showAgentSettingsDialog,
// showRemoteDirectoryPicker) opened over a window of its own, with the task's outcome.
template <typename Dialog, typename Result>
class OpenDialog {
 public:
  // Shows a window of `windowSize`, then starts `open` over it without waiting.
  OpenDialog(QSize windowSize, const std::function<QCoro::Task<Result>(QWidget*)>& open)
      : window_(std::make_unique<QWidget>()) {
    window_->resize(windowSize);
    window_->show();
    outcome_ = startTask(open(window_.get()));
    dialog_ = window_->findChild<Dialog*>();
  }

  Dialog* dialog() const { return dialog_; }
  QWidget* window() const { return window_.get(); }
  void closeWindow() { window_.reset(); }
  bool finished() const { return outcome_->finished; }
  // The task's result once it finished.
  Result result() const { return outcome_->value.value(); }

  template <typename W>
  W* find(const char* name) const {
    return child<W>(dialog_, name);
  }
  void click(const char* name) const { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }

 private:
  std::unique_ptr<QWidget> window_;
  std::shared_ptr<TaskOutcome<Result>> outcome_;
  Dialog* dialog_ = nullptr;
};

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_DIALOG_TEST_SUPPORT_H_
