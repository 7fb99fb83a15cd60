// The scan of a decimal number text, before any rounding: the significant
// digits as an exact integer M and a decimal exponent D, value = M * 10^D.
// Used by the number reader only.
//
// Two scans give it: a quick one for the common shape (a sign, digits and a
// point, no blank, no exponent, at most 19 significant digits), which says
// when a text is not of that shape, and the general one, which reads every
// text and takes the same steps as the quick one where both apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <bit>

#include "values/extended_kernels.h"
#include "values/power_of_ten.h"

namespace quelvane {

struct DecimalText {
  bool present = false;  // a digit, a "0" or a "." was seen
  bool negative = false;
  unsigned __int128 mantissa = 0;  // M: 28 digits need 94 bits
  int significantDigits = 0;       // S
  int64_t decimalExponent = 0;     // D
  char mark = 0;   // 'E' (single) or 'D' (double) when an exponent letter came
  size_t end = 0;  // 0-based offset of the first byte not taken
};

// The plain shape from `position` on, or false with `text` not of it.
bool scanPlainDecimal(std::string_view text, size_t position, DecimalText& t);

// Any text: blanks are skipped everywhere inside the number.
DecimalText scanDecimalText(std::string_view text, size_t position);

// A decimal exponent of 512 or more either way is refused: the products of
// the table reach at most 2^9 - 1 = 511.
inline constexpr int64_t kDecimalExponentLimit = 512;

// The accumulator cut to its 64 leading bits, as an exact extended value.
// The bits below are dropped, not rounded: only 20 or more digits get there.
inline ExtendedReal cutToSignificand(unsigned __int128 m) {
  const uint64_t high = static_cast<uint64_t>(m >> 64);
  const uint64_t low = static_cast<uint64_t>(m);
  if (high == 0) {
    const int shift = std::countl_zero(low);
    return ExtendedReal::fromBits(static_cast<uint16_t>(16383 + 63 - shift),
                                  low << shift);
  }
  const int bitLength = 128 - std::countl_zero(high);
  const int dropped = bitLength - 64;
  return ExtendedReal::fromBits(static_cast<uint16_t>(16383 + bitLength - 1),
                                static_cast<uint64_t>(m >> dropped));
}

// m * 10^d, one rounded product per set bit of |d|, largest power first.
// |d| is below 512 = 2^9, so its bits are those of the nine constants: bit b
// is k = 2^b, the table's entry 8 - b.  The bits are visited from the top
// down, the table's order, passing over the clear ones.  m is 1 or more and
// below 2^128, so every product lies far inside the normal range: each is
// the kernel's product of two normal operands.
inline ExtendedReal scaleByPowerOfTen(ExtendedReal m, int64_t d) {
  uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d) &
                       ((1u << kPowerOfTenTable.size()) - 1);
  while (magnitude != 0) {
    const int bit = std::bit_width(magnitude) - 1;
    const PowerOfTen& p = kPowerOfTenTable[kPowerOfTenTable.size() - 1 - bit];
    m = kernel::multiplyFinite(kernel::unpackNormal(m),
                               kernel::unpackNormal(d > 0 ? p.positive
                                                          : p.negative));
    magnitude &= ~(1u << bit);
  }
  return m;
}

// M * 10^D in the working format.  M = 0 gives +0, whatever the sign.  |D|
// must be below kDecimalExponentLimit.
inline ExtendedReal decimalValue(const DecimalText& t) {
  if (t.mantissa == 0) return ExtendedReal{};  // a minus sign is dropped
  const ExtendedReal v =
      scaleByPowerOfTen(cutToSignificand(t.mantissa), t.decimalExponent);
  return t.negative ? v.negated() : v;
}

// The same for an M of 64 bits, which needs no cut.
inline ExtendedReal decimalValue(uint64_t m, int64_t d, bool negative) {
  if (m == 0) return ExtendedReal{};
  const int shift = std::countl_zero(m);
  const ExtendedReal v = scaleByPowerOfTen(
      ExtendedReal::fromBits(static_cast<uint16_t>(16383 + 63 - shift),
                             m << shift),
      d);
  return negative ? v.negated() : v;
}

}  // namespace quelvane
