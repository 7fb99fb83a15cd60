/*
 * Checks isTrustedFile() against real files, folders and links in a scratch folder. The fixture's
 * helpers make entries with fixed modes, then change a mode or hand an entry to another user. The
 * first test goes through a table of cases, preparing each and comparing the answer; cases that
 * change an owner run only as root. The second forks a child that becomes the other user, so the
 * walk runs under a different effective user.
 */
#include "platform/posix/trusted_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "program_runner.h"

namespace quelvane {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// A user other than the one who runs the tests (nobody): a root test run
// gives files to it.
constexpr uid_t kOtherUser = 65534;

class TrustedPath : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const {
    return (root_ / name).string();
  }
  // A file of mode 0644 in folders of mode 0755.
  void file(const std::string& name) const {
    const fs::path at = root_ / name;
    fs::create_directories(at.parent_path());
    // The modes are set outright because those from create_directories() depend on the umask. For
    // "a/b/f" this takes a/b, then a, and stops at root_; for "f" there is nothing to do.
    for (fs::path folder = at.parent_path(); folder != root_;
         folder = folder.parent_path())
      chmod(folder.c_str(), 0755);
    std::ofstream(at) << "x";
    chmod(at.c_str(), 0644);
  }
  // Call it after file(), which puts the folders on its way back to 0755 and the file to 0644.
  void mode(const std::string& name, mode_t bits) const {
    ASSERT_EQ(chmod(path(name).c_str(), bits), 0) << name;
  }
  void giveAway(const std::string& name) const {
    // lchown() changes a link itself and leaves the owner of its target alone.
    ASSERT_EQ(lchown(path(name).c_str(), kOtherUser, kOtherUser), 0) << name;
  }
  void link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, path(name));
  }

  // In the temporary folder, which is sticky: the folder made here is the
  // tests' own.
  ScratchFolder scratch_;
  const fs::path& root_ = scratch_.path();
};

TEST_F(TrustedPath, EveryEntryOnTheWayCounts) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string file;  // under the test's folder; absolute when it begins "/"
    bool trusted;
    bool needsRoot = false;  // gives entries to another user
  } cases[] = {
      {"a file of the user's own", [&] { file("a/b/f"); }, "a/b/f", true},
      {"the temporary folder is sticky", [&] { file("f"); }, "f", true},
      {"a sticky folder writable by all",
       [&] {
         file("a/f");
         mode("a", 01777);
       },
       "a/f", true},
      {"a folder writable by its group",
       [&] {
         file("a/b/f");
         mode("a", 0775);
       },
       "a/b/f", false},
      {"a folder writable by others",
       [&] {
         file("a/b/f");
         mode("a/b", 0757);
       },
       "a/b/f", false},
      {"a sticky folder writable by its group only",
       [&] {
         file("a/f");
         mode("a", 01770);
       },
       "a/f", true},
      {"a file writable by its group",
       [&] {
         file("a/f");
         mode("a/f", 0664);
       },
       "a/f", false},
      {"a sticky bit on a file writable by others",
       [&] {
         file("a/f");
         // Others may write (the last 6), and the sticky bit excuses that for folders only.
         mode("a/f", 01646);
       },
       "a/f", false},
      {"a folder the user cannot read is still looked at",
       [&] {
         file("a/f");
         // Write and search without read: opening an entry by name with O_PATH needs only search
         // permission on its folder.
         mode("a", 0300);
       },
       "a/f", true},
      {"a link of the user's own to a safe file",
       [&] {
         file("a/f");
         link("a/f", "l");
       },
       "l", true},
      {"links through .. to a safe file",
       [&] {
         file("a/f");
         file("b/x");
         // From b, "l" gives up/f and "up" gives ../a, so the names still to walk become "..",
         // "a", "f"; ".." is opened inside b and leads back to the test's folder.
         link("../a", "b/up");
         link("up/f", "b/l");
       },
       "b/l", true},
      {"a link leading into a group-writable folder",
       [&] {
         file("a/f");
         mode("a", 0775);
         link("a/f", "l");
       },
       "l", false},
      {"a link leading nowhere", [&] { link("gone", "l"); }, "l", false},
      {"a link to itself", [&] { link("l", "l"); }, "l", false},
      {"a missing file", [] {}, "missing", false},
      {"a folder", [&] { file("a/f"); }, "a", false},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path("p").c_str(), 0600), 0); }, "p",
       false},
      {"a relative path", [&] { file("f"); }, "relative/f", false},
      {"a file of root's", [] {}, "/etc/passwd", true},
      {"a file of another user's",
       [&] {
         file("a/f");
         giveAway("a/f");
       },
       "a/f", false, true},
      {"a folder of another user's on the way",
       [&] {
         file("a/b/f");
         giveAway("a");
       },
       "a/b/f", false, true},
      {"another user's link to a safe file",
       [&] {
         file("a/f");
         link("a/f", "l");
         giveAway("l");
       },
       "l", false, true},
      {"a sticky folder of another user's",
       [&] {
         file("a/f");
         mode("a", 01777);
         // Sticky excuses the write bits, not the owner: 65534 is neither 0 nor root's effective
         // user.
         giveAway("a");
       },
       "a/f", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;  // cannot be made
    for (const auto& entry : fs::directory_iterator(root_))
      fs::remove_all(entry.path());
    // A failed ASSERT in here leaves only its own helper or lambda, so the check below still runs.
    c.prepare();
    const std::string at = c.file[0] == '/' ? c.file : path(c.file);
    EXPECT_EQ(isTrustedFile(at), c.trusted) << at;
  }
}

// The effective user is the one whose own files count besides root's: run
// as the user nobody, nobody's file is trusted, and root's too, where for
// root nobody's is not.
TEST_F(TrustedPath, TheEffectiveUsersOwnFilesCount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to become another user";
  file("mine/f");
  giveAway("mine");
  giveAway("mine/f");
  file("roots/f");
  // The child needs search permission here once it is no longer root.
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  EXPECT_FALSE(isTrustedFile(path("mine/f")));
  // A child changes identity because root cannot take setuid() back, and the test process must
  // stay root.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: after setuid() the child may no longer change it. Exit code 2 means
    // the switch failed, 3 that a file was refused.
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(2);
    _exit(isTrustedFile(path("mine/f")) && isTrustedFile(path("roots/f")) ? 0
                                                                          : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quelvane
