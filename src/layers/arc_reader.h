// The arc file of one layer of one folder, read as channel 3: the sheet
// origin from fields 9 and 10 of the header line, then the record lines
// (those that begin with "L") and, behind each, its point pairs.
//
// Each read is one or more numbered steps of the layer (its step base plus
// a fixed offset); a malformed line raises its error at its step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "layers/layer_steps.h"
#include "layers/record_line.h"
#include "textio/textio.h"

namespace quelvane {

struct SheetOrigin {
  double originY = 0;  // header field 9: added to the first item of a pair
  double originX = 0;  // header field 10: added to the second
};

struct PointPair {
  float offsetY = 0;  // first item
  float offsetX = 0;  // second item
};

class ArcReader {
 public:
  ArcReader(LayerSteps& steps, FileChannels& channels)
      : steps_(steps), channels_(channels) {}

  // [+1] Opens the folder text directly followed by the relative path.
  void openArcFile(std::string_view folderText,
                   std::string_view relativeArcPath);
  // [+2 to +13]
  SheetOrigin readSheetOrigin();
  // [+15 to +24] The next record, or false at the end of the file.  The
  // record's texts stay valid until the next call.
  bool nextRecord(ArcRecord& record);
  // The pair of [+32], which the pair loop begins.
  PointPair readPointPair();
  // [+45]
  void closeArcFile();

 private:
  LayerSteps steps_;  // a copy: two words, one load less a step
  FileChannels& channels_;
  std::string line_;                   // the current line, reused
  FileChannels::ShortLine shortLine_;  // or the current line when short
};

}  // namespace quelvane
