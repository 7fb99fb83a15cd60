#include "platform/common/fault_record_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {
namespace {

std::vector<std::string> argumentsOf(const FaultRecordArguments& values) {
  FaultRecordArgumentTexts texts;
  writeFaultRecordArguments(values, texts);
  return {"quelvane", std::string(kFaultRecordArgument), texts.step,
          texts.address, texts.code};
}

// What the handler writes, the new process reads back: at the ends of each
// range too (a Windows exception code has its top bit set).
TEST(FaultRecordArguments, WhatIsWrittenIsReadBack) {
  const FaultRecordArguments cases[] = {
      {0, 0, 0},
      {1, 0x1, 11},
      {3300, 0x7ffd1234abcd, 6},
      {65535, UINT64_MAX, UINT32_MAX},
      {2010, 0x401000, 0xC0000005u},
      {9, 0x10, 0x80000003u},
  };
  for (const FaultRecordArguments& values : cases) {
    const std::vector<std::string> arguments = argumentsOf(values);
    EXPECT_TRUE(isFaultRecordProcess(arguments)) << arguments[2];
    EXPECT_EQ(readFaultRecordArguments(arguments), values)
        << arguments[2] << " " << arguments[3] << " " << arguments[4];
    EXPECT_EQ(faultAddressText(values.address), arguments[3]);
  }
}

TEST(FaultRecordArguments, TextsAsTheRecordHoldsThem) {
  const std::vector<std::string> arguments =
      argumentsOf({2010, 0xdeadbeef, 0xC0000005u});
  EXPECT_EQ(arguments[2], "2010");
  EXPECT_EQ(arguments[3], "0xdeadbeef");
  EXPECT_EQ(arguments[4], "3221225477");
  EXPECT_EQ(faultAddressText(0), "0x0");
  NumberText text;
  EXPECT_EQ(writeNumberText(UINT64_MAX, false, text), 20u);
  EXPECT_EQ(std::string(text), "18446744073709551615");
  EXPECT_EQ(writeNumberText(UINT64_MAX, true, text), 18u);
  EXPECT_EQ(std::string(text), "0xffffffffffffffff");
}

// Anything but what the handler writes is refused, whole.
TEST(FaultRecordArguments, RefusesWhatTheHandlerDoesNotWrite) {
  struct Case {
    std::string step, address, code;
  } cases[] = {
      {"65536", "0x1", "11"},               // the step has 16 bits
      {"100000", "0x1", "11"},              // six digits
      {"", "0x1", "11"},                    // no step
      {"-1", "0x1", "11"},                  // a sign
      {" 12", "0x1", "11"},                 // a blank
      {"12", "1", "11"},                    // no "0x"
      {"12", "0x", "11"},                   // no digits after it
      {"12", "0xABC", "11"},                // capitals are not written
      {"12", "0x1g", "11"},                 // not a hex digit
      {"12", "0x10000000000000000", "11"},  // 17 hex digits
      {"12", "0x1", "4294967296"},          // the code has 32 bits
      {"12", "0x1", "12345678901"},         // eleven digits
      {"12", "0x1", ""},                    // no code
      {"12", "0x1", "0x11"},                // the code is decimal
  };
  for (const Case& c : cases) {
    const std::vector<std::string> arguments = {
        "quelvane", std::string(kFaultRecordArgument), c.step, c.address,
        c.code};
    EXPECT_EQ(readFaultRecordArguments(arguments), std::nullopt)
        << c.step << " " << c.address << " " << c.code;
  }
}

TEST(FaultRecordArguments, OnlyTheWholeListMakesTheProcess) {
  const std::string flag(kFaultRecordArgument);
  const std::vector<std::vector<std::string>> lists = {
      {"quelvane", flag, "1", "0x1"},
      {"quelvane", flag, "1", "0x1", "11", "extra"},
      {"quelvane", "--fault", "1", "0x1", "11"},
      {"quelvane", "1", flag, "0x1", "11"},
  };
  for (const std::vector<std::string>& list : lists) {
    EXPECT_FALSE(isFaultRecordProcess(list)) << list.size();
    EXPECT_EQ(readFaultRecordArguments(list), std::nullopt) << list.size();
  }
}

}  // namespace
}  // namespace quelvane
