// Mosquito swarms, rain effects and generators: a swarm beyond its cutoff stays frozen and starts
// once a frame sees it within it, its periods stay within 5..124 ticks; rain turned to snow swaps
// the rain object, density is held within 1..32, and a machine that draws nothing gets no rain;
// a generator of add frequency 0 throws one object every tick, and one of 2 s every 60 ticks.
// Camera particle fields visit (2 extent - 1)^3 cells that follow the camera cell by cell, and
// their sprites fade out towards the fade distance.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "environment/rain.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/effects/ambience.h"
#include "gameplay/objects/effects/particlefield.h"
#include "render/transcontext.h"
#include "world/simpoint.h"

namespace {

class AmbienceTest : public LevelObjectsTest {
protected:
    int isDisplay = 1;
    void SetUp() override {
        LevelObjectsTest::SetUp();
        Use(MosquitoSwarm_RegisterTaskType, MosquitoSwarm_UnregisterTaskType);
        Use(RainEffect_RegisterTaskType, RainEffect_UnregisterTaskType);
        Use(SimpointObjGenerator_RegisterTaskType, SimpointObjGenerator_UnregisterTaskType);
        isDisplay = AppContext_IsDisplayEnabled();
        ObjectFile_SetRootTask(ptRoot);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        ObjectFile_SetRootTask(nullptr);
        AppContext_SetDisplayEnabled(isDisplay);
        LevelObjectsTest::TearDown();
    }
    template <typename T>
    T* Make(uint16 eType) {
        return reinterpret_cast<T*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
    }
    static void Apply(void* p) {
        QTask_TriggerQTaskEvent(static_cast<QTask*>(p), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    int32 Thrown() const {
        int32 n = 0;
        for (QTask* c = QTask_GetFirstChild(ptRoot); c; c = QTask_GetNextSibling(c))
            if (QTask_GetType(c) == Simpoint_GetContainerType())
                for (QTask* o = QTask_GetFirstChild(c); o; o = QTask_GetNextSibling(o)) n++;
        return n;
    }
};

TEST_F(AmbienceTest, ASwarmBeyondItsCutoffStaysFrozenAndStartsWithinIt) {
    MosquitoSwarm* s = Make<MosquitoSwarm>(MosquitoSwarm_GetTaskType());
    Apply(s);
    EXPECT_EQ(s->nIndividuals, 30);
    EXPECT_EQ(MosquitoSwarm_SetDepth(s, 30.0f * 4096.0f), 0);
    Tick(20);
    for (int32 i = 0; i < 30; i++) ASSERT_EQ(s->atIndividual[i].atAxis[0].nTick, 0);
    EXPECT_EQ(MosquitoSwarm_SetDepth(s, 20.0f * 4096.0f), 1);
    for (int32 t = 0; t < 400; t++) {
        Tick();
        for (int32 i = 0; i < 30; i++) {
            const Mosquito& m = s->atIndividual[i];
            for (const MosquitoAxis& a : m.atAxis) {
                ASSERT_GE(a.nPeriod, 5);
                ASSERT_LE(a.nPeriod, 124);
                ASSERT_LE(a.nTick, a.nPeriod);
            }
            ASSERT_LE(std::fabs(m.vX), 2.0f * 1.5f * 4096.0f + 1.0f);
        }
    }
    EXPECT_NE(s->atIndividual[0].vX, 0.0f);
    MosquitoSwarm* b = Make<MosquitoSwarm>(MosquitoSwarm_GetTaskType());
    b->nIndividuals = 150;
    Apply(b);
    EXPECT_EQ(b->nIndividuals, 100);
}

TEST_F(AmbienceTest, RainTurnedToSnowSwapsTheObjectAndDensityIsHeld) {
    AppContext_SetDisplayEnabled(1);
    RainEffect* r = Make<RainEffect>(RainEffect_GetTaskType());
    r->nDensity = 0;
    Apply(r);
    ASSERT_NE(r->ptRain, nullptr);
    EXPECT_EQ(r->ptRain->isSnow, 0);
    EXPECT_EQ(r->ptRain->nQuadsPerDrop, 1);
    Rain* ptRain = r->ptRain;
    r->avColour[0] = 0.5f;  // only the colour: the same object, not updated
    Apply(r);
    EXPECT_EQ(r->ptRain, ptRain);
    EXPECT_EQ(r->ptRain->vRed, 1.0f);
    r->isRain = 0;
    r->nDensity = 40;
    Apply(r);
    ASSERT_NE(r->ptRain, nullptr);
    EXPECT_EQ(r->ptRain->isSnow, 1);
    EXPECT_EQ(r->ptRain->nQuadsPerDrop, 32);
    EXPECT_EQ(r->ptRain->vRed, 0.5f);
    Tick(3);
    EXPECT_EQ(RainEffect_Density(0), 1);
    EXPECT_EQ(RainEffect_Density(40), 32);
}

TEST_F(AmbienceTest, AMachineThatDrawsNothingGetsNoRain) {
    AppContext_SetDisplayEnabled(0);
    RainEffect* r = Make<RainEffect>(RainEffect_GetTaskType());
    Apply(r);
    EXPECT_EQ(r->ptRain, nullptr);
    Tick(3);
}

TEST_F(AmbienceTest, AGeneratorOfFrequencyZeroThrowsEveryTick) {
    SimpointObjGenerator* g = Make<SimpointObjGenerator>(SimpointObjGenerator_GetTaskType());
    g->nFrequency = 0;
    g->nLifetime = 10;
    Apply(g);
    Tick(5);
    EXPECT_EQ(Thrown(), 5);
    SimpointObjGenerator* h = Make<SimpointObjGenerator>(SimpointObjGenerator_GetTaskType());
    h->nFrequency = 2;
    strncpy(h->zGeneratorModel, "nosuchmodel", sizeof(h->zGeneratorModel) - 1);
    Apply(h);
    EXPECT_STREQ(std::string(h->zGeneratorModel, 15).c_str(), "** nosuchmodel ");
    const int32 nBefore = Thrown();
    Tick(61);
    EXPECT_EQ(Thrown() - nBefore, 61 + 2);  // one a tick from the first, two from the second
}

}  // namespace

namespace {

int32 g_nCells = 0;
std::vector<Vector3d> g_atCells;

class ParticleFieldTest : public LevelObjectsTest {
protected:
    TransContext tContext{};
    void TearDown() override {
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        LevelObjectsTest::TearDown();
    }
    // The camera at (x, y, z) world units looking along +x with a wide view.
    void Camera(double x, double y, double z) {
        Matrix3 tAxes{{0, 1, 0, 0, 0, -1, 1, 0, 0}, 0};  // right, down, forward rows
        memcpy(tContext.afAxes, tAxes.avM, sizeof(tContext.afAxes));
        tContext.tPosition = Vector3d{x, y, z};
        tContext.vTanX = tContext.vTanY = 100.0f;  // every cell in view
    }
    static void Count(ParticleSystemDynCubeObj*, const Vector3d* ptCell) {
        g_nCells++;
        g_atCells.push_back(*ptCell);
    }
};

TEST_F(ParticleFieldTest, ExtentOneVisitsOneCellAndThreeAHundredAndTwentyFive) {
    for (int32 nExtent : {1, 3}) {
        ParticleSystemDynCubeObj* s = ParticleSystem_Create(ParticleSystemDynCubeObj_GetTaskType(), ptRoot, 50, 4096,
                                                            24, nExtent, nullptr, Count, nullptr);
        ASSERT_NE(s, nullptr);
        for (int32 i = 0; i < 50; i++) {
            double av[3];
            memcpy(av, s->pnParticles + i * 24, sizeof(av));
            for (double v : av) ASSERT_TRUE(v >= 0.0 && v < 4096.0 && v == (double)(int32)v);
        }
        Camera(100, 200, 300);
        g_nCells = 0;
        EXPECT_EQ(ParticleSystem_Frame(s, &tContext), nExtent == 1 ? 1 : 125);
        EXPECT_EQ(g_nCells, nExtent == 1 ? 1 : 125);
    }
}

// A camera move of one cell shifts every cell point by one cell.
TEST_F(ParticleFieldTest, AMoveOfOneCellShiftsTheCellsByOne) {
    ParticleSystemDynCubeObj* s =
        ParticleSystem_Create(ParticleSystemDynCubeObj_GetTaskType(), ptRoot, 10, 2048, 24, 2, nullptr, Count, nullptr);
    Camera(5000, 100, 100);
    g_atCells.clear();
    ParticleSystem_Frame(s, &tContext);
    const std::vector<Vector3d> atBefore = g_atCells;
    Camera(5000 + 2048, 100, 100);
    g_atCells.clear();
    ParticleSystem_Frame(s, &tContext);
    ASSERT_EQ(g_atCells.size(), atBefore.size());
    for (size_t i = 0; i < atBefore.size(); i++) {
        EXPECT_EQ(g_atCells[i].vX, atBefore[i].vX + 2048.0);
        EXPECT_EQ(g_atCells[i].vY, atBefore[i].vY);
    }
    EXPECT_EQ(s->vCameraMotion.vX, 2048.0f);
}

// Extent 4 of 1024-unit cells fades over 2048 units: nothing at 0 or from 2048 on.
TEST_F(ParticleFieldTest, SpritesFadeOutTowardsTheFadeDistance) {
    SpriteParticleSystemDynCubeObj* s = SpriteParticleSystem_Create(ptRoot, 8, nullptr, 4, 1024, 64, 0, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nFadeDistance, 2048);
    s->nAlpha = 255;
    EXPECT_EQ(SpriteParticleSystem_Fade(s, 0.0f), 0);
    EXPECT_EQ(SpriteParticleSystem_Fade(s, 2048.0f), 0);
    EXPECT_EQ(SpriteParticleSystem_Fade(s, 5000.0f), 0);
    EXPECT_EQ(SpriteParticleSystem_Fade(s, 1024.0f), 64);
    EXPECT_EQ(SpriteParticleSystem_Fade(s, 1.0f), 128);
    s->nAlpha = 128;
    EXPECT_EQ(SpriteParticleSystem_Fade(s, 1024.0f), 32);
    EXPECT_EQ(reinterpret_cast<SpriteParticle*>(s->tSystem.pnParticles)[5].nCorner, 1);
    SpriteParticleSystemDynCubeObj* t = SpriteParticleSystem_Create(ptRoot, 8, nullptr, 1, 1024, 64, 0, nullptr, nullptr);
    EXPECT_EQ(t->nFadeDistance, 1024);
}

}  // namespace
