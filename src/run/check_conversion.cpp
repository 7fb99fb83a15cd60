/*
 * Walks the folder list line by line and runs the layer conversion on each folder's files, turning
 * runtime errors into listed problems instead of stopping. An error of the list itself ends the
 * walk, while one in a layer ends only that file. A problem carries the console's current step, so
 * a step is begun before the call it covers.
 */
#include "run/check_conversion.h"

#include "layers/layers.h"
#include "run/folder_list.h"
#include "values/values.h"

namespace quelvane {

namespace {

constexpr int kInput = static_cast<int>(OpenMode::kInput);
namespace step = driver_step;

}  // namespace

CheckSummary checkConversion(ConsolePort& console, FileChannels& channels,
                             FileSystem& fileSystem, CheckListener& listener) {
  CheckSummary summary;
  // A problem of `raised`, listed; the arithmetic's working state is set
  // again, as after every error.
  const auto list = [&](CheckProblem::Kind kind, const RuntimeError& raised,
                        std::string_view folderText, int current) {
    arithmeticFlags() = 0;
    CheckProblem problem;
    problem.kind = kind;
    problem.folderText = std::string(folderText);
    problem.error = raised;
    problem.step = console.stepNumber();
    problem.point = errorPoint(channels, raised, current);
    ++summary.problems;
    listener.problem(problem);
  };
  const auto rethrowBreak = [](const RuntimeError& raised) {
    // The bare throw passes on the exception being handled, so this may be called only from inside
    // a catch block.
    if (raised.number == error::kInterrupted) throw;
  };

  try {
    console.beginStep(step::kOpenFolderList);
    channels.openChannel(kFolderListName, kInput, kShareReadWrite,
                         channel::kFolderList);
  } catch (const RuntimeError& raised) {
    rethrowBreak(raised);
    list(CheckProblem::Kind::kFolderList, raised, {}, 0);
    return summary;
  }

  std::string folderText;
  for (;;) {
    try {
      console.beginStep(step::kTestListEnd);
      if (channels.atEnd(channel::kFolderList)) break;
      console.beginStep(step::kReadFolderLine);
      channels.readLine(channel::kFolderList, folderText);
    } catch (const RuntimeError& raised) {
      // The list cannot be read on: nothing after this line is known.
      rethrowBreak(raised);
      list(CheckProblem::Kind::kFolderList, raised, {}, channel::kFolderList);
      break;
    }
    ++summary.folders;
    console.beginStep(step::kShowFolder);
    for (const LayerSpec& layer : kLayerTable) {
      try {
        convertLayer(console, channels, layer, folderText);
        ++summary.files;
      } catch (const RuntimeError& raised) {
        rethrowBreak(raised);
        // The throw skipped the count after convertLayer, so a file that fails once open is
        // counted here; one that never opened adds a problem but no file.
        const bool opened = channels.openInput(channel::kArc) != nullptr;
        if (opened) {
          ++summary.files;
          list(CheckProblem::Kind::kArcFile, raised, folderText, channel::kArc);
          // Closed only after list, which takes the error's point from the channels; left open, it
          // would make a later file that fails to open look opened.
          channels.closeChannels({channel::kArc});
          continue;
        }
        // A first file that is not there because its folder is not: one
        // problem for the folder, none for its other files.
        if (isMissingInput(raised) && &layer == &kLayerTable.front() &&
            !fileSystem.isFolder(concatText(folderText, "\\."))) {
          list(CheckProblem::Kind::kFolderMissing, raised, folderText, 0);
          // Leaves the layer loop only: a missing folder adds 1 to folders, 0 to files and 1 to
          // problems.
          break;
        }
        list(CheckProblem::Kind::kArcFile, raised, folderText, 0);
      }
    }
    console.beginStep(step::kNextFolder);
  }
  channels.closeChannels({channel::kFolderList});
  return summary;
}

}  // namespace quelvane
