#ifndef TAVRINE_DIALOGS_AGENT_CONFIGURATION_H_
#define TAVRINE_DIALOGS_AGENT_CONFIGURATION_H_

#include <QString>

#include "tavrine/stores/app_settings.h"
#include "velmarq/base/models.h"

namespace tavrine {

// The processing settings as the processing settings dialog hands them back: where requests
// run, the agent's address (trimmed) and token (as typed), and the date folder format.
struct AgentConfiguration {
  ProcessingMode processingMode = ProcessingMode::local;
  QString agentUrl;
  QString agentToken;
  velmarq::TargetDateFolderFormat targetDateFolderFormat =
      velmarq::TargetDateFolderFormat::yearMonthDay;

  bool operator==(const AgentConfiguration&) const = default;
};

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_AGENT_CONFIGURATION_H_
