#include "velmarq/library/target_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/plan/library_names.h"
#include "velmarq/text/posix_path.h"

namespace velmarq {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The end of a line that a failed write cut short, written by the next writer: " %" makes a
// field that no record can hold, in either form of the journal.
constexpr std::string_view kCutRecordEnd = " %\n";
constexpr size_t kCheckDigits = 16;

// ---- Records ----------------------------------------------------------------------------------

// The size and modification time a move left at its destination.
struct PlacedFile {
  int64_t sizeBytes = 0;
  int64_t modifiedMilliseconds = 0;
};

// One "begin" record, with what the records after it said of the move.
struct JournaledMove {
  MoveAction move;
  std::string temporaryPath;
  bool legacy = false;  // written in the journal's earlier form
  bool placeholderRecorded = false;
  bool inPlace = false;
  std::optional<PlacedFile> placed;  // from a "moved" record of the current form
  std::vector<size_t> lines;         // the journal lines that make up this record
};

// One "rename" record, with whether a "refused" record for it followed: the rename did not
// happen because a file was already at `to`.
struct JournaledRename {
  std::string from;
  std::string to;
  bool legacy = false;
  bool refused = false;
  bool placeholderRecorded = false;
  std::vector<size_t> lines;
};

struct ParsedJournal {
  std::vector<std::string> lines;  // every line that ends with its line break, in order
  std::vector<JournaledMove> moves;
  std::vector<JournaledRename> renames;
};

std::string checkOf(std::string_view body) {
  return sha256Text(body).substr(0, kCheckDigits);
}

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

// A record of the form "<kind> <from> <to>".
std::optional<JournaledRename> renameRecord(const std::vector<std::string_view>& fields,
                                            std::string_view kind) {
  if (fields.size() != 3 || fields[0] != kind)
    return std::nullopt;
  std::optional<std::string> from = decodePath(fields[1]);
  std::optional<std::string> to = decodePath(fields[2]);
  if (!from || !to)
    return std::nullopt;
  JournaledRename rename;
  rename.from = std::move(*from);
  rename.to = std::move(*to);
  return rename;
}

// The destination of a "moved" record and, in the current form, what the move left there.
struct MovedRecord {
  std::string destination;
  std::optional<PlacedFile> placed;
};

std::optional<MovedRecord> movedRecord(const std::vector<std::string_view>& fields, bool legacy) {
  if (fields[0] != "moved" || fields.size() != (legacy ? 2u : 4u))
    return std::nullopt;
  std::optional<std::string> destination = decodePath(fields[1]);
  if (!destination)
    return std::nullopt;
  if (legacy)
    return MovedRecord{std::move(*destination), std::nullopt};
  const std::optional<int64_t> size = integerOf(fields[2]);
  const std::optional<int64_t> modified = integerOf(fields[3]);
  if (!size || !modified)
    return std::nullopt;
  return MovedRecord{std::move(*destination), PlacedFile{*size, *modified}};
}

// The body of a line of the current form whose check holds, or none.
std::optional<std::string_view> checkedBody(std::string_view line) {
  if (line.size() < kCheckDigits + 2 || line[0] != '~' || line[kCheckDigits + 1] != ' ')
    return std::nullopt;
  const std::string_view body = line.substr(kCheckDigits + 2);
  if (line.substr(1, kCheckDigits) != checkOf(body))
    return std::nullopt;
  return body;
}

// Reads the lines of a journal into records, tying each later record to the earlier one it
// speaks of.
class JournalReader {
 public:
  explicit JournalReader(ParsedJournal& parsed) : parsed_(parsed) {}

  void read(size_t index) {
    const std::string_view line = parsed_.lines[index];
    const bool legacy = line.empty() || line[0] != '~';
    const std::optional<std::string_view> body = legacy ? line : checkedBody(line);
    if (!body)
      return;
    const std::vector<std::string_view> fields = fieldsOf(*body);
    if (std::optional<JournaledMove> begun = beginRecord(fields)) {
      begun->legacy = legacy;
      begun->lines.push_back(index);
      movesByDestination_[begun->move.destination].push_back(parsed_.moves.size());
      lastAtName_[begun->move.destination] = {true, parsed_.moves.size()};
      parsed_.moves.push_back(std::move(*begun));
    } else if (std::optional<JournaledRename> rename = renameRecord(fields, "rename")) {
      rename->legacy = legacy;
      rename->lines.push_back(index);
      lastAtName_[rename->to] = {false, parsed_.renames.size()};
      parsed_.renames.push_back(std::move(*rename));
    } else if (std::optional<JournaledRename> refused = renameRecord(fields, "refused")) {
      markRefused(*refused, index);
    } else if (std::optional<MovedRecord> moved = movedRecord(fields, legacy)) {
      markInPlace(*moved, index);
    } else if (!legacy && fields.size() == 2 && fields[0] == "placeholder") {
      if (const std::optional<std::string> path = decodePath(fields[1]))
        markPlaceholder(*path, index);
    }
  }

 private:
  // Marks the last rename recorded with the paths of `refused` as refused.
  void markRefused(const JournaledRename& refused, size_t index) {
    std::vector<JournaledRename>& renames = parsed_.renames;
    for (auto rename = renames.rbegin(); rename != renames.rend(); ++rename) {
      if (rename->from == refused.from && rename->to == refused.to) {
        rename->refused = true;
        rename->lines.push_back(index);
        return;
      }
    }
  }

  // A "moved" record marks every move begun before it with that destination as in place.
  void markInPlace(const MovedRecord& moved, size_t index) {
    const auto begunThere = movesByDestination_.find(moved.destination);
    if (begunThere == movesByDestination_.end())
      return;
    for (const size_t position : begunThere->second) {
      JournaledMove& journaled = parsed_.moves[position];
      journaled.inPlace = true;
      journaled.placed = moved.placed;
      journaled.lines.push_back(index);
    }
  }

  // A placeholder belongs to the last move or rename recorded with that new name.
  void markPlaceholder(const std::string& path, size_t index) {
    const auto last = lastAtName_.find(path);
    if (last == lastAtName_.end())
      return;
    const auto [isMove, position] = last->second;
    if (isMove) {
      parsed_.moves[position].placeholderRecorded = true;
      parsed_.moves[position].lines.push_back(index);
    } else {
      parsed_.renames[position].placeholderRecorded = true;
      parsed_.renames[position].lines.push_back(index);
    }
  }

  ParsedJournal& parsed_;
  std::unordered_map<std::string, std::vector<size_t>> movesByDestination_;
  // For each new name, the last move (true) or rename (false) recorded with it, and where.
  std::unordered_map<std::string, std::pair<bool, size_t>> lastAtName_;
};

// The records of the journal's text, in order. A last line without its line break is no record.
ParsedJournal parseJournal(const std::string& text) {
  ParsedJournal parsed;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    parsed.lines.push_back(text.substr(start, end - start));
  }
  JournalReader reader(parsed);
  for (size_t i = 0; i < parsed.lines.size(); ++i)
    reader.read(i);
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

// ---- Settling on the file system --------------------------------------------------------------

bool isSameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether `status` is the placeholder that a record names: an empty file that the rename over it
// did not replace. A record of the journal's earlier form names none; there, an empty file with
// the placeholder's permission bits, which no user's file has, counts as one.
bool isRecordedPlaceholder(bool placeholderRecorded, bool legacy, const FileStatus& status) {
  if (!status.isFile() || status.sizeBytes != 0)
    return false;
  return placeholderRecorded || (legacy && status.permissions == kRenamePlaceholderPermissions);
}

void removeIfFile(Env& env, const std::string& path) {
  const FileStatus status = env.linkStatus(path);
  if (status.exists() && !status.isDirectory())
    env.removeFile(path);
}

// Finishes what an interrupted rename left. The file still at its old name with its recorded
// placeholder at the new one: the placeholder goes. The file under both names (a hard link made,
// the old name not yet removed): the old name goes, as the rename would have done.
void settleRenameOnDisk(Env& env, const JournaledRename& rename) {
  if (rename.refused)
    return;
  const FileStatus to = env.linkStatus(rename.to);
  const FileStatus from = env.linkStatus(rename.from);
  if (!to.isFile() || !from.isFile())
    return;
  if (isSameFile(from, to))
    env.removeFile(rename.from);
  else if (isRecordedPlaceholder(rename.placeholderRecorded, rename.legacy, to))
    env.removeFile(rename.to);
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
  // A destination that is there but cannot be read throws: the record then stays until it can.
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

// Removes what the move left behind: its recorded placeholder, where the copy never got in place,
// and its temporary copy. Answers whether the copy got in place.
bool settleMoveOnDisk(Env& env, const JournaledMove& journaled) {
  const FileStatus copy = env.linkStatus(journaled.temporaryPath);
  const bool inPlace = gotInPlace(env, journaled, copy);
  if (!inPlace) {
    const FileStatus destination = env.linkStatus(journaled.move.destination);
    if (!isSameFile(copy, destination) &&
        isRecordedPlaceholder(journaled.placeholderRecorded, journaled.legacy, destination))
      env.removeFile(journaled.move.destination);
  }
  removeIfFile(env, journaled.temporaryPath);
  return inPlace;
}

// ---- Settling in the index --------------------------------------------------------------------

// Whether `status` is the indexed file `entry`: a rename keeps a file's size and time.
bool describes(const CachedTargetFile& entry, const FileStatus& status) {
  return status.isFile() && status.sizeBytes == entry.sizeBytes &&
         status.modified.millisecondsSinceEpoch() == entry.modifiedMilliseconds;
}

bool isBelowDuplicatesFolder(const std::string& targetPath, const std::string& path) {
  return posix_path::isWithin(posix_path::join(targetPath, kDuplicatesFolder), path);
}

// Moves the index entries of renamed files to where the renames took them. Renames are taken in
// the order they were made, so a file moved into a date folder and back again keeps its entry
// under its first name, also when it went through "duplicates", whose files are not indexed: the
// entries of files that end there are dropped only at the end.
class RenameFollower {
 public:
  RenameFollower(Env& env, const std::string& targetPath, TargetCache& cache)
      : env_(env), targetPath_(targetPath), cache_(cache) {}

  // Moves the entry of the file that `rename` took to its new name: the file is no longer at the
  // old name and the new name holds a file of the entry's size and time. Answers whether an entry
  // moved. Throws when a file cannot be examined.
  bool follow(const JournaledRename& rename) {
    const CachedTargetFile* entry = entryAt(rename.from);
    if (rename.refused || entry == nullptr ||
        !describes(*entry, statusUnlessVanished(env_, rename.to)) ||
        describes(*entry, statusUnlessVanished(env_, rename.from)))
      return false;
    const CachedTargetFile moved = *entry;
    takeEntry(rename.from);
    if (isBelowDuplicatesFolder(targetPath_, rename.to))
      inDuplicates_[rename.to] = moved;
    else
      cache_.files.set(rename.to, moved);
    return true;
  }

 private:
  const CachedTargetFile* entryAt(const std::string& path) {
    const auto parked = inDuplicates_.find(path);
    return parked != inDuplicates_.end() ? &parked->second : cache_.files.find(path);
  }

  void takeEntry(const std::string& path) {
    if (inDuplicates_.erase(path) == 0)
      cache_.files.remove(path);
  }

  Env& env_;
  const std::string& targetPath_;
  TargetCache& cache_;
  std::unordered_map<std::string, CachedTargetFile> inDuplicates_;
};

// The index update of a journaled move whose copy got in place. A move recorded as moved is
// indexed while its destination still has the size and time recorded then: a file edited since
// holds other content, and is left to be hashed. Without that record (a move of the journal's
// earlier form, or one whose destination was just found to hold its content) the destination's
// size tells, as for the moves of a run.
void recordJournaledMove(Env& env, const std::string& targetPath, const JournaledMove& journaled,
                         TargetCache& cache) {
  if (!journaled.placed) {
    recordMoveInTargetCache(env, targetPath, journaled.move, cache);
    return;
  }
  const FileStatus status = statusUnlessVanished(env, journaled.move.destination);
  if (status.isFile() && status.sizeBytes == journaled.placed->sizeBytes &&
      status.modified.millisecondsSinceEpoch() == journaled.placed->modifiedMilliseconds) {
    recordMoveInTargetCache(env, targetPath, journaled.move, cache);
  } else {
    cache.files.remove(journaled.move.source);
  }
}

// ---- Settling as a whole ----------------------------------------------------------------------

std::string reasonOf(const FileSystemException& error) {
  if (const std::optional<int> code = error.osErrorCode())
    return std::system_category().message(*code);
  return error.message();
}

// Settles the records one by one; a record that cannot be settled is kept, with the first
// failure's text.
class JournalSettler {
 public:
  JournalSettler(Env& env, const std::string& targetPath, const ParsedJournal& parsed,
                 TargetCache* cache)
      : env_(env), targetPath_(targetPath), parsed_(parsed), cache_(cache) {}

  JournalSettlement settle() {
    settlement_.hadJournal = true;
    // The last rename first, since a later rename may have taken a file back to a name an earlier
    // one left.
    for (auto rename = parsed_.renames.rbegin(); rename != parsed_.renames.rend(); ++rename)
      attempt(rename->lines, [&] { settleRenameOnDisk(env_, *rename); });
    if (cache_ != nullptr)
      followRenames();
    for (const JournaledMove& journaled : parsed_.moves) {
      attempt(journaled.lines, [&] {
        if (settleMoveOnDisk(env_, journaled) && cache_ != nullptr) {
          recordJournaledMove(env_, targetPath_, journaled, *cache_);
          settlement_.cacheChanged = true;
        }
      });
    }
    for (const size_t line : keptLines_)
      settlement_.keptRecords += parsed_.lines[line] + "\n";
    return std::move(settlement_);
  }

 private:
  // The entries follow the renames in order; from a rename that cannot be followed on, every
  // later one waits with it.
  void followRenames() {
    RenameFollower follower(env_, targetPath_, *cache_);
    bool waiting = false;
    for (const JournaledRename& rename : parsed_.renames) {
      if (waiting) {
        keep(rename.lines);
        continue;
      }
      attempt(rename.lines, [&] {
        if (follower.follow(rename))
          settlement_.cacheChanged = true;
      });
      waiting = keptLines_.count(rename.lines.front()) > 0;
    }
  }

  template <typename Step>
  void attempt(const std::vector<size_t>& lines, Step step) {
    try {
      step();
    } catch (const FileSystemException& error) {
      if (hasVanished(error))
        return;  // what the record names went meanwhile: nothing is left to settle
      keep(lines);
      if (!settlement_.keptBecause)
        settlement_.keptBecause = unreadableFolderText(error);
    }
  }

  void keep(const std::vector<size_t>& lines) { keptLines_.insert(lines.begin(), lines.end()); }

  Env& env_;
  const std::string& targetPath_;
  const ParsedJournal& parsed_;
  TargetCache* cache_;
  JournalSettlement settlement_;
  std::set<size_t> keptLines_;  // in the journal's order
};

}  // namespace

std::string targetJournalPath(const std::string& cachePath) {
  return cachePath + ".journal";
}

// ---- Writing ----------------------------------------------------------------------------------

TargetMoveJournal::TargetMoveJournal(Env& env, const std::string& cachePath)
    : env_(env), path_(targetJournalPath(cachePath)) {}

void TargetMoveJournal::moveStarting(const MoveAction& move, const std::string& temporaryPath) {
  append("begin " + move.sha256 + " " + std::to_string(move.sizeBytes) + " " +
         (move.isDuplicate ? "1" : "0") + " " + encodePath(move.source) + " " +
         encodePath(move.destination) + " " + encodePath(temporaryPath));
}

void TargetMoveJournal::placeholderComing(const std::string& path) {
  append("placeholder " + encodePath(path));
}

void TargetMoveJournal::moveInPlace(const MoveAction& move, const FileStatus& placed) {
  append("moved " + encodePath(move.destination) + " " + std::to_string(placed.sizeBytes) + " " +
         std::to_string(placed.modified.millisecondsSinceEpoch()));
}

void TargetMoveJournal::renameStarting(const std::string& from, const std::string& to) {
  append("rename " + encodePath(from) + " " + encodePath(to));
}

void TargetMoveJournal::renameRefused(const std::string& from, const std::string& to) {
  append("refused " + encodePath(from) + " " + encodePath(to));
}

void TargetMoveJournal::open() {
  const std::string folder = posix_path::dirname(path_);
  createDirectoriesSynced(env_, folder);
  // A journal left by another run may end in a record that a failed write cut short.
  mayFollowCutRecord_ = env_.linkStatus(path_).exists();
  file_ = env_.openForWriting(path_, WriteMode::append, 0644);
  // The journal's own name must survive a power cut as well as its records.
  env_.syncDirectory(folder);
}

void TargetMoveJournal::append(const std::string& body) {
  if (!file_)
    open();
  std::string text = mayFollowCutRecord_ ? std::string(kCutRecordEnd) : std::string();
  text += "~" + checkOf(body) + " " + body + "\n";
  // Until the write is known whole, the next record must not be glued to a part of this one.
  mayFollowCutRecord_ = true;
  file_->append(text);
  file_->sync();
  mayFollowCutRecord_ = false;
}

// ---- Applying ---------------------------------------------------------------------------------

JournalSettlement settleTargetJournal(Env& env, const std::string& targetPath,
                                      const std::string& cachePath, TargetCache* cache) {
  const std::optional<std::string> text = readJournal(env, targetJournalPath(cachePath));
  if (!text)
    return JournalSettlement{};
  const ParsedJournal parsed = parseJournal(*text);
  return JournalSettler(env, targetPath, parsed, cache).settle();
}

void finishTargetJournal(Env& env, const std::string& cachePath,
                         const JournalSettlement& settlement) {
  if (!settlement.hadJournal)
    return;
  const std::string journalPath = targetJournalPath(cachePath);
  if (settlement.keptRecords.empty()) {
    env.removeFile(journalPath);
    return;
  }
  const std::string rewritten = journalPath + ".tmp";
  writeStringToFileSynced(env, rewritten, settlement.keptRecords);
  env.rename(rewritten, journalPath);
  env.syncDirectory(posix_path::dirname(journalPath));
}

std::string unreadableFolderText(const FileSystemException& error) {
  return "the folder " + posix_path::dirname(error.path()) + " or a file in it cannot be read (" +
         reasonOf(error) + "); make it readable again, then refresh the target index";
}

std::string unreadableIndexText(const std::string& cachePath, const FileSystemException& error) {
  return "the index file " + cachePath + " cannot be read (" + reasonOf(error) +
         "); make it readable again, then refresh the target index";
}

std::string unwritableIndexText(const std::string& cachePath, const FileSystemException& error) {
  return "the index file " + cachePath + " cannot be written (" + reasonOf(error) +
         "); make its folder writable again, then refresh the target index";
}

JournalOutcome applyTargetJournal(Env& env, const std::string& targetPath,
                                  const std::string& cachePath) {
  if (!env.linkStatus(targetJournalPath(cachePath)).exists())
    return JournalOutcome{};
  std::optional<TargetCache> cache;
  try {
    cache = readTargetCacheUnlessUnreadable(env, cachePath);
  } catch (const FileSystemException& error) {
    // The index may still hold entries the journal's renames and moves change; the journal stays
    // until an index that reads takes them. The leftovers go all the same.
    settleTargetJournal(env, targetPath, cachePath, nullptr);
    return JournalOutcome{true, unreadableIndexText(cachePath, error)};
  }
  const JournalSettlement settlement =
      settleTargetJournal(env, targetPath, cachePath, cache ? &*cache : nullptr);
  if (settlement.cacheChanged) {
    cache->lastUpdated = env.now();
    try {
      writeTargetCache(env, cachePath, *cache);
    } catch (const FileSystemException& error) {
      return JournalOutcome{true, unwritableIndexText(cachePath, error)};
    }
  }
  finishTargetJournal(env, cachePath, settlement);
  return JournalOutcome{false, settlement.keptBecause};
}

}  // namespace velmarq
