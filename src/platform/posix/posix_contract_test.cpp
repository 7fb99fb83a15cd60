// The contracts of tests/platform_contracts.h on the POSIX file system and
// the settings files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/common/ini_text.h"
#include "platform/posix/posix.h"
#include "platform_contracts.h"

namespace quelvane::contract {
namespace {

// The parameter holds a factory, so a file system is made when the lambda is called, not when the
// suite is registered.
INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract,
                         ::testing::Values(FileSystemMaker{
                             "posix", [] { return makePosixFileSystem(); }}));

// The settings files in a temporary folder: one per-user file and two
// per-machine ones, the value of the first that holds it counting.
class PosixSettingsPlace final : public SettingsPlace {
 public:
  PosixSettingsPlace() {
    char pattern[] = "/tmp/quelvane-contract-settings-XXXXXX";
    // mkdtemp() writes the chosen name over the X's, so the pattern has to be a writable array.
    if (mkdtemp(pattern) != nullptr) root_ = pattern;
    // Only the root folder exists so far; set() makes the folders and files below it when a value
    // is first written.
    places_.userFile = (root_ / "user/quelvane/settings.ini").string();
    places_.machineFiles = {(root_ / "xdg/quelvane/settings.ini").string(),
                            (root_ / "etc/quelvane/settings.ini").string()};
  }
  ~PosixSettingsPlace() override {
    // With an error_code, a failed removal does not throw out of the destructor, which would end
    // the test program.
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }

  std::unique_ptr<Settings> open() override {
    return makeFileSettings(places_);
  }
  // Writes to the last per-machine file, so the value is found only if the lookup goes on past the
  // first one, which is never created here.
  void setMachineText(const std::string& section, const std::string& name,
                      const std::string& value) override {
    set(places_.machineFiles.back(), section, name, value);
  }
  void setUserText(const std::string& section, const std::string& name,
                   const std::string& value) override {
    set(places_.userFile, section, name, value);
  }
  // The files hold UTF-8.
  std::optional<std::string> userValue(const std::string& section,
                                       const std::string& name) override {
    // Reads the file itself rather than asking a Settings object, so the answer is what reached
    // the disk.
    std::optional<std::string> stored =
        IniText(read(places_.userFile)).value(section, name);
    if (!stored) return std::nullopt;
    // fromTyped() turns the stored UTF-8 into code page 932.
    CharsetConverter utf8{Charset{}};
    return utf8.fromTyped(*stored);
  }

 private:
  // A file that cannot be opened reads as empty text, which lets set() start a new one.
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static void set(const std::string& file, const std::string& section,
                  const std::string& name, const std::string& value) {
    // The old text is read before the stream below truncates the file, so values set earlier are
    // kept.
    IniText text(read(file));
    text.setValue(section, name, value);
    std::filesystem::create_directories(
        std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text.text();
  }

  std::filesystem::path root_;
  SettingsPlaces places_;
};

INSTANTIATE_TEST_SUITE_P(Posix, SettingsContract,
                         ::testing::Values(SettingsMaker{
                             "posix", [] {
                               // Each call makes its own temporary folder, so two places share no
                               // files.
                               return std::unique_ptr<SettingsPlace>(
                                   std::make_unique<PosixSettingsPlace>());
                             }}));

}  // namespace
}  // namespace quelvane::contract
