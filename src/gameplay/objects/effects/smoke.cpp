// Smoke (see smoke.h): the emission of the particles, the damage rhythm, the particle system built
// from the parameters, and the placement that follows a holding object.
#include "gameplay/objects/effects/smoke.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/objects/frame/levelobject.h"
#include "render/mtp.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/editorrigidobj.h"
#include "world/particle2d.h"
#include "world/world.h"

// Parameters come in through the task type's field table or Smoke_Create, and Smoke_Update turns
// them into a child particle system, a compiled generate expression and an attachment to the
// holder. Each run then moves the particles if asked, runs the children, settles the generate
// factor, sends damage and spends the accumulated budget on bursts. The system is held by
// reference and looked up again at each use, because it can be deleted independently of the smoke.
// Attachment updates rewrite only the work position, which emission and damage read; the placed
// position stays as the starting point for the next update. Registration must come first, since
// creation and the setters do nothing while the type is undefined.
#define SMOKE_TWO_PI 6.2831855f

// One record for the whole module: all smokes share the type, the sprites and the random
// generator, so the draws of one smoke advance the sequence for the others.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    RandomState tRandom = {0, 0, 0};
    GameSprite* aptSprite[4] = {nullptr, nullptr, nullptr, nullptr};  // fireball, blood1, smoke1, smoke2
    LODVirModel* ptModel = nullptr;
} smoke;

uint16 Smoke_GetTaskType(void) { return smoke.eType; }
uint16 Smoke_GetDamageEvent(void) { return HumanPlayer_GetSmokeDamageEvent(); }
void Smoke_ResetRandom(void) { Random_Seed(&smoke.tRandom, 0); }

static Smoke* Sm(QTask* p) { return reinterpret_cast<Smoke*>(p); }
// The checked cast for tasks from outside: null for a null task, for a task of another type and
// while the type is unregistered. Handlers use Sm directly, as they are called for this type.
static Smoke* Smoke_Of(QTask* p) {
    return p && smoke.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), smoke.eType) ? Sm(p)
                                                                                                                : nullptr;
}
static World* Smoke_World(void) { return Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld; }

// Gives null both when no reference was made and when the referenced system has been deleted
// since, so callers need only one test.
Particle2DDynCubeObjTask* Smoke_GetSystem(const Smoke* s) {
    return s->ptSystem ? static_cast<Particle2DDynCubeObjTask*>(QReference_GetObjectOrNull(s->ptSystem)) : nullptr;
}

uint32 Smoke_DrawFlags(int32 eFadeMode) {
    if (eFadeMode <= 0) return 0x1080000u;
    if (eFadeMode == 1) return 0x1000008u;
    return 0x1000010u;
}

// The low 16 bits over 65536 give a value from 0 up to but not including 1; 32768 gives 0.5.
static float Smoke_Draw(void) { return (float)(Random_Next(&smoke.tRandom) & 0xFFFF) / 65536.0f; }

/*
==============================================================================
EMITTING AND DAMAGE
==============================================================================
*/
static void Smoke_Emit(Smoke* s, Particle2DDynCubeObjTask* ptSystem) {
    const float vTheta = Smoke_Draw() * SMOKE_TWO_PI;
    // The distance is uniform along the radius, not over the area, so half the particles start
    // within half the radius and the cloud is denser in the middle. The disc is horizontal
    // whatever the emission axis, as the height is taken unchanged. A metre is 4096 world units.
    const float d = Smoke_Draw() * s->vRadius * 4096.0f;
    const Vector3d tAt = {s->tWorkPosition.vX + d * cosf(vTheta), s->tWorkPosition.vY + d * sinf(vTheta),
                          s->tWorkPosition.vZ};
    // Radians per second become radians per tick at 30 ticks a second.
    const float vSpin = (s->vMinRotation + Smoke_Draw() * (s->vMaxRotation - s->vMinRotation)) / 30.0f;
    // An Intensity of 0 draws nothing; its fade then takes the plain fade time.
    const float vFade = s->vIntensity > 0.0f ? s->vFadeTime / s->vIntensity : s->vFadeTime;
    // Life time in ticks: the default 0.5 s gives 15. The upper limit is applied before the cast
    // to int16 below, where a longer life would otherwise wrap.
    const int32 nDelay = Q_TruncToInt(s->vLifeTime * 30.0f);
    // Velocities go from metres per second to world units per tick, 4096 / 30 cut to 136, so 4.5
    // becomes 612. The fade is stretched by a low intensity: 1 s at intensity 0.5 gives 2 s, or 60
    // ticks.
    Particle2D_EmitBurst(&s->vAxis, ptSystem, &tAt, s->vRandomAngle, s->vMinVelocity * 136.0f, s->vMaxVelocity * 136.0f,
                         s->vIntensity, vSpin, 0.0f, 1.0f, (int16)(nDelay > 32767 ? 32767 : nDelay),
                         Q_TruncToInt(vFade * 30.0f));
}

// The countdown starts at zero, so the first record goes out on the first generating tick. It
// stands still while the factor is 0 or less, because the run handler does not call this then.
static void Smoke_DamageStep(Smoke* s) {
    if (s->nDamageCountdown != 0) {
        s->nDamageCountdown--;
        return;
    }
    s->nDamageCountdown = 30;
    HumanPlayerSmokeDamage r{};
    r.tCentre = s->tWorkPosition;
    r.vRadius = s->vDamageRadius * 4096.0f;
    r.vAmount = s->vDamagePerSec;
    const uint16 e = Smoke_GetDamageEvent();
    // An event number out of range means there is no such event to send; the countdown has been
    // restarted by then all the same.
    if (e >= QTASK_MAX_EVENTS) return;
    // The list is taken anew at every step: a handler may make humans, and a full list grows.
    for (int32 i = 0; Human_GetHumanList() && i < Human_GetHumanList()->nCount; i++) {
        QTask* h = Human_GetHumanList()->aptQTask[i];
        // Humans whose type has no handler for the event are passed over. The handlers all get the
        // same record, so a change made by one is seen by the next.
        if (h && QTask_GetQTaskEventHandler(QTask_GetType(h), e)) QTask_TriggerQTaskEvent(h, e, &r);
    }
}

// Without a live system the whole tick is skipped, children and damage included, and no budget
// builds up for a later burst.
static void Smoke_RunHandler(QTask* ptQTask) {
    Smoke* s = Sm(ptQTask);
    Particle2DDynCubeObjTask* ptSystem = Smoke_GetSystem(s);
    if (!ptSystem) return;
    // Existing particles are carried along by the distance the smoke moved since the last tick.
    // This needs a valid previous position, hence the flag that Smoke_Update clears.
    if (s->isMoveParticles && s->isHasPrevious) {
        const Vector3d d = {s->tWorkPosition.vX - s->tPrevious.vX, s->tWorkPosition.vY - s->tPrevious.vY,
                            s->tWorkPosition.vZ - s->tPrevious.vZ};
        Particle2D_Translate(ptSystem, &d);
    }
    s->tPrevious = s->tWorkPosition;
    s->isHasPrevious = 1;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // A set expression overwrites the factor at each run, so a value from Smoke_SetGenerateFactor
    // lasts only until the next run of such a smoke.
    if (LevelExpression_IsSet(&s->tGenerateFactor))
        s->vGenerateFactor = LevelExpression_Evaluate(&s->tGenerateFactor, ptQTask);
    if (s->vGenerateFactor > 0.0 && s->isDoDamage) Smoke_DamageStep(s);
    // The budget grows by particles per second each tick and one particle costs 30. With a factor
    // of 45 the first ticks hold 45, 60 and 75 and emit 1, 1 and 2 particles, leaving 15, 30 and
    // 15. Exactly 30 emits nothing yet, so a factor of 30 starts on its second tick and then gives
    // one a tick.
    s->vAccumulator += (float)s->vGenerateFactor;
    // The run of the children may have ended the system (its parent deleted it): emit only into one
    // that is still there.
    ptSystem = Smoke_GetSystem(s);
    while (s->vAccumulator > 30.0f) {
        // The budget is spent even when the system has gone, which keeps the loop finite and
        // leaves no backlog.
        if (ptSystem) Smoke_Emit(s, ptSystem);
        s->vAccumulator -= 30.0f;
    }
}

/*
==============================================================================
THE SYSTEM AND THE PLACEMENT
==============================================================================
*/
static void Smoke_ComputeOffset(Smoke* s) {
    s->vAttachOffset = Vector3{0, 0, 0};
    const Vector3d* p = s->tAttachment.pvParentPosition;
    const Matrix3* R = s->tAttachment.ptParentOrientation;
    if (!p || !R) return;
    const double d[3] = {s->tWorkPosition.vX - p->vX, s->tWorkPosition.vY - p->vY, s->tWorkPosition.vZ - p->vZ};
    const float* m = R->avM;
    s->vAttachOffset.vX = (float)(m[0] * d[0] + m[3] * d[1] + m[6] * d[2]);
    s->vAttachOffset.vY = (float)(m[1] * d[0] + m[4] * d[1] + m[7] * d[2]);
    s->vAttachOffset.vZ = (float)(m[2] * d[0] + m[5] * d[1] + m[8] * d[2]);
}

// The record is cleared first, so if no ancestor answers, its pointers stay null and the smoke
// stays where it was placed. The work position must already be set, as the offset is measured from
// it.
static void Smoke_Attach(QTask* ptQTask) {
    Smoke* s = Sm(ptQTask);
    memset(&s->tAttachment, 0, sizeof(s->tAttachment));
    s->tAttachment.nAttachIndex = -1;
    if (QTask_GetParent(ptQTask)) QTask_TriggerParentEvent(ptQTask, ModelObj_GetAttachEvent(), &s->tAttachment);
    Smoke_ComputeOffset(s);
}

// The parameter's numbering differs from the array's order: index 2 takes the last entry and 3,
// like any other number, takes the one before it. A sprite that is absent gives a null font.
static const Font* Smoke_Sprite(int32 nSprite) {
    GameSprite* p = nSprite == 0 ? smoke.aptSprite[0]
                    : nSprite == 1 ? smoke.aptSprite[1]
                    : nSprite == 2 ? smoke.aptSprite[3]
                                   : smoke.aptSprite[2];
    return p ? p->ptFont : nullptr;
}

// Applies the parameters after creation or an edit. It is safe to repeat: the system is rebuilt or
// kept, and the work position returns to the placed one.
static void Smoke_Update(QTask* ptQTask) {
    Smoke* s = Sm(ptQTask);
    s->tWorkPosition = s->tPosition;
    // A mode outside 0..2 (the editor's limits) would give no defined look: it counts as the nearest.
    if (s->eFadeMode < 0) s->eFadeMode = 0;
    if (s->eFadeMode > 2) s->eFadeMode = 2;
    // An unchanged intensity means that some other parameter may have changed, so the system is
    // dropped and rebuilt below. When the intensity differs, the living particles are kept, since
    // intensity is passed with each burst and not built into the system.
    if (s->vIntensity == s->vPreviousIntensity && s->ptSystem) {
        if (Particle2DDynCubeObjTask* p = Smoke_GetSystem(s)) QTask_Delete(&p->tObj.tQObj.tQTask);
        QReference_DeleteAndClear(&s->ptSystem, &QTask_tQTaskRefMemPool);
    }
    s->vPreviousIntensity = s->vIntensity;
    // The work position may just have jumped back to the placed one; without this the next run
    // would shift the particles by that jump.
    s->isHasPrevious = 0;
    if (!Smoke_GetSystem(s)) {
        // A reference whose system has already gone must be released before a new one is stored
        // over it.
        if (s->ptSystem) QReference_DeleteAndClear(&s->ptSystem, &QTask_tQTaskRefMemPool);
        // An Alpha of 0 points straight up, (0,0,1); an Alpha of 90 degrees with Gamma 0 gives
        // (0,-1,0).
        s->vAxis = Vector3{sinf(s->vAlpha) * sinf(s->vGamma), -sinf(s->vAlpha) * cosf(s->vGamma), cosf(s->vAlpha)};
        // Fire hurts even if its parameters do not ask for it. The values are written into the
        // parameters themselves, so they remain if the sprite is changed later.
        if (s->nSprite == 0 && !s->isDoDamage) {
            s->isDoDamage = 1;
            s->vDamagePerSec = 0.5f;
            s->vDamageRadius = 1.0f;
        }
        const Vector3 vAcceleration = {0.0f, 0.0f, -204.8f * s->vGravity};
        const Vector3 vColour = {s->avColour[0] * 63.0f, s->avColour[1] * 63.0f, s->avColour[2] * 63.0f};
        const float vSize = s->vParticleSize * 4096.0f;
        Particle2DDynCubeObjTask* p = Particle2D_CreateSystem(
            ptQTask, Smoke_World(), Smoke_Sprite(s->nSprite), &vAcceleration, &vColour, vSize, vSize, 409600.0f,
            Smoke_DrawFlags(s->eFadeMode), 0, s->vSizeDelta / 30.0f, 0.0f, s->nParticles, nullptr);
        if (p) {
            s->ptSystem = QTaskRef_New(&p->tObj.tQObj.tQTask, __FILE__, __LINE__);
            // A smoke may stand at a factor of 0 for a long time, so its system has to outlive its
            // last particle.
            Particle2D_SetDeleteWhenEmpty(p, 0);
        }
    }
    // Set outside the branch above so that a kept system also gets a changed cutoff; for a new one
    // it replaces the 100 m given at creation.
    if (Particle2DDynCubeObjTask* p = Smoke_GetSystem(s)) Particle2D_SetDrawDistance(p, s->vViewCutoff * 4096.0f);
    LevelExpression_Compile(&s->tGenerateFactor, ptQTask);
    Smoke_Attach(ptQTask);
}

static void Smoke_UpdateInternalDataHandler(QTask* ptQTask, void*) { Smoke_Update(ptQTask); }

// The holder's position and matrix are read through the stored pointers at each update, so its
// movement needs no new attach request. Children are told afterwards, once the work position is
// current.
static void Smoke_UpdateAttachmentHandler(QTask* ptQTask) {
    Smoke* s = Sm(ptQTask);
    const Vector3d* p = s->tAttachment.pvParentPosition;
    const Matrix3* R = s->tAttachment.ptParentOrientation;
    if (p && R) {
        const float* m = R->avM;
        const Vector3& o = s->vAttachOffset;
        s->tWorkPosition = {p->vX + m[0] * o.vX + m[1] * o.vY + m[2] * o.vZ,
                            p->vY + m[3] * o.vX + m[4] * o.vY + m[5] * o.vZ,
                            p->vZ + m[6] * o.vX + m[7] * o.vY + m[8] * o.vZ};
    }
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}

static void Smoke_ParentChangedHandler(QTask* ptQTask, void*) {
    Smoke* s = Sm(ptQTask);
    const Vector3d* ptWas = s->tAttachment.pvParentPosition;
    memset(&s->tAttachment, 0, sizeof(s->tAttachment));
    s->tAttachment.nAttachIndex = -1;
    if (QTask_GetParent(ptQTask)) QTask_TriggerParentEvent(ptQTask, ModelObj_GetAttachEvent(), &s->tAttachment);
    // The offset is measured anew only for a different holder. With the same one it is kept, so
    // the smoke does not drift from its place.
    if (s->tAttachment.pvParentPosition != ptWas) Smoke_ComputeOffset(s);
}

static void Smoke_CreateHandler(QTask* ptQTask, void*) {
    Smoke* s = Sm(ptQTask);
    // The QTask head is left alone because the task system has already filled it. The zeroes
    // matter elsewhere: a null system reference, an empty budget and a damage countdown that is
    // due at once.
    memset(reinterpret_cast<char*>(s) + sizeof(QTask), 0, sizeof(Smoke) - sizeof(QTask));
    s->tAttachment.nAttachIndex = -1;
    s->vMinVelocity = 4.5f;
    s->vMaxVelocity = 6.0f;
    s->vRandomAngle = 0.7853982f;
    s->vGenerateFactor = 30.0;
    s->nParticles = 100;
    s->vLifeTime = 0.5f;
    s->vFadeTime = 1.0f;
    s->vParticleSize = 0.5f;
    s->vSizeDelta = 8.0f / 3.0f;
    s->nSprite = 3;
    s->vIntensity = s->vPreviousIntensity = 1.0f;
    s->vViewCutoff = 100.0f;
    s->avColour[0] = s->avColour[1] = s->avColour[2] = 2.0f;
    s->tGenerateFactor = LevelExpression{};
    Smoke_ResetRandom();
}

// Releases only the reference to the particle system; the system itself is a child task and is not
// deleted here.
static void Smoke_DeleteHandler(QTask* ptQTask) {
    Smoke* s = Sm(ptQTask);
    LevelObject_SendRemoveSymbols(ptQTask);
    if (s->ptSystem) QReference_DeleteAndClear(&s->ptSystem, &QTask_tQTaskRefMemPool);
    LevelExpression_Free(&s->tGenerateFactor);
}

static void Smoke_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    if (Particle2DDynCubeObjTask* p = Smoke_GetSystem(Sm(ptQTask))) Particle2D_Clear(p);
}

static void Smoke_ForwardHandler(QTask* ptQTask, void* pxContext, uint16 eEvent) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, eEvent, pxContext);
}

static const LevelObjectSymbol smoke_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Smoke, vGenerateFactor),
};

/*
==============================================================================
CREATION BY CODE AND SETTERS
==============================================================================
*/
QTask* Smoke_Create(QTask* ptParent, const Vector3d* ptPosition, const SmokeSettings* c) {
    if (smoke.eType == QTASK_TYPE_UNDEFINED || !ptPosition || !c) return nullptr;
    QTask* ptQTask = QTask_New(ptParent, smoke.eType, nullptr, __FILE__, __LINE__);
    if (!ptQTask) return nullptr;
    Smoke* s = Sm(ptQTask);
    s->tPosition = *ptPosition;
    s->vAlpha = c->vAlpha, s->vGamma = c->vGamma;
    s->nParticles = c->nParticles;
    s->vRadius = c->vRadius, s->vRandomAngle = c->vRandomAngle;
    s->vMinVelocity = c->vMinVelocity, s->vMaxVelocity = c->vMaxVelocity;
    memcpy(s->avColour, c->avColour, sizeof(s->avColour));
    s->vLifeTime = c->vLifeTime, s->vFadeTime = c->vFadeTime;
    s->eFadeMode = c->eFadeMode, s->nSprite = c->nSprite;
    s->vParticleSize = c->vParticleSize, s->vSizeDelta = c->vSizeDelta;
    s->vMinRotation = c->vMinRotation, s->vMaxRotation = c->vMaxRotation;
    s->vIntensity = c->vIntensity;
    s->vGenerateFactor = c->vGenerateFactor;
    Smoke_Update(ptQTask);
    return ptQTask;
}

void Smoke_SetGenerateFactor(QTask* p, double v) {
    if (Smoke* s = Smoke_Of(p)) s->vGenerateFactor = v;
}
// Moves the emission point only. A holder's next attachment update or the next Smoke_Update
// replaces it.
void Smoke_SetPosition(QTask* p, const Vector3d* ptPosition) {
    if (Smoke* s = Smoke_Of(p)) s->tWorkPosition = *ptPosition;
}
// Takes effect with the next burst; particles already emitted are untouched.
void Smoke_SetIntensity(QTask* p, float v) {
    if (Smoke* s = Smoke_Of(p)) s->vIntensity = v;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Smoke_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Smoke, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Alpha", Angle, Smoke, vAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma", Angle, Smoke, vGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("Number of Particles", Int32, Smoke, nParticles, PARAM_FLAGS_ALL),
        PARAM_FIELD("Radius", Real32, Smoke, vRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Maximum Random Angle", Angle, Smoke, vRandomAngle, PARAM_FLAGS_ALL),
        PARAM_FIELD("Minimum Velocity", Real32, Smoke, vMinVelocity, PARAM_FLAGS_ALL),
        PARAM_FIELD("Maximum Velocity", Real32, Smoke, vMaxVelocity, PARAM_FLAGS_ALL),
        PARAM_FIELD("Colour", RGB, Smoke, avColour, PARAM_FLAGS_ALL),
        PARAM_FIELD("Life Time", Real32, Smoke, vLifeTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fade Time", Real32, Smoke, vFadeTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fade Mode", Int32, Smoke, eFadeMode, PARAM_FLAGS_ALL),
        PARAM_FIELD("Sprite index", Int32, Smoke, nSprite, PARAM_FLAGS_ALL),
        PARAM_FIELD("Particle Size", Real32, Smoke, vParticleSize, PARAM_FLAGS_ALL),
        PARAM_FIELD("Particle Size Delta", Real32, Smoke, vSizeDelta, PARAM_FLAGS_ALL),
        PARAM_FIELD("Minimum Rotation Speed", Angle, Smoke, vMinRotation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Maximum Rotation Speed", Angle, Smoke, vMaxRotation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Intensity", Real32, Smoke, vIntensity, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gravity factor", Real32, Smoke, vGravity, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial generate factor value", Real64, Smoke, vGenerateFactor, PARAM_FLAGS_ALL),
        PARAM_FIELD("Generate factor", VarString, Smoke, tGenerateFactor, PARAM_FLAGS_ALL),
        PARAM_FIELD("Move Particles", Bool8, Smoke, isMoveParticles, PARAM_FLAGS_ALL),
        PARAM_FIELD("View cutoff", Real32, Smoke, vViewCutoff, PARAM_FLAGS_ALL),
        PARAM_FIELD("Do Damage", Bool8, Smoke, isDoDamage, PARAM_FLAGS_ALL),
        PARAM_FIELD("Damage Per Sec", Real32, Smoke, vDamagePerSec, PARAM_FLAGS_ALL),
        PARAM_FIELD("Damage Radius (m)", Real32, Smoke, vDamageRadius, PARAM_FLAGS_ALL),
    };
    // Built on each registration, not static, because several event numbers are known only at run
    // time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Smoke_CreateHandler},
        {QTASK_EVENT_RUN, Smoke_RunHandler},
        {QTASK_EVENT_DELETE, Smoke_DeleteHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Smoke_UpdateAttachmentHandler},
        {ModelObj_GetAttachEvent(), (QTaskEventHandler) nullptr},
        {TaskParams_GetUpdateInternalDataEvent(), Smoke_UpdateInternalDataHandler},
        {QTASK_EVENT_PARENTCHANGED, Smoke_ParentChangedHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &Sm(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(smoke_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &Sm(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(smoke_atSymbols));
         })},
        {QTASK_EVENT_ENTER, (QTaskEventHandler) nullptr},
        {DynCubeObj_GetRegisterEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             Smoke_ForwardHandler(p, px, DynCubeObj_GetRegisterEvent());
         })},
        {DynCubeObj_GetRemoveEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             Smoke_ForwardHandler(p, px, DynCubeObj_GetRemoveEvent());
         })},
    };
    const TaskTypeDesc tDesc = {"Smoke", (int32)sizeof(Smoke), EditorRigidObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &smoke.ptList};
    // The type must be stored before the script constant and the handler link below, which both
    // use it.
    smoke.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_SMOKE", smoke.eType);
    smoke.aptSprite[0] = GameSprite_Request("fireball.spr");
    smoke.aptSprite[1] = GameSprite_Request("blood1.spr");
    smoke.aptSprite[2] = GameSprite_Request("smoke1.spr");
    smoke.aptSprite[3] = GameSprite_Request("smoke2.spr");
    if (Serialize_GetDeSerializeDoneEvent() > QTASK_EVENT_CREATE)
        QTask_LinkQTaskEventHandler(smoke.eType, Serialize_GetDeSerializeDoneEvent(), Smoke_DeSerializeDoneHandler,
                                    __FILE__, __LINE__);
    smoke.ptModel = MTP_DeclareVirModel("1729_01_1");
    Smoke_ResetRandom();
}

void Smoke_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_SMOKE");
    TaskTypeDesc_Unregister(&smoke.eType);
    smoke.ptModel = nullptr;
}
