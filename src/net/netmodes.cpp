// Session modes of the shop and the radio and the keys that open them (see netmodes.h). The menus
// take input back on every mode change; the radio and play modes take it away again, so the
// player's keys go to the game, and the radio's digits to the radio menu.
#include "net/netmodes.h"

#include "app/input.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "menus/hud/statusscreen.h"
#include "menus/menumanager.h"
#include "menus/slotselector.h"
#include "net/netclient.h"
#include "net/netgameslots.h"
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

int32 NetManager_EnterMode(int32 eMode) {
    MenuManager_SetInputEnabled(1);
    NetworkClient* ptLocal = NetModes_LocalClient();
    if (eMode == NETMODE_PLAY && ptLocal && ptLocal->isDead) eMode = NETMODE_SPECTATE;
    switch (eMode) {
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

static const PlayerInputNetSlots netmodes_tInputSlots = [] {
    PlayerInputNetSlots t{};
    t.pfGetNetInputState = NetModes_GetNetInputState;
    t.pfTakePressedKeys = NetModes_TakePressedKeys;
    t.pfIsChatLineOpen = NetModes_IsChatLineOpen;
    return t;
}();

static const NetGameSlots netmodes_tGameSlots = [] {
    NetGameSlots t{};
    t.pfChatKeyPressed = NetModes_ChatKeyPressed;
    t.pfShowChatLine = StatusScreen_SetChatLine;
    return t;
}();

void NetModes_ProvideSlots(void) {
    PlayerInputNet_InstallSlots(&netmodes_tInputSlots);
    NetGame_InstallSlots(&netmodes_tGameSlots);
}
void NetModes_WithdrawSlots(void) {
    NetGame_RemoveSlots(&netmodes_tGameSlots);
    PlayerInputNet_RemoveSlots(&netmodes_tInputSlots);
}
