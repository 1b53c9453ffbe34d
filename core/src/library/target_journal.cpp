#include "velmarq/library/target_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/plan/library_names.h"
#include "velmarq/text/posix_path.h"

namespace velmarq {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// One "begin" record, with whether a "moved" record for its destination followed it.
struct JournaledMove {
  MoveAction move;
  std::string temporaryPath;
  bool inPlace = false;
};

bool isPlainPathByte(unsigned char byte) {
  return byte > 0x20 && byte < 0x7F && byte != '%';
}

std::string encodePath(const std::string& path) {
  std::string encoded;
  encoded.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (isPlainPathByte(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0x0F];
    }
  }
  return encoded;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decodePath(std::string_view encoded) {
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size())
      return std::nullopt;
    const int high = hexValue(encoded[i + 1]);
    const int low = hexValue(encoded[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    path += static_cast<char>(high << 4 | low);
    i += 2;
  }
  if (path.empty())
    return std::nullopt;
  return path;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::optional<int64_t> integerOf(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The "begin" record of `fields`, or none when they are no such record.
std::optional<JournaledMove> beginRecord(const std::vector<std::string_view>& fields) {
  if (fields.size() != 7 || fields[0] != "begin" || (fields[3] != "0" && fields[3] != "1"))
    return std::nullopt;
  const std::optional<int64_t> size = integerOf(fields[2]);
  const std::optional<std::string> source = decodePath(fields[4]);
  const std::optional<std::string> destination = decodePath(fields[5]);
  const std::optional<std::string> temporary = decodePath(fields[6]);
  if (!size || !source || !destination || !temporary || fields[1].empty())
    return std::nullopt;
  JournaledMove journaled;
  journaled.move =
      MoveAction{*source, *destination, std::string(fields[1]), fields[3] == "1", *size};
  journaled.temporaryPath = *temporary;
  return journaled;
}

// One "rename" record, with whether a "refused" record for it followed: the rename did not
// happen because a file was already at `to`, which is then no placeholder of ours.
struct JournaledRename {
  std::string from;
  std::string to;
  bool refused = false;
};

struct ParsedJournal {
  std::vector<JournaledMove> moves;
  std::vector<JournaledRename> renames;
};

// A record of the form "<kind> <from> <to>".
std::optional<JournaledRename> renameRecord(const std::vector<std::string_view>& fields,
                                            std::string_view kind) {
  if (fields.size() != 3 || fields[0] != kind)
    return std::nullopt;
  std::optional<std::string> from = decodePath(fields[1]);
  std::optional<std::string> to = decodePath(fields[2]);
  if (!from || !to)
    return std::nullopt;
  return JournaledRename{std::move(*from), std::move(*to)};
}

// Marks the last rename recorded with the paths of `refused` as refused.
void markRefused(std::vector<JournaledRename>& renames, const JournaledRename& refused) {
  for (auto rename = renames.rbegin(); rename != renames.rend(); ++rename) {
    if (rename->from == refused.from && rename->to == refused.to) {
      rename->refused = true;
      return;
    }
  }
}

// The moves and renames of the journal's complete records, in order. A "moved" record marks
// every move begun before it with that destination as in place.
ParsedJournal parseJournal(const std::string& text) {
  ParsedJournal parsed;
  std::vector<JournaledMove>& moves = parsed.moves;
  std::unordered_map<std::string, std::vector<size_t>> movesByDestination;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::vector<std::string_view> fields =
        fieldsOf(std::string_view(text).substr(start, end - start));
    if (std::optional<JournaledMove> begun = beginRecord(fields)) {
      movesByDestination[begun->move.destination].push_back(moves.size());
      moves.push_back(std::move(*begun));
    } else if (std::optional<JournaledRename> rename = renameRecord(fields, "rename")) {
      parsed.renames.push_back(std::move(*rename));
    } else if (std::optional<JournaledRename> refused = renameRecord(fields, "refused")) {
      markRefused(parsed.renames, *refused);
    } else if (fields.size() == 2 && fields[0] == "moved") {
      const std::optional<std::string> destination = decodePath(fields[1]);
      const auto begunThere =
          destination ? movesByDestination.find(*destination) : movesByDestination.end();
      if (begunThere != movesByDestination.end()) {
        for (const size_t index : begunThere->second)
          moves[index].inPlace = true;
      }
    }
  }
  return parsed;
}

// The journal's text, or none when there is no journal.
std::optional<std::string> readJournal(Env& env, const std::string& path) {
  try {
    return readFileToString(env, path);
  } catch (const FileSystemException& error) {
    if (error.osErrorCode() == ENOENT)
      return std::nullopt;
    throw;
  }
}

void removeIfFile(Env& env, const std::string& path) {
  const FileStatus status = env.linkStatus(path);
  if (status.exists() && !status.isDirectory())
    env.removeFile(path);
}

// What an unfinished rename over a placeholder may leave at a name the journal recorded before
// the rename: an empty file. Its permission bits tell nothing, since FAT and exFAT keep none; a
// file that holds content is never taken for one.
bool mayBeRenamePlaceholder(const FileStatus& status) {
  return status.isFile() && status.sizeBytes == 0;
}

// A placeholder known by its permission bits alone, where the file system keeps them: an empty
// file without any, which no user's file is.
bool hasPlaceholderPermissions(const FileStatus& status) {
  return mayBeRenamePlaceholder(status) && status.permissions == kRenamePlaceholderPermissions;
}

bool isSameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Finishes what an interrupted rename left, the last record first, since a later rename may have
// taken a file back to a name an earlier one left. The file still at its old name with an empty
// file at the new one: the placeholder goes. The file under both names (a hard link made, the
// old name not yet removed): the old name goes, as the rename would have done.
void settleRenames(Env& env, const std::vector<JournaledRename>& renames) {
  for (auto rename = renames.rbegin(); rename != renames.rend(); ++rename) {
    // The file at the new name of a refused rename was there before it: another program's.
    if (rename->refused)
      continue;
    const FileStatus to = env.linkStatus(rename->to);
    const FileStatus from = env.linkStatus(rename->from);
    if (!to.isFile() || !from.isFile())
      continue;
    if (isSameFile(from, to))
      env.removeFile(rename->from);
    else if (mayBeRenamePlaceholder(to))
      env.removeFile(rename->to);
  }
}

// Whether the move's copy got in place: its record says so, or the destination holds the
// move's content (a run killed between the rename and the record). The rename takes the copy's
// name away (a rename by hard link leaves both names on one file for a moment), so a copy that is
// still there as a file of its own never got in place: the destination is then at most the
// placeholder, which holds the same content as an empty photo.
bool gotInPlace(Env& env, const JournaledMove& journaled, const FileStatus& copy) {
  if (journaled.inPlace)
    return true;
  const MoveAction& move = journaled.move;
  // A destination that is there but cannot be read throws: the journal then stays until it can.
  const FileStatus status = statusUnlessVanished(env, move.destination);
  if (copy.isFile() && !isSameFile(copy, status))
    return false;
  if (!status.isFile() || status.sizeBytes != move.sizeBytes)
    return false;
  try {
    return sha256Path(env, move.destination) == move.sha256;
  } catch (const FileSystemException& error) {
    if (hasVanished(error))
      return false;
    throw;
  }
}

// Whether `status` is the indexed file `entry`: a rename keeps a file's size and time.
bool describes(const CachedTargetFile& entry, const FileStatus& status) {
  return status.isFile() && status.sizeBytes == entry.sizeBytes &&
         status.modified.millisecondsSinceEpoch() == entry.modifiedMilliseconds;
}

bool isBelowDuplicatesFolder(const std::string& targetPath, const std::string& path) {
  return posix_path::isWithin(posix_path::join(targetPath, kDuplicatesFolder), path);
}

// Moves the index entry of each renamed file that the rename took to its new name: the file is
// no longer at the old name and the new name holds a file of the entry's size and time. Renames
// are taken in the order they were made, so a file moved into a date folder and back again keeps
// its entry under its first name. A file renamed into "duplicates" loses its entry, as such files
// are not indexed. Answers whether an entry changed.
bool followRenames(Env& env, const std::string& targetPath,
                   const std::vector<JournaledRename>& renames, TargetCache& cache) {
  bool changed = false;
  for (const JournaledRename& rename : renames) {
    const CachedTargetFile* entry = cache.files.find(rename.from);
    if (rename.refused || entry == nullptr ||
        !describes(*entry, statusUnlessVanished(env, rename.to)) ||
        describes(*entry, statusUnlessVanished(env, rename.from)))
      continue;
    const CachedTargetFile moved = *entry;
    cache.files.remove(rename.from);
    if (!isBelowDuplicatesFolder(targetPath, rename.to))
      cache.files.set(rename.to, moved);
    changed = true;
  }
  return changed;
}

// Removes what the journaled moves left behind and records in `cache`, when given, the moves whose
// copy got in place.
void settleMoves(Env& env, const std::string& targetPath, const std::vector<JournaledMove>& moves,
                 TargetCache* cache) {
  for (const JournaledMove& journaled : moves) {
    const FileStatus copy = env.linkStatus(journaled.temporaryPath);
    const bool inPlace = gotInPlace(env, journaled, copy);
    if (!inPlace) {
      // A placeholder is made only once the copy is complete and verified, and the rename over it
      // takes the copy away: an empty file at the destination beside a complete copy is one,
      // whatever bits the file system shows. Beside no copy, or a part of one, an empty file is
      // the user's own unless it has the placeholder's bits. The placeholder goes before the
      // copy, so that a settling that is itself interrupted still finds the copy beside it.
      const bool copyComplete = copy.isFile() && copy.sizeBytes == journaled.move.sizeBytes;
      const FileStatus destination = env.linkStatus(journaled.move.destination);
      if (copyComplete ? mayBeRenamePlaceholder(destination)
                       : hasPlaceholderPermissions(destination))
        env.removeFile(journaled.move.destination);
    }
    removeIfFile(env, journaled.temporaryPath);
    if (inPlace && cache != nullptr)
      recordMoveInTargetCache(env, targetPath, journaled.move, *cache);
  }
}

}  // namespace

std::string targetJournalPath(const std::string& cachePath) {
  return cachePath + ".journal";
}

TargetMoveJournal::TargetMoveJournal(Env& env, const std::string& cachePath)
    : env_(env), path_(targetJournalPath(cachePath)) {}

void TargetMoveJournal::moveStarting(const MoveAction& move, const std::string& temporaryPath) {
  append("begin " + move.sha256 + " " + std::to_string(move.sizeBytes) + " " +
         (move.isDuplicate ? "1" : "0") + " " + encodePath(move.source) + " " +
         encodePath(move.destination) + " " + encodePath(temporaryPath) + "\n");
}

void TargetMoveJournal::moveInPlace(const MoveAction& move) {
  append("moved " + encodePath(move.destination) + "\n");
}

void TargetMoveJournal::renameStarting(const std::string& from, const std::string& to) {
  append("rename " + encodePath(from) + " " + encodePath(to) + "\n");
}

void TargetMoveJournal::renameRefused(const std::string& from, const std::string& to) {
  append("refused " + encodePath(from) + " " + encodePath(to) + "\n");
}

void TargetMoveJournal::append(const std::string& record) {
  if (!file_) {
    const std::string folder = posix_path::dirname(path_);
    createDirectoriesSynced(env_, folder);
    file_ = env_.openForWriting(path_, WriteMode::append, 0644);
    // The journal's own name must survive a power cut as well as its records.
    env_.syncDirectory(folder);
  }
  file_->append(record);
  file_->sync();
}

namespace {

// Settles the journal's records against the file system and, when given, `cache`. Answers
// whether `cache` changed.
bool settleParsed(Env& env, const std::string& targetPath, const ParsedJournal& parsed,
                  TargetCache* cache) {
  settleRenames(env, parsed.renames);
  const bool renamesFollowed =
      cache != nullptr && followRenames(env, targetPath, parsed.renames, *cache);
  settleMoves(env, targetPath, parsed.moves, cache);
  return renamesFollowed || (cache != nullptr && !parsed.moves.empty());
}

JournalOutcome applyJournal(Env& env, const std::string& targetPath, const std::string& cachePath,
                            bool keepWhenIndexUnreadable) {
  const std::string journalPath = targetJournalPath(cachePath);
  const std::optional<std::string> text = readJournal(env, journalPath);
  if (!text)
    return JournalOutcome::noJournal;
  const ParsedJournal parsed = parseJournal(*text);
  std::optional<TargetCache> cache;
  try {
    cache = readTargetCacheUnlessUnreadable(env, cachePath);
  } catch (const FileSystemException&) {
    // The index may still hold entries the journal's renames and moves change; the journal stays
    // until an index that reads takes them. The leftovers go all the same.
    settleParsed(env, targetPath, parsed, nullptr);
    if (keepWhenIndexUnreadable)
      return JournalOutcome::keptForUnreadableIndex;
    throw;
  }
  if (settleParsed(env, targetPath, parsed, cache ? &*cache : nullptr)) {
    cache->lastUpdated = env.now();
    writeTargetCache(env, cachePath, *cache);
  }
  env.removeFile(journalPath);
  return JournalOutcome::applied;
}

}  // namespace

void applyTargetJournal(Env& env, const std::string& targetPath, const std::string& cachePath) {
  applyJournal(env, targetPath, cachePath, /*keepWhenIndexUnreadable=*/false);
}

JournalOutcome applyTargetJournalUnlessIndexUnreadable(Env& env, const std::string& targetPath,
                                                       const std::string& cachePath) {
  return applyJournal(env, targetPath, cachePath, /*keepWhenIndexUnreadable=*/true);
}

bool settleTargetJournal(Env& env, const std::string& targetPath, const std::string& cachePath,
                         TargetCache* cache) {
  const std::optional<std::string> text = readJournal(env, targetJournalPath(cachePath));
  if (!text)
    return false;
  settleParsed(env, targetPath, parseJournal(*text), cache);
  return true;
}

}  // namespace velmarq
