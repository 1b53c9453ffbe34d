#include "velmarq/plan/target_planner.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/parallel_sort.h"
#include "velmarq/base/errors.h"
#include "velmarq/plan/event_folders.h"
#include "velmarq/plan/library_names.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/text/text_index.h"
#include "velmarq/text/unicode_text.h"
#include "velmarq/worker/duplicate_grouping.h"

namespace velmarq {

namespace {

// The most threads that sort the moves of one plan.
constexpr size_t kSortingThreads = 8;

// What one call of createPlan knows about the sources and files it was given.
struct PlanContext {
  // Position of each source path in the priority list; the later of two equal paths counts.
  std::unordered_map<std::string, size_t> sourcePosition;
  std::unordered_map<std::string, const PhotoSource*> sourceByPath;
  // The file of each path, by its position in the list of files; the later of two files with
  // equal paths counts. Refers to the paths of the files given.
  TextIndex fileByPath;
  bool pathsAreUnique = true;

  size_t positionOf(const MediaFile& file) const { return sourcePosition.at(file.sourcePath); }

  // The file that counts for the path of `file`, one of `files`: itself unless a later file has
  // the same path.
  const MediaFile& fileCountingFor(const MediaFile& file,
                                   const std::vector<MediaFile>& files) const {
    return pathsAreUnique ? file : files[*fileByPath.find(file.path)];
  }
};

// A move with the priority position that orders it, worked out once rather than at every
// comparison of the sort.
struct PlannedMove {
  size_t position;
  MoveAction move;
};

PlanContext buildContext(const std::vector<MediaFile>& files,
                         const std::vector<PhotoSource>& sources) {
  PlanContext context;
  for (size_t i = 0; i < sources.size(); ++i) {
    context.sourcePosition[sources[i].path] = i;
    context.sourceByPath[sources[i].path] = &sources[i];
  }
  context.fileByPath = TextIndex(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    context.fileByPath.set(files[i].path, i);
  context.pathsAreUnique = context.fileByPath.size() == files.size();
  return context;
}

// A file without its source in the plan, or outside that source, is a caller error: refuse the
// whole plan rather than guess a folder (a folder outside the source would lead the move out of
// the target library).
void checkFilesBelongToSources(const std::vector<MediaFile>& files, const PlanContext& context) {
  for (const MediaFile& file : files) {
    if (context.sourcePosition.count(file.sourcePath) == 0) {
      throw StateError("The source folder " + file.sourcePath + " of the file " + file.path +
                       " is not one of the sources being planned.");
    }
    checkFileInsideSource(file, file.sourcePath);
  }
}

// Source priority first, then the path in UTF-16 code-unit order.
bool comesFirst(size_t leftPosition, const std::string& leftPath, size_t rightPosition,
                const std::string& rightPath) {
  if (leftPosition != rightPosition)
    return leftPosition < rightPosition;
  return lessByUtf16CodeUnits(leftPath, rightPath);
}

// Whether anything (file, folder or link, dangling or not) occupies `path`. False when the entry
// cannot be examined at all.
bool entryExistsAt(Env& env, const std::string& path) {
  try {
    return env.linkStatus(path).exists();
  } catch (const FileSystemException&) {
    return false;
  }
}

// Tells which destinations an entry of the target occupies, as entryExistsAt does. The moves into
// a folder that does not exist (a new date folder, a new library) need no look at their own
// paths: each folder is looked at once, and one found missing is remembered as holding nothing.
class OccupiedDestinations {
 public:
  explicit OccupiedDestinations(Env& env) : env_(env) {}

  bool contains(const std::string& path) {
    const auto [folder, isNew] = folderIsMissing_.try_emplace(posix_path::dirname(path), false);
    if (isNew)
      folder->second = isMissing(folder->first);
    return !folder->second && entryExistsAt(env_, path);
  }

 private:
  // Only a folder the system reports as missing counts; one that cannot be examined leaves the
  // answer to each path below it.
  bool isMissing(const std::string& folder) {
    try {
      return !env_.linkStatus(folder).exists();
    } catch (const FileSystemException&) {
      return false;
    }
  }

  Env& env_;
  std::unordered_map<std::string, bool> folderIsMissing_;
};

// The folder of the unique file of a content, relative to the target root.
std::string uniqueFileFolder(const MediaFile& file, const PhotoSource& source,
                             TargetDateFolderFormat dateFolderFormat, int64_t currentYear) {
  switch (source.organizationMode) {
    case SourceOrganizationMode::preserveFolderStructure:
      return relativeSourceFolder(file, source.path);
    case SourceOrganizationMode::eventFolders:
      return eventFolder(file, source, dateFolderFormat);
    case SourceOrganizationMode::captureDate:
      break;
  }
  if (std::optional<std::string> kept =
          sourceOrganizationFolder(file, file.sourcePath, currentYear)) {
    return *kept;
  }
  return captureDateFolder(file.captureDate, dateFolderFormat);
}

}  // namespace

TargetPlanner::TargetPlanner(Env& env) : env_(env) {}

std::vector<MoveAction> TargetPlanner::createPlan(
    TargetDateFolderFormat dateFolderFormat,
    const std::vector<std::pair<std::string, std::string>>& existingFolders,
    const std::vector<MediaFile>& files, const std::vector<PhotoSource>& sources,
    const std::string& targetPath) const {
  const PlanContext context = buildContext(files, sources);
  checkFilesBelongToSources(files, context);
  if (files.empty())
    return {};
  const int64_t currentYear = env_.now().toLocal().year();
  const std::string duplicatesRoot = posix_path::join(targetPath, kDuplicatesFolder);
  std::unordered_map<std::string, std::string> folderOfHeldContent;
  for (const auto& [sha256, folder] : existingFolders)
    folderOfHeldContent.try_emplace(sha256, folder);

  std::vector<PlannedMove> planned;
  planned.reserve(files.size());
  // The destinations of the moves planned so far, as views of the texts in `planned`: its room
  // is reserved up front, so no move is relocated while the set is in use.
  TextIndex reserved(files.size());
  OccupiedDestinations occupied(env_);
  const auto isTaken = [&reserved, &occupied](const std::string& path) {
    return reserved.contains(path) || occupied.contains(path);
  };
  ContentGroups groups = groupByContent(files);
  for (size_t group = 0; group < groups.count(); ++group) {
    const auto members = groups.files.begin() + static_cast<std::ptrdiff_t>(groups.starts[group]);
    const size_t memberCount = groups.sizeOf(group);
    std::optional<std::string> groupFolder;
    // Every file of the group has this content.
    const auto existing = folderOfHeldContent.find(members[0]->sha256);
    const bool targetHoldsContent = existing != folderOfHeldContent.end();
    if (targetHoldsContent)
      groupFolder = existing->second;

    std::stable_sort(members, members + static_cast<std::ptrdiff_t>(memberCount),
                     [&](const MediaFile* left, const MediaFile* right) {
                       return comesFirst(context.positionOf(*left), left->path,
                                         context.positionOf(*right), right->path);
                     });

    for (size_t i = 0; i < memberCount; ++i) {
      const MediaFile& file = *members[static_cast<std::ptrdiff_t>(i)];
      const bool isDuplicate = targetHoldsContent || i > 0;
      if (!groupFolder) {
        // Only the unique file of a content the target does not hold decides the folder; every
        // further copy follows it, whatever its own source, mode or date.
        const PhotoSource& source = *context.sourceByPath.at(file.sourcePath);
        groupFolder = uniqueFileFolder(file, source, dateFolderFormat, currentYear);
      }
      const std::string candidate = posix_path::join(
          {isDuplicate ? std::string_view(duplicatesRoot) : std::string_view(targetPath),
           *groupFolder, posix_path::basename(file.path)});
      planned.push_back(PlannedMove{
          context.positionOf(context.fileCountingFor(file, files)),
          MoveAction{file.path, freeDestination(candidate, file.sha256, isDuplicate, isTaken),
                     file.sha256, isDuplicate, file.sizeBytes}});
      reserved.tryEmplace(planned.back().move.destination, 0);
    }
  }

  // The order of execution: source priority, then source path; moves of equal keys keep their
  // order. A duplicate stands among the moves of its own source. Small keys are sorted rather
  // than the moves themselves, which are large.
  struct OrderKey {
    size_t position;
    std::string_view source;
    size_t index;
  };
  std::vector<OrderKey> order;
  order.reserve(planned.size());
  for (size_t i = 0; i < planned.size(); ++i)
    order.push_back(OrderKey{planned[i].position, planned[i].move.source, i});
  parallelSort(
      order.begin(), order.end(),
      [](const OrderKey& left, const OrderKey& right) {
        if (left.position != right.position)
          return left.position < right.position;
        const int comparison = compareUtf16CodeUnits(left.source, right.source);
        return comparison != 0 ? comparison < 0 : left.index < right.index;
      },
      kSortingThreads);
  std::vector<MoveAction> moves;
  moves.reserve(planned.size());
  for (const OrderKey& key : order)
    moves.push_back(std::move(planned[key.index].move));
  return moves;
}

std::string TargetPlanner::reserveDestination(const std::string& candidate,
                                              const std::string& sha256,
                                              std::unordered_set<std::string>& reserved,
                                              bool isDuplicate) const {
  std::string path =
      freeDestination(candidate, sha256, isDuplicate, [this, &reserved](const std::string& taken) {
        return reserved.contains(taken) || entryExistsAt(env_, taken);
      });
  reserved.insert(path);
  return path;
}

std::string TargetPlanner::freeDestination(
    const std::string& candidate, const std::string& sha256, bool isDuplicate,
    const std::function<bool(const std::string&)>& isTaken) const {
  if (!isTaken(candidate))
    return candidate;
  const std::string folder = posix_path::dirname(candidate);
  const std::string name = posix_path::basename(candidate);
  // A duplicate counts up from its own name; a unique file first takes the hash-marked name and
  // then counts up from that.
  const std::string hashMarked = isDuplicate ? std::string() : hashMarkedName(name, sha256);
  for (int64_t n = 2;; ++n) {
    std::string collisionName;
    if (isDuplicate) {
      collisionName = numberedName(name, n);
    } else if (n == 2) {
      collisionName = hashMarked;
    } else {
      collisionName = numberedName(hashMarked, n - 1);
    }
    std::string path = posix_path::join(folder, collisionName);
    if (!isTaken(path))
      return path;
  }
}

}  // namespace velmarq
