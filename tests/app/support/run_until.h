#ifndef TAVRINE_TESTS_APP_SUPPORT_RUN_UNTIL_H_
#define TAVRINE_TESTS_APP_SUPPORT_RUN_UNTIL_H_

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tavrine::test_support {

inline constexpr std::chrono::milliseconds kDefaultDeadline{10000};

// Runs the event loop until `condition` holds, at most `deadline`; answers whether it holds.
inline bool runUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds deadline = kDefaultDeadline) {
  if (condition())
    return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
    if (condition())
      loop.quit();
  });
  QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return condition();
}

// Runs the event loop until `task` has finished, at most `deadline`; answers whether it did.
// The task's own failure counts as finished (the screen's handlers never fail).
inline bool finishes(QCoro::Task<void> task,
                     std::chrono::milliseconds deadline = kDefaultDeadline) {
  auto done = std::make_shared<bool>(false);
  auto watch = [](QCoro::Task<void> watched, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
    try {
      co_await watched;
    } catch (...) {
    }
    *flag = true;
  };
  auto watcher = watch(std::move(task), done);
  return runUntil([done]() { return *done; }, deadline);
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_RUN_UNTIL_H_
