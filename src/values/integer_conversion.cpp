/*
 * Narrows extended reals and 32-bit integers, raising overflow with a location code that differs
 * per entry point. Real inputs are rounded first and range-checked afterwards, so a value slightly
 * past a limit can still fit. Integer inputs are checked at 32 bits before the cast.
 */
#include "values/integer_conversion.h"

#include "values/runtime_error.h"

namespace quelvane {

namespace {

constexpr uint16_t kRoundToInt16Range = 0xF701;
constexpr uint16_t kInt32ArgumentRange = 0xE401;
constexpr uint16_t kNarrowToInt16Range = 0xE201;
constexpr uint16_t kCounterRange = 0xE701;

// 0.5: the leading significand bit alone, one binade below 1.
constexpr ExtendedReal kHalf = ExtendedReal::fromBits(0x3FFE, 1ull << 63);

}  // namespace

std::optional<int32_t> nearestInteger(ExtendedReal v, int64_t low,
                                      int64_t high) {
  std::optional<int64_t> i =
      exactInt64(roundToIntegral(v, Rounding::kNearestEven));
  // An empty i fails just like a value outside the bounds. The cast keeps the value only while low
  // and high themselves lie within 32 bits.
  if (!i || *i < low || *i > high) return std::nullopt;
  return static_cast<int32_t>(*i);
}

int16_t roundToInt16(ExtendedReal x) {
  std::optional<int32_t> i = nearestInteger(x, kInt16Min, kInt16Max);
  if (!i) raiseError(error::kOverflow, kRoundToInt16Range);
  return static_cast<int16_t>(*i);
}

int32_t toInt32Argument(ExtendedReal x) {
  if (x.isZero()) return 0;
  // Half away from zero, then the fraction dropped: 2.5 gives 3, -2.5 -3.
  ExtendedReal shifted = x.isNegative() ? subtract(x, kHalf) : add(x, kHalf);
  std::optional<int64_t> i =
      exactInt64(roundToIntegral(shifted, Rounding::kTowardZero));
  if (!i || *i < kInt32Min || *i > kInt32Max)
    raiseError(error::kOverflow, kInt32ArgumentRange);
  return static_cast<int32_t>(*i);
}

int16_t narrowToInt16(int32_t v) {
  if (v < kInt16Min || v > kInt16Max)
    raiseError(error::kOverflow, kNarrowToInt16Range);
  return static_cast<int16_t>(v);
}

int16_t stepCounter(int16_t counter, int16_t step) {
  // Summed in 32 bits, where two 16-bit values cannot overflow: 32767 + 1 gives 32768, which the
  // check then rejects.
  int32_t sum = int32_t{counter} + int32_t{step};
  if (sum < kInt16Min || sum > kInt16Max)
    raiseError(error::kOverflow, kCounterRange);
  return static_cast<int16_t>(sum);
}

}  // namespace quelvane
