// Shadow-volume models: closed low-detail meshes, one per connected face group, written as a file
// of their own (no render or collision mesh).
#pragma once

#include "converter/mesh/convert.h"

// The whole file of a shadow-volume model (chunks SMES, SVTX, SFAC, EDGE); 1 when written.
int Shadow_Output(Convert* ptConvert, const char* zTarget);
