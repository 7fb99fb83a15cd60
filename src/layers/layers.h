// The layer conversion: the five layers converted for every folder
// (kLayerTable), convertFolderLayers, which converts them in that order, and
// convertLayer, which converts one layer of one folder:
// it reads the layer's arc file and writes every record that passes the
// line-type filter as a Pline object and an attribute row.  And the step
// numbers of the whole run (run_steps.h): the driver's, the header's and
// the layers', kept apart by the checks there.
#pragma once

#include "layers/layer_table.h"
#include "layers/run_steps.h"
