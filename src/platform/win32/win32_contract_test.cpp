// The contracts of tests/platform_contracts.h on the Windows file system and
// the registry settings, and what only Windows has: its error codes, device
// names, drive letters and sharing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"
#include "platform_contracts.h"

namespace quelvane::contract {
namespace {

INSTANTIATE_TEST_SUITE_P(Win32, FileSystemContract,
                         ::testing::Values(FileSystemMaker{
                             "win32", [] { return makeWin32FileSystem(); }}));

// The registry under a key of its own, removed again from both hives.
class RegistryPlace final : public SettingsPlace {
 public:
  RegistryPlace()
      : root_(L"Software\\QuelvaneContract\\" +
              std::to_wstring(std::random_device{}())) {}
  ~RegistryPlace() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, root_.c_str());
  }

  std::unique_ptr<Settings> open() override {
    return makeRegistrySettings(root_);
  }
  void setMachineText(const std::string& section, const std::string& name,
                      const std::string& value) override {
    set(HKEY_LOCAL_MACHINE, section, name, value);
  }
  void setUserText(const std::string& section, const std::string& name,
                   const std::string& value) override {
    set(HKEY_CURRENT_USER, section, name, value);
  }
  // A REG_SZ as code page 932, a REG_DWORD as the decimal of its 32 bits
  // taken as signed.
  std::optional<std::string> userValue(const std::string& section,
                                       const std::string& name) override {
    const std::wstring key = keyOf(section);
    const std::wstring value = wide(name);
    DWORD type = 0;
    std::wstring text(512, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(),
                     RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, text.data(),
                     &bytes) != ERROR_SUCCESS)
      return std::nullopt;
    if (type == REG_DWORD) {
      DWORD number;
      std::memcpy(&number, text.data(), sizeof number);
      return std::to_string(static_cast<int32_t>(number));
    }
    text.resize(bytes / sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return win32::bytesFrom(text, win32::kCp932);
  }

 private:
  static std::wstring wide(const std::string& utf8) {
    return win32::wideFrom(utf8, win32::kUtf8).value_or(L"?");
  }
  std::wstring keyOf(const std::string& section) const {
    return root_ + L"\\" + wide(section);
  }
  void set(HKEY hive, const std::string& section, const std::string& name,
           const std::string& value) {
    const std::wstring text = wide(value);
    ASSERT_EQ(RegSetKeyValueW(
                  hive, keyOf(section).c_str(), wide(name).c_str(), REG_SZ,
                  text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  std::wstring root_;
};

INSTANTIATE_TEST_SUITE_P(Win32, SettingsContract,
                         ::testing::Values(SettingsMaker{
                             "win32", [] {
                               return std::unique_ptr<SettingsPlace>(
                                   std::make_unique<RegistryPlace>());
                             }}));

// What only the Windows file system refuses, and the system's own codes
// that the record keeps.
class Win32Files : public FileSystemContract {};

TEST_P(Win32Files, RefusesDevicesAndBadBytesAndKeepsTheSystemsCodes) {
  makeFile("exists.mif", "old");
  struct Case {
    const char* path;
    bool create;
    uint16_t number;
    int systemCode;
  } cases[] = {
      // The names of devices, in any component, with or without an
      // extension, in any case.
      {"CON", true, error::kBadFileName, ERROR_INVALID_NAME},
      {"nul.mif", true, error::kBadFileName, ERROR_INVALID_NAME},
      {"sub\\Aux.txt\\x.mif", true, error::kBadFileName, ERROR_INVALID_NAME},
      {"PRN", false, error::kBadFileName, ERROR_INVALID_NAME},
      {"com1", false, error::kBadFileName, ERROR_INVALID_NAME},
      {"LPT9.arc", false, error::kBadFileName, ERROR_INVALID_NAME},
      {"data/COM7/x.arc", false, error::kBadFileName, ERROR_INVALID_NAME},
      {"\\\\.\\COM1", true, error::kBadFileName, ERROR_INVALID_NAME},
      {"\\\\?\\C:\\x.mif", true, error::kBadFileName, ERROR_INVALID_NAME},
      // Not a device: a longer name, COM0, a device name inside a name.
      {"CONSOLE.txt", false, error::kFileNotFound, ERROR_FILE_NOT_FOUND},
      {"COM0", false, error::kFileNotFound, ERROR_FILE_NOT_FOUND},
      {"mynul.txt", false, error::kFileNotFound, ERROR_FILE_NOT_FOUND},
      // A lead byte without its trail byte is no code page 932 name.
      {"bad\x81.mif", true, error::kBadFileName, ERROR_INVALID_NAME},
      {"bad\x81", false, error::kBadFileName, ERROR_INVALID_NAME},
      // The system's codes: 80 for a file that exists, 2 and 3 for a
      // missing file and folder.
      {"exists.mif", true, error::kFileExists, ERROR_FILE_EXISTS},
      {"missing.arc", false, error::kFileNotFound, ERROR_FILE_NOT_FOUND},
      {"nowhere\\x.arc", false, error::kFileNotFound, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    FileSystem::Opened opened =
        c.create ? files_->createNew(c.path, FileShare::kRead)
                 : files_->openForInput(c.path, FileShare::kReadWrite);
    EXPECT_EQ(opened.failure.number, c.number) << c.path;
    EXPECT_EQ(opened.failure.systemCode, c.systemCode) << c.path;
    if (!opened.failure) files_->close(opened.handle);
  }
  EXPECT_EQ(contentOf("exists.mif"), "old");
}

// The first letter from Z backwards that names no drive of this machine.
std::optional<char> missingDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Z'; letter >= 'D'; --letter)
    if ((drives & (1u << (letter - 'A'))) == 0) return letter;
  return std::nullopt;
}

TEST_P(Win32Files, TakesDriveLettersAndFullPathsAsOrdinaryPaths) {
  makeFile("here.txt", "here");
  const std::optional<std::string> full = win32::bytesFrom(
      (std::filesystem::current_path() / "here.txt").wstring(), win32::kCp932);
  ASSERT_TRUE(full);
  EXPECT_EQ(readWhole(*full), "here");
  std::string forward = *full;
  for (char& c : forward)
    if (c == '\\') c = '/';
  EXPECT_EQ(readWhole(forward), "here");
  const std::optional<char> drive = missingDrive();
  ASSERT_TRUE(drive);
  const std::string elsewhere = std::string(1, *drive) + ":\\out.mif";
  const FileSystem::Opened opened =
      files_->createNew(elsewhere, FileShare::kRead);
  EXPECT_EQ(opened.failure.number, error::kBadDrive) << elsewhere;
  EXPECT_EQ(opened.failure.systemCode, ERROR_INVALID_DRIVE);
}

// The share mode is what others may do: an output open for others to read
// may be read but not written by a second opener, and an input open for
// reading and writing lets both through.
TEST_P(Win32Files, SharesFilesAsAsked) {
  FileSystem::Opened output = files_->createNew("out.mif", FileShare::kRead);
  ASSERT_FALSE(output.failure);
  FileSystem::Opened reader =
      files_->openForInput("out.mif", FileShare::kReadWrite);
  EXPECT_FALSE(reader.failure) << reader.failure.systemCode;
  if (!reader.failure) files_->close(reader.handle);
  const std::wstring name =
      (std::filesystem::current_path() / "out.mif").wstring();
  HANDLE writer = CreateFileW(name.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  files_->close(output.handle);

  makeFile("in.arc", "data");
  FileSystem::Opened input =
      files_->openForInput("in.arc", FileShare::kReadWrite);
  ASSERT_FALSE(input.failure);
  const std::wstring inName =
      (std::filesystem::current_path() / "in.arc").wstring();
  HANDLE other = CreateFileW(inName.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  // A file locked against writing by another program: access denied.
  FileSystem::Opened locked = files_->createNew("in.arc", FileShare::kRead);
  EXPECT_EQ(locked.failure.number, error::kFileExists);
  files_->close(input.handle);
}

INSTANTIATE_TEST_SUITE_P(Win32, Win32Files,
                         ::testing::Values(FileSystemMaker{
                             "win32", [] { return makeWin32FileSystem(); }}));

// The system's codes sorted into their run-time numbers.
TEST(Win32ErrorTable, SortsTheSystemsCodes) {
  struct Case {
    int code;
    uint16_t number;
  } cases[] = {
      {1, 5},   {87, 5},   {8, 7},    {14, 7},    {50, 28},  {30, 54},
      {65, 55}, {123, 55}, {267, 55}, {1155, 55}, {108, 59}, {20, 60},
      {28, 60}, {34, 60},  {111, 61}, {2, 63},    {3, 63},   {110, 63},
      {80, 64}, {183, 64}, {4, 66},   {113, 66},  {18, 67},  {29, 67},
      {39, 67}, {112, 67}, {11, 71},  {26, 71},   {27, 71},  {15, 72},
      {16, 72}, {17, 72},  {21, 72},  {19, 73},   {5, 75},   {12, 75},
      {32, 75}, {33, 75},  {0, 27},   {6, 27},    {38, 27},  {1392, 27}};
  for (const Case& c : cases) {
    EXPECT_EQ(mapSystemError(c.code, IoDirection::kRead), c.number) << c.code;
    EXPECT_EQ(mapSystemError(c.code, IoDirection::kWrite), c.number) << c.code;
  }
}

}  // namespace
}  // namespace quelvane::contract
