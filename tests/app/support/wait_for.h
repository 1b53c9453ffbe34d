#ifndef TAVRINE_TESTS_APP_SUPPORT_WAIT_FOR_H_
#define TAVRINE_TESTS_APP_SUPPORT_WAIT_FOR_H_

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrine::test_support {

// Runs a nested event loop until `task` completes and returns its result, or rethrows its
// exception. QCoro::waitFor of QCoro 0.8 never returns when the task throws; use this instead.
template <typename T>
T waitForTask(QCoro::Task<T> task) {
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
  if (!done)
    loop.exec();
  if (failure)
    std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>)
    return std::move(*result);
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_WAIT_FOR_H_
