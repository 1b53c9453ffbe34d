// The duplicate group cards as a screen-reader user meets them: the files of an open card, names
// that tell neighbouring cards apart, and the events that follow the keyboard and the opening and
// closing of a card.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "support/accessibility_events.h"
#include "support/accessible_tree.h"
#include "support/run_until.h"
#include "tavrine/screen/duplicate_group_list.h"

namespace tavrine {
namespace {

using test_support::AccessibilityEvent;
using test_support::AccessibilityEvents;

// A group of files at `paths` of `sizeBytes` each, whose content hash repeats `hashDigit`.
velmarq::DuplicateGroup groupOf(const std::vector<std::string>& paths, int64_t sizeBytes = 2048,
                                char hashDigit = 'a') {
  velmarq::DuplicateGroup group;
  for (const std::string& path : paths) {
    velmarq::MediaFile file;
    file.path = path;
    file.sizeBytes = sizeBytes;
    file.sha256 = std::string(64, hashDigit);
    group.files.push_back(file);
  }
  return group;
}

// A button, then the list of `groups`, in a shown and active window.
class ShownCards {
 public:
  explicit ShownCards(const std::vector<velmarq::DuplicateGroup>& groups) {
    auto* layout = new QVBoxLayout(&window_);
    before_ = new QPushButton(QStringLiteral("Move to target folder"), &window_);
    list_ = new DuplicateGroupList(&window_);
    list_->setGroups(&groups);
    layout->addWidget(before_);
    layout->addWidget(list_);
    layout->addStretch();
    window_.resize(600, 700);
    window_.show();
    window_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  DuplicateGroupList* list() const { return list_; }
  QPushButton* before() const { return before_; }
  QAccessibleInterface* cards() const { return QAccessible::queryAccessibleInterface(list_); }
  QAccessibleInterface* card(int index) const { return cards()->child(index); }

 private:
  QWidget window_;
  QPushButton* before_;
  DuplicateGroupList* list_;
};

TEST(DuplicateGroupAccessibilityTest, AnOpenCardHoldsOneItemPerFileNamedByItsPathAndHash) {
  const std::vector<std::string> paths = {"/photos/2021/IMG_0001.jpg", "/backup/IMG_0001 copy.jpg",
                                          "/old/x.jpg"};
  const std::vector<velmarq::DuplicateGroup> groups = {groupOf(paths, 2048, 'a'),
                                                       groupOf({"/c/1.jpg", "/c/2.jpg"}, 10, 'b')};
  ShownCards shown(groups);
  QAccessibleInterface* card = shown.card(0);
  ASSERT_NE(card, nullptr);
  QAccessibleInterface* tree = test_support::accessibleTreeOf(shown.list()->window());
  const QString firstPath = QString::fromStdString(paths.front());
  EXPECT_EQ(card->childCount(), 0);
  EXPECT_EQ(test_support::findAccessible(tree, QAccessible::ListItem, firstPath), nullptr);

  card->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  ASSERT_EQ(card->childCount(), 3);
  std::vector<QAccessibleInterface*> rows;
  for (int file = 0; file < 3; ++file) {
    SCOPED_TRACE(file);
    QAccessibleInterface* row = card->child(file);
    ASSERT_NE(row, nullptr);
    rows.push_back(row);
    EXPECT_TRUE(row->isValid());
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QString::fromStdString(paths[file]));
    EXPECT_EQ(row->text(QAccessible::Description), QString(64, QLatin1Char('a')));
    EXPECT_EQ(row->parent(), card);
    EXPECT_EQ(card->indexOfChild(row), file);
    const QRect drawn = shown.list()->fileRowRect({0, file});
    EXPECT_EQ(row->rect(), QRect(shown.list()->mapToGlobal(drawn.topLeft()), drawn.size()));
    EXPECT_EQ(card->childAt(row->rect().center().x(), row->rect().center().y()), row);
  }
  // Found by walking the window's tree, as assistive technology does; the other card stays shut.
  EXPECT_EQ(test_support::findAccessible(tree, QAccessible::ListItem, firstPath), rows.front());
  EXPECT_EQ(shown.card(1)->childCount(), 0);

  shown.list()->setExpanded(0, false);
  EXPECT_EQ(card->childCount(), 0);
  EXPECT_EQ(card->child(0), nullptr);
  for (QAccessibleInterface* row : rows)
    EXPECT_FALSE(row->isValid());
  EXPECT_EQ(test_support::findAccessible(tree, QAccessible::ListItem, firstPath), nullptr);
}

// Beneath an open dialog the list is disabled: its cards say so and their Toggle action does
// nothing, as their keys do nothing.
TEST(DuplicateGroupAccessibilityTest, ACardOfADisabledListCannotBeOpened) {
  const std::vector<velmarq::DuplicateGroup> groups = {groupOf({"/a/1.jpg", "/b/1.jpg"})};
  ShownCards shown(groups);
  shown.list()->setEnabled(false);
  QAccessibleInterface* card = shown.card(0);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->state().disabled);
  card->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(shown.list()->isExpanded(0));
  EXPECT_EQ(card->childCount(), 0);

  shown.list()->setEnabled(true);
  EXPECT_FALSE(card->state().disabled);
  card->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(shown.list()->isExpanded(0));
}

// The screen hands its groups over again at every change of its state, a move's progress
// included: assistive technology hears of other groups only, not of each handing over.
TEST(DuplicateGroupAccessibilityTest, OnlyOtherGroupsAreAnnouncedAsANewList) {
  const std::vector<velmarq::DuplicateGroup> groups = {groupOf({"/a/1.jpg", "/b/1.jpg"})};
  const std::vector<velmarq::DuplicateGroup> others = {groupOf({"/c/1.jpg", "/d/1.jpg"}),
                                                       groupOf({"/e/1.jpg", "/f/1.jpg"})};
  ShownCards shown(groups);
  AccessibilityEvents events;
  for (int update = 0; update < 3; ++update)
    shown.list()->setGroups(&groups);
  EXPECT_TRUE(events.ofType(QAccessible::ObjectReorder).empty());
  shown.list()->setGroups(&others);
  EXPECT_EQ(events.ofType(QAccessible::ObjectReorder).size(), 1u);
  EXPECT_EQ(shown.cards()->childCount(), 2);
}

// Each case shows some groups; each card's name says what it shows and sounds different from the
// cards beside it, while the texts drawn stay as they are.
struct NamingCase {
  const char* name;
  std::vector<velmarq::DuplicateGroup> groups;
  std::vector<QString> names;
};

TEST(DuplicateGroupAccessibilityTest, NeighbouringCardsHaveDifferentNames) {
  const QString twoCopies = QStringLiteral("2 exact copies, 2.0 KB per file, ");
  const NamingCase cases[] = {
      {"equal figures, first files of other names",
       {groupOf({"/a/IMG_0001.jpg", "/b/1.jpg"}), groupOf({"/a/IMG_0002.jpg", "/b/2.jpg"})},
       {twoCopies + "IMG_0001.jpg", twoCopies + "IMG_0002.jpg"}},
      {"equal figures, first files of one name in two folders",
       {groupOf({"/cam1/IMG_0001.jpg", "/b/1.jpg"}), groupOf({"/cam2/IMG_0001.jpg", "/b/2.jpg"})},
       {twoCopies + "/cam1/IMG_0001.jpg", twoCopies + "/cam2/IMG_0001.jpg"}},
      {"one first file name, other figures",
       {groupOf({"/cam1/IMG_0001.jpg", "/b/1.jpg"}),
        groupOf({"/cam2/IMG_0001.jpg", "/b/2.jpg", "/b/3.jpg"}, 1536)},
       {twoCopies + "IMG_0001.jpg", "3 exact copies, 1.5 KB per file, IMG_0001.jpg"}},
      {"only the last two alike",
       {groupOf({"/a/DSC_1.jpg", "/b/1.jpg"}), groupOf({"/cam1/IMG_0001.jpg", "/b/2.jpg"}),
        groupOf({"/cam2/IMG_0001.jpg", "/b/3.jpg"})},
       {twoCopies + "DSC_1.jpg", twoCopies + "/cam1/IMG_0001.jpg",
        twoCopies + "/cam2/IMG_0001.jpg"}},
  };
  for (const NamingCase& naming : cases) {
    SCOPED_TRACE(naming.name);
    ShownCards shown(naming.groups);
    ASSERT_EQ(shown.cards()->childCount(), static_cast<int>(naming.names.size()));
    for (int index = 0; index < shown.cards()->childCount(); ++index) {
      EXPECT_EQ(shown.card(index)->text(QAccessible::Name), naming.names[index]) << index;
      if (index > 0) {
        EXPECT_NE(shown.card(index)->text(QAccessible::Name),
                  shown.card(index - 1)->text(QAccessible::Name));
      }
    }
    EXPECT_EQ(shown.list()->titleText(0), QStringLiteral("2 exact copies"));
    EXPECT_EQ(shown.list()->subtitleText(0), QStringLiteral("2.0 KB per file"));
  }
}

// Each way of opening and closing a card, once opening it and once closing it again.
struct ToggleRoute {
  const char* name;
  std::function<void(ShownCards&)> toggle;
};

TEST(DuplicateGroupAccessibilityTest, OpeningAndClosingACardIsAnnouncedWithItsFiles) {
  auto key = [](Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [pressed, modifiers](ShownCards& shown) {
      shown.list()->setFocus(Qt::TabFocusReason);
      QTest::keyClick(shown.list(), pressed, modifiers);
    };
  };
  const ToggleRoute routes[] = {
      {"click on the header",
       [](ShownCards& shown) {
         QTest::mouseClick(shown.list(), Qt::LeftButton, {}, shown.list()->headerRect(0).center());
       }},
      {"Space", key(Qt::Key_Space)},
      {"Return", key(Qt::Key_Return)},
      {"Enter", key(Qt::Key_Enter, Qt::KeypadModifier)},
      {"toggle action",
       [](ShownCards& shown) {
         shown.card(0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
       }},
  };
  const std::vector<std::string> paths = {"/a/IMG_0001.jpg", "/b/IMG_0001.jpg"};
  const std::vector<velmarq::DuplicateGroup> groups = {groupOf(paths), groupOf({"/c", "/d"})};
  for (const ToggleRoute& route : routes) {
    SCOPED_TRACE(route.name);
    ShownCards shown(groups);
    QAccessibleInterface* card = shown.card(0);
    AccessibilityEvents events;

    route.toggle(shown);
    ASSERT_TRUE(shown.list()->isExpanded(0));
    // The expanded state changes; Qt's AT-SPI bridge drops that event, and passes on the rows
    // added to the card, each with its path.
    std::vector<AccessibilityEvent> changed = events.ofType(QAccessible::StateChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].target, card);
    EXPECT_TRUE(changed[0].changedStates.expanded);
    std::vector<AccessibilityEvent> added = events.ofType(QAccessible::ObjectCreated);
    ASSERT_EQ(added.size(), paths.size());
    std::vector<QAccessibleInterface*> rows;
    for (size_t file = 0; file < paths.size(); ++file) {
      EXPECT_TRUE(added[file].targetValid);
      EXPECT_EQ(added[file].name, QString::fromStdString(paths[file]));
      ASSERT_NE(added[file].target, nullptr);
      EXPECT_EQ(added[file].target->parent(), card);
      rows.push_back(added[file].target);
    }
    EXPECT_TRUE(events.ofType(QAccessible::ObjectDestroyed).empty());

    events.clear();
    route.toggle(shown);
    ASSERT_FALSE(shown.list()->isExpanded(0));
    // The rows are announced gone while they are still there to be named: the bridge passes on
    // no removal for a row that is no longer valid.
    std::vector<AccessibilityEvent> removed = events.ofType(QAccessible::ObjectDestroyed);
    ASSERT_EQ(removed.size(), paths.size());
    for (size_t file = 0; file < paths.size(); ++file) {
      EXPECT_EQ(removed[file].target, rows[file]);
      EXPECT_TRUE(removed[file].targetValid);
      EXPECT_EQ(removed[file].name, QString::fromStdString(paths[file]));
    }
    changed = events.ofType(QAccessible::StateChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].target, card);
    EXPECT_TRUE(changed[0].changedStates.expanded);
    EXPECT_TRUE(events.ofType(QAccessible::ObjectCreated).empty());
  }
}

// Tab into the list: the list, named, takes the focus, and the last focus event is for the card
// the keyboard is on; each move of the keyboard from card to card gives that card the focus.
TEST(DuplicateGroupAccessibilityTest, TheFocusEventsGoToTheCardTheKeyboardIsOn) {
  const std::vector<velmarq::DuplicateGroup> groups = {
      groupOf({"/a/0.jpg", "/b/0.jpg"}), groupOf({"/a/1.jpg", "/b/1.jpg"}),
      groupOf({"/a/2.jpg", "/b/2.jpg"}), groupOf({"/a/3.jpg", "/b/3.jpg"})};
  ShownCards shown(groups);
  EXPECT_EQ(shown.cards()->role(), QAccessible::List);
  EXPECT_EQ(shown.cards()->text(QAccessible::Name), QStringLiteral("Duplicate groups"));
  shown.before()->setFocus(Qt::TabFocusReason);
  AccessibilityEvents events;

  QTest::keyClick(shown.before(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), shown.list());
  EXPECT_TRUE(test_support::runUntil(
      [&]() { return events.lastTargetOf(QAccessible::Focus) == shown.card(0); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(events.lastTargetOf(QAccessible::Focus), shown.card(0));
  EXPECT_TRUE(shown.card(0)->state().focused);

  struct Step {
    Qt::Key key;
    int current;
  };
  const Step steps[] = {
      {Qt::Key_Down, 1}, {Qt::Key_End, 3}, {Qt::Key_Up, 2}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.current);
    events.clear();
    QTest::keyClick(shown.list(), step.key);
    const std::vector<AccessibilityEvent> focus = events.ofType(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].target, shown.card(step.current));
    EXPECT_EQ(focus[0].name, shown.list()->cardName(step.current));
  }
}

}  // namespace
}  // namespace tavrine
