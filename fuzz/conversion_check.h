// One whole conversion as the program runs it: runProgram on the real file
// system and a scripted console answering "09", "out" and Enter, in a
// temporary folder that holds a fuzzed folder list and one fuzzed arc file,
// the arc file of all five layers of folder "m".
//
// Input: the folder list, the line "====ARC====", the arc file; without that
// line the whole input is the arc file and the list names "m".
//
// A run-time error or the end of the run is the program's normal end.  The
// findings: the program creates any file but out.mif and out.mid, or leaves
// anything else changed in its folder, or an output without its end byte.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fake_settings.h"
#include "layers/layers.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"

namespace quelvane::fuzz {

inline constexpr std::string_view kArcMarker = "====ARC====\n";

// The real file system, with every file it is asked to create recorded.
class WatchedFileSystem : public FileSystem {
 public:
  std::vector<std::string> created;

  Opened openForInput(std::string_view path, FileShare share) override {
    return real_->openForInput(path, share);
  }
  Opened createNew(std::string_view path, FileShare share) override {
    created.emplace_back(path);
    return real_->createNew(path, share);
  }
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    return real_->readAt(handle, offset, buffer, size);
  }
  SystemFailure write(Handle handle, std::string_view bytes) override {
    return real_->write(handle, bytes);
  }
  SystemFailure truncate(Handle handle, uint64_t size) override {
    return real_->truncate(handle, size);
  }
  void close(Handle handle) override { real_->close(handle); }
  void remove(const std::string& fullPath) override { real_->remove(fullPath); }

 private:
  std::unique_ptr<FileSystem> real_ = makePosixFileSystem();
};

// Every path under `root`, relative to it.
inline std::set<std::string> treeOf(const std::filesystem::path& root) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    paths.insert(std::filesystem::relative(entry.path(), root).string());
  return paths;
}

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs in a folder of its own, made once and emptied before every input,
// and gives the working folder back afterwards.
class ConversionCheck {
 public:
  ConversionCheck() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quelvane-fuzz-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    nullOutput_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  ~ConversionCheck() {
    if (nullOutput_ >= 0) ::close(nullOutput_);
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }

  std::string run(std::string_view data) {
    if (root_.empty() || nullOutput_ < 0) return "no temporary folder";
    std::string folderList = "m\r\n";
    std::string_view arc = data;
    if (size_t marker = data.find(kArcMarker);
        marker != std::string_view::npos) {
      folderList = std::string(data.substr(0, marker));
      arc = data.substr(marker + kArcMarker.size());
    }
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      std::filesystem::remove_all(entry.path());
    std::ofstream(root_ / "folder_name.txt", std::ios::binary) << folderList;
    for (const LayerSpec& layer : kLayerTable) {
      std::string relative(layer.relativeArcPath);
      for (char& c : relative)
        if (c == '\\') c = '/';
      std::filesystem::path file = root_ / ("m" + relative);
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << arc;
    }
    const std::set<std::string> before = treeOf(root_);

    int answers[2];
    if (pipe(answers) != 0) return "no pipe";
    static constexpr std::string_view kAnswers = "09\nout\n\n";
    bool written = ::write(answers[1], kAnswers.data(), kAnswers.size()) ==
                   static_cast<ssize_t>(kAnswers.size());
    ::close(answers[1]);
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    WatchedFileSystem fileSystem;
    // Settings of its own: a run-time error's record goes there, not into
    // the user's files.
    testing::FakeSettings settings;
    {
      std::unique_ptr<ConsoleDevice> console =
          makeScriptedConsole(answers[0], nullOutput_, Charset{});
      runProgram(*console, fileSystem, settings);
    }
    std::filesystem::current_path(previous);
    ::close(answers[0]);
    if (!written) return "the answers were not written";

    for (const std::string& path : fileSystem.created)
      if (path != "out.mif" && path != "out.mid")
        return "the program created \"" + path + "\"";
    std::set<std::string> after = treeOf(root_);
    for (const char* output : {"out.mif", "out.mid"}) {
      if (!after.erase(output)) continue;
      std::string bytes = readWhole(root_ / output);
      if (bytes.empty() || bytes.back() != '\x1a')
        return std::string(output) + " does not end with its end byte";
    }
    if (after != before) return "the folder changed beside the two outputs";
    for (const LayerSpec& layer : kLayerTable) {
      std::string relative(layer.relativeArcPath);
      for (char& c : relative)
        if (c == '\\') c = '/';
      if (readWhole(root_ / ("m" + relative)) != arc)
        return "an arc file changed";
    }
    return {};
  }

 private:
  std::filesystem::path root_;
  int nullOutput_ = -1;
};

inline std::string checkConversion(std::string_view data) {
  static ConversionCheck check;
  return check.run(data);
}

}  // namespace quelvane::fuzz
