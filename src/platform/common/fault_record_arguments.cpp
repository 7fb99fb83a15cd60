/*
 * Turns a fault's step, address and code into argument texts and back. writeFaultRecordArguments()
 * fills buffers that the caller owns through writeNumberText(), and readFaultRecordArguments()
 * takes such a list apart through digitsValue(), giving all three values or none. Both directions
 * must agree on the bases and the "0x", so a change to a format on one side needs the same change
 * on the other.
 */
#include "platform/common/fault_record_arguments.h"

namespace quelvane {

namespace {

// The value of `text` of at most `maxDigits` digits of `base` (10, or 16
// with lowercase letters); none for an empty text, a longer one, or another
// character.
std::optional<uint64_t> digitsValue(std::string_view text, unsigned base,
                                    size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else
      return std::nullopt;
    // This cannot overflow with the limits passed below: 16 hex digits fill exactly 64 bits, and
    // 10 decimal digits stay far under that.
    value = value * base + digit;
  }
  return value;
}

}  // namespace

size_t writeNumberText(uint64_t value, bool hex, NumberText& text) {
  const unsigned base = hex ? 16 : 10;
  char digits[kNumberTextBytes];
  size_t count = 0;
  // Runs at least once, so that 0 gives "0". The digits come lowest first and are copied backwards
  // below: 255 in hex gives "0xff" and the count 4.
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  size_t at = 0;
  if (hex) {
    text[at++] = '0';
    text[at++] = 'x';
  }
  while (count > 0) text[at++] = digits[--count];
  text[at] = '\0';
  return at;
}

void writeFaultRecordArguments(const FaultRecordArguments& values,
                               FaultRecordArgumentTexts& texts) {
  writeNumberText(values.step, false, texts.step);
  writeNumberText(values.address, true, texts.address);
  writeNumberText(values.code, false, texts.code);
}

bool isFaultRecordProcess(const std::vector<std::string>& arguments) {
  return arguments.size() == 5 && arguments[1] == kFaultRecordArgument;
}

std::optional<FaultRecordArguments> readFaultRecordArguments(
    const std::vector<std::string>& arguments) {
  if (!isFaultRecordProcess(arguments)) return std::nullopt;
  const std::string_view address = arguments[3];
  // 65535 has 5 digits, 4294967295 has 10, a 64-bit address 16 hex digits.
  const std::optional<uint64_t> step = digitsValue(arguments[2], 10, 5);
  const std::optional<uint64_t> code = digitsValue(arguments[4], 10, 10);
  // The digit limits alone would let 99999 and 9999999999 through, and the casts at the end would
  // cut them short.
  if (!step || *step > UINT16_MAX || !code || *code > UINT32_MAX ||
      !address.starts_with("0x"))
    return std::nullopt;
  // The "0x" check has to come first: substr(2) throws on a text of fewer than two characters.
  const std::optional<uint64_t> where = digitsValue(address.substr(2), 16, 16);
  if (!where) return std::nullopt;
  return FaultRecordArguments{static_cast<uint16_t>(*step), *where,
                              static_cast<uint32_t>(*code)};
}

std::string faultAddressText(uint64_t address) {
  NumberText text;
  const size_t length = writeNumberText(address, true, text);
  return std::string(text, length);
}

}  // namespace quelvane
