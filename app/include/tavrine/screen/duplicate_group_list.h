#ifndef TAVRINE_SCREEN_DUPLICATE_GROUP_LIST_H_
#define TAVRINE_SCREEN_DUPLICATE_GROUP_LIST_H_

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "velmarq/base/models.h"

namespace tavrine {

// Every group of identical files as a collapsible elevated card, one under the other: the title
// "<n> exact copies", the size per file and, when expanded, one row per file with its path and
// content hash. A click on a card's header expands or collapses it; cards start collapsed.
//
// The cards are painted, not made of widgets, and only those that lie in the visible part are
// painted, so tens of thousands of groups open at once and scroll smoothly. Where a card lies is
// found through running sums of the card heights, so many expanded cards cost no more. The widget
// is as tall as all its cards; it is meant to sit in a scrolling column.
//
// A path or hash cut to fit shows its whole text as the tool tip of its line, and the context
// menu of a file row copies the row's whole path.
//
// The list is one Tab stop. With the keyboard on it, a ring marks the current card: Up, Down,
// Home and End move it (the scrolling column follows), Space, Return and Enter expand or
// collapse it.
//
// Assistive technology sees a list of the cards, each named by what it shows, expandable and
// expanded or collapsed, the current one focused, an open one holding its file rows (see
// duplicate_group_accessible.h); it is told when the keyboard comes to the list or moves to
// another card, when a card opens or closes and its rows come or go, and when the cards are
// replaced.
class DuplicateGroupList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCardHeight = 80;  // a collapsed card with its outer margin
  static constexpr int kFileRowHeight = 60;

  // One file row: the group and the file's place in it.
  struct FileRow {
    int group = 0;
    int file = 0;
    bool operator==(const FileRow&) const = default;
  };

  explicit DuplicateGroupList(QWidget* parent = nullptr);

  // Shows `groups`, borrowed until the next call (null shows none). A list that is not the one
  // shown before starts with every card collapsed.
  void setGroups(const std::vector<velmarq::DuplicateGroup>* groups);

  int groupCount() const;
  bool isExpanded(int index) const;
  void setExpanded(int index, bool expanded);
  // The card of group `index` and its header (the part a click toggles), in widget coordinates.
  QRect cardRect(int index) const;
  QRect headerRect(int index) const;
  // The group whose card lies at `y`, or -1.
  int groupAt(int y) const;

  // The texts of a card.
  QString titleText(int index) const;
  QString subtitleText(int index) const;
  // The card's accessible name: "<title>, <subtitle>, <its first file's name>". Where a
  // neighbouring card would have the same name, its first file's whole path stands in place of
  // the name: a file lies in one group only, so the two names differ.
  QString cardName(int index) const;
  int fileCount(int index) const;

  // The file row of an expanded card at `position`, or none.
  std::optional<FileRow> fileRowAt(const QPoint& position) const;
  // The lines of a file row (in widget coordinates) and their texts as drawn at the present
  // width: the path cut in the middle, the hash cut in the middle.
  QRect pathLineRect(const FileRow& row) const;
  QRect hashLineRect(const FileRow& row) const;
  QString displayedPath(const FileRow& row) const;
  QString displayedHash(const FileRow& row) const;
  // The whole row, and the whole texts its lines are cut from.
  QRect fileRowRect(const FileRow& row) const;
  QString filePath(const FileRow& row) const;
  QString fileHash(const FileRow& row) const;
  // The tool tip at `position`: the whole path or hash when its line there is cut, else empty.
  QString toolTipAt(const QPoint& position) const;

  // The card the keyboard is on.
  int currentGroup() const { return currentGroup_; }

  // How many cards the last paint drew.
  int lastPaintedCardCount() const { return lastPaintedCardCount_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int expandedExtraHeight(int index) const;
  int64_t cardHeight(int index) const;
  int totalHeight() const;
  int cardTop(int index) const;
  // The running sums of the card heights (a Fenwick tree), kept only while a card is expanded;
  // without one every card has the collapsed height.
  void rebuildHeightSums();
  void addToHeightSums(int index, int64_t delta);
  int64_t heightAbove(int index) const;
  // The card's accessible name with its first file's name, or with the whole path.
  QString cardNameWith(int index, bool wholePath) const;
  int rowTextLeft() const;
  int rowTextWidth() const;
  const velmarq::MediaFile& fileOf(const FileRow& row) const;
  void applyHeight();
  void paintGroup(QPainter* painter, int index, const QRect& card) const;
  void setCurrentGroup(int index);
  // Tells assistive technology that the keyboard is on the current card.
  void announceCurrentGroup();
  // Scrolls the column that holds the list so that the current card's header is in view.
  void revealCurrentGroup();

  const std::vector<velmarq::DuplicateGroup>* groups_ = nullptr;
  const velmarq::DuplicateGroup* shownData_ = nullptr;
  size_t shownSize_ = 0;
  std::vector<uint8_t> expanded_;
  int expandedCount_ = 0;
  std::vector<int64_t> heightSums_;
  int lastPaintedCardCount_ = 0;
  int currentGroup_ = 0;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_DUPLICATE_GROUP_LIST_H_
