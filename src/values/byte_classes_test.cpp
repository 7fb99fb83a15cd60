#include "values/byte_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quelvane {
namespace {

// The character step at the start of each text, checked and by the lead
// byte alone, at the edges of the lead and trail ranges.
TEST(Cp932Step, TakesOneOrTwoBytes) {
  struct Case {
    std::string_view text;
    size_t checked;   // cp932CharacterLength
    size_t byLead;    // cp932LeadLength of the first byte
    size_t byLeadIn;  // cp932LeadLengthIn, cut at the end
  } cases[] = {
      {"A", 1, 1, 1},        {"AB", 1, 1, 1},
      {"\x81\x40", 2, 2, 2},  // the first lead, the first trail
      {"\x9f\x7e", 2, 2, 2},  // the last lead of the first range
      {"\xe0\x80", 2, 2, 2},  // the first lead of the second range
      {"\xfc\xfc", 2, 2, 2},  // the last lead, the last trail
      {"\x95\x5c", 2, 2, 2},  // a trail byte that is "\"
      {"\x81\x3f", 1, 2, 2},  // below the trail bytes
      {"\x81\x7f", 1, 2, 2},  // the gap in the trail bytes
      {"\x81\xfd", 1, 2, 2},  // above them
      {"\x81\x0d", 1, 2, 2},  // a line end is never a trail byte
      {"\x81", 1, 2, 1},      // a lead byte at the end
      {"\x80\x40", 1, 1, 1},  // no lead byte: 0x80, 0xA0, 0xFD to 0xFF
      {"\xa0\x40", 1, 1, 1}, {"\xfd\x40", 1, 1, 1},
      {"\xa1\x40", 1, 1, 1},  // a one-byte katakana
      {"\xdf\xdf", 1, 1, 1},
  };
  for (const Case& c : cases) {
    const std::string name = ::testing::PrintToString(std::string(c.text));
    EXPECT_EQ(cp932CharacterLength(c.text, 0), c.checked) << name;
    EXPECT_EQ(cp932LeadLength(static_cast<unsigned char>(c.text[0])), c.byLead)
        << name;
    EXPECT_EQ(cp932LeadLengthIn(c.text, 0), c.byLeadIn) << name;
    EXPECT_EQ(
        isCp932Pair(
            static_cast<unsigned char>(c.text[0]),
            c.text.size() > 1 ? static_cast<unsigned char>(c.text[1]) : 0),
        c.checked == 2)
        << name;
  }
  // At an offset, against the end of the text there.
  EXPECT_EQ(cp932CharacterLength("A\x81\x40", 1), 2u);
  EXPECT_EQ(cp932CharacterLength("A\x81", 1), 1u);
  EXPECT_EQ(cp932LeadLengthIn("AB\x81", 2), 1u);
}

TEST(Cp932Step, ControlBytesAreTheC0SetAndDelete) {
  struct Case {
    unsigned char byte;
    bool control;
  } cases[] = {{0x00, true},  {0x0D, true},  {0x1A, true},  {0x1F, true},
               {0x20, false}, {0x7E, false}, {0x7F, true},  {0x80, false},
               {0x81, false}, {0x9F, false}, {0xA0, false}, {0xFF, false}};
  for (const Case& c : cases)
    EXPECT_EQ(isCp932ControlByte(c.byte), c.control) << int{c.byte};
  // No control byte is ever a part of a two-byte character.
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (isCp932ControlByte(b)) {
      EXPECT_FALSE(isCp932LeadByte(b) || isCp932TrailByte(b)) << byte;
    }
  }
}

}  // namespace
}  // namespace quelvane
