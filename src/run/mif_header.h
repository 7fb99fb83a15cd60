// The zone table and the header of the .mif file.
//
// The header is ten fixed lines but for the tail of the CoordSys line, which
// comes from the zone typed at the zone prompt.  A zone answer that is not in
// the table ends the run: the unfinished .mif is removed and the exit status
// says why.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "textio/textio.h"

namespace quelvane {

struct ZoneEntry {
  std::string_view zoneCode;    // "01" to "19"
  std::string_view zoneClause;  // the CoordSys tail after the unit name
};
extern const std::array<ZoneEntry, 19> kZoneTable;

// Whether the zone answer names an entry of the table: the same bytes.
bool isZoneCode(std::string_view zoneText);

// The EPSG code and name of a zone of the table, for GIS tools: zones 01
// to 19 on the Tokyo datum are EPSG 30161 to 30179, "Tokyo / Japan Plane
// Rectangular CS I" to "... XIX".  Code 0 for a text that is no zone.
struct ZoneEpsg {
  int code = 0;
  std::string name;
};
ZoneEpsg zoneEpsg(std::string_view zoneText);

// Writes the header on channel 2, steps 13 to 67.
void writeMifHeader(ConsolePort& console, FileChannels& channels,
                    std::string_view zoneText);

// The end of a run whose zone answer is not in the table, as the header
// ends it at step 59: the message, this run's .mif removed when channel 2
// is open, and the run's end.
[[noreturn]] void endForZoneNotInTable(ConsolePort& console,
                                       FileChannels& channels);

}  // namespace quelvane
