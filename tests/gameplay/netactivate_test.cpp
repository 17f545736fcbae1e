// Two processes on 127.0.0.1, a server and a client, each with the same level: a closed door (level
// task id 7) at the origin, and the player. The client's player uses the door; the server judges it
// with the program's own slots (the sender's body on the server, the door's kind, its state and the
// reach), opens the door on its side and sends the activation back, which opens the client's door
// too. A use naming another player, one from 10 m away, one of the wrong kind and one of no task
// are refused: nothing opens on either side. The client reports its side through its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/timer.h"
#include "base/bytes.h"
#include "base/qreference.h"
#include "game/data/humanplayerconfig.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/frame/levelobject.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "support/forked_client.h"
#include "support/free_port.h"
#include "support/net_test_session.h"
#include "weapons_fixture.h"
#include "world/world.h"
#include "zul2/netgamebodies.h"

namespace {

const double M = 4096.0;

std::vector<std::string>& ServerLog() {
    static std::vector<std::string> a;
    return a;
}
bool Logged(const std::string& z) {
    for (const std::string& s : ServerLog())
        if (s.find(z) != std::string::npos) return true;
    return false;
}

// On the server a joining player's body is this process's player: the test moves it where the
// sender is to stand. The body stays the fixture's when the player goes.
QTask* g_ptBody = nullptr;
const NetGameSlots& BodySlots() {
    static const NetGameSlots t = [] {
        NetGameSlots s{};
        s.pfCreateHuman = [](NetworkClient* p) {
            if (NetworkClient_IsLocal(p) || p->ptHumanRef || !g_ptBody) return;
            p->ptHumanRef = QTaskRef_New(g_ptBody, __FILE__, __LINE__);
            p->isDead = 0;
        };
        s.pfDeleteHuman = [](NetworkClient* p) {
            if (p->ptHumanRef) QReference_DeleteAndClear(&p->ptHumanRef, &QTask_tQTaskRefMemPool);
        };
        return s;
    }();
    return t;
}

class NetActivateTest : public WeaponsTest {
protected:
    QTask* ptDoor = nullptr;

    void RegisterBeforeWeapons() override {
        NetTestSession::Register([](const char* z) { ServerLog().push_back(z); });
    }
    void UnregisterBeforeWeapons() override { NetTestSession::Unregister(); }
    void RegisterAfterWeapons() override {
        Human_RegisterTaskTypes();
        HumanPlayer_RegisterTaskType();
        HumanPlayerConfigItem* c = new HumanPlayerConfigItem();
        c->vMovementSpeedScale = 1.0f, c->vMaxDamageScale = 100.0f;
        HumanPlayer_SetConfig(c);
        delete c;
        Door_RegisterTaskType();
        World_ptCurrentWorld = World_Create(64);
        ServerLog().clear();
    }
    void UnregisterAfterWeapons() override {
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        Door_UnregisterTaskType();
        HumanPlayer_UnregisterTaskType();
        Human_UnregisterTaskTypes();
    }
    QTask* NewOwner() override {
        tSlots.pfGetHumanType = Human_GetTaskType;
        tSlots.Install();
        return QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    void SetUp() override {
        WeaponsTest::SetUp();
        ptDoor = QTask_New(ptRoot, Door_GetTaskType(), nullptr, __FILE__, __LINE__);
        ASSERT_NE(ptDoor, nullptr);
        LevelQTaskID_Set(7, ptDoor);
        ASSERT_EQ(Door_GetState(Door_From(ptDoor)), DOOR_STATE_CLOSED);
        Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        NetGameBodies_ProvideSlots();
        NetGame_InstallSlots(&BodySlots());
        g_ptBody = ptHuman;
    }
    void TearDown() override {
        NetTestSession::DeleteManager();
        g_ptBody = nullptr;
        NetGame_RemoveSlots(&BodySlots());
        NetGameBodies_WithdrawSlots();
        LevelQTaskID_ClearAll();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        WeaponsTest::TearDown();
    }
    HumanPlayer* P() { return HumanPlayer_From(ptHuman); }
    Human* H() { return &P()->tHuman; }
    void StandAt(double vX) {
        const Vector3d t{vX * M, 0.0, 0.0};
        Human_SetPosition(H(), &t);
    }
    int IsDoorOpening() { return Door_From(ptDoor)->isOpenDoor; }

    // An activation message as a client's machine builds it: kind, task, the actor named, value.
    static void SendActivate(int32 eKind, int32 nTask, int32 nActor, int32 nValue) {
        uint8 a[24];
        Bytes_Put32(a, GAMEMSG_CODE('A', 'C', 'T', 'I'));
        Bytes_Put32(a + 4, (uint32)NetManager_GetNetTime());
        Bytes_Put32(a + 8, (uint32)eKind);
        Bytes_Put32(a + 12, (uint32)nTask);
        Bytes_Put32(a + 16, (uint32)nActor);
        Bytes_Put32(a + 20, (uint32)nValue);
        NetManager_SendMessage(NetManager_GetLocalId(), a, sizeof(a), 0, 0);
    }
    // The client passes its session for up to nMs or until isDone.
    template <class F>
    static bool PassUntil(F isDone, int64_t nMs) {
        for (int64_t nEnd = Timer_GetTime() + nMs; Timer_GetTime() < nEnd;) {
            NetManager_RunPass();
            if (isDone()) return true;
            usleep(2000);
        }
        return isDone();
    }
    int Serve(const std::function<int(uint16_t, int)>& client, const std::function<bool()>& isHeard) {
        NetTestSession::StartManager();
        uint16_t nPort = FreePort_Take();
        EXPECT_NE(nPort, 0);
        return ForkedClient_Serve(nPort, client, isHeard);
    }
};

TEST_F(NetActivateTest, AClientsDoorUseIsJudgedAndCarriedOutOnTheServerAndComesBackToIt) {
    StandAt(1.0);  // the server's copy of the sender stands 1 m from the door
    const int nResult = Serve(
        [this](uint16_t nPort, int nDone) {
            if (int n = NetTestSession::JoinAsFirstPlayer(nPort)) return n;
            SendActivate(LEVELOBJECT_ACTIVATE_DOOR, 7, 2, 1);  // for player 2: refused, or the door would close again
            // The player's own Activate at the door: the message goes, the door waits for the server.
            Human_SetActivateObject(H(), ptDoor);
            H()->avLastChannel[HUMANINPUT_ACTIVATE] = 0.0f;
            HumanPlayer_ActivateObject(P(), LEVELOBJECT_ACTIVATE_DOOR);
            if (IsDoorOpening()) return 5;
            if (!PassUntil([this] { return IsDoorOpening() != 0; }, 10000)) return 6;
            return ForkedClient_WaitForServer(nDone) ? 0 : 7;
        },
        [this] { return IsDoorOpening() != 0; });
    EXPECT_EQ(nResult, 0) << "the client stopped at step " << nResult << " (-1: it did not end)";
    EXPECT_TRUE(IsDoorOpening()) << "the server's door";
    EXPECT_TRUE(Door_From(ptDoor)->isPicked);
    EXPECT_TRUE(Logged("refused [ACTI] from [1]"));
}

TEST_F(NetActivateTest, AUseFromAfarOfTheWrongKindOrOfNoTaskChangesNothingAnywhere) {
    StandAt(10.0);  // 10 m from the door
    const int nResult = Serve(
        [this](uint16_t nPort, int nDone) {
            if (int n = NetTestSession::JoinAsFirstPlayer(nPort)) return n;
            SendActivate(LEVELOBJECT_ACTIVATE_DOOR, 7, 1, 1);    // out of reach
            SendActivate(LEVELOBJECT_ACTIVATE_SWITCH, 7, 1, 1);  // the door is no switch
            SendActivate(LEVELOBJECT_ACTIVATE_DOOR, 99, 1, 1);   // no such task
            if (!ForkedClient_WaitForServer(nDone)) return 5;
            PassUntil([] { return false; }, 300);
            return IsDoorOpening() ? 6 : 0;
        },
        [] {
            int n = 0;
            for (const std::string& s : ServerLog()) n += s.find("refused [ACTI] from [1]") != std::string::npos;
            return n == 3;
        });
    EXPECT_EQ(nResult, 0) << "the client stopped at step " << nResult << " (-1: it did not end)";
    EXPECT_FALSE(IsDoorOpening());
    EXPECT_TRUE(Logged("refused [ACTI] from [1]: an activation out of reach or of the wrong kind"));
}

}  // namespace
