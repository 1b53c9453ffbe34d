#include "velmarq/plan/event_folders.h"

#include "velmarq/base/errors.h"
#include "velmarq/plan/library_names.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

// Folder names are matched with small hand-written matchers instead of a regular-expression
// engine. Each matcher gives the answer of the regular expression written above it, read with
// ECMAScript rules: \d is an ASCII digit, \s a Unicode space or line terminator, "." any character
// but a line terminator, "$" the end of the text. Names are UTF-8 and are read character by
// character; a byte that does not start a valid UTF-8 sequence counts as one character that is
// neither a space nor a line terminator.

bool isLineTerminator(uint32_t c) {
  return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029;
}

// \d{count} at `pos`.
bool digitsAt(std::string_view text, size_t pos, size_t count) {
  if (pos + count > text.size())
    return false;
  for (size_t i = pos; i < pos + count; ++i) {
    if (!isAsciiDigit(text[i]))
      return false;
  }
  return true;
}

bool charAt(std::string_view text, size_t pos, char c) {
  return pos < text.size() && text[pos] == c;
}

int64_t numberAt(std::string_view text, size_t pos, size_t count) {
  int64_t value = 0;
  for (size_t i = pos; i < pos + count; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

// (.*)$ from `pos`: no line terminator up to the end.
bool restReachesEnd(std::string_view text, size_t pos) {
  while (pos < text.size()) {
    const Utf8Char c = decodeUtf8At(text, pos);
    if (isLineTerminator(c.codePoint))
      return false;
    pos += c.length;
  }
  return true;
}

// ^(?:-|\s).+
bool matchesEventNameRest(std::string_view rest) {
  if (rest.empty())
    return false;
  const Utf8Char first = decodeUtf8At(rest, 0);
  if (first.codePoint != '-' && !isEcmaScriptWhiteSpace(first.codePoint))
    return false;
  if (first.length >= rest.size())
    return false;
  return !isLineTerminator(decodeUtf8At(rest, first.length).codePoint);
}

// [-\s] at `pos`.
bool hyphenOrSpaceAt(std::string_view text, size_t pos) {
  if (pos >= text.size())
    return false;
  const uint32_t c = decodeUtf8At(text, pos).codePoint;
  return c == '-' || isEcmaScriptWhiteSpace(c);
}

// [-_\s] at `pos`: the length of that character, 0 when there is none.
size_t separatorLengthAt(std::string_view text, size_t pos) {
  if (pos >= text.size())
    return 0;
  const Utf8Char c = decodeUtf8At(text, pos);
  return (c.codePoint == '-' || c.codePoint == '_' || isEcmaScriptWhiteSpace(c.codePoint))
             ? c.length
             : 0;
}

// The end of a greedy [-_\s]* run starting at `pos`.
size_t skipSeparators(std::string_view text, size_t pos) {
  while (size_t length = separatorLengthAt(text, pos))
    pos += length;
  return pos;
}

// \d{4}-\d{2}-\d{2} at the start.
bool startsWithHyphenatedDay(std::string_view text) {
  return digitsAt(text, 0, 4) && charAt(text, 4, '-') && digitsAt(text, 5, 2) &&
         charAt(text, 7, '-') && digitsAt(text, 8, 2);
}

// \d{4}-\d{2} at the start.
bool startsWithHyphenatedMonth(std::string_view text) {
  return digitsAt(text, 0, 4) && charAt(text, 4, '-') && digitsAt(text, 5, 2);
}

// The length of the match of one strip pattern at the start of `name`, or none:
//   0: ^\d{4}-\d{2}-\d{2}(?:[-_\s]+)?
//   1: ^\d{8}(?:[-_\s]+)?
//   2: ^\d{4}-\d{2}(?:[-_\s]+)?
//   3: ^\d{4}(?:[-_\s]+)
std::optional<size_t> stripPatternMatch(int pattern, std::string_view name) {
  switch (pattern) {
    case 0:
      if (!startsWithHyphenatedDay(name))
        return std::nullopt;
      return skipSeparators(name, 10);
    case 1:
      if (!digitsAt(name, 0, 8))
        return std::nullopt;
      return skipSeparators(name, 8);
    case 2:
      if (!startsWithHyphenatedMonth(name))
        return std::nullopt;
      return skipSeparators(name, 7);
    default: {
      if (!digitsAt(name, 0, 4))
        return std::nullopt;
      const size_t end = skipSeparators(name, 4);
      if (end == 4)
        return std::nullopt;
      return end;
    }
  }
}

// ^(\d{4}-\d{2}-\d{2}|\d{8}|\d{4}-\d{2}|\d{4})(?=[-_\s])
// The alternatives are tried in order; one whose lookahead fails gives way to the next. The
// result is the length of the first group.
std::optional<size_t> replaceableDatePrefixLength(std::string_view name) {
  const auto followedBySeparator = [&](size_t length) {
    return separatorLengthAt(name, length) > 0;
  };
  if (startsWithHyphenatedDay(name) && followedBySeparator(10))
    return 10;
  if (digitsAt(name, 0, 8) && followedBySeparator(8))
    return 8;
  if (startsWithHyphenatedMonth(name) && followedBySeparator(7))
    return 7;
  if (digitsAt(name, 0, 4) && followedBySeparator(4))
    return 4;
  return std::nullopt;
}

bool isLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t daysInMonth(int64_t year, int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year))
    return 29;
  return kDays[month - 1];
}

std::string joinFolders(const std::vector<std::string>& names) {
  std::vector<std::string_view> parts(names.begin(), names.end());
  return posix_path::join(parts);
}

// The event reading of a name whose date part matched one of the event name patterns.
std::optional<DatedEventFolder> eventReading(std::string_view rest, int64_t year, int64_t month,
                                             int64_t day, int precision, int64_t currentYear) {
  if (!matchesEventNameRest(rest))
    return std::nullopt;
  const std::optional<DateTime> date = validEventDate(year, month, day, currentYear);
  if (!date)
    return std::nullopt;
  const std::array<std::string, 3> folders =
      foldersFor(TargetDateFolderFormat::yearMonthDay, *date);
  std::string parent = folders[0];
  if (precision >= 2)
    parent += "/" + folders[1];
  return DatedEventFolder{parent, precision};
}

}  // namespace

std::string captureDateFolder(const std::optional<DateTime>& captureDate,
                              TargetDateFolderFormat format) {
  if (!captureDate)
    return std::string(kUnknownFolder);
  const std::array<std::string, 3> folders = foldersFor(format, *captureDate);
  return joinFolders({folders.begin(), folders.end()});
}

void checkFileInsideSource(const MediaFile& file, std::string_view sourcePath) {
  if (!posix_path::isWithin(sourcePath, file.path)) {
    throw StateError("The file " + file.path + " does not lie inside its source folder " +
                     std::string(sourcePath) + ".");
  }
}

std::string relativeSourceFolder(const MediaFile& file, std::string_view sourcePath) {
  checkFileInsideSource(file, sourcePath);
  std::string relative = posix_path::relative(posix_path::dirname(file.path), sourcePath).value();
  if (relative == ".")
    relative.clear();
  return relative;
}

std::optional<std::string> sourceOrganizationFolder(const MediaFile& file,
                                                    std::string_view sourcePath,
                                                    int64_t currentYear) {
  const std::string relative = relativeSourceFolder(file, sourcePath);
  const std::vector<std::string> segments =
      relative.empty() ? std::vector<std::string>{} : posix_path::split(relative);

  // The source folder's own name is tried first, then the folders below it from the top down.
  std::string eventName = posix_path::basename(sourcePath);
  std::optional<DatedEventFolder> event = datedEventFolder(eventName, currentYear);
  size_t restStart = 0;
  for (size_t i = 0; !event && i < segments.size(); ++i) {
    event = datedEventFolder(segments[i], currentYear);
    if (event) {
      eventName = segments[i];
      restStart = i + 1;
    }
  }
  if (!event)
    return std::nullopt;

  const std::vector<std::string> rest(segments.begin() + restStart, segments.end());
  bool restHoldsEvent = false;
  for (const std::string& name : rest) {
    if (datedEventFolder(name, currentYear))
      restHoldsEvent = true;
  }

  std::vector<std::string> parts{event->eventParentPath, eventName};
  if (!restHoldsEvent) {
    for (std::string& name : remainingCaptureDateFolders(event->precision, file.captureDate)) {
      parts.push_back(std::move(name));
    }
  }
  parts.insert(parts.end(), rest.begin(), rest.end());
  return joinFolders(parts);
}

std::optional<DatedEventFolder> datedEventFolder(std::string_view name, int64_t currentYear) {
  // ^(\d{4})-(\d{2})-(\d{2})(.*)$
  if (startsWithHyphenatedDay(name) && restReachesEnd(name, 10)) {
    return eventReading(name.substr(10), numberAt(name, 0, 4), numberAt(name, 5, 2),
                        numberAt(name, 8, 2), 3, currentYear);
  }
  // ^(\d{4})-(\d{2})(.*)$
  if (startsWithHyphenatedMonth(name) && restReachesEnd(name, 7)) {
    return eventReading(name.substr(7), numberAt(name, 0, 4), numberAt(name, 5, 2), 1, 2,
                        currentYear);
  }
  // ^(\d{4})(.*)$
  if (digitsAt(name, 0, 4) && restReachesEnd(name, 4)) {
    return eventReading(name.substr(4), numberAt(name, 0, 4), 1, 1, 1, currentYear);
  }
  return std::nullopt;
}

std::optional<DateTime> validEventDate(int64_t year, int64_t month, int64_t day,
                                       int64_t currentYear) {
  if (year < 1970 || year > currentYear + 2)
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    return std::nullopt;
  // A day whose local midnight never happened (the zone moved its clocks past it, or skipped the
  // day) builds as another time, maybe of the day before and so of another year: refused. The
  // time of day is compared too, since whether mktime moves such a time forwards or backwards
  // depends on the calls before.
  const std::optional<DateTime> date = DateTime::local(year, month, day);
  if (!date)
    return std::nullopt;
  const DateTime::CalendarFields read = date->calendarFields();
  if (read.year != year || read.month != month || read.day != day || read.hour != 0 ||
      read.minute != 0 || read.second != 0) {
    return std::nullopt;
  }
  return date;
}

std::vector<std::string> remainingCaptureDateFolders(int precision,
                                                     const std::optional<DateTime>& captureDate) {
  if (precision >= 3)
    return {};
  if (!captureDate)
    return {std::string(kUnknownFolder)};
  const std::array<std::string, 3> folders =
      foldersFor(TargetDateFolderFormat::yearMonthDay, *captureDate);
  if (precision == 2)
    return {folders[2]};
  return {folders[1], folders[2]};
}

std::string eventFolder(const MediaFile& file, const PhotoSource& source,
                        TargetDateFolderFormat format) {
  const std::string relative = relativeSourceFolder(file, source.path);
  if (!file.captureDate)
    return posix_path::join(kUnknownFolder, relative);
  if (relative.empty())
    return captureDateFolder(file.captureDate, format);

  const std::array<std::string, 3> dateFolders = foldersFor(format, *file.captureDate);
  const std::string& yearText = dateFolders[0];
  const std::string& dayFolder = dateFolders[2];

  std::vector<std::string> kept;
  for (std::string& segment : posix_path::split(relative)) {
    if (!isYearOnlyFolder(segment))
      kept.push_back(std::move(segment));
  }
  if (kept.empty())
    return captureDateFolder(file.captureDate, format);

  const bool keepExisting = source.parentFolderDateMode == ParentFolderDateMode::keepExisting;
  std::vector<std::string> output{yearText};
  for (size_t i = 0; i < kept.size(); ++i) {
    const std::string& segment = kept[i];
    const bool datePrefixed = isDatePrefixedFolder(segment);
    if (i + 1 == kept.size()) {
      if (datePrefixed && keepExisting) {
        output.push_back(segment);
      } else {
        const std::string name = withoutDatePrefix(segment);
        output.push_back(name.empty() ? dayFolder : dayFolder + " " + name);
      }
    } else if (!datePrefixed) {
      output.push_back(yearText + " " + segment);
    } else if (keepExisting) {
      output.push_back(segment);
    } else {
      output.push_back(replaceDatePrefix(segment, *file.captureDate, format));
    }
  }
  return joinFolders(output);
}

// ^\d{4}$
bool isYearOnlyFolder(std::string_view name) {
  return name.size() == 4 && digitsAt(name, 0, 4);
}

// ^(?:\d{8}|\d{4}(?=[-\s]))
bool isDatePrefixedFolder(std::string_view name) {
  return digitsAt(name, 0, 8) || (digitsAt(name, 0, 4) && hyphenOrSpaceAt(name, 4));
}

std::string withoutDatePrefix(std::string_view name) {
  for (int pattern = 0; pattern < 4; ++pattern) {
    const size_t matched = stripPatternMatch(pattern, name).value_or(0);
    std::string left(trimWhiteSpace(name.substr(matched)));
    if (left != name)
      return left;
  }
  return std::string(name);
}

std::string replaceDatePrefix(std::string_view name, const DateTime& captureDate,
                              TargetDateFolderFormat format) {
  const std::optional<size_t> length = replaceableDatePrefixLength(name);
  if (!length)
    return std::string(name);
  const std::array<std::string, 3> folders = foldersFor(format, captureDate);
  const std::string& replacement =
      *length == 4 ? folders[0] : (*length == 7 ? folders[1] : folders[2]);
  return replacement + std::string(name.substr(*length));
}

}  // namespace velmarq
