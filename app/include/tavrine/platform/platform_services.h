#ifndef TAVRINE_PLATFORM_PLATFORM_SERVICES_H_
#define TAVRINE_PLATFORM_PLATFORM_SERVICES_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "tavrine/stores/preferences_store.h"
#include "tavrine/stores/secure_store.h"

namespace tavrine {

// The name of the channel through which the screen asks the hosting program to keep and restore
// its access to the folders the user chose.
inline constexpr char kFolderAccessChannelName[] = "com.velmarq/folder_access";

// The system's folder chooser: one folder, folders only, no initial folder.
class FolderChooser {
 public:
  FolderChooser() = default;
  FolderChooser(const FolderChooser&) = delete;
  FolderChooser& operator=(const FolderChooser&) = delete;
  virtual ~FolderChooser() = default;

  // The chosen folder's path, or none when the user cancelled. `title` names the chooser's window
  // by what the folder is chosen for; `confirmButtonText` labels the button that accepts the
  // choice.
  virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title,
                                                           QString confirmButtonText) = 0;
};

// The program's version as it was built.
struct PackageInfo {
  QString version;      // for example "1.4.0"
  QString buildNumber;  // empty when the build gave none
};

class PackageInfoProvider {
 public:
  PackageInfoProvider() = default;
  PackageInfoProvider(const PackageInfoProvider&) = delete;
  PackageInfoProvider& operator=(const PackageInfoProvider&) = delete;
  virtual ~PackageInfoProvider() = default;

  // Throws when the information cannot be had.
  virtual QCoro::Task<PackageInfo> packageInfo() = 0;
};

// The folders the system names for this program.
class StandardDirectories {
 public:
  StandardDirectories() = default;
  StandardDirectories(const StandardDirectories&) = delete;
  StandardDirectories& operator=(const StandardDirectories&) = delete;
  virtual ~StandardDirectories() = default;

  // The folder for the application's own data, or none when the system names none.
  virtual std::optional<QString> applicationSupportDirectory() const = 0;
};

// The services the program hosting the screen provides, registered once at start-up. The
// registry owns them; the screen borrows them for as long as the registry lives.
class PlatformServices {
 public:
  // The kinds of service, by the names that registrationOrder() lists.
  static constexpr const char* kFolderChooser = "folderChooser";
  static constexpr const char* kSecureStore = "secureStore";
  static constexpr const char* kPackageInfo = "packageInfo";
  static constexpr const char* kStandardDirectories = "standardDirectories";
  static constexpr const char* kPreferencesStore = "preferencesStore";

  PlatformServices() = default;
  PlatformServices(const PlatformServices&) = delete;
  PlatformServices& operator=(const PlatformServices&) = delete;

  // Each replaces an earlier service of its kind.
  void registerFolderChooser(std::unique_ptr<FolderChooser> service);
  void registerSecureStore(std::unique_ptr<SecureStore> service);
  void registerPackageInfo(std::unique_ptr<PackageInfoProvider> service);
  void registerStandardDirectories(std::unique_ptr<StandardDirectories> service);
  void registerPreferencesStore(std::unique_ptr<PreferencesStore> service);

  // Null until registered.
  FolderChooser* folderChooser() const { return folderChooser_.get(); }
  SecureStore* secureStore() const { return secureStore_.get(); }
  PackageInfoProvider* packageInfo() const { return packageInfo_.get(); }
  StandardDirectories* standardDirectories() const { return standardDirectories_.get(); }
  PreferencesStore* preferencesStore() const { return preferencesStore_.get(); }

  // The kinds in the order they were registered, one entry per registration.
  const std::vector<QString>& registrationOrder() const { return registrationOrder_; }

 private:
  std::unique_ptr<FolderChooser> folderChooser_;
  std::unique_ptr<SecureStore> secureStore_;
  std::unique_ptr<PackageInfoProvider> packageInfo_;
  std::unique_ptr<StandardDirectories> standardDirectories_;
  std::unique_ptr<PreferencesStore> preferencesStore_;
  std::vector<QString> registrationOrder_;
};

}  // namespace tavrine

#endif  // TAVRINE_PLATFORM_PLATFORM_SERVICES_H_
