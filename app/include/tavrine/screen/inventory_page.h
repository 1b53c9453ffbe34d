#ifndef TAVRINE_SCREEN_INVENTORY_PAGE_H_
#define TAVRINE_SCREEN_INVENTORY_PAGE_H_

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

#include "tavrine/screen/inventory_page_state.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tavrine {

class Chip;
class DuplicateGroupList;
class ClampedLabel;
class MethodChannel;
class PlatformServices;
class SourceList;
class WrapRow;

// The one screen of the application: an app bar over two panes. The left pane lists the source
// folders; the right pane holds the target folder, the progress of the running request and the
// results of the last scans. Everything is drawn from the screen state after each of its
// changes, and every control calls one handler of the state. The page also answers the state's
// dialogs and notices.
//
// Redrawing is coalesced: the changes that arrive in one turn of the event loop are drawn once.
//
// REQUIRES: the services and channel (or the dependencies) outlive the page.
class InventoryPage : public QWidget, private InventoryPageUi {
  Q_OBJECT

 public:
  // The production screen over the platform's services and the folder-access channel.
  InventoryPage(PlatformServices& services, MethodChannel& folderAccessChannel,
                QWidget* parent = nullptr);
  // The screen over `dependencies` (their `ui` is replaced by the page), for tests and tools.
  explicit InventoryPage(InventoryPageDependencies dependencies, QWidget* parent = nullptr);
  ~InventoryPage() override;

  InventoryPageState* state() const { return state_.get(); }

  // Draws the state now instead of at the next turn of the event loop.
  void redrawNow();

  // ---- Parts of the screen, for tests and tools ----
  Chip* versionChip() const { return versionChip_; }
  Chip* processingChip() const { return processingChip_; }
  QToolButton* processingSettingsButton() const { return settingsButton_; }
  QLabel* busyLabel() const { return busyLabel_; }
  SourceList* sourceList() const { return sourceList_; }
  QPushButton* addSourceButton() const { return addSourceButton_; }
  ClampedLabel* sourceStatusLabel() const { return sourceStatus_; }
  ClampedLabel* targetPathLabel() const { return targetPath_; }
  QLabel* indexLine() const { return indexLine_; }
  QPushButton* chooseTargetButton() const { return chooseTargetButton_; }
  QPushButton* refreshTargetIndexButton() const { return refreshButton_; }
  QPushButton* moveToTargetButton() const { return moveButton_; }
  QLabel* moveExplanation() const { return moveExplanation_; }
  QWidget* progressBlock() const { return progressBlock_; }
  QProgressBar* progressBar() const { return progressBar_; }
  QLabel* progressLabel() const { return progressLabel_; }
  ClampedLabel* progressFileName() const { return progressFileName_; }
  QPushButton* stopButton() const { return stopButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  ClampedLabel* targetStatusLabel() const { return targetStatus_; }
  QWidget* targetResults() const { return targetResults_.block; }
  QLabel* startHint() const { return startHint_; }
  QWidget* scanResults() const { return scanResults_.block; }
  WrapRow* scanChips() const { return scanResults_.chipRow; }
  WrapRow* targetChips() const { return targetResults_.chipRow; }
  QLabel* unreadableFilesLabel() const { return unreadableFiles_; }
  QWidget* planPreview() const { return planPreview_; }
  // The 20 preview rows (the hidden ones are not in use).
  const std::vector<QWidget*>& previewRows() const { return previewRows_; }
  QLabel* moreFilesLabel() const { return moreFiles_; }
  DuplicateGroupList* scanGroups() const { return scanResults_.groups; }
  QLabel* noDuplicatesLabel() const { return noDuplicates_; }
  DuplicateGroupList* targetGroups() const { return targetResults_.groups; }
  QLabel* noTargetDuplicatesLabel() const { return noTargetDuplicates_; }
  QScrollArea* leftPane() const { return leftPane_; }
  QScrollArea* rightPane() const { return rightPane_; }

 private:
  // A block of scan results: its heading, its row of chips and its duplicate group cards.
  struct ResultsBlock {
    QWidget* block = nullptr;
    WrapRow* chipRow = nullptr;
    std::vector<Chip*> chips;
    DuplicateGroupList* groups = nullptr;
  };

  // InventoryPageUi
  QCoro::Task<bool> confirmPlan(PlanConfirmation confirmation) override;
  QCoro::Task<bool> offerFolderDeletion(QString folderPath) override;
  QCoro::Task<std::optional<AgentConfiguration>> showAgentSettings(
      AgentConfiguration current) override;
  QCoro::Task<std::optional<QString>> pickRemoteDirectory(
      std::unique_ptr<AgentClient> client, QString title,
      std::optional<QString> initialPath) override;
  void showNotice(QString text) override;

  void buildUi();
  QWidget* buildAppBar();
  QScrollArea* buildSourcePane();
  QScrollArea* buildResultsPane();
  QWidget* buildTargetSection();
  QWidget* buildProgressBlock();
  // Makes the block of `results` named `name`: the heading `title`, a gap and a wrapping row of
  // `chipCount` chips; its duplicate group cards, whose list assistive technology reads as
  // `listName`, are made but not placed. Returns its column.
  QVBoxLayout* buildResultsHead(ResultsBlock& results, const QString& name, const QString& title,
                                const QString& listName, int chipCount);
  static void showResultChips(const ResultsBlock& results, const QStringList& texts);
  QWidget* buildTargetResults();
  QWidget* buildScanResults();

  void updateTabOrder();
  bool disabledWhileBusy(const QWidget* control) const;
  bool inTargetButtons(const QWidget* control) const;
  void moveKeyboardAsBusyBegins();
  void giveKeyboardBackAfterBusy();
  void keepKeyboardOffLeavingControl(bool stopUsable, bool cancelUsable);
  void handKeyboardToAppearingControl(bool stopUsable, bool cancelUsable);
  void revealFocusedControl(QWidget* focused);
  void scheduleRedraw();
  void showResultGroupsOfState();
  void redraw();
  void redrawAppBar();
  void redrawTargetSection();
  void redrawProgressBlock();
  // The progress label shows the state's, and the bar is named by it.
  void showProgressLabel();
  void redrawTargetStatus(bool busy);
  void nameSourceStatus();
  void redrawResults();
  void redrawTargetResults(const velmarq::ScanResult& result);
  void redrawScanResults(const velmarq::ScanResult& result);
  void redrawPlanPreview();
  void showOrganizationModeHelp();

  std::unique_ptr<InventoryPageState> state_;
  QTimer* redrawTimer_;
  bool wasBusy_ = false;
  QPointer<QWidget> keyboardBeforeBusy_;

  Chip* versionChip_ = nullptr;
  Chip* processingChip_ = nullptr;
  QToolButton* settingsButton_ = nullptr;
  QLabel* busyLabel_ = nullptr;

  QScrollArea* leftPane_ = nullptr;
  SourceList* sourceList_ = nullptr;
  QPushButton* addSourceButton_ = nullptr;
  QWidget* sourceStatusBlock_ = nullptr;
  ClampedLabel* sourceStatus_ = nullptr;

  QScrollArea* rightPane_ = nullptr;
  ClampedLabel* targetPath_ = nullptr;
  QLabel* indexLine_ = nullptr;
  QPushButton* chooseTargetButton_ = nullptr;
  QPushButton* refreshButton_ = nullptr;
  QPushButton* moveButton_ = nullptr;
  QLabel* moveExplanation_ = nullptr;
  QWidget* progressBlock_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QWidget* progressFileBlock_ = nullptr;
  ClampedLabel* progressFileName_ = nullptr;
  QWidget* stopBlock_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QWidget* cancelBlock_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QWidget* targetStatusBlock_ = nullptr;
  ClampedLabel* targetStatus_ = nullptr;

  ResultsBlock targetResults_;
  QLabel* noTargetDuplicates_ = nullptr;
  QWidget* resultsDivider_ = nullptr;
  QLabel* startHint_ = nullptr;

  ResultsBlock scanResults_;
  QLabel* unreadableFiles_ = nullptr;
  QWidget* planPreview_ = nullptr;
  QVBoxLayout* previewRowsLayout_ = nullptr;
  std::vector<QWidget*> previewRows_;
  QLabel* moreFiles_ = nullptr;
  QWidget* noDuplicatesBlock_ = nullptr;
  QLabel* noDuplicates_ = nullptr;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_INVENTORY_PAGE_H_
