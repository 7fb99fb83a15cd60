// The file system of a Windows machine under code page 932 paths.
//
// A path is converted to UTF-16 by code page 932 (a byte that is not valid
// there makes a bad file name) and opened as it is: the system resolves it
// against the working folder, ignores case, and takes drive letters and
// UNC paths.  A name that the system keeps for a device (CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9, with or without an extension) in any
// component, and the device namespaces "\\.\" and "\\?\", are refused as
// bad file names: the program writes map data to files, never to a printer
// or a port.
//
// Its handles are the system's file handles.
#include <windows.h>

#include <array>
#include <cwctype>
#include <limits>
#include <string>

#include "platform/file_system.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"
#include "values/values.h"

namespace quelvane {

namespace {

// The numbers of conditions that only the system reports.
constexpr uint16_t kNotSupported = 28;
constexpr uint16_t kDriveLocked = 59;
constexpr uint16_t kDeviceUnavailable = 60;
constexpr uint16_t kBufferOverflow = 61;
constexpr uint16_t kBadMedium = 71;

struct ErrorMapping {
  DWORD systemCode;
  uint16_t number;
};

// System error codes to run-time numbers; every other code gives 27.
constexpr ErrorMapping kErrorTable[] = {
    {ERROR_INVALID_FUNCTION, error::kIllegalCall},         // 1
    {ERROR_INVALID_PARAMETER, error::kIllegalCall},        // 87
    {ERROR_NOT_ENOUGH_MEMORY, error::kOutOfMemory},        // 8
    {ERROR_OUTOFMEMORY, error::kOutOfMemory},              // 14
    {ERROR_NOT_SUPPORTED, kNotSupported},                  // 50
    {ERROR_READ_FAULT, error::kReadFailure},               // 30
    {ERROR_NETWORK_ACCESS_DENIED, error::kBadFileName},    // 65
    {ERROR_INVALID_NAME, error::kBadFileName},             // 123
    {ERROR_DIRECTORY, error::kBadFileName},                // 267
    {ERROR_NO_ASSOCIATION, error::kBadFileName},           // 1155
    {ERROR_DRIVE_LOCKED, kDriveLocked},                    // 108
    {ERROR_BAD_UNIT, kDeviceUnavailable},                  // 20
    {ERROR_OUT_OF_PAPER, kDeviceUnavailable},              // 28
    {ERROR_WRONG_DISK, kDeviceUnavailable},                // 34
    {ERROR_BUFFER_OVERFLOW, kBufferOverflow},              // 111
    {ERROR_FILE_NOT_FOUND, error::kFileNotFound},          // 2
    {ERROR_PATH_NOT_FOUND, error::kFileNotFound},          // 3
    {ERROR_OPEN_FAILED, error::kFileNotFound},             // 110
    {ERROR_FILE_EXISTS, error::kFileExists},               // 80
    {ERROR_ALREADY_EXISTS, error::kFileExists},            // 183
    {ERROR_TOO_MANY_OPEN_FILES, error::kTooManyFiles},     // 4
    {ERROR_NO_MORE_SEARCH_HANDLES, error::kTooManyFiles},  // 113
    {ERROR_NO_MORE_FILES, error::kDiskFull},               // 18
    {ERROR_WRITE_FAULT, error::kDiskFull},                 // 29
    {ERROR_HANDLE_DISK_FULL, error::kDiskFull},            // 39
    {ERROR_DISK_FULL, error::kDiskFull},                   // 112
    {ERROR_BAD_FORMAT, kBadMedium},                        // 11
    {ERROR_NOT_DOS_DISK, kBadMedium},                      // 26
    {ERROR_SECTOR_NOT_FOUND, kBadMedium},                  // 27
    {ERROR_INVALID_DRIVE, error::kBadDrive},               // 15
    {ERROR_CURRENT_DIRECTORY, error::kBadDrive},           // 16
    {ERROR_NOT_SAME_DEVICE, error::kBadDrive},             // 17
    {ERROR_NOT_READY, error::kBadDrive},                   // 21
    {ERROR_WRITE_PROTECT, error::kWriteProtected},         // 19
    {ERROR_ACCESS_DENIED, error::kAccessDenied},           // 5
    {ERROR_INVALID_ACCESS, error::kAccessDenied},          // 12
    {ERROR_SHARING_VIOLATION, error::kAccessDenied},       // 32
    {ERROR_LOCK_VIOLATION, error::kAccessDenied},          // 33
};

SystemFailure failureOf(DWORD systemCode) {
  return {mapSystemError(static_cast<int>(systemCode), IoDirection::kRead),
          static_cast<int>(systemCode)};
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  return true;
}

// Whether a component names a device: its name up to the first dot (the
// extension does not count), trailing blanks and a colon dropped, as the
// system itself reads it.
bool namesDevice(std::wstring_view component) {
  std::wstring_view name = component.substr(0, component.find(L'.'));
  while (!name.empty() && (name.back() == L' ' || name.back() == L':'))
    name.remove_suffix(1);
  for (std::wstring_view device :
       {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (equalsIgnoringCase(name, device)) return true;
  if (name.size() == 4 && name[3] >= L'1' && name[3] <= L'9')
    for (std::wstring_view port : {L"COM", L"LPT"})
      if (equalsIgnoringCase(name.substr(0, 3), port)) return true;
  return false;
}

// A drive letter that names no drive of this machine.
bool namesMissingDrive(std::wstring_view path) {
  if (path.size() < 2 || path[1] != L':' || !std::iswalpha(path[0]))
    return false;
  const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
  return GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

// The UTF-16 path of a code page 932 path, or why there is none.
SystemFailure widePath(std::string_view path, std::wstring& wide) {
  if (path.empty()) return failureOf(ERROR_PATH_NOT_FOUND);
  std::optional<std::wstring> converted = win32::wideFrom(path, win32::kCp932);
  if (!converted || converted->find(L'\0') != std::wstring::npos)
    return failureOf(ERROR_INVALID_NAME);
  wide = std::move(*converted);
  if (wide.size() >= 4 && isSeparator(wide[0]) && isSeparator(wide[1]) &&
      (wide[2] == L'.' || wide[2] == L'?') && isSeparator(wide[3]))
    return failureOf(ERROR_INVALID_NAME);  // the device namespaces
  size_t start = 0;
  for (size_t i = 0; i <= wide.size(); ++i) {
    if (i < wide.size() && !isSeparator(wide[i])) continue;
    std::wstring_view component(wide.data() + start, i - start);
    // "C:" before the first separator is a drive, not a component.
    if (start == 0 && component.size() == 2 && component[1] == L':') {
      start = i + 1;
      continue;
    }
    if (namesDevice(component)) return failureOf(ERROR_INVALID_NAME);
    start = i + 1;
  }
  if (namesMissingDrive(wide)) return failureOf(ERROR_INVALID_DRIVE);
  return {};
}

// The full path of an opened file, as UTF-8 (which holds every name the
// system can give, unlike code page 932).
std::string fullPathOf(const std::wstring& path) {
  std::array<wchar_t, MAX_PATH> small;
  DWORD length =
      GetFullPathNameW(path.c_str(), small.size(), small.data(), nullptr);
  std::wstring full;
  if (length > 0 && length < small.size()) {
    full.assign(small.data(), length);
  } else if (length > 0) {
    full.assign(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
  } else {
    full = path;
  }
  return win32::bytesFrom(full, win32::kUtf8).value_or(std::string());
}

// What others may do with an open file, as the system's sharing flags.
DWORD sharingOf(FileShare share) {
  switch (share) {
    case FileShare::kRead:
      return FILE_SHARE_READ;
    case FileShare::kWrite:
      return FILE_SHARE_WRITE;
    case FileShare::kReadWrite:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case FileShare::kNone:
      break;
  }
  return 0;
}

FileSystem::Handle handleOf(HANDLE handle) {
  return static_cast<FileSystem::Handle>(reinterpret_cast<intptr_t>(handle));
}
HANDLE systemHandle(FileSystem::Handle handle) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}

class Win32FileSystem : public FileSystem {
 public:
  Opened openForInput(std::string_view path, FileShare share) override {
    Opened opened;
    std::wstring wide;
    if ((opened.failure = widePath(path, wide))) return opened;
    HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, sharingOf(share), nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      opened.failure = failureOf(GetLastError());
      return opened;
    }
    LARGE_INTEGER size{};
    DWORD problem = 0;
    if (GetFileType(handle) != FILE_TYPE_DISK)
      problem = ERROR_ACCESS_DENIED;  // a pipe or device has no length
    else if (!GetFileSizeEx(handle, &size))
      problem = GetLastError();
    if (problem != 0) {
      CloseHandle(handle);
      opened.failure = failureOf(problem);
      return opened;
    }
    opened.handle = handleOf(handle);
    opened.size = static_cast<uint64_t>(size.QuadPart);
    opened.fullPath = fullPathOf(wide);
    return opened;
  }

  Opened createNew(std::string_view path, FileShare share) override {
    Opened opened;
    std::wstring wide;
    if ((opened.failure = widePath(path, wide))) return opened;
    // CREATE_NEW: never replaces a file.
    HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE, sharingOf(share), nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      opened.failure = failureOf(GetLastError());
      return opened;
    }
    opened.handle = handleOf(handle);
    opened.fullPath = fullPathOf(wide);
    return opened;
  }

  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    Transfer transfer;
    HANDLE file = systemHandle(handle);
    while (transfer.bytes < size) {
      const uint64_t at = offset + transfer.bytes;
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(at);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
      const size_t left = size - transfer.bytes;
      const DWORD asked =
          left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
      DWORD got = 0;
      if (!ReadFile(file, buffer + transfer.bytes, asked, &got, &position)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) break;  // a read at the end
        transfer.failure = failureOf(code);
        return transfer;
      }
      if (got == 0) break;
      transfer.bytes += got;
    }
    return transfer;
  }

  SystemFailure write(Handle handle, std::string_view bytes) override {
    return writeToFile(handle, bytes);
  }
  bool writesWithWriteToFile() const override { return true; }

  // The file ends at `size` and the file pointer stands there, so that the
  // next WriteFile continues from the cut.
  SystemFailure truncate(Handle handle, uint64_t size) override {
    // LARGE_INTEGER is signed: a size past its range names no place.
    if (size > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max()))
      return failureOf(ERROR_INVALID_PARAMETER);
    HANDLE file = systemHandle(handle);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
      return failureOf(GetLastError());
    return {};
  }

  void close(Handle handle) override {
    if (handle != Handle::kNone) CloseHandle(systemHandle(handle));
  }

  // The file system ignores case: a name found under another case is the
  // same file.  A folder, or a link in the file's place, is left.
  SystemFailure removeRegularFile(std::string_view path) override {
    std::wstring wide;
    if (SystemFailure failure = widePath(path, wide)) return failure;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return {};
      return failureOf(code);
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      return {};
    if (!DeleteFileW(wide.c_str())) return failureOf(GetLastError());
    return {};
  }

  // The system tells only what the name holds now: a creation in a folder
  // that takes no new file shows when it is tried.
  Replacement foreseeReplacement(std::string_view path) override {
    Replacement foreseen;
    std::wstring wide;
    if ((foreseen.failure = widePath(path, wide))) return foreseen;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) foreseen.failure = failureOf(code);
      return foreseen;
    }
    if (attributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      foreseen.failure = failureOf(ERROR_FILE_EXISTS);  // CREATE_NEW refuses it
      return foreseen;
    }
    foreseen.removes = true;
    // DeleteFileW refuses a read-only file; opening one for deletion asks
    // what else it asks: the right to delete it, and no other program
    // holding it without letting it go.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      foreseen.failure = failureOf(ERROR_ACCESS_DENIED);
      return foreseen;
    }
    HANDLE handle = CreateFileW(
        wide.c_str(), DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      foreseen.failure = failureOf(GetLastError());
      return foreseen;
    }
    CloseHandle(handle);
    return foreseen;
  }

  bool isFolder(std::string_view path) override {
    std::wstring wide;
    if (widePath(path, wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  void remove(const std::string& fullPath) override {
    if (std::optional<std::wstring> wide =
            win32::wideFrom(fullPath, win32::kUtf8))
      DeleteFileW(wide->c_str());
  }
};

}  // namespace

uint16_t mapSystemError(int systemCode, IoDirection) {
  for (const ErrorMapping& mapping : kErrorTable)
    if (static_cast<int>(mapping.systemCode) == systemCode)
      return mapping.number;
  return error::kSystemFailure;
}

// One WriteFile a piece, continued while the system takes it in part.
SystemFailure writeToFile(FileSystem::Handle handle, std::string_view bytes) {
  HANDLE file = systemHandle(handle);
  size_t written = 0;
  DWORD failed = 0;
  while (written < bytes.size()) {
    const size_t left = bytes.size() - written;
    const DWORD asked =
        left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + written, asked, &put, nullptr)) {
      failed = GetLastError();
      break;
    }
    // A write that takes nothing would be asked again forever.
    if (put == 0) {
      failed = ERROR_DISK_FULL;
      break;
    }
    written += put;
  }
  if (failed == 0) return {};
  // A piece that the system took in part is taken back whole, so that
  // the file ends where the last whole piece ended.
  if (written > 0) {
    LARGE_INTEGER back;
    back.QuadPart = -static_cast<LONGLONG>(written);
    if (SetFilePointerEx(file, back, nullptr, FILE_CURRENT)) SetEndOfFile(file);
  }
  return failureOf(failed);
}

std::unique_ptr<FileSystem> makeWin32FileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace quelvane
