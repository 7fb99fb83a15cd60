// One numeric field of a print pattern, as the pattern reader finds it.
#pragma once

namespace quelvane {

enum class SignMode {
  kMinusOnly,
  kLeadingSign,
  kBlankOrMinus,
  kTrailingSign,
  kTrailingMinus
};

struct PatternField {
  int digitsBefore = 0;
  int digitsAfter = 0;
  bool decimalPoint = false;
  bool asteriskFill = false;
  bool currencySign = false;
  bool thousandsCommas = false;
  SignMode signMode = SignMode::kMinusOnly;
  int exponentCarets = 0;  // 0, 4 or 5
};

}  // namespace quelvane
