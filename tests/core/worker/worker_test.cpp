/*
 * Tests the worker machinery in two halves. The worker side, runWorkerSide, runs a job and writes
 * to a reply channel: the control port first, then progress, then exactly one result or failure.
 * The caller side, runWorker, reads that channel. It forwards each report to a callback and keeps
 * the ControlPortSlot set only while the worker runs. A failure, or a worker that ends without a
 * final message, becomes a StateError. WorkerChannel is the ordered queue under both halves, and
 * closing it is what lets a receive loop end.
 */
#include "velmarq/worker/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "velmarq/base/errors.h"
#include "worker/worker_internal.h"

namespace velmarq {
namespace {

// Builds a report with no total and no path, so that equality in the tests compares only the phase
// and the count.
OperationProgress progress(const std::string& phase, int64_t processed) {
  return OperationProgress{phase, processed, std::nullopt, std::nullopt};
}

// The single error text marks the result, so a test can tell that exactly its own job's result
// came back.
ScanResult resultWithError(const std::string& text) {
  ScanResult result;
  result.errors.push_back(text);
  return result;
}

// Runs `job` through the worker side in the test's own thread and answers every message sent.
std::vector<WorkerMessage> runWorkerSideHere(const WorkerJob& job, const std::string& word) {
  // The reply channel is owned here, so the messages can be read only after runWorkerSide has
  // returned.
  auto reply = std::make_shared<WorkerChannel<WorkerMessage>>();
  runWorkerSide(job, word, reply);
  // Closing is what ends the drain: receive then gives the queued messages and afterwards nullopt,
  // where it would otherwise block on an empty open channel.
  reply->close();
  std::vector<WorkerMessage> messages;
  while (auto message = reply->receive())
    messages.push_back(std::move(*message));
  return messages;
}

// Waits on the worker thread until the control word arrives (or the caller leaves).
void waitForControlWord(WorkerContext& context) {
  // Polls every millisecond. The test of a caller that leaves relies on this loop also ending once
  // the caller has gone, not only on the word.
  while (!context.controlWordReceived()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(WorkerChannelTest, DeliversMessagesInOrderAndEndsAfterClose) {
  WorkerChannel<int> channel;
  // tryReceive on an empty channel gives nullopt at once instead of blocking.
  EXPECT_EQ(channel.tryReceive(), std::nullopt);
  std::thread sender([&] {
    for (int i = 0; i < 1000; ++i)
      channel.send(i);
    channel.close();
    channel.send(-1);  // dropped: the channel is closed
  });
  std::vector<int> received;
  while (auto value = channel.receive())
    received.push_back(*value);
  sender.join();
  // Exactly 1000 values arrive: the value sent after close never shows up, and the receive loop
  // ends only after close.
  ASSERT_EQ(received.size(), 1000u);
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(received[i], i);
}

TEST(WorkerChannelTest, CloseAndDiscardDropsQueuedMessages) {
  WorkerChannel<std::string> channel;
  channel.send("a");
  channel.closeAndDiscard();
  // The queued "a" is dropped, so receive ends at once instead of handing it out first.
  EXPECT_EQ(channel.receive(), std::nullopt);
  EXPECT_TRUE(channel.isClosed());
}

TEST(WorkerSideTest, SendsControlPortFirstThenProgressThenOneResult) {
  const std::vector<WorkerMessage> messages = runWorkerSideHere(
      [](WorkerContext& context) -> WorkerResult {
        context.sendProgress(progress("a", 1));
        return resultWithError("done");
      },
      "stop");
  // Three messages: port, the lone report and the result. A single report nobody has taken yet
  // arrives as a plain OperationProgress, not as a batch.
  ASSERT_EQ(messages.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<WorkerControlPort>(messages[0]));
  EXPECT_NE(std::get<WorkerControlPort>(messages[0]).controlPort, nullptr);
  EXPECT_EQ(std::get<OperationProgress>(messages[1]), progress("a", 1));
  // WorkerResult is itself a variant, here holding the ScanResult.
  const auto& result = std::get<ScanResult>(std::get<WorkerResult>(messages[2]));
  EXPECT_EQ(result.errors, std::vector<std::string>{"done"});
}

// Reports of every shape: phases that change and repeat, with and without a total and a path,
// an empty path and one that is not ASCII.
std::vector<OperationProgress> mixedReports() {
  return {
      {"Discovering target files", 0, std::nullopt, std::nullopt},
      {"Discovering target files", 1, std::nullopt, "/t/a.jpg"},
      {"Checking target library", 1, 2, "/t/a.jpg"},
      {"Checking target library", 2, 2, ""},
      {"Hashing source files", 3, 9, "/s/Fotos/Sommer 2021/Käse.jpg"},
      {"Checking target library", 4, std::nullopt, std::nullopt},
      {"", 0, 0, "/x"},
  };
}

std::vector<OperationProgress> reportsOf(const ProgressBatch& batch) {
  std::vector<OperationProgress> reports;
  batch.forEach([&](const OperationProgress& report) { reports.push_back(report); });
  return reports;
}

TEST(WorkerSideTest, ReportsNotYetTakenTravelTogetherInOrder) {
  const std::vector<OperationProgress> sent = mixedReports();
  const std::vector<WorkerMessage> messages = runWorkerSideHere(
      [&](WorkerContext& context) -> WorkerResult {
        for (const OperationProgress& report : sent)
          context.sendProgress(report);
        return ScanResult{};
      },
      "stop");
  // All seven reports are sent before anything is taken, so they merge into one ProgressBatch.
  // That gives three messages in all, with the phases and paths restored per report.
  ASSERT_EQ(messages.size(), 3u);
  const auto* batch = std::get_if<ProgressBatch>(&messages[1]);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->size(), sent.size());
  EXPECT_EQ(reportsOf(*batch), sent);
  EXPECT_TRUE(std::holds_alternative<WorkerResult>(messages[2]));
}

TEST(WorkerSideTest, ReportsAfterATakenOneStartANewBatch) {
  auto reply = std::make_shared<WorkerChannel<WorkerMessage>>();
  std::vector<WorkerMessage> taken;
  // Holding the reply port lets the job take messages while it runs, and so decide where one batch
  // ends.
  runWorkerSide(
      [&](WorkerContext& context) -> WorkerResult {
        // The control port is already queued when the job starts, so the dereference finds it.
        taken.push_back(*reply->tryReceive());  // the control port
        context.sendProgress(progress("a", 1));
        context.sendProgress(progress("a", 2));
        // Takes a batch holding a1 and a2. The next report then starts afresh as a plain message,
        // giving four messages: port, batch, b, result.
        taken.push_back(*reply->tryReceive());
        context.sendProgress(progress("b", 3));
        return ScanResult{};
      },
      "stop", reply);
  reply->close();
  while (auto message = reply->receive())
    taken.push_back(std::move(*message));
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(reportsOf(std::get<ProgressBatch>(taken[1])),
            (std::vector<OperationProgress>{progress("a", 1), progress("a", 2)}));
  EXPECT_EQ(std::get<OperationProgress>(taken[2]), progress("b", 3));
  EXPECT_TRUE(std::holds_alternative<WorkerResult>(taken[3]));
}

TEST(WorkerSideTest, OnlyTheControlWordSetsTheFlagAndOtherMessagesAreIgnored) {
  std::vector<bool> answers;
  runWorkerSideHere(
      [&](WorkerContext& context) -> WorkerResult {
        answers.push_back(context.controlWordReceived());
        return ScanResult{};
      },
      "stop");
  // No word was sent, so the flag reads false.
  ASSERT_EQ(answers, std::vector<bool>{false});

  // The job itself reaches its control port through the reply port the test holds.
  auto reply = std::make_shared<WorkerChannel<WorkerMessage>>();
  runWorkerSide(
      [&](WorkerContext& context) -> WorkerResult {
        ControlPort control = std::get<WorkerControlPort>(*reply->tryReceive()).controlPort;
        // A word counts only on an exact match: a different word, another case or a trailing space
        // leaves the flag false.
        control->send("cancel");
        control->send("Stop");
        control->send("stop ");
        answers.push_back(context.controlWordReceived());
        control->send("stop");
        // The flag is already true right after the send, with no wait between the send and the
        // check.
        answers.push_back(context.controlWordReceived());
        control->send("anything");
        answers.push_back(context.controlWordReceived());  // never reset
        return ScanResult{};
      },
      "stop", reply);
  EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true}));
}

TEST(WorkerSideTest, FailureCarriesTheErrorTextAndTheActivity) {
  const std::vector<WorkerMessage> messages = runWorkerSideHere(
      [](WorkerContext& context) -> WorkerResult {
        context.setActivity("hashing /a/b.jpg");
        throw FileSystemException("Cannot open file", "/a/b.jpg");
      },
      "cancel");
  // Two messages: the port and the failure, with no result after a throw. The text is the
  // exception's own text, then a line with "while" and the last activity.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(std::get<WorkerFailure>(messages[1]).message,
            "FileSystemException: Cannot open file, path = '/a/b.jpg'\nwhile hashing /a/b.jpg");
}

TEST(WorkerTest, ForwardsProgressInOrderAndReturnsTheResult) {
  ControlPortSlot slot;
  std::vector<OperationProgress> reports;
  std::vector<bool> slotSetDuringReports;
  WorkerResult result = runWorker(workerEntryFor(
                                      [](WorkerContext& context) -> WorkerResult {
                                        for (int i = 1; i <= 100; ++i)
                                          context.sendProgress(progress("p", i));
                                        return resultWithError("final");
                                      },
                                      "stop"),
                                  slot, "lost", [&](const OperationProgress& report) {
                                    reports.push_back(report);
                                    slotSetDuringReports.push_back(slot.isSet());
                                  });
  ASSERT_EQ(reports.size(), 100u);
  // Reports come out in the order sent, processed 1 to 100, however they were grouped in transit.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(reports[i].processed, i + 1);
  EXPECT_EQ(slotSetDuringReports, std::vector<bool>(100, true));
  EXPECT_FALSE(slot.isSet());
  EXPECT_EQ(std::get<ScanResult>(result).errors, std::vector<std::string>{"final"});
}

TEST(WorkerTest, ForwardsEveryReportOfABusyWorkerWithItsTexts) {
  const std::vector<OperationProgress> shapes = mixedReports();
  std::vector<OperationProgress> sent;
  // 2000 rounds of the seven shapes make 14000 reports. Each round shifts processed, so a lost or
  // doubled report makes the vectors differ.
  for (int round = 0; round < 2000; ++round) {
    for (OperationProgress report : shapes) {
      report.processed += round;
      sent.push_back(std::move(report));
    }
  }
  ControlPortSlot slot;
  std::vector<OperationProgress> received;
  runWorker(workerEntryFor(
                [&](WorkerContext& context) -> WorkerResult {
                  for (const OperationProgress& report : sent)
                    context.sendProgress(report);
                  return ScanResult{};
                },
                "stop"),
            slot, "lost", [&](const OperationProgress& report) { received.push_back(report); });
  EXPECT_EQ(received, sent);
}

TEST(WorkerTest, FailureBecomesStateErrorWithTheFailureText) {
  ControlPortSlot slot;
  try {
    runWorker(workerEntryFor(
                  [](WorkerContext& context) -> WorkerResult {
                    context.setActivity("grouping equal content");
                    throw std::runtime_error("boom");
                  },
                  "stop"),
              slot, "lost", nullptr);
    FAIL() << "no error raised";
  } catch (const StateError& error) {
    // what() carries the "Bad state: " prefix, while message() holds only the failure text with
    // its activity line.
    EXPECT_STREQ(error.what(), "Bad state: boom\nwhile grouping equal content");
    EXPECT_EQ(error.message(), "boom\nwhile grouping equal content");
  }
  // The slot is cleared on failure too.
  EXPECT_FALSE(slot.isSet());
}

TEST(WorkerTest, WorkerEndingWithoutFinalMessageRaisesTheLostText) {
  struct Case {
    const char* name;
    WorkerEntry entry;
    int reports;  // progress reports forwarded before the error
  };
  // These entries bypass runWorkerSide and write to the reply port directly. None sends a final
  // message, and reports counts what was forwarded before the lost text was raised, so the second
  // case gives 1.
  const Case cases[] = {
      {"sends nothing", [](const ReplyPort&) {}, 0},
      {"sends only port and progress",
       [](const ReplyPort& reply) {
         reply->send(WorkerControlPort{std::make_shared<WorkerChannel<std::string>>()});
         reply->send(progress("p", 1));
       },
       1},
      {"throws", [](const ReplyPort&) { throw std::runtime_error("gone"); }, 0},
  };
  for (const Case& c : cases) {
    ControlPortSlot slot;
    int reports = 0;
    try {
      runWorker(c.entry, slot, "The scan worker stopped unexpectedly.",
                [&](const OperationProgress&) { ++reports; });
      ADD_FAILURE() << c.name << ": no error raised";
    } catch (const StateError& error) {
      EXPECT_STREQ(error.what(), "Bad state: The scan worker stopped unexpectedly.") << c.name;
    }
    EXPECT_EQ(reports, c.reports) << c.name;
    EXPECT_FALSE(slot.isSet()) << c.name;
  }
}

TEST(WorkerTest, ControlWordSentThroughTheSlotReachesTheJob) {
  ControlPortSlot slot;
  WorkerResult result = runWorker(workerEntryFor(
                                      [](WorkerContext& context) -> WorkerResult {
                                        context.sendProgress(progress("waiting", 1));
                                        waitForControlWord(context);
                                        return resultWithError("stopped");
                                      },
                                      "stop"),
                                  slot, "lost", [&](const OperationProgress&) {
                                    // The callback runs while the slot holds the port, so both
                                    // words reach the job. Only "stop" ends its wait; without it
                                    // the job would never return.
                                    slot.send("cancel");  // another word: ignored by this worker
                                    slot.send("stop");
                                  });
  EXPECT_EQ(std::get<ScanResult>(result).errors, std::vector<std::string>{"stopped"});
}

TEST(WorkerTest, ControlWordSentBeforeThePortArrivedIsLost) {
  ControlPortSlot slot;
  // Starts as true, so if the job never ran, the expectation below fails.
  std::atomic<bool> sawWord{true};
  runWorker(
      [&](const ReplyPort& reply) {
        // Sent while the slot holds no port yet: the word is dropped rather than kept for later,
        // and the job sees the flag false.
        slot.send("stop");  // the worker has not sent its control port yet
        runWorkerSide(
            [&](WorkerContext& context) -> WorkerResult {
              sawWord = context.controlWordReceived();
              return ScanResult{};
            },
            "stop", reply);
      },
      slot, "lost", nullptr);
  EXPECT_FALSE(sawWord);
}

TEST(WorkerTest, ACallerThatLeavesEndsTheWorkerAtItsNextCheckpoint) {
  ControlPortSlot slot;
  // The callback's own exception leaves runWorker unchanged, as a logic_error rather than a
  // StateError. The job's wait ends because the caller left.
  EXPECT_THROW(runWorker(workerEntryFor(
                             [](WorkerContext& context) -> WorkerResult {
                               context.sendProgress(progress("waiting", 1));
                               waitForControlWord(context);  // returns once the caller has left
                               return ScanResult{};
                             },
                             "stop"),
                         slot, "lost",
                         [](const OperationProgress&) { throw std::logic_error("screen gone"); }),
               std::logic_error);
  // The slot is cleared even when the caller's callback threw.
  EXPECT_FALSE(slot.isSet());
}

}  // namespace
}  // namespace velmarq
