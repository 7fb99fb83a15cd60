// The text of a settings file: "[section]" lines, "name=value" lines under
// them, and everything else (blank lines, "; " and "# " comments, lines
// of other shapes) kept as it is.  Section and value names are matched
// ignoring ASCII case; blanks around names and values are not part of them.
// A UTF-8 byte order mark at the start is kept and not read as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

class IniText {
 public:
  explicit IniText(std::string_view text);

  // The value of `name` in `section`: of the last line that sets it, in
  // any section of that name; none when no line sets it.
  std::optional<std::string> value(std::string_view section,
                                   std::string_view name) const;
  // Sets `name` in `section`: the first line that sets it is replaced and
  // any later one removed; without such a line, one is added at the end of
  // the section, and the section at the end of the text when there is none.
  // Every other line stays as it was.  `value` holds no line end.
  void setValue(std::string_view section, std::string_view name,
                std::string_view value);

  // The whole text, each line ended with LF.
  std::string text() const;

 private:
  struct Entry {
    std::string section;  // of a "[section]" line
    std::string name;     // of a "name=value" line
    std::string value;
    enum class Kind { kOther, kSection, kValue } kind = Kind::kOther;
  };
  Entry parse(std::string_view line, const std::string& currentSection) const;
  void reparse();

  std::vector<std::string> lines_;  // without their LF
  std::vector<Entry> entries_;      // one per line
};

}  // namespace quelvane
