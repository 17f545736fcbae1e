// The lobby's natives (see netlobbynatives.h): team, skin and face of the local player, and the
// pictures the menus show for them.
#include "net/netlobbynatives.h"

#include <cstdio>
#include <cstring>

#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "menus/listbox.h"
#include "menus/menumanager.h"
#include "net/gamemsg.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "net/netloadout.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmodes.h"
#include "net/teammanager.h"
#include "script/script.h"

// Keeps the local player's lobby selection and lets the menu scripts read and change it through
// registered natives. A choice is written both to the shared lobby record and to the local
// NetworkClient; picking a face marks the selection as changed, and the periodic
// NetManager_SendSettings later turns that mark into a SETT message. The picture natives step
// through skins and faces with counters of their own, which a new team choice rewinds.
// Lobby_EnterMode filters requests for a session mode and may redirect them to the outfit choice
// or the warm-up. Lobby_RegisterNatives has to run before scripts can use the names.
SLOTS_DEFINE(LobbyGame, LobbyGameSlots, LOBBYGAME_SLOTS)

static const char* const lobby_azTeams[2] = {"ZUL", "Deviradiza"};
// The row is the team and the column the skin, the same order as the face picture indices: "les"
// is team 1, skin 1, and so gets index 1 * 3 + 1 = 4.
static const char* const lobby_azSkins[2][NETCLIENT_SKINS] = {{"holst", "zulagent", "csf"}, {"resg", "les", "chn"}};

static struct {
    int32 nSkin = 0, nFace = 1;   // the selection
    // This counter is advanced after use and so names the skin to come, while nFacePic is advanced
    // before use and starts one below the first face.
    int32 nBodyPic = 0;           // the skin index the next body pictures show
    int32 nFacePic = 0;           // the face number the face pictures showed last
    int32 isModelSelect = 0;
    // Scripts are given the address of this field, so its name and type are tied to the
    // registration in Lobby_RegisterNatives. It is -1 after a direct entry into the warm-up.
    int32 eTeam = 0;              // "NetManager_eTeam"
    int isSettingsChanged = 0;    // the server is still to hear the chosen outfit and face
} lobby;

void Lobby_Reset(void) {
    lobby.nSkin = 0, lobby.nFace = 1, lobby.nBodyPic = 0, lobby.nFacePic = 0;
    lobby.isModelSelect = 0, lobby.eTeam = 0;
    lobby.isSettingsChanged = 0;
}

static const char* Lobby_Skin(int32 nTeam, int32 nSkin) {
    // The null result makes the picture functions write an empty name instead of reading outside
    // the table.
    if (nTeam < 0 || nTeam > 1 || nSkin < 0 || nSkin >= NETCLIENT_SKINS) return nullptr;
    return lobby_azSkins[nTeam][nSkin];
}

void Lobby_BodyPicture(int32 nTeam, int32 nSkin, char* zOut, int32 nSize) {
    const char* z = Lobby_Skin(nTeam, nSkin);
    // Team 0 with skin 0 gives "holst1_1body.spr"; a name longer than nSize - 1 characters is cut.
    if (z) snprintf(zOut, (size_t)nSize, "%s1_1%s", z, "body.spr");
    else if (nSize > 0) zOut[0] = 0;
}

void Lobby_FacePicture(int32 nTeam, int32 nSkin, int32 nFace, char* zOut, int32 nSize) {
    const char* z = Lobby_Skin(nTeam, nSkin);
    // The face number takes two digits: team 0, skin 2, face 2 gives "csf1_1face02.spr".
    if (z) snprintf(zOut, (size_t)nSize, "%s1_1%s%02d%s", z, "face", nFace, ".spr");
    else if (nSize > 0) zOut[0] = 0;
}

static NetworkClient* Lobby_LocalClient(void) { return NetManager_FindClientById(NetManager_GetLocalId()); }
static int Lobby_IsMultiplayer(void) { return NetManager_GetNetworkMode() != 0; }

void NetManager_SetLocalTeam(int32 nTeam) {
    // A map without a spawn area for the team is only logged; the player still joins the team
    // below.
    if (!Slots_Call(LobbyGame_GetSlots()->pfChooseTeamArea, nTeam))
        NetManager_Logf("NetManager_SetLocalTeam: the map has no SpawnArea for team %d\n", nTeam);
    NetworkClient* p = Lobby_LocalClient();
    if (!p) {
        NetManager_Log("NetManager_SetTeam: Local client is null\n");
        return;
    }
    p->nTeam = nTeam;
    if (NetManager_GetLocalMode() != 6) lobby.eTeam = nTeam;
}

/*
==============================================================================
THE NATIVES
==============================================================================
*/
static ScriptValue* Int(ScriptValue* r, int32 n) { return ScriptValue_SetInt(r, n); }
static int32 Arg(ScriptArgList* a) { return Script_GetIntArg(a, 0); }

static ScriptValue* Lobby_FillTeams(ScriptValue* r, void*, ScriptArgList*) {
    for (int32 i = 0; i < 2; i++) ListBox_AddItem(i, lobby_azTeams[i]);
    return Int(r, 0);
}

static ScriptValue* Lobby_SetTeam(ScriptValue* r, void*, ScriptArgList* a) {
    const int32 n = Arg(a);
    if (!Lobby_IsMultiplayer() || n < 0 || n > 1) return Int(r, 0);
    // The team changes at once on this machine, but the server hears of it only after a face has
    // been picked too.
    NetManager_SetLocalTeam(n);
    lobby.isModelSelect = 1;
    // After the rewind the next body pictures show skin 0, and the next face pictures show face 1,
    // because that counter steps before it is used.
    lobby.nBodyPic = 0, lobby.nFacePic = 0;
    return Int(r, 0);
}

static ScriptValue* Lobby_GetTeam(ScriptValue* r, void*, ScriptArgList*) { return Int(r, lobby.eTeam); }

static ScriptValue* Lobby_SetModel(ScriptValue* r, void*, ScriptArgList* a) {
    const int32 n = Arg(a);
    NetworkClient* p = Lobby_LocalClient();
    if (!Lobby_IsMultiplayer() || !p || n < 0 || n >= NETCLIENT_SKINS) return Int(r, 0);
    // Choosing a skin closes the skin choice without marking anything to send; Lobby_SetFace
    // completes the selection.
    p->nModel = n;
    lobby.nSkin = n;
    lobby.isModelSelect = 0;
    return Int(r, 0);
}

static ScriptValue* Lobby_SetFace(ScriptValue* r, void*, ScriptArgList* a) {
    const int32 n = Arg(a);
    NetworkClient* p = Lobby_LocalClient();
    // Faces count from 1 and skins from 0, hence the different bounds: with three faces 1 to 3
    // pass and 0 is refused. The team check keeps the model name to the two known teams.
    if (!Lobby_IsMultiplayer() || !p || p->nTeam < 0 || p->nTeam > 1 || n < 1 || n > NETCLIENT_FACES) return Int(r, 0);
    lobby.nFace = n;
    p->nFace = n;
    // The new look shows locally at once. NetManager_SendSettings builds the name again, because
    // team or skin may have been changed between this call and the sending.
    NetworkClient_ModelName(p->nTeam, lobby.nSkin, n, p->zModel, (int32)sizeof(p->zModel));
    Slots_Call(LobbyGame_GetSlots()->pfSetLocalModel, (const char*)p->zModel, p->nTeam);
    lobby.isSettingsChanged = 1;
    return Int(r, 0);
}

// The chosen team, outfit and face go to the server (SETT), which tells everyone; a player who
// changed them in play goes to the spawn-area choice, carrying the knife and his team's pistol
// alone. Not while the in-game menu is up.
void NetManager_SendSettings(void) {
    if (!lobby.isSettingsChanged) return;
    MenuManager* m = MenuManager_Get();
    if (m && MenuManager_IsOpen() && (m->nCurrentScreen == 900 || m->nCurrentScreen == 906)) return;
    NetworkClient* p = Lobby_LocalClient();
    if (!p) return;
    // The mark is cleared only after the menu and player checks, so a choice held back by one of
    // them is tried again at a later call.
    lobby.isSettingsChanged = 0;
    NetworkClient_ModelName(p->nTeam, lobby.nSkin, lobby.nFace, p->zModel, (int32)sizeof(p->zModel));
    Slots_Call(LobbyGame_GetSlots()->pfSetLocalModel, (const char*)p->zModel, p->nTeam);
    // Only a player in play (7) is moved to the spawn-area choice (5); one in another mode stays
    // in it.
    if (NetManager_GetLocalMode() == 7) NetManager_SetLocalMode(5);
    NetworkClient_GiveStartWeapons(p, 1);
    GMSettings t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = p->nNetworkId, t.nTeam = p->nTeam, t.nModel = lobby.nSkin, t.nFace = lobby.nFace;
    snprintf(t.zName, sizeof(t.zName), "%.63s", p->zName);
    // The array size is also the length that is sent, so it has to agree with the encoded size of
    // SETT.
    uint8 a[88];
    GameMsg_Encode(t, GAMEMSG_CODE('S', 'E', 'T', 'T'), a, sizeof(a));
    // A client sends one message to destination 0, the server. The server has no one above it to
    // pass the settings on, so it addresses the other players itself.
    if (!NetManager_IsServer()) {
        NetManager_SendMessage(p->nNetworkId, a, sizeof(a), 0, 0);
        return;
    }
    for (NetworkClient* q = NetManager_GetClient(); q; q = NetManager_GetNextClient(q))
        if (q != p) NetManager_SendMessage(0, a, sizeof(a), q->nNetworkId, 0);
}

void Lobby_NextBodyPictures(char azOut[2][LOBBY_PICTURE_SIZE]) {
    for (int32 nTeam = 0; nTeam < 2; nTeam++) Lobby_BodyPicture(nTeam, lobby.nBodyPic, azOut[nTeam], LOBBY_PICTURE_SIZE);
    lobby.nBodyPic = (lobby.nBodyPic + 1) % NETCLIENT_SKINS;
}

static ScriptValue* Lobby_CollectBodyPics(ScriptValue* r, void*, ScriptArgList*) {
    char az[2][LOBBY_PICTURE_SIZE];
    Lobby_NextBodyPictures(az);
    for (int32 nTeam = 0; nTeam < 2; nTeam++) PictureBox_AddItem(az[nTeam], nTeam);
    return Int(r, 0);
}

static ScriptValue* Lobby_CollectFacePics(ScriptValue* r, void*, ScriptArgList*) {
    // Stepping first keeps the number between 1 and NETCLIENT_FACES: 0 % 3 + 1 is 1, 2 leads to 3,
    // and 3 % 3 + 1 is 1 again.
    lobby.nFacePic = lobby.nFacePic % NETCLIENT_FACES + 1;
    char z[LOBBY_PICTURE_SIZE];
    for (int32 nTeam = 0; nTeam < 2; nTeam++)
        for (int32 nSkin = 0; nSkin < NETCLIENT_SKINS; nSkin++) {
            Lobby_FacePicture(nTeam, nSkin, lobby.nFacePic, z, (int32)sizeof(z));
            // Team 1 with skin 2 gets index 1 * 3 + 2 = 5. Lobby_GetActiveFace computes the same
            // number, so the two have to change together.
            PictureBox_AddItem(z, nTeam * NETCLIENT_SKINS + nSkin);
        }
    return Int(r, 0);
}

static ScriptValue* Lobby_GetActiveBody(ScriptValue* r, void*, ScriptArgList* a) {
    NetworkClient* p = Lobby_LocalClient();
    if (!p) {
        NetManager_Log("NetManager_GetActiveBody called with no local client.\n");
        return Int(r, -1);
    }
    // While the skin choice is open, whichever body is asked about counts as active. Once it is
    // closed only the chosen skin does: with skin 2 selected, argument 2 returns the team and
    // argument 1 returns -1.
    return Int(r, lobby.isModelSelect || Arg(a) == lobby.nSkin ? p->nTeam : -1);
}

static ScriptValue* Lobby_GetActiveFace(ScriptValue* r, void*, ScriptArgList*) {
    NetworkClient* p = Lobby_LocalClient();
    if (!p) {
        NetManager_Log("NetManager_GetActiveBody called with no local client.\n");
        return Int(r, -1);
    }
    // No face is active until a skin has been chosen, since the index depends on the skin.
    if (lobby.isModelSelect) return Int(r, -1);
    return Int(r, lobby.nSkin + (p->nTeam != 0 ? NETCLIENT_SKINS : 0));
}

static ScriptValue* Lobby_IsModelSelect(ScriptValue* r, void*, ScriptArgList*) { return Int(r, lobby.isModelSelect); }

// The menus' way into the session modes: the lobby screens go on to the skin choice, the spawn-area
// choice and back to the team choice.
static ScriptValue* Lobby_SetMode(ScriptValue* r, void*, ScriptArgList* a) {
    NetManager_SetLocalMode(Arg(a));
    return Int(r, 0);
}

static ScriptValue* Lobby_IsMode(ScriptValue* r, void*, ScriptArgList* a) { return Int(r, NetManager_GetLocalMode() == Arg(a)); }

// The menus' names for the session modes. Lobby_SetMode and Lobby_IsMode pass the numbers on
// unchanged, so 5 here is the same 5 that NetManager_SendSettings sets.
static const struct {
    const char* zName;
    int32 nValue;
} lobby_atModes[] = {
    {"NETMANAGER_MODE_SELECTTEAM", 0}, {"NETMANAGER_MODE_SELECTSKIN", 1}, {"NETMANAGER_MODE_SPECTATE", 2},
    {"NETMANAGER_MODE_SHOP", 3},       {"NETMANAGER_MODE_SPAWN", 5},      {"NETMANAGER_MODE_PLAY", 7},
    {"NETMANAGER_MODE_DEAD", 8},
};

// Registration and removal both walk this table, so a native added here is also taken away again.
static const struct {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
} lobby_atNatives[] = {
    {"NetManager_FillTeams", Lobby_FillTeams, 0},
    {"NetManager_SetTeam", Lobby_SetTeam, 1},
    {"NetManager_GetTeam", Lobby_GetTeam, 0},
    {"NetManager_SetModel", Lobby_SetModel, 1},
    {"NetManager_SetFace", Lobby_SetFace, 1},
    {"NetManager_CollectBodyPics", Lobby_CollectBodyPics, 1},
    {"NetManager_CollectFacePics", Lobby_CollectFacePics, 1},
    {"NetManager_GetActiveBody", Lobby_GetActiveBody, 1},
    {"NetManager_GetActiveFace", Lobby_GetActiveFace, 1},
    {"NetManager_IsModelSelect", Lobby_IsModelSelect, 0},
    {"NetManager_SetMode", Lobby_SetMode, 1},
    {"NetManager_isMode", Lobby_IsMode, 1},
};

void Lobby_RegisterNatives(void) {
    // The reset comes first, so the script variable is bound to a field that already holds its
    // starting value.
    Lobby_Reset();
    for (const auto& n : lobby_atNatives) Script_RegisterIntFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
    Script_RegisterIntVariable("NetManager_eTeam", &lobby.eTeam);
    for (const auto& m : lobby_atModes) Script_RegisterIntConstant(m.zName, m.nValue);
}

void Lobby_UnregisterNatives(void) {
    Script_UnregisterSymbol("NetManager_eTeam");
    for (const auto& m : lobby_atModes) Script_UnregisterSymbol(m.zName);
    for (const auto& n : lobby_atNatives) Script_UnregisterSymbol(n.zName);
}

/*
==============================================================================
THE FORCED TEAM CHANGE AND THE WARM-UP
==============================================================================
*/
// The session's auto balance: the server's own setting, on a client the record the server sent.
static int Lobby_IsAutoBalance(void) {
    if (NetManager_IsServer()) return NetConfig_tSettings.isAutoBalance != 0;
    const NetSession* s = NetManager_GetSession();
    return s && s->nAutoBalance != 0;
}

int NetManager_ForceChangeTeam(void) {
    if (!Lobby_IsAutoBalance()) return 0;
    NetworkClient* p = Lobby_LocalClient();
    const int32 eForced = TeamManager_GetForcedTeam();
    // A negative forced team means that none is pending. One equal to the current team returns 0
    // and is not cleared here.
    if (!p || eForced < 0 || eForced == p->nTeam) return 0;
    NetManager_Logf("NetManager_ForceChangeTeam: Changing team from %d to %d\n", p->nTeam, eForced);
    // The player was found above, so the change reaches him before the forced team is forgotten;
    // clearing first would lose it if the change could not be made.
    NetManager_SetLocalTeam(eForced);
    TeamManager_ClearForcedTeam();
    return 1;
}

int32 Lobby_EnterMode(int32 eMode) {
    if (eMode != NETMODE_BRIEFING && Lobby_IsAutoBalance()) {
        const int isForced = NetManager_ForceChangeTeam();
        NetworkClient* p = Lobby_LocalClient();
        if (isForced && p && p->nTeam >= 0 && p->nTeam <= 1) {
            NetManager_Logf("mp/FORCE_TEAM_CHANGE [%s]\n", lobby_azTeams[p->nTeam]);
            char z[160];
            snprintf(z, sizeof(z), "%s (%s)", Language_GetText("mp/FORCE_TEAM_CHANGE"), lobby_azTeams[p->nTeam]);
            Slots_Call(NetGame_GetSlots()->pfScroll, (const char*)z);
        }
        // The balance keeps the teams: a player who holds one chooses his outfit only.
        if (isForced || (eMode == NETMODE_SELECTTEAM && p && p->nTeam >= 0)) {
            eMode = NETMODE_SELECTSKIN;
            lobby.isModelSelect = 1;
            lobby.nBodyPic = 0, lobby.nFacePic = 0;
        }
    }
    NetworkClient* p = Lobby_LocalClient();
    // This test follows the redirection above, so a forced team change wins over the warm-up: a
    // request for 7 that became 1 is not turned into 6.
    if (eMode == NETMODE_PLAY && Slots_Call(LobbyGame_GetSlots()->pfIsWarmup)) return NETMODE_WARMUP;
    if (eMode == NETMODE_WARMUP) lobby.eTeam = -1;
    else if (p) lobby.eTeam = p->nTeam;
    return eMode;
}
