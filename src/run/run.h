// The conversion run: runConversion, the driver of one run (banner, prompts,
// the folder list and the output files, the .mif header with the zone's
// CoordSys clause, the folder loop, the end prompt).
#pragma once

#include "run/run_conversion.h"
