// The text of a settings file: "[section]" lines, "name=value" lines under
// them, and everything else (blank lines, "; " and "# " comments, lines
// of other shapes) kept as it is.  Section and value names are matched
// ignoring ASCII case; blanks around names and values are not part of them.
// A UTF-8 byte order mark at the start is kept and not read as text.
// LF, CR LF and a CR alone each end a line; each line keeps its own line
// end, and a line that is added, or the last one when it has none, gets the
// line end that the text uses most (LF when it has none).
#pragma once

#include <cstddef>
#include <cstdint>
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
  // Every other line stays as it was.  `value` holds no line end.  Linear
  // in the size of the text, however many lines set the name.
  void setValue(std::string_view section, std::string_view name,
                std::string_view value);

  // The whole text, each line ended.
  std::string text() const;
  // The bytes of text() outside every section named `section` (whose
  // "[section]" lines count as inside).
  size_t bytesOutside(std::string_view section) const;

 private:
  enum class LineEnd : uint8_t { kNone, kLf, kCrLf, kCr };
  struct Line {
    std::string text;  // without its line end
    LineEnd end = LineEnd::kNone;
  };
  struct Entry {
    std::string section;  // of a "[section]" line
    std::string name;     // of a "name=value" line
    std::string value;
    enum class Kind { kOther, kSection, kValue } kind = Kind::kOther;
  };
  Entry parse(std::string_view line, const std::string& currentSection) const;
  void reparse();
  std::string_view endOf(const Line& line) const;

  std::vector<Line> lines_;
  std::vector<Entry> entries_;  // one per line
  LineEnd usualEnd_ = LineEnd::kLf;
};

}  // namespace quelvane
