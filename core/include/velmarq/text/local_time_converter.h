#ifndef VELMARQ_TEXT_LOCAL_TIME_CONVERTER_H_
#define VELMARQ_TEXT_LOCAL_TIME_CONVERTER_H_

#include <cstdint>
#include <map>
#include <optional>

#include "velmarq/text/date_time.h"

namespace velmarq {

// Converts between local calendar times and instants with the same answers as DateTime::local and
// DateTime::calendarFields, for one thread that converts many times (a scan dates every file).
// It remembers the zone's offset around the instants it has met, so that most conversions are
// plain arithmetic: the C library sets up its zone rules again and takes a process-wide lock for
// every conversion, which serialises threads that date files at once.
//
// An offset is remembered for the two days around an instant when the zone's offset is the same
// at that instant and at each whole day up to three days on either side of it. Offsets differ by
// less than two days, so a local time answered from there exists exactly once; times near a
// change of offset (skipped or repeated local times) are left to the C library. The zone (TZ) must
// not change while the converter is in use.
class LocalTimeConverter {
 public:
  LocalTimeConverter() = default;
  LocalTimeConverter(const LocalTimeConverter&) = delete;
  LocalTimeConverter& operator=(const LocalTimeConverter&) = delete;

  // As DateTime::local.
  std::optional<DateTime> local(int64_t year, int64_t month, int64_t day, int64_t hour = 0,
                                int64_t minute = 0, int64_t second = 0);

  // As date.calendarFields().
  DateTime::CalendarFields calendarFields(const DateTime& date);

 private:
  std::optional<int64_t> offsetForInstant(int64_t seconds);
  std::optional<int64_t> offsetForWallTime(int64_t wallSeconds);
  std::optional<int64_t> rememberedOffsetForWallTime(int64_t wallSeconds) const;
  std::optional<int64_t> learnOffsetAround(int64_t seconds);

  // Instants (seconds since the epoch) whose surroundings were found free of offset changes, and
  // the offset there (seconds east of UTC).
  std::map<int64_t, int64_t> offsetByCentre_;
};

}  // namespace velmarq

#endif  // VELMARQ_TEXT_LOCAL_TIME_CONVERTER_H_
