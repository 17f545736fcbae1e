// The multiplayer session's flow requests (see netflow.cpp) and the slot record of the session
// steps they run: the network manager's operations, fakes in tests.
#pragma once

#include "app/flow.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "net/netmanager.h"

// The session's steps that the sequence runs, the network manager's (it installs them at its
// start-up row): a slot record, kept although its provider lives in this folder, because the
// sequence's tests put fakes of every step in its place. An empty slot gives a zero result.
// SLOT(name, what an empty slot means, function type)
#define NETFLOW_SLOTS(SLOT)                                                                                            \
    SLOT(pfLog, "the sequence writes nothing to the multiplayer log", void(const char* zText))                         \
    /* A null password keeps the one set. */                                                                           \
    SLOT(pfSetLocalPlayer, "the command line's player name and password are not taken",                                \
         void(const char* zName, const char* zPassword))                                                               \
    SLOT(pfGetLocalPassword, "the player has no password", const char*(void))                                          \
    SLOT(pfFindSession, "no server is ever found", int(const char* zAddress, int32 nPort, int32 nTimeoutMs))           \
    SLOT(pfIsInterfaceRunning, "the session never runs", int(void))                                                    \
    SLOT(pfGetLocalNetworkId, "this machine counts as the host of a running session", int32(void))                     \
    SLOT(pfIsSessionSelected, "no session is chosen: this machine hosts", int(void))                                   \
    SLOT(pfIsSessionOpen, "every session is closed to a player without a password", int(void))                         \
    SLOT(pfIsVersionCompatible, "every server is of another version", int(void))                                       \
    SLOT(pfHasServerRoom, "every server is full", int(void))                                                           \
    SLOT(pfGetLocalVersion, "the versions are shown empty", const char*(void))                                         \
    SLOT(pfGetSessionVersion, "the versions are shown empty", const char*(void))                                       \
    SLOT(pfInitServerSession, "a hosted session is not set up", void(void))                                            \
    SLOT(pfGetSessionMapId, "a joined session's map is 0", int32(void))                                                \
    /* The map is one of the multiplayer maps (a mission of kind "MULT"). */                                            \
    SLOT(pfIsMultiplayerMap, "no map is a multiplayer map", int(int32 nMapId))                                         \
    SLOT(pfInitClockSync, "the clocks are not synchronised", void(void))                                               \
    SLOT(pfPushState, "the session is not held busy while the map loads", void(int32 nState))                          \
    SLOT(pfPopState, "the session is not held busy while the map loads", void(void))                                   \
    SLOT(pfResetVoteState, "the vote state is not reset for a new map", void(void))                                    \
    SLOT(pfGetPort, "a server hosts on port 0", int32(void))                                                           \
    SLOT(pfStartServerInterface, "a server never starts its interface", void(int32 nPort))                             \
    SLOT(pfStartClientInterface, "a client never starts its interface", void(void))                                    \
    SLOT(pfResetForSearch, "the session is not reset before a search", void(void))                                     \
    SLOT(pfMapControlResetState, "the map control keeps its state", void(void))                                        \
    SLOT(pfResetVotes, "the votes are not reset", void(void))                                                          \
    SLOT(pfFillSessionInfo, "the session's information is not filled in", void(void))                                  \
    /* This machine's team from its client task. */                                                                    \
    SLOT(pfStoreLocalTeam, "this machine's team is not kept", void(void))                                              \
    SLOT(pfSetLocalSessionMode, "the session mode is not set", void(int32 nMode))                                      \
    SLOT(pfRemoveAllClients, "the clients are not removed before a map loads", void(void))                             \
    SLOT(pfListClients, "the clients are not listed in the log", void(void))                                           \
    SLOT(pfCreateLocalPlayer, "this machine has no player in the session", void(void))                                 \
    SLOT(pfMapControlStartRound, "no round starts", void(void))                                                        \
    SLOT(pfTeamManagerReset, "the teams are not reset", void(void))                                                    \
    SLOT(pfMapControlSetLoading, "the clients are not told that the server loads", void(int isLoading))                \
    SLOT(pfSendTeamScores, "the team scores are not sent", void(void))                                                 \
    SLOT(pfClearGameStarted, "the session is not told that a game ends", void(void))                                   \
    SLOT(pfSetGameStarted, "the session is not told that a game starts", void(int isStarted))                          \
    SLOT(pfTouchAllClients, "the clients are not marked as heard after a load", void(void))                            \
    SLOT(pfCreateGameSpyTask, "no server-list reporting", void(void))                                                  \
    SLOT(pfCreateASETask, "no second server-list reporting", void(void))                                               \
    SLOT(pfCreateConsoledTask, "no remote console", void(void))                                                        \
    SLOT(pfWaitUntilState, "a client never sees the server's map loaded",                                              \
         int(int32 nState, float vPollSeconds, int32 nTimeoutSeconds))                                                 \
    SLOT(pfClientConnect, "a client never connects", int(int32 nTries, int32 nMilliseconds))                           \
    /* The connect request was accepted. */                                                                            \
    SLOT(pfIsConnected, "no connect request is accepted", int(void))                                                   \
    SLOT(pfGetRefusalReason, "a refusal gives reason 0", int32(void))                                                  \
    /* A join given up before its session started. */                                                                  \
    SLOT(pfCloseClientSocket, "a join given up keeps its socket", void(void))                                          \
    SLOT(pfResetSession, "the session is not reset after a failure", void(void))                                       \
    SLOT(pfLeaveGame, "a failed game is not left", void(void))                                                         \
    SLOT(pfQuit, "the session does not quit after a failure", void(void))                                              \
    /* The waits of joining tell the screen. */                                                                        \
    SLOT(pfSetWaitObserver, "the waits of joining show nothing on the screen",                                         \
         void(NetManagerWaitObserver pfObserver))

struct NetFlowSlots {
    NETFLOW_SLOTS(SLOT_FIELD)
};
// NetFlow_GetSlots (never null), NetFlow_InstallSlots and NetFlow_RemoveSlots (the network
// manager's part), NetFlow_GetSlotTable.
SLOTS_DECLARE(NetFlow, NetFlowSlots);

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
