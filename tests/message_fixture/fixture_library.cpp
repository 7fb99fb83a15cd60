// Message libraries for the lookup tests, built once per fixture name, each
// as libquelvane-messages.so in a folder of its own.  Their texts say which
// library answered, the number, the buffer size they were given and
// whether the handle they were given is their own:
//   machine   63: its text; 65: fills the whole buffer with "x" and no end
//             byte; 66: two lines; 67: an empty text; others: none
//   user      63 to 67: its text; others: none
//   noentry   no entry point (only a function of another name)
// and libraries that the run must survive, whatever the number:
//   exits     ends the process in its constructor, with status 0
//   crashes   writes through a null pointer
//   hangs     writes its process number into the file that
//             QUELVANE_FIXTURE_PID_FILE names, then waits for ever
//   overflows writes 16 bytes past the end of the buffer, and says it gave
//             a text
// and one that says what it can reach:
//   descriptors  "descriptors" and the numbers of the descriptors open in
//             its process, below 1024
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quelvane_messages.h"

#ifndef FIXTURE_NAME
#error "FIXTURE_NAME names the fixture"
#endif

namespace {

// Whether `library` is the handle of this very library: asking the loader
// for the library that holds this function, without loading anything.
#ifdef _WIN32
bool isOwnHandle(void* library) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&isOwnHandle), &self))
    return false;
  return self == library;
}
#define FIXTURE_EXPORT __declspec(dllexport)
#else
#define FIXTURE_EXPORT __attribute__((visibility("default")))
bool isOwnHandle(void* library) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&isOwnHandle), &info) == 0) return false;
  void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (self == nullptr) return false;
  dlclose(self);
  return self == library;
}
#endif

bool named(const char* name) { return std::strcmp(FIXTURE_NAME, name) == 0; }

__attribute__((constructor)) void onLoad() {
  if (named("exits")) std::exit(0);
}

int answer(void* library, unsigned number, char* buffer, size_t size) {
  // Only C calls here: a C++ library function could make the loader keep
  // the library loaded for good, and the tests see it unloaded.
  if (named("crashes")) {
    int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
#ifndef _WIN32  // Windows has a hostile library of its own
  if (named("hangs")) {
    // Written aside and renamed, so that a run that kills this process
    // before the number is out leaves no file rather than an empty one.
    if (const char* file = std::getenv("QUELVANE_FIXTURE_PID_FILE")) {
      char part[4096];
      std::snprintf(part, sizeof part, "%s.part", file);
      if (FILE* out = std::fopen(part, "w")) {
        std::fprintf(out, "%d", static_cast<int>(getpid()));
        if (std::fclose(out) == 0) std::rename(part, file);
      }
    }
    for (;;) pause();
  }
  if (named("overflows")) {
    std::memset(buffer, 'x', size + 16);
    return 1;
  }
  if (named("descriptors")) {
    size_t used = std::snprintf(buffer, size, "descriptors");
    for (int fd = 0; fd < 1024 && used < size; ++fd)
      if (fcntl(fd, F_GETFD) != -1)
        used += std::snprintf(buffer + used, size - used, " %d", fd);
    return 1;
  }
#endif
  const char* name = FIXTURE_NAME;
  const bool machine = std::strcmp(name, "machine") == 0;
  const bool user = std::strcmp(name, "user") == 0;
  if (machine && number == 65) {
    std::memset(buffer, 'x', size);
    return 1;
  }
  if (machine && number == 66) {
    std::snprintf(buffer, size, "first\r\nsecond");
  } else if (machine && number == 67) {
    std::snprintf(buffer, size, "%s", "");
  } else if (number == 63 || (user && number >= 64 && number <= 67)) {
    std::snprintf(buffer, size, "%s %u %zu %s", name, number, size,
                  isOwnHandle(library) ? "own" : "foreign");
  } else {
    return 0;
  }
  return 1;
}

}  // namespace

#ifdef FIXTURE_NO_ENTRY
extern "C" FIXTURE_EXPORT int quelvaneMessageTexts(void* library,
                                                   unsigned number,
                                                   char* buffer, size_t size) {
  return answer(library, number, buffer, size);
}
#else
extern "C" FIXTURE_EXPORT int quelvaneMessageText(void* library,
                                                  unsigned number, char* buffer,
                                                  size_t size) {
  return answer(library, number, buffer, size);
}
#endif
