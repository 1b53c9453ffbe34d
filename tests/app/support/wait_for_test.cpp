/*
 * Checks waitForTask, which waits on a QCoro task and returns its result or rethrows its
 * exception. answerAfter and failAfter build timer-driven tasks for it. A death test shows that a
 * task past its deadline ends the process with a failure message.
 */
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace tavrine::test_support {
namespace {

using namespace std::chrono_literals;

// The value arrives only after the event loop has run for `delay`, so waitForTask must keep the
// loop turning while it waits.
QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int answer) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
  co_return answer;
}

QCoro::Task<void> failAfter(std::chrono::milliseconds delay) {
  co_await answerAfter(delay, 0);
  throw std::runtime_error("task failed");
}

TEST(WaitForTaskTest, ReturnsTheResultOrRethrowsTheError) {
  EXPECT_EQ(waitForTask(answerAfter(10ms, 42)), 42);
  EXPECT_THROW(waitForTask(failAfter(10ms)), std::runtime_error);
}

// A task that never ends fails the test at its deadline instead of hanging it.
TEST(WaitForTaskDeathTest, ATaskPastItsDeadlineFailsTheTest) {
  // The threadsafe style runs the test binary again for the child, which suits a program that may
  // already have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(waitForTask(answerAfter(1h, 0), 100ms), testing::ExitedWithCode(EXIT_FAILURE),
              "did not finish within 100 ms");
}

}  // namespace
}  // namespace tavrine::test_support
