#ifndef TAVRINE_AGENT_AGENT_RECORDS_H_
#define TAVRINE_AGENT_AGENT_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/text/date_time.h"

namespace tavrine {

// The records that the agent's replies are read into. They are plain immutable values; the
// reading rules live in agent_json.h.

// The agent's description of itself.
struct AgentInfo {
  std::string name;
  std::string version;
  int64_t apiVersion = 0;
  std::vector<std::string> allowedRoots;
  std::vector<std::string> capabilities;

  bool operator==(const AgentInfo&) const = default;
};

// The agent's summary of a target library's index.
struct AgentTargetIndexInfo {
  velmarq::DateTime lastUpdated;
  int64_t fileCount = 0;

  bool operator==(const AgentTargetIndexInfo&) const = default;
};

// Job types and states of the agent's API. Jobs of other types and states are carried along.
inline constexpr char kJobTypeScanAndPlan[] = "scanAndPlan";
inline constexpr char kJobTypeTargetScan[] = "targetScan";
inline constexpr char kJobStateRunning[] = "running";
inline constexpr char kJobStateReady[] = "ready";
inline constexpr char kJobStateExecuting[] = "executing";
inline constexpr char kJobStateCompleted[] = "completed";
inline constexpr char kJobStateFailed[] = "failed";
inline constexpr char kJobStateCancelled[] = "cancelled";

// One job as the agent reports it at the moment of the request.
struct AgentJobSnapshot {
  std::string id;
  std::string type;
  std::string state;
  velmarq::DateTime createdAt;
  std::optional<std::string> targetPath;
  std::optional<velmarq::OperationProgress> progress;
  std::optional<velmarq::ScanResult> scanResult;
  std::vector<velmarq::MoveAction> plan;
  std::optional<std::string> error;
  std::optional<AgentTargetIndexInfo> targetIndex;

  bool operator==(const AgentJobSnapshot&) const = default;
};

// One folder of a listing of the agent's folder tree.
struct AgentDirectory {
  std::string name;  // the folder's own name
  std::string path;  // its full path on the agent's machine

  bool operator==(const AgentDirectory&) const = default;
};

// One level of the agent's folder tree. The top level (no current path) lists the agent's
// allowed folders.
struct AgentDirectoryListing {
  std::optional<std::string> currentPath;
  std::optional<std::string> parentPath;
  std::vector<AgentDirectory> directories;  // in the agent's order

  bool operator==(const AgentDirectoryListing&) const = default;
};

}  // namespace tavrine

#endif  // TAVRINE_AGENT_AGENT_RECORDS_H_
