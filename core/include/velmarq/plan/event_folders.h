#ifndef VELMARQ_PLAN_EVENT_FOLDERS_H_
#define VELMARQ_PLAN_EVENT_FOLDERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/text/date_time.h"

namespace velmarq {

// The folder rules of the move planner: given a scanned file and its source they give the folder,
// relative to the target root (or to its "duplicates" folder), that the file's content goes to.
// Folder texts are relative, use "/" between names, and the empty text is the base folder itself.
// All rules work on text alone. Names are UTF-8; "white space" means the Unicode space characters
// and line terminators, "digit" only the ASCII digits 0 to 9.
//
// The rules that take a file and a source path throw StateError (checkFileInsideSource) when the
// file does not lie inside that source; the other rules never fail.

// The reading of a folder name that starts with a date and an event, such as "2023-05-14 Party".
struct DatedEventFolder {
  // The date folders the event folder is placed under: "YYYY" for a year event, "YYYY/YYYY-MM"
  // for a month or a day event.
  std::string eventParentPath;
  int precision = 0;  // 1 year, 2 month, 3 day

  bool operator==(const DatedEventFolder&) const = default;
};

// "_unknown" without a capture date, else the three date folders of `format`, joined.
std::string captureDateFolder(const std::optional<DateTime>& captureDate,
                              TargetDateFolderFormat format);

// Throws StateError "The file <path> does not lie inside its source folder <sourcePath>." unless
// the file lies strictly below `sourcePath`: a folder outside the source would lead a planned move
// out of the target library.
void checkFileInsideSource(const MediaFile& file, std::string_view sourcePath);

// The file's folder relative to `sourcePath`; the empty text for a file directly in the source.
std::string relativeSourceFolder(const MediaFile& file, std::string_view sourcePath);

// Capture-date mode: when the source folder itself or a folder between it and the file is a dated
// event folder, the kept event folder path (under its year and month folders, with capture date
// folders added as the event's precision needs); none otherwise. `currentYear` bounds the years
// that count as event dates.
std::optional<std::string> sourceOrganizationFolder(const MediaFile& file,
                                                    std::string_view sourcePath,
                                                    int64_t currentYear);

// The reading of one folder name as a dated event folder ("YYYY-MM-DD rest", "YYYY-MM rest",
// "YYYY rest", where the rest starts with a hyphen or white space and has at least one more
// character), or none.
std::optional<DatedEventFolder> datedEventFolder(std::string_view name, int64_t currentYear);

// The local calendar date of year, month and day at midnight, or none when the date does not
// exist, its local midnight never happened (a zone that moved its clocks past it or skipped the
// day), or its year lies outside 1970 to `currentYear` + 2 (both inclusive).
std::optional<DateTime> validEventDate(int64_t year, int64_t month, int64_t day,
                                       int64_t currentYear);

// The hyphenated capture date folders that go below an event folder of `precision`: none below a
// day event, "YYYY-MM-DD" below a month event, "YYYY-MM" and "YYYY-MM-DD" below a year event, and
// "_unknown" below a month or year event for a file without capture date.
std::vector<std::string> remainingCaptureDateFolders(int precision,
                                                     const std::optional<DateTime>& captureDate);

// Event-folder mode: a year folder and event folders named after the capture date, built from the
// folders between the source and the file; "_unknown" (followed by those folders) without date.
std::string eventFolder(const MediaFile& file, const PhotoSource& source,
                        TargetDateFolderFormat format);

// Exactly four digits.
bool isYearOnlyFolder(std::string_view name);

// Starts with eight digits, or with four digits followed by a hyphen or white space.
bool isDatePrefixedFolder(std::string_view name);

// The name without a leading date (and the separators after it), trimmed; the name unchanged
// when that changes nothing.
std::string withoutDatePrefix(std::string_view name);

// The name with a leading date that is followed by a hyphen, underscore or white space replaced by
// the capture date's folder name of the same kind (year, month or day folder of `format`).
std::string replaceDatePrefix(std::string_view name, const DateTime& captureDate,
                              TargetDateFolderFormat format);

}  // namespace velmarq

#endif  // VELMARQ_PLAN_EVENT_FOLDERS_H_
