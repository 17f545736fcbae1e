// The humans' area counts in a multiplayer game: the server counts, names the last counted
// human's player as the area's client id and tells the clients each changed count; a client counts
// nothing and shows what the server's activation (kind 14) says, through the program's own slot.
#include <gtest/gtest.h>

#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "gameplay/human_fixture.h"
#include "gameplay/humans/humanareanet.h"
#include "net/netgameslots.h"
#include "support/slot_fake.h"
#include "world/areaactivate.h"
#include "zul2/netactbodies.h"

SLOTS_FAKE(HumanAreaNet, HumanAreaNetSlots, HUMANAREANET_SLOTS);

namespace {

bool g_isServer = false;
struct Sent {
    QTask* ptArea;
    int32 nCount, nId;
    bool operator==(const Sent& o) const { return ptArea == o.ptArea && nCount == o.nCount && nId == o.nId; }
};
std::vector<Sent> g_tSent;

class HumanAreaNetTest : public HumanTest {
protected:
    HumanAreaNetSlotsFake tNet;
    AreaActivate* ptArea = nullptr;
    std::vector<Human*> aptHumans;

    void SetUp() override {
        HumanTest::SetUp();
        g_tSent.clear();
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        tNet.pfIsServer = [] { return (int)g_isServer; };
        // A human's player: 10 + its team.
        tNet.pfNetworkIdOf = [](QTask* p) { return 10 + reinterpret_cast<Human*>(p)->eTeam; };
        tNet.pfSendAreaCount = [](QTask* a, int32 n, int32 nId) { g_tSent.push_back({a, n, nId}); };
        tNet.Install();
        for (int32 eTeam : {0, 1}) {
            Human* h = NewHuman();
            h->eTeam = eTeam, h->isInWorld = 1;
            aptHumans.push_back(h);
        }
        // An area of 2 m about the origin that counts every human.
        ptArea = reinterpret_cast<AreaActivate*>(QTask_New(ptLevel, AreaActivate_GetTaskType(), nullptr, __FILE__, __LINE__));
        for (float& v : ptArea->avDimensions) v = 8192.0f;
        QTask_TriggerQTaskEvent(&ptArea->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        ptArea->nCriteriaMask = (uint32)Script_EvaluateInt("CRITERIA_HUMAN");
    }
    void Place(Human* h, double x) { h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{x, 0, 0}; }
    void Tick() { QTask_TriggerQTaskEventNoContext(&ptArea->tQTask, QTASK_EVENT_RUN); }
};

TEST_F(HumanAreaNetTest, TheServerCountsAndTellsEachChangedCountWithTheLastPlayerCounted) {
    g_isServer = true;
    Place(aptHumans[0], 0.0), Place(aptHumans[1], 1000.0);
    Tick();
    EXPECT_EQ(AreaActivate_GetActive(ptArea), 2);
    EXPECT_EQ(ptArea->nClientID, 11);
    Tick();  // the same count is not told again
    Place(aptHumans[1], 40960.0);
    Tick();
    EXPECT_EQ(AreaActivate_GetActive(ptArea), 1);
    EXPECT_EQ(g_tSent, (std::vector<Sent>{{&ptArea->tQTask, 2, 11}, {&ptArea->tQTask, 1, 10}}));
}

TEST_F(HumanAreaNetTest, AClientShowsTheServersCountAndCountsNothing) {
    g_isServer = false;
    Place(aptHumans[0], 0.0), Place(aptHumans[1], 0.0);
    Tick();
    EXPECT_EQ(AreaActivate_GetActive(ptArea), 0);
    EXPECT_TRUE(g_tSent.empty());
    // The server's activation of the area: its count and the last counted player.
    NetActBodies_ProvideSlots();
    LevelQTaskID_Set(77, &ptArea->tQTask);
    GMActivate t{0, 14, 77, {3, 12}};
    NetGame_GetSlots()->pfActivate(nullptr, &t);
    Tick();
    EXPECT_EQ(AreaActivate_GetActive(ptArea), 3);
    EXPECT_EQ(ptArea->nClientID, 12);
    NetActBodies_WithdrawSlots();
}

}  // namespace
