// Builds the message library's table from messages.txt: each text is
// converted from UTF-8 to code page 932 and written as escaped bytes, with
// the UTF-8 text beside it in a comment.  A line that is not a number, a
// tab and a text that code page 932 can hold stops the build.
//
// The Windows library holds the same texts as a string table resource,
// whose strings are UTF-16: with --rc the table is written as a resource
// script instead, each text as escaped UTF-16 units (the script itself is
// ASCII, so that no code page of the resource compiler comes into it).
//
// Usage: make_message_table [--rc] MESSAGES_TXT OUTPUT
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "message_lines.h"

namespace {

constexpr size_t kMaxTextBytes = 259;  // the caller's buffer holds 260

bool convert(const char* to, const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &at, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.resize(out.size() - outLeft);
  return true;
}

// Bytes outside printable ASCII as three-digit octal escapes, which no
// following character can extend.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out;
}

bool toCp932(const std::string& utf8, std::string& out) {
  return convert("CP932", utf8, out);
}

// A text that code page 932 holds is all in the Basic Multilingual Plane:
// each UTF-16 unit as a four-digit escape, which ends where its digits do.
std::string escapedUtf16(const std::string& utf8) {
  std::string units;
  if (!convert("UTF-16LE", utf8, units)) return {};
  std::string out;
  for (size_t i = 0; i + 1 < units.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(units[i]) |
                          static_cast<unsigned char>(units[i + 1]) << 8;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%04x", unit);
    out += escape;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool resourceScript = argc == 4 && std::string(argv[1]) == "--rc";
  if (resourceScript) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::cerr << "usage: make_message_table [--rc] MESSAGES_TXT OUTPUT\n";
    return 2;
  }
  std::map<unsigned long, MessageLine> lines;
  if (!readMessageLines(argv[1], lines, std::cerr)) return 1;
  struct Text {
    std::string utf8, cp932;
  };
  std::map<unsigned long, Text> texts;
  for (const auto& [errorNumber, line] : lines) {
    const std::string where =
        std::string(argv[1]) + ": " + std::to_string(errorNumber) + ": ";
    Text text{line.text, {}};
    if (!toCp932(text.utf8, text.cp932)) {
      std::cerr << where << "not text that code page 932 can hold\n";
      return 1;
    }
    for (unsigned char c : text.cp932)
      if (c < 0x20 || c == 0x7f) {
        std::cerr << where << "a control character in the text\n";
        return 1;
      }
    if (text.cp932.size() > kMaxTextBytes) {
      std::cerr << where << "longer than " << kMaxTextBytes << " bytes\n";
      return 1;
    }
    texts.emplace(errorNumber, std::move(text));
  }
  std::ostringstream out;
  if (resourceScript) {
    out << "// Made from messages.txt by make_message_table; not to be "
           "edited.\nSTRINGTABLE\nBEGIN\n";
    for (const auto& [errorNumber, text] : texts)
      out << "  " << errorNumber << ", L\"" << escapedUtf16(text.utf8)
          << "\"\n";
    out << "END\n";
  } else {
    out << "// Made from messages.txt by make_message_table; not to be "
           "edited.\n"
           "#include \"message_table.h\"\n\n"
           "const MessageText kMessageTexts[] = {\n";
    for (const auto& [errorNumber, text] : texts)
      out << "    // " << text.utf8 << "\n    {" << errorNumber << ", \""
          << escaped(text.cp932) << "\"},\n";
    out << "};\n"
           "const unsigned kMessageTextCount = "
        << texts.size() << ";\n";
  }
  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  file.close();
  if (!file) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
