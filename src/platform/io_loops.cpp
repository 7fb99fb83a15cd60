#include "platform/io_loops.h"

#include <errno.h>

#include <limits>

namespace quelvane {

IoResult readFullyAt(const PositionalReadCall& call, int fd, uint64_t offset,
                     char* buffer, size_t size) {
  IoResult result;
  while (result.bytes < size) {
    uint64_t at = offset + result.bytes;
    // off_t is signed: an offset past its range cannot be addressed.
    if (at < offset ||
        at > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      result.error = EINVAL;
      return result;
    }
    ssize_t got = call(fd, buffer + result.bytes, size - result.bytes,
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

IoResult writeFully(const WriteCall& call, int fd, std::string_view bytes) {
  IoResult result;
  while (result.bytes < bytes.size()) {
    ssize_t put =
        call(fd, bytes.data() + result.bytes, bytes.size() - result.bytes);
    if (put < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      return result;
    }
    // A write that takes nothing of a non-empty request would be asked
    // again forever; the device has no room left.
    if (put == 0) {
      result.error = ENOSPC;
      return result;
    }
    result.bytes += static_cast<size_t>(put);
  }
  return result;
}

}  // namespace quelvane
