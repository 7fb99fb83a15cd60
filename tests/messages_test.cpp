// quelvane's own message library, as the program loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/platform.h"
#include "test_support.h"

namespace quelvane {
namespace {

const std::string kLibraryFolder = QUELVANE_MESSAGE_LIBRARY_DIR;

// The numbers of the error table, read from its header so that a number
// added there without a text here is caught.  (Read by hand: the standard
// regex does not build cleanly with the sanitizers.)
std::set<unsigned> raisedNumbers() {
  std::ifstream in(std::string(QUELVANE_SOURCE_DIR) +
                   "/src/values/runtime_error.h");
  const std::string lead = "inline constexpr uint16_t k";
  std::set<unsigned> numbers;
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, lead.size(), lead) != 0) continue;
    const size_t equals = line.find(" = ");
    const size_t end = line.find(';');
    if (equals == std::string::npos || end == std::string::npos) continue;
    const std::string digits = line.substr(equals + 3, end - equals - 3);
    if (!digits.empty() &&
        digits.find_first_not_of("0123456789") == std::string::npos)
      numbers.insert(static_cast<unsigned>(std::stoul(digits)));
  }
  return numbers;
}

TEST(MessageLibrary, EveryRaisedNumberHasOneLineOfJapanese) {
  const std::set<unsigned> numbers = raisedNumbers();
  ASSERT_GE(numbers.size(), 20u);  // the table was read
  for (unsigned number : numbers) {
    std::optional<std::string> text = messageTextIn(kLibraryFolder, number);
    ASSERT_TRUE(text) << number;
    EXPECT_LT(text->size(), kMessageBufferBytes) << number;
    for (unsigned char c : *text) EXPECT_GE(c, 0x20u) << number;
    std::optional<std::string> utf8 =
        testing::convertedText(*text, "CP932", "UTF-8");
    ASSERT_TRUE(utf8) << number << ": not code page 932";
    // Japanese: at least one double-byte character.
    EXPECT_TRUE(std::any_of(text->begin(), text->end(), [](char c) {
      return c & 0x80;
    })) << number;
  }
  const std::string notFound = *messageTextIn(kLibraryFolder, 63);
  EXPECT_NE(notFound.find("folder_name.txt"), std::string::npos);
  EXPECT_NE(notFound.find(testing::cp932("見つかりません")), std::string::npos);
  for (unsigned number : {0u, 1u, 99u, 1000u, 65535u, 65536u + 63u})
    EXPECT_EQ(messageTextIn(kLibraryFolder, number), std::nullopt) << number;
}

TEST(MessageLibrary, GivesNoTextThatTheBufferCannotHoldWhole) {
  const std::string path = kLibraryFolder + "/libquelvane-messages.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr);
  auto entry =
      reinterpret_cast<MessageEntry>(dlsym(library, "quelvaneMessageText"));
  ASSERT_NE(entry, nullptr);
  const std::string whole = *messageTextIn(kLibraryFolder, 64);
  std::string buffer(whole.size() + 8, '#');
  EXPECT_EQ(entry(library, 64, buffer.data(), whole.size()), 0);
  EXPECT_EQ(buffer, std::string(whole.size() + 8, '#'));  // untouched
  EXPECT_NE(entry(library, 64, buffer.data(), whole.size() + 1), 0);
  EXPECT_EQ(buffer.substr(0, whole.size() + 1), whole + '\0');
  dlclose(library);
  // Unloaded again: nothing of it stays in the process.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace quelvane
