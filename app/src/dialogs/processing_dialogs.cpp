#include "tavrine/dialogs/processing_dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>
#include <utility>

#include "tavrine/dialogs/agent_settings_dialog.h"
#include "tavrine/dialogs/remote_directory_picker.h"

namespace tavrine {

namespace {

// Awaits the end of a dialog: it has finished, or has been destroyed without finishing (with its
// parent, for example), so the caller never waits for ever. The awaiting coroutine is resumed
// once, from the event queue, not inside the dialog's own signal.
class DialogClosed {
 public:
  explicit DialogClosed(QDialog* dialog) : dialog_(dialog) {}

  bool await_ready() const noexcept { return !dialog_ || !dialog_->isVisible(); }

  void await_suspend(std::coroutine_handle<> awaiting) {
    auto resumeOnce = [this, awaiting] {
      if (resumed_)
        return;
      resumed_ = true;
      QObject::disconnect(finished_);
      QObject::disconnect(destroyed_);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    };
    finished_ = QObject::connect(dialog_, &QDialog::finished, resumeOnce);
    destroyed_ = QObject::connect(dialog_, &QObject::destroyed, resumeOnce);
  }

  void await_resume() const noexcept {}

 private:
  QPointer<QDialog> dialog_;
  bool resumed_ = false;
  QMetaObject::Connection finished_;
  QMetaObject::Connection destroyed_;
};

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
  co_await DialogClosed(dialog);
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
  co_await DialogClosed(dialog);
  co_return resultAndDispose<std::optional<QString>>(
      dialog, [](const RemoteDirectoryPicker& d) { return d.chosenPath(); });
}

}  // namespace tavrine
