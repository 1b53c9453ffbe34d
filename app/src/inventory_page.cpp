#include "tavrine/inventory_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrine {

InventoryPage::InventoryPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(tr("Tavrine"), this);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
}

}  // namespace tavrine
