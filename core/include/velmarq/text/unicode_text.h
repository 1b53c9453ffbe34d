#ifndef VELMARQ_TEXT_UNICODE_TEXT_H_
#define VELMARQ_TEXT_UNICODE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmarq {

// One character of a UTF-8 text.
struct Utf8Char {
  uint32_t codePoint;
  size_t length;  // in bytes, 1 to 4
};

// The character that starts at byte `pos` of `text` (REQUIRES: pos < text.size()). A byte that
// does not start a valid, shortest-form UTF-8 sequence is one character of its own whose code
// point is 0xDC00 plus the byte's value (an unpaired low surrogate), so file names that are not
// valid UTF-8 still read as a definite sequence of characters.
Utf8Char decodeUtf8At(std::string_view text, size_t pos);

// The offset of the first byte of `text` that does not start a valid, shortest-form UTF-8
// sequence (a stray or truncated one, an overlong form, a surrogate or a value above U+10FFFF),
// or std::string_view::npos when the whole text is valid UTF-8.
size_t findInvalidUtf8(std::string_view text);

// Whether a code point is removed by trimming: the characters with the Unicode White_Space
// property (ASCII tab to carriage return and blank, U+0085, U+00A0, U+1680, U+2000 to U+200A, the
// line and paragraph separators, U+202F, U+205F, U+3000) and the byte order mark U+FEFF.
bool isTrimmableWhiteSpace(uint32_t codePoint);

// The ECMAScript regular-expression class \s: the trimmable white space without U+0085.
bool isEcmaScriptWhiteSpace(uint32_t codePoint);

// `text` without the trimmable white space at either end. A byte that does not start a valid
// UTF-8 sequence is never white space.
std::string_view trimWhiteSpace(std::string_view text);

// Compares two UTF-8 texts as their UTF-16 code units would compare: case-sensitive, no locale,
// no natural number order. This differs from byte order only where a character above U+FFFF meets
// one from U+E000 to U+FFFF: its high surrogate sorts below them. Negative, zero or positive.
int compareUtf16CodeUnits(std::string_view a, std::string_view b);

inline bool lessByUtf16CodeUnits(std::string_view a, std::string_view b) {
  return compareUtf16CodeUnits(a, b) < 0;
}

// The ASCII digits 0 to 9 only.
inline bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// A to Z become a to z; every other byte stays.
inline char toLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string toLowerAscii(std::string_view text);

}  // namespace velmarq

#endif  // VELMARQ_TEXT_UNICODE_TEXT_H_
