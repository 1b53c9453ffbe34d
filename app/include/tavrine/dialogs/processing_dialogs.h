#ifndef TAVRINE_DIALOGS_PROCESSING_DIALOGS_H_
#define TAVRINE_DIALOGS_PROCESSING_DIALOGS_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "tavrine/agent/agent_client.h"
#include "tavrine/dialogs/agent_configuration.h"

class QWidget;

namespace tavrine {

// Opens the processing settings dialog over `parent` (modal; a click beside it does not close
// it) with `initial` as the starting values. Completes with what "Save" produced, or none when
// the dialog was closed without a result. A remote configuration is handed back only after a
// successful connection test with that address and token.
QCoro::Task<std::optional<AgentConfiguration>> showAgentSettingsDialog(QWidget* parent,
                                                                       AgentConfiguration initial);

// Opens the remote folder browser over `parent`, browsing the agent's folders through `client`
// (which the browser owns from now on), titled `title`, starting at `initialPath` when given.
// Completes with the folder chosen with "Use this folder", or none when the dialog was closed
// otherwise (a click outside it closes it).
QCoro::Task<std::optional<QString>> showRemoteDirectoryPicker(QWidget* parent,
                                                              std::unique_ptr<AgentClient> client,
                                                              QString title,
                                                              std::optional<QString> initialPath);

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_PROCESSING_DIALOGS_H_
