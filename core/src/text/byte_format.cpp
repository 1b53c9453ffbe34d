#include "velmarq/text/byte_format.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace velmarq {

std::string formatBytes(int64_t bytes) {
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[64];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f %s", std::round(value), kUnits[unit]);
  } else {
    // printf rounds an exact half to even; the text must round it away from zero.
    std::snprintf(text, sizeof text, "%.1f %s", std::round(value * 10) / 10, kUnits[unit]);
  }
  return text;
}

}  // namespace velmarq
