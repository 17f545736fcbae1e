// The network server's handlers on arbitrary messages of its players: each input is one body as a
// client sends it (code first, as tests/peer/peer.py writes its seeds), received by a hosting
// network manager over the simulated network from player 1, 2 or 3 (the low two bits of the
// body's time pick the sender; 0 is player 1) and judged as the real server judges it: the receive
// check, then the handler of its code with the bodies in the world stood in by fakes that grant
// what they are asked (a living body at the origin holding weapon 1, spawn areas 310 of team 0
// and 311 of team 1). Nothing may read past the body, and no input may stop the server.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "fuzz_support.h"
#include "net/netgameslots.h"
#include "net/netmanager.h"
#include "../tests/net/netengine.h"
#include "../tests/net/netsim.h"
#include "../tests/support/netgame_fake.h"

static NetSim* fuzz_ptSim;
static NetGameSlotsFake* fuzz_ptGame;

// The three players as each input finds them: 1 and 2 alive on teams 0 and 1, 3 dead on team 0.
static void Fuzz_ResetPlayers(void) {
    for (int32 nId = 1; nId <= 3; nId++) {
        NetworkClient* p = NetManager_FindClientById(nId);
        if (!p) {
            GMCreatePlayer t{};
            t.nNetworkId = nId, t.nTeam = nId == 2 ? 1 : 0, t.nWeaponInHand = -1, t.nBandwidth = 300;
            for (int i = 0; i < 13; i++) t.anWeapons[i] = -1;
            snprintf(t.zName, sizeof(t.zName), "P%d", nId);
            p = NetManager_CreateClient(&t);
            if (!p) abort();
        }
        p->nTeam = nId == 2 ? 1 : 0;
        p->isDead = nId == 3;
        p->nMoney = 1000;
    }
}

static void Fuzz_Setup(void) {
    FuzzInstallErrorHandlers();
    fuzz_ptSim = new NetSim();
    NetEngine::Start([](const char*) {}, 3);
    NetManager_InitServerSession();
    NetManager_StartServerInterface(NETWORK_SERVER_PORT);
    NetManager_SetGameStarted(1);
    NetGameSlotsFake* g = fuzz_ptGame = new NetGameSlotsFake();
    g->pfIsInWorld = [](NetworkClient* p) { return (int)(p->nNetworkId != 0); };
    g->pfIsAlive = [](NetworkClient* p) { return (int)!p->isDead; };
    g->pfGetPosition = [](NetworkClient*, double av[3]) {
        av[0] = av[1] = av[2] = 0.0;
        return 1;
    };
    g->pfGetDamageLimit = [](NetworkClient*) { return 100.0f; };
    g->pfApplyDamage = [](NetworkClient*, int32, float v) { return (int)(v >= 100.0f); };
    g->pfHoldsWeapon = [](NetworkClient*, int32 nWeapon) { return (int)(nWeapon == 1); };
    g->pfPackEntry = [](NetworkClient*, GMHumanEntry* e) {
        *e = GMHumanEntry{};
        return 1;
    };
    g->pfIsVisible = [](NetworkClient*, NetworkClient*, float, float) { return 1; };
    g->pfDecodeWeaponRequest = [](const uint8* pBody, int32 nLength, NetWeaponRequest* r) {
        if (nLength < 24) return 0;
        r->nActor = (int32)Bytes_Get32(pBody + 8);
        r->nWeapon = pBody[20];
        r->eWeaponType = pBody[21] % 8;
        r->eCategory = pBody[22] % 8;
        r->nFireMode = pBody[23] % 3;
        r->nRoundsInSuccession = 1;
        r->vEffectiveRange = 50.0f;
        r->nItemAt = nLength > 24 ? 23 : -1;
        return 1;
    };
    g->pfPickupAccepts = [](QTask*, const double*, float, int32) { return 1; };
    g->pfSpawnAreaTeam = [](int32 nLevelId, int32* pnTeam) {
        if (nLevelId != 310 && nLevelId != 311) return 0;
        *pnTeam = nLevelId - 310;
        return 1;
    };
    g->pfIsSpawnAreaOpen = [](int32, int32) { return 1; };
    g->pfTakeSpawnPoint = [](int32) { return (int32)320; };
    g->pfMayActivate = [](NetworkClient*, const GMActivate*) { return 1; };
    g->pfMayPlantBomb = [](NetworkClient*, const GMBomb*) { return 1; };
    g->pfMayDefuseBomb = [](NetworkClient*, const GMBomb*) { return 1; };
    g->Install();
    Fuzz_ResetPlayers();
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.server.XXXXXX", Fuzz_Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 8 || nSize > GAMEMSG_MAX_BODY + 64) return 0;
    Fuzz_ResetPlayers();
    // An exact-size copy of the message, so that a read past the body is a read past the allocation.
    std::vector<uint8> tMessage(GAMEMSG_HEAD + nSize);
    const int32 nSender = 1 + pData[4] % 3;
    Bytes_Put32(tMessage.data(), (uint32)nSender);
    Bytes_Put32(tMessage.data() + 4, (uint32)pData[5]);
    memcpy(tMessage.data() + GAMEMSG_HEAD, pData, nSize);
    const GameMessageInfo* ptInfo = GameMsg_Find(GameMsg_GetCode(pData));
    NetworkEvent tEvent{};
    tEvent.nSenderId = nSender;
    tEvent.ptContext = NetManager_GetContext();
    tEvent.pPayload = tMessage.data();
    tEvent.nLength = (int32)tMessage.size();
    try {
        NetManager_DispatchMessage(&tEvent, ptInfo ? ptInfo->isGuaranteed : 1);
        // What the handlers sent the server itself arrives and is handled too.
        for (int i = 0; i < 3; i++) {
            fuzz_ptSim->nNow += 20;
            NetManager_RunNetwork();
        }
    } catch (const FuzzErrorExit&) {
    }
    return 0;
}
