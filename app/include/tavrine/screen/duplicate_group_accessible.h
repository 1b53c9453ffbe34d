#ifndef TAVRINE_SCREEN_DUPLICATE_GROUP_ACCESSIBLE_H_
#define TAVRINE_SCREEN_DUPLICATE_GROUP_ACCESSIBLE_H_

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <functional>
#include <unordered_map>

namespace tavrine {

class DuplicateGroupList;

// The duplicate group list as assistive technology sees it: a list named "Duplicate groups" whose
// items are its cards, though the cards are painted, not widgets. Each card is named by what it
// shows and by its first file, so that neighbouring cards sound different (see
// DuplicateGroupList::cardName), is expandable and either expanded or collapsed, is focused while
// the keyboard is on it, and offers the toggle action that opens or closes it. An open card holds
// one item per file row, named by the file's path and described by its content hash, in the order
// the rows are drawn; a closed card holds none. An interface is made when it is first asked for
// and reads the list whenever it is asked, so it stays in step with the list; one whose card is
// gone, or whose row is no longer shown, is no longer valid.
//
// installDuplicateGroupAccessibility() makes Qt use these interfaces for every
// DuplicateGroupList; it may be called any number of times.
//
// Thread: UI thread.
void installDuplicateGroupAccessibility();

// Tells assistive technology that the file rows of card `index` of `list` have come
// (QAccessible::ObjectCreated, sent once the card is open) or are about to go
// (QAccessible::ObjectDestroyed, sent while the card is still open: an event for a row that is no
// longer valid reaches no one). Qt's AT-SPI bridge passes both on as children-changed signals of
// the card, where it drops the card's own change of its expanded state.
void announceFileRows(DuplicateGroupList* list, int index, QAccessible::Event change);

// The interfaces of painted children asked for so far, by their index, registered with QAccessible
// so that they keep one identity while they are asked for again; deleted with the holder.
class RegisteredChildren {
 public:
  RegisteredChildren() = default;
  RegisteredChildren(const RegisteredChildren&) = delete;
  RegisteredChildren& operator=(const RegisteredChildren&) = delete;
  ~RegisteredChildren();

  // The interface of child `index` of `count`, made by `make` when first asked for; null for an
  // index out of range.
  QAccessibleInterface* child(int index, int count,
                              const std::function<QAccessibleInterface*()>& make);
  // The index of `child` while it is one of `count`, or -1.
  int indexOf(const QAccessibleInterface* child, int count) const;

 private:
  std::unordered_map<int, QAccessible::Id> ids_;
};

class DuplicateGroupListAccessible : public QAccessibleWidget {
 public:
  explicit DuplicateGroupListAccessible(DuplicateGroupList* list);

  QString text(QAccessible::Text kind) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  DuplicateGroupList* list() const;

  mutable RegisteredChildren cards_;
};

class DuplicateGroupCardAccessible : public QAccessibleInterface,
                                     public QAccessibleActionInterface {
 public:
  DuplicateGroupCardAccessible(DuplicateGroupList* list, int index);

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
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
  mutable RegisteredChildren files_;
};

// One file row of an open card: the file's path as its name, its content hash as its description.
class DuplicateGroupFileAccessible : public QAccessibleInterface {
 public:
  DuplicateGroupFileAccessible(DuplicateGroupList* list, int group, int file);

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

 private:
  QPointer<DuplicateGroupList> list_;
  int group_;
  int file_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_DUPLICATE_GROUP_ACCESSIBLE_H_
