#include "values/pattern_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "test_support.h"
#include "values/decimal_digits.h"
#include "values/extended_real.h"
#include "values/power_of_ten.h"

namespace quelvane {
namespace {

// Expected texts are written with "·" for each blank, so they can be counted.
std::string shown(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.substr(i, 2) == "\xC2\xB7") {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// makeDigits as a string and its carry.
struct Digits {
  std::string digits;  // empty: nothing
  int carry = 0;
};
Digits digitsOf(ExtendedReal s, int n) {
  DigitRun run;
  makeDigits(s, n, run);
  return Digits{std::string(run.digits, static_cast<size_t>(run.count)),
                run.carry};
}

// The text of the first field of `pattern` with `x` in it.
std::string printed(std::string_view pattern, double x) {
  std::string out;
  size_t position = 0;
  formatNextField(pattern, position, x, out);
  return out;
}

struct FieldCase {
  double x;
  std::string_view field;
};

TEST(CoordinateField, EveryRowOfTheTable) {
  const FieldCase cases[] = {
      {0.0, "·······0.0"},
      {-0.0, "·······0.0"},
      {0.04, "·······0.0"},
      {0.05, "·······0.1"},
      {0.15, "·······0.1"},
      {0.25, "·······0.3"},
      {0.95, "·······0.9"},
      {-0.04, "······-0.0"},
      {-0.05, "······-0.1"},
      {2.5, "·······2.5"},
      {-3.25, "······-3.3"},
      {12.25, "······12.3"},
      {12.75, "······12.7"},  // an exact half rounded down after the divide
      {10.25, "······10.2"},
      {102.0, "·····102.0"},
      {-18.5, "·····-18.5"},
      {12345.65, "···12345.6"},
      {12345.75, "···12345.7"},
      {-45600.25, "··-45600.2"},
      {1234567.85, "·1234567.9"},
      {99999999.94, "99999999.9"},
      {99999999.96, "%·99999999.96"},  // rounds into a ninth digit
      {123456789.0, "%·123456789"},
      {-9999999.94, "-9999999.9"},
      {-9999999.96, "%-9999999.96"},
      {-10000000, "%-10000000"},
      {1e15, "%·1D+015"},
  };
  for (const FieldCase& c : cases) {
    std::string out;
    size_t position = 0;
    formatNextField("########.#", position, c.x, out);
    EXPECT_EQ(out, shown(c.field)) << c.x;
    EXPECT_EQ(position, 0u);
  }
}

// Two fields of one line touch; the line end is the channel's to add.
TEST(CoordinateField, LineOfTwoFieldsAndASum) {
  std::string line;
  size_t position = 0;
  formatNextField("########.#", position, 102.0, line);
  formatNextField("########.#", position, -18.5, line);
  EXPECT_EQ(line, shown("·····102.0·····-18.5"));

  // An origin read as the single -12345.6 plus the single offset 0.15:
  // -12345.449609369039535522... in extended precision.
  ExtendedReal sum = add(ExtendedReal::fromDouble(-12345.599609375),
                         ExtendedReal::fromSingle(0.15f));
  EXPECT_EQ(printed("########.#", sum.toDouble()), shown("··-12345.4"));
}

TEST(FreeForm, FixedAndExponentNotation) {
  const FieldCase cases[] = {
      {0.0, "·0"},
      {-0.0, "·0"},
      {0.001, "·.001"},
      {1e-20, "·1D-020"},
      {1e15, "·1D+015"},
      {1e14, "·100000000000000"},
      {1e-15, "·.000000000000001"},
      {1e-16, "·1D-016"},
      {0.1, "·.1"},
      {1.5, "·1.5"},
      {-2.25, "-2.25"},
      {100, "·100"},
      {12345678901234567.0, "·1.23456789012346D+016"},
      {-123456789012345.6, "-123456789012346"},
      {DBL_MAX, "·1.79769313486232D+308"},
  };
  for (const FieldCase& c : cases) {
    std::string out = "x";
    appendFreeFormText(c.x, out);
    EXPECT_EQ(out, "x" + shown(c.field)) << c.x;
  }
}

TEST(MakeDigits, RoundingOnTheFirstDroppedDigit) {
  struct Case {
    double s;
    int n;
    std::string_view digits;
    int carry;
  } const cases[] = {
      {1.5, -1, "", 0},
      {4.96875, 0, "", 0},
      {5.0, 0, "1", 1},
      {9.875, 2, "99", 0},
      {9.96875, 2, "1", 1},
      {1.25, 2, "13", 0},
      {1.2, 1, "1", 0},
      {2.5, 1, "3", 0},
      {1.0, 5, "1", 0},      // trailing zeros dropped
      {1.03125, 2, "1", 0},  // 1.0|3: nothing rounded, the 0 dropped
      {1.09375, 2, "11", 0},
      {1.0994140625, 3, "11", 0},  // 1.09|9: the carried nine is dropped
      {9.999999046325684, 5, "1", 1},
      {1.5, 200, "15", 0},
      {0.0, 3, "0", 0},
      {0.0, 0, "", 0},
  };
  for (const Case& c : cases) {
    Digits d = digitsOf(ExtendedReal::fromDouble(c.s), c.n);
    EXPECT_EQ(d.digits, c.digits) << c.s << " " << c.n;
    EXPECT_EQ(d.carry, c.carry) << c.s << " " << c.n;
  }
}

TEST(ScaleToDecimal, ExactAndRoundedScaling) {
  struct Case {
    double v;
    int exponent;
    double scaled;  // exact
  } const exact[] = {
      {1.0, 0, 1.0},  {1.75, 0, 1.75}, {9.5, 0, 9.5},  {2.0, 0, 2.0},
      {10.0, 1, 1.0}, {100.0, 2, 1.0}, {0.5, -1, 5.0}, {1e16, 16, 1.0},
  };
  for (const Case& c : exact) {
    DecimalScale d = scaleToDecimal(ExtendedReal::fromDouble(c.v));
    EXPECT_EQ(d.exponent, c.exponent) << c.v;
    const ExtendedReal scaled = ExtendedReal::fromDouble(c.scaled);
    EXPECT_EQ(d.scaled.signExponent, scaled.signExponent) << c.v;
    EXPECT_EQ(d.scaled.significand, scaled.significand) << c.v;
  }
  // 12.75 / 10 rounds below 1.275; 12.25 / 10 does not fall below 1.225.
  DecimalScale d = scaleToDecimal(ExtendedReal::fromDouble(12.75));
  EXPECT_EQ(d.exponent, 1);
  EXPECT_EQ(digitsOf(d.scaled, 3).digits, "127");
  d = scaleToDecimal(ExtendedReal::fromDouble(12.25));
  EXPECT_EQ(digitsOf(d.scaled, 3).digits, "123");
}

// Over the whole double range the scaled value ends in [1, 10) with the
// decimal exponent of the value (no power of two is near a power of ten).
TEST(ScaleToDecimal, EveryBinadeLandsInOneToTen) {
  const ExtendedReal one = ExtendedReal::fromInt32(1);
  const ExtendedReal ten = ExtendedReal::fromInt32(10);
  for (int k = -1074; k <= 1023; ++k) {
    double v = std::ldexp(1.0, k);
    DecimalScale d = scaleToDecimal(ExtendedReal::fromDouble(v));
    EXPECT_TRUE(lessOrEqual(one, d.scaled) && less(d.scaled, ten)) << k;
    EXPECT_EQ(d.exponent, static_cast<int>(std::floor(std::log10(v)))) << k;
  }
  DecimalScale d = scaleToDecimal(ExtendedReal::fromDouble(DBL_MAX));
  EXPECT_EQ(d.exponent, 308);
}

// ---------------------------------------------------------------------------
// References written from the rules, slow and plain, for random values.

// A fixed-seed generator, so that a failure repeats.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return state_ ^ (state_ >> 29);
  }
  int below(int n) { return static_cast<int>((next() >> 20) % n); }

 private:
  uint64_t state_;
};

// The scaling step by step, with the general comparisons.
DecimalScale referenceScale(ExtendedReal v) {
  const ExtendedReal one = ExtendedReal::fromInt32(1);
  const ExtendedReal two = ExtendedReal::fromInt32(2);
  const ExtendedReal ten = ExtendedReal::fromInt32(10);
  int e = 0;
  if (lessOrEqual(two, v)) {
    for (const PowerOfTen& p : kPowerOfTenTable) {
      if (lessOrEqual(p.positive, v)) {
        v = divide(v, p.positive);
        e += p.k;
      }
    }
  } else if (less(v, one)) {
    for (const PowerOfTen& p : kPowerOfTenTable) {
      if (lessOrEqual(v, p.negative)) {
        v = divide(v, p.negative);
        e += p.k;
      }
    }
    e = -e;
    if (less(v, one) || lessOrEqual(two, v)) {
      e -= 1;
      v = multiply(v, ten);
    }
  }
  return DecimalScale{e, v};
}

// n + 2 digits of s in [1, 10) (or 0) from its significand in 128 bits,
// then the rounding on digit n + 1.
Digits referenceDigits(ExtendedReal s, int n) {
  Digits d;
  if (n < 0) return d;
  const int fractionBits = s.isZero() ? 63 : 63 - (s.biasedExponent() - 16383);
  const unsigned __int128 unit = static_cast<unsigned __int128>(1)
                                 << fractionBits;
  unsigned __int128 rest = s.significand & (unit - 1);
  const int first = static_cast<int>(s.significand >> fractionBits);
  if (n == 0) {
    if (first >= 5) d = Digits{"1", 1};
    return d;
  }
  std::string all(1, static_cast<char>('0' + first));
  while (static_cast<int>(all.size()) < n + 2) {
    rest *= 10;
    all.push_back(
        static_cast<char>('0' + static_cast<int>(rest >> fractionBits)));
    rest &= unit - 1;
  }
  std::string kept = all.substr(0, static_cast<size_t>(n));
  if (all[static_cast<size_t>(n)] >= '5') {
    while (!kept.empty() && kept.back() == '9') kept.pop_back();
    if (kept.empty()) return Digits{"1", 1};
    ++kept.back();
  } else {
    while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  }
  d.digits = kept;
  return d;
}

// The field of a pattern of b "#", a "." if `point`, and a further "#":
// fill, a minus sign, the integer digits, the point and the fraction.
std::string referenceField(double x, int b, bool point, int a) {
  const ExtendedReal v = ExtendedReal::fromDouble(x);
  const bool negative = v.isNegative() && !v.isZero();
  const int room = b - (negative ? 1 : 0);
  std::string overflow = "%";
  appendFreeFormText(x, overflow);
  DecimalScale scale{0, ExtendedReal{}};
  if (!v.isZero()) scale = referenceScale(v.absolute());
  if (scale.exponent >= 0 && scale.exponent + 1 > room) return overflow;
  const Digits d = referenceDigits(scale.scaled, a + scale.exponent + 1);
  const int e = d.digits.empty() ? 0 : scale.exponent + d.carry;
  const int needed = e >= 0 ? e + 1 : (b > 0 ? 1 : 0);
  if (needed > room) return overflow;
  size_t next = 0;
  auto digit = [&] {
    return next < d.digits.size() ? d.digits[next++] : (++next, '0');
  };
  std::string field(static_cast<size_t>(room - needed), ' ');
  if (negative) field += '-';
  if (e >= 0) {
    for (int i = 0; i < needed; ++i) field += digit();
  } else if (b > 0) {
    field += '0';
  }
  if (point) field += '.';
  if (e >= 0) {
    for (int i = 0; i < a; ++i) field += digit();
  } else {
    field.append(static_cast<size_t>(-e - 1), '0');
    for (int i = 0; i < e + a + 1; ++i) field += digit();
  }
  return field;
}

// Values as the conversion forms them (a double origin plus a single
// offset), exact decimal halves and near-halves, and doubles of every size.
double randomValue(Random& rng) {
  switch (rng.below(5)) {
    case 4: {
      // The bounds the scaling compares with: 1, 2 and powers of ten, and
      // their neighbours.
      const double bound = rng.below(8) == 0
                               ? 1.0 + rng.below(2)
                               : std::pow(10.0, rng.below(41) - 20);
      const int side = rng.below(3);
      return side == 0   ? bound
             : side == 1 ? std::nextafter(bound, 0.0)
                         : std::nextafter(bound, 1e300);
    }
    case 0: {
      const double origins[] = {-12345.599609375, -36000.0, 0.0, 81234.5,
                                -9999999.0};
      const float offset =
          static_cast<float>(rng.below(2000000)) / 100.0f - 5000.0f;
      return add(ExtendedReal::fromDouble(origins[rng.below(5)]),
                 ExtendedReal::fromSingle(offset))
          .toDouble();
    }
    case 1: {
      const double half = (rng.below(2000000) * 10 + 5) / 100.0;
      return rng.below(2) ? half : -half;
    }
    case 2: {
      const double x = std::ldexp(static_cast<double>(rng.next() >> 11),
                                  rng.below(90) - 100);
      return rng.below(2) ? x : -x;
    }
    default: {
      uint64_t bits = rng.next();
      const double x = std::bit_cast<double>(bits);
      return std::isfinite(x) ? x : 1.0;
    }
  }
}

TEST(CoordinateField, AgreesWithTheReferenceOnRandomValues) {
  Random rng(42);
  for (int n = 0; n < 200000; ++n) {
    const double x = randomValue(rng);
    ASSERT_EQ(printed("########.#", x), referenceField(x, 8, true, 1)) << x;
  }
}

TEST(PatternField, PlainPatternsAgreeWithTheReference) {
  Random rng(43);
  for (int n = 0; n < 100000; ++n) {
    const int b = rng.below(14), a = rng.below(14);
    const bool point = rng.below(4) != 0;
    if (b + (point ? a : 0) == 0) continue;
    const std::string pattern = std::string(static_cast<size_t>(b), '#') +
                                (point ? "." + std::string(a, '#') : "");
    const double x = randomValue(rng);
    ASSERT_EQ(printed(pattern, x), referenceField(x, b, point, point ? a : 0))
        << pattern << " " << x;
  }
}

// The direct coordinate field at its edges: exact halves (which the
// scaling decides), nines that carry into a new digit, the widest and the
// narrowest values of the field, and what it leaves to the general
// formatter (below 1, zero of both signs, a value that rounds past the
// field).  Every field it makes is the general formatter's.
TEST(CoordinateField, DirectPathAtItsEdges) {
  PatternField field;
  field.digitsBefore = 8;
  field.decimalPoint = true;
  field.digitsAfter = 1;
  struct Case {
    double x;
    const char* text;  // nullptr: left to the general formatter
  } cases[] = {
      {12.75, "      12.7"},
      {12.25, "      12.3"},
      {-3.25, "      -3.3"},
      {2.5, "       2.5"},
      {10.25, "      10.2"},
      {-45600.25, "  -45600.2"},
      {12345.75, "   12345.7"},
      {9.96, "      10.0"},
      {-9.96, "     -10.0"},
      {999.95, "    1000.0"},
      {9999999.96, "10000000.0"},
      {1.0, "       1.0"},
      {-1.0, "      -1.0"},
      {1.04, "       1.0"},
      {99999999.94, "99999999.9"},
      {-9999999.94, "-9999999.9"},
      {std::nextafter(1.0, 0.0), nullptr},
      {0.0, nullptr},
      {-0.0, nullptr},
      {99999999.96, nullptr},
      {-9999999.96, nullptr},
      {-9999999.95, "-9999999.9"},
      {134217728.0, nullptr},
  };
  for (const Case& c : cases) {
    char text[kCoordinateFieldBytes];
    const bool taken = formatCoordinateField(c.x, text);
    ASSERT_EQ(taken, c.text != nullptr) << c.x;
    if (!taken) continue;
    std::string general;
    formatField(c.x, field, general);
    EXPECT_EQ(std::string(text, kCoordinateFieldBytes), general) << c.x;
    EXPECT_EQ(std::string(text, kCoordinateFieldBytes), c.text) << c.x;
  }
}

// The direct coordinate field takes the values it can, and for each of
// them gives the general formatter's field; the rest it leaves to it.
TEST(CoordinateField, DirectPathAgreesWithTheGeneralFormatter) {
  PatternField field;
  field.digitsBefore = 8;
  field.decimalPoint = true;
  field.digitsAfter = 1;
  ASSERT_TRUE(isCoordinateField(field));
  Random rng(45);
  int taken = 0;
  for (int n = 0; n < 300000; ++n) {
    const double x = randomValue(rng);
    char text[kCoordinateFieldBytes];
    if (!formatCoordinateField(x, text)) continue;
    ++taken;
    std::string general;
    formatField(x, field, general);
    ASSERT_EQ(std::string(text, kCoordinateFieldBytes), general) << x;
  }
  EXPECT_GT(taken, 40000);
  // The values it leaves: below 1, zero, the overflow form, non-finite.
  char text[kCoordinateFieldBytes];
  for (double x : {0.0, -0.0, 0.95, -0.5, 99999999.96, 1e8, -9999999.96,
                   std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(formatCoordinateField(x, text)) << x;
  PatternField wider = field;
  wider.digitsBefore = 9;
  EXPECT_FALSE(isCoordinateField(wider));
}

// The field that the one-at-a-time path gives a coordinate: the sum in
// the working format, rounded to a double, through the general formatter.
std::string patternCoordinate(double origin, float offset) {
  PatternField field;
  field.digitsBefore = 8;
  field.decimalPoint = true;
  field.digitsAfter = 1;
  std::string out;
  formatField(addSingleToDouble(origin, offset).toDouble(), field, out);
  return out;
}

using PairPath = bool (*)(double, float, double, float, char*, char*);
struct NamedPairPath {
  const char* name;
  PairPath path;
};
const NamedPairPath kPairPaths[] = {
    {"formatCoordinatePair", formatCoordinatePair},
    {"formatCoordinatePairByValues", formatCoordinatePairByValues},
};

// The pair at its edges, each value beside an ordinary one in either lane:
// whether each path takes it ("direct": the one at a time; "wide": the
// vector sequence, which leaves the exact halves to the other) and the
// general print of the working format's sum, which is what a path that
// takes it gives.
TEST(CoordinatePair, BothPathsAtTheEdges) {
  struct Case {
    double origin;
    float offset;
    const char* text;  // the general print; nullptr: not compared
    bool direct;
    bool wide;
  } cases[] = {
      {-45600.0, -0.25f, "  -45600.2", true, false},  // exact halves
      {12.0, 0.75f, "      12.7", true, false},
      {12.0, 0.25f, "      12.3", true, false},
      {-3.0, -0.25f, "      -3.3", true, false},
      {2.0, 0.5f, "       2.5", true, true},
      {100.0, 2.0f, "     102.0", true, true},
      {-20.0, 1.5f, "     -18.5", true, true},
      {9.0, 0.96f, "      10.0", true, true},  // nines that carry
      {-9.0, -0.96f, "     -10.0", true, true},
      {999.0, 0.953125f, "    1000.0", true, true},
      {9999999.0, 0.96f, "10000000.0", true, true},
      {99999999.0, 0.9375f, "99999999.9", true, true},  // the widest
      {-9999999.0, -0.9375f, "-9999999.9", true, true},
      {-9999999.0, -0.9609375f, nullptr, false, false},  // past the field
      {99999999.0, 0.96875f, nullptr, false, false},
      {1e8, -0x1p-26f, nullptr, false, false},
      {1.0, 0.0f, "       1.0", true, true},  // the narrowest
      {-1.0, 0.0f, "      -1.0", true, true},
      {1.0, 0.04f, "       1.0", true, true},
      {1.0, -1.0f, nullptr, false, false},    // 0
      {-0.0, -0.0f, nullptr, false, false},   // -0
      {0.5, 0.4375f, nullptr, false, false},  // just below 1
      {1.0, -0x1p-24f, nullptr, false, false},
      {-1.0, 0x1p-24f, nullptr, false, false},
      {-1234567.0, -0.04f, "-1234567.0", true, true},  // seven digits, negative
      {-7654321.0, -0.55f, "-7654321.6", true, true},
      {99999999.0, 0.5f, "99999999.5", true, true},  // just below 10^8
      {0.1, 1000.0f, nullptr, false, false},   // a sum not exact in double
      {0x1p-60, 1.0f, nullptr, false, false},  // the smaller operand lost
      {1.0, 0x1p-60f, nullptr, false, false},
      {0.0, 5.5f, "       5.5", true, true},  // one operand 0
      {-9999999.0, -0.94f, "-9999999.9", true, true},
      {-1e7, 0.0f, nullptr, false, false},  // eight digits beside a sign
      {5e8, 0.25f, nullptr, false, false},  // past 10^8, within 32 bits
      {2147483647.0, 0.0f, nullptr, false, false},
      // A whole part of 2^31 - 1 whose tenth carries: the integer digits'
      // value 2^31 does not fit a 32-bit lane.
      {2147483647.0, 0.96875f, nullptr, false, false},
      {-2147483647.0, -0.96875f, nullptr, false, false},
      {2147483647.5, 0.46875f, nullptr, false, false},
      {-2.1e9, 0.0f, nullptr, false, false},
      {3e9, 0.5f, nullptr, false, false},  // past 32 bits
      {-1e300, 0.0f, nullptr, false, false},
      {1.0, std::numeric_limits<float>::infinity(), nullptr, false, false},
      {1.0, std::numeric_limits<float>::quiet_NaN(), nullptr, false, false},
      {std::numeric_limits<double>::infinity(), 1.0f, nullptr, false, false},
      {std::numeric_limits<double>::quiet_NaN(), 1.0f, nullptr, false, false},
  };
  const double ordinary = -36000.0;
  const float ordinaryOffset = 1234.5f;
  const std::string ordinaryText = "  -34765.5";
  ASSERT_EQ(patternCoordinate(ordinary, ordinaryOffset), ordinaryText);
  for (const NamedPairPath& p : kPairPaths) {
    const bool wide = p.path == formatCoordinatePair && coordinatePairIsWide();
    for (const Case& c : cases) {
      for (const bool first : {true, false}) {
        SCOPED_TRACE(std::string(p.name) + (first ? " x " : " y ") +
                     std::to_string(c.origin) + " + " +
                     std::to_string(c.offset));
        if (c.text != nullptr) {
          ASSERT_EQ(patternCoordinate(c.origin, c.offset), c.text);
        }
        char x[kCoordinateFieldBytes], y[kCoordinateFieldBytes];
        const bool taken =
            first ? p.path(c.origin, c.offset, ordinary, ordinaryOffset, x, y)
                  : p.path(ordinary, ordinaryOffset, c.origin, c.offset, x, y);
        ASSERT_EQ(taken, wide ? c.wide : c.direct);
        if (!taken) continue;
        const std::string mine(first ? x : y, kCoordinateFieldBytes);
        const std::string other(first ? y : x, kCoordinateFieldBytes);
        EXPECT_EQ(mine, patternCoordinate(c.origin, c.offset));
        EXPECT_EQ(other, ordinaryText);
      }
    }
  }
}

// The fields go to any place in a buffer of bytes, at every alignment, and
// nothing beside their ten bytes changes (a store that needs aligned room
// fails here under the sanitizers).
TEST(CoordinatePair, FieldsAtAnyAlignment) {
  for (const NamedPairPath& p : kPairPaths) {
    for (size_t at = 0; at < 8; ++at) {
      SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(at));
      char bytes[48];
      std::memset(bytes, '#', sizeof bytes);
      char* const x = bytes + at;
      char* const y = bytes + 24 + (7 - at);
      ASSERT_TRUE(p.path(-36000.0, 1234.5f, 81234.5, -7.375f, x, y));
      EXPECT_EQ(std::string(x, kCoordinateFieldBytes), "  -34765.5");
      EXPECT_EQ(std::string(y, kCoordinateFieldBytes), "   81227.1");
      for (const char* b = bytes; b != bytes + sizeof bytes; ++b) {
        const bool inX = b >= x && b < x + kCoordinateFieldBytes;
        const bool inY = b >= y && b < y + kCoordinateFieldBytes;
        if (!inX && !inY) {
          EXPECT_EQ(*b, '#') << "byte " << (b - bytes);
        }
      }
    }
  }
}

// One pair through both paths: what either takes is the general print of
// each sum, and the vector sequence takes nothing that the other path
// leaves.  `took` says which took it; `taken` counts them.
void onBothPaths(double ox, float fx, double oy, float fy, bool took[2],
                 int taken[2]) {
  for (int i = 0; i < 2; ++i) {
    char x[kCoordinateFieldBytes], y[kCoordinateFieldBytes];
    took[i] = kPairPaths[i].path(ox, fx, oy, fy, x, y);
    if (!took[i]) continue;
    ++taken[i];
    ASSERT_EQ(std::string(x, kCoordinateFieldBytes), patternCoordinate(ox, fx))
        << kPairPaths[i].name << " " << ox << " + " << fx;
    ASSERT_EQ(std::string(y, kCoordinateFieldBytes), patternCoordinate(oy, fy))
        << kPairPaths[i].name << " " << oy << " + " << fy;
  }
  ASSERT_FALSE(took[0] && !took[1])
      << ox << " + " << fx << ", " << oy << " + " << fy;
}

// Random pairs as the conversion forms them and at the field's edges: what
// either path takes is the general print of each sum, and the vector
// sequence leaves next to nothing of what the one-at-a-time path takes.
TEST(CoordinatePair, AgreesWithTheGeneralPrintOnRandomPairs) {
  Random rng(46);
  auto origin = [&rng]() -> double {
    switch (rng.below(4)) {
      case 0: {
        const double sheet[] = {-12345.599609375, -36000.0,   0.0, 81234.5,
                                -9999999.0,       99999999.0, 1.0, -1.0};
        return sheet[rng.below(8)];
      }
      case 1:
        return (rng.below(2) ? 1 : -1) *
               static_cast<double>(rng.below(1000000)) *
               (rng.below(2) ? 1.0 : 0.5);
      case 2:
        return std::ldexp(static_cast<double>(rng.next() >> 11),
                          rng.below(60) - 80) *
               (rng.below(2) ? 1 : -1);
      default:
        return randomValue(rng);
    }
  };
  auto offset = [&rng]() -> float {
    switch (rng.below(4)) {
      case 0:  // two decimals, as the arc files give them
        return static_cast<float>(rng.below(2000000)) / 100.0f - 5000.0f;
      case 1:  // quarters: the exact halves
        return static_cast<float>(rng.below(800000) - 400000) / 4.0f;
      case 2:
        return std::bit_cast<float>(static_cast<uint32_t>(rng.next()));
      default:
        return static_cast<float>(rng.below(200)) / 16.0f - 6.0f;
    }
  };
  int taken[2] = {0, 0};
  int wideLeft = 0, otherLeft = 0;
  for (int n = 0; n < 200000; ++n) {
    const double ox = origin(), oy = origin();
    const float fx = offset(), fy = offset();
    bool took[2];
    ASSERT_NO_FATAL_FAILURE(onBothPaths(ox, fx, oy, fy, took, taken));
    // What it leaves of those is the exact halves, and rarely a product
    // that lands on a half.
    auto half = [](double origin, float offset) {
      const double v = std::fabs(origin + offset);
      const double fraction = v - std::trunc(v);
      return fraction == 0.25 || fraction == 0.75;
    };
    if (took[1] && !took[0]) {
      ++wideLeft;
      if (!half(ox, fx) && !half(oy, fy)) ++otherLeft;
    }
  }
  EXPECT_GT(taken[1], 40000);
  if (coordinatePairIsWide()) {
    EXPECT_GT(wideLeft, 0);  // the table's halves come up here too
    EXPECT_LT(otherLeft * 1000, taken[1]);
  } else {
    EXPECT_EQ(wideLeft, 0);
  }
}

// Both paths against the general print on values of every width from one
// to eight integer digits, of both signs, with fractions on and around
// every rounding (k / 20, the exact quarters among them, and a last place
// beside each), and with offsets of every size: each field either path
// takes is the general print of its sum.
TEST(CoordinatePair, AgreesAtEveryWidthSignAndRounding) {
  Random rng(47);
  auto value = [&rng](int digits) -> double {
    double whole = 1;
    for (int d = 1; d < digits; ++d) whole *= 10;
    whole += static_cast<double>(rng.below(static_cast<int>(whole * 9)));
    double v = whole + rng.below(20) / 20.0;
    if (rng.below(2)) v = std::nextafter(v, rng.below(2) ? 0.0 : 1e9);
    return rng.below(2) ? -v : v;
  };
  auto offset = [&rng]() -> float {
    switch (rng.below(4)) {
      case 0:
        return 0.0f;
      case 1:  // two decimals
        return static_cast<float>(rng.below(200000) - 100000) / 100.0f;
      case 2:  // quarters and halves
        return static_cast<float>(rng.below(4000) - 2000) / 4.0f;
      default:  // any size, down to the last places of the origin
        return std::ldexp(static_cast<float>(rng.below(1 << 24)),
                          rng.below(40) - 60) *
               (rng.below(2) ? 1.0f : -1.0f);
    }
  };
  int taken[2] = {0, 0};
  for (int n = 0; n < 1000000; ++n) {
    const double ox = value(1 + rng.below(8)), oy = value(1 + rng.below(8));
    const float fx = offset(), fy = offset();
    bool took[2];
    ASSERT_NO_FATAL_FAILURE(onBothPaths(ox, fx, oy, fy, took, taken));
  }
  // Most pairs are plain: both sums exact, both in the field (the vector
  // sequence leaves the exact halves, a few in a hundred here, to the
  // other path).
  EXPECT_GT(taken[0], 400000);
  EXPECT_GT(taken[1], 400000);
}

TEST(ScaleToDecimal, AgreesWithTheReferenceOnRandomValues) {
  Random rng(44);
  for (int n = 0; n < 200000; ++n) {
    const double x = std::fabs(randomValue(rng));
    if (x == 0) continue;
    const ExtendedReal v = ExtendedReal::fromDouble(x);
    const DecimalScale fast = scaleToDecimal(v), slow = referenceScale(v);
    ASSERT_EQ(fast.exponent, slow.exponent) << x;
    ASSERT_EQ(fast.scaled.signExponent, slow.scaled.signExponent) << x;
    ASSERT_EQ(fast.scaled.significand, slow.scaled.significand) << x;
    for (int digits : {0, 1, 2, 7, 15, 19, 30}) {
      const Digits d = digitsOf(fast.scaled, digits),
                   r = referenceDigits(fast.scaled, digits);
      ASSERT_EQ(d.digits, r.digits) << x << " " << digits;
      ASSERT_EQ(d.carry, r.carry) << x << " " << digits;
    }
  }
}

struct PatternCase {
  std::string_view pattern;
  double x;
  std::string_view text;
};

TEST(PatternField, SignsFillsCommasAndLiterals) {
  const PatternCase cases[] = {
      {"+###.##", 1.5, "··+1.50"},
      {"+###.##", -1.5, "··-1.50"},
      {"+###.##", 0.0, "··+0.00"},
      {"+#", 5, "+5"},
      {"**##.#", 3.25, "***3.3"},
      {"**##.#", -3.25, "**-3.3"},
      {"+**#.#", 1.5, "+**1.5"},  // "+" before "**" is literal
      {"\\\\##.#", 5, "··\\5.0"},
      {"\\\\##.#", -5, "·-\\5.0"},
      {"#,###,###", 1234567, "1,234,567"},
      {"#,###,###", 1234, "····1,234"},
      {"#,###,###", 12345678, "%·12345678"},
      {"##,###.#", 1000, "·1,000.0"},
      {"###+", 5, "··5+"},
      {"###+", -5, "··5-"},
      {"###-", 5, "··5·"},
      {"###-", -5, "··5-"},
      {"########.#-", -1.5, "·······1.5-"},
      {"##+", 123, "%·123"},  // the overflow form has no trailing sign
      {"**#", 1234, "%·1234"},
      {".##", 0.5, ".50"},
      {".##", 0.25, ".25"},
      {".##", 1.5, "%·1.5"},
      {"+.#", 0.5, "+.5"},
      {"x=###.#cm", 1.5, "x=··1.5cm"},
      {"_####", 7, "#··7"},
      {"ab\t##", 7, "ab·······7"},
      {"\x83\x40##", 7, "\x83\x40·7"},  // a trail byte 0x40 is not "@"
      {"(##)", -7, "(-7)"},
      {"##.##", 9.996, "10.00"},
      {"#.##", 9.996, "%·9.996"},  // the carry needs a second integer digit
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(printed(c.pattern, c.x), shown(c.text))
        << c.pattern << " " << c.x;
}

TEST(PatternField, PositionMovesFieldByFieldAndWraps) {
  std::string out;
  size_t position = 0;
  formatNextField("A#B#C", position, 1, out);
  EXPECT_EQ(out, "A1B");
  EXPECT_EQ(position, 3u);
  formatNextField("A#B#C", position, 2, out);
  EXPECT_EQ(out, "A1B2C");
  EXPECT_EQ(position, 0u);
  formatNextField("A#B#C", position, 3, out);
  EXPECT_EQ(out, "A1B2CA3B");
}

TEST(PatternField, NoFieldTextFieldAndExponentForm) {
  const std::pair<std::string_view, uint16_t> cases[] = {
      {"", 5},   {"abc", 5},  {"_#", 5},     {"x!", 13},
      {"&", 13}, {"@##", 13}, {"##^^^^", 5}, {"+#^^^^^", 5},
  };
  for (const auto& c : cases) {
    std::string out = "keep";
    size_t position = 0;
    EXPECT_RAISES(formatNextField(c.first, position, 1.0, out), c.second,
                  0x6002);
    EXPECT_EQ(out, "keep") << c.first;
  }
}

}  // namespace
}  // namespace quelvane
