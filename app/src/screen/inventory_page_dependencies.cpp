/*
 * Builds the production dependencies for the inventory screen from the platform services. Each
 * platform store that exists is wrapped in an adapter that holds only a reference to it, so the
 * settings and credential stores use the platform's store without owning it. When the platform
 * offers no store, a default-constructed store is used instead. The service factory gets the
 * default environment and, when standard directories exist, the application support folder. The
 * folder chooser and package info are passed on as given, and the channel and UI are passed on by
 * address.
 */
#include "tavrine/screen/inventory_page_dependencies.h"

#include <utility>

#include "velmarq/env/env.h"

namespace tavrine {

namespace {

// A store of the platform registry, used without taking it over.
class BorrowedPreferencesStore : public PreferencesStore {
 public:
  // Holds only a reference, so the platform store must outlive this adapter and the SettingsStore
  // that owns it.
  explicit BorrowedPreferencesStore(PreferencesStore& store) : store_(store) {}
  QCoro::Task<std::optional<QString>> readString(QString key) override {
    return store_.readString(std::move(key));
  }
  QCoro::Task<void> writeString(QString key, QString value) override {
    return store_.writeString(std::move(key), std::move(value));
  }

 private:
  PreferencesStore& store_;
};

// Same forwarding as the preferences adapter, for the secure store's three calls; the platform
// store must outlive it as well.
class BorrowedSecureStore : public SecureStore {
 public:
  explicit BorrowedSecureStore(SecureStore& store) : store_(store) {}
  QCoro::Task<std::optional<QString>> read(QString key) override {
    return store_.read(std::move(key));
  }
  QCoro::Task<void> write(QString key, QString value) override {
    return store_.write(std::move(key), std::move(value));
  }
  QCoro::Task<void> remove(QString key) override { return store_.remove(std::move(key)); }

 private:
  SecureStore& store_;
};

}  // namespace

InventoryPageDependencies productionInventoryPageDependencies(PlatformServices& platform,
                                                              MethodChannel& folderAccessChannel,
                                                              InventoryPageUi& ui) {
  InventoryPageDependencies dependencies;
  // Each platform accessor is checked before it is dereferenced; a null store gives a
  // SettingsStore built with no backing store.
  dependencies.settingsStore =
      platform.preferencesStore()
          ? std::make_shared<SettingsStore>(
                std::make_unique<BorrowedPreferencesStore>(*platform.preferencesStore()))
          : std::make_shared<SettingsStore>();
  dependencies.agentCredentialStore =
      platform.secureStore() ? std::make_shared<AgentCredentialStore>(
                                   std::make_unique<BorrowedSecureStore>(*platform.secureStore()))
                             : std::make_shared<AgentCredentialStore>();
  // Stays nullopt when the platform has no standard directories, and the factory then receives no
  // folder.
  std::optional<QString> appDataFolder;
  if (platform.standardDirectories())
    appDataFolder = platform.standardDirectories()->applicationSupportDirectory();
  dependencies.serviceFactory =
      std::make_shared<ProcessingServiceFactory>(velmarq::defaultEnv(), appDataFolder);
  // Raw pointers to borrowed objects: the caller must keep the channel and the UI alive for as
  // long as the returned dependencies are used.
  dependencies.folderAccessChannel = &folderAccessChannel;
  dependencies.folderChooser = platform.folderChooser();
  dependencies.packageInfo = platform.packageInfo();
  dependencies.ui = &ui;
  return dependencies;
}

}  // namespace tavrine
