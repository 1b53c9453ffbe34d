/*
 * Tests OpenDialog, which counts a dialog open on the screen requests for as long as it lives.
 * close marks it closed once, destruction without close also closes it, and once its caller
 * QObject is gone, the count is left untouched.
 */
#include "tavrine/screen/open_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/screen_requests_fixture.h"

namespace tavrine {
namespace {

using OpenDialogTest = test_support::ScreenRequestsFixture;

TEST_F(OpenDialogTest, ADialogIsCountedOpenUntilItClosesOnce) {
  QObject caller;
  OpenDialog first(*requests, &caller);
  {
    OpenDialog second(*requests, &caller);
    // The repeated close has no effect, so the first dialog still keeps the count open.
    second.close();
    second.close();
    EXPECT_TRUE(requests->dialogOpen());
  }
  EXPECT_TRUE(requests->dialogOpen());
  first.close();
  EXPECT_FALSE(requests->dialogOpen());
}

TEST_F(OpenDialogTest, ADialogWhoseWaitEndsWithoutAnAnswerIsCountedClosed) {
  QObject caller;
  {
    OpenDialog dialog(*requests, &caller);
    EXPECT_TRUE(requests->dialogOpen());
  }
  EXPECT_FALSE(requests->dialogOpen());
}

TEST_F(OpenDialogTest, OnceItsCallerIsGoneTheCountIsNotTouched) {
  auto caller = std::make_unique<QObject>();
  {
    OpenDialog dialog(*requests, caller.get());
    caller.reset();
  }
  EXPECT_TRUE(requests->dialogOpen());
}

}  // namespace
}  // namespace tavrine
