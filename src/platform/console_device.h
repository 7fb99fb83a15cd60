// The device under the text console: it shows code page 932 text and
// delivers what the user types, a break request and the console going
// away.  The console's own rules (prompts, answer scan, line editor, key
// buffer, step checks, break) live above it, in console/.
//
// A device gives typed lines whole (a script on standard input) or keys (a
// terminal or a console window), from which the console's line editor makes
// each line.  The device of the process is made by openProcessDevices()
// (platform/process.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

class ConsoleDevice {
 public:
  // What happened since the last look.
  struct Events {
    bool closed = false;          // gone away: hung up, or nobody reads it
    bool terminated = false;      // told to end by the system
    bool breakRequested = false;  // a break from outside (a device that
                                  // gives keys gives Ctrl+C as a key)
    std::string keys;             // key codes typed: a terminal's
  };
  enum class Outcome { kDone, kClosed, kTerminated, kBreak };
  struct Line {
    Outcome outcome = Outcome::kDone;
    std::string text;  // code page 932, at most the bytes asked for
  };

  virtual ~ConsoleDevice() = default;
  // Shows code page 932 text at the print position; CR LF is a line end.
  virtual void show(std::string_view text) = 0;
  // Processes what is waiting, without waiting for more, and without a
  // system call when nothing waits.
  virtual Events pollEvents() = 0;
  // False only when pollEvents would surely give no event and no key, so
  // that a caller may leave it uncalled: a look at flags, never a system
  // call.  A device that cannot tell cheaply says true.
  virtual bool eventsWaiting() const { return true; }
  // Where eventsWaiting can be read without a call: two words, of which
  // at least one is not 0 whenever eventsWaiting would say true.  `signals`
  // is the process's (a signal handler may set it at any moment), `own`
  // the device's (changed only by the device's own calls).  Both stay valid
  // for the device's lifetime.  None (the default): the device cannot
  // tell so, and eventsWaiting is asked.
  struct WaitingWords {
    const std::atomic<unsigned>* signals = nullptr;
    const bool* own = nullptr;
  };
  virtual WaitingWords waitingWords() const { return {}; }
  // Drops what was typed ahead and not yet given (nothing of a script).
  virtual void discardTypeAhead() = 0;

  // Whether the device gives keys (else whole lines).
  virtual bool givesKeys() const = 0;

  // A device that gives lines: the next typed line, which stays shown with
  // its line end after the prompt; and one byte of input, for a key wait.
  virtual Line readLine(size_t maxBytes) = 0;
  virtual Outcome waitKey() = 0;

  // A device that gives keys: waits until keys or an event arrive; shows the
  // line being typed after what was shown last (its bytes, and the cursor
  // as a byte offset into them, which is also its column offset); beeps.
  virtual Events waitEvents() = 0;
  virtual void showEditedLine(std::string_view text, size_t cursor) = 0;
  virtual void beep() = 0;

  // The help of the error being reported: the help key (a window's F1)
  // opens the first of `pages` that exists, in the system's viewer of such
  // pages, while the report waits.  A device without a help key ignores it.
  virtual void offerHelp(std::vector<std::string> pages) { (void)pages; }

  // Whether the device shows text where the user reads it: a terminal, a
  // console, a script's output, a window.  False for the window program
  // whose window could not be made or has been destroyed: the report of an
  // error and a key wait then go to a message box (showBox), unless nobody
  // waits for them (an unattended run).
  virtual bool showsText() const { return true; }

  enum class Box {
    kReport,   // the report of an error: the warning icon, OK, and Help,
               // which opens the page that offerHelp gave
    kKeyWait,  // a key wait: the warning icon and OK
  };
  // A device that does not show text: `text` (code page 932) in a message
  // box of the system's, titled with the program's file name and ".EXE";
  // returns when the box is closed.  A device that shows text shows none.
  virtual void showBox(Box box, std::string_view text) {
    (void)box;
    (void)text;
  }

  // What must be done before the device lets the system end the process
  // without a further look (a window told that the user's session ends
  // now): the device calls it, from inside pollEvents or waitEvents, before
  // it answers the system, and the run then ends as when the device is
  // closed.  The console gives it the closing of every channel.
  virtual void setUrgentEnd(std::function<void()> end) { (void)end; }
};

}  // namespace quelvane
