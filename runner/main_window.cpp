#include "main_window.h"

#include "tavrine/inventory_page.h"

namespace tavrine {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tavrine"));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setCentralWidget(new InventoryPage(this));
}

}  // namespace tavrine
