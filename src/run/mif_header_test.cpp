/*
 * Runs the header code against an in-memory file system and a console that records steps and text,
 * then compares the bytes, the step sequence and the number of writes. The expected zone clauses
 * are put together from separate parts instead of being read from kZoneTable, so a slip in the
 * table shows up as a difference. Further tests cover the two ways a header stops early, an
 * unknown zone and a failing write, and the EPSG lookup.
 */
#include "run/mif_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_file_system.h"
#include "recording_console.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::FakeFileSystem;

using StepRecorder = testing::RecordingConsole;

// Member order matters: channels is built on fs, so fs has to be declared first.
struct Header {
  FakeFileSystem fs;
  FileChannels channels{fs};
  StepRecorder console;
  // The whole header is written during construction. A zone outside the table would throw out of
  // here and take fs with it, so the tests of early ends set up their own objects.
  explicit Header(std::string_view zone) {
    channels.openChannel("out.mif", 2, kShareRead, 2);
    writeMifHeader(console, channels, zone);
  }
  const std::string& mif() { return fs.files["out.mif"]; }
};

// Origin longitude and latitude of each zone, and the bytes of its clause;
// the bounds follow from the latitude alone.
struct Zone {
  const char* code;
  const char* longitude;
  int latitude;
  // A written-down length that checks the assembled clause: for "02" the part up to the last 0 has
  // 23 bytes and the bounds 71, together 94.
  size_t clauseBytes;
} kZones[] = {
    {"01", "129.5", 33, 96},       {"02", "131", 33, 94},
    {"03", "132.166666", 36, 101}, {"04", "133.5", 33, 96},
    {"05", "134.333333", 36, 101}, {"06", "136", 36, 94},
    {"07", "137.166666", 36, 101}, {"08", "138.5", 36, 96},
    {"09", "139.833333", 36, 101}, {"10", "140.833333", 40, 101},
    {"11", "140.25", 44, 97},      {"12", "142.25", 44, 97},
    {"13", "144.25", 44, 97},      {"14", "142", 26, 94},
    {"15", "127.5", 26, 96},       {"16", "124", 26, 94},
    {"17", "131", 26, 94},         {"18", "136", 20, 94},
    {"19", "154", 26, 94},
};

// A latitude without a row would yield empty bounds, since operator[] inserts a missing key; a new
// latitude needs its row here.
std::string boundsFor(int latitude) {
  std::map<int, std::pair<std::string, std::string>> y = {
      {20, {"-12211786.0142", "7787925.34394"}},
      {26, {"-12876121.1385", "7123590.21962"}},
      {33, {"-13651876.9788", "6347834.37934"}},
      {36, {"-13984603.2178", "6015108.14029"}},
      {40, {"-14428497.5606", "5571213.79758"}},
      {44, {"-14872697.8989", "5127013.45919"}},
  };
  return " Bounds (-8247318.51127, " + y[latitude].first +
         ") (8247318.51127, " + y[latitude].second + ")";
}

TEST(MifHeader, TenLinesForEveryZone) {
  int k = 0;
  for (const Zone& zone : kZones) {
    ++k;
    std::string clause = std::string(", ") + zone.longitude + ", " +
                         std::to_string(zone.latitude) + ", 0.9999, 0, 0" +
                         boundsFor(zone.latitude);
    // ASSERT, not EXPECT: with a wrong expected clause the comparisons below would mean nothing.
    ASSERT_EQ(clause.size(), zone.clauseBytes) << zone.code;
    std::string line4 = "CoordSys Earth Projection 8, 97, \"m\"" + clause;
    Header header(zone.code);
    EXPECT_EQ(header.mif(),
              "Version 300\r\n"
              "Charset \"WindowsJapanese\"\r\n"
              "Delimiter \",\"\r\n" +
                  line4 + "\r\nColumns 3\r\n  id Char(20)\r\n" +
                  cp932("  図式分類 Char(20)\r\n"
                        "  線種 Smallint\r\n") +
                  "Data\r\n\r\n")
        << zone.code;
    // The step of the clause is 19 + 2k for the k-th zone.
    std::vector<uint16_t> steps = {13, 14, 15, 16, 17, 19};
    // For "19", k is 19 and the two steps are 57 and 58, right below step 59 of the unknown zone.
    steps.push_back(static_cast<uint16_t>(19 + 2 * k));
    steps.push_back(static_cast<uint16_t>(20 + 2 * k));
    for (uint16_t s : {62, 63, 64, 65, 66, 67}) steps.push_back(s);
    EXPECT_EQ(header.console.steps, steps) << zone.code;
    // One system write per write: line 4 is written in three.
    EXPECT_EQ(header.fs.writes, 12) << zone.code;
  }
}

TEST(MifHeader, ZoneOutsideTheTableRemovesTheUnfinishedFile) {
  FakeFileSystem fs;
  FileChannels channels(fs);
  StepRecorder console;
  channels.openChannel("out.mif", 2, kShareRead, 2);
  // Starts at a value other than the expected one, so that a call that returns normally fails the
  // check below.
  EndReason end = EndReason::kFinished;
  try {
    writeMifHeader(console, channels, "9");
  } catch (const RunEnd& e) {
    end = e.reason;
  }
  EXPECT_EQ(end, EndReason::kZoneNotInTable);
  EXPECT_EQ(console.steps.back(), 59);
  EXPECT_EQ(fs.files.count("out.mif"), 0u);
  EXPECT_EQ(console.shown,
            cp932("座標系番号が正しくありません（01 から 19 の 2 "
                  "桁で入力してください）\r\n"));
}

TEST(MifHeader, WriteFailureStopsAtItsStep) {
  FakeFileSystem fs;
  FileChannels channels(fs);
  StepRecorder console;
  channels.openChannel("out.mif", 2, kShareRead, 2);
  // The three writes before it succeed, which is why three whole lines remain in the file at the
  // end.
  fs.failWriteNumber = 4;  // the head of line 4
  EXPECT_RAISES(writeMifHeader(console, channels, "09"), 67, 0x5703);
  // The step is begun before its write, so the failing one is the last recorded.
  EXPECT_EQ(console.steps.back(), 16);
  EXPECT_EQ(
      fs.files["out.mif"],
      "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n");
}

// "9" and "20" match no entry and must give the default result, code 0 and an empty name.
TEST(ZoneEpsg, CodesAndNamesOfTheZones) {
  const struct {
    const char* zone;
    int code;
    const char* name;
  } cases[] = {
      {"01", 30161, "Tokyo / Japan Plane Rectangular CS I"},
      {"04", 30164, "Tokyo / Japan Plane Rectangular CS IV"},
      {"09", 30169, "Tokyo / Japan Plane Rectangular CS IX"},
      {"14", 30174, "Tokyo / Japan Plane Rectangular CS XIV"},
      {"18", 30178, "Tokyo / Japan Plane Rectangular CS XVIII"},
      {"19", 30179, "Tokyo / Japan Plane Rectangular CS XIX"},
      {"9", 0, ""},
      {"20", 0, ""},
  };
  for (const auto& c : cases) {
    const ZoneEpsg epsg = zoneEpsg(c.zone);
    EXPECT_EQ(epsg.code, c.code) << c.zone;
    EXPECT_EQ(epsg.name, c.name) << c.zone;
  }
}

}  // namespace
}  // namespace quelvane
