#ifndef TAVRINE_RUNNER_MAIN_WINDOW_H_
#define TAVRINE_RUNNER_MAIN_WINDOW_H_

#include <QMainWindow>
#include <QStringList>

#include <memory>

#include "folder_access.h"
#include "folder_bookmarks.h"
#include "native_platform_services.h"
#include "tavrine/platform/method_channel.h"
#include "tavrine/platform/platform_services.h"

namespace tavrine {

// The program's one window. It registers the platform services, sets up the folder-access
// channel and hosts the application's screen; closing it ends the program. It owns the services,
// the channel and the list of folders whose access was started.
//
// Thread: UI thread only.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 900;
  static constexpr int kMinimumHeight = 650;
  // The frame the window opens with on a screen with room for it; the screen's own size hint
  // does not change it.
  static constexpr int kInitialWidth = 1100;
  static constexpr int kInitialHeight = 760;

  // The frame to open with on a screen whose free area is `available`: the initial frame, made
  // smaller to fit the screen, never smaller than the minimum.
  static QSize initialSizeFor(const QSize& available);

  // REQUIRES: every service of `services` is set.
  explicit MainWindow(PlatformServiceSet services, QWidget* parent = nullptr);
  ~MainWindow() override;

  const PlatformServices& platformServices() const { return platformServices_; }
  MethodChannel& folderAccessChannel() { return *folderAccessChannel_; }
  const QStringList& accessedFolderURLs() const { return folderAccess_->accessedFolderURLs(); }

 private:
  void registerPlugins(PlatformServiceSet services);
  void setUpFolderAccessChannel();

  // Declared in the order of construction; the channel goes first, then the accessed folders.
  PlatformServices platformServices_;
  FolderIdentityBookmarkProvider bookmarks_;
  std::unique_ptr<FolderAccess> folderAccess_;
  std::unique_ptr<MethodChannel> folderAccessChannel_;
};

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_MAIN_WINDOW_H_
