// Object base types: QObj, every object with a position and a bounding radius, and DynCubeObj, the
// object kept in the world octree. A task of either type is the QTask header followed by these
// fields; derived types append theirs. Objects enter the octree on DynCubeObjRegister (parent first,
// then children) and leave on DynCubeObjRemove (children first), and a save game restores their
// registration through the interior placement parameters.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct World;
struct WorldNode;

struct QObj {
    QTask tQTask;
    Vector3d tPosition;     // world units, 4096 per metre
    int32 anDerived[3];     // free for derived types
    float vRadius;          // bounding radius around tPosition
    void* pxEnterContext;   // handed with Enter by the render visit
    int32 nDerivedWord;     // free for derived types
};

struct DynCubeObj {
    QObj tQObj;
    WorldNode* ptWorldNode;      // null while not registered
    DynCubeObj* ptPrevInNode;    // links in the node's list (or the always-drawn list)
    DynCubeObj* ptNextInNode;
    int32 isInSector;
    void* ptSector;
    int32 nRenderList;           // 5 by default
};

#define DYNCUBEOBJ_DEFAULT_RENDER_LIST 5

inline int DynCubeObj_IsRegistered(const DynCubeObj* ptObject) { return ptObject->ptWorldNode != nullptr; }
// Clears every field from tPosition to nRenderList and sets the default render list.
void DynCubeObj_ResetWorldLinks(DynCubeObj* ptObject);

// Register context of DynCubeObjRegister.
struct DynCubeObjRegisterContext {
    int32 nUnused;
    World* ptWorld;
    int32 nRegisterKind;
};

// Remove context of DynCubeObjRemove.
struct DynCubeObjRemoveContext {
    World* ptWorld;
};

// Camera target record, the context of GetCameraTarget, filled by the object.
#define CAMERATARGET_NAME_SIZE 16
struct CameraTargetRecord {
    Vector3d tPosition;
    float avCleared[3];    // cleared by the handler
    Matrix3 tOrientation;  // with its change counter
    float vRadius;
    char* zName;  // CAMERATARGET_NAME_SIZE characters for a short description, or null
};

// Bounding-sphere record, filled by GetObjectBoundingSphere.
struct QObjBoundingSphere {
    Vector3d tCentre;
    float vRadius;
};

void QObj_RegisterTaskType(void);
void QObj_UnregisterTaskType(void);
uint16 QObj_GetType(void);
uint16 QObj_GetBoundingSphereEvent(void);
void QObj_SetEnterContext(void* pxContext, QObj* ptObject);
void* QObj_GetEnterContext(const QObj* ptObject);

void DynCubeObj_RegisterTaskType(void);
void DynCubeObj_UnregisterTaskType(void);
uint16 DynCubeObj_GetType(void);
uint16 DynCubeObj_GetRegisterEvent(void);
uint16 DynCubeObj_GetRemoveEvent(void);
uint16 DynCubeObj_GetInGameEvalEvent(void);
