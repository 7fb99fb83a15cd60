#include "layers/arc_reader.h"
#include "layers/feature_writer.h"
#include "layers/layer_steps.h"
#include "layers/layer_table.h"
#include "values/values.h"

namespace quelvane {

namespace {

// One pass of the pair loop: the pair read, written when the record is
// drawn, and counted; its steps checked one at a time, or with their
// checks taken at once.
template <bool kDrawn, StepCheck kCheck>
[[gnu::always_inline]] inline int16_t convertPair(ArcReader& reader,
                                                  FeatureWriter& writer,
                                                  LayerSteps& steps,
                                                  const SheetOrigin& origin,
                                                  int16_t pair) {
  steps.begin<kCheck>(LayerStep::kReadPointPair);
  const PointPair read = reader.readPointPair();
  steps.begin<kCheck>(LayerStep::kTestPointFilter);
  if constexpr (kDrawn) writer.writePoint<kCheck>(steps, origin, read);
  steps.begin<kCheck>(LayerStep::kEndPoint);
  steps.begin<kCheck>(LayerStep::kCountPair);
  return stepCounter(pair, 1);
}

// The checks of one pass: [+32], [+33], [+34], [+35], [+36] and [+37] for
// a record that is drawn, all but [+34] and [+35] for one that is not.
template <bool kDrawn>
constexpr int kPairChecks = kDrawn ? 6 : 4;

// The pair loop of a record that is drawn, or of one that is not: the
// filter's answer is the loop's own, so a pass neither tests it nor loads
// its count of checks.  Ten passes in eleven find no check due, and take
// their checks at once.  A count of 0 or less reads no pair.
template <bool kDrawn>
[[gnu::always_inline]] inline void convertPairsOf(ArcReader& reader,
                                                  FeatureWriter& writer,
                                                  LayerSteps& steps,
                                                  const SheetOrigin& origin,
                                                  int16_t limit) {
  for (int16_t pair = 1; pair <= limit;) {
    if (steps.takeChecks(kPairChecks<kDrawn>)) [[likely]]
      pair = convertPair<kDrawn, StepCheck::kTaken>(reader, writer, steps,
                                                    origin, pair);
    else
      pair = convertPair<kDrawn, StepCheck::kEach>(reader, writer, steps,
                                                   origin, pair);
  }
}

// The pair loop of one record.  Flattened, in a build that optimises across
// files: for the usual point line everything from the read-ahead buffer to
// the two system writes is then one piece of code, and only what the usual
// line does not need (the general item reader, the pattern print, the
// console's events, the failures) stays a call.
//
// The record's count and the layer's steps are taken into the loop's own
// values, which stay in registers: read from the record and the writer,
// they would be loaded again after every byte the loop stores.
[[gnu::flatten]] void convertPairs(ArcReader& reader, FeatureWriter& writer,
                                   const LayerSteps& layerSteps,
                                   const ArcRecord& record,
                                   const SheetOrigin& origin) {
  LayerSteps steps = layerSteps;
  const int16_t limit = record.pointCount;
  if (passesLineTypeFilter(record.lineTypeCode))
    convertPairsOf<true>(reader, writer, steps, origin, limit);
  else
    convertPairsOf<false>(reader, writer, steps, origin, limit);
}

// The steps after a record's pen line.
constexpr LayerStep kRecordEndSteps[] = {LayerStep::kEndRecord,
                                         LayerStep::kNextRecord};

}  // namespace

void convertLayer(ConsolePort& console, FileChannels& channels,
                  const LayerSpec& layer, std::string_view folderText) {
  LayerSteps steps(console, layer.stepBase);
  ArcReader reader(steps, channels);
  FeatureWriter writer(steps, channels, folderText);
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
    writer.beginFeature(record);
    // A record that fails the filter still consumes its pairs.
    steps.begin(LayerStep::kStartPairLoop);
    convertPairs(reader, writer, steps, record, origin);
    writer.endFeature(record, layer.penClause);
    steps.beginRun(kRecordEndSteps);
  }
  reader.closeArcFile();
  ++console.tally().files;
}

}  // namespace quelvane
