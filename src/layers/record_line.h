// A record line cut into its ArcRecord: the general cut, which takes every
// line with the text operations, one step each, and the quick cut of the
// usual line in one pass.
//
// The record line: bytes 1 to 5 are the class text, byte 6 is never read;
// from byte 7 up to the first comma after it the line-type code, then the
// serial text up to the next comma, then the point count to the end of the
// line.
#pragma once

#include <cstdint>
#include <string_view>

#include "layers/layer_steps.h"
#include "textio/textio.h"

namespace quelvane {

struct ArcRecord {
  std::string_view classText;   // bytes 1 to 5, the "L" included
  int16_t lineTypeCode = 0;     // from byte 7 up to the first comma
  std::string_view serialText;  // between the first and second comma
  int16_t pointCount = 0;       // after the second comma
  // The class and serial texts hold no byte below 0x0E (no TAB, LF or CR
  // among them), so that each of their bytes moves an output column by
  // one; false when that is not known.
  bool plainTexts = false;
};

// [+18 to +24] The fields of a line that begins with "L", each cut by the
// text operations at its step; a line without the commas raises error 5,
// a code or count outside 16 bits error 6, at the step that cuts it.  The
// record's texts are views into `line`.
void cutRecordLine(std::string_view line, ArcRecord& record, LayerSteps& steps);

// The fields that cutRecordLine gives, for the usual line: "L", four more
// class bytes and byte 6, then a code of a sign and one to four digits, a
// comma, a serial without a comma, a comma, and a count of a sign and one
// to four digits that ends the line.  Such a line raises nothing, and its
// numbers need no rounding.  Every other line gives false, with `record`
// as it was, and is the general cut's.  The record's texts are views into
// `line`.
bool cutPlainRecordLine(std::string_view line, ArcRecord& record);

// cutPlainRecordLine for a line that readShortLine has read, with what the
// quick cut does not tell besides: `plainTexts` when the line holds no
// byte below 0x0E.  A line of up to 16 bytes is looked at as one block of
// 16 (the bytes after its end are read and left alone): its commas from
// byte 7 on found at once; a longer one is cutPlainRecordLine's.
bool cutShortRecordLine(const FileChannels::ShortLine& line, ArcRecord& record);

}  // namespace quelvane
