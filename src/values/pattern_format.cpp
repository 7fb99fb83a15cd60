#include "values/pattern_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "values/byte_classes.h"
#include "values/decimal_digits.h"
#include "values/runtime_error.h"

namespace quelvane {

namespace {

constexpr uint16_t kPatternField = 0x6002;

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
    } else if (cp932LeadLengthIn(p, i) == 2) {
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

}  // namespace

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
  makeDigits(scale.scaled, a + scale.exponent + 1, run);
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
  makeDigits(scale.scaled, 15, run);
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

void formatNextField(std::string_view pattern, size_t& position, double value,
                     std::string& out) {
  if (position == 0) {
    if (std::optional<PatternField> plain = plainPatternField(pattern)) {
      formatField(value, *plain, out);
      return;  // the position stays at the start
    }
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
