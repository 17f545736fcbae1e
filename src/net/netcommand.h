// Network commands: one machine of a session has a console expression evaluated on another and
// gets the answer back, and text lists (a command's output) travel to the machine that asked. All
// of it goes in LIST game messages. The module owns the console commands "sv" (evaluate at the
// server) and "lo" (evaluate here), the result text every administration command sets, and the
// remote caller those commands test.
//
// Who asks is who the transport says sent the request, never a field of the message: a player's
// request runs with the player's id as caller; caller 0 is the server's own console (its "sv"
// lines, the remote console's and the vote counts, all evaluated at once on the server) and, on a
// client, the server. A request from another machine reaches only the commands on the allow-list
// of its direction (players to the server, the server to a client); answers and text lists go to
// the machine that asked, and only the server's own evaluations are forwarded to a remote console.
#pragma once

#include "base/qtypes.h"
#include "net/gamemsg.h"

#define NETWORKCOMMAND_RESULT_SIZE 40   // texts of 40 or more are cut to 36 and "..."
#define NETWORKCOMMAND_SEND_LIMIT 40    // an expression this long or longer is not sent
#define NETWORKCOMMAND_PARSE_LIMIT 256  // "sv" and "lo": the parts together stay below this
#define NETWORKCOMMAND_MAX_ARGS 8
#define NETWORKCOMMAND_ARG_SIZE 64

enum NetworkCommandKind {
    NETWORKCOMMAND_TEXTLIST = 2,
    NETWORKCOMMAND_BUY = 9,
    NETWORKCOMMAND_ACCOUNT = 10,
    NETWORKCOMMAND_EVAL_REQUEST = 11,
    NETWORKCOMMAND_EVAL_ANSWER = 12,
};

// Where a command may be evaluated for another machine (bits of NetworkCommandEntry::eAllow). A
// command without a bit runs only for this machine's own lines ("lo", the settings file, scripts).
enum {
    NETWORKCOMMAND_FROM_PLAYERS = 1,  // on the server, asked by a player or by the server itself
    NETWORKCOMMAND_FROM_SERVER = 2,   // on a client, asked by the server
};

// Routing of a message to a group (NetManager_SendListTo).
enum NetworkCommandRouting {
    NETWORKCOMMAND_TO_ID = 0,
    NETWORKCOMMAND_TO_ALL = 1,
    NETWORKCOMMAND_TO_ALL_BUT = 2,
    NETWORKCOMMAND_TO_ALL_BUT_AND_SERVER = 3,
    NETWORKCOMMAND_TO_TEAM = 4,
    NETWORKCOMMAND_TO_OTHER_TEAMS = 5,
    NETWORKCOMMAND_TO_MONITORS = 6,
};

// One command: its console word and its script native (either may be null), and what runs it with
// the words of the call (azArgs[0] is the name). The value is the call's result.
typedef double (*NetworkCommandFunc)(int32 nArgs, char** azArgs);
struct NetworkCommandEntry {
    const char* zCommand;
    const char* zNative;
    const char* zUsage;
    const char* zHelp;
    NetworkCommandFunc pfRun;
    int32 eAllow;
};
// Adds a module's commands: console commands (listed by "?" in every console, telnet's too) and
// natives (reading integer arguments); Remove undoes it. The table must outlive its registration.
void NetworkCommand_AddCommands(const NetworkCommandEntry* atEntries, int32 nCount);
void NetworkCommand_RemoveCommands(const NetworkCommandEntry* atEntries, int32 nCount);

// A call text "name", "name()" or "name(a, b, ...)": the name an identifier, each argument a
// number, a word of letters, digits, '_', '.', '-' or ':', or a double-quoted text without quotes
// or backslashes. Nothing may follow the closing parenthesis. False for anything else.
struct NetworkCommandCall {
    char zName[NETWORKCOMMAND_ARG_SIZE];
    int32 nArgs;
    char azArgs[NETWORKCOMMAND_MAX_ARGS][NETWORKCOMMAND_ARG_SIZE];
};
bool NetworkCommand_ParseCall(const char* zText, NetworkCommandCall* ptCall);

// Evaluates a call text for a caller (-1 this machine's own line) under the allow-list of the
// direction it came from; the value, with the result text set. A refused call sets
// "Not allowed remotely".
double NetworkCommand_Evaluate(const char* zText, int32 nCaller);

// ---- result text and caller
void NetworkCommand_SetResultText(const char* zText);
const char* NetworkCommand_GetResultText(void);
int NetworkCommand_IsRemote(void);
int32 NetworkCommand_GetCaller(void);
// On a client only the server (caller 0); on the server caller 0 and players that gave "rcon".
int NetworkCommand_IsAuthorized(void);
double NetworkCommand_ReturnInt(int32 nValue);
double NetworkCommand_ReturnFloat(double vValue);
double NetworkCommand_ReturnBool(int isValue);

// ---- sending
// A LIST to one machine (code, time and sender filled here); one to this machine itself is
// handled at once. Prints "\nNetManager: Client not assigned local IP socket\n" without an id.
void NetManager_SendList(GMList* ptList, int32 nDestination);
void NetManager_SendListTo(GMList* ptList, int32 eRouting, int32 nTarget);
// A text list (command 2) of nCount lines to one machine, in as many messages as it takes.
void NetworkCommand_SendTextList(int32 nDestination, const GMList::Line* atLines, int32 nCount);
// An account update (command 10): the player's new money and a text.
void NetworkCommand_SendAccountText(int32 nDestination, int32 nMoney, const char* zText);
// An evaluation request (command 11); expressions of 40 characters or more are not sent.
void NetworkCommand_RemoteEval(const char* zExpression, int32 eRouting, int32 nTarget);
void NetworkCommand_SendBuyRequest(int32 nItem);

// The LIST handler of the network manager: the message as decoded, its sender as the transport
// resolved it, and whether it came from this machine itself (never through the network).
void NetworkCommand_Dispatch(const GMList* ptList, int32 nSender, int isFromSelf);

// ---- "sv", "lo" and console lines
void NetworkCommand_ParseEval(int32 nArgs, char** azArgs);
void NetworkCommand_ParseConfigLine(const char* zLine);
// Whether a line is "lo" and then the console word of a network command ("lo activatemap 5").
int NetworkCommand_IsCommandLine(const char* zLine);
// The money of this machine's player as the server last set it (account updates).
int32 NetworkCommand_GetLocalMoney(void);

// The console commands and the module's state; at the network manager's registration.
void NetworkCommand_Register(void);
void NetworkCommand_Unregister(void);
