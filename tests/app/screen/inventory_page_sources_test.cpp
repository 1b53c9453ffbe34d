// The screen's left pane, target section and requests, clicked through with QTest.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/inventory_page_widget_fixture.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/screen/source_list.h"
#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/transient_notice.h"

namespace tavrine {
namespace {

using test_support::Gate;
using test_support::localSettings;
using test_support::pathsOf;
using test_support::planWith;

// Adds helpers for reading source cards, holding a scan, dragging handles and finding the open
// confirmation dialog.
class InventoryPageSourcesTest : public test_support::InventoryPageWidgetTest {
 protected:
  SourceCard* card(int index) { return page->sourceList()->card(index); }

  // Titles are numbered from 1 in list order, for example "1. Holidays", so a reorder shows up in
  // the returned list.
  QStringList cardTitles() {
    QStringList titles;
    for (int index = 0; index < page->sourceList()->count(); ++index)
      titles << card(index)->title()->text();
    return titles;
  }

  // Starts the screen with `sources` and the target "/library" and presses "Move to target
  // folder"; the scan then waits at `scan`.
  void startHeldScan(const std::vector<std::string>& sources, Gate& scan) {
    store(localSettings(sources, "/library"));
    // The scan waits on `scan` until the test opens it, which keeps the screen busy. Callers must
    // open it and wait for idle before they finish.
    factory->local->scanGate = &scan;
    start();
    click(page->moveToTargetButton());
    // An ASSERT inside a helper only ends the helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(until([&]() { return state().busy(); }));
  }

  // Presses the handle of card `from`, moves it to `y` of the source list and releases it.
  void drag(int from, int y) {
    QWidget* handle = card(from)->dragHandle();
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The drop point is given in source-list coordinates and mapped into the handle's, because
    // QTest positions each event relative to the widget it is sent to.
    const QPoint target = handle->mapFrom(page->sourceList(), QPoint(20, y));
    QTest::mouseMove(handle, target);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    // Processing events delivers the drop, and redrawNow then rebuilds the cards so their titles
    // follow the new order.
    QApplication::processEvents();
    page->redrawNow();
  }

  // The open plan confirmation dialog, or null.
  PlanConfirmationDialog* openConfirmation() {
    // Hidden dialogs that are still children of the page are skipped, so a dismissed dialog counts
    // as none.
    for (auto* dialog : page->findChildren<PlanConfirmationDialog*>()) {
      if (dialog->isVisible())
        return dialog;
    }
    return nullptr;
  }
};

TEST_F(InventoryPageSourcesTest, AddSourceFoldersThroughTheChooser) {
  start();
  // The chooser answers each open with the next path. The second path keeps its trailing slash,
  // which the card's path line shows as given while the title reads just "Phone".
  chooser.answers = {QStringLiteral("/photos/Holidays"), QStringLiteral("/photos/Phone/")};
  click(page->addSourceButton());
  // Waiting after each click lets the first chooser finish before the second one opens.
  ASSERT_TRUE(until([&]() { return state().sources().size() == 1; }));
  click(page->addSourceButton());
  ASSERT_TRUE(until([&]() { return state().sources().size() == 2; }));

  EXPECT_EQ(chooser.confirmButtonTexts,
            (std::vector<QString>{QStringLiteral("Add folder"), QStringLiteral("Add folder")}));
  EXPECT_EQ(cardTitles(), (QStringList{QStringLiteral("1. Holidays"), QStringLiteral("2. Phone")}));
  EXPECT_EQ(card(1)->path()->text(), QStringLiteral("/photos/Phone/"));
  // A new source is captured by date, so only the organisation drop-down shows.
  EXPECT_EQ(card(0)->organizationField()->comboBox()->currentText(),
            QStringLiteral("Organize by capture date"));
  EXPECT_FALSE(card(0)->dateField()->isVisible());
  // A new source also starts with empty-folder removal turned on.
  EXPECT_TRUE(card(0)->removeEmptyFolders()->isChecked());
}

TEST_F(InventoryPageSourcesTest, CancelledChooserAddsNothing) {
  start();
  // No answers are queued, so the chooser is cancelled. Waiting on its count of opens confirms it
  // was shown before checking that no card was added.
  click(page->addSourceButton());
  ASSERT_TRUE(until([&]() { return chooser.confirmButtonTexts.size() == 1; }));
  EXPECT_EQ(page->sourceList()->count(), 0);
}

TEST_F(InventoryPageSourcesTest, DraggingAHandleReordersAndRenumbersTheCards) {
  store(localSettings({"/photos/a", "/photos/b", "/photos/c"}));
  start();
  ASSERT_EQ(page->sourceList()->count(), 3);
  // Tall enough that every card lies inside the window, where the pointer can reach it.
  window()->resize(900, 1400);
  QApplication::processEvents();

  // The first card dropped below the last one goes last.
  drag(0, page->sourceList()->height() - 2);
  // height() − 2 lies just inside the bottom edge of the list, below the last card.
  EXPECT_EQ(pathsOf(state().sources()),
            (std::vector<std::string>{"/photos/b", "/photos/c", "/photos/a"}));
  EXPECT_EQ(cardTitles(),
            (QStringList{QStringLiteral("1. b"), QStringLiteral("2. c"), QStringLiteral("3. a")}));

  // The last card dropped above the first one goes first.
  drag(2, 2);
  EXPECT_EQ(pathsOf(state().sources()),
            (std::vector<std::string>{"/photos/a", "/photos/b", "/photos/c"}));

  // A card dropped where it was changes nothing.
  drag(1, card(1)->geometry().center().y());
  EXPECT_EQ(pathsOf(state().sources()),
            (std::vector<std::string>{"/photos/a", "/photos/b", "/photos/c"}));
  // draggedIndex is −1 once the drop has ended the drag, even when the order did not change.
  EXPECT_EQ(page->sourceList()->draggedIndex(), -1);
}

TEST_F(InventoryPageSourcesTest, NothingMovesWhileBusy) {
  Gate scan;
  ASSERT_NO_FATAL_FAILURE(startHeldScan({"/photos/a", "/photos/b", "/photos/c"}, scan));

  // Besides the disabled flag, the drag below checks that pressing and moving the handle leaves
  // the order unchanged.
  EXPECT_FALSE(card(0)->dragHandle()->isEnabled());
  drag(0, page->sourceList()->height() - 2);
  EXPECT_EQ(pathsOf(state().sources()),
            (std::vector<std::string>{"/photos/a", "/photos/b", "/photos/c"}));
  // Opening the gate lets the held scan finish, so the test does not end while the screen is busy.
  scan.open();
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
}

TEST_F(InventoryPageSourcesTest, EachOptionControlChangesItsOption) {
  store(localSettings({"/photos/a", "/photos/b"}, "/library"));
  start();

  QComboBox* organization = card(1)->organizationField()->comboBox();
  // setCurrentIndex does not emit activated, so the test emits it as a user's pick would. Index 2
  // is event folders in the drop-down's order.
  organization->setCurrentIndex(2);
  Q_EMIT organization->activated(2);
  page->redrawNow();
  EXPECT_EQ(state().sources()[1].organizationMode, velmarq::SourceOrganizationMode::eventFolders);
  // The date drop-down shows only on the card in event folders mode.
  EXPECT_TRUE(card(1)->dateField()->isVisible());
  EXPECT_FALSE(card(0)->dateField()->isVisible());
  EXPECT_EQ(card(1)->dateField()->supportingLabel()->text(),
            QStringLiteral("Replacing dates may split one source folder across multiple dated "
                           "target folders."));

  QComboBox* dates = card(1)->dateField()->comboBox();
  ASSERT_EQ(dates->count(), 2);
  EXPECT_EQ(dates->itemText(0), QStringLiteral("Keep existing dates (recommended)"));
  EXPECT_EQ(dates->itemText(1), QStringLiteral("Replace with each file's capture date"));
  dates->setCurrentIndex(1);
  Q_EMIT dates->activated(1);
  page->redrawNow();
  EXPECT_EQ(state().sources()[1].parentFolderDateMode,
            velmarq::ParentFolderDateMode::replaceWithCaptureDate);

  // Clicking the check box turns off empty-folder removal, which new sources start with on.
  click(card(0)->removeEmptyFolders());
  EXPECT_FALSE(state().sources()[0].deleteEmptyDirectories);
  EXPECT_FALSE(card(0)->removeEmptyFolders()->isChecked());

  // Back to capture dates: the date drop-down hides, the date choice stays.
  organization->setCurrentIndex(0);
  Q_EMIT organization->activated(0);
  page->redrawNow();
  EXPECT_FALSE(card(1)->dateField()->isVisible());
  EXPECT_EQ(state().sources()[1].parentFolderDateMode,
            velmarq::ParentFolderDateMode::replaceWithCaptureDate);
}

TEST_F(InventoryPageSourcesTest, TheGapAboveTheDateDropDownGoesWithIt) {
  AppSettings settings = localSettings({"/photos/a", "/photos/b"});
  // Source 1 starts in event folders mode, so both card layouts can be measured without any
  // clicks.
  settings.localWorkspace.sources[1].organizationMode =
      velmarq::SourceOrganizationMode::eventFolders;
  store(settings);
  start();
  QApplication::processEvents();
  // Positions are mapped into each card so that each gap is measured inside one card.
  auto top = [](SourceCard* card, QWidget* widget) { return widget->mapTo(card, QPoint()).y(); };
  auto bottom = [&](SourceCard* card, QWidget* widget) {
    return top(card, widget) + widget->height();
  };

  SourceCard* plain = card(0);
  SourceCard* events = card(1);
  ASSERT_FALSE(plain->dateField()->isVisible());
  ASSERT_TRUE(events->dateField()->isVisible());
  // 12 pixels separate the organisation drop-down from the date drop-down below it.
  EXPECT_EQ(top(events, events->dateField()) - bottom(events, events->organizationField()), 12);
  // Without the date drop-down the check box follows the organisation drop-down as closely as
  // it follows the date drop-down when that is shown.
  EXPECT_EQ(top(plain, plain->removeEmptyFolders()) - bottom(plain, plain->organizationField()),
            top(events, events->removeEmptyFolders()) - bottom(events, events->dateField()));
}

TEST_F(InventoryPageSourcesTest, OrganisationDropDownListsTheModesInOrder) {
  store(localSettings({"/photos/a"}));
  start();
  QComboBox* organization = card(0)->organizationField()->comboBox();
  // This order is the one EachOptionControlChangesItsOption relies on when it picks index 2 for
  // event folders.
  ASSERT_EQ(organization->count(), 3);
  EXPECT_EQ(organization->itemText(0), QStringLiteral("Organize by capture date"));
  EXPECT_EQ(organization->itemText(1), QStringLiteral("Preserve source folder structure"));
  EXPECT_EQ(organization->itemText(2), QStringLiteral("Organize event folders"));
  EXPECT_EQ(card(0)->organizationField()->label(), QStringLiteral("Organization mode"));
  EXPECT_EQ(card(0)->dateField()->label(), QStringLiteral("Dates in event folders"));
  EXPECT_EQ(card(0)->helpButton()->toolTip(), QStringLiteral("Explain organization modes"));
  EXPECT_EQ(card(0)->removeButton()->toolTip(), QStringLiteral("Remove source"));
}

TEST_F(InventoryPageSourcesTest, TheTargetSectionsButtonsSpanItsWidth) {
  Gate scan;
  ASSERT_NO_FATAL_FAILURE(startHeldScan({"/photos/a"}, scan));
  // A hashing report shows the progress block with its stop button, so all four buttons can be
  // measured together.
  factory->local->report(velmarq::OperationProgress{"Hashing source files", 1, 4, std::nullopt});
  page->redrawNow();
  QApplication::processEvents();

  // The path label's width stands for the section's width. Requiring more than 200 keeps collapsed
  // widgets from passing as equal.
  const int width = page->targetPathLabel()->width();
  ASSERT_GT(width, 200);
  for (QWidget* button : {static_cast<QWidget*>(page->chooseTargetButton()),
                          static_cast<QWidget*>(page->refreshTargetIndexButton()),
                          static_cast<QWidget*>(page->moveToTargetButton()),
                          static_cast<QWidget*>(page->stopButton())}) {
    EXPECT_EQ(button->width(), width) << button->metaObject()->className();
  }
  scan.open();
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
}

TEST_F(InventoryPageSourcesTest, TheAddSourceButtonSpansTheSourceList) {
  store(localSettings({"/photos/a"}));
  start();
  QApplication::processEvents();
  ASSERT_GT(page->sourceList()->width(), 200);
  EXPECT_EQ(page->addSourceButton()->width(), page->sourceList()->width());
}

TEST_F(InventoryPageSourcesTest, LongNamesWithoutSpacesWrapInsideThePanes) {
  // 160 characters with no spaces give no break point, so any text that did not wrap would widen a
  // pane.
  const std::string longName(160, 'x');
  store(localSettings({"/photos/" + longName}, "/library/" + longName + "/" + longName));
  start();
  // The failure message repeats the long path, which puts a long status line on show as well.
  factory->local->scanFailure =
      std::make_exception_ptr(std::runtime_error("Cannot read /photos/" + longName));
  click(page->moveToTargetButton());
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
  QApplication::processEvents();

  for (QScrollArea* pane : {page->leftPane(), page->rightPane()}) {
    // A pane's content no wider than its viewport means nothing has pushed the pane into
    // horizontal scrolling.
    EXPECT_LE(pane->widget()->width(), pane->viewport()->width())
        << pane->objectName().toStdString();
  }
  EXPECT_EQ(card(0)->title()->text(), QString::fromStdString("1. " + longName));
  EXPECT_EQ(page->targetPathLabel()->text(),
            QString::fromStdString("/library/" + longName + "/" + longName));
  EXPECT_TRUE(
      page->targetStatusLabel()->text().startsWith(QStringLiteral("Scan and plan failed: ")));
  EXPECT_TRUE(page->sourceStatusLabel()->isVisible());
}

TEST_F(InventoryPageSourcesTest, RemoveButtonRemovesTheSource) {
  // The folders do not exist: the sources go without a deletion offer.
  store(localSettings({"/nonexistent/a", "/nonexistent/b"}));
  start();
  click(card(0)->removeButton());
  ASSERT_TRUE(until([&]() { return state().sources().size() == 1; }));
  // The remaining card is renumbered from 1.
  EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("1. b")});
}

TEST_F(InventoryPageSourcesTest, ChooseTargetShowsThePathAndTheIndexLine) {
  start();
  EXPECT_EQ(page->targetPathLabel()->text(), QStringLiteral("No target folder selected"));
  EXPECT_EQ(page->indexLine()->text(), QStringLiteral("Target index last updated: not available"));
  // The move button stays enabled before a target is chosen.
  EXPECT_TRUE(page->moveToTargetButton()->isEnabled());

  chooser.answers = {QStringLiteral("/library")};
  click(page->chooseTargetButton());
  ASSERT_TRUE(until([&]() { return state().targetPath().has_value(); }));
  EXPECT_EQ(chooser.confirmButtonTexts,
            std::vector<QString>{QStringLiteral("Choose target folder")});
  EXPECT_EQ(page->targetPathLabel()->text(), QStringLiteral("/library"));
  // Once a target exists, the explanation describes the capture-date folder layout.
  EXPECT_TRUE(page->moveExplanation()->text().contains(QStringLiteral(
      "Capture date mode uses YYYY/YYYY-MM/YYYY-MM-DD. Existing target folders will not be "
      "changed.")));
}

TEST_F(InventoryPageSourcesTest, MoveWithoutSourcesShowsANotice) {
  start();
  click(page->moveToTargetButton());
  // The notice is looked up through the window, and the wait allows it to appear after the click
  // has returned.
  ASSERT_TRUE(until([&]() { return TransientNotice::current(window()) != nullptr; }));
  EXPECT_EQ(TransientNotice::current(window())->text(),
            QStringLiteral("Add at least one source folder first."));
}

TEST_F(InventoryPageSourcesTest, MoveGoesThroughTheConfirmationDialog) {
  store(localSettings({"/photos/a"}, "/library"));
  // The fake scan returns this plan, for which the success text below reports 3 files.
  factory->local->plan = planWith(2, 1, "/library");
  start();

  // Cancel: the plan stays and nothing moves.
  click(page->moveToTargetButton());
  ASSERT_TRUE(until([&]() { return openConfirmation() != nullptr; }));
  EXPECT_EQ(openConfirmation()->windowTitle(), QStringLiteral("Scan summary"));
  QTest::mouseClick(openConfirmation()->action(QStringLiteral("Cancel")), Qt::LeftButton);
  ASSERT_TRUE(until([&]() { return openConfirmation() == nullptr && !state().busy(); }));
  EXPECT_TRUE(factory->local->executeCalls.empty());
  EXPECT_TRUE(state().plan().has_value());
  // Cancel keeps the plan, so exactly one scan has run.
  EXPECT_EQ(factory->local->scanCalls.size(), 1u);

  // A click outside: the same, and the next press asks again without scanning.
  click(page->moveToTargetButton());
  ASSERT_TRUE(until([&]() { return openConfirmation() != nullptr; }));
  // A click near the window's corner lands outside the dialog and dismisses it.
  QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(until([&]() { return openConfirmation() == nullptr; }));
  EXPECT_TRUE(factory->local->executeCalls.empty());
  // The count stays at 1 because the kept plan is offered again without a new scan.
  EXPECT_EQ(factory->local->scanCalls.size(), 1u);

  // Move files: the plan is executed.
  click(page->moveToTargetButton());
  ASSERT_TRUE(until([&]() { return openConfirmation() != nullptr; }));
  QTest::mouseClick(openConfirmation()->action(QStringLiteral("Move files")), Qt::LeftButton);
  ASSERT_TRUE(until([&]() { return !factory->local->executeCalls.empty() && !state().busy(); }));
  EXPECT_EQ(page->targetStatusLabel()->text(),
            QStringLiteral("3 files moved successfully. Run a new scan."));
  // After the move the results are dropped, as the status text asks for a new scan.
  EXPECT_FALSE(page->scanResults()->isVisible());
}

// Phases and the control the progress block offers in each.
struct PhaseCase {
  const char* phase;
  bool stop;
  bool cancel;
};

TEST_F(InventoryPageSourcesTest, StopAndCancelAppearOnlyInTheirPhases) {
  // The stop button shows only while source files are hashed, and the cancel button only in the
  // three target phases.
  const PhaseCase cases[] = {
      {"Discovering source files", false, false}, {"Hashing source files", true, false},
      {"Discovering target files", false, true},  {"Organising unknown target files", false, true},
      {"Checking target library", false, true},   {"Moving files", false, false},
  };
  Gate scan;
  ASSERT_NO_FATAL_FAILURE(startHeldScan({"/photos/a"}, scan));
  for (const PhaseCase& phaseCase : cases) {
    SCOPED_TRACE(phaseCase.phase);
    factory->local->report(velmarq::OperationProgress{phaseCase.phase, 3, 10, std::nullopt});
    page->redrawNow();
    EXPECT_TRUE(page->progressBlock()->isVisible());
    EXPECT_EQ(page->stopButton()->isVisible(), phaseCase.stop);
    EXPECT_EQ(page->cancelButton()->isVisible(), phaseCase.cancel);
    EXPECT_EQ(page->progressLabel()->text(),
              QString::fromLatin1(phaseCase.phase) + QStringLiteral(": 3 of 10"));
    // 3 of 10 gives a bar value of 300, a scale of 1000 for the whole.
    EXPECT_EQ(page->progressBar()->value(), 300);
    // These reports carry no file path, so the file-name line stays hidden.
    EXPECT_FALSE(page->progressFileName()->isVisible());
  }
  scan.open();
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
  EXPECT_FALSE(page->progressBlock()->isVisible());
}

TEST_F(InventoryPageSourcesTest, StopAndCancelCallTheirHandlersOnce) {
  Gate scan;
  ASSERT_NO_FATAL_FAILURE(startHeldScan({"/photos/a"}, scan));

  // This report has no total and has a file path. The name line shows only the last part of the
  // path, and a maximum of 0 makes the bar run without a value.
  factory->local->report(
      velmarq::OperationProgress{"Hashing source files", 1, std::nullopt, "/photos/a/IMG_1.jpg"});
  page->redrawNow();
  EXPECT_EQ(page->stopButton()->text(), QStringLiteral("Stop and review scanned files"));
  EXPECT_EQ(page->progressFileName()->text(), QStringLiteral("IMG_1.jpg"));
  EXPECT_EQ(page->progressBar()->maximum(), 0);  // no total: the bar runs without a value
  click(page->stopButton());
  // Stop reaches the service at once. The button then shows a pending text and disables itself, so
  // a second click cannot call it again.
  EXPECT_EQ(factory->local->stopCalls, 1);
  EXPECT_EQ(page->stopButton()->text(), QStringLiteral("Stopping…"));
  EXPECT_FALSE(page->stopButton()->isEnabled());

  // The target-check phase brings up the cancel button, which is then checked in the same way.
  factory->local->report(velmarq::OperationProgress{"Checking target library", 0, 4, std::nullopt});
  page->redrawNow();
  EXPECT_EQ(page->cancelButton()->text(), QStringLiteral("Cancel target check"));
  click(page->cancelButton());
  EXPECT_EQ(factory->local->cancelCalls, 1);
  EXPECT_EQ(page->cancelButton()->text(), QStringLiteral("Cancelling…"));
  EXPECT_FALSE(page->cancelButton()->isEnabled());
  scan.open();
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
}

TEST_F(InventoryPageSourcesTest, EveryControlIsDisabledWhileBusyExceptHelpAndStop) {
  Gate scan;
  ASSERT_NO_FATAL_FAILURE(startHeldScan({"/photos/a", "/photos/b"}, scan));
  factory->local->report(velmarq::OperationProgress{"Hashing source files", 1, 2, std::nullopt});
  page->redrawNow();

  EXPECT_EQ(page->busyLabel()->text(), QStringLiteral("Working…"));
  // The same list is checked as disabled while busy and as enabled again once idle.
  const std::vector<QWidget*> disabled = {
      page->addSourceButton(),
      page->chooseTargetButton(),
      page->refreshTargetIndexButton(),
      page->moveToTargetButton(),
      page->processingSettingsButton(),
      card(0)->dragHandle(),
      card(0)->organizationField()->comboBox(),
      card(0)->removeEmptyFolders(),
      card(0)->removeButton(),
      card(1)->dragHandle(),
      card(1)->organizationField()->comboBox(),
      card(1)->removeEmptyFolders(),
      card(1)->removeButton(),
  };
  for (QWidget* widget : disabled)
    EXPECT_FALSE(widget->isEnabled()) << widget->metaObject()->className();
  // Help stays usable during the work, and stop is the one action on this list of controls that
  // can be taken.
  EXPECT_TRUE(card(0)->helpButton()->isEnabled());
  EXPECT_TRUE(page->stopButton()->isEnabled());

  // The help dialog opens while busy and closes with a click outside it.
  click(card(0)->helpButton());
  // The help dialog is found among the page's children by its object name.
  MaterialDialog* help =
      page->findChild<MaterialDialog*>(QStringLiteral("organizationModeHelpDialog"));
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  // QPointer becomes null when the dialog is deleted, so the wait checks that the dialog is
  // destroyed, not just hidden.
  QPointer<MaterialDialog> guarded(help);
  QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(until([&]() { return guarded.isNull(); }));

  scan.open();
  ASSERT_TRUE(until([&]() { return !state().busy(); }));
  EXPECT_EQ(page->busyLabel()->text(), QStringLiteral("Safe mode"));
  for (QWidget* widget : disabled)
    EXPECT_TRUE(widget->isEnabled()) << widget->metaObject()->className();
}

}  // namespace
}  // namespace tavrine
