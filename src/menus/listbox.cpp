// The list widgets: the spinner list box, the scroll list box with its scroll bar, keyboard focus
// and double-click, the picture box and the word-wrapped text box; their filling by the natives
// of other modules while their collect scripts run, and their drawing. The tables are bounded: an
// entry past a full table is dropped.
#include "menus/listbox.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/flow.h"
#include "app/input.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "menus/listscroll.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/menutext.h"
#include "menus/screen.h"
#include "menus/slidebar.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "script/script.h"
#include "sound/soundsys.h"

// Backs four menu widgets that work alike: a native called from a widget's collect script adds
// entries to the box this state names as being filled, a get script picks the active entry by its
// key, the run handlers change or refresh the choice and the draw handlers show it. The natives
// carry no box argument, so these pointers are their sole link to the widget. Registration stores
// the type ids and installs the slots through which the options and save-game code reach the add
// functions. A box must have had its internal data updated before it is filled, as that step
// compiles the scripts.
static struct {
    // The ids stay undefined until the register functions store them; ListBox_BindConfig compares
    // against them to find the slots of a type.
    uint16 eList = QTASK_TYPE_UNDEFINED, eScroll = QTASK_TYPE_UNDEFINED, ePicture = QTASK_TYPE_UNDEFINED,
           eText = QTASK_TYPE_UNDEFINED;
    // Passed by address in the type descriptions at registration; the widgets' own code does not
    // read them.
    ParamList *ptListParams, *ptScrollParams, *ptPictureParams, *ptTextParams;
    // The boxes being filled, one of each type, only while a collect script runs.
    ListBox* ptListFilling;
    ScrollListBox* ptScrollFilling;
    // Also set in PictureBox_Run while the "Get RGBA" script runs, so that PictureBox_SetColour
    // has a target then.
    PictureBox* ptPictureFilling;
    TextBox* ptTextFilling;
} listbox;

// The colours of the lines: normal, selected, and the selected row's bar.
static const float listbox_avLine[3] = {51.2f, 76.8f, 128.0f};
// These values use the scale on which a factor of 1.0 becomes 128, as in PictureBox_Draw: 115.2 is
// 0.9 of 128.
static const float listbox_avSelected[3] = {115.2f, 115.2f, 128.0f};
static const float listbox_avBar[3] = {15.36f, 35.84f, 98.56f};

// A bounded copy; the source may be the target's own text (a line shown as its name).
static void ListBox_Copy(char* zTarget, size_t nSize, const char* zSource) {
    // A null source becomes an empty string, so the target is a terminated string in that case
    // too.
    if (!zSource) zSource = "";
    // One byte is kept for the terminator: a target of 4 bytes takes at most 3 characters. nSize
    // must be at least 1, since 0 - 1 would wrap to a huge size.
    size_t n = strnlen(zSource, nSize - 1);
    memmove(zTarget, zSource, n);
    zTarget[n] = 0;
}

// An unset expression gives 0, which looks the same as one that evaluates to 0. The callers
// therefore test LevelExpression_IsSet first wherever the difference matters.
static int32 ListBox_EvaluateInt(LevelExpression* ptExpression, QTask* ptOwner) {
    return LevelExpression_IsSet(ptExpression) ? (int32)LevelExpression_Evaluate(ptExpression, ptOwner) : 0;
}

// Clearing the caller's pointer makes a second call harmless. The update handlers use this before
// making a new text, the delete handlers at the end.
static void ListBox_FreeText(ScreenText** pptText) {
    if (*pptText) ScreenText_Free(*pptText);
    *pptText = nullptr;
}

// A key without a translation is shown as it stands instead of as nothing. The result can be zKey
// itself, so it must not be freed; both callers copy it into the line at once.
static const char* ListBox_Translate(const char* zKey) {
    const char* z = Language_GetString(zKey, Config_GetLanguage(), 1);
    return z ? z : zKey;
}

// A text drawn at a screen position in a colour, alpha blended.
static void ListBox_DrawText(ScreenText* ptText, const char* zText, float x, float y, const float* pvColour, float e,
                             float a) {
    // One ScreenText serves many strings, such as all visible rows of a scroll list, so its
    // string, position and colour are set again at each call. ptText must not be null; the draw
    // handlers test it before they get here.
    ScreenText_SetString(ptText, zText);
    ptText->vX = x;
    ptText->vY = y;
    // e dims the colour and leaves the alpha alone: a disabled list box passes 0.5, so the blue of
    // listbox_avLine goes from 128 to 64, while the fade comes in through a.
    ptText->vRed = pvColour[0] * e;
    ptText->vGreen = pvColour[1] * e;
    ptText->vBlue = pvColour[2] * e;
    ptText->vAlpha = a;
    // Added to the flags with "or", so that flags set when the text was created survive.
    ptText->nFlags |= QVERTEX_ALPHA;
    ScreenText_Draw(ptText);
}

// Registers or removes one integer variable "<task name><suffix>" bound to a field.
static void ListBox_RegisterVariable(QTask* ptQTask, char* zVariable, size_t nSize, const char* zSuffix,
                                     int32* pnField) {
    char zName[TASKNAME_SIZE + 1];
    // The full name is kept in the widget's own buffer because removal goes by name: the same
    // string must be given to Script_UnregisterDynamicVariable later, even if the task's name has
    // changed since. A name too long for nSize is cut.
    snprintf(zVariable, nSize, "%s%s", Task_GetName(ptQTask, zName), zSuffix);
    // The script variable is bound to the address of the field, so it has to be unregistered
    // before the widget's memory goes. The delete handlers see to that.
    Script_RegisterDynamicIntVariable(zVariable, pnField);
}

/*
==============================================================================
LISTBOX
==============================================================================
*/
static ListBox* ListBox_Of(QTask* ptQTask) { return reinterpret_cast<ListBox*>(ptQTask); }
// The cast relies on MenuWindow being the first member of the widget's record. It is used on the
// arrow buttons too, whose record also starts with its window. The create handlers depend on the
// same layout when they clear what follows the window.
static MenuWindow* ListBox_Window(QTask* ptQTask) { return reinterpret_cast<MenuWindow*>(ptQTask); }

// The first entry with a key wins and a later one with the same key is ignored, so looking up a
// key finds one entry at most. Outside a collect script there is no box to fill and the call does
// nothing.
void ListBox_AddItem(int32 nKey, const char* zText) {
    ListBox* ptBox = listbox.ptListFilling;
    if (!ptBox || ptBox->nItems >= LISTBOX_ITEMS) return;
    for (int32 i = 0; i < ptBox->nItems; i++)
        if (ptBox->atItems[i].nKey == nKey) return;
    ListBoxItem* ptItem = &ptBox->atItems[ptBox->nItems++];
    ptItem->nKey = nKey;
    ListBox_Copy(ptItem->zText, sizeof(ptItem->zText), zText);
}

static void ListBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    ListBox* ptBox = ListBox_Of(ptQTask);
    // Clears just the part after the window, which MenuWindow_Create has already filled. It has to
    // stand between that call and the defaults below, or it would wipe one or the other.
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(ListBox) - sizeof(MenuWindow));
    ptBox->tWindow.eAlignModeX = ALIGNMODE_CENTRE;
    ptBox->tWindow.eAlignModeY = 1;
    ptBox->nTextWidth = 100;
    // Without an "isEnabled Expression" ListBox_Run never touches this, so the box stays enabled.
    ptBox->isEnabled = 1;
    // The buttons have no parent task, so this box does for them what a parent would: it passes on
    // their run, draw and update events and deletes them in ListBox_Delete.
    ptBox->ptButtonLeft = QTask_New(nullptr, MenuButton_GetTaskType(), ptBox->tWindow.ptManager, __FILE__, __LINE__);
    ptBox->ptButtonRight = QTask_New(nullptr, MenuButton_GetTaskType(), ptBox->tWindow.ptManager, __FILE__, __LINE__);
}

static void ListBox_RemoveSymbols(QTask* ptQTask) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    // Removal can be asked for by the script-symbols event and again by ListBox_Delete; the flag
    // makes the second request do nothing.
    if (!ptBox->isSymbolsRegistered) return;
    Script_UnregisterDynamicVariable(ptBox->zVariable);
    ptBox->isSymbolsRegistered = 0;
}

static void ListBox_RegisterSymbols(QTask* ptQTask) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    // A repeated register event must not bind the variable twice, since a single removal follows.
    if (ptBox->isSymbolsRegistered) return;
    ListBox_RegisterVariable(ptQTask, ptBox->zVariable, sizeof(ptBox->zVariable), ".nActiveID", &ptBox->nActiveKey);
    ptBox->isSymbolsRegistered = 1;
}

static void ListBox_Delete(QTask* ptQTask) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    // A box deleted while its own collect script runs must not stay the target, or the next
    // ListBox_AddItem would write into freed memory.
    if (listbox.ptListFilling == ptBox) listbox.ptListFilling = nullptr;
    ListBox_FreeText(&ptBox->ptText);
    for (QTask** ppt : {&ptBox->ptButtonLeft, &ptBox->ptButtonRight}) {
        if (*ppt) QTask_Delete(*ppt);
        *ppt = nullptr;
    }
    for (LevelExpression* pt : {&ptBox->tIsEnabled, &ptBox->tCollectItems, &ptBox->tGetData, &ptBox->tSetData,
                                &ptBox->tModifyData})
        LevelExpression_Free(pt);
    // The variable points at nActiveKey inside this task, so it must not outlive it, even if no
    // remove event came before the deletion.
    ListBox_RemoveSymbols(ptQTask);
}

// Names a button's sprite "<sprite>_<n>.spr" and lets it take its size (it is in no screen).
static void ListBox_SetupButton(QTask* ptButton, MenuManager* ptManager, const char* zSprite, int32 n) {
    MenuButton* ptB = reinterpret_cast<MenuButton*>(ptButton);
    ptB->tWindow.ptManager = ptManager;
    // The sprite "arrow" with n = 1 gives "arrow_1.spr". At most 50 characters of the base name
    // are used. Without a manager the button keeps the name it had.
    if (ptManager) snprintf(ptB->zSpriteName, sizeof(ptB->zSpriteName), "%.*s_%d.spr", 50, zSprite, (int)n);
    int32 nNoLayout = 1;
    QTask_TriggerOptionalQTaskEvent(ptButton, TaskParams_GetUpdateInternalDataEvent(), &nNoLayout);
}

static void ListBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    // The old text was made from the old font, so it goes before the font is looked up again.
    ListBox_FreeText(&ptBox->ptText);
    // Without a manager or a font name the font is null, no text is created and ListBox_Draw
    // leaves the text out.
    ptBox->ptFont = w->ptManager && ptBox->zFontName[0] ? MenuManager_FindResourceItem(w->ptManager, ptBox->zFontName)
                                                        : nullptr;
    if (ptBox->ptFont) ptBox->ptText = ScreenText_Create(ptBox->ptFont, 0.0f, 0.0f, "");
    for (LevelExpression* pt : {&ptBox->tIsEnabled, &ptBox->tCollectItems, &ptBox->tGetData, &ptBox->tSetData,
                                &ptBox->tModifyData})
        LevelExpression_Compile(pt, ptQTask);
    // Both buttons must be set up before the widths are read below, because they take their size
    // from the update event sent in ListBox_SetupButton.
    ListBox_SetupButton(ptBox->ptButtonLeft, w->ptManager, ptBox->zSpriteName, 1);
    ListBox_SetupButton(ptBox->ptButtonRight, w->ptManager, ptBox->zSpriteName, 2);
    const MenuWindow *l = ListBox_Window(ptBox->ptButtonLeft), *r = ListBox_Window(ptBox->ptButtonRight);
    // The 6 is made of three gaps of 2: left of the left button, before the right button and after
    // it. With buttons 16 wide and a text width of 100 the box becomes 16 + 100 + 16 + 6 = 138
    // wide. ListBox_Draw places the buttons by the same gaps.
    w->nWidth = l->nWidth + ptBox->nTextWidth + r->nWidth + 6;
    // The taller button decides, with 2 above and 2 below it.
    w->nHeight = (l->nHeight > r->nHeight ? l->nHeight : r->nHeight) + 4;
    // Comes last so that the window's own update works with the size just computed.
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void ListBox_InitData(QTask* ptQTask) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    // The table is emptied first, so a second call refills it from the start instead of adding to
    // the old entries.
    ptBox->nItems = ptBox->nActiveIndex = ptBox->nActiveKey = 0;
    if (LevelExpression_IsSet(&ptBox->tCollectItems)) {
        // The previous target is put back afterwards instead of null: should a collect script
        // cause another list box to be filled, the outer one goes on receiving its entries once
        // the inner one is done.
        ListBox* ptOuter = listbox.ptListFilling;
        listbox.ptListFilling = ptBox;
        LevelExpression_Evaluate(&ptBox->tCollectItems, ptQTask);
        listbox.ptListFilling = ptOuter;
    }
    // Runs after the collect script because the key is searched among the collected items. When it
    // is not found, index 0 and key 0 stay until ListBox_Run takes the key from the entry at index
    // 0.
    if (LevelExpression_IsSet(&ptBox->tGetData)) {
        int32 nKey = ListBox_EvaluateInt(&ptBox->tGetData, ptQTask);
        for (int32 i = 0; i < ptBox->nItems; i++)
            if (ptBox->atItems[i].nKey == nKey) {
                ptBox->nActiveIndex = i;
                ptBox->nActiveKey = nKey;
                break;
            }
    }
    MenuWindow_InitData(ptQTask);
}

static void ListBox_ChangeData(QTask* ptQTask) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    // The box's own script runs before the window's change handling; a box without a "Set Data
    // Script" goes straight to the latter.
    if (LevelExpression_IsSet(&ptBox->tSetData)) LevelExpression_Evaluate(&ptBox->tSetData, ptQTask);
    MenuWindow_ChangeData(ptQTask);
}

static void ListBox_Run(QTask* ptQTask) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    // Evaluated at each run, so a box can be enabled and disabled while it is on screen. Without
    // an expression the last value stays.
    if (LevelExpression_IsSet(&ptBox->tIsEnabled)) ptBox->isEnabled = ListBox_EvaluateInt(&ptBox->tIsEnabled, ptQTask) ? 1 : 0;
    MenuWindow* l = ListBox_Window(ptBox->ptButtonLeft);
    MenuWindow* r = ListBox_Window(ptBox->ptButtonRight);
    if (ptBox->isEnabled) {
        // The buttons run before their isClicked is tested below, so that a click counts in this
        // same tick.
        QTask_TriggerOptionalQTaskEventNoContext(ptBox->ptButtonLeft, QTASK_EVENT_RUN);
        QTask_TriggerOptionalQTaskEventNoContext(ptBox->ptButtonRight, QTASK_EVENT_RUN);
    } else {
        // A key that arrived while the box is disabled is dropped here, which also keeps the key
        // tests below from moving the selection.
        w->nPendingKey = 0;
    }
    // The change is judged by key after the step. In a list of one item a click wraps round to the
    // same entry, so there is no sound and no script.
    int32 nOldKey = ptBox->nActiveKey;
    if (ptBox->nItems > 0) {
        // The index is about to be used as a subscript, so one outside the table goes back to the
        // first entry.
        if (ptBox->nActiveIndex < 0 || ptBox->nActiveIndex >= ptBox->nItems) ptBox->nActiveIndex = 0;
        // The selection wraps at both ends: with 3 items, left from index 0 goes to 2 and right
        // from 2 goes to 0. The buttons do not run while the box is disabled, so their isClicked
        // may be left from an earlier tick; hence the isEnabled test. When both directions are
        // asked for, left wins.
        if ((ptBox->isEnabled && l->isClicked) || w->nPendingKey == MENUWINDOW_KEY_LEFT)
            ptBox->nActiveIndex = ptBox->nActiveIndex == 0 ? ptBox->nItems - 1 : ptBox->nActiveIndex - 1;
        else if ((ptBox->isEnabled && r->isClicked) || w->nPendingKey == MENUWINDOW_KEY_RIGHT)
            ptBox->nActiveIndex = ptBox->nActiveIndex == ptBox->nItems - 1 ? 0 : ptBox->nActiveIndex + 1;
        ptBox->nActiveKey = ptBox->atItems[ptBox->nActiveIndex].nKey;
    }
    // Cleared whether or not it was used, so a key moves the selection once and is not applied
    // again in the next tick.
    w->nPendingKey = 0;
    if (ptBox->nActiveKey != nOldKey) {
        SoundSys_PlaySample("menu_high", 0, nullptr);
        // nActiveKey already holds the new key, so the script can read it through the ".nActiveID"
        // variable.
        if (LevelExpression_IsSet(&ptBox->tModifyData)) LevelExpression_Evaluate(&ptBox->tModifyData, ptQTask);
    }
    MenuWindow_Run(ptQTask);
}

static void ListBox_Draw(QTask* ptQTask, void* pxContext) {
    ListBox* ptBox = ListBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    float a = MenuText_FadeAlpha(w), e = ptBox->isEnabled ? 1.0f : 0.5f;
    MenuWindow_Draw(ptQTask, pxContext);
    MenuWindow* l = ListBox_Window(ptBox->ptButtonLeft);
    MenuWindow* r = ListBox_Window(ptBox->ptButtonRight);
    // The buttons are in no window tree, so their positions are derived from the box at each draw
    // and follow it when it moves.
    l->nX = w->nX + 2;
    l->nY = w->nY + 2;
    // With the box at x = 100, a left button 16 wide and a text width of 100, the right button
    // stands at 100 + 2 + 16 + 100 + 2 = 220.
    r->nX = w->nX + 2 + l->nWidth + ptBox->nTextWidth + 2;
    r->nY = w->nY + 2;
    QTask_TriggerOptionalQTaskEvent(ptBox->ptButtonLeft, Screen_GetDrawEvent(), pxContext);
    QTask_TriggerOptionalQTaskEvent(ptBox->ptButtonRight, Screen_GetDrawEvent(), pxContext);
    // The bounds are tested here as well, because a draw can come after a refill and before
    // ListBox_Run has corrected the index.
    if (ptBox->nItems > 0 && ptBox->ptText && ptBox->nActiveIndex >= 0 && ptBox->nActiveIndex < ptBox->nItems) {
        // A text too wide is shortened from its end and ends in "...".
        char zShown[LISTBOX_TEXT + 4];
        // Works on a copy, so that the stored item keeps its full text when the shown one is
        // shortened.
        ListBox_Copy(zShown, sizeof(zShown), ptBox->atItems[ptBox->nActiveIndex].zText);
        // With nTextWidth 100, a text wider than 96 loses characters from its end until it is at
        // most 88 wide. The 8 between the two limits are kept for the dots, whose own width is not
        // measured.
        if (Font_GetTextWidth(zShown, ptBox->ptFont) > ptBox->nTextWidth - 4) {
            size_t n = strlen(zShown);
            while (n > 0 && Font_GetTextWidth(zShown, ptBox->ptFont) > ptBox->nTextWidth - 12) zShown[--n] = 0;
            strcat(zShown, "...");
        }
        // The string has to be set before measuring, since the centring below uses the size of
        // what is really shown.
        ScreenText_SetString(ptBox->ptText, zShown);
        int32 nW = ScreenText_GetMaxRowWidth(ptBox->ptText), nH = ScreenText_GetHeight(ptBox->ptText);
        // Centred over the whole box, not just between the buttons: a box at x = 100 and 138 wide
        // puts a text 60 wide at 100 + 39 = 139, before the change to screen coordinates.
        float x = (float)MenuWindow_ToScreenX(w->nX + (w->nWidth - nW) / 2);
        float y = (float)MenuWindow_ToScreenY(w->nY + (w->nHeight - nH) / 2 + 1);
        ListBox_DrawText(ptBox->ptText, zShown, x, y, listbox_avLine, e, a);
    }
    MenuWindow_DrawHighlight(w, 0.5f, e * a, w->isHighlighted);
}

/*
==============================================================================
SCROLLLISTBOX
==============================================================================
*/
static ScrollListBox* ScrollListBox_Of(QTask* ptQTask) { return reinterpret_cast<ScrollListBox*>(ptQTask); }

// Also true when no list is being filled, so a native that adds lines until the list is full stops
// at once.
int ScrollListBox_IsFull(void) {
    return !listbox.ptScrollFilling || listbox.ptScrollFilling->nLines >= SCROLLLIST_LINES;
}

// Follows the rules of ListBox_AddItem for full tables and repeated keys. isLanguageKey marks a
// name that is to be translated; the translation itself waits until ScrollListBox_InitData has run
// the whole collect script.
void ScrollListBox_AddLine(int32 nKey, const char* zName, int32 isLanguageKey) {
    ScrollListBox* ptBox = listbox.ptScrollFilling;
    if (!ptBox || ptBox->nLines >= SCROLLLIST_LINES) return;
    for (int32 i = 0; i < ptBox->nLines; i++)
        if (ptBox->atLines[i].nKey == nKey) return;
    ScrollListLine* ptLine = &ptBox->atLines[ptBox->nLines++];
    ptLine->nKey = nKey;
    ListBox_Copy(ptLine->zName, sizeof(ptLine->zName), zName);
    ptLine->isLanguageKey = isLanguageKey;
    // The name serves as the shown text until ScrollListBox_InitData sets it; it is copied from
    // the line's own, already cut, name.
    ListBox_Copy(ptLine->zShown, sizeof(ptLine->zShown), ptLine->zName);
}

void ScrollListBox_AddLanguageLine(int32 nKey, const char* zName) { ScrollListBox_AddLine(nKey, zName, 1); }

static void ScrollListBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(ScrollListBox) - sizeof(MenuWindow));
    MenuWindow* w = &ptBox->tWindow;
    w->nWidth = w->nHeight = 100;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    w->isTabStop = 1;
    // Never 0, because ScrollListBox_Run divides the mouse offset by it even when the box has no
    // font.
    ptBox->nLineHeight = 1;
    // -1 stands for "no click yet" and is passed as such to ListScroll_IsDoubleClick.
    ptBox->nLastClickTick = -1;
    ptBox->ptScrollBar = SlideBar_NewScrollBar(w->ptManager);
    // The rows have a window of their own, so that the mouse test and the highlight can cover them
    // without the scroll bar. Like the bar it belongs to this box and is freed in
    // ScrollListBox_Delete.
    ptBox->ptListArea = MenuWindow_New(nullptr, w->ptManager);
}

// The order must match apnFields in ScrollListBox_RegisterSymbols: suffix i names the variable
// bound to field i.
static const char* const scrolllist_azSuffixes[3] = {".nActiveID", ".isUpdate", ".nActiveEntry"};

static void ScrollListBox_RemoveSymbols(QTask* ptQTask) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    if (!ptBox->isSymbolsRegistered) return;
    for (auto& zVariable : ptBox->azVariables) Script_UnregisterDynamicVariable(zVariable);
    ptBox->isSymbolsRegistered = 0;
}

static void ScrollListBox_RegisterSymbols(QTask* ptQTask) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    if (ptBox->isSymbolsRegistered) return;
    int32* apnFields[3] = {&ptBox->nActiveKey, &ptBox->isUpdate, &ptBox->nActiveEntry};
    for (int32 i = 0; i < 3; i++)
        ListBox_RegisterVariable(ptQTask, ptBox->azVariables[i], sizeof(ptBox->azVariables[i]), scrolllist_azSuffixes[i],
                                 apnFields[i]);
    ptBox->isSymbolsRegistered = 1;
}

static void ScrollListBox_Delete(QTask* ptQTask) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    // As in ListBox_Delete: lines added later must not go into a deleted box.
    if (listbox.ptScrollFilling == ptBox) listbox.ptScrollFilling = nullptr;
    ListBox_FreeText(&ptBox->ptMeasureText);
    ListBox_FreeText(&ptBox->ptRowText);
    SlideBar_Delete(ptBox->ptScrollBar);
    ptBox->ptScrollBar = nullptr;
    if (ptBox->ptListArea) MenuWindow_Delete(ptBox->ptListArea);
    ptBox->ptListArea = nullptr;
    for (LevelExpression* pt :
         {&ptBox->tCollectItems, &ptBox->tGetData, &ptBox->tSetData, &ptBox->tOnSelect, &ptBox->tOnFocus})
        LevelExpression_Free(pt);
    ScrollListBox_RemoveSymbols(ptQTask);
}

static MenuWindow* ScrollListBox_Area(ScrollListBox* ptBox) { return ListBox_Window(ptBox->ptListArea); }

// Gathers what the shared list-scrolling functions need. Most entries are addresses, so those
// functions change the box itself and the bundle can be built anew wherever it is wanted. The line
// height is handed over as it is now, so the bundle has to be built after the height is known.
static ListScroll ScrollListBox_Scroll(ScrollListBox* ptBox) {
    return ListScroll{&ptBox->tWindow,        ptBox->ptScrollBar,      ScrollListBox_Area(ptBox),
                      ptBox->nLineHeight,     &ptBox->hasScrollBar,    &ptBox->isFocused,
                      &ptBox->isScrollPending, &ptBox->nActiveEntry};
}

static void ScrollListBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    ListBox_FreeText(&ptBox->ptMeasureText);
    ListBox_FreeText(&ptBox->ptRowText);
    ptBox->ptFont = w->ptManager && ptBox->zFontName[0] ? MenuManager_FindResourceItem(w->ptManager, ptBox->zFontName)
                                                        : nullptr;
    // The fallback for a box without a font, set again here because an earlier update may have
    // left the height of another font.
    ptBox->nLineHeight = 1;
    if (ptBox->ptFont) {
        // This text is never drawn; it gives the height of one row of capitals and digits. One
        // more pixel separates the rows, so a text 14 high gives rows of 15.
        ptBox->ptMeasureText = ScreenText_Create(ptBox->ptFont, 0.0f, 0.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        ptBox->ptRowText = ScreenText_Create(ptBox->ptFont, 0.0f, 0.0f, "");
        ptBox->nLineHeight = ScreenText_GetHeight(ptBox->ptMeasureText) + 1;
    }
    // Needs the line height set above, as the bundle passes it by value.
    ListScroll_AreaIsBox(ScrollListBox_Scroll(ptBox));
    ptBox->hasScrollBar = 0;
    for (LevelExpression* pt :
         {&ptBox->tCollectItems, &ptBox->tGetData, &ptBox->tSetData, &ptBox->tOnSelect, &ptBox->tOnFocus})
        LevelExpression_Compile(pt, ptQTask);
    // The bar is in no window tree, so the manager and the update event have to be handed on to it
    // by hand.
    ptBox->ptScrollBar->tWindow.ptManager = w->ptManager;
    int32 nNoLayout = 1;
    QTask_TriggerOptionalQTaskEvent(&ptBox->ptScrollBar->tWindow.tQTask, TaskParams_GetUpdateInternalDataEvent(),
                                    &nNoLayout);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void ScrollListBox_InitData(QTask* ptQTask) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    // Unlike the picture and text boxes, the scroll list empties its table before each fill, so
    // lines that have gone from the source disappear.
    ptBox->nLines = ptBox->nActiveEntry = ptBox->nActiveKey = 0;
    if (LevelExpression_IsSet(&ptBox->tCollectItems)) {
        // Saved and put back for the same reason as in ListBox_InitData: fills may nest.
        ScrollListBox* ptOuter = listbox.ptScrollFilling;
        listbox.ptScrollFilling = ptBox;
        LevelExpression_Evaluate(&ptBox->tCollectItems, ptQTask);
        listbox.ptScrollFilling = ptOuter;
    }
    // The shown text is made anew from zName, which still holds the key, so filling the list again
    // after a change of language gives the new wording.
    for (int32 i = 0; i < ptBox->nLines; i++) {
        ScrollListLine* ptLine = &ptBox->atLines[i];
        ListBox_Copy(ptLine->zShown, sizeof(ptLine->zShown),
                     ptLine->isLanguageKey ? ListBox_Translate(ptLine->zName) : ptLine->zName);
    }
    LevelExpression_Compile(&ptBox->tGetData, ptQTask);
    int isFound = 0;
    if (LevelExpression_IsSet(&ptBox->tGetData)) {
        int32 nKey = ListBox_EvaluateInt(&ptBox->tGetData, ptQTask);
        for (int32 i = 0; i < ptBox->nLines && !isFound; i++)
            if (ptBox->atLines[i].nKey == nKey) {
                ptBox->nActiveEntry = i;
                ptBox->nActiveKey = nKey;
                isFound = 1;
            }
    }
    // With no get script, or a key that is not in the list, the first line becomes active. An
    // empty list gets entry 0 and key 0.
    if (!isFound) {
        ptBox->nActiveEntry = 0;
        ptBox->nActiveKey = ptBox->nLines > 0 ? ptBox->atLines[0].nKey : 0;
    }
    // The number of lines has to be final here. The call gets the address of hasScrollBar, which
    // is read right after it.
    ListScroll_Layout(ScrollListBox_Scroll(ptBox), ptBox->nLines);
    if (ptBox->hasScrollBar && w->ptManager) MenuManager_SetCaptureTask(w->ptManager, &ptBox->ptScrollBar->tWindow.tQTask);
    ptBox->isFocused = 0;
    ptBox->nLastClickTick = -1;
    MenuWindow_InitData(ptQTask);
    // The first selection is announced here, since ScrollListBox_Run reacts to changes only. The
    // script finds nActiveKey already set; an empty list has nothing to announce.
    if (ptBox->nLines > 0) {
        LevelExpression_Compile(&ptBox->tOnFocus, ptQTask);
        if (LevelExpression_IsSet(&ptBox->tOnFocus)) LevelExpression_Evaluate(&ptBox->tOnFocus, ptQTask);
    }
    // Left for ListScroll_ScrollIntoView, which gets this flag's address and is called at the end
    // of ScrollListBox_Run.
    ptBox->isScrollPending = 1;
}

static void ScrollListBox_ChangeData(QTask* ptQTask) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    if (LevelExpression_IsSet(&ptBox->tSetData)) LevelExpression_Evaluate(&ptBox->tSetData, ptQTask);
    MenuWindow_ChangeData(ptQTask);
}

// Takes an untyped pointer because ListScroll_TakeKeys calls it back with the box it was given. A
// double-click calls it directly, so both ways run the same script.
static void ScrollListBox_Select(void* pxBox) {
    ScrollListBox* ptBox = static_cast<ScrollListBox*>(pxBox);
    if (LevelExpression_IsSet(&ptBox->tOnSelect)) LevelExpression_Evaluate(&ptBox->tOnSelect, &ptBox->tWindow.tQTask);
}

static void ScrollListBox_Run(QTask* ptQTask) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    // Scripts ask for a refill by setting the ".isUpdate" variable. The flag is cleared after the
    // event, so one request gives one refill, and a request made during that refill is cleared
    // with it.
    if (ptBox->isUpdate) {
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, MenuWindow_GetInitDataEvent());
        ptBox->isUpdate = 0;
    }
    // Runs before the top line is read, so a scroll made in this tick already counts when a click
    // is turned into a line.
    if (ptBox->hasScrollBar) SlideBar_RunBar(ptBox->ptScrollBar);
    ListScroll tScroll = ScrollListBox_Scroll(ptBox);
    int32 nTop = ListScroll_Top(tScroll);
    // Taken after a refill, so a selection changed by ScrollListBox_InitData, which runs the focus
    // script itself, is not reported a second time below.
    int32 nOldEntry = ptBox->nActiveEntry;
    if (ptBox->nLines > 0) {
        MenuWindow* ptArea = ScrollListBox_Area(ptBox);
        int32 nMouseX = 0, nMouseY = 0;
        MenuWindow_UpdateMouse(ptArea->nX, ptArea->nY, ptArea, ptArea->nWidth, ptArea->nHeight, &nMouseX, &nMouseY);
        if (ptArea->isClicked) {
            int32 nLine = (nMouseY - ptArea->nY) / ptBox->nLineHeight + nTop;
            // A click on the line already active, or below the last line, can complete a
            // double-click on the active line. A click on another line just moves the selection
            // there.
            if (nLine == ptBox->nActiveEntry || nLine >= ptBox->nLines) {
                if (ListScroll_IsDoubleClick(ptBox->nLastClickTick)) ScrollListBox_Select(ptBox);
            } else {
                ptBox->nActiveEntry = nLine;
            }
            // Stored after the test, which must see the tick of the click before. It is stored for
            // a click that moved the selection too, so a quick second click on the new line
            // selects it.
            ptBox->nLastClickTick = Flow_GetTicks();
        }
    }
    if (ptBox->isFocused) ListScroll_TakeKeys(tScroll, ptBox->nLines, ScrollListBox_Select, ptBox, 0);
    ListScroll_TakeTabFocus(tScroll);
    // Scripts can write nActiveEntry through its variable, and a click or key may have changed it,
    // so it is brought into range before it is used as a subscript. An empty list gives 0.
    if (ptBox->nActiveEntry >= ptBox->nLines) ptBox->nActiveEntry = ptBox->nLines > 0 ? ptBox->nLines - 1 : 0;
    if (ptBox->nActiveEntry < 0) ptBox->nActiveEntry = 0;
    if (ptBox->nLines > 0) ptBox->nActiveKey = ptBox->atLines[ptBox->nActiveEntry].nKey;
    // Compared by index. The key was updated just above, so the focus script reads the new line's
    // key.
    if (ptBox->nActiveEntry != nOldEntry) {
        if (LevelExpression_IsSet(&ptBox->tOnFocus)) LevelExpression_Evaluate(&ptBox->tOnFocus, ptQTask);
        SoundSys_PlaySample("menu_sel2", 0, nullptr);
    }
    // Comes after the last change to nActiveEntry, so that it works with the final selection.
    ListScroll_ScrollIntoView(tScroll);
    MenuWindow_Run(ptQTask);
}

static void ScrollListBox_Draw(QTask* ptQTask, void* pxContext) {
    ScrollListBox* ptBox = ScrollListBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    float a = MenuText_FadeAlpha(w);
    MenuWindow* ptArea = ScrollListBox_Area(ptBox);
    // The area has no parent to move it, so it follows the box here.
    ptArea->nX = w->nX;
    ptArea->nY = w->nY;
    ListScroll tScroll = ScrollListBox_Scroll(ptBox);
    int32 nTop = ListScroll_Top(tScroll), nVisible = ListScroll_Visible(tScroll);
    // Stops at the last visible row or the last line, whichever comes first. Without a font there
    // is no row text and no row is drawn.
    for (int32 i = 0; i < nVisible && nTop + i < ptBox->nLines && ptBox->ptRowText; i++) {
        int32 nLine = nTop + i;
        int isSelected = nLine == ptBox->nActiveEntry;
        // Row 2 with a line height of 15 starts 2 + 30 = 32 below the top of the box. The bar and
        // the text of a row share this y.
        float y = (float)MenuWindow_ToScreenY(w->nY + 2 + i * ptBox->nLineHeight);
        // The bar is drawn before the text, so that the text lies on top of it.
        if (isSelected)
            Draw2D_RectW((float)MenuWindow_ToScreenX(w->nX + 2), y, (float)(ptArea->nWidth - 4), (float)ptBox->nLineHeight,
                         listbox_avBar[0], listbox_avBar[1], listbox_avBar[2], a, QVERTEX_ALPHA, 0);
        ListBox_DrawText(ptBox->ptRowText, ptBox->atLines[nLine].zShown, (float)MenuWindow_ToScreenX(w->nX + 4), y,
                         isSelected ? listbox_avSelected : listbox_avLine, 1.0f, a);
    }
    if (ptBox->hasScrollBar) SlideBar_DrawBar(ptBox->ptScrollBar, pxContext);
    MenuWindow_DrawHighlight(ptArea, 0.5f, a, ptBox->isFocused);
    (void)pxContext;
}

/*
==============================================================================
PICTUREBOX
==============================================================================
*/
static PictureBox* PictureBox_Of(QTask* ptQTask) { return reinterpret_cast<PictureBox*>(ptQTask); }

// Returns 1 when the key is in the table afterwards, whether added now or present before, and 0
// when no box is being filled or the table is full. The repeated key is tested first, so a known
// key gives 1 even in a full table.
int PictureBox_AddItem(const char* zSprite, int32 nKey) {
    PictureBox* ptBox = listbox.ptPictureFilling;
    if (!ptBox) return 0;
    for (int32 i = 0; i < ptBox->nPictures; i++)
        if (ptBox->atPictures[i].nKey == nKey) return 1;
    if (ptBox->nPictures >= PICTUREBOX_ITEMS) return 0;
    PictureBoxItem* ptItem = &ptBox->atPictures[ptBox->nPictures++];
    ListBox_Copy(ptItem->zSprite, sizeof(ptItem->zSprite), zSprite);
    ptItem->nKey = nKey;
    // Stays null until PictureBox_InitData looks the sprite up by name; until then PictureBox_Draw
    // shows no picture for this entry.
    ptItem->ptSprite = nullptr;
    return 1;
}

// The values are factors: PictureBox_Draw multiplies the colours by 128 and the alpha by the
// screen's fade, so 1.0 for all four shows the picture unchanged in tint.
void PictureBox_SetColour(float vRed, float vGreen, float vBlue, float vAlpha) {
    PictureBox* ptBox = listbox.ptPictureFilling;
    if (!ptBox) return;
    ptBox->vRed = vRed;
    ptBox->vGreen = vGreen;
    ptBox->vBlue = vBlue;
    ptBox->vAlpha = vAlpha;
}

static void PictureBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    PictureBox* ptBox = PictureBox_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(PictureBox) - sizeof(MenuWindow));
    MenuWindow* w = &ptBox->tWindow;
    w->nX = 320;
    w->nY = 240;
    w->nWidth = 256;
    w->nHeight = 192;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    // -1 means no picture is active: nothing is drawn and the mouse is not tested.
    // PictureBox_InitData moves it to the first entry.
    ptBox->nActiveIndex = -1;
    ptBox->vRed = ptBox->vGreen = ptBox->vBlue = ptBox->vAlpha = 1.0f;
}

static void PictureBox_Delete(QTask* ptQTask) {
    PictureBox* ptBox = PictureBox_Of(ptQTask);
    if (listbox.ptPictureFilling == ptBox) listbox.ptPictureFilling = nullptr;
    // The sprites are not freed here: they were found through the manager, not created by this
    // box.
    for (LevelExpression* pt : {&ptBox->tOnClick, &ptBox->tCollectItems, &ptBox->tGetActive, &ptBox->tGetColour})
        LevelExpression_Free(pt);
}

static void PictureBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    PictureBox* ptBox = PictureBox_Of(ptQTask);
    for (LevelExpression* pt : {&ptBox->tOnClick, &ptBox->tCollectItems, &ptBox->tGetActive, &ptBox->tGetColour})
        LevelExpression_Compile(pt, ptQTask);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

// A refill adds only keys not yet present: the entries are not cleared first.
static void PictureBox_InitData(QTask* ptQTask) {
    PictureBox* ptBox = PictureBox_Of(ptQTask);
    ptBox->nActiveIndex = 0;
    if (LevelExpression_IsSet(&ptBox->tCollectItems)) {
        PictureBox* ptOuter = listbox.ptPictureFilling;
        listbox.ptPictureFilling = ptBox;
        LevelExpression_Evaluate(&ptBox->tCollectItems, ptQTask);
        listbox.ptPictureFilling = ptOuter;
    }
    MenuManager* ptManager = ptBox->tWindow.ptManager;
    // Looks up the entries kept from an earlier fill as well, so their pointers are fresh after
    // each call. Without a manager they become null and no picture is drawn.
    for (int32 i = 0; i < ptBox->nPictures; i++)
        ptBox->atPictures[i].ptSprite = ptManager ? MenuManager_FindSprite(ptManager, ptBox->atPictures[i].zSprite) : nullptr;
    MenuWindow_InitData(ptQTask);
}

static void PictureBox_ChangeData(QTask* ptQTask) { MenuWindow_ChangeData(ptQTask); }

static void PictureBox_Run(QTask* ptQTask) {
    PictureBox* ptBox = PictureBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    // Judged by the script's source text. PictureBox_Draw uses the same test, so the highlight and
    // the behaviour agree.
    int isClickable = ptBox->tOnClick.zSource && ptBox->tOnClick.zSource[0];
    if (isClickable) w->isSelectable = 1;
    // Without an active picture the box does not react to mouse, key or request.
    if (ptBox->nActiveIndex >= 0) {
        MenuWindow_UpdateMouse(w->nX, w->nY, w, w->nWidth, w->nHeight, nullptr, nullptr);
        if (isClickable && w->isHovered && w->ptManager) MenuManager_SelectItem(w->ptManager, w);
        // Three ways lead to the same action: a click, the Return key and a request flag. The flag
        // is cleared even if there is no script, so it does not fire again in the next tick.
        if (w->isClicked || w->nPendingKey == MENUWINDOW_KEY_RETURN || ptBox->isActivateRequest) {
            ptBox->isActivateRequest = 0;
            if (LevelExpression_IsSet(&ptBox->tOnClick)) {
                LevelExpression_Evaluate(&ptBox->tOnClick, ptQTask);
                SoundSys_PlaySample(ptBox->zClickSound[0] ? ptBox->zClickSound : "menu_sel", 0, nullptr);
            }
        }
    }
    // Outside the test for an active picture, so a key that came while none was shown is not kept
    // for later.
    w->nPendingKey = 0;
    if (LevelExpression_IsSet(&ptBox->tGetActive)) {
        int32 nKey = ListBox_EvaluateInt(&ptBox->tGetActive, ptQTask);
        // Reset before the search: a key that matches no entry hides the picture. TextBox_Run
        // differs here and keeps the text it had.
        ptBox->nActiveIndex = -1;
        for (int32 i = 0; i < ptBox->nPictures; i++)
            if (ptBox->atPictures[i].nKey == nKey) {
                ptBox->nActiveIndex = i;
                break;
            }
    }
    if (LevelExpression_IsSet(&ptBox->tGetColour)) {
        // The colour script answers by calling PictureBox_SetColour, which writes to the box being
        // filled; hence the same save, set and restore as for a collect script. It runs at each
        // tick, so the tint can change over time.
        PictureBox* ptOuter = listbox.ptPictureFilling;
        listbox.ptPictureFilling = ptBox;
        LevelExpression_Evaluate(&ptBox->tGetColour, ptQTask);
        listbox.ptPictureFilling = ptOuter;
    }
}

static void PictureBox_Draw(QTask* ptQTask, void* pxContext) {
    PictureBox* ptBox = PictureBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    float a = MenuText_FadeAlpha(w);
    MenuWindow_Draw(ptQTask, pxContext);
    int isShown = ptBox->nPictures > 0 && ptBox->nActiveIndex >= 0 && ptBox->nActiveIndex < ptBox->nPictures;
    const Font* ptSprite = isShown ? ptBox->atPictures[ptBox->nActiveIndex].ptSprite : nullptr;
    if (ptSprite) {
        // The picture is inset by 2 on each side: a box at x = 320 and 256 wide has it from 322 to
        // 574.
        float x0 = (float)MenuWindow_ToScreenX(w->nX + 2), y0 = (float)MenuWindow_ToScreenY(w->nY + 2);
        float x1 = (float)MenuWindow_ToScreenX(w->nX + w->nWidth - 2), y1 = (float)MenuWindow_ToScreenY(w->nY + w->nHeight - 2);
        // The corners go in rows: top left, top right, bottom left, bottom right.
        Draw2D_SpriteQuadZW(ptSprite, x0, y0, x1, y0, x0, y1, x1, y1, ptBox->vRed * 128.0f, ptBox->vGreen * 128.0f,
                            ptBox->vBlue * 128.0f, a * ptBox->vAlpha, 0.0f, 0, QVERTEX_ALPHA, 0);
    }
    int isClickable = ptBox->tOnClick.zSource && ptBox->tOnClick.zSource[0];
    // The highlight needs all three: a click script, the selection and a picture in range.
    MenuWindow_DrawHighlight(w, 0.5f, a, isClickable && w->isHighlighted && isShown);
}

/*
==============================================================================
TEXTBOX
==============================================================================
*/
static TextBox* TextBox_Of(QTask* ptQTask) { return reinterpret_cast<TextBox*>(ptQTask); }

// Same rules as ListBox_AddItem, but with the text before the key. The text is a language key,
// translated in TextBox_InitData.
void TextBox_AddItem(const char* zTextKey, int32 nKey) {
    TextBox* ptBox = listbox.ptTextFilling;
    if (!ptBox || ptBox->nTexts >= TEXTBOX_ITEMS) return;
    for (int32 i = 0; i < ptBox->nTexts; i++)
        if (ptBox->atTexts[i].nKey == nKey) return;
    TextBoxItem* ptItem = &ptBox->atTexts[ptBox->nTexts++];
    ListBox_Copy(ptItem->zTextKey, sizeof(ptItem->zTextKey), zTextKey);
    ptItem->nKey = nKey;
    ListBox_Copy(ptItem->zShown, sizeof(ptItem->zShown), ptItem->zTextKey);
}

static void TextBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    TextBox* ptBox = TextBox_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(TextBox) - sizeof(MenuWindow));
    MenuWindow* w = &ptBox->tWindow;
    w->nX = 300;
    w->nY = 230;
    w->nWidth = w->nHeight = 128;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
}

static void TextBox_Delete(QTask* ptQTask) {
    TextBox* ptBox = TextBox_Of(ptQTask);
    if (listbox.ptTextFilling == ptBox) listbox.ptTextFilling = nullptr;
    ListBox_FreeText(&ptBox->ptText);
    LevelExpression_Free(&ptBox->tCollectItems);
    LevelExpression_Free(&ptBox->tGetActive);
}

static void TextBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    TextBox* ptBox = TextBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    LevelExpression_Compile(&ptBox->tCollectItems, ptQTask);
    LevelExpression_Compile(&ptBox->tGetActive, ptQTask);
    ListBox_FreeText(&ptBox->ptText);
    ptBox->ptFont = w->ptManager && ptBox->zFontName[0] ? MenuManager_FindResourceItem(w->ptManager, ptBox->zFontName)
                                                        : nullptr;
    if (ptBox->ptFont) ptBox->ptText = ScreenText_Create(ptBox->ptFont, 0.0f, 0.0f, "");
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void TextBox_InitData(QTask* ptQTask) {
    TextBox* ptBox = TextBox_Of(ptQTask);
    ptBox->nActiveIndex = 0;
    if (LevelExpression_IsSet(&ptBox->tCollectItems)) {
        TextBox* ptOuter = listbox.ptTextFilling;
        listbox.ptTextFilling = ptBox;
        LevelExpression_Evaluate(&ptBox->tCollectItems, ptQTask);
        listbox.ptTextFilling = ptOuter;
    }
    // Entries from earlier fills are kept, and all are translated again from their keys, so a
    // change of language reaches the old ones too.
    for (int32 i = 0; i < ptBox->nTexts; i++)
        ListBox_Copy(ptBox->atTexts[i].zShown, sizeof(ptBox->atTexts[i].zShown), ListBox_Translate(ptBox->atTexts[i].zTextKey));
    MenuWindow_InitData(ptQTask);
}

static void TextBox_ChangeData(QTask* ptQTask) { MenuWindow_ChangeData(ptQTask); }

static void TextBox_Run(QTask* ptQTask) {
    TextBox* ptBox = TextBox_Of(ptQTask);
    if (LevelExpression_IsSet(&ptBox->tGetActive)) {
        int32 nKey = ListBox_EvaluateInt(&ptBox->tGetActive, ptQTask);
        // When no entry has the key, the index is left alone and the last text stays on screen.
        for (int32 i = 0; i < ptBox->nTexts; i++)
            if (ptBox->atTexts[i].nKey == nKey) {
                ptBox->nActiveIndex = i;
                break;
            }
    }
    MenuWindow_Run(ptQTask);
}

// Word-wrapped from (x + 4, y + 4) in the width w - 8: each word keeps the space after it; a word
// that does not fit in what is left of the line starts the next one.
static void TextBox_DrawWrapped(TextBox* ptBox, const char* zText, float a) {
    MenuWindow* w = &ptBox->tWindow;
    float vLeft = (float)MenuWindow_ToScreenX(w->nX + 4), x = vLeft, y = (float)MenuWindow_ToScreenY(w->nY + 4);
    // A box 128 wide leaves 120 for the text, 4 free on each side. nLeft is what remains of the
    // current line.
    int32 nWidth = w->nWidth - 8, nLeft = nWidth, nLine = Font_GetLineHeight(ptBox->ptFont);
    static const float avWhite[3] = {128.0f, 128.0f, 128.0f};
    for (const char* z = zText; *z;) {
        const char* zEnd = strchr(z, ' ');
        // The + 1 takes the space along with the word, so n is at least 1 and the loop always
        // moves on. The last word has no space after it and runs to the end of the text.
        size_t n = zEnd ? (size_t)(zEnd - z) + 1 : strlen(z);
        char zWord[TEXTBOX_TEXT];
        snprintf(zWord, sizeof(zWord), "%.*s", (int)n, z);
        int32 nWord = Font_GetTextWidth(zWord, ptBox->ptFont);
        // The test is strict, so a word exactly as wide as the rest of the line wraps. In a width
        // of 120, words of 50, 60 and 30 leave 70, then 10; the third does not fit, starts the
        // next line and leaves 90.
        if (nWord < nLeft) {
            nLeft -= nWord;
        } else {
            x = vLeft;
            y += (float)nLine;
            // A word wider than the whole line is not split: it is drawn past the edge and leaves
            // nLeft negative, so the next word starts a new line.
            nLeft = nWidth - nWord;
        }
        ListBox_DrawText(ptBox->ptText, zWord, x, y, avWhite, 1.0f, a);
        x += (float)nWord;
        z += n;
    }
}

static void TextBox_Draw(QTask* ptQTask, void* pxContext) {
    TextBox* ptBox = TextBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    float a = MenuText_FadeAlpha(w);
    // TextBox_DrawWrapped measures with the font and draws with the text object without testing
    // either, so both are tested here along with the index.
    if (ptBox->nTexts > 0 && ptBox->ptFont && ptBox->ptText && ptBox->nActiveIndex >= 0 &&
        ptBox->nActiveIndex < ptBox->nTexts)
        TextBox_DrawWrapped(ptBox, ptBox->atTexts[ptBox->nActiveIndex].zShown, a);
    MenuWindow_DrawHighlight(w, 0.5f, a, 0);
    MenuWindow_Draw(ptQTask, pxContext);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The options natives fill the widget being filled through the options store's slots, and the
// save games fill the scroll list through the game's: each type installs its own slots while it is
// registered.
static void ListBox_ConfigAddItem(const char* zText, int32 nKey) { ListBox_AddItem(nKey, zText); }
// A thin adapter like the one above, which has to swap its arguments because ListBox_AddItem takes
// the key first.
static void TextBox_ConfigAddItem(const char* zText, int32 nKey) { TextBox_AddItem(zText, nKey); }

// The slots not named stay null, so a table holds just what its widget offers. The tables are
// static because the same address is given when the slots are installed and when they are removed.
static const ConfigSlots listbox_tListConfig = [] {
    ConfigSlots t{};
    t.pfListBoxAddItem = ListBox_ConfigAddItem;
    return t;
}();
static const ConfigSlots listbox_tScrollConfig = [] {
    ConfigSlots t{};
    t.pfScrollListAddLine = ScrollListBox_AddLine;
    return t;
}();
static const ConfigSlots listbox_tPictureConfig = [] {
    ConfigSlots t{};
    t.pfPictureBoxAddItem = PictureBox_AddItem;
    t.pfPictureBoxSetTint = PictureBox_SetColour;
    return t;
}();
static const ConfigSlots listbox_tTextConfig = [] {
    ConfigSlots t{};
    t.pfTextBoxAddItem = TextBox_ConfigAddItem;
    return t;
}();
// The same function fills the list for the game's natives as for the options, so the limits and
// the rule for repeated keys hold for both.
static const GameSlots listbox_tScrollGame = [] {
    GameSlots t{};
    t.pfAddScrollListBoxLine = ScrollListBox_AddLine;
    return t;
}();

// Finds the slot table by comparing type ids, so it has to be called while the id is stored in the
// shared state: after registration and before the type is unregistered. An id that matches none of
// the four is ignored.
static void ListBox_BindConfig(uint16 eType, int isBound) {
    const ConfigSlots* ptPart = eType == listbox.eList      ? &listbox_tListConfig
                                : eType == listbox.eScroll  ? &listbox_tScrollConfig
                                : eType == listbox.ePicture ? &listbox_tPictureConfig
                                : eType == listbox.eText    ? &listbox_tTextConfig
                                                            : nullptr;
    if (!ptPart) return;
    if (isBound) Config_InstallSlots(ptPart);
    else Config_RemoveSlots(ptPart);
    // The scroll list is the one widget with game slots as well; they are installed and removed
    // together with its options slots.
    if (eType != listbox.eScroll) return;
    if (isBound) Game_InstallSlots(&listbox_tScrollGame);
    else Game_RemoveSlots(&listbox_tScrollGame);
}

static void ListBox_DeleteType(uint16* peType) {
    // Before the type goes, since the unregister call gets the address of the id by which the
    // slots are found.
    ListBox_BindConfig(*peType, 0);
    TaskTypeDesc_Unregister(peType);
}

#define LISTBOX_ROW(zLabel, Type, Record, field) PARAM_FIELD(zLabel, Type, Record, field, PARAM_FLAG_FILE)
// "Width" here is the room for the text between the buttons, not the window's width, which
// ListBox_UpdateInternalData computes from it.
static const ParamField listbox_atListFields[] = {
    LISTBOX_ROW("Sprite Resource", String32, ListBox, zSpriteName),
    LISTBOX_ROW("Font Resource", String32, ListBox, zFontName),
    LISTBOX_ROW("Width", Int32, ListBox, nTextWidth),
    LISTBOX_ROW("Collect Items Script", VarString, ListBox, tCollectItems),
    LISTBOX_ROW("Get Data Script", VarString, ListBox, tGetData),
    LISTBOX_ROW("Set Data Script", VarString, ListBox, tSetData),
    LISTBOX_ROW("Modify Data Script", VarString, ListBox, tModifyData),
    LISTBOX_ROW("isEnabled Expression", VarString, ListBox, tIsEnabled),
};
// "Width" and "Height" are fields of the window and are described by their place in MenuWindow;
// this fits because the window is at the start of the box's record.
static const ParamField listbox_atScrollFields[] = {
    LISTBOX_ROW("Font Resource", String32, ScrollListBox, zFontName),
    LISTBOX_ROW("Collect Items Script", VarString, ScrollListBox, tCollectItems),
    LISTBOX_ROW("Get Data Script", VarString, ScrollListBox, tGetData),
    LISTBOX_ROW("Set Data Script", VarString, ScrollListBox, tSetData),
    LISTBOX_ROW("Width", Int32, MenuWindow, nWidth),
    LISTBOX_ROW("Height", Int32, MenuWindow, nHeight),
    LISTBOX_ROW("On Select Item", VarString, ScrollListBox, tOnSelect),
    LISTBOX_ROW("On Focus Item", VarString, ScrollListBox, tOnFocus),
};
static const ParamField listbox_atPictureFields[] = {
    LISTBOX_ROW("Width", Int32, MenuWindow, nWidth),
    LISTBOX_ROW("Height", Int32, MenuWindow, nHeight),
    LISTBOX_ROW("Collect Items", VarString, PictureBox, tCollectItems),
    LISTBOX_ROW("Get Active Picture", VarString, PictureBox, tGetActive),
    LISTBOX_ROW("Get RGBA", VarString, PictureBox, tGetColour),
    LISTBOX_ROW("On Click Script", VarString, PictureBox, tOnClick),
    LISTBOX_ROW("Click Sound Resource", String32, PictureBox, zClickSound),
};
// The label "Get Active Picture" is the same as the picture box's, but the script behind it
// returns the key of a text.
static const ParamField listbox_atTextFields[] = {
    LISTBOX_ROW("Font Resource", String32, TextBox, zFontName),
    LISTBOX_ROW("Width", Int32, MenuWindow, nWidth),
    LISTBOX_ROW("Height", Int32, MenuWindow, nHeight),
    LISTBOX_ROW("Collect Items", VarString, TextBox, tCollectItems),
    LISTBOX_ROW("Get Active Picture", VarString, TextBox, tGetActive),
};
#undef LISTBOX_ROW

// The handler table and the parent type are built from ids asked of other modules at this moment,
// so the menu window's type and those events must be registered first.
void ListBox_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, ListBox_Run},
        {Screen_GetDrawEvent(), ListBox_Draw},
        {QTASK_EVENT_DELETE, ListBox_Delete},
        {QTASK_EVENT_CREATE, ListBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), ListBox_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), ListBox_InitData},
        {MenuWindow_GetChangeDataEvent(), ListBox_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ListBox_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ListBox_RemoveSymbols},
    };
    const TaskTypeDesc tDesc = {"ListBox", (int32)sizeof(ListBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(listbox_atListFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &listbox.ptListParams};
    // The id must be stored before the next call, which compares its argument with the stored ids.
    listbox.eList = TaskTypeDesc_Register(&tDesc);
    ListBox_BindConfig(listbox.eList, 1);
}

void ListBox_UnregisterTaskType(void) {
    ListBox_DeleteType(&listbox.eList);
    // Clears the target as well, so that a late call of the add function finds no box.
    listbox.ptListFilling = nullptr;
}

void ScrollListBox_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, ScrollListBox_Run},
        {Screen_GetDrawEvent(), ScrollListBox_Draw},
        {QTASK_EVENT_DELETE, ScrollListBox_Delete},
        {QTASK_EVENT_CREATE, ScrollListBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), ScrollListBox_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), ScrollListBox_InitData},
        {MenuWindow_GetChangeDataEvent(), ScrollListBox_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ScrollListBox_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ScrollListBox_RemoveSymbols},
    };
    const TaskTypeDesc tDesc = {"ScrollListBox", (int32)sizeof(ScrollListBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(listbox_atScrollFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &listbox.ptScrollParams};
    listbox.eScroll = TaskTypeDesc_Register(&tDesc);
    ListBox_BindConfig(listbox.eScroll, 1);
}

void ScrollListBox_UnregisterTaskType(void) {
    ListBox_DeleteType(&listbox.eScroll);
    listbox.ptScrollFilling = nullptr;
}

// No handlers for the script-symbol events: the picture box has no script variables and is driven
// by its expressions alone.
void PictureBox_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, PictureBox_Run},
        {Screen_GetDrawEvent(), PictureBox_Draw},
        {QTASK_EVENT_DELETE, PictureBox_Delete},
        {QTASK_EVENT_CREATE, PictureBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), PictureBox_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), PictureBox_InitData},
        {MenuWindow_GetChangeDataEvent(), PictureBox_ChangeData},
    };
    const TaskTypeDesc tDesc = {"PictureBox", (int32)sizeof(PictureBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(listbox_atPictureFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &listbox.ptPictureParams};
    listbox.ePicture = TaskTypeDesc_Register(&tDesc);
    ListBox_BindConfig(listbox.ePicture, 1);
}

void PictureBox_UnregisterTaskType(void) {
    ListBox_DeleteType(&listbox.ePicture);
    listbox.ptPictureFilling = nullptr;
}

// Like the picture box it offers no script variables, so the symbol events have no handlers here
// either.
void TextBox_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, TextBox_Run},
        {Screen_GetDrawEvent(), TextBox_Draw},
        {QTASK_EVENT_DELETE, TextBox_Delete},
        {MenuWindow_GetInitDataEvent(), TextBox_InitData},
        {MenuWindow_GetChangeDataEvent(), TextBox_ChangeData},
        {QTASK_EVENT_CREATE, TextBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), TextBox_UpdateInternalData},
    };
    const TaskTypeDesc tDesc = {"TextBox", (int32)sizeof(TextBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(listbox_atTextFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &listbox.ptTextParams};
    listbox.eText = TaskTypeDesc_Register(&tDesc);
    ListBox_BindConfig(listbox.eText, 1);
}

void TextBox_UnregisterTaskType(void) {
    ListBox_DeleteType(&listbox.eText);
    listbox.ptTextFilling = nullptr;
}
