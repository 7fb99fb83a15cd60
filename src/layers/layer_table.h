// The five layers converted for every folder, in this order, and the
// conversion of one layer of one folder.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "layers/run_steps.h"
#include "textio/textio.h"

namespace quelvane {

struct LayerSpec {
  std::string_view caption;          // echoed when the layer starts
  bool endsConsoleLine;              // the last caption ends the folder's line
  std::string_view relativeArcPath;  // appended to the folder text
  std::string_view penClause;        // after the points of every object
  uint16_t stepBase;                 // the step of the layer's first step
};

extern const std::array<LayerSpec, 5> kLayerTable;

// Converts one layer of one folder: echoes the caption, reads the arc file
// as channel 3 and appends its objects to channels 2 and 4.
void convertLayer(ConsolePort& console, FileChannels& channels,
                  const LayerSpec& layer, std::string_view folderText);

// Converts the five layers of one folder, in table order (steps 77 to 319).
void convertFolderLayers(ConsolePort& console, FileChannels& channels,
                         std::string_view folderText);

// The step of a layer that the run's step `step` is, for the steps of the
// layers.
LayerStep layerStepAt(uint16_t step);
// The write operation with which the run's step `step` writes its piece,
// for the steps of the layers that write one.
WriteKind writeKindAtStep(uint16_t step);

}  // namespace quelvane
