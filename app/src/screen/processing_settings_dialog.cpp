#include "tavrine/screen/processing_settings_dialog.h"

#include <exception>
#include <utility>

namespace tavrine {

QCoro::Task<std::optional<ConfirmedProcessingSettings>> askProcessingSettings(
    InventoryPageDependencies dependencies, ScreenRequests& requests, AgentConfiguration current,
    QPointer<QObject> caller) {
  const uint64_t mark = requests.changeMark();
  requests.dialogOpened();
  QCoro::Task<std::optional<AgentConfiguration>> dialog =
      dependencies.ui->showAgentSettings(std::move(current));
  std::optional<AgentConfiguration> configuration = co_await dialog;
  if (!caller)
    co_return std::nullopt;
  requests.dialogClosed();
  if (!configuration || !requests.unchangedSince(mark))
    co_return std::nullopt;
  try {
    std::shared_ptr<VelmarqService> service = dependencies.serviceFactory->createService(
        configuration->processingMode, configuration->agentUrl, configuration->agentToken);
    co_return ConfirmedProcessingSettings{std::move(*configuration), std::move(service)};
  } catch (const std::exception& error) {
    // The dialog tests a remote address before handing it back, so this is not expected.
    requests.showStatus(QStringLiteral("Processing settings could not be applied: ") +
                        QString::fromUtf8(error.what()));
    co_return std::nullopt;
  }
}

}  // namespace tavrine
