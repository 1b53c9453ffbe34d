#ifndef TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_HARNESS_H_
#define TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_HARNESS_H_

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/in_memory_stores.h"
#include "support/inventory_page_fakes.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/screen/inventory_page_state.h"
#include "tavrine/stores/app_settings.h"

namespace tavrine::test_support {

// A screen state wired to fakes: in-memory settings and token stores, fake services, a real
// folder-access channel answered by a recording handler, a scripted chooser, package
// information and dialogs. The state is destroyed first, before everything it borrows.
class InventoryPageHarness {
 public:
  struct ChannelCall {
    QString method;
    QString path;
    bool operator==(const ChannelCall&) const = default;
  };

  InventoryPageHarness();
  ~InventoryPageHarness();
  InventoryPageHarness(const InventoryPageHarness&) = delete;
  InventoryPageHarness& operator=(const InventoryPageHarness&) = delete;

  // Makes the state (without starting it).
  InventoryPageState& create();
  // Makes the state, starts it and runs the event loop until the restore has ended (applied or
  // failed) and no request runs. Fails the test when that takes longer than the deadline.
  InventoryPageState& start();
  // The screen goes away.
  void destroyState() { state.reset(); }

  // The stored settings, written and read through a settings store of their own.
  void store(const AppSettings& settings);
  AppSettings stored();
  void storeToken(const QString& token);

  // How many changed() signals the state sent.
  int changeCount() const { return changes_; }
  // Every status the state showed, in order (one entry per change of the text).
  const std::vector<QString>& statusHistory() const { return statuses_; }

  std::shared_ptr<InMemoryPreferencesStore::Values> preferenceValues;
  GatedPreferencesStore* preferences = nullptr;  // owned by the state's settings store
  std::shared_ptr<InMemorySecureStore::Values> secretValues;
  InMemorySecureStore* secrets = nullptr;  // owned by the state's credential store
  // The environment of the screen and of the real local services the factory makes; a test may
  // replace it before it starts the screen.
  std::shared_ptr<velmarq::Env> env;
  SwitchableEnv switchableEnv{env};
  std::shared_ptr<FakeServiceFactory> factory;

  MethodChannel channel;
  std::vector<ChannelCall> channelCalls;
  // Error answers of the channel by path; any other call succeeds.
  std::map<QString, MethodResult> channelErrors;
  // "restoreAccess" of these paths answers the folder's new path (a folder renamed in place).
  std::map<QString, QString> channelMovedFolders;
  // Runs at every channel call, before the answer.
  std::function<void(const ChannelCall&)> onChannelCall;
  // Calls of this method wait at `channelGate` before they are answered (when a gate is set).
  QString gatedChannelMethod;
  Gate* channelGate = nullptr;

  FakeFolderChooser chooser;
  FakePackageInfo packageInfo;
  FakeInventoryPageUi ui;

  std::unique_ptr<InventoryPageState> state;

 private:
  MethodResult answerChannelCall(const QString& method, const QVariant& arguments);
  static QCoro::Task<MethodResult> answerChannelCallLate(InventoryPageHarness* harness,
                                                         QString method, QVariant arguments);

  int changes_ = 0;
  std::vector<QString> statuses_;
};

// A source as the screen adds it: the path with the default options.
velmarq::PhotoSource newSource(const std::string& path);

// A plan for `targetPath` with `newFiles` new moves of 1000 bytes each, then `duplicates`
// duplicate moves of 10 bytes each, and a scan result holding one file per move.
PreparedPlan planWith(int newFiles, int duplicates, const std::string& targetPath);

// Stored settings in `mode` whose workspace of that mode holds new sources at `sourcePaths` and
// the target `targetPath`; the agent address is one where nothing listens.
AppSettings settingsWithWorkspace(ProcessingMode mode, const std::vector<std::string>& sourcePaths,
                                  const std::string& targetPath);

// The paths of `sources`, in order.
std::vector<std::string> pathsOf(const std::vector<velmarq::PhotoSource>& sources);

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_HARNESS_H_
