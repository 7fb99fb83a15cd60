// The floor of a conversion: replays the file system calls that a
// conversion of a data set makes (the opens and stats of its paths, every
// read-ahead pread of the same size at the same offset, every write of the
// same size to the two outputs and to the console, the closes), recorded
// once by trace.py, and does nothing else.  No parsing, no formatting: the
// bytes written are blanks.  What a conversion costs beyond this run is the
// converter's own work.
//
//   floor TRACE FOLDER OUTPUT_BASE
//
// Run it in FOLDER, the data set's folder given as the absolute path that
// the converter found as its current folder; it writes OUTPUT_BASE.mif and
// OUTPUT_BASE.mid there.  The trace is mapped into memory, so reading it
// costs no read calls, and the folder comes from the command line, so the
// replay makes no call of its own on the data set.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum Opcode : uint8_t {
  kOpen = 1,
  kClose,
  kPread,
  kRead,
  kWrite,
  kStat,
  kFstat,
  kLseek,
  kFcntl,
  kGetdents,
  kGetcwd,
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "floor: %s\n", what);
  std::exit(1);
}

class TraceReader {
 public:
  TraceReader(const uint8_t* at, const uint8_t* end) : at_(at), end_(end) {}
  bool done() const { return at_ >= end_; }
  uint8_t byte() {
    if (at_ >= end_) fail("trace ends inside an operation");
    return *at_++;
  }
  uint64_t number() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      uint8_t b = byte();
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return value;
    }
  }
  int64_t signedNumber() {
    uint64_t z = number();
    return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
  }
  const char* bytes(size_t length) {
    if (static_cast<size_t>(end_ - at_) < length) fail("trace cut short");
    const char* start = reinterpret_cast<const char*>(at_);
    at_ += length;
    return start;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: floor TRACE FOLDER OUTPUT_BASE");
  int traceFd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat traceStatus;
  if (traceFd < 0 || fstat(traceFd, &traceStatus) != 0)
    fail("cannot open the trace");
  size_t traceSize = static_cast<size_t>(traceStatus.st_size);
  void* mapped = mmap(nullptr, traceSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                      traceFd, 0);
  if (mapped == MAP_FAILED) fail("cannot map the trace");
  close(traceFd);
  const uint8_t* start = static_cast<const uint8_t*>(mapped);
  if (traceSize < 8 || std::memcmp(start, "QVTRACE1", 8) != 0)
    fail("not a trace");
  TraceReader trace(start + 8, start + traceSize);

  // Paths as the converter opened them: absolute, under its current folder.
  const std::string folder = argv[2];
  std::vector<std::string> paths(trace.number());
  for (std::string& path : paths) {
    size_t length = trace.number();
    std::string relative(trace.bytes(length), length);
    if (!relative.empty() && relative[0] == '\x01')
      relative = argv[3] + relative.substr(1);
    path = relative.empty() ? folder : folder + "/" + relative;
  }

  std::vector<char> buffer(1 << 16, ' ');
  auto room = [&](uint64_t size) {
    if (size > buffer.size()) buffer.resize(size, ' ');
    return buffer.data();
  };
  // The converter's descriptor numbers to ours; 0 to 2 are the same.
  std::vector<int> fds(1024, -1);
  fds[0] = 0, fds[1] = 1, fds[2] = 2;
  auto fd = [&](uint64_t traced) {
    if (traced >= fds.size() || fds[traced] < 0) fail("unknown descriptor");
    return fds[traced];
  };

  struct stat status;
  while (!trace.done()) {
    switch (trace.byte()) {
      case kOpen: {
        const std::string& path = paths.at(trace.number());
        int flags = static_cast<int>(trace.number());
        mode_t mode = static_cast<mode_t>(trace.number());
        uint64_t traced = trace.number();
        int opened = openat(AT_FDCWD, path.c_str(), flags, mode);
        if ((opened >= 0) != (traced > 0))
          fail(("open differs: " + path).c_str());
        if (traced > 0) fds.at(traced - 1) = opened;
        break;
      }
      case kClose: {
        uint64_t traced = trace.number();
        close(fd(traced));
        fds[traced] = -1;
        break;
      }
      case kPread: {
        int f = fd(trace.number());
        uint64_t size = trace.number();
        off_t offset = static_cast<off_t>(trace.number());
        if (pread(f, room(size), size, offset) < 0) fail("pread failed");
        break;
      }
      case kRead: {
        int f = fd(trace.number());
        uint64_t size = trace.number();
        if (read(f, room(size), size) < 0) fail("read failed");
        break;
      }
      case kWrite: {
        int f = fd(trace.number());
        uint64_t size = trace.number();
        if (write(f, room(size), size) != static_cast<ssize_t>(size))
          fail("write failed");
        break;
      }
      case kStat: {
        const std::string& path = paths.at(trace.number());
        int flags = static_cast<int>(trace.number());
        fstatat(AT_FDCWD, path.c_str(), &status, flags);
        break;
      }
      case kFstat: {
        int f = fd(trace.number());
        int flags = static_cast<int>(trace.number());
        fstatat(f, "", &status, flags);
        break;
      }
      case kLseek: {
        int f = fd(trace.number());
        off_t offset = static_cast<off_t>(trace.signedNumber());
        lseek(f, offset, static_cast<int>(trace.number()));
        break;
      }
      case kFcntl: {
        int f = fd(trace.number());
        int command = static_cast<int>(trace.number());
        fcntl(f, command, static_cast<long>(trace.number()));
        break;
      }
      case kGetdents: {
        int f = fd(trace.number());
        uint64_t size = trace.number();
        getdents64(f, room(size), size);
        break;
      }
      case kGetcwd: {
        uint64_t size = trace.number();
        if (!getcwd(room(size), size)) fail("getcwd failed");
        break;
      }
      default:
        fail("unknown operation in the trace");
    }
  }
  return 0;
}
