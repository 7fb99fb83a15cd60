// One open file of a channel: its read-ahead buffer for input, its size,
// position and column.  The readers of this folder (lines and items) take
// bytes from `available` and move on with `consume`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "textio/console_port.h"
#include "textio/piece_sink.h"
#include "values/values.h"

namespace quelvane {

// The bytes the readers look for.
inline constexpr char kCR = 0x0D;
inline constexpr char kLF = 0x0A;
inline constexpr char kEndOfFileMark = 0x1A;

inline constexpr size_t kReadAheadBytes = 32768;
// Output pieces are mostly fields of ten bytes and lines a little longer.
inline constexpr size_t kTypicalPieceBytes = 10;
// The room past a write block's size for the piece that fills it: the
// fields and the records' lines are a few dozen bytes as a rule; a longer
// piece that fills the block grows its room.
inline constexpr size_t kFillingPieceRoom = 4096;

class ChannelState {
 public:
  // An input file (read ahead through the buffer) or an output file, opened
  // under the path `name` as the run named it.
  ChannelState(FileSystem& fileSystem, bool input, std::string_view name,
               FileSystem::Opened opened);

  bool isInput() const { return input_; }
  uint64_t position() const { return position_; }
  // An input file's length when it was opened (or where its data were
  // found to end).  An output's size is never read by the readers; it is
  // given as its position.
  uint64_t size() const { return input_ ? size_ : position_; }
  const std::string& fullPath() const { return fullPath_; }
  // The file's name: as the run named it, or as it was found on the disk
  // when that differs (a component found under another letter case).
  const std::string& name() const { return name_; }
  // Raises an error that concerns this file: one of reading it when it is
  // open for input, of writing it otherwise.
  [[noreturn]] void raise(uint16_t number, uint16_t location,
                          int systemCode = 0) const {
    raiseFileError(number, location, name_,
                   input_ ? FileAction::kReading : FileAction::kWriting,
                   systemCode);
  }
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

  // Appends one piece (the bytes of one write operation) to an output file
  // in one system write (or, with a write block, to the block, which goes
  // out in one system write once it holds `blockBytes`); the column is then
  // the one given.  A failing write leaves the file ending with whole
  // pieces.
  void write(std::string_view bytes, uint16_t failLocation,
             uint16_t columnAfterWrite) {
    // The usual piece: one call of the machine's write, and the count.
    if (writesAtOnce_ && !bytes.empty()) [[likely]] {
      writeAtOnce(bytes, failLocation, columnAfterWrite);
      return;
    }
    writeOther(bytes, failLocation, columnAfterWrite);
  }
  // write for a field of the point lines, two to a point: every byte of
  // `bytes` (not empty) is one column, or, when `endsLine`, the bytes end with
  // a line end, after which the column is 0.  The column is worked out after
  // the write, so that nothing of it waits across the system call.
  void writeField(std::string_view bytes, uint16_t failLocation,
                  bool endsLine) {
    if (writesAtOnce_) [[likely]] {
      if (SystemFailure failure = writeToFile(handle_, bytes)) [[unlikely]]
        raiseWriteFailure(failure, failLocation);
      wrote(bytes.size(), position_,
            endsLine ? 0 : static_cast<uint16_t>(column_ + bytes.size()));
      return;
    }
    const uint16_t column =
        endsLine ? 0 : static_cast<uint16_t>(column_ + bytes.size());
    if (writesToBlock_ && intoBlock(bytes, column)) return;
    writeOther(bytes, failLocation, column);
  }
  // Appends pieces already made to the write block as `write` would one
  // after another, when together they leave it short of full (blockRoom):
  // `bytes` holds them end to end, and `ends[k] - endsBase` is the offset
  // in `bytes` after piece k.  The column is then the one given.
  void appendPieces(std::string_view bytes, std::span<const uint32_t> ends,
                    uint32_t endsBase, uint16_t columnAfterPieces);
  // The bytes that pieces appended to the write block may hold together
  // and leave it short of full: 0 without a block.
  size_t blockRoom() const {
    return blockBytes_ > blockSize_ ? blockBytes_ - blockSize_ - 1 : 0;
  }
  // Sends the pieces of an output channel without a write block to `sink`
  // from now on, not to its file (none: to its file again).  An input
  // channel keeps none: a write to it still raises.
  void setPieceSink(PieceSink* sink) {
    sink_ = input_ ? nullptr : sink;
    writesAtOnce_ = writesEachAtOnce();
  }
  // Writes output in blocks of `bytes` (0: every write at once).
  void setWriteBlock(size_t bytes) {
    blockBytes_ = bytes;
    writesAtOnce_ = writesEachAtOnce();
    writesToBlock_ = !input_ && blockBytes_ != 0;
    // The block's room from the start, and one byte more for the end byte
    // that goes out with its last bytes: a piece that leaves the block
    // short of full is then copied in place.  The piece that fills the
    // block goes out with it, so room for a line past the block's size too:
    // only a longer piece grows the room (and copies what it holds).
    if (writesToBlock_) reserveBlock(blockBytes_ + kFillingPieceRoom);
    // Room for the ends of a block of fields and short lines from the
    // start, so that the record of its pieces is not copied as it grows.
    pieceEnds_.reserve(bytes / kTypicalPieceBytes);
  }
  // Writes what the block holds, and then the end byte 0x1A; where the end
  // byte does not fit (a full disk or the size limit), the file's last
  // piece is taken back to make room for it.  A failure of the block, or
  // an end byte that did not fit, raises at `failLocation` when
  // `reportFailure`, and is passed over when the run is ending anyway; any
  // other failure of the end byte is ignored.  Gives the bytes that the
  // file then holds, as far as this channel wrote them.
  uint64_t finishOutput(uint16_t failLocation, bool reportFailure);
  uint16_t column() const { return column_; }

  // Looks at the console at every refill of the read-ahead buffer (none:
  // not looked at).
  void setReadWatch(ConsolePort* console) { readWatch_ = console; }

 private:
  // Whether each piece goes out in its own call of the machine's write: an
  // output file of the system's own file system, with no write block and
  // no sink.
  bool writesEachAtOnce() const {
    return directWrite_ && !input_ && blockBytes_ == 0 && sink_ == nullptr;
  }
  // write of every other piece: to an input channel (which raises), an
  // empty one, one into the write block, one to the channel's sink, one
  // through the file system's own write.
  [[gnu::noinline]] void writeOther(std::string_view bytes,
                                    uint16_t failLocation,
                                    uint16_t columnAfterWrite);
  // A piece of an output file without a write block, in one call of the
  // machine's write.
  void writeAtOnce(std::string_view bytes, uint16_t failLocation,
                   uint16_t columnAfterWrite) {
    if (SystemFailure failure = writeToFile(handle_, bytes)) [[unlikely]]
      raiseWriteFailure(failure, failLocation);
    wrote(bytes.size(), position_, columnAfterWrite);
  }
  // A piece into the write block, when it leaves the block short of full
  // (true); the piece that would fill it is the block's send (false, and
  // nothing done).  The file's last whole piece is counted when the block
  // goes out.
  bool intoBlock(std::string_view bytes, uint16_t columnAfterWrite) {
    if (blockSize_ + bytes.size() >= blockBytes_) return false;
    // Within the room reserved for the block (blockBytes_ + 1 at least).
    std::memcpy(block_.get() + blockSize_, bytes.data(), bytes.size());
    blockSize_ += bytes.size();
    pieceEnds_.push_back(blockSize_);
    wrote(bytes.size(), lastPieceStart_, columnAfterWrite);
    return true;
  }
  // The count after a piece of `bytes` written, the file's last whole piece
  // now starting at `pieceStart`.  The size of an output is its position
  // (size()), so a write keeps no size of its own.
  void wrote(size_t bytes, uint64_t pieceStart, uint16_t columnAfterWrite) {
    lastPieceStart_ = pieceStart;
    position_ += bytes;
    column_ = columnAfterWrite;
  }
  // `available` when the position lies outside the buffer.
  [[gnu::noinline]] std::string_view refill(uint16_t failLocation);
  // write with a write block: the bytes go to the block, and the block out
  // in one system write once it holds blockBytes_.
  [[gnu::noinline]] void appendToBlock(std::string_view bytes,
                                       uint16_t failLocation);
  // What the block holds.
  std::string_view blockView() const { return {block_.get(), blockSize_}; }
  // Room for at least `bytes` in the block, what it holds kept.
  void reserveBlock(size_t bytes);
  // `bytes` appended to the block, its room grown when they need more.
  void appendBlock(std::string_view bytes);
  // The block out in one system write; where the system cannot take it
  // whole, as much of it as fits in whole pieces.
  SystemFailure writeBlock();
  // A block that failed as a whole: its pieces one at a time until the
  // first that fails, which the file system has taken back; the rest are
  // dropped.  The failure of that piece, or none when every piece went.
  SystemFailure writeBlockByPieces();
  // The end byte after the file's last whole piece; where it does not fit,
  // the last piece is taken back to make room for it.  That failure (the
  // file has lost a piece, or has no end byte), or none; `fileBytes` is
  // what the file then holds.
  SystemFailure writeEndByte(uint64_t& fileBytes);
  // Raises the failure of a write: 51 on an input channel, else the
  // write's mapped number.
  [[noreturn, gnu::noinline, gnu::cold]] void raiseWriteFailure(
      SystemFailure failure, uint16_t failLocation) const;
  // One write of the file system: a direct call of the machine's own.
  SystemFailure systemWrite(std::string_view bytes) {
    return directWrite_ ? writeToFile(handle_, bytes)
                        : fileSystem_.write(handle_, bytes);
  }

  FileSystem& fileSystem_;
  bool directWrite_;           // fileSystem_.write is writeToFile
  PieceSink* sink_ = nullptr;  // output: where the pieces go instead
  bool input_;
  // An output file without a write block, written through writeToFile.
  bool writesAtOnce_;
  bool writesToBlock_ = false;  // an output file with a write block
  FileSystem::Handle handle_;
  std::string fullPath_;
  std::string name_;
  uint64_t size_;  // input: the data's length (size())
  uint64_t position_ = 0;
  uint16_t column_ = 0;
  std::unique_ptr<char[]> buffer_;
  uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  uint64_t bufferEnd_ = 0;    // file offset after its last byte
  size_t blockBytes_ = 0;     // output: the write block, 0 for none
  // Output written and not yet sent: blockSize_ bytes, in room for
  // blockCapacity_.
  std::unique_ptr<char[]> block_;
  size_t blockSize_ = 0;
  size_t blockCapacity_ = 0;
  uint64_t blockStart_ = 0;  // the file offset of block_[0]
  // The offset in block_ after each of its pieces, in order.
  std::vector<size_t> pieceEnds_;
  // Output: the file offset at which the file's last whole piece starts.
  uint64_t lastPieceStart_ = 0;
  ConsolePort* readWatch_ = nullptr;
};

}  // namespace quelvane
