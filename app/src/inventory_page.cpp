/*
 * Builds the inventory page as a vertical layout holding one centred, translated title label.
 */
#include "tavrine/inventory_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "tavrine/method_channel.h"
#include "tavrine/platform_services.h"

namespace tavrine {

InventoryPage::InventoryPage([[maybe_unused]] PlatformServices& services,
                             [[maybe_unused]] MethodChannel& folderAccessChannel, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // Parented to the page and then placed in its layout.
  auto* title = new QLabel(tr("Tavrine"), this);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
}

}  // namespace tavrine
