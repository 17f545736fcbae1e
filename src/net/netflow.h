// The multiplayer session's flow requests (see netflow.cpp) and the table of session steps they
// run: the network manager's operations by default, fakes in tests.
#pragma once

#include "app/flow.h"
#include "base/qtypes.h"
#include "net/netmanager.h"

struct NetFlowSteps {
    void (*pfLog)(const char* zText);
    void (*pfSetLocalPlayer)(const char* zName, const char* zPassword);  // a null password keeps the one set
    const char* (*pfGetLocalPassword)(void);
    int (*pfFindSession)(const char* zAddress, int32 nPort, int32 nTimeoutMs);
    int (*pfIsInterfaceRunning)(void);
    int32 (*pfGetLocalNetworkId)(void);
    int (*pfIsSessionSelected)(void);
    int (*pfIsSessionOpen)(void);
    int (*pfIsVersionCompatible)(void);
    int (*pfHasServerRoom)(void);
    const char* (*pfGetLocalVersion)(void);
    const char* (*pfGetSessionVersion)(void);
    void (*pfInitServerSession)(void);
    int32 (*pfGetSessionMapId)(void);
    void (*pfInitClockSync)(void);
    void (*pfPushState)(int32 nState);
    void (*pfPopState)(void);
    void (*pfResetVoteState)(void);
    int32 (*pfGetPort)(void);
    void (*pfStartServerInterface)(int32 nPort);
    void (*pfStartClientInterface)(void);
    void (*pfResetForSearch)(void);
    void (*pfMapControlResetState)(void);
    void (*pfResetVotes)(void);
    void (*pfFillSessionInfo)(void);
    void (*pfStoreLocalTeam)(void);  // this machine's team from its client task
    void (*pfSetLocalSessionMode)(int32 nMode);
    void (*pfRemoveAllClients)(void);
    void (*pfListClients)(void);
    void (*pfCreateLocalPlayer)(void);
    void (*pfMapControlStartRound)(void);
    void (*pfTeamManagerReset)(void);
    void (*pfMapControlSetLoading)(int isLoading);
    void (*pfSendTeamScores)(void);
    void (*pfClearGameStarted)(void);
    void (*pfSetGameStarted)(int isStarted);
    void (*pfTouchAllClients)(void);
    void (*pfCreateGameSpyTask)(void);
    void (*pfCreateASETask)(void);
    void (*pfCreateConsoledTask)(void);
    int (*pfWaitUntilState)(int32 nState, float vPollSeconds, int32 nTimeoutSeconds);
    int (*pfClientConnect)(int32 nTries, int32 nMilliseconds);
    int (*pfIsConnected)(void);  // the connect request was accepted
    int32 (*pfGetRefusalReason)(void);
    void (*pfCloseClientSocket)(void);  // a join given up before its session started
    void (*pfResetSession)(void);
    void (*pfLeaveGame)(void);
    void (*pfQuit)(void);
    void (*pfSetWaitObserver)(NetManagerWaitObserver pfObserver);  // the waits of joining tell the screen
};

// The network manager's steps; NetFlow_SetSteps(null) returns to them.
extern const NetFlowSteps NetFlow_tSteps;
void NetFlow_SetSteps(const NetFlowSteps* ptSteps);
const NetFlowSteps* NetFlow_GetSteps(void);

// Request 10: find the server given by "IP" and "Port", then start the game as a client.
void NetFlow_Join(Flow* ptFlow);
// Request 4 in a multiplayer game: host or join, load the map, connect.
void NetFlow_Game(Flow* ptFlow);

// The session ended without the player asking for it (the server removed the player, went away
// or stopped answering). The language's text of zKey (zText put in for "/1") is shown on the
// loading screen for five seconds, while the program leaves the session; zReason is kept for the
// shell (stderr, exit code 1), which hears it when the program then ends; then the session ends
// (the multiplayer menu, or the end of a program started into the game from its command line).
void NetFlow_EndSession(const char* zKey, const char* zText, const char* zReason);

// The text of a refusal reason of the server: "[n] " and the localised reason, at most 255
// characters. Reasons 0-6 keep their number; 8 (no response) is shown as 7; 7 and anything
// above 8 as 8 (unknown).
void NetFlow_FormatRefusal(int32 nReason, char* zOut, int32 nSize);
