#include "layers/feature_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fake_file_system.h"
#include "recording_console.h"
#include "test_support.h"
#include "values/values.h"

namespace quelvane {
namespace {

// The record's pieces against the text operations they stand for, on
// random texts of every byte (quotes, commas, NULs and lead bytes
// included) and lengths up to past the short-string size, in one buffer
// that grows and is reused from piece to piece, and on every 16-bit
// count.
TEST(RecordPieces, AgreeWithTheTextOperations) {
  testing::Below below(20261219);
  auto text = [&]() {
    std::string t(below(4) == 0 ? below(40) : below(8), '\0');
    for (char& c : t) c = static_cast<char>(below(256));
    return t;
  };
  const std::string quote = charFromCode({34});
  std::string piece = "left from before, longer than any piece here";
  // A row id buffer that keeps its folder's prefix for a few rows, then
  // takes another folder.
  std::string rowId;
  std::string folderOfRows = text();
  size_t prefix = rowIdPrefix(rowId, folderOfRows);
  for (int n = 0; n < 20000; ++n) {
    const std::string folder = text(), serial = text(), classText = text();
    ASSERT_EQ(rowIdAfterPrefix(piece, rowIdPrefix(piece, folder), serial),
              concatTexts({quote, folder, "/", serial, quote, ","}));
    if (below(8) == 0) {
      folderOfRows = folder;
      prefix = rowIdPrefix(rowId, folderOfRows);
    }
    ASSERT_EQ(rowIdAfterPrefix(rowId, prefix, serial),
              concatTexts({quote, folderOfRows, "/", serial, quote, ","}));
    ASSERT_EQ(rowClassPiece(piece, classText),
              concatTexts({quote, classText, quote, ","}));
    ASSERT_EQ(penLine(piece, classText), concatText(classText, "\r\n"));
  }
  PlineLine line;
  for (int32_t count = -32768; count <= 32767; ++count)
    ASSERT_EQ(plineLine(line, static_cast<int16_t>(count)),
              concatTexts({"Pline ", int16ToText(static_cast<int16_t>(count)),
                           "\r\n"}));
}

// The column of the .mid file after the row's first two columns, counted
// byte by byte (TAB to the next multiple of 8, CR to 0, LF nothing, every
// other byte one), against the column the writer leaves there when its
// third column fails: for plain texts and for a TAB, CR or LF in the
// folder, in the serial text or in the class text, with the record's plain
// mark as the quick cut gives it.
TEST(RecordPieces, RowColumnsFollowTheirBytes) {
  auto plain = [](std::string_view text) {
    for (char c : text)
      if (static_cast<unsigned char>(c) < 0x0E) return false;
    return true;
  };
  struct Case {
    std::string folder, serial, classText;
  } cases[] = {
      {"09LD0001", "17", "L2106"}, {"a\tb", "1", "L2106"},
      {"a\rbc", "1", "L2106"},     {"abcdefghijklmnopq", "x\ny", "L2106"},
      {"abc", "\t", "L2106"},      {"abc", "12", "L\t\t06"},
      {"abc", "1\r", "L2106"},
  };
  for (const Case& c : cases) {
    testing::FakeFileSystem fs;
    testing::RecordingConsole console;
    console.reload = 10;
    FileChannels channels(fs);
    channels.openChannel("o.mif", 2, 0, channel::kMif);
    channels.openChannel("o.mid", 2, 0, channel::kMid);
    LayerSteps steps(console, 77);
    FeatureWriter writer(steps, channels, c.folder);
    ArcRecord record;
    record.classText = c.classText;
    record.serialText = c.serial;
    record.lineTypeCode = 1;
    record.pointCount = 2;
    record.plainTexts = plain(c.serial) && plain(c.classText);
    fs.failWriteNumber = fs.writes + 3;  // the third column
    EXPECT_RAISES(writer.beginFeature(record), 67, 0x5502);
    const std::string written =
        "\"" + c.folder + "/" + c.serial + "\",\"" + c.classText + "\",";
    EXPECT_EQ(fs.files["o.mid"], written) << written;
    EXPECT_EQ(channels.column(channel::kMid),
              testing::columnAfterBytes(0, written))
        << written;
  }
}

}  // namespace
}  // namespace quelvane
