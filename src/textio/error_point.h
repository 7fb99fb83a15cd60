// Where a run-time error points: the file it concerns, what was being done
// with it, and, for a file being read, the line at which the reading
// stood.  Worked out after the error, from the channels as the error left
// them; nothing of it is kept while the run reads.
#pragma once

#include <cstdint>
#include <string>

#include "textio/channels.h"
#include "values/values.h"

namespace quelvane {

struct ErrorPoint {
  std::string file;  // code page 932; empty: no file
  FileAction action = FileAction::kNone;
  uint32_t line = 0;  // 1 for the first line; 0: none
  int channel = 0;    // the input channel the file was being read on; 0: none
};

// An error that names a file points at it; one that names none (a field
// of a line, a sum of a point) points at the input channel `current` when
// that is open, as an error of reading it.  Without the line, unless the
// error gives it already.
ErrorPoint errorFile(FileChannels& channels, const RuntimeError& raised,
                     int current);
// The line of a file being read, counted by reading it again from its
// start (FileChannels::lineOfPosition): what the console brings meanwhile
// can end the run there.
void findErrorLine(FileChannels& channels, ErrorPoint& point);
// Both: the file, and its line.
ErrorPoint errorPoint(FileChannels& channels, const RuntimeError& raised,
                      int current);

}  // namespace quelvane
