// The door type: the slider and its transform, the expressions, the sounds, the activation offer,
// the stop on a human, the networked game item and the portal link. The door is in the activation
// list from Create to Delete. Its portal bytes change only while it is linked, and only at the
// changes into "opening" and "closed" (plus the full opens of Door_OpenClose and the removal from
// the world), so the counts of several doors in one portal stay paired.
#include "gameplay/objects/doors/door.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/objects/doors/doornet.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "world/interiorpos.h"
#include "world/modelobj.h"
#include "world/sector.h"
#include "world/world.h"
#include "world/worldquery.h"

// Drives a door leaf from a single number, the slider, which runs from 0 (shut) to 1 (fully open);
// position, rotation and the open and closed flags are derived from it. Expressions, activators
// and network updates do not move the leaf: they set the wish isOpenDoor, and the run handler
// turns that into a target, steps the slider, then plays sounds and updates the portal.
// Door_OpenClose is the exception and sets the slider directly. The order of loading matters:
// parameters come first, then the internal data update that compiles expressions and keeps the
// configured angle, and the portal link follows once the level is loaded.
SLOTS_DEFINE(DoorNet, DoorNetSlots, DOORNET_SLOTS)

// The ticks a door stays where it stopped after it swung into a human.
#define DOOR_STOP_TICKS 15
// Above this opening a door counts as open to the activators.
#define DOOR_OPEN_ENOUGH 0.6f
// The activation box about model point 0: 1 m behind to 0.45 m before, 1 m up and down.
#define DOOR_REACH_BEHIND -4096.0
#define DOOR_REACH_FRONT 1843.2
#define DOOR_REACH_HEIGHT 4096.0
// The two portal probes lie half a metre before and behind the leaf's centre.
#define DOOR_PORTAL_PROBE 2048.0f
// Its pictures in the action menu: "action_picklock.spr" and "a_door.spr".
#define DOOR_ITEM_PICKLOCK 2
#define DOOR_ITEM_DOOR 5

struct DoorOpenClose {
    int32 isOpen;
    // Read for doors that open both ways: non-zero swings to the positive configured angle, zero
    // to the negative one.
    int32 isSide;
};

// Shared by all doors. The event ids hold QTASK_MAX_EVENTS outside registration, and ptSaveList is
// kept apart from ptList because a save game stores running state, while ptList describes the
// editor parameters.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eOpenClose = QTASK_MAX_EVENTS;
    uint16 eAttachToPortal = QTASK_MAX_EVENTS;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} door;

uint16 Door_GetTaskType(void) { return door.eType; }
uint16 Door_GetOpenCloseEvent(void) { return door.eOpenClose; }

static Door* D(QTask* p) { return reinterpret_cast<Door*>(p); }
static ModelObj* M(Door* d) { return &d->tRigid.tModelObj; }
static QTask* T(Door* d) { return &d->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }

// Also accepts types derived from the door. Null for a null task, for another type, and while the
// door type is not registered, so it can serve as a type test.
Door* Door_From(QTask* ptQTask) {
    return ptQTask && door.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), door.eType)
               ? D(ptQTask)
               : nullptr;
}

static const LevelObjectSymbol door_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Door, isLocked),     LEVELOBJECT_SYMBOL(Door, isOpen),
    LEVELOBJECT_SYMBOL(Door, isClosed),     LEVELOBJECT_SYMBOL(Door, isLastClosed),
    LEVELOBJECT_SYMBOL(Door, isLastOpen),   LEVELOBJECT_SYMBOL(Door, isPicked),
    LEVELOBJECT_SYMBOL_AS("nDoorOpenTicks", Door, nOpenTicks),
};

// The session's events, found by name or made here for it.
static uint16 DoorNet_Event(const char* zName) {
    // A negative result means that nobody has made the event yet. Whichever side asks first
    // creates it, and the other then finds the same id by name.
    int32 n = QTask_FindEvent(zName, 1);
    return n >= 0 ? (uint16)n : QTask_NewQTaskEvent(0, zName);
}
uint16 DoorNet_GetItemDataEvent(void) { return DoorNet_Event("NetworkGI-GetItemData"); }
uint16 DoorNet_GetUpdateEvent(void) { return DoorNet_Event("NetworkGI-Update"); }

/*
==============================================================================
STATE
==============================================================================
*/
int32 Door_GetState(const Door* d) {
    // isOpen alone is not enough, because it means "at rest anywhere but shut". A door held by a
    // human at slider 0.3 has isOpen 1, yet it falls through to opening or closing according to
    // isOpenDoor; held at 0.7 it already reports open.
    if (d->isOpen && d->vSlider > DOOR_OPEN_ENOUGH) return DOOR_STATE_OPEN;
    if (d->isOpenDoor) return DOOR_STATE_OPENING;
    if (d->isClosed) return DOOR_STATE_CLOSED;
    return DOOR_STATE_CLOSING;
}

// True for a pickable door at rest in the shut position with no opening requested. isLocked is
// left to the caller: Door_EvaluateActivateHandler uses this to decide whether a locked door may
// still be offered.
int Door_IsUsable(const Door* d) {
    return !(d->isOpen && d->vSlider > DOOR_OPEN_ENOUGH) && !d->isOpenDoor && d->isClosed && d->isPickable;
}

// A yes or no answer, not one of the DOOR_STATE values: 1 while a collision stop holds the leaf
// and the opening is too small to count as open.
int Door_GetStateOf(const Door* d) {
    return d->isStopOnCollision && d->nStopCounter > 0 && Door_GetState(d) != DOOR_STATE_OPEN;
}

// Index 0 answers for both sides, since Door_LinkPortal fills the two indices together or leaves
// both at DOOR_NO_PORTAL.
int Door_IsLinked(const Door* d) { return d->anPortalIndex[0] != DOOR_NO_PORTAL; }

Vector3d Door_GetActivationPoint(Door* d) { return PlacedModel_Point0(&d->tRigid); }

// The local second axis of the closed door, in world axes.
static Vector3 Door_Normal(const Door* d) { return PlacedModel_Axis(&d->tOrientationParam, 1); }

// Flips the wish and flags the change, so that the next run tick plays the begin sound and starts
// the motion. Closing returns before the swing angle is touched, so the leaf goes back along the
// arc it came by.
void Door_ToggleOpen(Door* d, const Vector3d* ptActivator) {
    d->isOpenDoor = !d->isOpenDoor;
    d->isOpenDoorChanged = 1;
    if (!d->isOpenDoor) return;
    if (d->isOpenBothWays && ptActivator) {
        // The side is measured against the closed door's normal, so the current swing does not
        // affect it. With a configured angle of 90, an activator at -2048 along the normal gives
        // +90 and one at +2048 gives -90; either way the leaf swings away from the activator. The
        // absolute value makes the sign of the configured angle irrelevant here.
        const Vector3 n = Door_Normal(d);
        const double vDot = (ptActivator->vX - d->tBasePosition.vX) * n.vX +
                            (ptActivator->vY - d->tBasePosition.vY) * n.vY +
                            (ptActivator->vZ - d->tBasePosition.vZ) * n.vZ;
        d->vSwingAngle = vDot < 0.0 ? std::fabs(d->vConfiguredAngle) : -std::fabs(d->vConfiguredAngle);
    } else {
        d->vSwingAngle = d->vConfiguredAngle;
    }
}

// Setting isPicked makes the run handler clear isLocked on each tick, even where the locked
// expression still says locked.
void Door_ApplyUse(Door* d, const Vector3d* ptActivator) {
    d->isPicked = 1;
    Door_ToggleOpen(d, ptActivator);
}

/*
==============================================================================
TRANSFORM AND PORTALS
==============================================================================
*/
static void Door_UpdateTransform(Door* d) {
    ModelObj* m = M(d);
    // The stop offsets are in metres and 4096 units make a metre: a stop X of 1 at slider 0.5
    // shifts the leaf 2048 units along its own first axis. The offset starts from tBasePosition,
    // which Door_PortalTick may have switched to the portal's plane.
    const Vector3 tLocal{d->vStopX * d->vSlider * 4096.0f, d->vStopY * d->vSlider * 4096.0f, 0.0f};
    Vector3 w;
    ModelObj_MulVector(&w, &d->tOrientationParam, &tLocal);
    const Vector3d tAt{d->tBasePosition.vX + w.vX, d->tBasePosition.vY + w.vY, d->tBasePosition.vZ + w.vZ};
    PlacedModel_Place(&d->tRigid, &tAt, 0);
    if (std::fabs(d->vSwingAngle) > 0.001f) {
        // The swing grows in step with the slider: 90 degrees at slider 0.5 is 45 degrees, about
        // 0.785 radians. The turn is about the third axis and is applied to the closed
        // orientation, not to the last one, so rounding errors do not add up over the ticks.
        const float a = d->vSwingAngle * d->vSlider * 3.14159265f / 180.0f;
        const float c = std::cos(a), s = std::sin(a);
        const Matrix3 tTurn{{c, -s, 0, s, c, 0, 0, 0, 1}, 0};
        ModelObj_MulOrientation(&m->tOrientation, &d->tOrientationParam, &tTurn);
    } else {
        m->tOrientation = d->tOrientationParam;
    }
    m->tOrientation.nCount++;
    // Sent last, when position and orientation are both final, so that attached children follow
    // the finished placement.
    QTask_TriggerOptionalEventOnEachChildNoContext(T(d), ModelObj_GetUpdateAttachmentEvent());
}

// Null when there is no link or when the room has been deleted since, because the reference does
// not keep the room alive. Callers simply skip that side.
static Sector* Door_Portal(Door* d, int i) {
    return d->aptPortalRef[i] ? static_cast<Sector*>(QReference_GetObjectOrNull(d->aptPortalRef[i])) : nullptr;
}

// Sets the state of both sides outright, where Door_CountPortal below enters this door's change
// into a count that other doors in the same portal share. Linking, removal and a full open through
// Door_OpenClose use this one; state changes while running and loading a save use the other.
static void Door_SetPortalBytes(Door* d, int32 isOpen) {
    for (int i = 0; i < 2; i++)
        if (Sector* s = Door_Portal(d, i)) SectorObject_SetPortalOpen(isOpen, s, d->anPortalIndex[i]);
}
static void Door_CountPortal(Door* d, int32 isOpen) {
    for (int i = 0; i < 2; i++)
        if (Sector* s = Door_Portal(d, i)) SectorObject_CountPortalOpen(isOpen, s, d->anPortalIndex[i]);
}

static void Door_DropPortals(Door* d) {
    // Frees the references but keeps the indices. Door_IsLinked can therefore still say yes
    // afterwards, while Door_Portal returns null and portal writes do nothing. Door_LinkPortal
    // resets the indices itself.
    for (QTaskRef*& p : d->aptPortalRef)
        if (p) QReference_DeleteAndClear(&p, &QTask_tQTaskRefMemPool);
}

// Finds the portal the leaf stands in: two traces across it, one from each side, each meeting the
// portal polygon of a different room. A door is linked only when both found the same portal id's
// two owners.
static void Door_LinkPortal(Door* d) {
    // A door being linked again first opens its old portal, which would otherwise stay shut with
    // no door left to open it.
    if (Door_IsLinked(d)) Door_SetPortalBytes(d, 1);
    Door_DropPortals(d);
    d->anPortalIndex[0] = d->anPortalIndex[1] = DOOR_NO_PORTAL;
    d->isDrawnInPortal = 0;
    ModelObj* m = M(d);
    if (!d->isLinkToPortal || !m->ptModel || !m->ptWorld || RigidDynCubeObj_CallRenderMethod(&d->tRigid)) return;
    const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel);
    const Vector3 c = H ? Vector3{H->tFile.tSphereCentre[0], H->tFile.tSphereCentre[1], H->tFile.tSphereCentre[2]}
                        : Vector3{0, 0, 0};
    // The probes lie along the second local axis, the leaf's normal, about the centre of the
    // model's bounding sphere. They are turned by the closed orientation, so a door loaded half
    // open is still probed across its shut position.
    Vector3 aLocal[2] = {{c.vX, c.vY - DOOR_PORTAL_PROBE, c.vZ}, {c.vX, c.vY + DOOR_PORTAL_PROBE, c.vZ}};
    Vector3d at[2];
    for (int i = 0; i < 2; i++) {
        Vector3 w;
        ModelObj_MulVector(&w, &d->tOrientationParam, &aLocal[i]);
        at[i] = Vector3d{d->tBasePosition.vX + w.vX, d->tBasePosition.vY + w.vY, d->tBasePosition.vZ + w.vZ};
    }
    SectorPortalHit atHit[2];
    if (!Sector_TracePortal(m->ptWorld, &at[0], &at[1], nullptr, &atHit[0])) return;
    // The second trace runs the other way and is given the room of the first hit, so that it finds
    // the neighbour's polygon of the same opening. A miss or a different portal id returns before
    // a reference is made, and the door stays unlinked.
    if (!Sector_TracePortal(m->ptWorld, &at[1], &at[0], atHit[0].ptSector, &atHit[1])) return;
    if (atHit[0].nPortalId != atHit[1].nPortalId) return;
    for (int i = 0; i < 2; i++) {
        QTask* ptRoom = &atHit[i].ptSector->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
        d->aptPortalRef[i] = QTaskRef_New(ptRoom, __FILE__, __LINE__);
        d->anPortalIndex[i] = (uint16)atHit[i].nPortalId;
    }
    // Records the state that the bytes are about to show. Door_PortalTick compares against it, so
    // the first tick after linking does not count the same state again.
    d->ePortalState = Door_GetState(d);
    Door_SetPortalBytes(d, d->ePortalState != DOOR_STATE_CLOSED);
    Vector3 w;
    ModelObj_MulVector(&w, &d->tOrientationParam, &c);
    // The base moved by the scaled step from the leaf's centre to the middle of the two crossings.
    const double s = d->vDeltaScale;
    const Vector3d &a = atHit[0].tHitPoint, &b = atHit[1].tHitPoint, &o = d->tBasePosition;
    // With a scale of 1 the leaf's centre lands exactly on the middle of the crossings. For
    // example, a base at 1000 with the centre 200 further on and crossings at 1190 and 1200 gives
    // 1000 + (1195 - 1200) = 995, which puts the centre at 1195. A scale of 0 leaves the base
    // where it was.
    d->tPortalPosition = Vector3d{o.vX + s * ((a.vX + b.vX) * 0.5 - (o.vX + w.vX)),
                                  o.vY + s * ((a.vY + b.vY) * 0.5 - (o.vY + w.vY)),
                                  o.vZ + s * ((a.vZ + b.vZ) * 0.5 - (o.vZ + w.vZ))};
}

// Squared distance is enough, as the results are compared with one another and the square root can
// be spared.
static double Door_Distance2(const Vector3d* a, const Vector3d* b) {
    const double x = a->vX - b->vX, y = a->vY - b->vY, z = a->vZ - b->vZ;
    return x * x + y * y + z * z;
}

// A closed door seen from the far side of its portal is drawn in the portal's plane.
static void Door_PortalTick(Door* d) {
    const int32 eState = Door_GetState(d);
    const Vector3d* ptViewer = Game_ptGame ? &Game_ptGame->tCamera.tPosition : nullptr;
    if (ptViewer) {
        // The comparison of distances picks the side: the shut leaf goes to whichever of the two
        // positions is farther from the door's start when the camera is nearer to the portal
        // position. Once the door leaves the closed state the result is 0, so the leaf returns to
        // its start position before it is seen to move.
        const int isInPortal = eState == DOOR_STATE_CLOSED && Door_Distance2(ptViewer, &d->tPortalPosition) <
                                                                  Door_Distance2(ptViewer, &d->tStartPosition);
        // The transform is rebuilt just when the choice changes, not on each tick.
        if (isInPortal != d->isDrawnInPortal) {
            d->isDrawnInPortal = isInPortal;
            d->tBasePosition = isInPortal ? d->tPortalPosition : d->tStartPosition;
            Door_UpdateTransform(d);
        }
    }
    if (eState == d->ePortalState) return;
    // Open and closing leave the count alone. A full cycle of closed, opening, open, closing and
    // closed thus counts once up and once down, and another door in the same portal keeps its own
    // share.
    if (eState == DOOR_STATE_OPENING) Door_CountPortal(d, 1);
    if (eState == DOOR_STATE_CLOSED) Door_CountPortal(d, 0);
    d->ePortalState = eState;
}

/*
==============================================================================
RUN
==============================================================================
*/
static void Door_DeleteMoveSound(Door* d) {
    if (d->ptMoveSoundRef) QTaskRef_DeleteTask(&d->ptMoveSoundRef);
}

static void Door_Sound(Door* d, int32 eSound) {
    PlacedModel_StartSound(d->azSounds[eSound], DOOR_NAME_SIZE, T(d), &M(d)->tDynCubeObj.tQObj.tPosition);
}

static void Door_RunHandler(QTask* ptQTask) {
    Door* d = D(ptQTask);
    ModelObj* m = M(d);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    const int isWasClosed = d->isClosed;
    // Last tick's flags are saved before anything changes; the comparisons further down use them
    // to play the open and close sounds once, on arrival.
    d->isLastOpen = d->isOpen;
    d->isLastClosed = d->isClosed;
    d->tLastPosition = m->tDynCubeObj.tQObj.tPosition;
    d->tLastOrientation = m->tOrientation;
    // Evaluated while the door is shut. The change flag is raised only if the wish really flips,
    // so an expression that stays true does not restart the begin sound on each tick.
    if (isWasClosed && LevelExpression_IsSet(&d->tOpenExpression) &&
        Q_TruncToInt(LevelExpression_Evaluate(&d->tOpenExpression, ptQTask)) != 0) {
        if (!d->isOpenDoor) d->isOpenDoorChanged = 1;
        d->isOpenDoor = 1;
    }
    if (d->isOpen) {
        // Counted before the close expression is evaluated, so that the expression sees the
        // current tick. Since scripts read this as nDoorOpenTicks, a test for more than 90 would
        // shut the door after about three seconds at 30 ticks per second.
        d->nOpenTicks++;
        if (LevelExpression_IsSet(&d->tCloseExpression) &&
            Q_TruncToInt(LevelExpression_Evaluate(&d->tCloseExpression, ptQTask)) != 0) {
            if (d->isOpenDoor) d->isOpenDoorChanged = 1;
            d->isOpenDoor = 0;
        }
    } else {
        d->nOpenTicks = 0;
    }
    if (LevelExpression_IsSet(&d->tLockedExpression))
        d->isLocked = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&d->tLockedExpression, ptQTask));
    // Must follow the locked expression, since a picked lock overrides it. Without an expression
    // isLocked keeps the value it got from a save or the network.
    if (d->isPicked) d->isLocked = 0;
    if (d->nStopCounter > 0) {
        // Aiming at the current position freezes the leaf. isOpenDoor is untouched, so once the
        // counter reaches 0 the door carries on in the direction it was going.
        d->vTarget = d->vSlider;
        d->nStopCounter--;
    } else {
        d->vTarget = d->isOpenDoor ? 1.0f : 0.0f;
    }
    int isMoved = 0;
    if (d->vSlider != d->vTarget) {
        // The last step lands on the target: the sum of the steps may fall a rounding short of it.
        const float vStep = 1.0f / (d->vOpenTime * 30.0f);
        // An open time of 0.5 seconds gives a step of 1 / (0.5 * 30), about 0.067, so a full swing
        // takes 15 ticks. The exact assignment matters because the flags below test the slider and
        // the target for equality.
        if (std::fabs(d->vTarget - d->vSlider) <= vStep * 1.0001f)
            d->vSlider = d->vTarget;
        else
            d->vSlider += d->vSlider < d->vTarget ? vStep : -vStep;
        Door_UpdateTransform(d);
        isMoved = 1;
    }
    if (d->vSlider == d->vTarget) {
        // Both flags are 0 while the leaf travels. At rest, shut means exactly 0 and anything else
        // counts as open, including a leaf held halfway by a human.
        d->isClosed = d->vTarget == 0.0f;
        d->isOpen = d->vTarget != 0.0f;
    } else {
        d->isClosed = d->isOpen = 0;
    }
    // Without a model, a tick that moved the leaf ends here, so no sound and no portal change come
    // from it. A pending isOpenDoorChanged stays set for a later tick.
    if (isMoved && !m->ptModel) return;
    if (d->isOpenDoorChanged) {
        Door_Sound(d, d->isOpenDoor ? DOOR_SOUND_BEGIN_OPEN : DOOR_SOUND_BEGIN_CLOSE);
        d->isOpenDoorChanged = 0;
    }
    if (d->isClosed && !d->isLastClosed) Door_Sound(d, DOOR_SOUND_CLOSE);
    if (d->isOpen && !d->isLastOpen) Door_Sound(d, DOOR_SOUND_OPEN);
    if (!d->isClosed && !d->isOpen) {
        // The move sound is a task that can end by itself while the leaf still travels. The
        // reference then reads as null, so it is released and the sound started again, which keeps
        // it going until the door comes to rest. If no sound could be started, the next moving
        // tick tries again.
        if (!d->ptMoveSoundRef || !QReference_GetObjectOrNull(d->ptMoveSoundRef)) {
            Door_DeleteMoveSound(d);
            QTask* ptSound = PlacedModel_StartSound(d->azSounds[DOOR_SOUND_MOVE], DOOR_NAME_SIZE, ptQTask,
                                                    &m->tDynCubeObj.tQObj.tPosition);
            if (ptSound) d->ptMoveSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
        }
    } else {
        Door_DeleteMoveSound(d);
    }
    if (m->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(m->ptMagicObjContainer, QTASK_EVENT_RUN);
    // Comes last, because it needs the flags and the slider of this tick.
    if (Door_IsLinked(d)) Door_PortalTick(d);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Door_CreateHandler(QTask* ptQTask, void* pxContext) {
    Door* d = D(ptQTask);
    QTask_CallBaseHandler(ptQTask, door.eType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(&d->tRigid, pxContext);
    // Paired with LevelObject_LeaveLists in the delete handler.
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    const Vector3d tZero{0, 0, 0};
    d->tStartPosition = d->tBasePosition = d->tPortalPosition = d->tLastPosition = tZero;
    d->vStopX = d->vStopY = 0.0f;
    d->tOrientationParam = d->tLastOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    d->vSlider = d->vTarget = 0.0f;
    d->isOpenBothWays = d->isPickable = 0;
    d->vSwingAngle = d->vConfiguredAngle = 90.0f;
    d->vOpenTime = 0.5f;
    memset(d->zModel, 0, sizeof(d->zModel));
    memset(d->azSounds, 0, sizeof(d->azSounds));
    memset(d->zActivateSound, 0, sizeof(d->zActivateSound));
    strncpy(d->zActivateSound, "tba_picklock", sizeof(d->zActivateSound) - 1);
    d->vIdealAngle = d->vRealAngle = d->vDistance = 0.0f;
    d->tOpenExpression = d->tCloseExpression = d->tLockedExpression = LevelExpression{};
    d->vPickTime = 4.0f;
    d->nOpenTicks = 0;
    d->ptMoveSoundRef = nullptr;
    d->nStopCounter = 0;
    // Holds back portal linking while the level loads: the internal data update skips it until
    // Door_AfterLoadHandler has run, since the rooms to be traced may not exist earlier.
    d->isNotYetLinked = 1;
    d->isLinkToPortal = 1;
    d->isLocked = d->isOpen = d->isLastOpen = d->isPicked = 0;
    d->isClosed = d->isLastClosed = 1;
    d->isStopOnCollision = 1;
    d->isOpenDoorChanged = d->isOpenDoor = d->isSymbolsRegistered = 0;
    d->ePortalState = DOOR_STATE_CLOSED;
    d->isDrawnInPortal = 0;
    d->aptPortalRef[0] = d->aptPortalRef[1] = nullptr;
    d->anPortalIndex[0] = d->anPortalIndex[1] = DOOR_NO_PORTAL;
    d->vDeltaScale = 1.0f;
    d->nItemId = -1;
    PlacedModel_Place(&d->tRigid, &tZero, 0);
    ModelObj_Reattach(M(d));
    const DoorNetSlots* ptNet = DoorNet_GetSlots();
    // Single player has no game item and nItemId stays -1, which the delete handler checks before
    // freeing. In multiplayer, a failed allocation is fatal.
    if (ptNet->pfIsMultiplayer && ptNet->pfIsMultiplayer() && ptNet->pfAllocGameItem) {
        d->nItemId = ptNet->pfAllocGameItem(ptQTask, LEVELOBJECT_ACTIVATE_DOOR, DOORNET_ITEM_SIZE);
        if (d->nItemId < 0) Error_FatalExit("Too many game items!");
    }
}

static void Door_DeleteHandler(QTask* ptQTask) {
    Door* d = D(ptQTask);
    Door_DeleteMoveSound(d);
    // Done before the door is taken out of the world, so portal writes during the removal find no
    // room and do nothing.
    Door_DropPortals(d);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    RigidDynCubeObj_SelectModel(&d->tRigid, nullptr);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&d->tOpenExpression);
    LevelExpression_Free(&d->tCloseExpression);
    LevelExpression_Free(&d->tLockedExpression);
    PlacedModel_Remove(&d->tRigid, 0);
    if (d->nItemId >= 0 && DoorNet_GetSlots()->pfFreeGameItem) DoorNet_GetSlots()->pfFreeGameItem(d->nItemId);
    d->nItemId = -1;
    QTask_CallBaseHandlerNoContext(ptQTask, door.eType, QTASK_EVENT_DELETE);
}

static void Door_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Door* d = D(ptQTask);
    // Drops a shift into the portal's plane. The following link or tick decides about it afresh
    // from the new start position.
    d->tBasePosition = d->tStartPosition;
    LODVirModel* ptModel = PlacedModel_Find(d->zModel, DOOR_NAME_SIZE);
    if (ptModel != M(d)->ptModel) RigidDynCubeObj_SelectModel(&d->tRigid, ptModel);
    LevelExpression_Compile(&d->tOpenExpression, ptQTask);
    LevelExpression_Compile(&d->tCloseExpression, ptQTask);
    LevelExpression_Compile(&d->tLockedExpression, ptQTask);
    // The door starts over as shut with no wish to open, whatever the slider parameter says. A
    // slider of 0.5 is still shown by the transform below, and the run handler then moves the leaf
    // towards its target from there.
    d->isClosed = d->isLastClosed = 1;
    d->isOpen = d->isOpenDoor = d->isLastOpen = 0;
    d->vDistance = std::sqrt(d->vStopX * d->vStopX + d->vStopY * d->vStopY);
    Door_DeleteMoveSound(d);
    d->tLastPosition = M(d)->tDynCubeObj.tQObj.tPosition;
    d->tLastOrientation = M(d)->tOrientation;
    ModelObj_Reattach(M(d));
    Door_UpdateTransform(d);
    // The "Max angle" parameter is read into vSwingAngle, which later changes sign with the side
    // of the activator. This copy preserves the configured value for those choices.
    d->vConfiguredAngle = d->vSwingAngle;
    if (!d->isNotYetLinked) Door_LinkPortal(d);
}

static void Door_AfterLoadHandler(QTask* ptQTask) {
    Door* d = D(ptQTask);
    // Linking waits for this event because its traces need the rooms in place. Clearing the flag
    // afterwards lets later parameter changes link the door again at once.
    Door_LinkPortal(d);
    d->isNotYetLinked = 0;
}

static void Door_UpdateAttachmentHandler(QTask* ptQTask) {
    Door* d = D(ptQTask);
    ModelObj_Update(M(d));
    if (!M(d)->tAttachment.pvParentPosition) return;
    // A door carried by a parent takes the placement it has just been given as its new shut pose.
    // Slider and swing are then applied on top of it, so the door can open while its parent moves.
    d->tOrientationParam = M(d)->tOrientation;
    d->tBasePosition = d->tStartPosition = M(d)->tDynCubeObj.tQObj.tPosition;
    Door_UpdateTransform(d);
}

static void Door_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    Door* d = D(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    // An unlocked door is offered in whatever state it is; a locked one must be shut and pickable.
    if ((d->isLocked && !Door_IsUsable(d)) || !PlacedModel_IsNear(&d->tRigid, q)) return;
    const Vector3d P = Door_GetActivationPoint(d);
    const Matrix3* o = &M(d)->tOrientation;
    const Vector3 ax = PlacedModel_Axis(o, 0), az = PlacedModel_Axis(o, 2);
    const double dx = q->tPosition.vX - P.vX, dy = q->tPosition.vY - P.vY, dz = q->tPosition.vZ - P.vZ;
    // Offsets are measured along the leaf's current first and third axes, so the box turns with an
    // open door. A searcher 0.4 m (1638.4 units) in front is inside the limit of 1843.2, one at
    // 0.5 m (2048) is not.
    const double a = dx * ax.vX + dy * ax.vY + dz * ax.vZ;
    const double b = dx * az.vX + dy * az.vY + dz * az.vZ;
    if (!(a > DOOR_REACH_BEHIND && a < DOOR_REACH_FRONT && b > -DOOR_REACH_HEIGHT && b < DOOR_REACH_HEIGHT)) return;
    Math_VectorOp(&P, q, ptQTask);
    // The second point is the searcher's position projected onto the leaf's plane: the part along
    // the second axis is dropped. It lets someone beside the leaf be judged by the nearest spot on
    // that plane, not just by model point 0.
    const Vector3d tOnPlane{P.vX + a * ax.vX + b * az.vX, P.vY + a * ax.vY + b * az.vY, P.vZ + a * ax.vZ + b * az.vZ};
    Math_VectorOp(&tOnPlane, q, ptQTask);
}

static void Door_GetActivateHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = LEVELOBJECT_ACTIVATE_DOOR;
}

static void Door_FindActivateHandler(QTask* ptQTask, void* pxContext) {
    LevelObject_OfferNearest(static_cast<LevelObjectNearestQuery*>(pxContext),
                             &M(D(ptQTask))->tDynCubeObj.tQObj.tPosition, ptQTask);
}

// A human's collision probe meeting the leaf stops the door for a while, unless the human stands
// on the side the leaf moves away from. The door's own portal probes are never met.
static void Door_TraceLinesHandler(QTask* ptQTask, void* pxContext) {
    Door* d = D(ptQTask);
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (q->eFilterEvent == door.eAttachToPortal) return;
    // The base handler must run first, as the loop below reads the hits it leaves in the results.
    QTask_CallBaseHandler(ptQTask, door.eType, QTASK_EVENT_TRACELINES, pxContext);
    const int isSwinging = d->vSwingAngle != 0.0f;
    // A swinging leaf can be stopped both ways, a sliding one just while it closes.
    if (!d->isStopOnCollision || !(isSwinging || !d->isOpenDoor)) return;
    // The event test also guards the cast below: the context is read as a WorldFilterRecord for
    // this filter event and no other.
    if (q->eFilterEvent != ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE) || !q->pxFilterContext) return;
    QTask* ptAsking = static_cast<WorldFilterRecord*>(q->pxFilterContext)->ptAsking;
    const uint16 eHuman = Game_GetSlots()->pfGetHumanType ? Game_GetSlots()->pfGetHumanType() : QTASK_TYPE_UNDEFINED;
    if (!ptAsking || eHuman == QTASK_TYPE_UNDEFINED) return;
    if (!QTask_IsQTaskTypeDerived(QTask_GetType(ptAsking), eHuman)) return;
    const Vector3 n = PlacedModel_Axis(&M(d)->tOrientation, 1);
    const Vector3d& p = M(d)->tDynCubeObj.tQObj.tPosition;
    for (int32 i = 0; i < q->nSegments; i++) {
        const TraceResult& r = q->patResults[i];
        if (r.ptHitTask != ptQTask) continue;
        const double vSide =
            (r.tHitPoint.vX - p.vX) * n.vX + (r.tHitPoint.vY - p.vY) * n.vY + (r.tHitPoint.vZ - p.vZ) * n.vZ;
        // Opening, the leaf leaves the side it swings away from; closing, it leaves the other. A
        // sliding leaf has no such side: any hit while it closes stops it.
        if (isSwinging) {
            // With a swing of +90, a hit at a negative vSide is on the side the leaf leaves while
            // opening, so it is skipped; the same hit while closing stops the door. A negative
            // swing mirrors this.
            const int isAway = d->vSwingAngle > 0.0f ? vSide < 0.0 : vSide > 0.0;
            if (d->isOpenDoor ? isAway : !isAway) continue;
        }
        // A repeated hit sets the counter back to 15, so a human who stays in the way keeps the
        // door held. After the last hit it waits about half a second at 30 ticks per second.
        d->nStopCounter = DOOR_STOP_TICKS;
    }
}

static void Door_OpenCloseHandler(QTask* ptQTask, void* pxContext) {
    Door* d = D(ptQTask);
    const DoorOpenClose* c = static_cast<const DoorOpenClose*>(pxContext);
    d->vSlider = d->vTarget = c->isOpen ? 1.0f : 0.0f;
    // Just the open case writes the portal here; after a jump to shut, the change is left to
    // Door_PortalTick.
    if (c->isOpen && Door_IsLinked(d)) Door_SetPortalBytes(d, 1);
    if (d->isOpenBothWays)
        d->vSwingAngle = c->isSide ? std::fabs(d->vConfiguredAngle) : -std::fabs(d->vConfiguredAngle);
    Door_UpdateTransform(d);
}

static void Door_RemoveHandler(QTask* ptQTask, void* pxContext) {
    Door* d = D(ptQTask);
    if (Door_IsLinked(d)) {
        // With the leaf gone nothing blocks the view, so the portal is opened. Recording "open"
        // makes a shut door that returns to the world register as a change to closed on its next
        // portal tick.
        Door_SetPortalBytes(d, 1);
        d->ePortalState = DOOR_STATE_OPEN;
    }
    QTask_CallBaseHandler(ptQTask, door.eType, DynCubeObj_GetRemoveEvent(), pxContext);
}

// Low byte first, whatever the machine's own order: 0x1234 is stored as 0x34, 0x12.
static void Door_PutWord(uint8* p, uint16 n) {
    p[0] = (uint8)(n & 0xFF);
    p[1] = (uint8)(n >> 8);
}

static void Door_GetItemDataHandler(QTask* ptQTask, void* pxContext) {
    Door* d = D(ptQTask);
    const DoorNetItemBytes* b = static_cast<const DoorNetItemBytes*>(pxContext);
    if (!b || !b->pData || b->nSize < DOORNET_ITEM_SIZE) return;
    uint8* p = b->pData;
    // Layout: bytes 0 and 1 hold the item id, 2 and 3 the activation kind, 4 and 5 the task type,
    // 6 the lock and 7 the open flag. Door_UpdateHandler reads back bytes 6 and 7, so the two must
    // change together.
    Door_PutWord(p, (uint16)d->nItemId);
    Door_PutWord(p + 2, LEVELOBJECT_ACTIVATE_DOOR);
    Door_PutWord(p + 4, door.eType);
    p[6] = d->isLocked;
    p[7] = d->isOpen;
}

static void Door_UpdateHandler(QTask* ptQTask, void* pxContext) {
    Door* d = D(ptQTask);
    const DoorNetItemBytes* b = static_cast<const DoorNetItemBytes*>(pxContext);
    if (!b || !b->pData || b->nSize < DOORNET_ITEM_SIZE) return;
    const uint8* p = b->pData;
    d->isLocked = p[6];
    // The lock is taken over even in mid-swing, but a moving leaf ignores the open byte, since
    // neither rest flag would be meaningful to compare.
    if (d->vSlider > 0.0f && d->vSlider < 1.0f) return;
    // Flips the wish just when the resting door disagrees with the message, so a repeated message
    // has no effect on a door already in that state. The run handler then moves the leaf with its
    // usual sounds instead of letting it jump.
    if ((p[7] && d->isClosed) || (!p[7] && d->isOpen)) {
        d->isOpenDoor = !d->isOpenDoor;
        d->isOpenDoorChanged = 1;
    }
}

static void Door_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = door.ptSaveList; }

static void Door_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    Door* d = D(ptQTask);
    Door_DeleteMoveSound(d);
    // The base handler takes the door out of the world and back in, and going out opens the
    // portal (byte 1): the bytes are kept across it, so that the correction below counts from
    // what the portal held, and one door loaded open raises a shut portal to 1, not to 2.
    uint8 abBefore[2] = {1, 1};
    for (int i = 0; i < 2; i++)
        if (Sector* s = Door_Portal(d, i)) abBefore[i] = s->abPortalOpen[d->anPortalIndex[i] % SECTOR_PORTALS];
    QTask_CallBaseHandler(ptQTask, door.eType, Serialize_GetDeSerializeEvent(), pxReader);
    for (int i = 0; i < 2; i++)
        if (Sector* s = Door_Portal(d, i)) s->abPortalOpen[d->anPortalIndex[i] % SECTOR_PORTALS] = abBefore[i];
    // The slider and flags now hold the loaded values, so the door's own state is counted on top
    // of the restored bytes. Storing that state stops the next portal tick from counting it again.
    if (Door_IsLinked(d)) {
        Door_CountPortal(d, Door_GetState(d) != DOOR_STATE_CLOSED);
        d->ePortalState = Door_GetState(d);
    }
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Door_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position start", ObjectPos, Door, tStartPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Position stop X", Real32, Door, vStopX, PARAM_FLAGS_ALL, -10, 10),
        PARAM_FIELD_RANGE("Position stop Y", Real32, Door, vStopY, PARAM_FLAGS_ALL, -10, 10),
        PARAM_FIELD_RANGE("Position slider", Real32, Door, vSlider, PARAM_FLAGS_ALL, 0, 1),
        PARAM_FIELD("Orientation", Real32x9, Door, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Door, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Max angle", Real32, Door, vSwingAngle, PARAM_FLAGS_ALL, -360, 360),
        PARAM_FIELD_RANGE("Open time", Real32, Door, vOpenTime, PARAM_FLAGS_ALL, 0.05, 100),
        PARAM_FIELD("Pickable", Bool8, Door, isPickable, PARAM_FLAGS_ALL),
        PARAM_FIELD("Open Both Ways", Bool8, Door, isOpenBothWays, PARAM_FLAGS_ALL),
        PARAM_FIELD("Pick lock time (s)", Real32, Door, vPickTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Locked expression", VarString, Door, tLockedExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Open door expression", VarString, Door, tOpenExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Close door expression", VarString, Door, tCloseExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("StopOnCollision", Bool8, Door, isStopOnCollision, PARAM_FLAGS_ALL),
        PARAM_FIELD("Link up to a portal", Bool8, Door, isLinkToPortal, PARAM_FLAGS_ALL),
        PARAM_FIELD("Delta scale factor", Real32, Door, vDeltaScale, PARAM_FLAGS_ALL),
        PARAM_FIELD("Open sound", String16, Door, azSounds[DOOR_SOUND_OPEN], PARAM_FLAGS_ALL),
        PARAM_FIELD("Close sound", String16, Door, azSounds[DOOR_SOUND_CLOSE], PARAM_FLAGS_ALL),
        PARAM_FIELD("Move sound", String16, Door, azSounds[DOOR_SOUND_MOVE], PARAM_FLAGS_ALL),
        PARAM_FIELD("Begin open sound", String16, Door, azSounds[DOOR_SOUND_BEGIN_OPEN], PARAM_FLAGS_ALL),
        PARAM_FIELD("Begin close sound", String16, Door, azSounds[DOOR_SOUND_BEGIN_CLOSE], PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate Sound", String32, Door, zActivateSound, PARAM_FLAGS_ALL),
    };
    // Built when the function runs, because the event ids are run-time values; the modules that
    // own them, and the base type, have to be registered before the door.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Door_CreateHandler},
        {QTASK_EVENT_RUN, Door_RunHandler},
        {QTASK_EVENT_DELETE, Door_DeleteHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Door_UpdateAttachmentHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Door_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), Door_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), Door_GetActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Door_AfterLoadHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &D(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(door_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &D(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(door_atSymbols));
         })},
        {LevelObject_GetFindActivateEvent(), Door_FindActivateHandler},
        {QTASK_EVENT_TRACELINES, Door_TraceLinesHandler},
        {DynCubeObj_GetRemoveEvent(), Door_RemoveHandler},
        {DoorNet_GetItemDataEvent(), Door_GetItemDataHandler},
        {DoorNet_GetUpdateEvent(), Door_UpdateHandler},
        {Serialize_GetSerializeParameterListEvent(), Door_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), Door_DeSerializeHandler},
        // The lock pick's picture while locked, the door's otherwise.
        {LevelObject_GetDrawActionItemEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             LevelObject_DrawActionItem(D(p)->isLocked ? DOOR_ITEM_PICKLOCK : DOOR_ITEM_DOOR, px);
         })},
    };
    // Door_AttachToPortal has no handler. It serves as a filter id, by which
    // Door_TraceLinesHandler recognises a portal probe and lets it pass through the leaf.
    const TaskTypeEvent atEvents[] = {
        {&door.eOpenClose, "Door_OpenClose", 1, Door_OpenCloseHandler},
        {&door.eAttachToPortal, "Door_AttachToPortal", 1},
    };
    TaskTypeDesc tDesc = {"Door", (int32)sizeof(Door), RigidDynCubeObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &door.ptList};
    tDesc.atEvents = atEvents;
    tDesc.nEvents = (int32)Q_ARRAYSIZE(atEvents);
    door.eType = TaskTypeDesc_Register(&tDesc);
    // Holds running state under its own names: vRealPos is the slider and vIdealPos the target.
    // Together with isOpenDoor they let a door saved in mid-swing carry on after loading.
    static const ParamField atSave[] = {
        PARAM_FIELD("vOriginalStopX", Real32, Door, vStopX, PARAM_FLAGS_ALL),
        PARAM_FIELD("vOriginalStopY", Real32, Door, vStopY, PARAM_FLAGS_ALL),
        PARAM_FIELD("OriginalOrientation", Real32x9, Door, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("vRealPos", Real32, Door, vSlider, PARAM_FLAGS_ALL),
        PARAM_FIELD("vIdealAngle", Real32, Door, vIdealAngle, PARAM_FLAGS_ALL),
        PARAM_FIELD("vRealAngle", Real32, Door, vRealAngle, PARAM_FLAGS_ALL),
        PARAM_FIELD("vIdealPos", Real32, Door, vTarget, PARAM_FLAGS_ALL),
        PARAM_FIELD("vDistance", Real32, Door, vDistance, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLocked", Bool8, Door, isLocked, PARAM_FLAGS_ALL),
        PARAM_FIELD("isOpen", Bool8, Door, isOpen, PARAM_FLAGS_ALL),
        PARAM_FIELD("isClosed", Bool8, Door, isClosed, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLastOpen", Bool8, Door, isLastOpen, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLastClosed", Bool8, Door, isLastClosed, PARAM_FLAGS_ALL),
        PARAM_FIELD("isPicked", Bool8, Door, isPicked, PARAM_FLAGS_ALL),
        PARAM_FIELD("isStopOnCollision", Bool8, Door, isStopOnCollision, PARAM_FLAGS_ALL),
        PARAM_FIELD("isOpenDoorChanged", Bool8, Door, isOpenDoorChanged, PARAM_FLAGS_ALL),
        PARAM_FIELD("isOpenDoor", Bool8, Door, isOpenDoor, PARAM_FLAGS_ALL),
        PARAM_FIELD("vActivateTime", Real32, Door, vPickTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("nOpenTicks", Int32, Door, nOpenTicks, PARAM_FLAGS_ALL),
        PARAM_FIELD("tLastOrientation", Real32x9, Door, tLastOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("tLastPosition", Real64x3, Door, tLastPosition, PARAM_FLAGS_ALL),
    };
    door.ptSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atSave));
}

void Door_UnregisterTaskType(void) {
    ParamList_Free(door.ptSaveList);
    door.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&door.eType);
    // Back to the values from before registration, so no stale event id remains.
    door.eOpenClose = door.eAttachToPortal = QTASK_MAX_EVENTS;
}
