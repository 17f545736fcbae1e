// Remote evaluation and text lists over LIST messages, the "sv" and "lo" console commands, the
// result text and the remote caller (see netcommand.h). Main thread only. Invariant: the caller is
// -1 except while one evaluation runs, and it is then the id the transport gave the request's
// sender (0 only for the server's own lines, or for the server as seen by a client).
#include "net/netcommand.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/debugconsole.h"
#include "base/mem.h"
#include "game/options/netconfig.h"
#include "net/consoled.h"
#include "net/netdebug.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netshop.h"
#include "script/script.h"

// State shared by the whole evaluator. An evaluation writes its outcome to zResult, and whoever
// started it reads the text back afterwards, so the last writer wins and the starter clears the
// text first.
static struct {
    char zResult[NETWORKCOMMAND_RESULT_SIZE];
    int32 nCaller;
    // The last balance an account message brought. Dispatch stores it on clients only, so on a
    // server it keeps the 0 set at registration.
    int32 nLocalMoney;
    // Holds pointers to the callers' own tables with their lengths, not copies, so a table must
    // stay in place until NetworkCommand_RemoveCommands is called for it.
    std::vector<std::pair<const NetworkCommandEntry*, int32>> tTables;
} netcommand = {{0}, -1, 0, {}};

static void NetworkCommand_Print(const char* zText) { DebugConsole_Print(zText); }

/*
==============================================================================
RESULT TEXT AND CALLER
==============================================================================
*/
void NetworkCommand_SetResultText(const char* zText) {
    // Null and empty text both clear the result, so callers need no check of their own.
    if (!zText || !zText[0]) {
        netcommand.zResult[0] = 0;
        return;
    }
    // Text that would not fit is cut to its first 36 characters plus three dots, 39 in total, so
    // the reader can see that something is left out. zText must not point into zResult, because
    // snprintf may not read from the buffer it writes.
    if (strlen(zText) >= NETWORKCOMMAND_RESULT_SIZE)
        snprintf(netcommand.zResult, sizeof(netcommand.zResult), "%.36s...", zText);
    else
        snprintf(netcommand.zResult, sizeof(netcommand.zResult), "%s", zText);
}

// Hands out the shared buffer itself. The next evaluation changes what the pointer shows, so copy
// the text if it must outlive one.
const char* NetworkCommand_GetResultText(void) { return netcommand.zResult; }
int NetworkCommand_IsRemote(void) { return netcommand.nCaller != -1; }
int32 NetworkCommand_GetCaller(void) { return netcommand.nCaller; }

// Answers for the evaluation in progress. A local run (-1) gives 0 too, so a 0 alone does not tell
// a refused remote caller from a local one; NetworkCommand_IsRemote does.
int NetworkCommand_IsAuthorized(void) {
    int32 nCaller = netcommand.nCaller;
    if (nCaller == -1) return 0;
    // On a client the one remote caller with rights is the server, id 0. On the server, id 0 is
    // its own line and passes, while a player needs isRcon. A player who has left is no longer
    // found and gets 0.
    if (!NetManager_IsServer()) return nCaller == 0;
    if (nCaller == 0) return 1;
    NetworkClient* p = NetManager_FindClientById(nCaller);
    return p && p->isRcon;
}

// Lets a command set its text and its numeric value in one return statement: 5 leaves "Value = 5"
// as the text and gives 5.0 to the evaluator.
double NetworkCommand_ReturnInt(int32 nValue) {
    char z[NETWORKCOMMAND_RESULT_SIZE];
    snprintf(z, sizeof(z), "Value = %d", nValue);
    NetworkCommand_SetResultText(z);
    return nValue;
}

// %f writes six decimals, so 2.5 reads "Value = 2.500000". A huge value is first cut by z and then
// shortened again by NetworkCommand_SetResultText.
double NetworkCommand_ReturnFloat(double vValue) {
    char z[64];
    snprintf(z, sizeof(z), "Value = %f", vValue);
    NetworkCommand_SetResultText(z);
    return vValue;
}

double NetworkCommand_ReturnBool(int isValue) {
    NetworkCommand_SetResultText(isValue ? "Value is true" : "Value is false");
    return isValue ? 1.0 : 0.0;
}

int32 NetworkCommand_GetLocalMoney(void) { return netcommand.nLocalMoney; }

/*
==============================================================================
CALL TEXTS AND EVALUATION
==============================================================================
*/
static bool IsWordChar(char c) {
    return isalnum((unsigned char)c) || c == '_' || c == '.' || c == '-' || c == ':';
}

// Accepts exactly one call with flat arguments, or a bare name, and splits it into words. For
// example, give(3, "a b"); yields the name give and the arguments 3 and a b. Nested calls,
// operators and a second call return false, and ptCall may then be partly filled, so use it only
// after true.
bool NetworkCommand_ParseCall(const char* zText, NetworkCommandCall* ptCall) {
    // Zeroing the struct also terminates the strings: the length checks below leave at least the
    // last byte of each buffer untouched, so no terminator is written by hand.
    memset(ptCall, 0, sizeof(*ptCall));
    const char* p = zText;
    while (*p == ' ' || *p == '\t') p++;
    if (!isalpha((unsigned char)*p) && *p != '_') return false;
    int32 n = 0;
    while (isalnum((unsigned char)*p) || *p == '_') {
        if (n + 1 >= NETWORKCOMMAND_ARG_SIZE) return false;
        ptCall->zName[n++] = *p++;
    }
    while (*p == ' ' || *p == '\t') p++;
    // A bare name is a call without arguments. It must end the text here: "f" and "f();" pass, but
    // "f;" does not.
    if (*p == 0) return true;
    if (*p++ != '(') return false;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == ')') {
        p++;
    } else {
        for (;;) {
            // Checked before the slot is taken, so exactly NETWORKCOMMAND_MAX_ARGS arguments still
            // pass and one more fails.
            if (ptCall->nArgs >= NETWORKCOMMAND_MAX_ARGS) return false;
            char* zArg = ptCall->azArgs[ptCall->nArgs++];
            int32 k = 0;
            if (*p == '"') {
                for (p++; *p != '"'; p++) {
                    // The zero test stops an unclosed quote from running past the end of the text.
                    // Backslashes are refused because there are no escapes here, and
                    // NetworkCommand_RunSetting later puts the argument between quotes unchanged.
                    if (*p == 0 || *p == '\\' || k + 1 >= NETWORKCOMMAND_ARG_SIZE) return false;
                    zArg[k++] = *p;
                }
                p++;
            } else {
                while (IsWordChar(*p)) {
                    if (k + 1 >= NETWORKCOMMAND_ARG_SIZE) return false;
                    zArg[k++] = *p++;
                }
                // An unquoted argument needs at least one character, so f(1,) fails, while f("")
                // passes with one empty argument.
                if (k == 0) return false;
            }
            while (*p == ' ' || *p == '\t') p++;
            if (*p == ')') {
                p++;
                break;
            }
            if (*p++ != ',') return false;
            while (*p == ' ' || *p == '\t') p++;
        }
    }
    while (*p == ' ' || *p == '\t' || *p == ';') p++;
    // Anything left after the closing bracket, spaces and semicolons makes the text invalid. This
    // is what keeps "f();g()" from counting as a call to f.
    return *p == 0;
}

// An entry answers to its console name and to its script name alike. Tables are searched in the
// order they were added, so the earlier entry wins when a name occurs twice.
static const NetworkCommandEntry* NetworkCommand_Find(const char* zName) {
    for (auto& t : netcommand.tTables)
        for (int32 i = 0; i < t.second; i++) {
            const NetworkCommandEntry* pt = &t.first[i];
            if ((pt->zCommand && strcmp(pt->zCommand, zName) == 0) || (pt->zNative && strcmp(pt->zNative, zName) == 0))
                return pt;
        }
    return nullptr;
}

// True only if strtod used at least one character and left none over: "-2.5" is a number, while
// "3x" and "" are text.
static bool IsNumber(const char* z) {
    char* pcEnd = nullptr;
    strtod(z, &pcEnd);
    return pcEnd != z && *pcEnd == 0;
}

// A setting's command for another machine: rebuilt from the parsed words, texts quoted, so that
// nothing but the one call reaches the script evaluator.
static double NetworkCommand_RunSetting(const NetworkCommandCall* ptCall) {
    std::string z = ptCall->zName;
    z += "(";
    for (int32 i = 0; i < ptCall->nArgs; i++) {
        if (i) z += ",";
        const char* zArg = ptCall->azArgs[i];
        // Plain quotes are enough, since ParseCall lets neither a quote nor a backslash into an
        // argument. The words 5 and a b become 5,"a b".
        z += IsNumber(zArg) ? std::string(zArg) : "\"" + std::string(zArg) + "\"";
    }
    z += ")";
    return Script_EvaluateFloat(z.c_str());
}

// Parses the text, checks that the caller may run it, then runs a table entry, a setting or, for
// local lines only, the raw expression. Bad syntax and refusal both return 0.0, which is also a
// valid value, so the result text is what tells them apart.
double NetworkCommand_Evaluate(const char* zText, int32 nCaller) {
    NetworkCommandCall tCall;
    if (!NetworkCommand_ParseCall(zText, &tCall)) {
        // This machine's own lines may be any expression the scripts know.
        if (nCaller == -1) return Script_EvaluateFloat(zText);
        NetManager_Logf("NetworkCommand: Bad expression from [%d] skipped\n", nCaller);
        NetworkCommand_SetResultText("Bad expression");
        return 0.0;
    }
    const NetworkCommandEntry* ptEntry = NetworkCommand_Find(tCall.zName);
    // The server asking itself (its own player on a listen server) may also run what it asks of clients.
    int32 eDirection = !NetManager_IsServer() ? NETWORKCOMMAND_FROM_SERVER
                       : nCaller == 0         ? NETWORKCOMMAND_FROM_PLAYERS | NETWORKCOMMAND_FROM_SERVER
                                              : NETWORKCOMMAND_FROM_PLAYERS;
    // A table entry takes precedence over a setting of the same name. Settings count only in the
    // players' direction, so a client does not run one at its server's request.
    bool isSetting = !ptEntry && (eDirection & NETWORKCOMMAND_FROM_PLAYERS) && NetConfig_IsCommand(tCall.zName);
    // A remote caller needs a setting or an entry whose eAllow shares a bit with the direction.
    // Caller -1 skips this test. It decides only which names may run; finer rights are for the
    // command to ask through NetworkCommand_IsAuthorized.
    if (nCaller != -1 && !isSetting && !(ptEntry && (ptEntry->eAllow & eDirection))) {
        NetManager_Logf("NetworkCommand: '%s' may not be evaluated for [%d]\n", tCall.zName, nCaller);
        NetworkCommand_SetResultText("Not allowed remotely");
        return 0.0;
    }
    // Evaluations can nest, for instance when a command evaluates another line, so the outer
    // caller is kept and put back at the end. A return added between here and the restore would
    // leave the wrong caller set.
    int32 nPrevious = netcommand.nCaller;
    netcommand.nCaller = nCaller;
    double vValue = 0.0;
    if (ptEntry) {
        // Laid out like argv, with the name in slot 0, hence the extra slot. The pointers lead
        // into tCall on this stack frame, so pfRun must not keep them.
        char* azArgs[NETWORKCOMMAND_MAX_ARGS + 1];
        azArgs[0] = tCall.zName;
        for (int32 i = 0; i < tCall.nArgs; i++) azArgs[i + 1] = tCall.azArgs[i];
        vValue = ptEntry->pfRun(tCall.nArgs + 1, azArgs);
    } else if (isSetting) {
        vValue = NetworkCommand_RunSetting(&tCall);
    } else {
        // Only caller -1 gets here, because a remote caller without an entry or setting was turned
        // away above. The original text is passed on, not the parsed words.
        vValue = Script_EvaluateFloat(zText);
    }
    netcommand.nCaller = nPrevious;
    return vValue;
}

/*
==============================================================================
SENDING
==============================================================================
*/
static int32 NetworkCommand_ListSize(const GMList* ptList) { return 48 + 48 * ptList->nCount; }

// Stamps the list with time and sender, then delivers it. The caller keeps ownership and may send
// the same list again, since the next call overwrites the stamps.
void NetManager_SendList(GMList* ptList, int32 nDestination) {
    int32 nLocal = NetManager_GetLocalId();
    if (nLocal == -1) {
        NetworkCommand_Print("\nNetManager: Client not assigned local IP socket\n");
        return;
    }
    ptList->nTime = (int32)NetManager_GetNetTime();
    ptList->nSender = nLocal;
    Consoled_ConfigListMessage(ptList);
    // A message to this machine skips encoding and is handled before this function returns. A
    // server's "sv" line therefore runs, is answered and is printed within the one call.
    if (nDestination == nLocal) {
        NetworkCommand_Dispatch(ptList, nLocal, 1);
        return;
    }
    std::vector<uint8> a((size_t)NetworkCommand_ListSize(ptList));
    int32 n = GameMsg_Encode(*ptList, GAMEMSG_CODE('L', 'I', 'S', 'T'), a.data(), (int32)a.size());
    // A result of zero or less from the encoder means there is nothing to send, and the message is
    // dropped silently.
    if (n > 0) NetManager_SendMessage(nLocal, a.data(), n, nDestination, 0);
}

void NetManager_SendListTo(GMList* ptList, int32 eRouting, int32 nTarget) {
    if (eRouting == NETWORKCOMMAND_TO_ID) {
        NetManager_SendList(ptList, nTarget);
        return;
    }
    NetworkClient* ptTarget = NetManager_FindClientById(nTarget);
    // For team routing, nTarget is a client id if such a client exists, otherwise a team number.
    // With client 3 on team 1, target 3 means team 1; without a client 3 it means team 3.
    int32 nTeam = ptTarget ? ptTarget->nTeam : nTarget;
    // The ids are gathered before anything is sent, because sending to this machine runs its
    // handler at once, and that could change the client list during the walk.
    std::vector<int32> tIds;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        int32 nId = p->nNetworkId;
        bool isTo = eRouting == NETWORKCOMMAND_TO_ALL || (eRouting == NETWORKCOMMAND_TO_ALL_BUT && nId != nTarget) ||
                    (eRouting == NETWORKCOMMAND_TO_ALL_BUT_AND_SERVER && nId != nTarget && nId != 0) ||
                    (eRouting == NETWORKCOMMAND_TO_TEAM && p->nTeam == nTeam) ||
                    (eRouting == NETWORKCOMMAND_TO_OTHER_TEAMS && p->nTeam != nTeam) ||
                    (eRouting == NETWORKCOMMAND_TO_MONITORS && p->isMonitoring);
        if (isTo) tIds.push_back(nId);
    }
    for (int32 nId : tIds) NetManager_SendList(ptList, nId);
}

void NetworkCommand_SendTextList(int32 nDestination, const GMList::Line* atLines, int32 nCount) {
    GMList* pt = new GMList{};
    pt->eKind = NETWORKCOMMAND_TEXTLIST;
    int32 nDone = 0;
    // The loop runs at least once, so an empty list still sends one message with no lines, which
    // the receiver reports as "No entries found". GMLIST_MAX + 1 lines go out as two messages, the
    // second with one line.
    do {
        int32 n = nCount - nDone < GMLIST_MAX ? nCount - nDone : GMLIST_MAX;
        pt->nCount = n;
        for (int32 i = 0; i < n; i++) pt->atLines[i] = atLines[nDone + i];
        NetManager_SendList(pt, nDestination);
        nDone += n;
    } while (nDone < nCount);
    delete pt;
}

static void NetworkCommand_SendOneLine(int32 eKind, int32 nRequester, int32 nAnswerer, const char* zText,
                                       int32 nDestination, int32 eRouting) {
    GMList* pt = new GMList{};
    // What these two fields carry depends on the kind: an account message puts the money in
    // nAnswerer, and a buy request puts the item in nRequester. Dispatch must read them the same
    // way.
    pt->eKind = eKind, pt->nRequester = nRequester, pt->nAnswerer = nAnswerer;
    pt->nCount = 1;
    snprintf(pt->atLines[0].zText, sizeof(pt->atLines[0].zText), "%s", zText);
    NetManager_SendListTo(pt, eRouting, nDestination);
    delete pt;
}

void NetworkCommand_SendAccountText(int32 nDestination, int32 nMoney, const char* zText) {
    NetworkCommand_SendOneLine(NETWORKCOMMAND_ACCOUNT, 0, nMoney, zText, nDestination, NETWORKCOMMAND_TO_ID);
}

void NetworkCommand_RemoteEval(const char* zExpression, int32 eRouting, int32 nTarget) {
    // Refused rather than shortened, because NetworkCommand_SendOneLine would cut the text to the
    // line's size and a cut expression could mean something else.
    if (strlen(zExpression) >= NETWORKCOMMAND_SEND_LIMIT) {
        NetManager_Logf("NetworkCommand: Expression too long to send: '%.60s'\n", zExpression);
        return;
    }
    NetworkCommand_SendOneLine(NETWORKCOMMAND_EVAL_REQUEST, NetManager_GetLocalId(), 0, zExpression, nTarget, eRouting);
}

void NetworkCommand_SendBuyRequest(int32 nItem) {
    GMList* pt = new GMList{};
    // Only the item is sent. The server takes the buyer from the transport's sender id, so a
    // client buys for itself.
    pt->eKind = NETWORKCOMMAND_BUY, pt->nRequester = nItem;
    NetManager_SendList(pt, 0);
    delete pt;
}

/*
==============================================================================
DISPATCH
==============================================================================
*/
static void NetworkCommand_TextList(const GMList* ptList, int isToConsole) {
    if (ptList->nCount == 0) NetworkCommand_Print("Textlist: No entries found\n");
    if (isToConsole) NetManager_Log("NetworkCommand_Textlist_Response: Received console redirect message\n");
    for (int32 i = 0; i < ptList->nCount; i++) {
        char z[96];
        snprintf(z, sizeof(z), "[%d]  %s\n", ptList->atLines[i].nIndex, ptList->atLines[i].zText);
        NetworkCommand_Print(z);
        if (isToConsole) Consoled_Send(z);
    }
}

// An evaluation for another machine (or for this server's own console), answered to the asker.
static void NetworkCommand_EvalRequest(const GMList* ptList, int32 nSender, int isFromSelf) {
    // Evaluates the first line and sends back the result text, refusals included. It uses nSender
    // throughout and ignores the nRequester written in the message.
    bool isServer = NetManager_IsServer();
    if (ptList->nCount < 1) return;
    if (ptList->isRedirect && !isServer) NetManager_Log("NetworkCommand_Eval_ProcessRequest: Got console message, but on client\n");
    // The console a server's own line came from is the one being served now, never an address
    // out of the message.
    bool isConsole = isFromSelf && isServer && Consoled_IsActive();
    if (isConsole) NetManager_Log("NetworkCommand_Eval_ProcessRequest: Setting remote console\n");
    // Without this, a command that sets no text would send back the result of an earlier
    // evaluation.
    NetworkCommand_SetResultText("");
    NetworkCommand_Evaluate(ptList->atLines[0].zText, nSender);
    // Looked up again after the evaluation, since the command may have removed the very client
    // that asked.
    if (nSender == 0 || NetManager_FindClientById(nSender)) {
        NetworkCommand_SendOneLine(NETWORKCOMMAND_EVAL_ANSWER, nSender, NetManager_GetLocalId(),
                                   NetworkCommand_GetResultText(), nSender, NETWORKCOMMAND_TO_ID);
    }
    if (isConsole) NetManager_Log("NetworkCommand_Eval_ProcessRequest: Clearing remote console\n");
}

// Entry point for lists from the network and from this machine. nSender must be the id the
// transport gave, not ptList->nSender, because the checks below and the caller's rights rest on
// it.
void NetworkCommand_Dispatch(const GMList* ptList, int32 nSender, int isFromSelf) {
    bool isServer = NetManager_IsServer();
    if (nSender != 0 && !NetManager_FindClientById(nSender)) {
        NetManager_Logf("Networkcommand: Unknown remote: %d. Skipping\n", nSender);
        return;
    }
    // The server's own requests never travel: one that claims to come from it came from outside.
    if (isServer && nSender == 0 && !isFromSelf) {
        NetManager_Log("Networkcommand: Server's own message arrived from the network. Skipping\n");
        return;
    }
    bool isToConsole = isFromSelf && isServer && ptList->isRedirect && Consoled_IsActive();
    switch (ptList->eKind) {
        case NETWORKCOMMAND_TEXTLIST: NetworkCommand_TextList(ptList, isToConsole); break;
        case NETWORKCOMMAND_BUY:
            // Id 0 is excluded, so a buy request the server sends to itself does nothing.
            if (isServer && nSender > 0) Netshop_HandleBuyRequest(nSender, ptList->nRequester);
            break;
        case NETWORKCOMMAND_ACCOUNT:
            if (!isServer && nSender == 0) {
                netcommand.nLocalMoney = ptList->nAnswerer;
                // The local player's record holds the balance the server keeps: the HUD's money
                // line and the spawn's cost are read from it.
                NetworkClient* ptLocal = NetManager_FindClientById(NetManager_GetLocalId());
                if (ptLocal && NetworkClient_IsLocal(ptLocal)) ptLocal->nMoney = ptList->nAnswerer;
                // The text is optional: an account message without lines still updates the
                // balance.
                if (ptList->nCount > 0) NetManager_Logf("Account: %s\n", ptList->atLines[0].zText);
            }
            break;
        case NETWORKCOMMAND_EVAL_REQUEST:
            // A client takes requests from its server only.
            if (isServer || nSender == 0) NetworkCommand_EvalRequest(ptList, nSender, isFromSelf);
            break;
        case NETWORKCOMMAND_EVAL_ANSWER: {
            const char* zText = ptList->nCount > 0 ? ptList->atLines[0].zText : "";
            if (isToConsole) {
                // The address is stored in network byte order, so printing its bytes in memory
                // order gives the usual dotted form on any machine.
                const uint8* pAddress = (const uint8*)&Consoled_GetAddress()->sin_addr;
                NetManager_Logf("NetworkCommand_Eval_Response: Received answer to eval by console %d.%d.%d.%d:%d\n",
                                pAddress[0], pAddress[1], pAddress[2], pAddress[3],
                                ntohs_ws(Consoled_GetAddress()->sin_port));
                Consoled_Send(zText);
            }
            char z[64];
            snprintf(z, sizeof(z), "%s\n", zText);
            NetworkCommand_Print(z);
            break;
        }
        default: NetManager_Logf("Unknown command type received, commandID=%d\n", ptList->eKind); break;
    }
}

/*
==============================================================================
"sv", "lo" AND CONSOLE LINES
==============================================================================
*/
// One argument of a call text built from a line's words: a word of several words (typed in
// double quotes, which the line's split took away) is quoted again, so that it stays one argument.
static std::string NetworkCommand_CallArgument(const char* zWord) {
    // An empty word does not count as plain, so it becomes "" and keeps its place among the
    // arguments.
    bool isPlain = zWord[0] != 0;
    for (const char* pc = zWord; *pc && isPlain; pc++) isPlain = IsWordChar(*pc);
    // A word holding a quote or backslash stays as it is, since more quotes around it would only
    // give text that ParseCall refuses.
    if (isPlain || strchr(zWord, '"') || strchr(zWord, '\\')) return zWord;
    return "\"" + std::string(zWord) + "\"";
}

// Turns the words of a "sv" or "lo" line into one call text and evaluates it there or here. The
// words sv kick 3 and a quoted "a b" become kick(3,"a b"), and lo kick becomes kick().
void NetworkCommand_ParseEval(int32 nArgs, char** azArgs) {
    size_t nTotal = 0;
    for (int32 i = 1; i < nArgs; i++) nTotal += strlen(azArgs[i]);
    if (nArgs < 2 || nTotal == 0 || nTotal >= NETWORKCOMMAND_PARSE_LIMIT) {
        NetworkCommand_Print("EVAL PARSE: No expression or expression too long\n");
        return;
    }
    std::string zCall = azArgs[1];
    // Text typed as a finished call passes unchanged only if it is a single word with a bracket in
    // it. Further words are taken as arguments and joined with commas.
    if (nArgs > 2 || zCall.find('(') == std::string::npos) {
        zCall += "(";
        for (int32 i = 2; i < nArgs; i++) zCall += std::string(i > 2 ? "," : "") + NetworkCommand_CallArgument(azArgs[i]);
        zCall += ")";
    }
    if (strcmp(azArgs[0], "lo") == 0) {
        bool isConsole = Consoled_IsActive();
        if (isConsole) {
            const SOCKADDR_IN* pt = Consoled_GetAddress();
            const uint8* pAddress = (const uint8*)&pt->sin_addr;
            NetManager_Logf("NetworkCommand_ParseEval: Local console evaluation from %d.%d.%d.%d:%d:'%s'\n", pAddress[0],
                            pAddress[1], pAddress[2], pAddress[3], ntohs_ws(pt->sin_port), zCall.c_str());
        }
        NetworkCommand_SetResultText("");
        double vValue = NetworkCommand_Evaluate(zCall.c_str(), -1);
        char z[400];
        if (isConsole) {
            snprintf(z, sizeof(z), "%s:%s", zCall.c_str(), NetworkCommand_GetResultText());
            Consoled_Send(z);
        } else {
            snprintf(z, sizeof(z), "%s  (%.1f)\n", NetworkCommand_GetResultText(), vValue);
            NetworkCommand_Print(z);
        }
    } else if (strcmp(azArgs[0], "sv") == 0) {
        // The server's own request is handled here and now (caller 0), so that its answer reaches
        // the console that typed it; a client's goes to the server.
        if (zCall.size() >= NETWORKCOMMAND_SEND_LIMIT)
            NetworkCommand_Print("sv: an expression of 40 characters or more is not sent\n");
        // An overlong expression reaches this call too; NetworkCommand_RemoteEval then logs it and
        // sends nothing.
        NetworkCommand_RemoteEval(zCall.c_str(), NETWORKCOMMAND_TO_ID, 0);
    } else {
        NetworkCommand_Print("NetworkCommand_ParseEval: Could not find command\n");
    }
}

// Takes a whole line that begins with sv or lo. ParseEval reads azArgs[0] without checking, so a
// line with no words must not reach it.
void NetworkCommand_ParseConfigLine(const char* zLine) {
    int32 nArgs = 0;
    char** azArgs = Console_SplitCommandLine(zLine, &nArgs);
    if (nArgs > 0) NetworkCommand_ParseEval(nArgs, azArgs);
    if (azArgs) Mem_Free(azArgs);
}

// True for a line such as "lo name ..." whose name is the console name of a registered entry. A
// name known only as a script native does not count, and nothing is run.
int NetworkCommand_IsCommandLine(const char* zLine) {
    int32 nArgs = 0;
    char** azArgs = Console_SplitCommandLine(zLine, &nArgs);
    int isCommand = nArgs >= 2 && strcmp(azArgs[0], "lo") == 0;
    if (isCommand) {
        const NetworkCommandEntry* pt = NetworkCommand_Find(azArgs[1]);
        isCommand = pt && pt->zCommand && strcmp(pt->zCommand, azArgs[1]) == 0;
    }
    if (azArgs) Mem_Free(azArgs);
    return isCommand;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static void NetworkCommand_ConsoleEval(int32 nArgs, char** azArgs, void*) { NetworkCommand_ParseEval(nArgs, azArgs); }

// A command typed at a console runs for this machine (caller -1), as "lo" would run it.
static void NetworkCommand_ConsoleCommand(int32 nArgs, char** azArgs, void* pxEntry) {
    const NetworkCommandEntry* pt = (const NetworkCommandEntry*)pxEntry;
    // The console may be used while a remote evaluation is under way. The command must then not
    // see that remote caller, and the evaluation must get it back afterwards.
    int32 nPrevious = netcommand.nCaller;
    netcommand.nCaller = -1;
    NetworkCommand_SetResultText("");
    // The returned number is dropped, so a console user sees only what the command put in the
    // result text.
    pt->pfRun(nArgs, azArgs);
    netcommand.nCaller = nPrevious;
    char z[64];
    snprintf(z, sizeof(z), "%s\n", NetworkCommand_GetResultText());
    NetworkCommand_Print(z);
}

// A native: its integer arguments as words.
static ScriptValue* NetworkCommand_Native(ScriptValue* ptResult, void* pxEntry, ScriptArgList* ptArgs) {
    const NetworkCommandEntry* pt = (const NetworkCommandEntry*)pxEntry;
    int32 nArgs = Script_GetNumberOfArguments(ptArgs);
    // Further arguments are dropped without notice, which keeps the two arrays below within
    // bounds.
    if (nArgs > NETWORKCOMMAND_MAX_ARGS) nArgs = NETWORKCOMMAND_MAX_ARGS;
    char azWords[NETWORKCOMMAND_MAX_ARGS + 1][NETWORKCOMMAND_ARG_SIZE];
    char* azArgs[NETWORKCOMMAND_MAX_ARGS + 1];
    snprintf(azWords[0], sizeof(azWords[0]), "%s", pt->zNative);
    azArgs[0] = azWords[0];
    for (int32 i = 0; i < nArgs; i++) {
        snprintf(azWords[i + 1], sizeof(azWords[i + 1]), "%d", Script_GetIntArg(ptArgs, i));
        azArgs[i + 1] = azWords[i + 1];
    }
    return ScriptValue_SetFloat(ptResult, pt->pfRun(nArgs + 1, azArgs));
}

// Makes a table known to remote evaluation, the console and the scripts. The address of each entry
// is handed out as callback data, so the table must not move or be freed while registered.
void NetworkCommand_AddCommands(const NetworkCommandEntry* atEntries, int32 nCount) {
    netcommand.tTables.emplace_back(atEntries, nCount);
    for (int32 i = 0; i < nCount; i++) {
        const NetworkCommandEntry* pt = &atEntries[i];
        if (pt->zCommand)
            Console_AddGlobalCommand(pt->zCommand, pt->zUsage, pt->zHelp, NetworkCommand_ConsoleCommand, (void*)pt);
        if (pt->zNative) Script_RegisterFloatFunction(pt->zNative, NetworkCommand_Native, (void*)pt, -1);
    }
}

// Takes the same table and count as NetworkCommand_AddCommands. The table is found by its address,
// so a copy with equal contents would stay in the list.
void NetworkCommand_RemoveCommands(const NetworkCommandEntry* atEntries, int32 nCount) {
    for (int32 i = 0; i < nCount; i++) {
        if (atEntries[i].zCommand) Console_RemoveGlobalCommand(atEntries[i].zCommand);
        if (atEntries[i].zNative) Script_UnregisterSymbol(atEntries[i].zNative);
    }
    auto& t = netcommand.tTables;
    for (size_t i = 0; i < t.size(); i++)
        if (t[i].first == atEntries) {
            t.erase(t.begin() + (ptrdiff_t)i);
            // Leaves right after the erase, so a table added twice is taken out once per call.
            break;
        }
}

void NetworkCommand_Register(void) {
    Console_AddGlobalCommand("sv", "[expression]", "Evaluate expression at server.", NetworkCommand_ConsoleEval, nullptr);
    Console_AddGlobalCommand("lo", "[expression]", "Evaluate expression locally.", NetworkCommand_ConsoleEval, nullptr);
    // Resets the caller, result and balance but not tTables, so tables added before this call
    // remain usable.
    netcommand.nCaller = -1;
    netcommand.zResult[0] = 0;
    netcommand.nLocalMoney = 0;
    NetDebug_Open();
}

// Removes only what NetworkCommand_Register added. Command tables stay until their owners call
// NetworkCommand_RemoveCommands.
void NetworkCommand_Unregister(void) {
    Console_RemoveGlobalCommand("sv");
    Console_RemoveGlobalCommand("lo");
    NetDebug_Close();
}
