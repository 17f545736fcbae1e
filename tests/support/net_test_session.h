// Test support: the multiplayer layer in a test process whose engine is already up (the weapon
// and activation tests between a server and a forked client on 127.0.0.1): the network settings,
// the manager's task type and the network rows registered with the multiplayer log going to a
// sink, one manager task, and a client's join of the server.
#pragma once

#include <cstdint>

#include "net/netlog.h"
#include "net/netmanager.h"
#include "support/network_rows.h"
#include "task/qtask.h"

struct NetTestSession {
    // The types and rows as the game's hub registers them; the session's map is map 3.
    static void Register(NetLogSink pfSink) {
        NetLog_SetQuiet(1);
        NetLog_SetSink(pfSink);
        NetConfig_SetDefaults();
        NetManager_RegisterTaskType();
        NetworkRows_Register();
        NetManager_SetMapId(3);
    }
    static void Unregister() {
        NetworkRows_Unregister();
        NetManager_UnregisterTaskType();
        NetLog_SetSink(nullptr);
        NetLog_SetQuiet(0);
    }
    // The sockets and the manager task (the server's before it forks its client, which keeps it).
    static void StartManager() {
        Network_InitSockLib();
        QTask_New(nullptr, NetManager_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    static void DeleteManager() {
        if (NetManager_Get()) QTask_Delete(NetManager_Get());
    }
    // The client's join of the server at nPort: 0 when it joined as player 1, else the step it
    // stopped at (2 no session found, 3 no connection, 4 another id).
    static int JoinAsFirstPlayer(uint16_t nPort) {
        NetManager_ResetForSearch();
        if (!NetManager_FindSession("127.0.0.1", nPort, 10000)) return 2;
        NetManager_InitClockSync();
        NetManager_StartClientInterface();
        if (!NetManager_ClientConnect(20, 200)) return 3;
        NetManager_SetGameStarted(1);
        return NetManager_GetLocalId() == 1 ? 0 : 4;
    }
};
