#ifndef TAVRINE_TESTS_APP_SCREEN_ONE_SOURCE_SCREEN_H_
#define TAVRINE_TESTS_APP_SCREEN_ONE_SOURCE_SCREEN_H_

#include "support/inventory_page_harness.h"
#include "tavrine/screen/inventory_page_state.h"

namespace tavrine::test_support {

// Starts `h` with the one source /P/A and the target /T, in `mode`.
inline InventoryPageState& startScreen(InventoryPageHarness& h,
                                       ProcessingMode mode = ProcessingMode::local) {
  h.store(settingsWithWorkspace(mode, {"/P/A"}, "/T"));
  return h.start();
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SCREEN_ONE_SOURCE_SCREEN_H_
