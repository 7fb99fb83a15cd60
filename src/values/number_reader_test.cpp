#include "values/number_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "test_support.h"
#include "values/integer_conversion.h"
#include "values/power_of_ten.h"
#include "values/runtime_error.h"

namespace quelvane {
namespace {

constexpr NumberKind kI16 = NumberKind::kInt16;
constexpr NumberKind kI32 = NumberKind::kInt32;
constexpr NumberKind kSgl = NumberKind::kSingle;
constexpr NumberKind kDbl = NumberKind::kDouble;

// Every expected value below is exact as a double, so the comparison is of
// the very value (and sign) the kind holds.
void expectNumber(const NumberValue& v, NumberKind kind, double value,
                  std::string_view text) {
  EXPECT_EQ(static_cast<int>(v.kind), static_cast<int>(kind)) << text;
  EXPECT_EQ(v.value.toDouble(), value) << text;
  EXPECT_EQ(v.value.isNegative(), std::signbit(value)) << text;
}

struct NumberCase {
  std::string_view text;
  NumberKind kind;
  double value;
};

TEST(TextToNumber, FirstByteRulesAndKinds) {
  const NumberCase cases[] = {
      {"", kI16, 0},
      {"   ", kI16, 0},
      {"5", kI16, 5},
      {"   -7", kI16, -7},
      {"+5", kI16, 5},
      {"+ 5", kI16, 0},  // a blank after the sign: no number
      {"-.", kI16, 0},
      {"-", kI16, 0},
      {".", kI16, 0},
      {".5", kSgl, 0.5},
      {"-.5", kSgl, -0.5},
      {"abc", kI16, 0},
      {"\t5", kI16, 0},
      {"\x82\x50\x82\x51", kI16, 0},  // full-width 1 and 2
      {"12 34", kI16, 12},
      {"1,5", kI16, 1},
      {"12.0", kI16, 12},
      {"-0", kI16, 0},  // the minus of a zero is dropped
      {"-45600.0", kI32, -45600},
      {"40000", kI32, 40000},
      {"2.5", kSgl, 2.5},
      {"-12345.6", kSgl, -12345.599609375},
      {"12345.65", kSgl, 12345.650390625},
      {"123456.7", kSgl, 123456.703125},
      {"1234.500", kSgl, 1234.5},
      {"1234567.8", kDbl, 1234567.8},
      {"0.05", kSgl, 0.0500000007450580596923828125},
      {"1.5E3", kSgl, 1500},
      {"1.5e3", kSgl, 1500},
      {"1.5D3", kDbl, 1500},
      {"1.5d-1", kDbl,
       0.1499999999999999944488848768742172978818416595458984375},
      {"&H10", kDbl, 16},
      {"&o17", kDbl, 15},
      {"&HFFFF", kDbl, 65535},
      {"&H", kI16, 0},  // nothing after the base letter
      {"&X12", kI16, 0},
      {"&Hx", kDbl, 0},  // a base letter with no digit after it
  };
  for (const NumberCase& c : cases)
    expectNumber(textToNumber(c.text), c.kind, c.value, c.text);
}

// The integer tests look at the scaled value, not at the text: 12.0 lands
// exactly on 12, while 1.000 and 100.00 come out a little above their integer
// after the products by the constants for 10^-1 .. 10^-3.
TEST(TextToNumber, IntegerTestIsOnTheScaledValue) {
  const NumberCase cases[] = {
      {"3.0", kI16, 3},
      {"1.000", kSgl, 1},
      {"100.00", kSgl, 100},
      {"0.5", kSgl, 0.5},
      {"1.0000000", kDbl, 1},  // eight significant digits
      {"1234567", kI32, 1234567},
      {"0.1234567", kSgl, 0.12345670163631439208984375},
      {"0.12345678", kDbl, 0.12345678},
      // Zeros after the point before the first digit are not significant.
      {"0.00000001234567", kSgl,
       1.234567026386912402813322842121124267578125e-8},
      {"32767", kI16, 32767},
      {"-32768", kI16, -32768},
      {"32768", kI32, 32768},
      {"2147483647", kI32, 2147483647},
      {"2147483648", kDbl, 2147483648.0},
      {"1E20", kSgl, 100000002004087734272.0},  // the single mark
      {"100000000000000000000", kDbl, 1e20},
  };
  for (const NumberCase& c : cases)
    expectNumber(textToNumber(c.text), c.kind, c.value, c.text);
}

TEST(TextToNumber, TypeCharacters) {
  const NumberCase cases[] = {
      {"5%", kI16, 5},
      {"40000%", kI32, 40000},
      {"2.5%", kSgl, 2.5},
      {"5&", kI32, 5},
      {"2.5&", kDbl, 2.5},
      {"5!", kSgl, 5},
      {"5#", kDbl, 5},
      {"12345678#", kDbl, 12345678},
      {"12345678!", kSgl, 12345678},
  };
  for (const NumberCase& c : cases)
    expectNumber(textToNumber(c.text), c.kind, c.value, c.text);
}

// The decimal exponent D counts the written exponent and the digits, and is
// refused from 512 on either way, even for a zero mantissa.
TEST(TextToNumber, DecimalExponentLimits) {
  const NumberCase accepted[] = {
      {"0E511", kSgl, 0},
      {"0.0D512", kDbl, 0},
      {"0E-511", kSgl, 0},
      {"0.0", kI16, 0},
      {"1E-511", kSgl, 0},
      {"1D-511", kDbl, 0},
      {"1D308", kDbl, 1e308},
      {"1E38", kSgl, 99999996802856924650656260769173209088.0},
  };
  for (const NumberCase& c : accepted)
    expectNumber(textToNumber(c.text), c.kind, c.value, c.text);
  for (std::string_view text :
       {"0E512", "1E-512", "10E-512", "0.1E-511", "1E600", "1E-600",
        "1E511",  // single overflow
        "1E39",   // single overflow
        "1D309",  // double overflow
        "1E9999999999999"}) {
    EXPECT_RAISES(textToNumber(text), 6, 0x9F01);
  }
}

// Up to 28 digits are accumulated; later integer digits only raise the
// exponent and later fraction digits are ignored, so the last 7 here is not
// rounded in (the correctly rounded double is 0x1.3d9a8132ed701p+96).
TEST(ReadNumberText, LongMantissas) {
  const std::string_view texts[] = {
      "98293532814309734919314992067",     "98293532814309734919314992060",
      "9829353281430973491931499206D1",    "982935328143097349193149920.67D2",
      "98293532814309734919314992069.999",
  };
  for (std::string_view text : texts) {
    NumberRead r = readNumberText(text, 0, ReadTarget::kAutomatic);
    ASSERT_TRUE(r.ok) << text;
    expectNumber(r.value, kDbl, 0x1.3d9a8132ed702p+96, text);
    EXPECT_EQ(r.end, text.size()) << text;
  }
}

// 2^65 + 2^12 + 3 has 66 bits; cut to 64 the value is 2^65 + 2^12, a tie
// between two doubles that goes to 2^65.  Rounding to 64 bits instead would
// have given 2^65 + 2^12 + 4 and then the double 2^65 + 2^13.
TEST(ReadNumberText, AccumulatorIsCutNotRounded) {
  NumberRead r = readNumberText("36893488147419107331", 0, ReadTarget::kDouble);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.value.toDouble(), 36893488147419103232.0);
}

struct ReadCase {
  std::string_view text;
  size_t position;
  ReadTarget target;
  NumberKind kind;
  double value;
  size_t end;
};

TEST(ReadNumberText, BlanksTargetsAndEnd) {
  const ReadCase cases[] = {
      {"  - 12 .5 ", 0, ReadTarget::kSingle, kSgl, -12.5, 10},
      {"12 34", 0, ReadTarget::kSingle, kSgl, 1234, 5},
      {"12.5x", 0, ReadTarget::kSingle, kSgl, 12.5, 4},
      {"12.5,3", 0, ReadTarget::kSingle, kSgl, 12.5, 4},
      {"x-3.25", 1, ReadTarget::kSingle, kSgl, -3.25, 6},
      {"1E-50", 0, ReadTarget::kSingle, kSgl, 0, 5},
      {"1.5!", 0, ReadTarget::kSingle, kSgl, 1.5, 4},
      {"1.5E1!", 0, ReadTarget::kSingle, kSgl, 15, 5},  // "!" not taken
      {"1.5#", 0, ReadTarget::kSingle, kSgl, 1.5, 3},
      {"1.5#", 0, ReadTarget::kDouble, kDbl, 1.5, 4},
      {"1.5!", 0, ReadTarget::kDouble, kDbl, 1.5, 3},
      {"1.5D1", 0, ReadTarget::kSingle, kSgl, 15, 5},
      {"5 %", 0, ReadTarget::kAutomatic, kI16, 5, 3},
      {"1.5E2%", 0, ReadTarget::kAutomatic, kSgl, 150, 5},
      // An exponent letter after a blank ends the number at the letter.
      {"12 E3", 0, ReadTarget::kAutomatic, kI16, 12, 3},
      {"12E 3", 0, ReadTarget::kAutomatic, kSgl, 12000, 5},
      {"12E- 3", 0, ReadTarget::kAutomatic, kSgl,
       0.01200000010430812835693359375, 6},
      {"12E", 0, ReadTarget::kAutomatic, kSgl, 12, 3},
      {"12E+", 0, ReadTarget::kAutomatic, kSgl, 12, 4},
      {"1.2.3", 0, ReadTarget::kAutomatic, kSgl, 1.2000000476837158, 3},
      {"007", 0, ReadTarget::kAutomatic, kI16, 7, 3},
      {"0 0 .0 05", 0, ReadTarget::kDouble, kDbl, 0.005, 9},
      // The integer targets round to nearest, ties to even.
      {"2.5", 0, ReadTarget::kInt16, kI16, 2, 3},
      {"3.5", 0, ReadTarget::kInt16, kI16, 4, 3},
      {"-32768.5", 0, ReadTarget::kInt16, kI16, -32768, 8},
      {"1.5E3", 0, ReadTarget::kInt16, kI16, 1500, 5},
      {"-2147483648.5", 0, ReadTarget::kInt32, kI32, -2147483648.0, 13},
      {"40000", 0, ReadTarget::kInt32, kI32, 40000, 5},
  };
  for (const ReadCase& c : cases) {
    NumberRead r = readNumberText(c.text, c.position, c.target);
    ASSERT_TRUE(r.ok) << c.text;
    expectNumber(r.value, c.kind, c.value, c.text);
    EXPECT_EQ(r.end, c.end) << c.text;
  }
}

TEST(ReadNumberText, Failures) {
  const std::pair<std::string_view, ReadTarget> cases[] = {
      {"", ReadTarget::kSingle},
      {"   ", ReadTarget::kSingle},
      {"x1", ReadTarget::kSingle},
      {"-", ReadTarget::kSingle},
      {"--1", ReadTarget::kSingle},
      {"E5", ReadTarget::kSingle},
      {"1E39", ReadTarget::kSingle},
      {"3.4028236E38", ReadTarget::kSingle},  // past the last half step
      {"1D309", ReadTarget::kDouble},
      {"32767.5", ReadTarget::kInt16},
      {"-32769.5", ReadTarget::kInt16},
      {"2147483647.5", ReadTarget::kInt32},
      {"1E512", ReadTarget::kDouble},
  };
  for (auto [text, target] : cases)
    EXPECT_FALSE(readNumberText(text, 0, target).ok) << text;
  NumberRead r = readNumberText("3.4028235E38", 0, ReadTarget::kSingle);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.value.toSingle(), FLT_MAX);
}

// The reader's own roundings and trial stores leave the working flags alone.
TEST(ReadNumberText, LeavesFlagsAsTheyWere) {
  arithmeticFlags() = 0;
  EXPECT_FALSE(readNumberText("1E39", 0, ReadTarget::kSingle).ok);
  EXPECT_TRUE(readNumberText("0.1", 0, ReadTarget::kSingle).ok);
  EXPECT_EQ(arithmeticFlags(), 0u);
  arithmeticFlags() = fpflag::kDivisionByZero;
  EXPECT_TRUE(readNumberText("1E-50", 0, ReadTarget::kSingle).ok);
  EXPECT_EQ(arithmeticFlags(), fpflag::kDivisionByZero);
  arithmeticFlags() = 0;
}

// Decimal texts as the data set writes them and around them (signs, zeros
// before and after the point, up to 30 digits, exponents, a type character
// or other byte after the number), read as singles and doubles, against a
// reference that follows the reader's steps on the text's parts: the digits
// accumulated up to the 28th, the decimal exponent, the cut to 64 bits and
// one rounded product per bit of the exponent.
class DecimalReference {
 public:
  DecimalReference(std::string sign, std::string integer, bool point,
                   std::string fraction, std::string exponent)
      : sign_(std::move(sign)),
        integer_(std::move(integer)),
        point_(point),
        fraction_(point ? std::move(fraction) : std::string()),
        exponent_(std::move(exponent)) {}

  std::string text() const {
    return sign_ + integer_ + (point_ ? "." : "") + fraction_ + exponent_;
  }

  // The shape of the quick single reader: a number of at most 19 digits in
  // all, without an exponent.
  bool isPlain() const {
    return (!integer_.empty() || point_) && exponent_.empty() &&
           integer_.size() + fraction_.size() <= 19;
  }

  // The value the reader gives for the target, or none when it fails.
  std::optional<ExtendedReal> value(ReadTarget target) const {
    const bool present = !integer_.empty() || point_;
    if (!present) return std::nullopt;
    unsigned __int128 m = 0;
    int s = 0;
    int64_t d = exponentValue();
    for (char c : integer_) {
      if (s == 0 && c == '0') continue;  // leading zeros
      if (s < 28) {
        m = m * 10 + static_cast<unsigned>(c - '0');
        ++s;
      } else {
        ++d;
      }
    }
    size_t i = 0;
    if (s == 0)
      for (; i < fraction_.size() && fraction_[i] == '0'; ++i) --d;
    for (; i < fraction_.size() && s < 28; ++i) {
      m = m * 10 + static_cast<unsigned>(fraction_[i] - '0');
      ++s;
      --d;
    }
    if (d >= 512 || d <= -512) return std::nullopt;
    if (m == 0) return ExtendedReal{};
    int bits = 0;
    while ((m >> bits) != 0) ++bits;
    const int cut = bits > 64 ? bits - 64 : 0;
    ExtendedReal v = ExtendedReal::fromBits(
        static_cast<uint16_t>(16383 + bits - 1), static_cast<uint64_t>(m >> cut)
                                                     << (64 - (bits - cut)));
    const uint64_t magnitude = static_cast<uint64_t>(d < 0 ? -d : d);
    for (const PowerOfTen& p : kPowerOfTenTable)
      if (magnitude & static_cast<uint64_t>(p.k))
        v = multiply(v, d > 0 ? p.positive : p.negative);
    if (sign_ == "-") v = v.negated();
    if (target == ReadTarget::kSingle) {
      const float f = v.toSingle();
      if (std::isinf(f)) return std::nullopt;
      return ExtendedReal::fromSingle(f);
    }
    const double f = v.toDouble();
    if (std::isinf(f)) return std::nullopt;
    return ExtendedReal::fromDouble(f);
  }

  // Where the number ends, before `after` and any type character in it.
  size_t end(std::string_view after, ReadTarget target) const {
    const size_t length = text().size();
    const char type = target == ReadTarget::kSingle ? '!' : '#';
    const bool letter = !exponent_.empty();
    return length + (!letter && !after.empty() && after[0] == type);
  }

 private:
  int64_t exponentValue() const {
    if (exponent_.empty()) return 0;
    int64_t e = 0;
    size_t i = 1;
    const bool negative = i < exponent_.size() && exponent_[i] == '-';
    if (i < exponent_.size() && (exponent_[i] == '-' || exponent_[i] == '+'))
      ++i;
    for (; i < exponent_.size(); ++i) e = e * 10 + (exponent_[i] - '0');
    return negative ? -e : e;
  }

  std::string sign_, integer_;
  bool point_;
  std::string fraction_, exponent_;
};

TEST(ReadNumberText, AgreesWithTheReferenceOnRandomTexts) {
  uint64_t state = 7;
  auto below = [&state](int n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(n));
  };
  auto digits = [&](int count, bool zerosFirst) {
    std::string d;
    for (int i = 0; i < count; ++i)
      d.push_back(zerosFirst && i < count / 2
                      ? '0'
                      : static_cast<char>('0' + below(10)));
    return d;
  };
  const std::string_view tails[] = {"", "x", ",", "!", "#", ".5", "%"};
  int quickTexts = 0;
  for (int n = 0; n < 200000; ++n) {
    const int lengths[] = {0, 1, 2, 3, 4, 6, 8, 12, 18, 19, 20, 21, 27, 28, 30};
    const std::string sign[] = {"", "", "-", "+"};
    std::string exponent;
    if (below(8) == 0) {
      exponent = below(2) ? "E" : "d";
      const int form = below(3);
      if (form == 1) exponent += '-';
      if (form == 2) exponent += '+';
      exponent += std::to_string(below(60));
    }
    const DecimalReference ref(
        sign[below(4)], digits(lengths[below(15)], below(4) == 0),
        below(4) != 0, digits(lengths[below(15)], below(4) == 0), exponent);
    std::string_view tail = tails[below(7)];
    // Right after the integer digits a point would continue the number.
    if (tail == ".5" && ref.text().find_first_of(".Ed") == std::string::npos)
      tail = "";
    const std::string text = ref.text() + std::string(tail);
    // The quick single reader takes the plain number at the start of the
    // text, and gives the same single as the general reader for it: a tail
    // after it (not an exponent, which it does not take) is no part of it.
    float quick = 0;
    const size_t length = readPlainSingle(text, quick);
    const bool taken = length != 0 && exponent.empty();
    const std::optional<ExtendedReal> single = ref.value(ReadTarget::kSingle);
    if (ref.isPlain()) {
      ASSERT_EQ(length, ref.text().size()) << text;
      ++quickTexts;
    } else if (!exponent.empty()) {
      ASSERT_LT(length, ref.text().size()) << text;
    }
    if (taken) {
      ASSERT_TRUE(single.has_value()) << text;
      const ExtendedReal q = ExtendedReal::fromSingle(quick);
      ASSERT_EQ(q.signExponent, single->signExponent) << text;
      ASSERT_EQ(q.significand, single->significand) << text;
    }
    for (ReadTarget target : {ReadTarget::kSingle, ReadTarget::kDouble}) {
      const NumberRead r = readNumberText(text, 0, target);
      const std::optional<ExtendedReal> expected = ref.value(target);
      ASSERT_EQ(r.ok, expected.has_value()) << text;
      if (!r.ok) continue;
      ASSERT_EQ(r.value.value.signExponent, expected->signExponent) << text;
      ASSERT_EQ(r.value.value.significand, expected->significand) << text;
      ASSERT_EQ(r.end, ref.end(tail, target)) << text;
    }
  }
  EXPECT_GT(quickTexts, 10000);
}

// Field texts of a sign and a few digits, the codes and counts of record
// lines, with the bytes that may follow: textToNumber gives the kind and
// value that the general reader gives for the field up to its first blank.
TEST(TextToNumber, ShortIntegersAgreeWithTheGeneralReader) {
  testing::Below below(7);
  const std::string_view signs[] = {"", "", "-", "+"};
  const std::string_view tails[] = {"",  "",  " 12", ".",  ".5", "%",
                                    "&", "!", "#",   "E2", "x",  ",3"};
  for (int n = 0; n < 100000; ++n) {
    std::string field(signs[below(4)]);
    for (size_t i = 1 + below(6); i > 0; --i)
      field.push_back(static_cast<char>('0' + below(10)));
    const std::string text =
        std::string(below(3), ' ') + field + std::string(tails[below(12)]);
    const NumberValue quick = textToNumber(text);
    const std::string_view cut =
        std::string_view(text).substr(text.find_first_not_of(' '));
    const NumberRead general =
        readNumberText(cut.substr(0, cut.find(' ')), 0, ReadTarget::kAutomatic);
    ASSERT_TRUE(general.ok) << text;
    ASSERT_EQ(static_cast<int>(quick.kind),
              static_cast<int>(general.value.kind))
        << text;
    ASSERT_EQ(quick.value.signExponent, general.value.value.signExponent)
        << text;
    ASSERT_EQ(quick.value.significand, general.value.value.significand) << text;
  }
}

// A record field's 16-bit integer, for random texts around the usual bare
// code or count (blanks, signs, points, exponents, radix marks, long digit
// runs, values past 16 bits): the quick field gives what the rounding of
// textToNumber's value gives, and raises what it raises.
TEST(TextToInt16, AgreesWithTheRoundedNumber) {
  testing::Below below(19);
  constexpr std::string_view kBytes = "0123456789012345678 +-.E&Hx";
  auto outcome = [](auto read) -> std::pair<int, int> {
    try {
      return {0, read()};
    } catch (const RuntimeError& e) {
      return {1, e.number};
    }
  };
  int quickShape = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    for (size_t i = below(8); i > 0; --i) text.push_back(kBytes[below(27)]);
    const auto quick = outcome([&] { return int{textToInt16(text)}; });
    const auto general =
        outcome([&] { return int{roundToInt16(textToNumber(text).value)}; });
    ASSERT_EQ(quick, general) << '"' << text << '"';
    const size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    quickShape +=
        text.size() > sign && text.size() - sign <= 4 &&
        text.find_first_not_of("0123456789", sign) == std::string::npos;
  }
  // The quick shape itself came up often enough to be held.
  EXPECT_GT(quickShape, 1000);
}

// The quick single reader's text for M with `after` digits after the point
// must give the general reader's single bit for bit.
void expectQuickSingleAsGeneral(uint64_t m, int after, bool negative) {
  std::string digits = std::to_string(m);
  if (static_cast<int>(digits.size()) <= after)
    digits.insert(0, static_cast<size_t>(after + 1) - digits.size(), '0');
  std::string text = (negative ? "-" : "") + digits;
  if (after > 0) text.insert(text.size() - static_cast<size_t>(after), ".");
  float quick = 0;
  ASSERT_EQ(readPlainSingle(text, quick), text.size()) << text;
  const NumberRead general = readNumberText(text, 0, ReadTarget::kSingle);
  ASSERT_TRUE(general.ok) << text;
  const ExtendedReal q = ExtendedReal::fromSingle(quick);
  ASSERT_EQ(q.signExponent, general.value.value.signExponent) << text;
  ASSERT_EQ(q.significand, general.value.value.significand) << text;
  // With the rest of a point line behind it, the number is read a word at
  // a time: the same length, the same single.
  float inLine = 0;
  const std::string line = text + ",   12.5\r\n   7.25,";
  ASSERT_EQ(readPlainSingle(line, inLine), text.size()) << line;
  ASSERT_EQ(std::bit_cast<uint32_t>(inLine), std::bit_cast<uint32_t>(quick))
      << line;
}

// The word-at-a-time scan, which needs bytes behind the number, takes the
// same number as the byte scan: for random signs, digits, points and the
// bytes that may follow a number, the text alone (too short for words) and
// the text with a line behind it give the same length and single.
TEST(ReadPlainSingle, WordScanAgreesWithTheByteScan) {
  testing::Below below(21);
  const std::string_view signs[] = {"", "", "-", "+"};
  const std::string_view tails[] = {"",  ",", " ", "\r", ":", ".",
                                    "E", "d", "x", "!",  "-", "\0"};
  int taken = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text(signs[below(4)]);
    const size_t integer = below(10);
    for (size_t i = 0; i < integer; ++i)
      text.push_back(static_cast<char>('0' + (below(3) == 0 ? 0 : below(10))));
    if (below(3) != 0) {
      text.push_back('.');
      const size_t fraction = below(6);
      for (size_t i = 0; i < fraction; ++i)
        text.push_back(static_cast<char>('0' + below(10)));
    }
    text.append(tails[below(12)]);
    float alone = 0, inLine = 0;
    const size_t shortLength = readPlainSingle(text, alone);
    const std::string line = text + std::string(24, ',');
    const size_t lineLength = readPlainSingle(line, inLine);
    ASSERT_EQ(lineLength, shortLength) << line;
    if (shortLength == 0) continue;
    ++taken;
    ASSERT_EQ(std::bit_cast<uint32_t>(inLine), std::bit_cast<uint32_t>(alone))
        << line;
  }
  EXPECT_GT(taken, 100000);
}

// The quick single reader divides in double where its texts have at most
// 7 or 8 digits and three after the point; it must give the general
// reader's single there, and on both sides of the bounds.
TEST(ReadPlainSingle, DivisionAgreesWithTheProducts) {
  uint64_t state = 11;
  auto below = [&state](uint64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 11) % n;
  };
  constexpr uint64_t kLimit = uint64_t{1} << 24;
  for (int after = 0; after <= 4; ++after) {
    for (uint64_t m : {uint64_t{0}, uint64_t{1}, uint64_t{5}, kLimit - 1,
                       kLimit, kLimit + 1, uint64_t{99999999}})
      for (bool negative : {false, true})
        expectQuickSingleAsGeneral(m, after, negative);
    for (int n = 0; n < 200000; ++n) {
      // Small mantissas as often as large ones: the exponents of the
      // quotients spread over the whole range.
      const uint64_t m = below(uint64_t{1} << (1 + below(25)));
      expectQuickSingleAsGeneral(m, after, below(2) != 0);
    }
  }
}

// The digits lined up on the point of the number with `integer` before
// it and `decimals` after it, of which `after` (0 to 3) are written: bytes
// 0 to 3 and 5 to 7.
uint64_t pointDigitsOf(uint32_t integer, uint32_t decimals) {
  uint64_t values = 0;
  for (int k = 3; k >= 0; --k, integer /= 10)
    values |= uint64_t{integer % 10} << (8 * k);
  for (int k = 7; k >= 5; --k, decimals /= 10)
    values |= uint64_t{decimals % 10} << (8 * k);
  return values;
}

// The two numbers joined in one set of lane operations against one number
// at a time, for every number of up to four digits before the point and
// three after it, in both halves; and the one-at-a-time reading against
// the general reader on a sample of them, written with 0 to 3 decimals
// and leading zeros.
TEST(PointSingles, JoinedAgreeWithOneAtATimeForEveryNumber) {
  constexpr uint32_t kNumbers = 10'000'000;
  for (uint32_t n = 0; n < kNumbers; ++n) {
    const uint64_t a = pointDigitsOf(n / 1000, n % 1000);
    const uint32_t m = kNumbers - 1 - n;
    const uint64_t b = pointDigitsOf(m / 1000, m % 1000);
    const SinglePair joined = pointSingles(a, b);
    const SinglePair alone = pointSinglesByWords(a, b);
    ASSERT_EQ(std::bit_cast<uint32_t>(joined.first),
              std::bit_cast<uint32_t>(alone.first))
        << n;
    ASSERT_EQ(std::bit_cast<uint32_t>(joined.second),
              std::bit_cast<uint32_t>(alone.second))
        << m;
  }
  testing::Below below(7);
  for (int n = 0; n < 40000; ++n) {
    const uint32_t integer = static_cast<uint32_t>(below(10000));
    const size_t after = below(4);
    uint32_t decimals = static_cast<uint32_t>(below(1000));
    std::string text = std::to_string(integer);
    if (below(4) == 0) text.insert(0, 4 - text.size(), '0');
    std::string tail = std::to_string(1000 + decimals).substr(1, after);
    text += "." + tail;
    decimals = tail.empty() ? 0 : static_cast<uint32_t>(std::stoul(tail));
    for (size_t k = after; k < 3; ++k) decimals *= 10;
    const NumberRead general = readNumberText(text, 0, ReadTarget::kSingle);
    ASSERT_TRUE(general.ok) << text;
    const float quick =
        pointSinglesByWords(pointDigitsOf(integer, decimals), 0).first;
    const ExtendedReal q = ExtendedReal::fromSingle(quick);
    ASSERT_EQ(q.signExponent, general.value.value.signExponent) << text;
    ASSERT_EQ(q.significand, general.value.value.significand) << text;
  }
}

// Every text that the division takes: all 2^24 mantissas, both signs, 0 to
// 3 digits after the point (134 million texts, about 13 s in the normal
// build).  Run on demand: quelvane_tests --gtest_also_run_disabled_tests
// --gtest_filter='ReadPlainSingle.*'
TEST(ReadPlainSingle, DISABLED_EveryTextOfTheDivision) {
  for (int after = 0; after <= 3; ++after)
    for (uint64_t m = 0; m < (uint64_t{1} << 24); ++m)
      for (bool negative : {false, true}) {
        expectQuickSingleAsGeneral(m, after, negative);
        if (::testing::Test::HasFatalFailure()) return;
      }
}

// Blanks inside a number are passed over, so a blank put between two of its
// bytes changes nothing but the end, for every target and so every choice
// of kind.
TEST(ReadNumberText, BlanksInsideANumberChangeNothing) {
  uint64_t state = 11;
  auto below = [&state](size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((state >> 33) % n);
  };
  const ReadTarget targets[] = {ReadTarget::kAutomatic, ReadTarget::kInt16,
                                ReadTarget::kInt32, ReadTarget::kSingle,
                                ReadTarget::kDouble};
  for (int n = 0; n < 50000; ++n) {
    std::string text = below(3) == 0 ? "-" : "";
    const size_t integer = below(12), fraction = below(12);
    for (size_t i = 0; i < integer; ++i)
      text.push_back(static_cast<char>('0' + below(10)));
    text.push_back('.');
    for (size_t i = 0; i < fraction; ++i)
      text.push_back(static_cast<char>('0' + below(10)));
    if (text.size() < 2) continue;  // no two bytes to put a blank between
    std::string spaced = text;
    spaced.insert(1 + below(text.size() - 1), " ");
    for (ReadTarget target : targets) {
      const NumberRead plain = readNumberText(text, 0, target);
      const NumberRead blank = readNumberText(spaced, 0, target);
      ASSERT_EQ(plain.ok, blank.ok) << spaced;
      if (!plain.ok) continue;
      ASSERT_EQ(static_cast<int>(plain.value.kind),
                static_cast<int>(blank.value.kind))
          << spaced;
      ASSERT_EQ(plain.value.value.signExponent, blank.value.value.signExponent)
          << spaced;
      ASSERT_EQ(plain.value.value.significand, blank.value.value.significand)
          << spaced;
      ASSERT_EQ(plain.end + 1, blank.end) << spaced;
    }
  }
}

TEST(ReadRadixText, DigitsBaseAndDoubleSteps) {
  const std::pair<std::string_view, double> cases[] = {
      {"H10", 16},
      {"h1f", 31},
      {"O17", 15},
      {"o17", 15},
      {"X12", 10},  // any letter but H selects octal
      {"O8", 0},
      {"H", 0},
      {"HFFFF 1", 65535},
      {"H1G", 1},
      {"O-1", 0},
      // Each step is stored as a double: 2^53 + 1 is held as 2^53 before the
      // last digit, which gives 2^57 rather than the nearest 2^57 + 32.
      {"H200000000000018", 144115188075855872.0},
  };
  for (auto [text, value] : cases)
    EXPECT_EQ(readRadixText(text, 0), value) << text;
  EXPECT_EQ(readRadixText("&H10", 1), 16);
}

}  // namespace
}  // namespace quelvane
