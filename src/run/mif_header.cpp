/*
 * Writes the top of the .mif as a chain of small writes on channel 2, each under a run step begun
 * just before it, and ends the run when the zone text matches no entry. The position of an entry
 * in kZoneTable carries meaning beyond the lookup: counted from 1 it picks the steps of the zone
 * clause, and counted from 0 it picks the EPSG code and the roman numeral. Entries must therefore
 * stay in zone order. By the time the zone is searched for, the start of the file is already
 * written, which is why the failing path has a file to remove.
 */
#include "run/mif_header.h"

#include "layers/layers.h"
#include "values/values.h"

namespace quelvane {

namespace {

// "座標系番号が正しくありません（01 から 19 の 2 桁で入力してください）"
constexpr std::string_view kBadZoneMessage =
    "\x8d\xc0\x95\x57\x8c\x6e\x94\xd4\x8d\x86\x82\xaa\x90\xb3\x82\xb5\x82\xad"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x69"
    "01 \x82\xa9\x82\xe7 19 \x82\xcc 2 \x8c\x85\x82\xc5\x93\xfc\x97\xcd\x82\xb5"
    "\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x6a";

// "  図式分類 Char(20)"
constexpr std::string_view kClassColumn =
    "  \x90\x7d\x8e\xae\x95\xaa\x97\xde Char(20)";
// "  線種 Smallint"
constexpr std::string_view kLineTypeColumn = "  \x90\xfc\x8e\xed Smallint";

// The header's steps (layers/run_steps.h).
namespace step = header_step;
// Compares with a literal 19, as the array type of kZoneTable also does, so a change in the number
// of zones has to be made in each of these places and in kRoman.
static_assert(header_step::kHeaderZones == 19,
              "a zone clause's steps for every zone of the table");

}  // namespace

// The clauses are stored as they have always been written: fractions cut
// after six decimals (132.166666 stands for 132 1/6), the y bounds going with
// the origin latitude, the x bounds the same in every zone.
// clang-format off
const std::array<ZoneEntry, 19> kZoneTable = {{
    {"01",
     ", 129.5, 33, 0.9999, 0, 0 Bounds (-8247318.51127, -13651876.9788) (8247318.51127, 6347834.37934)"},
    {"02",
     ", 131, 33, 0.9999, 0, 0 Bounds (-8247318.51127, -13651876.9788) (8247318.51127, 6347834.37934)"},
    {"03",
     ", 132.166666, 36, 0.9999, 0, 0 Bounds (-8247318.51127, -13984603.2178) (8247318.51127, 6015108.14029)"},
    {"04",
     ", 133.5, 33, 0.9999, 0, 0 Bounds (-8247318.51127, -13651876.9788) (8247318.51127, 6347834.37934)"},
    {"05",
     ", 134.333333, 36, 0.9999, 0, 0 Bounds (-8247318.51127, -13984603.2178) (8247318.51127, 6015108.14029)"},
    {"06",
     ", 136, 36, 0.9999, 0, 0 Bounds (-8247318.51127, -13984603.2178) (8247318.51127, 6015108.14029)"},
    {"07",
     ", 137.166666, 36, 0.9999, 0, 0 Bounds (-8247318.51127, -13984603.2178) (8247318.51127, 6015108.14029)"},
    {"08",
     ", 138.5, 36, 0.9999, 0, 0 Bounds (-8247318.51127, -13984603.2178) (8247318.51127, 6015108.14029)"},
    {"09",
     ", 139.833333, 36, 0.9999, 0, 0 Bounds (-8247318.51127, -13984603.2178) (8247318.51127, 6015108.14029)"},
    {"10",
     ", 140.833333, 40, 0.9999, 0, 0 Bounds (-8247318.51127, -14428497.5606) (8247318.51127, 5571213.79758)"},
    {"11",
     ", 140.25, 44, 0.9999, 0, 0 Bounds (-8247318.51127, -14872697.8989) (8247318.51127, 5127013.45919)"},
    {"12",
     ", 142.25, 44, 0.9999, 0, 0 Bounds (-8247318.51127, -14872697.8989) (8247318.51127, 5127013.45919)"},
    {"13",
     ", 144.25, 44, 0.9999, 0, 0 Bounds (-8247318.51127, -14872697.8989) (8247318.51127, 5127013.45919)"},
    {"14",
     ", 142, 26, 0.9999, 0, 0 Bounds (-8247318.51127, -12876121.1385) (8247318.51127, 7123590.21962)"},
    {"15",
     ", 127.5, 26, 0.9999, 0, 0 Bounds (-8247318.51127, -12876121.1385) (8247318.51127, 7123590.21962)"},
    {"16",
     ", 124, 26, 0.9999, 0, 0 Bounds (-8247318.51127, -12876121.1385) (8247318.51127, 7123590.21962)"},
    {"17",
     ", 131, 26, 0.9999, 0, 0 Bounds (-8247318.51127, -12876121.1385) (8247318.51127, 7123590.21962)"},
    {"18",
     ", 136, 20, 0.9999, 0, 0 Bounds (-8247318.51127, -12211786.0142) (8247318.51127, 7787925.34394)"},
    {"19",
     ", 154, 26, 0.9999, 0, 0 Bounds (-8247318.51127, -12876121.1385) (8247318.51127, 7123590.21962)"},
}};
// clang-format on

bool isZoneCode(std::string_view zoneText) {
  for (const ZoneEntry& entry : kZoneTable)
    if (textEquals(zoneText, entry.zoneCode)) return true;
  return false;
}

ZoneEpsg zoneEpsg(std::string_view zoneText) {
  // Runs parallel to kZoneTable: numeral i belongs to entry i.
  static constexpr std::string_view kRoman[] = {
      "I",  "II",  "III",  "IV",  "V",  "VI",  "VII",  "VIII",  "IX", "X",
      "XI", "XII", "XIII", "XIV", "XV", "XVI", "XVII", "XVIII", "XIX"};
  constexpr int kFirstCode = 30161;  // zone I
  // The code comes from the position, not from parsing the text: "09" matches at i = 8, giving
  // 30161 + 8 = 30169 and "IX".
  for (size_t i = 0; i < kZoneTable.size(); ++i)
    if (textEquals(zoneText, kZoneTable[i].zoneCode))
      return {kFirstCode + static_cast<int>(i),
              "Tokyo / Japan Plane Rectangular CS " + std::string(kRoman[i])};
  return {};
}

// Channel 2 must be open already. Returns only after a full header; a zone text without a match
// leaves through endForZoneNotInTable, which does not return.
void writeMifHeader(ConsolePort& console, FileChannels& channels,
                    std::string_view zoneText) {
  // The step is begun before the write, so that a write that fails is met with its own step as the
  // current one.
  auto line = [&](uint16_t number, std::string_view text, Separator separator) {
    console.beginStep(number);
    channels.writeText(channel::kMif, text, separator);
  };
  line(step::kVersion, "Version 300", Separator::kEndLine);
  line(step::kCharset, "Charset \"WindowsJapanese\"", Separator::kEndLine);
  line(step::kDelimiter, "Delimiter \",\"", Separator::kEndLine);
  // These bytes are in the file before the zone is looked up.
  line(step::kCoordSysHead, "CoordSys Earth Projection 8, 97, ",
       Separator::kContinue);
  line(step::kUnitName, "\"m\"", Separator::kContinue);
  // Begun once for the whole search, not once per entry.
  console.beginStep(step::kZoneSearch);
  // Counts from 1 because the clause steps do; the table itself is read at k - 1.
  for (size_t k = 1; k <= kZoneTable.size(); ++k) {
    const ZoneEntry& entry = kZoneTable[k - 1];
    // Equal only with the same bytes: no trimming, no folding of full-width
    // digits.
    if (!textEquals(zoneText, entry.zoneCode)) continue;
    line(step::zoneClause(k), entry.zoneClause, Separator::kEndLine);
    // A step that writes nothing, yet it belongs to the sequence between the clause and the
    // Columns line.
    console.beginStep(step::afterZoneClause(k));
    line(step::kColumns, "Columns 3", Separator::kEndLine);
    line(step::kIdColumn, "  id Char(20)", Separator::kEndLine);
    line(step::kClassColumn, kClassColumn, Separator::kEndLine);
    line(step::kLineTypeColumn, kLineTypeColumn, Separator::kEndLine);
    line(step::kData, "Data", Separator::kEndLine);
    line(step::kEmptyLine, "", Separator::kEndLine);
    return;
  }
  // Reached only when no entry matched.
  endForZoneNotInTable(console, channels);
}

void endForZoneNotInTable(ConsolePort& console, FileChannels& channels) {
  // No zone: say so, and leave no unfinished .mif behind to block the next
  // run.  Only this run's own file is removed: channel 2 was created new.
  console.beginStep(step::kNoZone);
  // The constant holds CP932 bytes. Its literal is split before "01" because a hex escape takes in
  // every hex digit that follows it, and would swallow those two.
  console.printLine(kBadZoneMessage);
  // Has to come before endRun, from which control does not come back.
  channels.discardOutput(channel::kMif);
  endRun(EndReason::kZoneNotInTable);
}

}  // namespace quelvane
