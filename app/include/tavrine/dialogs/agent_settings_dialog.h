#ifndef TAVRINE_DIALOGS_AGENT_SETTINGS_DIALOG_H_
#define TAVRINE_DIALOGS_AGENT_SETTINGS_DIALOG_H_

#include <QDialog>
#include <QPointer>

#include <optional>

#include "tavrine/dialogs/agent_configuration.h"
#include "tavrine/widgets/material_dialog.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tavrine {

class AgentSettingsDialogState;

// The processing settings dialog, titled "Processing settings": the mode selector, the date
// folder format, and in remote mode the agent's address and token as outlined fields with the
// connection test. Modal, over a dimmed screen; a click beside it does not close it. It draws its
// state after every change and forwards every intent to it; it closes with a result only when the
// state has saved. Cancel and Escape close it without a result, except while a connection test
// runs.
//
// The child widgets carry object names for tests: "modeLocal", "modeRemote", "dateFolderFormat",
// "agentAddress", "apiToken", "testConnection", "connectionMessage", "cancel", "save".
class AgentSettingsDialog : public MaterialDialog {
  Q_OBJECT

 public:
  explicit AgentSettingsDialog(const AgentConfiguration& initial, QWidget* parent = nullptr);

  AgentSettingsDialogState* state() const { return state_; }
  // What "Save" produced, or none while the dialog has not been saved.
  const std::optional<AgentConfiguration>& savedConfiguration() const { return saved_; }

  void reject() override;

 private:
  QWidget* buildModeSelector();
  QWidget* buildDateFolderFormatField();
  QWidget* buildRemoteSection();
  void buildActions();
  void refresh();
  void refreshModeSelector();
  void refreshConnectionMessage();
  void keepKeyboardAcrossTest(bool testing, QWidget* focusedBefore);
  void onSaved(const AgentConfiguration& configuration);

  AgentSettingsDialogState* state_;
  std::optional<AgentConfiguration> saved_;

  QAbstractButton* localSegment_ = nullptr;
  QAbstractButton* remoteSegment_ = nullptr;
  QComboBox* dateFolderFormat_ = nullptr;
  QWidget* remoteSection_ = nullptr;
  QLineEdit* agentAddress_ = nullptr;
  QLineEdit* apiToken_ = nullptr;
  QPushButton* testConnection_ = nullptr;
  QLabel* connectionMessage_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;

  bool wasTesting_ = false;
  QPointer<QWidget> keyboardBeforeTest_;
  QPointer<QWidget> keyboardDuringTest_;
};

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_AGENT_SETTINGS_DIALOG_H_
