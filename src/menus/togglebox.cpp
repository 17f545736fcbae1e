// The toggle box: its two halves and words, the data scripts, the change by click or by the
// pending Left and Right keys a frame hands it, and its drawing.
#include "menus/togglebox.h"

#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "game/options/language.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/menutext.h"
#include "menus/screen.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "script/script.h"
#include "sound/soundsys.h"

// Holds a yes-or-no value in isOn and moves it between scripts, input and screen. InitData pulls
// the value in through the Get Data script, Run flips it on a click or a pending key and then runs
// the Modify Data script, and ChangeData hands it out through the Set Data script.
// UpdateInternalData compiles the scripts that the other handlers evaluate. Two parentless windows
// serve Run as hit areas; the box owns them together with the two word texts and frees both pairs
// on delete.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptParams;
} togglebox;

static ToggleBox* ToggleBox_Of(QTask* ptQTask) { return reinterpret_cast<ToggleBox*>(ptQTask); }
static MenuWindow* ToggleBox_Half(QTask* ptHalf) { return reinterpret_cast<MenuWindow*>(ptHalf); }

// The base part is set up first and left alone by the memset, which starts just behind tWindow.
// Zeroing the rest makes the text pointers null and the symbol flag 0, which the later free and
// register steps test.
static void ToggleBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(ToggleBox) - sizeof(MenuWindow));
    ptBox->tWindow.nWidth = 50;
    ptBox->tWindow.nHeight = 15;
    ptBox->tWindow.eAlignModeX = ALIGNMODE_CENTRE;
    ptBox->tWindow.eAlignModeY = 1;
    // Yes is the starting value and stands when no Get Data script is set.
    ptBox->isOn = 1;
    ptBox->isEnabled = 1;
    ptBox->ptYesHalf = MenuWindow_New(nullptr, ptBox->tWindow.ptManager);
    ptBox->ptNoHalf = MenuWindow_New(nullptr, ptBox->tWindow.ptManager);
}

static void ToggleBox_RemoveSymbols(QTask* ptQTask) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    if (!ptBox->isSymbolsRegistered) return;
    // Uses the stored name instead of building it again, so it matches the registered one even if
    // the task has been renamed since.
    Script_UnregisterDynamicVariable(ptBox->zVariable);
    ptBox->isSymbolsRegistered = 0;
}

static void ToggleBox_RegisterSymbols(QTask* ptQTask) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    if (ptBox->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    snprintf(ptBox->zVariable, sizeof(ptBox->zVariable), "%s.isOn", Task_GetName(ptQTask, zName));
    // The script system is given the address of isOn, so the variable has to be unregistered
    // before the box's memory goes; ToggleBox_Delete sees to that.
    Script_RegisterDynamicIntVariable(ptBox->zVariable, &ptBox->isOn);
    ptBox->isSymbolsRegistered = 1;
}

// Nulling both pointers lets this run repeatedly without freeing a text twice, and makes
// ToggleBox_DrawWord skip words that were not made again.
static void ToggleBox_FreeWords(ToggleBox* ptBox) {
    if (ptBox->ptYesText) ScreenText_Free(ptBox->ptYesText);
    if (ptBox->ptNoText) ScreenText_Free(ptBox->ptNoText);
    ptBox->ptYesText = ptBox->ptNoText = nullptr;
}

static void ToggleBox_Delete(QTask* ptQTask) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    ToggleBox_FreeWords(ptBox);
    // The halves were created without a parent task, so the box deletes them itself.
    if (ptBox->ptYesHalf) MenuWindow_Delete(ptBox->ptYesHalf);
    if (ptBox->ptNoHalf) MenuWindow_Delete(ptBox->ptNoHalf);
    ptBox->ptYesHalf = ptBox->ptNoHalf = nullptr;
    LevelExpression_Free(&ptBox->tIsEnabled);
    LevelExpression_Free(&ptBox->tGetData);
    LevelExpression_Free(&ptBox->tSetData);
    LevelExpression_Free(&ptBox->tModifyData);
    ToggleBox_RemoveSymbols(ptQTask);
}

// The two words in the profile's language, on "font4.fnt" of the menu set.
static void ToggleBox_MakeWords(ToggleBox* ptBox) {
    // Both UpdateInternalData and InitData come here, so the earlier pair has to go before a new
    // one is made.
    ToggleBox_FreeWords(ptBox);
    MenuManager* ptManager = ptBox->tWindow.ptManager;
    Font* ptFont = ptManager ? MenuManager_FindResourceItem(ptManager, "font4.fnt") : nullptr;
    // Without a manager or the font the words stay null; the box still takes input and draws its
    // bar.
    if (!ptFont) return;
    ptBox->ptYesText = ScreenText_Create(ptFont, 0.0f, 0.0f, Language_GetString("Yes", Config_GetLanguage(), 1));
    ptBox->ptNoText = ScreenText_Create(ptFont, 0.0f, 0.0f, Language_GetString("No", Config_GetLanguage(), 1));
}

static void ToggleBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    ToggleBox_MakeWords(ptBox);
    LevelExpression_Compile(&ptBox->tIsEnabled, ptQTask);
    LevelExpression_Compile(&ptBox->tGetData, ptQTask);
    LevelExpression_Compile(&ptBox->tSetData, ptQTask);
    LevelExpression_Compile(&ptBox->tModifyData, ptQTask);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void ToggleBox_InitData(QTask* ptQTask) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    // Any result but zero counts as on, so 0.5 gives 1.
    if (LevelExpression_IsSet(&ptBox->tGetData))
        ptBox->isOn = LevelExpression_Evaluate(&ptBox->tGetData, ptQTask) != 0.0f ? 1 : 0;
    ToggleBox_MakeWords(ptBox);
    MenuWindow_InitData(ptQTask);
}

static void ToggleBox_ChangeData(QTask* ptQTask) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    // The script's result is dropped: only its effects count, and it can read the value through
    // the registered variable.
    if (LevelExpression_IsSet(&ptBox->tSetData)) LevelExpression_Evaluate(&ptBox->tSetData, ptQTask);
    MenuWindow_ChangeData(ptQTask);
}

static void ToggleBox_Run(QTask* ptQTask) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    // The result is cut to an integer first, so 0.5 disables the box, although the same result
    // from the Get Data script means on. Without an expression isEnabled keeps the 1 set at
    // creation.
    if (LevelExpression_IsSet(&ptBox->tIsEnabled))
        ptBox->isEnabled = (int32)LevelExpression_Evaluate(&ptBox->tIsEnabled, ptQTask) ? 1 : 0;
    if (ptBox->isEnabled) {
        MenuWindow* ptYes = ToggleBox_Half(ptBox->ptYesHalf);
        MenuWindow* ptNo = ToggleBox_Half(ptBox->ptNoHalf);
        // A width of 50 gives two halves of 25, the right one starting at nX + 25. ToggleBox_Draw
        // divides the same way, so the coloured half and the clickable half agree.
        int32 nHalf = w->nWidth / 2;
        ptYes->ptManager = ptNo->ptManager = w->ptManager;
        MenuWindow_UpdateMouse(w->nX, w->nY, ptYes, nHalf, w->nHeight, nullptr, nullptr);
        MenuWindow_UpdateMouse(w->nX + nHalf, w->nY, ptNo, nHalf, w->nHeight, nullptr, nullptr);
        int isChanged = 0;
        // A half reacts only while the value stands on the other side, so clicking the half
        // already chosen plays no sound and runs no script. The else allows one change per frame
        // at most.
        if ((ptYes->isClicked || w->nPendingKey == MENUWINDOW_KEY_LEFT) && !ptBox->isOn) {
            ptBox->isOn = 1;
            isChanged = 1;
        } else if ((ptNo->isClicked || w->nPendingKey == MENUWINDOW_KEY_RIGHT) && ptBox->isOn) {
            ptBox->isOn = 0;
            isChanged = 1;
        }
        if (isChanged) {
            SoundSys_PlaySample("menu_high", 0, nullptr);
            // Runs after isOn has been set, so a script that reads the variable sees the new
            // value.
            if (LevelExpression_IsSet(&ptBox->tModifyData)) LevelExpression_Evaluate(&ptBox->tModifyData, ptQTask);
        }
    }
    // The base run also happens for a disabled box, which ignores its halves and keys but remains
    // a window.
    MenuWindow_Run(ptQTask);
}

static void ToggleBox_DrawWord(ScreenText* ptText, float vCentreX, float vCentreY, float a) {
    if (!ptText) return;
    // Cut to whole pixels: a centre of 112.5 and a row width of 20 give 102.5, drawn at 102.
    ptText->vX = (float)(int32)(vCentreX - (float)ScreenText_GetMaxRowWidth(ptText) * 0.5f);
    ptText->vY = (float)(int32)(vCentreY - (float)ScreenText_GetHeight(ptText) * 0.5f);
    ptText->vRed = ptText->vGreen = ptText->vBlue = 0.0f;
    ptText->vAlpha = a;
    ptText->nFlags |= QVERTEX_ALPHA;
    ScreenText_Draw(ptText);
}

static void ToggleBox_Draw(QTask* ptQTask, void* pxContext) {
    ToggleBox* ptBox = ToggleBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    MenuWindow_Draw(ptQTask, pxContext);
    float a = MenuText_FadeAlpha(w);
    float x = (float)MenuWindow_ToScreenX(w->nX), y = (float)MenuWindow_ToScreenY(w->nY);
    float fw = (float)w->nWidth, fh = (float)w->nHeight;
    // The words sit at the middle of each half: for a width of 50, at 12.5 and 37.5 from the left
    // edge.
    ToggleBox_DrawWord(ptBox->ptYesText, x + fw * 0.25f, y + fh * 0.5f, a);
    ToggleBox_DrawWord(ptBox->ptNoText, x + fw * 0.75f, y + fh * 0.5f, a);
    float f = ptBox->isEnabled ? 128.0f : 64.0f;
    // An enabled box gets 51.2, 76.8, 128 normally and 115.2, 115.2, 128 when highlighted; a
    // disabled one gets half of these.
    float r = (w->isHighlighted ? 0.9f : 0.4f) * f, g = (w->isHighlighted ? 0.9f : 0.6f) * f, b = f;
    float vHalf = (float)(w->nWidth / 2);
    Draw2D_RectW(ptBox->isOn ? x : x + vHalf, y, vHalf, fh, r, g, b, a, QVERTEX_ALPHA, 0);
    MenuWindow_DrawHighlight(w, 0.5f, ptBox->isEnabled ? a : a * 0.5f, w->isHighlighted);
}

void ToggleBox_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Get Data Script", VarString, ToggleBox, tGetData, PARAM_FLAG_FILE),
        PARAM_FIELD("Set Data Script", VarString, ToggleBox, tSetData, PARAM_FLAG_FILE),
        PARAM_FIELD("Modify Data Script", VarString, ToggleBox, tModifyData, PARAM_FLAG_FILE),
        PARAM_FIELD("isEnabled Expression", VarString, ToggleBox, tIsEnabled, PARAM_FLAG_FILE),
    };
    // The table is filled at the time of the call, because several event numbers come from getters
    // of other modules.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, ToggleBox_Run},
        {Screen_GetDrawEvent(), ToggleBox_Draw},
        {QTASK_EVENT_DELETE, ToggleBox_Delete},
        {QTASK_EVENT_CREATE, ToggleBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), ToggleBox_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), ToggleBox_InitData},
        {MenuWindow_GetChangeDataEvent(), ToggleBox_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ToggleBox_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ToggleBox_RemoveSymbols},
    };
    const TaskTypeDesc tDesc = {"ToggleBox", (int32)sizeof(ToggleBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &togglebox.ptParams};
    togglebox.eType = TaskTypeDesc_Register(&tDesc);
}

void ToggleBox_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&togglebox.eType);
}

uint16 ToggleBox_GetTaskType(void) { return togglebox.eType; }
