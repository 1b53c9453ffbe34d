#include "tavrine/screen/duplicate_group_accessible.h"

#include <QWidget>
#include <QWindow>

#include "tavrine/screen/duplicate_group_list.h"

namespace tavrine {

namespace {

QAccessibleInterface* duplicateGroupListInterface(const QString&, QObject* object) {
  auto* list = qobject_cast<DuplicateGroupList*>(object);
  return list != nullptr ? new DuplicateGroupListAccessible(list) : nullptr;
}

}  // namespace

void installDuplicateGroupAccessibility() {
  // Qt keeps each factory once.
  QAccessible::installFactory(&duplicateGroupListInterface);
}

// ---- The list ----

DuplicateGroupListAccessible::DuplicateGroupListAccessible(DuplicateGroupList* list)
    : QAccessibleWidget(list, QAccessible::List) {}

DuplicateGroupListAccessible::~DuplicateGroupListAccessible() {
  for (const auto& [index, id] : cards_)
    QAccessible::deleteAccessibleInterface(id);
}

DuplicateGroupList* DuplicateGroupListAccessible::list() const {
  return static_cast<DuplicateGroupList*>(widget());
}

int DuplicateGroupListAccessible::childCount() const {
  return list()->groupCount();
}

QAccessibleInterface* DuplicateGroupListAccessible::child(int index) const {
  if (index < 0 || index >= childCount())
    return nullptr;
  auto known = cards_.find(index);
  if (known != cards_.end())
    return QAccessible::accessibleInterface(known->second);
  auto* card = new DuplicateGroupCardAccessible(list(), index);
  cards_[index] = QAccessible::registerAccessibleInterface(card);
  return card;
}

int DuplicateGroupListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
  for (const auto& [index, known] : cards_) {
    if (known == id)
      return index < childCount() ? index : -1;
  }
  return -1;
}

QAccessibleInterface* DuplicateGroupListAccessible::childAt(int x, int y) const {
  const QPoint local = list()->mapFromGlobal(QPoint(x, y));
  if (!list()->rect().contains(local))
    return nullptr;
  return child(list()->groupAt(local.y()));
}

QAccessibleInterface* DuplicateGroupListAccessible::focusChild() const {
  if (!list()->hasFocus())
    return nullptr;
  return child(list()->currentGroup());
}

// ---- A card ----

DuplicateGroupCardAccessible::DuplicateGroupCardAccessible(DuplicateGroupList* list, int index)
    : list_(list), index_(index) {}

bool DuplicateGroupCardAccessible::isValid() const {
  return list_ && index_ < list_->groupCount();
}

QWindow* DuplicateGroupCardAccessible::window() const {
  return list_ ? list_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* DuplicateGroupCardAccessible::parent() const {
  return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QString DuplicateGroupCardAccessible::text(QAccessible::Text kind) const {
  if (kind != QAccessible::Name || !isValid())
    return QString();
  return list_->cardName(index_);
}

QRect DuplicateGroupCardAccessible::rect() const {
  if (!isValid())
    return QRect();
  const QRect card = list_->cardRect(index_);
  return QRect(list_->mapToGlobal(card.topLeft()), card.size());
}

QAccessible::State DuplicateGroupCardAccessible::state() const {
  QAccessible::State state;
  if (!isValid()) {
    state.invalid = true;
    return state;
  }
  const bool expanded = list_->isExpanded(index_);
  state.expandable = true;
  state.expanded = expanded;
  state.collapsed = !expanded;
  state.focusable = true;
  state.focused = list_->hasFocus() && list_->currentGroup() == index_;
  state.invisible = !list_->isVisible();
  state.offscreen = !list_->visibleRegion().intersects(list_->cardRect(index_));
  return state;
}

void* DuplicateGroupCardAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ActionInterface)
    return static_cast<QAccessibleActionInterface*>(this);
  return nullptr;
}

QStringList DuplicateGroupCardAccessible::actionNames() const {
  return isValid() ? QStringList{toggleAction()} : QStringList();
}

void DuplicateGroupCardAccessible::doAction(const QString& actionName) {
  if (actionName == toggleAction() && isValid())
    list_->setExpanded(index_, !list_->isExpanded(index_));
}

QStringList DuplicateGroupCardAccessible::keyBindingsForAction(const QString& actionName) const {
  return actionName == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
}

}  // namespace tavrine
