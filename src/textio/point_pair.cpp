// A numeric item of the general reader is its leading blanks, dropped, then
// its bytes up to a blank, a comma, a colon or a CR: a blank completes it,
// further blanks are dropped, and then a comma or colon is consumed as its
// delimiter, a CR with an LF after it as its line end, and any other byte
// begins the next item.  The number read from it is the longest number at
// its start.  So for an item whose bytes are one plain number, the number
// and what follows it are all that the general reader looks at, and these
// readers look at the same; NULs, end marks, quotes, other bytes after the
// number, long runs of blanks and the end of the buffered bytes they leave
// to the general one.  Three of them, tried in turn: the column reader
// takes the usual line of items right-aligned in eight columns without a
// scan, the wide reader the other usual lines in one pass over their first
// 32 bytes, and the item-wise reader, an item at a time, the rest of the
// plain shapes (signs, longer numbers, numbers without a point).
#include "textio/point_pair.h"

#include <array>
#include <bit>
#include <cstring>

#include "textio/item_bytes.h"
#include "values/values.h"

namespace quelvane {

namespace {

// The most bytes one item of this reader spans: up to seven blanks, a
// sign, a number that ends within eight bytes, up to seven blanks after
// it, the byte after them and an LF.  Two items, and eight bytes more for
// the word that the last blank test loads.
constexpr size_t kItemBytes = 7 + 1 + 8 + 7 + 2;
constexpr size_t kPairBytes = 2 * kItemBytes + 8;
static_assert(kShortPlainBytes <= 8 + 1);

// The first byte from `p` on that is not a blank, among the next eight;
// nullptr when all eight are blanks.
const char* skipShortBlanks(const char* p) {
  const uint64_t others = bytesLowFirst(p) ^ (' ' * kEachByte);
  if (others == 0) return nullptr;
  return p + std::countr_zero(others) / 8;
}

// One item from `p` on: its value, and where the next one begins; nullptr
// when the general reader must take it.
[[gnu::always_inline]] inline const char* plainItem(const char* p,
                                                    float& value) {
  p = skipShortBlanks(p);
  if (p == nullptr) return nullptr;
  const char* const after = readShortPlainSingle(p, value);
  if (after == nullptr) return nullptr;
  const char* next = after;
  if (*next == ' ') [[unlikely]] {
    next = skipShortBlanks(next);
    if (next == nullptr) return nullptr;
  }
  const char c = *next;
  if (c == ',' || c == ':') [[likely]]
    return next + 1;
  if (c == kCR) [[likely]]
    return next + 1 + (next[1] == kLF);
  if (next != after && c != '\0' && c != kEndOfFileMark) return next;
  return nullptr;
}

// The line read in one pass: its first 32 bytes classified at once, and
// each item found from the masks with a few bit scans.  Bit k of a mask is
// byte k; above bit 31 the masks say "neither blank nor digit", so a scan
// never runs past the 32 bytes and a byte beyond them is only ever looked
// at as the one that would end an item, which the ladder of `wideItem`
// refuses unless it is a delimiter or, after blanks, a byte that begins
// the next item (where the general reader stops too).  The bytes it reads
// beyond the 32: a point at byte 32, the byte after it and an LF after that,
// and the eight bytes around such a point, up to byte 35.
constexpr size_t kWidePairBytes = kLineMaskBytes + 8;

struct WideLine {
  const char* bytes;
  uint64_t digits;     // the digit mask
  uint64_t notBlanks;  // the complement of the blank mask, bits 32 up set
  uint64_t notDigits;  // the complement of the digit mask, bits 32 up set
};

// The first byte at or after `from` that the complement `notMask` marks.
inline unsigned firstFrom(uint64_t notMask, unsigned from) {
  return static_cast<unsigned>(std::countr_zero(notMask >> from)) + from;
}

// The bytes of the eight around a point (four before it, three after)
// that hold the number's digits, for 1 to 4 digits before the point and 0
// to 3 after it: the table's entry 4 * (before - 1) + after.  The point's
// own byte, the fifth, is never one of them.
constexpr std::array<uint64_t, 16> kDigitBytes = [] {
  std::array<uint64_t, 16> bytes{};
  for (int before = 1; before <= 4; ++before)
    for (int after = 0; after <= 3; ++after) {
      uint64_t mask = 0;
      for (int k = 4 - before; k < 4; ++k) mask |= uint64_t{0xFF} << (8 * k);
      for (int k = 5; k < 5 + after; ++k) mask |= uint64_t{0xFF} << (8 * k);
      bytes[static_cast<size_t>(4 * (before - 1) + after)] = mask;
    }
  return bytes;
}();

// The item from byte `start` on: its digits lined up on the point (as
// pointSingles takes them), and the byte at which the next item begins;
// false when this reader does not take it (with nothing taken, the whole
// pair is the item-wise reader's).  The shape: leading blanks, one to four
// digits, a point and up to three digits, then a comma, a colon or a CR
// (with its LF), or blanks and then one of those or the byte that begins
// the next item.  A sign, more digits, a number without a point and a
// point fewer than four bytes into the line are left to the item-wise
// reader (the second item's point lies after the first one's, so at byte
// 4 or later).  The second item of a line
// is ended by its line end far more often than by a comma: kSecond tests
// that first.
template <bool kSecond>
[[gnu::always_inline]] inline bool wideItem(const WideLine& line,
                                            unsigned start, uint64_t& digits,
                                            unsigned& next) {
  const char* const p = line.bytes;
  const unsigned s = firstFrom(line.notBlanks, start);
  if ((line.digits >> s & 1) == 0) return false;
  // Integer digits from s to the point, the decimals up to e.
  const unsigned point = firstFrom(line.notDigits, s);
  if (p[point] != '.') return false;
  const unsigned e = firstFrom(line.notDigits, point + 1);
  // 1 to 4 digits before the point and 0 to 3 after it: both of
  // before - 1 and after below 4, so their bits together too.
  const unsigned before = point - s;
  const unsigned after = e - point - 1;
  if (((before - 1) | after) > 3 || (!kSecond && point < 4)) return false;
  const uint64_t word = bytesLowFirst(p + point - 4);
  // Less '0', a digit is its value (the exclusive or maps 0x30 to 0x39,
  // and only them, onto 0 to 9); the other bytes are cleared.
  digits = (word ^ ('0' * kEachByte)) & kDigitBytes[4 * (before - 1) + after];
  // What ends the item.
  unsigned b = e;
  char c = p[e];
  if (c == ' ') [[unlikely]] {
    b = firstFrom(line.notBlanks, e);
    c = p[b];
  }
  if constexpr (kSecond) {
    if (c == kCR) [[likely]] {
      next = b + 1 + (p[b + 1] == kLF);
      return true;
    }
  }
  if (c == ',' || c == ':') [[likely]] {
    next = b + 1;
    return true;
  }
  if (!kSecond && c == kCR) [[likely]] {
    next = b + 1 + (p[b + 1] == kLF);
    return true;
  }
  // After blanks any other byte begins the next item, but for a blank
  // (the blanks ran to the end of the masks) and the bytes that the
  // item-wise reader leaves to the general one.
  next = b;
  return b != e && c != ' ' && c != '\0' && c != kEndOfFileMark;
}

[[gnu::always_inline]] inline bool widePair(ChannelState& state,
                                            std::string_view bytes,
                                            float& first, float& second) {
  if (bytes.size() < kWidePairBytes) return false;
  const LineMasks masks = lineMasks(bytes.data());
  const WideLine line{bytes.data(), masks.digits, ~masks.blanks, ~masks.digits};
  uint64_t a, b;
  unsigned end, end2;
  if (!wideItem<false>(line, 0, a, end) || !wideItem<true>(line, end, b, end2))
    return false;
  const SinglePair singles = pointSingles(a, b);
  state.consume(end2);
  first = singles.first;
  second = singles.second;
  return true;
}

// The usual line of all, read without a scan: both items right-aligned in
// eight columns, the first one ended by a comma or followed at once by the
// second one's blanks, the second one ended by a CR (with its LF) or a
// comma.  Each item's eight bytes are blanks, one to four digits, a point
// and up to three digits, so the point lies at byte 4 to 7 of them; the
// digit mask of the eight bytes says which of the 16 such shapes they have
// (or none), and a table gives, for each mask, the bytes of that shape with
// each digit made '0', which the bytes must then be, and how far the
// digits' values (each digit's low four bits, every other byte 0) move down
// to put the point at byte 4, as pointSingles takes them.
// The general reader takes such a line as two plain numbers, the first
// ended by its comma or by the blank that begins the second one's columns
// (after which the blanks are dropped and the first digit begins the next
// item), the second by its delimiter: the numbers and the end of the line
// are the ones taken here.  Every other line is the readers' below, with
// nothing consumed.
constexpr size_t kColumnBytes = 8;
constexpr size_t kColumnPairBytes = 2 * kColumnBytes + 1 + 2;

// Where the two items of a column line lie: the second one's columns from
// `second` on, and the next item after its delimiter at `next`.
struct ColumnFrame {
  size_t second;
  size_t next;
};

[[gnu::always_inline]] inline bool columnFrame(const char* p,
                                               ColumnFrame& frame) {
  const char between = p[kColumnBytes];
  const bool comma = between == ',';
  if (!comma && between != ' ') return false;
  const size_t second = kColumnBytes + comma;
  const size_t after = second + kColumnBytes;
  // The usual CR LF as one two-byte compare, the first byte the lower.
  uint16_t lineEnd;
  std::memcpy(&lineEnd, p + after, sizeof lineEnd);
  if (lineEnd == (std::endian::native == std::endian::little ? kCR | kLF << 8
                                                             : kCR << 8 | kLF))
      [[likely]] {
    frame = {second, after + 2};
    return true;
  }
  if (p[after] != ',' && p[after] != kCR) return false;
  frame = {second, after + 1};
  return true;
}

// The shape of one item's eight bytes, for their digit mask (bit k for
// byte k): the bytes with each digit made '0', and the bits the bytes move
// down to put the point at byte 4.  A mask of no such shape gets bytes that
// no eight bytes with that mask can have: 'x' where the mask says digit
// (where the bytes have '0'), '0' elsewhere (where they have no digit).
// Two tables rather than one of pairs, so that an entry's place is the
// mask times eight, which the loads compute themselves.
struct ColumnShapes {
  std::array<uint64_t, 256> classes;
  std::array<uint64_t, 256> shift;
};

constexpr ColumnShapes kColumnShapes = [] {
  ColumnShapes shapes{};
  auto byteAt = [](int k, char c) {
    return uint64_t{static_cast<unsigned char>(c)} << (8 * k);
  };
  for (unsigned mask = 0; mask < 256; ++mask)
    for (int k = 0; k < 8; ++k)
      shapes.classes[mask] |= byteAt(k, (mask >> k & 1) ? 'x' : '0');
  for (int point = 4; point < 8; ++point)
    for (int first = point - 4; first < point; ++first) {
      unsigned mask = 0;
      uint64_t classes = 0;
      for (int k = 0; k < 8; ++k) {
        const char c = k < first ? ' ' : k == point ? '.' : '0';
        if (c == '0') mask |= 1u << k;
        classes |= byteAt(k, c);
      }
      shapes.classes[mask] = classes;
      shapes.shift[mask] = static_cast<uint64_t>(8 * (point - 4));
    }
  return shapes;
}();

// One item's digits lined up on the point, a byte at a time; false when the
// eight bytes have none of the shapes.
inline bool columnDigitsByWord(uint64_t word, uint64_t& digits) {
  unsigned mask = 0;
  uint64_t digitBits = 0;
  for (int k = 0; k < 8; ++k)
    if (digitValue(static_cast<char>(word >> (8 * k))) <= 9) {
      mask |= 1u << k;
      digitBits |= uint64_t{0x0F} << (8 * k);
    }
  if ((word & ~digitBits) != kColumnShapes.classes[mask]) return false;
  digits = (word & digitBits) >> kColumnShapes.shift[mask];
  return true;
}

// Both items' singles a byte at a time, the second item's columns from
// `second` on; false when either has none of the shapes.
[[gnu::always_inline]] inline bool columnSinglesByWords(const char* p,
                                                        size_t second,
                                                        SinglePair& singles) {
  uint64_t a, b;
  if (!columnDigitsByWord(bytesLowFirst(p), a) ||
      !columnDigitsByWord(bytesLowFirst(p + second), b))
    return false;
  singles = pointSinglesByWords(a, b);
  return true;
}

#if defined(QUELVANE_WIDE_POINT_LINE)
// The same with both items at once, the first in the low half of one
// vector and the second in the high half: the digit test of lineMasks, the
// table's bytes of both shapes compared in one, each half moved by its own
// shift.
[[gnu::always_inline]] inline bool columnSinglesByLanes(const char* p,
                                                        size_t second,
                                                        SinglePair& singles) {
  auto low = [](const void* bytes) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(bytes));
  };
  const __m128i items = _mm_unpacklo_epi64(low(p), low(p + second));
  const __m128i digitBytes = _mm_cmpgt_epi8(
      _mm_set1_epi8(-118), _mm_add_epi8(items, _mm_set1_epi8(0x50)));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digitBytes));
  const unsigned one = mask & 0xFF;
  const unsigned two = mask >> 8;
  const __m128i digitBits = _mm_and_si128(digitBytes, _mm_set1_epi8(0x0F));
  const __m128i classes = _mm_andnot_si128(digitBits, items);
  const __m128i expected = _mm_unpacklo_epi64(low(&kColumnShapes.classes[one]),
                                              low(&kColumnShapes.classes[two]));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(classes, expected)) != 0xFFFF)
    return false;
  // The digits' values, the low half moved by the first shape's shift and
  // the high half by the second one's.
  const __m128i values = _mm_and_si128(digitBits, items);
  const __m128d lined = _mm_move_sd(
      _mm_castsi128_pd(_mm_srl_epi64(values, low(&kColumnShapes.shift[two]))),
      _mm_castsi128_pd(_mm_srl_epi64(values, low(&kColumnShapes.shift[one]))));
  singles = pointSinglesOfLanes(_mm_castpd_si128(lined));
  return true;
}
#endif

// The column line from the start of `bytes`, its singles made by the vector
// operations or a byte at a time; the channel moves past it when taken.
template <bool kLanes>
[[gnu::always_inline]] inline bool columnPairWith(ChannelState& state,
                                                  std::string_view bytes,
                                                  float& first, float& second) {
  ColumnFrame frame;
  if (bytes.size() < kColumnPairBytes || !columnFrame(bytes.data(), frame))
    return false;
  SinglePair singles;
#if defined(QUELVANE_WIDE_POINT_LINE)
  const bool made =
      kLanes ? columnSinglesByLanes(bytes.data(), frame.second, singles)
             : columnSinglesByWords(bytes.data(), frame.second, singles);
#else
  const bool made = columnSinglesByWords(bytes.data(), frame.second, singles);
#endif
  if (!made) return false;
  state.consume(frame.next);
  first = singles.first;
  second = singles.second;
  return true;
}

// The column reader that the machine takes.
[[gnu::always_inline]] inline bool columnPair(ChannelState& state,
                                              std::string_view bytes,
                                              float& first, float& second) {
  return columnPairWith<true>(state, bytes, first, second);
}

}  // namespace

bool readColumnPair(ChannelState& state, float& first, float& second) {
  return columnPair(state, state.available(item_location::kRead), first,
                    second);
}

bool readColumnPairByWords(ChannelState& state, float& first, float& second) {
  return columnPairWith<false>(state, state.available(item_location::kRead),
                               first, second);
}

bool readWidePair(ChannelState& state, float& first, float& second) {
  return widePair(state, state.available(item_location::kRead), first, second);
}

bool readPlainPair(ChannelState& state, float& first, float& second) {
  const std::string_view bytes = state.available(item_location::kRead);
  if (columnPair(state, bytes, first, second)) [[likely]]
    return true;
  if (widePair(state, bytes, first, second)) return true;
  if (bytes.size() < kPairBytes) return false;
  float a, b;
  const char* const end = plainItem(bytes.data(), a);
  if (end == nullptr) return false;
  const char* const end2 = plainItem(end, b);
  if (end2 == nullptr) return false;
  state.consume(static_cast<size_t>(end2 - bytes.data()));
  first = a;
  second = b;
  return true;
}

}  // namespace quelvane
