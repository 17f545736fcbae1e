// The server browser's model: the servers on the local network (a LAN search that broadcasts a
// status query to the ports 26001-26011 at the address of the setting "lanaddress") and those the
// list service of the setting "master" knows, each asked for its status; filtered, sorted and shown
// as rows of eight cells in the join menu's column view, and the chosen server stored as the join
// target. The menus call these functions from their natives; nothing here draws. The network
// manager polls the browser in every Run, in and out of multiplayer.
#pragma once

#include "base/qtypes.h"

#define SPYBROWSER_FIRST_PORT 26001
#define SPYBROWSER_LAST_PORT 26011
#define SPYBROWSER_COLUMNS 8

enum {
    SPYBROWSER_SORT_PING = 0,
    SPYBROWSER_SORT_NUMPLAYERS,
    SPYBROWSER_SORT_FF,
    SPYBROWSER_SORT_HOSTNAME,
    SPYBROWSER_SORT_MAPNAME,
    SPYBROWSER_SORT_VERSION,
    SPYBROWSER_SORT_PASSWORD,
    SPYBROWSER_SORT_DEDICATED,
};

// eSearchState
enum { SPYBROWSER_IDLE = 0, SPYBROWSER_LAN = 1, SPYBROWSER_INTERNET = 2, SPYBROWSER_DETAILS = 3, SPYBROWSER_REFRESHED = 4 };

// The column view being filled (the menus' ColumnView): emptied, then one row per server.
struct SpyBrowserView {
    void* pxView;
    void (*pfDeleteAllEntries)(void* pxView);
    void (*pfAddRow)(void* pxView, const char* const azCells[SPYBROWSER_COLUMNS]);
    void (*pfClearSelection)(void* pxView);
};

// The browser's state; created with the network manager (the list client on the first search).
void SpyBrowser_Open(void);
void SpyBrowser_Close(void);
// The natives the join menu calls and the sort constants ("SPYBROWSER_SORT_PING" ...); the rows
// fill the menu's column view being filled, the texts the menu text or input box being filled.
void SpyBrowser_RegisterTaskType(void);
void SpyBrowser_UnregisterTaskType(void);

// The two searches; each halts a running one. Return the list client's result code (0 started,
// 4 busy, others: the search could not start).
int32 SpyBrowser_MasterList(void);
int32 SpyBrowser_SearchLanSessions(void);
// The network manager's poll: at most every 10 ms while a search runs.
void SpyBrowser_Poll(void);
int32 SpyBrowser_GetSearchState(void);
// Drops servers without "maxplayers" (or 0) or without an answer.
void SpyBrowser_RemoveDeadServers(void);

void SpyBrowser_FillColumnView(const SpyBrowserView* ptView);
// Sorts by a method (SPYBROWSER_SORT_*); any other is fatal ("Bad sort method").
void SpyBrowser_Sort(int32 eMethod);
int32 SpyBrowser_GetSelected(void);
void SpyBrowser_SetSelected(int32 nIndex);
// 1 when the server exists, has a query port and reports this program's version exactly.
int32 SpyBrowser_IsItemEnabled(int32 nIndex);
void SpyBrowser_SetMaxPing(const char* zText);
void SpyBrowser_GetMaxPing(char* zOut, int32 nSize);
int32 SpyBrowser_CountServers(void);

// The join target from the selected server, or from two texts typed by the player.
void SpyBrowser_SetSocket(void);
void SpyBrowser_SetManualSocket(const char* zAddress, const char* zPort);
// 1 when the address is four dotted numbers and the port a number of at least 1.
int32 SpyBrowser_IsManualSocketValid(const char* zAddress, const char* zPort);

// Texts for the menu, into zOut of nSize bytes.
void SpyBrowser_PlayersOnline(char* zOut, int32 nSize);
void SpyBrowser_ServersOnline(char* zOut, int32 nSize);
void SpyBrowser_SearchStatus(char* zOut, int32 nSize);
int32 SpyBrowser_IsSearchError(void);
void SpyBrowser_ServerDetails(char* zOut, int32 nSize);
const char* SpyBrowser_FFText(void);
const char* SpyBrowser_PWText(void);
const char* SpyBrowser_DEText(void);
