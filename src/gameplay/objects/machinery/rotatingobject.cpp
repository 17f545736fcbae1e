// Rotating objects and radar dishes (see rotatingobject.h): the speed ramp they share, their ticks,
// their running sounds and the handlers of both types.
#include "gameplay/objects/machinery/rotatingobject.h"

#include <cstring>
#include <vector>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/world.h"

// Turns two kinds of machinery by keeping an unturned base orientation and an angle apart, and
// rebuilding the shown orientation from both on every tick. Speeds move towards a target in the
// shared ramp, and stopping is just a target of 0, so the tick does the winding down. Create puts
// the fields into a known state; for the RotatingObject the update-internal-data handler then
// picks the model, speeds and sound, while the dish takes them from its parameter block in Create.
// When a parent moves the object, the base is replaced and the angle kept. The sound handlers hand
// out pointers to the live fields that the ticks refresh.
#define MACHINERY_DEG_TO_RAD 0.017453292f

// Both type numbers stay QTASK_TYPE_UNDEFINED until the register functions below have run, and the
// getters return just that before then.
static struct {
    uint16 eObject = QTASK_TYPE_UNDEFINED;
    uint16 eDish = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} rotating;

uint16 RotatingObject_GetTaskType(void) { return rotating.eObject; }
uint16 RadarDish_GetTaskType(void) { return rotating.eDish; }

// These casts hold because the task sits at the very start of each struct: tRigid and tMagic must
// stay the first members.
static RotatingObject* Ro(QTask* p) { return reinterpret_cast<RotatingObject*>(p); }
static RadarDish* Rd(QTask* p) { return reinterpret_cast<RadarDish*>(p); }
static ModelObj* M(RotatingObject* o) { return &o->tRigid.tModelObj; }
static ModelObj* M(RadarDish* d) { return &d->tMagic.tRigid.tModelObj; }

// Works in units per second and divides by 30 for a tick, so 30 ticks make a second. With a target
// of 10 and an acceleration of 1, a speed of 0 grows by 0.033 a tick and arrives after about 300
// ticks; at that speed the angle advances by a third of a degree a tick. The angle uses the speed
// already changed in this tick.
void Machinery_RampSpeed(float* pvSpeed, float vTarget, float vAcceleration, float* pvAngle) {
    const float vStep = vAcceleration / 30.0f;
    if (*pvSpeed < vTarget) {
        *pvSpeed += vStep;
        // The last step is cut off at the target; without this the speed would overshoot and then
        // swing around it tick after tick.
        if (*pvSpeed > vTarget) *pvSpeed = vTarget;
    } else if (*pvSpeed > vTarget) {
        *pvSpeed -= vStep;
        if (*pvSpeed < vTarget) *pvSpeed = vTarget;
    }
    *pvAngle += *pvSpeed / 30.0f;
    while (*pvAngle >= 360.0f) *pvAngle -= 360.0f;
}

static float Machinery_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A full speed of 0 would divide by zero: such an axis adds nothing to the factor.
float RotatingObject_SpeedFactor(const RotatingObject* o) {
    // Each axis gives its share of its own full speed, so an axis turning backwards at a negative
    // full speed still counts as positive. With full speeds of 10, speeds of 5, 0, 0 give 0.5,
    // while 5, 5, 5 add up to 1.5 and are held at 1.
    float v = 0.0f;
    for (int32 i = 0; i < 3; i++)
        if (o->avFullSpeed[i] != 0.0f) v += o->avSpeed[i] / o->avFullSpeed[i];
    return Machinery_Clamp01(v);
}

// The sound's frame: the object's position and orientation, and the one speed-factor channel.
static void Machinery_AnswerSound(ModelObj* m, SoundChannelValue* atChannels, void* pxContext) {
    SoundParamListData* ptList = static_cast<SoundParamListData*>(pxContext);
    // A request without a list is ignored. Otherwise the list receives addresses inside the
    // object, not copies, so they are good only as long as the object lives.
    if (!ptList) return;
    ptList->pvPosition = &m->tDynCubeObj.tQObj.tPosition.vX;
    ptList->pvOrientation = m->tOrientation.avM;
    ptList->ptChannels = atChannels;
}

static void Machinery_StartSound(QTaskRef** pptSound, const char* zField, int32 nSize, QTask* ptOwner,
                                 const Vector3d* ptPosition) {
    // The old sound goes before the name is looked at, so an update with an empty name also ends a
    // sound that was running.
    if (*pptSound) QTaskRef_DeleteTask(pptSound);
    char z[64] = {};
    // The name fields have a fixed size and may be filled to the last byte; the copy stops at
    // nSize or 63 characters, and the zeroed buffer supplies the terminator.
    memcpy(z, zField, (size_t)(nSize < 63 ? nSize : 63));
    if (!z[0]) return;
    QTask* ptSound = SoundSys_CreateSound(z, ptOwner);
    // When no sound could be made the object simply runs without one, as it does with an empty
    // name.
    if (!ptSound) return;
    const double av[3] = {ptPosition->vX, ptPosition->vY, ptPosition->vZ};
    Sound_SetPosition(ptSound, av);
    *pptSound = QTaskRef_New(ptSound, __FILE__, __LINE__);
}

// Gives back the reference alone; unlike the restart in Machinery_StartSound it does not ask for
// the sound task to be deleted.
static void Machinery_ReleaseSound(QTaskRef** pptSound) {
    if (*pptSound) QReference_DeleteAndClear(pptSound, &QTask_tQTaskRefMemPool);
}

/*
==============================================================================
ROTATING OBJECT
==============================================================================
*/
void RotatingObject_Tick(RotatingObject* o) {
    QTask* ptQTask = &M(o)->tDynCubeObj.tQObj.tQTask;
    // The expression is evaluated only while the object is intact, and an unset one counts as on.
    // Its value is truncated and cut to the low byte: 0.9 becomes 0 and stops the object, 1 keeps
    // it turning, and 256 stops it too. The targets are only ever cleared here, so a later nonzero
    // value does not start it again.
    if (o->isDestroyed ||
        (LevelExpression_IsSet(&o->tOnExpression) &&
         (Q_TruncToInt(LevelExpression_Evaluate(&o->tOnExpression, ptQTask)) & 0xFF) == 0))
        o->avTargetSpeed[0] = o->avTargetSpeed[1] = o->avTargetSpeed[2] = 0.0f;
    for (int32 i = 0; i < 3; i++)
        Machinery_RampSpeed(&o->avSpeed[i], o->avTargetSpeed[i], o->avAcceleration[i], &o->avAngle[i]);
    // The rotation is built anew from the three angles rather than added to the last one, so
    // rounding errors do not pile up over a long run.
    Math_MatrixRotation(&o->tRotation, o->avAngle[0] * MACHINERY_DEG_TO_RAD, o->avAngle[1] * MACHINERY_DEG_TO_RAD,
                        o->avAngle[2] * MACHINERY_DEG_TO_RAD);
    // The base is the left factor and stays unchanged, so the spin happens about the object's own
    // tilted axes.
    Matrix3_Mul(&M(o)->tOrientation, &o->tBaseOrientation, &o->tRotation);
    M(o)->tOrientation.nCount = o->tBaseOrientation.nCount + o->tRotation.nCount + 1;
    o->atSoundChannels[1].vValue = RotatingObject_SpeedFactor(o);
}

static void RotatingObject_CreateHandler(QTask* ptQTask, void*) {
    RotatingObject* o = Ro(ptQTask);
    // The fields are set one by one before anything reads them. The null ptSound matters most,
    // since Machinery_StartSound treats any other value as a sound to delete.
    PlacedModel_Init(&o->tRigid);
    memset(o->zRotateSound, 0, sizeof(o->zRotateSound));
    memset(o->zModel, 0, sizeof(o->zModel));
    for (int32 i = 0; i < 3; i++) {
        o->avFullSpeed[i] = 10.0f;
        o->avAcceleration[i] = 1.0f;
        o->avTargetSpeed[i] = o->avSpeed[i] = o->avAngle[i] = 0.0f;
    }
    o->isDestructable = 1;
    o->isDestroyed = 0;
    Matrix3_Identity(&o->tBaseOrientation);
    Matrix3_Identity(&o->tRotation);
    M(o)->tOrientation = o->tBaseOrientation;
    o->tPosition = Vector3d{0, 0, 0};
    o->ptSound = nullptr;
    // Entry 0 holds the number of channels that follow and entry 1 the value of that single
    // channel, which is why the tick writes to index 1.
    o->atSoundChannels[0].nCount = 1;
    o->atSoundChannels[1].vValue = 0.0f;
    o->tOnExpression = LevelExpression{};
}

static void RotatingObject_RunHandler(QTask* ptQTask) {
    RotatingObject* o = Ro(ptQTask);
    // The tick comes first so that the attachments are visited with this tick's orientation
    // already in place.
    RotatingObject_Tick(o);
    RigidDynCubeObj_VisitAttachments(&o->tRigid);
}

static void RotatingObject_DeleteHandler(QTask* ptQTask) {
    RotatingObject* o = Ro(ptQTask);
    PlacedModel_Delete(&o->tRigid);
    Machinery_ReleaseSound(&o->ptSound);
    LevelExpression_Free(&o->tOnExpression);
}

static void RotatingObject_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    RotatingObject* o = Ro(ptQTask);
    ModelObj* m = M(o);
    // The "Orientation" the object file gives is the base it turns from (a placed fan keeps the
    // tilt its designer gave it).
    char zName[ROTATINGOBJECT_NAME_SIZE + 1] = {};
    // The buffer is one byte longer than the field, so a model name of all 16 characters still
    // ends in a zero.
    memcpy(zName, o->zModel, ROTATINGOBJECT_NAME_SIZE);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // The model is selected again only when it differs, and an empty name selects null.
    if (ptModel != m->ptModel) RigidDynCubeObj_SelectModel(&o->tRigid, ptModel);
    PlacedModel_Move(&o->tRigid, &o->tPosition);
    m->tOrientation = o->tBaseOrientation;
    for (int32 i = 0; i < 3; i++) {
        // Speed and target both start at the full value, so the object is turning at once with no
        // run-up; the acceleration comes into play when the targets drop to 0.
        o->avTargetSpeed[i] = o->avSpeed[i] = o->avFullSpeed[i];
        o->avAngle[i] = 0.0f;
    }
    Machinery_StartSound(&o->ptSound, o->zRotateSound, ROTATINGOBJECT_NAME_SIZE, ptQTask, &o->tPosition);
    LevelExpression_Compile(&o->tOnExpression, ptQTask);
    RigidDynCubeObj_VisitAttachments(&o->tRigid);
    ModelObj_Reattach(m);
    ModelObj_Update(m);
}

static void RotatingObject_WeaponHitHandler(QTask* ptQTask, void*) {
    RotatingObject* o = Ro(ptQTask);
    // Only sets the flag; the next tick sees it and clears the targets, so the object winds down
    // instead of halting. Nothing here clears the flag again.
    if (o->isDestructable) o->isDestroyed = 1;
}

static void RotatingObject_UpdateAttachmentHandler(QTask* ptQTask) {
    RotatingObject* o = Ro(ptQTask);
    ModelObj* m = M(o);
    // An object that is in no world has no placement to follow, and its attachments are not told
    // either.
    if (!m->ptWorld) return;
    ModelObj_Update(m);
    // The orientation the model holds after its update becomes the new base. It has to be saved
    // before the product below overwrites it with the turned one; the current rotation is then put
    // back on top, so the spin goes on without a jump.
    o->tBaseOrientation = m->tOrientation;
    o->tPosition = m->tDynCubeObj.tQObj.tPosition;
    Matrix3_Mul(&m->tOrientation, &o->tBaseOrientation, &o->tRotation);
    m->tOrientation.nCount = o->tBaseOrientation.nCount + o->tRotation.nCount + 1;
    const uint16 e = ModelObj_GetUpdateAttachmentEvent();
    // Passed on last, once the turned orientation stands, first to the magic objects in their
    // container if there is one, then to the object's own children.
    if (m->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(m->ptMagicObjContainer, e);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, e);
}

static void RotatingObject_SoundParametersHandler(QTask* ptQTask, void* pxContext) {
    Machinery_AnswerSound(M(Ro(ptQTask)), Ro(ptQTask)->atSoundChannels, pxContext);
}

void RotatingObject_RegisterTaskType(void) {
    // Position, orientation and model name are written to the object's own fields, not to the
    // model; they take effect when the update-internal-data handler applies them.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, RotatingObject, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, RotatingObject, tBaseOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, RotatingObject, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rotate sound", String16, RotatingObject, zRotateSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Degrees per second X-axis", Degrees, RotatingObject, avFullSpeed[0], PARAM_FLAGS_ALL),
        PARAM_FIELD("Degrees per second Y-axis", Degrees, RotatingObject, avFullSpeed[1], PARAM_FLAGS_ALL),
        PARAM_FIELD("Degrees per second Z-axis", Degrees, RotatingObject, avFullSpeed[2], PARAM_FLAGS_ALL),
        PARAM_FIELD("Acceleration, degrees per second X-axis", Degrees, RotatingObject, avAcceleration[0], PARAM_FLAGS_ALL),
        PARAM_FIELD("Acceleration, degrees per second Y-axis", Degrees, RotatingObject, avAcceleration[1], PARAM_FLAGS_ALL),
        PARAM_FIELD("Acceleration, degrees per second Z-axis", Degrees, RotatingObject, avAcceleration[2], PARAM_FLAGS_ALL),
        PARAM_FIELD("Destructable", Bool8, RotatingObject, isDestructable, PARAM_FLAGS_ALL),
        PARAM_FIELD("On expression", VarString, RotatingObject, tOnExpression, PARAM_FLAGS_ALL),
    };
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, RotatingObject_CreateHandler},
        {QTASK_EVENT_RUN, RotatingObject_RunHandler},
        {QTASK_EVENT_DELETE, RotatingObject_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), RotatingObject_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), RotatingObject_WeaponHitHandler},
    };
    // The sound event is looked up by name and may be absent; its row is then left out and the
    // type registers without it.
    const int32 eSound = QTask_FindEvent("UpdateSoundParameterList", 1);
    if (eSound >= 0) atRows.push_back(QTaskHandlerRow((uint16)eSound, RotatingObject_SoundParametersHandler));
    atRows.push_back(QTaskHandlerRow(ModelObj_GetUpdateAttachmentEvent(), RotatingObject_UpdateAttachmentHandler));
    const TaskTypeDesc tDesc = {"RotatingObject", (int32)sizeof(RotatingObject), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), atRows.data(), (int32)atRows.size(), TASKFILES_SAVE_ALL,
                                &rotating.ptList};
    rotating.eObject = TaskTypeDesc_Register(&tDesc);
}

void RotatingObject_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&rotating.eObject); }

/*
==============================================================================
RADAR DISH
==============================================================================
*/
void RadarDish_Tick(RadarDish* d) {
    // The angle is measured from the base, not from the last orientation, so the base must hold
    // the dish's unturned placement for the result to be right.
    Machinery_RampSpeed(&d->vSpeed, d->vTargetSpeed, d->tParameters.vAcceleration, &d->vAngle);
    ModelObj* m = M(d);
    Math_MatrixRotateZ(&m->tOrientation, &d->tBaseOrientation, d->vAngle * MACHINERY_DEG_TO_RAD);
    m->tOrientation.nCount = d->tBaseOrientation.nCount + 1;
    // A dish of speed 0 stands still: its factor is 0 rather than a division by zero.
    d->atSoundChannels[1].vValue =
        d->tParameters.vSpeed != 0.0f ? Machinery_Clamp01(d->vSpeed / d->tParameters.vSpeed) : 0.0f;
}

static void RadarDish_CreateHandler(QTask* ptQTask, void* pxContext) {
    RadarDish* d = Rd(ptQTask);
    // The MagicObj handler has to run first: the base orientation and the sound's position are
    // read below from what it leaves in the model part.
    PlacedModel_CallTypeHandler(MagicObj_GetType(), QTASK_EVENT_CREATE, ptQTask, pxContext);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    memset(&d->tParameters, 0, sizeof(d->tParameters));
    // Without a parameter block the zeroed values stay: speed 0 and an empty sound name, which
    // gives a still and silent dish.
    if (I && I->pxParameters) d->tParameters = *static_cast<const RadarDishParameters*>(I->pxParameters);
    // The dish begins at full speed; the acceleration is used once a hit has lowered the target.
    d->vTargetSpeed = d->vSpeed = d->tParameters.vSpeed;
    d->vAngle = 0.0f;
    d->tBaseOrientation = M(d)->tOrientation;
    d->ptSound = nullptr;
    d->atSoundChannels[0].nCount = 1;
    d->atSoundChannels[1].vValue = 0.0f;
    Machinery_StartSound(&d->ptSound, d->tParameters.zSound, RADARDISH_SOUND_SIZE, ptQTask,
                         &M(d)->tDynCubeObj.tQObj.tPosition);
}

static void RadarDish_RunHandler(QTask* ptQTask) {
    // The children run before the dish turns, so during their run it still shows the orientation
    // of the previous tick.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    RadarDish_Tick(Rd(ptQTask));
}

static void RadarDish_DeleteHandler(QTask* ptQTask) {
    // The dish's own reference is given up before the MagicObj handler takes down the part it is
    // built on, the reverse of the order in Create.
    Machinery_ReleaseSound(&Rd(ptQTask)->ptSound);
    PlacedModel_CallTypeHandlerNoContext(MagicObj_GetType(), QTASK_EVENT_DELETE, ptQTask);
}

static void RadarDish_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    RadarDish* d = Rd(ptQTask);
    d->tBaseOrientation = M(d)->tOrientation;
    // A nonzero number in the context keeps the event from going on to the children; a null
    // context or a 0 lets it through.
    if (!(pxContext && *static_cast<const int32*>(pxContext) != 0))
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), pxContext);
}

// The owner moved the dish: its new placement is the base the angle turns from.
static void RadarDish_UpdateMagicObjHandler(QTask* ptQTask, void* pxContext) {
    RadarDish* d = Rd(ptQTask);
    PlacedModel_CallTypeHandler(MagicObj_GetType(), MagicObj_GetUpdateEvent(), ptQTask, pxContext);
    d->tBaseOrientation = M(d)->tOrientation;
    ModelObj* m = M(d);
    // Turns the new placement by the present angle at once; otherwise the dish would show its
    // unturned pose until the next tick.
    Math_MatrixRotateZ(&m->tOrientation, &d->tBaseOrientation, d->vAngle * MACHINERY_DEG_TO_RAD);
}

// Leaves the speed itself alone, so the dish runs down at its acceleration: from 30 degrees per
// second at 10 per second squared it takes about 90 ticks, or three seconds. No handler raises the
// target again.
static void RadarDish_WeaponHitHandler(QTask* ptQTask, void*) { Rd(ptQTask)->vTargetSpeed = 0.0f; }

// The definition's arguments: sound name, speed, acceleration.
static void RadarDish_ParseHandler(QTask*, void* pxContext) {
    MagicObjParseInfo* ptInfo = static_cast<MagicObjParseInfo*>(pxContext);
    // If the block or the argument list is missing, the parameters are left as they were.
    if (!ptInfo || !ptInfo->pxParameters || !ptInfo->ptArguments) return;
    RadarDishParameters* r = static_cast<RadarDishParameters*>(ptInfo->pxParameters);
    ScriptArgList* a = ptInfo->ptArguments;
    const int32 n = ptInfo->nFirstArgument;
    char zText[RADARDISH_SOUND_SIZE + 1] = {};
    memset(r->zSound, 0, sizeof(r->zSound));
    // At most 31 characters are copied into the cleared field, so the name always ends in a zero;
    // a longer one is cut.
    strncpy(r->zSound, Script_GetStringArg(a, n, zText, sizeof(zText)), sizeof(r->zSound) - 1);
    // The dish's arguments start at nFirstArgument, so all three are counted from there and not
    // from 0.
    r->vSpeed = (float)Script_GetFloatArg(a, n + 1);
    r->vAcceleration = (float)Script_GetFloatArg(a, n + 2);
}

static void RadarDish_ParameterSizeHandler(QTask*, void* pxContext) {
    // This size must be that of the struct the parse handler fills and Create copies, so all three
    // have to keep using RadarDishParameters.
    if (pxContext) *static_cast<int32*>(pxContext) = (int32)sizeof(RadarDishParameters);
}

static void RadarDish_SoundParametersHandler(QTask* ptQTask, void* pxContext) {
    Machinery_AnswerSound(M(Rd(ptQTask)), Rd(ptQTask)->atSoundChannels, pxContext);
}

void RadarDish_RegisterTaskType(void) {
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, RadarDish_CreateHandler},
        {QTASK_EVENT_RUN, RadarDish_RunHandler},
        {QTASK_EVENT_DELETE, RadarDish_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), RadarDish_UpdateInternalDataHandler},
        {MagicObj_GetParseParametersEvent(), RadarDish_ParseHandler},
        {MagicObj_GetParameterSizeEvent(), RadarDish_ParameterSizeHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), RadarDish_WeaponHitHandler},
        {MagicObj_GetUpdateEvent(), RadarDish_UpdateMagicObjHandler},
    };
    const int32 eSound = QTask_FindEvent("UpdateSoundParameterList", 1);
    if (eSound >= 0) atRows.push_back(QTaskHandlerRow((uint16)eSound, RadarDish_SoundParametersHandler));
    // The type has no parameter table, because its values come from the model definition through
    // the parse handler.
    const TaskTypeDesc tDesc = {"RadarDish", (int32)sizeof(RadarDish), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                atRows.data(), (int32)atRows.size()};
    rotating.eDish = TaskTypeDesc_Register(&tDesc);
    // The constant carries the type number, so it can be made only after the registration has
    // returned one.
    Script_RegisterIntConstant("TASKTYPE_RADARDISH", rotating.eDish);
    MagicObj_AddConfigChoice("TASKTYPE_RADARDISH");
}

void RadarDish_UnregisterTaskType(void) {
    // The script symbol goes first, so that it does not outlast the type whose number it holds.
    Script_UnregisterSymbol("TASKTYPE_RADARDISH");
    TaskTypeDesc_Unregister(&rotating.eDish);
}
