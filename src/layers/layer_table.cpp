#include "layers/layer_table.h"

#include "layers/arc_reader.h"
#include "layers/feature_writer.h"
#include "values/number_conversion.h"

namespace quelvane {

// Each caption is the layer name between two blanks: administrative
// boundaries, roads, inland water, public buildings, others.  Each pen is
// width 1, pattern 2 and the colour red * 65536 + green * 256 + blue:
// black, (192, 144, 0), blue, red, green.
const std::array<LayerSpec, 5> kLayerTable = {{
    // " 行政界 "
    {" \x8d\x73\x90\xad\x8a\x45 ", false, "\\GYOUSEI\\GYOUSEI.ARC",
     "    Pen (1,2,0) ", 77},
    // " 道路 "
    {" \x93\xb9\x98\x48 ", false, "\\ROAD\\ROADNTWK.ARC",
     "    Pen (1,2,12619776) ", 125},
    // " 内水面 "
    {" \x93\xe0\x90\x85\x96\xca ", false, "\\MIZU\\MIZU.ARC",
     "    Pen (1,2,255) ", 173},
    // " 公共建物 "
    {" \x8c\xf6\x8b\xa4\x8c\x9a\x95\xa8 ", false, "\\TATEMONO\\TATEMONO.ARC",
     "    Pen (1,2,16711680) ", 222},
    // " その他 "
    {" \x82\xbb\x82\xcc\x91\xbc ", true, "\\OTHERS\\OTHERS.ARC",
     "    Pen (1,2,65280) ", 274},
}};

void convertLayer(ConsolePort& console, FileChannels& channels,
                  const LayerSpec& layer, std::string_view folderText) {
  ArcReader reader(console, channels, layer.stepBase);
  FeatureWriter writer(reader, channels);
  // The caption is shown before the file is opened, so a failing layer is
  // the last one named on the console.
  reader.step(0);
  if (layer.endsConsoleLine)
    console.printLine(layer.caption);
  else
    console.printText(layer.caption);

  reader.openArcFile(folderText, layer.relativeArcPath);
  SheetOrigin origin = reader.readSheetOrigin();
  ArcRecord record;
  while (reader.nextRecord(record)) {
    writer.beginFeature(record, folderText);
    // A record that fails the filter still consumes its pairs.  A count of
    // 0 or less reads none.
    reader.step(31);
    int16_t limit = record.pointCount;
    for (int16_t pair = 1; pair <= limit;) {
      writer.writePoint(record, origin, reader.readPointPair());
      reader.step(37);
      pair = stepCounter(pair, 1);
    }
    writer.endFeature(record, layer.penClause);
    reader.step(42);
    reader.step(44);
  }
  reader.closeArcFile();
}

}  // namespace quelvane
