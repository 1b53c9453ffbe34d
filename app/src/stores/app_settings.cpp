/*
 * Gives each processing mode its stored name. A value outside the two cases falls back to "local".
 */
#include "tavrine/stores/app_settings.h"

namespace tavrine {

std::string_view toName(ProcessingMode mode) {
  switch (mode) {
    case ProcessingMode::local:
      return "local";
    case ProcessingMode::remote:
      return "remote";
  }
  return "local";
}

}  // namespace tavrine
