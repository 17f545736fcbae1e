// Menu texts, text selections and buttons: the text object on a menu font, its expressions
// (enabled, visible, collect, click), the highlight and glow of the active item, the number keys
// of a selection, and the plain sprite button.
#include "menus/menutext.h"

#include <cstdio>
#include <cstring>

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
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "script/script.h"
#include "sound/soundsys.h"

// Turns mouse, Return and number keys into script calls on menu lines, and draws those lines and
// plain sprite buttons. Updating a text's internal data finds its font, builds the text object and
// compiles four expressions. Each run then evaluates visible, collect and enabled before it looks
// at clicks, and drawing uses what the run left behind. A collect expression changes its text
// through MenuText_SetCurrentText, which finds the target in the shared ptCollecting. A selection
// only marks the chosen child, whose own run does the activation.
static struct {
    uint16 eText = QTASK_TYPE_UNDEFINED, eSelection = QTASK_TYPE_UNDEFINED, eButton = QTASK_TYPE_UNDEFINED;
    ParamList* ptTextParams;
    ParamList* ptSelectionParams;
    ParamList* ptButtonParams;
    MenuText* ptCollecting;  // the text whose collect expression is being evaluated
} menutext;

// The colours of the four indexes on the 0..128 scale; the fifth is the highlight.
static const float menutext_avColours[5][3] = {
    {0.0f, 0.0f, 0.0f}, {128.0f, 128.0f, 128.0f}, {51.2f, 76.8f, 128.0f}, {128.0f, 96.0f, 0.0f}, {115.2f, 115.2f, 128.0f}};
// Row of the table above. The draw masks a text's own colour index to 0..3, so that index cannot
// reach this row.
#define MENUTEXT_HIGHLIGHT 4

// An index outside 0..4 gives row 1, white.
const float* MenuText_GetColour(int32 nIndex) { return menutext_avColours[nIndex >= 0 && nIndex <= 4 ? nIndex : 1]; }

// The place in this list is both the value of the script constant and the row in the colour table:
// TEXT_ORANGE is 3, the row 128, 96, 0.
static const char* const menutext_azColourNames[] = {"TEXT_BLACK", "TEXT_WHITE", "TEXT_GREEN", "TEXT_ORANGE"};

static MenuText* MenuText_Of(QTask* ptQTask) { return reinterpret_cast<MenuText*>(ptQTask); }

// The first eight fade levels are fully transparent and the next eight bring the window in: level
// 8 gives 0, level 12 gives 0.5, level 16 gives 1. There is no upper limit here. A window without
// a manager counts as fully faded in.
float MenuText_FadeAlpha(const MenuWindow* ptWindow) {
    int32 nLevel = ptWindow->ptManager ? ptWindow->ptManager->nFadeLevel : MENUMANAGER_FADE_FULL;
    float a = (float)(nLevel - 8) * 0.125f;
    return a < 0.0f ? 0.0f : a;
}

// The raw level, for the exact comparison with full fade that the highlight needs.
static int32 MenuText_FadeLevel(const MenuWindow* ptWindow) {
    return ptWindow->ptManager ? ptWindow->ptManager->nFadeLevel : MENUMANAGER_FADE_FULL;
}

// A number from an expression: truncated toward zero; 0 when it has no text or did not compile.
static int32 MenuText_EvaluateInt(LevelExpression* ptExpression, QTask* ptOwner, int32 nDefault) {
    // With no expression set, the caller's default comes back. The visible expression passes the
    // present value, so a text without one stays as it is.
    if (!LevelExpression_IsSet(ptExpression)) return nDefault;
    return (int32)LevelExpression_Evaluate(ptExpression, ptOwner);
}

// The size of the text object: the widest line, and one line of the font for each line.
static void MenuText_TakeSize(MenuText* ptText) {
    MenuWindow* w = &ptText->tWindow;
    w->nWidth = ptText->ptText ? ScreenText_GetMaxRowWidth(ptText->ptText) : 0;
    // The height is that of a single font line, whatever the number of rows. Without a text object
    // both sizes are 0.
    w->nHeight = ptText->ptText && ptText->ptFont ? Font_GetLineHeight(ptText->ptFont) : 0;
}

static void MenuText_Collect(MenuText* ptText) {
    if (!LevelExpression_IsSet(&ptText->tCollectText)) return;
    // The outer text is put back afterwards, so a collect that sets off another one still writes
    // to its own text when it goes on.
    MenuText* ptOuter = menutext.ptCollecting;
    menutext.ptCollecting = ptText;
    LevelExpression_Evaluate(&ptText->tCollectText, &ptText->tWindow.tQTask);
    menutext.ptCollecting = ptOuter;
}

// The enabled expression decides both whether the text reacts and whether it takes the highlight.
static void MenuText_EvaluateEnabled(MenuText* ptText) {
    // Without an expression both fields keep the values they had.
    if (!LevelExpression_IsSet(&ptText->tIsEnabled)) return;
    ptText->isEnabled = MenuText_EvaluateInt(&ptText->tIsEnabled, &ptText->tWindow.tQTask, 0);
    // This replaces the value taken from the click script, so an enabled text can be selected even
    // without such a script.
    ptText->tWindow.isSelectable = ptText->isEnabled ? 1 : 0;
}

void MenuText_SetCurrentText(const char* zText, int32 nValue) {
    MenuText* ptText = menutext.ptCollecting;
    // Outside a collect expression there is no target and the call does nothing.
    if (!ptText) return;
    // Stored even when there is no text object, so the script variable bound to it follows the
    // expression in that case too.
    ptText->nTextValue = nValue;
    if (!ptText->ptText) return;
    ScreenText_SetString(ptText->ptText, zText ? zText : "");
    MenuText_TakeSize(ptText);
    // A null or empty text has width 0, whatever the text object measured.
    if (!zText || !zText[0]) ptText->tWindow.nWidth = 0;
}

/*
==============================================================================
MENUTEXT
==============================================================================
*/
static void MenuText_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    MenuText* ptText = MenuText_Of(ptQTask);
    // Wipes all that lies behind the MenuWindow, so pointers are null and expressions have no
    // source. The defaults other than zero have to come after it.
    memset(reinterpret_cast<char*>(ptText) + sizeof(MenuWindow), 0, sizeof(MenuText) - sizeof(MenuWindow));
    ptText->tWindow.nX = 300;
    ptText->tWindow.nY = 230;
    ptText->tWindow.eAlignModeX = ALIGNMODE_CENTRE;
    ptText->tWindow.eAlignModeY = 1;
    ptText->nTextValue = -1;
    ptText->isDimWhenDisabled = 1;
    ptText->isVisible = 1;
}

static void MenuText_RemoveSymbols(QTask* ptQTask) {
    MenuText* ptText = MenuText_Of(ptQTask);
    if (!ptText->isSymbolsRegistered) return;
    // Uses the name saved at registration rather than asking the task for its name again, so the
    // variable is found even if the task has been renamed since.
    Script_UnregisterDynamicVariable(ptText->zVariable);
    ptText->isSymbolsRegistered = 0;
}

static void MenuText_RegisterSymbols(QTask* ptQTask) {
    MenuText* ptText = MenuText_Of(ptQTask);
    if (ptText->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    // A task named "Line1" gets the variable "Line1.nID". The script system is given the address
    // of nTextValue, so the variable has to be removed before the task goes away.
    snprintf(ptText->zVariable, sizeof(ptText->zVariable), "%s.nID", Task_GetName(ptQTask, zName));
    Script_RegisterDynamicIntVariable(ptText->zVariable, &ptText->nTextValue);
    ptText->isSymbolsRegistered = 1;
}

static void MenuText_FreeText(MenuText* ptText) {
    if (ptText->ptText) ScreenText_Free(ptText->ptText);
    ptText->ptText = nullptr;
}

static void MenuText_Delete(QTask* ptQTask) {
    MenuText* ptText = MenuText_Of(ptQTask);
    // A script may delete the text it is filling; a later MenuText_SetCurrentText in the same
    // expression then finds no target instead of a dead one.
    if (menutext.ptCollecting == ptText) menutext.ptCollecting = nullptr;
    MenuText_FreeText(ptText);
    // Symbols are removed here only for a task that has a level task id.
    if (LevelQTaskID_Find(ptQTask) >= 0) MenuText_RemoveSymbols(ptQTask);
    LevelExpression_Free(&ptText->tOnClick);
    LevelExpression_Free(&ptText->tIsEnabled);
    LevelExpression_Free(&ptText->tIsVisible);
    LevelExpression_Free(&ptText->tCollectText);
}

static void MenuText_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    MenuText* ptText = MenuText_Of(ptQTask);
    MenuWindow* w = &ptText->tWindow;
    // Without a manager or a font the size stays 0 by 0.
    w->nWidth = w->nHeight = 0;
    if (w->ptManager) {
        ptText->ptFont = ptText->zFontName[0] ? MenuManager_FindResourceItem(w->ptManager, ptText->zFontName) : nullptr;
        ptText->ptGlow = MenuManager_FindSprite(w->ptManager, "glow.spr");
        // This handler can run again on a live text, so the old text object is freed before
        // another is made. It is also freed when the font is no longer found.
        MenuText_FreeText(ptText);
        if (ptText->ptFont) {
            // The text key is looked up in the current language; a null result becomes an empty
            // line, not a null string.
            const char* zString = Language_GetString(ptText->zTextKey, Config_GetLanguage(), 1);
            ptText->ptText = ScreenText_Create(ptText->ptFont, (float)MenuWindow_ToScreenX(w->nX),
                                               (float)MenuWindow_ToScreenY(w->nY), zString ? zString : "");
            MenuText_TakeSize(ptText);
        }
    }
    LevelExpression_Compile(&ptText->tOnClick, ptQTask);
    LevelExpression_Compile(&ptText->tIsEnabled, ptQTask);
    LevelExpression_Compile(&ptText->tIsVisible, ptQTask);
    LevelExpression_Compile(&ptText->tCollectText, ptQTask);
    // First guess at selectable: there is a click script. It has to come before the enabled
    // expression, which may overrule it.
    w->isSelectable = ptText->tOnClick.zSource && ptText->tOnClick.zSource[0] ? 1 : 0;
    MenuText_EvaluateEnabled(ptText);
    ptText->isVisible = MenuText_EvaluateInt(&ptText->tIsVisible, ptQTask, ptText->isVisible);
    // Comes after the text object is built, since the collected string replaces the one found by
    // key and the size is measured anew. The base handler runs last, with the size settled.
    MenuText_Collect(ptText);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void MenuText_Run(QTask* ptQTask) {
    MenuText* ptText = MenuText_Of(ptQTask);
    MenuWindow* w = &ptText->tWindow;
    ptText->isVisible = MenuText_EvaluateInt(&ptText->tIsVisible, ptQTask, ptText->isVisible);
    // Collecting before the enabled test lets an enabled expression that reads the text's nID see
    // this tick's value.
    MenuText_Collect(ptText);
    MenuText_EvaluateEnabled(ptText);
    // Tests only that there is source text. Whether the expression is set is asked again below,
    // before it is evaluated, so a script that is not set takes the hover and the click but plays
    // no sound.
    int isClickable = ptText->tOnClick.zSource && ptText->tOnClick.zSource[0];
    if (isClickable && ptText->isEnabled) {
        MenuWindow_UpdateMouse(w->nX, w->nY, w, w->nWidth, w->nHeight, nullptr, nullptr);
        // Hovering moves the menu's selection, so mouse and keys share one active item.
        if (w->isHovered && w->ptManager) MenuManager_SelectItem(w->ptManager, w);
        // Three ways lead here: a mouse click, Return handed to this window, and a number key
        // passed on by the selection.
        if (w->isClicked || w->nPendingKey == MENUWINDOW_KEY_RETURN || ptText->isActivateRequest) {
            // Cleared before the script runs, so one key press activates the text once.
            ptText->isActivateRequest = 0;
            if (LevelExpression_IsSet(&ptText->tOnClick)) {
                LevelExpression_Evaluate(&ptText->tOnClick, ptQTask);
                SoundSys_PlaySample(ptText->zClickSound[0] ? ptText->zClickSound : "menu_sel", 0, nullptr);
            }
        }
    }
    // The key is dropped whether or not it was used. Otherwise a Return received while the text
    // was disabled would fire as soon as it became enabled.
    w->nPendingKey = 0;
    MenuWindow_Run(ptQTask);
}

static void MenuText_Draw(QTask* ptQTask, void* pxContext) {
    MenuText* ptText = MenuText_Of(ptQTask);
    MenuWindow* w = &ptText->tWindow;
    // A hidden text skips the base draw as well.
    if (!ptText->isVisible) return;
    MenuWindow_Draw(ptQTask, pxContext);
    float a = MenuText_FadeAlpha(w);
    // The highlight waits for the full fade, so a menu fading in or out shows its texts in their
    // plain colours.
    int isHighlighted = MenuText_FadeLevel(w) == MENUMANAGER_FADE_FULL && w->isHighlighted;
    // Only the two low bits choose the row: index 6 gives row 2.
    const float* pvColour = menutext_avColours[isHighlighted ? MENUTEXT_HIGHLIGHT : (ptText->nColourIndex & 3)];
    float sx = (float)MenuWindow_ToScreenX(w->nX), sy = (float)MenuWindow_ToScreenY(w->nY);
    if (ptText->ptText) {
        // Dimming halves the alpha, not the colour. With the fade at 0.5 a dimmed text is drawn at
        // 0.25.
        int isDim = (ptText->nColourIndex & MENUTEXT_HALF_BRIGHT) || (!ptText->isEnabled && ptText->isDimWhenDisabled);
        ScreenText* t = ptText->ptText;
        t->vX = sx;
        t->vY = sy;
        t->vRed = pvColour[0];
        t->vGreen = pvColour[1];
        t->vBlue = pvColour[2];
        t->vAlpha = isDim ? a * 0.5f : a;
        // The flag is added to those already set, which stay as they are.
        t->nFlags |= QVERTEX_ALPHA;
        ScreenText_Draw(t);
    }
    if (isHighlighted && ptText->ptGlow) {
        float fw = (float)w->nWidth, fh = (float)w->nHeight;
        // The glow reaches beyond the text by 40 percent of its width at each side and 20 percent
        // of its height above and below. A text of 100 by 20 at (200, 100) gets a quad from (160,
        // 96) to (340, 124).
        float x0 = sx - 0.4f * fw, y0 = sy - 0.2f * fh, x1 = sx + 1.4f * fw, y1 = sy + 1.2f * fh;
        Draw2D_SpriteQuad(ptText->ptGlow, x0, y0, x1, y0, x0, y1, x1, y1, pvColour[0] * 0.2f, pvColour[1] * 0.2f,
                          pvColour[2] * 0.2f, 0, 8, 0);
    }
}

static void MenuText_ChangeLanguage(QTask* ptQTask) {
    MenuText* ptText = MenuText_Of(ptQTask);
    MenuWindow* w = &ptText->tWindow;
    w->nWidth = w->nHeight = 0;
    if (w->ptManager && ptText->ptText) {
        // Takes the language from the manager here, whereas the first build asks the
        // configuration.
        const char* zString = Language_GetString(ptText->zTextKey, w->ptManager->nLanguage, 1);
        ScreenText_SetString(ptText->ptText, zString ? zString : "");
        MenuText_TakeSize(ptText);
    }
    // Collecting again puts the expression's string back over the one just looked up by key, and
    // measures it.
    MenuText_Collect(ptText);
    MenuWindow_ChangeLanguage(ptQTask);
}

/*
==============================================================================
MENUTEXTSELECTION
==============================================================================
*/

// Fresh presses of 1..9 then 0, on the main row or the keypad: the last fresh one wins.
static int32 MenuTextSelection_FreshDigit(void) {
    static const uint8 anMain[10] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
    static const uint8 anPad[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
    const uint8* pnNow = Keyboard_GetState();
    const uint8* pnBefore = Keyboard_GetPreviousState();
    // The result is the place in the tables, not the digit: key 1 gives 0 and key 0 gives 9; -1
    // means no fresh press.
    int32 nChosen = -1;
    // A press is fresh when the high bit is set now and was clear before, so a held key counts
    // once. If 2 and 5 go down together the result is 4, the place of 5.
    for (int32 i = 0; i < 10; i++) {
        const uint8 anKeys[2] = {anMain[i], anPad[i]};
        for (uint8 nKey : anKeys)
            if ((pnNow[nKey] & 0x80) && !(pnBefore[nKey] & 0x80)) nChosen = i;
    }
    return nChosen;
}

static void MenuTextSelection_Run(QTask* ptQTask) {
    int32 nChosen = MenuTextSelection_FreshDigit();
    if (nChosen >= 0) {
        int32 nIndex = 0;
        for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
            // Only texts are counted, including types derived from MenuText. Disabled and hidden
            // texts keep their number, so the others do not shift when one is switched off.
            if (!QTask_IsQTaskTypeDerived(QTask_GetType(ptChild), menutext.eText)) continue;
            if (nIndex++ != nChosen) continue;
            MenuText* ptText = MenuText_Of(ptChild);
            // Only a request is left on the child. Its own run evaluates the enabled state again
            // and then does the click.
            if (ptText->isEnabled && ptText->isVisible) ptText->isActivateRequest = 1;
            break;
        }
    }
    // Has to follow the loop, so that the child can act on the request in the same tick.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// The selection has no window of its own; draw, language and position events are just handed on to
// the children.
static void MenuTextSelection_Draw(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

static void MenuTextSelection_ChangeLanguage(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, MenuWindow_GetChangeLanguageEvent());
}

static void MenuTextSelection_SetPos(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MenuWindow_GetSetPosEvent(), pxContext);
}

/*
==============================================================================
MENUBUTTON
==============================================================================
*/
static MenuButton* MenuButton_Of(QTask* ptQTask) { return reinterpret_cast<MenuButton*>(ptQTask); }

static void MenuButton_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    MenuButton* ptButton = MenuButton_Of(ptQTask);
    // As with the text, the base part must survive this, and the default position is set after it.
    memset(reinterpret_cast<char*>(ptButton) + sizeof(MenuWindow), 0, sizeof(MenuButton) - sizeof(MenuWindow));
    ptButton->tWindow.nX = 320;
    ptButton->tWindow.nY = 240;
}

// Delete handler of the button: its sprite comes from a lookup in the manager and is not freed
// here.
static void MenuButton_Nothing(QTask* ptQTask) { (void)ptQTask; }

static void MenuButton_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    MenuButton* ptButton = MenuButton_Of(ptQTask);
    MenuWindow* w = &ptButton->tWindow;
    ptButton->ptSprite = w->ptManager && ptButton->zSpriteName[0]
                             ? MenuManager_FindSprite(w->ptManager, ptButton->zSpriteName)
                             : nullptr;
    // The size is that of glyph 1. Without a manager, a sprite name, a sprite or that glyph the
    // button is 0 by 0.
    const FontGlyph* ptGlyph = ptButton->ptSprite ? Font_GetGlyph(ptButton->ptSprite, 1) : nullptr;
    w->nWidth = ptGlyph ? ptGlyph->nWidth : 0;
    w->nHeight = ptGlyph ? ptGlyph->nHeight : 0;
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

// Refreshes only the mouse state kept in the window; the button has no click script and leaves a
// pending key alone.
static void MenuButton_Run(QTask* ptQTask) {
    MenuWindow* w = &MenuButton_Of(ptQTask)->tWindow;
    MenuWindow_UpdateMouse(w->nX, w->nY, w, w->nWidth, w->nHeight, nullptr, nullptr);
}

static void MenuButton_Draw(QTask* ptQTask, void* pxContext) {
    MenuButton* ptButton = MenuButton_Of(ptQTask);
    MenuWindow* w = &ptButton->tWindow;
    MenuWindow_Draw(ptQTask, pxContext);
    if (!ptButton->ptSprite) return;
    // 128 is the top of the colour scale, so all three channels are at full and only the fade
    // changes the alpha.
    Draw2D_SpriteZW(0, ptButton->ptSprite, (float)MenuWindow_ToScreenX(w->nX), (float)MenuWindow_ToScreenY(w->nY),
                    128.0f, 128.0f, 128.0f, MenuText_FadeAlpha(w), 0.0f, QVERTEX_ALPHA, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
#define MENUTEXT_ROW(zLabel, Type, Record, field) PARAM_FIELD(zLabel, Type, Record, field, PARAM_FLAG_FILE)
// A VarString row names the whole expression, whose first field is the source text, so that field
// has to stay first. The MenuWindow row works for a MenuText because the window is its first
// member.
static const ParamField menutext_atTextFields[] = {
    MENUTEXT_ROW("Text Resource", String32, MenuText, zTextKey),
    MENUTEXT_ROW("Font Resource", String32, MenuText, zFontName),
    MENUTEXT_ROW("ColourIndex", Int32, MenuText, nColourIndex),
    MENUTEXT_ROW("AlignmentMode", Int32, MenuWindow, eAlignModeX),
    MENUTEXT_ROW("isEnabled Expression", VarString, MenuText, tIsEnabled),
    MENUTEXT_ROW("isVisible Expression", VarString, MenuText, tIsVisible),
    MENUTEXT_ROW("On Click Script", VarString, MenuText, tOnClick),
    MENUTEXT_ROW("Click Sound Resource", String32, MenuText, zClickSound),
    MENUTEXT_ROW("Is Item Dimmed When Disabled", Bool8, MenuText, isDimWhenDisabled),
    MENUTEXT_ROW("Collect text Expression", VarString, MenuText, tCollectText),
};
static const ParamField menutext_atButtonFields[] = {
    MENUTEXT_ROW("Sprite Resource", String32, MenuButton, zSpriteName),
};
#undef MENUTEXT_ROW

// Only the one slot is filled, the rest stay zero. The object is static because its address is
// used both to install the slots and to remove them.
static const ConfigSlots menutext_tConfigSlots = [] {
    ConfigSlots t{};
    t.pfMenuTextSetCurrent = MenuText_SetCurrentText;
    return t;
}();

void MenuText_RegisterTaskTypes(void) {
    const QTaskHandlerRow atText[] = {
        {QTASK_EVENT_RUN, MenuText_Run},
        {Screen_GetDrawEvent(), MenuText_Draw},
        {QTASK_EVENT_DELETE, MenuText_Delete},
        {QTASK_EVENT_CREATE, MenuText_Create},
        {TaskParams_GetUpdateInternalDataEvent(), MenuText_UpdateInternalData},
        {MenuWindow_GetChangeLanguageEvent(), MenuText_ChangeLanguage},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), MenuText_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), MenuText_RemoveSymbols},
    };
    const TaskTypeDesc tText = {"MenuText", (int32)sizeof(MenuText), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(menutext_atTextFields), TASKTYPEDESC_TABLE(atText),
                                TASKFILES_SAVE_ALL, &menutext.ptTextParams};
    menutext.eText = TaskTypeDesc_Register(&tText);

    // An empty list of its own.
    const QTaskHandlerRow atSelection[] = {
        {QTASK_EVENT_RUN, MenuTextSelection_Run},
        {Screen_GetDrawEvent(), MenuTextSelection_Draw},
        {MenuWindow_GetChangeLanguageEvent(), MenuTextSelection_ChangeLanguage},
        {MenuWindow_GetSetPosEvent(), MenuTextSelection_SetPos},
    };
    // The record is a bare QTask, so a selection must not be treated as a MenuWindow; its
    // position, size and manager fields do not exist.
    const TaskTypeDesc tSelection = {"MenuTextSelection", (int32)sizeof(QTask), QTask_GetBaseType(),
                                     TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atSelection), TASKFILES_SAVE_ALL,
                                     &menutext.ptSelectionParams};
    menutext.eSelection = TaskTypeDesc_Register(&tSelection);

    // Four names for five colour rows: the highlight gets no script constant.
    for (int32 i = 0; i < 4; i++) Script_RegisterIntConstant(menutext_azColourNames[i], i);
    // The options natives set the text being filled (language names) through the store's slot.
    Config_InstallSlots(&menutext_tConfigSlots);
}

void MenuText_UnregisterTaskTypes(void) {
    // The slot goes first, so the options natives can no longer reach the text setter through it
    // while the types are taken down.
    Config_RemoveSlots(&menutext_tConfigSlots);
    for (const char* zName : menutext_azColourNames) Script_UnregisterSymbol(zName);
    TaskTypeDesc_Unregister(&menutext.eSelection);
    TaskTypeDesc_Unregister(&menutext.eText);
    menutext.ptCollecting = nullptr;
}

// Registered apart from the texts, with its own parameter list and type id, so either can be set
// up without the other.
void MenuButton_RegisterTaskType(void) {
    const QTaskHandlerRow atButton[] = {
        {QTASK_EVENT_RUN, MenuButton_Run},
        {Screen_GetDrawEvent(), MenuButton_Draw},
        {QTASK_EVENT_DELETE, MenuButton_Nothing},
        {QTASK_EVENT_CREATE, MenuButton_Create},
        {TaskParams_GetUpdateInternalDataEvent(), MenuButton_UpdateInternalData},
    };
    const TaskTypeDesc tDesc = {"MenuButton", (int32)sizeof(MenuButton), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(menutext_atButtonFields), TASKTYPEDESC_TABLE(atButton),
                                TASKFILES_SAVE_ALL, &menutext.ptButtonParams};
    menutext.eButton = TaskTypeDesc_Register(&tDesc);
}

void MenuButton_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&menutext.eButton); }

// Before registration this is QTASK_TYPE_UNDEFINED, as for the two below.
uint16 MenuText_GetTaskType(void) { return menutext.eText; }
uint16 MenuTextSelection_GetTaskType(void) { return menutext.eSelection; }
uint16 MenuButton_GetTaskType(void) { return menutext.eButton; }
