// The run driver: banner, prompts, the folder list and the output files,
// the .mif header, the folder loop, the end prompt.  It never returns: the
// run ends through the console's endRun, or by a RuntimeError.
#pragma once

#include <string>

#include "textio/textio.h"

namespace quelvane {

// The state of one run; texts are code page 932 bytes.
struct ConversionRun {
  std::string zoneText;    // the answer to the zone prompt
  std::string outputBase;  // the answer to the name prompt
  std::string folderText;  // the folder-list line being converted
  std::string endAnswer;   // the answer to the end prompt, never used
};

[[noreturn]] void runConversion(ConsolePort& console, FileChannels& channels);

}  // namespace quelvane
