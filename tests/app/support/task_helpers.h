#ifndef TAVRINE_TESTS_APP_SUPPORT_TASK_HELPERS_H_
#define TAVRINE_TESTS_APP_SUPPORT_TASK_HELPERS_H_

#include <qcoro/qcorotask.h>

#include <exception>
#include <string>
#include <utility>

#include "support/wait_for.h"

namespace tavrine::test_support {

// Runs `task` to its end and returns the text of the exception it ended with, or "<no error>".
template <typename T>
std::string errorTextOf(QCoro::Task<T> task) {
  try {
    waitForTask(std::move(task));
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_TASK_HELPERS_H_
