#ifndef TAVRINE_SCREEN_PROCESSING_SETTINGS_DIALOG_H_
#define TAVRINE_SCREEN_PROCESSING_SETTINGS_DIALOG_H_

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "tavrine/dialogs/agent_configuration.h"
#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/services/velmarq_service.h"

namespace tavrine {

// What the user confirmed in the processing settings dialog, with a service made for it.
struct ConfirmedProcessingSettings {
  AgentConfiguration configuration;
  std::shared_ptr<VelmarqService> service;
};

// Opens the processing settings dialog with `current`, as one of the screen's dialogs of
// `requests`. None when it was closed without saving, a request began or what requests act on
// changed while it was open, `caller` is gone, or no service could be made for the confirmed
// settings (then the status "Processing settings could not be applied: " and the error's text).
//
// Thread: UI thread. `requests` is used only while `caller` exists.
QCoro::Task<std::optional<ConfirmedProcessingSettings>> askProcessingSettings(
    InventoryPageDependencies dependencies, ScreenRequests& requests, AgentConfiguration current,
    QPointer<QObject> caller);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_PROCESSING_SETTINGS_DIALOG_H_
