// What the item readers share: the bytes that mean nothing but themselves
// to them, the quote state of an item, the longest item, and the location
// codes of their checks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "values/values.h"

namespace quelvane {

namespace item_location {
inline constexpr uint16_t kRead = 0x4e03;
inline constexpr uint16_t kConvert = 0x4e04;
inline constexpr uint16_t kRadixOverflow = 0x6f01;
}  // namespace item_location

// The work area of one call holds an item of at most this many bytes.
inline constexpr size_t kMaxItemBytes = 32767;

enum class Quote { kOutside, kInside, kAfter };

// Bytes that mean nothing but themselves to the item readers below in any
// state: neither a blank, a quote, a comma or a colon, nor a NUL, CR or end
// mark, each of which one of the readers treats apart.  Every other byte,
// LF and TAB among them, goes into an item that is not yet complete, one
// like the next, so a run of them can be taken at once.
// The top bit of each byte of `word` that lies outside "-" (0x2D) to "9"
// (0x39).  For a byte below 0x80, adding 0x80 - 0x2D sets its top bit
// exactly when it is 0x2D or more, and adding 0x80 - 0x3A exactly when it is
// above 0x39, with no carry into the next byte; a byte of 0x80 or more is
// outside by its own top bit.
inline uint64_t outsideMinusToNine(uint64_t word) {
  constexpr uint64_t kTopBits = 0x80 * kEachByte;
  const uint64_t low = word & ~kTopBits;
  const uint64_t atLeastMinus = low + (0x80 - 0x2D) * kEachByte;
  const uint64_t aboveNine = low + (0x80 - 0x3A) * kEachByte;
  return (word | ~atLeastMinus | aboveNine) & kTopBits;
}

// Which of 32 bytes are blanks and which are digits, one bit a byte (bit k
// for byte k), the bits above them clear: what the reader of a point line
// looks at first.  Built with two 16-byte compares each where the machine
// has them, a byte at a time elsewhere; lineMasks is the one the machine
// takes.
struct LineMasks {
  uint64_t blanks;
  uint64_t digits;
};
inline constexpr size_t kLineMaskBytes = 32;

inline LineMasks lineMasksByBytes(const char* p) {
  LineMasks masks{0, 0};
  for (size_t i = 0; i < kLineMaskBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    masks.blanks |= uint64_t{c == ' '} << i;
    masks.digits |= uint64_t{c - unsigned{'0'} <= 9} << i;
  }
  return masks;
}

#if defined(__SSE2__) || defined(_M_X64)
// All ones in each byte of `v` that is a digit, 0 in the others.  A digit
// plus 0x50 lies in 0x80 to 0x89, read as signed -128 to -119, and every
// other byte plus 0x50 (modulo 256) at -118 or above: one add and one
// signed compare.
inline __m128i digitBytes(__m128i v) {
  return _mm_cmpgt_epi8(_mm_set1_epi8(-118),
                        _mm_add_epi8(v, _mm_set1_epi8(0x50)));
}

inline LineMasks lineMasks(const char* p) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto blanks = [](__m128i v) {
    return static_cast<uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))));
  };
  auto digits = [](__m128i v) {
    return static_cast<uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(digitBytes(v))));
  };
  return {blanks(low) | blanks(high) << 16, digits(low) | digits(high) << 16};
}
#else
inline LineMasks lineMasks(const char* p) { return lineMasksByBytes(p); }
#endif

class PlainBytes {
 public:
  constexpr PlainBytes() : plain_{} {
    for (bool& b : plain_) b = true;
    for (unsigned char c : {'\0', ' ', '"', ',', ':', '\r', '\x1a'})
      plain_[c] = false;
  }
  // The number of plain bytes in `bytes` from `from` on.
  size_t runFrom(std::string_view bytes, size_t from) const {
    size_t i = from;
    // Digits, points and minus signs, the bytes of numbers, eight at a
    // time: they are all plain.
    while (bytes.size() - i >= sizeof(uint64_t)) {
      const uint64_t others =
          outsideMinusToNine(bytesLowFirst(bytes.data() + i));
      if (others != 0) {
        i += static_cast<size_t>(std::countr_zero(others)) / 8;
        break;
      }
      i += sizeof(uint64_t);
    }
    while (i < bytes.size() && plain_[static_cast<unsigned char>(bytes[i])])
      ++i;
    return i - from;
  }

 private:
  bool plain_[256];
};
inline constexpr PlainBytes kPlainBytes;

}  // namespace quelvane
