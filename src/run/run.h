// The conversion run: runConversion, the driver of one run (banner, prompts,
// the folder list and the output files, the .mif header with the zone's
// CoordSys clause, the folder loop, the end prompt); and the zone table
// with isZoneCode and the name rule isOutputName, for answers given ahead
// of time; checkConversion, which reads everything a conversion would read
// and lists where it would stop.
#pragma once

#include "run/check_conversion.h"
#include "run/folder_list.h"
#include "run/folder_workers.h"
#include "run/mif_header.h"
#include "run/run_conversion.h"
