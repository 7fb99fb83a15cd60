#include "values/number_conversion.h"

#include <bit>
#include <limits>
#include <optional>

#include "values/runtime_error.h"

namespace quelvane {

namespace {

constexpr uint16_t kTextToNumberFailed = 0x9F01;
constexpr uint16_t kRoundToInt16Range = 0xF701;
constexpr uint16_t kInt32ArgumentRange = 0xE401;
constexpr uint16_t kNarrowToInt16Range = 0xE201;
constexpr uint16_t kInvalidOperation = 0xE001;
constexpr uint16_t kDivisionByZero = 0xE002;
constexpr uint16_t kArithmeticOverflow = 0xE003;
constexpr uint16_t kCounterRange = 0xE701;

// 28 decimal digits (< 10^28 < 2^94) always fit the accumulator exactly.
constexpr int kMaxSignificantDigits = 28;
// A decimal exponent of 512 or more either way is refused: the products of
// the table reach at most 2^9 - 1 = 511.
constexpr int64_t kExponentLimit = 512;
// Exponent digits stop accumulating here, so that an absurdly long exponent
// stays far out of range instead of wrapping.
constexpr int32_t kExponentSaturation = 100000000;

// 0.5: the leading significand bit alone, one binade below 1.
constexpr ExtendedReal kHalf = ExtendedReal::fromBits(0x3FFE, 1ull << 63);

using Accumulator = unsigned __int128;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What the scan of a decimal text found, before any rounding.
struct DecimalText {
  bool present = false;  // a digit, a "0" or a "." was seen
  bool negative = false;
  Accumulator mantissa = 0;     // M: the significant digits as an integer
  int significantDigits = 0;    // S
  int64_t decimalExponent = 0;  // D: value = M * 10^D
  char mark = 0;  // 'E' (single) or 'D' (double) when an exponent letter came
  size_t end = 0;
};

class DecimalScanner {
 public:
  DecimalScanner(std::string_view text, size_t position)
      : text_(text), i_(position) {}

  DecimalText scan() {
    skipBlanks();
    scanSign();
    scanLeadingZeros();
    scanIntegerDigits();
    if (peek() == '.') scanFraction();
    if (result_.present) scanExponent();
    result_.decimalExponent =
        exponent_ + extraIntegerDigits_ - fractionDigits_ - zerosPassed_;
    result_.end = i_;
    return result_;
  }

 private:
  char peek() const { return i_ < text_.size() ? text_[i_] : '\0'; }
  // Moves past the current byte and every blank after it, noting whether a
  // blank was passed: an exponent letter right after a blank is not one.
  void advance() {
    ++i_;
    blankBefore_ = skipBlanks();
  }
  bool skipBlanks() {
    size_t start = i_;
    while (i_ < text_.size() && text_[i_] == ' ') ++i_;
    return i_ != start;
  }

  void scanSign() {
    if (peek() == '-') {
      result_.negative = true;
      advance();
    } else if (peek() == '+') {
      advance();
    }
  }

  void scanLeadingZeros() {
    while (peek() == '0') {
      result_.present = true;
      advance();
    }
  }

  void accumulate(char digit) {
    result_.mantissa =
        result_.mantissa * 10 + static_cast<unsigned>(digit - '0');
    ++result_.significantDigits;
    result_.present = true;
  }

  // Integer digits from the first non-zero one on; past the 28th each only
  // shifts the value by a power of ten.
  void scanIntegerDigits() {
    while (isDigit(peek())) {
      if (result_.significantDigits < kMaxSignificantDigits) {
        accumulate(peek());
      } else {
        ++extraIntegerDigits_;
      }
      advance();
    }
  }

  // Zeros right after the point only shift the value while no significant
  // digit has come; fraction digits beyond the 28th are ignored.
  void scanFraction() {
    result_.present = true;
    advance();
    if (result_.significantDigits == 0) {
      while (peek() == '0') {
        ++zerosPassed_;
        advance();
      }
    }
    while (isDigit(peek())) {
      if (result_.significantDigits < kMaxSignificantDigits) {
        accumulate(peek());
        ++fractionDigits_;
      }
      advance();
    }
  }

  void scanExponent() {
    char letter = peek();
    if (blankBefore_) return;
    if (letter == 'E' || letter == 'e') {
      result_.mark = 'E';
    } else if (letter == 'D' || letter == 'd') {
      result_.mark = 'D';
    } else {
      return;
    }
    advance();
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      advance();
    } else if (peek() == '+') {
      advance();
    }
    int32_t value = 0;
    while (isDigit(peek())) {
      if (value < kExponentSaturation) value = value * 10 + (peek() - '0');
      advance();
    }
    exponent_ = negative ? -value : value;
  }

  std::string_view text_;
  size_t i_;
  DecimalText result_;
  bool blankBefore_ = false;
  int64_t exponent_ = 0;
  int64_t extraIntegerDigits_ = 0;
  int64_t fractionDigits_ = 0;
  int64_t zerosPassed_ = 0;
};

// The scan of a plain decimal text: an optional sign, digits, and an
// optional point with more digits, of at most 19 significant digits (so that
// M fits 64 bits), with no blank anywhere and no exponent letter after it.
// That is by far the most common shape, and for it the scanner above takes
// exactly these steps one byte at a time: no blank is skipped, the exponent
// is 0 and the mark none.  Anything else (a blank, an exponent letter, a
// longer mantissa) makes this scan give up, and the scanner above reads the
// text from its start.
bool scanPlainDecimal(std::string_view text, size_t position, DecimalText& t) {
  const size_t n = text.size();
  size_t i = position;
  bool present = false, negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  while (i < n && text[i] == '0') {
    present = true;
    ++i;
  }
  // 19 digits are below 10^19 < 2^64; a 20th one goes to the general scan
  // (the mantissa may have wrapped by then, and is dropped).
  constexpr int kPlainDigits = 19;
  uint64_t mantissa = 0;
  int digits = 0;
  auto takeDigits = [&]() {
    const size_t start = i;
    for (; i < n; ++i) {
      const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (d > 9) break;
      mantissa = mantissa * 10 + d;
    }
    digits += static_cast<int>(i - start);
    return static_cast<int64_t>(i - start);
  };
  if (takeDigits() != 0) present = true;
  int64_t fractionDigits = 0, zerosPassed = 0;
  if (i < n && text[i] == '.') {
    present = true;
    ++i;
    if (digits == 0) {
      for (; i < n && text[i] == '0'; ++i) ++zerosPassed;
    }
    fractionDigits = takeDigits();
  }
  if (digits > kPlainDigits) return false;
  if (i < n) {
    const char c = text[i];
    if (c == ' ') return false;
    if (present && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) return false;
  }
  t.present = present;
  t.negative = negative;
  t.mantissa = mantissa;
  t.significantDigits = digits;
  t.decimalExponent = -fractionDigits - zerosPassed;
  t.mark = 0;
  t.end = i;
  return true;
}

// The accumulator cut to its 64 leading bits, as an exact extended value.
// The bits below are dropped, not rounded: only 20 or more digits get there.
ExtendedReal cutToSignificand(Accumulator m) {
  uint64_t high = static_cast<uint64_t>(m >> 64);
  if (high == 0) return ExtendedReal::fromUint64(static_cast<uint64_t>(m));
  int bitLength = 128 - std::countl_zero(high);
  int dropped = bitLength - 64;
  return ExtendedReal::fromBits(static_cast<uint16_t>(16383 + bitLength - 1),
                                static_cast<uint64_t>(m >> dropped));
}

// m * 10^d, one rounded product per set bit of |d|, largest power first.
// |d| is below 512 = 2^9, so its bits are those of the nine constants: bit b
// is k = 2^b, the table's entry 8 - b.  The bits are visited from the top
// down, the table's order, passing over the clear ones.
ExtendedReal scaleByPowerOfTen(ExtendedReal m, int64_t d) {
  uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d) &
                       ((1u << kPowerOfTenTable.size()) - 1);
  while (magnitude != 0) {
    const int bit = std::bit_width(magnitude) - 1;
    const PowerOfTen& p = kPowerOfTenTable[kPowerOfTenTable.size() - 1 - bit];
    m = multiply(m, d > 0 ? p.positive : p.negative);
    magnitude &= ~(1u << bit);
  }
  return m;
}

ExtendedReal decimalValue(const DecimalText& t) {
  if (t.mantissa == 0) return ExtendedReal{};  // a minus sign is dropped
  ExtendedReal v =
      scaleByPowerOfTen(cutToSignificand(t.mantissa), t.decimalExponent);
  return t.negative ? v.negated() : v;
}

// The value as an integer in [low, high], rounded to nearest with ties to
// even, or none.
std::optional<int32_t> roundedInteger(ExtendedReal v, int64_t low,
                                      int64_t high) {
  std::optional<int64_t> i =
      exactInt64(roundToIntegral(v, Rounding::kNearestEven));
  if (!i || *i < low || *i > high) return std::nullopt;
  return static_cast<int32_t>(*i);
}

// The value when it is already an integer in [low, high].
std::optional<int32_t> exactInteger(ExtendedReal v, int64_t low, int64_t high) {
  std::optional<int64_t> i = exactInt64(v);
  if (!i || *i < low || *i > high) return std::nullopt;
  return static_cast<int32_t>(*i);
}

constexpr int64_t kInt16Min = std::numeric_limits<int16_t>::min();
constexpr int64_t kInt16Max = std::numeric_limits<int16_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

std::optional<NumberValue> asInteger(NumberKind kind,
                                     std::optional<int32_t> i) {
  if (!i) return std::nullopt;
  return NumberValue{kind, ExtendedReal::fromInt32(*i)};
}

// The value stored as a single; none when it overflows the single range
// (values below it become 0 or a subnormal without failing).
std::optional<NumberValue> asSingle(ExtendedReal v) {
  ExtendedReal stored = ExtendedReal::fromSingle(v.toSingle());
  if (stored.isInfinite()) return std::nullopt;
  return NumberValue{NumberKind::kSingle, stored};
}

std::optional<NumberValue> asDouble(ExtendedReal v) {
  ExtendedReal stored = ExtendedReal::fromDouble(v.toDouble());
  if (stored.isInfinite()) return std::nullopt;
  return NumberValue{NumberKind::kDouble, stored};
}

// Consumes `c` (and the blanks after it) when it is the next byte.
bool takeTypeCharacter(std::string_view text, size_t& end, char c) {
  if (end >= text.size() || text[end] != c) return false;
  ++end;
  while (end < text.size() && text[end] == ' ') ++end;
  return true;
}

// The kind chosen by the number itself: exponent letter, type character,
// then the smallest kind that holds the value.
std::optional<NumberValue> automaticKind(std::string_view text,
                                         const DecimalText& t, ExtendedReal v,
                                         size_t& end) {
  if (t.mark == 'E') return asSingle(v);
  if (t.mark == 'D') return asDouble(v);
  if (end < text.size()) {
    switch (text[end]) {
      case '%':
        takeTypeCharacter(text, end, '%');
        if (auto i = exactInteger(v, kInt16Min, kInt16Max))
          return asInteger(NumberKind::kInt16, i);
        break;  // a value that does not fit goes on like one without "%"
      case '&':
        takeTypeCharacter(text, end, '&');
        if (auto i = exactInteger(v, kInt32Min, kInt32Max))
          return asInteger(NumberKind::kInt32, i);
        return asDouble(v);
      case '!':
        takeTypeCharacter(text, end, '!');
        return asSingle(v);
      case '#':
        takeTypeCharacter(text, end, '#');
        return asDouble(v);
      default:
        break;
    }
  }
  if (auto i = exactInteger(v, kInt16Min, kInt16Max))
    return asInteger(NumberKind::kInt16, i);
  if (auto i = exactInteger(v, kInt32Min, kInt32Max))
    return asInteger(NumberKind::kInt32, i);
  if (t.significantDigits <= 7) {
    if (auto single = asSingle(v)) return single;
  }
  return asDouble(v);
}

std::optional<NumberValue> convertToTarget(std::string_view text,
                                           const DecimalText& t, ExtendedReal v,
                                           ReadTarget target, size_t& end) {
  switch (target) {
    case ReadTarget::kInt16:
      return asInteger(NumberKind::kInt16,
                       roundedInteger(v, kInt16Min, kInt16Max));
    case ReadTarget::kInt32:
      return asInteger(NumberKind::kInt32,
                       roundedInteger(v, kInt32Min, kInt32Max));
    case ReadTarget::kSingle:
      if (t.mark == 0) takeTypeCharacter(text, end, '!');
      return asSingle(v);
    case ReadTarget::kDouble:
      if (t.mark == 0) takeTypeCharacter(text, end, '#');
      return asDouble(v);
    case ReadTarget::kAutomatic:
      break;
  }
  return automaticKind(text, t, v, end);
}

int radixDigit(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < base ? d : -1;
}

NumberValue int16Zero() {
  return NumberValue{NumberKind::kInt16, ExtendedReal{}};
}

}  // namespace

NumberRead readNumberText(std::string_view text, size_t position,
                          ReadTarget target) {
  // The reader reports its own failures; the flags its roundings and its
  // test stores raise are not the caller's.
  unsigned savedFlags = arithmeticFlags();
  DecimalText t;
  if (!scanPlainDecimal(text, position, t))
    t = DecimalScanner(text, position).scan();
  NumberRead read{false, int16Zero(), t.end};
  if (!t.present) return read;
  if (t.decimalExponent >= kExponentLimit ||
      t.decimalExponent <= -kExponentLimit)
    return read;
  size_t end = t.end;
  std::optional<NumberValue> v =
      convertToTarget(text, t, decimalValue(t), target, end);
  arithmeticFlags() = savedFlags;
  if (v) {
    // Member by member: the value's parts were just computed in registers.
    read.ok = true;
    read.value.kind = v->kind;
    read.value.value.signExponent = v->value.signExponent;
    read.value.value.significand = v->value.significand;
    read.end = end;
  }
  return read;
}

double readRadixText(std::string_view text, size_t position) {
  if (position >= text.size()) return 0.0;
  char selector = text[position];
  int base = selector == 'H' || selector == 'h' ? 16 : 8;
  ExtendedReal radix = ExtendedReal::fromInt32(base);
  double value = 0.0;
  for (size_t i = position + 1; i < text.size(); ++i) {
    int d = radixDigit(text[i], base);
    if (d < 0) break;
    // Each step is stored as a double, as the value is held in one.
    value = add(multiply(ExtendedReal::fromDouble(value), radix),
                ExtendedReal::fromInt32(d))
                .toDouble();
  }
  return value;
}

NumberValue textToNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  if (start == text.size()) return int16Zero();
  char c = text[start];
  bool hasNext = start + 1 < text.size();
  char c2 = hasNext ? text[start + 1] : '\0';
  bool number = false;
  if (isDigit(c)) {
    number = true;
  } else if (c == '+' || c == '-') {
    number = hasNext && (isDigit(c2) || c2 == '.');
  } else if (c == '.') {
    number = hasNext && isDigit(c2);
  } else if (c == '&') {
    bool radix = hasNext && (c2 == 'H' || c2 == 'h' || c2 == 'O' || c2 == 'o');
    if (radix && start + 2 < text.size())
      return NumberValue{
          NumberKind::kDouble,
          ExtendedReal::fromDouble(readRadixText(text, start + 1))};
  }
  if (!number) return int16Zero();
  // The number stops at its first blank; the rest of the text is ignored.
  std::string_view field = text.substr(start);
  field = field.substr(0, field.find(' '));
  NumberRead r = readNumberText(field, 0, ReadTarget::kAutomatic);
  if (!r.ok) raiseError(error::kOverflow, kTextToNumberFailed);
  return r.value;
}

int16_t roundToInt16(ExtendedReal x) {
  std::optional<int32_t> i = roundedInteger(x, kInt16Min, kInt16Max);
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

void checkArithmetic() {
  unsigned flags = arithmeticFlags();
  arithmeticFlags() = 0;
  if (flags & fpflag::kInvalid)
    raiseError(error::kIllegalCall, kInvalidOperation);
  if (flags & fpflag::kDivisionByZero)
    raiseError(error::kDivisionByZero, kDivisionByZero);
  if (flags & fpflag::kOverflow)
    raiseError(error::kOverflow, kArithmeticOverflow);
}

int16_t stepCounter(int16_t counter, int16_t step) {
  int32_t sum = int32_t{counter} + int32_t{step};
  if (sum < kInt16Min || sum > kInt16Max)
    raiseError(error::kOverflow, kCounterRange);
  return static_cast<int16_t>(sum);
}

void appendInt16Text(std::string& out, int16_t v) {
  out.push_back(v < 0 ? '-' : ' ');
  // In 32 bits, so that -32768 has a magnitude.
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -int32_t{v} : int32_t{v});
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) out.push_back(digits[--count]);
}

std::string int16ToText(int16_t v) {
  std::string s;
  appendInt16Text(s, v);
  return s;
}

std::string int16ItemText(int16_t v) {
  std::string s = int16ToText(v);
  s.push_back(' ');
  return s;
}

}  // namespace quelvane
