#include "velmarq/target_cache.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "velmarq/content_hash.h"
#include "velmarq/errors.h"
#include "velmarq/posix_path.h"
#include "velmarq/target_journal.h"

#include "velmarq/unicode_text.h"

namespace velmarq {

namespace {

constexpr int kWrittenVersion = 2;

// ---- Paths ----------------------------------------------------------------------------------

std::string currentDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string("/") : current.string();
}

// `path` made absolute against the current folder and normalised. Links are not resolved.
std::string normalizedAbsolute(std::string_view path) {
  if (posix_path::isAbsolute(path)) {
    return posix_path::normalize(path);
  }
  return posix_path::normalize(posix_path::join(currentDirectory(), path));
}

// The folder of `path` relative to `root` ("" for the root itself), or none when `path` lies
// outside `root`. Both are absolute and normalised.
std::optional<std::string> folderInside(const std::string& root, const std::string& path) {
  const std::string relative = posix_path::relative(path, root).value_or("..");
  if (relative == ".." || relative.starts_with("../")) {
    return std::nullopt;
  }
  const std::string folder = posix_path::dirname(relative);
  return folder == "." ? std::string() : folder;
}

// ---- Path keys --------------------------------------------------------------------------------
//
// A key of "files" is JSON text, so it must be valid UTF-8, while a path on a POSIX system is any
// sequence of bytes but NUL. Each byte of a path that is not part of a valid UTF-8 sequence is
// therefore written as the character U+0000 followed by its two lower-case hexadecimal digits
// (in the file: \u0000ff for the byte 0xFF). A path holds no NUL, so a valid UTF-8 path is
// written unchanged and can never read as an escaped one; a NUL is escaped the same way, which
// keeps the encoding one-to-one for any text.

constexpr char kKeyEscape = '\0';

std::string encodePathKey(const std::string& path) {
  if (path.find(kKeyEscape) == std::string::npos && findInvalidUtf8(path) == std::string::npos) {
    return path;
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string key;
  size_t pos = 0;
  while (pos < path.size()) {
    const unsigned char byte = static_cast<unsigned char>(path[pos]);
    const size_t length = decodeUtf8At(path, pos).length;
    if (byte == 0 || (length == 1 && byte >= 0x80)) {
      key += kKeyEscape;
      key += kHexDigits[byte >> 4];
      key += kHexDigits[byte & 0xF];
    } else {
      key.append(path, pos, length);
    }
    pos += length;
  }
  return key;
}

int lowerHexValue(char digit) {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'a' && digit <= 'f') {
    return digit - 'a' + 10;
  }
  return -1;
}

// The path of a key, or none when the key holds a U+0000 that encodePathKey would not have
// written.
std::optional<std::string> decodePathKey(const std::string& key) {
  if (key.find(kKeyEscape) == std::string::npos) {
    return key;
  }
  std::string path;
  for (size_t pos = 0; pos < key.size(); ++pos) {
    if (key[pos] != kKeyEscape) {
      path += key[pos];
      continue;
    }
    if (pos + 2 >= key.size()) {
      return std::nullopt;
    }
    const int high = lowerHexValue(key[pos + 1]);
    const int low = lowerHexValue(key[pos + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    path += static_cast<char>(high * 16 + low);
    pos += 2;
  }
  if (encodePathKey(path) != key) {
    return std::nullopt;  // an escape of a byte that needs none
  }
  return path;
}

// ---- Reading --------------------------------------------------------------------------------

// Collects the parts of a cache file that the reader needs while the JSON is parsed, so that
// even a large "files" object is read in one linear pass in document order. Duplicate keys
// behave as in a decoded JSON map: the later value wins.
class CacheReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return scalar(Scalar{}); }
  bool boolean(bool) override { return scalar(Scalar{}); }
  bool number_integer(number_integer_t value) override { return scalar(Scalar::ofInteger(value)); }
  bool number_unsigned(number_unsigned_t value) override {
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())) {
      return scalar(Scalar::ofFraction(static_cast<double>(value)));
    }
    return scalar(Scalar::ofInteger(static_cast<int64_t>(value)));
  }
  bool number_float(number_float_t value, const string_t&) override {
    return scalar(Scalar::ofFraction(value));
  }
  bool string(string_t& value) override { return scalar(Scalar::ofText(value)); }
  bool binary(binary_t&) override { return scalar(Scalar{}); }

  bool key(string_t& value) override {
    if (depth_ == 1) {
      topKey_ = value;
    } else if (depth_ == 2 && inFiles_) {
      entryKey_ = decodePathKey(value);
    } else if (depth_ == 3 && inEntry_) {
      fieldKey_ = value;
    }
    return true;
  }

  bool start_object(std::size_t) override { return startContainer(true); }
  bool start_array(std::size_t) override { return startContainer(false); }
  bool end_object() override { return endContainer(); }
  bool end_array() override { return endContainer(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // The cache, when the document was a readable cache; `lastUpdated` is left to the caller. Hands
  // the entries over: call once, after the parse.
  std::optional<TargetCache> takeResult() {
    if (!rootIsObject_ || !versionAccepted_ || !filesIsObject_) {
      return std::nullopt;
    }
    TargetCache cache;
    cache.files = std::move(files_);
    for (const std::string& path : dropped_) {
      cache.files.remove(path);
    }
    return cache;
  }
  const std::optional<std::string>& lastUpdatedText() const { return lastUpdated_; }

 private:
  struct Scalar {
    enum Kind { other, integer, fraction, text };
    Kind kind = other;
    int64_t integerValue = 0;
    double fractionValue = 0;
    std::string textValue;

    static Scalar ofInteger(int64_t value) {
      Scalar scalar;
      scalar.kind = integer;
      scalar.integerValue = value;
      return scalar;
    }
    static Scalar ofFraction(double value) {
      Scalar scalar;
      scalar.kind = fraction;
      scalar.fractionValue = value;
      return scalar;
    }
    static Scalar ofText(const std::string& value) {
      Scalar scalar;
      scalar.kind = text;
      scalar.textValue = value;
      return scalar;
    }
  };

  bool scalar(const Scalar& value) {
    if (depth_ == 0) {
      return false;  // the document is no object
    }
    if (depth_ == 1) {
      topLevelMember(&value);
    } else if (depth_ == 2 && inFiles_) {
      dropEntry();  // an entry that is no object
    } else if (depth_ == 3 && inEntry_) {
      entryField(&value);
    }
    return true;
  }

  bool startContainer(bool isObject) {
    if (depth_ == 0) {
      if (!isObject) {
        return false;
      }
      rootIsObject_ = true;
    } else if (depth_ == 1) {
      topLevelMember(nullptr);
      if (topKey_ == "files" && isObject) {
        filesIsObject_ = true;
        inFiles_ = true;
      }
    } else if (depth_ == 2 && inFiles_) {
      if (isObject) {
        inEntry_ = true;
        sizeBytes_.reset();
        modifiedMilliseconds_.reset();
        sha256_.reset();
      } else {
        dropEntry();
      }
    } else if (depth_ == 3 && inEntry_) {
      entryField(nullptr);
    }
    ++depth_;
    return true;
  }

  bool endContainer() {
    --depth_;
    if (depth_ == 2 && inEntry_) {
      inEntry_ = false;
      if (!entryKey_) {
        // A key that names no path: nothing to keep or drop.
      } else if (sizeBytes_ && modifiedMilliseconds_ && sha256_) {
        files_.set(*entryKey_, CachedTargetFile{*sizeBytes_, *modifiedMilliseconds_, *sha256_});
        dropped_.erase(*entryKey_);
      } else {
        dropEntry();
      }
    } else if (depth_ == 1) {
      inFiles_ = false;
    }
    return true;
  }

  // A malformed entry. It keeps its key's place until the end of the document, as a later valid
  // value under the same key takes the place of the first occurrence.
  void dropEntry() {
    if (entryKey_) {
      files_.set(*entryKey_, CachedTargetFile{});
      dropped_.insert(*entryKey_);
    }
  }

  // A member of the top-level object; `value` is null for an object or array.
  void topLevelMember(const Scalar* value) {
    if (topKey_ == "version") {
      versionAccepted_ = value != nullptr && isOneOrTwo(*value);
    } else if (topKey_ == "lastUpdated") {
      lastUpdated_.reset();
      if (value != nullptr && value->kind == Scalar::text) {
        lastUpdated_ = value->textValue;
      }
    } else if (topKey_ == "files") {
      files_ = CachedTargetFiles();
      dropped_.clear();
      filesIsObject_ = false;
    }
  }

  // A member of an entry object; `value` is null for an object or array.
  void entryField(const Scalar* value) {
    const bool isInteger = value != nullptr && value->kind == Scalar::integer;
    const bool isText = value != nullptr && value->kind == Scalar::text;
    if (fieldKey_ == "sizeBytes") {
      sizeBytes_ = isInteger ? std::optional<int64_t>(value->integerValue) : std::nullopt;
    } else if (fieldKey_ == "modifiedMilliseconds") {
      modifiedMilliseconds_ =
          isInteger ? std::optional<int64_t>(value->integerValue) : std::nullopt;
    } else if (fieldKey_ == "sha256") {
      sha256_ = isText ? std::optional<std::string>(value->textValue) : std::nullopt;
    }
  }

  // "version" is a number, so 2.0 counts as 2; text does not.
  static bool isOneOrTwo(const Scalar& value) {
    if (value.kind == Scalar::integer) {
      return value.integerValue == 1 || value.integerValue == 2;
    }
    if (value.kind == Scalar::fraction) {
      return value.fractionValue == 1.0 || value.fractionValue == 2.0;
    }
    return false;
  }

  int depth_ = 0;  // open objects and arrays
  bool rootIsObject_ = false;
  bool versionAccepted_ = false;
  bool filesIsObject_ = false;
  bool inFiles_ = false;
  bool inEntry_ = false;
  std::string topKey_;
  std::optional<std::string> entryKey_;  // the path of the entry; none for a malformed key
  std::string fieldKey_;
  std::optional<std::string> lastUpdated_;
  CachedTargetFiles files_;
  std::unordered_set<std::string> dropped_;  // keys of files_ whose last value was malformed
  std::optional<int64_t> sizeBytes_;
  std::optional<int64_t> modifiedMilliseconds_;
  std::optional<std::string> sha256_;
};

std::optional<TargetCache> readTargetCacheOrThrow(Env& env, const std::string& cachePath) {
  const std::string text = readFileToString(env, cachePath);
  CacheReader reader;
  if (!nlohmann::json::sax_parse(text, &reader)) {
    return std::nullopt;
  }
  std::optional<TargetCache> cache = reader.takeResult();
  if (!cache) {
    return std::nullopt;
  }
  std::optional<DateTime> lastUpdated;
  if (reader.lastUpdatedText()) {
    lastUpdated = DateTime::parse(*reader.lastUpdatedText());
  }
  if (!lastUpdated) {
    lastUpdated = env.status(cachePath).modified;
  }
  cache->lastUpdated = lastUpdated->toUtc();
  return cache;
}

// ---- Writing --------------------------------------------------------------------------------

// `text` as a JSON string with only the escapes JSON requires.
std::string jsonString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encodeTargetCache(const TargetCache& cache) {
  std::string text = "{\"version\":" + std::to_string(kWrittenVersion) +
                     ",\"lastUpdated\":" + jsonString(cache.lastUpdated.toUtc().toIso8601String()) +
                     ",\"files\":{";
  bool first = true;
  cache.files.forEach([&](const std::string& path, const CachedTargetFile& file) {
    if (!first) {
      text += ',';
    }
    first = false;
    text += jsonString(encodePathKey(path));
    text += ":{\"sizeBytes\":" + std::to_string(file.sizeBytes) +
            ",\"modifiedMilliseconds\":" + std::to_string(file.modifiedMilliseconds) +
            ",\"sha256\":" + jsonString(file.sha256) + "}";
  });
  text += "}}";
  return text;
}

}  // namespace

// ---- CachedTargetFiles ------------------------------------------------------------------------

const CachedTargetFile* CachedTargetFiles::find(const std::string& path) const {
  const auto position = positions_.find(path);
  return position == positions_.end() ? nullptr : &slots_[position->second]->second;
}

void CachedTargetFiles::set(const std::string& path, CachedTargetFile file) {
  const auto position = positions_.find(path);
  if (position != positions_.end()) {
    slots_[position->second]->second = std::move(file);
    return;
  }
  positions_.emplace(path, slots_.size());
  slots_.emplace_back(Entry{path, std::move(file)});
  ++size_;
}

bool CachedTargetFiles::remove(const std::string& path) {
  const auto position = positions_.find(path);
  if (position == positions_.end()) {
    return false;
  }
  slots_[position->second].reset();
  positions_.erase(position);
  --size_;
  compactIfSparse();
  return true;
}

void CachedTargetFiles::forEach(
    const std::function<void(const std::string& path, const CachedTargetFile& file)>& visit) const {
  for (const std::optional<Entry>& slot : slots_) {
    if (slot) {
      visit(slot->first, slot->second);
    }
  }
}

std::vector<CachedTargetFiles::Entry> CachedTargetFiles::entries() const {
  std::vector<Entry> result;
  result.reserve(size_);
  for (const std::optional<Entry>& slot : slots_) {
    if (slot) {
      result.push_back(*slot);
    }
  }
  return result;
}

void CachedTargetFiles::compactIfSparse() {
  if (slots_.size() < 64 || size_ * 2 > slots_.size()) {
    return;
  }
  std::vector<std::optional<Entry>> compacted;
  compacted.reserve(size_);
  for (std::optional<Entry>& slot : slots_) {
    if (slot) {
      positions_[slot->first] = compacted.size();
      compacted.push_back(std::move(slot));
    }
  }
  slots_ = std::move(compacted);
}

// ---- Operations -------------------------------------------------------------------------------

std::string targetCacheFilePath(std::string_view cacheDirectory, std::string_view targetPath) {
  return posix_path::join(cacheDirectory, sha256Text(normalizedAbsolute(targetPath)) + ".json");
}

std::optional<TargetCache> readTargetCache(Env& env, const std::string& cachePath) {
  try {
    return readTargetCacheOrThrow(env, cachePath);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void writeTargetCache(Env& env, const std::string& cachePath, const TargetCache& cache) {
  const std::string directory = posix_path::dirname(cachePath);
  env.createDirectories(directory);
  const std::string temporaryPath = cachePath + ".tmp";
  writeStringToFileSynced(env, temporaryPath, encodeTargetCache(cache));
  // A rename replaces the old file in one step, so no moment exists without a cache file.
  env.rename(temporaryPath, cachePath);
  env.syncDirectory(directory);
}

std::optional<TargetIndexInfo> targetIndexInfo(Env& env, const std::string& cachePath) {
  const std::optional<TargetCache> cache = readTargetCache(env, cachePath);
  if (!cache) {
    return std::nullopt;
  }
  return TargetIndexInfo{cache->lastUpdated, static_cast<int64_t>(cache->files.size())};
}

std::optional<TargetIndexLookup> lookupTargetIndex(
    Env& env, const std::string& targetPath, const std::string& cachePath,
    const std::unordered_set<std::string>& sourceHashes) {
  applyTargetJournal(env, targetPath, cachePath);
  std::optional<TargetCache> cache = readTargetCache(env, cachePath);
  if (!cache) {
    return std::nullopt;
  }
  const std::string root = normalizedAbsolute(targetPath);
  TargetIndexLookup lookup;
  std::unordered_set<std::string> matchedHashes;
  // Entries that no longer describe their file; removed after the walk over the entries.
  std::vector<std::string> stalePaths;
  cache->files.forEach([&](const std::string& path, const CachedTargetFile& cached) {
    if (!sourceHashes.contains(cached.sha256)) {
      return;
    }
    FileStatus status;
    try {
      status = env.status(path);
    } catch (const FileSystemException&) {
      status = FileStatus{};
    }
    if (!status.isFile() || status.sizeBytes != cached.sizeBytes ||
        status.modified.millisecondsSinceEpoch() != cached.modifiedMilliseconds) {
      stalePaths.push_back(path);
      return;
    }
    const std::optional<std::string> folder = folderInside(root, normalizedAbsolute(path));
    if (!folder) {
      return;
    }
    if (matchedHashes.insert(cached.sha256).second) {
      lookup.matches.emplace_back(cached.sha256, *folder);
    }
  });
  for (const std::string& path : stalePaths) {
    cache->files.remove(path);
  }
  if (!stalePaths.empty()) {
    cache->lastUpdated = env.now();
    writeTargetCache(env, cachePath, *cache);
  }
  lookup.info = TargetIndexInfo{cache->lastUpdated, static_cast<int64_t>(cache->files.size())};
  return lookup;
}

void recordMoveInTargetCache(Env& env, const std::string& targetPath, const MoveAction& move,
                             TargetCache& cache) {
  cache.files.remove(move.source);
  if (move.isDuplicate)
    return;
  FileStatus status;
  try {
    status = env.status(move.destination);
  } catch (const FileSystemException&) {
    return;
  }
  // A destination of another size is not the move's verified copy but a file that took the
  // name (the reason such a move failed); indexing it under the move's hash would count the
  // content as held and send its only copy into "duplicates" at the next plan.
  if (status.isFile() && status.sizeBytes == move.sizeBytes &&
      folderInside(normalizedAbsolute(targetPath), normalizedAbsolute(move.destination))) {
    cache.files.set(
        move.destination,
        CachedTargetFile{status.sizeBytes, status.modified.millisecondsSinceEpoch(), move.sha256});
  }
}

void updateTargetIndexAfterMoves(Env& env, const std::string& targetPath,
                                 const std::vector<MoveAction>& moves,
                                 const std::string& cachePath) {
  applyTargetJournal(env, targetPath, cachePath);
  std::optional<TargetCache> cache = readTargetCache(env, cachePath);
  if (!cache) {
    return;
  }
  for (const MoveAction& move : moves)
    recordMoveInTargetCache(env, targetPath, move, *cache);
  cache->lastUpdated = env.now();
  writeTargetCache(env, cachePath, *cache);
}

}  // namespace velmarq
