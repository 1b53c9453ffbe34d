/*
 * Tests the target index cache: the JSON file named after a digest of the normalised target path,
 * its reader and writer, and the lookup and move-update functions built on them. Reading turns an
 * unusable document into no cache at all but drops malformed entries one at a time. Writing emits
 * compact JSON in entry order through a temporary file that is synced, renamed and then flushed
 * through its folder. FaultEnv makes chosen file operations fail and records the paths they were
 * called on. setModified pins file times so that cached sizes and millisecond times can be matched
 * against real files.
 */
#include "velmarq/library/target_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_journal.h"
#include "velmarq/media/content_hash.h"

namespace velmarq {
namespace {

using test::FaultEnv;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Three 64-character texts, the length of a hex SHA-256 digest, told apart by their letter.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');
const std::string kHashC(64, 'c');

// Microseconds since the epoch of 2024-05-14T10:20:30.123456Z.
constexpr int64_t kModifiedMicros = 1715682030123456;
// kModifiedMicros divided by 1000 and truncated: 1715682030123456 / 1000 = 1715682030123, the
// millisecond value a cache entry holds for a file stamped by writeIndexedFile.
constexpr int64_t kModifiedMillis = 1715682030123;

void setModified(const std::string& path, int64_t microsecondsSinceEpoch) {
  // C++ / and % truncate toward zero, so a negative remainder is moved into range, for example -1
  // microsecond becomes 999999 microseconds of second -1.
  int64_t seconds = microsecondsSinceEpoch / 1000000;
  int64_t micros = microsecondsSinceEpoch % 1000000;
  if (micros < 0) {
    micros += 1000000;
    seconds -= 1;
  }
  // Both access and modification time are set, and utimensat takes nanoseconds, hence the factor
  // 1000.
  const struct timespec times[2] = {{seconds, micros * 1000}, {seconds, micros * 1000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes `content` to `path` with the fixed modification time.
void writeIndexedFile(const std::string& path, const std::string& content) {
  writeFile(path, content);
  setModified(path, kModifiedMicros);
}

// Builds one member of the files object with the field names and order the writer uses, so that
// expected file text can be compared byte for byte.
std::string entryJson(const std::string& path, int64_t size, int64_t millis,
                      const std::string& hash) {
  return "\"" + path + "\":{\"sizeBytes\":" + std::to_string(size) +
         ",\"modifiedMilliseconds\":" + std::to_string(millis) + ",\"sha256\":\"" + hash + "\"}";
}

std::string cacheJson(const std::string& lastUpdated, const std::vector<std::string>& entries) {
  // Entries are joined with commas in the order given and with no spaces, matching the writer's
  // compact output.
  std::string text = "{\"version\":2,\"lastUpdated\":\"" + lastUpdated + "\",\"files\":{";
  for (size_t i = 0; i < entries.size(); ++i) {
    text += (i == 0 ? "" : ",") + entries[i];
  }
  return text + "}}";
}

DateTime utc(const char* text) {
  // value() throws when the text does not parse, so a bad stamp in a test fails at once.
  return DateTime::parse(text).value();
}

// The "lastUpdated" text of a written cache file.
std::string writtenLastUpdated(const std::string& cachePath) {
  // Cuts the text between the first "lastUpdated":" and the next quote, so that tests can learn
  // the time a rewrite stamped and compare the rest of the file exactly.
  const std::string text = readFile(cachePath);
  const std::string marker = "\"lastUpdated\":\"";
  const size_t start = text.find(marker);
  if (start == std::string::npos) {
    return "";
  }
  const size_t end = text.find('"', start + marker.size());
  return text.substr(start + marker.size(), end - start - marker.size());
}

TEST(TargetCacheFilePathTest, NormalisedAbsolutePathNamesTheFile) {
  // The digests of the texts "/Volumes/Photos", "/Volumes/photos" and "/" as computed by the
  // sha256sum tool.
  const std::string photos =
      "cf5752394a6ab0f8286005a1256b0b46ddc37c2bd8b0c21603ffaa4fdaeb73a3.json";
  const std::string lowerCase =
      "c502736dc16e1d813ef253d0c09c6132559dc2e8cb82c7ebdf655ef7f352b0c8.json";
  const std::string root = "8a5edab282632443219e051e4ade2d1d5bbc671c781051bf1437897cbdfea0f1.json";
  struct Case {
    const char* directory;
    const char* target;
    std::string expected;
  };
  // Trailing slashes, doubled slashes and . and .. segments all normalise to the same path and so
  // the same file name, and .. above the root stays at the root. A change of letter case gives a
  // different name, and an empty folder yields the bare name.
  const Case cases[] = {
      {"/cache", "/Volumes/Photos", "/cache/" + photos},
      {"/cache", "/Volumes/Photos/", "/cache/" + photos},
      {"/cache/", "/Volumes//Photos/./", "/cache/" + photos},
      {"/cache", "/Volumes/Other/../Photos", "/cache/" + photos},
      {"/cache", "/../Volumes/Photos", "/cache/" + photos},
      {"/cache", "/Volumes/photos", "/cache/" + lowerCase},
      {"/cache", "/", "/cache/" + root},
      {"", "/Volumes/Photos", photos},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(targetCacheFilePath(c.directory, c.target), c.expected) << c.target;
  }
}

TEST(TargetCacheFilePathTest, RelativeTargetIsJoinedToTheCurrentFolder) {
  const std::string current = std::filesystem::current_path().string();
  // A relative target is made absolute against the current folder before hashing, so the name is
  // the digest of the current folder followed by /lib/T.
  EXPECT_EQ(targetCacheFilePath("/c", "lib/T"), "/c/" + sha256Text(current + "/lib/T") + ".json");
}

TEST(ReadTargetCacheTest, DocumentTable) {
  // good.substr(11) below skips the 11 characters of "/T/a.jpg": (two quotes, eight path
  // characters and the colon), leaving only the entry's object.
  const std::string good = entryJson("/T/a.jpg", 12, 100, kHashA);
  struct Case {
    const char* name;
    std::string text;
    // Paths of the entries read, in order; none when the file reads as no cache.
    std::optional<std::vector<std::string>> paths;
  };
  const std::string stamp = "\"lastUpdated\":\"2024-01-01T00:00:00.000Z\"";
  // Faults in the whole document give no cache, while faults in an entry drop only that entry. A
  // version must be the number 1 or 2, with 2.0 counting as 2, and it may follow files. Entries
  // keep negative numbers and any string as sha256. Entries are dropped for fractions, exponents,
  // quoted numbers, values from 2^63 up, a missing or non-string sha256, and entries that are not
  // objects, while extra keys are ignored.
  const Case cases[] = {
      {"version 2", "{\"version\":2," + stamp + ",\"files\":{" + good + "}}",
       std::vector<std::string>{"/T/a.jpg"}},
      {"version 1", "{\"version\":1," + stamp + ",\"files\":{" + good + "}}",
       std::vector<std::string>{"/T/a.jpg"}},
      {"version 2.0 is the number 2", "{\"version\":2.0,\"files\":{" + good + "}}",
       std::vector<std::string>{"/T/a.jpg"}},
      {"version 3", "{\"version\":3," + stamp + ",\"files\":{" + good + "}}", std::nullopt},
      {"version as text", "{\"version\":\"2\"," + stamp + ",\"files\":{" + good + "}}",
       std::nullopt},
      {"no version", "{" + stamp + ",\"files\":{" + good + "}}", std::nullopt},
      {"files not an object", "{\"version\":2,\"files\":[" + good.substr(11) + "]}", std::nullopt},
      {"no files", "{\"version\":2}", std::nullopt},
      {"top level array", "[{\"version\":2,\"files\":{}}]", std::nullopt},
      {"not JSON", "version=2", std::nullopt},
      {"truncated", "{\"version\":2,\"files\":{" + good, std::nullopt},
      {"trailing text", "{\"version\":2,\"files\":{}} x", std::nullopt},
      {"invalid UTF-8", "{\"version\":2,\"files\":{\"/T/\xff.jpg\":{}}}", std::nullopt},
      {"empty file", "", std::nullopt},
      {"fractional size dropped",
       "{\"version\":2,\"files\":{\"/T/x.jpg\":{\"sizeBytes\":12.0,\"modifiedMilliseconds\":1,"
       "\"sha256\":\"" +
           kHashB + "\"}," + good + "}}",
       std::vector<std::string>{"/T/a.jpg"}},
      {"exponent and text numbers dropped",
       "{\"version\":2,\"files\":{"
       "\"/T/e.jpg\":{\"sizeBytes\":12,\"modifiedMilliseconds\":1e3,\"sha256\":\"x\"},"
       "\"/T/t.jpg\":{\"sizeBytes\":\"12\",\"modifiedMilliseconds\":1,\"sha256\":\"x\"},"
       "\"/T/big.jpg\":{\"sizeBytes\":9223372036854775808,\"modifiedMilliseconds\":1,"
       "\"sha256\":\"x\"},"
       "\"/T/n.jpg\":{\"sizeBytes\":-1,\"modifiedMilliseconds\":-5,\"sha256\":\"x\"}}}",
       std::vector<std::string>{"/T/n.jpg"}},
      {"bad sha256 and non-object entries dropped, extra keys ignored",
       "{\"version\":2,\"files\":{"
       "\"/T/h.jpg\":{\"sizeBytes\":1,\"modifiedMilliseconds\":1,\"sha256\":7},"
       "\"/T/m.jpg\":{\"sizeBytes\":1,\"modifiedMilliseconds\":1},"
       "\"/T/s.jpg\":\"entry\",\"/T/l.jpg\":[1,2,3],"
       "\"/T/x.jpg\":{\"extra\":{\"sizeBytes\":1.5},\"sizeBytes\":1,\"modifiedMilliseconds\":1,"
       "\"sha256\":\"not a hash\",\"more\":[]}}}",
       std::vector<std::string>{"/T/x.jpg"}},
      {"members in document order, later duplicate wins in place",
       "{\"files\":{\"/T/z.jpg\":{\"sizeBytes\":1,\"modifiedMilliseconds\":1,\"sha256\":\"1\"},"
       "\"/T/a.jpg\":{\"sizeBytes\":2,\"modifiedMilliseconds\":2,\"sha256\":\"2\"},"
       "\"/T/z.jpg\":{\"sizeBytes\":3,\"modifiedMilliseconds\":3,\"sha256\":\"3\"}},"
       "\"version\":2}",
       std::vector<std::string>{"/T/z.jpg", "/T/a.jpg"}},
      {"a malformed first occurrence keeps the place of a later valid one",
       "{\"version\":2,\"files\":{\"/T/z.jpg\":\"malformed\","
       "\"/T/a.jpg\":{\"sizeBytes\":2,\"modifiedMilliseconds\":2,\"sha256\":\"2\"},"
       "\"/T/z.jpg\":{\"sizeBytes\":3,\"modifiedMilliseconds\":3,\"sha256\":\"3\"}}}",
       std::vector<std::string>{"/T/z.jpg", "/T/a.jpg"}},
      {"a malformed later occurrence drops a valid first one",
       "{\"version\":2,\"files\":{"
       "\"/T/z.jpg\":{\"sizeBytes\":1,\"modifiedMilliseconds\":1,\"sha256\":\"1\"},"
       "\"/T/a.jpg\":{\"sizeBytes\":2,\"modifiedMilliseconds\":2,\"sha256\":\"2\"},"
       "\"/T/z.jpg\":{\"sizeBytes\":3.5,\"modifiedMilliseconds\":3,\"sha256\":\"3\"}}}",
       std::vector<std::string>{"/T/a.jpg"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("cache.json");
    writeFile(path, c.text);
    // An unusable document reads as no value rather than an exception.
    const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), path);
    ASSERT_EQ(cache.has_value(), c.paths.has_value()) << c.name;
    if (!cache) {
      continue;
    }
    // A later valid duplicate replaces the value but keeps the first key's place, whether or not
    // the first occurrence was valid, and a malformed later duplicate removes an earlier valid
    // one.
    std::vector<std::string> paths;
    for (const auto& [entryPath, file] : cache->files.entries()) {
      paths.push_back(entryPath);
    }
    EXPECT_EQ(paths, *c.paths) << c.name;
  }
}

TEST(ReadTargetCacheTest, EntryValuesAreKept) {
  TempDir dir;
  const std::string path = dir.file("cache.json");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so it reads back unchanged
  // only if sizes are kept as 64-bit integers; the negative time and the non-ASCII key are kept as
  // well.
  writeFile(path, "{\"version\":1,\"lastUpdated\":\"2024-01-01T00:00:00.000Z\",\"files\":{" +
                      entryJson("/T/ü.jpg", 9007199254740993, -1, kHashA) + "}}");
  const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), path);
  ASSERT_TRUE(cache.has_value());
  const CachedTargetFile* file = cache->files.find("/T/ü.jpg");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(*file, (CachedTargetFile{9007199254740993, -1, kHashA}));
}

TEST(ReadTargetCacheTest, MissingOrUnreadableFileReadsAsNone) {
  TempDir dir;
  EXPECT_FALSE(readTargetCache(defaultEnv(), dir.file("missing.json")).has_value());
  EXPECT_FALSE(readTargetCache(defaultEnv(), dir.path()).has_value());  // a folder
  FaultEnv env;
  writeFile(dir.file("c.json"), "{\"version\":2,\"files\":{}}");
  // Only opening for reading is made to fail, and that too reads as no cache rather than an
  // exception.
  env.failOn(FaultEnv::Operation::openForReading);
  EXPECT_FALSE(readTargetCache(env, dir.file("c.json")).has_value());
}

TEST(ReadTargetCacheTest, LastUpdatedTable) {
  const test::ScopedTimeZone zone("Europe/Berlin");
  // The file's own modification time serves when "lastUpdated" is missing or unusable.
  const int64_t fileTime = 1700000000250000;
  struct Case {
    const char* member;  // inserted before "files"
    int64_t expectedMicros;
  };
  // A number, null, missing or unparsable text all fall back to the file's own time, and every
  // result comes back as UTC.
  const Case cases[] = {
      {"\"lastUpdated\":\"2024-05-14T10:20:30.123456Z\",", kModifiedMicros},
      // Without a zone the time is local (Europe/Berlin, summer time) and converted to UTC.
      {"\"lastUpdated\":\"2024-05-14T12:20:30.123456\",", kModifiedMicros},
      {"", fileTime},
      {"\"lastUpdated\":\"yesterday\",", fileTime},
      {"\"lastUpdated\":1715682030123,", fileTime},
      {"\"lastUpdated\":null,", fileTime},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("cache.json");
    writeFile(path, std::string("{\"version\":2,") + c.member + "\"files\":{}}");
    // The time is set after writing, since writing the file would change it.
    setModified(path, fileTime);
    const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), path);
    ASSERT_TRUE(cache.has_value()) << c.member;
    EXPECT_EQ(cache->lastUpdated, DateTime::fromMicrosecondsSinceEpoch(c.expectedMicros, true))
        << c.member;
    EXPECT_TRUE(cache->lastUpdated.isUtc());
  }
}

TEST(WriteTargetCacheTest, WritesCompactOrderedJsonByteForByte) {
  TempDir dir;
  // The folders new/folder do not exist yet, so the writer has to create them.
  const std::string path = dir.file("new/folder/cache.json");
  TargetCache cache;
  cache.lastUpdated = DateTime::fromMicrosecondsSinceEpoch(kModifiedMicros, true);
  cache.files.set("/T/z.jpg", CachedTargetFile{1, 2, kHashA});
  cache.files.set("/T/Ünïcödé 写真.jpg", CachedTargetFile{-3, -4, kHashB});
  cache.files.set("/T/q\"b\\s\n\t\x01/.jpg", CachedTargetFile{5, 6, kHashC});
  cache.files.set("/T/z.jpg", CachedTargetFile{10, 20, kHashC});  // keeps its place
  writeTargetCache(defaultEnv(), path, cache);
  EXPECT_EQ(readFile(path),
            "{\"version\":2,\"lastUpdated\":\"2024-05-14T10:20:30.123456Z\",\"files\":{"
            "\"/T/z.jpg\":{\"sizeBytes\":10,\"modifiedMilliseconds\":20,\"sha256\":\"" +
                kHashC +
                "\"},"
                "\"/T/Ünïcödé 写真.jpg\":{\"sizeBytes\":-3,\"modifiedMilliseconds\":-4,"
                "\"sha256\":\"" +
                kHashB +
                "\"},"
                "\"/T/q\\\"b\\\\s\\n\\t\\u0001/.jpg\":{\"sizeBytes\":5,"
                "\"modifiedMilliseconds\":6,\"sha256\":\"" +
                kHashC + "\"}}}");
  // No temporary file is left after a successful write.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(WriteTargetCacheTest, ValidUtf8PathsAreWrittenAsTheyAreAndOthersEscapedByteForByte) {
  struct Case {
    const char* name;
    std::string path;
    std::string written;  // the key as it stands in the file
  };
  // DEL and well-formed sequences up to the highest code point pass through unchanged. Stray
  // continuation bytes, overlong forms, values past the highest code point and a sequence cut off
  // at the end have each of their bytes escaped on its own.
  const Case cases[] = {
      {"delete character, not escaped", "/T/a\x7f.jpg", "/T/a\x7f.jpg"},
      {"two-byte character", "/T/\xc3\xa9.jpg", "/T/\xc3\xa9.jpg"},
      {"highest three-byte character", "/T/\xef\xbf\xbf.jpg", "/T/\xef\xbf\xbf.jpg"},
      {"four-byte character", "/T/\xf0\x9f\x98\x80.jpg", "/T/\xf0\x9f\x98\x80.jpg"},
      {"highest code point", "/T/\xf4\x8f\xbf\xbf.jpg", "/T/\xf4\x8f\xbf\xbf.jpg"},
      {"stray continuation byte", "/T/\x80.jpg", "/T/\\u000080.jpg"},
      {"overlong slash", "/T/\xc0\xaf.jpg", "/T/\\u0000c0\\u0000af.jpg"},
      {"overlong three-byte form", "/T/\xe0\x80\xaf.jpg", "/T/\\u0000e0\\u000080\\u0000af.jpg"},
      {"above the highest code point", "/T/\xf4\x90\x80\x80.jpg",
       "/T/\\u0000f4\\u000090\\u000080\\u000080.jpg"},
      {"sequence cut short at the end", "/T/a.jpg\xe2", "/T/a.jpg\\u0000e2"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("cache.json");
    TargetCache cache;
    cache.lastUpdated = DateTime::fromMicrosecondsSinceEpoch(kModifiedMicros, true);
    // Valid keys on both sides show the escaping does not spill into neighbouring entries.
    cache.files.set("/T/first.jpg", CachedTargetFile{1, 2, kHashA});
    cache.files.set(c.path, CachedTargetFile{3, 4, kHashB});
    cache.files.set("/T/last.jpg", CachedTargetFile{5, 6, kHashC});
    writeTargetCache(defaultEnv(), path, cache);
    EXPECT_EQ(readFile(path),
              cacheJson("2024-05-14T10:20:30.123456Z", {entryJson("/T/first.jpg", 1, 2, kHashA),
                                                        entryJson(c.written, 3, 4, kHashB),
                                                        entryJson("/T/last.jpg", 5, 6, kHashC)}));
    // Reading the file back must restore the original bytes, so every escape round trips.
    const std::optional<TargetCache> back = readTargetCache(defaultEnv(), path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->files, cache.files);
  }
}

// A path that is not valid UTF-8 cannot be JSON text as it is. Each byte that is not part of a
// valid UTF-8 sequence is written as the escape \u0000 followed by its two hexadecimal digits; no
// real path holds the character U+0000, so no valid path can be mistaken for an escaped one.
TEST(WriteTargetCacheTest, PathsThatAreNotUtf8AreEscapedAndReadBack) {
  struct Case {
    std::string path;
    std::string written;  // the key as it stands in the file
  };
  // The last case shows that valid three-byte sequences around a bad byte stay raw and only the
  // 0xff byte is escaped.
  const Case cases[] = {
      {"/T/bad\xff.jpg", "/T/bad\\u0000ff.jpg"},
      {"/T/Caf\xe9 Ol\xe9.jpg", "/T/Caf\\u0000e9 Ol\\u0000e9.jpg"},           // Latin-1
      {"/T/\xc3(.jpg", "/T/\\u0000c3(.jpg"},                                  // a lead byte alone
      {"/T/over\xc0\x80.jpg", "/T/over\\u0000c0\\u000080.jpg"},               // an overlong NUL
      {"/T/half\xed\xa0\x80.jpg", "/T/half\\u0000ed\\u0000a0\\u000080.jpg"},  // a surrogate
      {"/T/cut\xe2\x82", "/T/cut\\u0000e2\\u000082"},
      {"/T/\xe2\x82\xac\xff\xe2\x82\xac", "/T/\xe2\x82\xac\\u0000ff\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    // Each case gets its own TempDir, so every write starts without an earlier cache file.
    TempDir dir;
    const std::string path = dir.file("cache.json");
    TargetCache cache;
    cache.lastUpdated = DateTime::fromMicrosecondsSinceEpoch(kModifiedMicros, true);
    cache.files.set("/T/a.jpg", CachedTargetFile{1, 2, kHashA});
    cache.files.set(c.path, CachedTargetFile{3, 4, kHashB});
    writeTargetCache(defaultEnv(), path, cache);
    EXPECT_EQ(readFile(path),
              cacheJson("2024-05-14T10:20:30.123456Z",
                        {entryJson("/T/a.jpg", 1, 2, kHashA), entryJson(c.written, 3, 4, kHashB)}))
        << c.written;
    const std::optional<TargetCache> back = readTargetCache(defaultEnv(), path);
    ASSERT_TRUE(back.has_value()) << c.written;
    EXPECT_EQ(back->files, cache.files) << c.written;
  }
}

// Only the escapes the writer makes are read as escapes; a key with any other use of U+0000 is a
// malformed entry and is dropped alone.
TEST(ReadTargetCacheTest, MalformedEscapesAreDropped) {
  TempDir dir;
  const std::string path = dir.file("cache.json");
  // Only a survives, with exactly two lower-case hex digits for a byte that cannot stand in valid
  // UTF-8. b has non-hex digits, c one digit and d none. e escapes a plain letter, f uses upper
  // case, and g escapes a pair that forms valid UTF-8, which the writer would have written raw.
  writeFile(path, cacheJson("2024-01-01T00:00:00.000Z",
                            {entryJson("/T/a\\u0000ff.jpg", 1, 1, kHashA),
                             entryJson("/T/b\\u0000zz.jpg", 2, 2, kHashA),
                             entryJson("/T/c\\u0000f.jpg", 3, 3, kHashA),
                             entryJson("/T/d\\u0000", 4, 4, kHashA),
                             entryJson("/T/e\\u000041.jpg", 5, 5, kHashA),  // "A" needs none
                             entryJson("/T/f\\u0000FF.jpg", 6, 6, kHashA),  // upper case
                             entryJson("/T/g\\u0000c3\\u0000a9.jpg", 7, 7, kHashA),  // "é"
                             entryJson("/T/h.jpg", 8, 8, kHashA)}));
  const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), path);
  ASSERT_TRUE(cache.has_value());
  std::vector<std::string> paths;
  for (const auto& [key, entry] : cache->files.entries())
    paths.push_back(key);
  // The surviving key holds the raw byte 0xff in place of its escape.
  EXPECT_EQ(paths, (std::vector<std::string>{"/T/a\xff.jpg", "/T/h.jpg"}));
}

TEST(WriteTargetCacheTest, WholeMillisecondsWithoutMicrosecondsAndRoundTrip) {
  TempDir dir;
  const std::string path = dir.file("cache.json");
  TargetCache cache;
  // A local time is written as its UTC time.
  cache.lastUpdated = DateTime::fromMicrosecondsSinceEpoch(1715682030123000, false);
  cache.files.set("/T/a.jpg", CachedTargetFile{12, kModifiedMillis, kHashA});
  writeTargetCache(defaultEnv(), path, cache);
  // With nothing past the whole millisecond, the fraction is written with three digits, .123,
  // rather than the six used elsewhere.
  EXPECT_EQ(readFile(path), cacheJson("2024-05-14T10:20:30.123Z",
                                      {entryJson("/T/a.jpg", 12, kModifiedMillis, kHashA)}));
  const std::optional<TargetCache> back = readTargetCache(defaultEnv(), path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->files, cache.files);
  // The time read back is UTC, so it equals the UTC form of the local time that was written.
  EXPECT_EQ(back->lastUpdated, cache.lastUpdated.toUtc());
}

TEST(WriteTargetCacheTest, LeftoverTemporaryFileIsIgnoredAndReplaced) {
  TempDir dir;
  const std::string path = dir.file("cache.json");
  writeFile(path, cacheJson("2024-01-01T00:00:00.000Z", {entryJson("/T/old.jpg", 1, 1, kHashA)}));
  // A truncated temporary file left from an earlier write must neither be read in place of the
  // cache nor block the next write.
  writeFile(path + ".tmp", "{\"version\":2,\"files\":{\"/T/tmp.jpg\":garbage");
  const std::optional<TargetCache> cache = readTargetCache(defaultEnv(), path);
  ASSERT_TRUE(cache.has_value());
  ASSERT_NE(cache->files.find("/T/old.jpg"), nullptr);
  writeTargetCache(defaultEnv(), path, *cache);
  EXPECT_EQ(readFile(path),
            cacheJson("2024-01-01T00:00:00.000Z", {entryJson("/T/old.jpg", 1, 1, kHashA)}));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(WriteTargetCacheTest, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("cache.json");
  const std::string old = cacheJson("2024-01-01T00:00:00.000Z", {});
  writeFile(path, old);
  TargetCache cache;
  cache.files.set("/T/a.jpg", CachedTargetFile{1, 1, kHashA});
  // Each of the five operations fails in turn with ENOSPC. The error must carry that code, and the
  // old cache stays unchanged because the new text goes to path + ".tmp" and reaches the cache
  // only through the rename.
  for (const auto operation : {FaultEnv::Operation::openForWriting, FaultEnv::Operation::append,
                               FaultEnv::Operation::syncFile, FaultEnv::Operation::rename,
                               FaultEnv::Operation::createDirectories}) {
    FaultEnv env;
    env.failOn(operation, "", ENOSPC);
    try {
      writeTargetCache(env, path, cache);
      ADD_FAILURE() << "the write did not fail";
    } catch (const FileSystemException& error) {
      EXPECT_EQ(error.osErrorCode(), ENOSPC);
    }
    EXPECT_EQ(readFile(path), old);
  }
  // A cache folder that is a file cannot be created.
  writeFile(dir.file("blocked"), "");
  EXPECT_THROW(writeTargetCache(defaultEnv(), dir.file("blocked/cache.json"), cache),
               FileSystemException);
}

TEST(WriteTargetCacheTest, NewFileIsFlushedThroughItsFolder) {
  TempDir dir;
  FaultEnv env;
  const std::string path = dir.file("cache.json");
  // The calls show the temporary file opened, synced and renamed, and then the cache's folder
  // synced so that the rename itself reaches the disk.
  writeTargetCache(env, path, TargetCache{});
  EXPECT_EQ(env.calls(FaultEnv::Operation::openForWriting),
            std::vector<std::string>{path + ".tmp"});
  EXPECT_EQ(env.calls(FaultEnv::Operation::syncFile), std::vector<std::string>{path + ".tmp"});
  EXPECT_EQ(env.calls(FaultEnv::Operation::rename), std::vector<std::string>{path + ".tmp"});
  EXPECT_EQ(env.calls(FaultEnv::Operation::syncDirectory), std::vector<std::string>{dir.path()});
}

TEST(TargetIndexInfoTest, SummaryOfTheCache) {
  TempDir dir;
  const std::string path = dir.file("cache.json");
  // Without a cache file there is no summary.
  EXPECT_FALSE(targetIndexInfo(defaultEnv(), path).has_value());
  writeFile(path, cacheJson("2024-05-14T10:20:30.123Z", {entryJson("/T/a.jpg", 1, 1, kHashA),
                                                         entryJson("/T/b.jpg", 1, 1, kHashB)}));
  const std::optional<TargetIndexInfo> info = targetIndexInfo(defaultEnv(), path);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->lastUpdated, utc("2024-05-14T10:20:30.123Z"));
  // fileCount is the number of entries read, two here.
  EXPECT_EQ(info->fileCount, 2);
}

// A target library with an index cache in its own folder.
class TargetIndexTest : public ::testing::Test {
 protected:
  // The target and the cache folder share one TempDir, so paths just outside the target are easy
  // to make.
  std::string target() const { return dir_.file("T"); }
  std::string targetFile(const std::string& relative) const { return target() + "/" + relative; }
  std::string cachePath() const { return dir_.file("cache/cache.json"); }

  void writeCache(const std::vector<std::string>& entries) {
    // Every fixture cache carries kStamp, which lets tests compare info.lastUpdated with
    // utc(kStamp).
    writeFile(cachePath(), cacheJson(kStamp, entries));
  }

  static constexpr const char* kStamp = "2024-01-01T00:00:00.000Z";
  TempDir dir_;
};

TEST_F(TargetIndexTest, LookupWithoutReadableCacheIsNone) {
  // Neither a missing cache nor one with version 3 gives a lookup, and the unusable file is left
  // as it was.
  EXPECT_FALSE(lookupTargetIndex(defaultEnv(), target(), cachePath(), {kHashA}).has_value());
  writeFile(cachePath(), "{\"version\":3,\"files\":{}}");
  EXPECT_FALSE(lookupTargetIndex(defaultEnv(), target(), cachePath(), {kHashA}).has_value());
  EXPECT_EQ(readFile(cachePath()), "{\"version\":3,\"files\":{}}");
}

TEST_F(TargetIndexTest, LookupWithNoHashesExaminesAndWritesNothing) {
  // The entry is stale, but nobody asked for its content.
  writeCache({entryJson(targetFile("gone.jpg"), 5, 5, kHashA)});
  const std::string before = readFile(cachePath());
  FaultEnv env;
  // With no hashes asked for, no file is examined (no status calls) and nothing is written, so the
  // stale entry stays and is still counted.
  const std::optional<TargetIndexLookup> lookup = lookupTargetIndex(env, target(), cachePath(), {});
  ASSERT_TRUE(lookup.has_value());
  EXPECT_TRUE(lookup->matches.empty());
  EXPECT_EQ(lookup->info, (TargetIndexInfo{utc(kStamp), 1}));
  EXPECT_TRUE(env.calls(FaultEnv::Operation::status).empty());
  EXPECT_TRUE(env.calls(FaultEnv::Operation::openForWriting).empty());
  EXPECT_EQ(readFile(cachePath()), before);
}

TEST_F(TargetIndexTest, LookupMatchesValidEntriesInCacheOrder) {
  writeIndexedFile(targetFile("2024/b/one.jpg"), "same");
  writeIndexedFile(targetFile("2024/a/two.jpg"), "same");
  writeIndexedFile(targetFile("root.jpg"), "root");
  writeIndexedFile(dir_.file("outside/x.jpg"), "out");
  writeIndexedFile(targetFile("other.jpg"), "other");
  // "same" and "root" are 4 bytes and "out" is 3, matching their entries, while other.jpg holds 5
  // bytes against 99 but is never examined because its hash is not asked for.
  writeCache({
      entryJson(dir_.file("outside/x.jpg"), 3, kModifiedMillis, kHashC),
      entryJson(targetFile("2024/b/one.jpg"), 4, kModifiedMillis, kHashA),
      entryJson(targetFile("2024/a/two.jpg"), 4, kModifiedMillis, kHashA),
      entryJson(targetFile("root.jpg"), 4, kModifiedMillis, kHashB),
      // Stale, but its content was not asked for.
      entryJson(targetFile("other.jpg"), 99, kModifiedMillis, std::string(64, 'd')),
  });
  const std::string before = readFile(cachePath());
  // The trailing slash on the target still places the files under it. Each hash asked for gives at
  // most one match, the folder of its first entry in cache order relative to the target. kHashA
  // gives 2024/b from one.jpg rather than 2024/a, and kHashB gives the root as an empty folder.
  // kHashC gives nothing because x.jpg lies outside the target.
  const std::optional<TargetIndexLookup> lookup =
      lookupTargetIndex(defaultEnv(), target() + "/", cachePath(), {kHashA, kHashB, kHashC});
  ASSERT_TRUE(lookup.has_value());
  const std::vector<std::pair<std::string, std::string>> expected = {{kHashA, "2024/b"},
                                                                     {kHashB, ""}};
  EXPECT_EQ(lookup->matches, expected);
  // All five entries remain, the stale one included.
  EXPECT_EQ(lookup->info, (TargetIndexInfo{utc(kStamp), 5}));
  EXPECT_EQ(readFile(cachePath()), before);  // nothing removed, nothing written
}

TEST_F(TargetIndexTest, LookupRemovesChangedEntriesAndRewritesTheCache) {
  writeIndexedFile(targetFile("keep.jpg"), "keep");
  writeIndexedFile(targetFile("grown.jpg"), "grown!");
  writeIndexedFile(targetFile("touched.jpg"), "four");
  // One millisecond later than the cached value, so touched.jpg counts as changed.
  setModified(targetFile("touched.jpg"), kModifiedMicros + 1000);
  writeIndexedFile(targetFile("sub.jpg/inner.jpg"), "dir");
  writeIndexedFile(targetFile("microseconds.jpg"), "four");
  // 1715682030123456 - 456 = 1715682030123000, which still truncates to 1715682030123
  // milliseconds, so the cached value still matches.
  setModified(targetFile("microseconds.jpg"), kModifiedMicros - 456);  // same millisecond
  // grown.jpg holds 6 bytes against 5, missing.jpg does not exist, touched.jpg has a later time
  // and sub.jpg is a folder, so these four entries go. keep.jpg and microseconds.jpg match in both
  // size and millisecond.
  writeCache({
      entryJson(targetFile("grown.jpg"), 5, kModifiedMillis, kHashA),
      entryJson(targetFile("keep.jpg"), 4, kModifiedMillis, kHashA),
      entryJson(targetFile("missing.jpg"), 4, kModifiedMillis, kHashB),
      entryJson(targetFile("touched.jpg"), 4, kModifiedMillis, kHashB),
      entryJson(targetFile("sub.jpg"), 4, kModifiedMillis, kHashB),
      entryJson(targetFile("microseconds.jpg"), 4, kModifiedMillis, kHashC),
  });
  // The rewrite stamps a fresh time, which must lie between these two readings.
  const DateTime before = DateTime::nowUtc();
  const std::optional<TargetIndexLookup> lookup =
      lookupTargetIndex(defaultEnv(), target(), cachePath(), {kHashA, kHashB, kHashC});
  const DateTime after = DateTime::nowUtc();
  ASSERT_TRUE(lookup.has_value());
  const std::vector<std::pair<std::string, std::string>> expected = {{kHashA, ""}, {kHashC, ""}};
  EXPECT_EQ(lookup->matches, expected);
  EXPECT_EQ(lookup->info.fileCount, 2);
  EXPECT_GE(lookup->info.lastUpdated.microsecondsSinceEpoch(), before.microsecondsSinceEpoch());
  EXPECT_LE(lookup->info.lastUpdated.microsecondsSinceEpoch(), after.microsecondsSinceEpoch());
  const std::string written = writtenLastUpdated(cachePath());
  // The info returned carries the same time that was written to the file.
  EXPECT_EQ(written, lookup->info.lastUpdated.toIso8601String());
  EXPECT_EQ(
      readFile(cachePath()),
      cacheJson(written, {entryJson(targetFile("keep.jpg"), 4, kModifiedMillis, kHashA),
                          entryJson(targetFile("microseconds.jpg"), 4, kModifiedMillis, kHashC)}));
}

TEST_F(TargetIndexTest, LookupFailsWhenTheRewriteFails) {
  // The missing file forces a rewrite, so a failure to open the new file must come out as an
  // exception rather than as a lookup.
  writeCache({entryJson(targetFile("missing.jpg"), 4, kModifiedMillis, kHashA)});
  FaultEnv env;
  env.failOn(FaultEnv::Operation::openForWriting);
  EXPECT_THROW(lookupTargetIndex(env, target(), cachePath(), {kHashA}), FileSystemException);
}

TEST_F(TargetIndexTest, UpdateWithoutReadableCacheCreatesNothing) {
  writeIndexedFile(targetFile("a.jpg"), "a");
  // Without a cache to update, the moves are dropped and neither the cache file nor its folder is
  // created.
  updateTargetIndexAfterMoves(defaultEnv(), target(),
                              {MoveAction{"/S/a.jpg", targetFile("a.jpg"), kHashA, false, 1}},
                              cachePath());
  EXPECT_FALSE(std::filesystem::exists(cachePath()));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("cache")));
}

TEST_F(TargetIndexTest, UpdateWithNoMovesRewritesWithNewTime) {
  // Version 1 is read like version 2 and written as version 2.
  writeFile(cachePath(), "{\"version\":1,\"lastUpdated\":\"" + std::string(kStamp) +
                             "\",\"files\":{" + entryJson("/T/a.jpg", 1, 2, kHashA) + "}}");
  const DateTime before = DateTime::nowUtc();
  // Even with no moves the cache is rewritten, which refreshes lastUpdated and turns version 1
  // into version 2.
  updateTargetIndexAfterMoves(defaultEnv(), target(), {}, cachePath());
  const std::string written = writtenLastUpdated(cachePath());
  const std::optional<DateTime> writtenTime = DateTime::parse(written);
  ASSERT_TRUE(writtenTime.has_value()) << written;
  EXPECT_GE(writtenTime->microsecondsSinceEpoch(), before.microsecondsSinceEpoch());
  EXPECT_EQ(readFile(cachePath()), cacheJson(written, {entryJson("/T/a.jpg", 1, 2, kHashA)}));
}

TEST_F(TargetIndexTest, UpdateAddsMovedFilesInsideTheTargetOnly) {
  writeIndexedFile(targetFile("2024/new.jpg"), "new!");
  writeIndexedFile(targetFile("duplicates/2024/dup.jpg"), "dup");
  writeIndexedFile(dir_.file("elsewhere/out.jpg"), "out");
  writeIndexedFile(targetFile("replaced.jpg"), "replaced");
  writeCache({
      entryJson("/S/new.jpg", 4, 1, kHashA),
      entryJson(targetFile("replaced.jpg"), 1, 1, kHashB),
      entryJson("/S/dup.jpg", 3, 1, kHashB),
      entryJson("/S/out.jpg", 3, 1, kHashC),
      entryJson("/S/unrelated.jpg", 3, 1, kHashC),
  });
  // The last number becomes the entry's size, 4 for "new!" and 8 for "replaced", and the move
  // marked true is the one whose destination lies under duplicates.
  const std::vector<MoveAction> moves = {
      {"/S/new.jpg", targetFile("2024/new.jpg"), kHashA, false, 4},
      {"/S/dup.jpg", targetFile("duplicates/2024/dup.jpg"), kHashB, true, 3},
      {"/S/out.jpg", dir_.file("elsewhere/out.jpg"), kHashC, false, 3},
      {"/S/failed.jpg", targetFile("never-moved.jpg"), kHashC, false, 3},
      {"/S/r.jpg", targetFile("replaced.jpg"), std::string(64, 'e'), false, 8},
      {"/S/root.jpg", target(), kHashC, false, 1},  // the root itself is no regular file
  };
  updateTargetIndexAfterMoves(defaultEnv(), target(), moves, cachePath());
  const std::string written = writtenLastUpdated(cachePath());
  // The entries under the moved sources are gone. replaced.jpg keeps its place with size 8, hash e
  // and its real millisecond time, and new.jpg is appended. The moves into duplicates, out of the
  // target, to a path that does not exist, or onto the target folder itself add nothing, and
  // /S/unrelated.jpg stays although it shares kHashC.
  EXPECT_EQ(
      readFile(cachePath()),
      cacheJson(written,
                {
                    entryJson(targetFile("replaced.jpg"), 8, kModifiedMillis, std::string(64, 'e')),
                    entryJson("/S/unrelated.jpg", 3, 1, kHashC),
                    entryJson(targetFile("2024/new.jpg"), 4, kModifiedMillis, kHashA),
                }));
}

// A move that failed because another file took its destination must not index that file with the
// move's content: a later plan would count the content as held and send its only copy into
// "duplicates".
TEST_F(TargetIndexTest, UpdateSkipsADestinationHoldingAnotherFile) {
  // taken.jpg holds 20 bytes while its move records 5, so only moved.jpg, whose 5 bytes match its
  // move, is indexed.
  writeIndexedFile(targetFile("taken.jpg"), "someone else's photo");
  writeIndexedFile(targetFile("moved.jpg"), "moved");
  writeCache({});
  updateTargetIndexAfterMoves(
      defaultEnv(), target(),
      {MoveAction{"/S/taken.jpg", targetFile("taken.jpg"), kHashA, false, 5},
       MoveAction{"/S/moved.jpg", targetFile("moved.jpg"), kHashB, false, 5}},
      cachePath());
  EXPECT_EQ(readFile(cachePath()),
            cacheJson(writtenLastUpdated(cachePath()),
                      {entryJson(targetFile("moved.jpg"), 5, kModifiedMillis, kHashB)}));
}

// A destination that is there but cannot be examined is not taken for a missing one: the update
// fails naming its folder, the index stays as it was, and the journal that records the move stays
// for the next run.
TEST_F(TargetIndexTest, UpdateKeepsTheJournalOfADestinationWhoseStatusFails) {
  writeIndexedFile(targetFile("a.jpg"), "a");
  writeCache({});
  const std::string before = readFile(cachePath());
  const MoveAction move{"/S/a.jpg", targetFile("a.jpg"), kHashA, false, 1};
  {
    // The journal lives in its own block, so its lifetime ends before the update runs; it records
    // the move as starting and then as in place with the destination's status.
    TargetMoveJournal journal(defaultEnv(), cachePath());
    journal.moveStarting(move, targetFile("a.jpg.velmarq-tmp"));
    journal.moveInPlace(move, defaultEnv().status(move.destination));
  }
  FaultEnv env;
  // Only examining a.jpg fails, with a permission error.
  env.failOn(FaultEnv::Operation::status, "a.jpg", EACCES);
  try {
    updateTargetIndexAfterMoves(env, target(), {move}, cachePath());
    ADD_FAILURE() << "the update did not fail";
  } catch (const TargetIndexNotUpdated& error) {
    // The message names the target folder and the operating system's error text.
    EXPECT_EQ(error.cause(), "the folder " + target() +
                                 " or a file in it cannot be read (Permission denied); make it "
                                 "readable again, then refresh the target index");
  }
  EXPECT_EQ(readFile(cachePath()), before);
  EXPECT_TRUE(test::pathExists(targetJournalPath(cachePath())));

  // With the file readable again, applying the journal adds the entry that the failed update left
  // out.
  applyTargetJournal(defaultEnv(), target(), cachePath());
  EXPECT_EQ(readFile(cachePath()),
            cacheJson(writtenLastUpdated(cachePath()),
                      {entryJson(targetFile("a.jpg"), 1, kModifiedMillis, kHashA)}));
}

TEST(CachedTargetFilesTest, InsertionOrderSurvivesRemovalsAndCompaction) {
  CachedTargetFiles files;
  for (int i = 0; i < 200; ++i) {
    files.set("/p" + std::to_string(i), CachedTargetFile{i, i, "h"});
  }
  // Removing every i that is not a multiple of 4 removes 150 entries and leaves 50: /p0, /p4 and
  // so on up to /p196, which is why index 49 holds /p196.
  for (int i = 0; i < 200; ++i) {
    if (i % 4 != 0) {
      EXPECT_TRUE(files.remove("/p" + std::to_string(i)));
    }
  }
  // A second removal of the same path reports false.
  EXPECT_FALSE(files.remove("/p1"));
  // /p0 keeps its first place with its new value and /new goes last, 51 entries in all.
  files.set("/p0", CachedTargetFile{-1, -1, "x"});
  files.set("/new", CachedTargetFile{1, 1, "n"});
  ASSERT_EQ(files.size(), 51u);
  const std::vector<CachedTargetFiles::Entry> entries = files.entries();
  EXPECT_EQ(entries.front(), (CachedTargetFiles::Entry{"/p0", CachedTargetFile{-1, -1, "x"}}));
  EXPECT_EQ(entries[1].first, "/p4");
  EXPECT_EQ(entries[49].first, "/p196");
  EXPECT_EQ(entries.back().first, "/new");
  ASSERT_NE(files.find("/p196"), nullptr);
  EXPECT_EQ(files.find("/p196")->sizeBytes, 196);
  EXPECT_EQ(files.find("/p197"), nullptr);
}

}  // namespace
}  // namespace velmarq
