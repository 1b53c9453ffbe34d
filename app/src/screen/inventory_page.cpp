#include "tavrine/screen/inventory_page.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "tavrine/dialogs/folder_deletion_dialog.h"
#include "tavrine/dialogs/organization_mode_help_dialog.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/dialogs/processing_dialogs.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/platform/platform_services.h"
#include "tavrine/screen/duplicate_group_list.h"
#include "tavrine/screen/screen_texts.h"
#include "tavrine/screen/source_list.h"
#include "tavrine/widgets/accessible_role.h"
#include "tavrine/widgets/copy_menu.h"
#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/material_icons.h"
#include "tavrine/widgets/material_widgets.h"
#include "tavrine/widgets/theme.h"
#include "tavrine/widgets/transient_notice.h"
#include "velmarq/text/byte_format.h"

namespace tavrine {
namespace {

constexpr int kAppBarHeight = 64;
constexpr int kSourcePaneInset = 24;
constexpr int kResultsPaneInset = 28;
constexpr int kPreviewRowLimit = 20;
constexpr int kChipSpacing = 12;

// A compact list row of the plan preview: the new-file or duplicate icon, the source path and,
// below it, "→ " and the destination path.
class PreviewRow : public QWidget {
 public:
  explicit PreviewRow(QWidget* parent)
      : QWidget(parent),
        icon_(new QLabel(this)),
        source_(new ClampedLabel(1, this)),
        destination_(new ClampedLabel(1, this)) {
    setObjectName(QStringLiteral("previewRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    icon_->setFixedSize(24, 24);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    setTextRole(source_, TextRole::bodyMedium);
    setTextRole(destination_, TextRole::bodySmall);
    destination_->setTextColor(lightColorScheme().onSurfaceVariant);
    source_->setElideMode(Qt::ElideLeft);
    destination_->setElideMode(Qt::ElideLeft);
    destination_->setKeptPrefixLength(2);  // "→ "
    texts->addWidget(source_);
    texts->addWidget(destination_);
    layout->addLayout(texts, 1);
  }

  void setMove(const velmarq::MoveAction& move) {
    if (isDuplicate_ != move.isDuplicate || icon_->pixmap().isNull()) {
      isDuplicate_ = move.isDuplicate;
      const char32_t icon =
          move.isDuplicate ? icons::kCopyAllOutlined : icons::kDriveFileMoveOutline;
      icon_->setPixmap(materialIcon(icon, lightColorScheme().onSurfaceVariant, 24).pixmap(24, 24));
      // The icon is all that tells a new file from a duplicate: it is read by what it means.
      icon_->setAccessibleName(move.isDuplicate ? QStringLiteral("Exact duplicate")
                                                : QStringLiteral("New file"));
    }
    sourcePath_ = QString::fromStdString(move.source);
    destinationPath_ = QString::fromStdString(move.destination);
    source_->setText(sourcePath_);
    destination_->setText(QStringLiteral("→ ") + destinationPath_);
    destination_->setToolTip(destinationPath_);
  }

 protected:
  // The context menu of either path copies that whole path.
  void contextMenuEvent(QContextMenuEvent* event) override {
    const QWidget* line = childAt(event->pos());
    if (line != source_ && line != destination_)
      return QWidget::contextMenuEvent(event);
    showCopyMenu(this, event->globalPos(), QStringLiteral("Copy path"),
                 line == source_ ? sourcePath_ : destinationPath_);
  }

 private:
  QLabel* icon_;
  ClampedLabel* source_;
  ClampedLabel* destination_;
  QString sourcePath_;
  QString destinationPath_;
  bool isDuplicate_ = false;
};

QString bytes(int64_t value) {
  return QString::fromStdString(velmarq::formatBytes(value));
}

// Shows `widget` when `visible`, touching it only when that changes.
void setShown(QWidget* widget, bool visible) {
  if (widget->isVisibleTo(widget->parentWidget()) != visible)
    widget->setVisible(visible);
}

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text)
    label->setText(text);
}

void setButtonIfChanged(QAbstractButton* button, const QString& text, bool enabled) {
  if (button->text() != text)
    button->setText(text);
  setEnabledIfChanged(button, enabled);
}

QScrollArea* scrollingPane(QWidget* content, QWidget* parent) {
  auto* pane = new QScrollArea(parent);
  keepScrollAreaPartsFixed(pane);
  pane->setFrameShape(QFrame::NoFrame);
  pane->setWidgetResizable(true);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes from control to control and the pane follows the focus; the pane itself is no stop.
  pane->setFocusPolicy(Qt::NoFocus);
  pane->setWidget(content);
  return pane;
}

}  // namespace

InventoryPage::InventoryPage(PlatformServices& services, MethodChannel& folderAccessChannel,
                             QWidget* parent)
    : QWidget(parent), redrawTimer_(new QTimer(this)) {
  state_ = std::make_unique<InventoryPageState>(
      InventoryPageState::productionDependencies(services, folderAccessChannel, *this));
  buildUi();
  state_->initState();
}

InventoryPage::InventoryPage(InventoryPageDependencies dependencies, QWidget* parent)
    : QWidget(parent), redrawTimer_(new QTimer(this)) {
  dependencies.ui = this;
  state_ = std::make_unique<InventoryPageState>(std::move(dependencies));
  buildUi();
  state_->initState();
}

InventoryPage::~InventoryPage() {
  // The state goes first: it must not call the page's dialogs while the page is half gone.
  disconnect(state_.get(), nullptr, this, nullptr);
  state_.reset();
}

// ---- the state's dialogs and notices ----

QCoro::Task<bool> InventoryPage::confirmPlan(PlanConfirmation confirmation) {
  const std::optional<bool> answer =
      co_await showPlanConfirmationDialog(this, std::move(confirmation));
  co_return answer.value_or(false);
}

QCoro::Task<bool> InventoryPage::offerFolderDeletion(QString folderPath) {
  co_return co_await askToDeleteEmptySourceFolder(this, std::move(folderPath));
}

QCoro::Task<std::optional<AgentConfiguration>> InventoryPage::showAgentSettings(
    AgentConfiguration current) {
  co_return co_await showAgentSettingsDialog(this, std::move(current));
}

QCoro::Task<std::optional<QString>> InventoryPage::pickRemoteDirectory(
    std::unique_ptr<AgentClient> client, QString title, std::optional<QString> initialPath) {
  co_return co_await showRemoteDirectoryPicker(this, std::move(client), std::move(title),
                                               std::move(initialPath));
}

void InventoryPage::showNotice(QString text) {
  TransientNotice::show(window(), text);
}

void InventoryPage::showOrganizationModeHelp() {
  tavrine::showOrganizationModeHelp(this);
}

// ---- building ----

void InventoryPage::buildUi() {
  setObjectName(QStringLiteral("inventoryPage"));
  setAutoFillBackground(true);
  redrawTimer_->setSingleShot(true);
  redrawTimer_->setInterval(0);
  connect(redrawTimer_, &QTimer::timeout, this, &InventoryPage::redraw);
  connect(state_.get(), &InventoryPageState::changed, this, &InventoryPage::scheduleRedraw);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(buildAppBar());

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(buildSourcePane(), 1);
  auto* divider = new QFrame(this);
  divider->setFixedWidth(1);
  divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                             .arg(lightColorScheme().outlineVariant.name()));
  body->addWidget(divider);
  body->addWidget(buildResultsPane(), 1);
  root->addLayout(body, 1);
  updateTabOrder();
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { revealFocusedControl(now); });
  redraw();
}

QWidget* InventoryPage::buildAppBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("appBar"));
  bar->setFixedHeight(kAppBarHeight);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(16, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);

  versionChip_ = new Chip(icons::kInfoOutline, QString(), bar);
  versionChip_->setObjectName(QStringLiteral("versionChip"));
  layout->addWidget(versionChip_, 0, Qt::AlignVCenter);
  layout->addSpacing(8);
  processingChip_ = new Chip(icons::kComputer, QString(), bar);
  processingChip_->setObjectName(QStringLiteral("processingChip"));
  layout->addWidget(processingChip_, 0, Qt::AlignVCenter);
  layout->addSpacing(4);

  settingsButton_ =
      createIconButton(icons::kSettingsOutlined, QStringLiteral("Processing settings"), bar);
  settingsButton_->setObjectName(QStringLiteral("processingSettingsButton"));
  connect(settingsButton_, &QToolButton::clicked, this,
          [this]() { state_->configureProcessing(); });
  layout->addWidget(settingsButton_, 0, Qt::AlignVCenter);
  layout->addSpacing(4);

  busyLabel_ = new QLabel(bar);
  busyLabel_->setObjectName(QStringLiteral("busyLabel"));
  setTextRole(busyLabel_, TextRole::labelLarge);
  layout->addWidget(busyLabel_, 0, Qt::AlignVCenter);
  layout->addSpacing(20);
  return bar;
}

// The left pane is a scrolling list: each of its items, the add button too, spans its width.
QScrollArea* InventoryPage::buildSourcePane() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kSourcePaneInset, kSourcePaneInset, kSourcePaneInset,
                             kSourcePaneInset);
  column->setSpacing(0);

  column->addWidget(
      createHeading(QStringLiteral("Source folders"), TextRole::headlineSmall, content));
  column->addSpacing(8);
  column->addWidget(createText(
      QStringLiteral("Add every folder that contains photos or videos you want to organise. Drag "
                     "folders into the order in which they should be processed."),
      TextRole::bodyMedium, content));
  column->addSpacing(18);

  sourceList_ = new SourceList(state_.get(), content);
  connect(sourceList_, &SourceList::helpRequested, this, &InventoryPage::showOrganizationModeHelp);
  column->addWidget(sourceList_);
  column->addSpacing(4);

  addSourceButton_ = createButton(QStringLiteral("Add source folder"), icons::kAdd,
                                  ButtonStyle::outlined, content);
  addSourceButton_->setObjectName(QStringLiteral("addSourceButton"));
  connect(addSourceButton_, &QPushButton::clicked, this, [this]() { state_->addSource(); });
  column->addWidget(addSourceButton_);

  sourceStatus_ = createWrappingText(QString(), TextRole::bodyMedium, content);
  sourceStatus_->setObjectName(QStringLiteral("sourceStatus"));
  sourceStatus_->setAccessibleNameFollowsText(false);
  sourceStatusBlock_ = withSpaceAbove(16, sourceStatus_, content);
  column->addWidget(sourceStatusBlock_);
  column->addStretch(1);

  leftPane_ = scrollingPane(content, this);
  leftPane_->setObjectName(QStringLiteral("sourcePane"));
  return leftPane_;
}

QScrollArea* InventoryPage::buildResultsPane() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kResultsPaneInset, kResultsPaneInset, kResultsPaneInset,
                             kResultsPaneInset);
  column->setSpacing(0);

  column->addWidget(buildTargetSection());
  column->addWidget(createDivider(48, content));
  column->addWidget(buildTargetResults());
  resultsDivider_ = createDivider(48, content);
  column->addWidget(resultsDivider_);
  startHint_ =
      createText(QStringLiteral("Add source folders, choose a target folder, and start the move."),
                 TextRole::bodyMedium, content);
  startHint_->setObjectName(QStringLiteral("startHint"));
  startHint_->setAlignment(Qt::AlignCenter);
  column->addWidget(startHint_);
  column->addWidget(buildScanResults());
  column->addStretch(1);

  rightPane_ = scrollingPane(content, this);
  rightPane_->setObjectName(QStringLiteral("resultsPane"));
  return rightPane_;
}

// The target section is a column whose children, the buttons among them, span its full width.
QWidget* InventoryPage::buildTargetSection() {
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("targetSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addWidget(
      createHeading(QStringLiteral("Target folder"), TextRole::headlineSmall, section));
  column->addSpacing(8);
  targetPath_ = createWrappingText(QString(), TextRole::bodyMedium, section);
  targetPath_->setObjectName(QStringLiteral("targetPath"));
  column->addWidget(targetPath_);
  column->addSpacing(6);
  indexLine_ = createText(QString(), TextRole::bodySmall, section);
  indexLine_->setObjectName(QStringLiteral("indexLine"));
  column->addWidget(indexLine_);
  column->addSpacing(12);

  chooseTargetButton_ = createButton(QStringLiteral("Choose target folder"), icons::kFolderOpen,
                                     ButtonStyle::outlined, section);
  connect(chooseTargetButton_, &QPushButton::clicked, this, [this]() { state_->chooseTarget(); });
  column->addWidget(chooseTargetButton_);
  column->addSpacing(12);
  refreshButton_ = createButton(QStringLiteral("Refresh target index"), icons::kContentCopyOutlined,
                                ButtonStyle::outlined, section);
  connect(refreshButton_, &QPushButton::clicked, this,
          [this]() { state_->scanTargetForDuplicates(); });
  column->addWidget(refreshButton_);
  column->addSpacing(6);
  column->addWidget(createText(
      QStringLiteral("Fully scans the target, refreshes the index, reports exact duplicates, and "
                     "reorganises files in _unknown when possible."),
      TextRole::bodyMedium, section));
  column->addSpacing(12);
  moveButton_ = createButton(QStringLiteral("Move to target folder"), icons::kDriveFileMove,
                             ButtonStyle::filled, section);
  connect(moveButton_, &QPushButton::clicked, this, [this]() { state_->moveToTarget(); });
  column->addWidget(moveButton_);
  column->addSpacing(8);
  moveExplanation_ = createText(QString(), TextRole::bodyMedium, section);
  column->addWidget(moveExplanation_);

  progressBlock_ = buildProgressBlock();
  column->addWidget(progressBlock_);
  targetStatus_ = createWrappingText(QString(), TextRole::bodyMedium, section);
  targetStatus_->setObjectName(QStringLiteral("targetStatus"));
  setAccessibleRole(targetStatus_, QAccessible::StatusBar);
  targetStatusBlock_ = withSpaceAbove(12, targetStatus_, section);
  column->addWidget(targetStatusBlock_);
  return section;
}

QWidget* InventoryPage::buildProgressBlock() {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("progressBlock"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(0);
  progressBar_ = new QProgressBar(block);
  progressBar_->setTextVisible(false);
  column->addWidget(progressBar_);
  column->addSpacing(8);
  progressLabel_ = createText(QString(), TextRole::bodyMedium, block);
  progressLabel_->setBuddy(progressBar_);
  column->addWidget(progressLabel_);

  progressFileName_ = new ClampedLabel(1, block);
  setTextRole(progressFileName_, TextRole::bodySmall);
  progressFileBlock_ = withSpaceAbove(4, progressFileName_, block);
  column->addWidget(progressFileBlock_);

  stopButton_ = createButton(QString(), icons::kStopCircleOutlined, ButtonStyle::outlined, block);
  connect(stopButton_, &QPushButton::clicked, this, [this]() { state_->stopAndReview(); });
  stopBlock_ = withSpaceAbove(12, stopButton_, block);
  column->addWidget(stopBlock_);

  cancelButton_ = createButton(QString(), icons::kCancelOutlined, ButtonStyle::outlined, block);
  connect(cancelButton_, &QPushButton::clicked, this, [this]() { state_->cancelTargetCheck(); });
  cancelBlock_ = withSpaceAbove(12, cancelButton_, block);
  column->addWidget(cancelBlock_);
  return block;
}

QVBoxLayout* InventoryPage::buildResultsHead(ResultsBlock& results, const QString& name,
                                             const QString& title, const QString& listName,
                                             int chipCount) {
  results.block = new QWidget;
  results.block->setObjectName(name);
  auto* column = new QVBoxLayout(results.block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(createHeading(title, TextRole::headlineMedium, results.block));
  column->addSpacing(16);
  results.chipRow = new WrapRow(kChipSpacing, results.block);
  for (int chip = 0; chip < chipCount; ++chip) {
    results.chips.push_back(new Chip(QString()));
    results.chipRow->addWidget(results.chips.back());
  }
  column->addWidget(results.chipRow);
  results.groups = new DuplicateGroupList(results.block);
  // The two lists of groups sound different to a screen reader.
  results.groups->setAccessibleName(listName);
  return column;
}

void InventoryPage::showResultChips(const ResultsBlock& results, const QStringList& texts) {
  for (size_t chip = 0; chip < results.chips.size(); ++chip)
    results.chips[chip]->setText(texts.value(static_cast<int>(chip)));
}

QWidget* InventoryPage::buildTargetResults() {
  QVBoxLayout* column =
      buildResultsHead(targetResults_, QStringLiteral("targetResults"),
                       QStringLiteral("Target duplicate scan results"),
                       QStringLiteral("Duplicate groups in the target library"), 4);
  QWidget* block = targetResults_.block;
  column->addSpacing(16);
  noTargetDuplicates_ =
      createText(QStringLiteral("No exact duplicates found in the target library."),
                 TextRole::bodyMedium, block);
  column->addWidget(noTargetDuplicates_);
  targetResults_.groups->setObjectName(QStringLiteral("targetGroups"));
  column->addWidget(targetResults_.groups);
  return block;
}

QWidget* InventoryPage::buildScanResults() {
  QVBoxLayout* column =
      buildResultsHead(scanResults_, QStringLiteral("scanResults"), QStringLiteral("Scan results"),
                       QStringLiteral("Duplicate groups found by the scan"), 3);
  QWidget* block = scanResults_.block;
  unreadableFiles_ = createText(QString(), TextRole::bodyMedium, block);
  unreadableFiles_->setObjectName(QStringLiteral("unreadableFiles"));
  unreadableFiles_->setContentsMargins(0, 12, 0, 12);
  column->addWidget(unreadableFiles_);
  column->addWidget(createDivider(36, block));
  column->addSpacing(20);

  planPreview_ = new QWidget(block);
  planPreview_->setObjectName(QStringLiteral("planPreview"));
  auto* preview = new QVBoxLayout(planPreview_);
  preview->setContentsMargins(0, 0, 0, 0);
  preview->setSpacing(0);
  preview->addWidget(
      createHeading(QStringLiteral("Plan preview"), TextRole::titleLarge, planPreview_));
  preview->addSpacing(8);
  preview->addWidget(
      createText(QStringLiteral("These files will only be moved after your explicit confirmation:"),
                 TextRole::bodyMedium, planPreview_));
  preview->addSpacing(8);
  previewRowsLayout_ = new QVBoxLayout;
  previewRowsLayout_->setSpacing(0);
  preview->addLayout(previewRowsLayout_);
  // The rows are made here, hidden with the preview, so that they appear with it in one layout
  // pass: showing them one by one when the first plan arrives took as long as the rest of the
  // update.
  for (int index = 0; index < kPreviewRowLimit; ++index) {
    auto* row = new PreviewRow(planPreview_);
    previewRowsLayout_->addWidget(row);
    previewRows_.push_back(row);
  }
  moreFiles_ = createText(QString(), TextRole::bodyMedium, planPreview_);
  moreFiles_->setObjectName(QStringLiteral("moreFiles"));
  preview->addWidget(moreFiles_);
  preview->addWidget(createDivider(36, planPreview_));
  column->addWidget(planPreview_);

  scanResults_.groups->setObjectName(QStringLiteral("scanGroups"));
  column->addWidget(scanResults_.groups);
  noDuplicates_ =
      createText(QStringLiteral("No exact duplicates found."), TextRole::bodyMedium, block);
  noDuplicates_->setObjectName(QStringLiteral("noDuplicates"));
  noDuplicates_->setAlignment(Qt::AlignCenter);
  noDuplicatesBlock_ = withSpaceAbove(48, noDuplicates_, block);
  column->addWidget(noDuplicatesBlock_);
  return block;
}

// ---- keyboard ----

// Tab follows the reading order: the app bar, the source pane top to bottom, the target section,
// then the results. Cards come and go, so their place in the order is set again with them.
void InventoryPage::updateTabOrder() {
  QWidget::setTabOrder(sourceList_->chainTabOrder(settingsButton_), addSourceButton_);
  QWidget* previous = addSourceButton_;
  for (QWidget* next : {static_cast<QWidget*>(chooseTargetButton_),
                        static_cast<QWidget*>(refreshButton_), static_cast<QWidget*>(moveButton_),
                        static_cast<QWidget*>(stopButton_), static_cast<QWidget*>(cancelButton_)}) {
    QWidget::setTabOrder(previous, next);
    previous = next;
  }
}

// The controls that the busy rule disables: all but the help buttons of the source cards and the
// stop and cancel controls.
bool InventoryPage::disabledWhileBusy(const QWidget* control) const {
  if (control == settingsButton_ || control == addSourceButton_ || inTargetButtons(control))
    return true;
  return sourceList_->isAncestorOf(control) && !sourceList_->isHelpButton(control);
}

bool InventoryPage::inTargetButtons(const QWidget* control) const {
  return control == chooseTargetButton_ || control == refreshButton_ || control == moveButton_;
}

// As a request begins, the control the user left the keyboard on is about to be disabled, and Qt
// would hand the keyboard to whatever control comes next (a card's help button in the source
// pane), ringed for the whole request, opened by a second Return and announced to assistive
// technology. Before anything is disabled, the keyboard moves: from a button of the target
// section to the progress bar that appears below it (and on to the stop or cancel control when
// one appears); from any other control it rests on none. Tab still reaches the controls, and
// giveKeyboardBackAfterBusy() returns it at the end.
void InventoryPage::moveKeyboardAsBusyBegins() {
  QWidget* focused = QApplication::focusWidget();
  keyboardBeforeBusy_ = isAncestorOf(focused) ? focused : nullptr;
  if (!keyboardBeforeBusy_ || !disabledWhileBusy(focused))
    return;
  if (inTargetButtons(focused)) {
    setShown(progressBlock_, true);
    // Named before it takes the keyboard: the focus event is what a screen reader reads, and the
    // bar still has the last label of the request before (or none at the first).
    showProgressLabel();
    progressBar_->setFocus(Qt::OtherFocusReason);
  } else {
    focused->clearFocus();
  }
}

// When the request ends the keyboard goes back to where the user left it; called once the
// controls are enabled again and before the progress block goes, so that the keyboard does not
// pass through another control on its way.
void InventoryPage::giveKeyboardBackAfterBusy() {
  QPointer<QWidget> before = keyboardBeforeBusy_;
  keyboardBeforeBusy_.clear();
  QWidget* focused = QApplication::focusWidget();
  const bool inProgressBlock = progressBlock_->isAncestorOf(focused);
  if (!before && inProgressBlock)
    before = moveButton_;
  if (!before)
    return;
  // A dialog opened as the request ended (the plan confirmation) gives the keyboard back there.
  for (MaterialDialog* dialog : findChildren<MaterialDialog*>()) {
    if (dialog->isVisible()) {
      dialog->setFocusOnClose(before);
      return;
    }
  }
  if ((focused == nullptr || isAncestorOf(focused)) && before->isVisible() && before->isEnabled())
    before->setFocus(Qt::OtherFocusReason);
  else if (inProgressBlock)
    focused->clearFocus();
}

// A stop or cancel control with the keyboard that is pressed (and so disabled) or goes away gives
// the keyboard to the progress bar, rather than to whatever control Qt would find next.
void InventoryPage::keepKeyboardOffLeavingControl(bool stopUsable, bool cancelUsable) {
  QWidget* focused = QApplication::focusWidget();
  if ((focused == stopButton_ && !stopUsable) || (focused == cancelButton_ && !cancelUsable))
    progressBar_->setFocus(Qt::OtherFocusReason);
}

// The stop or cancel control that appears takes the keyboard from the progress bar.
void InventoryPage::handKeyboardToAppearingControl(bool stopUsable, bool cancelUsable) {
  if (QApplication::focusWidget() != progressBar_)
    return;
  if (stopUsable)
    stopButton_->setFocus(Qt::OtherFocusReason);
  else if (cancelUsable)
    cancelButton_->setFocus(Qt::OtherFocusReason);
}

// A control reached with the keyboard is scrolled into its pane's view.
void InventoryPage::revealFocusedControl(QWidget* focused) {
  for (QScrollArea* pane : {leftPane_, rightPane_}) {
    if (focused != nullptr && pane->widget()->isAncestorOf(focused))
      pane->ensureWidgetVisible(focused, 0, 16);
  }
}

// ---- drawing ----

void InventoryPage::scheduleRedraw() {
  showResultGroupsOfState();
  if (!redrawTimer_->isActive())
    redrawTimer_->start();
}

// The group lists borrow the state's results, which a state update may have replaced or dropped:
// they are pointed at the present ones at once, before any paint can reach the old ones.
void InventoryPage::showResultGroupsOfState() {
  const velmarq::ScanResult* scan = state_->scanResult();
  const std::optional<velmarq::ScanResult>& target = state_->targetScanResult();
  scanResults_.groups->setGroups(scan ? &scan->duplicateGroups : nullptr);
  targetResults_.groups->setGroups(target ? &target->duplicateGroups : nullptr);
}

void InventoryPage::redrawNow() {
  redrawTimer_->stop();
  redraw();
}

void InventoryPage::redraw() {
  const bool busyBegins = state_->busy() && !wasBusy_;
  if (busyBegins)
    moveKeyboardAsBusyBegins();
  redrawAppBar();
  const int cards = sourceList_->count();
  sourceList_->redraw();
  if (sourceList_->count() != cards)
    updateTabOrder();
  const bool canChange = state_->canChangeSettings();
  setEnabledIfChanged(addSourceButton_, canChange);
  const std::optional<QString>& status = state_->status();
  setShown(sourceStatusBlock_, status.has_value());
  if (status)
    sourceStatus_->setText(*status);
  redrawTargetSection();
  wasBusy_ = state_->busy();
  redrawResults();
  nameSourceStatus();
}

void InventoryPage::redrawAppBar() {
  versionChip_->setText(QStringLiteral("App ") + state_->appVersion());
  if (state_->isRemoteService()) {
    processingChip_->setIcon(icons::kDnsOutlined);
    const std::optional<AgentInfo>& agent = state_->agentInfo();
    processingChip_->setText(agent ? QString::fromStdString(agent->name) + QLatin1Char(' ') +
                                         QString::fromStdString(agent->version)
                                   : QStringLiteral("Agent not connected"));
  } else {
    processingChip_->setIcon(icons::kComputer);
    processingChip_->setText(QStringLiteral("This computer"));
  }
  const bool canChange = state_->canChangeSettings();
  setEnabledIfChanged(settingsButton_, canChange);
  setTextIfChanged(busyLabel_,
                   state_->busy() ? QStringLiteral("Working…") : QStringLiteral("Safe mode"));
}

void InventoryPage::redrawTargetSection() {
  const std::optional<QString> target = state_->targetPath();
  targetPath_->setText(target ? *target : QStringLiteral("No target folder selected"));
  setTextIfChanged(indexLine_, state_->targetIndexLine());
  const bool canChange = state_->canChangeSettings();
  const bool canStart = state_->canStartWork();
  setEnabledIfChanged(chooseTargetButton_, canChange);
  setEnabledIfChanged(refreshButton_, canStart);
  setEnabledIfChanged(moveButton_, canStart);
  setTextIfChanged(
      moveExplanation_,
      QStringLiteral("New unique files follow the organization mode selected for each source. "
                     "Capture date mode uses ") +
          QString::fromUtf8(velmarq::hierarchyDisplayName(state_->targetDateFolderFormat())) +
          QStringLiteral(". Existing target folders will not be changed. Exact duplicates are "
                         "placed inside the duplicates subdirectory."));

  const bool busy = state_->busy();
  if (busy) {
    setShown(progressBlock_, true);
    redrawProgressBlock();
  } else {
    if (wasBusy_)
      giveKeyboardBackAfterBusy();
    setShown(progressBlock_, false);
  }
  redrawTargetStatus(busy);
}

// The status line of the target section is the screen's status bar for assistive technology. It
// is read whenever it appears as a request ends, even with the same text as before.
void InventoryPage::redrawTargetStatus(bool busy) {
  const std::optional<QString>& status = state_->status();
  const bool shown = !busy && status.has_value();
  const bool appears = shown && targetStatusBlock_->isHidden();
  setShown(targetStatusBlock_, shown);
  if (!shown)
    return;
  const bool unchanged = targetStatus_->text() == *status;
  targetStatus_->setText(*status);
  if (appears && unchanged)
    announceAccessibleName(targetStatus_);
}

// While the status line shows in both panes, assistive technology reads it once: in the target
// section. The copy under the source list carries the text only while it is the one on show.
void InventoryPage::nameSourceStatus() {
  const QString name = targetStatusBlock_->isHidden() ? sourceStatus_->text() : QString();
  if (sourceStatus_->accessibleName() != name)
    sourceStatus_->setAccessibleName(name);
}

void InventoryPage::redrawProgressBlock() {
  const std::optional<double> value = state_->progressValue();
  if (value) {
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(qRound(*value * 1000));
  } else {
    // No value: the bar runs without one.
    progressBar_->setRange(0, 0);
  }
  showProgressLabel();
  const std::optional<QString> fileName = state_->progressFileName();
  setShown(progressFileBlock_, fileName.has_value());
  if (fileName)
    progressFileName_->setText(*fileName);
  const bool stopUsable = state_->stopControlVisible() && state_->stopControlEnabled();
  const bool cancelUsable = state_->cancelControlVisible() && state_->cancelControlEnabled();
  keepKeyboardOffLeavingControl(stopUsable, cancelUsable);
  setShown(stopBlock_, state_->stopControlVisible());
  setButtonIfChanged(stopButton_, state_->stopControlLabel(), state_->stopControlEnabled());
  setShown(cancelBlock_, state_->cancelControlVisible());
  setButtonIfChanged(cancelButton_, state_->cancelControlLabel(), state_->cancelControlEnabled());
  handKeyboardToAppearingControl(stopUsable, cancelUsable);
}

void InventoryPage::showProgressLabel() {
  const QString label = state_->progressLabel();
  if (progressLabel_->text() != label) {
    progressLabel_->setText(label);
    // The bar is named by the label beside it, which also labels it.
    progressBar_->setAccessibleName(label);
  }
}

void InventoryPage::redrawResults() {
  const velmarq::ScanResult* scan = state_->scanResult();
  const std::optional<velmarq::ScanResult>& target = state_->targetScanResult();
  setShown(targetResults_.block, target.has_value());
  setShown(resultsDivider_, target.has_value() && scan != nullptr);
  setShown(startHint_, !target && !scan);
  setShown(scanResults_.block, scan != nullptr);
  if (target)
    redrawTargetResults(*target);
  else
    targetResults_.groups->setGroups(nullptr);
  if (scan)
    redrawScanResults(*scan);
  else
    scanResults_.groups->setGroups(nullptr);
  redrawPlanPreview();
}

void InventoryPage::redrawTargetResults(const velmarq::ScanResult& result) {
  showResultChips(
      targetResults_,
      {QString::number(result.files.size()) + QStringLiteral(" media files"),
       QString::number(result.organizedTargetFiles) + QStringLiteral(" organised from _unknown"),
       QString::number(result.duplicateGroups.size()) + QStringLiteral(" duplicate groups"),
       bytes(result.reclaimableBytes()) + QStringLiteral(" duplicated")});
  setShown(noTargetDuplicates_, result.duplicateGroups.empty());
  targetResults_.groups->setGroups(&result.duplicateGroups);
}

void InventoryPage::redrawScanResults(const velmarq::ScanResult& result) {
  showResultChips(
      scanResults_,
      {QString::number(result.files.size()) + QStringLiteral(" media files"),
       QString::number(result.duplicateGroups.size()) + QStringLiteral(" duplicate groups"),
       bytes(result.reclaimableBytes()) + QStringLiteral(" reclaimable")});
  setShown(unreadableFiles_, !result.errors.empty());
  if (!result.errors.empty()) {
    setTextIfChanged(unreadableFiles_, unreadFilesText(result.errors.size()));
  }
  scanResults_.groups->setGroups(&result.duplicateGroups);
  setShown(noDuplicatesBlock_, result.duplicateGroups.empty());
}

void InventoryPage::redrawPlanPreview() {
  const std::vector<velmarq::MoveAction>& moves = state_->moves();
  const bool shown = state_->scanResult() != nullptr && !moves.empty();
  setShown(planPreview_, shown);
  if (!shown)
    return;
  const int rows = std::min<int>(kPreviewRowLimit, static_cast<int>(moves.size()));
  for (int index = 0; index < static_cast<int>(previewRows_.size()); ++index) {
    const bool used = index < rows;
    setShown(previewRows_[index], used);
    if (used)
      static_cast<PreviewRow*>(previewRows_[index])->setMove(moves[index]);
  }
  const bool more = moves.size() > kPreviewRowLimit;
  setShown(moreFiles_, more);
  if (more) {
    setTextIfChanged(moreFiles_, QStringLiteral("…and ") +
                                     QString::number(moves.size() - kPreviewRowLimit) +
                                     QStringLiteral(" more files."));
  }
}

}  // namespace tavrine
