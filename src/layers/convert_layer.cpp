#include "layers/arc_reader.h"
#include "layers/feature_writer.h"
#include "layers/layer_steps.h"
#include "layers/layer_table.h"
#include "values/values.h"

namespace quelvane {

namespace {

// One pass of the pair loop: the pair read, written when the record is
// drawn, and counted.  Flattened, in a build that optimises across files:
// for the usual point line everything from the read-ahead buffer to the
// two system writes is then one piece of code, and only what the usual
// line does not need (the general item reader, the pattern print, the
// console's events, the failures) stays a call.
[[gnu::flatten]] int16_t convertPair(ArcReader& reader, FeatureWriter& writer,
                                     LayerSteps& steps, const ArcRecord& record,
                                     const SheetOrigin& origin, int16_t pair) {
  writer.writePoint(record, origin, reader.readPointPair());
  steps.begin(LayerStep::kCountPair);
  return stepCounter(pair, 1);
}

}  // namespace

void convertLayer(ConsolePort& console, FileChannels& channels,
                  const LayerSpec& layer, std::string_view folderText) {
  LayerSteps steps(console, layer.stepBase);
  ArcReader reader(steps, channels);
  FeatureWriter writer(steps, channels);
  // The caption is shown before the file is opened, so a failing layer is
  // the last one named on the console.
  steps.begin(LayerStep::kShowCaption);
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
    steps.begin(LayerStep::kStartPairLoop);
    int16_t limit = record.pointCount;
    for (int16_t pair = 1; pair <= limit;)
      pair = convertPair(reader, writer, steps, record, origin, pair);
    writer.endFeature(record, layer.penClause);
    steps.begin(LayerStep::kEndRecord);
    steps.begin(LayerStep::kNextRecord);
  }
  reader.closeArcFile();
  ++console.tally().files;
}

}  // namespace quelvane
