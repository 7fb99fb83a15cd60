// The general scan of a decimal number text: blanks are skipped wherever
// they occur, up to 28 significant digits are accumulated exactly, further
// integer digits only shift the exponent, and an exponent letter gives the
// kind's mark.
#include <string_view>

#include "values/byte_classes.h"
#include "values/decimal_text.h"

namespace quelvane {

namespace {

// 28 decimal digits (< 10^28 < 2^94) always fit the accumulator exactly.
constexpr int kMaxSignificantDigits = 28;
// Exponent digits stop accumulating here, so that an absurdly long exponent
// stays far out of range instead of wrapping.
constexpr int32_t kExponentSaturation = 100000000;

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

}  // namespace

DecimalText scanDecimalText(std::string_view text, size_t position) {
  return DecimalScanner(text, position).scan();
}

}  // namespace quelvane
