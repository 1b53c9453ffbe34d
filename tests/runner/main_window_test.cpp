#include <gtest/gtest.h>

#include "main_window.h"

namespace tavrine {
namespace {

TEST(MainWindowTest, IsTitledTavrineWithTheMinimumSize) {
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavrine"));
  EXPECT_EQ(window.minimumSize(), QSize(900, 650));
  EXPECT_NE(window.centralWidget(), nullptr);
}

}  // namespace
}  // namespace tavrine
