#ifndef TAVRINE_TESTS_APP_SUPPORT_PROCESSING_SETTINGS_H_
#define TAVRINE_TESTS_APP_SUPPORT_PROCESSING_SETTINGS_H_

#include <QString>

#include "tavrine/dialogs/agent_configuration.h"

namespace tavrine::test_support {

// What the tests of the processing settings dialog confirm, and the status each mode starts
// over with.
inline const QString kLocalStatus = QStringLiteral("Processing on this computer.");
inline const QString kRemoteStatus =
    QStringLiteral("Connected processing through the remote agent.");
// Nothing listens there.
inline const QString kClosedAgentUrl = QStringLiteral("http://127.0.0.1:1");

inline AgentConfiguration configurationFor(ProcessingMode mode,
                                           const QString& url = kClosedAgentUrl,
                                           const QString& token = QStringLiteral("tok")) {
  AgentConfiguration configuration;
  configuration.processingMode = mode;
  configuration.agentUrl = url;
  configuration.agentToken = token;
  return configuration;
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_PROCESSING_SETTINGS_H_
