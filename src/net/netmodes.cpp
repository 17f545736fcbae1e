// Session modes of the shop and the radio and the keys that open them (see netmodes.h). The menus
// take input back on every mode change; the radio and play modes take it away again, so the
// player's keys go to the game, and the radio's digits to the radio menu.
#include "net/netmodes.h"

#include "app/input.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "menus/hud/statusscreen.h"
#include "menus/menumanager.h"
#include "menus/menus.h"
#include "menus/slotselector.h"
#include "net/netadmin.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
#include "net/netlobbynatives.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netshop.h"
#include "net/radiocom.h"

static NetworkClient* NetModes_LocalClient(void) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (NetworkClient_IsLocal(p)) return p;
    return nullptr;
}

// A screen of the in-game menus opened at once, with nothing under it to go back to: its Escape
// and its last click leave the menus.
static void NetModes_OpenScreen(int32 nScreen) {
    MenuManager_GotoScreen(nScreen, MENUMANAGER_OPEN_NOW, 0);
    if (MenuManager* m = MenuManager_Get()) m->nStackDepth = 0;
}

// The screen closed without its fade-out.
static void NetModes_CloseScreen(int32 nScreen) {
    MenuManager* m = MenuManager_Get();
    if (!m || m->nCurrentScreen != nScreen || !MenuManager_IsOpen()) return;
    SlotSelector_Deselect();
    m->nStackDepth = 0;
    MenuManager_SetLeaveDirectly(1);
    MenuManager_Back(0, MENUMANAGER_IDLE, -1);
}

static struct {
    int32 nDeadTicks = 0;     // ticks in the dead mode
    int isFirstScreen = 0;    // the team choice is still to be shown once the game has started
} netmodes;

// The screen of a mode out of play, opened when the menus are idle; a screen of the lobby that
// asks for a mode goes on to that mode's screen itself.
static void NetModes_ShowScreen(int32 nScreen) {
    if (MenuManager_Get() && !MenuManager_IsOpen()) NetModes_OpenScreen(nScreen);
}

int32 NetManager_EnterMode(int32 eMode) {
    MenuManager_SetInputEnabled(1);
    eMode = Lobby_EnterMode(eMode);
    NetworkClient* ptLocal = NetModes_LocalClient();
    // Play in the warm-up is play: a dead player watches instead.
    if ((eMode == NETMODE_PLAY || eMode == NETMODE_WARMUP) && ptLocal && ptLocal->isDead) eMode = NETMODE_SPECTATE;
    netmodes.nDeadTicks = 0;
    switch (eMode) {
    case NETMODE_SELECTTEAM:
        NetModes_ShowScreen(NETMODE_TEAM_SCREEN);
        break;
    case NETMODE_SELECTSKIN:
        // A player who changes his outfit while alive leaves play.
        if (ptLocal && Slots_Call(NetGame_GetSlots()->pfIsAlive, ptLocal)) NetManager_SendSuicide();
        NetModes_ShowScreen(NETMODE_SKIN_SCREEN);
        break;
    case NETMODE_SPECTATE:
        NetModes_ShowScreen(NETMODE_SPECTATE_SCREEN);
        break;
    case NETMODE_SPAWN:
        NetManager_ClearLocalPlayerState();
        break;
    case NETMODE_BRIEFING:
        netmodes.isFirstScreen = 1;  // the map has loaded: the team choice comes first
        break;
    case NETMODE_SHOP:
        Netshop_SelectCurrent();
        SlotSelector_Deselect();
        NetModes_OpenScreen(NETMODE_SHOP_SCREEN);
        break;
    case NETMODE_RADIO:
        NetModes_OpenScreen(NETMODE_RADIO_SCREEN);
        break;
    default:
        break;
    }
    if (eMode >= NETMODE_RADIO && eMode <= NETMODE_PLAY) MenuManager_SetInputEnabled(0);
    return eMode;
}

// The radio menu's category for the key: the slot selector of the radio becomes the current one.
static void NetModes_OpenRadio(int32 nCategory) {
    RadioCom_SelectCurrent();
    SlotSelector_SelectCategory(nCategory);
    NetManager_SetLocalMode(NETMODE_RADIO);
}

// A digit in the radio menu sends the shown category's message and closes the menu.
static void NetModes_RadioDigit(int32 nDigit) {
    SlotCategory* c = SlotSelector_FindCategory(SlotSelector_GetSelectedCategory());
    int32* pnSlot = c ? SlotCategory_GetSlot(c, nDigit) : nullptr;
    if (pnSlot && c->pfOnClick) c->pfOnClick(SlotSelector_GetCurrent(), c, pnSlot, nDigit);
    NetModes_CloseScreen(NETMODE_RADIO_SCREEN);
    NetManager_SetLocalMode(NETMODE_PLAY);
}

void NetManager_HandleInput(uint32 nLow, uint32 nHigh, int32 nDigit) {
    const int32 eMode = NetManager_GetLocalMode();
    // The dead watch their body fall for 5 s, then the game from the spectator's bar.
    if (eMode == NETMODE_DEAD && ++netmodes.nDeadTicks > NETMODE_DEAD_TICKS && !MenuManager_IsOpen()) {
        NetManager_SetLocalMode(NETMODE_SPECTATE);
        return;
    }
    const int32 nRadioKey = (nLow & NETMODE_KEY_RADIO) ? 1 : (nHigh & NETMODE_KEY2_SQUADRADIO) ? 2 : 0;
    if ((eMode == NETMODE_WARMUP || eMode == NETMODE_PLAY) && !MenuManager_IsOpen()) {
        if (nHigh & NETMODE_KEY2_SHOP) NetManager_SetLocalMode(NETMODE_SHOP);
        else if (nRadioKey) NetModes_OpenRadio(nRadioKey);
        return;
    }
    if (eMode == NETMODE_RADIO) {
        // A menu closed by its own click or Escape leaves the radio.
        if (MenuManager_Get() && !MenuManager_IsOpen()) NetManager_SetLocalMode(NETMODE_PLAY);
        else if (nDigit > 0) NetModes_RadioDigit(nDigit);
        else if (nRadioKey && SlotSelector_GetSelectedCategory() == nRadioKey) {
            NetModes_CloseScreen(NETMODE_RADIO_SCREEN);
            NetManager_SetLocalMode(NETMODE_PLAY);
        } else if (nRadioKey) {
            SlotSelector_SelectCategory(nRadioKey);
        }
        return;
    }
    if (eMode == NETMODE_SHOP) {
        if (nHigh & NETMODE_KEY2_SHOP) {
            NetModes_CloseScreen(NETMODE_SHOP_SCREEN);
            NetManager_SetLocalMode(NETMODE_PLAY);
        } else if (MenuManager_Get() && !MenuManager_IsOpen()) {
            NetManager_SetLocalMode(NETMODE_PLAY);
        }
    }
}

int32 NetManager_GetDeadTicks(void) { return netmodes.nDeadTicks; }

// Once the game has started, a player still at the team choice finds its screen open.
void NetModes_PeriodicStep(int isGameStarted) {
    if (!isGameStarted || !netmodes.isFirstScreen || NetManager_GetLocalMode() != NETMODE_SELECTTEAM) return;
    netmodes.isFirstScreen = 0;
    MenuManager* m = MenuManager_Get();
    if (m && (!MenuManager_IsOpen() || m->nCurrentScreen != NETMODE_TEAM_SCREEN)) NetModes_OpenScreen(NETMODE_TEAM_SCREEN);
}

// DirectInput codes of the digit keys 1 to 9 are 2 to 10.
int32 NetManager_TakeDigit(void) {
    static uint8 s_anWasDown[10];
    const uint8* anKeys = Keyboard_GetState();
    int32 nDigit = 0;
    for (int32 d = 1; d <= 9; d++) {
        const uint8 isDown = anKeys && (anKeys[d + 1] & 0x80) ? 1 : 0;
        if (isDown && !s_anWasDown[d] && !nDigit) nDigit = d;
        s_anWasDown[d] = isDown;
    }
    return nDigit;
}

/*
==============================================================================
THE INPUT COMPANION'S SLOTS
==============================================================================
*/
static void NetModes_TakePressedKeys(uint32 nLow, uint32 nHigh) {
    NetManager_HandleInput(nLow, nHigh, NetManager_TakeDigit());
}

// The network manager leaves the devices to the game: the session's modes decide the rest.
static int32 NetModes_GetNetInputState(void) { return NetManager_Get() ? HUMANPLAYERINPUT_NET_INPUT_FREE : -1; }

// The chat line: the say keys open it (0x40000000 to all, 0x80000000 to the team, pressed this
// tick), the status screen shows it as it is typed, and the player's keys stay out of the game
// while it is open.
static int32 NetModes_ChatKeyPressed(NetworkClient*) {
    const uint32 n = InputPort_Get(0)->tRecord.nPressedFlags;
    return (n & 0x40000000u) ? 1 : (n & 0x80000000u) ? 2 : 0;
}

static int NetModes_IsChatLineOpen(void) {
    NetworkClient* p = NetModes_LocalClient();
    return p && NetworkClient_IsTyping(p);
}

// Outside a multiplayer game the player is always in play; the input takes play in the warm-up as
// play.
static int32 NetModes_GetSessionMode(void) {
    if (NetManager_GetNetworkMode() != 1) return NETMODE_PLAY;
    const int32 eMode = NetManager_GetLocalMode();
    return eMode == NETMODE_WARMUP ? NETMODE_PLAY : eMode;
}

static const PlayerInputNetSlots netmodes_tInputSlots = [] {
    PlayerInputNetSlots t{};
    t.pfGetNetInputState = NetModes_GetNetInputState;
    t.pfGetSessionMode = NetModes_GetSessionMode;
    t.pfTakePressedKeys = NetModes_TakePressedKeys;
    t.pfIsChatLineOpen = NetModes_IsChatLineOpen;
    return t;
}();

// A chat line in the status screen's main lines, in its kind's colour.
static void NetModes_Print(int32 eKind, const char* zText) { StatusScreen_Printf(eKind, "%s", zText); }

static const NetGameSlots netmodes_tGameSlots = [] {
    NetGameSlots t{};
    t.pfChatKeyPressed = NetModes_ChatKeyPressed;
    t.pfShowChatLine = StatusScreen_SetChatLine;
    t.pfPrint = NetModes_Print;
    return t;
}();

// The player's body reads the mode and moves it on (its death, its spawn, its wait for one).
static uint32 NetModes_GetPressedKeys(void) { return InputPort_Get(0)->tRecord.nPressedFlags; }
static int32 NetModes_GetSpawnSetting(void) { return (int32)(int8)NetManager_GetSession()->nAlwaysOne; }

static const PlayerNetSlots netmodes_tPlayerSlots = [] {
    PlayerNetSlots t{};
    t.pfGetLocalMode = NetManager_GetLocalMode;
    t.pfSetLocalMode = NetManager_SetLocalMode;
    t.pfGetWaitCounter = NetManager_GetDeadTicks;
    t.pfGetPressedKeys = NetModes_GetPressedKeys;
    t.pfGetSpawnSetting = NetModes_GetSpawnSetting;
    return t;
}();

static const MenuSlots netmodes_tMenuSlots = [] {
    MenuSlots t{};
    t.pfGetLocalSessionMode = NetManager_GetLocalMode;
    return t;
}();

void NetModes_ProvideSlots(void) {
    PlayerInputNet_InstallSlots(&netmodes_tInputSlots);
    PlayerNet_InstallSlots(&netmodes_tPlayerSlots);
    Menus_InstallSlots(&netmodes_tMenuSlots);
    NetGame_InstallSlots(&netmodes_tGameSlots);
}
void NetModes_WithdrawSlots(void) {
    NetGame_RemoveSlots(&netmodes_tGameSlots);
    Menus_RemoveSlots(&netmodes_tMenuSlots);
    PlayerNet_RemoveSlots(&netmodes_tPlayerSlots);
    PlayerInputNet_RemoveSlots(&netmodes_tInputSlots);
}
