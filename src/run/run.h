// The conversion run: runConversion, the driver of one run (banner, prompts,
// the folder list and the output files, the .mif header with the zone's
// CoordSys clause, the folder loop, the end prompt); and the zone table
// with isZoneCode and the name rule isOutputName, for answers given ahead
// of time.
#pragma once

#include "run/mif_header.h"
#include "run/run_conversion.h"
