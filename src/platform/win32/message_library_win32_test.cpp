// The message library asked in a fresh process on Windows: a library that
// crashes, hangs, writes past its buffer or ends its process gives no text
// and leaves the run as it was, and what it does to its own floating-point
// state stays in its process.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace quelvane {
namespace {

const std::string kHostile =
    std::string(QUELVANE_MESSAGE_FIXTURES) + "/hostile";

uint16_t x87ControlWord() {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

TEST(Win32MessageLibrary, AHostileLibraryGivesNoTextAndLeavesTheRun) {
  struct Case {
    unsigned number;
    std::optional<std::string> text;
    const char* what;
  } cases[] = {
      {63, "hostile 63", "a text, the precision set to 53 bits"},
      {64, std::nullopt, "a crash"},
      {65, std::nullopt, "no answer"},
      {66, std::nullopt, "a write past the buffer"},
      {67, std::nullopt, "its process ended"},
      {68, "late 68", "an answer inside the time limit"},
      {69, std::nullopt, "no text"},
  };
  // A library that never answers is left after the time limit: the lookup
  // returns.
  const uint16_t before = x87ControlWord();
  for (const Case& c : cases) {
    EXPECT_EQ(messageTextIn(kHostile, c.number), c.text) << c.what;
    EXPECT_EQ(x87ControlWord(), before) << c.what;
  }
}

TEST(Win32MessageLibrary, OnlyAnAbsoluteFolderOfBoundedLengthIsLookedIn) {
  EXPECT_EQ(messageTextIn("message-fixtures\\hostile", 63), std::nullopt);
  EXPECT_EQ(messageTextIn("", 63), std::nullopt);
  EXPECT_EQ(messageTextIn(kHostile + std::string(250, '/'), 63), std::nullopt);
  EXPECT_EQ(messageTextIn(kHostile + "/", 63), "hostile 63");
  std::string backslashed = kHostile;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_EQ(messageTextIn(backslashed, 63), "hostile 63");
}

}  // namespace
}  // namespace quelvane
