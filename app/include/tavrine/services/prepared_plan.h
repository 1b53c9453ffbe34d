#ifndef TAVRINE_SERVICES_PREPARED_PLAN_H_
#define TAVRINE_SERVICES_PREPARED_PLAN_H_

#include <optional>
#include <string>
#include <vector>

#include "velmarq/base/models.h"

namespace tavrine {

// What a scan and plan returns and an execution consumes. Nobody changes it after it is made.
struct PreparedPlan {
  // The source scan the plan rests on. Its errors also name the target's folders and files that
  // the planning could not read when it had to hash the whole target.
  velmarq::ScanResult scanResult;
  // One move per scanned source file, in the planner's order; may be empty.
  std::vector<velmarq::MoveAction> moves;
  // Root of the target library the plan was made for; an execution updates its index.
  std::string targetPath;
  // The target index summary at planning time.
  std::optional<velmarq::TargetIndexInfo> targetIndexInfo;
  // The agent job that made the plan; none for a plan made in this process.
  std::optional<std::string> agentJobId;

  bool operator==(const PreparedPlan&) const = default;
};

}  // namespace tavrine

#endif  // TAVRINE_SERVICES_PREPARED_PLAN_H_
