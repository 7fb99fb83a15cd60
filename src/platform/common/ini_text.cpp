#include "platform/common/ini_text.h"

#include <cstddef>

namespace quelvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowered(a[i]) != lowered(b[i])) return false;
  return true;
}

}  // namespace

IniText::IniText(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  reparse();
}

IniText::Entry IniText::parse(std::string_view line,
                              const std::string& currentSection) const {
  Entry entry;
  entry.section = currentSection;
  line = trimmed(line);
  if (line.empty() || line[0] == ';' || line[0] == '#') return entry;
  if (line.front() == '[' && line.back() == ']') {
    entry.kind = Entry::Kind::kSection;
    entry.section = trimmed(line.substr(1, line.size() - 2));
    return entry;
  }
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return entry;
  entry.name = trimmed(line.substr(0, equals));
  if (entry.name.empty()) return entry;
  entry.kind = Entry::Kind::kValue;
  entry.value = trimmed(line.substr(equals + 1));
  return entry;
}

void IniText::reparse() {
  entries_.clear();
  // Lines before the first section header belong to no section: an empty
  // section name, which no caller asks for.
  std::string section;
  bool first = true;
  for (std::string_view line : lines_) {
    if (first && line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
      line.remove_prefix(kByteOrderMark.size());
    first = false;
    entries_.push_back(parse(line, section));
    section = entries_.back().section;
  }
}

std::optional<std::string> IniText::value(std::string_view section,
                                          std::string_view name) const {
  std::optional<std::string> found;
  for (const Entry& entry : entries_)
    if (entry.kind == Entry::Kind::kValue && sameName(entry.section, section) &&
        sameName(entry.name, name))
      found = entry.value;
  return found;
}

void IniText::setValue(std::string_view section, std::string_view name,
                       std::string_view value) {
  std::string line(name);
  line += '=';
  line += value;
  bool replaced = false;
  size_t lastOfSection = lines_.size();  // the line to add after; none yet
  for (size_t i = 0; i < lines_.size();) {
    const Entry& entry = entries_[i];
    const bool inSection =
        entry.kind != Entry::Kind::kOther && sameName(entry.section, section);
    if (inSection && entry.kind == Entry::Kind::kValue &&
        sameName(entry.name, name)) {
      if (!replaced) {
        lines_[i] = line;
        replaced = true;
      } else {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    // Comments and blank lines after a section's last value belong to
    // what follows, so a new value goes after that last value.
    if (inSection) lastOfSection = i;
    ++i;
  }
  if (!replaced) {
    if (lastOfSection == lines_.size()) {
      if (!lines_.empty() && !trimmed(lines_.back()).empty())
        lines_.emplace_back();
      lines_.push_back("[" + std::string(section) + "]");
      lines_.push_back(line);
    } else {
      lines_.insert(
          lines_.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1,
          line);
    }
  }
  reparse();
}

std::string IniText::text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace quelvane
