#include "platform/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/posix/posix.h"

namespace quelvane {
namespace {

namespace fs = std::filesystem;

TEST(SettingsPlaces, FollowTheXdgRules) {
  const std::vector<std::string> fixed = {"/usr/local/etc", "/etc"};
  struct Case {
    const char* name;
    SettingsEnvironment environment;
    std::string userFile;
    std::vector<std::string> machineFolders;
  } cases[] = {
      {"nothing set", {}, "", {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"home only",
       {"/home/u", "", ""},
       "/home/u/.config/quelvane/settings.ini",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"config home wins over home",
       {"/home/u", "/cfg/", ""},
       "/cfg/quelvane/settings.ini",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"a relative config home is ignored",
       {"/home/u", "cfg", ""},
       "/home/u/.config/quelvane/settings.ini",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"a relative home is ignored",
       {"home/u", "", ""},
       "",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"config dirs in their order, relative and empty ones dropped",
       {"", "", "/b:rel::/a/:/etc"},
       "",
       {"/b", "/a", "/etc", "/usr/local/etc"}},
      {"config dirs all relative",
       {"", "", "x:y"},
       "",
       {"/usr/local/etc", "/etc"}},
  };
  for (const Case& c : cases) {
    const SettingsPlaces places = settingsPlacesFor(c.environment, fixed);
    EXPECT_EQ(places.userFile, c.userFile) << c.name;
    std::vector<std::string> expected;
    for (const std::string& folder : c.machineFolders)
      expected.push_back((fs::path(folder) / "quelvane/settings.ini").string());
    EXPECT_EQ(places.machineFiles, expected) << c.name;
  }
}

// A user other than the one who runs the tests (nobody): a root test run
// gives files to it.
constexpr uid_t kOtherUser = 65534;

// A fresh temporary folder for the settings files.
class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quelvane-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, ignored);
    for (auto& entry : fs::recursive_directory_iterator(root_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add,
                      ignored);
    fs::remove_all(root_);
  }
  std::string path(const std::string& name) const {
    return (root_ / name).string();
  }
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The names in a folder, to see that no temporary file is left behind.
  std::vector<std::string> namesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path(folder)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::unique_ptr<Settings> userSettings(
      const std::string& file = "home/quelvane/settings.ini") const {
    SettingsPlaces places;
    places.userFile = path(file);
    return makeFileSettings(places);
  }
  // Gives the entry (a link itself, not what it leads to) to kOtherUser.
  void giveAway(const std::string& name) const {
    ASSERT_EQ(lchown(path(name).c_str(), kOtherUser, kOtherUser), 0) << name;
  }

  fs::path root_;
};

// "独立型" in code page 932, and the same in UTF-8.
const std::string kModeCp932 = "\x93\xc6\x97\xa7\x8c\x5e";
const std::string kModeUtf8 = "\xe7\x8b\xac\xe7\xab\x8b\xe5\x9e\x8b";

const std::vector<RecordValue> kRecord = {
    {"MODL", std::string("Quelvane")},
    {"LINE", int32_t{11}},
    {"CODE", int32_t{63}},
    {"FUNC", int32_t{32}},
    {"INFO", int32_t{8}},
    {"TIME", std::string("2024/03/05 07:08:09")},
    {"MODE", kModeCp932},
    {"RTL", std::string("0.1.0")},
    {"APIERR", int32_t{2}},
};

TEST_F(SettingsFiles, MachineTextComesFromTheFirstFileThatHoldsIt) {
  write("a/quelvane/settings.ini", "[MessageLibrary]\nOther=1\n");
  fs::create_directories(path("b/quelvane/settings.ini"));  // not a file
  write("c/quelvane/settings.ini", "[MessageLibrary]\nFolder=/from/c\n");
  write("d/quelvane/settings.ini", "[MessageLibrary]\nFolder=/from/d\n");
  write("u/quelvane/settings.ini", "[MessageLibrary]\nFolder=/from/u\n");
  SettingsPlaces places =
      settingsPlacesFor({"", path("u"),
                         path("missing") + ":" + path("a") + ":" + path("b") +
                             ":" + path("c") + ":" + path("d")},
                        {});
  auto settings = makeFileSettings(places);
  EXPECT_EQ(settings->machineText("MessageLibrary", "Folder"), "/from/c");
  EXPECT_EQ(settings->userText("MessageLibrary", "Folder"), "/from/u");
  EXPECT_EQ(settings->machineText("MessageLibrary", "None"), std::nullopt);
  EXPECT_EQ(makeFileSettings({})->userText("MessageLibrary", "Folder"),
            std::nullopt);
}

TEST_F(SettingsFiles, TheRecordIsWrittenAndReadBack) {
  auto settings = userSettings();
  settings->writeErrorRecord(kRecord);  // no file, no folder yet
  const std::string file = "home/quelvane/settings.ini";
  EXPECT_EQ(read(file),
            "[ErrorRecord]\nMODL=Quelvane\nLINE=11\nCODE=63\nFUNC=32\nINFO=8\n"
            "TIME=2024/03/05 07:08:09\nMODE=" +
                kModeUtf8 + "\nRTL=0.1.0\nAPIERR=2\n");
  struct Expected {
    const char* name;
    std::string value;
  } expected[] = {
      {"MODL", "Quelvane"}, {"LINE", "11"},   {"CODE", "63"},
      {"FUNC", "32"},       {"INFO", "8"},    {"TIME", "2024/03/05 07:08:09"},
      {"MODE", kModeUtf8},  {"RTL", "0.1.0"}, {"APIERR", "2"}};
  for (const Expected& e : expected)
    EXPECT_EQ(settings->userText("ErrorRecord", e.name), e.value) << e.name;
  EXPECT_EQ(fs::status(path("home/quelvane")).permissions(),
            fs::perms::owner_all);
}

TEST_F(SettingsFiles, ARecordReplacesTheFileKeepingEverythingElse) {
  const std::string file = "home/quelvane/settings.ini";
  write(file,
        "; kept\n[MessageLibrary]\nFolder=/opt/q\n\n[ErrorRecord]\n"
        "CODE=5\nXMODL=Quelvane\nAPIERR=17\n[Later]\nx=1\n");
  fs::permissions(path(file), fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read);
  struct stat before;
  ASSERT_EQ(stat(path(file).c_str(), &before), 0);
  // A record without APIERR leaves the last one where it is.
  std::vector<RecordValue> record(kRecord.begin(), kRecord.end() - 1);
  userSettings()->writeErrorRecord(record);
  EXPECT_EQ(read(file),
            "; kept\n[MessageLibrary]\nFolder=/opt/q\n\n[ErrorRecord]\n"
            "CODE=63\nXMODL=Quelvane\nAPIERR=17\nMODL=Quelvane\nLINE=11\n"
            "FUNC=32\nINFO=8\nTIME=2024/03/05 07:08:09\nMODE=" +
                kModeUtf8 + "\nRTL=0.1.0\n[Later]\nx=1\n");
  struct stat after;
  ASSERT_EQ(stat(path(file).c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed into place
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn("home/quelvane"), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsFiles, ALinkedFileIsReplacedWhereItIs) {
  write("dotfiles/quelvane.ini", "[Mine]\na=1\n");
  fs::create_directories(path("home/quelvane"));
  fs::create_symlink(path("dotfiles/quelvane.ini"),
                     path("home/quelvane/settings.ini"));
  userSettings()->writeErrorRecord({{"CODE", int32_t{64}}});
  EXPECT_TRUE(fs::is_symlink(path("home/quelvane/settings.ini")));
  EXPECT_EQ(read("dotfiles/quelvane.ini"),
            "[Mine]\na=1\n\n[ErrorRecord]\nCODE=64\n");
  EXPECT_EQ(namesIn("dotfiles"), std::vector<std::string>{"quelvane.ini"});
}

TEST_F(SettingsFiles, WhatCannotBeWrittenIsPassedOver) {
  const std::string kOld = "[Mine]\na=1\n";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* unchanged;  // a file that must keep kOld, if any
  } cases[] = {
      {"a file where the folder should be",
       [&] { write("home/quelvane", kOld); }, "home/quelvane"},
      {"a file above the folder", [&] { write("home", kOld); }, "home"},
      {"a folder where the file should be",
       [&] { fs::create_directories(path("home/quelvane/settings.ini")); },
       nullptr},
      {"a FIFO where the file should be",
       [&] {
         fs::create_directories(path("home/quelvane"));
         ASSERT_EQ(mkfifo(path("home/quelvane/settings.ini").c_str(), 0600), 0);
       },
       nullptr},
      {"a link that leads nowhere",
       [&] {
         fs::create_directories(path("home/quelvane"));
         fs::create_symlink(path("gone"), path("home/quelvane/settings.ini"));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("home"));
    c.prepare();
    userSettings()->writeErrorRecord(kRecord);
    if (c.unchanged) {
      EXPECT_EQ(read(c.unchanged), kOld);
    }
    if (fs::is_directory(path("home/quelvane"))) {
      EXPECT_EQ(namesIn("home/quelvane"),
                std::vector<std::string>{"settings.ini"});
    }
  }
  // No per-user place at all.
  makeFileSettings({})->writeErrorRecord(kRecord);
}

// The user's own links, absolute or relative, one after another, and ".."
// in the path lead to the file that is replaced, or made.
TEST_F(SettingsFiles, TheUsersOwnLinksAreFollowed) {
  const std::string kOld = "[Mine]\na=1\n";
  struct Case {
    const char* name;
    std::string userFile;
    std::function<void()> prepare;
    std::string written, text;
  } cases[] = {
      {"a linked folder", "home/quelvane/settings.ini",
       [&] {
         fs::create_directories(path("dotfiles/q"));
         fs::create_directories(path("home"));
         fs::create_symlink(path("dotfiles/q"), path("home/quelvane"));
       },
       "dotfiles/q/settings.ini", "[ErrorRecord]\nCODE=64\n"},
      {"relative links one after another", "home/quelvane/settings.ini",
       [&] {
         write("dotfiles/q.ini", kOld);
         fs::create_directories(path("home/quelvane"));
         fs::create_symlink("../../dotfiles/link.ini",
                            path("home/quelvane/settings.ini"));
         fs::create_symlink("q.ini", path("dotfiles/link.ini"));
       },
       "dotfiles/q.ini", kOld + "\n[ErrorRecord]\nCODE=64\n"},
      {"a path through ..", "home/x/../quelvane/settings.ini",
       [&] { fs::create_directories(path("home/x")); },
       "home/quelvane/settings.ini", "[ErrorRecord]\nCODE=64\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("home"));
    fs::remove_all(path("dotfiles"));
    c.prepare();
    userSettings(c.userFile)->writeErrorRecord({{"CODE", int32_t{64}}});
    EXPECT_EQ(read(c.written), c.text);
  }
}

// Run as root with a user's HOME (sudo keeps it), the program writes
// nothing where that user's links or folders lead it: the record is passed
// over.
TEST_F(SettingsFiles, RootWritesNothingThatAnotherUserControls) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give files to another user";
  const std::string kOld = "[Mine]\na=1\n";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string unchanged;  // the file that must keep kOld
  } cases[] = {
      {"another user's link at the file, to a file of root's",
       [&] {
         write("etc/passwd", kOld);
         fs::create_directories(path("home/quelvane"));
         fs::create_symlink(path("etc/passwd"),
                            path("home/quelvane/settings.ini"));
         giveAway("home/quelvane/settings.ini");
       },
       "etc/passwd"},
      {"a folder of another user's",
       [&] {
         write("home/quelvane/settings.ini", kOld);
         giveAway("home/quelvane/settings.ini");
         giveAway("home/quelvane");
       },
       "home/quelvane/settings.ini"},
      {"another user's link on the way to a folder of root's",
       [&] {
         write("etc/quelvane/settings.ini", kOld);
         fs::create_directories(path("home"));
         fs::create_symlink(path("etc/quelvane"), path("home/quelvane"));
         giveAway("home/quelvane");
       },
       "etc/quelvane/settings.ini"},
      {"root's own link into a folder of another user's",
       [&] {
         write("dotfiles/quelvane.ini", kOld);
         giveAway("dotfiles");
         fs::create_directories(path("home/quelvane"));
         fs::create_symlink(path("dotfiles/quelvane.ini"),
                            path("home/quelvane/settings.ini"));
       },
       "dotfiles/quelvane.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"home", "etc", "dotfiles"})
      fs::remove_all(path(folder));
    c.prepare();
    userSettings()->writeErrorRecord(kRecord);
    EXPECT_EQ(read(c.unchanged), kOld);
    const fs::path file(c.unchanged);
    EXPECT_EQ(namesIn(file.parent_path().string()),
              std::vector<std::string>{file.filename().string()});
  }
}

// Run as root with a user's HOME, the program makes no folder in that
// user's folders: one of root's, private to root, would lock the user out.
TEST_F(SettingsFiles, RootMakesNoFolderInAnotherUsersFolder) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to give a folder to another user";
  fs::create_directories(path("home"));
  giveAway("home");
  userSettings("home/.config/quelvane/settings.ini")->writeErrorRecord(kRecord);
  EXPECT_EQ(namesIn("home"), std::vector<std::string>{});
}

// A folder that its user may read but not write (root may write anything,
// so a root test run writes as the user nobody).
TEST_F(SettingsFiles, AFolderWithoutWritePermissionIsPassedOver) {
  const std::string kOld = "[Mine]\na=1\n";
  write("home/quelvane/settings.ini", kOld);
  fs::permissions(root_, fs::perms::all & ~fs::perms::others_write &
                             ~fs::perms::group_write);
  fs::permissions(path("home"), fs::perms::all & ~fs::perms::others_write &
                                    ~fs::perms::group_write);
  fs::permissions(path("home/quelvane"),
                  fs::perms::owner_read | fs::perms::owner_exec |
                      fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(path("home/quelvane/settings.ini"),
                  fs::perms::owner_read | fs::perms::owner_write |
                      fs::perms::group_read | fs::perms::others_read);
  // The folder and the file are the writer's own: only the permission
  // stops the write.
  if (geteuid() == 0) {
    giveAway("home/quelvane");
    giveAway("home/quelvane/settings.ini");
  }
  auto settings = userSettings();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    // Reading is allowed: the file is there to keep.
    if (settings->userText("Mine", "a") != "1") _exit(3);
    settings->writeErrorRecord(kRecord);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read("home/quelvane/settings.ini"), kOld);
  EXPECT_EQ(namesIn("home/quelvane"), std::vector<std::string>{"settings.ini"});
}

}  // namespace
}  // namespace quelvane
