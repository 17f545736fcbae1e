// The placement parameters every saved model object writes ("tPos", "tOrientation",
// "tRelativeOrientation", "tRelativePos", "isRegisteredInWorldHack") and the save-game handlers
// that put an object back into the world octree after its values were restored: a model object
// re-enters when it was registered when the game was saved, a sector interior object always.
// The model object and sector interior types are the world's own (modelobj.h, sector.h); a
// program without them registered gets no handler.
#pragma once

#include "app/taskparams.h"
#include "base/qtypes.h"
#include "task/qtask.h"

// Links the two handlers and builds the list (after the parameter types and the save-game events).
void InteriorPos_RegisterParameters(void);
void InteriorPos_UnregisterParameters(void);
// The base list that the derived types copy before adding their own entries.
ParamList* InteriorPos_GetParameterList(void);
// The type id of SectorInteriorObject, or QTASK_TYPE_UNDEFINED when sectors are not there.
uint16 SectorInteriorObject_GetType(void);

// "DeSerialize" of ModelObj: out of the octree, values restored, back in when it was registered.
void ModelObj_DeSerializeHandler(QTask* ptQTask, void* pxReader);
// "DeSerializeDone" of SectorInteriorObject: always re-registered.
void SectorInteriorObject_DeSerializeDoneHandler(QTask* ptQTask, void* pxContext);
