#ifndef TAVRINE_STORES_APP_SETTINGS_H_
#define TAVRINE_STORES_APP_SETTINGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/base/models.h"

namespace tavrine {

// Where processing runs: in this program or on the agent.
enum class ProcessingMode { local, remote };

// The name under which a mode is stored: "local" or "remote".
std::string_view toName(ProcessingMode mode);

// The agent address used until the user confirms another one.
inline constexpr std::string_view kDefaultAgentUrl = "http://127.0.0.1:8765";

// The sources (in priority order) and the target folder of one processing mode.
struct WorkspaceSettings {
  std::vector<velmarq::PhotoSource> sources;
  std::optional<std::string> targetPath;

  bool operator==(const WorkspaceSettings&) const = default;
};

// Every stored setting except the agent's API token.
struct AppSettings {
  ProcessingMode processingMode = ProcessingMode::local;
  std::string agentUrl{kDefaultAgentUrl};
  WorkspaceSettings localWorkspace;
  // Paths on the agent's machine.
  WorkspaceSettings remoteWorkspace;
  velmarq::TargetDateFolderFormat targetDateFolderFormat =
      velmarq::TargetDateFolderFormat::yearMonthDay;

  bool operator==(const AppSettings&) const = default;
};

}  // namespace tavrine

#endif  // TAVRINE_STORES_APP_SETTINGS_H_
