// The lines of messages.txt, read the same way by every tool that builds
// from it.  A line that is empty or starts with '#' is passed over; every
// other line is an error number (1 to 65535, at most five digits), a tab,
// its text and, after a second tab, the help page's text.  A CR before the
// line end is part of the line end.
#pragma once

#include <fstream>
#include <map>
#include <ostream>
#include <string>

struct MessageLine {
  std::string text, help;  // help is empty on a line without a second tab
};

// Reads the file at `path` into `lines`, by error number.  On the first
// line that breaks the rules (or a file that cannot be read) it writes
// "PATH:LINE: why" to `error` and gives false.
inline bool readMessageLines(const std::string& path,
                             std::map<unsigned long, MessageLine>& lines,
                             std::ostream& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error << path << ": cannot be read\n";
    return false;
  }
  std::string line;
  for (int at = 1; std::getline(in, line); ++at) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto refused = [&](const char* why) {
      error << path << ":" << at << ": " << why << "\n";
      return false;
    };
    const size_t tab = line.find('\t');
    const std::string digits = line.substr(0, tab);
    if (tab == std::string::npos || digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return refused("not a number, a tab and a text");
    const unsigned long number = std::stoul(digits);
    const size_t helpTab = line.find('\t', tab + 1);
    MessageLine entry;
    if (helpTab == std::string::npos) {
      entry.text = line.substr(tab + 1);
    } else {
      entry.text = line.substr(tab + 1, helpTab - tab - 1);
      entry.help = line.substr(helpTab + 1);
      if (entry.help.find('\t') != std::string::npos)
        return refused("a tab in the help text");
    }
    if (number == 0 || number > 65535 || entry.text.empty())
      return refused("no error number 1 to 65535, or no text");
    if (!lines.emplace(number, std::move(entry)).second)
      return refused("a second text for its number");
  }
  return true;
}
