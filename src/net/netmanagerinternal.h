// The network manager's own state, shared by the files of the module (netmanager.cpp: the task,
// players and message handlers; netmanagerreceive.cpp: the registry and the receive path;
// netmanagersession.cpp: hosting, joining and leaving). Only those files include this header;
// everyone else goes through netmanager.h.
#pragma once

#include <vector>

#include "net/netmanager.h"

#define NETMANAGER_UNDEFINED_EVENT 512
#define NETMANAGER_BUFFER_DEPTH 10
#define NETMANAGER_OWN_CODES 26  // the first codes of the table are the manager's

struct NetFoundSession {
    SOCKADDR_IN tAddress;
    NetSession tSession;
};

struct NetPasswordTries {
    uint32 nAddress;
    int64 nWindowStart;
    int32 nCount;
};

struct NetManagerState {
    uint16 eType;
    QTask* ptTask;
    int32 nMapId;  // the map a server hosts
    NetworkContext* ptServer;
    NetworkContext* ptClient;
    NetSession tSession;
    uint8 aSessionBytes[GAMEMSG_SESSION_SIZE];
    int32 nLocalId;
    int isSessionRunning;
    int64 nSessionStart;
    int isGameStarted;
    int64 nGameStart;
    int isLeaveRequested;
    int isLoading;
    int isHoldFire;  // AI guns hold their fire
    int64 nLastReceived;
    int64 nLastPeriodic, nLastPass, n10s, n25s, n30s, nLastLostCheck, nLastPing;
    int32 nWarnings;
    int32 nServerSequence;
    std::vector<std::vector<uint8>> tBuffer;  // messages kept while buffering (sender field set)
    int32 anBuffering[NETMANAGER_BUFFER_DEPTH];
    int32 nBufferTop;
    int isInterrupt;
    std::vector<std::pair<uint32, uint16>> tRegistry;
    uint16 anEvents[NETMANAGER_OWN_CODES];
    std::vector<std::pair<int32, int32>> tPairSequences;  // (sender << 8 | destination, next)
    std::vector<NetFoundSession> tFound;
    int32 nSelected;
    std::vector<NetPasswordTries> tTries;
    NetPlayerStats tManagerStats;
    int32 nBadMessages;
    int32 eLocalMode;
    int32 nLastStatsTick;
    int32 nAnnounces;  // log lines forwarded in the current 10 s
    NetManagerWaitObserver pfWaitObserver;
    int64 nWaitStart;
    int32 nWaitSaid;  // the last whole second the observer was told
    int32 eOwnRemoval;      // client: the reason the server gave for removing its player, -1 none
    char zOwnRemoved[80];   // and that player as the others saw it go ("[id][name]")
};
extern NetManagerState NetManager_tState;

// Helpers that one file of the module defines and another calls.
int NetManager_IsBuffering(void);  // the top of the buffering stack holds messages back
void NetManager_SendCreate(const NetworkClient* ptClient, int32 nDestination, uint8 isJoining);
void NetManager_ForwardLog(const char* zText);
void NetManager_SendBody(const uint8* pBody, int32 nLength, int32 nDestination, int isNonGuaranteed);
void NetManager_SendDestroy(int32 nId, uint8 eReason, int32 nDestination);
