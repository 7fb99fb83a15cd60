// File channels: text files opened under numbers 1 to 255.
//
// Input channels read ahead through a 32,768-byte buffer, so reading a line
// or an item costs no system call while its bytes are buffered.  Output
// channels buffer nothing: every write operation is exactly one system write
// of its text and separator bytes.  Closing an output channel appends one
// byte 0x1A.  Every failure raises a RuntimeError with its location code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "values/extended_real.h"
#include "values/pattern_format.h"

namespace quelvane {

enum class OpenMode : int { kInput = 1, kOutput = 2 };
inline constexpr int kShareDefault = 0;
inline constexpr int kShareRead = 1;
inline constexpr int kShareWrite = 2;
inline constexpr int kShareReadWrite = 3;
inline constexpr int kShareNone = 4;

enum class Separator { kEndLine = 0, kNextZone = 1, kContinue = 2 };

// The bytes the readers look for.
inline constexpr char kCR = 0x0D;
inline constexpr char kLF = 0x0A;
inline constexpr char kEndOfFileMark = 0x1A;

inline constexpr size_t kReadAheadBytes = 32768;
inline constexpr size_t kMaxLineBytes = 32767;
inline constexpr size_t kMaxPathBytes = 260;

// One open file.  The readers of this module (lines and items) take bytes
// from `available` and move on with `consume`.
class ChannelState {
 public:
  ChannelState(FileSystem& fileSystem, OpenMode mode,
               FileSystem::Opened opened);

  OpenMode mode() const { return mode_; }
  uint64_t position() const { return position_; }
  uint64_t size() const { return size_; }
  const std::string& fullPath() const { return fullPath_; }
  FileSystem::Handle handle() const { return handle_; }

  // The buffered bytes from the position on, refilling the buffer there when
  // the position lies outside it; empty at the end of the data.  A failing
  // read raises its mapped number at `failLocation`.
  std::string_view available(uint16_t failLocation) {
    // The buffer never reaches past the data, so a position inside it is
    // one with data left.
    if (position_ >= bufferStart_ && position_ < bufferEnd_)
      return std::string_view(buffer_.get() + (position_ - bufferStart_),
                              static_cast<size_t>(bufferEnd_ - position_));
    return refill(failLocation);
  }
  void consume(size_t bytes) { position_ += bytes; }
  // Consumes up to the CR `crOffset` bytes after the position and an LF
  // right after it, also when that LF comes only with the next refill.
  void consumeLineEnd(size_t crOffset, uint16_t failLocation) {
    consume(crOffset + 1);
    std::string_view next = available(failLocation);
    if (!next.empty() && next[0] == kLF) consume(1);
  }
  // Whether the byte at `offset` is the file's last one (a final 0x1A there
  // counts as no data).
  bool isLastByte(uint64_t offset) const { return offset + 1 == size_; }

  // Appends bytes to an output file in one system write; the column is then
  // the one given.
  void write(std::string_view bytes, uint16_t failLocation,
             uint16_t columnAfterWrite);
  uint16_t column() const { return column_; }

 private:
  // `available` when the position lies outside the buffer.
  std::string_view refill(uint16_t failLocation);

  FileSystem& fileSystem_;
  OpenMode mode_;
  FileSystem::Handle handle_;
  std::string fullPath_;
  uint64_t size_;
  uint64_t position_ = 0;
  uint16_t column_ = 0;
  std::unique_ptr<char[]> buffer_;
  uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  uint64_t bufferEnd_ = 0;    // file offset after its last byte
};

class FileChannels {
 public:
  explicit FileChannels(FileSystem& fileSystem);
  // Releases what is still open without writing to it; the run's end closes
  // channels with closeAll() first.
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  void openChannel(std::string_view path, int mode, int share, int channel);
  // Closes the listed channels in order; numbers that are not open are
  // passed over.
  void closeChannels(std::initializer_list<int> channels);
  void closeAll();
  // Closes an output channel without its end byte and removes its file: for
  // a file this run created and must not leave behind.
  void discardOutput(int channel);

  // -1 when the input channel has no more data, else 0.
  int16_t atEnd(int channel);
  // The next line without its terminator, into `line`.
  void readLine(int channel, std::string& line);
  std::string readLine(int channel);

  void writeText(int channel, std::string_view text, Separator separator);
  void writeInteger(int channel, int16_t value, Separator separator);

  // Printing numbers through a pattern, one value at a time.
  void beginPattern(int channel, std::string_view pattern);
  void printWithPattern(ExtendedReal value, Separator separator);
  void endPattern();

  // The open input channel for the item reader, with that reader's location
  // codes for a bad number and a channel that is not open.
  ChannelState& inputChannel(int channel, uint16_t badNumberLocation,
                             uint16_t notOpenLocation);

 private:
  ChannelState* find(int channel, uint16_t badNumberLocation,
                     uint16_t notOpenLocation);
  // Appends the separator's bytes to `work`, given the column after the
  // text, and returns the column after them.
  static uint16_t appendSeparator(std::string& work, uint16_t column,
                                  Separator separator);
  void writeWithSeparator(ChannelState& state, Separator separator,
                          uint16_t failLocation);

  FileSystem& fileSystem_;
  std::array<std::unique_ptr<ChannelState>, 256> channels_;  // [0] unused
  std::string work_;  // the text of one write, reused
  int patternChannel_ = 0;
  // The pattern's copy stays after endPattern, so that the next
  // beginPattern of the same text (every coordinate's) only compares it;
  // plainField_ is its field when it is one field and nothing else.
  std::string pattern_;
  std::optional<PatternField> plainField_;
  size_t patternPosition_ = 0;
};

}  // namespace quelvane
