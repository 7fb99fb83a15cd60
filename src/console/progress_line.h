// The progress line of an unattended run, on standard error: the folders
// done of all, the points written, the points a second and the time left.
//
// It stands between the text console and its device.  On a terminal it is
// drawn in place (a carriage return, the text, the rest of the line
// erased), at most four times a second, and only when it can be drawn on a
// line of its own: when the console's text goes elsewhere, at any of the
// console's writes, and when the console's text shares the terminal, only
// after a write that ended a line, being erased before every write.
// Elsewhere it is one line per folder done.  The console's own text is
// passed on unchanged; the counts come from the run's tally, read only
// when the line is drawn.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "textio/textio.h"

namespace quelvane {

enum class ProgressMode {
  kInPlace,        // redrawn in place on a terminal
  kInPlaceShared,  // the same, with the console's text on that terminal
  kLinePerFolder,  // one line per folder done
};

class ProgressDevice final : public ConsoleDevice {
 public:
  // `folderTotal`: the folders of the list, 0 when not known.
  ProgressDevice(ConsoleDevice& device, ProgressMode mode,
                 uint64_t folderTotal);
  // The tally whose counts the line shows; none: nothing is drawn.
  void watch(const RunTally* tally) { tally_ = tally; }
  // The end: the line is erased (or the last folder's line written).
  void finish();

  void show(std::string_view text) override;
  Events pollEvents() override { return device_.pollEvents(); }
  void discardTypeAhead() override { device_.discardTypeAhead(); }
  bool givesKeys() const override { return device_.givesKeys(); }
  Line readLine(size_t maxBytes) override { return device_.readLine(maxBytes); }
  Outcome waitKey() override { return device_.waitKey(); }
  Events waitEvents() override { return device_.waitEvents(); }
  void showEditedLine(std::string_view text, size_t cursor) override {
    device_.showEditedLine(text, cursor);
  }
  void beep() override { device_.beep(); }
  bool showsText() const override { return device_.showsText(); }
  void showBox(Box box, std::string_view text) override {
    device_.showBox(box, text);
  }

 private:
  using Clock = std::chrono::steady_clock;
  void drawIfDue();
  void erase();

  ConsoleDevice& device_;
  ProgressMode mode_;
  uint64_t folderTotal_;
  const RunTally* tally_ = nullptr;
  Clock::time_point start_ = Clock::now();
  std::optional<Clock::time_point> lastDrawn_;  // none: never drawn
  bool drawn_ = false;         // the line stands on the terminal
  bool atLineStart_ = true;    // the console's last write ended a line
  uint64_t foldersShown_ = 0;  // kLinePerFolder: the folders reported
};

// "1 folder", "2 folders": a count in the text of its form, `one` or
// `many` ("{1} folder", "{1} folders"), in the user's language.
std::string countedText(uint64_t count, std::string_view one,
                        std::string_view many);

// "quelvane: 3 of 12 folders, 4567 points, 1234 points/s, 1 min 5 s left"
// (without "of 12" and the time left when the total is not known), in the
// user's language.
std::string progressText(const RunTally& tally, uint64_t folderTotal,
                         double seconds);

// The folders of the folder list in the working folder, counted as the run
// would read them; 0 when it cannot be read.
uint64_t countFolders(FileSystem& fileSystem);

}  // namespace quelvane
