#include "layers/feature_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
  for (int n = 0; n < 20000; ++n) {
    const std::string folder = text(), serial = text(), classText = text();
    ASSERT_EQ(rowIdPiece(piece, folder, serial),
              concatTexts({quote, folder, "/", serial, quote, ","}));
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

}  // namespace
}  // namespace quelvane
