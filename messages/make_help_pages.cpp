// Builds the help pages from messages.txt: for each error number the page
// e<topic>.html (the name the program opens, platform/help.h), with the
// message text and what to check and do, and index.html listing them all.
// The pages are UTF-8.  A line without its help text stops the build.
//
// Usage: make_help_pages MESSAGES_TXT OUTPUT_FOLDER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "message_lines.h"
#include "platform/help.h"

namespace {

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

constexpr std::string_view kHead =
    "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_help_pages MESSAGES_TXT OUTPUT_FOLDER\n";
    return 2;
  }
  std::map<unsigned long, MessageLine> entries;
  if (!readMessageLines(argv[1], entries, std::cerr)) return 1;
  for (const auto& [number, entry] : entries)
    if (entry.help.empty()) {
      std::cerr << argv[1] << ": no help text for " << number << "\n";
      return 1;
    }
  const std::filesystem::path folder = argv[2];
  std::filesystem::create_directories(folder);
  // "エラー" and "確認すること", "エラーの一覧", "Quelvane のヘルプ"
  std::ostringstream index;
  index << kHead
        << "<title>Quelvane のヘルプ: エラーの一覧</title>\n</head>\n<body>\n"
           "<h1>Quelvane のエラー</h1>\n<ul>\n";
  for (const auto& [number, entry] : entries) {
    const std::string page =
        quelvane::helpPageName(static_cast<unsigned>(number));
    std::ofstream out(folder / page, std::ios::binary);
    out << kHead << "<title>エラー " << number << " - Quelvane</title>\n"
        << "</head>\n<body>\n<h1>エラー " << number << "</h1>\n<p>"
        << escaped(entry.text) << "</p>\n<h2>確認すること</h2>\n<p>"
        << escaped(entry.help)
        << "</p>\n<p><a href=\"index.html\">エラーの一覧</a></p>\n"
           "</body>\n</html>\n";
    if (!out) {
      std::cerr << (folder / page).string() << ": cannot be written\n";
      return 1;
    }
    index << "<li><a href=\"" << page << "\">" << number << "</a> "
          << escaped(entry.text) << "</li>\n";
  }
  index << "</ul>\n</body>\n</html>\n";
  std::ofstream out(folder / "index.html", std::ios::binary);
  out << index.str();
  return out ? 0 : 1;
}
