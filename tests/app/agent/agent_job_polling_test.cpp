/*
 * Tests AgentClient::waitForJob against a TestAgent that answers each request with the next
 * enqueued canned reply and records when each request arrived and was answered. Each test queues
 * replies, builds a client on the agent's base URL, runs the wait through waitForTask or
 * errorTextOf, and then checks three things: the snapshot or error, how many requests were made,
 * and the progress reports a ProgressRecorder collected. The tests fix when polling stops: on an
 * awaited state, on a final state, on a failed or timed-out request, or on an unreadable reply.
 * They also check that unknown states keep the polling going with a pause between requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "support/task_helpers.h"
#include "support/test_agent.h"
#include "support/worker_test_support.h"
#include "tavrine/agent/agent_client.h"
#include "tavrine/agent/agent_errors.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using test_support::CannedReply;
using test_support::errorTextOf;
using test_support::jobJson;
using test_support::jsonReply;
using test_support::progressMember;
using test_support::TestAgent;
using test_support::waitForTask;
using velmarq::test::ProgressRecorder;

// A job object in `state`; `extra` is added as further members ("progress", "error").
QByteArray job(const std::string& state, const std::string& extra = "") {
  // Every reply is for "job-1", the id each test waits on, so only the state and the extra members
  // vary between tests.
  return jobJson("job-1", "scanAndPlan", state, "2024-03-07T10:15:00Z", "", extra);
}

TEST(AgentJobPolling, AJobAlreadyInItsStateTakesOneRequest) {
  TestAgent agent;
  agent.enqueue(jsonReply(job("ready", progressMember("Hashing source files", 7))));
  AgentClient client(agent.baseUrl(), "t");
  ProgressRecorder log;
  const AgentJobSnapshot snapshot =
      waitForTask(client.waitForJob("job-1", {"ready"}, log.callback()));
  EXPECT_EQ(snapshot.state, "ready");
  // A second request would mean the client polled again after already seeing the awaited state.
  ASSERT_EQ(agent.requests().size(), 1u);
  EXPECT_EQ(agent.requests()[0].target, "/v1/jobs/job-1");
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].processed, 7);
}

TEST(AgentJobPolling, PollsWithAPauseAfterEachReplyAndReportsEveryProgress) {
  TestAgent agent;
  agent.enqueue(jsonReply(job("running", progressMember("Discovering source files", 1))));
  agent.enqueue(jsonReply(job("queued-by-a-newer-agent")));  // unknown states are polled again
  agent.enqueue(jsonReply(job("ready", progressMember("Hashing source files", 3))));
  AgentClient client(agent.baseUrl(), "t");
  ProgressRecorder log;
  waitForTask(client.waitForJob("job-1", {"ready"}, log.callback()));

  // Three queued replies give three requests, because the wait keeps polling until the third reply
  // reaches "ready".
  ASSERT_EQ(agent.requests().size(), 3u);
  std::vector<int64_t> processed;
  for (const auto& report : log.reports)
    processed.push_back(report.processed);
  // The middle reply has no "progress" member and yields no report, so two replies give exactly
  // the values 1 and 3.
  EXPECT_EQ(processed, (std::vector<int64_t>{1, 3}));
  // The next poll starts no sooner than the pause after the reply before it (measured loosely).
  for (size_t i = 1; i < agent.requests().size(); ++i) {
    // The gap is measured from the moment the previous reply went out, so that request must have a
    // reply time.
    ASSERT_TRUE(agent.requests()[i - 1].repliedAt.has_value());
    const auto gap = agent.requests()[i].receivedAt - *agent.requests()[i - 1].repliedAt;
    // The 450 ms floor leaves room for timer jitter below the client's pause between polls.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count(), 450)
        << "between poll " << i << " and " << i + 1;
  }
}

// One reply that ends the wait, and how it ends.
TEST(AgentJobPolling, FinalStatesEndTheWait) {
  // Each case has one reply, the states that count as success, and the expected error text; "<no
  // error>" marks a wait that succeeded.
  struct Case {
    QByteArray reply;
    std::set<std::string> successStates;
    std::string expected;
  };
  const Case cases[] = {
      {job("failed", R"("error":"Target disk is full.")"),
       {"ready"},
       "Bad state: Target disk is full."},
      {job("failed"), {"completed"}, "Bad state: Agent job failed."},
      {job("failed", R"("error":null)"), {"completed"}, "Bad state: Agent job failed."},
      {job("cancelled"), {"ready"}, "Agent job cancelled."},
      {job("cancelled"), {"ready", "completed"}, "Agent job cancelled."},
      // The success test comes before the failure tests.
      {job("failed", R"("error":"x")"), {"failed"}, "<no error>"},
      {job("cancelled"), {"cancelled"}, "<no error>"},
      {job("completed"), {"ready", "completed"}, "<no error>"},
      // A completed job can no longer reach the awaited state.
      {job("completed"),
       {"ready"},
       "Bad state: Agent job completed without reaching the state \"ready\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.toStdString());
    TestAgent agent;
    agent.enqueue(jsonReply(c.reply));
    AgentClient client(agent.baseUrl(), "t");
    // A null progress callback is allowed, and every case ends after one request whether it fails
    // or succeeds.
    EXPECT_EQ(errorTextOf(client.waitForJob("job-1", c.successStates, nullptr)), c.expected);
    EXPECT_EQ(agent.requests().size(), 1u);
  }
}

TEST(AgentJobPolling, ACancelledJobRaisesAgentJobCancelled) {
  TestAgent agent;
  agent.enqueue(jsonReply(job("cancelled", progressMember("Checking target library", 4))));
  AgentClient client(agent.baseUrl(), "t");
  ProgressRecorder log;
  EXPECT_THROW(waitForTask(client.waitForJob("job-1", {"completed"}, log.callback())),
               AgentJobCancelled);
  // The progress of the last poll is reported before its state ends the wait.
  ASSERT_EQ(log.reports.size(), 1u);
  EXPECT_EQ(log.reports[0].phase, "Checking target library");
}

TEST(AgentJobPolling, AFailedPollEndsTheWaitWithoutRetry) {
  TestAgent agent;
  // The 404 body's "error" text becomes the message, and the queued "ready" reply is never
  // fetched, which one request confirms.
  agent.enqueue(jsonReply(R"({"error":"Unknown job."})", 404));
  agent.enqueue(jsonReply(job("ready")));
  AgentClient client(agent.baseUrl(), "t");
  EXPECT_EQ(errorTextOf(client.waitForJob("job-1", {"ready"}, nullptr)), "Bad state: Unknown job.");
  EXPECT_EQ(agent.requests().size(), 1u);
}

TEST(AgentJobPolling, APollThatTimesOutEndsTheWait) {
  TestAgent agent;
  CannedReply slow = jsonReply(job("running"));
  // The reply is held back for 1500 ms while the client's request timeout is 150 ms, so the poll
  // times out before any state arrives.
  slow.delay = std::chrono::milliseconds(1500);
  agent.enqueue(slow);
  AgentClient client(agent.baseUrl(), "t", std::chrono::milliseconds(150));
  EXPECT_THROW(waitForTask(client.waitForJob("job-1", {"completed"}, nullptr)),
               AgentRequestTimeout);
  EXPECT_EQ(agent.requests().size(), 1u);
}

TEST(AgentJobPolling, AMalformedSnapshotEndsTheWait) {
  TestAgent agent;
  // The reply lacks "createdAt", which the job reader requires, so the wait fails with a type
  // error instead of polling again.
  agent.enqueue(jsonReply(R"({"id":"job-1","type":"scanAndPlan","state":"running"})"));
  AgentClient client(agent.baseUrl(), "t");
  EXPECT_THROW(waitForTask(client.waitForJob("job-1", {"ready"}, nullptr)), AgentReplyTypeError);
}

}  // namespace
}  // namespace tavrine
