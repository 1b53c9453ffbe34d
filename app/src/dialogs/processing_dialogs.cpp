/*
 * Shows the agent settings dialog and the remote folder picker as awaitable coroutines. Each one
 * builds its dialog under the given parent, waits in showDialogAndWait, then reads the dialog's
 * result and schedules the dialog for deletion. If the dialog was destroyed during the wait, the
 * caller gets an empty optional instead of a result.
 */
#include "tavrine/dialogs/processing_dialogs.h"

#include <QDialog>
#include <QPointer>

#include <utility>

#include "tavrine/dialogs/agent_settings_dialog.h"
#include "tavrine/dialogs/remote_directory_picker.h"
#include "tavrine/widgets/material_dialog.h"

namespace tavrine {

namespace {

// Takes the dialog's result, then lets the event loop delete the dialog.
template <typename Result, typename Dialog, typename Read>
Result resultAndDispose(QPointer<Dialog> dialog, Read read) {
  // The QPointer is null when the dialog was destroyed during the wait, for example together with
  // its parent; a default-constructed Result, here an empty optional, comes back.
  if (!dialog)
    return Result();
  Result result = read(*dialog);
  // deleteLater instead of delete lets any event still queued for the dialog be handled before it
  // goes.
  dialog->deleteLater();
  return result;
}

}  // namespace

QCoro::Task<std::optional<AgentConfiguration>> showAgentSettingsDialog(QWidget* parent,
                                                                       AgentConfiguration initial) {
  QPointer<AgentSettingsDialog> dialog = new AgentSettingsDialog(initial, parent);
  co_await showDialogAndWait(dialog);
  co_return resultAndDispose<std::optional<AgentConfiguration>>(
      dialog, [](const AgentSettingsDialog& d) { return d.savedConfiguration(); });
}

QCoro::Task<std::optional<QString>> showRemoteDirectoryPicker(QWidget* parent,
                                                              std::unique_ptr<AgentClient> client,
                                                              QString title,
                                                              std::optional<QString> initialPath) {
  // The picker takes ownership of the client from here on.
  QPointer<RemoteDirectoryPicker> dialog =
      new RemoteDirectoryPicker(std::move(client), title, std::move(initialPath), parent);
  co_await showDialogAndWait(dialog);
  co_return resultAndDispose<std::optional<QString>>(
      dialog, [](const RemoteDirectoryPicker& d) { return d.chosenPath(); });
}

}  // namespace tavrine
