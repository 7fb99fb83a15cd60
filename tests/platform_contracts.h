// The contracts of the file system and of the settings store, written once
// for every system: a system's tests include this header and instantiate
// the suites with a maker of its own implementation,
//
//   INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract,
//                            ::testing::Values(FileSystemMaker{...}));
//
// so that a difference between the systems is a test failure.  Only names
// that every system takes alike are used (ASCII, apart from the code page
// 932 name that is created and then found again), in a fresh folder that is
// the working folder for the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "values/values.h"

namespace quelvane::contract {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The file system

// What a system's tests give a suite: a name and a maker of the thing.
template <typename Made>
struct Maker {
  const char* name;
  std::function<std::unique_ptr<Made>()> make;
};
template <typename Made>
std::ostream& operator<<(std::ostream& out, const Maker<Made>& maker) {
  return out << maker.name;
}

using FileSystemMaker = Maker<FileSystem>;

class FileSystemContract : public ::testing::TestWithParam<FileSystemMaker> {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    // A parameterised test's name holds "/": not in a folder's name.
    std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    root_ =
        fs::temp_directory_path() / ("quelvane-contract-" + name + "-" +
                                     std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directories(root_)) << root_;
    fs::current_path(root_);
    files_ = GetParam().make();
  }
  void TearDown() override {
    files_.reset();
    fs::current_path(saved_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void makeFile(const std::string& name, const std::string& content) {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string contentOf(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The whole of `path` read through the file system in reads of `chunk`
  // bytes; the failure's number when it cannot be opened.
  std::string readWhole(const std::string& path, size_t chunk = 5) {
    FileSystem::Opened opened =
        files_->openForInput(path, FileShare::kReadWrite);
    if (opened.failure)
      return "failed " + std::to_string(opened.failure.number);
    std::string bytes;
    std::vector<char> buffer(chunk);
    for (uint64_t at = 0;; at += chunk) {
      FileSystem::Transfer read =
          files_->readAt(opened.handle, at, buffer.data(), chunk);
      EXPECT_FALSE(read.failure) << path;
      bytes.append(buffer.data(), read.bytes);
      if (read.bytes < chunk) break;
    }
    EXPECT_EQ(opened.size, bytes.size()) << path;
    files_->close(opened.handle);
    return bytes;
  }

  fs::path saved_, root_;
  std::unique_ptr<FileSystem> files_;
};

TEST_P(FileSystemContract, ReadsAFileAtAnyOffset) {
  makeFile("data.txt", "0123456789abcdef");
  EXPECT_EQ(readWhole("data.txt", 1), "0123456789abcdef");
  EXPECT_EQ(readWhole("data.txt", 16), "0123456789abcdef");
  EXPECT_EQ(readWhole("data.txt", 7), "0123456789abcdef");
  FileSystem::Opened opened =
      files_->openForInput("data.txt", FileShare::kReadWrite);
  ASSERT_FALSE(opened.failure);
  char buffer[8];
  struct Case {
    uint64_t offset;
    std::string expected;  // fewer bytes only at the end of the file
  } cases[] = {{12, "cdef"}, {16, ""}, {1000, ""}, {3, "3456789a"}};
  for (const Case& c : cases) {
    FileSystem::Transfer read =
        files_->readAt(opened.handle, c.offset, buffer, sizeof buffer);
    EXPECT_FALSE(read.failure) << c.offset;
    EXPECT_EQ(std::string(buffer, read.bytes), c.expected) << c.offset;
  }
  // The same file open twice at once, as two input channels may have it.
  EXPECT_EQ(readWhole("data.txt"), "0123456789abcdef");
  files_->close(opened.handle);
  makeFile("empty", "");
  EXPECT_EQ(readWhole("empty"), "");
}

TEST_P(FileSystemContract, FindsPathsByEitherSeparatorAndIgnoringCase) {
  makeFile("Sub/Inner/Data.TXT", "inner");
  for (const char* path :
       {"Sub/Inner/Data.TXT", "Sub\\Inner\\Data.TXT", "sub\\inner/data.txt",
        "SUB/INNER/DATA.TXT", "./Sub/Inner/../Inner/Data.TXT"})
    EXPECT_EQ(readWhole(path), "inner") << path;
}

TEST_P(FileSystemContract, RefusesWhatCannotBeOpened) {
  makeFile("folder/file.txt", "x");
  struct Case {
    const char* path;
    uint16_t number;
  } cases[] = {
      {"missing.txt", error::kFileNotFound},
      {"nowhere/file.txt", error::kFileNotFound},  // a folder on the way
      {"folder/file.txt/more", error::kFileNotFound},
      {"folder", error::kAccessDenied},  // a folder is no file to read
  };
  for (const Case& c : cases) {
    FileSystem::Opened opened =
        files_->openForInput(c.path, FileShare::kReadWrite);
    EXPECT_EQ(opened.failure.number, c.number) << c.path;
    EXPECT_NE(opened.failure.systemCode, 0) << c.path;
    EXPECT_EQ(opened.handle, FileSystem::Handle::kNone) << c.path;
  }
  // No name holds a NUL byte.
  EXPECT_EQ(
      files_->openForInput(std::string_view("a\0b", 3), FileShare::kReadWrite)
          .failure.number,
      error::kBadFileName);
  EXPECT_EQ(files_->createNew(std::string_view("a\0b", 3), FileShare::kRead)
                .failure.number,
            error::kBadFileName);
}

TEST_P(FileSystemContract, CreatesNewFilesOnlyAndWritesEveryPiece) {
  FileSystem::Opened opened = files_->createNew("out.mif", FileShare::kRead);
  ASSERT_FALSE(opened.failure) << opened.failure.number;
  EXPECT_EQ(opened.size, 0u);
  for (std::string_view piece : {"Version 300\r\n", "", "  12.5", "\x1a"})
    EXPECT_FALSE(files_->write(opened.handle, piece));
  files_->close(opened.handle);
  EXPECT_EQ(contentOf("out.mif"), "Version 300\r\n  12.5\x1a");

  // Never over an existing file, in any case of its name; never a folder.
  makeFile("old.mid", "old");
  fs::create_directories(root_ / "dir");
  for (const char* path : {"old.mid", "OLD.MID", "out.mif", "dir"})
    EXPECT_TRUE(files_->createNew(path, FileShare::kRead).failure) << path;
  EXPECT_EQ(files_->createNew("old.mid", FileShare::kRead).failure.number,
            error::kFileExists);
  EXPECT_EQ(contentOf("old.mid"), "old");
  EXPECT_EQ(
      files_->createNew("nowhere/new.mif", FileShare::kRead).failure.number,
      error::kFileNotFound);
}

// Told beforehand what replacing a name would meet, nothing changes; a
// name that stays is refused as createNew refuses it.
TEST_P(FileSystemContract, ForeseesReplacementWithoutChangingAnything) {
  makeFile("old.mid", "old");
  fs::create_directories(root_ / "dir");
  FileSystem::Replacement foreseen = files_->foreseeReplacement("old.mid");
  EXPECT_TRUE(foreseen.removes);
  EXPECT_FALSE(foreseen.failure) << foreseen.failure.number;
  EXPECT_EQ(contentOf("old.mid"), "old");
  foreseen = files_->foreseeReplacement("new.mif");
  EXPECT_FALSE(foreseen.removes);
  EXPECT_FALSE(foreseen.failure) << foreseen.failure.number;
  EXPECT_FALSE(fs::exists(root_ / "new.mif"));
  for (const char* path : {"dir", "nowhere/new.mif"}) {
    foreseen = files_->foreseeReplacement(path);
    EXPECT_FALSE(foreseen.removes) << path;
    EXPECT_TRUE(foreseen.failure) << path;
    EXPECT_EQ(foreseen.failure.number,
              files_->createNew(path, FileShare::kRead).failure.number)
        << path;
  }
  EXPECT_TRUE(fs::is_directory(root_ / "dir"));
  // Then removed, and made new.
  EXPECT_FALSE(files_->removeRegularFile("old.mid"));
  FileSystem::Opened made = files_->createNew("old.mid", FileShare::kRead);
  ASSERT_FALSE(made.failure) << made.failure.number;
  files_->close(made.handle);
  EXPECT_EQ(contentOf("old.mid"), "");
}

// A piece taken back: the file is cut back to where it began, and the
// next write goes there.
TEST_P(FileSystemContract, TruncateTakesBackTheEnd) {
  FileSystem::Opened opened = files_->createNew("out.mif", FileShare::kRead);
  ASSERT_FALSE(opened.failure) << opened.failure.number;
  for (std::string_view piece : {"Pline 2\r\n", "  12.5", "  -3.25\r\n"})
    EXPECT_FALSE(files_->write(opened.handle, piece));
  EXPECT_FALSE(files_->truncate(opened.handle, 15));
  EXPECT_FALSE(files_->write(opened.handle, "\x1a"));
  files_->close(opened.handle);
  EXPECT_EQ(contentOf("out.mif"), "Pline 2\r\n  12.5\x1a");
}

TEST_P(FileSystemContract, RemovesWhatItCreated) {
  fs::create_directories(root_ / "sub");
  FileSystem::Opened created =
      files_->createNew("sub\\gone.mif", FileShare::kRead);
  ASSERT_FALSE(created.failure);
  EXPECT_FALSE(files_->write(created.handle, "partial"));
  files_->close(created.handle);
  ASSERT_TRUE(fs::exists(root_ / "sub" / "gone.mif"));
  files_->remove(created.fullPath);
  EXPECT_FALSE(fs::exists(root_ / "sub" / "gone.mif"));
}

// Code page 932 names, one with a trail byte that is "\": what is created
// under a name is found again under it, and a trail byte separates nothing.
TEST_P(FileSystemContract, KeepsCodePage932Names) {
  for (const std::string name : {"\x95\x5c.mif", "\x93\x8c\x8b\x9e.mid"}) {
    FileSystem::Opened made = files_->createNew(name, FileShare::kRead);
    ASSERT_FALSE(made.failure) << made.failure.number;
    EXPECT_FALSE(files_->write(made.handle, name));
    files_->close(made.handle);
    EXPECT_EQ(readWhole(name), name);
    EXPECT_EQ(files_->createNew(name, FileShare::kRead).failure.number,
              error::kFileExists);
  }
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // no folder made of a lead byte
}

// ---------------------------------------------------------------------------
// The settings store

// A store of a system's settings in a place of its own, fresh and empty,
// that the test can also look into from outside, as an installer and a
// user would.
class SettingsPlace {
 public:
  virtual ~SettingsPlace() = default;
  // The store over this place, as the program would open it.
  virtual std::unique_ptr<Settings> open() = 0;
  // Sets a text of the per-machine and the per-user settings.
  virtual void setMachineText(const std::string& section,
                              const std::string& name,
                              const std::string& value) = 0;
  virtual void setUserText(const std::string& section, const std::string& name,
                           const std::string& value) = 0;
  // A stored per-user value as the store holds it, given as text: a text
  // in code page 932, a number in decimal; none when there is no value.
  virtual std::optional<std::string> userValue(const std::string& section,
                                               const std::string& name) = 0;
};

using SettingsMaker = Maker<SettingsPlace>;

class SettingsContract : public ::testing::TestWithParam<SettingsMaker> {
 protected:
  void SetUp() override { place_ = GetParam().make(); }
  std::unique_ptr<SettingsPlace> place_;
};

// "独立型" in code page 932.
inline const std::string kContractMode = "\x93\xc6\x97\xa7\x8c\x5e";

TEST_P(SettingsContract, AnEmptyStoreHoldsNothing) {
  auto settings = place_->open();
  EXPECT_EQ(settings->machineText("MessageLibrary", "Folder"), std::nullopt);
  EXPECT_EQ(settings->userText("MessageLibrary", "Folder"), std::nullopt);
  EXPECT_EQ(place_->userValue("ErrorRecord", "CODE"), std::nullopt);
}

TEST_P(SettingsContract, MachineAndUserTextsAreApartAndMatchedIgnoringCase) {
  place_->setMachineText("MessageLibrary", "Folder", "/machine/lib");
  place_->setUserText("MessageLibrary", "Folder", "/user/lib");
  place_->setUserText("Other", "Only", "user");
  auto settings = place_->open();
  EXPECT_EQ(settings->machineText("MessageLibrary", "Folder"), "/machine/lib");
  EXPECT_EQ(settings->machineText("messagelibrary", "FOLDER"), "/machine/lib");
  EXPECT_EQ(settings->userText("MessageLibrary", "Folder"), "/user/lib");
  EXPECT_EQ(settings->machineText("Other", "Only"), std::nullopt);
  EXPECT_EQ(settings->userText("MessageLibrary", "Missing"), std::nullopt);
  EXPECT_EQ(settings->userText("Missing", "Folder"), std::nullopt);
}

TEST_P(SettingsContract, TheRecordIsStoredValueByValue) {
  const std::vector<RecordValue> record = {
      {"MODL", std::string("Quelvane")},
      {"LINE", int32_t{11}},
      {"CODE", int32_t{63}},
      {"MODE", kContractMode},
      {"APIERR", int32_t{-1}},
      {"XCODE", int32_t{INT32_MIN}},
      {"XLINE", int32_t{INT32_MAX}},
  };
  place_->open()->writeErrorRecord(record);
  struct Expected {
    const char* name;
    std::string value;
  } expected[] = {{"MODL", "Quelvane"},   {"LINE", "11"},
                  {"CODE", "63"},         {"MODE", kContractMode},
                  {"APIERR", "-1"},       {"XCODE", "-2147483648"},
                  {"XLINE", "2147483647"}};
  for (const Expected& e : expected)
    EXPECT_EQ(place_->userValue("ErrorRecord", e.name), e.value) << e.name;
}

TEST_P(SettingsContract, ARecordReplacesItsNamesAndKeepsTheRest) {
  place_->setUserText("MessageLibrary", "Folder", "/user/lib");
  place_->setUserText("ErrorRecord", "Note", "kept");
  auto settings = place_->open();
  settings->writeErrorRecord({{"CODE", int32_t{63}}, {"LINE", int32_t{11}}});
  settings->writeErrorRecord({{"CODE", int32_t{64}}});
  EXPECT_EQ(place_->userValue("ErrorRecord", "CODE"), "64");
  EXPECT_EQ(place_->userValue("ErrorRecord", "LINE"), "11");
  EXPECT_EQ(place_->userValue("ErrorRecord", "Note"), "kept");
  EXPECT_EQ(place_->open()->userText("MessageLibrary", "Folder"), "/user/lib");
}

}  // namespace quelvane::contract
