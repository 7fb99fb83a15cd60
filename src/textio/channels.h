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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "textio/console_port.h"
#include "textio/piece_sink.h"
#include "values/values.h"

namespace quelvane {

enum class OpenMode : int { kInput = 1, kOutput = 2 };
inline constexpr int kShareDefault = 0;
inline constexpr int kShareRead = 1;
inline constexpr int kShareWrite = 2;
inline constexpr int kShareReadWrite = 3;
inline constexpr int kShareNone = 4;

enum class Separator { kEndLine = 0, kNextZone = 1, kContinue = 2 };

// The write operation that made a piece: its failure is reported at that
// operation's location.
enum class WriteKind : uint8_t { kText, kInteger, kPattern };

inline constexpr size_t kMaxLineBytes = 32767;
inline constexpr size_t kShortLineBytes = 64;
inline constexpr size_t kMaxPathBytes = 260;

class ChannelState;  // one open file; the folder's own

class FileChannels {
 public:
  explicit FileChannels(FileSystem& fileSystem);
  // Releases what is still open without writing to it; the run's end closes
  // channels with closeAll() first.
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  // Output channels opened from now on write in blocks of `bytes` instead
  // of one system write per write operation (0, the default: at once).  A
  // failing block raises at the write that fills it or at the close.
  void setWriteBlock(size_t bytes) { writeBlock_ = bytes; }
  // ChannelState::setPieceSink for the open output `channel`.
  void setPieceSink(int channel, PieceSink* sink);
  // Input channels opened from now on look at `console` at every refill of
  // their read-ahead buffer (ConsolePort::checkWhileReading).
  void watchReads(ConsolePort& console) { readWatch_ = &console; }
  // Output channels opened from now on first remove a regular file of
  // exactly their name (a link, a folder or a name matched only ignoring
  // case stays, and the creation fails as always).  A file whose removal or
  // the creation after it is foreseen to fail stays too.
  void setReplaceOutputs(bool replace) { replaceOutputs_ = replace; }
  // What opening `path` as an output would do to a file of that name,
  // told without changing anything (FileSystem::foreseeReplacement):
  // nothing when outputs are not replaced or when the opening refuses the
  // path by its text alone.
  FileSystem::Replacement foreseeOutput(std::string_view path);
  // Raises `failure` as the opening of `path` as an output raises it.
  [[noreturn]] void refuseOutput(std::string_view path, SystemFailure failure);

  void openChannel(std::string_view path, int mode, int share, int channel);
  // Closes the listed channels in order; numbers that are not open are
  // passed over.
  void closeChannels(std::initializer_list<int> channels);
  void closeAll();
  // closeAll as the run ends after a failure: a block that cannot be
  // written is passed over, as every failure of the ending is.
  void closeAllAtEnd();
  // Closes an output channel without its end byte and removes its file: for
  // a file this run created and must not leave behind.
  void discardOutput(int channel);

  // Whether the input channel has no more data.
  bool atEnd(int channel);
  // The next line without its terminator, into `line`.
  void readLine(int channel, std::string& line);
  // readLine for the usual line: one of at most kShortLineBytes bytes
  // without a NUL or 0x1A byte, whose CR lies in the read-ahead buffer
  // with the byte after it (or ends the file).  Copies its bytes into
  // `line` and moves past it and its line end, as readLine would.  Every
  // other line, and a channel that readLine refuses, gives false with
  // nothing consumed, and is readLine's to read.
  struct ShortLine {
    std::array<char, kShortLineBytes> bytes{};
    size_t size = 0;
    std::string_view text() const { return {bytes.data(), size}; }
  };
  bool readShortLine(int channel, ShortLine& line);

  void writeText(int channel, std::string_view text, Separator separator);
  // writeText(channel, text, Separator::kContinue) for a text known to hold
  // no byte below 0x0E and to be more than a lone form feed: each of its
  // bytes moves the column by one.
  void writePlainText(int channel, std::string_view text);
  void writeInteger(int channel, int16_t value, Separator separator);
  // writeText(channel, text, Separator::kEndLine) for a line whose maker
  // has put the CR LF after its text already: `line` is the text and its
  // line end, and goes out as it stands, in the one system write.
  void writeTextLine(int channel, std::string_view line);

  // Printing numbers through a pattern, one value at a time.
  void beginPattern(int channel, std::string_view pattern);
  void printWithPattern(ExtendedReal value, Separator separator);
  void endPattern();
  // The pattern "########.#" printed on `channel` with the field's ten
  // bytes already made by formatCoordinateField: the checks and the write
  // of beginPattern, printWithPattern and endPattern.  The two bytes after
  // the field are room for the line end.
  using CoordinateField = char[kCoordinateFieldBytes + 2];
  void printCoordinateField(int channel, CoordinateField& field,
                            Separator separator);

  // One piece that a write operation of `kind` made on another set of
  // channels, appended here as that operation appends it: in one system
  // write, or into the write block, with the column its bytes give.
  void writePiece(int channel, std::string_view bytes, WriteKind kind);

  // Pieces that write operations made on another set of channels, appended
  // here into the write block at once (ChannelState::appendPieces): they
  // must leave the block short of full, pieceRoom(channel) bytes at most.
  void appendPieces(int channel, std::string_view bytes,
                    std::span<const uint32_t> ends, uint32_t endsBase,
                    uint16_t columnAfterPieces);
  // The bytes that appendPieces may take on the output channel now.
  size_t pieceRoom(int channel);
  // The column of the open channel.
  uint16_t column(int channel);

  // The file system the channels open their files in.
  FileSystem& fileSystem() const { return fileSystem_; }

  // The output channels closed so far, in the order of closing, with the
  // bytes each file holds (its end byte included).
  struct ClosedOutput {
    std::string name;
    uint64_t bytes = 0;
  };
  const std::vector<ClosedOutput>& closedOutputs() const {
    return closedOutputs_;
  }

  // After an error: the line of the input channel at which its reading
  // stands, 1 for the first, counted from the start of the file with the
  // line ends that readLine knows (CR, or CR LF); the line that holds the
  // last byte read, so that an error found in a line just read points at
  // it.  0 when the channel is not open for input or cannot be read.  The
  // file is read again, looking at the console as the reads do (watchReads):
  // what has come there ends the count as it ends a read.
  uint32_t lineOfPosition(int channel);
  // The open input channel of that name (as the channel gives it), or 0.
  int inputChannelNamed(std::string_view name) const;
  // The channel when it is open for input, else none; raises nothing.
  const ChannelState* openInput(int channel) const;

  // The open channel, for the item reader, with that reader's location
  // codes for a bad number and a channel that is not open.
  ChannelState& openedChannel(int channel, uint16_t badNumberLocation,
                              uint16_t notOpenLocation);

 private:
  ChannelState* find(int channel, uint16_t badNumberLocation,
                     uint16_t notOpenLocation);
  void close(int channel, bool reportFailure);
  // Appends the separator's bytes to `work`, given the column after the
  // text, and returns the column after them.
  static uint16_t appendSeparator(std::string& work, uint16_t column,
                                  Separator separator);
  void writeWithSeparator(ChannelState& state, Separator separator,
                          uint16_t failLocation);
  static void writeCoordinateField(ChannelState& state, CoordinateField& field,
                                   bool endLine);

  FileSystem& fileSystem_;
  std::array<std::unique_ptr<ChannelState>, 256> channels_;  // [0] unused
  size_t writeBlock_ = 0;
  ConsolePort* readWatch_ = nullptr;
  bool replaceOutputs_ = false;
  std::vector<ClosedOutput> closedOutputs_;
  std::string work_;  // the text of one write, reused
  int patternChannel_ = 0;
  // The pattern's copy stays after endPattern, so that the next
  // beginPattern of the same text (every coordinate's) only compares it;
  // plainField_ is its field when it is one field and nothing else.
  std::string pattern_;
  std::optional<PatternField> plainField_;
  bool coordinateField_ = false;  // the pattern is "########.#"
  size_t patternPosition_ = 0;
};

}  // namespace quelvane
