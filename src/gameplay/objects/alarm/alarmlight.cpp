// The alarm light and its spinning reflectors.
#include "gameplay/objects/alarm/alarmlight.h"

#include <cmath>
#include <cstring>

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/effects/flashtask.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "render/draw2d.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/world.h"

#define ALARMLIGHT_GLARE_FLAGS 0x1040008u
// Half the width of the glare in world units, 1.5 m at 4096 units to the metre. The draw handler
// divides it by the depth.
#define ALARMLIGHT_GLARE_SIZE 6144.0f

static struct {
    uint16 eLight = QTASK_TYPE_UNDEFINED;
    uint16 eReflector = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    // Requested once at registration. The draw handler tests both the sprite and its font, so a
    // light without them shows its model and no glare.
    GameSprite* ptSprite = nullptr;
} alarmlight;

uint16 AlarmLight_GetTaskType(void) { return alarmlight.eLight; }
uint16 AlarmLightReflector_GetTaskType(void) { return alarmlight.eReflector; }

// Unchecked casts for handlers that know their type. AlarmLight_Of is the checked way in for a
// task that may be something else.
static AlarmLight* Al(QTask* p) { return reinterpret_cast<AlarmLight*>(p); }
static AlarmLightReflector* Rf(QTask* p) { return reinterpret_cast<AlarmLightReflector*>(p); }
static RigidDynCubeObj* R(AlarmLight* a) { return &a->tInterior.tRigid; }
static ModelObj* M(AlarmLight* a) { return &a->tInterior.tRigid.tModelObj; }

// The reflector's way to its light. The owner may be null or some other object, and the reflector
// then neither spins nor draws.
static AlarmLight* AlarmLight_Of(QTask* p) {
    return p && alarmlight.eLight != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), alarmlight.eLight)
               ? Al(p)
               : nullptr;
}

static const LevelObjectSymbol alarmlight_atSymbols[] = {
    LEVELOBJECT_SYMBOL(AlarmLight, isOn),
    LEVELOBJECT_SYMBOL(AlarmLight, isDestroyed),
};

// The flash of a light that comes on: a red glare that swells to 8 m within a third of a second
// and is gone a second after the alarm came on.
static const FlashKey alarmlight_atFlash[] = {
    {1.0f, 0.25f, 0.15f, 10, 0.0f},
    {1.0f, 0.25f, 0.15f, 20, 8.0f * 4096.0f},
    {0.0f, 0.0f, 0.0f, 0, 0.0f},
};

// Hands out the static table itself, so the caller must not free it. pnKeys must not be null.
const FlashKey* AlarmLight_GetFlashKeys(int32* pnKeys) {
    *pnKeys = (int32)(sizeof(alarmlight_atFlash) / sizeof(alarmlight_atFlash[0]));
    return alarmlight_atFlash;
}

// The flash runs as a child of the light, which runs its children while it is whole.
static void AlarmLight_Flash(QTask* ptQTask, AlarmLight* a) {
    // The game's world is preferred, with the current world as the fallback. With neither, or
    // before the flash type is registered, the light simply comes on without a flash.
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    if (!ptWorld || FlashTask_GetTaskType() == QTASK_TYPE_UNDEFINED) return;
    int32 nKeys = 0;
    const FlashKey* atKey = AlarmLight_GetFlashKeys(&nKeys);
    FlashTask_Create(ptQTask, ptWorld, &a->tPosition, atKey, nKeys);
}

// A wrecked light runs no children: its flash, if any, goes with it.
static void AlarmLight_EndFlash(QTask* ptQTask) {
    const uint16 eFlash = FlashTask_GetTaskType();
    // Without a flash type no flash can have been made. The loop below asks for the first child
    // again after each deletion, so it clears several flashes as well as one.
    if (eFlash == QTASK_TYPE_UNDEFINED) return;
    while (QTask* ptFlash = QTask_GetFirstChildOfType(ptQTask, eFlash)) QTask_Delete(ptFlash);
}

// An unknown name leaves the present model in place, and a model that is already shown is not
// selected again.
static void AlarmLight_Show(AlarmLight* a, const char* zModel) {
    LODVirModel* m = PlacedModel_Find(zModel, ALARMLIGHT_NAME_SIZE);
    if (m && m != M(a)->ptModel) RigidDynCubeObj_SelectModel(R(a), m);
}

// Folds the angle into half turns, so the glare peaks twice in a full turn. Angle 0 gives 128, a
// quarter of pi gives 64, half of pi gives 0, and just short of pi it is nearly 128 again. The
// range 0 to 128 holds for angles that are not negative.
float AlarmLightReflector_Glare(float vAngle) {
    return fabsf(fmodf(vAngle, 3.14159265f) / 3.14159265f - 0.5f) * 2.0f * 128.0f;
}

// The one way a light is wrecked, shared by weapon hits and explosions. The first line makes a
// second hit harmless: no second blast and no second sound.
void AlarmLight_Destroy(AlarmLight* a) {
    if (a->isDestroyed) return;
    const Vector3d P = M(a)->tDynCubeObj.tQObj.tPosition;
    // One byte longer than the field and zeroed, so the name is terminated even when it fills all
    // ALARMLIGHT_SOUND_SIZE characters.
    char zSound[ALARMLIGHT_SOUND_SIZE + 1] = {};
    memcpy(zSound, a->zExplodeSound, ALARMLIGHT_SOUND_SIZE);
    ExplosionParams p{};
    p.ptPosition = &P;
    p.nExplosions = 1;
    p.vDamage = 0.05f;
    // Distances are in world units of 4096 to the metre: a blast radius of 1 m, a scorch mark of
    // half a metre and an AI range of 12 m.
    p.vRadius = 4096.0f;
    p.vScorchSize = 2048.0f;
    p.nFragments = 5;
    p.nFireballs = 2;
    p.zFragmentModel = "1009_01_1";
    p.zSound = zSound;
    p.eAIEvent = 20;
    p.nAIPriority = 1026;
    p.vAIRange = 49152.0f;
    Explosion_Create(&p);
    // From here on Run returns early and the reflectors stop spinning and drawing. The alarm sound
    // is not stopped here; the next Run does it.
    a->isDestroyed = 1;
    // Has to be done here, since Run no longer reaches the children of a wrecked light and a flash
    // left behind would freeze in place.
    AlarmLight_EndFlash(&a->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    AlarmLight_Show(a, a->zDestroyedModel);
}

static void AlarmLight_CreateHandler(QTask* ptQTask, void* pxContext) {
    AlarmLight* a = Al(ptQTask);
    QTask_CallBaseHandler(ptQTask, alarmlight.eLight, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(R(a), pxContext);
    a->tPosition = Vector3d{0, 0, 0};
    // A provisional place at the origin. The level's position and orientation are applied in
    // AlarmLight_UpdateInternalDataHandler.
    PlacedModel_Place(R(a), &a->tPosition, 1);
    // The identity matrix, so a light without an orientation of its own stands unrotated.
    a->tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    memset(a->zOnModel, 0, sizeof(a->zOnModel));
    memset(a->zOffModel, 0, sizeof(a->zOffModel));
    memset(a->zDestroyedModel, 0, sizeof(a->zDestroyedModel));
    memset(a->zOnSound, 0, sizeof(a->zOnSound));
    memset(a->zExplodeSound, 0, sizeof(a->zExplodeSound));
    a->isOn = a->isDestroyed = a->isSymbolsRegistered = 0;
    a->tOnExpression = LevelExpression{};
    a->ptSound = nullptr;
    // Membership in the explosion list pairs with LevelObject_LeaveLists in the delete handler.
    // The two must name the same lists.
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
}

// Does not call the parent's Run; it runs the children itself at the end. The sound comes first,
// then the wreck test, then the switch expression, and this order matters for each of them.
static void AlarmLight_RunHandler(QTask* ptQTask) {
    AlarmLight* a = Al(ptQTask);
    // A one-shot sound ends by itself: its reference then reads as none and the sound starts again.
    if (a->ptSound && !a->ptSound->pxObject) QReference_DeleteAndClear(&a->ptSound, &QTask_tQTaskRefMemPool);
    // Uses isOn as the last tick left it, because the expression is evaluated further down: the
    // sound starts, and stops, one tick after the light switches. For a wrecked light the
    // condition fails, so the sound is deleted here before the return below.
    if (a->isOn && !a->isDestroyed) {
        if (!a->ptSound)
            if (QTask* s = PlacedModel_StartSound(a->zOnSound, ALARMLIGHT_SOUND_SIZE, ptQTask, &a->tPosition))
                a->ptSound = QTaskRef_New(s, __FILE__, __LINE__);
    } else if (a->ptSound) {
        QTaskRef_DeleteTask(&a->ptSound);
    }
    // A wreck no longer evaluates its expression, so its isOn symbol keeps the value it had when
    // it was destroyed. Expressions that care must look at isDestroyed too.
    if (a->isDestroyed) return;
    // Kept so that the steps below act on a change alone; a light that stays on gets one flash,
    // not one per tick.
    const uint8 isWasOn = a->isOn;
    if (LevelExpression_IsSet(&a->tOnExpression))
        a->isOn = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&a->tOnExpression, ptQTask));
    if (isWasOn && !a->isOn) AlarmLight_Show(a, a->zOnModel);
    else if (!isWasOn && a->isOn) {
        AlarmLight_Show(a, a->zOffModel);
        AlarmLight_Flash(ptQTask, a);
    }
    // The flash runs in this pass. Objects held in the model's own container are not direct
    // children and need the second pass. Both come after the expression, so they see this tick's
    // isOn.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    if (M(a)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChildNoContext(M(a)->ptMagicObjContainer, QTASK_EVENT_RUN);
}

static void AlarmLight_DeleteHandler(QTask* ptQTask) {
    AlarmLight* a = Al(ptQTask);
    // Left first, so that an explosion cannot find a light that is being taken apart.
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    LevelExpression_Free(&a->tOnExpression);
    LevelObject_SendRemoveSymbols(ptQTask);
    // The model is given up before the object is taken out of the world, while the rigid object is
    // still whole.
    RigidDynCubeObj_SelectModel(R(a), nullptr);
    PlacedModel_Remove(R(a), 1);
    if (a->ptSound) QTaskRef_DeleteTask(&a->ptSound);
    // Last, because the steps above still use the light's fields and its place in the world.
    QTask_CallBaseHandlerNoContext(ptQTask, alarmlight.eLight, QTASK_EVENT_DELETE);
}

static void AlarmLight_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    AlarmLight* a = Al(ptQTask);
    AlarmLight_Show(a, a->zOffModel);
    // The parameters are copied into the model here. The orientation goes first, since
    // PlacedModel_Place is given the position alone.
    M(a)->tOrientation = a->tOrientation;
    PlacedModel_Place(R(a), &a->tPosition, 1);
    LevelExpression_Compile(&a->tOnExpression, ptQTask);
}

// One hit is enough: the strength of the hit is not looked at. Destroy itself ignores hits on a
// wreck.
static void AlarmLight_WeaponHitHandler(QTask* ptQTask, void*) { AlarmLight_Destroy(Al(ptQTask)); }

static void AlarmLight_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    AlarmLight* a = Al(ptQTask);
    const ExplosionHitRecord* h = static_cast<const ExplosionHitRecord*>(pxContext);
    // A wreck is sorted out here already, which saves the distance test for each later explosion.
    if (!h || a->isDestroyed) return;
    // Filled by position, so the order must match the fields of GameEffect.
    const GameEffect e = {h->ptSource, h->ptPosition, h->vDamage, h->vRadius, h->vFalloff, h->eFalloffType};
    // A factor other than 0 wrecks the light, however small; its size does not matter. The light's
    // own radius is passed along with its centre.
    if (Game_ObjectDistanceFactor(&e, &M(a)->tDynCubeObj.tQObj.tPosition, ptQTask, RigidDynCubeObj_GetRadius(R(a))) != 0.0f)
        AlarmLight_Destroy(a);
}

static void AlarmLight_UpdateAttachmentHandler(QTask* ptQTask) {
    AlarmLight* a = Al(ptQTask);
    // The parent's handler first moves the light with the object it is attached to; the new place
    // is then read back. This is the reverse of UpdateInternalData, and without it the sound and
    // the flash would start where the light was first put.
    QTask_CallBaseHandlerNoContext(ptQTask, alarmlight.eLight, ModelObj_GetUpdateAttachmentEvent());
    a->tOrientation = M(a)->tOrientation;
    a->tPosition = M(a)->tDynCubeObj.tQObj.tPosition;
}

/*
==============================================================================
REFLECTOR
==============================================================================
*/
static void AlarmLightReflector_CreateHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, alarmlight.eReflector, QTASK_EVENT_CREATE, pxContext);
    Rf(ptQTask)->vAngle = 0.0f;
}

// While the light is off the angle is kept, so the reflector takes up its spin where it stopped.
// Its children run whether or not it spins.
static void AlarmLightReflector_RunHandler(QTask* ptQTask) {
    AlarmLightReflector* r = Rf(ptQTask);
    AlarmLight* a = AlarmLight_Of(r->tMagic.ptOwner);
    if (a && a->isOn && !a->isDestroyed) {
        r->vAngle += ALARMLIGHT_SPIN;
        ModelObj* m = &r->tMagic.tRigid.tModelObj;
        // A copy, since it is changed below and the light must keep its own orientation. The
        // reflector's matrix is rebuilt from this and the full angle on each tick, so rounding
        // errors do not add up in it.
        Matrix3 tBase = M(a)->tOrientation;
        // Adds the turn of the attachment point, if there is one, before the spin. The result
        // overwrites an input, so Matrix3_Mul must work in place.
        if (m->tAttachment.ptPointOrientation) Matrix3_Mul(&tBase, &tBase, m->tAttachment.ptPointOrientation);
        Math_MatrixRotateX(&m->tOrientation, &tBase, r->vAngle);
    }
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// The glare is seen from the reflector's front only (its third axis towards the viewer).
int AlarmLightReflector_IsFacing(const AlarmLightReflector* r, const Vector3d* ptViewer) {
    const ModelObj* m = &r->tMagic.tRigid.tModelObj;
    const Vector3d& P = m->tDynCubeObj.tQObj.tPosition;
    const float* o = m->tOrientation.avM;
    // The dot product of the third axis, elements 2, 5 and 8, with the line from the reflector to
    // the viewer. With an unrotated reflector it is just the difference in Z: a viewer at 4096
    // more gives 4096 and sees the glare, one at 4096 less does not. Exactly side on gives 0 and
    // counts as not facing.
    const double d = (ptViewer->vX - P.vX) * o[2] + (ptViewer->vY - P.vY) * o[5] + (ptViewer->vZ - P.vZ) * o[8];
    return d > 0.0;
}

static void AlarmLightReflector_DrawHandler(QTask* ptQTask, void* pxContext) {
    AlarmLightReflector* r = Rf(ptQTask);
    AlarmLight* a = AlarmLight_Of(r->tMagic.ptOwner);
    // This drops the reflector's model too, not just the glare, so a wrecked light shows none of
    // its reflectors.
    if (!a || a->isDestroyed) return;
    const TransContext* t = TransContext_GetActive();
    // The glare needs a light that is on, an active view, a loaded sprite and a viewer in front.
    // If one is missing, the model below is still drawn.
    if (a->isOn && t && alarmlight.ptSprite && alarmlight.ptSprite->ptFont && AlarmLightReflector_IsFacing(r, &t->tPosition)) {
        const Vector3d P = Game_GetObjectPointPosition(ptQTask, 0);
        float x, y, z;
        // A depth of 0 or less means the point is not in front of the viewer. The test also keeps
        // the division below from dividing by zero.
        if (TransContext_ProjectPointActive(&P, &x, &y, &z) && z > 0.0f) {
            // Perspective size: with a scale of 500 and a depth of 61440 (15 m) half the width is
            // 6144 * 500 / 61440 = 50, so the quad is 100 wide. At twice the depth it is half
            // that.
            const float hx = ALARMLIGHT_GLARE_SIZE * t->vScaleX / z, hy = ALARMLIGHT_GLARE_SIZE * t->vScaleY / z;
            // The same brightness goes to the red of all four corners with green and blue at 0, so
            // the glare pulses in plain red as the reflector turns.
            const float v = AlarmLightReflector_Glare(r->vAngle);
            Draw2D_SpriteQuadColours(alarmlight.ptSprite->ptFont, x - hx, y - hy, x + hx, y - hy, x - hx, y + hy, x + hx,
                                     y + hy, v, 0, 0, v, 0, 0, v, 0, 0, v, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, z, 0,
                                     ALARMLIGHT_GLARE_FLAGS, 0);
        }
    }
    RigidDynCubeObj_Draw(ptQTask, pxContext);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void AlarmLight_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, AlarmLight, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, AlarmLight, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("On expression", VarString, AlarmLight, tOnExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("On model", String16, AlarmLight, zOnModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Off model", String16, AlarmLight, zOffModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Destroyde model", String16, AlarmLight, zDestroyedModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("On sound", String16, AlarmLight, zOnSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explode sound", String16, AlarmLight, zExplodeSound, PARAM_FLAGS_ALL),
    };
    // Not static, because most of the event numbers are asked for at run time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AlarmLight_CreateHandler},
        {QTASK_EVENT_RUN, AlarmLight_RunHandler},
        {QTASK_EVENT_DELETE, AlarmLight_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AlarmLight_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), AlarmLight_WeaponHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), AlarmLight_ExplosionHitHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             // The same flag goes to the remove row below, which keeps registering and removing in
             // step.
             LevelObject_RegisterSymbols(p, &Al(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(alarmlight_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &Al(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(alarmlight_atSymbols));
         })},
        {ModelObj_GetUpdateAttachmentEvent(), AlarmLight_UpdateAttachmentHandler},
    };
    const TaskTypeDesc tLight = {"AlarmLight", (int32)sizeof(AlarmLight), SectorInteriorObject_GetTypeId(),
                                 TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                 &alarmlight.ptList};
    alarmlight.eLight = TaskTypeDesc_Register(&tLight);
    // Follows the registration, because the constant carries the type number just assigned.
    // Scripts can then name the type.
    Script_RegisterIntConstant("TASKTYPE_ALARMLIGHT", alarmlight.eLight);
    const QTaskHandlerRow atReflector[] = {
        {QTASK_EVENT_CREATE, AlarmLightReflector_CreateHandler},
        {QTASK_EVENT_RUN, AlarmLightReflector_RunHandler},
        {QTASK_EVENT_ENTER, AlarmLightReflector_DrawHandler},
    };
    const TaskTypeDesc tReflector = {"AlarmLightReflector", (int32)sizeof(AlarmLightReflector), MagicObj_GetType(),
                                     TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atReflector)};
    alarmlight.eReflector = TaskTypeDesc_Register(&tReflector);
    Script_RegisterIntConstant("TASKTYPE_ALARMLIGHTREFLECTOR", alarmlight.eReflector);
    // Offers the reflector as a choice in the configuration of magic objects. The string is the
    // same as the script constant registered above, and the two must stay alike.
    MagicObj_AddConfigChoice("TASKTYPE_ALARMLIGHTREFLECTOR");
    alarmlight.ptSprite = GameSprite_Request("alarmlight.spr");
}

void AlarmLight_UnregisterTaskType(void) {
    // The script names go first, so that no constant is left holding the number of a type already
    // unregistered. The reflector goes before the light, the reverse of registration.
    Script_UnregisterSymbol("TASKTYPE_ALARMLIGHTREFLECTOR");
    Script_UnregisterSymbol("TASKTYPE_ALARMLIGHT");
    TaskTypeDesc_Unregister(&alarmlight.eReflector);
    TaskTypeDesc_Unregister(&alarmlight.eLight);
}
