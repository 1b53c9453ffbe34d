/*
 * Sets the application's display name and theme once, at construction, and creates the home page
 * when asked.
 */
#include "tavrine/screen/velmarq_app.h"

#include <QApplication>

#include "tavrine/screen/inventory_page.h"
#include "tavrine/widgets/theme.h"

namespace tavrine {

VelmarqApp::VelmarqApp(QApplication& application) {
  QApplication::setApplicationDisplayName(QString::fromLatin1(kTitle));
  applyTheme(&application);
}

InventoryPage* VelmarqApp::createHomePage(PlatformServices& services,
                                          MethodChannel& folderAccessChannel,
                                          QWidget* parent) const {
  return new InventoryPage(services, folderAccessChannel, parent);
}

}  // namespace tavrine
