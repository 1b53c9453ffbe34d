#ifndef VELMARQ_TEXT_BYTE_FORMAT_H_
#define VELMARQ_TEXT_BYTE_FORMAT_H_

#include <cstdint>
#include <string>

namespace velmarq {

// A byte count as text in steps of 1024: whole numbers for "B", exactly one decimal for "KB",
// "MB", "GB" and "TB" (an exact half rounds away from zero). The unit is chosen before rounding,
// so a value just below the next step may read "1024.0 KB".
std::string formatBytes(int64_t bytes);

}  // namespace velmarq

#endif  // VELMARQ_TEXT_BYTE_FORMAT_H_
