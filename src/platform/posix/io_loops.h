// The loops around read and write system calls: a transfer that the system
// takes in part is continued, an interrupted one (EINTR) repeated.  The call
// itself is a parameter (pread(2) or write(2) in the program, a scripted
// fake in the tests): a byte count, or -1 with errno set.
#pragma once

#include <errno.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quelvane {

struct IoResult {
  size_t bytes = 0;  // bytes moved before the end or the failure
  int error = 0;     // errno of the failure; 0: none
};

// Reads at `offset` until `size` bytes are in `buffer` or the end of the
// file is reached (the only way to get fewer bytes without an error).
template <typename PositionalRead>
IoResult readFullyAt(PositionalRead&& call, int fd, uint64_t offset,
                     char* buffer, size_t size) {
  IoResult result;
  while (result.bytes < size) {
    const uint64_t at = offset + result.bytes;
    // off_t is signed: an offset past its range cannot be addressed.
    if (at < offset ||
        at > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      result.error = EINVAL;
      return result;
    }
    const ssize_t got = call(fd, buffer + result.bytes, size - result.bytes,
                             static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      return result;
    }
    if (got == 0) break;  // the end of the file
    result.bytes += static_cast<size_t>(got);
  }
  return result;
}

// writeFully after a first call that did not take every byte: `put` is
// what that call gave, with errno as it left it.
template <typename Write>
[[gnu::noinline]] IoResult writeRest(Write& call, int fd,
                                     std::string_view bytes, ssize_t put) {
  IoResult result;
  if (put > 0) {
    result.bytes = static_cast<size_t>(put);
  } else if (put == 0) {
    result.error = ENOSPC;
    return result;
  } else if (errno != EINTR) {
    result.error = errno;
    return result;
  }
  while (result.bytes < bytes.size()) {
    put = call(fd, bytes.data() + result.bytes, bytes.size() - result.bytes);
    if (put < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      return result;
    }
    // A write that takes nothing of a non-empty request would be asked
    // again forever: the device has no room left.
    if (put == 0) {
      result.error = ENOSPC;
      return result;
    }
    result.bytes += static_cast<size_t>(put);
  }
  return result;
}

// Writes every byte of `bytes`, or fails.  Nearly every write takes all
// its bytes at once: that one call and its test are all it costs, inline
// where it is called; the rest (a part taken, an interruption, a failure)
// is writeRest's.
template <typename Write>
IoResult writeFully(Write&& call, int fd, std::string_view bytes) {
  if (bytes.empty()) return {};
  const ssize_t put = call(fd, bytes.data(), bytes.size());
  if (put == static_cast<ssize_t>(bytes.size())) [[likely]]
    return {bytes.size(), 0};
  return writeRest(call, fd, bytes, put);
}

}  // namespace quelvane
