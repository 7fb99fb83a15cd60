#include "platform/common/ini_text.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

TEST(IniText, ValuesAreFoundBySectionAndName) {
  const IniText text(
      "\xef\xbb\xbf[MessageLibrary]\r\n"
      "  folder = /opt/q/lib  \r\n"
      "; Folder=/commented\n"
      "# Folder=/commented\n"
      "Folder\n"
      "=/no-name\n"
      "[Other]\n"
      "Folder=/other\n"
      "[ messagelibrary ]\n"
      "Empty=\n"
      "Twice=first\n"
      "Twice=second\n");
  struct Case {
    const char* section;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"MessageLibrary", "Folder", "/opt/q/lib"},  // case, blanks, CR
      {"MESSAGELIBRARY", "FOLDER", "/opt/q/lib"},
      {"Other", "Folder", "/other"},
      {"MessageLibrary", "Empty", ""},
      {"MessageLibrary", "Twice", "second"},  // the last line that sets it
      {"MessageLibrary", "", std::nullopt},
      {"MessageLibrary", "Missing", std::nullopt},
      {"Missing", "Folder", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text.value(c.section, c.name), c.value)
        << c.section << " " << c.name;
}

TEST(IniText, SettingAValueKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty text", "", "[ErrorRecord]\nCODE=63\n"},
      {"no section yet", "[A]\nx=1", "[A]\nx=1\n\n[ErrorRecord]\nCODE=63\n"},
      {"replaced in place",
       "# top\n[errorrecord]\nMODL=Q\r\ncode = 5\nLINE=3\n",
       "# top\n[errorrecord]\nMODL=Q\r\nCODE=63\nLINE=3\n"},
      {"later duplicates removed",
       "[ErrorRecord]\nCODE=1\n[B]\nCODE=2\n[ErrorRecord]\nCODE=3\nX=4\n",
       "[ErrorRecord]\nCODE=63\n[B]\nCODE=2\n[ErrorRecord]\nX=4\n"},
      {"added after the section's last value, before what follows",
       "[ErrorRecord]\nMODL=Q\n\n; about B\n[B]\ny=2\n",
       "[ErrorRecord]\nMODL=Q\nCODE=63\n\n; about B\n[B]\ny=2\n"},
      {"an empty section", "[ErrorRecord]\n[B]\n",
       "[ErrorRecord]\nCODE=63\n[B]\n"},
  };
  for (const Case& c : cases) {
    IniText text(c.before);
    text.setValue("ErrorRecord", "CODE", "63");
    EXPECT_EQ(text.text(), c.after) << c.name;
    EXPECT_EQ(text.value("ErrorRecord", "CODE"), "63") << c.name;
  }
}

}  // namespace
}  // namespace quelvane
