// The network settings record, its file "networkconfig.cfg" and the commands and natives of each
// setting. The file is found by one resolution for reading and writing (the engine's "LOCAL:"
// device), written through a temporary file, and strings are written from their stored value,
// never from the shortened result text.
#include "game/options/netconfig.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/console.h"
#include "app/debugconsole.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/error.h"
#include "base/file.h"
#include "game/options/configinternal.h"
#include "game/options/language.h"
#include "platform/hostfs/hostfs.h"
#include "script/script.h"

// Keeps one global record of network settings and reaches most of its fields through a table whose
// rows give the command, natives, byte offset, kind and access rule. Generic handlers receive a
// row as their context, check the caller, read or write the field and leave a message in a shared
// result text. Console commands, and file lines when no hook parses them, are turned into script
// calls and so end in these same handlers. The natives must therefore be registered before
// settings are loaded, saved or typed at the console. Loading starts from the defaults and lays
// the file's lines over them; saving builds the whole text in memory first.
static NetConfig NetConfig_Defaults(void);
// The defaults from the start: the multiplayer code reads the record before any file was loaded.
NetConfig NetConfig_tSettings = NetConfig_Defaults();
// Holds the message of the latest handler call only. The next call may overwrite it, so
// NetConfig_ConsoleCommand prints it straight after its evaluation.
static char netconfig_zResult[NETCONFIG_RESULT_SIZE];

// The functions reached through NetConfig_GetSlots are optional hooks. Each use below tests the
// pointer first and has a defined result without it, so this code also works when nobody has
// filled them in.
SLOTS_DEFINE(NetConfig, NetConfigSlots, NETCONFIG_SLOTS)

const char* ServerConfig_GetResultText(void) { return netconfig_zResult; }

// At most 39 characters: a longer text is its first 36 and "...".
static void NetConfig_SetResultText(const char* zText) {
    // The cut leaves 36 characters and three dots, 39 in all, plus the terminator. A text of 40
    // characters loses its last four to the dots, while one of 39 is kept whole.
    if (strlen(zText) >= NETCONFIG_RESULT_SIZE)
        snprintf(netconfig_zResult, sizeof(netconfig_zResult), "%.36s...", zText);
    else
        snprintf(netconfig_zResult, sizeof(netconfig_zResult), "%s", zText);
    // The hook gets the full text, not the shortened copy.
    if (NetConfig_GetSlots()->pfSetResultText) NetConfig_GetSlots()->pfSetResultText(zText);
}

static NetConfig NetConfig_Defaults(void) {
    // Value initialization zeroes the whole record, so a field not named below starts as 0 or as
    // an empty string. Both server passwords, the player password, team damage, the warmup and the
    // round and time limits rely on this.
    NetConfig n{};
    snprintf(n.zServerName, sizeof(n.zServerName), "ZUL2 Server");
    // No list service is run for everyone: a server reports to one on its own machine until the
    // administrator names another (port 27900 unless given).
    snprintf(n.zMaster, sizeof(n.zMaster), "127.0.0.1:27900");
    snprintf(n.zLanAddress, sizeof(n.zLanAddress), "255.255.255.255");
    n.nServerPort = 26001;
    n.nClientPort = 26015;
    n.nMaxPlayers = 16;
    n.eSpectateMode = 1;
    n.nMoneyStart = 1000;
    n.nMoneyCap = 15000;
    n.nMoneyKill = 800;
    n.nMoneyTeamKill = -4000;
    n.nMoneyPlayerObjWin = 1000;
    n.nMoneyTeamObjWin = 2250;
    n.nMoneyTeamObjLost = 1250;
    n.nMoneyMissionWin = 1250;
    n.nMoneyMissionLost = 750;
    // Of the three limits that end a map, only the score is set here. Rounds and time stay 0,
    // which the saved file describes as disabled.
    n.nMapTeamScore = 3;
    n.nObjectiveTime = 15;
    n.nBombTime = 90;
    n.nSpawnCost = 1000;
    n.nSpawnTimer = 20;
    n.nSpawnSafeTimer = 10;
    n.nTimeOut = 90;
    n.nAutoKick = 300;
    // Index 0 gets 20 and index 1 gets 100 in both arrays. No row of the settings table covers
    // these arrays, so neither a command nor a line handled by this code's natives changes them.
    n.anPositionRelevance[0] = n.anWeaponRelevance[0] = 20;
    n.anPositionRelevance[1] = n.anWeaponRelevance[1] = 100;
    n.nSmooth = 100;
    n.isPublic = 1;
    n.isAllowSniperRifles = 1;
    n.nPlossMax = 150;
    n.nPingMax = 400;
    n.nGoutMax = 45;
    n.nIdleMax = 3000;
    n.nFillPercent = 60;
    n.nChoke = 12;
    snprintf(n.zPlayerName, sizeof(n.zPlayerName), "Holst");
    n.nBandwidth = 400;
    return n;
}

// Replaces the whole record, including the fields that have no command and are not written to the
// file.
void NetConfig_SetDefaults(void) { NetConfig_tSettings = NetConfig_Defaults(); }

/*
==============================================================================
AUTHORISATION
==============================================================================
*/
static int32 NetConfig_Caller(void) {
    // Without the hook the answer is -1, which the rules below take as the local machine, so a
    // program that has no multiplayer code may change its settings.
    return NetConfig_GetSlots()->pfGetCaller ? NetConfig_GetSlots()->pfGetCaller() : -1;
}

// Rule A: the local machine; on a client only the server; on the server itself and every client
// that has given the super-user password.
static bool NetConfig_IsAllowed(void) {
    int32 nCaller = NetConfig_Caller();
    if (nCaller == -1) return true;
    // On a client this return ends the decision: caller 0 is accepted and any other refused,
    // without the password state being asked for. Only a server gets as far as pfIsAuthenticated.
    if (NetConfig_GetSlots()->pfIsClient && NetConfig_GetSlots()->pfIsClient()) return nCaller == 0;
    if (nCaller == 0) return true;
    return NetConfig_GetSlots()->pfIsAuthenticated && NetConfig_GetSlots()->pfIsAuthenticated(nCaller);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
enum NetConfigKind { NETCONFIG_INT, NETCONFIG_FLAG, NETCONFIG_STRING };
// Rule L is the narrower one: it accepts caller -1 alone, while rule A also lets in the server and
// authenticated clients. NetConfig_Admit applies both.
enum NetConfigRule { NETCONFIG_RULE_A, NETCONFIG_RULE_L, NETCONFIG_RULE_NONE };
// Marks the rows whose handling differs from the generic path. The handlers test for these values,
// so a setting with a new side effect needs a value here and a test in the handler concerned.
enum NetConfigSpecial {
    NETCONFIG_PLAIN,
    NETCONFIG_MAXPLAYERS,
    NETCONFIG_BANDWIDTH,
    NETCONFIG_WARMUP,
    NETCONFIG_RCONPASS,
    NETCONFIG_SECRET,  // its getter needs rule A too
};

// One row describes a setting completely for the handlers, which get a pointer to it as their
// context. The same row serves the script command, the natives, the console command and the line
// in the file.
struct NetConfigSetting {
    const char* zCommand;  // null: natives only
    const char* zSetNative;
    const char* zGetNative;  // null: none
    // Byte offset into NetConfig. The field there must be an int32 for the integer and flag kinds,
    // and a buffer of NETCONFIG_TEXT_SIZE bytes for strings, because NetConfig_NativeString passes
    // that size for each of them.
    size_t nOffset;
    NetConfigKind eKind;
    NetConfigRule eRule;
    NetConfigSpecial eSpecial;
};

#define NC(field) offsetof(NetConfig, field)
// Rows are found by command name, so their order has no meaning for the file. The table must live
// as long as the registrations do, since pointers to its rows are handed out as contexts.
static const NetConfigSetting netconfig_atSettings[] = {
    {"svname", "ServerConfig_SetName", "ServerConfig_GetName", NC(zServerName), NETCONFIG_STRING, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"svpassword", "ServerConfig_SetPassword", "ServerConfig_GetPassword", NC(zPassword), NETCONFIG_STRING, NETCONFIG_RULE_A, NETCONFIG_SECRET},
    {"rconpass", "ServerConfig_SetRConPass", nullptr, NC(zRConPassword), NETCONFIG_STRING, NETCONFIG_RULE_A, NETCONFIG_RCONPASS},
    {"svport", "ServerConfig_SetPort", "ServerConfig_GetPort", NC(nServerPort), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"svinterface", "ServerConfig_SetInterface", "ServerConfig_GetInterface", NC(nServerInterface), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"clport", "ServerConfig_SetClientPort", "ServerConfig_GetClientPort", NC(nClientPort), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"maxplayers", "ServerConfig_SetMaxPlayers", "ServerConfig_GetMaxPlayers", NC(nMaxPlayers), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_MAXPLAYERS},
    {"specmode", "ServerConfig_SetSpectateMode", "ServerConfig_GetSpectateMode", NC(eSpectateMode), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"teamdamage", "ServerConfig_SetTeamDamage", "ServerConfig_GetTeamDamage", NC(isTeamDamage), NETCONFIG_FLAG, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"forcefirstspec", "ServerConfig_SetForceFirstSpec", "ServerConfig_GetForceFirstSpec", NC(isForceFirstSpec), NETCONFIG_FLAG, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"autobalance", "ServerConfig_SetAutoBalance", "ServerConfig_GetAutoBalance", NC(isAutoBalance), NETCONFIG_FLAG, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"warmup", "ServerConfig_SetWarmup", "ServerConfig_GetWarmup", NC(nWarmup), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_WARMUP},
    {"public", "ServerConfig_SetPublic", "ServerConfig_GetPublic", NC(isPublic), NETCONFIG_FLAG, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"master", "ServerConfig_SetMaster", "ServerConfig_GetMaster", NC(zMaster), NETCONFIG_STRING, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"lanaddress", "ClientConfig_SetLanAddress", "ClientConfig_GetLanAddress", NC(zLanAddress), NETCONFIG_STRING, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneystart", "ServerConfig_SetMoneyStart", "ServerConfig_GetMoneyStart", NC(nMoneyStart), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneycap", "ServerConfig_SetMoneyCap", "ServerConfig_GetMoneyCap", NC(nMoneyCap), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneykill", "ServerConfig_SetMoneyKill", "ServerConfig_GetMoneyKill", NC(nMoneyKill), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneyteamkill", "ServerConfig_SetMoneyTeamKill", "ServerConfig_GetMoneyTeamKill", NC(nMoneyTeamKill), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneyplayerobjwin", "ServerConfig_SetMoneyObjectivePlayerWin", "ServerConfig_GetMoneyObjectivePlayerWin", NC(nMoneyPlayerObjWin), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneyteamobjwin", "ServerConfig_SetMoneyObjectiveTeamWin", "ServerConfig_GetMoneyObjectiveTeamWin", NC(nMoneyTeamObjWin), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneyteamobjlost", "ServerConfig_SetMoneyObjectiveTeamLost", "ServerConfig_GetMoneyObjectiveTeamLost", NC(nMoneyTeamObjLost), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneymissionwin", "ServerConfig_SetMoneyMissionWin", "ServerConfig_GetMoneyMissionWin", NC(nMoneyMissionWin), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"moneymissionlost", "ServerConfig_SetMoneyMissionLost", "ServerConfig_GetMoneyMissionLost", NC(nMoneyMissionLost), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"maprounds", "ServerConfig_SetMapMaxRounds", "ServerConfig_GetMapMaxRounds", NC(nMapRounds), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"maptime", "ServerConfig_SetMapMaxTime", "ServerConfig_GetMapMaxTime", NC(nMapTime), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"mapteamscore", "ServerCongig_SetMapMaxTeamScore", "ServerConfig_GetMapMaxTeamScore", NC(nMapTeamScore), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"objtime", "ServerConfig_SetObjectiveMaxTime", "ServerConfig_GetObjectiveMaxTime", NC(nObjectiveTime), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"bombtime", "ServerConfig_SetBombTime", "ServerConfig_GetBombTime", NC(nBombTime), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"bombrepostime", "ServerConfig_SetBombReposTime", "ServerConfig_GetBombReposTime", NC(nBombReposTime), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"spawncost", "ServerConfig_SetSpawnMaxCost", "ServerConfig_GetSpawnMaxCost", NC(nSpawnCost), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"spawntimer", "ServerConfig_SetSpawnTimeToFree", "ServerConfig_GetSpawnTimeToFree", NC(nSpawnTimer), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"spawnsafetimer", "ServerConfig_SetSpawnSafeTime", "ServerConfig_GetSpawnSafeTime", NC(nSpawnSafeTimer), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"allowsniperrifles", "ServerConfig_SetAllowSniperRifles", "ServerConfig_GetAllowSniperRifles", NC(isAllowSniperRifles), NETCONFIG_FLAG, NETCONFIG_RULE_L, NETCONFIG_PLAIN},
    {"playername", "ClientConfig_SetPlayerName", "ClientConfig_GetPlayerName", NC(zPlayerName), NETCONFIG_STRING, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {nullptr, "ClientConfig_SetPlayerPassword", "ClientConfig_GetPlayerPassword", NC(zPlayerPassword), NETCONFIG_STRING, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"smooth", "ServerConfig_SetSmoothPercent", "ServerConfig_GetSmoothPercent", NC(nSmooth), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"fillpercent", "ServerConfig_SetFillPercent", "ServerConfig_GetFillPercent", NC(nFillPercent), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"choke", "ServerConfig_SetChoke", "ServerConfig_GetChoke", NC(nChoke), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"bandwidth", "ClientConfig_SetBandwidth", "ClientConfig_GetBandwidth", NC(nBandwidth), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_BANDWIDTH},
    {"timeout", "ServerConfig_SetTimeOut", "ServerConfig_GetTimeOut", NC(nTimeOut), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"ploss", "ServerConfig_SetPacketLoss", "ServerConfig_GetPacketLoss", NC(nPacketLoss), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"autokick", "ServerConfig_SetAutoKick", "ServerConfig_GetAutoKick", NC(nAutoKick), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"pingmax", "ServerConfig_SetPingMax", "ServerConfig_GetPingMax", NC(nPingMax), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"plossmax", "ServerConfig_SetPlossMax", "ServerConfig_GetPlossMax", NC(nPlossMax), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"idlemax", "ServerConfig_SetIdleMax", "ServerConfig_GetIdleMax", NC(nIdleMax), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
    {"goutmax", "ServerConfig_SetGoutMax", "ServerConfig_GetGoutMax", NC(nGoutMax), NETCONFIG_INT, NETCONFIG_RULE_A, NETCONFIG_PLAIN},
};
#undef NC

// Serves flags as well as integers, since both are stored as int32. The caller must have checked
// the kind: on a string row this would reinterpret the characters of the text.
static int32* NetConfig_Int(const NetConfigSetting* pt) { return (int32*)((char*)&NetConfig_tSettings + pt->nOffset); }
static char* NetConfig_Text(const NetConfigSetting* pt) { return (char*)&NetConfig_tSettings + pt->nOffset; }

// A refused caller changes nothing: "Not authorized" (rule A) or "Local only" (rule L).
static bool NetConfig_Admit(const NetConfigSetting* pt) {
    // Rule L compares with -1 itself and does not use NetConfig_IsAllowed, so the server's caller
    // number 0 is refused here although rule A would accept it.
    if (pt->eRule == NETCONFIG_RULE_L && NetConfig_Caller() != -1) {
        NetConfig_SetResultText("Local only");
        return false;
    }
    if (pt->eRule == NETCONFIG_RULE_A && !NetConfig_IsAllowed()) {
        NetConfig_SetResultText("Not authorized");
        return false;
    }
    return true;
}

// The limits a stored value keeps; the bandwidth also goes to the network manager at once.
static void NetConfig_StoreInt(const NetConfigSetting* pt, int32 nValue) {
    // Only the upper end is limited: 40 becomes 32, and 16 stays as it is.
    if (pt->eSpecial == NETCONFIG_MAXPLAYERS && nValue > 32) nValue = 32;
    if (pt->eSpecial == NETCONFIG_BANDWIDTH) {
        // The value is limited before it is passed on, so the hook and the record get the same
        // number: -5 becomes 0, 1500 becomes 1000 and 400 is unchanged.
        nValue = nValue < 0 ? 0 : nValue > 1000 ? 1000 : nValue;
        if (NetConfig_GetSlots()->pfSetLocalBandwidth) NetConfig_GetSlots()->pfSetLocalBandwidth(nValue);
    }
    *NetConfig_Int(pt) = nValue;
}

// Builds the answer shared by both integer handlers: the number goes back to the script and a
// readable form into the result text, for example "Value = 26001".
static ScriptValue* NetConfig_ReturnInt(ScriptValue* ptResult, int32 nValue) {
    char zText[NETCONFIG_RESULT_SIZE];
    snprintf(zText, sizeof(zText), "Value = %d", nValue);
    NetConfig_SetResultText(zText);
    return ScriptValue_SetInt(ptResult, nValue);
}

// The console command of an integer setting (and its Set native, which reads a text).
static ScriptValue* NetConfig_NativeIntCommand(ScriptValue* ptResult, void* pxSetting, ScriptArgList* ptArgs) {
    const NetConfigSetting* pt = (const NetConfigSetting*)pxSetting;
    // A refusal returns 0, which may also be a valid setting. Only the result text tells the two
    // apart.
    if (!NetConfig_Admit(pt)) return ScriptValue_SetInt(ptResult, 0);
    // Without an argument the call is a plain query. NetConfig_WriteKey relies on this to read a
    // value without changing it.
    if (Script_GetNumberOfArguments(ptArgs) == 1) NetConfig_StoreInt(pt, Script_GetIntArg(ptArgs, 0));
    // Runs on a query too, so writing the "warmup" key of the file also calls the hook.
    if (pt->eSpecial == NETCONFIG_WARMUP && NetConfig_GetSlots()->pfUpdateRoundTimer) NetConfig_GetSlots()->pfUpdateRoundTimer();
    // The field is read back after storing, so the answer shows the limited value: setting
    // maxplayers to 40 reports 32.
    return NetConfig_ReturnInt(ptResult, *NetConfig_Int(pt));
}

static ScriptValue* NetConfig_NativeIntSet(ScriptValue* ptResult, void* pxSetting, ScriptArgList* ptArgs) {
    const NetConfigSetting* pt = (const NetConfigSetting*)pxSetting;
    if (!NetConfig_Admit(pt)) return ScriptValue_SetInt(ptResult, 0);
    if (Script_GetNumberOfArguments(ptArgs) == 1) {
        char zText[NETCONFIG_TEXT_SIZE];
        zText[0] = 0;
        // The buffer is emptied beforehand, so that strtol finds a terminated string even if the
        // call should leave it untouched.
        Script_GetStringArg(ptArgs, 0, zText, sizeof(zText));
        char* pcEnd = nullptr;
        long nValue = strtol(zText, &pcEnd, 10);
        // Text without a leading number changes nothing, because strtol then leaves pcEnd at the
        // start. "12abc" stores 12, and "abc" keeps the old value.
        if (pcEnd != zText) NetConfig_StoreInt(pt, (int32)nValue);
    }
    return NetConfig_ReturnInt(ptResult, *NetConfig_Int(pt));
}

static ScriptValue* NetConfig_NativeFlag(ScriptValue* ptResult, void* pxSetting, ScriptArgList* ptArgs) {
    const NetConfigSetting* pt = (const NetConfigSetting*)pxSetting;
    if (!NetConfig_Admit(pt)) return ScriptValue_SetInt(ptResult, 0);
    // Only the low byte counts: 256 is stored as 0 and reads as false. The result is not reduced
    // to 0 or 1, so 2 stays 2 and reads as true; test flags for nonzero and do not compare them
    // with 1.
    if (Script_GetNumberOfArguments(ptArgs) == 1) *NetConfig_Int(pt) = (int8)(Script_GetIntArg(ptArgs, 0) & 0xFF);
    NetConfig_SetResultText(*NetConfig_Int(pt) ? "Value is true" : "Value is false");
    return ScriptValue_SetInt(ptResult, *NetConfig_Int(pt));
}

static ScriptValue* NetConfig_NativeString(ScriptValue* ptResult, void* pxSetting, ScriptArgList* ptArgs) {
    const NetConfigSetting* pt = (const NetConfigSetting*)pxSetting;
    // The refused value depends on the row: rconpass returns 0 and the other strings return 1. For
    // those the return value does not show a refusal, but the result text does.
    if (!NetConfig_Admit(pt)) return ScriptValue_SetInt(ptResult, pt->eSpecial == NETCONFIG_RCONPASS ? 0 : 1);
    bool isSet = Script_GetNumberOfArguments(ptArgs) == 1;
    // Writes straight into the record, so the new text is in force at once and is what the next
    // save writes out.
    if (isSet) Script_GetStringArg(ptArgs, 0, NetConfig_Text(pt), NETCONFIG_TEXT_SIZE);
    // The super-user password is shown only when asked for without an argument.
    if (pt->eSpecial != NETCONFIG_RCONPASS || !isSet) NetConfig_SetResultText(NetConfig_Text(pt));
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* NetConfig_NativeGet(ScriptValue* ptResult, void* pxSetting, ScriptArgList*) {
    const NetConfigSetting* pt = (const NetConfigSetting*)pxSetting;
    // The refused caller gets an empty string and not an error, so a script tells this from an
    // unset password by the result text.
    if (pt->eSpecial == NETCONFIG_SECRET && !NetConfig_IsAllowed()) {
        NetConfig_SetResultText("Not authorized");
        return ScriptValue_SetString(ptResult, "");
    }
    if (pt->eKind == NETCONFIG_STRING) {
        NetConfig_SetResultText(NetConfig_Text(pt));
        return ScriptValue_SetString(ptResult, NetConfig_Text(pt));
    }
    // Static, so the pointer given to ScriptValue_SetString outlives this call; the next numeric
    // getter overwrites it. Sixteen bytes are enough for the longest int32, "-2147483648", which
    // has 11 characters.
    static char zNumber[16];
    snprintf(zNumber, sizeof(zNumber), "%d", *NetConfig_Int(pt));
    NetConfig_SetResultText(zNumber);
    return ScriptValue_SetString(ptResult, zNumber);
}

/*
==============================================================================
LIST NATIVES
==============================================================================
*/
static void NetConfig_FillList(const char* const* azKeys, int32 nCount) {
    // The hook is tested in the loop condition, so without a list box no text is looked up and no
    // placeholder is created. The number added with each text is its position in azKeys.
    for (int32 i = 0; i < nCount && NetConfig_GetSlots()->pfListBoxAddItem; i++)
        NetConfig_GetSlots()->pfListBoxAddItem(Language_GetText(azKeys[i]), i);
}

static ScriptValue* NetConfig_NativeFillSpectate(ScriptValue* ptResult, void*, ScriptArgList*) {
    // The position in this array is the stored mode, and the two FromList natives below pass it
    // through unchanged. The default mode 1 is thus shown as "Team only"; a changed order would
    // give saved values another meaning.
    static const char* const azKeys[] = {"None", "Team only", "All"};
    NetConfig_FillList(azKeys, 3);
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* NetConfig_NativeSetSpectateFromList(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    NetConfig_tSettings.eSpectateMode = Script_GetIntArg(ptArgs, 0);
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* NetConfig_NativeGetSpectateFromList(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, NetConfig_tSettings.eSpectateMode);
}

// Runs parallel to netconfig_anChokes and to the keys in NetConfig_NativeFillBandwidth: one index
// selects from all three, so an entry must be added or moved in each. Index 2 is "ADSL" with
// bandwidth 500 and choke 16.
static const int32 netconfig_anBandwidths[4] = {100, 200, 500, 700};
static const int32 netconfig_anChokes[4] = {7, 8, 16, 125};

static ScriptValue* NetConfig_NativeFillBandwidth(ScriptValue* ptResult, void*, ScriptArgList*) {
    static const char* const azKeys[] = {"56K_MODEM", "ISDN", "ADSL", "MORE_THAN_1Mb"};
    NetConfig_FillList(azKeys, 4);
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* NetConfig_NativeSetBandwidthFromList(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    int32 nIndex = Script_GetIntArg(ptArgs, 0);
    // An index outside the table changes neither field, so bandwidth and choke are replaced as a
    // pair or not at all.
    if (nIndex >= 0 && nIndex < 4) {
        NetConfig_tSettings.nBandwidth = netconfig_anBandwidths[nIndex];
        NetConfig_tSettings.nChoke = netconfig_anChokes[nIndex];
    }
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* NetConfig_NativeGetBandwidthFromList(ScriptValue* ptResult, void*, ScriptArgList*) {
    // Only the bandwidth is compared, not the choke. A value outside the table selects entry 0:
    // the default of 400 matches none of the four and is shown as "56K_MODEM".
    for (int32 i = 0; i < 4; i++)
        if (NetConfig_tSettings.nBandwidth == netconfig_anBandwidths[i]) return ScriptValue_SetInt(ptResult, i);
    return ScriptValue_SetInt(ptResult, 0);
}

// Writes the settings file now: the menus' map rotation page keeps what the player chose
// without waiting for a game to end.
static ScriptValue* NetConfig_NativeSave(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, NetConfig_Save(NETCONFIG_FILE));
}

// These natives act on fixed fields, so unlike the rows above they need no setting as context and
// are registered with a null one.
static const struct NetConfigListNative {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
} netconfig_atListNatives[] = {
    {"ServerConfig_FillSpectateModeListBox", NetConfig_NativeFillSpectate, 0},
    {"ServerConfig_SetSpectateModeFromList", NetConfig_NativeSetSpectateFromList, 1},
    {"ServerConfig_GetSpecateModeFromList", NetConfig_NativeGetSpectateFromList, 0},
    {"ClientConfig_FillBandwidthListBox", NetConfig_NativeFillBandwidth, 0},
    {"ClientConfig_SetBandwidthFromList", NetConfig_NativeSetBandwidthFromList, 1},
    {"ClientConfig_GetBandwidthFromList", NetConfig_NativeGetBandwidthFromList, 0},
    {"ServerConfig_Save", NetConfig_NativeSave, 0},
};

// Matches the whole name, case included. Rows with only natives are passed over, which also keeps
// the null name away from strcmp.
int NetConfig_IsCommand(const char* zName) {
    for (const NetConfigSetting& t : netconfig_atSettings)
        if (t.zCommand && strcmp(t.zCommand, zName) == 0) return 1;
    return 0;
}

void ServerConfig_RegisterNatives(void) {
    for (const NetConfigSetting& t : netconfig_atSettings) {
        // The loop variable is a reference, so this is the address of the static row itself. With
        // a copy, each registered context would point to a variable that is gone after its pass.
        // The handlers cast it back to const.
        void* px = (void*)&t;
        ScriptFunction pfCommand = t.eKind == NETCONFIG_STRING ? NetConfig_NativeString
                                   : t.eKind == NETCONFIG_FLAG ? NetConfig_NativeFlag
                                                               : NetConfig_NativeIntCommand;
        // Only integers have two handlers: the command takes a number and the Set native parses a
        // text. Flags and strings use one handler under both names.
        ScriptFunction pfSet = t.eKind == NETCONFIG_INT ? NetConfig_NativeIntSet : pfCommand;
        Script_RegisterIntFunction(t.zSetNative, pfSet, px, 1);
        if (t.zCommand) Script_RegisterIntFunction(t.zCommand, pfCommand, px, 1);
        if (t.zGetNative) Script_RegisterStringFunction(t.zGetNative, NetConfig_NativeGet, px, 0);
    }
    for (const NetConfigListNative& t : netconfig_atListNatives)
        Script_RegisterIntFunction(t.zName, t.pfHandler, nullptr, t.nArguments);
}

void ServerConfig_UnregisterNatives(void) {
    // Goes through the same table with the same null tests as the registration, so each name
    // registered there is removed here.
    for (const NetConfigSetting& t : netconfig_atSettings) {
        Script_UnregisterSymbol(t.zSetNative);
        if (t.zCommand) Script_UnregisterSymbol(t.zCommand);
        if (t.zGetNative) Script_UnregisterSymbol(t.zGetNative);
    }
    for (const NetConfigListNative& t : netconfig_atListNatives) Script_UnregisterSymbol(t.zName);
}

/*
==============================================================================
CONSOLE COMMANDS
==============================================================================
*/
// A setting's command typed at a console: without a value it shows the setting, with one it sets
// it, and the result text is printed. The value goes to the command as a number or as a quoted
// text, never as script source: a console line cannot make the call run anything else.
static void NetConfig_ConsoleCommand(int32 nArgs, char** azArgs, void* pxSetting) {
    const NetConfigSetting* pt = (const NetConfigSetting*)pxSetting;
    // Builds a script call from the typed line, so that the access rule and the limits of the
    // native apply. "svport 26001" becomes svport(26001), and "svport" alone becomes svport(),
    // which shows the value.
    std::string zCall = std::string(pt->zCommand) + "(";
    if (nArgs > 1 && pt->eKind == NETCONFIG_STRING) {
        std::string zValue = azArgs[1];
        // The console has split the line into words, so they are joined again with single spaces:
        // typing svname My Server sets "My Server" without quotes being needed.
        for (int32 i = 2; i < nArgs; i++) zValue += std::string(" ") + azArgs[i];
        char zQuoted[NETCONFIG_TEXT_SIZE * 2 + 8];
        // The value is cut to what the field can hold before it is quoted. The buffer has twice
        // that size and a little more, to leave room for escapes and the quotes.
        TaskParams_WriteString(zQuoted, (int32)sizeof(zQuoted), zValue.substr(0, NETCONFIG_TEXT_SIZE - 1).c_str(), 1);
        zCall += zQuoted;
    } else if (nArgs > 1) {
        char* pcEnd = nullptr;
        // strtol sets errno when a number overflows but does not clear it on success, so a value
        // left by earlier code would make a valid number look wrong.
        errno = 0;
        long nValue = strtol(azArgs[1], &pcEnd, 10);
        // Stricter than the Set native: "12x", a second word, an empty text or an overflow prints
        // the usage and changes nothing. The comparison with the int32 limits matters where long
        // has 64 bits.
        if (nArgs > 2 || pcEnd == azArgs[1] || *pcEnd || errno || nValue < INT32_MIN || nValue > INT32_MAX) {
            DebugConsole_Printf("Usage: %s [number]\n", pt->zCommand);
            return;
        }
        // The parsed number is written out anew, so only digits and perhaps a minus sign reach the
        // script text.
        zCall += std::to_string(nValue);
    }
    zCall += ")";
    // Script warnings are silenced for this one evaluation. The level is a stack, so each push
    // needs its pop, and no return may be placed between them.
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Script_EvaluateInt(zCall.c_str());
    Script_PopWarningLevel();
    DebugConsole_Printf("%s\n", ServerConfig_GetResultText());
}

void ServerConfig_AddConsoleCommands(void) {
    // Rows without a command name are left out, as nothing could be typed for them. The row's
    // address is the context from which NetConfig_ConsoleCommand takes the name and kind.
    for (const NetConfigSetting& t : netconfig_atSettings)
        if (t.zCommand)
            Console_AddCommand(t.zCommand, t.eKind == NETCONFIG_STRING ? "[text]" : "[number]",
                               "Shows the network setting, or sets it to the value given.", NetConfig_ConsoleCommand,
                               (void*)&t);
}

void ServerConfig_RemoveConsoleCommands(void) {
    for (const NetConfigSetting& t : netconfig_atSettings)
        if (t.zCommand) Console_RemoveCommand(t.zCommand);
}

/*
==============================================================================
THE FILE
==============================================================================
*/
// Without the multiplayer console: "lo" (or "sv") and then either an expression or a command
// followed by its value, as the console takes them.
void NetConfig_ParseSettingLine(const char* zLine) {
    const char* pc = zLine;
    while (*pc == ' ' || *pc == '\t') pc++;
    // The blank after the two letters is required, because commands such as "svport" begin with
    // "sv" themselves and must stay whole. The third character is read only after the first two
    // matched, so a shorter line is not overrun.
    if ((strncmp(pc, "lo", 2) == 0 || strncmp(pc, "sv", 2) == 0) && (pc[2] == ' ' || pc[2] == '\t')) pc += 3;
    while (*pc == ' ' || *pc == '\t') pc++;
    // Blanks and semicolons are taken off the end, so a saved line such as lo svname("ZUL2
    // Server"); is left as a bare call.
    std::string zText = pc;
    while (!zText.empty() && (isspace((unsigned char)zText.back()) || zText.back() == ';')) zText.pop_back();
    if (zText.empty()) return;
    size_t nWord = 0;
    while (nWord < zText.size() && (isalnum((unsigned char)zText[nWord]) || zText[nWord] == '_')) nWord++;
    // The first character after the leading word decides. An opening bracket means the text is
    // already a call and stays as it is; anything else makes the rest the argument, so "svport
    // 26001" has a word of six characters and becomes "svport(26001)".
    if (nWord < zText.size() && zText[nWord] != '(') {
        std::string zValue = zText.substr(nWord);
        size_t nStart = zValue.find_first_not_of(" \t");
        zText = zText.substr(0, nWord) + "(" + (nStart == std::string::npos ? "" : zValue.substr(nStart)) + ")";
    } else if (nWord == zText.size()) {
        // A single word is turned into a call without arguments, which for a setting's command is
        // a query and changes nothing.
        zText += "()";
    }
    Script_EvaluateInt(zText.c_str());
}

static void NetConfig_ParseLine(const char* zLine) {
    // A hook that is set takes over the line completely, prefix included; the plain parser is used
    // only without one.
    if (NetConfig_GetSlots()->pfParseConfigLine) NetConfig_GetSlots()->pfParseConfigLine(zLine);
    else NetConfig_ParseSettingLine(zLine);
}

void NetConfig_Load(const char* zFile) {
    // The defaults come first, so a key that the file lacks gets its default and not the value
    // from before the load. This also holds when the file is absent or cannot be opened.
    NetConfig_SetDefaults();
    char zHost[FILE_MAXPATH * 2];
    bool isExists = false;
    // A file that does not exist is no error: the function returns quietly with the defaults in
    // force.
    if (!Config_GetHostPath(zHost, sizeof(zHost), zFile, &isExists) || !isExists) return;
    FILE* ptFile = HostFs_Open(zHost, HOSTFS_READ);
    if (!ptFile) return;
    char zLine[1024];
    while (fgets(zLine, sizeof(zLine), ptFile)) {
        // Saved lines end in a carriage return and a line feed. Both are stripped, so an empty
        // line has length 0 and is skipped below.
        size_t nLength = strlen(zLine);
        // A longer line is read in pieces of 1023 characters, as the first one was.
        while (nLength > 0 && (zLine[nLength - 1] == '\n' || zLine[nLength - 1] == '\r')) zLine[--nLength] = 0;
        // Comments are recognised by the first character alone; a slash after leading blanks does
        // not count, and the line goes on to the parser.
        if (nLength == 0 || zLine[0] == '/') continue;
        NetConfig_ParseLine(zLine);
    }
    fclose(ptFile);
}

// Has the callback form that pfWriteMapList takes. The untyped pointer must be the std::string of
// NetConfig_Format, to which each line is added exactly as given, line ending included.
static void NetConfig_AppendLine(void* pxText, const char* zLine) { static_cast<std::string*>(pxText)->append(zLine); }

static void NetConfig_WriteComment(std::string* pz, const char* zText) { *pz += "//" + std::string(zText) + "\r\n"; }

// Returns a pointer into the static table, so it stays valid and is not to be freed; null means
// that no row has this command.
static const NetConfigSetting* NetConfig_FindSetting(const char* zCommand) {
    for (const NetConfigSetting& t : netconfig_atSettings)
        if (t.zCommand && strcmp(t.zCommand, zCommand) == 0) return &t;
    return nullptr;
}

// Integer keys take their value from their own command (its side effects included); strings are
// written from the stored value, quoted by the script language's string rules.
static void NetConfig_WriteKey(std::string* pz, const char* zCommand) {
    const NetConfigSetting* pt = NetConfig_FindSetting(zCommand);
    // A name without a row writes nothing and gives no message, so a misspelt key in
    // NetConfig_Format shows only as a line lacking from the file.
    if (!pt) return;
    // Sized for a fully quoted text plus 64 bytes for the prefix, the command name, the brackets
    // and the line ending.
    char zLine[NETCONFIG_TEXT_SIZE * 2 + 64];
    if (pt->eKind == NETCONFIG_STRING) {
        char zQuoted[NETCONFIG_TEXT_SIZE * 2 + 8];
        TaskParams_WriteString(zQuoted, (int32)sizeof(zQuoted), NetConfig_Text(pt), 1);
        // Strings are saved as a call, not as a word and a value: the opening bracket makes
        // NetConfig_ParseSettingLine leave the quoted text alone when it is read back.
        snprintf(zLine, sizeof(zLine), "lo %s(%s);\r\n", zCommand, zQuoted);
    } else {
        char zCall[64];
        snprintf(zCall, sizeof(zCall), "%s()", zCommand);
        Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
        // The call has no argument, so it reads the setting. This needs the natives to be
        // registered at the time of saving.
        int32 nValue = Script_EvaluateInt(zCall);
        Script_PopWarningLevel();
        // Flags are written as numbers as well, so public is saved as "lo public 1" and read back
        // through the same command.
        snprintf(zLine, sizeof(zLine), "lo %s %d\r\n", zCommand, nValue);
    }
    *pz += zLine;
}

static void NetConfig_WriteKeys(std::string* pz, std::initializer_list<const char*> azCommands) {
    for (const char* z : azCommands) {
        // A leading slash marks an entry as a comment, and the rest follows the two slashes that
        // are written: "/ The server name" becomes "// The server name", and "/" alone gives an
        // empty comment line. Other entries are command names.
        if (z[0] == '/')
            NetConfig_WriteComment(pz, z + 1);
        else
            NetConfig_WriteKey(pz, z);
    }
}

// The lists fix the order of the file and decide what is saved. A new setting needs its table row
// and its command named here, or a load after the save puts it back to its default. The player
// password has no command and so is not written.
static std::string NetConfig_Format(void) {
    std::string z;
    NetConfig_WriteKeys(&z, {"/  ZUL2 NETWORK CONFIG FILE", "/", "/", "/ Some settings are commented in this file.",
                             "/ Please see supplied text files in the main game directory for a more complete description",
                             "/", "/ If you have messed up this config file, delete it, and ",
                             "/ a new config file with default settings will be created.", "/",
                             "/ Any line in this file starting with a '/' is a comment and won't affect the configuration.",
                             "/ The server name (if you run any)", "svname", "/",
                             "/ Password needed to connect to your server (if any). Set to \"\" to disable", "svpassword",
                             "/", "/ Password needed to get super user rights. CHANGE THE DEFAULT!", "rconpass", "/",
                             "/ Your server will try to use this local port.",
                             "/ Configure any firewalls et.c. accordingly.", "svport", "/",
                             "/ Only effective on servers with several IP addresses. See mp-commands.txt for help.",
                             "svinterface", "/",
                             "/ Your client will use this local port. Configure any firewalls et.c. accordingly.",
                             "clport", "/", "maxplayers", "specmode", "teamdamage", "autobalance", "warmup", "public", "/",
                             "/ The list service public servers report to and the server browser asks,",
                             "/ and the address the browser's LAN search broadcasts to.", "master", "lanaddress", "/",
                             "/ Below are the maps currently in your active map cycle.",
                             "/ Enable a map with the command 'lo activatemap <mapID>'",
                             "/ where <mapID> is the identifaction number for the map.", "/ Some maps and their IDs:", "/",
                             "/ 01 - Ironridge", "/ 02 - Pinecrest", "/ 03 - Dunefield", "/ 04 - Sawmill",
                             "/ 05 - Jade Temple", "/"});
    // The map lines are added between the two lists, below the comments that explain them. Without
    // the hook those comments stand alone.
    if (NetConfig_GetSlots()->pfWriteMapList) NetConfig_GetSlots()->pfWriteMapList("activatemap", NetConfig_AppendLine, &z);
    NetConfig_WriteKeys(&z, {"/", "moneystart", "moneycap", "moneykill", "moneyteamkill", "moneyplayerobjwin",
                             "moneyteamobjwin", "moneyteamobjlost", "moneymissionwin", "moneymissionlost", "/",
                             "/ Number of map rounds to be played before map change.",
                             "/ Set to 0 to disable the round limit.", "maprounds", "/",
                             "/ Time to play map before map change.", "/ Set to 0 to disable the timer.", "maptime", "/",
                             "/ Change map when a team has this many points.", "/ Set to 0 to disable the score limit.",
                             "mapteamscore", "/", "objtime", "bombtime", "spawncost", "spawntimer", "spawnsafetimer",
                             "allowsniperrifles", "smooth", "/", "/ The following three settings control the bandwidth",
                             "/ usage of a server. It is very important to tune these",
                             "/ values! See the supplied readme files.", "/", "bandwidth", "choke", "fillpercent", "/",
                             "timeout", "autokick", "ploss", "playername", "bombrepostime", "forcefirstspec", "pingmax",
                             "plossmax", "idlemax", "goutmax"});
    return z;
}

int NetConfig_Save(const char* zFile) {
    std::string zText = NetConfig_Format();
    // Through a temporary file of this save alone: two programs may save the file at once.
    int isWritten = TaskFiles_WriteWhole(zFile, zText.data(), (int32)zText.size());
    // A failure is reported as a warning and returned as 0, which ServerConfig_Save hands on to
    // the menu script. The settings in memory are not affected.
    if (!isWritten) Error_Warning("Could not create config file %s.", zFile);
    return isWritten;
}
