// The loops around read and write system calls: a transfer that the system
// takes in part is continued, an interrupted one (EINTR) repeated.  The call
// itself is a parameter, so that tests can make it interrupt, stop short or
// fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quelvane {

// pread(2) and write(2): a byte count, or -1 with errno set.
using PositionalReadCall =
    std::function<ssize_t(int fd, void* buffer, size_t size, off_t offset)>;
using WriteCall =
    std::function<ssize_t(int fd, const void* bytes, size_t size)>;

struct IoResult {
  size_t bytes = 0;  // bytes moved before the end or the failure
  int error = 0;     // errno of the failure; 0: none
};

// Reads at `offset` until `size` bytes are in `buffer` or the end of the
// file is reached (the only way to get fewer bytes without an error).
IoResult readFullyAt(const PositionalReadCall& call, int fd, uint64_t offset,
                     char* buffer, size_t size);

// Writes every byte of `bytes`, or fails.
IoResult writeFully(const WriteCall& call, int fd, std::string_view bytes);

}  // namespace quelvane
