// The trust of a path, looked at one component at a time from the root
// folder, so that what is looked at is what the path leads to.
#include "platform/posix/trusted_path.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quelvane {

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

bool ownerIsTrusted(const struct stat& status) {
  return status.st_uid == 0 || status.st_uid == ::geteuid();
}

// The group's or others' write permission lets someone else replace the
// file or what a folder holds; in a sticky folder they can add entries of
// their own but not remove or rename another's.
bool onlyTheOwnerWrites(const struct stat& status) {
  const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return !othersWrite ||
         (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0);
}

// An open O_PATH descriptor, closed when it goes.
class Entry {
 public:
  explicit Entry(int fd) : fd_(fd) {}
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() {
    if (fd_ >= 0) ::close(fd_);
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

constexpr int kEntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// The root folder, open, when it is trusted; -1 otherwise.
int openTrustedRoot() {
  const int root = ::open("/", kEntryFlags | O_DIRECTORY);
  struct stat status;
  if (root >= 0 && ::fstat(root, &status) == 0 && ownerIsTrusted(status) &&
      onlyTheOwnerWrites(status))
    return root;
  if (root >= 0) ::close(root);
  return -1;
}

}  // namespace

void pushPathComponents(std::string_view path, std::vector<std::string>& rest) {
  std::vector<std::string> names;
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view name = path.substr(at, end - at);
    if (!name.empty() && name != ".") names.emplace_back(name);
    at = end + 1;
  }
  rest.insert(rest.end(), names.rbegin(), names.rend());
}

bool isTrustedFile(std::string_view path) {
  if (path.empty() || path[0] != '/' ||
      path.find('\0') != std::string_view::npos)
    return false;
  std::vector<std::string> rest;
  pushPathComponents(path, rest);
  Entry folder(openTrustedRoot());
  int links = kMaxLinks;
  while (folder.get() >= 0 && !rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    Entry next(::openat(folder.get(), name.c_str(), kEntryFlags));
    struct stat status;
    if (next.get() < 0 || ::fstat(next.get(), &status) != 0 ||
        !ownerIsTrusted(status))
      return false;
    if (S_ISLNK(status.st_mode)) {
      // A link cannot be changed, only replaced, which its folder decides;
      // what it leads to is looked at as the rest of the path.
      char target[PATH_MAX];
      const ssize_t size = ::readlinkat(next.get(), "", target, sizeof target);
      if (--links < 0 || size <= 0 ||
          static_cast<size_t>(size) >= sizeof target)
        return false;
      const std::string_view text(target, static_cast<size_t>(size));
      pushPathComponents(text, rest);
      if (text[0] == '/') folder.reset(openTrustedRoot());
      continue;
    }
    if (!onlyTheOwnerWrites(status)) return false;
    if (rest.empty()) return S_ISREG(status.st_mode);
    if (!S_ISDIR(status.st_mode)) return false;
    folder.reset(next.release());
  }
  return false;
}

}  // namespace quelvane
