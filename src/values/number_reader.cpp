// The number reader: a decimal text scanned into M and D, M * 10^D scaled by
// the power-of-ten constants, and the value given the target's kind.
#include "values/number_reader.h"

#include <bit>
#include <limits>
#include <optional>

#include "values/byte_classes.h"
#include "values/decimal_text.h"
#include "values/integer_conversion.h"
#include "values/power_of_ten.h"
#include "values/runtime_error.h"

namespace quelvane {

namespace {

constexpr uint16_t kTextToNumberFailed = 0x9F01;

// The value when it is already an integer in [low, high].
std::optional<int32_t> exactInteger(ExtendedReal v, int64_t low, int64_t high) {
  std::optional<int64_t> i = exactInt64(v);
  if (!i || *i < low || *i > high) return std::nullopt;
  return static_cast<int32_t>(*i);
}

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
                       nearestInteger(v, kInt16Min, kInt16Max));
    case ReadTarget::kInt32:
      return asInteger(NumberKind::kInt32,
                       nearestInteger(v, kInt32Min, kInt32Max));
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

// The value of a field of an optional sign and one to four digits alone.
std::optional<int16_t> shortInteger(std::string_view field) {
  const char* const end = field.data() + field.size();
  int value;
  const char* const stop = readShortInteger(field.data(), end, value);
  if (stop == nullptr || stop != end) return std::nullopt;
  return static_cast<int16_t>(value);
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
  if (!scanPlainDecimal(text, position, t)) t = scanDecimalText(text, position);
  NumberRead read{false, int16Zero(), t.end};
  if (!t.present) return read;
  if (t.decimalExponent >= kDecimalExponentLimit ||
      t.decimalExponent <= -kDecimalExponentLimit)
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
  // A sign and one to four digits, the usual code or count, is an integer
  // that the 16-bit kind holds, and nothing after it steers the kind.
  if (std::optional<int16_t> small = shortInteger(field))
    return NumberValue{NumberKind::kInt16, ExtendedReal::fromInt32(*small)};
  NumberRead r = readNumberText(field, 0, ReadTarget::kAutomatic);
  if (!r.ok) raiseError(error::kOverflow, kTextToNumberFailed);
  return r.value;
}

int16_t textToInt16(std::string_view text) {
  // Without blanks before or in it the field is textToNumber's own field,
  // and its short integer is exact: no rounding, no overflow.
  if (std::optional<int16_t> small = shortInteger(text)) [[likely]]
    return *small;
  return roundToInt16(textToNumber(text).value);
}

}  // namespace quelvane
