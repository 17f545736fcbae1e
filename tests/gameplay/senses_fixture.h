// Test support for the AI's senses: the brain fixture (fake soldier guards with scripts, a graph)
// with the detection module registered, a room of sight boxes, real Humans as targets under a
// task of their own (never ticked) and the two clocks the detection follows, stepped by Tick.
#pragma once

#include <algorithm>

#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/brain_fixture.h"
#include "support/sight_room.h"

class SensesTest : public BrainTest {
protected:
    SightRoom tRoom;
    QTask* ptTargets = nullptr;

    static int32& Clock() {
        static int32 n = 0;
        return n;
    }
    static int32 ReadClock() { return Clock(); }

    void SetUp() override {
        BrainTest::SetUp();
        AIDetection_Register();
        AIDetection_RegisterHuman(Human_GetTaskType());
        Clock() = 0;
        AIDetection_SetClocks(ReadClock, ReadClock);
        tRoom.Register();
        ptTargets = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        QTask_Delete(ptTargets);
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        tRoom.Unregister();
        AIDetection_SetClocks(nullptr, nullptr);
        AIDetection_Unregister();
        BrainTest::TearDown();
    }
    // One tick of the clocks and the level.
    void Tick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            BrainTest::Tick();
            Clock()++;
        }
    }
    // A Human standing at (x, y, z) metres, in the world, of a team and pose.
    Human* Target(double x, double y, double z = 0.0, int32 eTeam = HUMAN_TEAM_GOOD, int32 ePose = HUMAN_POSE_STAND) {
        Human* h = reinterpret_cast<Human*>(QTask_New(ptTargets, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        *Human_GetPosition(h) = {x * kMetre, y * kMetre, z * kMetre};
        h->isInWorld = 1;
        h->eTeam = eTeam;
        h->ePose = ePose;
        return h;
    }
    static QTask* T(Human* h) { return reinterpret_cast<QTask*>(h); }
    // A watcher's cones of 45 degrees and 60 m (first) and 80 degrees and 10 m (second), and a
    // reaction factor of 0.5.
    static void WatcherCones(HumanAI* ptAI) {
        float* av = ptAI->tSettings.avValue;
        av[AISETTINGS_IDLE_VIEW1_ALPHA] = (float)(45.0 * M_PI / 180.0);
        av[AISETTINGS_IDLE_VIEW1_LENGTH] = (float)(60.0 * kMetre);
        av[AISETTINGS_IDLE_VIEW2_ALPHA] = (float)(80.0 * M_PI / 180.0);
        av[AISETTINGS_IDLE_VIEW2_LENGTH] = (float)(10.0 * kMetre);
        av[AISETTINGS_DETECTION_TIME_DISTANCE] = 0.5f;
    }
    // Ticks until the brain log holds the event type (or the limit); the tick it came on, or -1.
    int32 TicksUntil(int32 eType, int32 nLimit) {
        for (int32 i = 1; i <= nLimit; i++) {
            Tick();
            if (std::find(BrainLog().begin(), BrainLog().end(), eType) != BrainLog().end()) return i;
        }
        return -1;
    }
    SightBox* Box(const Vector3d& tMin, const Vector3d& tMax, GameMaterial* ptMaterial = nullptr) {
        return tRoom.Add(ptRoot, World_ptCurrentWorld, tMin, tMax, ptMaterial);
    }
    // An eye at (x, y, z) metres looking along +Y, both cones of the half-angles (degrees) and
    // ranges (metres) given.
    static AIDetectionView View(double x, double y, double z, double vDegrees1, double vRange1, double vDegrees2 = 0.0,
                                double vRange2 = 0.0, int isSecondCone = 0) {
        AIDetectionView v{};
        v.tEye = {x * kMetre, y * kMetre, z * kMetre};
        v.tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        const double k = M_PI / 180.0;
        v.atCone[0] = {vDegrees1 * k, vDegrees1 * k, vRange1 * kMetre};
        v.atCone[1] = {vDegrees2 * k, vDegrees2 * k, vRange2 * kMetre};
        v.isSecondCone = (uint8)isSecondCone;
        return v;
    }
};
