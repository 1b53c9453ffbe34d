#ifndef TAVRINE_INVENTORY_PAGE_H_
#define TAVRINE_INVENTORY_PAGE_H_

#include <QWidget>

namespace tavrine {

class MethodChannel;
class PlatformServices;

// The one screen of the application. It obtains the platform services from `services` and asks
// the hosting program for folder access through `folderAccessChannel`. For now it only names the
// product; sources, target, plan and results are added with the screen's state.
//
// REQUIRES: `services` and `folderAccessChannel` outlive the page.
class InventoryPage : public QWidget {
  Q_OBJECT

 public:
  InventoryPage(PlatformServices& services, MethodChannel& folderAccessChannel,
                QWidget* parent = nullptr);
};

}  // namespace tavrine

#endif  // TAVRINE_INVENTORY_PAGE_H_
