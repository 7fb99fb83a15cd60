/*
 * Hands console control events from the system's handler thread to the program as atomic bits, and
 * keeps the console state that a fault restores. install() comes first, on the thread whose
 * blocked reads are to be cancelled. The program then polls with anyPending() and collects with
 * take(), and runEnded() releases a waiting close handler.
 */
#include "platform/win32/console_events.h"

#include <atomic>

namespace quelvane::win32::console_events {

namespace {

// The system gives the handler of a close, logoff or shutdown about five
// seconds before it ends the process.
constexpr DWORD kEndWaitMilliseconds = 4000;

std::atomic<unsigned> gPending{0};
HANDLE gWake = nullptr;
HANDLE gEnded = nullptr;
HANDLE gMainThread = nullptr;

BOOL WINAPI handler(DWORD type) {
  unsigned event = 0;
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      event = kBreak;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      event = kClosed;
      break;
    default:
      return FALSE;
  }
  // The bit goes in before the signal, so that a thread woken by it finds the bit.
  gPending.fetch_or(event);
  SetEvent(gWake);
  // A blocking read of a script is cut short, so that the flag is seen.
  CancelSynchronousIo(gMainThread);
  if (event == kClosed) WaitForSingleObject(gEnded, kEndWaitMilliseconds);
  return TRUE;
}

HANDLE gConsoleInput = nullptr;
DWORD gConsoleMode = 0;
wchar_t gConsoleTitle[1024] = {};
std::atomic<bool> gConsoleTaken{false};

}  // namespace

void rememberConsole(HANDLE input, DWORD inputMode, const wchar_t* title) {
  gConsoleInput = input;
  gConsoleMode = inputMode;
  lstrcpynW(gConsoleTitle, title, sizeof gConsoleTitle / sizeof *gConsoleTitle);
  gConsoleTaken = true;
}

void giveConsoleBack() {
  if (!gConsoleTaken.exchange(false)) return;
  SetConsoleMode(gConsoleInput, gConsoleMode);
  SetConsoleTitleW(gConsoleTitle);
}

void install() {
  static const bool installed = [] {
    gWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Manual reset: a handler that starts waiting after runEnded() returns at once.
    gEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // GetCurrentThread() gives a pseudo handle, which in the handler would mean the handler's own
    // thread.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                    GetCurrentProcess(), &gMainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(handler, TRUE);
    return true;
  }();
  (void)installed;
}

bool anyPending() { return gPending.load(std::memory_order_relaxed) != 0; }

// With both bits pending (3), take(kBreak) returns 1 and leaves 2 for a later call.
unsigned take(unsigned which) { return gPending.fetch_and(~which) & which; }

HANDLE wakeEvent() { return gWake; }

void runEnded() {
  if (gEnded != nullptr) SetEvent(gEnded);
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleMode(handle, &mode);
}

}  // namespace quelvane::win32::console_events
