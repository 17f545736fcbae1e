// The model part of the placed objects of this room and of the climbables: a rigid model object
// put into the current world at creation, moved in its octree, given a model by name and taken out
// again at deletion. Each object keeps its own parameters and calls these from its handlers.
#pragma once

#include "app/taskparams.h"
#include "base/vector3.h"
#include "world/rigidmodelobj.h"

// Create: the model part initialised and the object in the current world at the origin.
void PlacedModel_Init(RigidDynCubeObj* ptObject);
// The object at the position in its world with its radius (only the position without a world).
void PlacedModel_Move(RigidDynCubeObj* ptObject, const Vector3d* ptPosition);
// The model named by the fixed-size field (nSize bytes, not always terminated). An empty name
// clears the model. A name that names no model clears it too, unless isKeepWhenMissing: then the
// object keeps what it shows. Changing the model clears the lightmap references.
void PlacedModel_SetModel(RigidDynCubeObj* ptObject, const char* zName, int32 nSize, int isKeepWhenMissing);
// Delete: the model cleared and the object out of its world.
void PlacedModel_Delete(RigidDynCubeObj* ptObject);
// The handler type eType has for the event (its own or inherited), called when there is one: a
// base's behaviour that may or may not be linked where the caller stands.
void PlacedModel_CallTypeHandler(uint16 eType, uint16 eEvent, QTask* ptQTask, void* pxContext);
void PlacedModel_CallTypeHandlerNoContext(uint16 eType, uint16 eEvent, QTask* ptQTask);
// What the type's parent answers to the save list event (null for none).
const ParamList* PlacedModel_GetParentSaveList(uint16 eParent);
// A model point's coordinates in model space (scaled), and its world position.
Vector3 PlacedModel_GetPoint(const RigidDynCubeObj* ptObject, uint32 nPoint);
Vector3d PlacedModel_GetPointPosition(const RigidDynCubeObj* ptObject, uint32 nPoint);
