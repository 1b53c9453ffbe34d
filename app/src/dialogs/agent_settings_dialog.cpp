#include "tavrine/dialogs/agent_settings_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "tavrine/dialogs/agent_settings_dialog_state.h"
#include "tavrine/widgets/accessible_role.h"
#include "tavrine/widgets/color_scheme.h"
#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/material_icons.h"
#include "tavrine/widgets/material_widgets.h"
#include "tavrine/widgets/theme.h"

namespace tavrine {

namespace {

using velmarq::TargetDateFolderFormat;

constexpr int kContentWidth = 520;

// The formats in the order they are offered, with their short labels.
constexpr std::array<std::pair<TargetDateFolderFormat, const char*>, 6> kDateFolderFormats{{
    {TargetDateFolderFormat::yearMonthDay, "YYYY-MM-DD"},
    {TargetDateFolderFormat::yearDayMonth, "YYYY-DD-MM"},
    {TargetDateFolderFormat::compactYearMonthDay, "YYYYMMDD"},
    {TargetDateFolderFormat::compactYearDayMonth, "YYYYDDMM"},
    {TargetDateFolderFormat::slashYearMonthDay, "YYYY/MM/DD"},
    {TargetDateFolderFormat::slashYearDayMonth, "YYYY/DD/MM"},
}};

// The Material green at shade 700, for a passed connection test.
const QColor kConnectionOkColor(0x38, 0x8E, 0x3C);

// The two segments of the mode selector side by side as one outlined control; the selected one
// is filled with the secondary container colour.
// The two segments of the mode selector side by side as one outlined control; the selected one
// is filled with the secondary container colour. The focused one takes a primary outline and the
// focus state layer.
QString modeSelectorStyleSheet(const ColorScheme& scheme) {
  QColor focusLayer = scheme.primary;
  focusLayer.setAlphaF(0.12);
  return QStringLiteral(
             "QPushButton { border: 1px solid %1; min-height: 40px; padding: 0 12px;"
             " background: transparent; color: %2; font-weight: 500; outline: none; }\n"
             "QPushButton#modeLocal { border-top-left-radius: 20px;"
             " border-bottom-left-radius: 20px; }\n"
             "QPushButton#modeRemote { border-left: none; border-top-right-radius: 20px;"
             " border-bottom-right-radius: 20px; }\n"
             "QPushButton:checked { background: %3; color: %4; }\n"
             "QPushButton:focus { border-color: %6; background: %7; }\n"
             "QPushButton#modeRemote:focus { border-left: 1px solid %6; }\n"
             "QPushButton:checked:focus { background: %8; }\n"
             "QPushButton:disabled { color: %5; }\n")
      .arg(scheme.outline.name(), scheme.onSurface.name(), scheme.secondaryContainer.name(),
           scheme.onSecondaryContainer.name(), scheme.outlineVariant.name(), scheme.primary.name(),
           QStringLiteral("rgba(%1, %2, %3, 0.12)")
               .arg(focusLayer.red())
               .arg(focusLayer.green())
               .arg(focusLayer.blue()),
           scheme.secondaryContainer.darker(112).name());
}

}  // namespace

AgentSettingsDialog::AgentSettingsDialog(const AgentConfiguration& initial, QWidget* parent)
    : MaterialDialog(parent, QStringLiteral("Processing settings"), kContentWidth,
                     Dismissal::onlyByActions),
      state_(new AgentSettingsDialogState(initial, this)) {
  setObjectName(QStringLiteral("agentSettingsDialog"));
  setModal(true);

  QVBoxLayout* column = contentLayout();
  column->addWidget(buildModeSelector());
  column->addSpacing(20);
  column->addWidget(buildDateFolderFormatField());
  column->addSpacing(6);
  auto* note = new QLabel(QStringLiteral(
      "Used only for new unique files. Existing target folders are not reorganised."));
  note->setWordWrap(true);
  note->setTextFormat(Qt::PlainText);
  note->setProperty("secondaryText", true);
  setTextRole(note, TextRole::bodySmall);
  column->addWidget(note);
  column->addWidget(buildRemoteSection());
  buildActions();

  connect(state_, &AgentSettingsDialogState::changed, this, &AgentSettingsDialog::refresh);
  connect(state_, &AgentSettingsDialogState::saved, this, &AgentSettingsDialog::onSaved);
  refresh();
}

void AgentSettingsDialog::reject() {
  if (state_->testing())
    return;
  MaterialDialog::reject();
}

QWidget* AgentSettingsDialog::buildModeSelector() {
  auto* selector = new QWidget;
  auto* row = new QHBoxLayout(selector);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  selector->setStyleSheet(modeSelectorStyleSheet(lightColorScheme()));
  // The segments act as radio buttons (one Tab stop, the arrows choose), and assistive technology
  // is told so: radio buttons in a group named for what they choose.
  setAccessibleRole(selector, QAccessible::Grouping);
  selector->setAccessibleName(QStringLiteral("Processing mode"));
  auto* group = new QButtonGroup(selector);
  group->setExclusive(true);

  auto addSegment = [&](const QString& text, const char* name, ProcessingMode mode) {
    auto* segment = new QPushButton;
    // Before the text: Qt keeps the accessible interface it made at the first event.
    setAccessibleRole(segment, QAccessible::RadioButton);
    segment->setText(text);
    segment->setObjectName(QLatin1String(name));
    segment->setCheckable(true);
    setButtonKeyboardBehaviour(segment);
    group->addButton(segment);
    row->addWidget(segment, 1);
    connect(segment, &QPushButton::clicked, this, [this, mode] { state_->setMode(mode); });
    return segment;
  };
  localSegment_ = addSegment(QStringLiteral("This computer"), "modeLocal", ProcessingMode::local);
  remoteSegment_ = addSegment(QStringLiteral("Remote agent"), "modeRemote", ProcessingMode::remote);
  return selector;
}

QWidget* AgentSettingsDialog::buildDateFolderFormatField() {
  auto* field = new OutlinedDropDown(QStringLiteral("Target date folder format"));
  dateFolderFormat_ = field->comboBox();
  dateFolderFormat_->setObjectName(QStringLiteral("dateFolderFormat"));
  dateFolderFormat_->setAccessibleName(QStringLiteral("Target date folder format"));
  for (const auto& [format, label] : kDateFolderFormats)
    dateFolderFormat_->addItem(QLatin1String(label), static_cast<int>(format));
  connect(dateFolderFormat_, &QComboBox::activated, this, [this](int index) {
    const QVariant value = dateFolderFormat_->itemData(index);
    if (value.isValid())
      state_->setTargetDateFolderFormat(static_cast<TargetDateFolderFormat>(value.toInt()));
  });
  return field;
}

QWidget* AgentSettingsDialog::buildRemoteSection() {
  remoteSection_ = new QWidget;
  auto* column = new QVBoxLayout(remoteSection_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  auto* addressField = new OutlinedTextField(QStringLiteral("Agent address"));
  agentAddress_ = addressField->lineEdit();
  agentAddress_->setText(state_->agentUrl());
  agentAddress_->setObjectName(QStringLiteral("agentAddress"));
  agentAddress_->setPlaceholderText(QStringLiteral("http://192.168.1.20:8765"));
  // Qt reads an empty description as the placeholder: a second, made-up address beside the real
  // one. The field is described in words instead.
  agentAddress_->setAccessibleDescription(
      QStringLiteral("The address of the remote agent, beginning with http:// or https://"));
  connect(agentAddress_, &QLineEdit::textEdited, state_, &AgentSettingsDialogState::setAgentUrl);

  auto* tokenField = new OutlinedTextField(QStringLiteral("API token"));
  apiToken_ = tokenField->lineEdit();
  apiToken_->setText(state_->agentToken());
  apiToken_->setObjectName(QStringLiteral("apiToken"));
  apiToken_->setEchoMode(QLineEdit::Password);
  // U+2022, the bullet, whatever the style's own password character.
  apiToken_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  apiToken_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                 Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
  connect(apiToken_, &QLineEdit::textEdited, state_, &AgentSettingsDialogState::setAgentToken);

  testConnection_ = new QPushButton;
  testConnection_->setObjectName(QStringLiteral("testConnection"));
  testConnection_->setIcon(materialIcon(icons::kNetworkCheck, lightColorScheme().primary, 18));
  setButtonStyle(testConnection_, ButtonStyle::outlined);
  connect(testConnection_, &QPushButton::clicked, this, [this] { state_->testConnection(); });

  connectionMessage_ = new QLabel;
  connectionMessage_->setObjectName(QStringLiteral("connectionMessage"));
  // The line holds the agent's name and error texts: never read as markup.
  connectionMessage_->setTextFormat(Qt::PlainText);
  connectionMessage_->setWordWrap(true);
  connectionMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The space above the line goes with it, so no gap is left while no line is shown.
  connectionMessage_->setContentsMargins(0, 8, 0, 0);

  column->addSpacing(20 - column->spacing());
  column->addWidget(addressField);
  column->addSpacing(12 - column->spacing());
  column->addWidget(tokenField);
  column->addSpacing(12 - column->spacing());
  // The test button spans the column.
  column->addWidget(testConnection_);
  column->addWidget(connectionMessage_);
  return remoteSection_;
}

void AgentSettingsDialog::buildActions() {
  cancel_ = addButton(QStringLiteral("Cancel"), ButtonStyle::text);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(cancel_, &QPushButton::clicked, this, &AgentSettingsDialog::reject);
  save_ = addButton(QStringLiteral("Save"), ButtonStyle::filled);
  save_->setObjectName(QStringLiteral("save"));
  // Return in a field saves.
  setDefaultAction(save_);
  connect(save_, &QPushButton::clicked, this, [this] { state_->save(); });
}

void AgentSettingsDialog::refresh() {
  const bool testing = state_->testing();
  QWidget* const focusedBefore = QApplication::focusWidget();
  refreshModeSelector();
  localSegment_->setEnabled(!testing);
  remoteSegment_->setEnabled(!testing);

  const int formatIndex =
      dateFolderFormat_->findData(static_cast<int>(state_->targetDateFolderFormat()));
  dateFolderFormat_->setCurrentIndex(formatIndex);
  dateFolderFormat_->setEnabled(!testing);

  remoteSection_->setVisible(state_->mode() == ProcessingMode::remote);
  // Setting the text only when it differs keeps the cursor where the user is typing.
  if (agentAddress_->text() != state_->agentUrl())
    agentAddress_->setText(state_->agentUrl());
  if (apiToken_->text() != state_->agentToken())
    apiToken_->setText(state_->agentToken());
  testConnection_->setText(testing ? QStringLiteral("Testing\u2026")
                                   : QStringLiteral("Test connection"));
  testConnection_->setEnabled(!testing);
  refreshConnectionMessage();

  cancel_->setEnabled(!testing);
  save_->setEnabled(!testing);
  keepKeyboardAcrossTest(testing, focusedBefore);
}

// The buttons disabled while a connection test runs lose the keyboard to whatever field Qt finds
// next. When the test ends, the keyboard goes back to the control the user left it on, unless
// the user moved it meanwhile.
void AgentSettingsDialog::keepKeyboardAcrossTest(bool testing, QWidget* focusedBefore) {
  if (testing == wasTesting_)
    return;
  wasTesting_ = testing;
  if (testing) {
    keyboardBeforeTest_ = isAncestorOf(focusedBefore) ? focusedBefore : nullptr;
    keyboardDuringTest_ = QApplication::focusWidget();
    return;
  }
  const QPointer<QWidget> before = std::exchange(keyboardBeforeTest_, nullptr);
  const bool moved = QApplication::focusWidget() != keyboardDuringTest_;
  keyboardDuringTest_.clear();
  if (before && !moved && before->isVisible() && before->isEnabled())
    before->setFocus(Qt::OtherFocusReason);
}

void AgentSettingsDialog::refreshModeSelector() {
  const bool remote = state_->mode() == ProcessingMode::remote;
  localSegment_->setChecked(!remote);
  remoteSegment_->setChecked(remote);
  // The selected segment shows a check mark in place of its own icon.
  const ColorScheme scheme = lightColorScheme();
  const QIcon check = materialIcon(icons::kCheck, scheme.onSecondaryContainer, 18);
  localSegment_->setIcon(remote ? materialIcon(icons::kComputer, scheme.onSurface, 18) : check);
  remoteSegment_->setIcon(remote ? check : materialIcon(icons::kDnsOutlined, scheme.onSurface, 18));
}

void AgentSettingsDialog::refreshConnectionMessage() {
  const std::optional<QString>& message = state_->connectionMessage();
  connectionMessage_->setVisible(message.has_value());
  connectionMessage_->setText(message.value_or(QString()));
  QPalette palette = connectionMessage_->palette();
  palette.setColor(QPalette::WindowText,
                   state_->connectionOk() ? kConnectionOkColor : lightColorScheme().error);
  connectionMessage_->setPalette(palette);
}

void AgentSettingsDialog::onSaved(const AgentConfiguration& configuration) {
  saved_ = configuration;
  accept();
}

}  // namespace tavrine
