#include "velmarq/text/local_time_converter.h"

#include <climits>
#include <ctime>
#include <initializer_list>

namespace velmarq {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMicrosPerSecond = 1000000;
// A remembered offset answers for instants within a day of the centre it was found at...
constexpr int64_t kAnswerRadiusSeconds = kSecondsPerDay;
// ...and holds at each whole day up to three days from it. Zone offsets differ by at most about
// 26 hours, so a local time answered from a centre has no second instant elsewhere.
constexpr int64_t kCheckedDays = 3;
// The largest difference between a local time and its instant that is looked for.
constexpr int64_t kMaxOffsetSeconds = 26 * 3600;
// Calendar arithmetic is taken over only for years 1 to 9999; other times go to the C library.
constexpr int64_t kFirstConvertedSecond = -62135596800;   // 0001-01-01T00:00:00
constexpr int64_t kEndOfConvertedSeconds = 253402300800;  // 10000-01-01T00:00:00
// Bounds the memory of a converter fed dates from all over the calendar.
constexpr size_t kMaxRememberedCentres = 4096;

// Fields that the C library's calendar arithmetic takes (DateTime::local refuses others).
bool fitsTmFields(std::initializer_list<int64_t> fields) {
  for (const int64_t field : fields) {
    if (field < -(INT_MAX / 2) || field > INT_MAX / 2)
      return false;
  }
  return true;
}

bool isConvertedRange(int64_t seconds) {
  return seconds >= kFirstConvertedSecond && seconds < kEndOfConvertedSeconds;
}

// The local zone's offset east of UTC at `seconds`, from the C library.
std::optional<int64_t> zoneOffsetAt(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr)
    return std::nullopt;
  return tm.tm_gmtoff;
}

// The calendar fields of a time given as seconds read as UTC.
DateTime::CalendarFields wallFields(int64_t wallSeconds) {
  return DateTime::fromMicrosecondsSinceEpoch(wallSeconds * kMicrosPerSecond, /*isUtc=*/true)
      .calendarFields();
}

}  // namespace

std::optional<DateTime> LocalTimeConverter::local(int64_t year, int64_t month, int64_t day,
                                                  int64_t hour, int64_t minute, int64_t second) {
  if (!fitsTmFields({year - 1900, month, day, hour, minute, second}))
    return DateTime::local(year, month, day, hour, minute, second);
  if (const std::optional<DateTime> wall = DateTime::utc(year, month, day, hour, minute, second)) {
    const int64_t wallSeconds = wall->secondsSinceEpoch();
    if (isConvertedRange(wallSeconds)) {
      if (const std::optional<int64_t> offset = offsetForWallTime(wallSeconds)) {
        return DateTime::fromMicrosecondsSinceEpoch((wallSeconds - *offset) * kMicrosPerSecond,
                                                    /*isUtc=*/false);
      }
    }
  }
  return DateTime::local(year, month, day, hour, minute, second);
}

DateTime::CalendarFields LocalTimeConverter::calendarFields(const DateTime& date) {
  if (date.isUtc())
    return date.calendarFields();
  const int64_t seconds = date.secondsSinceEpoch();
  if (isConvertedRange(seconds)) {
    if (const std::optional<int64_t> offset = offsetForInstant(seconds))
      return wallFields(seconds + *offset);
  }
  return date.calendarFields();
}

std::optional<int64_t> LocalTimeConverter::offsetForInstant(int64_t seconds) {
  const auto near = offsetByCentre_.lower_bound(seconds - kAnswerRadiusSeconds);
  if (near != offsetByCentre_.end() && near->first <= seconds + kAnswerRadiusSeconds)
    return near->second;
  return learnOffsetAround(seconds);
}

std::optional<int64_t> LocalTimeConverter::offsetForWallTime(int64_t wallSeconds) {
  if (const std::optional<int64_t> offset = rememberedOffsetForWallTime(wallSeconds))
    return offset;
  // The instant the wall time would have at the offset found there is where to look around.
  const std::optional<int64_t> guess = zoneOffsetAt(wallSeconds);
  if (!guess || !learnOffsetAround(wallSeconds - *guess))
    return std::nullopt;
  return rememberedOffsetForWallTime(wallSeconds);
}

std::optional<int64_t> LocalTimeConverter::rememberedOffsetForWallTime(int64_t wallSeconds) const {
  const int64_t reach = kAnswerRadiusSeconds + kMaxOffsetSeconds;
  for (auto it = offsetByCentre_.lower_bound(wallSeconds - reach);
       it != offsetByCentre_.end() && it->first <= wallSeconds + reach; ++it) {
    const int64_t instant = wallSeconds - it->second;
    if (instant >= it->first - kAnswerRadiusSeconds && instant <= it->first + kAnswerRadiusSeconds)
      return it->second;
  }
  return std::nullopt;
}

std::optional<int64_t> LocalTimeConverter::learnOffsetAround(int64_t seconds) {
  const std::optional<int64_t> offset = zoneOffsetAt(seconds);
  if (!offset)
    return std::nullopt;
  for (int64_t day = 1; day <= kCheckedDays; ++day) {
    for (const int64_t at : {seconds - day * kSecondsPerDay, seconds + day * kSecondsPerDay}) {
      if (zoneOffsetAt(at) != offset)
        return std::nullopt;
    }
  }
  if (offsetByCentre_.size() >= kMaxRememberedCentres)
    offsetByCentre_.clear();
  offsetByCentre_.emplace(seconds, *offset);
  return offset;
}

}  // namespace velmarq
