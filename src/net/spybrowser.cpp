// The server browser's model (see spybrowser.h) over the serverlist layer's list client: the search
// states, the filter, the rows of the join menu and the texts it shows. Every value comes from a
// server's answer and is cut to its column before it reaches the menu.
#include "net/spybrowser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "menus/columnview.h"
#include "menus/inputbox.h"
#include "menus/menutext.h"
#include "net/gamespy.h"
#include "net/netlog.h"
#include "platform/serverlist/serverlist.h"
#include "script/script.h"

// Runs a server search in steps and turns its results into menu rows and a join target. Starting a
// search sets the state, and SpyBrowser_Poll must then be called repeatedly: it drives the list
// client and moves to the next state each time the client falls idle. The column view is filled
// from the list on request, which also renews the player and server counts. The selection is an
// index into the list's current order, so sorting and new searches drop it. Script natives at the
// end expose all this to the menus, and text natives share one wrapper.
static struct {
    ServerList* ptServerList;
    int32 eSearchState;
    // Index into the list client's servers, -1 for none.
    int32 nSelected;
    // Timer value of the last Poll that did work; Poll waits for at least 10 more.
    int64 nLastPoll;
    int32 nMaxPing;
    // This count and the two after it are rebuilt by SpyBrowser_FillColumnView and stay 0 from the
    // start of a search until the view is filled.
    int32 nPlayersFound;
    int32 nServersTotal;
    int32 nServersNamed;
    // What the latest attempt to start a search returned; the error text of the menu depends on it
    // alone.
    int32 nSearchResult;
} spybrowser = {nullptr, 0, -1, 0, 1000, 0, 0, 0, 0};

// Progress is not taken from here: SpyBrowser_Poll asks the client for its state. The callback
// only logs values above 3.
static void SpyBrowser_StateCallback(ServerList*, int eState, void*) {
    if (eState > 3) NetManager_Log("?UNKNOWN STATE\n");
}

// Resets the browser's own state and leaves an existing list client and its servers alone;
// SpyBrowser_Close is what frees them.
void SpyBrowser_Open(void) {
    spybrowser.eSearchState = SPYBROWSER_IDLE;
    spybrowser.nSelected = -1;
    spybrowser.nMaxPing = 1000;
    spybrowser.nPlayersFound = spybrowser.nServersTotal = spybrowser.nServersNamed = 0;
    spybrowser.nSearchResult = 0;
}

// The list client, made on first use: a game that never searches opens no socket for it.
static ServerList* SpyBrowser_List(void) {
    // A client that could not be made leaves the pointer null, so the next search tries again.
    if (!spybrowser.ptServerList)
        spybrowser.ptServerList = ServerList_New(10, GAMESPY_GAMENAME, GAMESPY_GAMENAME, GAMESPY_SECRET_KEY,
                                                 SpyBrowser_StateCallback, nullptr);
    return spybrowser.ptServerList;
}

void SpyBrowser_Close(void) {
    ServerList_Free(spybrowser.ptServerList);
    // Cleared so that lookups find no server, the count becomes 0 and the next search makes a new
    // client.
    spybrowser.ptServerList = nullptr;
    spybrowser.eSearchState = SPYBROWSER_IDLE;
}

// Used for the log line only; the menu shows its own localized text instead.
static const char* SpyBrowser_ResultText(int32 nResult) {
    switch (nResult) {
        case SERVERLIST_OK: return "No error";
        case SERVERLIST_SOCKETERROR: return "Socket error";
        case SERVERLIST_DNSERROR: return "Cannot resolve the list service";
        case SERVERLIST_BUSY: return "List busy";
        default: return "Unknown error";
    }
}

// Common start of both searches. The result is returned and also kept for
// SpyBrowser_IsSearchError, and the state leaves idle only when the client accepted the search.
static int32 SpyBrowser_StartSearch(int isInternet) {
    spybrowser.nPlayersFound = spybrowser.nServersTotal = spybrowser.nServersNamed = 0;
    spybrowser.nSelected = -1;
    ServerList* ptList = SpyBrowser_List();
    // The result reported when there is no list client at all.
    int32 nResult = SERVERLIST_SOCKETERROR;
    if (ptList) {
        // A search still running is stopped first. If the client is not idle even then, the new
        // search is refused as busy instead of being laid over the old one.
        ServerList_Halt(ptList);
        if (ServerList_State(ptList) != SERVERLIST_IDLE) {
            nResult = SERVERLIST_BUSY;
        } else if (isInternet) {
            nResult = ServerList_Update(ptList, NetConfig_tSettings.zMaster);
        } else {
            // The servers of an earlier search are emptied out before the LAN query, which needs a
            // broadcast address and a port range instead of a master name.
            ServerList_Clear(ptList);
            uint32_t nBroadcast = inet_addr_ws(NetConfig_tSettings.zLanAddress);
            nResult = ServerList_LANUpdate(ptList, nBroadcast, SPYBROWSER_FIRST_PORT, SPYBROWSER_LAST_PORT);
        }
    }
    // Both formats take the same number and text in the same order, so one argument list serves
    // them.
    NetManager_Logf(isInternet ? "GameSpy Internet search initated: %d, %s\n" : "GameSpy LAN search initated: %d, %s\n",
                    nResult, SpyBrowser_ResultText(nResult));
    spybrowser.nSearchResult = nResult;
    spybrowser.eSearchState = nResult == SERVERLIST_OK ? (isInternet ? SPYBROWSER_INTERNET : SPYBROWSER_LAN) : SPYBROWSER_IDLE;
    // Backdated by the polling interval so the first Poll runs at once: started at 500, the stamp
    // is 490 and the difference of 10 passes the test.
    spybrowser.nLastPoll = Timer_GetTime() - 10;
    return nResult;
}

// Returns as soon as the search has started or failed; the servers arrive during later calls of
// SpyBrowser_Poll.
int32 SpyBrowser_MasterList(void) { return SpyBrowser_StartSearch(1); }
int32 SpyBrowser_SearchLanSessions(void) { return SpyBrowser_StartSearch(0); }
int32 SpyBrowser_GetSearchState(void) { return spybrowser.eSearchState; }

void SpyBrowser_RemoveDeadServers(void) {
    ServerList* ptList = spybrowser.ptServerList;
    if (!ptList) return;
    // Walks from the end so that a removal does not move entries still to be visited.
    for (int i = ServerList_Count(ptList); i-- > 0;) {
        const ServerListServer* pt = ServerList_Get(ptList, i);
        // A server without "maxplayers" reads as 0 and is dropped like one without a ping. Servers
        // must therefore have been asked for their details before this runs.
        if (Server_GetIntValue(pt, "maxplayers", 0) == 0 || pt->nPing == SERVERLIST_NO_PING) ServerList_Remove(ptList, i);
    }
    // The list may now be shorter than the selected index, which would then point past its end.
    if (spybrowser.nSelected >= ServerList_Count(ptList)) spybrowser.nSelected = -1;
}

// Asks servers for their details again: all, or those without "maxplayers".
static void SpyBrowser_AskDetails(bool isAll) {
    ServerList* ptList = spybrowser.ptServerList;
    for (int i = 0; i < ServerList_Count(ptList); i++) {
        const ServerListServer* pt = ServerList_Get(ptList, i);
        if (isAll || !Server_GetStringValue(pt, "maxplayers", nullptr))
            ServerList_AuxUpdate(ptList, pt->nAddress, pt->nQueryPort);
    }
}

void SpyBrowser_Poll(void) {
    // Cheap to call at any time: without a running search it returns before touching the clock.
    if (spybrowser.eSearchState == SPYBROWSER_IDLE || !spybrowser.ptServerList) return;
    int64 nNow = Timer_GetTime();
    if (nNow - spybrowser.nLastPoll < 10) return;
    spybrowser.nLastPoll = nNow;
    ServerList* ptList = spybrowser.ptServerList;
    // The client works only while it is driven from here; without this call a search would not
    // progress.
    ServerList_Think(ptList);
    // A step is taken only when the client has finished the work of the previous one.
    if (ServerList_State(ptList) != SERVERLIST_IDLE) return;
    switch (spybrowser.eSearchState) {
        // A LAN search needs one step: what has not answered by now is removed and the search is
        // over.
        case SPYBROWSER_LAN:
            SpyBrowser_RemoveDeadServers();
            spybrowser.eSearchState = SPYBROWSER_IDLE;
            break;
        case SPYBROWSER_INTERNET:
            // An Internet search passes three states. First the servers still without details are
            // asked, and nothing is removed yet, since a missing "maxplayers" may only mean that
            // nobody has asked.
            SpyBrowser_AskDetails(false);
            spybrowser.eSearchState = SPYBROWSER_DETAILS;
            break;
        case SPYBROWSER_DETAILS:
            // Whoever stayed silent is dropped first, so the second round of questions goes only
            // to the remaining servers.
            SpyBrowser_RemoveDeadServers();
            SpyBrowser_AskDetails(true);
            spybrowser.eSearchState = SPYBROWSER_REFRESHED;
            break;
        case SPYBROWSER_REFRESHED:
            // Servers that failed the second round go too, and the state returns to idle, which
            // ends the polling.
            SpyBrowser_RemoveDeadServers();
            spybrowser.eSearchState = SPYBROWSER_IDLE;
            break;
        default: break;
    }
}

int32 SpyBrowser_CountServers(void) { return spybrowser.ptServerList ? ServerList_Count(spybrowser.ptServerList) : 0; }

// The one lookup by index. It gives null before a list exists, so code taking an index from the
// selection or a script tests the result.
static const ServerListServer* SpyBrowser_Server(int32 nIndex) {
    return spybrowser.ptServerList ? ServerList_Get(spybrowser.ptServerList, nIndex) : nullptr;
}

// Rebuilds the view from nothing. Rows are added in list order, so that a row's position can serve
// as the server's index. Each callback of the view may be null and is then skipped.
void SpyBrowser_FillColumnView(const SpyBrowserView* ptView) {
    if (ptView->pfDeleteAllEntries) ptView->pfDeleteAllEntries(ptView->pxView);
    spybrowser.nPlayersFound = spybrowser.nServersTotal = spybrowser.nServersNamed = 0;
    for (int32 i = 0; i < SpyBrowser_CountServers(); i++) {
        const ServerListServer* pt = SpyBrowser_Server(i);
        // Eight cells of 40 bytes; the precisions below keep each server text shorter than its
        // cell.
        char azCells[SPYBROWSER_COLUMNS][40];
        snprintf(azCells[0], 40, "%s", Server_GetIntValue(pt, "dedicated", 0) ? "D" : "");
        snprintf(azCells[1], 40, "%s", Server_GetIntValue(pt, "password", 0) ? "P" : "");
        snprintf(azCells[2], 40, "%.35s", Server_GetStringValue(pt, "hostname", "-"));
        snprintf(azCells[3], 40, "%.8s", Server_GetStringValue(pt, "gamever", ""));
        snprintf(azCells[4], 40, "%.20s", Server_GetStringValue(pt, "mapname", ""));
        snprintf(azCells[5], 40, "%.35s", Server_GetStringValue(pt, "teamdamage", ""));
        int nPlayers = Server_GetIntValue(pt, "numplayers", 0), nMax = Server_GetIntValue(pt, "maxplayers", 0);
        // Without a known maximum the cell shows a dash; otherwise 3 players of 16 read "3/16".
        if (nMax < 1) snprintf(azCells[6], 40, "-");
        else snprintf(azCells[6], 40, "%d/%d", nPlayers, nMax);
        if (pt->nPing >= SERVERLIST_NO_PING) snprintf(azCells[7], 40, "-");
        else snprintf(azCells[7], 40, "%d", pt->nPing);
        const char* azRow[SPYBROWSER_COLUMNS];
        // The pointers lead into azCells, which lives only for this pass of the loop, so a view
        // must copy whatever it keeps.
        for (int32 c = 0; c < SPYBROWSER_COLUMNS; c++) azRow[c] = azCells[c];
        if (ptView->pfAddRow) ptView->pfAddRow(ptView->pxView, azRow);
        // Counted for each server in the list, whether or not the view took its row.
        spybrowser.nPlayersFound += nPlayers;
        spybrowser.nServersTotal++;
        // The default stands in for a missing name, so a server that sends no "hostname" counts in
        // the total but not among the named ones.
        if (strcmp(Server_GetStringValue(pt, "hostname", "(NONE)"), "(NONE)") != 0) spybrowser.nServersNamed++;
    }
    // Done after the rows are in, so that adding them cannot leave one marked when nothing is
    // selected.
    if (spybrowser.nSelected < 0 && ptView->pfClearSelection) ptView->pfClearSelection(ptView->pxView);
}

// The method is the row number in the table below, so the SPYBROWSER_SORT constants given to the
// scripts must follow the same order. Row 1, for example, sorts "numplayers" descending and puts
// the fullest servers first.
void SpyBrowser_Sort(int32 eMethod) {
    struct Method {
        const char* zKey;
        bool isAscending;
        int eCompare;
    };
    static const Method atMethods[] = {
        {"ping", true, SERVERLIST_CMP_INT},           {"numplayers", false, SERVERLIST_CMP_INT},
        {"teamdamage", false, SERVERLIST_CMP_STRICASE}, {"hostname", true, SERVERLIST_CMP_STRICASE},
        {"mapname", true, SERVERLIST_CMP_STRICASE},    {"gamever", true, SERVERLIST_CMP_STRICASE},
        {"password", false, SERVERLIST_CMP_INT},       {"dedicated", false, SERVERLIST_CMP_INT},
    };
    // After sorting, the old index would name a different server.
    spybrowser.nSelected = -1;
    // The cast turns a negative method into a very large number, so one comparison catches both
    // ends: -1 becomes 4294967295. A bad method ends the game.
    if ((unsigned)eMethod >= sizeof(atMethods) / sizeof(atMethods[0])) Error_FatalExit("Bad sort method");
    const Method& t = atMethods[eMethod];
    if (spybrowser.ptServerList) ServerList_Sort(spybrowser.ptServerList, t.isAscending, t.zKey, t.eCompare);
}

int32 SpyBrowser_GetSelected(void) { return spybrowser.nSelected; }
// Stored as given, without a range check; the functions that use it look the server up and handle
// null.
void SpyBrowser_SetSelected(int32 nIndex) { spybrowser.nSelected = nIndex; }

int32 SpyBrowser_IsItemEnabled(int32 nIndex) {
    const ServerListServer* pt = SpyBrowser_Server(nIndex);
    // A query port of 0 disables the entry, as does an index without a server.
    if (!pt || pt->nQueryPort == 0) return 0;
    // The version text must match this game's exactly; a server that sends none is compared as an
    // empty text.
    return strcmp(Server_GetStringValue(pt, "gamever", ""), App_GetVersionString()) == 0 ? 1 : 0;
}

void SpyBrowser_SetMaxPing(const char* zText) {
    char* pEnd = nullptr;
    // Leading digits are enough: "150ms" sets 150, while "abc" leaves pEnd at the start and keeps
    // the old value. Negative numbers are refused as well.
    long n = strtol(zText ? zText : "", &pEnd, 10);
    if (pEnd != zText && n >= 0 && n <= 0x7FFFFFFF) spybrowser.nMaxPing = (int32)n;
}

void SpyBrowser_GetMaxPing(char* zOut, int32 nSize) { snprintf(zOut, (size_t)nSize, "%d", spybrowser.nMaxPing); }

// The join target: address (at most 16 characters), port and the local player's name.
static void SpyBrowser_SetTarget(const char* zAddress, int32 nPort, const char* zFormat) {
    // Sixteen characters and the terminator; a dotted IPv4 address needs at most fifteen.
    char zIP[17];
    snprintf(zIP, sizeof(zIP), "%.16s", zAddress);
    AppContext_SetIP(zIP);
    AppContext_SetPort(nPort);
    // The join takes the player's name from here: the settings' name, which the command line's
    // default name would otherwise replace.
    AppContext_SetPlayerName(NetConfig_tSettings.zPlayerName);
    // The caller's format must take the name, the address and the port in this order, as a text, a
    // text and a number.
    NetManager_Logf(zFormat, NetConfig_tSettings.zPlayerName, zIP, nPort);
}

void SpyBrowser_SetSocket(void) {
    const ServerListServer* pt = SpyBrowser_Server(spybrowser.nSelected);
    // With nothing selected the join target stays as it was.
    if (!pt) return;
    char zAddress[20];
    Server_GetAddress(pt, zAddress, (int)sizeof(zAddress));
    // The port to join is the server's own "hostport", not the query port the list knows it by; it
    // becomes 0 when the server sent none.
    SpyBrowser_SetTarget(zAddress, Server_GetIntValue(pt, "hostport", 0), "%s connecting to %s:%d...\n");
}

// Takes the texts without judging them: a port without a number becomes 0. The menu can ask
// SpyBrowser_IsManualSocketValid beforehand.
void SpyBrowser_SetManualSocket(const char* zAddress, const char* zPort) {
    int nPort = 0;
    sscanf(zPort, "%d", &nPort);
    SpyBrowser_SetTarget(zAddress, nPort, "%s manually connecting to %s:%d...\n");
}

int32 SpyBrowser_IsManualSocketValid(const char* zAddress, const char* zPort) {
    int a, b, c, d, nPort;
    // Looks at the form only: four numbers with dots between them. "1.2.3" yields three and is
    // refused, and so is a port below 1.
    if (sscanf(zAddress, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return 0;
    if (sscanf(zPort, "%d", &nPort) != 1 || nPort < 1) return 0;
    return 1;
}

void SpyBrowser_PlayersOnline(char* zOut, int32 nSize) { snprintf(zOut, (size_t)nSize, "%d", spybrowser.nPlayersFound); }
// Named servers first, then all, as of the last fill of the view: "12 / 15" means three servers
// sent no name.
void SpyBrowser_ServersOnline(char* zOut, int32 nSize) {
    snprintf(zOut, (size_t)nSize, "%d / %d", spybrowser.nServersNamed, spybrowser.nServersTotal);
}

int32 SpyBrowser_IsSearchError(void) {
    // Busy is left out, since it only means that the client was still at work when a new search
    // was asked for.
    return spybrowser.nSearchResult != SERVERLIST_OK && spybrowser.nSearchResult != SERVERLIST_BUSY;
}

void SpyBrowser_SearchStatus(char* zOut, int32 nSize) {
    // Empty when there is no error, which clears an earlier message from the menu.
    snprintf(zOut, (size_t)nSize, "%s", SpyBrowser_IsSearchError() ? Language_GetText("/CONNECTION_PROBLEM") : "");
}

void SpyBrowser_ServerDetails(char* zOut, int32 nSize) {
    const ServerListServer* pt = SpyBrowser_Server(spybrowser.nSelected);
    if (!pt) {
        // The output is emptied so that details of an earlier selection do not remain.
        snprintf(zOut, (size_t)nSize, "%s", "");
        return;
    }
    char zAddress[20], zIP[32];
    Server_GetAddress(pt, zAddress, (int)sizeof(zAddress));
    int nHostPort = Server_GetIntValue(pt, "hostport", 0);
    // Square brackets mark a join port that differs from the query port: 5000 for both gives
    // ":5000", while joining on 5001 gives ":[5001]".
    if (nHostPort == pt->nQueryPort) snprintf(zIP, sizeof(zIP), "%s:%d", zAddress, nHostPort);
    else snprintf(zIP, sizeof(zIP), "%s:[%d]", zAddress, nHostPort);
    // A value the server did not send shows as "?", so the line keeps its layout.
    snprintf(zOut, (size_t)nSize, "roundtime_%s  %s  balance_%s  snipers_%s  spectate_%s  IP_%s",
             Server_GetStringValue(pt, "timeleft", "?"), Server_GetStringValue(pt, "mapstat", "?"),
             Server_GetStringValue(pt, "autobalance", "?"), Server_GetStringValue(pt, "sniper", "?"),
             Server_GetStringValue(pt, "specmode", "?"), zIP);
}

const char* SpyBrowser_FFText(void) { return "FF"; }
const char* SpyBrowser_PWText(void) { return "P"; }
const char* SpyBrowser_DEText(void) { return "D"; }

/*
==============================================================================
NATIVES
==============================================================================
*/
// The menus' column view being filled as the browser's view: one entry per server, its eight
// cells in the columns by child order.
static void SpyBrowser_ViewDeleteAll(void*) { ColumnView_DeleteAllEntries(ColumnView_GetFilling()); }
static void SpyBrowser_ViewAddRow(void*, const char* const azCells[SPYBROWSER_COLUMNS]) {
    int32 nEntry = ColumnView_NewEntry();
    // A negative entry means the view took no new row, so there is nowhere to put the cells.
    if (nEntry < 0) return;
    for (int32 c = 0; c < SPYBROWSER_COLUMNS; c++) ColumnView_AddEntry(c, 0, azCells[c], nEntry);
}
static void SpyBrowser_ViewClearSelection(void*) { ColumnView_ClearSelection(); }

// A text argument, empty when the call has none.
static const char* SpyBrowser_TextArg(ScriptArgList* ptArgs, int32 nArg, char* zBuffer, int32 nSize) {
    // Emptied first so that a missing argument reads as "". The buffer is the caller's and is
    // returned, which lets the call stand directly in an argument list.
    zBuffer[0] = 0;
    if (Script_IsArgumentValid(ptArgs, nArg)) Script_GetStringArg(ptArgs, nArg, zBuffer, nSize);
    return zBuffer;
}

// Supplies the common signature. Bodies rely on the names ptResult and ptArgs; the user pointer is
// left unnamed, so a native that needs it, like SpyBrowser_NativeText, is written out in full.
#define SPYBROWSER_NATIVE(zName) static ScriptValue* zName(ScriptValue* ptResult, void*, ScriptArgList* ptArgs)

SPYBROWSER_NATIVE(SpyBrowser_NativeMasterList) {
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, SpyBrowser_MasterList());
}
SPYBROWSER_NATIVE(SpyBrowser_NativeSearchLan) {
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, SpyBrowser_SearchLanSessions());
}
SPYBROWSER_NATIVE(SpyBrowser_NativeSetSocket) {
    (void)ptArgs;
    SpyBrowser_SetSocket();
    return ScriptValue_SetInt(ptResult, 1);
}
SPYBROWSER_NATIVE(SpyBrowser_NativeSetManualSocket) {
    // Two separate buffers, because both texts must exist at the same time when the call below is
    // made.
    char zAddress[64], zPort[16];
    SpyBrowser_SetManualSocket(SpyBrowser_TextArg(ptArgs, 0, zAddress, sizeof(zAddress)),
                               SpyBrowser_TextArg(ptArgs, 1, zPort, sizeof(zPort)));
    return ScriptValue_SetInt(ptResult, 1);
}
SPYBROWSER_NATIVE(SpyBrowser_NativeIsManualSocketValid) {
    char zAddress[64], zPort[16];
    return ScriptValue_SetInt(ptResult,
                              SpyBrowser_IsManualSocketValid(SpyBrowser_TextArg(ptArgs, 0, zAddress, sizeof(zAddress)),
                                                             SpyBrowser_TextArg(ptArgs, 1, zPort, sizeof(zPort))));
}
SPYBROWSER_NATIVE(SpyBrowser_NativeFillColumnView) {
    (void)ptArgs;
    // The view pointer is null because the three callbacks do not read it. The table is constant,
    // so one static copy serves each call.
    static const SpyBrowserView tView = {nullptr, SpyBrowser_ViewDeleteAll, SpyBrowser_ViewAddRow,
                                         SpyBrowser_ViewClearSelection};
    SpyBrowser_FillColumnView(&tView);
    return ScriptValue_SetInt(ptResult, 1);
}
SPYBROWSER_NATIVE(SpyBrowser_NativeSort) {
    // The number goes straight to SpyBrowser_Sort, so a script passing one outside the table ends
    // the game.
    SpyBrowser_Sort(Script_GetIntArg(ptArgs, 0));
    return ScriptValue_SetInt(ptResult, 1);
}
SPYBROWSER_NATIVE(SpyBrowser_NativeGetSelected) {
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, SpyBrowser_GetSelected());
}
SPYBROWSER_NATIVE(SpyBrowser_NativeSetSelected) {
    SpyBrowser_SetSelected(Script_GetIntArg(ptArgs, 0));
    return ScriptValue_SetInt(ptResult, 1);
}
SPYBROWSER_NATIVE(SpyBrowser_NativeIsItemEnabled) {
    return ScriptValue_SetInt(ptResult, SpyBrowser_IsItemEnabled(Script_GetIntArg(ptArgs, 0)));
}
SPYBROWSER_NATIVE(SpyBrowser_NativeSetMaxPing) {
    char zText[32];
    SpyBrowser_SetMaxPing(SpyBrowser_TextArg(ptArgs, 0, zText, sizeof(zText)));
    return ScriptValue_SetInt(ptResult, 1);
}
// Into the input box whose "Get Data Script" asks.
SPYBROWSER_NATIVE(SpyBrowser_NativeGetMaxPing) {
    (void)ptArgs;
    // Enough for the ten digits of the largest value SpyBrowser_SetMaxPing accepts.
    char z[16];
    SpyBrowser_GetMaxPing(z, sizeof(z));
    InputBox_SetCurrentText(z);
    return ScriptValue_SetInt(ptResult, 1);
}
SPYBROWSER_NATIVE(SpyBrowser_NativeIsSearchError) {
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, SpyBrowser_IsSearchError());
}

// The menu texts: each native writes its text into the menu text whose collect expression runs.
typedef void (*SpyBrowserTextFunc)(char* zOut, int32 nSize);
// This and the next two wrap the fixed labels in the signature of SpyBrowserTextFunc, so that they
// can stand in the text table beside the computed texts.
static void SpyBrowser_FF(char* zOut, int32 nSize) { snprintf(zOut, (size_t)nSize, "%s", SpyBrowser_FFText()); }
static void SpyBrowser_PW(char* zOut, int32 nSize) { snprintf(zOut, (size_t)nSize, "%s", SpyBrowser_PWText()); }
static void SpyBrowser_DE(char* zOut, int32 nSize) { snprintf(zOut, (size_t)nSize, "%s", SpyBrowser_DEText()); }

// One native for all menu texts: the user pointer given at registration is the function that
// writes the text. It must be a SpyBrowserTextFunc, since the cast below cannot check it.
static ScriptValue* SpyBrowser_NativeText(ScriptValue* ptResult, void* pxText, ScriptArgList*) {
    // The upper limit for a menu text; the writers get this size and cut to it.
    char z[256];
    ((SpyBrowserTextFunc)pxText)(z, sizeof(z));
    MenuText_SetCurrentText(z, 0);
    return ScriptValue_SetInt(ptResult, 1);
}

// Script name, native and the argument count passed on at registration. The names are what menu
// scripts call, so renaming one here breaks the scripts that use it.
static const struct {
    const char* zName;
    ScriptFunction pfNative;
    int32 nArguments;
} spybrowser_atNatives[] = {
    {"SpyBrowser_MasterList", SpyBrowser_NativeMasterList, 1},
    {"SpyBrowser_SearchLanSessions", SpyBrowser_NativeSearchLan, 2},
    {"SpyBrowser_SetSocket", SpyBrowser_NativeSetSocket, 1},
    {"SpyBrowser_SetManualSocket", SpyBrowser_NativeSetManualSocket, 2},
    {"SpyBrowser_IsManualSocketValidCB", SpyBrowser_NativeIsManualSocketValid, 2},
    {"SpyBrowser_FillColumnView", SpyBrowser_NativeFillColumnView, 0},
    {"SpyBrowser_Sort", SpyBrowser_NativeSort, 1},
    {"SpyBrowser_GetSelected", SpyBrowser_NativeGetSelected, 0},
    {"SpyBrowser_SetSelected", SpyBrowser_NativeSetSelected, 1},
    {"SpyBrowser_IsItemEnabled", SpyBrowser_NativeIsItemEnabled, 1},
    {"SpyBrowser_SetMaxPing", SpyBrowser_NativeSetMaxPing, 1},
    {"SpyBrowser_GetMaxPing", SpyBrowser_NativeGetMaxPing, 0},
    {"SpyBrowser_IsSearchError", SpyBrowser_NativeIsSearchError, 0},
};

// Adding a menu text takes only a row here, as SpyBrowser_NativeText and both registration loops
// work from the table.
static const struct {
    const char* zName;
    SpyBrowserTextFunc pfText;
} spybrowser_atTexts[] = {
    {"SpyBrowser_PlayersOnline", SpyBrowser_PlayersOnline}, {"SpyBrowser_ServersOnline", SpyBrowser_ServersOnline},
    {"SpyBrowser_SearchStatus", SpyBrowser_SearchStatus},   {"SpyBrowser_ServerDetails", SpyBrowser_ServerDetails},
    {"SpyBrowser_FFText", SpyBrowser_FF},                   {"SpyBrowser_PWText", SpyBrowser_PW},
    {"SpyBrowser_DEText", SpyBrowser_DE},
};

// Lets scripts pass sort methods to SpyBrowser_Sort by name instead of by number.
static const struct {
    const char* zName;
    int32 nValue;
} spybrowser_atConstants[] = {
    {"SPYBROWSER_SORT_PING", SPYBROWSER_SORT_PING},         {"SPYBROWSER_SORT_NUMPLAYERS", SPYBROWSER_SORT_NUMPLAYERS},
    {"SPYBROWSER_SORT_FF", SPYBROWSER_SORT_FF},             {"SPYBROWSER_SORT_HOSTNAME", SPYBROWSER_SORT_HOSTNAME},
    {"SPYBROWSER_SORT_MAPNAME", SPYBROWSER_SORT_MAPNAME},   {"SPYBROWSER_SORT_VERSION", SPYBROWSER_SORT_VERSION},
    {"SPYBROWSER_SORT_PASSWORD", SPYBROWSER_SORT_PASSWORD}, {"SPYBROWSER_SORT_DEDICATED", SPYBROWSER_SORT_DEDICATED},
};

void SpyBrowser_RegisterTaskType(void) {
    for (const auto& t : spybrowser_atNatives) Script_RegisterIntFunction(t.zName, t.pfNative, nullptr, t.nArguments);
    for (const auto& t : spybrowser_atTexts)
        Script_RegisterIntFunction(t.zName, SpyBrowser_NativeText, (void*)t.pfText, 0);
    for (const auto& t : spybrowser_atConstants) Script_RegisterIntConstant(t.zName, t.nValue);
}

// Walks the same three tables as the registration, so whatever is added to them is also removed.
// It leaves the list client alone; SpyBrowser_Close frees that.
void SpyBrowser_UnregisterTaskType(void) {
    for (const auto& t : spybrowser_atNatives) Script_UnregisterSymbol(t.zName);
    for (const auto& t : spybrowser_atTexts) Script_UnregisterSymbol(t.zName);
    for (const auto& t : spybrowser_atConstants) Script_UnregisterSymbol(t.zName);
}
