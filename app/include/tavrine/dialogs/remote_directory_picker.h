#ifndef TAVRINE_DIALOGS_REMOTE_DIRECTORY_PICKER_H_
#define TAVRINE_DIALOGS_REMOTE_DIRECTORY_PICKER_H_

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "tavrine/agent/agent_records.h"
#include "tavrine/widgets/material_dialog.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tavrine {

class AgentClient;
class BusyIndicator;
class ElidedLabel;
class RemoteDirectoryPickerState;

// The remote folder browser: walks the agent's folder tree and picks one folder. A modal dialog
// over its parent; a click beside it closes it without a result, as do "Cancel" and Escape. The
// first listing is requested when it is first shown: `initialPath`, or the top level when none is
// given.
//
// The dialog draws its state after every change. The child widgets carry object names for tests:
// "up", "currentPath", "error", "folders", "loading", "cancel", "useThisFolder".
class RemoteDirectoryPicker : public MaterialDialog {
  Q_OBJECT

 public:
  RemoteDirectoryPicker(std::unique_ptr<AgentClient> client, const QString& title,
                        std::optional<QString> initialPath, QWidget* parent = nullptr);
  ~RemoteDirectoryPicker() override;

  RemoteDirectoryPickerState* state() const { return state_; }
  // The folder chosen with "Use this folder", or none.
  const std::optional<QString>& chosenPath() const { return chosenPath_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildHeader();
  void buildActions();
  void refresh();
  void refreshFolders();
  void onFolderClicked(QListWidgetItem* item);
  void goUp();
  void useThisFolder();

  RemoteDirectoryPickerState* state_;
  std::optional<QString> initialPath_;
  bool firstLoadStarted_ = false;
  bool listKeepsFocus_ = false;
  std::optional<QString> chosenPath_;
  // The folders the list shows, so that it is filled again only when they change.
  std::optional<std::vector<AgentDirectory>> shownFolders_;

  QToolButton* up_ = nullptr;
  ElidedLabel* currentPath_ = nullptr;
  QLabel* error_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QListWidget* folders_ = nullptr;
  BusyIndicator* loading_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* useThisFolder_ = nullptr;
};

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_REMOTE_DIRECTORY_PICKER_H_
