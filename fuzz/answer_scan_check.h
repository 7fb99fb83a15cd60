// The answer scan over any typed line: scanItem on a string target, item
// after item from each continuation point as the console fills its targets,
// and on a single-precision target.
//
// Besides not crashing, two shapes of answer have a value known from the
// rules alone: a line without double quotes, commas and colons is taken
// whole, less its leading and trailing blanks; a line that is one quoted
// text (no quote inside) with blanks around it is taken as that text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textio/textio.h"
#include "values/values.h"

namespace quelvane::fuzz {

inline std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The value the rules give `line` on a string target, where it is plain.
inline std::optional<std::string> knownAnswer(std::string_view line) {
  if (line.find_first_of("\",:") == std::string_view::npos)
    return std::string(trimBlanks(line));
  std::string_view inner = trimBlanks(line);
  if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') {
    inner = inner.substr(1, inner.size() - 2);
    if (inner.find('"') == std::string_view::npos) return std::string(inner);
  }
  return std::nullopt;
}

inline std::string checkAnswerScan(std::string_view line) {
  std::string answer;
  ScanOutcome first = scanItem(line, 0, &answer);
  if (std::optional<std::string> known = knownAnswer(line)) {
    if (!first.ok || first.continuation || answer != *known)
      return "the answer \"" + std::string(line) + "\" is not taken as \"" +
             *known + "\"";
  }
  // The further items, as the console takes them for more targets.
  ScanOutcome outcome = first;
  while (outcome.ok && outcome.continuation) {
    if (*outcome.continuation > line.size())
      return "a continuation beyond the line";
    size_t from = *outcome.continuation;
    std::string next;
    outcome = scanItem(line, from, &next);
    if (next.size() > line.size() - from)
      return "an item longer than the rest of the line";
    if (outcome.continuation && *outcome.continuation <= from)
      return "a continuation that does not move on";
  }
  float number = 0;
  try {
    ScanOutcome numeric = scanItem(line, 0, &number);
    if (numeric.continuation && *numeric.continuation > line.size())
      return "a continuation beyond the line";
  } catch (const RuntimeError& raised) {
    // A radix literal too large for a single.
    if (raised.number != error::kOverflow)
      return "error " + std::to_string(raised.number) + " from a numeric scan";
  }
  arithmeticFlags() = 0;
  return {};
}

}  // namespace quelvane::fuzz
