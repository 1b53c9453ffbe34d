/*
 * Exposes a DuplicateGroupList to assistive technology as a three-level tree: the list, one card
 * per group, and one row per file of an expanded card. A factory installed with QAccessible builds
 * the list's interface. The list creates card interfaces, and each card creates file-row
 * interfaces, on first request, caching them through RegisteredChildren under ids Qt registers.
 * Cards and rows hold only the list and their indices and re-read every property from the list on
 * each call, so a cached interface follows whatever group now sits at its index and reports itself
 * invalid once that index is gone. The list calls announceFileRows to raise one event per row of a
 * card.
 */
#include "tavrine/screen/duplicate_group_accessible.h"

#include <QWidget>
#include <QWindow>

#include <optional>

#include "tavrine/screen/duplicate_group_list.h"

namespace tavrine {

namespace {

// Returns null for any other object, so this factory answers only for the duplicate group list.
QAccessibleInterface* duplicateGroupListInterface(const QString&, QObject* object) {
  auto* list = qobject_cast<DuplicateGroupList*>(object);
  return list != nullptr ? new DuplicateGroupListAccessible(list) : nullptr;
}

}  // namespace

void installDuplicateGroupAccessibility() {
  // Qt keeps each factory once.
  QAccessible::installFactory(&duplicateGroupListInterface);
}

// The card's childCount follows the list's expanded state at the moment of the call, so
// destruction must be announced before a card collapses and creation after it expands. An
// out-of-range index or a card with no rows raises nothing.
void announceFileRows(DuplicateGroupList* list, int index, QAccessible::Event change) {
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(list)->child(index);
  if (card == nullptr)
    return;
  for (int file = 0; file < card->childCount(); ++file) {
    QAccessibleEvent event(card->child(file), change);
    QAccessible::updateAccessibility(&event);
  }
}

// ---- The list ----

DuplicateGroupListAccessible::DuplicateGroupListAccessible(DuplicateGroupList* list)
    : QAccessibleWidget(list, QAccessible::List) {}

// Each interface registered by child() is deleted along with its owner, which also drops Qt's
// registration of it.
RegisteredChildren::~RegisteredChildren() {
  for (const auto& [index, id] : ids_)
    QAccessible::deleteAccessibleInterface(id);
}

// Calls make only on the first request for an index, registers the result so it gets an id, and on
// later requests looks it up by that id. Indices outside 0..count-1 give null without calling
// make, so nothing is cached for them.
QAccessibleInterface* RegisteredChildren::child(
    int index, int count, const std::function<QAccessibleInterface*()>& make) {
  if (index < 0 || index >= count)
    return nullptr;
  const auto known = ids_.find(index);
  if (known != ids_.end())
    return QAccessible::accessibleInterface(known->second);
  QAccessibleInterface* made = make();
  ids_[index] = QAccessible::registerAccessibleInterface(made);
  return made;
}

// Maps a child back to the index it was made for. A child cached under an index the current count
// no longer reaches gives -1, as an unknown one does: for example row 3 of a card now holding 2
// files.
int RegisteredChildren::indexOf(const QAccessibleInterface* child, int count) const {
  const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
  for (const auto& [index, known] : ids_) {
    if (known == id)
      return index < count ? index : -1;
  }
  return -1;
}

DuplicateGroupList* DuplicateGroupListAccessible::list() const {
  return static_cast<DuplicateGroupList*>(widget());
}

// An accessible name set on the widget wins; the fixed name only fills an empty one.
QString DuplicateGroupListAccessible::text(QAccessible::Text kind) const {
  const QString text = QAccessibleWidget::text(kind);
  if (kind == QAccessible::Name && text.isEmpty())
    return QStringLiteral("Duplicate groups");
  return text;
}

int DuplicateGroupListAccessible::childCount() const {
  return list()->groupCount();
}

// Out-of-range indices, such as the -1 that groupAt gives, return null. The lambda captures index
// by reference, which holds because make runs inside cards_.child before this returns.
QAccessibleInterface* DuplicateGroupListAccessible::child(int index) const {
  return cards_.child(index, childCount(),
                      [&] { return new DuplicateGroupCardAccessible(list(), index); });
}

int DuplicateGroupListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  return cards_.indexOf(child, childCount());
}

// x and y are global screen coordinates. A point outside the list gives null, and a point below
// the last card gets -1 from groupAt, which child() also turns into null.
QAccessibleInterface* DuplicateGroupListAccessible::childAt(int x, int y) const {
  const QPoint local = list()->mapFromGlobal(QPoint(x, y));
  if (!list()->rect().contains(local))
    return nullptr;
  return child(list()->groupAt(local.y()));
}

// With no groups currentGroup is 0, and child(0) is null because the count is 0.
QAccessibleInterface* DuplicateGroupListAccessible::focusChild() const {
  if (!list()->hasFocus())
    return nullptr;
  return child(list()->currentGroup());
}

// ---- A card ----

DuplicateGroupCardAccessible::DuplicateGroupCardAccessible(DuplicateGroupList* list, int index)
    : list_(list), index_(index) {}

// index_ is never negative, because RegisteredChildren rejects negative indices before a card is
// made.
bool DuplicateGroupCardAccessible::isValid() const {
  return list_ && index_ < list_->groupCount();
}

QWindow* DuplicateGroupCardAccessible::window() const {
  return list_ ? list_->window()->windowHandle() : nullptr;
}

// Returns the list's interface, the same cached object whose child() made this card.
QAccessibleInterface* DuplicateGroupCardAccessible::parent() const {
  return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

int DuplicateGroupCardAccessible::childCount() const {
  // A closed card shows no file rows.
  return isValid() && list_->isExpanded(index_) ? list_->fileCount(index_) : 0;
}

// Each row gets its card's group and its own file index, so it re-reads its file from the list on
// every call.
QAccessibleInterface* DuplicateGroupCardAccessible::child(int index) const {
  return files_.child(index, childCount(), [&] {
    return new DuplicateGroupFileAccessible(list_.data(), index_, index);
  });
}

int DuplicateGroupCardAccessible::indexOfChild(const QAccessibleInterface* child) const {
  return files_.indexOf(child, childCount());
}

// fileRowAt finds the row under the point anywhere in the list. A row of another card, a header or
// a margin gives null here.
QAccessibleInterface* DuplicateGroupCardAccessible::childAt(int x, int y) const {
  if (!isValid())
    return nullptr;
  const std::optional<DuplicateGroupList::FileRow> row =
      list_->fileRowAt(list_->mapFromGlobal(QPoint(x, y)));
  return row && row->group == index_ ? child(row->file) : nullptr;
}

QString DuplicateGroupCardAccessible::text(QAccessible::Text kind) const {
  if (kind != QAccessible::Name || !isValid())
    return QString();
  return list_->cardName(index_);
}

// cardRect is in list coordinates. Only its top-left corner is mapped to global coordinates,
// because the size does not change.
QRect DuplicateGroupCardAccessible::rect() const {
  if (!isValid())
    return QRect();
  const QRect card = list_->cardRect(index_);
  return QRect(list_->mapToGlobal(card.topLeft()), card.size());
}

// An invalid card reports only invalid. focused mirrors the ring that paintGroup draws: the list
// has focus and this card is current. offscreen is true when no part of the card lies in the
// list's visible region, for example when it is scrolled out of a scroll area.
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
  state.disabled = !list_->isEnabled();
  state.focused = list_->hasFocus() && list_->currentGroup() == index_;
  state.invisible = !list_->isVisible();
  state.offscreen = !list_->visibleRegion().intersects(list_->cardRect(index_));
  return state;
}

// Only the action interface is offered; every other type gives null.
void* DuplicateGroupCardAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ActionInterface)
    return static_cast<QAccessibleActionInterface*>(this);
  return nullptr;
}

// An invalid card offers no action, matching doAction, which ignores it.
QStringList DuplicateGroupCardAccessible::actionNames() const {
  return isValid() ? QStringList{toggleAction()} : QStringList();
}

// A disabled list (beneath an open dialog) takes no input, from assistive technology either.
void DuplicateGroupCardAccessible::doAction(const QString& actionName) {
  if (actionName == toggleAction() && isValid() && list_->isEnabled())
    list_->setExpanded(index_, !list_->isExpanded(index_));
}

// Space is the key that keyPressEvent handles for this; Return and Enter also toggle there but are
// not advertised.
QStringList DuplicateGroupCardAccessible::keyBindingsForAction(const QString& actionName) const {
  return actionName == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
}

// ---- A file row of an open card ----

DuplicateGroupFileAccessible::DuplicateGroupFileAccessible(DuplicateGroupList* list, int group,
                                                           int file)
    : list_(list), group_(group), file_(file) {}

// A row is valid only while its card is expanded and still holds more than file_ files, so
// collapsing a card invalidates every cached row interface under it.
bool DuplicateGroupFileAccessible::isValid() const {
  return list_ && group_ < list_->groupCount() && list_->isExpanded(group_) &&
         file_ < list_->fileCount(group_);
}

QWindow* DuplicateGroupFileAccessible::window() const {
  return list_ ? list_->window()->windowHandle() : nullptr;
}

// Goes through the list's interface rather than building a new card, so the parent is the same
// cached card that created this row.
QAccessibleInterface* DuplicateGroupFileAccessible::parent() const {
  if (!list_)
    return nullptr;
  return QAccessible::queryAccessibleInterface(list_.data())->child(group_);
}

// Name gives the full path and Description the full hash, not the elided text painted on screen.
QString DuplicateGroupFileAccessible::text(QAccessible::Text kind) const {
  if (!isValid())
    return QString();
  const DuplicateGroupList::FileRow row{group_, file_};
  switch (kind) {
    case QAccessible::Name:
      return list_->filePath(row);
    case QAccessible::Description:
      return list_->fileHash(row);
    default:
      return QString();
  }
}

QRect DuplicateGroupFileAccessible::rect() const {
  if (!isValid())
    return QRect();
  const QRect row = list_->fileRowRect({group_, file_});
  return QRect(list_->mapToGlobal(row.topLeft()), row.size());
}

// Rows take no focus and offer no action, so only visibility is reported.
QAccessible::State DuplicateGroupFileAccessible::state() const {
  QAccessible::State state;
  if (!isValid()) {
    state.invalid = true;
    return state;
  }
  state.invisible = !list_->isVisible();
  state.offscreen = !list_->visibleRegion().intersects(list_->fileRowRect({group_, file_}));
  return state;
}

}  // namespace tavrine
