// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "values/values.h"

namespace quelvane::testing {

// A seeded stream of numbers below a given bound, the same on every
// machine: the randomized tests' choices.
class Below {
 public:
  explicit Below(uint64_t seed) : state_(seed) {}
  size_t operator()(size_t n) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((state_ >> 33) % n);
  }

 private:
  uint64_t state_;
};

// The RuntimeError that `action` raises; fails the test when it raises none.
// The column of an output channel after `text`, counted byte by byte as
// the channels count it: TAB to the next multiple of 8, CR to 0, LF
// nothing, every other byte one; a lone form feed starts at 0.
inline unsigned columnAfterBytes(unsigned column, std::string_view text) {
  if (text == "\f") return 0;
  for (char c : text) {
    if (c == '\t')
      column = (column / 8 + 1) * 8;
    else if (c == '\r')
      column = 0;
    else if (c != '\n')
      ++column;
  }
  return column;
}

inline RuntimeError raisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& e) {
    return e;
  }
  ADD_FAILURE() << "no run-time error was raised";
  return RuntimeError{0, 0, 0, {}};
}

#define EXPECT_RAISES(statement, number_, location_)                    \
  do {                                                                  \
    ::quelvane::RuntimeError raised_ =                                  \
        ::quelvane::testing::raisedBy([&] { (void)(statement); });      \
    EXPECT_EQ(raised_.number, (number_)) << #statement;                 \
    EXPECT_EQ(raised_.location, (location_)) << std::hex << #statement; \
  } while (0)

}  // namespace quelvane::testing

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace quelvane::testing {

#ifdef _WIN32
// `text` converted from the character set `from` to `to` ("UTF-8" or
// "CP932") by the system's own tables, independently of the program's;
// none when `text` is not valid in `from` or has a character that `to`
// cannot hold.
inline std::optional<std::string> convertedText(std::string_view text,
                                                const char* from,
                                                const char* to) {
  const auto codePage = [](std::string_view name) -> UINT {
    return name == "CP932" ? 932 : CP_UTF8;
  };
  const UINT in = codePage(from), out = codePage(to);
  if (text.empty()) return std::string();
  std::wstring wide(text.size(), L'\0');
  const int units = MultiByteToWideChar(
      in, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
      wide.data(), static_cast<int>(wide.size()));
  if (units <= 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(units) * 4, '\0');
  BOOL defaulted = FALSE;
  const int length = WideCharToMultiByte(
      out, out == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), units,
      bytes.data(), static_cast<int>(bytes.size()), nullptr,
      out == CP_UTF8 ? nullptr : &defaulted);
  if (length <= 0 || defaulted) return std::nullopt;
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}
#else
// `text` converted from the character set `from` to `to` by iconv,
// independently of the program's own tables; none when `text` is not valid
// in `from` or has a character that `to` cannot hold.
inline std::optional<std::string> convertedText(std::string_view text,
                                                const char* from,
                                                const char* to) {
  iconv_t cd = iconv_open(to, from);
  std::string out(text.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* at = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &at, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}
#endif

// The code page 932 bytes of a UTF-8 text.
inline std::string cp932(std::string_view utf8) {
  std::optional<std::string> out = convertedText(utf8, "UTF-8", "CP932");
  if (!out) ADD_FAILURE() << "not CP932: " << utf8;
  return out.value_or("");
}

// The UTF-8 text of code page 932 bytes.
inline std::string utf8Of(std::string_view cp932Text) {
  std::optional<std::string> out = convertedText(cp932Text, "CP932", "UTF-8");
  if (!out) ADD_FAILURE() << "not code page 932";
  return out.value_or("");
}

// The name=value lines of the [ErrorRecord] section of a settings file.
inline std::map<std::string, std::string> recordIn(const std::string& ini) {
  std::map<std::string, std::string> values;
  std::istringstream lines(ini);
  std::string line;
  bool inRecord = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '[') {
      inRecord = line == "[ErrorRecord]";
    } else if (inRecord && line.find('=') != std::string::npos) {
      values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  return values;
}

// Whether `text` is `shape` with each "#" standing for one or more decimal
// digits (a shape has no other wildcard; a test's texts hold no "#").
inline bool matchesShape(std::string_view text, std::string_view shape) {
  while (!shape.empty()) {
    if (shape[0] != '#') {
      if (text.empty() || text[0] != shape[0]) return false;
      text.remove_prefix(1);
      shape.remove_prefix(1);
      continue;
    }
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
      ++digits;
    if (digits == 0) return false;
    text.remove_prefix(digits);
    shape.remove_prefix(1);
  }
  return text.empty();
}

}  // namespace quelvane::testing
