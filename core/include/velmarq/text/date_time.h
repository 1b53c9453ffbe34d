#ifndef VELMARQ_TEXT_DATE_TIME_H_
#define VELMARQ_TEXT_DATE_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmarq {

// A point in time with microsecond resolution that also records whether it is read as UTC or as
// local time. Calendar fields are always those of its own zone: UTC for a UTC time, the process's
// local zone (TZ) otherwise.
class DateTime {
 public:
  // The Unix epoch, as a UTC time.
  DateTime() = default;

  static DateTime fromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc);

  // Builds a time from calendar fields. Out-of-range values roll over as calendar arithmetic does
  // (month 13 is January of the next year, day 0 the last day of the month before). Returns none
  // when the result cannot be represented.
  static std::optional<DateTime> utc(int64_t year, int64_t month, int64_t day, int64_t hour = 0,
                                     int64_t minute = 0, int64_t second = 0,
                                     int64_t microsecond = 0);
  static std::optional<DateTime> local(int64_t year, int64_t month, int64_t day, int64_t hour = 0,
                                       int64_t minute = 0, int64_t second = 0,
                                       int64_t microsecond = 0);

  static DateTime nowUtc();
  static DateTime nowLocal();

  // Parses the ISO 8601 subset used by the index cache and the agent: a year of four to six
  // digits (optionally signed), month and day (each optionally preceded by "-"), then optionally
  // "T" or a blank and a time "HH[[:]MM[[:]SS[(.|,)fraction]]]", optionally ending in
  // " Z"/"z" or a "+HH[[:]MM]"/"-HH[[:]MM]" offset. A value with a zone part is a UTC time,
  // one without is a local time. Fractions beyond microseconds are cut off. Returns none for
  // any other text.
  static std::optional<DateTime> parse(std::string_view text);

  int64_t microsecondsSinceEpoch() const { return microseconds_; }
  // Whole milliseconds, rounded towards negative infinity.
  int64_t millisecondsSinceEpoch() const;
  // Whole seconds, rounded towards negative infinity.
  int64_t secondsSinceEpoch() const;
  bool isUtc() const { return isUtc_; }

  DateTime toUtc() const { return fromMicrosecondsSinceEpoch(microseconds_, true); }
  DateTime toLocal() const { return fromMicrosecondsSinceEpoch(microseconds_, false); }

  // The calendar fields of the time's own zone.
  struct CalendarFields {
    int64_t year;
    int month, day, hour, minute, second;
  };
  // All calendar fields at once: for a local time one conversion through the zone rules rather
  // than one per field.
  CalendarFields calendarFields() const;

  int64_t year() const;
  int month() const;   // 1 to 12
  int day() const;     // 1 to 31
  int hour() const;    // 0 to 23
  int minute() const;  // 0 to 59
  int second() const;  // 0 to 59
  int millisecond() const;
  int microsecond() const;  // 0 to 999, within the millisecond

  // "YYYY-MM-DDTHH:MM:SS.mmm" followed by three more digits of microseconds only when they are
  // not zero, and "Z" for a UTC time. Years outside 0..9999 are written with a sign and six
  // digits.
  std::string toIso8601String() const;

  // Equal when both the instant and the zone flag are equal.
  bool operator==(const DateTime& other) const = default;

 private:
  int64_t microseconds_ = 0;
  bool isUtc_ = true;
};

}  // namespace velmarq

#endif  // VELMARQ_TEXT_DATE_TIME_H_
