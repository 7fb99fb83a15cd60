#include "textio/channels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "textio/channel_state.h"

namespace quelvane {

namespace {

// Location codes: the high byte names the operation, the low byte its check.
namespace loc {
constexpr uint16_t kOpenPathTooLong = 0x2001;
constexpr uint16_t kOpenBadNumber = 0x2002;
constexpr uint16_t kOpenInUse = 0x2003;
constexpr uint16_t kOpenInputShare = 0x2005;
constexpr uint16_t kOpenOutputShare = 0x2006;
constexpr uint16_t kOpenBadMode = 0x2007;
constexpr uint16_t kOpenFile = 0x2008;
constexpr uint16_t kCloseBadNumber = 0x1e01;
// A write block that cannot be written at the close (this system's own
// check: the write blocks are its own).
constexpr uint16_t kCloseWrite = 0x1e02;
constexpr uint16_t kEndBadNumber = 0x2f01;
constexpr uint16_t kEndNotOpen = 0x2f02;
constexpr uint16_t kEndRead = 0x2f04;
constexpr uint16_t kEndOutput = 0x2f05;
constexpr uint16_t kLineBadNumber = 0x4f01;
constexpr uint16_t kLineNotOpen = 0x4f02;
constexpr uint16_t kLineRead = 0x5002;
constexpr uint16_t kWriteBadNumber = 0x5301;
constexpr uint16_t kWriteNotOpen = 0x5302;
constexpr uint16_t kWriteText = 0x5703;
constexpr uint16_t kWriteInteger = 0x5502;
constexpr uint16_t kPatternBadNumber = 0x6201;
constexpr uint16_t kPatternNotOpen = 0x6202;
constexpr uint16_t kPatternWrite = 0x6003;
}  // namespace loc

constexpr int kZoneWidth = 14;
constexpr std::string_view kLineEnd = "\r\n";

// A drive prefix is the text before the first colon.  Digits that start it
// (when a digit or the colon follows the first one) name drive A plus their
// value; any other prefix that does not start with a digit must be a single
// letter.  The result is the path as it is to be opened; none for a prefix
// that names no drive.
std::optional<std::string> drivePrefixed(std::string_view path) {
  size_t colon = path.find(':');
  if (colon == std::string_view::npos) return std::string(path);
  std::string_view prefix = path.substr(0, colon);
  if (!prefix.empty() && isDigit(prefix[0])) {
    if (prefix.size() == 1 || isDigit(prefix[1])) {
      size_t digits = 0;
      int value = 0;
      while (digits < prefix.size() && isDigit(prefix[digits])) {
        // Past two digits the value is out of range whatever follows.
        value = std::min(value * 10 + (prefix[digits] - '0'), 100);
        ++digits;
      }
      if (value > 25) return std::nullopt;
      std::string result(1, static_cast<char>('A' + value));
      result.append(path.substr(digits));
      return result;
    }
    return std::string(path);
  }
  // Otherwise the prefix must be a single letter.
  if (!beginsWithDriveLetter(path)) return std::nullopt;
  return std::string(path);
}

// The path of a file to be opened, as it is to be opened, after the checks
// of its text that the opening makes after those of its channel: empty,
// a drive prefix that names no drive, "?" or "*".  The number that each
// refusal raises, or 0.
struct PreparedPath {
  std::string path;
  uint16_t refusal = 0;
};
PreparedPath preparePath(std::string_view path) {
  if (path.empty()) return {{}, error::kBadFileName};
  std::optional<std::string> prefixed = drivePrefixed(path);
  if (!prefixed) return {{}, error::kIllegalCall};
  if (prefixed->find_first_of("?*") != std::string::npos)
    return {{}, error::kBadFileName};
  return {std::move(*prefixed), 0};
}

// Eight bytes of text at a time.  A word whose bytes are looked at for
// those below a bound: (w - bound in every byte) & ~w has a top bit set in
// every byte below the bound and may have it in a byte after one (where a
// borrow runs on), never before the first; so its lowest set bit marks the
// first byte below the bound (the words are bytesLowFirst's).
//
// The marks of the bytes of `w` below `bound` (at most 0x80), and maybe of
// some after them.
constexpr uint64_t bytesBelow(uint64_t w, uint8_t bound) {
  return (w - bound * kEachByte) & ~w & (0x80 * kEachByte);
}

// Where the first marked byte lies in its word.
size_t firstMarked(uint64_t marks) {
  return static_cast<size_t>(std::countr_zero(marks)) / 8;
}

// The column after one byte: TAB moves it to the next multiple of 8, CR
// back to 0, LF leaves it, every other byte adds one.
uint16_t columnAfterByte(uint16_t column, char c) {
  if (c == '\t') return static_cast<uint16_t>((column / 8 + 1) * 8);
  if (c == kCR) return 0;
  if (c == kLF) return column;
  return static_cast<uint16_t>(column + 1);
}

// The column after `text`, byte after byte.  A lone form feed starts a new
// page and so column 0.
uint16_t columnAfter(uint16_t column, std::string_view text) {
  // A text of eight bytes or more without a byte below 0x0E (a TAB, LF or
  // CR is) moves the column by its length: its words, the last one
  // overlapping the one before, are looked at together.
  const size_t n = text.size();
  if (n >= 8) {
    const char* const p = text.data();
    uint64_t marks = bytesBelow(bytesLowFirst(p + n - 8), 0x0E);
    for (size_t i = 0; i + 8 < n; i += 8)
      marks |= bytesBelow(bytesLowFirst(p + i), 0x0E);
    if (marks == 0) return static_cast<uint16_t>(column + n);
  }
  if (text == "\f") return 0;
  for (char c : text) column = columnAfterByte(column, c);
  return column;
}

// How many bytes from `i` on are ordinary bytes of a line: eight at a time
// up to the first byte below 0x1B (NUL, CR and 0x1A all are), which ends
// them when it is a NUL, a CR or a 0x1A; then one at a time for the last
// few bytes.
[[gnu::always_inline]] inline size_t ordinaryLineBytes(std::string_view bytes,
                                                       size_t i) {
  const size_t start = i;
  while (bytes.size() - i >= sizeof(uint64_t)) {
    const uint64_t marks = bytesBelow(bytesLowFirst(bytes.data() + i), 0x1B);
    if (marks == 0) {
      i += sizeof(uint64_t);
      continue;
    }

    i += firstMarked(marks);
    const char c = bytes[i];
    if (c == '\0' || c == kCR || c == kEndOfFileMark) return i - start;
    ++i;  // another control byte (TAB, LF) is an ordinary one
  }
  while (i < bytes.size() && bytes[i] != '\0' && bytes[i] != kCR &&
         bytes[i] != kEndOfFileMark)
    ++i;
  return i - start;
}

// Where the first NUL, CR or 0x1A byte lies among the first 16 of `bytes`,
// or kNoLineEndInBlock when there is none there or fewer than 16 bytes are
// at hand.
constexpr size_t kLineEndBlock = 16;
constexpr size_t kNoLineEndInBlock = kLineEndBlock;
#if defined(__SSE2__) || defined(_M_X64)
inline size_t lineEndInBlock(std::string_view bytes) {
  if (bytes.size() < kLineEndBlock) return kNoLineEndInBlock;
  const __m128i v =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
  const __m128i ends =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8(kCR))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8(kEndOfFileMark)));
  const auto marks = static_cast<unsigned>(_mm_movemask_epi8(ends));
  return marks == 0 ? kNoLineEndInBlock
                    : static_cast<size_t>(std::countr_zero(marks));
}
#else
inline size_t lineEndInBlock(std::string_view) { return kNoLineEndInBlock; }
#endif

// Whether two short texts hold the same bytes: eight at a time, without a
// call.
bool sameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  for (; a.size() - i >= sizeof(uint64_t); i += sizeof(uint64_t)) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

namespace {

// The share code as the file system takes it.  0, and any code without a
// meaning of its own, is the mode's default: others may read and write an
// input file, and only read an output file.
FileShare fileShareOf(int share, bool input) {
  switch (share) {
    case kShareRead:
      return FileShare::kRead;
    case kShareWrite:
      return FileShare::kWrite;
    case kShareReadWrite:
      return FileShare::kReadWrite;
    case kShareNone:
      return FileShare::kNone;
    default:
      return input ? FileShare::kReadWrite : FileShare::kRead;
  }
}

}  // namespace

FileChannels::FileChannels(FileSystem& fileSystem) : fileSystem_(fileSystem) {}

FileChannels::~FileChannels() {
  for (auto& state : channels_)
    if (state) fileSystem_.close(state->handle());
}

void FileChannels::openChannel(std::string_view path, int mode, int share,
                               int channel) {
  const bool input = mode == static_cast<int>(OpenMode::kInput);
  const bool output = mode == static_cast<int>(OpenMode::kOutput);
  const FileAction action = input    ? FileAction::kOpeningToRead
                            : output ? FileAction::kCreating
                                     : FileAction::kNone;
  if (path.size() > kMaxPathBytes)
    raiseFileError(error::kBadFileName, loc::kOpenPathTooLong, path, action);
  if (channel < 1 || channel > 255)
    raiseFileError(error::kBadChannelNumber, loc::kOpenBadNumber, path, action);
  if (channels_[channel])
    raiseFileError(error::kChannelInUse, loc::kOpenInUse, path, action);
  if (input && share == kShareWrite)
    raiseFileError(error::kBadFileMode, loc::kOpenInputShare, path, action);
  if (output && (share == kShareWrite || share == kShareReadWrite))
    raiseFileError(error::kBadFileMode, loc::kOpenOutputShare, path, action);
  // Appending, record, byte-stream and replacing modes are not offered.
  if (!input && !output)
    raiseFileError(error::kBadFileMode, loc::kOpenBadMode, path, action);
  PreparedPath prepared = preparePath(path);
  if (prepared.refusal != 0)
    raiseFileError(prepared.refusal, loc::kOpenFile, path, action);
  const std::string& resolved = prepared.path;

  // With replaceOutputs, a regular file of exactly the output's name goes
  // first; anything else of that name still makes the creation fail.  A
  // file goes only when the new one can then be made: where its removal
  // or the creation after it is foreseen to fail, it stays, and the
  // opening fails with that failure.
  if (output && replaceOutputs_) {
    const FileSystem::Replacement foreseen =
        fileSystem_.foreseeReplacement(resolved);
    if (foreseen.removes && foreseen.failure)
      refuseOutput(path, foreseen.failure);
    if (SystemFailure failure = fileSystem_.removeRegularFile(resolved))
      refuseOutput(path, failure);
  }
  // The file system applies the share code where the system can hold
  // other programs off; where it cannot, the code is only checked above.
  const FileShare fileShare = fileShareOf(share, input);
  FileSystem::Opened opened =
      input ? fileSystem_.openForInput(resolved, fileShare)
            : fileSystem_.createNew(resolved, fileShare);
  if (opened.failure)
    raiseFileError(opened.failure.number, loc::kOpenFile, path, action,
                   opened.failure.systemCode);
  channels_[channel] = std::make_unique<ChannelState>(fileSystem_, input, path,
                                                      std::move(opened));
  if (input)
    channels_[channel]->setReadWatch(readWatch_);
  else
    channels_[channel]->setWriteBlock(writeBlock_);
}

FileSystem::Replacement FileChannels::foreseeOutput(std::string_view path) {
  if (!replaceOutputs_ || path.size() > kMaxPathBytes) return {};
  const PreparedPath prepared = preparePath(path);
  if (prepared.refusal != 0) return {};
  return fileSystem_.foreseeReplacement(prepared.path);
}

void FileChannels::refuseOutput(std::string_view path, SystemFailure failure) {
  raiseFileError(failure.number, loc::kOpenFile, path, FileAction::kCreating,
                 failure.systemCode);
}

void FileChannels::closeChannels(std::initializer_list<int> channels) {
  if (channels.size() == 0) return closeAll();
  for (int channel : channels) {
    if (channel < 1 || channel > 255)
      raiseError(error::kBadChannelNumber, loc::kCloseBadNumber);
    close(channel, /*reportFailure=*/true);
  }
}

void FileChannels::close(int channel, bool reportFailure) {
  std::unique_ptr<ChannelState> state = std::move(channels_[channel]);
  if (!state) return;
  if (!state->isInput()) {
    // The handle is closed whether or not the last block could be written.
    struct Closer {
      FileSystem& fileSystem;
      FileSystem::Handle handle;
      ~Closer() { fileSystem.close(handle); }
    } closer{fileSystem_, state->handle()};
    closedOutputs_.push_back({state->name(), 0});
    closedOutputs_.back().bytes =
        state->finishOutput(loc::kCloseWrite, reportFailure);
    return;
  }
  fileSystem_.close(state->handle());
}

void FileChannels::closeAll() {
  for (int channel = 1; channel <= 255; ++channel)
    if (channels_[channel]) close(channel, /*reportFailure=*/true);
}

void FileChannels::closeAllAtEnd() {
  for (int channel = 1; channel <= 255; ++channel)
    if (channels_[channel]) close(channel, /*reportFailure=*/false);
}

void FileChannels::discardOutput(int channel) {
  if (channel < 1 || channel > 255 || !channels_[channel] ||
      channels_[channel]->isInput())
    return;
  std::unique_ptr<ChannelState> state = std::move(channels_[channel]);
  fileSystem_.close(state->handle());
  fileSystem_.remove(state->fullPath());
}

ChannelState* FileChannels::find(int channel, uint16_t badNumberLocation,
                                 uint16_t notOpenLocation) {
  if (channel < 1 || channel > 255)
    raiseError(error::kBadChannelNumber, badNumberLocation);
  ChannelState* state = channels_[channel].get();
  if (!state) raiseError(error::kChannelNotOpen, notOpenLocation);
  return state;
}

ChannelState& FileChannels::openedChannel(int channel,
                                          uint16_t badNumberLocation,
                                          uint16_t notOpenLocation) {
  return *find(channel, badNumberLocation, notOpenLocation);
}

bool FileChannels::atEnd(int channel) {
  ChannelState& state = *find(channel, loc::kEndBadNumber, loc::kEndNotOpen);
  if (!state.isInput()) state.raise(error::kBadFileMode, loc::kEndOutput);
  if (state.position() >= state.size()) return true;
  if (state.isLastByte(state.position())) {
    // The last byte is looked at without consuming it: a final 0x1A counts
    // as no data, and so does a file that has shrunk since it was opened.
    std::string_view rest = state.available(loc::kEndRead);
    return rest.empty() || rest[0] == kEndOfFileMark;
  }
  return false;
}

void FileChannels::readLine(int channel, std::string& line) {
  ChannelState& state = *find(channel, loc::kLineBadNumber, loc::kLineNotOpen);
  if (!state.isInput()) state.raise(error::kBadFileMode, loc::kLineRead);
  if (state.position() >= state.size())
    state.raise(error::kReadFailure, loc::kLineRead);
  line.clear();
  for (;;) {
    std::string_view bytes = state.available(loc::kLineRead);
    if (bytes.empty()) return;  // the data end: so does the line
    size_t i = 0;
    for (; i < bytes.size(); ++i) {
      // A run of bytes that are none of NUL, CR and 0x1A goes into the
      // line as each of them would.
      const size_t run = ordinaryLineBytes(bytes, i);
      if (run != 0) {
        if (line.size() + run > kMaxLineBytes) {
          // Up to the byte that does not fit, as below.
          state.consume(i + (kMaxLineBytes - line.size()));
          state.raise(error::kStringTooLong, loc::kLineRead);
        }
        line.append(bytes.substr(i, run));
        i += run;
        if (i == bytes.size()) break;
      }
      char c = bytes[i];
      if (c == '\0') continue;  // NUL bytes are dropped
      if (c == kCR) {
        state.consumeLineEnd(i, loc::kLineRead);
        return;
      }
      if (c == kEndOfFileMark && state.isLastByte(state.position() + i)) {
        state.consume(i + 1);
        return;
      }
      if (line.size() == kMaxLineBytes) {
        // Into the long line, so that the error's line is that line.
        state.consume(i);
        state.raise(error::kStringTooLong, loc::kLineRead);
      }
      line.push_back(c);
    }
    state.consume(i);
  }
}

bool FileChannels::readShortLine(int channel, ShortLine& line) {
  ChannelState& state = *find(channel, loc::kLineBadNumber, loc::kLineNotOpen);
  if (!state.isInput() || state.position() >= state.size()) return false;
  const std::string_view bytes = state.available(loc::kLineRead);
  if (bytes.empty()) {
    // The data end here (the file has shrunk since it was opened): so does
    // the line, empty.
    line.size = 0;
    return true;
  }
  // Up to the first NUL, CR or 0x1A among the bytes that a short line and
  // its CR can take: it must be the CR.  Within the first 16 bytes (a
  // record line and its line end as a rule) it is found at once.
  size_t length = lineEndInBlock(bytes);
  if (length == kNoLineEndInBlock) {
    const std::string_view head = bytes.substr(0, kShortLineBytes + 1);
    length = ordinaryLineBytes(head, 0);
    if (length == head.size()) return false;
  }
  if (bytes[length] != kCR) return false;
  // An LF right after the CR goes with it; so the byte after the CR must be
  // at hand, unless the CR is the file's last byte.
  size_t consumed = length + 1;
  if (consumed < bytes.size())
    consumed += bytes[consumed] == kLF;
  else if (!state.isLastByte(state.position() + length))
    return false;
  // A line of up to 16 bytes (a record line as a rule) moves as two words
  // when the buffer holds them, the bytes after it included.
  if (length <= 16 && bytes.size() >= 16)
    std::memcpy(line.bytes.data(), bytes.data(), 16);
  else
    std::memcpy(line.bytes.data(), bytes.data(), length);
  line.size = length;
  state.consume(consumed);
  return true;
}

uint16_t FileChannels::appendSeparator(std::string& work, uint16_t column,
                                       Separator separator) {
  switch (separator) {
    case Separator::kEndLine:
      work.append(kLineEnd);
      return 0;
    case Separator::kNextZone: {
      uint16_t blanks = static_cast<uint16_t>(kZoneWidth - column % kZoneWidth);
      work.append(blanks, ' ');
      return static_cast<uint16_t>(column + blanks);
    }
    case Separator::kContinue:
      break;
  }
  return column;
}

void FileChannels::writeWithSeparator(ChannelState& state, Separator separator,
                                      uint16_t failLocation) {
  // A line end sets the column to 0 whatever the text did to it.
  const uint16_t column = appendSeparator(
      work_,
      separator == Separator::kEndLine ? 0 : columnAfter(state.column(), work_),
      separator);
  state.write(work_, failLocation, column);
}

void FileChannels::writeText(int channel, std::string_view text,
                             Separator separator) {
  ChannelState& state =
      *find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen);
  // With nothing after it, the text goes out as it stands.
  if (separator == Separator::kContinue)
    return state.write(text, loc::kWriteText,
                       columnAfter(state.column(), text));
  work_.assign(text);
  writeWithSeparator(state, separator, loc::kWriteText);
}

// The record's pieces (a line with its line end, or a text whose every
// byte is one column) go the way of the point lines' fields, whose copy
// into a write block is made in place; an empty one writes nothing and
// goes the general way.
void FileChannels::writePlainText(int channel, std::string_view text) {
  ChannelState& state =
      *find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen);
  if (text.empty()) [[unlikely]]
    return state.write(text, loc::kWriteText, state.column());
  state.writeField(text, loc::kWriteText, /*endsLine=*/false);
}

void FileChannels::writeTextLine(int channel, std::string_view line) {
  ChannelState& state =
      *find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen);
  if (line.empty()) [[unlikely]]
    return state.write(line, loc::kWriteText, 0);
  state.writeField(line, loc::kWriteText, /*endsLine=*/true);
}

void FileChannels::writeInteger(int channel, int16_t value,
                                Separator separator) {
  ChannelState& state =
      *find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen);
  // The integer's text and one blank, and room for a line end after them.
  char text[kMaxInt16TextBytes + 1 + kLineEnd.size()];
  size_t length = int16TextInto(value, text);
  text[length++] = ' ';
  switch (separator) {
    case Separator::kEndLine:
      text[length++] = kLineEnd[0];
      text[length++] = kLineEnd[1];
      return state.writeField(std::string_view(text, length),
                              loc::kWriteInteger, /*endsLine=*/true);
    case Separator::kContinue:
      // A sign or blank, digits and a blank: one column each.
      return state.write(std::string_view(text, length), loc::kWriteInteger,
                         static_cast<uint16_t>(state.column() + length));
    case Separator::kNextZone:
      break;
  }
  work_.assign(text, length);
  writeWithSeparator(state, separator, loc::kWriteInteger);
}

void FileChannels::beginPattern(int channel, std::string_view pattern) {
  find(channel, loc::kPatternBadNumber, loc::kPatternNotOpen);
  patternChannel_ = channel;
  // The same pattern as the last one (every coordinate's) is only compared:
  // the copy and what was read of it stay.
  if (!sameBytes(pattern_, pattern)) {
    pattern_.assign(pattern);
    plainField_ = plainPatternField(pattern_);
    coordinateField_ = plainField_ && isCoordinateField(*plainField_);
  }
  patternPosition_ = 0;
}

void FileChannels::printWithPattern(ExtendedReal value, Separator separator) {
  ChannelState& state =
      *find(patternChannel_, loc::kPatternBadNumber, loc::kPatternNotOpen);
  const double x = value.toDouble();
  // Only the line end matters here: no blank, no zone after a field.
  const bool endLine = separator == Separator::kEndLine;
  // The coordinate field's usual value is put together on the stack.
  CoordinateField field;
  if (coordinateField_ && formatCoordinateField(x, field))
    return writeCoordinateField(state, field, endLine);
  // A pattern that is one plain field and nothing else prints that field
  // and stays at its start.
  work_.clear();
  if (plainField_ && patternPosition_ == 0)
    formatField(x, *plainField_, work_);
  else
    formatNextField(pattern_, patternPosition_, x, work_);
  if (endLine) work_.append("\r\n");
  state.write(work_, loc::kPatternWrite,
              endLine ? 0 : columnAfter(state.column(), work_));
}

void FileChannels::endPattern() { patternChannel_ = 0; }

void FileChannels::printCoordinateField(int channel, CoordinateField& field,
                                        Separator separator) {
  ChannelState& state =
      *find(channel, loc::kPatternBadNumber, loc::kPatternNotOpen);
  writeCoordinateField(state, field, separator == Separator::kEndLine);
}

// The field's bytes (blanks, digits, a point, a sign) move the column by one
// each; a line end after them sets it to 0.
void FileChannels::writeCoordinateField(ChannelState& state,
                                        CoordinateField& field, bool endLine) {
  if (endLine) {
    field[kCoordinateFieldBytes] = '\r';
    field[kCoordinateFieldBytes + 1] = '\n';
  }
  const size_t length = kCoordinateFieldBytes + (endLine ? 2 : 0);
  state.writeField(std::string_view(field, length), loc::kPatternWrite,
                   endLine);
}

void FileChannels::writePiece(int channel, std::string_view bytes,
                              WriteKind kind) {
  ChannelState& state =
      *find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen);
  const uint16_t location = kind == WriteKind::kPattern   ? loc::kPatternWrite
                            : kind == WriteKind::kInteger ? loc::kWriteInteger
                                                          : loc::kWriteText;
  state.write(bytes, location, columnAfter(state.column(), bytes));
}

void FileChannels::appendPieces(int channel, std::string_view bytes,
                                std::span<const uint32_t> ends,
                                uint32_t endsBase, uint16_t columnAfterPieces) {
  find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen)
      ->appendPieces(bytes, ends, endsBase, columnAfterPieces);
}

void FileChannels::setPieceSink(int channel, PieceSink* sink) {
  find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen)->setPieceSink(sink);
}

size_t FileChannels::pieceRoom(int channel) {
  return find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen)->blockRoom();
}

uint16_t FileChannels::column(int channel) {
  return find(channel, loc::kWriteBadNumber, loc::kWriteNotOpen)->column();
}

uint32_t FileChannels::lineOfPosition(int channel) {
  const ChannelState* open = openInput(channel);
  if (open == nullptr) return 0;
  const ChannelState& state = *open;
  const uint64_t end = std::min(state.position(), state.size());
  // Read afresh from the start: the read-ahead buffer holds only the end.
  // Each block looks at the console first, as a refill of the read-ahead
  // buffer does, so that counting through a huge file holds off no break
  // and no end.
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kReadAheadBytes);
  uint64_t lineEnds = 0;
  bool afterCR = false;          // the last byte of the block before was a CR
  uint64_t lastLineEndByte = 0;  // offset + 1 of the last line end's last byte
  for (uint64_t offset = 0; offset < end;) {
    if (readWatch_ != nullptr) readWatch_->checkWhileReading();
    const size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(kReadAheadBytes, end - offset));
    FileSystem::Transfer read =
        fileSystem_.readAt(state.handle(), offset, buffer.get(), wanted);
    if (read.failure || read.bytes == 0) return 0;
    const char* bytes = buffer.get();
    // Only a CR ends a line; an LF right after it belongs to that end.
    if (afterCR && bytes[0] == kLF) lastLineEndByte = offset + 1;
    for (size_t from = 0;;) {
      const void* found = std::memchr(bytes + from, kCR, read.bytes - from);
      if (found == nullptr) break;
      const size_t at =
          static_cast<size_t>(static_cast<const char*>(found) - bytes);
      ++lineEnds;
      lastLineEndByte = offset + at + 1;
      if (at + 1 < read.bytes && bytes[at + 1] == kLF) ++lastLineEndByte;
      from = at + 1;
    }
    afterCR = bytes[read.bytes - 1] == kCR;
    offset += read.bytes;
  }
  // A line end that is the last byte read ends the line of the error.
  if (lineEnds > 0 && lastLineEndByte == end) --lineEnds;
  return static_cast<uint32_t>(std::min<uint64_t>(lineEnds + 1, UINT32_MAX));
}

const ChannelState* FileChannels::openInput(int channel) const {
  if (channel < 1 || channel > 255 || !channels_[channel] ||
      !channels_[channel]->isInput())
    return nullptr;
  return channels_[channel].get();
}

int FileChannels::inputChannelNamed(std::string_view name) const {
  for (int channel = 1; channel <= 255; ++channel)
    if (channels_[channel] && channels_[channel]->isInput() &&
        channels_[channel]->name() == name)
      return channel;
  return 0;
}

}  // namespace quelvane
