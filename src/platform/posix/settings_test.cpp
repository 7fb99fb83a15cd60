#include "platform/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/posix/console_signals.h"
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
       {"/home/u", "", "", ""},
       "/home/u/.config/quelvane/settings.ini",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"config home wins over home",
       {"/home/u", "/cfg/", "", ""},
       "/cfg/quelvane/settings.ini",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"a relative config home is ignored",
       {"/home/u", "cfg", "", ""},
       "/home/u/.config/quelvane/settings.ini",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"a relative home is ignored",
       {"home/u", "", "", ""},
       "",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"config dirs in their order, relative and empty ones dropped",
       {"", "", "/b:rel::/a/:/etc", ""},
       "",
       {"/b", "/a", "/etc", "/usr/local/etc"}},
      {"config dirs all relative",
       {"", "", "x:y", ""},
       "",
       {"/usr/local/etc", "/etc"}},
      {"beside the program, after the config dirs",
       {"", "", "/b", "/opt/q/bin/quelvane"},
       "",
       {"/b", "/opt/q/etc", "/usr/local/etc", "/etc"}},
      {"beside the program in a prefix named already",
       {"", "", "", "/usr/local/bin/quelvane"},
       "",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
      {"a program in the root's folder",
       {"", "", "", "/quelvane"},
       "",
       {"/etc/xdg", "/etc", "/usr/local/etc"}},
      {"a program of a relative path is not placed",
       {"", "", "", "bin/quelvane"},
       "",
       {"/etc/xdg", "/usr/local/etc", "/etc"}},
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
      const std::string& file = "home/quelvane/settings.ini",
      std::chrono::milliseconds lockWait = kRecordLockWait) const {
    SettingsPlaces places;
    places.userFile = path(file);
    return makeFileSettings(places, lockWait);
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
                             ":" + path("c") + ":" + path("d"),
                         ""},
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

// Per-machine settings count only from a file that no one but root and the
// effective user can have written, wherever XDG_CONFIG_DIRS leads; one that
// does not count is passed over for the next.
TEST_F(SettingsFiles, AMachineFileCountsOnlyWhenNoOtherUserCanHaveWrittenIt) {
  const auto mode = [&](const std::string& name, mode_t bits) {
    ASSERT_EQ(chmod(path(name).c_str(), bits), 0) << name;
  };
  const std::string first = "first/quelvane/settings.ini";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* folder;  // the value found
    bool needsRoot = false;
  } cases[] = {
      {"files and folders of the user's own", [] {}, "/first"},
      {"a sticky folder writable by all on the way",
       [&] { mode("first", 01777); }, "/first"},
      {"a folder writable by its group on the way",
       [&] { mode("first/quelvane", 0775); }, "/second"},
      {"a folder writable by others on the way", [&] { mode("first", 0757); },
       "/second"},
      {"a file writable by its group", [&] { mode(first, 0664); }, "/second"},
      {"a file of another user's", [&] { giveAway(first); }, "/second", true},
      {"a folder of another user's on the way", [&] { giveAway("first"); },
       "/second", true},
      {"another user's link at the file",
       [&] {
         write("elsewhere.ini", "[MessageLibrary]\nFolder=/first\n");
         fs::remove(path(first));
         fs::create_symlink(path("elsewhere.ini"), path(first));
         giveAway(first);
       },
       "/second", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;  // cannot be made
    for (const char* folder : {"first", "second"}) {
      fs::remove_all(path(folder));
      write(std::string(folder) + "/quelvane/settings.ini",
            "[MessageLibrary]\nFolder=/" + std::string(folder) + "\n");
      mode(folder, 0755);
      mode(std::string(folder) + "/quelvane", 0755);
      mode(std::string(folder) + "/quelvane/settings.ini", 0644);
    }
    c.prepare();
    auto settings = makeFileSettings(settingsPlacesFor(
        {"", "", path("first") + ":" + path("second"), ""}, {}));
    EXPECT_EQ(settings->machineText("MessageLibrary", "Folder"), c.folder);
  }
}

// Waits for `child` at most `limit`: its wait status, or -1 when it was
// still running (it is killed then).
int waitAtMost(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

// Records written by several processes at once all arrive: each process
// writes values of its own names, and after every trial the file holds
// every process's values.
TEST_F(SettingsFiles, RecordsWrittenAtOnceAllArrive) {
  constexpr int kTrials = 40;
  constexpr int kWriters = 4;
  const std::string file = "home/quelvane/settings.ini";
  int lostTrials = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    fs::remove_all(path("home"));
    write(file, "[Mine]\na=1\n");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(go[1]);
        // Flags of the test process's own signals are not this writer's.
        console_signals::take(~0u);
        auto settings = userSettings(file, std::chrono::seconds(30));
        char byte;
        if (::read(go[0], &byte, 1) != 0) _exit(2);  // all start together
        const std::string id = std::to_string(writer);
        settings->writeErrorRecord({{"W" + id + "A", int32_t{trial}},
                                    {"W" + id + "B", int32_t{trial}}});
        _exit(0);
      }
      writers.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : writers) {
      const int status = waitAtMost(child, std::chrono::seconds(60));
      ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto settings = userSettings(file);
    bool lost = settings->userText("Mine", "a") != "1";
    for (int writer = 0; writer < kWriters; ++writer)
      for (const char* half : {"A", "B"})
        lost = lost || settings->userText("ErrorRecord",
                                          "W" + std::to_string(writer) +
                                              half) != std::to_string(trial);
    lostTrials += lost ? 1 : 0;
    ASSERT_EQ(namesIn("home/quelvane"),
              std::vector<std::string>{"settings.ini"});
  }
  EXPECT_EQ(lostTrials, 0) << "of " << kTrials << " trials";
}

// While another holds the lock the record waits, and is passed over when
// the wait runs out or a signal that ends the run is pending; it is written
// when the lock is let go in time.
TEST_F(SettingsFiles, TheLockWaitEndsAtItsLimitOrASignal) {
  const std::string kOld = "[Mine]\na=1\n";
  const std::string file = "home/quelvane/settings.ini";
  struct Case {
    const char* name;
    std::chrono::milliseconds wait;
    bool raiseBefore;   // a signal pending when the record begins
    bool signalDuring;  // a signal sent while the record waits
    bool letGo;         // the lock let go while the record waits
    bool written;
  } cases[] = {
      {"the wait runs out", std::chrono::milliseconds(50), false, false, false,
       false},
      {"a signal pending before", std::chrono::minutes(10), true, false, false,
       false},
      {"a signal while it waits", std::chrono::minutes(10), false, true, false,
       false},
      {"the lock let go in time", std::chrono::minutes(10), false, false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("home"));
    write(file, kOld);
    const int held = open(path(file + ".lock").c_str(),
                          O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(held);  // the lock stays with the test's own descriptor
      console_signals::install();
      console_signals::take(~0u);
      if (c.raiseBefore) raise(SIGTERM);
      // From here a SIGTERM sets the flag.
      if (::write(ready[1], "r", 1) != 1) _exit(2);
      userSettings(file, c.wait)->writeErrorRecord({{"CODE", int32_t{64}}});
      _exit(console_signals::take(console_signals::kTerminate) != 0 ? 10 : 0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    close(ready[0]);
    if (c.signalDuring || c.letGo) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (c.signalDuring) kill(child, SIGTERM);
      if (c.letGo) close(held);
    }
    const int status = waitAtMost(child, std::chrono::seconds(30));
    ASSERT_NE(status, -1) << "the record still waited";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.raiseBefore || c.signalDuring ? 10 : 0);
    if (!c.letGo) close(held);
    EXPECT_EQ(read(file),
              c.written ? kOld + "\n[ErrorRecord]\nCODE=64\n" : kOld);
  }
}

// A write that was killed leaves its new file, or the lock file: the next
// record takes the same names and leaves neither behind, and what a
// leftover leads to is not written.
TEST_F(SettingsFiles, LeftoversOfAKilledWriteAreReplaced) {
  const std::string kOld = "[Mine]\na=1\n";
  const std::string folder = "home/quelvane";
  const std::string file = folder + "/settings.ini";
  struct Case {
    const char* name;
    std::function<void()> prepare;
  } cases[] = {
      {"a half-written new file",
       [&] { write(file + ".new", "[Mine]\na=1\n[Err"); }},
      {"a new file that is a link",
       [&] { fs::create_symlink(path("elsewhere"), path(file + ".new")); }},
      {"a new file that is a hard link",
       [&] { fs::create_hard_link(path("elsewhere"), path(file + ".new")); }},
      {"a lock file", [&] { write(file + ".lock", ""); }},
      {"both",
       [&] {
         write(file + ".new", "x");
         write(file + ".lock", "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("home"));
    write(file, kOld);
    write("elsewhere", kOld);
    c.prepare();
    userSettings()->writeErrorRecord({{"CODE", int32_t{64}}});
    EXPECT_EQ(read(file), kOld + "\n[ErrorRecord]\nCODE=64\n");
    EXPECT_EQ(read("elsewhere"), kOld);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"settings.ini"});
  }
}

// The size cap counts the file without its error record: a file near the
// cap keeps getting its record, and so does one whose record has grown
// past the cap; only a file with more than the cap besides it, or one too
// large to read, is left alone.
TEST_F(SettingsFiles, TheSizeCapLeavesOutTheRecord) {
  const std::string file = "home/quelvane/settings.ini";
  constexpr size_t kCap = size_t{1} << 20;
  // A section of `bytes` bytes in all, its lines of 64 bytes.
  const auto section = [](const std::string& name, size_t bytes) {
    std::string text = "[" + name + "]\n";
    for (size_t n = 0; text.size() + 64 <= bytes; ++n) {
      std::string line = "k" + std::to_string(n) + "=";
      text += line + std::string(63 - line.size(), 'v') + "\n";
    }
    text += std::string(bytes - text.size() - 1, ';') + "\n";
    return text;
  };
  std::string duplicates = "[ErrorRecord]\n";
  for (int n = 0; n < 149000; ++n) duplicates += "CODE=1\n";
  struct Case {
    const char* name;
    std::string before;
    bool written;
  } cases[] = {
      {"just under the cap", section("Big", kCap - 16), true},
      {"just under the cap, with a record",
       section("Big", kCap - 16) + "[ErrorRecord]\nCODE=1\n", true},
      {"a record of a megabyte of duplicates",
       section("Big", kCap - 16) + duplicates, true},
      {"over the cap besides the record", section("Big", kCap + 1), false},
      {"too large to read",
       section("Big", 100) + duplicates + duplicates + duplicates + duplicates +
           duplicates + duplicates + duplicates + duplicates + duplicates +
           duplicates + duplicates + duplicates + duplicates + duplicates +
           duplicates + duplicates + duplicates,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("home"));
    write(file, c.before);
    // Two records: the first takes the file past the cap when nothing
    // but the record is left out.
    for (int32_t code : {63, 64}) {
      userSettings()->writeErrorRecord(
          {{"CODE", code}, {"TIME", std::string(40, '0')}});
      const std::string after = read(file);
      if (c.written) {
        EXPECT_EQ(after.substr(0, kCap - 16), c.before.substr(0, kCap - 16));
        EXPECT_TRUE(
            after.ends_with("[ErrorRecord]\nCODE=" + std::to_string(code) +
                            "\nTIME=" + std::string(40, '0') + "\n"))
            << after.substr(after.size() - 80);
      } else {
        EXPECT_EQ(after, c.before);
      }
    }
  }
}

}  // namespace
}  // namespace quelvane
