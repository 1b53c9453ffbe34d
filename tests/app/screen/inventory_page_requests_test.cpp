/*
 * Checks that two button clicks delivered in one batch of input start only one scan or target
 * check. Each case builds a fresh fake factory and holds both kinds of work at one shared gate, so
 * the first request stays busy. It then clicks twice and counts the calls both before and after
 * the gate opens.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_widget_fixture.h"

namespace tavrine {
namespace {

using test_support::Gate;
using test_support::localSettings;

class InventoryPageRequestsTest : public test_support::InventoryPageWidgetTest {};

// Two clicks that reach the buttons before the screen redraws (one batch of input) start one
// request: the buttons are still enabled for the second click.
TEST_F(InventoryPageRequestsTest, TwoClicksInOneBatchStartOneRequest) {
  struct Case {
    const char* name;
    bool moveFirst;
    bool moveSecond;
  };
  const Case cases[] = {
      {"move twice", true, true},
      {"refresh twice", false, false},
      {"move, then refresh", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh factory for each case keeps the calls of an earlier case out of the sum.
    factory = std::make_shared<test_support::FakeServiceFactory>();
    store(localSettings({"/photos/a"}, "/library"));
    Gate work;
    factory->local->scanGate = &work;
    factory->local->targetGate = &work;
    ASSERT_NO_FATAL_FAILURE(start());
    QPushButton* first =
        c.moveFirst ? page->moveToTargetButton() : page->refreshTargetIndexButton();
    QPushButton* second =
        c.moveSecond ? page->moveToTargetButton() : page->refreshTargetIndexButton();

    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(second->isEnabled());
    QTest::mouseClick(second, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_EQ(factory->local->scanCalls.size() + factory->local->targetScanCalls.size(), 1u);
    work.open();
    ASSERT_TRUE(until([&]() { return !state().busy(); }));
    // Counted again after the gate opens, so a second request that starts once the first ends also
    // fails here.
    EXPECT_EQ(factory->local->scanCalls.size() + factory->local->targetScanCalls.size(), 1u);
  }
}

}  // namespace
}  // namespace tavrine
