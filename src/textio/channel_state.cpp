#include "textio/channel_state.h"

#include <algorithm>
#include <utility>

#include "values/values.h"

namespace quelvane {

ChannelState::ChannelState(FileSystem& fileSystem, bool input,
                           std::string_view name, FileSystem::Opened opened)
    : fileSystem_(fileSystem),
      directWrite_(fileSystem.writesWithWriteToFile()),
      input_(input),
      handle_(opened.handle),
      fullPath_(std::move(opened.fullPath)),
      name_(opened.foundName.empty() ? std::string(name)
                                     : std::move(opened.foundName)),
      size_(opened.size) {
  // Left unset: only the bytes a read has put in it are ever looked at.
  if (input_) buffer_ = std::make_unique_for_overwrite<char[]>(kReadAheadBytes);
}

std::string_view ChannelState::refill(uint16_t failLocation) {
  // The data are the file as it was when it was opened: its size then.
  if (position_ >= size_) return {};
  if (position_ < bufferStart_ || position_ >= bufferEnd_) {
    size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(kReadAheadBytes, size_ - position_));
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

void ChannelState::appendToBlock(std::string_view bytes,
                                 uint16_t failLocation) {
  block_.append(bytes);
  if (block_.size() >= blockBytes_) {
    SystemFailure failure = systemWrite(block_);
    block_.clear();
    if (failure) raise(failure.number, failLocation, failure.systemCode);
  }
}

void ChannelState::raiseWriteFailure(SystemFailure failure,
                                     uint16_t failLocation) const {
  if (input_) raise(error::kBadFileMode, failLocation);
  raise(failure.number, failLocation, failure.systemCode);
}

uint64_t ChannelState::finishOutput(uint16_t failLocation, bool reportFailure) {
  if (!block_.empty()) {
    // The end byte goes with the block's last bytes.
    block_.push_back(kEndOfFileMark);
    const uint64_t pending = block_.size();
    SystemFailure failure = systemWrite(block_);
    block_.clear();
    if (failure && reportFailure)
      raise(failure.number, failLocation, failure.systemCode);
    return failure ? size_ + 1 - pending : size_ + 1;
  }
  // A failure of the end byte is ignored: the file keeps what it has.
  const bool ended = !systemWrite(std::string_view(&kEndOfFileMark, 1));
  return ended ? size_ + 1 : size_;
}

}  // namespace quelvane
