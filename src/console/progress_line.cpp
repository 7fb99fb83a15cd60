/*
 * Builds the progress text from the run's tally and writes it to standard error around the
 * console's own output. The console's writes drive it: show passes the text to the wrapped device
 * and then redraws if enough time has passed, or first reports newly finished folders in the mode
 * of one line per folder. No timer runs, so without writes the line stands still. finish must come
 * last, to clear the line or report the last folder.
 */
#include "console/progress_line.h"

#include <cmath>

#include "run/run.h"

namespace quelvane {

namespace {

// Four redraws a second at most: enough to see it move, too few to cost.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
// A carriage return and "erase to the end of the line".
constexpr std::string_view kErase = "\r\x1b[K";

// Rounds once, before choosing the units, so 59.6 becomes 60 and reads as 1 min 0 s. From an hour
// on the seconds are dropped: 3725 gives 1 h 2 min.
std::string durationText(double seconds) {
  const uint64_t whole = static_cast<uint64_t>(std::llround(seconds));
  if (whole < 60) return translated("{1} s", {std::to_string(whole)});
  if (whole < 3600)
    return translated("{1} min {2} s",
                      {std::to_string(whole / 60), std::to_string(whole % 60)});
  return translated("{1} h {2} min", {std::to_string(whole / 3600),
                                      std::to_string(whole % 3600 / 60)});
}

}  // namespace

std::string countedText(uint64_t count, std::string_view one,
                        std::string_view many) {
  return translatedCount(one, many, count, {std::to_string(count)});
}

std::string progressText(const RunTally& tally, uint64_t folderTotal,
                         double seconds) {
  std::string text = "quelvane: ";
  if (folderTotal != 0)
    text += translatedCount(
        "{1} of {2} folder", "{1} of {2} folders", folderTotal,
        {std::to_string(tally.folders), std::to_string(folderTotal)});
  else
    text += countedText(tally.folders, "{1} folder", "{1} folders");
  text += ", " + countedText(tally.points, "{1} point", "{1} points");
  if (seconds > 0)
    text +=
        ", " + translated("{1} points/s",
                          {std::to_string(static_cast<uint64_t>(
                              static_cast<double>(tally.points) / seconds))});
  // The time left assumes that folders take equally long: 3 of 12 done in 30 s is 10 s each, so 90
  // s for the other 9. A tally above the total would wrap the unsigned subtraction, so it shows no
  // time left.
  if (folderTotal != 0 && tally.folders != 0 && tally.folders <= folderTotal) {
    const double left = seconds / static_cast<double>(tally.folders) *
                        static_cast<double>(folderTotal - tally.folders);
    text += ", " + translated("{1} left", {durationText(left)});
  }
  return text;
}

uint64_t countFolders(FileSystem& fileSystem) {
  // The count is no step of the run: a list that cannot be read gives no
  // total, and the run then meets the same failure at its own step.
  FileChannels channels(fileSystem);
  uint64_t folders = 0;
  std::string line;
  try {
    channels.openChannel(kFolderListName, static_cast<int>(OpenMode::kInput),
                         kShareReadWrite, channel::kFolderList);
    while (!channels.atEnd(channel::kFolderList)) {
      channels.readLine(channel::kFolderList, line);
      ++folders;
    }
  } catch (const RuntimeError&) {
    // A failure halfway drops the partial count, which would otherwise pass for the total.
    folders = 0;
  }
  channels.closeAllAtEnd();
  return folders;
}

ProgressDevice::ProgressDevice(ConsoleDevice& device, ProgressMode mode,
                               uint64_t folderTotal)
    : device_(device), mode_(mode), folderTotal_(folderTotal) {}

void ProgressDevice::show(std::string_view text) {
  if (mode_ == ProgressMode::kLinePerFolder) {
    // The folder just done is reported before the console goes on.
    if (tally_ != nullptr && tally_->folders > foldersShown_) {
      foldersShown_ = tally_->folders;
      const double seconds =
          std::chrono::duration<double>(Clock::now() - start_).count();
      writeStandardError(progressText(*tally_, folderTotal_, seconds) + "\n");
    }
    device_.show(text);
    return;
  }
  if (mode_ == ProgressMode::kInPlaceShared) erase();
  device_.show(text);
  // An empty write moves nothing on the terminal, so the earlier line state stands.
  if (!text.empty()) atLineStart_ = text.back() == '\n';
  drawIfDue();
}

void ProgressDevice::drawIfDue() {
  if (tally_ == nullptr) return;
  if (mode_ == ProgressMode::kInPlaceShared && !atLineStart_) return;
  const Clock::time_point now = Clock::now();
  // erase() leaves lastDrawn_ as it is, so a line erased for console text may stay away until the
  // interval has passed.
  if (lastDrawn_ && now - *lastDrawn_ < kRedrawInterval) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line(kErase);
  line += progressText(*tally_, folderTotal_, seconds);
  writeStandardError(line);
  lastDrawn_ = now;
  drawn_ = true;
}

void ProgressDevice::erase() {
  if (!drawn_) return;
  writeStandardError(kErase);
  drawn_ = false;
}

void ProgressDevice::finish() {
  if (mode_ == ProgressMode::kLinePerFolder) {
    // An empty show reports a folder finished since the last write; the device also receives the
    // empty text.
    show({});
    return;
  }
  erase();
}

}  // namespace quelvane
