/*
 * Maps the settings enums to and from their stored names, turns a capture date into the three
 * nested folder names of a target date format, and sums the bytes reclaimable from duplicate
 * groups. Names are found by using the enum's numeric value as an index into a fixed array, so
 * each array must list its names in the enum's declaration order.
 */
#include "velmarq/base/models.h"

#include <charconv>

namespace velmarq {

namespace {

// Linear search. An absent or unknown name falls back to enum value 0, the array's first name:
// "eventFolders" gives 2, while "foo" gives captureDate.
template <typename Enum, size_t N>
Enum fromNameIn(const std::array<std::string_view, N>& names,
                std::optional<std::string_view> name) {
  if (name) {
    for (size_t i = 0; i < N; ++i) {
      if (names[i] == *name)
        return static_cast<Enum>(i);
    }
  }
  return static_cast<Enum>(0);
}

constexpr std::array<std::string_view, 3> kOrganizationModeNames = {
    "captureDate", "preserveFolderStructure", "eventFolders"};
constexpr std::array<std::string_view, 2> kParentFolderDateModeNames = {"keepExisting",
                                                                        "replaceWithCaptureDate"};
constexpr std::array<std::string_view, 6> kDateFolderFormatNames = {
    "yearMonthDay",        "yearDayMonth",      "compactYearMonthDay",
    "compactYearDayMonth", "slashYearMonthDay", "slashYearDayMonth"};

// The value's decimal digits, at least `width` of them with leading zeros, after a "-" when it is
// negative. Written by hand rather than with snprintf: date folders are named for every file of a
// plan.
std::string padded(int64_t value, int width) {
  char digits[24];
  // The negation is done in uint64_t, so the magnitude of INT64_MIN (9223372036854775808) still
  // fits. The 24-char buffer holds the 20 digits of any uint64_t.
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const size_t count =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  std::string text;
  if (value < 0)
    text += '-';
  // Width counts digits only, never the sign, and nothing is cut: padded(7, 2) is "07", padded(-5,
  // 4) is "-0005", and padded(12345, 4) is "12345".
  if (count < static_cast<size_t>(width))
    text.append(static_cast<size_t>(width) - count, '0');
  text.append(digits, count);
  return text;
}

}  // namespace

// REQUIRES: a declared enumerator; the index is not checked against the array.
std::string_view toName(SourceOrganizationMode value) {
  return kOrganizationModeNames[static_cast<size_t>(value)];
}
std::string_view toName(ParentFolderDateMode value) {
  return kParentFolderDateModeNames[static_cast<size_t>(value)];
}
std::string_view toName(TargetDateFolderFormat value) {
  return kDateFolderFormatNames[static_cast<size_t>(value)];
}

SourceOrganizationMode sourceOrganizationModeFromName(std::optional<std::string_view> name) {
  return fromNameIn<SourceOrganizationMode>(kOrganizationModeNames, name);
}

ParentFolderDateMode parentFolderDateModeFromName(std::optional<std::string_view> name) {
  return fromNameIn<ParentFolderDateMode>(kParentFolderDateModeNames, name);
}

TargetDateFolderFormat targetDateFolderFormatFromName(std::optional<std::string_view> name) {
  // Extra names are accepted before the regular lookup: two map to yearMonthDay and one to
  // yearDayMonth. An empty optional equals none of them and falls through to the default.
  if (name == "yearYearMonthYearMonthDay" || name == "yearMonthDayFolders") {
    return TargetDateFolderFormat::yearMonthDay;
  }
  if (name == "yearDayMonthFolders")
    return TargetDateFolderFormat::yearDayMonth;
  return fromNameIn<TargetDateFolderFormat>(kDateFolderFormatNames, name);
}

// Worked example for 2024-03-09: yearMonthDay gives {"2024", "2024-03", "2024-03-09"},
// yearDayMonth gives "2024-09-03" as the third, and compactYearMonthDay gives {"2024", "202403",
// "20240309"}. Each slash format yields the same names as its compact one.
std::array<std::string, 3> foldersFor(TargetDateFolderFormat format, const DateTime& date) {
  const DateTime::CalendarFields fields = date.calendarFields();
  const std::string y = padded(fields.year, 4);
  const std::string m = padded(fields.month, 2);
  const std::string d = padded(fields.day, 2);
  switch (format) {
    case TargetDateFolderFormat::yearMonthDay:
      return {y, y + "-" + m, y + "-" + m + "-" + d};
    case TargetDateFolderFormat::yearDayMonth:
      return {y, y + "-" + m, y + "-" + d + "-" + m};
    case TargetDateFolderFormat::compactYearMonthDay:
    case TargetDateFolderFormat::slashYearMonthDay:
      return {y, y + m, y + m + d};
    case TargetDateFolderFormat::compactYearDayMonth:
    case TargetDateFolderFormat::slashYearDayMonth:
      return {y, y + m, y + d + m};
  }
  // Reached only for a value outside the declared enumerators.
  return {y, y + "-" + m, y + "-" + m + "-" + d};
}

std::string_view hierarchyDisplayName(TargetDateFolderFormat format) {
  switch (format) {
    case TargetDateFolderFormat::yearMonthDay:
      return "YYYY/YYYY-MM/YYYY-MM-DD";
    case TargetDateFolderFormat::yearDayMonth:
      return "YYYY/YYYY-MM/YYYY-DD-MM";
    case TargetDateFolderFormat::compactYearMonthDay:
    case TargetDateFolderFormat::slashYearMonthDay:
      return "YYYY/YYYYMM/YYYYMMDD";
    case TargetDateFolderFormat::compactYearDayMonth:
    case TargetDateFolderFormat::slashYearDayMonth:
      return "YYYY/YYYYMM/YYYYDDMM";
  }
  return "YYYY/YYYY-MM/YYYY-MM-DD";
}

std::string PhotoSource::name() const {
  // The text after the last "/", or the whole path when it has none; a path ending in "/" gives
  // "".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

PhotoSource PhotoSource::copyWith(
    std::optional<bool> newDeleteEmptyDirectories,
    std::optional<SourceOrganizationMode> newOrganizationMode,
    std::optional<ParentFolderDateMode> newParentFolderDateMode) const {
  // Each empty optional keeps the copied field's current value.
  PhotoSource copy = *this;
  if (newDeleteEmptyDirectories)
    copy.deleteEmptyDirectories = *newDeleteEmptyDirectories;
  if (newOrganizationMode)
    copy.organizationMode = *newOrganizationMode;
  if (newParentFolderDateMode)
    copy.parentFolderDateMode = *newParentFolderDateMode;
  return copy;
}

int64_t DuplicateGroup::reclaimableBytes() const {
  // The empty case also keeps files.size() - 1 from wrapping.
  if (files.empty())
    return 0;
  // Every file but one is reclaimable, each counted at the first file's size: three files of 1000
  // bytes give 2000.
  return files.front().sizeBytes * static_cast<int64_t>(files.size() - 1);
}

int64_t ScanResult::reclaimableBytes() const {
  int64_t total = 0;
  for (const DuplicateGroup& group : duplicateGroups)
    total += group.reclaimableBytes();
  return total;
}

}  // namespace velmarq
