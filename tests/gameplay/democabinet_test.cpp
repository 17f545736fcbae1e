// The demo mission's cabinet in the running program: the player walks up to it across the west
// room with the forward key held; on the way its search is offered (the action row selects it), he
// stops at its front rather than walking into it, and with Activate held he searches it until it
// counts as searched. The keys come from the input port's handler, on a clock of the test's own.
#include "gameplay/demoflow_fixture.h"

#include <cmath>

#include "app/input.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/objects/interact/cabinet.h"

namespace {

const double DEMOCABINET_METRE = 4096.0;
// The keys the test holds: forwards (the binding's move-forwards bit) and Activate.
uint32 g_nKeys = 0;
void HeldKeys(InputRecord* r, QTask*) {
    r->vX = r->vY = 0.0f;
    r->nFlags = g_nKeys;
    r->nBits = 0;
}

class DemoCabinet : public DemoFlow {};

TEST_F(DemoCabinet, ThePlayerWalksToTheCabinetStopsAtItAndSearchesIt) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    RunTicks(ptFlow, 5);
    HumanPlayer* p = HumanPlayer_GetCurrent();
    Cabinet* c = Cabinet_From(LevelQTaskID_GetTask(66));
    ASSERT_TRUE(p && c);
    Human* h = &p->tHuman;
    QTask* ptCabinet = LevelQTaskID_GetTask(66);
    const Vector3d tCabinet = c->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    // Its front faces into the room: the model's second axis.
    const float* m = c->tInterior.tRigid.tModelObj.tOrientation.avM;
    const double fx = m[1], fy = m[4];
    // The player 2.5 m in front of it, facing it.
    Vector3d tStart = {tCabinet.vX + fx * 2.5 * DEMOCABINET_METRE, tCabinet.vY + fy * 2.5 * DEMOCABINET_METRE,
                       tCabinet.vZ};
    Human_SetPosition(h, &tStart);
    Human_SetYaw(h, (float)std::atan2(fx, -fy));
    const InputHandler pfLive = InputPort_Get(0)->tRecord.pfHandler;
    InputPort_Get(0)->tRecord.pfHandler = HeldKeys;
    RunTicks(ptFlow, 5);

    // The walk: the search is offered and selected before he reaches it; he never comes nearer
    // than the cabinet's front.
    g_nKeys = 0x4;
    bool isOffered = false, isSelected = false;
    double vNearest = 1e30;
    for (int t = 0; t < 150; t++) {
        RunTicks(ptFlow, 1);
        const Vector3d* P = Human_GetPosition(h);
        const double vFront = (P->vX - tCabinet.vX) * fx + (P->vY - tCabinet.vY) * fy;
        vNearest = std::min(vNearest, vFront);
        isOffered |= Human_GetActivateObject(h) == ptCabinet;
        const ActionMenuSlots* s = ActionMenu_GetSlots();
        isSelected |= s->pfIsSelected && s->pfIsSelected(ptCabinet, 0);
    }
    EXPECT_TRUE(isOffered) << "the cabinet offers its search to the player in front of it";
    EXPECT_TRUE(isSelected) << "the action row shows the cabinet's search";
    EXPECT_GT(vNearest, 0.25 * DEMOCABINET_METRE) << "he stops at the cabinet's front, not inside it";
    EXPECT_LT(vNearest, 1.2 * DEMOCABINET_METRE) << "he walked up to it";

    // Activate held: he searches it (3 s) and it counts as searched.
    g_nKeys = 0x20000;
    for (int t = 0; t < 240 && !c->isSearched; t++) RunTicks(ptFlow, 1);
    EXPECT_EQ(c->isSearched, 1) << "the search ended";
    g_nKeys = 0;
    InputPort_Get(0)->tRecord.pfHandler = pfLive;
}

}  // namespace
