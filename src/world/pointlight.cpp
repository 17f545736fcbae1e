// Point and spot light objects: creation, moves and deletion in the octree, and the Enter and
// Leave handlers that push and pop the frame's light stack.
#include "world/pointlight.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/tasktypedesc.h"
#include "render/lightsource.h"
#include "world/world.h"

// Registers two light types, the spot light derived from the point light, and manages their
// objects. Creating a light makes the task, puts it into the world and records it in the list of
// its own kind; moving updates range and world placement together; deleting undoes the three steps
// of creation. During rendering, Enter pushes the light with its current values and Leave pops it.
// The two lists hold the same pointers the owners hold, and serve the count and index getters.
static uint16 pointlight_eType = QTASK_TYPE_UNDEFINED;
static uint16 spotlight_eType = QTASK_TYPE_UNDEFINED;
static std::vector<PointlightDynCubeObj*> pointlight_aptAll;
static std::vector<SpotlightDynCubeObj*> spotlight_aptAll;

// Position and colour are handed over as addresses inside the light, while the range goes by
// value.
static void Pointlight_Enter(QTask* ptQTask, void*) {
    PointlightDynCubeObj* p = reinterpret_cast<PointlightDynCubeObj*>(ptQTask);
    Lightsource_PushPoint(&p->tObj.tQObj.tPosition, p->vRange, &p->tColour);
}

static void Spotlight_Enter(QTask* ptQTask, void*) {
    SpotlightDynCubeObj* p = reinterpret_cast<SpotlightDynCubeObj*>(ptQTask);
    Lightsource_PushSpot(&p->tPoint.tObj.tQObj.tPosition, p->tPoint.vRange, p->vConeAngle, &p->tPoint.tColour,
                         &p->tDirection);
}

// Takes no notice of which light is leaving: it pops the top entry. Each Enter must therefore be
// matched by one Leave, in nested order, or another light would be removed.
static void Light_Leave(QTask*, void*) { Lightsource_Pop(); }

// A light has no orientation of its own: the camera sees it at its place, its range as radius.
static void Light_FillCameraTarget(QTask* ptQTask, CameraTargetRecord* ptTarget, const char* zName) {
    // Also used for spot lights. The cast holds because SpotlightDynCubeObj begins with its
    // PointlightDynCubeObj, so tPoint must stay the first member.
    PointlightDynCubeObj* p = reinterpret_cast<PointlightDynCubeObj*>(ptQTask);
    ptTarget->tPosition = p->tObj.tQObj.tPosition;
    for (float& v : ptTarget->avCleared) v = 0.0f;
    Matrix3_Identity(&ptTarget->tOrientation);
    ptTarget->tOrientation.nCount = 0;
    ptTarget->vRadius = p->vRange;
    // Here zName is a buffer supplied by the requester, and null means no name is wanted. snprintf
    // cuts a long name to the buffer size and still terminates it.
    if (ptTarget->zName) snprintf(ptTarget->zName, CAMERATARGET_NAME_SIZE, "%s", zName);
}

static void Pointlight_GetCameraTarget(QTask* ptQTask, void* pxContext) {
    Light_FillCameraTarget(ptQTask, static_cast<CameraTargetRecord*>(pxContext), "Pointlight");
}

static void Spotlight_GetCameraTarget(QTask* ptQTask, void* pxContext) {
    Light_FillCameraTarget(ptQTask, static_cast<CameraTargetRecord*>(pxContext), "Spotlight");
}

void PointlightDynCubeObj_RegisterTaskTypes(void) {
    const QTaskHandlerRow atPointlight[] = {
        {QTASK_EVENT_ENTER, Pointlight_Enter},
        {QTASK_EVENT_LEAVE, Light_Leave},
        {QTASK_EVENT_GETCAMERATARGET, Pointlight_GetCameraTarget},
    };
    const TaskTypeDesc tPointlight = {"PointlightDynCubeObj", (int32)sizeof(PointlightDynCubeObj),
                                      DynCubeObj_GetType(), TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atPointlight)};
    // Must come before the spot light's description, which takes the id stored here as its parent
    // type.
    pointlight_eType = TaskTypeDesc_Register(&tPointlight);
    // The spot light keeps the point light's Leave.
    const QTaskHandlerRow atSpotlight[] = {
        {QTASK_EVENT_ENTER, Spotlight_Enter},
        {QTASK_EVENT_GETCAMERATARGET, Spotlight_GetCameraTarget},
    };
    const TaskTypeDesc tSpotlight = {"SpotlightDynCubeObj", (int32)sizeof(SpotlightDynCubeObj), pointlight_eType,
                                     TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atSpotlight)};
    spotlight_eType = TaskTypeDesc_Register(&tSpotlight);
    // Only sets aside room; both lists stay empty and can grow past ten.
    pointlight_aptAll.reserve(10);
    spotlight_aptAll.reserve(10);
}

// Clearing the lists drops the pointers without deleting the lights, so owners should delete
// theirs first. The derived type is unregistered before its parent.
void PointlightDynCubeObj_UnregisterTaskTypes(void) {
    pointlight_aptAll.clear();
    spotlight_aptAll.clear();
    TaskTypeDesc_Unregister(&spotlight_eType);
    TaskTypeDesc_Unregister(&pointlight_eType);
}

uint16 PointlightDynCubeObj_GetType(void) { return pointlight_eType; }
uint16 SpotlightDynCubeObj_GetType(void) { return spotlight_eType; }
int32 PointlightDynCubeObj_GetCount(void) { return (int32)pointlight_aptAll.size(); }
int32 SpotlightDynCubeObj_GetCount(void) { return (int32)spotlight_aptAll.size(); }
// The index is not checked and must lie between 0 and the count less one. Deleting a light shifts
// the later ones down, so an index does not identify a light for long.
PointlightDynCubeObj* PointlightDynCubeObj_Get(int32 i) { return pointlight_aptAll[(size_t)i]; }
SpotlightDynCubeObj* SpotlightDynCubeObj_Get(int32 i) { return spotlight_aptAll[(size_t)i]; }

// Shared by both kinds; eType decides which type of task is made. The world links are reset before
// World_AddObject, and the range is given to the world as the radius as well as stored in the
// light.
static PointlightDynCubeObj* Pointlight_New(World* ptWorld, uint16 eType, const Vector3* ptColour, float vRange) {
    QTask* ptQTask = QTask_New(nullptr, eType, nullptr, __FILE__, __LINE__);
    PointlightDynCubeObj* p = reinterpret_cast<PointlightDynCubeObj*>(ptQTask);
    DynCubeObj_ResetWorldLinks(&p->tObj);
    p->tColour = *ptColour;
    p->vRange = vRange;
    World_AddObject(ptWorld, &p->tObj, &p->tObj.tQObj.tPosition, vRange, 1);
    return p;
}

PointlightDynCubeObj* PointlightDynCubeObj_Create(World* ptWorld, const Vector3d* ptPosition, const Vector3* ptColour,
                                                  float vRange) {
    (void)ptPosition;
    PointlightDynCubeObj* p = Pointlight_New(ptWorld, pointlight_eType, ptColour, vRange);
    pointlight_aptAll.push_back(p);
    return p;
}

SpotlightDynCubeObj* SpotlightDynCubeObj_Create(World* ptWorld, const Vector3d* ptPosition, const Vector3* ptColour,
                                                float vRange, const Vector3* ptDirection, float vConeAngle) {
    (void)ptPosition;
    // The cast to the larger struct is valid only because the task was created with
    // spotlight_eType, registered with the size of SpotlightDynCubeObj.
    SpotlightDynCubeObj* p = reinterpret_cast<SpotlightDynCubeObj*>(Pointlight_New(ptWorld, spotlight_eType, ptColour, vRange));
    p->tDirection = *ptDirection;
    p->vConeAngle = vConeAngle;
    // Spot lights enter only their own list, so the point light count does not include them.
    spotlight_aptAll.push_back(p);
    return p;
}

void PointlightDynCubeObj_Move(World* ptWorld, PointlightDynCubeObj* ptLight, const Vector3d* ptPosition, float vRange) {
    // The stored range and the world's radius are changed together; writing vRange alone would
    // leave the octree using the old extent.
    ptLight->vRange = vRange;
    World_MoveObject(ptWorld, &ptLight->tObj, ptPosition, vRange);
}

void SpotlightDynCubeObj_Move(World* ptWorld, SpotlightDynCubeObj* ptLight, const Vector3d* ptPosition, float vRange) {
    PointlightDynCubeObj_Move(ptWorld, &ptLight->tPoint, ptPosition, vRange);
}

void PointlightDynCubeObj_Delete(World* ptWorld, PointlightDynCubeObj* ptLight) {
    // The light leaves the world and the list while it still exists; the task is deleted last, so
    // neither is left with a pointer to a deleted light.
    World_RemoveObject(ptWorld, &ptLight->tObj);
    pointlight_aptAll.erase(std::remove(pointlight_aptAll.begin(), pointlight_aptAll.end(), ptLight), pointlight_aptAll.end());
    QTask_Delete(&ptLight->tObj.tQObj.tQTask);
}

// A spot light has to be deleted here and not through its tPoint: the point light's version
// searches only the other list and would leave a dangling pointer in spotlight_aptAll.
void SpotlightDynCubeObj_Delete(World* ptWorld, SpotlightDynCubeObj* ptLight) {
    World_RemoveObject(ptWorld, &ptLight->tPoint.tObj);
    spotlight_aptAll.erase(std::remove(spotlight_aptAll.begin(), spotlight_aptAll.end(), ptLight), spotlight_aptAll.end());
    QTask_Delete(&ptLight->tPoint.tObj.tQObj.tQTask);
}
