// Mosquito swarms, rain effects and simulated-object generators (see ambience.h).
#include "gameplay/objects/effects/ambience.h"

#include <cstdio>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/qmath.h"
#include "environment/rain.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "render/draw3d.h"
#include "render/mtp.h"
#include "render/transcontext.h"
#include "world/modelobj.h"
#include "world/simpoint.h"
#include "world/world.h"

// Runs three kinds of level object: a swarm of insects drawn as short lines, a rain or snow
// effect, and a generator that releases simulated objects at intervals. Each follows the same
// path: creation sets defaults, the parameter update turns edited values into working state, and
// the run handler advances it. The swarm draws itself on the enter event, the rain effect passes
// its work to a separate rain object, and the generator builds an object type on its first run and
// creates objects from it. Lengths entered in metres are multiplied by 4096 to give world units.
static const uint32 ambience_anSwarmSeed[3] = {0xF276CD58u, 0x2599F756u, 0x64427ECDu};

static struct {
    uint16 eSwarm = QTASK_TYPE_UNDEFINED;
    uint16 eRain = QTASK_TYPE_UNDEFINED;
    uint16 eGenerator = QTASK_TYPE_UNDEFINED;
    ParamList* ptSwarmList = nullptr;
    ParamList* ptRainList = nullptr;
    ParamList* ptGeneratorList = nullptr;
    // One random stream serves all swarms, for movement as well as drawing, so the number of
    // swarms drawn changes the values each one gets.
    RandomState tSwarmRandom = {0, 0, 0};
    // The two pictures are shared by all rain effects and kept once requested.
    GameTexture* ptSnow = nullptr;
    GameTexture* ptDrop = nullptr;
} ambience;

uint16 MosquitoSwarm_GetTaskType(void) { return ambience.eSwarm; }
uint16 RainEffect_GetTaskType(void) { return ambience.eRain; }
uint16 SimpointObjGenerator_GetTaskType(void) { return ambience.eGenerator; }

// The game's own world is preferred, and the current world stands in when the game has none.
static World* Ambience_World(void) { return Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld; }

/*
==============================================================================
MOSQUITO SWARM
==============================================================================
*/
static MosquitoSwarm* Ms(QTask* p) { return reinterpret_cast<MosquitoSwarm*>(p); }

// Uses the low 16 bits, so the result runs from 0 to just under 1: 0x8000 gives 0.5.
static float Swarm_Draw(void) { return (float)(Random_Next(&ambience.tSwarmRandom) & 0xFFFF) / 65536.0f; }
// Gives whole periods from 5 to 124 ticks. A draw of 0 gives 5, 0.5 gives 65, and since a draw
// stays below 1, 125 is not reached.
static int32 Swarm_Period(void) { return Q_TruncToInt(Swarm_Draw() * 120.0f + 5.0f); }

// The engine's sine table over one turn of p (p a fraction of a turn, 0 or more).
static float Swarm_Sine(float p) {
    // The whole part of x picks the table entry and the fraction scales the step to the next one.
    // The mask wraps a full turn, p = 1, back to entry 0, which works only while the number of
    // entries is a power of two.
    const float x = p * (float)MATH_SINE_ENTRIES;
    const int32 i = Q_TruncToInt(x);
    const MathSineEntry& e = math_atSine[i & (MATH_SINE_ENTRIES - 1)];
    return e.vValue + (x - (float)i) * e.vDelta;
}

// Moves each insect on three independent sine waves. A swarm beyond its cutoff distance is not
// advanced, so it goes on from where it stopped once the enter handler finds it near enough again.
void MosquitoSwarm_Tick(MosquitoSwarm* s) {
    if (!s->isVisible) return;
    // A radius of 1.5 m gives 6144 units. Each coordinate adds two sines, so an insect can be up
    // to twice that far from the centre on an axis.
    const float R = s->vRadius * 4096.0f;
    for (int32 i = 0; i < s->nIndividuals && i < MOSQUITOSWARM_MAX; i++) {
        Mosquito* m = &s->atIndividual[i];
        float S[3];
        for (int32 k = 0; k < 3; k++) {
            MosquitoAxis* a = &m->atAxis[k];
            // The count reaches the period itself before it restarts, and the sine is 0 at both
            // ends, so a new period begins without a jump. A zeroed axis has period 0 and
            // therefore draws a real one on its first tick.
            if (++a->nTick > a->nPeriod) {
                a->nTick = 0;
                a->nPeriod = Swarm_Period();
            }
            S[k] = Swarm_Sine((float)a->nTick / (float)(a->nPeriod > 0 ? a->nPeriod : 1));
        }
        // Each wave feeds two coordinates, which ties the axes together and bends the path.
        m->vX = R * (S[0] + S[1]);
        m->vY = R * (S[1] + S[2]);
        m->vZ = R * (S[2] + S[0]);
    }
}

// With a cutoff of 25 m the limit is 102400 units, and a depth of exactly that still counts as
// visible. The result is also stored, since the tick reads it.
int32 MosquitoSwarm_SetDepth(MosquitoSwarm* s, float vDepth) {
    s->isVisible = vDepth > s->vCutoffDistance * 4096.0f ? 0 : 1;
    return s->isVisible;
}

static void MosquitoSwarm_CreateHandler(QTask* ptQTask, void*) {
    MosquitoSwarm* s = Ms(ptQTask);
    DynCubeObj_ResetWorldLinks(&s->tDynCubeObj);
    s->Position = Vector3d{0, 0, 0};
    s->vRadius = 1.5f;
    s->vCutoffDistance = 25.0f;
    s->nIndividuals = 30;
    // Hidden until the first enter event has measured the depth, so no ticks are spent before
    // then.
    s->isVisible = 0;
    memset(s->atIndividual, 0, sizeof(s->atIndividual));
    s->isLinked = 0;
    // The swarm goes on the world's always-drawn list. The flag records that this happened, so
    // that deletion removes only what was added.
    if (World* w = Ambience_World()) {
        World_AddAlwaysDrawn(w, &s->tDynCubeObj);
        s->isLinked = 1;
    }
}

static void MosquitoSwarm_DeleteHandler(QTask* ptQTask) {
    MosquitoSwarm* s = Ms(ptQTask);
    World* w = Ambience_World();
    // The world is looked up again here and may be gone by now, in which case there is no list to
    // leave.
    if (s->isLinked && w) World_RemoveAlwaysDrawn(&s->tDynCubeObj, w);
    s->isLinked = 0;
}

static void MosquitoSwarm_RunHandler(QTask* ptQTask) { MosquitoSwarm_Tick(Ms(ptQTask)); }

static void MosquitoSwarm_EnterHandler(QTask* ptQTask, void*) {
    MosquitoSwarm* s = Ms(ptQTask);
    float x = 0.0f, y = 0.0f, vDepth = 0.0f;
    // Only the depth is used. The projected x and y are there because the call returns them.
    TransContext_ProjectPointActive(&s->Position, &x, &y, &vDepth);
    if (!MosquitoSwarm_SetDepth(s, vDepth)) return;
    static const Vector3 tBlack = {0.0f, 0.0f, 0.0f};
    for (int32 i = 0; i < s->nIndividuals && i < MOSQUITOSWARM_MAX; i++) {
        const Mosquito& m = s->atIndividual[i];
        // The stored offsets are relative to the swarm, so moving its position carries all insects
        // along.
        const Vector3d P = {s->Position.vX + m.vX, s->Position.vY + m.vY, s->Position.vZ + m.vZ};
        const float u1 = Swarm_Draw(), u2 = Swarm_Draw();
        // One random bit puts both lines above or below the body by 0.025 m. Sharing dz makes them
        // a pair, and drawing it anew on each enter event makes them flutter.
        const double dz = (Random_Next(&ambience.tSwarmRandom) & 1) ? 102.4 : -102.4;
        const float u4 = Swarm_Draw(), u5 = Swarm_Draw();
        // Subtracting 0.5 centres the draw: 0 gives -204.8 units and 0.5 gives 0, so an end lies
        // within 0.05 m of the body on this axis.
        const Vector3d A = {P.vX + (u1 - 0.5) * 409.6, P.vY + (u2 - 0.5) * 409.6, P.vZ + dz};
        const Vector3d B = {P.vX + (u4 - 0.5) * 409.6, P.vY + (u5 - 0.5) * 409.6, P.vZ + dz};
        Draw3D_Line(&P, &A, &tBlack, 1.0f, &tBlack, 0.0f);
        Draw3D_Line(&P, &B, &tBlack, 1.0f, &tBlack, 0.0f);
    }
}

static void MosquitoSwarm_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    MosquitoSwarm* s = Ms(ptQTask);
    // The array has room for MOSQUITOSWARM_MAX insects, so a larger entered number must be cut
    // before the loop below writes to it.
    if (s->nIndividuals > MOSQUITOSWARM_MAX) s->nIndividuals = MOSQUITOSWARM_MAX;
    for (int32 i = 0; i < s->nIndividuals; i++)
        for (MosquitoAxis& a : s->atIndividual[i].atAxis) {
            // Every wave restarts at zero with its own period, so the insects start at the centre
            // and then drift apart.
            a.nTick = 0;
            a.nPeriod = Swarm_Period();
        }
}

void MosquitoSwarm_RegisterTaskType(void) {
    // Seeding on registration makes the swarms' random sequence begin the same way each time the
    // type is registered.
    memcpy(&ambience.tSwarmRandom, ambience_anSwarmSeed, sizeof(ambience.tSwarmRandom));
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, MosquitoSwarm, Position, PARAM_FLAGS_ALL),
        PARAM_FIELD("Radius (meter)", Real32, MosquitoSwarm, vRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Cutoff Distance (meter)", Real32, MosquitoSwarm, vCutoffDistance, PARAM_FLAGS_ALL),
        PARAM_FIELD("Individuals (max 100)", Int32, MosquitoSwarm, nIndividuals, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MosquitoSwarm_CreateHandler},
        {QTASK_EVENT_DELETE, MosquitoSwarm_DeleteHandler},
        {QTASK_EVENT_RUN, MosquitoSwarm_RunHandler},
        {QTASK_EVENT_ENTER, MosquitoSwarm_EnterHandler},
        {TaskParams_GetUpdateInternalDataEvent(), MosquitoSwarm_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), (QTaskEventHandler) nullptr},
        {DynCubeObj_GetRemoveEvent(), (QTaskEventHandler) nullptr},
    };
    TaskTypeDesc tDesc = {"MosquitoSwarm", (int32)sizeof(MosquitoSwarm), DynCubeObj_GetType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &ambience.ptSwarmList};
    tDesc.nRoom = 6;
    ambience.eSwarm = TaskTypeDesc_Register(&tDesc);
}

void MosquitoSwarm_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&ambience.eSwarm); }

/*
==============================================================================
RAIN EFFECT
==============================================================================
*/
static RainEffect* Re(QTask* p) { return reinterpret_cast<RainEffect*>(p); }

// Holds the number within 1 to 32, so the parameter's lowest value, 0, still gives 1 and 40 would
// give 32.
int32 RainEffect_Density(int32 n) { return n < 1 ? 1 : (n > 32 ? 32 : n); }

static void RainEffect_CreateHandler(QTask* ptQTask, void*) {
    RainEffect* r = Re(ptQTask);
    r->ptRain = nullptr;
    // Both flags start equal, so they differ at an update only if the parameter was changed. The
    // rain object itself is not made until that update.
    r->isRain = r->isLastRain = 1;
    r->vTracelineStart = 50.0f;
    r->vTracelineEnd = 20.0f;
    r->vAlpha = 0.3125f;
    r->avColour[0] = r->avColour[1] = r->avColour[2] = 1.0f;
    r->nDensity = 1;
    r->tActive = LevelExpression{};
}

static void RainEffect_DeleteRain(RainEffect* r) {
    if (r->ptRain) Rain_Delete(r->ptRain, Ambience_World());
    // Clearing the pointer lets the update make a new rain and makes a second call do nothing.
    r->ptRain = nullptr;
}

// Switching between rain and snow needs a new rain object, because picture and kind are given when
// it is made. The old one is therefore deleted first, and the creation step below fills the gap.
// Without a display no rain is made, and the other handlers must cope with a null pointer.
static void RainEffect_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    RainEffect* r = Re(ptQTask);
    if (r->isRain != r->isLastRain) RainEffect_DeleteRain(r);
    if (!r->ptRain && AppContext_IsDisplayEnabled()) {
        // The pictures are asked for by the first effect that needs them, so that a level without
        // rain does not need them.
        if (!ambience.ptSnow) ambience.ptSnow = GameTexture_Request("snow.tex");
        if (!ambience.ptDrop) ambience.ptDrop = GameTexture_Request("drop.tga");
        GameTexture* t = r->isRain ? ambience.ptDrop : ambience.ptSnow;
        // The trace distances are converted to world units here: 50 m becomes 204800. If the
        // picture could not be had, a null texture is passed.
        r->ptRain = Rain_New(Ambience_World(), t ? &t->tTexture : nullptr, r->isRain ? 1 : 0,
                             r->vTracelineStart * 4096.0f, r->vTracelineEnd * 4096.0f);
        if (r->ptRain) {
            Rain_SetDensity(r->ptRain, r->vAlpha);  // the rain's transparency, held within 0..1
            Rain_SetColour(r->ptRain, r->avColour[0], r->avColour[1], r->avColour[2]);
            Rain_SetQuadsPerDrop(RainEffect_Density(r->nDensity), r->ptRain);
        }
    }
    // Compiled on each update, whether or not a rain exists, so that an edited expression takes
    // effect.
    LevelExpression_Compile(&r->tActive, ptQTask);
    // Remembered last, after the comparison at the top has used the old value.
    r->isLastRain = r->isRain;
}

static void RainEffect_RunHandler(QTask* ptQTask) {
    RainEffect* r = Re(ptQTask);
    if (!r->ptRain) return;
    // An effect without an expression is on. With one, the result is truncated, so 0.9 counts as 0
    // and 1.0 as 1.
    int32 isOn = 1;
    if (LevelExpression_IsSet(&r->tActive)) isOn = Q_TruncToInt(LevelExpression_Evaluate(&r->tActive, ptQTask));
    // The switch is set before the update so that the rain advances with this run's state.
    Rain_SetOn(r->ptRain, isOn);
    Rain_Update(r->ptRain);
}

static void RainEffect_DeleteHandler(QTask* ptQTask) {
    RainEffect* r = Re(ptQTask);
    RainEffect_DeleteRain(r);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&r->tActive);
}

// The effect is a plain task and has no place in the world itself, so register and remove events
// go on to the rain object. Without one the event is dropped.
static void RainEffect_ForwardHandler(QTask* ptQTask, void* pxContext, uint16 eEvent) {
    RainEffect* r = Re(ptQTask);
    if (r->ptRain) QTask_TriggerOptionalQTaskEvent(&r->ptRain->tObj.tQObj.tQTask, eEvent, pxContext);
}

static void RainEffect_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    RainEffect* r = Re(ptQTask);
    // Applies to snow alone: once loading is done, an existing snow object is stopped.
    if (r->ptRain && !r->isRain) Rain_Stop(r->ptRain);
}

static void RainEffect_NothingHandler(QTask*) {}

void RainEffect_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Is Rain", Bool8, RainEffect, isRain, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Traceline start", Real32, RainEffect, vTracelineStart, PARAM_FLAGS_ALL, 5.0, 150.0),
        PARAM_FIELD_RANGE("Traceline end", Real32, RainEffect, vTracelineEnd, PARAM_FLAGS_ALL, 5.0, 150.0),
        PARAM_FIELD("Rain Colour", RGB, RainEffect, avColour, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Rain Alpha", Real32, RainEffect, vAlpha, PARAM_FLAGS_ALL, 0.0, 1.0),
        PARAM_FIELD_RANGE("Density", Int32, RainEffect, nDensity, PARAM_FLAGS_ALL, 0.0, 3.0),
        PARAM_FIELD("Is Active", VarString, RainEffect, tActive, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, RainEffect_CreateHandler},
        {QTASK_EVENT_DELETE, RainEffect_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), RainEffect_UpdateInternalDataHandler},
        {QTASK_EVENT_RUN, RainEffect_RunHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), RainEffect_NothingHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), RainEffect_NothingHandler},
        {DynCubeObj_GetRegisterEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             // A handler is not told which event called it, so each of these two small functions
             // passes its own event id on.
             RainEffect_ForwardHandler(p, px, DynCubeObj_GetRegisterEvent());
         })},
        {DynCubeObj_GetRemoveEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             RainEffect_ForwardHandler(p, px, DynCubeObj_GetRemoveEvent());
         })},
    };
    const TaskTypeDesc tDesc = {"RainEffect", (int32)sizeof(RainEffect), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &ambience.ptRainList};
    ambience.eRain = TaskTypeDesc_Register(&tDesc);
    // An id no higher than the create event is not taken as a real deserialise event, and nothing
    // is linked.
    if (Serialize_GetDeSerializeDoneEvent() > QTASK_EVENT_CREATE)
        QTask_LinkQTaskEventHandler(ambience.eRain, Serialize_GetDeSerializeDoneEvent(), RainEffect_DeSerializeDoneHandler,
                                    __FILE__, __LINE__);
}

void RainEffect_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&ambience.eRain); }

/*
==============================================================================
SIMULATED-OBJECT GENERATOR
==============================================================================
*/
static SimpointObjGenerator* Sg(QTask* p) { return reinterpret_cast<SimpointObjGenerator*>(p); }

static void SimpointObjGenerator_CreateHandler(QTask* ptQTask, void*) {
    SimpointObjGenerator* g = Sg(ptQTask);
    PlacedModel_Init(&g->tRigid);
    g->nCountdown = 0;
    g->tPosition = Vector3d{0, 0, 0};
    Matrix3_Identity(&g->tOrientation);
    memset(g->zGeneratorModel, 0, sizeof(g->zGeneratorModel));
    memset(g->zObjectModel, 0, sizeof(g->zObjectModel));
    memset(g->zCollisionSound, 0, sizeof(g->zCollisionSound));
    g->nLifetime = 30;
    g->nFrequency = 15;
    g->vAirResistance = 0.98f;
    g->vBounce = 1.0f;
    g->vMass = 10.0f;
    // Left null so that the first run builds the type, after the level's parameters have been
    // read.
    g->ptType = nullptr;
    g->avVelocity[0] = g->avVelocity[1] = 0.0f;
    g->avVelocity[2] = 1.0f;
    g->avRotation[0] = g->avRotation[1] = g->avRotation[2] = 0.0f;
}

static void SimpointObjGenerator_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    SimpointObjGenerator* g = Sg(ptQTask);
    // The name field may fill its whole array without a terminator. The copy has one byte more,
    // zeroed, so it ends properly.
    char zName[SIMPOINTGENERATOR_NAME_SIZE + 1] = {};
    memcpy(zName, g->zGeneratorModel, SIMPOINTGENERATOR_NAME_SIZE);
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    // A model that cannot be found has its name marked in the field itself: "box" becomes "** box
    // **". The test on the second character stops a marked name from being wrapped again on the
    // next update.
    if (!ptModel && zName[0] && zName[1] != '*') {
        char zStarred[SIMPOINTGENERATOR_NAME_SIZE + 8];
        snprintf(zStarred, sizeof(zStarred), "** %s **", zName);
        memset(g->zGeneratorModel, 0, sizeof(g->zGeneratorModel));
        // Copies one byte less than the field holds, so its last byte stays zero and a long name
        // is cut.
        memcpy(g->zGeneratorModel, zStarred, SIMPOINTGENERATOR_NAME_SIZE - 1);
    }
    // The model is selected again only when it differs from the present one.
    if (ptModel && ptModel != g->tRigid.tModelObj.ptModel) RigidDynCubeObj_SelectModel(&g->tRigid, ptModel);
    g->tRigid.tModelObj.tOrientation = g->tOrientation;
    PlacedModel_Move(&g->tRigid, &g->tPosition);
    // Makes the next run release an object at once instead of waiting out the old interval.
    g->nCountdown = 0;
}

static void SimpointObjGenerator_RunHandler(QTask* ptQTask) {
    SimpointObjGenerator* g = Sg(ptQTask);
    // The type is built once and reused for each object. If building it gives null, the next run
    // tries again.
    if (!g->ptType) {
        char zModel[SIMPOINTGENERATOR_NAME_SIZE + 1] = {}, zSound[SIMPOINTGENERATOR_NAME_SIZE + 1] = {};
        memcpy(zModel, g->zObjectModel, SIMPOINTGENERATOR_NAME_SIZE);
        memcpy(zSound, g->zCollisionSound, SIMPOINTGENERATOR_NAME_SIZE);
        const Vector3 vSpin = {g->avRotation[0], g->avRotation[1], g->avRotation[2]};
        g->ptType = Simpoint_New(zModel, g->nLifetime * 30, zSound, g->vAirResistance, Q_TruncToInt(g->vBounce),
                                 44.600887f, g->vMass, &vSpin, 0);
    }
    // With a frequency of 15 the countdown is set to 450 and an object appears every 450 runs. A
    // frequency of 0 releases one on every run.
    if (g->nCountdown <= 0 && g->ptType) {
        // The entered velocity is scaled to world units, so the default of 1 on the third axis
        // becomes 4096.
        const Vector3 v = {g->avVelocity[0] * 4096.0f, g->avVelocity[1] * 4096.0f, g->avVelocity[2] * 4096.0f};
        Simpoint_CreateObject(Simpoint_GetObjectType(), g->ptType, &g->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition,
                              &g->tRigid.tModelObj.tOrientation, &v);
        g->nCountdown = g->nFrequency * 30;
    }
    // Also runs in the call that has just released an object, so that call counts as the first of
    // the interval.
    g->nCountdown--;
}

static void SimpointObjGenerator_DeleteHandler(QTask* ptQTask) { PlacedModel_Delete(&Sg(ptQTask)->tRigid); }

void SimpointObjGenerator_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, SimpointObjGenerator, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, SimpointObjGenerator, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Generator Model", String16, SimpointObjGenerator, zGeneratorModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("SimpointObj Model", String16, SimpointObjGenerator, zObjectModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Coll Sound", String16, SimpointObjGenerator, zCollisionSound, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("SimpointObj lifetime", Int32, SimpointObjGenerator, nLifetime, PARAM_FLAGS_ALL, 0.0, 600.0),
        PARAM_FIELD_RANGE("SimpointObj add frequency", Int32, SimpointObjGenerator, nFrequency, PARAM_FLAGS_ALL, 0.0, 300.0),
        PARAM_FIELD_RANGE("Air resistance", Real32, SimpointObjGenerator, vAirResistance, PARAM_FLAGS_ALL, 0.0, 1.0),
        PARAM_FIELD_RANGE("Bounce factor", Real32, SimpointObjGenerator, vBounce, PARAM_FLAGS_ALL, 0.0, 1.0),
        PARAM_FIELD_RANGE("Mass", Real32, SimpointObjGenerator, vMass, PARAM_FLAGS_ALL, 0.0, 1000.0),
        PARAM_FIELD("Velocity", Real32x3, SimpointObjGenerator, avVelocity, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rotation velocity", Real32x3, SimpointObjGenerator, avRotation, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SimpointObjGenerator_CreateHandler},
        {QTASK_EVENT_RUN, SimpointObjGenerator_RunHandler},
        {QTASK_EVENT_DELETE, SimpointObjGenerator_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SimpointObjGenerator_UpdateInternalDataHandler},
    };
    // The rigid object is the parent because the generator has a model of its own, placed in the
    // world, from which the objects take their position and orientation.
    const TaskTypeDesc tDesc = {"SimpointObjGenerator", (int32)sizeof(SimpointObjGenerator), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &ambience.ptGeneratorList};
    ambience.eGenerator = TaskTypeDesc_Register(&tDesc);
}

void SimpointObjGenerator_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&ambience.eGenerator); }
