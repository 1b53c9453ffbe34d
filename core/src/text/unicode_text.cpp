#include "velmarq/text/unicode_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace velmarq {

namespace {

constexpr uint32_t kInvalidByteBase = 0xDC00;

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid, shortest-form UTF-8 sequence that starts at byte `pos` (REQUIRES:
// pos < text.size()), with its code point in `codePoint`; 0 when the bytes there are no such
// sequence (a stray or truncated one, an overlong form, a surrogate or a value above U+10FFFF).
size_t validSequenceLength(std::string_view text, size_t pos, uint32_t& codePoint) {
  const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(pos);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length = 0;
  // The allowed range of the second byte excludes overlong forms, surrogates and values above
  // U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (pos + length > text.size())
    return 0;
  if (byteAt(pos + 1) < low || byteAt(pos + 1) > high)
    return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(byteAt(pos + i)))
      return 0;
    codePoint = (codePoint << 6) | (byteAt(pos + i) & 0x3F);
  }
  return length;
}

// Reads a UTF-8 text as UTF-16 code units, one at a time.
class Utf16Reader {
 public:
  Utf16Reader(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

  // The next code unit, or false at the end of the text.
  bool next(uint32_t& unit) {
    if (pendingLow_ != 0) {
      unit = pendingLow_;
      pendingLow_ = 0;
      return true;
    }
    if (pos_ >= text_.size())
      return false;
    const Utf8Char c = decodeUtf8At(text_, pos_);
    pos_ += c.length;
    if (c.codePoint < 0x10000) {
      unit = c.codePoint;
    } else {
      const uint32_t offset = c.codePoint - 0x10000;
      unit = 0xD800 + (offset >> 10);
      pendingLow_ = 0xDC00 + (offset & 0x3FF);
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_;
  uint32_t pendingLow_ = 0;
};

// The start of the character that holds byte `pos`, found by stepping back over continuation
// bytes: a byte that is no continuation byte always starts a character.
size_t characterStart(std::string_view text, size_t pos) {
  while (pos > 0 && pos < text.size() && isContinuation(text[pos]))
    --pos;
  return pos;
}

// The offset of the first byte in which the texts differ, or the shorter length when one text
// begins with the other. Compares eight bytes at a time: sorted paths share long beginnings.
size_t firstDifference(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t at = 0;
  for (; common - at >= 8; at += 8) {
    uint64_t left;
    uint64_t right;
    std::memcpy(&left, a.data() + at, 8);
    std::memcpy(&right, b.data() + at, 8);
    if (left != right) {
      // The first byte in memory is the lowest on a little-endian machine, the highest otherwise.
      const uint64_t differing = left ^ right;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differing)
                                                                 : std::countl_zero(differing);
      return at + static_cast<size_t>(bit / 8);
    }
  }
  while (at < common && a[at] == b[at])
    ++at;
  return at;
}

}  // namespace

Utf8Char decodeUtf8At(std::string_view text, size_t pos) {
  uint32_t codePoint = 0;
  const size_t length = validSequenceLength(text, pos, codePoint);
  if (length == 0)
    return {kInvalidByteBase + static_cast<unsigned char>(text[pos]), 1};
  return {codePoint, length};
}

size_t findInvalidUtf8(std::string_view text) {
  uint32_t codePoint = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = validSequenceLength(text, pos, codePoint);
    if (length == 0)
      return pos;
    pos += length;
  }
  return std::string_view::npos;
}

bool isTrimmableWhiteSpace(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isEcmaScriptWhiteSpace(uint32_t c) {
  return c != 0x85 && isTrimmableWhiteSpace(c);
}

std::string toLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = toLowerAscii(c);
  return lower;
}

std::string_view trimWhiteSpace(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decodeUtf8At(text, pos);
    if (!isTrimmableWhiteSpace(c.codePoint)) {
      if (begin == text.size())
        begin = pos;
      end = pos + c.length;
    }
    pos += c.length;
  }
  return begin >= end ? std::string_view() : text.substr(begin, end - begin);
}

int compareUtf16CodeUnits(std::string_view a, std::string_view b) {
  const size_t mismatch = firstDifference(a, b);
  if (mismatch == a.size() && mismatch == b.size())
    return 0;
  // Fast path for the usual case: where the texts first differ, each has an ASCII character or
  // has ended. An ASCII byte is never part of a longer sequence, so the equal bytes before it
  // read as the same code units in both texts, and the byte values order the rest.
  const auto asciiOrEnd = [mismatch](std::string_view text) {
    return mismatch == text.size() || static_cast<unsigned char>(text[mismatch]) < 0x80;
  };
  if (asciiOrEnd(a) && asciiOrEnd(b)) {
    if (mismatch == a.size())
      return -1;
    if (mismatch == b.size())
      return 1;
    return static_cast<unsigned char>(a[mismatch]) < static_cast<unsigned char>(b[mismatch]) ? -1
                                                                                             : 1;
  }
  // The texts agree up to `mismatch`; compare code units from the start of the character that
  // holds the first differing byte.
  const size_t start = std::min(characterStart(a, mismatch), characterStart(b, mismatch));
  Utf16Reader left(a, start);
  Utf16Reader right(b, start);
  while (true) {
    uint32_t l = 0;
    uint32_t r = 0;
    const bool hasLeft = left.next(l);
    const bool hasRight = right.next(r);
    if (!hasLeft || !hasRight)
      return hasLeft ? 1 : (hasRight ? -1 : 0);
    if (l != r)
      return l < r ? -1 : 1;
  }
}

}  // namespace velmarq
