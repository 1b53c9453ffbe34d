/*
 * Paints duplicate groups as a column of cards and handles mouse, keyboard, focus, tooltip and
 * context-menu input for them. Each card shows a title and a per-file size, and an expanded card
 * adds one row per file with its path and hash. The groups are read through a pointer to a vector
 * held by the caller. Card positions come from heightSums_, a Fenwick tree over card heights that
 * stays empty while every card is collapsed. Every geometry query goes through heightAbove or
 * groupAt. The widget fixes its own height to the sum of the cards and reports expansion and focus
 * changes to the accessibility interfaces.
 */
#include "tavrine/screen/duplicate_group_list.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "tavrine/screen/duplicate_group_accessible.h"
#include "tavrine/widgets/copy_menu.h"
#include "tavrine/widgets/material_icons.h"
#include "tavrine/widgets/material_widgets.h"
#include "tavrine/widgets/theme.h"
#include "velmarq/text/byte_format.h"

namespace tavrine {
namespace {

// Vertical gap above and below each card inside its slot. The header sits within it, and the
// painted card is shrunk by it less Card's shadow margin.
constexpr int kCardMargin = 4;
// Horizontal padding between a card's edges and its text, chevron and row icon.
constexpr int kInset = 16;
// Added to an expanded card below its last file row.
constexpr int kFilesBottomPadding = 8;
// Room left of the row text for the 24-pixel file icon, counted from kInset.
constexpr int kRowIconWidth = 40;
// The lines of a file row, from the row's top.
constexpr int kPathLineTop = 10;
constexpr int kPathLineHeight = 20;
constexpr int kHashLineTop = 32;
constexpr int kHashLineHeight = 18;
// The corner radius of a card as Card draws it, for the keyboard's ring around it.
constexpr int kCardRadius = 12;

}  // namespace

// The factory is installed before any interface for the list can be asked for. Height is always
// set through setFixedHeight, so the vertical policy is Fixed.
DuplicateGroupList::DuplicateGroupList(QWidget* parent) : QWidget(parent) {
  installDuplicateGroupAccessibility();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

// A vector whose data address and size match the last call counts as the same groups, so expansion
// and the current card survive repeated calls. A different or reallocated vector, or a changed
// size, collapses every card and resets the current card to 0. Null shows no groups.
void DuplicateGroupList::setGroups(const std::vector<velmarq::DuplicateGroup>* groups) {
  const velmarq::DuplicateGroup* data = groups ? groups->data() : nullptr;
  const size_t size = groups ? groups->size() : 0;
  groups_ = groups;
  const bool replaced = data != shownData_ || size != shownSize_;
  if (replaced) {
    expanded_.assign(size, 0);
    expandedCount_ = 0;
    currentGroup_ = 0;
  }
  // Reached with Tab only while it holds a card.
  setFocusPolicy(size > 0 ? Qt::TabFocus : Qt::NoFocus);
  shownData_ = data;
  shownSize_ = size;
  // The same list may hold other groups now; their heights are summed again.
  rebuildHeightSums();
  applyHeight();
  update();
  // The screen hands over its groups at every change of its state, progress included; assistive
  // technology hears of new groups only, since the bridge announces each card again for this.
  if (replaced) {
    QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
  }
}

int DuplicateGroupList::groupCount() const {
  return groups_ ? static_cast<int>(groups_->size()) : 0;
}

// Out-of-range indices read as collapsed, so callers may pass the -1 that groupAt gives.
bool DuplicateGroupList::isExpanded(int index) const {
  return index >= 0 && index < static_cast<int>(expanded_.size()) && expanded_[index] != 0;
}

// Does nothing for an out-of-range index or a card already in the wanted state, so nothing is
// announced twice. Keeps heightSums_ in step with expandedCount_: closing the last open card
// empties the tree, and opening the first one rebuilds it from expanded_, which is already
// updated. Any other toggle adds or removes only this card's extra height.
void DuplicateGroupList::setExpanded(int index, bool expanded) {
  if (index < 0 || index >= groupCount() || isExpanded(index) == expanded)
    return;
  // The rows are announced gone while they are still there to be named.
  if (!expanded)
    announceFileRows(this, index, QAccessible::ObjectDestroyed);
  expanded_[index] = expanded ? 1 : 0;
  expandedCount_ += expanded ? 1 : -1;
  if (expandedCount_ == 0)
    heightSums_.clear();
  else if (heightSums_.empty())
    rebuildHeightSums();
  else
    addToHeightSums(index, expanded ? expandedExtraHeight(index) : -expandedExtraHeight(index));
  applyHeight();
  update();
  // Both flags are set to mark which states changed, not their values; the card interface reports
  // the current values.
  QAccessible::State toggled;
  toggled.expanded = true;
  toggled.collapsed = true;
  QAccessibleStateChangeEvent event(this, toggled);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
  if (expanded)
    announceFileRows(this, index, QAccessible::ObjectCreated);
}

// File rows plus the padding below them: for 3 files, 3 * kFileRowHeight + 8.
int DuplicateGroupList::expandedExtraHeight(int index) const {
  return fileCount(index) * kFileRowHeight + kFilesBottomPadding;
}

// Returned as int64_t so that sums over many expanded cards cannot overflow int.
int64_t DuplicateGroupList::cardHeight(int index) const {
  return kCardHeight + (isExpanded(index) ? expandedExtraHeight(index) : 0);
}

// Builds the 1-based tree in one pass. Slot i takes card i-1's height plus whatever its children
// passed up, then passes its total to its parent, i + (i & -i). With 3 cards of heights a, b and
// c, the slots hold a, a + b and c. The tree stays empty while no card is expanded.
void DuplicateGroupList::rebuildHeightSums() {
  heightSums_.clear();
  if (expandedCount_ == 0)
    return;
  const int count = groupCount();
  heightSums_.assign(count + 1, 0);
  for (int index = 1; index <= count; ++index) {
    heightSums_[index] += cardHeight(index - 1);
    const int parent = index + (index & -index);
    if (parent <= count)
      heightSums_[parent] += heightSums_[index];
  }
}

// Adds delta to every slot covering card index, starting at slot index+1 and climbing by the
// lowest set bit.
void DuplicateGroupList::addToHeightSums(int index, int64_t delta) {
  for (int node = index + 1; node < static_cast<int>(heightSums_.size()); node += node & -node)
    heightSums_[node] += delta;
}

// Gives the total height of the cards before index, which is that card's top. With the 3-card
// tree, heightAbove(3) = slot 3 (c) + slot 2 (a + b). Without a tree every card is kCardHeight
// tall.
int64_t DuplicateGroupList::heightAbove(int index) const {
  if (heightSums_.empty())
    return static_cast<int64_t>(index) * kCardHeight;
  int64_t sum = 0;
  for (int node = index; node > 0; node -= node & -node)
    sum += heightSums_[node];
  return sum;
}

int DuplicateGroupList::totalHeight() const {
  // A widget can be no taller than this; cards below it cannot be reached.
  return static_cast<int>(std::min<int64_t>(heightAbove(groupCount()), QWIDGETSIZE_MAX));
}

// Skips setFixedHeight when both bounds already match, so repeated setGroups calls cause no
// relayout.
void DuplicateGroupList::applyHeight() {
  const int height = totalHeight();
  if (minimumHeight() != height || maximumHeight() != height)
    setFixedHeight(height);
}

// Clamped like totalHeight, so every card beyond QWIDGETSIZE_MAX reports the same top.
int DuplicateGroupList::cardTop(int index) const {
  return static_cast<int>(std::min<int64_t>(heightAbove(index), QWIDGETSIZE_MAX));
}

QRect DuplicateGroupList::cardRect(int index) const {
  return QRect(0, cardTop(index), width(), static_cast<int>(cardHeight(index)));
}

// The clickable header is the first kCardHeight pixels of the card, less kCardMargin above and
// below. File rows start right below it.
QRect DuplicateGroupList::headerRect(int index) const {
  const QRect card = cardRect(index);
  return QRect(card.left(), card.top() + kCardMargin, card.width(), kCardHeight - 2 * kCardMargin);
}

// Steps through powers of two from the largest not above count. With the 3-card tree and a <= y <
// a + b, step 2 tests slot 2 (a + b), which is too large. Step 1 then takes slot 1 (a), leaving
// position 1, the second card. A y outside the widget gives -1.
int DuplicateGroupList::groupAt(int y) const {
  if (y < 0 || y >= totalHeight())
    return -1;
  if (heightSums_.empty())
    return y / kCardHeight;
  // The last card whose top lies at or above y: descend the tree over the card heights.
  const int count = groupCount();
  int position = 0;
  int64_t remaining = y;
  int step = 1;
  while (step * 2 <= count)
    step *= 2;
  for (; step > 0; step /= 2) {
    const int next = position + step;
    if (next <= count && heightSums_[next] <= remaining) {
      position = next;
      remaining -= heightSums_[next];
    }
  }
  return position < count ? position : -1;
}

QString DuplicateGroupList::titleText(int index) const {
  return QString::number((*groups_)[index].files.size()) + QStringLiteral(" exact copies");
}

// The name, read only by assistive technology, ends with the first file's name. When an adjacent
// card would read the same, this card uses the whole path instead. Cards further apart may still
// share a name.
QString DuplicateGroupList::cardName(int index) const {
  const QString name = cardNameWith(index, false);
  const bool likeNeighbour = (index > 0 && cardNameWith(index - 1, false) == name) ||
                             (index + 1 < groupCount() && cardNameWith(index + 1, false) == name);
  return likeNeighbour ? cardNameWith(index, true) : name;
}

// For a path without '/', lastIndexOf gives -1, so mid(0) keeps the whole path.
QString DuplicateGroupList::cardNameWith(int index, bool wholePath) const {
  const QString figures = titleText(index) + QStringLiteral(", ") + subtitleText(index);
  if (fileCount(index) == 0)
    return figures;
  const QString path = filePath({index, 0});
  return figures + QStringLiteral(", ") +
         (wholePath ? path : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// Like titleText and subtitleText, this expects an index below groupCount and groups_ set.
int DuplicateGroupList::fileCount(int index) const {
  return static_cast<int>((*groups_)[index].files.size());
}

// The first file's size stands for the whole group; an empty group shows 0.
QString DuplicateGroupList::subtitleText(int index) const {
  const std::vector<velmarq::MediaFile>& files = (*groups_)[index].files;
  const int64_t size = files.empty() ? 0 : files.front().sizeBytes;
  return QString::fromStdString(velmarq::formatBytes(size)) + QStringLiteral(" per file");
}

// ---- file rows ----

std::optional<DuplicateGroupList::FileRow> DuplicateGroupList::fileRowAt(
    const QPoint& position) const {
  // Maps a point in list coordinates to the file row under it. A collapsed card, its header or the
  // bottom padding gives nullopt. For example, y = rowsTop + 2 * kFileRowHeight + 1 gives file 2
  // when the card holds at least 3 files.
  const int group = groupAt(position.y());
  if (group < 0 || !isExpanded(group))
    return std::nullopt;
  const int rowsTop = headerRect(group).bottom() + 1;
  if (position.y() < rowsTop)
    return std::nullopt;
  const int file = (position.y() - rowsTop) / kFileRowHeight;
  if (file >= fileCount(group))
    return std::nullopt;
  return FileRow{group, file};
}

int DuplicateGroupList::rowTextLeft() const {
  return kInset + kRowIconWidth;
}

// Never negative, so a list narrower than its insets elides text to nothing.
int DuplicateGroupList::rowTextWidth() const {
  return std::max(0, width() - rowTextLeft() - kInset);
}

const velmarq::MediaFile& DuplicateGroupList::fileOf(const FileRow& row) const {
  return (*groups_)[row.group].files[row.file];
}

QRect DuplicateGroupList::pathLineRect(const FileRow& row) const {
  const int top = fileRowRect(row).top();
  return QRect(rowTextLeft(), top + kPathLineTop, rowTextWidth(), kPathLineHeight);
}

QRect DuplicateGroupList::hashLineRect(const FileRow& row) const {
  const int top = fileRowRect(row).top();
  return QRect(rowTextLeft(), top + kHashLineTop, rowTextWidth(), kHashLineHeight);
}

// Rows stack directly under the header at fixed kFileRowHeight steps: row n starts n rows below
// the header's bottom.
QRect DuplicateGroupList::fileRowRect(const FileRow& row) const {
  const int top = headerRect(row.group).bottom() + 1 + row.file * kFileRowHeight;
  return QRect(0, top, width(), kFileRowHeight);
}

QString DuplicateGroupList::filePath(const FileRow& row) const {
  return QString::fromStdString(fileOf(row).path);
}

QString DuplicateGroupList::fileHash(const FileRow& row) const {
  return QString::fromStdString(fileOf(row).sha256);
}

// Uses the same font and width as paintGroup, so toolTipAt can tell whether the painted text was
// shortened.
QString DuplicateGroupList::displayedPath(const FileRow& row) const {
  const QFontMetrics metrics(textRoleFont(TextRole::bodyMedium, font()));
  return metrics.elidedText(filePath(row), Qt::ElideMiddle, rowTextWidth());
}

QString DuplicateGroupList::displayedHash(const FileRow& row) const {
  const QFontMetrics metrics(textRoleFont(TextRole::bodySmall, font()));
  return metrics.elidedText(fileHash(row), Qt::ElideMiddle, rowTextWidth());
}

// Text is returned only over a path or hash line whose painted text was elided, and it is then the
// full text; anywhere else the result is empty.
QString DuplicateGroupList::toolTipAt(const QPoint& position) const {
  const std::optional<FileRow> row = fileRowAt(position);
  if (!row)
    return QString();
  if (pathLineRect(*row).contains(position)) {
    const QString path = filePath(*row);
    return displayedPath(*row) != path ? path : QString();
  }
  if (hashLineRect(*row).contains(position)) {
    const QString hash = fileHash(*row);
    return displayedHash(*row) != hash ? hash : QString();
  }
  return QString();
}

QSize DuplicateGroupList::sizeHint() const {
  return QSize(320, totalHeight());
}

QSize DuplicateGroupList::minimumSizeHint() const {
  return QSize(120, totalHeight());
}

// An empty text hides any open tooltip and still counts as handled. Otherwise the tooltip is tied
// to the line under the pointer, so Qt hides it when the pointer leaves that line. The row is
// present here, because toolTipAt returns text only over a row.
bool DuplicateGroupList::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip)
    return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString text = toolTipAt(help->pos());
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  const std::optional<FileRow> row = fileRowAt(help->pos());
  const QRect line =
      pathLineRect(*row).contains(help->pos()) ? pathLineRect(*row) : hashLineRect(*row);
  QToolTip::showText(help->globalPos(), text, this, line);
  return true;
}

// Paints only the cards that meet the exposed rect. It starts at the card under the rect's top and
// stops at the first card that starts below its bottom. lastPaintedCardCount_ holds how many cards
// were painted.
void DuplicateGroupList::paintEvent(QPaintEvent* event) {
  lastPaintedCardCount_ = 0;
  if (groupCount() == 0)
    return;
  QPainter painter(this);
  const QRect visible = event->rect();
  int index = groupAt(qMax(0, visible.top()));
  if (index < 0)
    return;
  for (; index < groupCount(); ++index) {
    const QRect card = cardRect(index);
    if (card.top() > visible.bottom())
      break;
    paintGroup(&painter, index, card);
    ++lastPaintedCardCount_;
  }
}

// The slot is shrunk by kCardMargin less Card's shadow margin, so the shadow fits within the gap
// between cards.
void DuplicateGroupList::paintGroup(QPainter* painter, int index, const QRect& slot) const {
  const ColorScheme scheme = lightColorScheme();
  const QRect card =
      slot.adjusted(0, kCardMargin - Card::kShadowMargin, 0, -(kCardMargin - Card::kShadowMargin));
  Card::paintCard(painter, card);
  if (hasFocus() && index == currentGroup_) {
    // The keyboard's ring, on the card's own outline (as Card draws it inside its shadow).
    const QRectF outline = QRectF(card).adjusted(Card::kShadowMargin, Card::kShadowMargin - 1,
                                                 -Card::kShadowMargin, -Card::kShadowMargin - 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(scheme.primary, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(outline.adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    painter->restore();
  }

  const QRect header = headerRect(index);
  const int textLeft = header.left() + kInset;
  // 32 pixels are kept free at the right for the chevron.
  const int textWidth = header.width() - 2 * kInset - 32;
  const QFont titleFont = textRoleFont(TextRole::bodyLarge, font());
  const QFont subtitleFont = textRoleFont(TextRole::bodyMedium, font());
  painter->setFont(titleFont);
  painter->setPen(scheme.onSurface);
  painter->drawText(QRect(textLeft, header.top() + 14, textWidth, 24),
                    Qt::AlignLeft | Qt::AlignVCenter, titleText(index));
  painter->setFont(subtitleFont);
  painter->setPen(scheme.onSurfaceVariant);
  painter->drawText(QRect(textLeft, header.top() + 38, textWidth, 20),
                    Qt::AlignLeft | Qt::AlignVCenter, subtitleText(index));

  // The expand indicator: a chevron pointing down, or up when expanded.
  const bool expanded = isExpanded(index);
  const QPointF centre(header.right() - kInset - 12, header.center().y() + 0.5);
  QPainterPath chevron;
  // direction flips the y offsets: the tip points down (+3) when collapsed and up (-3) when
  // expanded.
  const double direction = expanded ? -1.0 : 1.0;
  chevron.moveTo(centre + QPointF(-6, -3 * direction));
  chevron.lineTo(centre + QPointF(0, 3 * direction));
  chevron.lineTo(centre + QPointF(6, -3 * direction));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(expanded ? scheme.primary : scheme.onSurfaceVariant, 2));
  painter->drawPath(chevron);
  painter->restore();
  if (!expanded)
    return;

  const QFont hashFont = textRoleFont(TextRole::bodySmall, font());
  const int files = fileCount(index);
  for (int file = 0; file < files; ++file) {
    const FileRow row{index, file};
    const QRect pathLine = pathLineRect(row);
    const int rowTop = fileRowRect(row).top();
    paintMaterialIcon(painter, QRect(textLeft, rowTop + (kFileRowHeight - 24) / 2, 24, 24),
                      icons::kPhotoOutlined, scheme.onSurfaceVariant, layoutDirection());
    painter->setFont(subtitleFont);
    painter->setPen(scheme.onSurface);
    painter->drawText(pathLine, Qt::AlignLeft | Qt::AlignVCenter, displayedPath(row));
    painter->setFont(hashFont);
    painter->setPen(scheme.onSurfaceVariant);
    painter->drawText(hashLineRect(row), Qt::AlignLeft | Qt::AlignVCenter, displayedHash(row));
  }
}

// Only a left click on a header toggles its card; clicks on file rows or margins do nothing.
void DuplicateGroupList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  const int index = groupAt(event->position().toPoint().y());
  if (index >= 0 && headerRect(index).contains(event->position().toPoint()))
    setExpanded(index, !isExpanded(index));
}

void DuplicateGroupList::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter arrives with KeypadModifier, so it still counts as plain. A key with any other
  // modifier is passed on, like keys the list does not use.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (groupCount() == 0 || !plain)
    return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up:
      setCurrentGroup(currentGroup_ - 1);
      break;
    case Qt::Key_Down:
      setCurrentGroup(currentGroup_ + 1);
      break;
    case Qt::Key_Home:
      setCurrentGroup(0);
      break;
    case Qt::Key_End:
      setCurrentGroup(groupCount() - 1);
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      setExpanded(currentGroup_, !isExpanded(currentGroup_));
      revealCurrentGroup();
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void DuplicateGroupList::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update(cardRect(currentGroup_));
  // After the screen has scrolled to the list as a whole, and after Qt has told assistive
  // technology that the list took the focus (it does so once this event has been handled): the
  // focus is then passed on to the current card.
  QTimer::singleShot(0, this, [this]() {
    if (!hasFocus())
      return;
    revealCurrentGroup();
    announceCurrentGroup();
  });
}

// Repaints the current card to remove its focus ring.
void DuplicateGroupList::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update(cardRect(currentGroup_));
}

// Clamps to the existing cards (0 when there are none), so Up on the first card and Down on the
// last do nothing. Both the old and the new card are repainted to move the ring.
void DuplicateGroupList::setCurrentGroup(int index) {
  const int current = std::clamp(index, 0, qMax(0, groupCount() - 1));
  if (current == currentGroup_)
    return;
  update(cardRect(currentGroup_));
  currentGroup_ = current;
  update(cardRect(currentGroup_));
  revealCurrentGroup();
  announceCurrentGroup();
}

// Reports focus on the current card as a child of the list, so the accessibility layer resolves it
// to that card's interface.
void DuplicateGroupList::announceCurrentGroup() {
  if (!hasFocus() || currentGroup_ >= groupCount())
    return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(currentGroup_);
  QAccessible::updateAccessibility(&event);
}

// Scrolls the nearest enclosing QScrollArea whose content holds the list until the current header
// is in view. The y margin of half the header plus kCardMargin around its centre covers the whole
// header and the gap on each side.
void DuplicateGroupList::revealCurrentGroup() {
  if (currentGroup_ >= groupCount())
    return;
  for (QWidget* holder = parentWidget(); holder != nullptr; holder = holder->parentWidget()) {
    auto* column = qobject_cast<QScrollArea*>(holder);
    if (column == nullptr || column->widget() == nullptr || !column->widget()->isAncestorOf(this))
      continue;
    const QRect header = headerRect(currentGroup_);
    const QPoint centre = mapTo(column->widget(), header.center());
    column->ensureVisible(centre.x(), centre.y(), 0, header.height() / 2 + kCardMargin);
    return;
  }
}

// Only file rows offer a menu, which copies the full path.
void DuplicateGroupList::contextMenuEvent(QContextMenuEvent* event) {
  const std::optional<FileRow> row = fileRowAt(event->pos());
  if (!row)
    return QWidget::contextMenuEvent(event);
  showCopyMenu(this, event->globalPos(), QStringLiteral("Copy path"), filePath(*row));
}

}  // namespace tavrine
