#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/task_helpers.h"
#include "support/test_agent.h"
#include "tavrine/agent/agent_client.h"

namespace tavrine {
namespace {

using test_support::jsonReply;
using test_support::TestAgent;
using test_support::waitForTask;

constexpr int kMoves = 60000;

std::string sourceOf(int index) {
  return "/volume1/In/camera/IMG_" + std::to_string(index) + ".jpg";
}

std::string destinationOf(int index) {
  return "/volume1/Library/2024/2024-05/IMG_" + std::to_string(index) + ".jpg";
}

// A finished scan whose plan holds kMoves moves, each different from the others (about 12 MB).
QByteArray largeJob() {
  std::string plan = R"("plan":[)";
  for (int index = 0; index < kMoves; ++index) {
    plan += index ? "," : "";
    plan += R"({"source":")" + sourceOf(index) + R"(","destination":")" + destinationOf(index) +
            R"(","sha256":")" + std::string(64, "0123456789abcdef"[index % 16]) +
            R"(","isDuplicate":)" + (index % 3 == 0 ? "true" : "false") + R"(,"sizeBytes":)" +
            std::to_string(1000 + index) + "}";
  }
  plan += "]";
  return test_support::jobJson("job-1", "scanAndPlan", "ready", "2024-03-07T10:15:00Z",
                               "/volume1/Library", plan);
}

// A reply larger than the socket buffers reaches the client in many pieces; the job read from
// it is the whole job, every byte in its place.
TEST(AgentClientLargeReply, AReplyThatArrivesInPiecesIsReadWhole) {
  const QByteArray body = largeJob();
  ASSERT_GT(body.size(), 10'000'000);
  TestAgent agent;
  agent.enqueue(jsonReply(body));
  AgentClient client(agent.baseUrl(), "token");

  const AgentJobSnapshot job = waitForTask(client.getJob("job-1"), std::chrono::seconds(60));

  EXPECT_EQ(job.id, "job-1");
  EXPECT_EQ(job.state, "ready");
  EXPECT_EQ(job.targetPath, "/volume1/Library");
  ASSERT_EQ(job.plan.size(), size_t(kMoves));
  for (int index = 0; index < kMoves; ++index) {
    const velmarq::MoveAction& move = job.plan[size_t(index)];
    ASSERT_EQ(move.source, sourceOf(index));
    ASSERT_EQ(move.destination, destinationOf(index));
    ASSERT_EQ(move.sha256, std::string(64, "0123456789abcdef"[index % 16]));
    ASSERT_EQ(move.isDuplicate, index % 3 == 0);
    ASSERT_EQ(move.sizeBytes, 1000 + index);
  }
}

}  // namespace
}  // namespace tavrine
