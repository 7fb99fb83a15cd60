/*
 * Runs parseCommandLine over a table of argument lists in both modes and compares the resulting
 * usage error and directory.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quelvane {
namespace {

// The window program takes one bare argument as its folder; the console
// program refuses it, and neither takes two folders.
TEST(FolderArgument, OneBareArgumentIsTheFolderOfTheWindowProgramOnly) {
  struct Case {
    std::vector<std::string> arguments;
    bool folderArgument;
    std::optional<std::string> directory;
    std::string usageError;
  };
  // After "--", "-odd" counts as a bare argument. Given a and b, the window program could take a
  // as its folder, so the error names b; the console program takes neither and names a.
  const Case cases[] = {
      {{"q", "maps"}, true, "maps", ""},
      {{"q", "maps"}, false, std::nullopt, "unexpected argument maps"},
      {{"q", "-z", "09", "C:\\data\\area 1"}, true, "C:\\data\\area 1", ""},
      {{"q", "--", "-odd"}, true, "-odd", ""},
      {{"q", "-C", "a", "b"}, true, "a", "a folder and -C: b"},
      {{"q", "a", "b"}, true, std::nullopt, "unexpected argument b"},
      {{"q", "a", "b"}, false, std::nullopt, "unexpected argument a"},
      {{"q", "-C", "a"}, true, "a", ""},
      {{"q"}, true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // back() needs a non-empty list; each case has at least the program name.
    SCOPED_TRACE(c.arguments.back() + (c.folderArgument ? " (window)" : ""));
    const CommandLine line = parseCommandLine(c.arguments, c.folderArgument);
    EXPECT_EQ(line.usageError, c.usageError);
    // The directory is compared only where parsing should succeed.
    if (c.usageError.empty()) {
      EXPECT_EQ(line.directory, c.directory);
    }
  }
}

}  // namespace
}  // namespace quelvane
