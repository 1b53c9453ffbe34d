#include "velmarq/text/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarq {
namespace {

int sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(Utf8ValidityTest, FindsTheFirstByteThatStartsNoValidSequence) {
  constexpr size_t kValid = std::string_view::npos;
  struct Case {
    std::string text;
    size_t expected;
  };
  const Case cases[] = {
      {"", kValid},
      {"plain ascii", kValid},
      {"\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80", kValid},
      {"\xF0\x90\x80\x80 \xF0\x9F\x93\xB7 \xF4\x8F\xBF\xBF", kValid},
      {"a\x80", 1},                 // a continuation byte with no lead
      {"ab\xFF", 2},                // never a UTF-8 byte
      {"\xC3(", 0},                 // a lead byte followed by no continuation byte
      {"\"\xC3", 1},                // cut off at the end
      {"\xE2\x82", 0},              // cut off inside a three-byte sequence
      {"\xC0\xAF", 0},              // overlong two-byte form
      {"\xC1\xBF", 0},              // overlong two-byte form
      {"\xE0\x9F\xBF", 0},          // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", 0},      // overlong four-byte form
      {"x\xED\xA0\x80", 1},         // a UTF-16 surrogate
      {"\xED\xBF\xBF", 0},          // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", 0},      // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0},      // beyond U+10FFFF
      {"\xC3\xA9\xC3\xA9\xC3", 4},  // the first invalid byte after valid ones
  };
  for (const Case& c : cases)
    EXPECT_EQ(findInvalidUtf8(c.text), c.expected) << c.text;
}

TEST(Utf16OrderTest, Table) {
  struct Case {
    std::string a;
    std::string b;
    int expected;  // sign of compare(a, b)
  };
  const Case cases[] = {
      {"", "", 0},
      {"/A/img10.jpg", "/A/img9.jpg", -1},  // no natural number order
      {"/A/Z.jpg", "/A/a.jpg", -1},         // upper case before lower case
      {"/A/a", "/A/a.jpg", -1},             // a prefix first
      {"abc", "abc", 0},
      {"\u00e9", "z", 1},
      // A character above U+FFFF starts with a high surrogate (U+D800 to U+DBFF), which sorts
      // below U+E000 to U+FFFF although its UTF-8 bytes sort above them.
      {"\U0001F600", "\uFF21", -1},
      {"/A/\U0001F600.jpg", "/A/\uFF21.jpg", -1},
      {"/A/\U0001F600.jpg", "/A/\uE000.jpg", -1},
      {"/A/\U0001F600.jpg", "/A/\uD7FF.jpg", 1},
      {"/A/\U0001F600.jpg", "/A/\U0001F601.jpg", -1},
      {"/A/\U00010000", "/A/\U0010FFFF", -1},
      {"x\U0001F600", "x\U0001F600y", -1},
      // Differing bytes inside a multi-byte character.
      {"\u00e9t\u00e9", "\u00e8t\u00e9", 1},
      {"\u4e2d\U0001F600", "\u4e2d\uFFFD", -1},
      // Bytes that are not valid UTF-8 still give a definite order.
      {"a\xff", "a\xfe", 1},
      {"a\xff", "a\xff", 0},
      {"a\x80", "ab", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(compareUtf16CodeUnits(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(compareUtf16CodeUnits(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    EXPECT_EQ(lessByUtf16CodeUnits(c.a, c.b), c.expected < 0) << c.a << " vs " << c.b;
  }
}

TEST(Utf16OrderTest, AgreesWithUtf16ConversionOnMixedTexts) {
  // Every pair of texts built from characters of all four UTF-8 lengths and the surrogate edges.
  const std::u32string alphabet = {U'a',   U'Z',   0x7F,   0x80,    0x7FF,   0x800,   0xD7FF,
                                   0xE000, 0xFF21, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  const auto utf8 = [](const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  };
  const auto utf16 = [](const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
      if (c < 0x10000) {
        out += static_cast<char16_t>(c);
      } else {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    return out;
  };
  std::vector<std::u32string> texts;
  for (char32_t first : alphabet) {
    texts.push_back({first});
    for (char32_t second : alphabet)
      texts.push_back({U'x', first, second});
  }
  for (const std::u32string& a : texts) {
    for (const std::u32string& b : texts) {
      const int expected = sign(utf16(a).compare(utf16(b)));
      ASSERT_EQ(sign(compareUtf16CodeUnits(utf8(a), utf8(b))), expected);
    }
  }
}

}  // namespace
}  // namespace velmarq
