// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "values/runtime_error.h"

namespace quelvane::testing {

// The RuntimeError that `action` raises; fails the test when it raises none.
inline RuntimeError raisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& e) {
    return e;
  }
  ADD_FAILURE() << "no run-time error was raised";
  return RuntimeError{0, 0};
}

#define EXPECT_RAISES(statement, number_, location_)                   \
  do {                                                                \
    ::quelvane::RuntimeError raised_ =                                \
        ::quelvane::testing::raisedBy([&] { (void)(statement); });    \
    EXPECT_EQ(raised_.number, (number_)) << #statement;               \
    EXPECT_EQ(raised_.location, (location_)) << std::hex << #statement; \
  } while (0)

}  // namespace quelvane::testing
