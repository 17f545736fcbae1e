// Whether one player sees another, which sets the rate of the position updates: near players are
// seen whichever way the viewer looks, farther ones only inside his screen and within the far
// range (further while he zooms), a player who watches the viewer always, and nobody without a
// body in the world.
#include <gtest/gtest.h>

#include "base/qreference.h"
#include "gameplay/human_fixture.h"
#include "gameplay/humans/remote/humanremote.h"
#include "gameplay/humans/view/humanview.h"
#include "net/netclient.h"
#include "zul2/netvisibility.h"

namespace {

constexpr double kMetre = 4096.0;

// The eye at the origin; a point (metres) in its screen for a yaw and pitch (degrees).
TEST(NetVisibilityTest, APointIsInViewInsideTheScreenOfTheEye) {
    struct Case {
        float vYaw, vPitch;
        double x, y, z;
        int isInView;
        const char* zWhat;
    } atCases[] = {
        {0, 0, 0, 30, 0, 1, "straight ahead (yaw 0 faces +y)"},
        {0, 0, 0, -30, 0, 0, "behind"},
        {0, 0, 29, 30, 0, 1, "just inside the right edge (45 degrees)"},
        {0, 0, 31, 30, 0, 0, "just outside the right edge"},
        {0, 0, -31, 30, 0, 0, "just outside the left edge"},
        {0, 0, 0, 30, 21, 1, "inside the top edge (three quarters of the width)"},
        {0, 0, 0, 30, 24, 0, "above the top edge"},
        {90, 0, -30, 0, 0, 1, "turned a quarter left, ahead is -x"},
        {90, 0, 0, 30, 0, 0, "turned a quarter left, +y is to his right"},
        {0, 60, 0, 30, 0, 0, "looking up, the ground ahead is below the screen"},
        {0, -45, 0, 10, -10, 1, "looking down at the ground ahead"},
    };
    const double avEye[3] = {0, 0, 0};
    for (const Case& c : atCases) {
        const double avPoint[3] = {c.x * kMetre, c.y * kMetre, c.z * kMetre};
        EXPECT_EQ(NetVisibility_IsInView(avEye, c.vYaw * 0.017453292f, c.vPitch * 0.017453292f, 1.0f, 1.0f, avPoint),
                  c.isInView)
            << c.zWhat;
    }
}

class NetVisibilityPlayersTest : public HumanTest {
protected:
    NetworkClient atClient[2]{};
    HumanRemote* aptBody[2]{};

    // Each body has its view (which zooms).
    void RegisterBeforeHumans() override { HumanView_RegisterTaskType(); }
    void UnregisterAfterHumans() override { HumanView_UnregisterTaskType(); }

    void SetUp() override {
        HumanTest::SetUp();
        HumanRemote_RegisterTaskType();
        for (int32 i = 0; i < 2; i++) {
            atClient[i].nNetworkId = i + 1;
            atClient[i].nSpectateTarget = -1;
            const Vector3d tAt{0, 0, 0};
            aptBody[i] = HumanRemote_New(ptRoot, &tAt, "", 0, i + 1);
            ASSERT_NE(aptBody[i], nullptr);
            aptBody[i]->tHuman.isInWorld = 1;
            atClient[i].ptHumanRef = QTaskRef_New(T(&aptBody[i]->tHuman), __FILE__, __LINE__);
        }
    }
    void TearDown() override {
        for (NetworkClient& p : atClient)
            if (p.ptHumanRef) QReference_DeleteAndClear(&p.ptHumanRef, &QTask_tQTaskRefMemPool);
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        HumanRemote_UnregisterTaskType();
        HumanTest::TearDown();
    }
    // The other body y metres ahead of the viewer, who faces +y (or away).
    void Place(double y, float vViewerYaw) {
        aptBody[0]->tHuman.vGamma = vViewerYaw;
        Human_GetPosition(&aptBody[1]->tHuman)->vY = y * kMetre;
    }
    int Sees() { return NetVisibility_IsPlayerVisible(&atClient[0], &atClient[1], NETCLIENT_NEAR_RANGE, NETCLIENT_FAR_RANGE); }
};

TEST_F(NetVisibilityPlayersTest, NearIsSeenAnyWayFarOnlyAheadAndNotPastTheFarRange) {
    Place(15, 3.14159265f);
    EXPECT_EQ(Sees(), 1) << "15 m behind him: within the near range";
    Place(50, 0.0f);
    EXPECT_EQ(Sees(), 1) << "50 m ahead";
    Place(50, 3.14159265f);
    EXPECT_EQ(Sees(), 0) << "50 m behind him";
    Place(120, 0.0f);
    EXPECT_EQ(Sees(), 0) << "120 m ahead: past the far range";
    // Zoomed to half the view's tangent, the far range doubles and the screen narrows.
    HumanView* ptView = HumanView_FromHuman(&aptBody[0]->tHuman);
    ASSERT_NE(ptView, nullptr);
    ptView->isZoomMode = 1, ptView->vFOV = 0.5f;
    EXPECT_EQ(Sees(), 1) << "120 m ahead, zoomed";
    Human_GetPosition(&aptBody[1]->tHuman)->vX = 90 * kMetre;
    EXPECT_EQ(Sees(), 0) << "120 m ahead and 90 m aside: outside the zoomed screen";
    ptView->isZoomMode = 0;
    Human_GetPosition(&aptBody[1]->tHuman)->vX = 90 * kMetre / 2;
    Human_GetPosition(&aptBody[1]->tHuman)->vY = 60 * kMetre;
    EXPECT_EQ(Sees(), 1) << "60 m ahead and 45 m aside: inside the unzoomed screen";
}

TEST_F(NetVisibilityPlayersTest, AWatcherIsAlwaysSeenAndNobodyWithoutABodyInTheWorld) {
    Place(50, 3.14159265f);
    atClient[1].nSpectateTarget = atClient[0].nNetworkId;
    EXPECT_EQ(Sees(), 1) << "he watches the viewer";
    atClient[1].nSpectateTarget = -1;
    Place(5, 0.0f);
    aptBody[1]->tHuman.isInWorld = 0;
    EXPECT_EQ(Sees(), 0) << "the other's body is out of the world";
    aptBody[1]->tHuman.isInWorld = 1;
    aptBody[0]->tHuman.isInWorld = 0;
    EXPECT_EQ(Sees(), 0) << "the viewer's body is out of the world";
    NetworkClient tNobody{};
    tNobody.nSpectateTarget = -1;
    EXPECT_EQ(NetVisibility_IsPlayerVisible(&tNobody, &atClient[1], NETCLIENT_NEAR_RANGE, NETCLIENT_FAR_RANGE), 0);
}

}  // namespace
