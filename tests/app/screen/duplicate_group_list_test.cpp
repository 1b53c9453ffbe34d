// The duplicate group cards: where each card lies, and reading and copying a long path.
#include "tavrine/screen/duplicate_group_list.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <random>
#include <string>
#include <vector>

#include "support/accessible_tree.h"
#include "support/context_menu.h"
#include "support/run_until.h"
#include "tavrine/widgets/color_scheme.h"

namespace tavrine {
namespace {

// Every file gets the same 1000-byte size and the same 64-character hash, so the files of a group
// differ only by path; an empty list gives a group with no files.
velmarq::DuplicateGroup groupWithPaths(const std::vector<std::string>& paths) {
  velmarq::DuplicateGroup group;
  for (const std::string& path : paths) {
    velmarq::MediaFile file;
    file.path = path;
    file.sizeBytes = 1000;
    file.sha256 = std::string(64, 'c');
    group.files.push_back(file);
  }
  return group;
}

// Thirty nested folders of about 28 characters each make a path several hundred characters long,
// wider than any window used here, so the list has to cut it.
std::string longPath() {
  std::string path = "/photos";
  for (int level = 0; level < 30; ++level)
    path += "/a rather long folder name " + std::to_string(level);
  return path + "/IMG_0001.jpg";
}

// A list of `groups` in a shown window `width` wide.
class ShownList {
 public:
  // The list is a child of the window, so it is destroyed with `window_`. Its geometry is set
  // after `setGroups`, so the list's height already covers the cards. The test waits until the
  // window is exposed, because painting, tool tips and `mapToGlobal` need a shown window.
  ShownList(const std::vector<velmarq::DuplicateGroup>& groups, int width) {
    window_.resize(width, 600);
    list_ = new DuplicateGroupList(&window_);
    list_->setGroups(&groups);
    list_->setGeometry(0, 0, width, list_->height());
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  DuplicateGroupList* operator->() { return list_; }
  DuplicateGroupList* get() { return list_; }
  // This re-applies the list's current size at the window's origin. Tests call it after
  // `setExpanded`, before they measure rectangles.
  void fit() { list_->setGeometry(0, 0, list_->width(), list_->height()); }

 private:
  QWidget window_;
  DuplicateGroupList* list_;
};

// Group 1 holds the long path at file 0 and a short one at file 1. At width 500 only the first is
// cut.
TEST(DuplicateGroupListFilesTest, ACutPathShowsItsWholeTextAsToolTip) {
  const std::string shortPath = "/photos/a.jpg";
  const std::vector<velmarq::DuplicateGroup> groups = {groupWithPaths({"/x/0.jpg", "/x/1.jpg"}),
                                                       groupWithPaths({longPath(), shortPath})};
  ShownList list(groups, 500);
  list->setExpanded(1, true);
  list.fit();
  // The first value picks the group and the second the file within it.
  const DuplicateGroupList::FileRow cut{1, 0};
  const DuplicateGroupList::FileRow whole{1, 1};
  ASSERT_NE(list->displayedPath(cut), QString::fromStdString(longPath()));
  // A cut path is drawn with the ellipsis mark U+2026 standing in for the part that does not fit.
  EXPECT_TRUE(list->displayedPath(cut).contains(QChar(0x2026)));
  EXPECT_EQ(list->displayedPath(whole), QString::fromStdString(shortPath));

  // A path drawn whole needs no tool tip; a cut one shows all of it, over its own line only.
  EXPECT_EQ(list->toolTipAt(list->pathLineRect(cut).center()), QString::fromStdString(longPath()));
  EXPECT_EQ(list->toolTipAt(list->pathLineRect(whole).center()), QString());
  // Headers give no tip here, for the group with the cut path and for the one whose paths all fit.
  EXPECT_EQ(list->toolTipAt(list->headerRect(1).center()), QString());
  EXPECT_EQ(list->toolTipAt(list->headerRect(0).center()), QString());

  // The tool tip event shows it.
  const QPoint at = list->pathLineRect(cut).center();
  // The help event carries the local and the global point, as a hovering pointer would. It is sent
  // to the list directly.
  QHelpEvent help(QEvent::ToolTip, at, list->mapToGlobal(at));
  QApplication::sendEvent(list.get(), &help);
  // The tip appears through the event loop, so the test waits for it instead of checking at once.
  EXPECT_TRUE(test_support::runUntil([]() { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), QString::fromStdString(longPath()));
  // Hiding the tip keeps it from staying up into later tests.
  QToolTip::hideText();
}

TEST(DuplicateGroupListFilesTest, ACutHashShowsItsWholeTextAsToolTip) {
  const std::vector<velmarq::DuplicateGroup> groups = {groupWithPaths({"/a.jpg", "/b.jpg"})};
  // At 200 pixels wide, even the 64-character hash has to be cut.
  ShownList list(groups, 200);
  list->setExpanded(0, true);
  list.fit();
  const DuplicateGroupList::FileRow row{0, 0};
  ASSERT_NE(list->displayedHash(row), QString(64, QLatin1Char('c')));
  EXPECT_EQ(list->toolTipAt(list->hashLineRect(row).center()), QString(64, QLatin1Char('c')));
}

TEST(DuplicateGroupListFilesTest, TheContextMenuOfAFileRowCopiesItsWholePath) {
  const std::vector<velmarq::DuplicateGroup> groups = {groupWithPaths({"/a.jpg", longPath()})};
  ShownList list(groups, 400);
  list->setExpanded(0, true);
  list.fit();
  // Seeding the clipboard makes a missed copy visible: the text would still read "before".
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));

  // The point lies on the row's hash line, not its path line. Anywhere within the file row offers
  // the menu.
  const QPoint onRow = list->hashLineRect({0, 1}).center();
  // The returned list is compared with the menu's one entry. On a header it comes back empty and
  // the clipboard keeps its seed.
  EXPECT_EQ(test_support::useContextMenu(list.get(), onRow, QStringLiteral("Copy path")),
            QStringList{QStringLiteral("Copy path")});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(longPath()));

  // A header has no such menu.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_TRUE(test_support::useContextMenu(list.get(), list->headerRect(0).center(),
                                           QStringLiteral("Copy path"))
                  .isEmpty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// Each case expands some cards of a list; every card must lie right under the one before.
struct ExpansionCase {
  // Shown by `SCOPED_TRACE`, so a failure names its case.
  const char* name;
  int groups;
  // Indices opened in this order, before any in `collapsedAgain` are closed.
  std::vector<int> expanded;
  std::vector<int> collapsedAgain;
};

TEST(DuplicateGroupListPlacesTest, CardsLieOneUnderTheOtherWhateverIsExpanded) {
  // Holds every third index from 0 to 2997, 1000 cards in all, for the 3000-group case.
  std::vector<int> many;
  for (int index = 0; index < 3000; index += 3)
    many.push_back(index);
  const ExpansionCase cases[] = {
      {"none", 50, {}, {}},
      {"first", 50, {0}, {}},
      {"last", 50, {49}, {}},
      {"scattered", 50, {3, 4, 17, 30}, {4}},
      {"all collapsed again", 50, {1, 2}, {1, 2}},
      {"one in three of many", 3000, many, {300, 1500}},
  };
  for (const ExpansionCase& expansion : cases) {
    SCOPED_TRACE(expansion.name);
    std::vector<velmarq::DuplicateGroup> groups;
    for (int group = 0; group < expansion.groups; ++group) {
      std::vector<std::string> paths;
      // Each group has 2 to 5 files; for example, group 6 gets 2 + 6 % 4 = 4 files.
      for (int file = 0; file < 2 + group % 4; ++file)
        paths.push_back("/p/" + std::to_string(group) + "/" + std::to_string(file));
      groups.push_back(groupWithPaths(paths));
    }
    // The list is never shown, and its height is left to `setGroups` and `setExpanded`. The last
    // checks compare `list.height()` with the summed card heights.
    DuplicateGroupList list;
    list.resize(400, 100);
    list.setGroups(&groups);
    for (int index : expansion.expanded)
      list.setExpanded(index, true);
    for (int index : expansion.collapsedAgain)
      list.setExpanded(index, false);

    int top = 0;
    for (int index = 0; index < expansion.groups; ++index) {
      const QRect card = list.cardRect(index);
      ASSERT_EQ(card.top(), top) << index;
      const int files = static_cast<int>(groups[index].files.size());
      // An expanded card of 4 files is kCardHeight + 4 * kFileRowHeight + 8 tall; a closed one is
      // kCardHeight alone.
      const int height =
          DuplicateGroupList::kCardHeight +
          (list.isExpanded(index) ? files * DuplicateGroupList::kFileRowHeight + 8 : 0);
      ASSERT_EQ(card.height(), height) << index;
      // `groupAt` takes a y coordinate. Both the card's top and its bottom pixel map to its index,
      // so no card overlaps the next and no gap lies between them.
      ASSERT_EQ(list.groupAt(card.top()), index);
      ASSERT_EQ(list.groupAt(card.bottom()), index);
      top += height;
    }
    EXPECT_EQ(list.height(), top);
    // Below the last card and above the first, no group is hit.
    EXPECT_EQ(list.groupAt(top), -1);
    EXPECT_EQ(list.groupAt(-1), -1);
  }
}

// The same list object may come back with other groups in it; the cards follow them.
TEST(DuplicateGroupListPlacesTest, AListFilledAnewIsMeasuredAnew) {
  std::vector<velmarq::DuplicateGroup> groups = {groupWithPaths({"/a", "/b"}),
                                                 groupWithPaths({"/c", "/d"})};
  DuplicateGroupList list;
  list.resize(400, 100);
  list.setGroups(&groups);
  list.setExpanded(0, true);
  // Group 0, still expanded, now has 3 files. Calling `setGroups` again with the same vector must
  // re-measure it, so card 1 moves down by one more row.
  groups[0].files.push_back(groups[0].files[0]);
  list.setGroups(&groups);
  EXPECT_EQ(list.cardRect(1).top(),
            DuplicateGroupList::kCardHeight + 3 * DuplicateGroupList::kFileRowHeight + 8);
}

// Pixels of `area` in `picture` close to `colour`.
int pixelsOf(const QImage& picture, const QRect& area, const QColor& colour) {
  // A pixel counts when its summed red, green and blue distance from `colour` is at most 30; alpha
  // is ignored.
  int count = 0;
  // Clipping keeps an area that reaches past the image to only the pixels that exist.
  const QRect inside = area.intersected(picture.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) +
              qAbs(pixel.blue() - colour.blue()) <=
          30)
        ++count;
    }
  }
  return count;
}

// The list is one Tab stop: a ring marks the card the keyboard is on, the arrows, Home and End
// move it with the scrolling column following, and Space, Return and Enter open or close it.
TEST(DuplicateGroupListKeyboardTest, TheKeyboardMovesThroughTheCardsAndOpensThem) {
  // Thirty groups make the list taller than the 400-pixel window, so the column must scroll to
  // follow the keyboard.
  std::vector<velmarq::DuplicateGroup> groups;
  for (int group = 0; group < 30; ++group)
    groups.push_back(groupWithPaths({"/x/" + std::to_string(group) + ".jpg", "/y/copy.jpg"}));
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* column = new QScrollArea(&window);
  column->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* contentLayout = new QVBoxLayout(content);
  // The button before the list gives Tab a fixed starting point.
  auto* before = new QPushButton(QStringLiteral("Move to target folder"), content);
  auto* list = new DuplicateGroupList(content);
  list->setGroups(&groups);
  contentLayout->addWidget(before);
  contentLayout->addWidget(list);
  column->setWidget(content);
  layout->addWidget(column);
  window.resize(500, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QColor ring = lightColorScheme().primary;
  // This maps the header into the viewport's coordinates and asks whether it is shown whole, not
  // just partly.
  auto headerInView = [&](int index) {
    const QRect header(list->mapTo(column->viewport(), list->headerRect(index).topLeft()),
                       list->headerRect(index).size());
    return column->viewport()->rect().contains(header);
  };
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QTest::qWait(5);  // the column scrolls
  };

  before->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(list->currentGroup(), 0);
  QImage picture = list->grab().toImage();
  // More than 40 pixels in the ring colour mark the current card; the next card has none.
  EXPECT_GT(pixelsOf(picture, list->cardRect(0), ring), 40);
  EXPECT_EQ(pixelsOf(picture, list->cardRect(1), ring), 0);

  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int current;
    bool expanded;  // the current card's
  };
  // The trace runs as follows. Return opens card 0 and Space closes it. Up at the first card stays
  // put, and Down moves to 1. Keypad Enter opens 1, and End jumps to the closed card 29. Down at
  // the last card stays put, Return opens 29, and Home returns to the closed card 0.
  const std::vector<Step> steps = {
      {Qt::Key_Return, Qt::NoModifier, 0, true},    {Qt::Key_Space, Qt::NoModifier, 0, false},
      {Qt::Key_Up, Qt::NoModifier, 0, false},       {Qt::Key_Down, Qt::NoModifier, 1, false},
      {Qt::Key_Enter, Qt::KeypadModifier, 1, true}, {Qt::Key_End, Qt::NoModifier, 29, false},
      {Qt::Key_Down, Qt::NoModifier, 29, false},    {Qt::Key_Return, Qt::NoModifier, 29, true},
      {Qt::Key_Home, Qt::NoModifier, 0, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(QTest::toString(QKeySequence(step.key).toString()));
    press(step.key, step.modifiers);
    EXPECT_EQ(list->currentGroup(), step.current);
    EXPECT_EQ(list->isExpanded(step.current), step.expanded);
    EXPECT_TRUE(headerInView(step.current));
  }
  EXPECT_TRUE(list->isExpanded(1));  // opened on the way, and left open

  // Without the keyboard, no ring.
  before->setFocus(Qt::BacktabFocusReason);
  picture = list->grab().toImage();
  EXPECT_EQ(pixelsOf(picture, list->cardRect(0), ring), 0);
}

// Each file borrows the fixed hash from `groupWithPaths` and takes the given size. The files are
// named 0.jpg, 1.jpg and so on.
velmarq::DuplicateGroup groupOf(int files, int64_t sizeBytes) {
  velmarq::DuplicateGroup group;
  for (int file = 0; file < files; ++file) {
    group.files.push_back(groupWithPaths({"/x/" + std::to_string(file) + ".jpg"}).files.front());
    group.files.back().sizeBytes = sizeBytes;
  }
  return group;
}

// Assistive technology finds each card in the window's tree, named by what it shows, and follows
// it opening and closing (by a click, a key or the card's own toggle action) and the keyboard
// moving from card to card.
TEST(DuplicateGroupListAccessibilityTest, EachCardIsNamedByWhatItShowsAndSaysWhetherItIsOpen) {
  // The sizes check the names' size text: 510 reads "510 B" and 1536 reads "1.5 KB", since 1536 /
  // 1024 = 1.5.
  const std::vector<velmarq::DuplicateGroup> groups = {groupOf(2, 510), groupOf(3, 1536)};
  ShownList list(groups, 500);
  list->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(list->window()));
  QAccessibleInterface* tree = test_support::accessibleTreeOf(list->window());
  QAccessibleInterface* first = test_support::findAccessible(
      tree, QAccessible::ListItem, QStringLiteral("2 exact copies, 510 B per file, 0.jpg"));
  QAccessibleInterface* second = test_support::findAccessible(
      tree, QAccessible::ListItem, QStringLiteral("3 exact copies, 1.5 KB per file, 0.jpg"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  QAccessibleInterface* cards = first->parent();
  ASSERT_NE(cards, nullptr);
  EXPECT_EQ(cards->role(), QAccessible::List);
  EXPECT_EQ(cards->indexOfChild(second), 1);
  // The accessible rectangle is in screen coordinates, so the card's corner is mapped to global
  // coordinates before comparing.
  EXPECT_EQ(second->rect().topLeft(), list->mapToGlobal(list->cardRect(1).topLeft()));

  auto isOpen = [](QAccessibleInterface* card) {
    const QAccessible::State state = card->state();
    EXPECT_TRUE(state.expandable);
    // Exactly one of expanded and collapsed must be set, whichever way the card stands.
    EXPECT_NE(state.expanded, state.collapsed);
    return static_cast<bool>(state.expanded);
  };
  EXPECT_FALSE(isOpen(first));
  list->setExpanded(0, true);
  EXPECT_TRUE(isOpen(first));
  ASSERT_NE(second->actionInterface(), nullptr);
  // The toggle action opens the card like a click would, and the list's own state follows.
  second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(list->isExpanded(1));
  EXPECT_TRUE(isOpen(second));

  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list->hasFocus());
  // The card the keyboard is on is the list's focused child, and it moves with Down.
  EXPECT_EQ(cards->focusChild(), first);
  EXPECT_TRUE(first->state().focused);
  QTest::keyClick(list.get(), Qt::Key_Down);
  EXPECT_EQ(cards->focusChild(), second);
  EXPECT_FALSE(first->state().focused);
  QTest::keyClick(list.get(), Qt::Key_Space);
  EXPECT_FALSE(isOpen(second));
  EXPECT_EQ(second->text(QAccessible::Name),
            QStringLiteral("3 exact copies, 1.5 KB per file, 0.jpg"));

  // Other results: the cards say what the list shows now.
  const std::vector<velmarq::DuplicateGroup> fewer = {groupOf(4, 2048)};
  // With another vector, the first interface now names the new group and comes back closed,
  // although card 0 was opened earlier. The second card no longer exists, so its interface turns
  // invalid.
  list->setGroups(&fewer);
  EXPECT_EQ(cards->childCount(), 1);
  EXPECT_EQ(first->text(QAccessible::Name),
            QStringLiteral("4 exact copies, 2.0 KB per file, 0.jpg"));
  EXPECT_FALSE(isOpen(first));
  EXPECT_FALSE(second->isValid());
}

}  // namespace
}  // namespace tavrine
