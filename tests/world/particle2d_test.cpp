// Two-dimensional particles: the life, delay and scale rules, motion under acceleration, bursts
// along their direction and within their cone, the staggered path traces and collisions with a
// floor, a full system and a system that deletes itself when empty.
#include "world/particle2d.h"

#include <cmath>

#include "base/qreference.h"

#include "render/font.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/strip_recorder.h"
#include "render/transcontext.h"
#include "world/worldquery.h"
#include "world_fixture.h"

namespace {

// A floor at z = 0 that stops particles: it answers their filter event and their traces.
void FloorStopsParticles(QTask*, void* pxContext) { *static_cast<uint8*>(pxContext) = 1; }
// A segment hits when it starts at or above 0 and ends at or below it: 3 to -1 hits, -1 to -5 does
// not. Level segments are skipped, since one lying in the plane would pass both height tests.
void FloorTrace(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    // The floor reports hits only to a query whose filter it passes; for particles,
    // FloorStopsParticles gives that answer by writing 1.
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
        if (a.vZ < 0.0 || b.vZ > 0.0 || a.vZ == b.vZ) continue;
        q->patResults[s].isHit = 1;
        q->patResults[s].ptHitTask = ptQTask;
        q->patResults[s].vDistance = a.vZ - b.vZ;
    }
}

std::vector<RecordedStrip>& g_atStrips() { return RecordedStrips(); }

// The collision callback is a plain function pointer with no context of its own, so the hits go to
// static storage, which outlives a test and is cleared in SetUp.
std::vector<double>& Hits() {
    static std::vector<double> v;
    return v;
}
// Keeps the height at which the hit segment began, so a test can check which side of the floor the
// trace came from.
void RecordHit(Particle2DDynCubeObjTask*, const Particle2DCollision* ptHit) { Hits().push_back(ptHit->ptStart->vZ); }

class Particle2DTest : public WorldTaskTest {
protected:
    QTask* ptParent = nullptr;
    // Set in the constructor so that it is in place before SetUp runs.
    Particle2DTest() { zLastRow = "Particle2D_RegisterTaskType"; }
    void SetUp() override {
        WorldTaskTest::SetUp();
        ptParent = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        Hits().clear();
    }
    void TearDown() override {
        // Goes before the base TearDown, the reverse of the order in SetUp.
        QTask_Delete(ptParent);
        WorldTaskTest::TearDown();
    }
    Particle2DDynCubeObjTask* NewSystem(int32 nCapacity, float vScaleChange = 0.0f, Vector3 tAccel = {0, 0, 0},
                                        Particle2DCollisionFunction pf = nullptr) {
        Vector3 tColour{128, 128, 128};
        return Particle2D_CreateSystem(ptParent, ptWorld, nullptr, &tAccel, &tColour, 100.0f, 100.0f, 1.0e6f, 0, 1,
                                       vScaleChange, 0.0f, nCapacity, pf);
    }
    // Triggers the run event directly, so one call is exactly one tick and tests can count ticks.
    static void Tick(Particle2DDynCubeObjTask* S) { QTask_TriggerQTaskEventNoContext(&S->tObj.tQObj.tQTask, QTASK_EVENT_RUN); }
};

struct LifeCase {
    const char* zName;
    float vLife, vScaleChange;
    int16 nDelay;
    int32 nLifeTicks;
    int32 nRemovedOnTick;
};

}  // namespace

TEST_F(Particle2DTest, ParticlesAgeAfterTheirDelayAndGoWhenLifeOrScaleRunsOut) {
    // The last column is the delay plus whichever runs out first, life ticks or scale. With delay
    // ten that is 10 + 4 = 14; the shrinking particle goes from 1.0 to 0 in four steps of 0.25,
    // long before its 100 life ticks; zero life ticks count as one.
    const LifeCase atCases[] = {
        {"four life ticks", 1.0f, 0.0f, 0, 4, 4},
        {"delay ten", 1.0f, 0.0f, 10, 4, 14},
        {"shrinking by a quarter", 1.0f, -0.25f, 0, 100, 4},
        {"no life ticks: one", 1.0f, 0.0f, 0, 0, 1},
    };
    for (const LifeCase& c : atCases) {
        SCOPED_TRACE(c.zName);
        Particle2DDynCubeObjTask* S = NewSystem(2, c.vScaleChange);
        // Leaves the deletion to the test, which reads nCount after every tick and deletes the
        // system itself.
        Particle2D_SetDeleteWhenEmpty(S, 0);
        Vector3 v{0, 0, 0};
        Vector3d p{0, 0, 0};
        Particle2D_AddParticle(&v, S, &p, c.vLife, 0.0f, 0.0f, 1.0f, c.nDelay, c.nLifeTicks);
        int32 nTick = 0;
        // The bound ends the loop if the particle is never removed; nTick is then 1000 and matches
        // no case.
        while (S->nCount > 0 && nTick < 1000) {
            Tick(S);
            nTick++;
            // Life must not change while the delay runs. The particle is still live on these
            // ticks, so the first entry can be read; a case without delay never gets here.
            if (nTick <= c.nDelay) {
                EXPECT_FLOAT_EQ(S->aptLive[0]->vLife, c.vLife);
            }
        }
        EXPECT_EQ(nTick, c.nRemovedOnTick);
        QTask_Delete(&S->tObj.tQObj.tQTask);
    }
}

TEST_F(Particle2DTest, ParticlesMoveUnderTheAccelerationAndTheSystemFollowsThem) {
    Particle2DDynCubeObjTask* S = NewSystem(4, 0.0f, {0, 0, -2});
    Vector3 v{10, 0, 0};
    Vector3d p{100000, 0, 0};
    Particle2D_AddParticle(&v, S, &p, 1.0f, 0.5f, 0.0f, 1.0f, 0, 100);
    Tick(S);
    Tick(S);
    const Particle2D* q = S->aptLive[0];
    EXPECT_EQ(q->tPosition.vX, 100020.0);
    // The acceleration is added before the move: the speed is -2 in the first tick and -4 in the
    // second. Moving first would give 0 - 2 = -2 instead of -6.
    EXPECT_EQ(q->tPosition.vZ, -2.0 - 4.0);
    EXPECT_FLOAT_EQ(q->vAngle, 1.0f);
    // The octree entry sits on the particle now: a box of one point has radius 1.
    EXPECT_EQ(S->tObj.tQObj.tPosition.vX, 100020.0);
    EXPECT_FLOAT_EQ(S->tObj.tQObj.vRadius, 1.0f);
}

TEST_F(Particle2DTest, BurstWithoutSpreadFollowsTheDirectionAndOthersStayInTheirCone) {
    Particle2DDynCubeObjTask* S = NewSystem(200);
    Vector3 D{1, 2, 3};
    Vector3d p{0, 0, 0};
    Particle2D_EmitBurst(&D, S, &p, 0.0f, 10.0f, 10.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0, 10);
    // The direction is not of unit length, so the burst has to normalise it: with both speed
    // limits at 10 the velocity is 10 x (1, 2, 3) / sqrt(14), about (2.67, 5.35, 8.02).
    float n = std::sqrt(14.0f);
    EXPECT_NEAR(S->aptLive[0]->vVelocity.vX, 10.0f / n, 1e-5f);
    EXPECT_NEAR(S->aptLive[0]->vVelocity.vY, 20.0f / n, 1e-5f);
    EXPECT_NEAR(S->aptLive[0]->vVelocity.vZ, 30.0f / n, 1e-5f);
    // A 60-degree cone: no particle more than 30 degrees off, speeds within the range.
    double vLargest = 0.0;
    for (int32 i = 0; i < 150; i++) Particle2D_EmitBurst(&D, S, &p, (float)M_PI / 3.0f, 5.0f, 8.0f, 1.0f, 0, 0, 1.0f, 0, 10);
    // Starts at 1 because particle 0 is the one without spread, whose speed of 10 is above this
    // range.
    for (int32 i = 1; i < S->nCount; i++) {
        Vector3 w = S->aptLive[i]->vVelocity;
        float vSpeed = Vector3_Length(&w);
        EXPECT_GE(vSpeed, 5.0f - 1e-4f);
        EXPECT_LE(vSpeed, 8.0f + 1e-4f);
        double c = (w.vX * 1 + w.vY * 2 + w.vZ * 3) / (vSpeed * n);
        // Rounding can lift the cosine just above 1, where acos gives NaN; std::max would then
        // keep the old value and silently drop that particle from the check.
        vLargest = std::max(vLargest, std::acos(std::min(1.0, c)));
    }
    // The spread is the full opening angle, so a particle may be off the axis by half of it.
    EXPECT_LE(vLargest, M_PI / 6.0 + 1e-3);
    EXPECT_GT(vLargest, M_PI / 12.0) << "the cone is used, not only its axis";
}

TEST_F(Particle2DTest, SeventeenthParticleTracesWithTheFirstAndAHitRemovesIt) {
    uint16 eFloor = QTaskType_New("ParticleFloor", (int32)sizeof(FakeObj), DynCubeObj_GetType(), 0, 0);
    // The particles fall straight down: vertical segments are asked with GetNextZ.
    QTask_LinkQTaskEventHandler(eFloor, QTASK_EVENT_TRACELINES, FloorTrace, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eFloor, QTASK_EVENT_GETNEXTZ, FloorTrace, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eFloor, Particle2D_GetCollisionEvent(), FloorStopsParticles, __FILE__, __LINE__);
    FakeObj* ptFloor = New(nullptr, "floor", {0, 0, 0}, 1.0e6f, eFloor);
    World_AddObject(ptWorld, &ptFloor->tObj, &ptFloor->tObj.tQObj.tPosition, 1.0e6f, 1);
    Particle2DDynCubeObjTask* S = NewSystem(20, 0.0f, {0, 0, 0}, RecordHit);
    Vector3 v{0, 0, -1};
    for (int32 i = 0; i < 17; i++) {
        // Particle i starts at height 100 + i and reaches the floor after as many ticks, the last
        // one after 116. That leaves 34 of the 150 ticks for a later trace to find it.
        Vector3d p{(double)i, 0, 100.0 + i};
        // A life of 1000 ticks cannot run out during the test, so only a hit can remove a
        // particle.
        Particle2D_AddParticle(&v, S, &p, 1.0f, 0.0f, 0.0f, 1.0f, 0, 1000);
    }
    // The start countdowns are staggered so that neighbours trace on different ticks; the
    // seventeenth particle shares the first one's turn.
    EXPECT_EQ(S->aptLive[16]->nCollisionCountdown, S->aptLive[0]->nCollisionCountdown);
    EXPECT_NE(S->aptLive[1]->nCollisionCountdown, S->aptLive[0]->nCollisionCountdown);
    // 150 ticks at 1 unit a tick: every particle crosses the floor and a later trace finds it.
    for (int32 t = 0; t < 150 && S->nCount > 0; t++) Tick(S);
    // The loop stops as soon as the system is empty, which keeps S valid here: deletion when empty
    // is left on, and one more tick would delete it.
    EXPECT_EQ(S->nCount, 0);
    EXPECT_EQ(Hits().size(), 17u);
    for (double z : Hits()) EXPECT_GE(z, 0.0);
    // The floor leaves the world first, then its task is deleted, and its type last, once no task
    // uses it.
    World_RemoveObject(ptWorld, &ptFloor->tObj);
    QTask_Delete(T(ptFloor));
    QTaskType_Delete(eFloor);
}

TEST_F(Particle2DTest, FullSystemIgnoresAdditionsAndEmptySystemDeletesItselfWhenAsked) {
    Particle2DDynCubeObjTask* S = NewSystem(1);
    Particle2DDynCubeObjTask* K = NewSystem(1);
    Particle2D_SetDeleteWhenEmpty(K, 0);
    Vector3 v{0, 0, 0};
    Vector3d p{0, 0, 0};
    Particle2D_AddParticle(&v, S, &p, 1.0f, 0, 0, 1.0f, 0, 2);
    Particle2D_AddParticle(&v, S, &p, 1.0f, 0, 0, 1.0f, 0, 2);
    EXPECT_EQ(S->nCount, 1);
    // S must not be read once the system has deleted itself; the reference can still be asked and
    // gives null when the task is gone.
    QTaskRef* ptRef = QTaskRef_New(&S->tObj.tQObj.tQTask, __FILE__, __LINE__);
    Tick(S);
    Tick(S);  // the particle goes
    EXPECT_NE(QReference_GetObject(ptRef), nullptr);
    Tick(S);  // the first tick without particles
    EXPECT_EQ(QReference_GetObject(ptRef), nullptr);
    QReference_Delete(ptRef, &QTask_tQTaskRefMemPool);
    Tick(K);
    // K never had a particle and has just been ticked empty, yet it is still there because its
    // deletion was turned off.
    EXPECT_EQ(QTask_GetLastChild(ptParent), &K->tObj.tQObj.tQTask);
}

namespace {

// Drawing: a render mode that records strips, a sprite set of one glyph and a camera at the origin
// looking along +y with a scale of 320 pixels.
class Particle2DDrawTest : public Particle2DTest {
protected:
    int32 nMode = -1;
    FontGlyph atGlyph[2] = {};
    Font tFont = {};
    void SetUp() override {
        Particle2DTest::SetUp();
        // A recording mode beside the display's, current while the test runs.
        nMode = RenderMode_Create("Record");
        StripRecorder_Install(nMode);
        atGlyph[0].nWidth = atGlyph[0].nHeight = 8;
        atGlyph[0].vRightU = atGlyph[0].vBottomV = 1.0f;
        tFont.atGlyph = atGlyph;
        tFont.nGlyphs = 1;
        TransContext tContext{};
        // Rows of three: screen right is +x, screen down is -z and depth is +y. A point at (0, d,
        // 0) therefore lands on the screen centre (320, 240) at depth d.
        const float afAxes[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        std::copy(afAxes, afAxes + 9, tContext.afAxes);
        tContext.vScaleX = tContext.vScaleY = 320.0f;
        tContext.vCentreX = 320.0f, tContext.vCentreY = 240.0f;
        TransContext_SetActive(&tContext);
    }
    void TearDown() override {
        TransContext_ClearActive();
        // The mode is deselected before it is freed, so the current mode is not one that is gone.
        RenderMode_Deselect();
        RenderMode_Free(nMode);
        Particle2DTest::TearDown();
    }
    // Draws one new particle by sending the enter event without a tick, so life, angle and
    // position are still as given here.
    Particle2DDynCubeObjTask* Draw(uint32 nStripFlags, float vLife, float vSpin, double vDepth) {
        Vector3 a{0, 0, 0}, c{100, 100, 100}, v{0, 0, 0};
        Particle2DDynCubeObjTask* S = Particle2D_CreateSystem(ptParent, ptWorld, &tFont, &a, &c, 512.0f, 256.0f,
                                                              20000.0f, nStripFlags, 1, 0.0f, 0.0f, 4, nullptr);
        Vector3d p{0, vDepth, 0};
        // The start angle is a quarter turn in every call, but it shows only with a spin other
        // than zero: without spin the quad stays upright.
        Particle2D_AddParticle(&v, S, &p, vLife, vSpin, (float)M_PI / 2.0f, 1.0f, 0, 10);
        QTask_TriggerQTaskEvent(&S->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
        return S;
    }
};

}  // namespace

TEST_F(Particle2DDrawTest, ParticleIsAQuadScaledByItsDepthAndFadedByItsLife) {
    Draw(0, 0.5f, 0.0f, 8192.0);
    Draw(PARTICLE2D_STRIP_LIFE_ALPHA, 0.5f, 0.0f, 8192.0);
    ASSERT_EQ(g_atStrips().size(), 2u);
    const std::vector<QVertex>& at = g_atStrips()[0].atVertex;
    ASSERT_EQ(at.size(), 4u);
    EXPECT_FLOAT_EQ(at[0].x, 320.0f - 20.0f);  // 320 x 512 / 8192
    // The system's sizes are half extents: 320 x 256 / 8192 = 10 pixels above the centre, and as
    // many below.
    EXPECT_FLOAT_EQ(at[0].y, 240.0f - 10.0f);
    EXPECT_FLOAT_EQ(at[3].x, 340.0f);
    EXPECT_FLOAT_EQ(at[3].y, 250.0f);
    EXPECT_EQ(g_atStrips()[0].nFlags, PARTICLE2D_STRIP_ALWAYS | 0x1000000u);
    EXPECT_EQ(g_atStrips()[0].nList, 0);
    // Faded: the colour by the life; with the life as alpha, full colour and half alpha.
    const std::vector<QVertex>& ab = g_atStrips()[1].atVertex;
    EXPECT_FLOAT_EQ(at[0].w, 1.0f);
    EXPECT_FLOAT_EQ(ab[0].w, 0.5f);
    // Compares the two strips with each other, so the check does not depend on the scale in which
    // colours are stored: at life 0.5 the faded one has half the red.
    EXPECT_FLOAT_EQ(at[0].r * 2.0f, ab[0].r);
}

TEST_F(Particle2DDrawTest, SpinningParticleTurnsItsQuadAndFarOrNearOnesAreNotDrawn) {
    Draw(0, 1.0f, 0.1f, 8192.0);
    ASSERT_EQ(g_atStrips().size(), 1u);
    // Turned a quarter about the point: the top-left offset (-20, -10) becomes (10, -20).
    const QVertex& t = g_atStrips()[0].atVertex[0];
    // A quarter turn takes (x, y) to (-y, x). The tolerance is there because the float angle is
    // not exactly a quarter turn.
    EXPECT_NEAR(t.x - 320.0f, 10.0f, 1e-3f);
    EXPECT_NEAR(t.y - 240.0f, -20.0f, 1e-3f);
    Draw(0, 1.0f, 0.0f, 30000.0);  // beyond the draw distance of 20000
    Draw(0, 1.0f, 0.0f, 1000.0);   // nearer than half a metre
    // Still the one strip of the spinning particle: neither of the last two draws added any.
    EXPECT_EQ(g_atStrips().size(), 1u);
}
