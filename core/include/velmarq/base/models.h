#ifndef VELMARQ_BASE_MODELS_H_
#define VELMARQ_BASE_MODELS_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/text/date_time.h"

namespace velmarq {

// The records of the domain are plain values: they are copied whole when they cross between a
// worker thread and its caller, and nobody changes a record after making it.

// Where the planner puts the first copy of each content found in a source.
enum class SourceOrganizationMode { captureDate, preserveFolderStructure, eventFolders };

// In event-folder mode: whether a date at the start of a source folder's name is kept or replaced
// with the file's capture date.
enum class ParentFolderDateMode { keepExisting, replaceWithCaptureDate };

// The three nested folders of a date in the target library.
enum class TargetDateFolderFormat {
  yearMonthDay,
  yearDayMonth,
  compactYearMonthDay,
  compactYearDayMonth,
  slashYearMonthDay,
  slashYearDayMonth,
};

// The name under which a value is stored and sent to the agent.
std::string_view toName(SourceOrganizationMode value);
std::string_view toName(ParentFolderDateMode value);
std::string_view toName(TargetDateFolderFormat value);

// The value of a stored name, compared exactly. Unknown names, other letter case, the empty text
// and none give the first value. The date-folder format also accepts three older names.
SourceOrganizationMode sourceOrganizationModeFromName(std::optional<std::string_view> name);
ParentFolderDateMode parentFolderDateModeFromName(std::optional<std::string_view> name);
TargetDateFolderFormat targetDateFolderFormatFromName(std::optional<std::string_view> name);

// Year, month and day folder names of `date`, from the calendar date in the date's own zone.
std::array<std::string, 3> foldersFor(TargetDateFolderFormat format, const DateTime& date);

// The layout shown to the user, such as "YYYY/YYYY-MM/YYYY-MM-DD".
std::string_view hierarchyDisplayName(TargetDateFolderFormat format);

// One source folder chosen by the user, with the user's options for it.
struct PhotoSource {
  std::string path;
  bool deleteEmptyDirectories = false;
  SourceOrganizationMode organizationMode = SourceOrganizationMode::captureDate;
  ParentFolderDateMode parentFolderDateMode = ParentFolderDateMode::keepExisting;

  // The last "/"-separated piece of `path` (empty when the path ends with "/").
  std::string name() const;

  // A copy with the same path; each option given replaces the receiver's.
  PhotoSource copyWith(
      std::optional<bool> deleteEmptyDirectories = std::nullopt,
      std::optional<SourceOrganizationMode> organizationMode = std::nullopt,
      std::optional<ParentFolderDateMode> parentFolderDateMode = std::nullopt) const;

  bool operator==(const PhotoSource&) const = default;
};

// One media file that a scan found, hashed and dated.
struct MediaFile {
  std::string path;
  std::string sourcePath;
  int64_t sizeBytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  // UTC when read from a movie header, local when read from EXIF text or a file name.
  std::optional<DateTime> captureDate;

  bool operator==(const MediaFile&) const = default;
};

// Files that share one content hash, in scan order.
struct DuplicateGroup {
  std::vector<MediaFile> files;

  // The first file's size times the number of further copies.
  int64_t reclaimableBytes() const;

  bool operator==(const DuplicateGroup&) const = default;
};

struct ScanResult {
  std::vector<MediaFile> files;
  std::vector<DuplicateGroup> duplicateGroups;  // largest reclaimableBytes first
  std::vector<std::string> errors;
  bool wasStopped = false;
  int64_t organizedTargetFiles = 0;

  int64_t reclaimableBytes() const;

  bool operator==(const ScanResult&) const = default;
};

// One progress report of a long operation.
struct OperationProgress {
  std::string phase;
  int64_t processed = 0;
  std::optional<int64_t> total;
  std::optional<std::string> currentPath;

  bool operator==(const OperationProgress&) const = default;
};

// Phase texts; the screen shows them and compares them.
inline constexpr std::string_view kPhaseDiscoveringSourceFiles = "Discovering source files";
inline constexpr std::string_view kPhaseHashingSourceFiles = "Hashing source files";
inline constexpr std::string_view kPhaseScanStopped = "Scan stopped";
inline constexpr std::string_view kPhaseDiscoveringTargetFiles = "Discovering target files";
inline constexpr std::string_view kPhaseCheckingTargetLibrary = "Checking target library";
inline constexpr std::string_view kPhaseOrganisingUnknownTargetFiles =
    "Organising unknown target files";
inline constexpr std::string_view kPhaseMovingFiles = "Moving files";

// Called once per report, in order, on the thread that started the operation.
using ProgressCallback = std::function<void(const OperationProgress&)>;

// One planned move.
struct MoveAction {
  std::string source;
  std::string destination;
  std::string sha256;
  bool isDuplicate = false;  // the destination lies below the target's "duplicates" folder
  int64_t sizeBytes = 0;

  bool operator==(const MoveAction&) const = default;
};

// The summary of a target library's index cache.
struct TargetIndexInfo {
  DateTime lastUpdated;
  int64_t fileCount = 0;

  bool operator==(const TargetIndexInfo&) const = default;
};

}  // namespace velmarq

#endif  // VELMARQ_BASE_MODELS_H_
