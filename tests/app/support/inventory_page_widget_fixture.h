#ifndef TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_WIDGET_FIXTURE_H_
#define TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_WIDGET_FIXTURE_H_

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "support/in_memory_stores.h"
#include "support/inventory_page_fakes.h"
#include "support/run_until.h"
#include "tavrine/dialogs/plan_confirmation_dialog.h"
#include "tavrine/screen/inventory_page.h"
#include "tavrine/stores/settings_store.h"
#include "tavrine/widgets/theme.h"

namespace tavrine::test_support {

// The screen's widgets over fakes: in-memory stores, fake processing services, a scripted folder
// chooser and package information, and a folder-access channel that grants every folder. The
// page answers its own dialogs and notices with real widgets, in a 900 by 650 window.
class InventoryPageWidgetTest : public ::testing::Test {
 protected:
  InventoryPageWidgetTest()
      : preferenceValues_(std::make_shared<InMemoryPreferencesStore::Values>()),
        factory(std::make_shared<FakeServiceFactory>()),
        channel(QStringLiteral("com.velmarq/folder_access")) {
    channel.setMethodCallHandler(
        [](const QString&, const QVariant&) { return MethodResult::success(); });
    packageInfo.info = PackageInfo{QStringLiteral("1.4.0"), QStringLiteral("27")};
  }

  ~InventoryPageWidgetTest() override { window_.reset(); }

  // Stores `settings` as the settings the screen restores at start.
  void store(const AppSettings& settings) {
    SettingsStore writer(std::make_unique<InMemoryPreferencesStore>(preferenceValues_));
    ASSERT_TRUE(finishes(writer.save(settings)));
  }

  // Makes the window with the screen and waits for the restore to end.
  void start() {
    InventoryPageDependencies dependencies;
    dependencies.settingsStore = std::make_shared<SettingsStore>(
        std::make_unique<InMemoryPreferencesStore>(preferenceValues_));
    dependencies.agentCredentialStore =
        std::make_shared<AgentCredentialStore>(std::make_unique<InMemorySecureStore>());
    dependencies.serviceFactory = factory;
    dependencies.folderAccessChannel = &channel;
    dependencies.folderChooser = &chooser;
    dependencies.packageInfo = &packageInfo;
    window_ = std::make_unique<QWidget>();
    page = new InventoryPage(std::move(dependencies), window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window_->resize(900, 650);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(runUntil([this]() {
      return state().restorePhase() != InventoryPageState::RestorePhase::pending && !state().busy();
    })) << "the restore did not end";
    page->redrawNow();
  }

  // start(), then makes the window the active one, ready for the keyboard.
  void startActive() {
    start();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  InventoryPageState& state() { return *page->state(); }
  QWidget* window() { return window_.get(); }

  // Runs the event loop until `condition` holds, then draws the screen now.
  bool until(const std::function<bool()>& condition) {
    const bool held = runUntil(condition);
    page->redrawNow();
    return held;
  }

  // Clicks `button` and lets the screen redraw.
  void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    page->redrawNow();
  }

  // Presses `key` (with the keypad modifier for Enter, as the keypad sends it) on the widget that
  // has the keyboard, and lets the screen redraw.
  void press(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QApplication::processEvents();
    page->redrawNow();
  }

  // Presses "Move to target folder" with `plan` as the scan's answer, declines the confirmation
  // and waits until the plan is on show.
  void scanAndDecline(PreparedPlan plan) {
    factory->local->plan = std::move(plan);
    click(page->moveToTargetButton());
    PlanConfirmationDialog* dialog = nullptr;
    ASSERT_TRUE(until([&]() {
      for (auto* open : page->findChildren<PlanConfirmationDialog*>()) {
        if (open->isVisible())
          dialog = open;
      }
      return dialog != nullptr;
    }));
    dialog->reject();
    ASSERT_TRUE(until([&]() { return !state().busy() && state().plan().has_value(); }));
  }

  std::shared_ptr<InMemoryPreferencesStore::Values> preferenceValues_;
  std::shared_ptr<FakeServiceFactory> factory;
  MethodChannel channel;
  FakeFolderChooser chooser;
  FakePackageInfo packageInfo;
  InventoryPage* page = nullptr;

 private:
  std::unique_ptr<QWidget> window_;
};

// Settings with local sources at `paths` and the target `target` (none when empty).
inline AppSettings localSettings(const std::vector<std::string>& paths,
                                 const std::string& target = "") {
  AppSettings settings;
  for (const std::string& path : paths) {
    velmarq::PhotoSource source;
    source.path = path;
    source.deleteEmptyDirectories = true;
    settings.localWorkspace.sources.push_back(source);
  }
  if (!target.empty())
    settings.localWorkspace.targetPath = target;
  return settings;
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_WIDGET_FIXTURE_H_
