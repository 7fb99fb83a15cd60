#include "platform/common/ini_text.h"

#include <algorithm>
#include <cstddef>

namespace quelvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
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
  // How many lines end with each kind of line end, and the line where each
  // is first seen, to take the usual one.
  size_t count[4] = {};
  size_t firstAt[4] = {};
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    Line line{std::string(text.substr(start, end - start)), LineEnd::kNone};
    start = end;
    if (end < text.size()) {
      const bool crLf = text[end] == '\r' && text.substr(end, 2) == "\r\n";
      line.end = crLf                ? LineEnd::kCrLf
                 : text[end] == '\n' ? LineEnd::kLf
                                     : LineEnd::kCr;
      start += crLf ? 2 : 1;
      const auto kind = static_cast<size_t>(line.end);
      if (count[kind]++ == 0) firstAt[kind] = lines_.size();
    }
    lines_.push_back(std::move(line));
  }
  // The one most lines end with; of two as common, the one seen first.
  for (LineEnd kind : {LineEnd::kCrLf, LineEnd::kCr}) {
    const auto k = static_cast<size_t>(kind);
    const auto usual = static_cast<size_t>(usualEnd_);
    if (count[k] > count[usual] || (count[k] == count[usual] && count[k] > 0 &&
                                    firstAt[k] < firstAt[usual]))
      usualEnd_ = kind;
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
  for (const Line& whole : lines_) {
    std::string_view line = whole.text;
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
  // The lines that stay, in one pass: a later line that sets the name is
  // left out rather than erased where it is, which would move every line
  // after it, once per duplicate.
  std::vector<Line> kept;
  kept.reserve(lines_.size() + 3);
  size_t lastOfSection = 0;  // in `kept`, the line to add after
  bool sectionSeen = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Entry& entry = entries_[i];
    const bool inSection =
        entry.kind != Entry::Kind::kOther && sameName(entry.section, section);
    if (inSection && entry.kind == Entry::Kind::kValue &&
        sameName(entry.name, name)) {
      if (replaced) continue;
      lines_[i].text = line;
      replaced = true;
    }
    kept.push_back(std::move(lines_[i]));
    // Comments and blank lines after a section's last value belong to
    // what follows, so a new value goes after that last value.
    if (inSection) {
      lastOfSection = kept.size() - 1;
      sectionSeen = true;
    }
  }
  lines_ = std::move(kept);
  if (!replaced) {
    if (!sectionSeen) {
      if (!lines_.empty() && !trimmed(lines_.back().text).empty())
        lines_.push_back({});
      lines_.push_back({"[" + std::string(section) + "]"});
      lines_.push_back({std::move(line)});
    } else {
      lines_.insert(
          lines_.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1,
          Line{std::move(line)});
    }
  }
  reparse();
}

std::string_view IniText::endOf(const Line& line) const {
  switch (line.end == LineEnd::kNone ? usualEnd_ : line.end) {
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kLf:
    case LineEnd::kNone:
      break;
  }
  return "\n";
}

std::string IniText::text() const {
  size_t size = 0;
  for (const Line& line : lines_) size += line.text.size() + 2;
  std::string text;
  text.reserve(size);
  for (const Line& line : lines_) {
    text += line.text;
    text += endOf(line);
  }
  return text;
}

size_t IniText::bytesOutside(std::string_view section) const {
  size_t bytes = 0;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (!sameName(entries_[i].section, section))
      bytes += lines_[i].text.size() + endOf(lines_[i]).size();
  return bytes;
}

}  // namespace quelvane
