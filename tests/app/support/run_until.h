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

// The result of `task`, run on the event loop for at most `deadline`; rethrows its failure and
// throws std::runtime_error when it does not finish in time.
template <typename T>
T resultWithin(QCoro::Task<T> task, std::chrono::milliseconds deadline = kDefaultDeadline) {
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
  };
  auto outcome = std::make_shared<Outcome>();
  auto watch = [](QCoro::Task<T> watched, std::shared_ptr<Outcome> into) -> QCoro::Task<void> {
    try {
      into->value.emplace(co_await watched);
    } catch (...) {
      into->failure = std::current_exception();
    }
    into->done = true;
  };
  auto watcher = watch(std::move(task), outcome);
  if (!runUntil([outcome]() { return outcome->done; }, deadline))
    throw std::runtime_error("The task did not finish in time.");
  if (outcome->failure)
    std::rethrow_exception(outcome->failure);
  return std::move(*outcome->value);
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_RUN_UNTIL_H_
