// P(1) to P(16) are the exact powers (10^16 < 2^64, so they fit in the
// 64-bit significand), P(32) and P(64) are the nearest extended values, and
// P(128) and P(256) lie 1 and 2 units in the last place below the nearest. N(1)
// is the nearest value to 0.1; N(2) to N(256) lie 1, 2, 4, 11, 20, 32, 83 and
// 144 units in the last place above the nearest, the error of building them by
// repeated products.
#include "values/power_of_ten.h"

namespace quelvane {

namespace {

constexpr PowerOfTen entry(int k, uint16_t positiveExponent,
                           uint64_t positiveSignificand,
                           uint16_t negativeExponent,
                           uint64_t negativeSignificand) {
  return PowerOfTen{
      k, ExtendedReal::fromBits(positiveExponent, positiveSignificand),
      ExtendedReal::fromBits(negativeExponent, negativeSignificand)};
}

}  // namespace

// Largest power first: the reader and the scaler walk the table in this order.
constinit const std::array<PowerOfTen, 9> kPowerOfTenTable = {{
    entry(256, 0x4351, 0xAA7EEBFB9DF9DE8C, 0x3CAC, 0xC0314325637A19CA),
    entry(128, 0x41A8, 0x93BA47C980E98CDF, 0x3E55, 0xDDD0467C64BCE4F4),
    entry(64, 0x40D3, 0xC2781F49FFCFA6D5, 0x3F2A, 0xA87FEA27A539E9C5),
    entry(32, 0x4069, 0x9DC5ADA82B70B59E, 0x3F94, 0xCFB11EAD453994CE),
    entry(16, 0x4034, 0x8E1BC9BF04000000, 0x3FC9, 0xE69594BEC44DE166),
    entry(8, 0x4019, 0xBEBC200000000000, 0x3FE4, 0xABCC77118461CF01),
    entry(4, 0x400C, 0x9C40000000000000, 0x3FF1, 0xD1B71758E219652E),
    entry(2, 0x4005, 0xC800000000000000, 0x3FF8, 0xA3D70A3D70A3D70B),
    entry(1, 0x4002, 0xA000000000000000, 0x3FFB, 0xCCCCCCCCCCCCCCCD),
}};

}  // namespace quelvane
