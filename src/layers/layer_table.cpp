#include "layers/layer_table.h"

#include "layers/run_steps.h"

namespace quelvane {

// Each caption is the layer name between two blanks: administrative
// boundaries, roads, inland water, public buildings, others.  Each pen is
// width 1, pattern 2 and the colour red * 65536 + green * 256 + blue:
// black, (192, 144, 0), blue, red, green.
const std::array<LayerSpec, 5> kLayerTable = {{
    // " 行政界 "
    {" \x8d\x73\x90\xad\x8a\x45 ", false, "\\GYOUSEI\\GYOUSEI.ARC",
     "    Pen (1,2,0) ", kLayerStepBases[0]},
    // " 道路 "
    {" \x93\xb9\x98\x48 ", false, "\\ROAD\\ROADNTWK.ARC",
     "    Pen (1,2,12619776) ", kLayerStepBases[1]},
    // " 内水面 "
    {" \x93\xe0\x90\x85\x96\xca ", false, "\\MIZU\\MIZU.ARC",
     "    Pen (1,2,255) ", kLayerStepBases[2]},
    // " 公共建物 "
    {" \x8c\xf6\x8b\xa4\x8c\x9a\x95\xa8 ", false, "\\TATEMONO\\TATEMONO.ARC",
     "    Pen (1,2,16711680) ", kLayerStepBases[3]},
    // " その他 "
    {" \x82\xbb\x82\xcc\x91\xbc ", true, "\\OTHERS\\OTHERS.ARC",
     "    Pen (1,2,65280) ", kLayerStepBases[4]},
}};

void convertFolderLayers(ConsolePort& console, FileChannels& channels,
                         std::string_view folderText) {
  for (const LayerSpec& layer : kLayerTable)
    convertLayer(console, channels, layer, folderText);
}

}  // namespace quelvane
