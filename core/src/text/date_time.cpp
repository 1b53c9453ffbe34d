/*
 * Turns calendar fields and ISO-8601-style text into a count of microseconds since
 * 1970-01-01T00:00:00 UTC, flagged as UTC or local, and turns that count back into fields and
 * text. UTC dates are reckoned here in the proleptic Gregorian calendar through daysFromCivil and
 * civilFromDays, while local dates go through the C library's mktime and localtime_r. parse tries
 * six-, five- and then four-digit years. Text with a zone goes to utc with the offset folded into
 * the minutes, and text without one goes to local. Every field accessor recomputes all the
 * calendar fields from the stored count.
 */
#include "velmarq/text/date_time.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>

#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;
// Keeps every intermediate product far from overflow: about 290,000 years either way.
constexpr int64_t kMaxAbsMicroseconds = 8640000000000000000 / 1000 * 1000;

// Rounds toward negative infinity where C++ division truncates toward zero: floorDiv(-1, 1000) is
// -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

// Takes the sign of b: floorMod(-1, 1000000) is 999999, so a time just before the epoch still gets
// a non-negative sub-second part.
int64_t floorMod(int64_t a, int64_t b) {
  return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date; month 1..12.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March so that the leap day ends the year; January and February belong
  // to the previous year. For 2000-03-01, era 5, yoe 0 and doy 0 give 730485 - 719468 = 11017.
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // Months are numbered 0 (March) to 11 (February); (153 * index + 2) / 5 gives the days before
  // that month within the March-based year.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant makes 1970-01-01 come out as 0: y 1969, era 4, yoe 369 and doy 306 give doe
  // 135080, and 4 * 146097 + 135080 is 719468.
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Removes the extra leap days at the 4-, 100- and 400-year boundaries, so that yoe stays within
  // 0..399 even on the last day of an era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Index 10 and 11 are January and February of the following calendar year, which the next line
  // adds back.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

bool fitsRange(int64_t v, int64_t limit) {
  return v >= -limit && v <= limit;
}

// A small cursor over the text being parsed.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ == text_.size(); }
  bool accept(char c) {
    if (!atEnd() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Compares the remaining length first, so the loop never reads past the end of the text.
  bool peekDigits(size_t count) const {
    if (text_.size() - pos_ < count)
      return false;
    for (size_t i = 0; i < count; ++i) {
      if (!isAsciiDigit(text_[pos_ + i]))
        return false;
    }
    return true;
  }
  // Consumes nothing unless all `count` digits are present.
  std::optional<int64_t> digits(size_t count) {
    if (!peekDigits(count))
      return std::nullopt;
    int64_t value = 0;
    for (size_t i = 0; i < count; ++i)
      value = value * 10 + (text_[pos_++] - '0');
    return value;
  }
  size_t position() const { return pos_; }
  void reset(size_t pos) { pos_ = pos; }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

struct ParsedFields {
  int64_t year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, micros = 0;
  bool hasZone = false;
  int64_t offsetMinutes = 0;
};

// Everything after the year. Returns false when the rest of the text is not of the form.
bool parseAfterYear(Scanner& s, ParsedFields& f) {
  // Separators are optional, so "2024-05-06" and "20240506" are both read.
  s.accept('-');
  auto month = s.digits(2);
  if (!month)
    return false;
  s.accept('-');
  auto day = s.digits(2);
  if (!day)
    return false;
  f.month = *month;
  f.day = *day;
  if (s.atEnd())
    return true;
  if (!s.accept('T') && !s.accept(' '))
    return false;
  auto hour = s.digits(2);
  if (!hour)
    return false;
  f.hour = *hour;
  // Marks the position before an optional ':', so that a ':' without two digits after it is handed
  // back. "10:" then fails, because ':' is neither a zone nor an offset sign.
  size_t mark = s.position();
  s.accept(':');
  if (auto minute = s.digits(2)) {
    f.minute = *minute;
    mark = s.position();
    s.accept(':');
    if (auto second = s.digits(2)) {
      f.second = *second;
      mark = s.position();
      if (s.accept('.') || s.accept(',')) {
        if (!s.peekDigits(1))
          return false;
        int64_t micros = 0;
        int taken = 0;
        // Digits past the sixth are consumed and dropped, without rounding, and fewer digits are
        // scaled up: ".5" becomes 500000.
        while (s.peekDigits(1)) {
          int64_t digit = *s.digits(1);
          if (taken < 6) {
            micros = micros * 10 + digit;
            ++taken;
          }
        }
        while (taken < 6) {
          micros *= 10;
          ++taken;
        }
        f.micros = micros;
      }
    } else {
      s.reset(mark);
    }
  } else {
    s.reset(mark);
  }
  if (s.atEnd())
    return true;
  // A single space may come before the zone.
  s.accept(' ');
  if (s.accept('Z') || s.accept('z')) {
    f.hasZone = true;
    return s.atEnd();
  }
  int sign = 0;
  if (s.accept('+')) {
    sign = 1;
  } else if (s.accept('-')) {
    sign = -1;
  } else {
    return false;
  }
  // Offset hours need two digits; minutes are optional, with or without a colon: "+05", "+0530"
  // and "+05:30".
  auto offsetHours = s.digits(2);
  if (!offsetHours)
    return false;
  int64_t offsetMinutes = 0;
  size_t beforeMinutes = s.position();
  s.accept(':');
  if (auto m = s.digits(2)) {
    offsetMinutes = *m;
  } else {
    s.reset(beforeMinutes);
  }
  f.hasZone = true;
  // The sign covers the whole offset: "-05:30" gives -330.
  f.offsetMinutes = sign * (*offsetHours * 60 + offsetMinutes);
  return s.atEnd();
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc) {
  DateTime t;
  t.microseconds_ = microseconds;
  t.isUtc_ = isUtc;
  return t;
}

std::optional<DateTime> DateTime::utc(int64_t year, int64_t month, int64_t day, int64_t hour,
                                      int64_t minute, int64_t second, int64_t microsecond) {
  constexpr int64_t kLimit = int64_t{1} << 40;
  if (!fitsRange(year, 1000000) || !fitsRange(month, kLimit) || !fitsRange(day, kLimit) ||
      !fitsRange(hour, kLimit) || !fitsRange(minute, kLimit) || !fitsRange(second, kLimit) ||
      !fitsRange(microsecond, kLimit)) {
    return std::nullopt;
  }
  // Out-of-range months and days roll over instead of failing. Month 14 of 2023 becomes February
  // 2024, and day 0 is the last day of the previous month, because days are added to day 1.
  const int64_t y = year + floorDiv(month - 1, 12);
  const int64_t m = floorMod(month - 1, 12) + 1;
  const int64_t days = daysFromCivil(y, m, 1) + (day - 1);
  const int64_t seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  // The seconds are checked before the multiplication by a million, so the product and the bounded
  // microsecond cannot overflow; the final count is checked again.
  if (!fitsRange(seconds, kMaxAbsMicroseconds / kMicrosPerSecond - 1))
    return std::nullopt;
  const int64_t micros = seconds * kMicrosPerSecond + microsecond;
  if (!fitsRange(micros, kMaxAbsMicroseconds))
    return std::nullopt;
  return fromMicrosecondsSinceEpoch(micros, true);
}

std::optional<DateTime> DateTime::local(int64_t year, int64_t month, int64_t day, int64_t hour,
                                        int64_t minute, int64_t second, int64_t microsecond) {
  // The bounds keep every field within the int members of std::tm; mktime then normalises
  // out-of-range fields.
  if (!fitsRange(year - 1900, INT_MAX / 2) || !fitsRange(month, INT_MAX / 2) ||
      !fitsRange(day, INT_MAX / 2) || !fitsRange(hour, INT_MAX / 2) ||
      !fitsRange(minute, INT_MAX / 2) || !fitsRange(second, INT_MAX / 2) ||
      !fitsRange(microsecond, int64_t{1} << 40)) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = static_cast<int>(month - 1);
  tm.tm_mday = static_cast<int>(day);
  tm.tm_hour = static_cast<int>(hour);
  tm.tm_min = static_cast<int>(minute);
  tm.tm_sec = static_cast<int>(second);
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // mktime sets it on success; -1 after the call means it failed
  const std::time_t seconds = std::mktime(&tm);
  // A result of -1 is also a real instant, one second before the epoch, so only an untouched
  // tm_wday marks a failure.
  if (seconds == static_cast<std::time_t>(-1) && tm.tm_wday == -1)
    return std::nullopt;
  if (!fitsRange(seconds, kMaxAbsMicroseconds / kMicrosPerSecond - 1))
    return std::nullopt;
  const int64_t micros = static_cast<int64_t>(seconds) * kMicrosPerSecond + microsecond;
  if (!fitsRange(micros, kMaxAbsMicroseconds))
    return std::nullopt;
  return fromMicrosecondsSinceEpoch(micros, false);
}

DateTime DateTime::nowUtc() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return fromMicrosecondsSinceEpoch(
      std::chrono::duration_cast<std::chrono::microseconds>(now).count(), true);
}

DateTime DateTime::nowLocal() {
  return nowUtc().toLocal();
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
  // Each year width starts over on a fresh scanner. For "20240506", six digits leave the day short
  // and five digits read month 50 with one digit left, so only four digits succeed.
  for (size_t yearDigits = 6; yearDigits >= 4; --yearDigits) {
    Scanner s(text);
    int sign = 1;
    if (s.accept('-')) {
      sign = -1;
    } else {
      s.accept('+');
    }
    auto year = s.digits(yearDigits);
    if (!year)
      continue;
    ParsedFields f;
    f.year = sign * *year;
    if (!parseAfterYear(s, f))
      continue;
    if (f.hasZone) {
      // The offset is subtracted from the minutes and utc normalises them: 10:00+02:00 becomes
      // minute -120, that is 08:00 UTC.
      return utc(f.year, f.month, f.day, f.hour, f.minute - f.offsetMinutes, f.second, f.micros);
    }
    return local(f.year, f.month, f.day, f.hour, f.minute, f.second, f.micros);
  }
  return std::nullopt;
}

int64_t DateTime::millisecondsSinceEpoch() const {
  // Rounds down, so -1 µs is -1 ms.
  return floorDiv(microseconds_, 1000);
}

int64_t DateTime::secondsSinceEpoch() const {
  return floorDiv(microseconds_, kMicrosPerSecond);
}

DateTime::CalendarFields DateTime::calendarFields() const {
  const int64_t seconds = secondsSinceEpoch();
  CalendarFields f{};
  if (isUtc_) {
    // floorDiv keeps secondOfDay within 0..86399 for times before the epoch.
    const int64_t days = floorDiv(seconds, kSecondsPerDay);
    const int64_t secondOfDay = seconds - days * kSecondsPerDay;
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secondOfDay / 3600);
    f.minute = static_cast<int>(secondOfDay / 60 % 60);
    f.second = static_cast<int>(secondOfDay % 60);
    return f;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  f.year = int64_t{tm.tm_year} + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  f.second = tm.tm_sec;
  return f;
}

// Each accessor recomputes every field; a caller that needs several should call calendarFields
// once.
int64_t DateTime::year() const {
  return calendarFields().year;
}
int DateTime::month() const {
  return calendarFields().month;
}
int DateTime::day() const {
  return calendarFields().day;
}
int DateTime::hour() const {
  return calendarFields().hour;
}
int DateTime::minute() const {
  return calendarFields().minute;
}
int DateTime::second() const {
  return calendarFields().second;
}
int DateTime::millisecond() const {
  return static_cast<int>(floorMod(microseconds_, kMicrosPerSecond) / 1000);
}
// This is the part below the millisecond, 0..999: a count of 1234567 gives millisecond 234 and
// microsecond 567.
int DateTime::microsecond() const {
  return static_cast<int>(floorMod(microseconds_, 1000));
}

std::string DateTime::toIso8601String() const {
  const CalendarFields f = calendarFields();
  char year[32];
  // Years 0..9999 get four digits and -9999..-1 get "-" plus four; any other year gets a sign and
  // at least six digits, the form that parse reads first.
  if (f.year >= 0 && f.year <= 9999) {
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(f.year));
  } else if (f.year < 0 && f.year >= -9999) {
    std::snprintf(year, sizeof year, "-%04lld", static_cast<long long>(-f.year));
  } else {
    std::snprintf(year, sizeof year, "%c%06lld", f.year < 0 ? '-' : '+',
                  static_cast<long long>(f.year < 0 ? -f.year : f.year));
  }
  char text[96];
  std::snprintf(text, sizeof text, "%s-%02d-%02dT%02d:%02d:%02d.%03d", year, f.month, f.day, f.hour,
                f.minute, f.second, millisecond());
  std::string result = text;
  // The microsecond digits appear only when non-zero, giving ".234" or ".234567".
  if (microsecond() != 0) {
    std::snprintf(text, sizeof text, "%03d", microsecond());
    result += text;
  }
  // A local time carries no offset, so parse reads this text back as local.
  if (isUtc_)
    result += 'Z';
  return result;
}

}  // namespace velmarq
