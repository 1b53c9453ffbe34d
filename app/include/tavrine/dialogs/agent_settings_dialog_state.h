#ifndef TAVRINE_DIALOGS_AGENT_SETTINGS_DIALOG_STATE_H_
#define TAVRINE_DIALOGS_AGENT_SETTINGS_DIALOG_STATE_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

#include "tavrine/agent/agent_records.h"
#include "tavrine/dialogs/agent_configuration.h"
#include "tavrine/stores/app_settings.h"
#include "velmarq/base/models.h"

namespace tavrine {

// The text of the connection test's success line for `info`:
// "Connected to <name> <version> · <n> allowed root(s)".
QString connectionSuccessText(const AgentInfo& info);

// The state of the processing settings dialog: copies of the four settings being edited, and the
// connection test that must pass before a remote configuration is handed back. It stores nothing.
// The widgets draw it after every changed() and forward the user's intents to it.
//
// Thread: the UI thread. The dialog owns the state; a test still running when the state is
// destroyed finishes on its own and changes nothing.
class AgentSettingsDialogState : public QObject {
  Q_OBJECT

 public:
  explicit AgentSettingsDialogState(const AgentConfiguration& initial, QObject* parent = nullptr);

  ProcessingMode mode() const { return mode_; }
  velmarq::TargetDateFolderFormat targetDateFolderFormat() const { return targetDateFolderFormat_; }
  // The texts of the address and token fields, exactly as typed.
  const QString& agentUrl() const { return agentUrl_; }
  const QString& agentToken() const { return agentToken_; }
  // A connection test is running. Mode, format, the test itself and saving wait for it.
  bool testing() const { return testing_; }
  // The result line of the last connection test, or none.
  const std::optional<QString>& connectionMessage() const { return connectionMessage_; }
  // The last test succeeded and neither mode, address nor token changed since.
  bool connectionOk() const { return connectionOk_; }

  // Choosing another mode clears the test result. Ignored while testing.
  void setMode(ProcessingMode mode);
  // Ignored while testing.
  void setTargetDateFolderFormat(velmarq::TargetDateFolderFormat format);
  // Edits of the address and token fields clear the test result; accepted during a test too.
  void setAgentUrl(const QString& text);
  void setAgentToken(const QString& text);

  // Asks the agent at the typed address, with the typed token, for its information (the only
  // request made) and requires API version 1. Shows "Connected to …" or "Connection failed: "
  // followed by the error's text. Answers true when the address and token now in the fields are
  // proven. A result that arrives after the address or token was edited during the test is
  // dropped: it says nothing about the edited values, so the line stays clear and the answer is
  // false. Answers false at once, starting nothing, while another test runs.
  QCoro::Task<bool> testConnection();

  // In remote mode without a passed test, runs the test first and stops when it answers false.
  // Then emits saved() with configuration(). Does nothing while a test runs.
  QCoro::Task<void> save();

  // What "Save" hands back: the mode, the address without white space at its ends, the token
  // exactly as typed and the format.
  AgentConfiguration configuration() const;

 signals:
  void changed();
  void saved(const tavrine::AgentConfiguration& configuration);

 private:
  void clearConnectionResult();

  ProcessingMode mode_;
  velmarq::TargetDateFolderFormat targetDateFolderFormat_;
  QString agentUrl_;
  QString agentToken_;
  bool testing_ = false;
  std::optional<QString> connectionMessage_;
  bool connectionOk_ = false;
  // Counts the edits of the address and token, so that a test can tell whether the values it
  // tested are still the ones in the fields.
  uint64_t credentialEdits_ = 0;
};

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_AGENT_SETTINGS_DIALOG_STATE_H_
