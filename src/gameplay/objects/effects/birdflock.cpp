// Bird flocks (see birdflock.h): creation with the fixed triangle records, the start of the
// oscillators from the editor's parameters, the tick that moves the birds, and the draw that
// builds their wings and hands the triangles to the polygon object.
#include "gameplay/objects/effects/birdflock.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/game.h"
#include "render/transcontext.h"
#include "world/world.h"

// Steers each bird along sums of looping sines and turns the result into body and wing triangles
// that a polygon object reads straight from the flock's own record. The draw leads: it measures
// the depth of the centre, sets isVisible, which decides whether later ticks move the birds, then
// rebuilds the vertices and calls the polygon object's draw. Ticks change positions and
// directions, never vertices. The flocks share one random generator, so the order in which they
// are updated and ticked decides the periods each one gets.
static const uint32 birdflock_anSeed[3] = {0xF276CD58u, 0x2599F756u, 0x64427ECDu};

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    uint32 anRandom[3] = {0, 0, 0};
    QTaskRef* ptLevelRef = nullptr;  // the level whose flocks draw from the generator now
} flock;

uint16 BirdFlock_GetTaskType(void) { return flock.eType; }
static BirdFlock* AsFlock(QTask* ptQTask) { return reinterpret_cast<BirdFlock*>(ptQTask); }
// Linking, unlinking and creation look the world up here each time; the flock stores no world
// pointer, only isLinked.
static World* Flock_World(void) { return Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld; }

void BirdFlock_ResetRandom(void) { memcpy(flock.anRandom, birdflock_anSeed, sizeof(flock.anRandom)); }
void BirdFlock_GetRandomState(uint32* anState) { memcpy(anState, flock.anRandom, sizeof(flock.anRandom)); }

// One step: s2 ^= s0 >> 7; s1 ^= s2; s0 += s1; a draw is (s0 & 0xFFFF) / 65536.
static float Flock_Draw(void) {
    uint32* s = flock.anRandom;
    s[2] ^= s[0] >> 7;
    s[1] ^= s[2];
    s[0] += s[1];
    return (float)(s[0] & 0xFFFF) / 65536.0f;
}

// Interpolates linearly between table entries 1/4096 of a turn apart. The mask drops whole turns,
// which needs MATH_SINE_ENTRIES to be a power of two. For p = 3.0001, x is about 12288.41, so i is
// 12288 and the remaining 0.41 scales vDelta.
float BirdFlock_TableSine(float p) {
    const float x = p * 4096.0f;
    const int32 i = Q_TruncToInt(x);
    const MathSineEntry& e = math_atSine[i & (MATH_SINE_ENTRIES - 1)];
    return e.vValue + (x - (float)i) * e.vDelta;
}

// The same with the phase kept in double precision (the wing beat).
static float Flock_TableSineD(double p) {
    const double x = p * 4096.0;
    const int32 i = (int32)x;
    const MathSineEntry& e = math_atSine[i & (MATH_SINE_ENTRIES - 1)];
    return (float)(e.vValue + (x - (double)i) * e.vDelta);
}

/*
==============================================================================
MOVING AND DRAWING
==============================================================================
*/
void BirdFlock_Tick(BirdFlock* f) {
    // A hidden flock takes no random numbers either, so visibility also affects the sequence the
    // other flocks see.
    if (!f->isVisible) return;
    const float vF = f->vRadius * 0.02f;
    const float vSwing = f->vRadius * 4096.0f;
    for (int32 i = 0; i < f->nIndividuals && i < BIRDFLOCK_MAX; i++) {
        Bird* b = &f->atBird[i];
        float p[3];
        for (int32 k = 0; k < 3; k++) {
            BirdOscillator* o = &b->atOsc[k];
            // nTick runs from 0 to nPeriod inclusive and both ends are the same phase, so the
            // period can change here without making the bird jump.
            if (++o->nTick > o->nPeriod) {
                o->nTick = 0;
                // At radius 100, vF is 2 and the new period lies between 1200 and 3599 ticks, so a
                // wider flock takes longer over a lap. A radius of 0 gives period 0, which the
                // division below replaces by 1.
                o->nPeriod = Q_TruncToInt((Flock_Draw() * 40.0f + 20.0f) * vF * 30.0f);
            }
            // The constant is counted in turns: every path is shifted by the same fraction.
            p[k] = (float)((float)o->nTick / (float)(o->nPeriod > 0 ? o->nPeriod : 1) + 3.1415927f);
        }
        const float sA = BirdFlock_TableSine(p[0]), sB = BirdFlock_TableSine(p[1]), sC = BirdFlock_TableSine(p[2]);
        // Each sine feeds two axes. With 4096 units to the metre, x and y stay within two radii of
        // the centre and z within 20 metres, whatever the radius.
        const Vector3 n = {vSwing * (sA + sB), vSwing * (sB + sC), 40960.0f * (sA + sC)};
        Vector3 d = {n.vX - b->tPosition.vX, n.vY - b->tPosition.vY, n.vZ - b->tPosition.vZ};
        // A bird that has not moved keeps its last direction, which also avoids dividing by a zero
        // length.
        if (d.vX != 0.0f || d.vY != 0.0f || d.vZ != 0.0f) {
            const float l = std::sqrt(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
            d.vX /= l, d.vY /= l, d.vZ /= l;
            b->tDirection = d;
        }
        b->tPosition = n;
    }
}

// T is the tail, H the head, W1 and W2 the front wing tips, V1 and V2 the rear ones. For a bird at
// the origin heading along +y, T is (0, -819.2, 0), H is (0, 819.2, 0), W1 is (4096, -819.2, 0)
// and V1 is (4096, -1638.4, 0), before the beat is added.
void BirdFlock_BuildVertices(BirdFlock* f) {
    for (int32 i = 0; i < f->nIndividuals && i < BIRDFLOCK_MAX; i++) {
        const Bird* ptBird = &f->atBird[i];
        const Vector3& P = ptBird->tPosition;
        const Vector3& d = ptBird->tDirection;
        const Vector3 b = {d.vX * -819.2f, d.vY * -819.2f, d.vZ * -819.2f};
        Vector3 s = {d.vY, -d.vX, 0.0f};
        // A vertical or zero direction has no sideways vector; s then stays zero and the wings
        // fold onto the body line instead of dividing by zero.
        if (d.vX != 0.0f || d.vY != 0.0f) {
            const float l = std::sqrt(s.vX * s.vX + s.vY * s.vY);
            s.vX = s.vX / l * 4096.0f, s.vY = s.vY / l * 4096.0f;
        }
        const Vector3 T = {P.vX + b.vX, P.vY + b.vY, P.vZ + b.vZ};
        const Vector3 H = {P.vX - b.vX, P.vY - b.vY, P.vZ - b.vZ};
        Vector3 W1 = {T.vX + s.vX, T.vY + s.vY, T.vZ};
        Vector3 W2 = {T.vX - s.vX, T.vY - s.vY, T.vZ};
        Vector3 V1 = {W1.vX + b.vX, W1.vY + b.vY, W1.vZ + b.vZ};
        Vector3 V2 = {W2.vX + b.vX, W2.vY + b.vY, W2.vZ + b.vZ};
        const BirdOscillator& A = ptBird->atOsc[0];
        // Fifteen beats fit into one lap of the first oscillator, so a period of 1200 ticks gives
        // a beat every 80 ticks. Only the tips rise and fall, by up to 0.8 metres; T and H stay on
        // the path.
        const float w = 3276.8f * Flock_TableSineD(15.0 * (double)A.nTick / (double)(A.nPeriod > 0 ? A.nPeriod : 1));
        W1.vZ += w, W2.vZ += w, V1.vZ += w, V2.vZ += w;
        // Four triangles of three vertices per bird, in the order the create handler wired them:
        // triangle k reads vertices 3k to 3k + 2.
        Vector3* v = &f->atVertex[12 * i];
        v[0] = T, v[1] = H, v[2] = W2;
        v[3] = H, v[4] = T, v[5] = W1;
        v[6] = T, v[7] = V1, v[8] = W1;
        v[9] = T, v[10] = W2, v[11] = V2;
    }
}

// Only the far side is tested: a depth equal to the cutoff, or a negative one, still counts as
// visible.
int32 BirdFlock_SetDepth(BirdFlock* f, float vDepth) {
    f->isVisible = f->vCutoffDistance * 4096.0f < vDepth ? 0 : 1;
    return f->isVisible;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void BirdFlock_CreateHandler(QTask* ptQTask, void*) {
    BirdFlock* f = AsFlock(ptQTask);
    // The first flock of a level starts the generator again.
    QTask* ptLevel = Level_GetCurrentLevel();
    QTask* ptSeen = flock.ptLevelRef ? static_cast<QTask*>(QReference_GetObjectOrNull(flock.ptLevelRef)) : nullptr;
    // This also holds when the remembered level no longer exists. Without a current level no
    // reference is kept, so each flock created then restarts the generator.
    if (!ptSeen || ptSeen != ptLevel) {
        BirdFlock_ResetRandom();
        QReference_DeleteAndClear(&flock.ptLevelRef, &QTask_tQTaskRefMemPool);
        if (ptLevel) flock.ptLevelRef = QTaskRef_New(ptLevel, __FILE__, __LINE__);
    }
    DynCubeObj_ResetWorldLinks(&f->tDynCubeObj);
    // Starts visible so that ticks before the first draw already move the birds.
    f->isVisible = 1;
    f->isLinked = 0;
    World* ptWorld = Flock_World();
    if (ptWorld) {
        World_AddAlwaysDrawn(ptWorld, &f->tDynCubeObj);
        f->isLinked = 1;
    }
    f->Position = Vector3d{0.0, 0.0, 0.0};
    f->vRadius = 100.0f;
    f->vCutoffDistance = 1000.0f;
    f->nIndividuals = 10;
    f->tColour[0] = f->tColour[1] = f->tColour[2] = 0.0f;
    for (int32 k = 0; k < BIRDFLOCK_TRIANGLES; k++) {
        PolyListPolygon* p = &f->atTriangle[k];
        memset(p, 0, sizeof(*p));
        for (int32 j = 0; j < 3; j++) {
            // These pointers lead into the flock's own record, so the record must stay at its
            // address while the polygon object exists. All corners share tColour, so changing it
            // recolours the whole flock.
            p->apvVertex[j] = &f->atVertex[3 * k + j].vX;
            p->apvColour[j] = f->tColour;
            p->avAlpha[j] = 1.0f;
        }
    }
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    f->ptPolyList = PolyListDynCubeObj_Create(nullptr, ptWorld, &f->Position, &tIdentity, f->atTriangle,
                                              BIRDFLOCK_TRIANGLES, 0, 0, 1, 0, 0, 0);
}

static void BirdFlock_DeleteHandler(QTask* ptQTask) {
    BirdFlock* f = AsFlock(ptQTask);
    // The polygon object points into this record, so it has to go before the record does.
    if (f->ptPolyList) QTask_Delete(&f->ptPolyList->tObj.tQObj.tQTask);
    f->ptPolyList = nullptr;
    World* ptWorld = Flock_World();
    if (f->isLinked && ptWorld) World_RemoveAlwaysDrawn(&f->tDynCubeObj, ptWorld);
    f->isLinked = 0;
}

static void BirdFlock_RunHandler(QTask* ptQTask) { BirdFlock_Tick(AsFlock(ptQTask)); }

static void BirdFlock_EnterHandler(QTask* ptQTask, void* pxContext) {
    BirdFlock* f = AsFlock(ptQTask);
    float x = 0.0f, y = 0.0f, vDepth = 0.0f;
    TransContext_ProjectPointActive(&f->Position, &x, &y, &vDepth);
    // The result is stored before returning, so a draw beyond the cutoff also stops the ticks
    // until a later draw finds the centre in range.
    if (!BirdFlock_SetDepth(f, vDepth)) return;
    BirdFlock_BuildVertices(f);
    if (!f->ptPolyList) return;
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    // The vertices are relative to the centre, so passing Position on at each draw is what makes
    // an edited position take effect.
    PolyListDynCubeObj_SetPosition(f->ptPolyList, &f->Position);
    PolyListDynCubeObj_SetOrientation(f->ptPolyList, &tIdentity);
    PolyListDynCubeObj_EnterHandler(&f->ptPolyList->tObj.tQObj.tQTask, pxContext);
}

// Oscillator periods of 40 to 1239 ticks; positions stay where they are.
static void BirdFlock_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    BirdFlock* f = AsFlock(ptQTask);
    // The loop below has no bound of its own; this clamp keeps it inside atBird.
    if (f->nIndividuals > BIRDFLOCK_MAX) f->nIndividuals = BIRDFLOCK_MAX;
    if (f->nIndividuals <= 0) return;
    for (int32 i = 0; i < f->nIndividuals; i++)
        for (BirdOscillator& o : f->atBird[i].atOsc) {
            o.nTick = 0;
            // These first periods ignore the radius. The radius only counts once an oscillator
            // finishes its first lap and the tick draws again.
            o.nPeriod = Q_TruncToInt(Flock_Draw() * 1200.0f + 40.0f);
        }
}

static void BirdFlock_RegisterInWorld(QTask* ptQTask, void* pxContext) {
    BirdFlock* f = AsFlock(ptQTask);
    World* ptWorld = Flock_World();
    // The create handler may have linked the flock already; the flag prevents a second entry in
    // the list.
    if (!f->isLinked && ptWorld) {
        World_AddAlwaysDrawn(ptWorld, &f->tDynCubeObj);
        f->isLinked = 1;
    }
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void BirdFlock_RemoveFromWorld(QTask* ptQTask, void* pxContext) {
    BirdFlock* f = AsFlock(ptQTask);
    World* ptWorld = Flock_World();
    if (f->isLinked && ptWorld) {
        World_RemoveAlwaysDrawn(&f->tDynCubeObj, ptWorld);
        f->isLinked = 0;
    }
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

void BirdFlock_RegisterTaskType(void) {
    BirdFlock_ResetRandom();
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, BirdFlock, Position, PARAM_FLAGS_ALL),
        PARAM_FIELD("Radius (meter)", Real32, BirdFlock, vRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Cutoff Distance (meter)", Real32, BirdFlock, vCutoffDistance, PARAM_FLAGS_ALL),
        PARAM_FIELD("Individuals (max 100)", Int32, BirdFlock, nIndividuals, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, BirdFlock_CreateHandler},
        {QTASK_EVENT_DELETE, BirdFlock_DeleteHandler},
        {QTASK_EVENT_RUN, BirdFlock_RunHandler},
        {QTASK_EVENT_ENTER, BirdFlock_EnterHandler},
        {TaskParams_GetUpdateInternalDataEvent(), BirdFlock_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), BirdFlock_RegisterInWorld},
        {DynCubeObj_GetRemoveEvent(), BirdFlock_RemoveFromWorld},
    };
    TaskTypeDesc tDesc = {"BirdFlock", (int32)sizeof(BirdFlock), DynCubeObj_GetType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &flock.ptList};
    tDesc.nRoom = 6;
    flock.eType = TaskTypeDesc_Register(&tDesc);
}

void BirdFlock_UnregisterTaskType(void) {
    // Without the reference, the first flock after a new registration restarts the generator.
    QReference_DeleteAndClear(&flock.ptLevelRef, &QTask_tQTaskRefMemPool);
    TaskTypeDesc_Unregister(&flock.eType);
}
