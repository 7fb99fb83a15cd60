// The layer conversion: the table of the five layers and, for one layer of
// one folder, the arc file read (ArcReader) and its objects written
// (FeatureWriter).
#pragma once

#include "layers/arc_reader.h"
#include "layers/feature_writer.h"
#include "layers/layer_table.h"
