// The message library: a shared library, installed apart from the program,
// that gives a one-line text (code page 932) for an error number.  The
// setting "Folder" of the section "MessageLibrary" names its folder, per
// machine and per user; the library in it is always a file of one fixed
// name (the system's own: messageTextIn() knows it), loaded by its absolute
// path, so that no other library and no library of the working folder is
// ever loaded.
//
// Its one entry point, C linkage:
//   int quelvaneMessageText(void* library, unsigned number, char* buffer,
//                           size_t size);
// `library` is the library's own handle (as the system gave it), `buffer` has
// room for `size` bytes; it answers non-zero when it has put the text of
// `number` in the buffer, ended by a 0 byte.
//
// The library is code from outside that the run must survive: it is never
// loaded into the process of the run.  A fresh process of the program
// (started anew from the program's file, so that it inherits no handler,
// and with nothing of the run open but the pipe of its answer, so that it
// cannot touch the run's files) loads it, asks it and sends the text
// back.  A library that ends that process, crashes it, writes past its
// buffer or gives no answer within kMessageAnswerLimit gives no text, and
// nothing else of the run changes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_device.h"
#include "platform/settings.h"

namespace quelvane {

inline constexpr std::string_view kMessageLibrarySection = "MessageLibrary";
inline constexpr std::string_view kMessageLibraryFolderName = "Folder";
inline constexpr std::string_view kMessageEntryName = "quelvaneMessageText";
using MessageEntry = int (*)(void* library, unsigned number, char* buffer,
                             size_t size);

// A longer folder text is not looked in.
inline constexpr size_t kMaxMessageFolderBytes = 247;
inline constexpr size_t kMessageBufferBytes = 260;
// How long the fresh process has for its answer before it is killed.
inline constexpr std::chrono::milliseconds kMessageAnswerLimit{2000};

// The arguments of the fresh process: the program, this, the library's
// path and the error number in decimal.
inline constexpr std::string_view kMessageTextArgument = "--message-text";

// What a lookup found.
struct MessageText {
  std::optional<std::string> text;
  // kDone, or what ended the wait for the answer at once, as a console's
  // wait would end: a break (SIGINT), the end (SIGTERM), the console gone
  // (a hang-up).  It is taken: the caller ends the run as it ends it.
  ConsoleDevice::Outcome end = ConsoleDevice::Outcome::kDone;
};

// The text of `number` from the library in `folder`, asked in a fresh
// process.  None when the folder is not an absolute path or is longer than
// kMaxMessageFolderBytes, when the library or its entry point is not found,
// when it has no text (or an empty one) for the number, when the library
// is one that another user could have placed or changed (loading it runs
// its code as this user), and when the fresh process gives no whole answer.
// The text ends at its first line end.
MessageText lookUpMessageTextIn(std::string_view folder, unsigned number);
inline std::optional<std::string> messageTextIn(std::string_view folder,
                                                unsigned number) {
  return lookUpMessageTextIn(folder, number).text;
}

// The folder of the program's own file, where a package that keeps the
// library beside the program puts it (the Windows zip); none on a system
// whose packages keep it elsewhere (Linux: under lib/, named by the
// per-machine setting).
std::optional<std::string> programLibraryFolder();

// The message text of `number`: from the library of the per-machine
// folder setting, else from that of the per-user one (which counts only
// when the store is the user's own, see Settings::userText), else from the
// one in programLibraryFolder(); none when none gives a text.  A signal
// that ends the wait for one ends the lookup there.  The order is the same
// on every system (platform/common/message_lookup.cpp).
MessageText lookUpMessageText(Settings& settings, unsigned number);

// The fresh process's side: when `argv` is its question (see
// kMessageTextArgument), loads the library, asks it, sends the answer and
// ends the process; otherwise returns at once.  A program that looks up
// message texts calls it first thing in main().
void answerIfMessageQuestion(int argc, char** argv);

}  // namespace quelvane
