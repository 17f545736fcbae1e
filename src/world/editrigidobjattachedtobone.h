// The editor's rigid model placed relative to a bone: level designers give it a model by name and
// a placement relative to a bone (position, orientation, the magic vertex it hangs on), which the
// object keeps for the editor. A model name that no package provides is marked with a leading '*'
// so that it is not looked up again; "*" alone (the default) names nothing.
#pragma once

#include "app/taskparams.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/rigidmodelobj.h"

#define EDITRIGIDATTACHED_MODEL_SIZE 32  // "Model Name": a model name with its '*' mark fits

struct EditRigidObjAttachedToBone {
    RigidDynCubeObj tRigid;
    Vector3 vRelativePosition;
    Matrix3 tRelativeOrientation;
    int32 nMagicVertex;
    char zModelName[EDITRIGIDATTACHED_MODEL_SIZE];
};

void EditRigidObjAttachedToBone_RegisterTaskType(void);
void EditRigidObjAttachedToBone_UnregisterTaskType(void);
uint16 EditRigidObjAttachedToBone_GetType(void);
ParamList* EditRigidObjAttachedToBone_GetParameterList(void);
