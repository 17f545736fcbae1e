// Test support: the engine parts a network manager stands on (files, scripts, tasks), the
// default network settings, its task types and one manager task, with the multiplayer log going to the test's sink instead of the
// screen. Start in SetUp, Stop in TearDown.
#pragma once

#include "base/file.h"
#include "base/resource.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "script/script.h"
#include "support/network_rows.h"
#include "task/qtask.h"

struct NetEngine {
    // Returns the network manager task, its session's map being nMapId.
    static QTask* Start(NetLogSink pfSink, int32 nMapId) {
        NetLog_SetQuiet(1);
        NetLog_SetSink(pfSink);
        NetConfig_SetDefaults();  // a test's settings do not reach the next
        File_Init();
        Resource_Init();  // the players' lines are looked up in the language texts
        Script_Init();
        QTask_Init();
        // The network block's rows as the game's hub runs them.
        NetManager_RegisterTaskType();
        NetworkRows_Register();
        NetManager_SetMapId(nMapId);
        return QTask_New(nullptr, NetManager_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    static void Stop(void) {
        if (NetManager_Get()) QTask_Delete(NetManager_Get());
        NetworkRows_Unregister();
        NetManager_UnregisterTaskType();
        QTask_Exit();
        Script_Exit();
        Resource_Exit();
        File_Exit();
        NetLog_SetSink(nullptr);
        NetLog_SetQuiet(0);
    }
};
