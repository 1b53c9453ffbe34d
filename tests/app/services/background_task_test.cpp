/*
 * Tests runInBackground, which runs a function off the UI thread and returns a task that yields
 * its result or rethrows its exception. Progress reports made on the worker must reach the
 * callback on the UI thread, in order and before the task completes. The tests check this with
 * many reports, with work that ends at once and with work that throws. The UI thread has to keep
 * handling events while the test waits on a task through waitForTask; the last test depends on
 * that.
 */
#include "tavrine/services/background_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/wait_for.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using velmarq::OperationProgress;
using velmarq::ProgressCallback;

// One delivered report: its processed count and the thread the callback ran on.
struct ReceivedReport {
  int64_t processed;
  QThread* thread;
};

TEST(BackgroundTaskTest, DeliversEveryReportOnTheUiThreadInOrderBeforeTheResult) {
  constexpr int kReports = 500;
  std::vector<ReceivedReport> received;
  QThread* workThread = nullptr;
  // Set only once the task has ended, so a report arriving after the result fails the check inside
  // the callback.
  bool resultSeen = false;

  auto task = runInBackground<int>(
      [&workThread](const ProgressCallback& report) {
        workThread = QThread::currentThread();
        for (int i = 0; i < kReports; ++i)
          report(OperationProgress{"Hashing source files", i, {}, {}});
        return 42;
      },
      [&](const OperationProgress& progress) {
        EXPECT_FALSE(resultSeen) << "report " << progress.processed << " came after the result";
        received.push_back({progress.processed, QThread::currentThread()});
      });
  const int result = test_support::waitForTask(std::move(task));
  resultSeen = true;

  EXPECT_EQ(result, 42);
  // The work must have run on a thread other than the UI thread.
  EXPECT_NE(workThread, qApp->thread());
  ASSERT_EQ(received.size(), static_cast<size_t>(kReports));
  for (int i = 0; i < kReports; ++i) {
    EXPECT_EQ(received[i].processed, i);
    EXPECT_EQ(received[i].thread, qApp->thread());
  }
}

// Work that ends before the caller awaits it must still deliver its report before the result.
TEST(BackgroundTaskTest, DeliversTheReportsOfQuickWorkBeforeTheResult) {
  // Repeated many times, because a report lost to work that finishes early would show only in some
  // rounds.
  for (int round = 0; round < 200; ++round) {
    int reports = 0;
    auto task = runInBackground<int>(
        [](const ProgressCallback& report) {
          report(OperationProgress{"Moving files", 1, {}, {}});
          return 7;
        },
        [&reports](const OperationProgress&) { ++reports; });
    ASSERT_EQ(test_support::waitForTask(std::move(task)), 7);
    ASSERT_EQ(reports, 1) << "round " << round;
  }
}

TEST(BackgroundTaskTest, RethrowsTheWorkFailureAfterItsReports) {
  std::vector<int64_t> received;
  auto task = runInBackground<void>(
      [](const ProgressCallback& report) {
        for (int i = 0; i < 3; ++i)
          report(OperationProgress{"Checking target library", i, {}, {}});
        throw velmarq::TargetCheckCancelled();
      },
      [&received](const OperationProgress& progress) { received.push_back(progress.processed); });

  // The work's exception comes out of the wait, and the three reports made before the throw all
  // still arrive.
  EXPECT_THROW(test_support::waitForTask(std::move(task)), velmarq::TargetCheckCancelled);
  EXPECT_EQ(received, (std::vector<int64_t>{0, 1, 2}));
}

// Without a progress callback the thrown type must survive, so the catch by FileSystemException
// matches and what() still carries the path.
TEST(BackgroundTaskTest, KeepsTheExceptionTypeAndTextOfAValueTask) {
  auto task = runInBackground<int>(
      []() -> int { throw velmarq::FileSystemException("Cannot open file", "/x/y.jpg"); });
  try {
    test_support::waitForTask(std::move(task));
    FAIL() << "no exception";
  } catch (const velmarq::FileSystemException& error) {
    EXPECT_STREQ(error.what(), "FileSystemException: Cannot open file, path = '/x/y.jpg'");
  }
}

TEST(BackgroundTaskTest, WorksWithoutAProgressCallback) {
  auto task = runInBackground<std::string>(
      [](const ProgressCallback& report) {
        report(OperationProgress{"Moving files", 1, {}, {}});
        return std::string("done");
      },
      ProgressCallback{});
  EXPECT_EQ(test_support::waitForTask(std::move(task)), "done");
}

// While the background work runs, the UI thread keeps handling its events: the work waits until
// a timer on the UI thread has fired several times, which cannot happen if the UI thread waits.
TEST(BackgroundTaskTest, TheUiThreadKeepsRunningWhileTheWorkRuns) {
  // Atomic because the timer bumps it on the UI thread while the worker reads it.
  std::atomic<int> ticks = 0;
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, [&ticks]() { ++ticks; });
  timer.start();

  auto task = runInBackground<bool>([&ticks]() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The 30 s deadline keeps a stalled UI thread from hanging the run; the work then returns
    // false and the test fails.
    while (ticks < 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ticks >= 5;
  });
  EXPECT_TRUE(test_support::waitForTask(std::move(task)));
}

}  // namespace
}  // namespace tavrine
