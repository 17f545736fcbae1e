// The input box: its data scripts, the editing state that takes the text-input key queue while it
// lasts (length, numeric and double-quote rules, cursor keys, Delete and Backspace), and its
// drawing with the blinking cursor.
#include "menus/inputbox.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "app/input.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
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

// Provides a one-line text field for menus, built on the menu window. Its text lives in zData: a
// script can fill it when the menu loads its data, typing changes it, and another script can carry
// it away when the menu applies its data. The run handler switches between idle and editing, and
// it is only while editing that it takes keys from the queue and the cursor is drawn. The state
// shared here names the box whose fetching script is running, so that InputBox_SetCurrentText
// knows where to write. The screen text is rebuilt on each internal data update and freed with the
// box.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptParams;
    InputBox* ptCurrent;  // the box whose "Get Data Script" runs
} inputbox;

static InputBox* InputBox_Of(QTask* ptQTask) { return reinterpret_cast<InputBox*>(ptQTask); }

// Null except while a box's "Get Data Script" is being evaluated.
InputBox* InputBox_GetCurrent(void) { return inputbox.ptCurrent; }

// "String Length" is bounded by the text's buffer: a longer one would let typing run past it.
static int32 InputBox_Capacity(const InputBox* ptBox) {
    // The length counts the terminator: the default of 20 allows 19 typed characters. Zero or a
    // negative length becomes 1, which leaves room for the terminator alone.
    int32 n = ptBox->nMaxLength;
    if (n > INPUTBOX_DATA) n = INPUTBOX_DATA;
    return n < 1 ? 1 : n;
}

// Does nothing when no box is current. Null counts as an empty text, and a longer one is cut to
// the box's capacity.
void InputBox_SetCurrentText(const char* zText) {
    InputBox* ptBox = inputbox.ptCurrent;
    if (!ptBox) return;
    snprintf(ptBox->zData, (size_t)InputBox_Capacity(ptBox), "%s", zText ? zText : "");
}

static void InputBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    InputBox* ptBox = InputBox_Of(ptQTask);
    // Clears only what follows the window part, which MenuWindow_Create has just set up. This
    // needs the window to stay the first member of InputBox, and the defaults below have to come
    // after it.
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(InputBox) - sizeof(MenuWindow));
    ptBox->tWindow.nHeight = 15;
    ptBox->tWindow.eAlignModeX = ALIGNMODE_CENTRE;
    ptBox->tWindow.eAlignModeY = 1;
    ptBox->tWindow.isSelectable = 1;
    // This value does not show in use, because InputBox_Run moves the cursor to the end of the
    // text when editing starts.
    ptBox->nCursor = 4;
    ptBox->nMaxLength = 20;
}

// The flag makes a second call harmless, which matters because InputBox_Delete calls this too. The
// variable is removed under the name stored at registration, so a later change of the task's name
// does no harm.
static void InputBox_RemoveSymbols(QTask* ptQTask) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    if (!ptBox->isSymbolsRegistered) return;
    Script_UnregisterDynamicVariable(ptBox->zVariable);
    ptBox->isSymbolsRegistered = 0;
}

static void InputBox_RegisterSymbols(QTask* ptQTask) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    if (ptBox->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    snprintf(ptBox->zVariable, sizeof(ptBox->zVariable), "%s.zData", Task_GetName(ptQTask, zName));
    // The script variable is given the box's own buffer, so it has to be unregistered before the
    // box goes away.
    Script_RegisterDynamicStringVariable(ptBox->zVariable, ptBox->zData, INPUTBOX_DATA);
    ptBox->isSymbolsRegistered = 1;
}

// Clearing the pointer lets this be called again without a second free, and InputBox_Draw takes
// null to mean there is no text to draw.
static void InputBox_FreeText(InputBox* ptBox) {
    if (ptBox->ptText) ScreenText_Free(ptBox->ptText);
    ptBox->ptText = nullptr;
}

static void InputBox_Delete(QTask* ptQTask) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    // If the box is deleted while its own script runs, InputBox_SetCurrentText must not write into
    // it afterwards.
    if (inputbox.ptCurrent == ptBox) inputbox.ptCurrent = nullptr;
    InputBox_FreeText(ptBox);
    LevelExpression_Free(&ptBox->tGetData);
    LevelExpression_Free(&ptBox->tSetData);
    LevelExpression_Free(&ptBox->tOnModify);
    InputBox_RemoveSymbols(ptQTask);
}

static void InputBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    LevelExpression_Compile(&ptBox->tGetData, ptQTask);
    LevelExpression_Compile(&ptBox->tSetData, ptQTask);
    LevelExpression_Compile(&ptBox->tOnModify, ptQTask);
    // The old text goes before the font is looked up again, since it was made with the previous
    // font. Without a manager or the font no new one is made, and the box draws only its window
    // and highlight.
    InputBox_FreeText(ptBox);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
    MenuManager* ptManager = ptBox->tWindow.ptManager;
    ptBox->ptFont = ptManager ? MenuManager_FindResourceItem(ptManager, "font1.fnt") : nullptr;
    if (ptBox->ptFont) ptBox->ptText = ScreenText_Create(ptBox->ptFont, 0.0f, 0.0f, "");
}

static void InputBox_InitData(QTask* ptQTask) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    // Emptied first, so a box whose script is missing or sets nothing starts empty.
    ptBox->zData[0] = 0;
    if (LevelExpression_IsSet(&ptBox->tGetData)) {
        // The previous box is kept and put back, so a script that makes another box load its data
        // still finds its own box current afterwards.
        InputBox* ptOuter = inputbox.ptCurrent;
        inputbox.ptCurrent = ptBox;
        LevelExpression_Evaluate(&ptBox->tGetData, ptQTask);
        inputbox.ptCurrent = ptOuter;
    }
    MenuWindow_InitData(ptQTask);
}

static void InputBox_ChangeData(QTask* ptQTask) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    // The box's own script runs before the window's handling. It can reach the edited text through
    // the variable from InputBox_RegisterSymbols.
    if (LevelExpression_IsSet(&ptBox->tSetData)) LevelExpression_Evaluate(&ptBox->tSetData, ptQTask);
    MenuWindow_ChangeData(ptQTask);
}

// A typed character passes the box's rules: room left, no double quote (it would end the text in
// the scripts that carry it), digits and "." only when numeric, else printable characters.
static int InputBox_Accepts(const InputBox* ptBox, int32 nCode) {
    // One place is kept for the terminator: with a capacity of 20, a text of 19 characters takes
    // no more.
    if ((int32)strlen(ptBox->zData) >= InputBox_Capacity(ptBox) - 1) return 0;
    // A character must fit into one byte of the text. The range check also keeps the code within
    // what the isdigit family accepts.
    if (nCode < 1 || nCode > 255 || nCode == '"') return 0;
    if (ptBox->isNumeric) return isdigit(nCode) || nCode == '.';
    // Codes from 0xC0 up are taken without asking the C library, whose answer for them depends on
    // the locale.
    return isalnum(nCode) || ispunct(nCode) || nCode == ' ' || nCode >= 0xC0;
}

// Hands control back to the manager, undoing the state InputBox_Run set. The pending key is
// cleared because a Return left there would start editing again on the next run.
static void InputBox_EndEditing(InputBox* ptBox) {
    MenuManager* ptManager = ptBox->tWindow.ptManager;
    if (ptManager) ptManager->eState = MENUMANAGER_INTERACTIVE;
    ptBox->isEditing = 0;
    ptBox->tWindow.nPendingKey = 0;
}

static void InputBox_TakeKey(QTask* ptQTask, int32 nCode) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    int32 nLength = (int32)strlen(ptBox->zData);
    // The text may have become shorter since the last key, so the cursor is brought back into 0 to
    // nLength before it is used as an offset.
    if (ptBox->nCursor > nLength) ptBox->nCursor = nLength;
    if (ptBox->nCursor < 0) ptBox->nCursor = 0;
    char* z = ptBox->zData;
    switch (nCode) {
        case KEYQUEUE_END: ptBox->nCursor = nLength; return;
        case KEYQUEUE_HOME: ptBox->nCursor = 0; return;
        case KEYQUEUE_LEFT: if (ptBox->nCursor > 0) ptBox->nCursor--; return;
        case KEYQUEUE_RIGHT: if (ptBox->nCursor < nLength) ptBox->nCursor++; return;
        case KEYQUEUE_DELETE:
            // The byte count includes the terminator: in "abcd" with the cursor at 1, three bytes
            // move down and leave "acd".
            if (ptBox->nCursor < nLength) memmove(z + ptBox->nCursor, z + ptBox->nCursor + 1, (size_t)(nLength - ptBox->nCursor));
            SoundSys_PlaySample("menu_k01", 0, nullptr);
            return;
        case KEYQUEUE_BACKSPACE:
            if (ptBox->nCursor > 0) {
                // The move starts at the cursor, so it takes one byte more than for Delete: "abcd"
                // with the cursor at 2 also becomes "acd", and the cursor goes to 1.
                memmove(z + ptBox->nCursor - 1, z + ptBox->nCursor, (size_t)(nLength - ptBox->nCursor + 1));
                ptBox->nCursor--;
            }
            SoundSys_PlaySample("menu_k01", 0, nullptr);
            return;
        // Escape leaves editing without restoring the former text and without running the "On
        // Modify Script".
        case KEYQUEUE_ESCAPE: InputBox_EndEditing(ptBox); return;
        case KEYQUEUE_ENTER:
            // Editing ends before the script runs, so the script finds the manager interactive
            // again.
            InputBox_EndEditing(ptBox);
            if (LevelExpression_IsSet(&ptBox->tOnModify)) LevelExpression_Evaluate(&ptBox->tOnModify, ptQTask);
            return;
        default: break;
    }
    // This line and the next drop the negative codes the switch did not handle, before they can be
    // taken for characters.
    if (nCode <= -1 && nCode >= -10) return;
    if (nCode < -10) return;  // other keys of the queue
    if (!InputBox_Accepts(ptBox, nCode)) return;
    // Opens a gap at the cursor, terminator included: "abd" with the cursor at 2 moves two bytes
    // up, and a typed "c" gives "abcd" with the cursor at 3. InputBox_Accepts has already made
    // sure of the room.
    memmove(z + ptBox->nCursor + 1, z + ptBox->nCursor, (size_t)(nLength - ptBox->nCursor + 1));
    z[ptBox->nCursor++] = (char)nCode;
    char zSample[16];
    // Picks one of seven samples by the character, so the same key sounds the same each time: "A"
    // is 65, 65 % 7 is 2, which gives "menu_k03".
    snprintf(zSample, sizeof(zSample), "menu_k0%.1d", nCode % 7 + 1);
    SoundSys_PlaySample(zSample, 0, nullptr);
}

static void InputBox_Run(QTask* ptQTask) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    MenuManager* ptManager = w->ptManager;
    // On the manager's first run, editing left over from before is dropped along with a waiting
    // key.
    if (ptManager && ptManager->isFirstRun) {
        ptBox->isEditing = 0;
        w->nPendingKey = 0;
    } else if (!ptBox->isEditing) {
        MenuWindow_UpdateMouse(w->nX, w->nY, w, w->nWidth, w->nHeight, nullptr, nullptr);
        if (w->isClicked || w->nPendingKey == MENUWINDOW_KEY_RETURN) {
            w->nPendingKey = 0;
            // Takes the manager out of its interactive state while the box has the keyboard.
            // InputBox_EndEditing puts it back.
            if (ptManager) ptManager->eState = MENUMANAGER_SHOWN;
            ptBox->isEditing = 1;
            ptBox->nCursor = (int32)strlen(ptBox->zData);
            ptBox->nEditTicks = 0;
            SoundSys_PlaySample("menu_k01", 0, nullptr);
        }
    } else {
        ptBox->nEditTicks++;
        // Handles all the keys waiting in this tick, since 0 means the queue is empty. The editing
        // test ends the loop once Enter or Escape has closed the box.
        for (int32 nCode = KeyQueue_Pop(); nCode != 0 && ptBox->isEditing; nCode = KeyQueue_Pop())
            InputBox_TakeKey(ptQTask, nCode);
    }
    MenuWindow_Run(ptQTask);
}

static void InputBox_Draw(QTask* ptQTask, void* pxContext) {
    InputBox* ptBox = InputBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    MenuWindow_Draw(ptQTask, pxContext);
    float a = MenuText_FadeAlpha(w);
    float x = (float)MenuWindow_ToScreenX(w->nX) + 2.0f, y = (float)MenuWindow_ToScreenY(w->nY) + 2.0f;
    if (ptBox->ptText) {
        // A copy is drawn, so hiding the input behind stars leaves zData itself untouched. The
        // cursor is measured on the same copy and so fits what is on screen.
        char zShown[INPUTBOX_DATA];
        snprintf(zShown, sizeof(zShown), "%s", ptBox->zData);
        if (ptBox->isHidden) memset(zShown, '*', strlen(zShown));
        ScreenText_SetString(ptBox->ptText, zShown);
        ptBox->ptText->vX = x;
        ptBox->ptText->vY = y;
        ptBox->ptText->vAlpha = a;
        ptBox->ptText->nFlags |= QVERTEX_ALPHA;
        ScreenText_Draw(ptBox->ptText);
        // The fallback of 60 keeps the division below from dividing by 0.
        int32 nRate = Flow_GetTickRate() > 0 ? Flow_GetTickRate() : 60;
        // The cursor changes twice a second: at 60 ticks per second it is off for ticks 0 to 29,
        // on for 30 to 59, then off again.
        if (ptBox->isEditing && (ptBox->nEditTicks * 2 / nRate) % 2 == 1) {
            // One byte larger than the shown text for the added underscore.
            char zBefore[INPUTBOX_DATA + 1];
            // Measures the text before the cursor with an underscore behind it. The line is then
            // drawn over the last 6 pixels of that width, where the underscore would stand.
            snprintf(zBefore, sizeof(zBefore), "%.*s_", ptBox->nCursor, zShown);
            float vEnd = x + (float)Font_GetTextWidth(zBefore, ptBox->ptFont);
            Draw2D_Line(vEnd - 6.0f, y + 10.0f, 1.0f, vEnd, y + 10.0f, 1.0f, 128.0f, 128.0f, 128.0f, 128.0f, 128.0f,
                        128.0f, a, 1.0f, QVERTEX_ALPHA, 0);
        }
    }
    MenuWindow_DrawHighlight(w, 0.5f, a, w->isHighlighted);
}

void InputBox_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Width", Int32, MenuWindow, nWidth, PARAM_FLAG_FILE),
        PARAM_FIELD_RANGE("String Length", Int32, InputBox, nMaxLength, PARAM_FLAG_FILE, 1, INPUTBOX_DATA),
        PARAM_FIELD("Get Data Script", VarString, InputBox, tGetData, PARAM_FLAG_FILE),
        PARAM_FIELD("Set Data Script", VarString, InputBox, tSetData, PARAM_FLAG_FILE),
        PARAM_FIELD("On Modify Script", VarString, InputBox, tOnModify, PARAM_FLAG_FILE),
        PARAM_FIELD("Hide Input", Bool8, InputBox, isHidden, PARAM_FLAG_FILE),
        PARAM_FIELD("Numeric Input", Bool8, InputBox, isNumeric, PARAM_FLAG_FILE),
    };
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, InputBox_Run},
        {Screen_GetDrawEvent(), InputBox_Draw},
        {QTASK_EVENT_DELETE, InputBox_Delete},
        {QTASK_EVENT_CREATE, InputBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), InputBox_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), InputBox_InitData},
        {MenuWindow_GetChangeDataEvent(), InputBox_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), InputBox_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), InputBox_RemoveSymbols},
    };
    // The menu window's type number is read here as the parent, so that type has to be registered
    // first.
    const TaskTypeDesc tDesc = {"InputBox", (int32)sizeof(InputBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &inputbox.ptParams};
    inputbox.eType = TaskTypeDesc_Register(&tDesc);
}

void InputBox_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&inputbox.eType);
    inputbox.ptCurrent = nullptr;
}

// Gives QTASK_TYPE_UNDEFINED until InputBox_RegisterTaskType has run.
uint16 InputBox_GetTaskType(void) { return inputbox.eType; }
