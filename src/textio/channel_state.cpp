#include "textio/channel_state.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "values/values.h"

namespace quelvane {

ChannelState::ChannelState(FileSystem& fileSystem, bool input,
                           std::string_view name, FileSystem::Opened opened)
    : fileSystem_(fileSystem),
      directWrite_(fileSystem.writesWithWriteToFile()),
      input_(input),
      writesAtOnce_(directWrite_ && !input),
      handle_(opened.handle),
      fullPath_(std::move(opened.fullPath)),
      name_(opened.foundName.empty() ? std::string(name)
                                     : std::move(opened.foundName)),
      size_(opened.size) {
  // Left unset: only the bytes a read has put in it are ever looked at.
  if (input_) buffer_ = std::make_unique_for_overwrite<char[]>(kReadAheadBytes);
}

void ChannelState::writeOther(std::string_view bytes, uint16_t failLocation,
                              uint16_t columnAfterWrite) {
  if (input_) raiseWriteFailure({}, failLocation);
  if (bytes.empty()) return;
  if (blockBytes_ != 0) {
    // Into the block while it stays short of full; the piece that fills
    // it sends it.
    if (!intoBlock(bytes, columnAfterWrite)) {
      appendToBlock(bytes, failLocation);
      wrote(bytes.size(), lastPieceStart_, columnAfterWrite);
    }
    return;
  }
  if (sink_ != nullptr) {
    sink_->put(bytes, columnAfterWrite);
    wrote(bytes.size(), position_, columnAfterWrite);
    return;
  }
  if (SystemFailure failure = systemWrite(bytes)) [[unlikely]]
    raiseWriteFailure(failure, failLocation);
  wrote(bytes.size(), position_, columnAfterWrite);
}

std::string_view ChannelState::refill(uint16_t failLocation) {
  // The data are the file as it was when it was opened: its size then.  An
  // output file has none to give.
  if (!input_ || position_ >= size_) return {};
  if (position_ < bufferStart_ || position_ >= bufferEnd_) {
    size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(kReadAheadBytes, size_ - position_));
    if (readWatch_ != nullptr) readWatch_->checkWhileReading();
    FileSystem::Transfer read =
        fileSystem_.readAt(handle_, position_, buffer_.get(), wanted);
    if (read.failure)
      raise(read.failure.number, failLocation, read.failure.systemCode);
    bufferStart_ = position_;
    bufferEnd_ = position_ + read.bytes;
    // A file that has shrunk since it was opened ends where its data end:
    // without this, a line read there would return nothing for ever.
    if (read.bytes == 0) {
      size_ = position_;
      return {};
    }
  }
  return std::string_view(buffer_.get() + (position_ - bufferStart_),
                          static_cast<size_t>(bufferEnd_ - position_));
}

void ChannelState::reserveBlock(size_t bytes) {
  if (blockCapacity_ >= bytes) return;
  const size_t capacity = std::max(bytes, 2 * blockCapacity_);
  // Left unset: only the bytes put in it are ever looked at.
  std::unique_ptr<char[]> room =
      std::make_unique_for_overwrite<char[]>(capacity);
  if (blockSize_ != 0) std::memcpy(room.get(), block_.get(), blockSize_);
  block_ = std::move(room);
  blockCapacity_ = capacity;
}

void ChannelState::appendBlock(std::string_view bytes) {
  reserveBlock(blockSize_ + bytes.size());
  if (!bytes.empty())
    std::memcpy(block_.get() + blockSize_, bytes.data(), bytes.size());
  blockSize_ += bytes.size();
}

void ChannelState::appendToBlock(std::string_view bytes,
                                 uint16_t failLocation) {
  appendBlock(bytes);
  pieceEnds_.push_back(blockSize_);
  if (blockSize_ >= blockBytes_) {
    SystemFailure failure = writeBlock();
    if (failure) raise(failure.number, failLocation, failure.systemCode);
  }
}

void ChannelState::appendPieces(std::string_view bytes,
                                std::span<const uint32_t> ends,
                                uint32_t endsBase, uint16_t columnAfterPieces) {
  if (input_ || bytes.size() > blockRoom() || ends.empty() ||
      ends.back() - endsBase != bytes.size())
    throw std::logic_error("pieces that do not fit the write block");
  const size_t start = blockSize_;
  appendBlock(bytes);
  // The ends in one go: room for all of them, then one plain loop that the
  // compiler can do several at a time.
  const size_t first = pieceEnds_.size();
  pieceEnds_.resize(first + ends.size());
  size_t* const to = pieceEnds_.data() + first;
  for (size_t k = 0; k < ends.size(); ++k)
    to[k] = start + static_cast<size_t>(ends[k] - endsBase);
  position_ += bytes.size();
  column_ = columnAfterPieces;
}

SystemFailure ChannelState::writeBlock() {
  SystemFailure failure = systemWrite(blockView());
  if (failure) {
    failure = writeBlockByPieces();
    // What was not written is not counted as written either.
    if (failure) position_ = blockStart_;
    return failure;
  }
  // A block holds at least one piece: the one that filled it.
  lastPieceStart_ =
      blockStart_ +
      (pieceEnds_.size() >= 2 ? pieceEnds_[pieceEnds_.size() - 2] : 0);
  blockStart_ += blockSize_;
  blockSize_ = 0;
  pieceEnds_.clear();
  return {};
}

SystemFailure ChannelState::writeBlockByPieces() {
  SystemFailure failure;
  size_t start = 0;
  for (size_t end : pieceEnds_) {
    failure = systemWrite(blockView().substr(start, end - start));
    if (failure) break;
    lastPieceStart_ = blockStart_;
    blockStart_ += end - start;
    start = end;
  }
  blockSize_ = 0;
  pieceEnds_.clear();
  return failure;
}

SystemFailure ChannelState::writeEndByte(uint64_t& fileBytes) {
  const std::string_view endByte(&kEndOfFileMark, 1);
  fileBytes = blockBytes_ != 0 ? blockStart_ : position_;
  SystemFailure failure = systemWrite(endByte);
  if (!failure) ++fileBytes;
  // Any other failure of the end byte leaves the file as it is, with all
  // its pieces.
  if (!failure || failure.number != error::kDiskFull) return {};
  // No room right after the last piece (a size limit or a full disk
  // reached exactly there): that piece gives its room to the end byte.
  if (lastPieceStart_ < fileBytes &&
      !fileSystem_.truncate(handle_, lastPieceStart_)) {
    fileBytes = lastPieceStart_;
    if (!systemWrite(endByte)) ++fileBytes;
  }
  return failure;
}

void ChannelState::raiseWriteFailure(SystemFailure failure,
                                     uint16_t failLocation) const {
  if (input_) raise(error::kBadFileMode, failLocation);
  raise(failure.number, failLocation, failure.systemCode);
}

uint64_t ChannelState::finishOutput(uint16_t failLocation, bool reportFailure) {
  SystemFailure failure;
  if (blockSize_ != 0) {
    // The end byte goes with the block's last bytes, in one system write.
    appendBlock(std::string_view(&kEndOfFileMark, 1));
    failure = systemWrite(blockView());
    if (!failure) return blockStart_ + blockSize_;
    --blockSize_;
    failure = writeBlockByPieces();
  }
  uint64_t fileBytes = 0;
  SystemFailure endFailure = writeEndByte(fileBytes);
  if (!failure) failure = endFailure;
  if (failure && reportFailure)
    raise(failure.number, failLocation, failure.systemCode);
  return fileBytes;
}

}  // namespace quelvane
