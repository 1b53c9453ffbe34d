#ifndef TAVRINE_INVENTORY_PAGE_H_
#define TAVRINE_INVENTORY_PAGE_H_

#include <QWidget>

namespace tavrine {

// The one screen of the application. For now it only names the product; sources, target, plan
// and results are added with the screen's state.
class InventoryPage : public QWidget {
  Q_OBJECT

 public:
  explicit InventoryPage(QWidget* parent = nullptr);
};

}  // namespace tavrine

#endif  // TAVRINE_INVENTORY_PAGE_H_
