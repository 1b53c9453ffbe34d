#ifndef TAVRINE_SCREEN_DUPLICATE_GROUP_ACCESSIBLE_H_
#define TAVRINE_SCREEN_DUPLICATE_GROUP_ACCESSIBLE_H_

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <unordered_map>

namespace tavrine {

class DuplicateGroupList;

// The duplicate group list as assistive technology sees it: a list whose items are its cards,
// though the cards are painted, not widgets. Each card is named by what it shows ("2 exact
// copies, 510 B per file"), is expandable and either expanded or collapsed, is focused while the
// keyboard is on it, and offers the toggle action that opens or closes it. A card's interface is
// made when it is first asked for and reads the list whenever it is asked, so it stays in step
// with the list; one whose card is gone is no longer valid.
//
// installDuplicateGroupAccessibility() makes Qt use these interfaces for every
// DuplicateGroupList; it may be called any number of times.
//
// Thread: UI thread.
void installDuplicateGroupAccessibility();

class DuplicateGroupListAccessible : public QAccessibleWidget {
 public:
  explicit DuplicateGroupListAccessible(DuplicateGroupList* list);
  // Deletes the interfaces of the cards.
  ~DuplicateGroupListAccessible() override;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  DuplicateGroupList* list() const;

  // The interfaces of the cards asked for so far, by card, registered with QAccessible.
  mutable std::unordered_map<int, QAccessible::Id> cards_;
};

class DuplicateGroupCardAccessible : public QAccessibleInterface,
                                     public QAccessibleActionInterface {
 public:
  DuplicateGroupCardAccessible(DuplicateGroupList* list, int index);

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString& actionName) const override;

 private:
  QPointer<DuplicateGroupList> list_;
  int index_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_DUPLICATE_GROUP_ACCESSIBLE_H_
