// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "values/values.h"

namespace quelvane::testing {

// The RuntimeError that `action` raises; fails the test when it raises none.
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

#include <iconv.h>

namespace quelvane::testing {

// The code page 932 bytes of a UTF-8 text, converted independently of the
// program's own tables.
inline std::string cp932(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) ADD_FAILURE() << "not CP932: " << utf8;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace quelvane::testing
