/*
 * Holds the values that the processing settings dialog edits, and rules when they may change, be
 * tested and be saved; it emits changed after each accepted change. Mode and date format edits are
 * refused while a test runs. Address and token edits always apply and bump an edit counter, so a
 * test that finishes after such an edit drops its result. save first runs a connection test in
 * remote mode unless the last test passed, and emits saved only once one has passed.
 */
#include "tavrine/dialogs/agent_settings_dialog_state.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <string>

#include "tavrine/agent/agent_client.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

// An agent reporting any other version fails the test with a StateError.
constexpr int64_t kSupportedApiVersion = 1;

// The agent information through a client made for this one test from the typed address and
// token. The client lives in this frame, so it outlives its request whatever happens to the
// dialog meanwhile.
QCoro::Task<AgentInfo> fetchSupportedAgentInfo(QString address, QString token) {
  auto client = std::make_unique<AgentClient>(address, token);
  AgentInfo info = co_await client->getInfo();
  if (info.apiVersion != kSupportedApiVersion) {
    throw velmarq::StateError("Unsupported agent API version " + std::to_string(info.apiVersion) +
                              ".");
  }
  co_return info;
}

}  // namespace

QString connectionSuccessText(const AgentInfo& info) {
  return QStringLiteral("Connected to %1 %2 \u00B7 %3 allowed root(s)")
      .arg(QString::fromStdString(info.name), QString::fromStdString(info.version))
      .arg(info.allowedRoots.size());
}

AgentSettingsDialogState::AgentSettingsDialogState(const AgentConfiguration& initial,
                                                   QObject* parent)
    : QObject(parent),
      mode_(initial.processingMode),
      targetDateFolderFormat_(initial.targetDateFolderFormat),
      agentUrl_(initial.agentUrl),
      agentToken_(initial.agentToken) {}

void AgentSettingsDialogState::setMode(ProcessingMode mode) {
  if (testing_ || mode == mode_)
    return;
  mode_ = mode;
  clearConnectionResult();
  emit changed();
}

void AgentSettingsDialogState::setTargetDateFolderFormat(velmarq::TargetDateFolderFormat format) {
  if (testing_ || format == targetDateFolderFormat_)
    return;
  targetDateFolderFormat_ = format;
  emit changed();
}

void AgentSettingsDialogState::setAgentUrl(const QString& text) {
  if (text == agentUrl_)
    return;
  agentUrl_ = text;
  // Lets a running test see that the values it sent are no longer the typed ones.
  ++credentialEdits_;
  clearConnectionResult();
  emit changed();
}

void AgentSettingsDialogState::setAgentToken(const QString& text) {
  if (text == agentToken_)
    return;
  agentToken_ = text;
  ++credentialEdits_;
  clearConnectionResult();
  emit changed();
}

QCoro::Task<bool> AgentSettingsDialogState::testConnection() {
  if (testing_)
    co_return false;
  testing_ = true;
  clearConnectionResult();
  emit changed();

  // The state may be destroyed while the request is awaited, for example with its dialog; no
  // member is touched once self is null.
  QPointer<AgentSettingsDialogState> self(this);
  const uint64_t editsAtStart = credentialEdits_;
  std::optional<AgentInfo> info;
  QString failure;
  try {
    info = co_await fetchSupportedAgentInfo(agentUrl_, agentToken_);
  } catch (const std::exception& error) {
    failure = QString::fromStdString(error.what());
  }
  if (!self)
    co_return false;

  // Example: editsAtStart is 3, and the user types during the test so the count becomes 4; the
  // result is dropped, and the message stays cleared.
  const bool stillTheTestedValues = credentialEdits_ == editsAtStart;
  if (stillTheTestedValues) {
    connectionOk_ = info.has_value();
    connectionMessage_ =
        info ? connectionSuccessText(*info) : QStringLiteral("Connection failed: ") + failure;
  }
  testing_ = false;
  emit changed();
  // True only when the tested values are still current and the agent answered with the supported
  // version.
  co_return stillTheTestedValues&& connectionOk_;
}

QCoro::Task<void> AgentSettingsDialogState::save() {
  if (testing_)
    co_return;
  // Remote mode without a passed test is saved only after a fresh test passes.
  if (mode_ == ProcessingMode::remote && !connectionOk_) {
    QPointer<AgentSettingsDialogState> self(this);
    const bool passed = co_await testConnection();
    if (!self || !passed)
      co_return;
  }
  emit saved(configuration());
}

AgentConfiguration AgentSettingsDialogState::configuration() const {
  // The address is trimmed on save, while the token is kept exactly as typed.
  return AgentConfiguration{mode_, agentUrl_.trimmed(), agentToken_, targetDateFolderFormat_};
}

void AgentSettingsDialogState::clearConnectionResult() {
  connectionOk_ = false;
  connectionMessage_.reset();
}

}  // namespace tavrine
