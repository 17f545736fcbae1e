// Other players on the mission computer's map: a remote body draws its view cone there only when
// it is a team mate of the local player and takes part in the game; enemies, bodies out of the
// game and a local player without a team draw nothing.
#include <gtest/gtest.h>

#include <vector>

#include "game/gameservices.h"
#include "gameplay/human_fixture.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/humans/remote/humanremotetags.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "support/slot_fake.h"

SLOTS_FAKE(RemoteTag, RemoteTagSlots, REMOTETAG_SLOTS);

namespace {

struct Quad {
    float r, g, b;
};
std::vector<Quad>& Quads() {
    static std::vector<Quad> t;
    return t;
}
const ComputerDrawTarget kRecorder = {
    [](const Font*, int32, float, float, float, float, float, float, float, uint32) {},
    [](int32, const float*, float, float, float, float, float, float, float, float, float, float, uint32) {},
    [](const Font*, const float*, float r, float g, float b, float, float, uint32) { Quads().push_back({r, g, b}); },
    [](const float*, float, uint32) {},
    [](const char*, float, float, float) {},
};

class HumanRemoteMapTest : public HumanTest {
protected:
    RemoteTagSlotsFake tTags;
    int32 nLocalTeam = 0;
    Vector3d tOrigin{0, 0, 100000.0};
    Matrix3 tAxes{{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0};  // looking straight down

    void RegisterBeforeHumans() override { ComputerObject_RegisterTaskType(); }
    void UnregisterAfterHumans() override { ComputerObject_UnregisterTaskType(); }
    void SetUp() override {
        HumanTest::SetUp();
        HumanRemote_RegisterTaskType();
        tTags.pfGetLocalTeam = [this] { return nLocalTeam; };
        tTags.Install();
        ComputerObject_SetDrawTarget(&kRecorder);
        Quads().clear();
    }
    void TearDown() override {
        ComputerObject_SetDrawTarget(nullptr);
        tTags.Remove();
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        HumanRemote_UnregisterTaskType();
        HumanTest::TearDown();
    }
    // The cones one map pass of the humans draws.
    size_t Pass() {
        Quads().clear();
        ComputerDrawRecord r{};
        r.ptOrigin = &tOrigin, r.ptAxes = &tAxes, r.vZoom = 1.0f, r.nDetail = 1;
        r.vScreenWidth = 640, r.vScreenHeight = 480;
        ComputerObject_DrawPass(COMPUTEROBJECT_HUMANS, &r);
        return Quads().size();
    }
};

TEST_F(HumanRemoteMapTest, OnlyTeamMatesInTheGameShowOnTheMap) {
    struct Case {
        const char* zWhat;
        int32 nLocalTeam, eTeam;
        uint8 isInGame;
        size_t nCones;
    };
    const Case atCases[] = {
        {"a team mate in the game", 0, 0, 1, 1},
        {"an enemy", 0, 1, 1, 0},
        {"a team mate out of the game", 0, 0, 0, 0},
        {"a local player without a team", -1, 0, 1, 0},
        {"a team mate of the other team's player", 1, 1, 1, 1},
    };
    for (const Case& c : atCases) {
        const Vector3d tAt{0, 0, 0};
        HumanRemote* r = HumanRemote_New(ptRoot, &tAt, "", c.eTeam, 1);
        ASSERT_NE(r, nullptr);
        r->isInGame = c.isInGame;
        nLocalTeam = c.nLocalTeam;
        EXPECT_EQ(Pass(), c.nCones) << c.zWhat;
        // The cone in the map's green, at half strength.
        float rgb[3];
        ASSERT_TRUE(ComputerObject_GetColour(MARKER_COLOR_GREEN, rgb));
        for (const Quad& q : Quads()) EXPECT_EQ(q.g, rgb[1] * 0.5f) << c.zWhat;
        QTask_Delete(T(&r->tHuman));
    }
}

}  // namespace
