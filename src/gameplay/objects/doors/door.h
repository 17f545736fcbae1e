// Doors: a placed model that opens and closes by swinging about its vertical axis, by sliding, or
// both, driven by an opening slider from 0 (closed) to 1 (open). Players and soldiers use it
// through the activation protocol; level expressions open, close and lock it; a locked door marked
// pickable is opened by picking its lock, which unlocks it for good. It stops when it swings into
// a human. In a multiplayer game its locked and open state travels as a networked game item.
//
// Portal links. A door that stands in a portal between two rooms closes that portal for the
// renderer while it is closed: once its level is loaded it finds the portal by two traces across
// its leaf, and from then on each change into "opening" raises the portal's open count in both
// rooms and each change into "closed" lowers it, so several doors in one portal count together.
//
// States (Door_GetState): closed (1) -> opening (2) -> open (0) -> closing (3) -> closed.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/rigidmodelobj.h"

#define DOOR_NAME_SIZE 16
#define DOOR_SOUND_SIZE 32
#define DOOR_NO_PORTAL 0xFFFF

enum DoorState { DOOR_STATE_OPEN = 0, DOOR_STATE_CLOSED = 1, DOOR_STATE_OPENING = 2, DOOR_STATE_CLOSING = 3 };
enum DoorSound { DOOR_SOUND_OPEN, DOOR_SOUND_CLOSE, DOOR_SOUND_MOVE, DOOR_SOUND_BEGIN_OPEN, DOOR_SOUND_BEGIN_CLOSE };

struct Door {
    RigidDynCubeObj tRigid;
    Vector3d tStartPosition;  // "Position start": the hinge or slide origin
    Vector3d tBasePosition;   // where the door is drawn from
    float vStopX, vStopY;     // slide at full opening, metres along the local first and second axes
    Matrix3 tOrientationParam;  // the closed orientation
    float vSlider;            // 0 closed .. 1 open
    uint8 isOpenBothWays;
    uint8 isPickable;
    float vConfiguredAngle;
    float vSwingAngle;        // degrees at full opening
    float vOpenTime;          // seconds for a full opening
    char zModel[DOOR_NAME_SIZE];
    char azSounds[5][DOOR_NAME_SIZE];
    char zActivateSound[DOOR_SOUND_SIZE];
    float vIdealAngle, vRealAngle;  // saved, always 0
    float vTarget;
    float vDistance;
    LevelExpression tOpenExpression, tCloseExpression, tLockedExpression;
    float vPickTime;
    int32 nOpenTicks;
    Matrix3 tLastOrientation;
    Vector3d tPortalPosition;
    Vector3d tLastPosition;
    QTaskRef* ptMoveSoundRef;
    int32 nItemId;            // -1: no game item
    int32 nStopCounter;
    uint8 isNotYetLinked;
    uint8 isLinkToPortal;
    uint8 isLocked, isOpen, isClosed, isLastOpen, isLastClosed, isPicked;
    uint8 isStopOnCollision;
    uint8 isOpenDoorChanged, isOpenDoor;
    uint8 isSymbolsRegistered;
    int32 ePortalState;
    int32 isDrawnInPortal;
    QTaskRef* aptPortalRef[2];
    uint16 anPortalIndex[2];
    float vDeltaScale;
};

void Door_RegisterTaskType(void);
void Door_UnregisterTaskType(void);
uint16 Door_GetTaskType(void);
uint16 Door_GetOpenCloseEvent(void);
// The door of a task, null for any other task.
Door* Door_From(QTask* ptQTask);

int32 Door_GetState(const Door* ptDoor);
// 1 when the lock can be picked now (closed, at rest, no open request, pickable); isLocked is not read.
int Door_IsUsable(const Door* ptDoor);
// Toggles the open request; an opening door that opens both ways swings away from the activator.
void Door_ToggleOpen(Door* ptDoor, const Vector3d* ptActivator);
// 1 when the door is held by a human (stops on collision, its stop counter runs, not open).
int Door_GetStateOf(const Door* ptDoor);
// The activation point: model point 0.
Vector3d Door_GetActivationPoint(Door* ptDoor);
// A completed use from any machine (the activation message's handler, or the player here): the
// lock counts as picked and the door toggles with the side of the activator.
void Door_ApplyUse(Door* ptDoor, const Vector3d* ptActivator);
// 1 while the door is linked to a portal.
int Door_IsLinked(const Door* ptDoor);
