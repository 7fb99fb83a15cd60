// The conversion run: the driver (banner, prompts, files, folder loop, end)
// and the zone table with the .mif header.
#pragma once

#include "run/mif_header.h"
#include "run/run_conversion.h"
