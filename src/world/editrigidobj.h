// Editor rigid objects: the static props level designers place (walls, furniture), a rigid model
// with a position, an orientation, a render list, a switch that keeps it out of the portal test and
// one that protects it from shadows with a shadow mask. Walls ("Wall" or "wall" in the name) always
// get the mask. The editor parameters mirror the placement: when the parent moves the object, the
// parameters are rewritten, so a saved level keeps where it is.
#pragma once

#include "app/taskparams.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/d3d/shadowmask.h"
#include "world/sector.h"

#define EDITRIGIDOBJ_MODEL_SIZE 16

struct EditRigidObj {
    SectorInteriorObject tInterior;
    Vector3d vPositionParam;
    Matrix3 tOrientationParam;
    char zModel[EDITRIGIDOBJ_MODEL_SIZE];
    uint8 isProtectFromShadows;
    ShadowMask tShadowMask;  // all zero while not protected
};

void EditRigidObj_RegisterTaskType(void);
void EditRigidObj_UnregisterTaskType(void);
uint16 EditRigidObj_GetType(void);
ParamList* EditRigidObj_GetSerializeParameterList(void);
// An object under ptParent placed at once (the car leaves one behind).
EditRigidObj* EditRigidObj_New(QTask* ptParent, const char* zModel, const Vector3d* pvPosition, const Matrix3* ptOrientation);
// Applies the parameters: render group, the wall rule, orientation, model, mask, place and room.
void EditRigidObj_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext);
