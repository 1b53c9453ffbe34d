#include "main_window.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

#include "folder_access_channel.h"
#include "tavrine/screen/inventory_page.h"

namespace tavrine {

MainWindow::MainWindow(PlatformServiceSet services, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tavrine"));
  // An explicit size keeps Qt from sizing the window to its content when it is shown; on a small
  // screen the window opens no larger than the screen, so nothing lies beyond its edges.
  const QScreen* screen = QGuiApplication::primaryScreen();
  resize(screen != nullptr ? initialSizeFor(screen->availableGeometry().size())
                           : QSize(kInitialWidth, kInitialHeight));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // The services and the channel are in place before the screen exists, so that the screen may
  // use them from its first moment, before the event loop delivers any event.
  registerPlugins(std::move(services));
  setUpFolderAccessChannel();
  setCentralWidget(new InventoryPage(platformServices_, *folderAccessChannel_, this));
}

QSize MainWindow::initialSizeFor(const QSize& available) {
  return QSize(kInitialWidth, kInitialHeight)
      .boundedTo(available)
      .expandedTo(QSize(kMinimumWidth, kMinimumHeight));
}

MainWindow::~MainWindow() {
  // The screen borrows the services and the channel: it goes before they do.
  delete takeCentralWidget();
}

void MainWindow::registerPlugins(PlatformServiceSet services) {
  platformServices_.registerFolderChooser(std::move(services.folderChooser));
  platformServices_.registerSecureStore(std::move(services.secureStore));
  platformServices_.registerPackageInfo(std::move(services.packageInfo));
  platformServices_.registerStandardDirectories(std::move(services.standardDirectories));
  platformServices_.registerPreferencesStore(std::move(services.preferencesStore));
}

void MainWindow::setUpFolderAccessChannel() {
  folderAccess_ = std::make_unique<FolderAccess>(*platformServices_.preferencesStore(), bookmarks_);
  folderAccessChannel_ =
      std::make_unique<MethodChannel>(QString::fromLatin1(kFolderAccessChannelName));
  tavrine::setUpFolderAccessChannel(*folderAccessChannel_, *folderAccess_);
}

}  // namespace tavrine
