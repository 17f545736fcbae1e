// "EditorRigidObj": the base of the level objects that have no body in the world (effects and
// controls such as smoke and cut scenes). It adds no fields; it only shuts off the object events
// that a handler linked on the root type would otherwise answer for it and for every type derived
// from it (entering, camera target, line of sight, traces, heights, materials, environment maps,
// closest vertices, registration in the object cubes).
#pragma once

#include "base/qtypes.h"

// The object events it shuts off, by name; an event that no module has defined is passed over.
#define EDITORRIGIDOBJ_SILENCED_EVENTS                                                                        \
    {"Enter", "GetCameraTarget", "LineOfSight", "TraceLines", "GetNextZ", "GetMaterial", "EnumerateEnvmap", \
     "GetClosestVertex", "DynCubeObjRegister", "DynCubeObjRemove"}

void EditorRigidObj_RegisterTaskType(void);
void EditorRigidObj_UnregisterTaskType(void);
uint16 EditorRigidObj_GetType(void);
