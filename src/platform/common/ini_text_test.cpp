/*
 * Checks the settings text as its callers see it: a text is parsed, perhaps changed with
 * setValue(), and then compared as a whole and read again. Comparing the whole text shows that the
 * untouched lines and their line ends survive. Reading the value back from the same object shows
 * that its parsed entries were brought up to date with its lines.
 */
#include "platform/common/ini_text.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// The byte order mark must be skipped, or the first header would not be seen as one and its values
// would be lost. "Folder" without an equals sign and "=/no-name" set nothing, so the empty name is
// not found. "[ messagelibrary ]" takes up the first section again, which is how "Twice" belongs
// to it.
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

// Each case sets CODE to 63 in ErrorRecord. A removed duplicate takes only its own line with it:
// the second "[ErrorRecord]" header stays, and so does X=4 under it.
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

// Each line keeps its line end; what is added takes the one the text uses
// most, so that a file of CR or CR LF lines stays one.
TEST(IniText, LineEndsAreReadAndWrittenAsTheTextHasThem) {
  // In the case with as many CR as LF, each kind of line end, CR LF too, occurs once. CR is seen
  // first, so it ends "z=3", the blank line and both added lines.
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"CR LF, replaced", "[ErrorRecord]\r\nCODE=5\r\nX=1\r\n",
       "[ErrorRecord]\r\nCODE=63\r\nX=1\r\n"},
      {"CR LF, added", "[A]\r\nx=1\r\n",
       "[A]\r\nx=1\r\n\r\n[ErrorRecord]\r\nCODE=63\r\n"},
      {"CR alone, replaced", "[ErrorRecord]\rCODE=5\rX=1\r",
       "[ErrorRecord]\rCODE=63\rX=1\r"},
      {"CR alone, duplicates removed",
       "[ErrorRecord]\rCODE=5\rCODE=6\r[B]\ry=2\r",
       "[ErrorRecord]\rCODE=63\r[B]\ry=2\r"},
      {"CR alone, the last line without one", "[A]\rx=1",
       "[A]\rx=1\r\r[ErrorRecord]\rCODE=63\r"},
      {"mostly CR LF: the odd LF kept, CR LF added", "[A]\nx=1\r\ny=2\r\n",
       "[A]\nx=1\r\ny=2\r\n\r\n[ErrorRecord]\r\nCODE=63\r\n"},
      {"as many CR as LF: the first seen", "[A]\rx=1\ny=2\r\nz=3",
       "[A]\rx=1\ny=2\r\nz=3\r\r[ErrorRecord]\rCODE=63\r"},
      {"LF CR is two line ends", "[ErrorRecord]\n\rCODE=5\n",
       "[ErrorRecord]\n\rCODE=63\n"},
      {"a replaced line keeps its own end", "[ErrorRecord]\nCODE=5\r\nX=1\n",
       "[ErrorRecord]\nCODE=63\r\nX=1\n"},
  };
  for (const Case& c : cases) {
    IniText text(c.before);
    // Asked before the change, so that it tests the splitting of the text as it was given; X is
    // expected only in the cases that hold "X=1".
    EXPECT_EQ(text.value("ErrorRecord", "X"),
              c.before.find("X=1") == std::string::npos
                  ? std::nullopt
                  : std::optional<std::string>("1"))
        << c.name;
    text.setValue("ErrorRecord", "CODE", "63");
    EXPECT_EQ(text.text(), c.after) << c.name;
    EXPECT_EQ(text.value("ErrorRecord", "CODE"), "63") << c.name;
  }
}

// Line ends count as bytes: "[A]" and "x=1" with LF make 4 + 4 = 8. In the case of two parts,
// "top", "[A]" and "x=1" make 12, while "; note" counts as inside, since a comment belongs to the
// section above it. The last case is 5 + 3 and the 2 bytes of the CR LF that text() would add.
TEST(IniText, BytesOutsideASectionLeaveOutEveryPartOfIt) {
  struct Case {
    const char* name;
    std::string text;
    size_t outside;
  } cases[] = {
      {"empty", "", 0},
      {"none of it", "[A]\nx=1\n", 8},
      {"all of it", "[ErrorRecord]\nCODE=1\nCODE=1\n", 0},
      {"two parts, named in any case",
       "top\n[errorrecord]\nCODE=1\n; note\n[A]\nx=1\n[ErrorRecord]\nX=2\n",
       12},
      {"a last line without its end counts with the one added", "[A]\r\nx=1",
       10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IniText(c.text).bytesOutside("ErrorRecord"), c.outside) << c.name;
}

}  // namespace
}  // namespace quelvane
