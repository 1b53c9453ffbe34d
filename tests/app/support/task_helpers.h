#ifndef TAVRINE_TESTS_APP_SUPPORT_TASK_HELPERS_H_
#define TAVRINE_TESTS_APP_SUPPORT_TASK_HELPERS_H_

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tavrine::test_support {

// QCoro 0.8's waitFor never returns when the awaited task throws (its helper coroutine swallows
// the exception and the nested event loop keeps running). These helpers catch inside a coroutine
// of their own, wait for that, and rethrow on the caller's side.

template <typename T>
struct TaskOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};

template <>
struct TaskOutcome<void> {
  std::exception_ptr error;
};

template <typename T>
QCoro::Task<TaskOutcome<T>> outcomeOf(QCoro::Task<T> task) {
  TaskOutcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

// Runs `task` to its end on this thread's event loop; returns its result or rethrows its error.
template <typename T>
T runTask(QCoro::Task<T> task) {
  TaskOutcome<T> outcome = QCoro::waitFor(outcomeOf(std::move(task)));
  if (outcome.error)
    std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>)
    return std::move(*outcome.value);
}

// Runs `task` to its end and returns the text of the exception it ended with, or "<no error>".
template <typename T>
std::string errorTextOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_TASK_HELPERS_H_
