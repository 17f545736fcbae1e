// The model file writer: on "Output" a model task writes "<temp>/<name>.mex", an RGX container
// "MECO" of the header, hierarchy, attach objects, magic vertices, portals, glows, the render mesh
// of its kind (rendermesh.h, lightmap.h), the collision meshes (collision.h), animated textures
// and morphs; a shadow-volume task writes its own file (shadow.h).
#pragma once

#include "converter/mesh/convert.h"

// Writes the model file zTarget as the task's kind asks; 1 when written.
int Output_WriteModel(Convert* ptConvert, const char* zTarget);
// Links the "Output" handler of the four derived model task types (after Convert_Init).
void Output_Init(void);
