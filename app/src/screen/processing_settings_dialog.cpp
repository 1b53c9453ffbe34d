#include "tavrine/screen/processing_settings_dialog.h"

#include <exception>
#include <utility>

#include "tavrine/screen/open_dialog.h"
#include "tavrine/screen/screen_texts.h"

namespace tavrine {

namespace {

QString notAppliedStatus(const std::exception& error) {
  return QStringLiteral("Processing settings could not be applied: ") + errorText(error);
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

QCoro::Task<std::optional<ConfirmedProcessingSettings>> askProcessingSettings(
    InventoryPageDependencies dependencies, ScreenRequests& requests, AgentConfiguration current,
    QPointer<QObject> caller) {
  const uint64_t mark = requests.changeMark();
  OpenDialog dialog(requests, caller);
  std::optional<AgentConfiguration> configuration;
  std::optional<QString> failure;
  try {
    QCoro::Task<std::optional<AgentConfiguration>> showing =
        dependencies.ui->showAgentSettings(std::move(current));
    configuration = co_await showing;
  } catch (const std::exception& error) {
    failure = notAppliedStatus(error);
  }
  if (!caller)
    co_return std::nullopt;
  dialog.close();
  if (failure) {
    requests.showStatus(*failure);
    co_return std::nullopt;
  }
  if (!configuration || !requests.unchangedSince(mark))
    co_return std::nullopt;
  try {
    std::shared_ptr<VelmarqService> service = dependencies.serviceFactory->createService(
        configuration->processingMode, configuration->agentUrl, configuration->agentToken);
    co_return ConfirmedProcessingSettings{std::move(*configuration), std::move(service)};
  } catch (const std::exception& error) {
    // The dialog tests a remote address before handing it back, so this is not expected.
    requests.showStatus(notAppliedStatus(error));
    co_return std::nullopt;
  }
}

}  // namespace tavrine
