// The power-of-ten constants of the number reader and the digit generator:
// nine pairs for k = 256, 128, ..., 1, always used in this order, P(k)
// close to 10^k and N(k) close to 10^-k.
//
// Their bit patterns are fixed: readers and printers that use other
// constants (even the correctly rounded ones) give other digits.
#pragma once

#include <array>

#include "values/extended_real.h"

namespace quelvane {

struct PowerOfTen {
  int k;
  ExtendedReal positive;  // P(k)
  ExtendedReal negative;  // N(k)
};

extern const std::array<PowerOfTen, 9> kPowerOfTenTable;

}  // namespace quelvane
