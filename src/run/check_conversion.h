// The check of a conversion: the folder list and every arc file of every
// folder read by the conversion's own layer code, whose objects go to
// output channels that keep nothing (the caller opens channels 2 and 4 on
// such outputs), so that every error that the conversion would meet in an
// arc file arises as it would.  The check catches the error of each arc
// file, lists it, and goes on with the next file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "textio/textio.h"

namespace quelvane {

struct CheckProblem {
  enum class Kind {
    kFolderList,     // the folder list cannot be opened or read
    kFolderMissing,  // a folder of the list is not there
    kArcFile,        // an arc file is missing, or stops the conversion
  };
  Kind kind = Kind::kArcFile;
  std::string folderText;  // the folder line (code page 932)
  RuntimeError error{0, 0, 0, {}, FileAction::kNone};
  uint16_t step = 0;  // the step that raised it
  ErrorPoint point;   // the file and line it points at
};

class CheckListener {
 public:
  virtual ~CheckListener() = default;
  virtual void problem(const CheckProblem& problem) = 0;
};

struct CheckSummary {
  uint64_t folders = 0;   // folder lines read
  uint64_t files = 0;     // arc files opened and read, to their end or not
  uint64_t problems = 0;  // problems listed
};

// Checks the folders of the folder list in the working folder, as steps of
// `console` (a break or the console's end still ends it).  A record count
// and a point count are in the console's tally.
CheckSummary checkConversion(ConsolePort& console, FileChannels& channels,
                             FileSystem& fileSystem, CheckListener& listener);

}  // namespace quelvane
