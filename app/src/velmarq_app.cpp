/*
 * At construction, sets the application's display name and applies the theme; it also makes the
 * inventory page that serves as the home page.
 */
#include "tavrine/velmarq_app.h"

#include <QApplication>

#include "tavrine/inventory_page.h"
#include "tavrine/theme.h"

namespace tavrine {

VelmarqApp::VelmarqApp(QApplication& application) {
  QApplication::setApplicationDisplayName(QString::fromLatin1(kTitle));
  applyTheme(&application);
}

InventoryPage* VelmarqApp::createHomePage(PlatformServices& services,
                                          MethodChannel& folderAccessChannel,
                                          QWidget* parent) const {
  // The caller owns the page unless `parent` takes it through Qt parenting.
  return new InventoryPage(services, folderAccessChannel, parent);
}

}  // namespace tavrine
