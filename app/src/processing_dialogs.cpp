/*
 * Shows the agent settings dialog and the remote folder picker without blocking. Each dialog is
 * created under the parent, shown, awaited through untilClosed, then read and scheduled for
 * deletion. untilClosed turns the dialog's finished or destroyed signal into the timeout of a
 * single-shot timer, which the coroutine can await. Without this, a dialog destroyed before
 * finishing would leave the caller waiting.
 */
#include "tavrine/processing_dialogs.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <utility>

#include "tavrine/agent_settings_dialog.h"
#include "tavrine/remote_directory_picker.h"

namespace tavrine {

namespace {

// Completes once `dialog` has finished, or has been destroyed without finishing (with its
// parent, for example), so the caller never waits for ever.
QCoro::Task<void> untilClosed(QPointer<QDialog> dialog) {
  // A dialog that is gone or not visible counts as closed already, since no signal would come to
  // end the wait.
  if (!dialog || !dialog->isVisible())
    co_return;
  // The timer lives in the coroutine frame; the connections use it as their context, so they are
  // dropped when the wait ends.
  QTimer relay;
  relay.setSingleShot(true);
  // A zero-delay relay resumes the coroutine from the event loop instead of inside the dialog's
  // signal emission; after destroyed, this means the dialog's destruction has already finished.
  QObject::connect(dialog, &QDialog::finished, &relay, [&relay] { relay.start(0); });
  QObject::connect(dialog, &QObject::destroyed, &relay, [&relay] { relay.start(0); });
  co_await qCoro(&relay, &QTimer::timeout);
}

// Takes the dialog's result, then lets the event loop delete the dialog.
template <typename Result, typename Dialog, typename Read>
Result resultAndDispose(QPointer<Dialog> dialog, Read read) {
  if (!dialog)
    return Result();
  Result result = read(*dialog);
  dialog->deleteLater();
  return result;
}

}  // namespace

QCoro::Task<std::optional<AgentConfiguration>> showAgentSettingsDialog(QWidget* parent,
                                                                       AgentConfiguration initial) {
  QPointer<AgentSettingsDialog> dialog = new AgentSettingsDialog(initial, parent);
  dialog->show();
  // Rebuilt as a QPointer<QDialog> because untilClosed takes the base type.
  co_await untilClosed(QPointer<QDialog>(dialog.data()));
  co_return resultAndDispose<std::optional<AgentConfiguration>>(
      dialog, [](const AgentSettingsDialog& d) { return d.savedConfiguration(); });
}

QCoro::Task<std::optional<QString>> showRemoteDirectoryPicker(QWidget* parent,
                                                              std::unique_ptr<AgentClient> client,
                                                              QString title,
                                                              std::optional<QString> initialPath) {
  QPointer<RemoteDirectoryPicker> dialog =
      new RemoteDirectoryPicker(std::move(client), title, std::move(initialPath), parent);
  dialog->show();
  co_await untilClosed(QPointer<QDialog>(dialog.data()));
  co_return resultAndDispose<std::optional<QString>>(
      dialog, [](const RemoteDirectoryPicker& d) { return d.chosenPath(); });
}

}  // namespace tavrine
