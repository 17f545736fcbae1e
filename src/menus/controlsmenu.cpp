// The key binding table: the rows from the active profile's binding list, the wait for a key after
// a click on a cell, the taking of a key from the action that held it, the write-back into the
// profile, and the drawing. A row shows one binding in its first column only: whenever its two
// keys are equal the second cell is empty. The texts change only when a key does, so a frame
// draws without allocating.
#include "menus/controlsmenu.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/input.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/screen.h"
#include "menus/slidebar.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "script/script.h"
#include "sound/soundsys.h"

// DirectInput's code of the Escape key: held down, it keeps the wait from taking a key.
enum { CONTROLSMENU_DIK_ESCAPE = 0x01 };

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} controlsmenu;

static ControlsMenu* ControlsMenu_Of(QTask* ptQTask) { return reinterpret_cast<ControlsMenu*>(ptQTask); }

int32 ControlsMenu_GetOffset(const ControlsMenu* ptMenu) {
    int32 n = ptMenu->nOffset;
    return n < 0 ? 0 : n > CONTROLSMENU_MAX_OFFSET ? CONTROLSMENU_MAX_OFFSET : n;
}

/*
==============================================================================
TEXTS AND CELLS
==============================================================================
*/
static void ControlsMenu_FreeTexts(ControlsMenu* ptMenu) {
    for (int32 i = 0; i < CONTROLSMENU_ROWS; i++) {
        ScreenText** aptTexts[3] = {&ptMenu->aptNameTexts[i], &ptMenu->aptKey1Texts[i], &ptMenu->aptKey2Texts[i]};
        for (ScreenText** pptText : aptTexts) {
            if (*pptText) ScreenText_Free(*pptText);
            *pptText = nullptr;
        }
    }
}

static void ControlsMenu_SetText(ScreenText* ptText, const char* zText) {
    if (ptText) ScreenText_SetString(ptText, zText);
}

// The display text of a key of the key table; empty for none.
static void ControlsMenu_SetKeyText(ScreenText* ptText, int32 nKey) {
    char zText[256];
    Config_GetActionDisplayName(nKey, zText, (int32)sizeof(zText));
    ControlsMenu_SetText(ptText, zText);
}

// Puts key k (-1 clears) into column c (1 or 2) of row r.
static void ControlsMenu_SetKey(ControlsMenu* ptMenu, int32 c, int32 r, int32 k) {
    ScreenText* ptCell;
    if (c == 1) {
        ptMenu->anKey1[r] = k;
        ptCell = ptMenu->aptKey1Texts[r];
    } else {
        ptMenu->anKey2[r] = k;
        ptCell = ptMenu->aptKey2Texts[r];
    }
    if (ptMenu->anKey1[r] == ptMenu->anKey2[r]) {
        ControlsMenu_SetText(ptMenu->aptKey2Texts[r], "");
        ControlsMenu_SetKeyText(ptMenu->aptKey1Texts[r], k);
    } else {
        ControlsMenu_SetKeyText(ptCell, k);
    }
}

// A row whose first key is gone and whose second is not shows the second in the first column.
static void ControlsMenu_CloseGap(ControlsMenu* ptMenu, int32 r) {
    if (ptMenu->anKey1[r] < 0 && ptMenu->anKey2[r] >= 0) ControlsMenu_SetKey(ptMenu, 1, r, ptMenu->anKey2[r]);
}

// The key table index of a binding record; -1 when the table has no such key.
static int32 ControlsMenu_KeyOfRecord(const ConfigKeyBinding* ptRecord) {
    uint32 nFull = (ptRecord->eKind << 30) + (ptRecord->nCode & 0x3FFFFFFFu);
    for (int32 k = 0; k < CONFIG_KEYS; k++) {
        uint32 nCode;
        Config_GetKeyInfo(k, nullptr, &nCode);
        if (nCode == nFull) return k;
    }
    return -1;
}

// The rows from the active profile: the first binding of a row's action is its first key, the
// last its second.
static void ControlsMenu_Fill(ControlsMenu* ptMenu) {
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    int32 nBindings = ptProfile->nKeyBindings < 0                     ? 0
                      : ptProfile->nKeyBindings > CONFIG_MAX_BINDINGS ? CONFIG_MAX_BINDINGS
                                                                      : ptProfile->nKeyBindings;
    for (int32 r = 0; r < CONFIG_ACTIONS; r++) {
        const char* zName = Config_GetActionName(r);
        uint32 nMask0, nMask1;
        Config_GetActionMasks(r, &nMask0, &nMask1);
        ptMenu->aisHeader[r] = strstr(zName, "TAB-") != nullptr;
        ControlsMenu_SetText(ptMenu->aptNameTexts[r], Language_GetText(zName));
        int32 nFirst = -1, nLast = -1;
        for (int32 i = 0; i < nBindings && !ptMenu->aisHeader[r]; i++) {
            const ConfigKeyBinding* ptRecord = &ptProfile->aKeyBindings[i];
            if (ptRecord->nActionFlags != nMask0 || ptRecord->nActionBits != nMask1) continue;
            if (nFirst < 0) nFirst = i;
            nLast = i;
        }
        ControlsMenu_SetKey(ptMenu, 1, r, nFirst < 0 ? -1 : ControlsMenu_KeyOfRecord(&ptProfile->aKeyBindings[nFirst]));
        ControlsMenu_SetKey(ptMenu, 2, r, nLast < 0 ? -1 : ControlsMenu_KeyOfRecord(&ptProfile->aKeyBindings[nLast]));
    }
}

/*
==============================================================================
THE WAIT FOR A KEY
==============================================================================
*/
int32 ControlsMenu_NextKeySound(ControlsMenu* ptMenu) {
    uint32* s = ptMenu->anKeySound;
    s[2] ^= s[0] >> 7;
    s[1] ^= s[2];
    s[0] += s[1];
    // The magnitude in 64 bits: the most negative word has one too.
    int64 nValue = (int32)s[0];
    return (int32)((nValue < 0 ? -nValue : nValue) % 7) + 1;
}

static void ControlsMenu_PlayKeySound(ControlsMenu* ptMenu) {
    char zName[16];
    snprintf(zName, sizeof(zName), "menu_k0%.1d", ControlsMenu_NextKeySound(ptMenu));
    SoundSys_PlaySample(zName, 0, nullptr);
}

// The first key of the table that is down: a keyboard key by its scan code, a mouse entry only
// when the button word is exactly its mask (two buttons at once bind nothing).
static int32 ControlsMenu_FindKeyDown(const uint8* anKeyboard, uint32 nMouseButtons) {
    for (int32 k = 0; k < CONFIG_KEYS; k++) {
        uint32 nCode;
        Config_GetKeyInfo(k, nullptr, &nCode);
        uint32 eDevice = nCode >> 30, nKey = nCode & 0x3FFFFFFFu;
        if (eDevice == INPUTPORT_DEVICE_KEYBOARD && nKey < INPUT_KEYS && anKeyboard && (anKeyboard[nKey] & 0x80))
            return k;
        if (eDevice == INPUTPORT_DEVICE_MOUSE && nMouseButtons == nKey) return k;
    }
    return -1;
}

int ControlsMenu_TakeKey(ControlsMenu* ptMenu, int32 nQueued, const uint8* anKeyboard, uint32 nMouseButtons) {
    int32 r = ptMenu->nSelectedRow;
    if (!ptMenu->isWaitingForKey || r < 0 || r >= CONFIG_ACTIONS) return 0;
    int32 nKey, nConflict = -1;
    if (nQueued == KEYQUEUE_ESCAPE) {
        SoundSys_PlaySample("menu_cancel", 0, nullptr);
        nKey = -1;
    } else {
        if (nMouseButtons == 0) ptMenu->isMouseUpSinceClick = 1;
        nKey = ControlsMenu_FindKeyDown(anKeyboard, ptMenu->isMouseUpSinceClick ? nMouseButtons : 0);
        if (nKey < 0) return 0;
        ControlsMenu_PlayKeySound(ptMenu);
        for (int32 i = 0; i < CONFIG_ACTIONS && nConflict < 0; i++)
            if (ptMenu->anKey1[i] == nKey || ptMenu->anKey2[i] == nKey) nConflict = i;
    }
    if (!ptMenu->isSecondColumn && ptMenu->anKey1[r] == ptMenu->anKey2[r]) {
        ControlsMenu_SetKey(ptMenu, 1, r, nKey);
        ControlsMenu_SetKey(ptMenu, 2, r, nKey);
    } else {
        ControlsMenu_SetKey(ptMenu, ptMenu->isSecondColumn ? 2 : 1, r, nKey);
    }
    ControlsMenu_CloseGap(ptMenu, r);
    if (nConflict >= 0 && nConflict != r) {
        if (ptMenu->anKey1[nConflict] == nKey) ControlsMenu_SetKey(ptMenu, 1, nConflict, -1);
        if (ptMenu->anKey2[nConflict] == nKey) ControlsMenu_SetKey(ptMenu, 2, nConflict, -1);
        ControlsMenu_CloseGap(ptMenu, nConflict);
    }
    KeyQueue_Clear();
    MenuManager_SetInteractive();
    ptMenu->isWaitingForKey = 0;
    ptMenu->nSelectedRow = -1;
    return 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void ControlsMenu_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptMenu) + sizeof(MenuWindow), 0, sizeof(ControlsMenu) - sizeof(MenuWindow));
    MenuWindow* w = &ptMenu->tWindow;
    w->eAlignModeX = w->eAlignModeY = ALIGNMODE_CENTRE;
    w->nX = 300;
    w->nY = 230;
    w->nWidth = 534;
    w->nHeight = 200;
    for (int32 i = 0; i < CONTROLSMENU_ROWS; i++) ptMenu->anKey1[i] = ptMenu->anKey2[i] = -1;
    ptMenu->nSelectedRow = -1;
    // Every new widget plays the same sequence.
    ptMenu->anKeySound[0] = 0xC8FB1A07u;
    ptMenu->anKeySound[1] = 0x39EA7756u;
    ptMenu->anKeySound[2] = 0x7FF13CCDu;
}

static void ControlsMenu_RegisterSymbols(QTask* ptQTask) {
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    if (ptMenu->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    Task_GetName(ptQTask, zName);
    snprintf(ptMenu->zOffsetVariable, sizeof(ptMenu->zOffsetVariable), "%s.nOffset", zName);
    snprintf(ptMenu->zResetVariable, sizeof(ptMenu->zResetVariable), "%s.isReset", zName);
    Script_RegisterDynamicIntVariable(ptMenu->zOffsetVariable, &ptMenu->nOffset);
    Script_RegisterDynamicCharVariable(ptMenu->zResetVariable, reinterpret_cast<int8*>(&ptMenu->isReset));
    ptMenu->isSymbolsRegistered = 1;
}

static void ControlsMenu_RemoveSymbols(QTask* ptQTask) {
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    if (!ptMenu->isSymbolsRegistered) return;
    Script_UnregisterDynamicVariable(ptMenu->zOffsetVariable);
    Script_UnregisterDynamicVariable(ptMenu->zResetVariable);
    ptMenu->isSymbolsRegistered = 0;
}

static void ControlsMenu_Delete(QTask* ptQTask) {
    ControlsMenu_FreeTexts(ControlsMenu_Of(ptQTask));
    ControlsMenu_RemoveSymbols(ptQTask);
}

// Without "font2.fnt" among the menu's resources the table keeps its keys and draws no texts.
static void ControlsMenu_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    ControlsMenu_FreeTexts(ptMenu);
    MenuManager* ptManager = ptMenu->tWindow.ptManager;
    Font* ptFont = ptManager ? MenuManager_FindResourceItem(ptManager, "font2.fnt") : nullptr;
    for (int32 r = 0; r < CONFIG_ACTIONS && ptFont; r++) {
        ptMenu->aptNameTexts[r] = ScreenText_Create(ptFont, 0.0f, 0.0f, Language_GetText(Config_GetActionName(r)));
        ptMenu->aptKey1Texts[r] = ScreenText_Create(ptFont, 0.0f, 0.0f, "");
        ptMenu->aptKey2Texts[r] = ScreenText_Create(ptFont, 0.0f, 0.0f, "");
        // The texts are made again when the language changes: the keys the table holds stay.
        int32 nKey2 = ptMenu->anKey2[r];
        ControlsMenu_SetKey(ptMenu, 1, r, ptMenu->anKey1[r]);
        ControlsMenu_SetKey(ptMenu, 2, r, nKey2);
    }
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void ControlsMenu_InitData(QTask* ptQTask) {
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    MenuManager* ptManager = ptMenu->tWindow.ptManager;
    QTask* ptSlideBar = QTask_GetFirstChildOfType(ptQTask, SlideBar_GetTaskType());
    // The mouse wheel scrolls the table through its slide bar.
    if (ptSlideBar && ptManager) MenuManager_SetCaptureTask(ptManager, ptSlideBar);
    ControlsMenu_Fill(ptMenu);
    MenuWindow_InitData(ptQTask);
}

// One record per key of each action, in row order; a row's equal keys give one record. At most
// 106 records (53 rows of two): the list always has room.
static void ControlsMenu_ChangeData(QTask* ptQTask) {
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    int32 nCount = 0;
    for (int32 r = 0; r < CONFIG_ACTIONS; r++) {
        if (ptMenu->aisHeader[r]) continue;
        uint32 nMask0, nMask1;
        Config_GetActionMasks(r, &nMask0, &nMask1);
        int32 anKeys[2] = {ptMenu->anKey1[r], ptMenu->anKey2[r] != ptMenu->anKey1[r] ? ptMenu->anKey2[r] : -1};
        for (int32 nKey : anKeys) {
            if (nKey < 0 || nKey >= CONFIG_KEYS) continue;
            uint32 nCode;
            Config_GetKeyInfo(nKey, nullptr, &nCode);
            ptProfile->aKeyBindings[nCount++] = {nMask0, nMask1, nCode >> 30, nCode & 0x3FFFFFFFu};
        }
    }
    ptProfile->nKeyBindings = nCount;
    MenuWindow_ChangeData(ptQTask);
}

// The slide bar stands at the table's right edge, as tall as the table.
static void ControlsMenu_PlaceSlideBar(ControlsMenu* ptMenu) {
    QTask* ptSlideBar = QTask_GetFirstChildOfType(&ptMenu->tWindow.tQTask, SlideBar_GetTaskType());
    if (!ptSlideBar) return;
    MenuWindow* ptBar = reinterpret_cast<MenuWindow*>(ptSlideBar);
    ptBar->nX = ptMenu->tWindow.nX + ptMenu->tWindow.nWidth + 4;
    ptBar->nY = ptMenu->tWindow.nY;
}

static void ControlsMenu_Run(QTask* ptQTask) {
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    MenuWindow* w = &ptMenu->tWindow;
    ControlsMenu_PlaceSlideBar(ptMenu);
    if (ptMenu->isReset) {
        // The defaults go into the profile at once, not only when the page is applied.
        Config_ResetKeyBindings();
        ControlsMenu_Fill(ptMenu);
        ptMenu->isReset = 0;
    }
    if (!ptMenu->isWaitingForKey) {
        int32 nMouseX = 0, nMouseY = 0;
        MenuWindow_UpdateMouse(w->nX, w->nY, w, w->nWidth, w->nHeight, &nMouseX, &nMouseY);
        int32 r = ControlsMenu_GetOffset(ptMenu) + (nMouseY - w->nY) / CONTROLSMENU_ROW_HEIGHT;
        if (w->isClicked && r >= 0 && r < CONFIG_ACTIONS) {
            ptMenu->nSelectedRow = r;
            if (!ptMenu->aisHeader[r]) {
                ptMenu->isSecondColumn = nMouseX > w->nX + 364;
                ControlsMenu_SetText(ptMenu->isSecondColumn ? ptMenu->aptKey2Texts[r] : ptMenu->aptKey1Texts[r],
                                     Language_GetText("Select a key or button"));
                MenuManager_SetShown();
                ptMenu->isWaitingForKey = 1;
                ptMenu->isMouseUpSinceClick = 0;
                SoundSys_PlaySample("menu_sel2", 0, nullptr);
            }
        }
    } else {
        const uint8* anKeyboard = Keyboard_GetState();
        if (!(anKeyboard[CONTROLSMENU_DIK_ESCAPE] & 0x80))
            ControlsMenu_TakeKey(ptMenu, KeyQueue_Pop(), anKeyboard, Mouse_GetState()->nButtonMask);
    }
    MenuWindow_Run(ptQTask);
}

static void ControlsMenu_DrawText(ScreenText* ptText, float x, float y, float r, float g, float b, float a) {
    if (!ptText) return;
    ptText->vX = x;
    ptText->vY = y;
    ptText->vRed = r, ptText->vGreen = g, ptText->vBlue = b;
    ptText->vAlpha = a;
    ptText->nFlags |= QVERTEX_ALPHA;
    ScreenText_Draw(ptText);
}

static void ControlsMenu_Draw(QTask* ptQTask, void* pxContext) {
    ControlsMenu* ptMenu = ControlsMenu_Of(ptQTask);
    MenuWindow* w = &ptMenu->tWindow;
    MenuWindow_Draw(ptQTask, pxContext);
    int32 W = Display_GetMode()->nWidth, H = Display_GetMode()->nHeight;
    int32 nFade = w->ptManager ? w->ptManager->nFadeLevel : 16;
    float a = (float)(nFade - 8) * 0.125f;
    a = a < 0.0f ? 0.0f : a;
    // The frame and the separators: 0.4, 0.6, 1.0 of full intensity.
    const float vFrameR = 0.4f * 128.0f, vFrameG = 0.6f * 128.0f, vFrameB = 128.0f;
    float x0 = (float)(W / 2 - 319 + w->nX), y0 = (float)(H / 2 - 239 + w->nY);
    float x1 = x0 + (float)(w->nWidth - 1), y1 = y0 + (float)(w->nHeight - 1);
    const float avFrame[] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
    Draw2D_Polyline(5, avFrame, 0.0f, 0.0f, 0.0f, vFrameR, vFrameG, vFrameB, a, 1.0f, 0.0f, 1.0f, 1.0f, QVERTEX_ALPHA,
                    0);
    int32 nOffset = ControlsMenu_GetOffset(ptMenu);
    for (int32 k = 0; k < CONTROLSMENU_SHOWN; k++) {
        int32 r = nOffset + k;
        if (r >= CONFIG_ACTIONS || !ptMenu->aptNameTexts[r]) continue;
        float X = (float)(W / 2 - 320 + w->nX), Y = (float)(H / 2 - 240 + w->nY + CONTROLSMENU_ROW_HEIGHT * k);
        if (ptMenu->aisHeader[r]) {
            ControlsMenu_DrawText(ptMenu->aptNameTexts[r], X + 4, Y + 5, 0.0f, 0.0f, 0.0f, a);
            Draw2D_RectW(X, Y, 534.0f, 20.0f, 15.36f, 35.84f, 98.56f, a, QVERTEX_ALPHA, 0);
        } else {
            ControlsMenu_DrawText(ptMenu->aptNameTexts[r], X + 4, Y + 5, 51.2f, 76.8f, 128.0f, a);
        }
        ControlsMenu_DrawText(ptMenu->aptKey1Texts[r], X + 198, Y + 5, 128.0f, 96.0f, 0.0f, a);
        ControlsMenu_DrawText(ptMenu->aptKey2Texts[r], X + 368, Y + 5, 128.0f, 96.0f, 0.0f, a);
        bool isEven = (r & 1) == 0;
        float vCell = a * 0.5f;
        if (isEven) {
            Draw2D_RectW(X, Y, 194.0f, 20.0f, 6.4f, 16.0f, 32.0f, vCell, QVERTEX_ALPHA, 0);
            Draw2D_RectW(X + 194, Y, 170.0f, 20.0f, 9.6f, 24.0f, 48.0f, vCell, QVERTEX_ALPHA, 0);
            Draw2D_RectW(X + 364, Y, 170.0f, 20.0f, 9.6f, 24.0f, 48.0f, vCell, QVERTEX_ALPHA, 0);
        } else {
            Draw2D_RectW(X, Y, 194.0f, 20.0f, 3.2f, 8.0f, 16.0f, vCell, QVERTEX_ALPHA, 0);
            Draw2D_RectW(X + 194, Y, 170.0f, 20.0f, 6.4f, 16.0f, 32.0f, vCell, QVERTEX_ALPHA, 0);
            Draw2D_RectW(X + 364, Y, 170.0f, 20.0f, 6.4f, 16.0f, 32.0f, vCell, QVERTEX_ALPHA, 0);
        }
    }
    for (float vX : {x0 + 194.0f, x0 + 364.0f})
        Draw2D_Line(vX, y0, 0.0f, vX, y1, 0.0f, vFrameR, vFrameG, vFrameB, vFrameR, vFrameG, vFrameB, a, 1.0f,
                    QVERTEX_ALPHA, 0);
}

/*
==============================================================================
NATIVES AND REGISTRATION
==============================================================================
*/
// The slide bar's 0..1 and the first row shown 0..43 (53 rows less the 10 shown). The products
// are taken in double precision: 43 times the single-precision 1/43 is just under 1 there (it
// would round to 1 in single precision), so the integer result of the last row is 0.
static ScriptValue* ControlsMenu_NativeFloatFromOffset(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    (void)pxContext;
    return ScriptValue_SetFloat(ptResult, (double)Script_GetIntArg(ptArgs, 0) * (double)0.023255814f);
}

static ScriptValue* ControlsMenu_NativeOffsetFromFloat(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    (void)pxContext;
    return ScriptValue_SetFloat(ptResult, Script_GetFloatArg(ptArgs, 0) * 43.0 + 0.5);
}

void ControlsMenu_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, ControlsMenu_Run},
        {Screen_GetDrawEvent(), ControlsMenu_Draw},
        {QTASK_EVENT_DELETE, ControlsMenu_Delete},
        {QTASK_EVENT_CREATE, ControlsMenu_Create},
        {TaskParams_GetUpdateInternalDataEvent(), ControlsMenu_UpdateInternalData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ControlsMenu_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ControlsMenu_RemoveSymbols},
        {MenuWindow_GetInitDataEvent(), ControlsMenu_InitData},
        {MenuWindow_GetChangeDataEvent(), ControlsMenu_ChangeData},
    };
    const TaskTypeDesc tDesc = {"ControlsMenu", (int32)sizeof(ControlsMenu), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL};
    controlsmenu.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterFloatFunction("ControlsMenu_ConvertFloatFromOffset", ControlsMenu_NativeFloatFromOffset, nullptr, 1);
    Script_RegisterFloatFunction("ControlsMenu_ConvertOffsetFromFloat", ControlsMenu_NativeOffsetFromFloat, nullptr, 1);
}

void ControlsMenu_UnregisterTaskType(void) {
    Script_UnregisterSymbol("ControlsMenu_ConvertFloatFromOffset");
    Script_UnregisterSymbol("ControlsMenu_ConvertOffsetFromFloat");
    TaskTypeDesc_Unregister(&controlsmenu.eType);
}

uint16 ControlsMenu_GetTaskType(void) { return controlsmenu.eType; }
