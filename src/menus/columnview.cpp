// The column view and its columns: filling and deleting entries through the column events, the
// sort by a column (text in natural order or numbers, alternating direction), the scrolling rows
// with keyboard focus and double-click, and the drawing of the columns side by side.
#include "menus/columnview.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/enumtype.h"
#include "app/flow.h"
#include "app/input.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "base/qstring.h"
#include "game/options/language.h"
#include "menus/listscroll.h"
#include "menus/menumanager.h"
#include "menus/menus.h"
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

// Keeps a list whose rows are a vector of entry numbers, while the texts of those entries sit in
// child column tasks. The view reaches its columns through four events sent to its children, and
// the records passed along carry a counter or a running x that each column advances, so the order
// of the children decides both column number and place on screen. Scripts fill the list: while one
// of the filling scripts runs, a shared pointer names the view that the entry functions work on.
// Each tick runs the script, then mouse and keys, then reacts to a changed selection. Sorting
// reorders only the entry numbers, never the cells.
static struct {
    uint16 eView = QTASK_TYPE_UNDEFINED, eColumn = QTASK_TYPE_UNDEFINED;
    // The columns' handler table reads these numbers when the column type is registered, so they
    // must hold their values by then.
    uint16 eAddItem, eDeleteEntry, eSortEntries, eDrawEntries;
    ParamList *ptViewParams, *ptColumnParams;
    ParamEnum tDataTypes;  // the editor's choices of "Column data type"
    // The view whose Collect Items or On Run script is being evaluated, null outside of them. The
    // entry functions take no view and do nothing without this one.
    ColumnView* ptFilling;
} columnview;

// The records of the column events.
struct ColumnViewAddItem {
    // The columns match nCounter against nColumn and raise it as the event passes from child to
    // child; it must start at 0.
    MenuManager* ptManager;
    int32 nCounter, nColumn, nEntry, isLanguageKey;
    const char* zText;
};
struct ColumnViewSort {
    // nDirection 0 asks the column to reverse its own last direction; otherwise only the sign
    // matters to the order.
    int32 nCounter, nColumn, nDirection;
    std::vector<int32>* ptEntries;
};
struct ColumnViewDraw {
    // Counted from the first visible row, not from the start of the list; negative when nothing is
    // selected and the list is at its top.
    int32 nSelectedRow;
    // vX is the left edge of the next column: each column adds its width after drawing.
    float vX, vY;
    int32 nRows, nFirstRow;
    std::vector<int32>* ptEntries;
    float vAlpha;
    ScreenText* ptText;
    int32 nLineHeight, nHeight;
};

static const float columnview_avLine[3] = {51.2f, 76.8f, 128.0f};
static const float columnview_avSelected[3] = {115.2f, 115.2f, 128.0f};

// The cast relies on the task lying at the very start of the view's structure.
static ColumnView* ColumnView_Of(QTask* ptQTask) { return reinterpret_cast<ColumnView*>(ptQTask); }
static ColumnViewColumn* Column_Of(QTask* ptQTask) { return reinterpret_cast<ColumnViewColumn*>(ptQTask); }
static int32 ColumnView_Count(const ColumnView* ptView) { return (int32)ptView->ptEntries->size(); }

static int32 ColumnView_EvaluateInt(LevelExpression* ptExpression, QTask* ptOwner) {
    // An unset expression answers 0. Where unset has to mean something else, the caller tests for
    // it first: no Get Data script means selection -1, and no Is Enabled script means enabled.
    return LevelExpression_IsSet(ptExpression) ? (int32)LevelExpression_Evaluate(ptExpression, ptOwner) : 0;
}

// The multiplayer log, through the menus' slot (nothing without one).
static void ColumnView_Log(const char* zText) { Slots_Call(Menus_GetSlots()->pfNetLog, zText); }

/*
==============================================================================
FILLING
==============================================================================
*/
ColumnView* ColumnView_GetFilling(void) { return columnview.ptFilling; }

int32 ColumnView_NewEntry(void) {
    ColumnView* ptView = columnview.ptFilling;
    if (!ptView) return -1;
    // The new entry number is the old count, so with three entries this answers 3. The numbers
    // index the columns' cells and stay the same when sorting moves them; a new entry is shown
    // last until the next sort.
    int32 nEntry = ColumnView_Count(ptView);
    ptView->ptEntries->push_back(nEntry);
    return nEntry;
}

void ColumnView_AddEntry(int32 nColumn, int32 isLanguageKey, const char* zText, int32 nEntry) {
    ColumnView* ptView = columnview.ptFilling;
    if (!ptView) return;
    // A column appends the cell without looking at nEntry, so cells line up with entry numbers
    // only if entries are added in order with one cell for each column. A null text becomes an
    // empty one.
    ColumnViewAddItem tAdd{ptView->tWindow.ptManager, 0, nColumn, nEntry, isLanguageKey, zText ? zText : ""};
    QTask_TriggerOptionalEventOnEachChild(&ptView->tWindow.tQTask, columnview.eAddItem, &tAdd);
}

// Every cell goes: the entries are deleted from the highest entry number down, so that removing
// one cell never moves a cell that is still to be removed (the display order may be sorted).
void ColumnView_DeleteAllEntries(ColumnView* ptView) {
    if (!ptView) return;
    std::vector<int32>* ptEntries = ptView->ptEntries;
    for (int32 nEntry = (int32)ptEntries->size() - 1; nEntry >= 0; nEntry--) {
        // The handlers get the address of a copy, which keeps the loop counter out of their reach.
        int32 nNumber = nEntry;
        QTask_TriggerOptionalEventOnEachChild(&ptView->tWindow.tQTask, columnview.eDeleteEntry, &nNumber);
    }
    ptEntries->clear();
}

void ColumnView_ClearSelection(void) {
    if (!columnview.ptFilling) return;
    columnview.ptFilling->nActiveEntry = columnview.ptFilling->nActiveKey = -1;
}

int ColumnView_IsSelected(void) {
    // The selection counts only when the row and the copy of it shown to scripts are both set.
    return columnview.ptFilling && columnview.ptFilling->nActiveEntry != -1 && columnview.ptFilling->nActiveKey != -1;
}

void ColumnView_Sort(ColumnView* ptView, int32 nColumn, int32 nDirection) {
    // Only the order of ptEntries changes. The selection is a row position, so after a sort the
    // same row stays selected but may hold another entry.
    ColumnViewSort tSort{0, nColumn, nDirection, ptView->ptEntries};
    QTask_TriggerOptionalEventOnEachChild(&ptView->tWindow.tQTask, columnview.eSortEntries, &tSort);
}

/*
==============================================================================
COLUMNS
==============================================================================
*/
static void Column_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ColumnViewColumn* ptColumn = Column_Of(ptQTask);
    ptColumn->ptCells = new std::vector<ColumnViewCell>();
    // Starting at 1 makes the first sort with direction 0 run with -1, since such a sort negates
    // the stored value.
    ptColumn->nSortDirection = 1;
    ptColumn->nColumnWidth = 100;
    ptColumn->eDataType = COLUMNVIEW_DATATYPE_BASICSTRING;
}

static void Column_Delete(QTask* ptQTask) {
    ColumnViewColumn* ptColumn = Column_Of(ptQTask);
    delete ptColumn->ptCells;
    ptColumn->ptCells = nullptr;
}

static void Column_Nothing(QTask* ptQTask) { (void)ptQTask; }
static void Column_NothingWithData(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}

static void Column_AddItem(QTask* ptQTask, void* pxContext) {
    ColumnViewAddItem* ptAdd = static_cast<ColumnViewAddItem*>(pxContext);
    // The counter goes up in every column, whether it matches or not. For nColumn 1 the first
    // column sees 0 and leaves, the second sees 1 and takes the text.
    if (ptAdd->nCounter++ != ptAdd->nColumn) return;
    ColumnViewCell tCell{};
    // A text longer than the buffer is cut, and the cut text is also what the language lookup
    // gets.
    snprintf(tCell.zText, sizeof(tCell.zText), "%s", ptAdd->zText);
    tCell.isLanguageKey = ptAdd->isLanguageKey;
    const char* zShown = tCell.isLanguageKey ? Language_GetString(tCell.zText, Config_GetLanguage(), 1) : nullptr;
    // The translation is looked up once, when the cell is added, so a later language change shows
    // only after a refill. A key without a translation is shown as it is.
    snprintf(tCell.zShown, sizeof(tCell.zShown), "%s", zShown ? zShown : tCell.zText);
    Column_Of(ptQTask)->ptCells->push_back(tCell);
}

static void Column_DeleteEntry(QTask* ptQTask, void* pxContext) {
    int32 nEntry = *static_cast<int32*>(pxContext);
    std::vector<ColumnViewCell>* ptCells = Column_Of(ptQTask)->ptCells;
    // A column with fewer cells than the view has entries ignores numbers past its end.
    if (nEntry >= 0 && nEntry < (int32)ptCells->size()) ptCells->erase(ptCells->begin() + nEntry);
}

static const char* Column_Shown(const ColumnViewColumn* ptColumn, int32 nEntry) {
    const std::vector<ColumnViewCell>& atCells = *ptColumn->ptCells;
    // An entry for which this column has no cell reads as an empty text, so drawing and comparing
    // need no range check of their own.
    return nEntry >= 0 && nEntry < (int32)atCells.size() ? atCells[(size_t)nEntry].zShown : "";
}

// Texts in natural order, b against a (direction 1: greater texts first); numbers a against b
// (direction 1: smaller numbers first). A text that is no number reads as 0.
static int32 Column_Compare(const ColumnViewColumn* ptColumn, int32 a, int32 b) {
    if (ptColumn->eDataType == COLUMNVIEW_DATATYPE_NUMERICSTRING) {
        // Numbers are read from the shown text, so a translated cell sorts by its translation.
        // strtod reads the leading number and ignores what follows it.
        double va = strtod(Column_Shown(ptColumn, a), nullptr), vb = strtod(Column_Shown(ptColumn, b), nullptr);
        // A text such as "nan" parses to a value that is neither above nor below any other, which
        // would make it equal to everything and spoil the order; it counts as 0 instead.
        if (std::isnan(va)) va = 0.0;
        if (std::isnan(vb)) vb = 0.0;
        return va > vb ? 1 : va < vb ? -1 : 0;
    }
    // The arguments are swapped on purpose: this is what puts greater texts first for direction 1,
    // the opposite of the numeric branch.
    int n = Str_CompareNumeric(Column_Shown(ptColumn, b), Column_Shown(ptColumn, a), 1);
    return n > 0 ? 1 : n < 0 ? -1 : 0;
}

// An insertion sort: it never reads past the vector, whatever the comparison answers.
static void Column_SortEntries(const ColumnViewColumn* ptColumn, std::vector<int32>* ptEntries, int32 nDirection) {
    std::vector<int32>& an = *ptEntries;
    for (size_t i = 1; i < an.size(); i++) {
        int32 nEntry = an[i];
        size_t j = i;
        // The strict comparison leaves equal entries in their previous order, so sorting by one
        // column and then another keeps the first order within ties. With numbers 10, 9, 2 and
        // direction 1, the entries 0, 1, 2 become 1, 0, 2 and then 2, 1, 0.
        while (j > 0 && Column_Compare(ptColumn, nEntry, an[j - 1]) * nDirection < 0) {
            an[j] = an[j - 1];
            j--;
        }
        an[j] = nEntry;
    }
}

static void Column_SortHandler(QTask* ptQTask, void* pxContext) {
    ColumnViewSort* ptSort = static_cast<ColumnViewSort*>(pxContext);
    ColumnViewColumn* ptColumn = Column_Of(ptQTask);
    if (ptSort->nCounter++ != ptSort->nColumn) {
        // Columns not sorted by forget their direction, so the next alternating sort on one of
        // them starts with 1.
        ptColumn->nSortDirection = -1;
        return;
    }
    int32 nDirection = ptSort->nDirection != 0 ? ptSort->nDirection : -ptColumn->nSortDirection;
    ptColumn->nSortDirection = nDirection;
    Column_SortEntries(ptColumn, ptSort->ptEntries, nDirection);
}

static void Column_DrawEntries(QTask* ptQTask, void* pxContext) {
    ColumnViewDraw* ptDraw = static_cast<ColumnViewDraw*>(pxContext);
    ColumnViewColumn* ptColumn = Column_Of(ptQTask);
    if (ptDraw->ptText) {
        ScreenText* t = ptDraw->ptText;
        for (int32 i = 0; i < ptDraw->nRows; i++) {
            // A negative row turns into a huge unsigned number, so the test below stops at both
            // ends of the list.
            size_t nRow = (size_t)(ptDraw->nFirstRow + i);
            if (nRow >= ptDraw->ptEntries->size()) break;
            const float* pv = i == ptDraw->nSelectedRow ? columnview_avSelected : columnview_avLine;
            // One text object serves every row of every column, so its string, place and colour
            // are set anew before each draw.
            ScreenText_SetString(t, Column_Shown(ptColumn, (*ptDraw->ptEntries)[nRow]));
            t->vX = ptDraw->vX;
            t->vY = ptDraw->vY + (float)(i * ptDraw->nLineHeight);
            t->vRed = pv[0];
            t->vGreen = pv[1];
            t->vBlue = pv[2];
            t->vAlpha = ptDraw->vAlpha;
            t->nFlags |= QVERTEX_ALPHA;
            ScreenText_Draw(t);
        }
    }
    // Advanced even when no text was drawn, so the next column's position never depends on the
    // font.
    ptDraw->vX += (float)ptColumn->nColumnWidth;
}

/*
==============================================================================
VIEW
==============================================================================
*/
static void ColumnView_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    ColumnView* ptView = ColumnView_Of(ptQTask);
    // Clears only the view's own fields, behind the window part that MenuWindow_Create has just
    // set up. It has to come before the fields below are given values.
    memset(reinterpret_cast<char*>(ptView) + sizeof(MenuWindow), 0, sizeof(ColumnView) - sizeof(MenuWindow));
    MenuWindow* w = &ptView->tWindow;
    w->nWidth = w->nHeight = 100;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    w->isTabStop = 1;
    ptView->ptEntries = new std::vector<int32>();
    ptView->ptEntries->reserve(64);
    // -1 means no selection here; 0 would be the first row.
    ptView->nActiveEntry = ptView->nActiveKey = -1;
    ptView->nLastClickTick = -1;
    // The run handler divides by the line height, so it must not be 0 even before a font is found.
    ptView->nLineHeight = 1;
    ptView->ptScrollBar = SlideBar_NewScrollBar(w->ptManager);
    ptView->ptListArea = MenuWindow_New(nullptr, w->ptManager);
}

static LevelExpression* const* ColumnView_Expressions(ColumnView* ptView) {
    // One table per thread, refilled by every call: a result is good only until the next call,
    // whichever view makes it. The length 7 is repeated in the loops that use the table.
    static thread_local LevelExpression* apt[7];
    LevelExpression* at[7] = {&ptView->tOnRun,    &ptView->tCollectItems, &ptView->tGetData, &ptView->tSetData,
                              &ptView->tOnSelect, &ptView->tOnFocus,      &ptView->tIsEnabled};
    memcpy(apt, at, sizeof(at));
    return apt;
}

static const char* const columnview_azSuffixes[2] = {".nActiveID", ".isUpdate"};

static void ColumnView_RemoveSymbols(QTask* ptQTask) {
    ColumnView* ptView = ColumnView_Of(ptQTask);
    if (!ptView->isSymbolsRegistered) return;
    // The names were stored at registration, so the same ones are removed even if the task's name
    // has changed since.
    for (auto& zVariable : ptView->azVariables) Script_UnregisterDynamicVariable(zVariable);
    ptView->isSymbolsRegistered = 0;
}

static void ColumnView_RegisterSymbols(QTask* ptQTask) {
    ColumnView* ptView = ColumnView_Of(ptQTask);
    if (ptView->isSymbolsRegistered) return;
    // In the order of the suffixes: a task named List gives scripts List.nActiveID, bound to
    // nActiveKey, and List.isUpdate. The variables point into the view and must be gone before its
    // memory is.
    int32* apn[2] = {&ptView->nActiveKey, &ptView->isUpdate};
    char zName[TASKNAME_SIZE + 1];
    Task_GetName(ptQTask, zName);
    for (int32 i = 0; i < 2; i++) {
        snprintf(ptView->azVariables[i], sizeof(ptView->azVariables[i]), "%s%s", zName, columnview_azSuffixes[i]);
        Script_RegisterDynamicIntVariable(ptView->azVariables[i], apn[i]);
    }
    ptView->isSymbolsRegistered = 1;
}

static void ColumnView_Delete(QTask* ptQTask) {
    ColumnView* ptView = ColumnView_Of(ptQTask);
    // Keeps the entry functions from reaching a view that is being deleted.
    if (columnview.ptFilling == ptView) columnview.ptFilling = nullptr;
    if (ptView->ptMeasureText) ScreenText_Free(ptView->ptMeasureText);
    ptView->ptMeasureText = nullptr;
    SlideBar_Delete(ptView->ptScrollBar);
    ptView->ptScrollBar = nullptr;
    if (ptView->ptListArea) MenuWindow_Delete(ptView->ptListArea);
    ptView->ptListArea = nullptr;
    LevelExpression* const* apt = ColumnView_Expressions(ptView);
    for (int32 i = 0; i < 7; i++) LevelExpression_Free(apt[i]);
    delete ptView->ptEntries;
    ptView->ptEntries = nullptr;
    ColumnView_RemoveSymbols(ptQTask);
}

static MenuWindow* ColumnView_Area(ColumnView* ptView) { return reinterpret_cast<MenuWindow*>(ptView->ptListArea); }

static ListScroll ColumnView_Scroll(ColumnView* ptView) {
    // Flags and selection go in by address, so the list helpers work on the view's live state. The
    // value is built anew where needed, after the line height is known.
    return ListScroll{&ptView->tWindow,        ptView->ptScrollBar,     ColumnView_Area(ptView),
                      ptView->nLineHeight,     &ptView->hasScrollBar,   &ptView->isFocused,
                      &ptView->isScrollPending, &ptView->nActiveEntry};
}

static void ColumnView_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    ColumnView* ptView = ColumnView_Of(ptQTask);
    MenuWindow* w = &ptView->tWindow;
    // The old text was made with the old font, so it goes before the font is looked up again.
    if (ptView->ptMeasureText) ScreenText_Free(ptView->ptMeasureText);
    ptView->ptMeasureText = nullptr;
    // Without a manager or a font name there is no font; the rows then keep a height of 1 and no
    // text is drawn.
    ptView->ptFont = w->ptManager && ptView->zFontName[0] ? MenuManager_FindResourceItem(w->ptManager, ptView->zFontName)
                                                          : nullptr;
    ptView->nLineHeight = 1;
    if (ptView->ptFont) {
        ptView->ptMeasureText =
            ScreenText_Create(ptView->ptFont, 0.0f, 0.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        // The extra unit separates the rows: a text height of 15 makes rows of 16.
        ptView->nLineHeight = ScreenText_GetHeight(ptView->ptMeasureText) + 1;
    }
    ListScroll_AreaIsBox(ColumnView_Scroll(ptView));
    ptView->hasScrollBar = 0;
    LevelExpression* const* apt = ColumnView_Expressions(ptView);
    // Compiled here so that edited script texts take effect whenever the view's data is updated.
    for (int32 i = 0; i < 7; i++) LevelExpression_Compile(apt[i], ptQTask);
    ptView->ptScrollBar->tWindow.ptManager = w->ptManager;
    int32 nNoLayout = 1;
    QTask_TriggerOptionalQTaskEvent(&ptView->ptScrollBar->tWindow.tQTask, TaskParams_GetUpdateInternalDataEvent(),
                                    &nNoLayout);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void ColumnView_Evaluate(ColumnView* ptView, LevelExpression* ptExpression) {
    if (!LevelExpression_IsSet(ptExpression)) return;
    // The previous view is put back afterwards, so a script that leads to another view's script
    // does not lose its own.
    ColumnView* ptOuter = columnview.ptFilling;
    columnview.ptFilling = ptView;
    LevelExpression_Evaluate(ptExpression, &ptView->tWindow.tQTask);
    columnview.ptFilling = ptOuter;
}

static void ColumnView_InitData(QTask* ptQTask) {
    ColumnView* ptView = ColumnView_Of(ptQTask);
    // The old entries have to go first: the script only appends, and entry numbers restart at 0
    // only in an empty list.
    ColumnView_DeleteAllEntries(ptView);
    ColumnView_Evaluate(ptView, &ptView->tCollectItems);
    // Written after the collecting script, so it replaces whatever selection that script left. The
    // answer is taken as a row and not checked against the count here.
    ptView->nActiveEntry = ptView->nActiveKey =
        LevelExpression_IsSet(&ptView->tGetData) ? ColumnView_EvaluateInt(&ptView->tGetData, ptQTask) : -1;
    // Follows the filling because the layout depends on the number of entries.
    ListScroll_Layout(ColumnView_Scroll(ptView), ColumnView_Count(ptView));
    if (ptView->hasScrollBar && ptView->tWindow.ptManager)
        MenuManager_SetCaptureTask(ptView->tWindow.ptManager, &ptView->ptScrollBar->tWindow.tQTask);
    ptView->isFocused = 0;
    ptView->nLastClickTick = -1;
    MenuWindow_InitData(ptQTask);
    ptView->isScrollPending = 1;
}

static void ColumnView_ChangeData(QTask* ptQTask) {
    ColumnView* ptView = ColumnView_Of(ptQTask);
    if (LevelExpression_IsSet(&ptView->tSetData)) LevelExpression_Evaluate(&ptView->tSetData, ptQTask);
    MenuWindow_ChangeData(ptQTask);
}

// Choosing the selected row: refused (and said in the log) while its "Is Enabled" is 0.
static void ColumnView_Choose(void* pxView) {
    ColumnView* ptView = static_cast<ColumnView*>(pxView);
    QTask* ptQTask = &ptView->tWindow.tQTask;
    // Only choosing is refused. A disabled row can still be selected, and On Focus still runs for
    // it.
    if (LevelExpression_IsSet(&ptView->tIsEnabled) && ColumnView_EvaluateInt(&ptView->tIsEnabled, ptQTask) == 0) {
        ColumnView_Log("Selection DISABLED\n");
        return;
    }
    if (LevelExpression_IsSet(&ptView->tOnSelect)) LevelExpression_Evaluate(&ptView->tOnSelect, ptQTask);
}

static void ColumnView_Run(QTask* ptQTask) {
    ColumnView* ptView = ColumnView_Of(ptQTask);
    int32 nCount = ColumnView_Count(ptView);
    ColumnView_Evaluate(ptView, &ptView->tOnRun);
    // The layout is redone only when On Run changed the number of entries; replacing entries one
    // for one keeps it.
    if (ColumnView_Count(ptView) != nCount) ListScroll_Layout(ColumnView_Scroll(ptView), ColumnView_Count(ptView));
    // Scripts ask for a refill by setting isUpdate. It is cleared after the refill, so setting it
    // again during the refill does not cause another one.
    if (ptView->isUpdate) {
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, MenuWindow_GetInitDataEvent());
        ptView->isUpdate = 0;
    }
    if (ptView->hasScrollBar) SlideBar_RunBar(ptView->ptScrollBar);
    ListScroll tScroll = ColumnView_Scroll(ptView);
    // Read after the scroll bar has run, so a click is matched to the rows at their new position.
    int32 nTop = ListScroll_Top(tScroll);
    // Taken after the script and the refill, so a selection changed by either of them runs no On
    // Focus and plays no sound.
    int32 nOld = ptView->nActiveEntry;
    MenuWindow* ptArea = ColumnView_Area(ptView);
    int32 nMouseX = 0, nMouseY = 0;
    MenuWindow_UpdateMouse(ptArea->nX, ptArea->nY, ptArea, ptArea->nWidth, ptArea->nHeight, &nMouseX, &nMouseY);
    if (ptArea->isClicked) {
        // With the area at y 100, rows of 16 and the list scrolled to row 5, a click at y 137
        // gives 37 / 16 = 2, so row 7.
        int32 nRow = (nMouseY - ptArea->nY) / ptView->nLineHeight + nTop;
        if (nRow >= 0 && nRow < ColumnView_Count(ptView)) {
            // A double-click counts only on the row that is already selected; a first click on
            // another row just selects it and starts the timing.
            if (nRow == ptView->nActiveEntry) {
                if (ListScroll_IsDoubleClick(ptView->nLastClickTick)) ColumnView_Choose(ptView);
            } else {
                ptView->nActiveEntry = nRow;
            }
            ptView->nLastClickTick = Flow_GetTicks();
        }
    }
    if (ptView->isFocused) ListScroll_TakeKeys(tScroll, ColumnView_Count(ptView), ColumnView_Choose, ptView, 1);
    ListScroll_TakeTabFocus(tScroll);
    // Copied before the scripts below run, so that Is Enabled and On Focus see the newly selected
    // row through nActiveID.
    ptView->nActiveKey = ptView->nActiveEntry;
    if (ptView->nActiveEntry != nOld) {
        int isEnabled = 1;
        if (LevelExpression_IsSet(&ptView->tIsEnabled)) {
            isEnabled = ColumnView_EvaluateInt(&ptView->tIsEnabled, ptQTask) != 0;
            ColumnView_Log(isEnabled ? "Item is ENABLED\n" : "Item is DISABLED\n");
        } else {
            ColumnView_Log("No item level expression\n");
        }
        if (LevelExpression_IsSet(&ptView->tOnFocus)) LevelExpression_Evaluate(&ptView->tOnFocus, ptQTask);
        if (isEnabled) SoundSys_PlaySample("menu_sel2", 0, nullptr);
    }
    // Comes after mouse, keys and scripts, so that it works with the tick's final selection.
    ListScroll_ScrollIntoView(tScroll);
    MenuWindow_Run(ptQTask);
}

static void ColumnView_Draw(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ColumnView* ptView = ColumnView_Of(ptQTask);
    MenuWindow* w = &ptView->tWindow;
    float a = MenuText_FadeAlpha(w);
    MenuWindow* ptArea = ColumnView_Area(ptView);
    // The area takes the window's position at each draw, and the mouse test of the next tick uses
    // it.
    ptArea->nX = w->nX;
    ptArea->nY = w->nY;
    ListScroll tScroll = ColumnView_Scroll(ptView);
    int32 nTop = ListScroll_Top(tScroll), nVisible = ListScroll_Visible(tScroll), nEntries = ColumnView_Count(ptView);
    // The columns start 4 units in from the window's left edge and each moves vX on: widths of 100
    // and 60 put the second column 100 and a third 160 to the right of the first.
    ColumnViewDraw tDraw{ptView->nActiveEntry - nTop,
                         (float)MenuWindow_ToScreenX(w->nX + 4),
                         (float)MenuWindow_ToScreenY(w->nY + 2),
                         nEntries < nVisible ? nEntries : nVisible,
                         nTop,
                         ptView->ptEntries,
                         a,
                         ptView->ptMeasureText,
                         ptView->nLineHeight,
                         w->nHeight - 4};
    QTask_TriggerOptionalEventOnEachChild(ptQTask, columnview.eDrawEntries, &tDraw);
    int32 nRow = ptView->nActiveEntry - nTop;
    // No bar is drawn when nothing is selected or the selected row is scrolled out of view.
    if (ptView->nActiveEntry >= 0 && nRow >= 0 && nRow < tDraw.nRows)
        Draw2D_RectW((float)MenuWindow_ToScreenX(w->nX + 2), (float)MenuWindow_ToScreenY(w->nY + 2 + nRow * ptView->nLineHeight),
                     (float)(ptArea->nWidth - 4), (float)ptView->nLineHeight, 15.36f, 35.84f, 98.56f, a, QVERTEX_ALPHA, 0);
    if (ptView->hasScrollBar) SlideBar_DrawBar(ptView->ptScrollBar, pxContext);
    MenuWindow_DrawHighlight(ptArea, 0.5f, a, ptView->isFocused);
}

/*
==============================================================================
NATIVE AND REGISTRATION
==============================================================================
*/
static ScriptValue* ColumnView_NativeSort(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    // Needs exactly three arguments: task id, column and direction. It answers 0 for a wrong
    // count, an id outside 0 to 4095 or a task that is no column view.
    if (Script_GetNumberOfArguments(ptArgs) != 3) return ScriptValue_SetInt(ptResult, 0);
    int32 nTaskId = Script_GetIntArg(ptArgs, 0);
    QTask* ptQTask = nTaskId >= 0 && nTaskId <= 4095 ? LevelQTaskID_GetTask(nTaskId) : nullptr;
    if (!ptQTask || !QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), columnview.eView))
        return ScriptValue_SetInt(ptResult, 0);
    ColumnView_Sort(ColumnView_Of(ptQTask), Script_GetIntArg(ptArgs, 1), Script_GetIntArg(ptArgs, 2));
    // Answers 1 once the event has been sent, even when no column has that number; the order then
    // stays as it was, but every column's stored direction is reset.
    return ScriptValue_SetInt(ptResult, 1);
}

#define COLUMNVIEW_ROW(zLabel, Type, Record, field) PARAM_FIELD(zLabel, Type, Record, field, PARAM_FLAG_FILE)
// Width and height are fields of the window part, which works because that part lies at the start
// of the view.
static const ParamField columnview_atViewFields[] = {
    COLUMNVIEW_ROW("Font Resource", String32, ColumnView, zFontName),
    COLUMNVIEW_ROW("Collect Items Script", VarString, ColumnView, tCollectItems),
    COLUMNVIEW_ROW("Get Data Script", VarString, ColumnView, tGetData),
    COLUMNVIEW_ROW("Set Data Script", VarString, ColumnView, tSetData),
    COLUMNVIEW_ROW("Width", Int32, MenuWindow, nWidth),
    COLUMNVIEW_ROW("Height", Int32, MenuWindow, nHeight),
    COLUMNVIEW_ROW("On Select Item", VarString, ColumnView, tOnSelect),
    COLUMNVIEW_ROW("On Run", VarString, ColumnView, tOnRun),
    COLUMNVIEW_ROW("On Focus", VarString, ColumnView, tOnFocus),
    COLUMNVIEW_ROW("Is Enabled", VarString, ColumnView, tIsEnabled),
};
static const ParamField columnview_atColumnFields[] = {
    PARAM_FIELD_RANGE("Width", Int32, ColumnViewColumn, nColumnWidth, PARAM_FLAG_FILE, 0, 640),
    PARAM_FIELD_EXTRA("Column data type", EnumInt32, ColumnViewColumn, eDataType, PARAM_FLAG_FILE,
                      &columnview.tDataTypes),
};
#undef COLUMNVIEW_ROW

void ColumnView_RegisterTaskType(void) {
    static const TaskTypeEvent atEvents[] = {
        {&columnview.eAddItem, "ColumnViewAddItem", 1},
        {&columnview.eDeleteEntry, "ColumnViewDeleteEntry", 1},
        {&columnview.eSortEntries, "ColumnViewSortEntries", 1},
        {&columnview.eDrawEntries, "ColumnViewDrawEntries", 1},
    };
    // Built during the call because several event numbers come from functions; the screen's draw
    // event must already exist, as its number is read here.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, ColumnView_Run},
        {Screen_GetDrawEvent(), ColumnView_Draw},
        {QTASK_EVENT_DELETE, ColumnView_Delete},
        {QTASK_EVENT_CREATE, ColumnView_Create},
        {TaskParams_GetUpdateInternalDataEvent(), ColumnView_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), ColumnView_InitData},
        {MenuWindow_GetChangeDataEvent(), ColumnView_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ColumnView_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ColumnView_RemoveSymbols},
    };
    const TaskTypeDesc tDesc = {"ColumnView", (int32)sizeof(ColumnView), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(columnview_atViewFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &columnview.ptViewParams, TASKTYPEDESC_TABLE(atEvents)};
    columnview.eView = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntFunction("ColumnView_Sort", ColumnView_NativeSort, nullptr, 3);
}

void ColumnView_UnregisterTaskType(void) {
    Script_UnregisterSymbol("ColumnView_Sort");
    TaskTypeDesc_Unregister(&columnview.eView);
    columnview.ptFilling = nullptr;
}

// The position in this array is the value registered for scripts, so the order has to agree with
// the data type constants used in the code.
static const char* const columnview_azDataTypes[] = {"COLUMNVIEW_DATATYPE_BASICSTRING",
                                                     "COLUMNVIEW_DATATYPE_NUMERICSTRING"};

// The column's events are the view's: its type registers after the view's.
void ColumnViewColumn_RegisterTaskType(void) {
    for (int32 i = 0; i < 2; i++) Script_RegisterIntConstant(columnview_azDataTypes[i], i);
    // The column's field table already holds the address of this list, so it is filled in place
    // before the type is registered.
    EnumType_Init(&columnview.tDataTypes);
    for (const char* zName : columnview_azDataTypes) EnumType_AddPattern(&columnview.tDataTypes, zName);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, Column_Create},
        {QTASK_EVENT_DELETE, Column_Delete},
        {QTASK_EVENT_RUN, Column_Nothing},
        {columnview.eDrawEntries, Column_DrawEntries},
        {TaskParams_GetUpdateInternalDataEvent(), Column_NothingWithData},
        {columnview.eAddItem, Column_AddItem},
        {columnview.eDeleteEntry, Column_DeleteEntry},
        {columnview.eSortEntries, Column_SortHandler},
    };
    const TaskTypeDesc tDesc = {"ColumnViewColumn", (int32)sizeof(ColumnViewColumn), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(columnview_atColumnFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &columnview.ptColumnParams};
    columnview.eColumn = TaskTypeDesc_Register(&tDesc);
}

void ColumnViewColumn_UnregisterTaskType(void) {
    // Undoes the registration: the script constants, the list of choices and then the type.
    for (const char* zName : columnview_azDataTypes) Script_UnregisterSymbol(zName);
    EnumType_FreeList(&columnview.tDataTypes);
    TaskTypeDesc_Unregister(&columnview.eColumn);
}
