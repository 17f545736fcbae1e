// The status screen's shell (see statusscreen.h): its resources, the two text scrollers and the
// status-message screen below it, and its draw pass, which queues the HUD's own view over the
// whole display, lets the children draw into it and asks the camera's human for its display.
#include "menus/hud/statusscreen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "app/input.h"
#include "base/resource.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "menus/computer/computermenu.h"
#include "menus/hud/statusscreennet.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/hud/textscroller.h"
#include "menus/menus.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/hookpoint.h"
#include "render/screentext.h"
#include "sound/soundsys.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    StatusScreen* ptCurrent = nullptr;
} statusscreen;

const char* const StatusScreen_azIcons[STATUSSCREEN_ICONS] = {
    "STATUSSCREEN:kessa.spr", "STATUSSCREEN:note.spr", "STATUSSCREEN:ammo.spr", "STATUSSCREEN:weapon.spr"};

// Where the two scrollers stand and how long their lines stay: the main lines at the left above
// the middle, five shown, ten seconds each; the centre lines in the upper middle, three shown,
// five seconds each.
enum { STATUSSCREEN_MAIN_LIFETIME = 300, STATUSSCREEN_MAIN_VISIBLE = 5 };
enum { STATUSSCREEN_CENTRE_LIFETIME = 150, STATUSSCREEN_CENTRE_VISIBLE = 3 };

static StatusScreen* StatusScreen_Of(QTask* ptQTask) { return reinterpret_cast<StatusScreen*>(ptQTask); }

uint16 StatusScreen_GetTaskType(void) { return statusscreen.eType; }
StatusScreen* StatusScreen_Get(void) { return statusscreen.ptCurrent; }

Font* StatusScreen_GetIcon(int32 nIcon) {
    StatusScreen* s = statusscreen.ptCurrent;
    if (!s || (uint32)nIcon >= (uint32)STATUSSCREEN_ICONS || !s->aisIconLoaded[nIcon]) return nullptr;
    return &s->atIcons[nIcon];
}

float StatusScreen_GetLineHeight(void) { return statusscreen.ptCurrent ? statusscreen.ptCurrent->vLineHeight : 0.0f; }

static void StatusScreen_Log(const char* zText, const char* zEnd) {
    char zLine[TEXTSCROLLER_MAX_TEXT + 8];
    snprintf(zLine, sizeof(zLine), "%s%s", zText, zEnd);
    Slots_Call(Menus_GetSlots()->pfNetLog, (const char*)zLine);
}

void StatusScreen_AddMessage(const char* zText, int32 nColour) {
    HookPoint_MultiplayerStatusText(zText);
    SoundSys_PlaySample("statusmessage", 0, nullptr);
    if (statusscreen.ptCurrent) TextScroller_Add(zText, statusscreen.ptCurrent->ptCentreScroller, nColour);
    StatusScreen_Log(zText, "\r\n");
}

void StatusScreen_Printf(int32 nColour, const char* zFormat, ...) {
    char zText[TEXTSCROLLER_MAX_TEXT + 2];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    if (statusscreen.ptCurrent) TextScroller_Add(zText, statusscreen.ptCurrent->ptMainScroller, nColour);
    StatusScreen_Log(zText, "");
}

// Announcements were meant for a scroller of their own, which the screen does not have: it keeps
// two, the main and the centre lines. They go to the centre lines, where status texts stand.
void StatusScreen_Announce(const char* zText, int32 nColour) {
    SoundSys_PlaySample("statusmessage", 0, nullptr);
    if (statusscreen.ptCurrent) TextScroller_Add(zText, statusscreen.ptCurrent->ptCentreScroller, nColour);
    Error_Message("%s\n", zText);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void StatusScreen_LoadResource(void) {
    if (Resource_IsLoaded(STATUSSCREEN_RESOURCE)) return;
    int32 nSize = 0;
    void* pxData = File_Exists(STATUSSCREEN_RESOURCE) ? File_Load(STATUSSCREEN_RESOURCE, &nSize) : nullptr;
    if (!pxData) Error_FatalExit("Failed to load resource: '%s'", STATUSSCREEN_RESOURCE);
    Resource_ParseFile(STATUSSCREEN_RESOURCE, pxData, nSize);
}

static void StatusScreen_CreateHandler(QTask* ptQTask, void*) {
    StatusScreen* s = StatusScreen_Of(ptQTask);
    StatusScreen_LoadResource();
    s->ptFont = FontCache_Get(STATUSSCREEN_FONT);
    s->vLineHeight = s->ptFont ? (float)Font_GetLineHeight(s->ptFont) : 0.0f;
    for (int32 i = 0; i < STATUSSCREEN_ICONS; i++)
        s->aisIconLoaded[i] = Font_LoadFile(&s->atIcons[i], StatusScreen_azIcons[i]) != nullptr;
    s->isBombIconLoaded = Font_LoadFile(&s->tBombIcon, STATUSSCREEN_BOMB_ICON) != nullptr;
    for (ScreenText*& t : s->aptWeaponTexts) t = s->ptFont ? ScreenText_Create(s->ptFont, 0.0f, 0.0f, "") : nullptr;
    statusscreen.ptCurrent = s;
    RenderView_Init(&s->tView, 1);
    const DisplayMode* ptMode = Display_GetMode();
    float W = ptMode ? (float)ptMode->nWidth : 640.0f, H = ptMode ? (float)ptMode->nHeight : 480.0f;
    TextScrollerCreate tMain = {0.0234375f * W, 0.5f * H, STATUSSCREEN_MAIN_LIFETIME, STATUSSCREEN_MAIN_VISIBLE,
                                s->ptFont};
    TextScrollerCreate tCentre = {0.25f * W, 0.25f * H, STATUSSCREEN_CENTRE_LIFETIME, STATUSSCREEN_CENTRE_VISIBLE,
                                  s->ptFont};
    s->ptMainScroller = TextScroller_New(ptQTask, &tMain);
    s->ptCentreScroller = TextScroller_New(ptQTask, &tCentre);
    s->ptMessageScreen = StatusMessageScreen_New(ptQTask);
    s->vRadarRange = STATUSSCREEN_RADAR_MIN;
}

static void StatusScreen_RunHandler(QTask* ptQTask) {
    if (Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER)
        StatusScreen_RunMultiplayer(StatusScreen_Of(ptQTask), InputPort_Get(0)->tRecord.nPressedFlags);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// The human whose view the game camera shows draws its own display (crosshair, weapon panel):
// the camera offers itself as the view's subject, so the human is the one it belongs to (the local
// player's in its view mode 6). 1 when it did.
static int StatusScreen_SendStatusDisplay(void) {
    if (!Game_ptGame) return 0;
    QTask* ptHuman = Game_ptGame->tCamera.ptSubject;
    if (ptHuman && HumanCamera_GetTaskType() != QTASK_TYPE_UNDEFINED &&
        QTask_IsQTaskTypeDerived(QTask_GetType(ptHuman), HumanCamera_GetTaskType()))
        ptHuman = HumanCamera_GetMode(ptHuman) == 6 && HumanPlayer_GetCurrent()
                      ? reinterpret_cast<QTask*>(HumanPlayer_GetCurrent())
                      : HumanCamera_GetTarget(ptHuman);
    uint16 eHuman = Slots_Call(Game_GetSlots()->pfGetHumanType);
    if (!ptHuman || eHuman == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptHuman), eHuman)) return 0;
    QTask_TriggerOptionalQTaskEvent(ptHuman, WeaponType_GetStatusDisplayEvent(), nullptr);
    return 1;
}

// The multiplayer lines that need the player's own view: his human exists, its sight is not
// zoomed, and the mission computer is closed.
static int StatusScreen_IsOwnView(void) {
    HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
    if (!ptPlayer || ComputerMenu_Get()) return 0;
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(reinterpret_cast<QTask*>(ptPlayer));
    return !ptHandler || Weapon_GetZoomMode(ptHandler) == 0;
}

// The state the session fills for one frame: kept in one record, not on the stack (it is large).
static StatusScreenNet statusscreen_tNet;

static void StatusScreen_DrawHandler(QTask* ptQTask, void* pxContext) {
    StatusScreen* s = StatusScreen_Of(ptQTask);
    const DisplayMode* ptMode = Display_GetMode();
    if (ptMode) {
        RenderViewRect tRect = {0.0f, 0.0f, (float)ptMode->nWidth, (float)ptMode->nHeight};
        RenderView_SetViewport(&s->tView, &tRect);
    }
    RenderQueue_InitLists(s->tView.ptLists, s->tView.nLists);
    RenderView_Queue(&s->tView, 1);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
    const int isDisplay = StatusScreen_SendStatusDisplay();
    const MenuSlots* ptSlots = Menus_GetSlots();
    if (Game_eGameMode != GAME_GAMEMODE_MULTIPLAYER || !ptSlots->pfGetStatusNet) return;
    memset(&statusscreen_tNet, 0, sizeof(statusscreen_tNet));
    if (!ptSlots->pfGetStatusNet(&statusscreen_tNet)) return;
    const int isScoreKey = (InputPort_Get(0)->tRecord.nBits & 0x10000u) != 0;  // the "Scores" key
    StatusScreen_DrawMultiplayer(s, &statusscreen_tNet, isDisplay && StatusScreen_IsOwnView(), isScoreKey);
}

static void StatusScreen_DeleteHandler(QTask* ptQTask) {
    StatusScreen* s = StatusScreen_Of(ptQTask);
    if (statusscreen.ptCurrent == s) statusscreen.ptCurrent = nullptr;
    QTask_DeleteChildren(ptQTask);
    for (int32 i = 0; i < STATUSSCREEN_ICONS; i++)
        if (s->aisIconLoaded[i]) Font_Release(&s->atIcons[i]);
    if (s->isBombIconLoaded) Font_Release(&s->tBombIcon);
    for (ScreenText*& t : s->aptWeaponTexts) {
        if (t) ScreenText_Free(t);
        t = nullptr;
    }
    if (s->ptFont) FontCache_Release(s->ptFont);
    s->ptFont = nullptr;
    StatusScreen_FreeMultiplayer(s);
    RenderView_Free(&s->tView);
    Resource_Unload(STATUSSCREEN_RESOURCE);
}

void StatusScreen_RegisterTaskType(void) {
    File_RegisterAlias(STATUSSCREEN_ALIAS, "LOCAL:screens/game/status/");
    statusscreen.eType = QTaskType_New("StatusScreen", (int32)sizeof(StatusScreen), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, StatusScreen_CreateHandler},
        {QTASK_EVENT_RUN, StatusScreen_RunHandler},
        {QTASK_EVENT_DELETE, StatusScreen_DeleteHandler},
        {Screen_GetDrawEvent(), StatusScreen_DrawHandler},
    };
    QTASK_LINK_HANDLERS(statusscreen.eType, atHandlers);
    StatusScreen_RegisterMultiplayer();
}

void StatusScreen_UnregisterTaskType(void) {
    StatusScreen_UnregisterMultiplayer();
    QTaskType_Delete(statusscreen.eType);
    statusscreen.eType = QTASK_TYPE_UNDEFINED;
    File_UnregisterAlias(STATUSSCREEN_ALIAS);
}

QTask* StatusScreen_New(QTask* ptParent) { return QTask_New(ptParent, statusscreen.eType, nullptr, __FILE__, __LINE__); }
