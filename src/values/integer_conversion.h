// The conversions to 16-bit and 32-bit integers at the points where the
// system makes them, and the step of a loop counter.  Each raises overflow
// (6) at its own location when the result does not fit.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "values/extended_real.h"

namespace quelvane {

inline constexpr int64_t kInt16Min = std::numeric_limits<int16_t>::min();
inline constexpr int64_t kInt16Max = std::numeric_limits<int16_t>::max();
inline constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
inline constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// v rounded to nearest with ties to even, when that lies in [low, high].
std::optional<int32_t> nearestInteger(ExtendedReal v, int64_t low,
                                      int64_t high);

int16_t roundToInt16(ExtendedReal x);     // nearest, ties to even; 0xF701
int32_t toInt32Argument(ExtendedReal x);  // ties away from zero; 0xE401
int16_t narrowToInt16(int32_t v);         // 0xE201
// Counter plus step, in 16 bits; leaving the range raises at 0xE701.
int16_t stepCounter(int16_t counter, int16_t step);

}  // namespace quelvane
