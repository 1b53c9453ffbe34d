#ifndef VELMARQ_PLAN_TARGET_PLANNER_H_
#define VELMARQ_PLAN_TARGET_PLANNER_H_

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velmarq/base/models.h"
#include "velmarq/env/env.h"

namespace velmarq {

// Turns the files of a source scan into a plan: one MoveAction per file, nothing moved, created or
// deleted. For each content the first copy (from the highest-priority source, then the path that
// sorts first) is the library's unique file and goes to the folder its source's organisation mode
// gives; every further copy goes to the same folder below the target's "duplicates" folder, and
// every copy of a content the target already holds goes below "duplicates" into the folder of
// that target copy. No destination exists on disk at planning time or is used twice in a plan.
//
// A planner holds no state between calls. createPlan runs synchronously to its end and reports no
// progress; its only file-system work is one existence test per candidate destination.
class TargetPlanner {
 public:
  // Tests existence and reads the current time through `env`, which must outlive the planner.
  // Only the current local calendar year is used (the window of valid event dates).
  explicit TargetPlanner(Env& env = defaultEnv());

  // `existingFolders` maps a content hash to the folder, relative to the target root, of a target
  // file with that content ("" for the root), as the target index lookup and the target hashing
  // give it (should a hash occur twice, its first folder counts); `sources` are in the user's
  // priority order.
  // Returns one move per element of `files`, ordered by source priority, then by the source path
  // in UTF-16 code-unit order.
  //
  // REQUIRES: every file lies inside the source named by its sourcePath, and content hashes have
  // at least 12 characters. Throws StateError, before anything is read, when a file's sourcePath
  // is none of `sources`' paths or the file does not lie inside that folder.
  std::vector<MoveAction> createPlan(
      TargetDateFolderFormat dateFolderFormat,
      const std::vector<std::pair<std::string, std::string>>& existingFolders,
      const std::vector<MediaFile>& files, const std::vector<PhotoSource>& sources,
      const std::string& targetPath) const;

  // The destination for one move: `candidate` when nothing exists there and no other move of the
  // plan has it, else the first free collision name in the same folder: for a unique file the
  // stem, "__", the first 12 characters of `sha256` (then "_2", "_3", ...) and the extension, for
  // a duplicate the stem with "_2", "_3", ... and the extension. The result is added to
  // `reserved`.
  std::string reserveDestination(const std::string& candidate, const std::string& sha256,
                                 std::unordered_set<std::string>& reserved, bool isDuplicate) const;

 private:
  // The destination that reserveDestination gives, where `isTaken` tells the paths that an entry
  // of the target or another move of the plan occupies; adds nothing anywhere.
  std::string freeDestination(const std::string& candidate, const std::string& sha256,
                              bool isDuplicate,
                              const std::function<bool(const std::string&)>& isTaken) const;

  Env& env_;
};

}  // namespace velmarq

#endif  // VELMARQ_PLAN_TARGET_PLANNER_H_
