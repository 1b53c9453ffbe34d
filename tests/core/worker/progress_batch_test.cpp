#include "velmarq/worker/progress_batch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velmarq/base/models.h"

namespace velmarq {
namespace {

std::vector<OperationProgress> reportsOf(const ProgressBatch& batch) {
  std::vector<OperationProgress> reports;
  batch.forEach([&](const OperationProgress& report) { reports.push_back(report); });
  return reports;
}

OperationProgress report(std::string_view phase, int64_t processed,
                         std::optional<std::string> path = std::nullopt) {
  return OperationProgress{std::string(phase), processed, std::nullopt, std::move(path)};
}

// A phase text is stored once while it repeats; a different phase of the same length (or an
// empty one) is a phase of its own, and every report comes back as it was appended.
TEST(ProgressBatchTest, GivesBackEachReportWithItsOwnPhase) {
  const std::vector<std::vector<OperationProgress>> cases = {
      {report(kPhaseDiscoveringSourceFiles, 1), report(kPhaseDiscoveringTargetFiles, 2)},
      {report(kPhaseMovingFiles, 1, "/a.jpg"), report(kPhaseMovingFiles, 2, "/b.jpg"),
       report(kPhaseScanStopped, 2), report(kPhaseMovingFiles, 3, "/c.jpg")},
      {report("ab", 1), report("ab", 2), report("ba", 3), report("ba", 4), report("ab", 5)},
      {report("", 0), report("x", 1), report("", 2), report("", 3, "")},
  };
  for (const std::vector<OperationProgress>& reports : cases) {
    ProgressBatch batch;
    for (const OperationProgress& each : reports)
      batch.append(each);
    EXPECT_EQ(batch.size(), reports.size());
    EXPECT_EQ(reportsOf(batch), reports);
  }
}

}  // namespace
}  // namespace velmarq
