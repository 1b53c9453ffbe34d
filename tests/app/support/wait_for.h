#ifndef TAVRINE_TESTS_APP_SUPPORT_WAIT_FOR_H_
#define TAVRINE_TESTS_APP_SUPPORT_WAIT_FOR_H_

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrine::test_support {

// How long waitForTask lets a task run before it fails the test. Well below CTest's per-test
// timeout, so a hanging test reports where it hung.
inline constexpr std::chrono::milliseconds kTaskDeadline{std::chrono::seconds(60)};

// Fails the running test because a task outran its deadline, and ends the test program. A task
// that is still running cannot be abandoned: its coroutines would resume later, against objects
// that the test has destroyed by then.
[[noreturn]] inline void failTaskPastDeadline(std::chrono::milliseconds deadline) {
  ADD_FAILURE() << "The awaited task did not finish within " << deadline.count()
                << " ms; the test program stops here.";
  std::fprintf(stderr, "waitForTask: the task did not finish within %lld ms.\n",
               static_cast<long long>(deadline.count()));
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

// Runs a nested event loop until `task` completes and returns its result, or rethrows its
// exception. QCoro::waitFor of QCoro 0.8 never returns when the task throws; use this instead.
// A task still running after `deadline` fails the test (failTaskPastDeadline).
template <typename T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = kTaskDeadline) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr failure;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;

  auto run = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
        result.emplace(true);
      } else {
        result.emplace(co_await task);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto runner = run();
  if (!done) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(deadline);
    loop.exec();
  }
  if (!done)
    failTaskPastDeadline(deadline);
  if (failure)
    std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>)
    return std::move(*result);
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_WAIT_FOR_H_
