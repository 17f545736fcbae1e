// The application context record and its getters and setters. The host fills it at start-up;
// engine modules only read it through these functions. Text fields of fixed size are always
// zero-terminated: a longer text is cut to fit.
#include "base/appcontext.h"

#include <cstring>

#include "base/error.h"
#include "base/qstring.h"

// Holds the program's start-up and run state in one static record that begins as zeros, so the
// switches read as off, the display as on and the pointers as null until something sets them. The
// command line, file names and application name are kept as the caller's pointers, while country,
// IP, player and password are copied into the record. Most functions touch one field; a few reach
// further, calling the host's activation or title function or switching the display off.
// AppContext_Init drops the activation callback, so it has to be registered after that call.
static struct {
    HINSTANCE hInstance;
    HWND hWnd;
    const char* zCmdLine;
    const char* zFileConfig;
    const char* zLogFile;
    const char* zAppName;
    int isGermany;  // the game program's "WinInput" switch
    int isLightmapCalcAllowed;
    int isLightmapCalcOff;
    int isTerrainLightmapCalcAllowed;
    int isTerrainLightmapCalcOff;
    int isUseCompiledScripts;
    int isQVMOnly;
    int isDebugBreak;
    int isActive;
    int isFullscreen;
    int isEditor;
    int isIntro;
    int isNoDisplay;  // inverted, so that the zero record has the display on
    int isServer;
    int isDedicatedServer;
    int32 nZbias;
    AppContextActivateCallback pfActivate;
    AppContextSetTitle pfSetTitle;
    void* pActivateData;
    char zCountry[APPCONTEXT_COUNTRY_SIZE];
    char zIP[APPCONTEXT_IP_SIZE];
    char zPlayer[APPCONTEXT_PLAYER_SIZE];
    char zPassword[APPCONTEXT_PASSWORD_SIZE];
    int32 nPort;
#if !Q_CHECKING
    int32 nTrack;
#endif
} appcontext;

// Copies zText into a field of nSize bytes, cut to nSize - 1 characters; null empties it.
static void AppContext_CopyText(char* zField, size_t nSize, const char* zText) {
    // The bound also limits the scan: a source without a terminator is read for at most nSize - 1
    // bytes. For a field of 16 bytes and a text of 20, 15 characters are copied and the zero goes
    // to index 15.
    size_t nLength = zText ? strnlen(zText, nSize - 1) : 0;
    // Skipped for a null text, since memcpy must not be given a null pointer even for zero bytes.
    if (nLength) memcpy(zField, zText, nLength);
    zField[nLength] = 0;
}

/*
==============================================================================

INIT AND EXIT

==============================================================================
*/

void AppContext_Init(void) {
#if Q_CHECKING
    // A country set before this call is kept, and the look-up and the Germany test are both
    // skipped. The test only ever raises the flag, so a flag set earlier survives a look-up that
    // finds another country.
    if (!appcontext.zCountry[0]) {
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, appcontext.zCountry, APPCONTEXT_COUNTRY_SIZE);
        if (String_CompareNoCase(appcontext.zCountry, "Germany") == 0) appcontext.isGermany = 1;
    }
#else
    // The game program reads the country every time and leaves the flag to its "WinInput" option.
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, appcontext.zCountry, APPCONTEXT_COUNTRY_SIZE);
#endif
    // A failed look-up may leave anything in the field: an unknown country is an empty one.
    appcontext.zCountry[APPCONTEXT_COUNTRY_SIZE - 1] = 0;
    appcontext.pfActivate = nullptr;
    appcontext.pActivateData = nullptr;
}

// Only the callback pair is cleared, so a later AppContext_SetActive still stores its value but
// calls nobody. The other fields keep their values.
void AppContext_Exit(void) {
    appcontext.pfActivate = nullptr;
    appcontext.pActivateData = nullptr;
}

// Linux has no registry; callers get the empty text that any failed read gives.
void AppContext_ReadRegistryString(const char* zDir, const char* zKey, char* zBuffer, size_t nLength) {
    QASSERT(nLength > 0);
    QASSERT(strlen(zDir) > 0);
    QASSERT(strlen(zKey) > 0);
    (void)zDir;
    (void)zKey;
    // Even an empty text needs one byte for its terminator, so a zero length leaves the buffer
    // untouched.
    if (nLength > 0) zBuffer[0] = 0;
}

/*
==============================================================================

HOST, FILES AND NAMES

==============================================================================
*/

HINSTANCE AppContext_GetInstance(void) { return appcontext.hInstance; }
void AppContext_SetInstance(HINSTANCE hInstance) { appcontext.hInstance = hInstance; }
HWND AppContext_GetWindow(void) { return appcontext.hWnd; }
void AppContext_SetWindow(HWND hWnd) { appcontext.hWnd = hWnd; }

const char* AppContext_GetCmdLine(void) { return appcontext.zCmdLine; }

void AppContext_SetCmdLine(const char* zCmdLine) {
    QASSERT(zCmdLine);
    // The pointer is stored, not the text: the caller's string must stay valid and unchanged for
    // as long as anyone may read it. The same holds for the config file, log file and application
    // name.
    appcontext.zCmdLine = zCmdLine;
}

const char* AppContext_GetConfigFile(void) { return appcontext.zFileConfig; }
void AppContext_SetConfigFile(const char* zFileConfig) { appcontext.zFileConfig = zFileConfig; }
const char* AppContext_GetLogFile(void) { return appcontext.zLogFile; }
void AppContext_SetLogFile(const char* zLogFile) { appcontext.zLogFile = zLogFile; }
const char* AppContext_GetAppName(void) { return appcontext.zAppName; }

void AppContext_SetAppName(const char* zAppName) {
    appcontext.zAppName = zAppName;
    // The title changes only when the window and the title function are both already set; setting
    // either one later does not apply a name stored before. A null name shows as an empty title,
    // while AppContext_GetAppName still returns null.
    if (appcontext.hWnd && appcontext.pfSetTitle)
        appcontext.pfSetTitle(appcontext.hWnd, zAppName ? zAppName : "");
}

void AppContext_SetTitleFunction(AppContextSetTitle pfSetTitle) { appcontext.pfSetTitle = pfSetTitle; }

/*
==============================================================================

SWITCHES

==============================================================================
*/

int AppContext_IsGermany(void) { return appcontext.isGermany; }
void AppContext_SetGermany(int isGermany) { appcontext.isGermany = isGermany; }
// Shares its field with the Germany switch, so after AppContext_SetWinInput(1)
// AppContext_IsGermany also returns 1, and the last setter called decides both.
int AppContext_IsWinInput(void) { return appcontext.isGermany; }
void AppContext_SetWinInput(int isWinInput) { appcontext.isGermany = isWinInput; }

// Needs the permission and no veto: allowed 1 with off 0 gives 1, any other pairing gives 0. The
// two are stored apart, so the order of the setters does not matter, and clearing the veto brings
// back the earlier permission.
int AppContext_IsLightmapCalcOn(void) {
    return appcontext.isLightmapCalcAllowed && !appcontext.isLightmapCalcOff;
}
void AppContext_SetLightmapCalcAllowed(int isAllowed) { appcontext.isLightmapCalcAllowed = isAllowed; }
void AppContext_SetLightmapCalcOff(int isOff) { appcontext.isLightmapCalcOff = isOff; }

// Works like the lightmap switch above but on its own two fields, so neither affects the other.
int AppContext_IsTerrainLightmapCalcOn(void) {
    return appcontext.isTerrainLightmapCalcAllowed && !appcontext.isTerrainLightmapCalcOff;
}
void AppContext_SetTerrainLightmapCalcAllowed(int isAllowed) { appcontext.isTerrainLightmapCalcAllowed = isAllowed; }
void AppContext_SetTerrainLightmapCalcOff(int isOff) { appcontext.isTerrainLightmapCalcOff = isOff; }

int AppContext_UseCompiledScripts(void) { return appcontext.isUseCompiledScripts; }
void AppContext_SetUseCompiledScripts(int isUseCompiledScripts) { appcontext.isUseCompiledScripts = isUseCompiledScripts; }
int AppContext_IsQVMOnly(void) { return appcontext.isQVMOnly; }
void AppContext_SetQVMOnly(int isQVMOnly) { appcontext.isQVMOnly = isQVMOnly; }
int AppContext_IsDebugBreak(void) { return appcontext.isDebugBreak; }
void AppContext_SetDebugBreak(int isDebugBreak) { appcontext.isDebugBreak = isDebugBreak; }

int AppContext_IsActive(void) { return appcontext.isActive; }

void AppContext_SetActive(int isActive) {
    // Stored before the callback runs, so a callback that asks AppContext_IsActive sees the new
    // state. The callback runs on every call, even when the value has not changed.
    appcontext.isActive = isActive;
    if (appcontext.pfActivate) appcontext.pfActivate(isActive, appcontext.pActivateData);
}

// There is one callback slot: a new registration replaces the old one together with its data, and
// null ends the notifications.
void AppContext_SetActivateCallback(AppContextActivateCallback pfCallback, void* pUserData) {
    appcontext.pfActivate = pfCallback;
    appcontext.pActivateData = pUserData;
}

int AppContext_IsFullscreen(void) { return appcontext.isFullscreen; }
void AppContext_SetFullscreen(int isFullscreen) { appcontext.isFullscreen = isFullscreen; }
int AppContext_IsEditor(void) { return appcontext.isEditor; }
void AppContext_SetEditor(int isEditor) { appcontext.isEditor = isEditor; }
int AppContext_IsIntro(void) { return appcontext.isIntro; }
void AppContext_SetIntro(int isIntro) { appcontext.isIntro = isIntro; }
int AppContext_IsDisplayEnabled(void) { return !appcontext.isNoDisplay; }
// Negated here and again in the getter, so any non-zero argument reads back as 1.
void AppContext_SetDisplayEnabled(int isEnabled) { appcontext.isNoDisplay = !isEnabled; }
int AppContext_IsServer(void) { return appcontext.isServer; }
void AppContext_SetServer(int isServer) { appcontext.isServer = isServer; }
int AppContext_IsDedicatedServer(void) { return appcontext.isDedicatedServer; }

// A dedicated server has no display; switching it off again leaves the display as it is.
void AppContext_SetDedicatedServer(int isDedicatedServer) {
    appcontext.isDedicatedServer = isDedicatedServer;
    // A display wanted on a dedicated server has to be enabled after this call. The plain server
    // switch is a separate field and is not changed here.
    if (isDedicatedServer) appcontext.isNoDisplay = 1;
}

int32 AppContext_GetZbias(void) { return appcontext.nZbias; }
void AppContext_SetZbias(int32 nZbias) { appcontext.nZbias = nZbias; }

/*
==============================================================================

COUNTRY AND MULTIPLAYER VALUES

==============================================================================
*/

const char* AppContext_GetCountry(void) { return appcontext.zCountry; }
// Changes the text alone; the Germany flag keeps its value whatever country is given.
void AppContext_SetCountry(const char* zCountry) { AppContext_CopyText(appcontext.zCountry, sizeof(appcontext.zCountry), zCountry); }

int AppContext_IsUSA(void) {
#if Q_CHECKING
    // Compared on each call and without regard to case, so a country set later counts at once.
    // Builds without checking answer 0 for every country.
    return String_CompareNoCase(appcontext.zCountry, "USA") == 0;
#else
    return 0;
#endif
}

// Returns the record's own field, never null: a later AppContext_SetIP changes the text behind a
// pointer already handed out. Country, player name and password work the same way.
const char* AppContext_GetIP(void) { return appcontext.zIP; }
void AppContext_SetIP(const char* zIP) { AppContext_CopyText(appcontext.zIP, sizeof(appcontext.zIP), zIP); }
const char* AppContext_GetPlayerName(void) { return appcontext.zPlayer; }
void AppContext_SetPlayerName(const char* zPlayer) { AppContext_CopyText(appcontext.zPlayer, sizeof(appcontext.zPlayer), zPlayer); }
const char* AppContext_GetPassword(void) { return appcontext.zPassword; }
void AppContext_SetPassword(const char* zPassword) { AppContext_CopyText(appcontext.zPassword, sizeof(appcontext.zPassword), zPassword); }
int32 AppContext_GetPort(void) { return appcontext.nPort; }
void AppContext_SetPort(int32 nPort) { appcontext.nPort = nPort; }
// Both values are needed: port 0 or below, or an empty IP, means no client. Setting the IP to null
// therefore ends the client state even while the port stays set.
int AppContext_IsClient(void) { return appcontext.nPort >= 1 && appcontext.zIP[0] != 0; }

#if !Q_CHECKING
// Exists only in builds without checking, as does its field, so callers need the same condition.
int32 AppContext_GetTrack(void) { return appcontext.nTrack; }
void AppContext_SetTrack(int32 nTrack) { appcontext.nTrack = nTrack; }
#endif
