#include "values/pattern_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "values/number_conversion.h"
#include "values/runtime_error.h"

namespace quelvane {

namespace {

constexpr uint16_t kPatternField = 0x6002;

// Digits of the scaled value that can be non-zero: one integer digit and at
// most 63 of the 63-bit fraction of a significand (2^-63 has 63 decimals).
// Later positions are zeros, so a fixed buffer holds every digit string.
constexpr int kMaxDigits = 72;

// The digit string of makeDigits, without a heap allocation.
struct DigitRun {
  char digits[kMaxDigits];
  int count = 0;  // 0: nothing
  int carry = 0;
};

// s split into its integer part and its binary fraction, the fraction held
// with its binary point at the top of 64 bits: s = integer + fraction / 2^64,
// exactly.
struct FixedPoint {
  uint64_t integer = 0;
  uint64_t fraction = 0;
};

// s is 0 or in [1, 10): its unbiased exponent q is 0 to 3, so the binary
// point falls inside the significand, below its top q + 1 bits.  The 63 - q
// fraction bits move up by q + 1 places to the top of the word; nothing is
// lost.
bool splitScaled(ExtendedReal s, FixedPoint& fp) {
  if (s.isZero()) return true;
  int q = int{s.biasedExponent()} - 16383;
  if (q < 0 || q > 3) return false;
  const int fractionBits = 63 - q;
  fp.integer = s.significand >> fractionBits;
  fp.fraction = s.significand << (q + 1);
  return true;
}

// The next decimal digit of the fraction: the integer part of ten times it,
// which is the upper word of the 128-bit product, while the lower word is
// the fraction that remains.
int nextDigit(FixedPoint& fp) {
  unsigned __int128 t = static_cast<unsigned __int128>(fp.fraction) * 10;
  fp.fraction = static_cast<uint64_t>(t);
  return static_cast<int>(t >> 64);
}

void setOne(DigitRun& run) {
  run.digits[0] = '1';
  run.count = 1;
  run.carry = 1;
}

// Adds one to the last kept digit, carrying left over nines; the nines that
// became zeros are dropped with the digits after them.
void roundUp(DigitRun& run) {
  int i = run.count - 1;
  while (i >= 0 && run.digits[i] == '9') --i;
  if (i < 0) return setOne(run);
  ++run.digits[i];
  run.count = i + 1;
}

void dropTrailingZeros(DigitRun& run) {
  while (run.count > 1 && run.digits[run.count - 1] == '0') --run.count;
}

// n digits of s, rounded half up on digit n + 1, the one after them.  The
// expansion of a 64-bit significand is exact, so the rounding looks at the
// true digit of the scaled value.
void makeDigitRun(ExtendedReal s, int n, DigitRun& run) {
  run.count = 0;
  run.carry = 0;
  FixedPoint fp;
  if (n < 0 || !splitScaled(s, fp)) return;
  if (n == 0) {
    if (fp.integer >= 5) setOne(run);
    return;
  }
  run.digits[0] = static_cast<char>('0' + fp.integer);
  const int produced = std::min(n, kMaxDigits);
  for (int i = 1; i < produced; ++i)
    run.digits[i] = static_cast<char>('0' + nextDigit(fp));
  run.count = produced;
  // Past the buffer every digit is zero, and so is the rounding digit.
  int roundingDigit = n < kMaxDigits ? nextDigit(fp) : 0;
  if (roundingDigit >= 5) {
    roundUp(run);
  } else {
    dropTrailingZeros(run);
  }
}

bool positiveNormal(ExtendedReal x) {
  return x.signExponent - 1u < 0x7FFEu && (x.significand >> 63) != 0;
}

bool constantsPositiveNormal() {
  static const bool all = std::all_of(
      kPowerOfTenTable.begin(), kPowerOfTenTable.end(),
      [](const PowerOfTen& p) {
        return positiveNormal(p.positive) && positiveNormal(p.negative);
      });
  return all;
}

// The comparisons of the scaling.  Its operands are as a rule positive and
// normal: 1, 2, 10 and the constants, the magnitude of a double, and what
// the loops make of it, since a quotient of operands that compare as the
// loops require lies in [1, v] (v >= P(k)) or in [v, 1] (v <= N(k) < 1),
// and ten times a value of [v, 1] lies in [10v, 10].  For two positive
// normal operands the order is that of their bits read as one number, the
// sign and exponent word first, which is the order the general comparison
// finds for them, with no flag raised.  So when the value and the
// constants are positive and normal, the scaling compares bits throughout;
// otherwise it takes the general comparisons.
class ScalingOrder {
 public:
  explicit ScalingOrder(ExtendedReal v)
      : byBits_(positiveNormal(v) && constantsPositiveNormal()) {}
  bool atMost(ExtendedReal a, ExtendedReal b) const {
    return byBits_ ? key(a) <= key(b) : lessOrEqual(a, b);
  }
  bool below(ExtendedReal a, ExtendedReal b) const {
    return byBits_ ? key(a) < key(b) : less(a, b);
  }

 private:
  static unsigned __int128 key(ExtendedReal x) {
    return static_cast<unsigned __int128>(x.signExponent) << 64 | x.significand;
  }
  bool byBits_;
};

bool isLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

enum class FieldStart { kNone, kNumber, kText };

FieldStart fieldStartAt(std::string_view p, size_t i) {
  char c = p[i];
  char next = i + 1 < p.size() ? p[i + 1] : '\0';
  if (c == '#') return FieldStart::kNumber;
  if ((c == '+' || c == '.') && next == '#') return FieldStart::kNumber;
  if ((c == '*' || c == '\\') && next == c) return FieldStart::kNumber;
  if (c == '!' || c == '&' || c == '@') return FieldStart::kText;
  return FieldStart::kNone;
}

// Copies literal text from `i` up to the next field start or the end of the
// pattern, whose index it returns.  Tab stops are every 8 columns of the text
// appended since `lineStart`.
size_t copyLiteral(std::string_view p, size_t i, std::string& out,
                   size_t lineStart) {
  while (i < p.size() && fieldStartAt(p, i) == FieldStart::kNone) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '_' && i + 1 < p.size()) {
      out.push_back(p[i + 1]);  // the byte after "_" is always literal
      i += 2;
    } else if (c == '\t') {
      size_t column = out.size() - lineStart;
      out.append(8 - column % 8, ' ');
      ++i;
    } else if (isLeadByte(c) && i + 1 < p.size()) {
      out.append(p.substr(i, 2));  // its trail byte may look like "\" or "@"
      i += 2;
    } else {
      out.push_back(p[i]);
      ++i;
    }
  }
  return i;
}

bool isFieldCharacter(char c) {
  return c == '#' || c == '*' || c == '\\' || c == ',' || c == '.';
}

PatternField readField(std::string_view p, size_t& i) {
  PatternField f;
  bool leadingPlus = p[i] == '+';
  if (leadingPlus) {
    f.signMode = SignMode::kLeadingSign;
    ++f.digitsBefore;
    ++i;
  }
  f.asteriskFill = i < p.size() && p[i] == '*';
  for (; i < p.size() && isFieldCharacter(p[i]); ++i) {
    char c = p[i];
    if (c == '.') {
      if (f.decimalPoint) break;  // a second point is not part of the field
      f.decimalPoint = true;
      continue;
    }
    if (c == '\\') f.currencySign = true;
    if (c == ',') f.thousandsCommas = true;
    ++(f.decimalPoint ? f.digitsAfter : f.digitsBefore);
  }
  size_t carets = 0;
  while (i + carets < p.size() && carets < 5 && p[i + carets] == '^') ++carets;
  if (carets >= 4) {
    f.exponentCarets = static_cast<int>(carets);
    i += carets;
    if (!leadingPlus) f.signMode = SignMode::kBlankOrMinus;
  } else if (!leadingPlus && i < p.size() && (p[i] == '+' || p[i] == '-')) {
    f.signMode =
        p[i] == '+' ? SignMode::kTrailingSign : SignMode::kTrailingMinus;
    ++i;
  }
  return f;
}

void appendDigitText(const DigitRun& run, std::string& out) {
  out.append(run.digits, static_cast<size_t>(run.count));
}

void appendOverflowForm(double x, std::string& out) {
  out.push_back('%');
  appendFreeFormText(x, out);
}

// Three decimal digits of an exponent up to 999.
void appendExponentDigits(int e, std::string& out) {
  out.push_back(static_cast<char>('0' + e / 100 % 10));
  out.push_back(static_cast<char>('0' + e / 10 % 10));
  out.push_back(static_cast<char>('0' + e % 10));
}

// The positions for integer digits when commas take every fourth one.
int integerRoom(int room, bool commas) {
  return commas ? room - room / 4 : room;
}

// Writes the bytes of one fixed-form field, given its digit string, into
// room that the caller has made for exactly that many and filled with
// blanks.  `next` walks the digit string; positions past its end are zeros.
class FieldWriter {
 public:
  FieldWriter(const DigitRun& run, char* cursor) : run_(run), cursor_(cursor) {}
  void byte(char c) { *cursor_++ = c; }
  // The room is blank already: only another fill byte is written.
  void fill(int count, char c) {
    if (c != ' ')
      for (int i = 0; i < count; ++i) cursor_[i] = c;
    cursor_ += count;
  }
  void repeat(int count, char c) {
    for (int i = 0; i < count; ++i) *cursor_++ = c;
  }
  void digit() {
    *cursor_++ = next_ < run_.count ? run_.digits[next_] : '0';
    ++next_;
  }
  void digits(int count) {
    for (int i = 0; i < count; ++i) digit();
  }
  void integerPart(int needed, bool commas) {
    if (!commas) return digits(needed);
    for (int fromRight = needed; fromRight >= 1; --fromRight) {
      if (commas && fromRight % 4 == 0) {
        byte(',');
      } else {
        digit();
      }
    }
  }
  const char* cursor() const { return cursor_; }

 private:
  const DigitRun& run_;
  char* cursor_;
  int next_ = 0;
};

// A pattern of nothing but "#" bytes and at most one ".", with one "#" at
// least, is a single field from its first byte to its last: it starts at
// its first byte ("#", or "." before "#"), every byte is a field character
// that the field reader takes (a second "." would end the field, and there
// is none), and no caret or trailing sign follows.  So there is no literal
// text before or after the field, and the position returns to the start.
// This is the field of "########.#", counted without the general walk.
bool readPlainField(std::string_view p, PatternField& field) {
  // Eight "#" bytes at a time where they come: such a pattern is mostly "#".
  constexpr uint64_t kEightHashes = 0x2323232323232323u;
  int before = 0, after = 0;
  bool point = false;
  for (size_t i = 0; i < p.size();) {
    uint64_t word = 0;
    if (p.size() - i >= sizeof word) {
      std::memcpy(&word, p.data() + i, sizeof word);
      if (word == kEightHashes) {
        (point ? after : before) += 8;
        i += sizeof word;
        continue;
      }
    }
    const char c = p[i++];
    if (c == '#') {
      ++(point ? after : before);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (before + after == 0) return false;
  field = PatternField{};
  field.digitsBefore = before;
  field.digitsAfter = after;
  field.decimalPoint = point;
  return true;
}

}  // namespace

DecimalScale scaleToDecimal(ExtendedReal v) {
  // 1 and 2 have the significand 1.000...; 10 is 1.010 (0xA0...) times 2^3.
  const ExtendedReal one = ExtendedReal::fromBits(0x3FFF, 1ull << 63);
  const ExtendedReal two = ExtendedReal::fromBits(0x4000, 1ull << 63);
  const ExtendedReal ten = ExtendedReal::fromBits(0x4002, 0xAull << 60);
  const ScalingOrder order(v);
  int e = 0;
  if (order.atMost(two, v)) {
    // Divided down by the largest powers first; from 10 on, at least one
    // rounded division, which is why 12.75 prints as 12.7.
    for (const PowerOfTen& p : kPowerOfTenTable) {
      if (order.atMost(p.positive, v)) {
        v = divide(v, p.positive);
        e += p.k;
      }
    }
  } else if (order.below(v, one)) {
    for (const PowerOfTen& p : kPowerOfTenTable) {
      if (order.atMost(v, p.negative)) {
        v = divide(v, p.negative);
        e += p.k;
      }
    }
    e = -e;
    if (order.below(v, one) || order.atMost(two, v)) {
      e -= 1;
      v = multiply(v, ten);
    }
  }
  return DecimalScale{e, v};
}

Digits makeDigits(ExtendedReal s, int n) {
  DigitRun run;
  makeDigitRun(s, n, run);
  return Digits{std::string(run.digits, static_cast<size_t>(run.count)),
                run.carry};
}

void formatField(double x, const PatternField& field, std::string& out) {
  // This system prints no exponent form.
  if (field.exponentCarets != 0) raiseError(error::kIllegalCall, kPatternField);
  ExtendedReal v = ExtendedReal::fromDouble(x);
  if (v.isNaN() || v.isInfinite()) return appendOverflowForm(x, out);
  const int a = field.digitsAfter;
  const int b = field.digitsBefore;
  const bool negative = v.isNegative() && !v.isZero();
  const bool commas = field.thousandsCommas;
  const bool signBefore = field.signMode == SignMode::kLeadingSign ||
                          field.signMode == SignMode::kBlankOrMinus ||
                          (field.signMode == SignMode::kMinusOnly && negative);
  const int room = b - (signBefore ? 1 : 0) - (field.currencySign ? 1 : 0);

  DecimalScale scale{0, ExtendedReal{}};  // zero: every digit is 0
  if (!v.isZero()) scale = scaleToDecimal(v.absolute());
  if (scale.exponent >= 0 && scale.exponent + 1 > integerRoom(room, commas))
    return appendOverflowForm(x, out);

  DigitRun run;
  makeDigitRun(scale.scaled, a + scale.exponent + 1, run);
  const int e = run.count == 0 ? 0 : scale.exponent + run.carry;
  int needed = 0;
  if (e >= 0) {
    needed = e + 1 + (commas ? e / 3 : 0);
  } else {
    needed = b > 0 ? 1 : 0;
  }
  // Rounding can carry into one more integer digit than the field has.
  if (needed > room) return appendOverflowForm(x, out);

  // The field's bytes are counted first, so that the text grows once.
  const bool trailingSign = field.signMode == SignMode::kTrailingSign ||
                            field.signMode == SignMode::kTrailingMinus;
  const int integerLength = e >= 0 ? needed : (b > 0 ? 1 : 0);
  const int leadingZeros = e >= 0 ? 0 : -e - 1;
  const int fractionDigits = e >= 0 ? a : std::max(0, e + a + 1);
  const size_t length = static_cast<size_t>(
      (room - needed) + signBefore + field.currencySign + integerLength +
      field.decimalPoint + leadingZeros + fractionDigits + trailingSign);
  // A field of the usual size is put together on the stack and appended in
  // one piece; a longer one is written in place.
  char local[64];
  const size_t start = out.size();
  const bool inPlace = length > sizeof local;
  if (inPlace)
    out.resize(start + length, ' ');
  else
    std::memset(local, ' ', sizeof local);
  FieldWriter writer(run, inPlace ? out.data() + start : local);

  writer.fill(room - needed, field.asteriskFill ? '*' : ' ');
  if (signBefore) {
    writer.byte(negative                                   ? '-'
                : field.signMode == SignMode::kLeadingSign ? '+'
                                                           : ' ');
  }
  if (field.currencySign) writer.byte('\\');
  if (e >= 0) {
    writer.integerPart(needed, commas);
  } else if (b > 0) {
    writer.byte('0');
  }
  if (field.decimalPoint) writer.byte('.');
  writer.repeat(leadingZeros, '0');
  writer.digits(fractionDigits);
  if (field.signMode == SignMode::kTrailingSign) {
    writer.byte(negative ? '-' : '+');
  } else if (field.signMode == SignMode::kTrailingMinus) {
    writer.byte(negative ? '-' : ' ');
  }
  if (!inPlace) out.append(local, length);
}

void appendFreeFormText(double x, std::string& out) {
  ExtendedReal v = ExtendedReal::fromDouble(x);
  out.push_back(v.isNegative() && !v.isZero() ? '-' : ' ');
  if (v.isZero()) {
    out.push_back('0');
    return;
  }
  // Never reached from a coordinate (the sum is checked first); named so
  // that no digit loop sees them.
  if (v.isNaN() || v.isInfinite()) {
    out.append(v.isNaN() ? "NAN" : "INF");
    return;
  }

  DecimalScale scale = scaleToDecimal(v.absolute());
  DigitRun run;
  makeDigitRun(scale.scaled, 15, run);
  const int e = scale.exponent + run.carry;
  const int count = run.count;
  if (e >= 0 && e < 15) {
    // The digits, the point after digit e + 1 when more follow; zeros up to
    // the point when the digits end before it.
    for (int i = 0; i < count || i <= e; ++i) {
      out.push_back(i < count ? run.digits[i] : '0');
      if (i == e && count > e + 1) out.push_back('.');
    }
  } else if (e < 0 && -e + count - 2 < 15) {
    out.push_back('.');
    out.append(static_cast<size_t>(-e - 1), '0');
    appendDigitText(run, out);
  } else {
    out.push_back(run.digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(run.digits + 1, static_cast<size_t>(count - 1));
    }
    out.push_back('D');
    out.push_back(e >= 0 ? '+' : '-');
    appendExponentDigits(e >= 0 ? e : -e, out);
  }
}

std::optional<PatternField> plainPatternField(std::string_view pattern) {
  PatternField field;
  if (!readPlainField(pattern, field)) return std::nullopt;
  return field;
}

void formatNextField(std::string_view pattern, size_t& position, double value,
                     std::string& out) {
  PatternField plain;
  if (position == 0 && readPlainField(pattern, plain)) {
    formatField(value, plain, out);
    return;  // the position stays at the start
  }
  const size_t start = out.size();
  size_t i = position > pattern.size() ? 0 : position;
  i = copyLiteral(pattern, i, out, start);
  // Nothing of a failing field is left in the caller's text.
  if (i == pattern.size()) {
    out.resize(start);
    raiseError(error::kIllegalCall, kPatternField);
  }
  if (fieldStartAt(pattern, i) == FieldStart::kText) {
    out.resize(start);
    raiseError(error::kTypeMismatch, kPatternField);
  }
  PatternField field = readField(pattern, i);
  if (field.exponentCarets != 0) {
    out.resize(start);
    raiseError(error::kIllegalCall, kPatternField);
  }
  formatField(value, field, out);
  i = copyLiteral(pattern, i, out, start);
  position = i == pattern.size() ? 0 : i;
}

}  // namespace quelvane
