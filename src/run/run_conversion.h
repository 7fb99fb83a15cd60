// The run driver: banner, prompts, the folder list and the output files,
// the .mif header, the folder loop, the end prompt.  It never returns: the
// run ends through the console's endRun, or by a RuntimeError.
#pragma once

#include <string>
#include <string_view>

#include "run/folder_workers.h"
#include "textio/textio.h"

namespace quelvane {

// The state of one run; texts are code page 932 bytes.
struct ConversionRun {
  std::string zoneText;    // the answer to the zone prompt
  std::string outputBase;  // the answer to the name prompt
  std::string folderText;  // the folder-list line being converted
  std::string endAnswer;   // the answer to the end prompt, never used
};

// Whether the answer to the name prompt names files.  An empty name, and
// one whose last component is empty (it ends in / or \), would give files
// named ".mif" and ".mid", which a listing hides: the name prompt asks
// again for such a name, and an option that gives one is refused.
bool isOutputName(std::string_view name);

// With `jobs.workers` above 1 the folders are converted side by side
// (run/folder_workers.h); the files and the console are the same.
[[noreturn]] void runConversion(ConsolePort& console, FileChannels& channels,
                                const FolderJobs& jobs = {});

}  // namespace quelvane
