// Text to value to field, as a coordinate goes: a sheet origin read by
// textToNumber, an offset read by readNumberText into a single, their sum,
// and the "########.#" field of it.  The quick paths are held to the general
// code they stand in for:
//   - readPlainSingle gives the single that readNumberText gives for the
//     bytes it takes;
//   - formatCoordinateField, whenever it takes a value, writes the bytes of
//     formatField;
//   - a pattern that plainPatternField reads as one field prints through
//     formatNextField as through formatField.
//
// Input: origin text, NUL, offset text, NUL, pattern text (each part
// optional).  The last eight bytes are also tried as a double of their own.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "values/values.h"

namespace quelvane::fuzz {

inline std::string fieldFinding(double x, std::string_view general,
                                std::string_view direct) {
  char bits[32];
  std::snprintf(bits, sizeof bits, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(x)));
  return "the direct field of " + std::string(bits) + " is \"" +
         std::string(direct) + "\", the general one \"" + std::string(general) +
         "\"";
}

// The direct coordinate field against the general one, for one double.
inline std::string checkCoordinateField(double x) {
  static const PatternField field = *plainPatternField("########.#");
  std::string general;
  formatField(x, field, general);
  char direct[kCoordinateFieldBytes];
  if (formatCoordinateField(x, direct) &&
      std::string_view(direct, sizeof direct) != general)
    return fieldFinding(x, general, std::string_view(direct, sizeof direct));
  return {};
}

// The number of `text` into a single by the general reader, if it reads one.
inline std::optional<float> generalSingle(std::string_view text) {
  NumberRead read = readNumberText(text, 0, ReadTarget::kSingle);
  if (!read.ok) return std::nullopt;
  return read.value.value.toSingle();
}

inline std::string checkNumberField(std::string_view data) {
  arithmeticFlags() = 0;
  std::string_view originText = data.substr(0, data.find('\0'));
  std::string_view rest = originText.size() < data.size()
                              ? data.substr(originText.size() + 1)
                              : std::string_view("0");
  std::string_view offsetText = rest.substr(0, rest.find('\0'));
  std::optional<std::string_view> pattern;
  if (offsetText.size() < rest.size())
    pattern = rest.substr(offsetText.size() + 1);

  if (data.size() >= 8) {
    double raw;
    std::memcpy(&raw, data.data() + data.size() - 8, 8);
    if (std::string finding = checkCoordinateField(raw); !finding.empty())
      return finding;
  }

  float plain = 0;
  if (size_t taken = readPlainSingle(offsetText, plain); taken != 0) {
    std::optional<float> general = generalSingle(offsetText.substr(0, taken));
    if (!general ||
        std::bit_cast<uint32_t>(*general) != std::bit_cast<uint32_t>(plain))
      return "readPlainSingle and readNumberText differ on \"" +
             std::string(offsetText.substr(0, taken)) + "\"";
  }
  arithmeticFlags() = 0;

  double x;
  try {
    const double origin = textToNumber(originText).value.toDouble();
    checkArithmetic();
    std::optional<float> offset = generalSingle(offsetText);
    arithmeticFlags() = 0;
    const ExtendedReal sum = addSingleToDouble(origin, offset.value_or(0.0f));
    checkArithmetic();
    x = sum.toDouble();
  } catch (const RuntimeError& raised) {
    arithmeticFlags() = 0;
    if (raised.number != error::kOverflow &&
        raised.number != error::kIllegalCall)
      return "error " + std::to_string(raised.number) + " reading a number";
    return {};
  }
  if (std::string finding = checkCoordinateField(x); !finding.empty())
    return finding;

  if (pattern) {
    try {
      std::string printed;
      size_t position = 0;
      formatNextField(*pattern, position, x, printed);
      if (std::optional<PatternField> field = plainPatternField(*pattern)) {
        std::string general;
        formatField(x, *field, general);
        if (general != printed || position != 0)
          return "a plain pattern prints otherwise through formatNextField";
      }
      // The position moves on, and a second value takes the next field.
      formatNextField(*pattern, position, x, printed);
    } catch (const RuntimeError& raised) {
      if (raised.number != error::kIllegalCall &&
          raised.number != error::kTypeMismatch)
        return "error " + std::to_string(raised.number) + " from a pattern";
    }
  }
  arithmeticFlags() = 0;
  return {};
}

}  // namespace quelvane::fuzz
