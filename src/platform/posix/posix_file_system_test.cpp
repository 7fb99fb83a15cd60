#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/posix.h"

namespace quelvane {
namespace {

// Code page 932 bytes of the folder names used below.
constexpr char kTokyoCp932[] = "\x93\x8c\x8b\x9e";  // 東京
constexpr char kHyoCp932[] = "\x95\x5c";            // 表: trail byte "\"

// A fresh temporary folder, made the current directory for the test.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* saved = getcwd(nullptr, 0);
    ASSERT_NE(saved, nullptr);
    savedCwd_ = saved;
    free(saved);
    char pattern[] = "/tmp/quelvane-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
    std::filesystem::remove_all(root_);
  }

  // Makes a file (and its folders) under the temporary folder; `name` is in
  // the machine's own bytes.
  void makeFile(const std::string& name, const std::string& content = "") {
    std::filesystem::path path = root_ + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string contentOf(const std::string& name) {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool exists(const std::string& name) {
    struct stat status;
    return lstat((root_ + "/" + name).c_str(), &status) == 0;
  }

  // Opens `path` for input and reads it whole; the full path it resolved to
  // goes to `fullPath`.
  ::testing::AssertionResult readsAs(std::string_view path,
                                     const std::string& expected,
                                     std::string* fullPath = nullptr) {
    FileSystem::Opened opened = fs_->openForInput(path, FileShare::kReadWrite);
    if (opened.failure)
      return ::testing::AssertionFailure()
             << "open failed with " << opened.failure.number;
    std::string bytes(opened.size, '\0');
    FileSystem::Transfer read =
        fs_->readAt(opened.handle, 0, bytes.data(), bytes.size());
    fs_->close(opened.handle);
    if (fullPath) *fullPath = opened.fullPath;
    if (read.failure || read.bytes != bytes.size() || bytes != expected)
      return ::testing::AssertionFailure() << "read \"" << bytes << "\"";
    return ::testing::AssertionSuccess();
  }

  std::string savedCwd_;
  std::string root_;
  std::unique_ptr<FileSystem> fs_ = makePosixFileSystem();
};

TEST_F(PosixFileSystemTest, SeparatorsDotsAndRoot) {
  makeFile("a/b/c.txt", "xyz");
  std::string expected = root_ + "/a/b/c.txt";
  for (std::string_view path : {"a\\b\\c.txt", "a/b/c.txt", "a\\/b//c.txt",
                                ".\\a\\..\\a\\b\\.\\c.txt"}) {
    std::string fullPath;
    EXPECT_TRUE(readsAs(path, "xyz", &fullPath)) << path;
    EXPECT_EQ(fullPath, expected) << path;
  }
  // From the root, with either separator; ".." stops at the root.
  std::string backslashed = root_;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_TRUE(readsAs(backslashed + "\\a\\b\\c.txt", "xyz"));
  EXPECT_TRUE(readsAs("/../.." + root_ + "/a/b/c.txt", "xyz"));
  // Relative to the current directory at the moment of opening.
  ASSERT_EQ(chdir("a/b"), 0);
  std::string fullPath;
  EXPECT_TRUE(readsAs("c.txt", "xyz", &fullPath));
  EXPECT_EQ(fullPath, expected);
  EXPECT_TRUE(readsAs("..\\..\\a\\b\\c.txt", "xyz"));
}

TEST_F(PosixFileSystemTest, MissingAndRefusedInputs) {
  makeFile("a/c.txt", "1");
  ASSERT_EQ(mkdir("folder", 0777), 0);
  ASSERT_EQ(mkfifo("pipe", 0666), 0);   // opening it must not wait for a writer
  const std::string tooLong(300, 'n');  // past the longest name a folder holds
  struct Case {
    std::string_view path;
    uint16_t number;
    int systemCode;
  } cases[] = {
      {"missing.txt", 63, ENOENT},
      {"nowhere\\c.txt", 63, ENOENT},
      {"a\\c.txt\\x", 63, ENOTDIR},  // a file used as a folder
      {"folder", 75, EISDIR},
      {"\\", 75, EISDIR},
      {"pipe", 75, EACCES},
      {"C:\\work\\c.txt", 72, ENODEV},  // no drive letters here
      {"c:c.txt", 72, ENODEV},
      {std::string_view("a\\c.txt\0x", 9), 55, EINVAL},
      {tooLong, 55, ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    FileSystem::Opened opened =
        fs_->openForInput(c.path, FileShare::kReadWrite);
    EXPECT_EQ(opened.failure.number, c.number) << c.path;
    EXPECT_EQ(opened.failure.systemCode, c.systemCode) << c.path;
    EXPECT_EQ(opened.handle, FileSystem::Handle::kNone) << c.path;
  }
}

TEST_F(PosixFileSystemTest, NamesMatchIgnoringCaseWhenOneEntryDoes) {
  makeFile("GYOUSEI/Gyousei.Arc", "arc");
  makeFile("dup.txt", "lower");
  makeFile("DUP.TXT", "upper");
  std::string fullPath;
  EXPECT_TRUE(readsAs("gyousei\\GYOUSEI.ARC", "arc", &fullPath));
  EXPECT_EQ(fullPath, root_ + "/GYOUSEI/Gyousei.Arc");
  // An exact name wins; a variant that two entries match is none of them.
  EXPECT_TRUE(readsAs("dup.txt", "lower"));
  EXPECT_TRUE(readsAs("DUP.TXT", "upper"));
  EXPECT_EQ(fs_->openForInput("Dup.txt", FileShare::kReadWrite).failure.number,
            63);
  // Case folding is ASCII only: a full-width Ａ (0x82 0x60) is not ａ.
  makeFile("\xef\xbc\xa1.txt", "wide");  // Ａ.txt
  EXPECT_TRUE(readsAs("\x82\x60.TXT", "wide"));
  EXPECT_EQ(
      fs_->openForInput("\x82\x81.txt", FileShare::kReadWrite).failure.number,
      63);  // ａ
}

TEST_F(PosixFileSystemTest, JapaneseFolderNames) {
  makeFile("東京/a.txt", "utf-8 name");
  makeFile("表/b.txt", "trail byte 0x5C");
  makeFile(std::string(kTokyoCp932) + "2/c.txt", "shift jis name");
  makeFile("\x80raw/D.txt", "not code page 932");
  std::string fullPath;
  EXPECT_TRUE(
      readsAs(std::string(kTokyoCp932) + "\\a.txt", "utf-8 name", &fullPath));
  EXPECT_EQ(fullPath, root_ + "/東京/a.txt");
  // 0x95 0x5C is one character, not 0x95 and a separator.
  EXPECT_TRUE(readsAs(std::string(kHyoCp932) + "\\b.txt", "trail byte 0x5C"));
  EXPECT_TRUE(readsAs(std::string(kHyoCp932) + "/b.txt", "trail byte 0x5C"));
  // Data unpacked as it was keeps Shift JIS names on the disk.
  EXPECT_TRUE(readsAs(std::string(kTokyoCp932) + "2\\c.txt", "shift jis name"));
  EXPECT_TRUE(readsAs("\x80RAW\\d.txt", "not code page 932"));
}

TEST_F(PosixFileSystemTest, CreateNewNeverReplaces) {
  makeFile("out.mif", "old");
  makeFile("sub/Out.MID", "old");
  makeFile("two/x.txt");
  makeFile("two/X.TXT");
  ASSERT_EQ(symlink("nowhere", "link.mif"), 0);
  struct Case {
    std::string_view path;
    uint16_t number;
    int systemCode;
  } refused[] = {
      {"out.mif", 64, EEXIST},
      {"OUT.MIF", 64, EEXIST},  // a case variant is the same file
      {"sub\\out.mid", 64, EEXIST},
      {"link.mif", 64, EEXIST},  // a symbolic link is not followed
      {"nowhere\\new.mif", 63, ENOENT},
      {"out.mif\\new.mif", 63, ENOTDIR},
      {"sub\\", 75, EISDIR},
      {"sub\\..", 75, EISDIR},
      {"C:\\work\\out", 72, ENODEV},
      {"c:out", 72, ENODEV},
  };
  for (const Case& c : refused) {
    FileSystem::Opened opened = fs_->createNew(c.path, FileShare::kRead);
    EXPECT_EQ(opened.failure.number, c.number) << c.path;
    EXPECT_EQ(opened.failure.systemCode, c.systemCode) << c.path;
  }
  EXPECT_EQ(contentOf("out.mif"), "old");
  EXPECT_EQ(contentOf("sub/Out.MID"), "old");
  EXPECT_FALSE(exists("nowhere"));

  // Two case variants: neither is the name, so the exact one is created.
  FileSystem::Opened opened = fs_->createNew("two\\X.txt", FileShare::kRead);
  EXPECT_FALSE(opened.failure);
  EXPECT_EQ(opened.fullPath, root_ + "/two/X.txt");
  if (!opened.failure) fs_->close(opened.handle);
}

// Only a regular file of exactly the name goes; what a link points at, a
// folder and a case variant stay, and a name that is not there is no
// failure.
TEST_F(PosixFileSystemTest, RemoveRegularFileTakesOnlyThatFile) {
  makeFile("out.mif", "old");
  makeFile("sub/OUT.MID", "case variant");
  makeFile("dir.mif/inside", "kept");
  makeFile("target", "theirs");
  makeFile(std::string("\xe6\x9d\xb1\xe4\xba\xac") + "/old.mid", "old");
  ASSERT_EQ(symlink("target", "link.mif"), 0);
  ASSERT_EQ(symlink("sub", "via"), 0);
  makeFile("sub/through.mif", "old");
  struct Case {
    std::string_view path;
    const char* entry;  // the entry on the disk afterwards
    bool gone;
  } cases[] = {
      {"out.mif", "out.mif", true},
      {"link.mif", "link.mif", false},
      {"dir.mif", "dir.mif/inside", false},
      {"sub\\out.mid", "sub/OUT.MID", false},
      {"via\\through.mif", "sub/through.mif", true},  // a linked folder
      {"\x93\x8c\x8b\x9e\\old.mid", "\xe6\x9d\xb1\xe4\xba\xac/old.mid", true},
      {"missing.mif", "missing.mif", true},
      {"nowhere\\x.mif", "nowhere", true},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(fs_->removeRegularFile(c.path)) << c.path;
    EXPECT_EQ(exists(c.entry), !c.gone) << c.path;
  }
  EXPECT_EQ(contentOf("target"), "theirs");
  EXPECT_TRUE(exists("link.mif"));

  // A file that its folder does not let go of is a failure.
  if (geteuid() != 0) {
    makeFile("locked/out.mif", "old");
    ASSERT_EQ(chmod((root_ + "/locked").c_str(), 0555), 0);
    const SystemFailure failure = fs_->removeRegularFile("locked\\out.mif");
    EXPECT_EQ(failure.number, 75);
    EXPECT_EQ(failure.systemCode, EACCES);
    EXPECT_TRUE(exists("locked/out.mif"));
    ASSERT_EQ(chmod((root_ + "/locked").c_str(), 0755), 0);
  }
}

// What removing and creating a name would meet, told without changing
// anything: the failure is the one that removeRegularFile, or createNew
// after it, gives.
TEST_F(PosixFileSystemTest, ForeseeReplacementChangesNothing) {
  makeFile("out.mif", "old");
  makeFile("dir.mif/inside", "kept");
  makeFile("target", "theirs");
  ASSERT_EQ(symlink("target", "link.mif"), 0);
  makeFile("sub/OUT.MID", "case variant");
  makeFile("both.mif", "old");
  makeFile("BOTH.MIF", "case variant");
  struct Case {
    std::string_view path;
    bool removes;
    uint16_t number;
    int systemCode;
  } cases[] = {
      {"out.mif", true, 0, 0},
      {"missing.mif", false, 0, 0},
      {"link.mif", false, 64, EEXIST},
      {"dir.mif", false, 64, EEXIST},
      {"sub\\out.mid", false, 64, EEXIST},
      // The case variant takes the name once the exact one is gone.
      {"both.mif", true, 64, EEXIST},
      {"nowhere\\x.mif", false, 63, ENOENT},
      {"sub\\", false, 75, EISDIR},
  };
  const std::vector<std::string> before = {"out.mif",  "dir.mif/inside",
                                           "link.mif", "sub/OUT.MID",
                                           "both.mif", "BOTH.MIF"};
  for (const Case& c : cases) {
    const FileSystem::Replacement foreseen = fs_->foreseeReplacement(c.path);
    EXPECT_EQ(foreseen.removes, c.removes) << c.path;
    EXPECT_EQ(foreseen.failure.number, c.number) << c.path;
    EXPECT_EQ(foreseen.failure.systemCode, c.systemCode) << c.path;
  }
  for (const std::string& entry : before) EXPECT_TRUE(exists(entry)) << entry;
  EXPECT_FALSE(exists("missing.mif"));
  // As removing and then creating meets it.
  for (std::string_view path : {"both.mif", "dir.mif", "nowhere\\x.mif"}) {
    const SystemFailure foreseen = fs_->foreseeReplacement(path).failure;
    ASSERT_FALSE(fs_->removeRegularFile(path)) << path;
    const FileSystem::Opened made = fs_->createNew(path, FileShare::kRead);
    EXPECT_EQ(made.failure.number, foreseen.number) << path;
    EXPECT_EQ(made.failure.systemCode, foreseen.systemCode) << path;
  }
}

// The folder's and the file's permissions, as removal and creation meet
// them: as nobody when the tests run as root, else as the tests' user.
TEST_F(PosixFileSystemTest, ForeseeReplacementKnowsWhoMayRemove) {
  constexpr uid_t kOtherUser = 65534;
  const bool root = geteuid() == 0;
  makeFile("locked/out.mif", "old");
  makeFile("open/mine.mif", "old");
  makeFile("open/theirs.mif", "old");
  ASSERT_EQ(chmod((root_ + "/locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod((root_ + "/open").c_str(), 01777), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  if (root) {
    for (const char* mine : {"locked", "locked/out.mif", "open/mine.mif"})
      ASSERT_EQ(chown((root_ + "/" + mine).c_str(), kOtherUser, kOtherUser), 0);
  }
  struct Case {
    const char* path;
    bool removes;
    int systemCode;  // 0: none
    bool asAnotherUser;
  } cases[] = {
      {"locked\\out.mif", true, EACCES, false},
      {"locked\\new.mif", false, EACCES, false},
      {"open\\mine.mif", true, 0, false},
      // In a sticky folder, only one's own file goes.
      {"open\\theirs.mif", true, EPERM, true},
  };
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(answer[0]);
    if (root && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) _exit(2);
    std::string seen;
    for (const Case& c : cases) {
      const FileSystem::Replacement foreseen =
          makePosixFileSystem()->foreseeReplacement(c.path);
      seen += std::to_string(foreseen.removes) + " " +
              std::to_string(foreseen.failure.number) + " " +
              std::to_string(foreseen.failure.systemCode) + "\n";
    }
    _exit(writeFully(::write, answer[1], seen).error == 0 ? 0 : 3);
  }
  close(answer[1]);
  std::string seen;
  char buffer[256];
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<size_t>(n));
  close(answer[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::istringstream lines(seen);
  for (const Case& c : cases) {
    int removes = -1, number = -1, systemCode = -1;
    lines >> removes >> number >> systemCode;
    if (c.asAnotherUser && !root) continue;  // the tests' user owns them all
    EXPECT_EQ(removes, c.removes) << c.path;
    EXPECT_EQ(number, c.systemCode == 0 ? 0 : 75) << c.path;
    EXPECT_EQ(systemCode, c.systemCode) << c.path;
  }
  for (const char* entry :
       {"locked/out.mif", "open/mine.mif", "open/theirs.mif"})
    EXPECT_TRUE(exists(entry)) << entry;
  ASSERT_EQ(chmod((root_ + "/locked").c_str(), 0755), 0);
}

// An immutable file stays even for root; setting the flag needs root and a
// file system that has it.
TEST_F(PosixFileSystemTest, ForeseeReplacementKeepsAnImmutableFile) {
  makeFile("frozen.mif", "old");
  const int fd = ::open((root_ + "/frozen.mif").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
      (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
    close(fd);
    GTEST_SKIP() << "cannot make a file immutable here";
  }
  const FileSystem::Replacement foreseen =
      fs_->foreseeReplacement("frozen.mif");
  const SystemFailure removal = fs_->removeRegularFile("frozen.mif");
  flags &= ~FS_IMMUTABLE_FL;
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_TRUE(foreseen.removes);
  EXPECT_EQ(foreseen.failure.number, 75);
  EXPECT_EQ(foreseen.failure.systemCode, EPERM);
  EXPECT_EQ(removal.systemCode, EPERM);  // as the removal meets it
  EXPECT_TRUE(exists("frozen.mif"));
}

TEST_F(PosixFileSystemTest, CreateNewWritesRemoves) {
  makeFile("Folder/keep.txt");
  FileSystem::Opened opened = fs_->createNew(
      "folder\\" + std::string(kTokyoCp932) + ".mif", FileShare::kRead);
  ASSERT_FALSE(opened.failure) << opened.failure.number;
  EXPECT_EQ(opened.size, 0u);
  EXPECT_EQ(opened.fullPath, root_ + "/Folder/東京.mif");
  EXPECT_FALSE(fs_->write(opened.handle, "Version 300\r\n"));
  EXPECT_FALSE(fs_->write(opened.handle, ""));
  EXPECT_FALSE(fs_->write(opened.handle, "\x1a"));
  fs_->close(opened.handle);
  EXPECT_EQ(contentOf("Folder/東京.mif"), "Version 300\r\n\x1a");
  struct stat status;
  ASSERT_EQ(stat(opened.fullPath.c_str(), &status), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

  fs_->remove(opened.fullPath);
  EXPECT_FALSE(exists("Folder/東京.mif"));
  EXPECT_TRUE(exists("Folder/keep.txt"));

  // A name that is not code page 932 is created with its bytes as they are.
  opened = fs_->createNew("\xfdx.mid", FileShare::kRead);
  ASSERT_FALSE(opened.failure);
  fs_->close(opened.handle);
  EXPECT_TRUE(exists("\xfdx.mid"));
}

TEST_F(PosixFileSystemTest, ReadAtStopsOnlyAtTheEnd) {
  makeFile("data.txt", "0123456789");
  FileSystem::Opened opened =
      fs_->openForInput("data.txt", FileShare::kReadWrite);
  ASSERT_FALSE(opened.failure);
  EXPECT_EQ(opened.size, 10u);
  char buffer[16];
  FileSystem::Transfer read = fs_->readAt(opened.handle, 7, buffer, 16);
  EXPECT_FALSE(read.failure);
  EXPECT_EQ(std::string(buffer, read.bytes), "789");
  read = fs_->readAt(opened.handle, 12, buffer, 16);
  EXPECT_FALSE(read.failure);
  EXPECT_EQ(read.bytes, 0u);
  // Writing to a file opened for reading is the system's refusal (EBADF),
  // which has no condition of its own.
  SystemFailure refused = fs_->write(opened.handle, "x");
  EXPECT_EQ(refused.number, 27);
  EXPECT_EQ(refused.systemCode, EBADF);
  fs_->close(opened.handle);
}

TEST(PosixFileSystemWrite, FullDeviceIsDiskFull) {
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  SystemFailure failure =
      makePosixFileSystem()->write(handleOfDescriptor(fd), "bytes");
  close(fd);
  EXPECT_EQ(failure.number, 67);
  EXPECT_EQ(failure.systemCode, ENOSPC);
}

TEST(MapSystemError, OneTableBothDirections) {
  struct Case {
    int code;
    uint16_t onRead, onWrite;
  } cases[] = {
      {ENOENT, 63, 63}, {ENOTDIR, 63, 63},
      {EEXIST, 64, 64}, {EACCES, 75, 75},
      {EPERM, 75, 75},  {EISDIR, 75, 75},
      {EROFS, 73, 73},  {ENOSPC, 67, 67},
      {EDQUOT, 67, 67}, {EFBIG, 67, 67},
      {EMFILE, 66, 66}, {ENFILE, 66, 66},
      {ENOMEM, 7, 7},   {ENAMETOOLONG, 55, 55},
      {EIO, 54, 67},    {EINVAL, 5, 5},
      {EBADF, 27, 27},  {ENODEV, 27, 27},
      {EAGAIN, 27, 27}, {0, 27, 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapSystemError(c.code, IoDirection::kRead), c.onRead)
        << strerror(c.code);
    EXPECT_EQ(mapSystemError(c.code, IoDirection::kWrite), c.onWrite)
        << strerror(c.code);
  }
}

// A system call that plays back a script of results: a positive number is
// how many bytes it takes at most, a negative one fails with that errno.
class FakeCall {
 public:
  explicit FakeCall(std::vector<int> script, std::string file = "")
      : script_(std::move(script)), file_(std::move(file)) {}

  ssize_t write(int, const void* bytes, size_t size) {
    int step = nextStep();
    if (step < 0) return fail(step);
    size_t taken = std::min(size, static_cast<size_t>(step));
    written.append(static_cast<const char*>(bytes), taken);
    return static_cast<ssize_t>(taken);
  }
  ssize_t pread(int, void* buffer, size_t size, off_t offset) {
    int step = nextStep();
    if (step < 0) return fail(step);
    size_t at = std::min(static_cast<size_t>(offset), file_.size());
    size_t taken =
        std::min({size, static_cast<size_t>(step), file_.size() - at});
    std::memcpy(buffer, file_.data() + at, taken);
    return static_cast<ssize_t>(taken);
  }

  std::string written;
  int calls = 0;

 private:
  int nextStep() {
    ++calls;
    return calls <= static_cast<int>(script_.size()) ? script_[calls - 1]
                                                     : 1 << 20;
  }
  static ssize_t fail(int step) {
    errno = -step;
    return -1;
  }
  std::vector<int> script_;
  std::string file_;
};

auto writeOf(FakeCall& call) {
  return [&call](int fd, const void* bytes, size_t size) {
    return call.write(fd, bytes, size);
  };
}
auto preadOf(FakeCall& call) {
  return [&call](int fd, void* buffer, size_t size, off_t offset) {
    return call.pread(fd, buffer, size, offset);
  };
}

TEST(WriteFully, ContinuesShortWritesAndRepeatsInterrupted) {
  FakeCall call({3, -EINTR, 1, -EINTR, -EINTR, 4});
  IoResult result = writeFully(writeOf(call), 5, "0123456789ab");
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.bytes, 12u);
  EXPECT_EQ(call.written, "0123456789ab");
  EXPECT_EQ(call.calls, 7);  // the last call takes the remaining four
}

TEST(WriteFully, FailuresStopWithWhatWasWritten) {
  FakeCall failing({4, -EIO});
  IoResult result = writeFully(writeOf(failing), 5, "0123456789");
  EXPECT_EQ(result.error, EIO);
  EXPECT_EQ(result.bytes, 4u);
  EXPECT_EQ(failing.written, "0123");
  EXPECT_EQ(mapSystemError(result.error, IoDirection::kWrite), 67);

  FakeCall stuck({2, 0});  // takes nothing: no room left
  result = writeFully(writeOf(stuck), 5, "0123");
  EXPECT_EQ(result.error, ENOSPC);
  EXPECT_EQ(result.bytes, 2u);

  // The first call alone failing, taking nothing, or interrupted.
  FakeCall first({-EIO});
  result = writeFully(writeOf(first), 5, "0123");
  EXPECT_EQ(result.error, EIO);
  EXPECT_EQ(result.bytes, 0u);
  FakeCall full({0});
  result = writeFully(writeOf(full), 5, "0123");
  EXPECT_EQ(result.error, ENOSPC);
  EXPECT_EQ(result.bytes, 0u);
  FakeCall interrupted({-EINTR, 4});
  result = writeFully(writeOf(interrupted), 5, "0123");
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.bytes, 4u);
  EXPECT_EQ(interrupted.written, "0123");
  EXPECT_EQ(interrupted.calls, 2);

  FakeCall none({-EIO});
  result = writeFully(writeOf(none), 5, "");
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(none.calls, 0);  // nothing to write, no call
}

TEST(ReadFullyAt, FillsTheBufferUntilTheEnd) {
  FakeCall call({-EINTR, 3, 2, -EINTR, 100}, "abcdefghijklmnop");
  char buffer[8];
  IoResult result = readFullyAt(preadOf(call), 5, 4, buffer, sizeof buffer);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(std::string(buffer, result.bytes), "efghijkl");

  FakeCall nearEnd({2, 2, 2}, "abcdefghij");
  result = readFullyAt(preadOf(nearEnd), 5, 5, buffer, sizeof buffer);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(std::string(buffer, result.bytes), "fghij");
  EXPECT_EQ(nearEnd.calls, 4);  // the last one finds the end

  FakeCall failing({3, -EIO}, "abcdefghij");
  result = readFullyAt(preadOf(failing), 5, 0, buffer, sizeof buffer);
  EXPECT_EQ(result.error, EIO);
  EXPECT_EQ(result.bytes, 3u);
  EXPECT_EQ(mapSystemError(result.error, IoDirection::kRead), 54);
}

}  // namespace
}  // namespace quelvane
