// The step numbers of the whole run, in one place: the driver's, the
// .mif header's, and the layers' (a base for each layer, an offset for each
// of its steps).  The error report and the break message show them, so
// each number is fixed; the checks at the end keep the ranges apart, so
// that no number stands for two steps.
//
//   3 to 12       the driver: banner, prompts, opening the list and outputs
//   13 to 67      the header (the k-th zone's clause at 19 + 2k)
//   70 to 74      the driver: the .mid file and the folder loop
//   77 to 319     the five layers, 45 offsets from each base
//   322 to 330    the driver: next folder, end prompt, closing
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quelvane {

namespace driver_step {
inline constexpr uint16_t kBanner1 = 3;
inline constexpr uint16_t kBanner2 = 4;
inline constexpr uint16_t kZonePrompt = 5;
inline constexpr uint16_t kNamePrompt = 6;
inline constexpr uint16_t kOpenFolderList = 11;
inline constexpr uint16_t kCreateMif = 12;
inline constexpr uint16_t kCreateMid = 70;
inline constexpr uint16_t kTestListEnd = 72;
inline constexpr uint16_t kReadFolderLine = 73;
inline constexpr uint16_t kShowFolder = 74;
inline constexpr uint16_t kNextFolder = 322;
inline constexpr uint16_t kEndPrompt = 327;
inline constexpr uint16_t kCloseChannels = 328;
inline constexpr uint16_t kEndRun = 330;
}  // namespace driver_step

// The header's steps; the CoordSys clause of the k-th zone (1 to
// kHeaderZones) is written at step 19 + 2k, and 20 + 2k follows it with no
// action of its own.
namespace header_step {
inline constexpr uint16_t kVersion = 13;
inline constexpr uint16_t kCharset = 14;
inline constexpr uint16_t kDelimiter = 15;
inline constexpr uint16_t kCoordSysHead = 16;
inline constexpr uint16_t kUnitName = 17;
inline constexpr uint16_t kZoneSearch = 19;
inline constexpr uint16_t kNoZone = 59;
inline constexpr uint16_t kColumns = 62;
inline constexpr uint16_t kIdColumn = 63;
inline constexpr uint16_t kClassColumn = 64;
inline constexpr uint16_t kLineTypeColumn = 65;
inline constexpr uint16_t kData = 66;
inline constexpr uint16_t kEmptyLine = 67;
inline constexpr size_t kHeaderZones = 19;
constexpr uint16_t zoneClause(size_t k) {
  return static_cast<uint16_t>(19 + 2 * k);
}
constexpr uint16_t afterZoneClause(size_t k) {
  return static_cast<uint16_t>(20 + 2 * k);
}
}  // namespace header_step

// The first step of each layer, in the order of the layer table.
inline constexpr std::array<uint16_t, 5> kLayerStepBases = {77, 125, 173, 222,
                                                            274};

// The steps of one layer, numbered from the layer's step base: each offset
// below is added to it to give the step's number.  Offsets 14, 41 and 43
// belong to no step.
enum class LayerStep : uint16_t {
  kShowCaption = 0,
  kOpenArcFile = 1,
  // The header line and its sheet origin.
  kReadHeaderLine = 2,
  kStartFieldSkip = 3,
  kFindFieldEnd = 4,
  kMeasureHeader = 5,
  kDropField = 6,
  kCountFieldSkip = 7,
  kFindOriginYEnd = 8,
  kReadOriginY = 9,
  kMeasureAfterOriginY = 10,
  kDropOriginY = 11,
  kFindOriginXEnd = 12,
  kReadOriginX = 13,
  // The record scan.
  kTestArcEnd = 15,
  kReadRecordLine = 16,
  kTestRecordMark = 17,
  kTakeClassText = 18,
  kFindCodeEnd = 19,
  kFindSerialEnd = 20,
  kMeasureRecordLine = 21,
  kReadLineTypeCode = 22,
  kTakeSerialText = 23,
  kReadPointCount = 24,
  // The attribute row and the Pline line.
  kTestRowFilter = 25,
  kWriteRowId = 26,
  kWriteRowClass = 27,
  kWriteRowLineType = 28,
  kWritePlineLine = 29,
  kEndRow = 30,
  // The pair loop and its coordinate lines.
  kStartPairLoop = 31,
  kReadPointPair = 32,
  kTestPointFilter = 33,
  kWriteX = 34,
  kWriteY = 35,
  kEndPoint = 36,
  kCountPair = 37,
  // The pen line, and on to the next record.
  kTestPenFilter = 38,
  kWritePenLine = 39,
  kEndPen = 40,
  kEndRecord = 42,
  kNextRecord = 44,
  kCloseArcFile = 45,
};

// ---------------------------------------------------------------------------
// The ranges stay apart.

namespace run_steps_check {

inline constexpr uint16_t kLastLayerOffset =
    static_cast<uint16_t>(LayerStep::kCloseArcFile);
inline constexpr uint16_t kFirstLayerStep = kLayerStepBases.front();
inline constexpr uint16_t kLastLayerStep =
    kLayerStepBases.back() + kLastLayerOffset;

constexpr bool inHeader(uint16_t step) {
  return step >= header_step::kVersion && step <= header_step::kEmptyLine;
}
constexpr bool inLayers(uint16_t step) {
  return step >= kFirstLayerStep && step <= kLastLayerStep;
}

constexpr bool layersApart() {
  for (size_t i = 0; i + 1 < kLayerStepBases.size(); ++i)
    if (kLayerStepBases[i] + kLastLayerOffset >= kLayerStepBases[i + 1])
      return false;
  return true;
}

constexpr bool driverApart() {
  constexpr uint16_t steps[] = {
      driver_step::kBanner1,        driver_step::kBanner2,
      driver_step::kZonePrompt,     driver_step::kNamePrompt,
      driver_step::kOpenFolderList, driver_step::kCreateMif,
      driver_step::kCreateMid,      driver_step::kTestListEnd,
      driver_step::kReadFolderLine, driver_step::kShowFolder,
      driver_step::kNextFolder,     driver_step::kEndPrompt,
      driver_step::kCloseChannels,  driver_step::kEndRun};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (inHeader(steps[i]) || inLayers(steps[i])) return false;
    if (i > 0 && steps[i] <= steps[i - 1]) return false;
  }
  return true;
}

constexpr bool headerApart() {
  using namespace header_step;
  constexpr uint16_t ordered[] = {
      kVersion,        kCharset,
      kDelimiter,      kCoordSysHead,
      kUnitName,       kZoneSearch,
      zoneClause(1),   afterZoneClause(kHeaderZones),
      kNoZone,         kColumns,
      kIdColumn,       kClassColumn,
      kLineTypeColumn, kData,
      kEmptyLine};
  for (size_t i = 1; i < std::size(ordered); ++i)
    if (ordered[i] <= ordered[i - 1]) return false;
  return true;
}

static_assert(layersApart(), "a layer's steps run into the next layer's");
static_assert(driverApart(),
              "a driver step lies in the header's or the layers' range, or "
              "the driver's steps are out of order");
static_assert(headerApart(), "the header's steps are out of order");
static_assert(header_step::kEmptyLine < kFirstLayerStep &&
                  driver_step::kShowFolder < kFirstLayerStep &&
                  kLastLayerStep < driver_step::kNextFolder,
              "the layers' range overlaps the driver's or the header's");

}  // namespace run_steps_check

}  // namespace quelvane
