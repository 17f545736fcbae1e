// The Train task type: parameters, the placement on the rail, the thrust channel, the running
// sound and the save game.
#include "gameplay/objects/vehicles/train.h"

#include <cmath>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/bytes.h"
#include "base/mem.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "render/mtp.h"
#include "sound/soundsys.h"
#include "world/anim/animtask.h"
#include "world/interiorpos.h"
#include "world/magicobj.h"
#include "world/splineobj.h"
#include "world/world.h"

// Moves a train along a rail spline as one body: a locomotive whose direct children of the same
// task type are its wagons. The animation's thrust channel drives the locomotive, which smooths
// the thrust, turns it into speed and advances its rail position vPos; Train_Place then derives
// the pose of the cars from that one number. Wagons therefore follow without advancing themselves,
// and keyframes and save games need only vPos and the thrust and speed values, followed by a new
// placement. The run event does not move the train; it serves the sound and the child parts. The
// struct holds the task type, which also tells wagons from locomotives, and the parameter lists.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} train;

uint16 Train_GetTaskType(void) { return train.eType; }

// Undoes what T does. The cast holds only while the task is at the very start of Train.
static Train* R(QTask* p) { return reinterpret_cast<Train*>(p); }
static QTask* T(Train* t) { return &t->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(Train* t) { return &t->tVehicle.tPhysics.tRigid.tModelObj; }

// A car is a wagon exactly when its parent is a Train too; this decides who places the train and
// whose thrust is heard.
static int Train_IsWagon(Train* t) {
    QTask* p = QTask_GetParent(T(t));
    return p && QTask_GetType(p) == train.eType;
}

static void Train_StopSound(Train* t) {
    if (t->ptSoundRef) QTaskRef_DeleteTask(&t->ptSoundRef);
}

static void Train_MoveTo(Train* t, const Vector3d* ptAt) {
    // A registered car must move through the world, so that the world's record of it follows.
    // Otherwise, as for a car made without a world, the position is simply written.
    if (M(t)->ptWorld && DynCubeObj_IsRegistered(&M(t)->tDynCubeObj))
        World_MoveObject(M(t)->ptWorld, &M(t)->tDynCubeObj, ptAt, RigidDynCubeObj_GetRadius(&t->tVehicle.tPhysics.tRigid));
    else
        M(t)->tDynCubeObj.tQObj.tPosition = *ptAt;
}

/*
==============================================================================
PLACING
==============================================================================
*/

int Train_Place(Train* L) {
    // The arrays hold TRAIN_MAX_CARS cars, the locomotive included; wagons beyond that are left
    // where they are.
    Train* atCar[TRAIN_MAX_CARS];
    float avSpacing[TRAIN_MAX_CARS];
    int32 n = 0;
    atCar[n] = L;
    // The sign lays the cars out behind the locomotive: backwards along the rail normally,
    // forwards when flipped, because Train_Advance then lowers vPos. A car of length 20 gets
    // spacing -20, or 20 when flipped.
    avSpacing[n++] = L->isFlip ? L->vLength : -L->vLength;
    for (QTask* c = QTask_GetFirstChildOfType(T(L), train.eType); c && n < TRAIN_MAX_CARS;
         c = QTask_GetNextSiblingOfType(c, train.eType)) {
        atCar[n] = R(c);
        avSpacing[n++] = L->isFlip ? R(c)->vLength : -R(c)->vLength;
    }
    // There is one point more than there are cars: point i is the front of car i and point i + 1
    // its rear, which is also the front of the next car.
    Vector3d atPoint[TRAIN_MAX_CARS + 1];
    uint8 isValid = 0;
    SplineObj_Evaluate(L->nRailID, nullptr, atPoint, &isValid, L->vPos, n, avSpacing, nullptr);
    // On failure no car has been touched yet, so the train keeps its old pose.
    if (!isValid) return 0;
    // Read before the loop, because the first pass sets the locomotive's flag. Read later, it
    // would hide from the wagons that the whole train is being placed afresh.
    const int isLocomotivePlaced = L->isPlaced;
    for (int32 i = 0; i < n; i++) {
        Train* t = atCar[i];
        const Vector3d &a = atPoint[i], &b = atPoint[i + 1];
        Matrix3 O;
        Matrix3_Identity(&O);
        Vector3d tAt = a;
        // The subtraction is done in double and only the small difference is narrowed to float,
        // which keeps precision far from the origin.
        Vector3 f{(float)(a.vX - b.vX), (float)(a.vY - b.vY), (float)(a.vZ - b.vZ)};
        // If front and rear coincide there is no direction; the car then keeps the identity
        // orientation and sits on the rail point without displacement.
        if (!Vector3_IsZero(&f)) {
            Vector3_Normalize(&f);
            // Swapping x and y gives a level vector at right angles to the heading, so a car
            // pitches with the rail but does not roll. Heading (0, 1, 0) gives side (1, 0, 0) and
            // up (0, 0, 1).
            Vector3 s{f.vY, -f.vX, 0.0f}, u;
            if (!Vector3_IsZero(&s)) Vector3_Normalize(&s);
            Vector3_Cross(&u, &s, &f);
            if (!Vector3_IsZero(&u)) Vector3_Normalize(&u);
            const Vector3 aCol[3] = {s, f, u};
            // Writes side, forward and up as the columns of the matrix, whose elements are stored
            // row by row.
            for (int32 k = 0; k < 3; k++) {
                O.avM[k] = aCol[k].vX;
                O.avM[3 + k] = aCol[k].vY;
                O.avM[6 + k] = aCol[k].vZ;
            }
            // The offsets come from the locomotive for each car, so the train shifts as a whole; a
            // wagon's own displacement is not read here. They act along the car's side and up
            // axes, and a displacement of 1 is 4096 units.
            const double dx = L->vDisplacementX * 4096.0, dz = L->vDisplacementZ * 4096.0;
            tAt = Vector3d{a.vX + dx * s.vX + dz * u.vX, a.vY + dx * s.vY + dz * u.vY, a.vZ + dx * s.vZ + dz * u.vZ};
        }
        M(t)->tOrientation = O;
        Train_MoveTo(t, &tAt);
        // A fresh placement of the locomotive makes its wagons fresh too, so their parts are told
        // as well.
        if (t != L && !isLocomotivePlaced) t->isPlaced = 0;
        if (t->isPlaced) {
            // A car that was placed before only carries its attachments along to the new pose.
            RigidDynCubeObj_VisitAttachments(&t->tVehicle.tPhysics.tRigid);
            continue;
        }
        t->isPlaced = 1;
        // On the first placement the children and the attached parts set themselves up, after the
        // car has its final pose. For a locomotive this reaches its wagons too.
        QTask_TriggerOptionalEventOnEachChild(T(t), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        if (M(t)->ptMagicObjContainer)
            QTask_TriggerOptionalEventOnEachChild(M(t)->ptMagicObjContainer, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    return 1;
}

void Train_Advance(Train* t, float vThrust) {
    // A channel value of -1 means no command: the previous ideal thrust stays in force.
    if (vThrust != -1.0f) t->vIdealThrust = vThrust;
    // A car without a measured length gets 1, so that its front and rear points differ and a
    // heading can be found.
    if (t->vLength == 0.0f) t->vLength = 1.0f;
    // Closes the fraction vAcceleration of the gap each tick: with 0.05 and ideal thrust 1 the
    // real thrust goes 0, 0.05, 0.0975. A value of 1 follows at once, and 0 never changes.
    t->vRealThrust += (t->vIdealThrust - t->vRealThrust) * t->vAcceleration;
    // Gives the distance covered in one step: full thrust at a maximum speed of 200 yields 200 *
    // 4096000 / 108000, about 7585 units.
    t->vSpeed = t->vRealThrust * t->vMaxSpeed * 4096000.0f / 108000.0f;
    // The body gets the speed as a plain x component, not along the rail; the car's position comes
    // from vPos.
    t->tVehicle.tPhysics.tBody.vVelocity = Vector3{t->vSpeed, 0.0f, 0.0f};
    RigidBody_UpdateSpinAxis(&t->tVehicle.tPhysics.tBody);
    // The speed keeps its sign when flipped and only the direction along the rail turns round,
    // matching the spacing signs in Train_Place.
    t->vPos += t->isFlip ? -t->vSpeed : t->vSpeed;
    if (M(t)->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(M(t)->ptMagicObjContainer, QTASK_EVENT_RUN);
    Train_Place(t);
}

void Train_Reset(Train* t) {
    t->vPos = t->vPosition;
    PhysicsObj_SetPhysicsType(nullptr, &t->tVehicle.tPhysics);
    Vehicle_ResetControls(&t->tVehicle);
    // Clearing the flag before placing makes the whole train go through the first-placement
    // branch.
    t->isPlaced = 0;
    Train_Place(t);
    t->vSpeed = t->vMaxSpeed * t->vOriginalThrust * TRAIN_KMH_TO_UNITS;
    t->tVehicle.tPhysics.tBody.vVelocity = Vector3{t->vSpeed, 0.0f, 0.0f};
    // Real and ideal thrust start equal, so the train begins at its steady speed instead of
    // building it up from rest.
    t->vRealThrust = t->vIdealThrust = t->vOriginalThrust;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void Train_UpdateAnimDataHandler(QTask* ptQTask, void* pxContext) {
    AnimDataUpdate* u = static_cast<AnimDataUpdate*>(pxContext);
    if (!u || !u->avChannel) return;
    Train* t = R(ptQTask);
    // Tick 0 is the start of the animation and puts the train back to its parameters; other ticks
    // advance it by one step.
    if (u->nTick) {
        Train_Advance(t, u->avChannel[0]);
        return;
    }
    if (u->avChannel[0] != -1.0f) t->vIdealThrust = u->avChannel[0];
    u->avChannel[1] = -2.0f;
    Train_Reset(t);
}

static void Train_RunHandler(QTask* ptQTask) {
    Train* t = R(ptQTask);
    // The run event can reach a car more than once in a tick; further calls in the same tick do
    // nothing.
    if (!LiftClock_IsNewTick(&t->nLastTick)) return;
    // The result is truncated, so 0.9 counts as off. Without an expression the train stays silent.
    if (!LevelExpression_IsSet(&t->tPlaySound) || Q_TruncToInt(LevelExpression_Evaluate(&t->tPlaySound, ptQTask)) == 0) {
        Train_StopSound(t);
    } else if (!QReference_GetObjectOrNull(t->ptSoundRef)) {
        // The reference can outlive its sound; the dead one is released before a new sound is
        // made, so it does not leak.
        QReference_DeleteAndClear(&t->ptSoundRef, &QTask_tQTaskRefMemPool);
        // Only a car with wagons gets the first loop; wagons and single cars have a count of 0 and
        // take the second. If no sound is created, the reference stays null and the next tick
        // tries again.
        QTask* s = SoundSys_CreateSound(t->nWagons > 0 ? "train_loop_1" : "train_loop_2", ptQTask);
        if (s) t->ptSoundRef = QTaskRef_New(s, __FILE__, __LINE__);
    }
    // A wagon's own thrust is not advanced, so it sounds by the locomotive's.
    const float vThrust = Train_IsWagon(t) ? R(QTask_GetParent(ptQTask))->vRealThrust : t->vRealThrust;
    // Held between 0.8 and 1: thrust 0.1 gives 0.5, raised to 0.8; 0.18 gives 0.9; from 0.2 on it
    // is 1.
    t->pvSoundParams[1] = fminf(fmaxf(5.0f * vThrust, 0.8f), 1.0f);
    t->pvSoundParams[2] = vThrust > 0.001f ? 1.0f : 0.0f;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // Covers the wagons' attached parts, since Train_Advance runs only those of the car it is
    // called on.
    if (t->nWagons == 0 && M(t)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChildNoContext(M(t)->ptMagicObjContainer, QTASK_EVENT_RUN);
}

static void Train_CreateHandler(QTask* ptQTask, void*) {
    Train* t = R(ptQTask);
    // Counts the wagon in its locomotive; the delete handler takes it off again, so the two must
    // stay paired.
    if (Train_IsWagon(t)) R(QTask_GetParent(ptQTask))->nWagons++;
    t->vRealThrust = t->vIdealThrust = t->vSpeed = t->vPos = t->vPosition = t->vOriginalThrust = 0.0f;
    t->vDisplacementX = t->vDisplacementZ = 0.0f;
    t->vMaxSpeed = 200.0f;
    t->vAcceleration = 0.05f;
    t->nRailID = -1;
    t->nWagons = 0;
    t->isPlaced = 0;
    t->isFlip = 0;
    t->zModel[0] = 0;
    t->vLength = 0.0f;
    RigidDynCubeObj_InitInstance(&t->tVehicle.tPhysics.tRigid, World_ptCurrentWorld);
    Matrix3_Identity(&M(t)->tOrientation);
    const Vector3d tOrigin{0.0, 0.0, 0.0};
    // Without a current world the car is not registered, and Train_MoveTo and the delete handler
    // allow for that.
    if (World_ptCurrentWorld)
        World_AddObject(World_ptCurrentWorld, &M(t)->tDynCubeObj, &tOrigin,
                        RigidDynCubeObj_GetRadius(&t->tVehicle.tPhysics.tRigid), t->tVehicle.tPhysics.tRigid.nRegisterKind);
    // The car owns this block until its delete handler frees it. Slot 0 stays 2; the run handler
    // rewrites the other two.
    t->pvSoundParams = static_cast<float*>(MEM_ALLOC(3 * (int32)sizeof(float), 4));
    t->pvSoundParams[0] = 2.0f;
    t->pvSoundParams[1] = t->pvSoundParams[2] = 0.0f;
    Vehicle_Setup(&t->tVehicle);
    t->ptSoundRef = nullptr;
    t->nLastTick = -1;
    t->tPlaySound = LevelExpression{};
    // Null matches having no model, so the first named model counts as a change and is set.
    t->ptShownModel = nullptr;
}

static void Train_DeleteHandler(QTask* ptQTask) {
    Train* t = R(ptQTask);
    // The sound goes first, while the car and its parameter block still exist.
    Train_StopSound(t);
    if (M(t)->ptMagicObjContainer) {
        QTask_Delete(M(t)->ptMagicObjContainer);
        M(t)->ptMagicObjContainer = nullptr;
    }
    PhysicsObj_Release(&t->tVehicle.tPhysics);
    // The parent is still reachable at this point; the check keeps its count from dropping below
    // 0.
    if (Train_IsWagon(t) && R(QTask_GetParent(ptQTask))->nWagons > 0) R(QTask_GetParent(ptQTask))->nWagons--;
    LevelExpression_Free(&t->tPlaySound);
    // The car leaves the world before its model is dropped, so the world does not hold a car that
    // is half taken apart.
    if (M(t)->ptWorld && DynCubeObj_IsRegistered(&M(t)->tDynCubeObj)) World_RemoveObject(M(t)->ptWorld, &M(t)->tDynCubeObj);
    RigidDynCubeObj_SelectModel(&t->tVehicle.tPhysics.tRigid, nullptr);
    ModelObj_FreeDrawn(M(t));  // the drawing record made the first time the car was drawn
    Mem_Free(t->pvSoundParams);
    t->pvSoundParams = nullptr;
}

static void Train_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Train* t = R(ptQTask);
    t->vPos = t->vPosition;
    Vehicle_ResetControls(&t->tVehicle);
    char zName[sizeof(t->zModel)];
    memcpy(zName, t->zModel, sizeof(zName));
    // Forces an end to the name, so text that fills the whole field cannot be read past its end.
    zName[sizeof(zName) - 1] = 0;
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // The model is set only when it differs from the one shown, so changing another parameter does
    // not rebuild it.
    if (ptModel != t->ptShownModel) {
        ModelObj_SetModel(ptModel, M(t), 0);
        t->ptShownModel = ptModel;
    }
    // The length is the distance between the model's points 0 and 1; without a model it stays 0.
    // It must be known before Train_Place below, which spaces the cars by it.
    t->vLength = 0.0f;
    if (ptModel) {
        Vector3 a, b;
        ModelObj_GetPoint(M(t), 0, &a);
        ModelObj_GetPoint(M(t), 1, &b);
        Vector3 d;
        Vector3_Sub(&d, &b, &a);
        t->vLength = Vector3_Length(&d);
    }
    PhysicsObj_SetPhysicsType(nullptr, &t->tVehicle.tPhysics);
    // A wagon must not place itself: Train_Place would take it for the head of a train. It also
    // keeps this handler from looping, since a locomotive's first placement sends this same event
    // to its wagons.
    if (!Train_IsWagon(t)) {
        t->isPlaced = 0;
        Train_Place(t);
    }
    LevelExpression_Compile(&t->tPlaySound, ptQTask);
}

static void Train_AfterLoadHandler(QTask* ptQTask, void*) {
    Train* t = R(ptQTask);
    if (Train_IsWagon(t)) return;
    // The loaded vPos is kept, not the start position, and the train is placed afresh from it;
    // wagons are placed by their locomotive.
    t->isPlaced = 0;
    Train_Place(t);
}

static void Train_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    Train* t = R(ptQTask);
    // The old sound is dropped before the saved fields are read; the run handler makes a new one
    // if the expression still asks for it. Resetting the tick lets that happen on the next run.
    Train_StopSound(t);
    t->nLastTick = -1;
    QTask_CallBaseHandler(ptQTask, train.eType, Serialize_GetDeSerializeEvent(), pxReader);
}

static void Train_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, train.eType, DynCubeObj_GetRemoveEvent(), pxContext);
    Train_StopSound(R(ptQTask));
}

// The asker fills in nIndex and the handler the rest. The event is found by name at registration,
// so this layout must agree with the one its sender uses.
struct TrainChannelDescription {
    int32 nIndex;
    const char* zName;
    float vMin, vMax;
};
static void Train_GetChannelDescriptionHandler(QTask*, void* pxContext) {
    TrainChannelDescription* d = static_cast<TrainChannelDescription*>(pxContext);
    if (!d) return;
    if (d->nIndex == 0) *d = TrainChannelDescription{0, "Thrust", 0, 1};
    else if (d->nIndex == 1) *d = TrainChannelDescription{1, "PilotAnim", 0, 16};
    else d->zName = nullptr;
}

static void Train_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    VehicleKeyframeContext* k = static_cast<VehicleKeyframeContext*>(pxContext);
    if (!k || !k->pbBuffer) return;
    Train* t = R(ptQTask);
    // Four floats at offsets 0 to 12, which Train_RestoreKeyframeHandler reads back in the same
    // order; TRAIN_KEYFRAME_SIZE must cover these 16 bytes.
    Bytes_PutF32(k->pbBuffer + 0, t->vSpeed);
    Bytes_PutF32(k->pbBuffer + 4, t->vPos);
    Bytes_PutF32(k->pbBuffer + 8, t->vRealThrust);
    Bytes_PutF32(k->pbBuffer + 12, t->vIdealThrust);
    k->tPosition = M(t)->tDynCubeObj.tQObj.tPosition;
}

static void Train_RestoreKeyframeHandler(QTask* ptQTask, void* pxContext) {
    AnimKeyframeRestore* k = static_cast<AnimKeyframeRestore*>(pxContext);
    if (!k || !k->pxBuffer) return;
    Train* t = R(ptQTask);
    t->vSpeed = Bytes_GetF32(k->pxBuffer + 0);
    t->vPos = Bytes_GetF32(k->pxBuffer + 4);
    t->vRealThrust = Bytes_GetF32(k->pxBuffer + 8);
    t->vIdealThrust = Bytes_GetF32(k->pxBuffer + 12);
    // The keyframe holds no car poses, so they are derived again from the restored vPos.
    Train_Place(t);
}

static void Train_GetSaveListHandler(QTask*, void* pxContext) { *static_cast<ParamList**>(pxContext) = train.ptSaveList; }

void Train_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", Real32, Train, vPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Original thrust", Real32, Train, vOriginalThrust, PARAM_FLAGS_ALL),
        PARAM_FIELD("RailroadQTaskID", Int32, Train, nRailID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String256, Train, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Acceleration", Real32, Train, vAcceleration, PARAM_FLAGS_ALL, 0, 1),
        PARAM_FIELD("MaxSpeed", Real32, Train, vMaxSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Flip Direction", Bool8, Train, isFlip, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Displacement X", Real32, Train, vDisplacementX, PARAM_FLAGS_ALL, -5, 5),
        PARAM_FIELD_RANGE("Displacement Z", Real32, Train, vDisplacementZ, PARAM_FLAGS_ALL, -5, 5),
        PARAM_FIELD("Play Sound", VarString, Train, tPlaySound, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Train_CreateHandler},
        {QTASK_EVENT_DELETE, Train_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Train_UpdateInternalDataHandler},
        {QTASK_EVENT_RUN, Train_RunHandler},
        {AnimTask_GetUpdateAnimDataEvent(), Train_UpdateAnimDataHandler},
        {AnimTask_GetKeyframeSizeEvent(), static_cast<QTaskEventHandler>([](QTask*, void* x) {
             if (x) *static_cast<int32*>(x) = TRAIN_KEYFRAME_SIZE;
         })},
        {AnimTask_GetSaveKeyframeEvent(), Train_SaveKeyframeHandler},
        {AnimTask_GetRestoreKeyframeEvent(), Train_RestoreKeyframeHandler},
        {DynCubeObj_GetRemoveEvent(), Train_DynCubeObjRemoveHandler},
        {ModelObj_GetUpdateAttachmentEvent(), static_cast<QTaskEventHandlerNoContext>(nullptr)},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Train_AfterLoadHandler},
        {Serialize_GetSerializeParameterListEvent(), Train_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), Train_DeSerializeHandler},
    };
    TaskTypeDesc tDesc = {"Train", (int32)sizeof(Train), Vehicle_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &train.ptList};
    train.eType = TaskTypeDesc_Register(&tDesc);
    // A negative result means that the event does not exist; the channel descriptions are then
    // simply not offered.
    const int32 eChannels = QTask_FindEvent("GetChannelDescription", 1);
    if (eChannels >= 0)
        QTask_LinkQTaskEventHandler(train.eType, (uint16)eChannels, Train_GetChannelDescriptionHandler, __FILE__, __LINE__);
    // These values change while the train runs, so parameters alone could not restore a train in
    // motion.
    static const ParamField atSave[] = {
        PARAM_FIELD("vRealThrust", Real32, Train, vRealThrust, PARAM_FLAGS_ALL),
        PARAM_FIELD("vIdealThrust", Real32, Train, vIdealThrust, PARAM_FLAGS_ALL),
        PARAM_FIELD("vSpeed", Real32, Train, vSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("vPos", Real32, Train, vPos, PARAM_FLAGS_ALL),
    };
    train.ptSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atSave));
}

void Train_UnregisterTaskType(void) {
    ParamList_Free(train.ptSaveList);
    train.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&train.eType);
}
