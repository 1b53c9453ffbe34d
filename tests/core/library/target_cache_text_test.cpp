/*
 * Tests the text form of the target cache, as written by encodeTargetCache and by
 * encodeTargetCacheInParts, and as read by three readers: detail::decodeWrittenLayout,
 * detail::decodeAnyLayout and decodeTargetCache. Written caches must read back in one pass, and
 * parts joined in order must equal the whole text for any thread count. Hand-made texts close to
 * the written layout, and randomly damaged ones, go through expectAgreement. It checks that the
 * one-pass reader, whenever it answers, answers as the general reader does, and that
 * decodeTargetCache succeeds exactly when the general reader does.
 */
#include "library/target_cache_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace velmarq {
namespace {

const std::string kHash(64, 'a');

// Gives the i-th path size i*1000003 and modified time 1715682030123 - i*7, so entries differ in
// both numbers; the third path (i = 2) gets 2000006 and 1715682030109.
TargetCache cacheOf(const std::vector<std::string>& paths) {
  TargetCache cache;
  // A fixed timestamp keeps every encoded text the same from run to run.
  cache.lastUpdated = DateTime::fromMicrosecondsSinceEpoch(1715682030123456, true);
  int64_t i = 0;
  for (const std::string& path : paths) {
    cache.files.set(path, CachedTargetFile{i * 1000003, 1715682030123 - i * 7, kHash});
    ++i;
  }
  return cache;
}

// Paths that stress escaping: the empty path, quote and backslash, control bytes and DEL, UTF-8 of
// two to four bytes, a lone Latin-1 byte, a UTF-8 sequence cut at the end, JSON punctuation inside
// a name, and a literal backslash-u text that must stay as written.
const std::vector<std::string> kTrickyPaths = {
    "/T/a.jpg",
    "",
    "/T/quote\" and back\\slash.jpg",
    "/T/tab\tnew\nline\x01\x1f\x7f.jpg",
    "/T/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.jpg",
    "/T/Latin-1 caf\xe9.jpg",
    "/T/cut\xe2\x82",
    "/T/braces},{\":{.jpg",
    "/T/slash\\u0000ff/.jpg",
};

// Whenever the reader of the written layout answers, the general reader answers the same.
void expectAgreement(std::string_view text) {
  // The one-pass reader may decline with nullopt; only an answer it does give must match.
  const std::optional<DecodedTargetCache> fast = detail::decodeWrittenLayout(text);
  const std::optional<DecodedTargetCache> general = detail::decodeAnyLayout(text);
  if (fast) {
    ASSERT_TRUE(general.has_value()) << text;
    EXPECT_EQ(fast->files.entries(), general->files.entries()) << text;
    EXPECT_EQ(fast->lastUpdated, general->lastUpdated) << text;
  }
  // The public reader's result is held to the general reader's, both in success and in entries.
  const std::optional<DecodedTargetCache> decoded = decodeTargetCache(text);
  ASSERT_EQ(decoded.has_value(), general.has_value()) << text;
  if (decoded) {
    EXPECT_EQ(decoded->files.entries(), general->files.entries()) << text;
  }
}

TEST(TargetCacheTextTest, WrittenTextsReadBackInOnePass) {
  const std::vector<TargetCache> caches = {cacheOf({}), cacheOf({"/T/a.jpg"}),
                                           cacheOf(kTrickyPaths)};
  for (const TargetCache& cache : caches) {
    const std::string text = encodeTargetCache(cache);
    const std::optional<DecodedTargetCache> fast = detail::decodeWrittenLayout(text);
    ASSERT_TRUE(fast.has_value()) << text;
    EXPECT_EQ(fast->files, cache.files) << text;
    // The decoded lastUpdated is compared as ISO-8601 text, not as a DateTime.
    EXPECT_EQ(fast->lastUpdated, cache.lastUpdated.toIso8601String());
    expectAgreement(text);
  }
}

// A large cache is encoded on several threads, in parts: put together, they are the text that
// one thread writes, also when removed entries leave whole runs of the table empty (the first
// entry then lies in a later part, and no comma may come before it).
TEST(TargetCacheTextTest, TextsEncodedInPartsJoinToTheWholeText) {
  struct Case {
    const char* name;
    size_t entries;
    size_t removedFromStart;  // entries removed from the front of the table
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"one entry", 1, 0},
      {"below one thread's share", 8191, 0},
      {"several threads' shares", 50000, 0},
      {"first run removed", 30000, 12000},
      {"all but the last removed", 20000, 19999},
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < c.entries; ++i)
      paths.push_back("/T/" + std::to_string(i % 97) + "/IMG_" + std::to_string(i) + ".jpg");
    // The tricky paths go in at position 3, or at the end of a shorter list, so even the "empty"
    // case holds 9 entries and every case escapes them.
    paths.insert(paths.begin() + std::min<size_t>(3, paths.size()), kTrickyPaths.begin(),
                 kTrickyPaths.end());
    TargetCache cache = cacheOf(paths);
    // Removal follows the order of paths, spliced tricky paths included: with 20000 generated plus
    // 9 tricky paths, removing the first 19999 leaves the last 10.
    for (size_t i = 0; i < c.removedFromStart; ++i)
      cache.files.remove(paths[i]);
    const std::string whole = encodeTargetCache(cache);
    // One, three and eight threads must each give text identical byte for byte to the
    // single-thread text.
    for (const size_t threads : {size_t{1}, size_t{3}, size_t{8}}) {
      std::string joined;
      for (const std::string& part : encodeTargetCacheInParts(cache, threads))
        joined += part;
      ASSERT_EQ(joined, whole) << c.name << ", " << threads << " threads";
    }
    const std::optional<DecodedTargetCache> read = detail::decodeWrittenLayout(whole);
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(read->files, cache.files) << c.name;
  }
}

// The key goes in unescaped, so cases can write JSON escapes straight into it.
std::string entry(const std::string& key, const std::string& value) {
  return "\"" + key + "\":" + value;
}

// The smallest well-formed entry value: one-digit numbers and a one-character hash.
const std::string kGood = "{\"sizeBytes\":1,\"modifiedMilliseconds\":2,\"sha256\":\"h\"}";

// Fields come in the written order with no whitespace; the version is inserted raw, so cases can
// pass "2.0" or a quoted string.
std::string document(const std::string& files, const std::string& version = "2") {
  return "{\"version\":" + version + ",\"lastUpdated\":\"2024-05-14T10:20:30.123Z\",\"files\":{" +
         files + "}}";
}

// Texts near the written layout: the one-pass reader either reads them as the general reader
// does or leaves them to it.
TEST(TargetCacheTextTest, TextsNearTheWrittenLayoutReadAsTheGeneralReaderReadsThem) {
  struct Case {
    std::string text;
    bool readInOnePass;
  };
  const Case cases[] = {
      {document(entry("/T/a.jpg", kGood), "1"), true},
      {document(
           entry("/T/a.jpg", kGood) + "," + entry("/T/b.jpg", kGood) + "," +
           entry("/T/a.jpg", "{\"sizeBytes\":5,\"modifiedMilliseconds\":6,\"sha256\":\"later\"}")),
       true},
      {document(entry("/T/\\u00E9\\u00e9\\/\\b\\f\\r\\u20ac.jpg", kGood)), true},
      {document(
           entry("/T/a.jpg", "{\"sizeBytes\":-0,\"modifiedMilliseconds\":-123,\"sha256\":\"h\"}")),
       true},
      {document(entry("/T/a.jpg",
                      "{\"sizeBytes\":999999999999999999,\"modifiedMilliseconds\":"
                      "-999999999999999999,\"sha256\":\"\"}")),
       true},
      {document(entry("/T/\\ud83d\\ude00.jpg", kGood)), false},
      {document(entry("/T/\\udc00.jpg", kGood)), false},
      {document(
           entry("/T/a.jpg", "{\"sizeBytes\":1.0,\"modifiedMilliseconds\":2,\"sha256\":\"h\"}")),
       false},
      {document(
           entry("/T/a.jpg", "{\"sizeBytes\":1e3,\"modifiedMilliseconds\":2,\"sha256\":\"h\"}")),
       false},
      {document(entry("/T/a.jpg",
                      "{\"sizeBytes\":9223372036854775807,\"modifiedMilliseconds\":"
                      "-9223372036854775808,\"sha256\":\"h\"}")),
       false},
      {document(entry("/T/a.jpg",
                      "{\"sizeBytes\":9223372036854775808,\"modifiedMilliseconds\":"
                      "2,\"sha256\":\"h\"}")),
       false},
      {document(
           entry("/T/a.jpg", "{\"sizeBytes\":01,\"modifiedMilliseconds\":2,\"sha256\":\"h\"}")),
       false},
      {document(entry("/T/a.jpg", "{\"sizeBytes\":1,\"modifiedMilliseconds\":2,\"sha256\":3}")),
       false},
      {document(entry("/T/a.jpg", "{\"sizeBytes\":1,\"modifiedMilliseconds\":2}")), false},
      {document(entry("/T/a.jpg",
                      "{\"sizeBytes\":1,\"modifiedMilliseconds\":2,\"sha256\":\"h\","
                      "\"extra\":[1,{}]}")),
       false},
      {document(entry("/T/a.jpg", kGood) + "," + entry("/T/a.jpg", "[]")), false},
      {document(entry("/T/a.jpg", "[]") + "," + entry("/T/a.jpg", kGood)), false},
      {document(entry("/T/bad\\u0000zz.jpg", kGood) + "," + entry("/T/b.jpg", kGood)), false},
      {document(entry("/T/ok\\u0000ff.jpg", kGood)), true},
      {document(entry("/T/a.jpg", kGood), "2.0"), false},
      {document(entry("/T/a.jpg", kGood), "\"2\""), false},
      {document(entry("/T/a.jpg", kGood), "3"), false},
      {document(entry("/T/a.jpg", kGood), "12"), false},
      {document(entry("/T/a.jpg", kGood)) + " \n", false},
      {document(entry("/T/a.jpg", kGood)) + "x", false},
      {document(entry("/T/a.jpg", kGood)) + "}", false},
      {"\xEF\xBB\xBF" + document(entry("/T/a.jpg", kGood)), false},
      {"{ \"version\" : 2 , \"lastUpdated\":\"x\",\"files\":{}}", false},
      {"{\"lastUpdated\":\"x\",\"version\":2,\"files\":{}}", false},
      {"{\"version\":2,\"lastUpdated\":7,\"files\":{}}", false},
      {"{\"version\":2,\"lastUpdated\":\"x\",\"files\":[]}", false},
      {"{\"version\":2,\"lastUpdated\":\"x\",\"files\":{},\"files\":{}}", false},
      {document(entry("/T/raw\x01.jpg", kGood)), false},
      {document(entry("/T/raw\xff.jpg", kGood)), false},
      {document(entry("/T/raw\xed\xa0\x80.jpg", kGood)), false},
      {document(entry("/T/bad\\x.jpg", kGood)), false},
      {document(entry("/T/a.jpg", kGood)).substr(0, 60), false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The one-pass verdict is fixed per case, then expectAgreement checks that both readers agree.
    EXPECT_EQ(detail::decodeWrittenLayout(c.text).has_value(), c.readInOnePass);
    expectAgreement(c.text);
  }
}

// Damaged files: single bytes changed, inserted or removed, and texts cut short, at random places
// of a written file. Whatever the damage, both readers agree (and neither reads out of bounds).
TEST(TargetCacheTextTest, DamagedTextsReadAsTheGeneralReaderReadsThem) {
  const std::string written = encodeTargetCache(cacheOf(kTrickyPaths));
  // Replacement and inserted bytes are drawn from this string.
  const std::string specials = "\"\\{}[],:0123456789-.eEu\x00\x01\x80\xc3\xff \t";
  // A fixed seed makes every run damage the texts the same way, so any failure can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 4000; ++round) {
    std::string text = written;
    const int damages = 1 + static_cast<int>(random() % 3);
    // A cut can empty the text; the loop then stops, since random() % 0 is undefined.
    for (int d = 0; d < damages && !text.empty(); ++d) {
      // at is always below size, so replacing and erasing are in bounds and inserting never goes
      // at the end.
      const size_t at = random() % text.size();
      const char special = specials[random() % specials.size()];
      switch (random() % 4) {
        case 0:
          text[at] = special;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), special);
          break;
        case 2:
          text.erase(at, 1);
          break;
        default:
          // Cutting at 0 leaves an empty text, which the readers must also handle.
          text.resize(at);
      }
    }
    SCOPED_TRACE(text);
    expectAgreement(text);
    // The ASSERTs inside expectAgreement leave only that helper, so the test stops here on the
    // first fatal failure rather than running the remaining rounds.
    if (HasFatalFailure())
      return;
  }
}

}  // namespace
}  // namespace velmarq
