#include "library/target_cache_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

constexpr int kWrittenVersion = 2;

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

  // The content, when the document was a readable cache. Hands the entries over: call once,
  // after the parse.
  std::optional<DecodedTargetCache> takeResult() {
    if (!rootIsObject_ || !versionAccepted_ || !filesIsObject_) {
      return std::nullopt;
    }
    DecodedTargetCache cache;
    cache.files = std::move(files_);
    for (const std::string& path : dropped_) {
      cache.files.remove(path);
    }
    cache.lastUpdated = std::move(lastUpdated_);
    return cache;
  }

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

bool isPlainAscii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The end of the run of characters from `at` on that a JSON string holds as they are and that
// need no attention: ASCII, no control character, no quotation mark, no backslash. Looks at eight
// bytes at a time while none of them needs attention.
size_t plainAsciiEnd(std::string_view text, size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  // Whether a byte of `word` is 0; never answers "none" wrongly.
  const auto hasZeroByte = [](uint64_t word) { return (word - kOnes) & ~word & kHighBits; };
  while (text.size() - at >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    const uint64_t attention = (word & kHighBits) | ((word - kOnes * 0x20) & ~word & kHighBits) |
                               hasZeroByte(word ^ (kOnes * '"')) |
                               hasZeroByte(word ^ (kOnes * '\\'));
    if (attention != 0)
      break;
    at += 8;
  }
  while (at < text.size() && isPlainAscii(static_cast<unsigned char>(text[at])))
    ++at;
  return at;
}

// ---- Writing
// ---------------------------------------------------------------------------------------

// Appends `text` to `out` as a JSON string with only the escapes JSON requires (quotation mark,
// backslash, control characters: the short forms where JSON has one, else \u00xx); every other
// character is written as it is. Answers false, and appends nothing, when `text` is not valid
// UTF-8.
bool appendJsonString(std::string& out, std::string_view text) {
  const size_t start = out.size();
  out += '"';
  size_t plainFrom = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A byte of 0x80 or above that is a character of its own starts no valid sequence.
      const size_t length = decodeUtf8At(text, i).length;
      if (length == 1) {
        out.resize(start);
        return false;
      }
      i += length;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      i = plainAsciiEnd(text, i + 1);
      continue;
    }
    out.append(text.substr(plainFrom, i - plainFrom));
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        static constexpr char kHexDigits[] = "0123456789abcdef";
        out += "\\u00";
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0x0F];
      }
    }
    plainFrom = ++i;
  }
  out.append(text.substr(plainFrom));
  out += '"';
  return true;
}

// A text that should always be valid UTF-8; invalid bytes become U+FFFD, as a JSON encoder's
// replacing mode writes them.
void appendJsonStringReplacing(std::string& out, const std::string& text) {
  if (!appendJsonString(out, text))
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A path as the key of its entry: a path of valid UTF-8 without U+0000 as it is, any other in the
// escaped form of encodePathKey.
void appendPathKey(std::string& out, const std::string& path) {
  if (path.find(kKeyEscape) == std::string::npos && appendJsonString(out, path))
    return;
  appendJsonString(out, encodePathKey(path));
}

void appendInteger(std::string& out, int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// ---- Reading the written layout ---------------------------------------------------------------

// Reads a text exactly in the layout that encodeTargetCache writes, in one pass without building
// a document. Whatever it does not expect (white space, another member order, another number
// form, a malformed entry, a surrogate escape, even a byte order mark) makes it give up, and the
// general reader decides. So it accepts only texts whose meaning is plain, and reads them as the
// general reader does.
class WrittenLayoutReader {
 public:
  explicit WrittenLayoutReader(std::string_view text) : text_(text) {}

  std::optional<DecodedTargetCache> read() {
    std::vector<CachedTargetFiles::Entry> entries;
    entries.reserve(entryCountBound());
    std::string lastUpdated;
    if (!literal("{\"version\":") || !(literal("1") || literal("2")) ||
        !literal(",\"lastUpdated\":") || !string(lastUpdated) || !literal(",\"files\":{")) {
      return std::nullopt;
    }
    if (!literal("}")) {
      do {
        if (!entry(entries))
          return std::nullopt;
      } while (literal(","));
      if (!literal("}"))
        return std::nullopt;
    }
    if (!literal("}") || position_ != text_.size())
      return std::nullopt;
    DecodedTargetCache cache;
    cache.files = CachedTargetFiles::fromEntries(std::move(entries));
    cache.lastUpdated = std::move(lastUpdated);
    return cache;
  }

 private:
  // The shortest entry, "":{"sizeBytes":0,"modifiedMilliseconds":0,"sha256":""} and a comma.
  static constexpr size_t kShortestEntryBytes = 54;

  // At least the number of entries of the text: every entry ends with one "}". Bounded by the
  // length, so a text of braces claims no huge table.
  size_t entryCountBound() const {
    const size_t braces = static_cast<size_t>(std::count(text_.begin(), text_.end(), '}'));
    return std::min(braces, text_.size() / kShortestEntryBytes + 1);
  }

  // "path":{"sizeBytes":1,"modifiedMilliseconds":2,"sha256":"..."}
  bool entry(std::vector<CachedTargetFiles::Entry>& entries) {
    std::string key;
    CachedTargetFile file;
    if (!string(key) || !literal(":{\"sizeBytes\":") || !integer(file.sizeBytes) ||
        !literal(",\"modifiedMilliseconds\":") || !integer(file.modifiedMilliseconds) ||
        !literal(",\"sha256\":") || !string(file.sha256) || !literal("}")) {
      return false;
    }
    if (key.find(kKeyEscape) == std::string::npos) {
      entries.emplace_back(std::move(key), std::move(file));
      return true;
    }
    std::optional<std::string> path = decodePathKey(key);
    if (!path)
      return false;
    entries.emplace_back(std::move(*path), std::move(file));
    return true;
  }

  bool literal(std::string_view token) {
    if (text_.substr(position_, token.size()) != token)
      return false;
    position_ += token.size();
    return true;
  }

  // An integer without fraction or exponent and of at most 18 digits, so it fits in 64 bits.
  bool integer(int64_t& value) {
    const bool negative = literal("-");
    const size_t start = position_;
    while (position_ < text_.size() && isAsciiDigit(text_[position_]))
      ++position_;
    const size_t digits = position_ - start;
    if (digits == 0 || digits > 18 || (digits > 1 && text_[start] == '0'))
      return false;
    int64_t magnitude = 0;
    for (size_t i = start; i < position_; ++i)
      magnitude = magnitude * 10 + (text_[i] - '0');
    value = negative ? -magnitude : magnitude;
    return true;
  }

  // A JSON string of valid UTF-8, its escapes decoded.
  bool string(std::string& out) {
    if (!literal("\""))
      return false;
    size_t plainFrom = position_;
    while (position_ < text_.size()) {
      skipPlainAscii();
      if (position_ == text_.size())
        break;
      const unsigned char c = static_cast<unsigned char>(text_[position_]);
      if (c == '"') {
        out.append(text_.substr(plainFrom, position_ - plainFrom));
        ++position_;
        return true;
      } else if (c >= 0x80) {
        const size_t length = decodeUtf8At(text_, position_).length;
        if (length == 1)
          return false;  // no valid UTF-8 sequence starts here
        position_ += length;
      } else if (c == '\\') {
        out.append(text_.substr(plainFrom, position_ - plainFrom));
        if (!escape(out))
          return false;
        plainFrom = position_;
      } else {
        return false;  // a control character must be escaped
      }
    }
    return false;
  }

  void skipPlainAscii() { position_ = plainAsciiEnd(text_, position_); }

  // The escape at the current position, a backslash; \u escapes of surrogates are left to the
  // general reader.
  bool escape(std::string& out) {
    if (text_.size() - position_ < 2)
      return false;
    const char kind = text_[position_ + 1];
    position_ += 2;
    switch (kind) {
      case '"':
      case '\\':
      case '/':
        out += kind;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return unicodeEscape(out);
      default:
        return false;
    }
  }

  bool unicodeEscape(std::string& out) {
    if (text_.size() - position_ < 4)
      return false;
    uint32_t codePoint = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(text_[position_ + i]);
      if (digit < 0)
        return false;
      codePoint = codePoint * 16 + static_cast<uint32_t>(digit);
    }
    position_ += 4;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
      return false;
    appendUtf8(out, codePoint);
    return true;
  }

  static int hexValue(char digit) {
    if (digit >= '0' && digit <= '9')
      return digit - '0';
    if (digit >= 'a' && digit <= 'f')
      return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
      return digit - 'A' + 10;
    return -1;
  }

  // A code point below U+10000 that is no surrogate.
  static void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
      out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
      out += static_cast<char>(0xC0 | (codePoint >> 6));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (codePoint >> 12));
      out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
  }

  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace

namespace {

// Entries that one thread encodes at the least: fewer are not worth a thread.
constexpr size_t kEntriesPerEncodingThread = 8192;

std::string encodedHead(const TargetCache& cache) {
  std::string text = "{\"version\":";
  appendInteger(text, kWrittenVersion);
  text += ",\"lastUpdated\":";
  appendJsonStringReplacing(text, cache.lastUpdated.toUtc().toIso8601String());
  text += ",\"files\":{";
  return text;
}

// The entries at the positions first..end-1 of `files`, each preceded by a comma.
std::string encodedEntriesAt(const CachedTargetFiles& files, size_t first, size_t end) {
  std::string text;
  size_t estimate = 0;
  files.forEachAt(first, end, [&](const std::string& path, const CachedTargetFile& file) {
    estimate += path.size() + file.sha256.size() + 96;
  });
  text.reserve(estimate);
  files.forEachAt(first, end, [&](const std::string& path, const CachedTargetFile& file) {
    text += ',';
    appendPathKey(text, path);
    text += ":{\"sizeBytes\":";
    appendInteger(text, file.sizeBytes);
    text += ",\"modifiedMilliseconds\":";
    appendInteger(text, file.modifiedMilliseconds);
    text += ",\"sha256\":";
    appendJsonStringReplacing(text, file.sha256);
    text += '}';
  });
  return text;
}

}  // namespace

// Built by hand rather than through a JSON document, as a large index holds a million entries;
// the text is exactly what a compact JSON encoder writes.
std::vector<std::string> encodeTargetCacheInParts(const TargetCache& cache, size_t threads) {
  const size_t positions = cache.files.positionCount();
  const size_t runs = std::max<size_t>(1, std::min(threads, positions / kEntriesPerEncodingThread));
  std::vector<std::future<std::string>> helpers;
  for (size_t run = 1; run < runs; ++run) {
    helpers.push_back(std::async(std::launch::async, [&cache, run, runs, positions] {
      return encodedEntriesAt(cache.files, positions * run / runs, positions * (run + 1) / runs);
    }));
  }
  std::vector<std::string> parts;
  parts.reserve(runs + 2);
  parts.push_back(encodedHead(cache));
  parts.push_back(encodedEntriesAt(cache.files, 0, positions / runs));
  for (std::future<std::string>& helper : helpers)
    parts.push_back(helper.get());
  // Entries are separated by commas: the comma before the first entry goes.
  for (size_t part = 1; part < parts.size(); ++part) {
    if (!parts[part].empty()) {
      parts[part].erase(0, 1);
      break;
    }
  }
  parts.push_back("}}");
  return parts;
}

std::string encodeTargetCache(const TargetCache& cache) {
  std::string text;
  for (const std::string& part : encodeTargetCacheInParts(cache, 1))
    text += part;
  return text;
}

std::optional<DecodedTargetCache> decodeTargetCache(std::string_view text) {
  if (std::optional<DecodedTargetCache> cache = detail::decodeWrittenLayout(text))
    return cache;
  return detail::decodeAnyLayout(text);
}

namespace detail {

std::optional<DecodedTargetCache> decodeWrittenLayout(std::string_view text) {
  return WrittenLayoutReader(text).read();
}

std::optional<DecodedTargetCache> decodeAnyLayout(std::string_view text) {
  CacheReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) {
    return std::nullopt;
  }
  return reader.takeResult();
}

}  // namespace detail

}  // namespace velmarq
