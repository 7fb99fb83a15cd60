// The layer conversion: the five layers converted for every folder
// (kLayerTable) and convertLayer, which converts one layer of one folder:
// it reads the layer's arc file and writes every record that passes the
// line-type filter as a Pline object and an attribute row.
#pragma once

#include "layers/layer_table.h"
