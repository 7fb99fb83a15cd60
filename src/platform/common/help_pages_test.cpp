/*
 * Checks how an error number becomes a help page's name, and how that name is joined to the
 * folders that a fake settings object holds. No help file is opened: only the texts of the paths
 * and their order are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_settings.h"
#include "platform/help.h"

namespace quelvane {
namespace {

// The numbers 1000 to 2008 are moved up by 99000, so 2008 gives 101008; 999 and 2009 stand just
// outside both ends and stay as they are.
TEST(HelpPages, TopicOfANumber) {
  const struct {
    unsigned number;
    std::string page;
  } cases[] = {
      {5, "e5.html"},         {64, "e64.html"},       {98, "e98.html"},
      {999, "e999.html"},     {1000, "e100000.html"}, {1002, "e100002.html"},
      {2008, "e101008.html"}, {2009, "e2009.html"},   {65535, "e65535.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(helpPageName(c.number), c.page);
}

TEST(HelpPages, MachineFolderFirstThenUserNoneWithoutAnError) {
  const testing::FakeSettings::Key key{"Help", "Folder"};
  const struct {
    std::string machine, user;
    unsigned number;
    std::vector<std::string> pages;
  } cases[] = {
      {"C:\\Program Files\\Quelvane\\help",
       "",
       63,
       {"C:\\Program Files\\Quelvane\\help\\e63.html"}},
      {"/usr/share/doc/quelvane/help/",
       "/home/u/help",
       1000,
       {"/usr/share/doc/quelvane/help/e100000.html",
        "/home/u/help/e100000.html"}},
      {"", "/home/u/help", 64, {"/home/u/help/e64.html"}},
      {"", "", 64, {}},
      {"/usr/share/doc/quelvane/help", "", 0, {}},
  };
  for (const auto& c : cases) {
    testing::FakeSettings settings;
    // An empty folder in a case means that the setting is absent, not that it is set to an empty
    // text.
    if (!c.machine.empty()) settings.machine[key] = c.machine;
    if (!c.user.empty()) settings.user[key] = c.user;
    EXPECT_EQ(helpPagesOf(settings, c.number), c.pages) << c.number;
  }
}

}  // namespace
}  // namespace quelvane
