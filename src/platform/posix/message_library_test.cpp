#include "platform/message_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <type_traits>

#include "platform/posix/posix.h"
#include "quelvane_messages.h"

namespace quelvane {
namespace {

namespace fs = std::filesystem;

// The program's idea of the entry point is the one that libraries build on.
static_assert(std::is_same_v<MessageEntry, decltype(&quelvaneMessageText)>);

// The fixture libraries (tests/message_fixture/): each one
// libquelvane-messages.so in a folder of its own.
const std::string kFixtures = QUELVANE_MESSAGE_FIXTURES;
const std::string kMachineLibrary = kFixtures + "/machine";
const std::string kUserLibrary = kFixtures + "/user";
const std::string kNoEntryLibrary = kFixtures + "/noentry";

class MessageLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quelvane-messages-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // From here the relative folder "machine" would lead to a library.
    saved_ = fs::current_path();
    fs::current_path(kFixtures);
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(root_);
  }

  // Settings whose per-machine and per-user files name these folders; an
  // empty folder writes no setting.
  std::unique_ptr<Settings> settingsNaming(const std::string& machineFolder,
                                           const std::string& userFolder) {
    SettingsPlaces places;
    places.machineFiles = {(root_ / "machine.ini").string()};
    places.userFile = (root_ / "user.ini").string();
    fs::remove(places.machineFiles[0]);
    fs::remove(places.userFile);
    if (!machineFolder.empty())
      std::ofstream(places.machineFiles[0])
          << "[MessageLibrary]\nFolder=" << machineFolder << "\n";
    if (!userFolder.empty())
      std::ofstream(places.userFile)
          << "[MessageLibrary]\nFolder=" << userFolder << "\n";
    return makeFileSettings(places);
  }

  // A folder whose path is exactly `bytes` long, holding a link to the
  // machine fixture under the library's name.
  std::string folderOfLength(size_t bytes) {
    std::string folder = (root_ / "").string();
    while (folder.size() + 101 < bytes) folder += std::string(100, 'd') + "/";
    folder += std::string(bytes - folder.size(), 'e');
    EXPECT_EQ(folder.size(), bytes);
    fs::create_directories(folder);
    fs::create_symlink(kMachineLibrary + "/libquelvane-messages.so",
                       folder + "/libquelvane-messages.so");
    return folder;
  }

  fs::path root_;
  fs::path saved_;
};

TEST_F(MessageLookup, MachineFirstThenUser) {
  const std::string atLimit = folderOfLength(247);
  const std::string pastLimit = folderOfLength(248);
  const std::string missing = (root_ / "nothing-here").string();
  struct Case {
    const char* name;
    std::string machine, user;
    unsigned number;
    std::optional<std::string> text;
  } cases[] = {
      {"the machine's library answers", kMachineLibrary, kUserLibrary, 63,
       "machine 63 260 own"},
      {"no text for the number from it", kMachineLibrary, kUserLibrary, 64,
       "user 64 260 own"},
      {"an empty text counts as none", kMachineLibrary, kUserLibrary, 67,
       "user 67 260 own"},
      {"no machine setting", "", kUserLibrary, 63, "user 63 260 own"},
      {"no library in the machine's folder", missing, kUserLibrary, 63,
       "user 63 260 own"},
      {"a library without the entry point", kNoEntryLibrary, kUserLibrary, 63,
       "user 63 260 own"},
      // A library that takes its process with it gives no text: the
      // user's is asked next, and the asking process goes on.
      {"the machine's library exits", kFixtures + "/exits", kUserLibrary, 63,
       "user 63 260 own"},
      {"the machine's library crashes", kFixtures + "/crashes", kUserLibrary,
       63, "user 63 260 own"},
      {"the machine's library writes past its buffer", kFixtures + "/overflows",
       kUserLibrary, 63, "user 63 260 own"},
      {"a folder of 247 bytes", atLimit, kUserLibrary, 63,
       "machine 63 260 own"},
      {"a folder of 248 bytes", pastLimit, kUserLibrary, 63, "user 63 260 own"},
      {"a relative folder", "machine", kUserLibrary, 63, "user 63 260 own"},
      {"the user's folder past the limit too", pastLimit, pastLimit, 63,
       std::nullopt},
      {"neither has a text", kMachineLibrary, kUserLibrary, 5, std::nullopt},
      {"only the machine's, without a text", kMachineLibrary, "", 64,
       std::nullopt},
      {"no settings at all", "", "", 63, std::nullopt},
  };
  for (const Case& c : cases) {
    auto settings = settingsNaming(c.machine, c.user);
    EXPECT_EQ(lookUpMessageText(*settings, c.number).text, c.text) << c.name;
  }
}

// Run as root with a user's HOME or XDG_CONFIG_DIRS, the user's settings
// make root load no library: the per-user file counts only when it is
// root's own, reached as the error record would be; a per-machine file
// only when no one but root can have written it.
TEST_F(MessageLookup, AUserFileOfAnotherUserNamesNoLibrary) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give files to another user";
  const auto giveAway = [](const fs::path& entry) {
    ASSERT_EQ(lchown(entry.c_str(), 65534, 65534), 0) << entry;
  };
  const fs::path folder = root_ / "u", file = folder / "user.ini";
  const auto naming = [](const fs::path& at, const std::string& library) {
    std::ofstream(at) << "[MessageLibrary]\nFolder=" << library << "\n";
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::optional<std::string> text;
  } cases[] = {
      {"root's own file", [&] { naming(file, kUserLibrary); },
       "user 63 260 own"},
      {"the file is another user's",
       [&] {
         naming(file, kUserLibrary);
         giveAway(file);
       },
       std::nullopt},
      {"another user's link to a file of root's",
       [&] {
         naming(root_ / "elsewhere.ini", kUserLibrary);
         fs::create_symlink(root_ / "elsewhere.ini", file);
         giveAway(file);
       },
       std::nullopt},
      {"root's file in a folder of another user's",
       [&] {
         naming(file, kUserLibrary);
         giveAway(folder);
       },
       std::nullopt},
      {"another user's per-machine file",
       [&] {
         naming(root_ / "machine.ini", kMachineLibrary);
         giveAway(root_ / "machine.ini");
       },
       std::nullopt},
      {"another user's per-machine file, then root's own per-user file",
       [&] {
         naming(root_ / "machine.ini", kMachineLibrary);
         giveAway(root_ / "machine.ini");
         naming(file, kUserLibrary);
       },
       "user 63 260 own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove(root_ / "machine.ini");
    fs::remove(root_ / "elsewhere.ini");
    fs::create_directories(folder);
    c.prepare();
    SettingsPlaces places;
    places.machineFiles = {(root_ / "machine.ini").string()};
    places.userFile = file.string();
    EXPECT_EQ(lookUpMessageText(*makeFileSettings(places), 63).text, c.text);
  }
}

// The library's constructor would run as this process: a library that
// another user could have placed or changed is not loaded, and the lookup
// goes on to the per-user setting.
TEST_F(MessageLookup, ALibraryAnotherUserCouldHaveWrittenIsNotLoaded) {
  const fs::path folder = root_ / "lib" / "quelvane";
  const fs::path library = folder / "libquelvane-messages.so";
  const auto giveAway = [](const fs::path& entry) {
    ASSERT_EQ(lchown(entry.c_str(), 65534, 65534), 0) << entry;
  };
  const auto mode = [](const fs::path& entry, mode_t bits) {
    ASSERT_EQ(chmod(entry.c_str(), bits), 0) << entry;
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool loaded;
    bool needsRoot = false;
  } cases[] = {
      {"the user's own library", [] {}, true},
      {"in a sticky folder writable by all", [&] { mode(folder, 01777); },
       true},
      {"a library writable by its group", [&] { mode(library, 0775); }, false},
      {"in a folder writable by its group", [&] { mode(folder, 0775); }, false},
      {"a folder writable by others on the way",
       [&] { mode(root_ / "lib", 0757); }, false},
      {"a library of another user's", [&] { giveAway(library); }, false, true},
      {"in a folder of another user's", [&] { giveAway(folder); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;  // cannot be made
    fs::remove_all(root_ / "lib");
    fs::create_directories(folder);
    mode(root_ / "lib", 0755);
    mode(folder, 0755);
    fs::copy_file(kMachineLibrary + "/libquelvane-messages.so", library);
    mode(library, 0755);
    c.prepare();
    EXPECT_EQ(messageTextIn(folder.string(), 63),
              c.loaded ? std::optional<std::string>("machine 63 260 own")
                       : std::nullopt);
    EXPECT_EQ(
        lookUpMessageText(*settingsNaming(folder.string(), kUserLibrary), 63)
            .text,
        c.loaded ? "machine 63 260 own" : "user 63 260 own");
  }
}

TEST_F(MessageLookup, TheTextIsOneLineThatEndsInsideTheBuffer) {
  EXPECT_EQ(messageTextIn(kMachineLibrary, 65),
            std::string(kMessageBufferBytes - 1, 'x'));
  EXPECT_EQ(messageTextIn(kMachineLibrary, 66), "first");
  EXPECT_EQ(messageTextIn(kMachineLibrary + "/", 63), "machine 63 260 own");
}

// The library is loaded by a fresh process only, never by the one that
// asks.
TEST_F(MessageLookup, TheAskingProcessNeverLoadsTheLibrary) {
  const std::string path = kMachineLibrary + "/libquelvane-messages.so";
  ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  ASSERT_EQ(messageTextIn(kMachineLibrary, 63), "machine 63 260 own");
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
}  // namespace quelvane
