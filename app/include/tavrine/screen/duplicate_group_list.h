#ifndef TAVRINE_SCREEN_DUPLICATE_GROUP_LIST_H_
#define TAVRINE_SCREEN_DUPLICATE_GROUP_LIST_H_

#include <QWidget>

#include <set>
#include <vector>

#include "velmarq/base/models.h"

namespace tavrine {

// Every group of identical files as a collapsible elevated card, one under the other: the title
// "<n> exact copies", the size per file and, when expanded, one row per file with its path and
// content hash. A click on a card's header expands or collapses it; cards start collapsed.
//
// The cards are painted, not made of widgets, and only those that lie in the visible part are
// painted, so tens of thousands of groups open at once and scroll smoothly. The widget is as
// tall as all its cards; it is meant to sit in a scrolling column.
class DuplicateGroupList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCardHeight = 80;  // a collapsed card with its outer margin
  static constexpr int kFileRowHeight = 60;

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

  // How many cards the last paint drew.
  int lastPaintedCardCount() const { return lastPaintedCardCount_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int expandedExtraHeight(int index) const;
  int totalHeight() const;
  int cardTop(int index) const;
  void paintGroup(QPainter* painter, int index, const QRect& card) const;

  const std::vector<velmarq::DuplicateGroup>* groups_ = nullptr;
  const velmarq::DuplicateGroup* shownData_ = nullptr;
  size_t shownSize_ = 0;
  std::set<int> expanded_;
  int lastPaintedCardCount_ = 0;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_DUPLICATE_GROUP_LIST_H_
