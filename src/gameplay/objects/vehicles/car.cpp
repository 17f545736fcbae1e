// The Car task type: parameters, life cycle, the per-tick work (proximity notice, engine sound,
// door, mounted gun's eye, parts, destruction), the animation channels and the save game.
#include "gameplay/objects/vehicles/car.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "app/datascript.h"
#include "base/bytes.h"
#include "base/mem.h"
#include "game/gameservices.h"
#include "gameplay/ai/guns/aistationarygun.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/physicsobjects.h"
#include "game/data/weapontype.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "render/mtp.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/anim/animtask.h"
#include "world/editrigidobj.h"
#include "world/interiorpos.h"
#include "world/magicobj.h"
#include "world/worldquery.h"
#include "world/physics/physicsobjtype.h"
#include "world/world.h"

// Car_RegisterTaskType fills these and Car_UnregisterTaskType clears them; the handlers use eType
// to reach the base type's handler. QTASK_MAX_EVENTS marks "no event yet". isOwnGunParams records
// whether this code created the gun parameter event, since only then may it delete it again.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eGunParams = QTASK_MAX_EVENTS;
    uint8 isOwnGunParams = 0;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} car;

uint16 Car_GetTaskType(void) { return car.eType; }
uint16 Car_GetStationaryGunParamsEvent(void) { return car.eGunParams; }

// The casts in C and Car_Notify work only while the QTask stays at the very start of Car, through
// every nested base struct that T walks down.
static Car* C(QTask* p) { return reinterpret_cast<Car*>(p); }
static QTask* T(Car* c) { return &c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Car* c) { return &c->tVehicle.tPhysics.tRigid.tModelObj; }
static Vector3d& Pos(Car* c) { return c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
static float Radius(Car* c) { return RigidDynCubeObj_GetRadius(&c->tVehicle.tPhysics.tRigid); }
static QTask* Container(Car* c) { return M(c)->ptMagicObjContainer; }

static const LevelObjectSymbol car_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Car, isExploded),
};

/*
==============================================================================
HELPERS
==============================================================================
*/

static void Car_DeleteEngineSound(Car* c) {
    if (c->ptEngineSoundRef) QTaskRef_DeleteTask(&c->ptEngineSoundRef);
}

static void Car_ReleaseWreck(Car* c) { QReference_DeleteAndClear(&c->ptWreckRef, &QTask_tQTaskRefMemPool); }

// Empties the list before setting the detector up again, so nothing seen earlier survives.
// Car_CreateHandler can't use this on fresh memory: it zeroes the list with memset instead and
// then makes the same InitDetector call.
static void Car_InitDetection(Car* c) {
    AIDetection_ClearList(&c->tDetection);
    AIDetection_InitDetector(&c->tDetection, 1, 4, AIDetection_GetHumanBit(), 4, 8);
}

// Turns the level's degrees and metres into radians and world units: the default 90 degrees
// becomes about 1.571 and the default 50 m becomes 50 * 4096 = 204800. Alpha is the vertical
// angle, gamma the horizontal one.
static void Car_SetViewCone(Car* c) {
    AIDetectionCone* k = &c->tGunEye.atCone[0];
    k->vVertical = c->vViewAlpha * 3.14159265358979 / 180.0;
    k->vHorizontal = c->vViewGamma * 3.14159265358979 / 180.0;
    k->vRange = c->vViewLength * 4096.0;
    c->tGunEye.isSecondCone = 0;
}

// Tells the parts in the container where the car is now. The record points at the car's live
// position and orientation and itself lies on the stack, so a child must not keep its address.
static void Car_SendUpdateMagicObj(Car* c) {
    QTask* ptContainer = Container(c);
    if (!ptContainer) return;
    MagicObjUpdateInfo tInfo{&Pos(c), &M(c)->tOrientation, T(c)};
    QTask_TriggerOptionalEventOnEachChild(ptContainer, MagicObj_GetUpdateEvent(), &tInfo);
}

// A car registered in a world has to move through World_MoveObject, so that the world's own record
// of it follows; writing the position directly is only right while it is unregistered.
static void Car_MoveTo(Car* c, const Vector3d* ptAt) {
    World* w = M(c)->ptWorld;
    if (w && DynCubeObj_IsRegistered(&M(c)->tDynCubeObj))
        World_MoveObject(w, &M(c)->tDynCubeObj, ptAt, Radius(c));
    else
        Pos(c) = *ptAt;
}

// Puts the destroyed model where the car stands, as a separate object. The old reference goes
// first, so a car whose type names no destroyed model ends with no wreck reference at all.
static void Car_MakeWreck(Car* c) {
    const CarPhysicsType* t = Car_GetPhysicsType(c);
    Car_ReleaseWreck(c);
    if (!t || !t->zDestroyedModel[0]) return;
    // The name in the type may fill its whole field without a closing zero; the extra zeroed byte
    // ends the string in that case. Car_EngineSound and Car_UpdateInternalDataHandler copy their
    // names the same way.
    char zModel[CAR_MODEL_NAME_SIZE + 1] = {};
    memcpy(zModel, t->zDestroyedModel, CAR_MODEL_NAME_SIZE);
    // The wreck hangs under the dynamic level root, not under the car, so it isn't one of the
    // car's children. The car's own parent stands in when there is no such root.
    QTask* ptRoot = Level_GetCurrentDynamic();
    if (!ptRoot) ptRoot = QTask_GetParent(T(c));
    EditRigidObj* w = EditRigidObj_New(ptRoot, zModel, &Pos(c), &M(c)->tOrientation);
    if (w) c->ptWreckRef = QTaskRef_New(reinterpret_cast<QTask*>(w), __FILE__, __LINE__);
}

// Starts the explosions and the countdown that Car_DestructionStep runs down. A type with
// explosion points gets one strong explosion at each point; other cars get a single weaker one at
// their centre, sized by the car's radius.
static void Car_Explode(Car* c) {
    const CarPhysicsType* t = Car_GetPhysicsType(c);
    ExplosionParams p{};
    p.nExplosions = 1;
    p.nFragments = 3;
    p.zFragmentModel = "1009_01_1";
    p.zSound = "explo_03_l";
    p.eAIEvent = 20;  // AIEVENT_EXPLOSION
    p.nAIPriority = 1026;
    p.vAIRange = 307200.0f;
    if (t && t->nExplosionPoints > 0) {
        for (int32 i = 0; i < t->nExplosionPoints; i++) {
            // p keeps only the address of this local, so it has to be set again on each pass,
            // before Explosion_Create is called.
            const Vector3d tAt = Game_GetObjectPointPosition(T(c), (uint32)t->anExplosionPoint[i]);
            p.ptPosition = &tAt;
            // The delay is 0 to 29, so the points go off in a ragged sequence. The countdown of 30
            // below is longer than the largest delay; raise both together.
            p.nDelay = (int32)(Game_Random() % 30u);
            p.vDamage = 3.0f;
            p.vRadius = 24576.0f;
            p.vFalloff = 6144.0f;
            p.vScorchSize = 6144.0f;
            p.nFireballs = 2;
            Explosion_Create(&p);
        }
        c->nExplosionTimer = 30;
        return;
    }
    const float r = Radius(c);
    const Vector3d tAt = Pos(c);
    p.ptPosition = &tAt;
    p.nDelay = 0;
    p.vDamage = 1.0f;
    // With a radius of 8192 this gives an explosion radius of 2048, a falloff of 409.6 and a
    // scorch size of 40.96.
    p.vRadius = r / 4.0f;
    p.vFalloff = r / 20.0f;
    p.vScorchSize = r / 200.0f;
    p.nFireballs = 1;
    Explosion_Create(&p);
    c->nExplosionTimer = 10;
}

// nExplosionTimer is the state: -1 is not yet exploded, above 0 is counting down, 0 is finished.
// With a timer of 10, the explosion starts in one tick, the next nine count 9 to 1, and the tenth
// reaches 0 and swaps the car for its wreck.
static void Car_DestructionStep(Car* c) {
    if (!c->isDestroyed) return;
    if (c->nExplosionTimer == -1) {
        Car_Explode(c);
        return;
    }
    if (c->nExplosionTimer <= 0) return;
    if (--c->nExplosionTimer > 0) return;
    // The wreck copies the car's position and orientation, so it is made while the car is still in
    // place; only then do the sound, the parts and the car's registration go.
    Car_MakeWreck(c);
    Car_DeleteEngineSound(c);
    if (Container(c)) {
        QTask_Delete(Container(c));
        M(c)->ptMagicObjContainer = nullptr;
    }
    // Sent as an event, so it passes through Car_DynCubeObjRemoveHandler and on to the base type.
    // isExploded, set next, keeps the car from registering again and makes later run events return
    // at once.
    QTask_TriggerOptionalQTaskEvent(T(c), DynCubeObj_GetRemoveEvent(), nullptr);
    c->isExploded = 1;
}

/*
==============================================================================
RUN
==============================================================================
*/

static void Car_Notify(Car* c) {
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PROXIMITY);
    if (!ptList) return;
    const Vector3d& p = Pos(c);
    const HumanNotifyRecord tRecord = {reinterpret_cast<Human*>(T(c)), {p.vX, p.vY, p.vZ + 4096.0}, Radius(c)};
    const uint16 eNotify = ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY);
    // A receiver may shorten the list while it is being walked. Going backwards with a second
    // check of the count keeps the index inside it: if the count drops from 5 to 3 during index 4,
    // index 3 is skipped and 2 comes next.
    for (int32 i = ptList->nCount - 1; i >= 0; i--) {
        if (i >= ptList->nCount) continue;
        // Each receiver gets a fresh copy, so what one writes into the record doesn't reach the
        // next.
        HumanNotifyRecord r = tRecord;
        QTask_TriggerOptionalQTaskEvent(ptList->aptQTask[i], eNotify, &r);
    }
}

// Without a "Play sound" expression the engine sounds by default. With one, the value is cut to a
// whole number, so 0.5 counts as 0 and silences it.
static void Car_EngineSound(Car* c) {
    if (LevelExpression_IsSet(&c->tPlaySoundExpression) &&
        Q_TruncToInt(LevelExpression_Evaluate(&c->tPlaySoundExpression, T(c))) == 0) {
        Car_DeleteEngineSound(c);
        return;
    }
    // While the sound task lives there is nothing to do. Once it has ended, the stale reference is
    // dropped and a new sound made, so the engine keeps sounding for as long as it is allowed to.
    if (QReference_GetObjectOrNull(c->ptEngineSoundRef)) return;
    QReference_DeleteAndClear(&c->ptEngineSoundRef, &QTask_tQTaskRefMemPool);
    const CarPhysicsType* t = Car_GetPhysicsType(c);
    if (!t || !t->zEngineSound[0]) return;
    char zName[CAR_SOUND_NAME_SIZE + 1] = {};
    memcpy(zName, t->zEngineSound, CAR_SOUND_NAME_SIZE);
    QTask* ptSound = SoundSys_CreateSound(zName, T(c));
    if (ptSound) c->ptEngineSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
}

// The value is cut to a whole number before it reaches the door: 0.9 shuts it, 1.0 opens it. Only
// the first door among the container's children is driven. Without an expression the door is left
// as it is.
static void Car_Door(Car* c) {
    if (!LevelExpression_IsSet(&c->tOpenDoorExpression) || !Container(c)) return;
    const uint8 bOpen = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&c->tOpenDoorExpression, T(c)));
    QTask* d = QTask_GetFirstChildOfType(Container(c), CarDoor_GetTaskType());
    if (d) reinterpret_cast<CarDoor*>(d)->isOpen = bOpen;
}

// The eye of the first mounted gun among the container's children: its muzzle and its aim; 0 when
// the car carries none (it then looks with its own eye).
static int Car_GunEye(QTask* ptContainer, Vector3d* ptEye, Matrix3* ptOrientation) {
    for (QTask* p = ptContainer ? QTask_GetFirstChild(ptContainer) : nullptr; p; p = QTask_GetNextSibling(p)) {
        if (!AIStationaryGun_From(p)) continue;
        // Both outputs are written only when a gun is found; on a return of 0 they are untouched
        // and the caller must fill them.
        AIStationaryGun_GetMuzzlePosition(ptEye, p);
        AIStationaryGun_GetAimOrientation(ptOrientation, p);
        return 1;
    }
    return 0;
}

// While firing is allowed, the eye is placed anew and detection updated each tick. When the value
// falls to 0 the list is reset once, on the change, so no old targets remain. Without an
// expression isCanFire keeps the 0 it got at setup.
static void Car_Gun(Car* c) {
    if (!LevelExpression_IsSet(&c->tCanFireExpression)) return;
    const uint8 bWas = c->isCanFire;
    c->isCanFire = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&c->tCanFireExpression, T(c)));
    if (c->isCanFire) {
        // The eye has to be set before AIDetection_Update, which looks through it.
        if (!Car_GunEye(Container(c), &c->tGunEye.tEye, &c->tGunEye.tOrientation)) {
            c->tGunEye.tEye = Pos(c);
            c->tGunEye.tOrientation = M(c)->tOrientation;
        }
        c->tGunEye.isSecondCone = 0;
        AIDetection_Update(&c->tDetection, &c->tGunEye, T(c), 1);
    } else if (bWas) {
        Car_InitDetection(c);
    }
}

// The car's tick, at most once for each clock tick however often the event arrives, and not at all
// after the car has exploded. Door and gun are set before the run event reaches the parts, so the
// parts act on this tick's values.
static void Car_RunHandler(QTask* ptQTask) {
    Car* c = C(ptQTask);
    if (c->isExploded || !LiftClock_IsNewTick(&c->nLastTick)) return;
    Car_Notify(c);
    Car_EngineSound(c);
    Car_Door(c);
    Car_Gun(c);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    if (Container(c)) QTask_TriggerOptionalEventOnEachChildNoContext(Container(c), QTASK_EVENT_RUN);
    // isStepped means the animation has already moved the car since the last run, so the update is
    // left out this time. Clearing the flag brings it back on the next run unless another
    // animation step comes first. Car_CreateHandler sets it too, so the first run sends none.
    if (!c->isStepped) Car_SendUpdateMagicObj(c);
    c->isStepped = 0;
    // Comes last because it may delete the container and mark the car exploded, and the steps
    // above still use the parts.
    Car_DestructionStep(c);
}

/*
==============================================================================
ANIMATION CHANNELS
==============================================================================
*/

static void Car_Reset(Car* c) {
    Vector3d tAt = c->tStartPosition;
    Car_MoveTo(c, &tAt);
    M(c)->tOrientation = c->tStartOrientation;
    PhysicsObj_SetPhysicsType(c->tVehicle.tPhysics.ptPhysicsType, &c->tVehicle.tPhysics);
    c->tVehicle.tPhysics.nTraceMask = 0x98000000u;
    Vehicle_ResetControls(&c->tVehicle);
    c->isBrake = 0;
    Car_ApplyHeightOffset(c);
    c->vRealThrust = c->vIdealThrust = c->vOriginalThrust;
    c->isDestroyed = c->isExploded = 0;
    c->vSteering = c->vIdealSteering = 0.0f;
    Car_SendUpdateMagicObj(c);
}

// Channel 0 is the steering, 1 the thrust and 3 the brake. A value of exactly -1 means "not
// given": the thrust then stays as it was and the brake is off. Any other brake value, even 0,
// puts it on.
static void Car_UpdateAnimDataHandler(QTask* ptQTask, void* pxContext) {
    Car* c = C(ptQTask);
    AnimDataUpdate* u = static_cast<AnimDataUpdate*>(pxContext);
    if (!u || !u->avChannel) return;
    float* ch = u->avChannel;
    if (ch[1] != -1.0f) c->vIdealThrust = ch[1];
    c->vIdealSteering = ch[0];
    c->isBrake = ch[3] != -1.0f;
    // Any tick but 0 moves the car: the parts run first, then the physics step. On tick 0 the code
    // below resets the car instead, which overwrites the thrust, steering and brake just taken
    // from the channels.
    if (u->nTick) {
        if (Container(c)) QTask_TriggerOptionalEventOnEachChildNoContext(Container(c), QTASK_EVENT_RUN);
        c->isStepped = 1;
        Car_PhysicsStep(c, M(c)->ptWorld);
        return;
    }
    // Written back into the caller's channel array, so the caller sees thrust as "not given" after
    // the reset.
    ch[1] = -1.0f;
    ch[2] = -2.0f;
    Car_Reset(c);
}

struct CarChannelDescription {
    int32 nIndex;
    const char* zName;
    float vMin, vMax;
};
// The caller puts the channel number in nIndex and gets the whole record back. A null name tells
// it that there is no such channel.
static void Car_GetChannelDescriptionHandler(QTask*, void* pxContext) {
    static const CarChannelDescription at[CAR_CHANNELS] = {
        {0, "dGamma", -360, 360}, {1, "Thrust", 0, 1}, {2, "PilotAnim", 0, 1}, {3, "Break", 0, 1}, {4, "Lights", 0, 1}};
    CarChannelDescription* d = static_cast<CarChannelDescription*>(pxContext);
    if (!d) return;
    // The unsigned cast turns a negative index into a huge one, so this single test covers both
    // ends: -1 becomes 4294967295 and is refused.
    if ((uint32)d->nIndex < CAR_CHANNELS) {
        *d = at[d->nIndex];
    } else {
        d->zName = nullptr;
    }
}

// The save handler writes up to byte 117, so CAR_KEYFRAME_SIZE must be at least 118.
static void Car_GetKeyframeSizeHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = CAR_KEYFRAME_SIZE;
}

static void Car_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    Car* c = C(ptQTask);
    VehicleKeyframeContext* k = static_cast<VehicleKeyframeContext*>(pxContext);
    if (!k || !k->pbBuffer) return;
    Vehicle_StoreState(&c->tVehicle, k);
    // The car's own bytes follow Vehicle_StoreState, so they win over whatever it left there: 112
    // to 115 are zero, 116 is the brake and 117 is zero. The restore handler reads the brake from
    // the same offset; change both together.
    memset(k->pbBuffer + 112, 0, 4);
    k->pbBuffer[116] = c->isBrake;
    k->pbBuffer[117] = 0;
}

static void Car_RestoreKeyframeHandler(QTask* ptQTask, void* pxContext) {
    Car* c = C(ptQTask);
    AnimKeyframeRestore* k = static_cast<AnimKeyframeRestore*>(pxContext);
    if (!k || !k->pxBuffer) return;
    Vehicle_LoadState(k->pxBuffer, &c->tVehicle);
    c->isBrake = k->pxBuffer[116];
    // The position is three doubles at bytes 16, 24 and 32. It goes through Car_MoveTo so that a
    // registered car also moves in the world.
    Vector3d tAt{Bytes_GetF64(k->pxBuffer + 16), Bytes_GetF64(k->pxBuffer + 24), Bytes_GetF64(k->pxBuffer + 32)};
    Car_MoveTo(c, &tAt);
}

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/

static void Car_CreateHandler(QTask* ptQTask, void*) {
    Car* c = C(ptQTask);
    RigidDynCubeObj_InitInstance(&c->tVehicle.tPhysics.tRigid, World_ptCurrentWorld);
    const Vector3d tOrigin{0.0, 0.0, 0.0};
    if (World_ptCurrentWorld)
        World_AddObject(World_ptCurrentWorld, &M(c)->tDynCubeObj, &tOrigin, Radius(c),
                        c->tVehicle.tPhysics.tRigid.nRegisterKind);
    // Owned by the car and freed in Car_DeleteHandler.
    c->pvSoundParams = static_cast<float*>(MEM_ALLOC(4 * (int32)sizeof(float), 4));
    c->pvSoundParams[0] = 3.0f;
    c->pvSoundParams[1] = c->pvSoundParams[2] = c->pvSoundParams[3] = 0.0f;
    c->vRealThrust = c->vIdealThrust = c->vSteering = c->vIdealSteering = 0.0f;
    // The counts stay 0 until Car_ApplyType calls Car_CountWheels.
    c->nWheels = c->nSteeredWheels = c->nDrivenWheels = 0;
    c->isBrake = 0;
    Vehicle_Setup(&c->tVehicle);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_VEHICLES));
    c->isCanFire = c->isDestroyed = 0;
    c->nExplosionTimer = -1;
    c->nLastTick = -1;
    c->tOpenDoorExpression = c->tCanFireExpression = c->tPlaySoundExpression = LevelExpression{};
    memset(&c->tDetection, 0, sizeof(c->tDetection));
    memset(&c->tGunEye, 0, sizeof(c->tGunEye));
    AIDetection_InitDetector(&c->tDetection, 1, 4, AIDetection_GetHumanBit(), 4, 8);
    c->tStartPosition = tOrigin;
    Matrix3_Identity(&c->tStartOrientation);
    c->avSpeed[0] = c->avSpeed[1] = c->avSpeed[2] = 0.0f;
    c->zModel[0] = 0;
    c->isCollision = 1;
    c->isForceZ = 0;
    c->vOriginalThrust = 0.0f;
    c->vViewAlpha = c->vViewGamma = 90.0f;
    c->vViewLength = 50.0f;
    memset(&c->tGun, 0, sizeof(c->tGun));
    // The copy stops one byte short of the field, and the memset above has zeroed that last byte,
    // so the name is ended even when cut. The weapon id below relies on the same.
    strncpy(c->tGun.zBarrelModel, "661_04_1", sizeof(c->tGun.zBarrelModel) - 1);
    c->tGun.vMaxAlpha = 90.0f;
    c->tGun.vMaxGamma = 360.0f;
    c->tGun.nAmmo = 10000;
    c->tGun.vAlphaSpeed = c->tGun.vGammaSpeed = 360.0f;
    c->tGun.vBetaSpeed = 1000.0f;
    c->tGun.vAccuracy = 0.3f;
    strncpy(c->tGun.zWeaponID, "WEAPON_ID_M2HB", sizeof(c->tGun.zWeaponID) - 1);
    c->isStepped = 1;
    c->isExploded = 0;
    c->ptWreckRef = c->ptEngineSoundRef = nullptr;
    c->isSymbolsRegistered = 0;
    c->ptShownModel = nullptr;
    QTask_TriggerParentEvent(ptQTask, ModelObj_GetAttachEvent(), &M(c)->tAttachment);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
}

// Undoes the create handler and everything gathered since. The parts go first, while the car they
// belong to is still whole; the model goes last.
static void Car_DeleteHandler(QTask* ptQTask) {
    Car* c = C(ptQTask);
    if (Container(c)) {
        QTask_Delete(Container(c));
        M(c)->ptMagicObjContainer = nullptr;
    }
    PhysicsObj_Release(&c->tVehicle.tPhysics);
    Car_ReleaseWreck(c);
    Car_DeleteEngineSound(c);
    // An exploded car has already left the world, so it must not be removed a second time.
    if (!c->isExploded && M(c)->ptWorld && DynCubeObj_IsRegistered(&M(c)->tDynCubeObj))
        World_RemoveObject(M(c)->ptWorld, &M(c)->tDynCubeObj);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION) | LEVELOBJECT_LIST(OBJECTLIST_VEHICLES));
    Mem_Free(c->pvSoundParams);
    c->pvSoundParams = nullptr;
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&c->tOpenDoorExpression);
    LevelExpression_Free(&c->tCanFireExpression);
    LevelExpression_Free(&c->tPlaySoundExpression);
    AIDetection_ClearList(&c->tDetection);
    RigidDynCubeObj_SelectModel(&c->tVehicle.tPhysics.tRigid, nullptr);
    ModelObj_FreeDrawn(M(c));
}

// Order matters: the physics type is set first, and the steps after it work on the car with that
// type in place. The view cone is worked out here as well, from the car's own parameters.
void Car_ApplyType(Car* c, PhysicsObjType* ptType) {
    Vehicle_ResetControls(&c->tVehicle);
    PhysicsObj_SetPhysicsType(ptType, &c->tVehicle.tPhysics);
    c->tVehicle.tPhysics.nTraceMask = 0x98000000u;
    Car_ApplyHeightOffset(c);
    Car_CountWheels(c);
    Car_SetViewCone(c);
}

// Brings the car in line with its parameters: it returns to its start undamaged, takes its model
// and compiles its expressions. The children are told after the car's own placement and model are
// settled.
static void Car_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Car* c = C(ptQTask);
    c->isDestroyed = c->isExploded = 0;
    Car_InitDetection(c);
    c->isCanFire = 0;
    c->vRealThrust = c->vIdealThrust = c->vOriginalThrust;
    Vector3d tAt = c->tStartPosition;
    Car_MoveTo(c, &tAt);
    M(c)->tOrientation = c->tStartOrientation;
    c->tVehicle.tPhysics.isContactsEnabled = c->isCollision;
    c->tVehicle.tPhysics.isUpright = c->isForceZ;
    char zName[CAR_MODEL_NAME_SIZE + 1] = {};
    memcpy(zName, c->zModel, CAR_MODEL_NAME_SIZE);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // An unknown name is handed on as the field itself with its size, not as the local copy, so
    // zName below still holds the name as it was read. Empty names and names with '*' as second
    // character are left out.
    if (!ptModel && zName[0] && zName[1] != '*') {
        PhysicsObjects_WrapUnknownModel(c->zModel, (int32)sizeof(c->zModel));
    }
    // The physics type is applied only when the model has changed or the car has none yet, so an
    // edit of, say, the position doesn't reset the controls and count the wheels again.
    if (ptModel != c->ptShownModel || !c->tVehicle.tPhysics.ptPhysicsType) {
        if (ptModel != M(c)->ptModel) ModelObj_SetModel(ptModel, M(c), 0);
        c->ptShownModel = ptModel;
        PhysicsObjType* ptType = PhysicsObjType_Find(zName);
        if (ptType) Car_ApplyType(c, ptType);
    }
    if (Container(c)) QTask_TriggerOptionalEventOnEachChild(Container(c), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    LevelExpression_Compile(&c->tOpenDoorExpression, ptQTask);
    LevelExpression_Compile(&c->tCanFireExpression, ptQTask);
    LevelExpression_Compile(&c->tPlaySoundExpression, ptQTask);
}

// Rocket explosions only: a weapon type whose name holds one of the two rocket launchers' ids.
static void Car_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    Car* c = C(ptQTask);
    const ExplosionHitRecord* h = static_cast<const ExplosionHitRecord*>(pxContext);
    if (!h || !h->ptWeaponType || c->isExploded) return;
    const char* zName = static_cast<const WeaponType*>(h->ptWeaponType)->zName;
    if (!strstr(zName, "WEAPON_ID_RPG7") && !strstr(zName, "WEAPON_ID_RPG18")) return;
    const GameEffect tEffect = {h->ptSource, h->ptPosition, h->vDamage, h->vRadius, h->vFalloff, h->eFalloffType};
    // Any factor other than 0 destroys the car; there is no damage count. Only the flag is set
    // here, and the explosion itself starts in Car_DestructionStep on the car's run.
    if (Game_ObjectDistanceFactor(&tEffect, &Pos(c), ptQTask, Radius(c)) != 0.0f) c->isDestroyed = 1;
}

// The base handler must come first, since it reads the saved values, isExploded among them. Of the
// destruction state only that flag is saved, so the countdown starts again at -1 and the old wreck
// reference is dropped.
static void Car_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    Car* c = C(ptQTask);
    QTask_CallBaseHandler(ptQTask, car.eType, Serialize_GetDeSerializeEvent(), pxReader);
    RigidBody_UpdateSpinAxis(&c->tVehicle.tPhysics.tBody);
    Car_InitDetection(c);
    c->isDestroyed = 0;
    c->nExplosionTimer = -1;
    Car_ReleaseWreck(c);
    // Brings an exploded car straight to the end state of Car_DestructionStep: no sound, no parts,
    // out of the world and a wreck in its place, without a new explosion.
    if (c->isExploded) {
        Car_DeleteEngineSound(c);
        if (Container(c)) {
            QTask_Delete(Container(c));
            M(c)->ptMagicObjContainer = nullptr;
        }
        if (M(c)->ptWorld && DynCubeObj_IsRegistered(&M(c)->tDynCubeObj))
            World_RemoveObject(M(c)->ptWorld, &M(c)->tDynCubeObj);
        Car_MakeWreck(c);
    }
}

// An exploded car stays out of the world, where its wreck now stands.
static void Car_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    if (C(ptQTask)->isExploded) return;
    QTask_CallBaseHandler(ptQTask, car.eType, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void Car_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, car.eType, DynCubeObj_GetRemoveEvent(), pxContext);
    // A car that leaves the world falls silent. If it still runs, Car_EngineSound makes a new
    // sound on its next tick.
    Car_DeleteEngineSound(C(ptQTask));
}

// Hands out the address of the car's own gun parameters, not a copy: they belong to the car and
// last only as long as it does. The same holds for the list and eye in Car_GetDetectionHandler.
static void Car_GunParamsHandler(QTask* ptQTask, void* pxContext) {
    if (pxContext) *static_cast<CarGunParams**>(pxContext) = &C(ptQTask)->tGun;
}

static void Car_GetDetectionHandler(QTask* ptQTask, void* pxContext) {
    AIDetectionSource* s = static_cast<AIDetectionSource*>(pxContext);
    if (!s) return;
    s->ptList = &C(ptQTask)->tDetection;
    s->ptView = &C(ptQTask)->tGunEye;
}

// The sight line (looker and target) and the shots (shooter and weapon object) pass through the car
// when it is one of the two tasks their filter record names; everything else meets it.
static void Car_LeaveOutFilter(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* q = static_cast<SightFilterRecord*>(pxContext);
    if (q) q->bResult = (q->aptLeaveOut[0] == ptQTask || q->aptLeaveOut[1] == ptQTask) ? 0 : 1;
}

static void Car_WeaponFilter(QTask* ptQTask, void* pxContext) {
    WorldFilterRecord* q = static_cast<WorldFilterRecord*>(pxContext);
    if (q) q->bResult = (q->ptAsking == ptQTask || q->ptAskingObject == ptQTask) ? 0 : 1;
}

static void Car_GetSaveListHandler(QTask*, void* pxContext) { *static_cast<ParamList**>(pxContext) = car.ptSaveList; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static void Car_TypeSizeHandler(QTask*, void* pxContext) {
    *static_cast<int32*>(pxContext) = (int32)sizeof(CarPhysicsType);
}

// The model name is read from argument 8 ahead of the rest because Car_ParseType needs it. n
// starts at the request's index and moves on as arguments are read, so the difference is the
// number used: from 9 to 40 is 31.
static void Car_ParseTypeHandler(QTask*, void* pxContext) {
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    CarPhysicsType* b = static_cast<CarPhysicsType*>(R->pxBlock);
    int32 n = R->nIndex;
    char zModel[32];
    Script_GetStringArg(R->ptArgs, 8, zModel, sizeof(zModel));
    if (PhysicsObjType_ParseParameters(R->ptArgs, &b->tVehicle, &n)) Car_ParseType(R->ptArgs, b, &n, zModel);
    R->nConsumed = n - R->nIndex;
}

// Links to car.eType, so Car_RegisterTaskType must have run before.
void Car_ParsePhysicsObjType(void) {
    const QTaskHandlerRow atRows[] = {
        {PhysicsObjType_GetSizeEvent(), Car_TypeSizeHandler},
        {PhysicsObjType_GetParseEvent(), Car_ParseTypeHandler},
    };
    QTASK_LINK_HANDLERS(car.eType, atRows);
}

void Car_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Car, tStartPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, Car, tStartOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Original Thrust", Real32, Car, vOriginalThrust, PARAM_FLAGS_ALL),
        PARAM_FIELD("Speed", Real32x3, Car, avSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Car, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Collision detection", Bool8, Car, isCollision, PARAM_FLAGS_ALL),
        PARAM_FIELD("Force Z", Bool8, Car, isForceZ, PARAM_FLAGS_ALL),
        PARAM_FIELD("Open door", VarString, Car, tOpenDoorExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Can fire", VarString, Car, tCanFireExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Play sound", VarString, Car, tPlaySoundExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("ViewCone Alpha (degrees)", Degrees, Car, vViewAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("ViewCone Gamma (degrees)", Degrees, Car, vViewGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("ViewCone Length (meter)", Real32, Car, vViewLength, PARAM_FLAGS_ALL, 0, 1000),
        PARAM_FIELD("Barrel model", String16, Car, tGun.zBarrelModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rotationsound", String16, Car, tGun.zRotationSound, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Min Alpha (deg)", Real32, Car, tGun.vMinAlpha, PARAM_FLAGS_ALL, -360, 360),
        PARAM_FIELD_RANGE("Max Alpha (deg)", Real32, Car, tGun.vMaxAlpha, PARAM_FLAGS_ALL, -360, 360),
        PARAM_FIELD_RANGE("Max Gamma (deg)", Real32, Car, tGun.vMaxGamma, PARAM_FLAGS_ALL, -360, 360),
        PARAM_FIELD("Ammo", Int32, Car, tGun.nAmmo, PARAM_FLAGS_ALL),
        PARAM_FIELD("Alpha speed (deg/sec)", Real32, Car, tGun.vAlphaSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma speed (deg/sec)", Real32, Car, tGun.vGammaSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Beta speed (deg/sec)", Real32, Car, tGun.vBetaSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Accuracy", Real32, Car, tGun.vAccuracy, PARAM_FLAGS_ALL, 0, 1),
        PARAM_FIELD("WeaponID", String32, Car, tGun.zWeaponID, PARAM_FLAGS_ALL),
    };
    // The event may already exist, in which case it is shared; otherwise it is created here. This
    // has to happen before the handler table below, which copies the event's number.
    int32 eGun = QTask_FindEvent("AIStationaryGunGetGunParams", 1);
    car.isOwnGunParams = eGun < 0;
    car.eGunParams = eGun >= 0 ? (uint16)eGun : QTask_NewQTaskEvent(QTask_GetBaseType(), "AIStationaryGunGetGunParams");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Car_CreateHandler},
        {QTASK_EVENT_RUN, Car_RunHandler},
        {QTASK_EVENT_DELETE, Car_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Car_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Car_ExplosionHitHandler},
        {AnimTask_GetUpdateAnimDataEvent(), Car_UpdateAnimDataHandler},
        {AnimTask_GetKeyframeSizeEvent(), Car_GetKeyframeSizeHandler},
        {AnimTask_GetRestoreKeyframeEvent(), Car_RestoreKeyframeHandler},
        {AnimTask_GetSaveKeyframeEvent(), Car_SaveKeyframeHandler},
        {AIDetection_GetLineOfSightEvent(), Car_LeaveOutFilter},
        {Vehicle_GetHitZoneDestroyedEvent(), static_cast<QTaskEventHandler>([](QTask* p, void*) { C(p)->isDestroyed = 1; })},
        {AIDetection_GetAIDetectionEvent(), Car_GetDetectionHandler},
        {DynCubeObj_GetRemoveEvent(), Car_DynCubeObjRemoveHandler},
        {DynCubeObj_GetRegisterEvent(), Car_DynCubeObjRegisterHandler},
        {car.eGunParams, Car_GunParamsHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), Car_WeaponFilter},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &C(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(car_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &C(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(car_atSymbols));
         })},
        {Serialize_GetSerializeParameterListEvent(), Car_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), Car_DeSerializeHandler},
    };
    TaskTypeDesc tDesc = {"Car", (int32)sizeof(Car), Vehicle_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &car.ptList};
    // The event link and the script constant below need the type number, so they come after this.
    car.eType = TaskTypeDesc_Register(&tDesc);
    const int32 eChannels = QTask_FindEvent("GetChannelDescription", 1);
    if (eChannels >= 0)
        QTask_LinkQTaskEventHandler(car.eType, (uint16)eChannels, Car_GetChannelDescriptionHandler, __FILE__, __LINE__);
    Script_RegisterIntConstant("TASKTYPE_CAR", car.eType);
    static const ParamField atSave[] = {
        PARAM_FIELD("Velocity", Real32x3, Car, tVehicle.tPhysics.tBody.vVelocity, PARAM_FLAGS_ALL),
        PARAM_FIELD("VelocityDir", Real32x3, Car, tVehicle.tPhysics.tBody.vDirection, PARAM_FLAGS_ALL),
        PARAM_FIELD("isExploded", Bool8, Car, isExploded, PARAM_FLAGS_ALL),
        PARAM_FIELD("vRealThrust", Real32, Car, vRealThrust, PARAM_FLAGS_ALL),
        PARAM_FIELD("vIdealThrust", Real32, Car, vIdealThrust, PARAM_FLAGS_ALL),
    };
    // The save list starts from the InteriorPos parameters and adds motion, thrust and the
    // exploded flag, which Car_DeSerializeHandler depends on.
    car.ptSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atSave));
}

void Car_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_CAR");
    ParamList_Free(car.ptSaveList);
    car.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&car.eType);
    // Deleted only if created here, and only after the type that handles it is gone; an event
    // found at registration belongs to other code.
    if (car.isOwnGunParams) QTask_DeleteEvent(car.eGunParams);
    car.eGunParams = QTASK_MAX_EVENTS;
}
