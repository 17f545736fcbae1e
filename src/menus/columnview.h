// The menus' table: a ColumnView shows rows of entries, each column a ColumnViewColumn child
// holding that column's cell texts. The view keeps the entry numbers in display order; sorting a
// column reorders them, so every column shows the same order. It scrolls like the scroll list box
// (a slide bar, keyboard focus through the tab stops, double-click to choose), tests each row with
// its "Is Enabled" expression and may refill itself from its "On Run" script. Scripts reach the
// selected row as "<name>.nActiveID" and ask for a refill with "<name>.isUpdate".
#pragma once

#include <vector>

#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "menus/menuwindow.h"

struct Font;
struct ScreenText;
struct SlideBar;

#define COLUMNVIEW_CELL 64
enum { COLUMNVIEW_DATATYPE_BASICSTRING = 0, COLUMNVIEW_DATATYPE_NUMERICSTRING = 1 };

struct ColumnView {
    MenuWindow tWindow;
    std::vector<int32>* ptEntries;  // entry numbers in display order
    ScreenText* ptMeasureText;
    char zFontName[64];
    int32 nActiveEntry;  // selected display row; -1 none
    int32 nActiveKey;    // script variable "<name>.nActiveID"
    int32 nLastClickTick;
    int32 isUpdate;      // script variable "<name>.isUpdate"
    uint8 isScrollPending, isSymbolsRegistered, hasScrollBar, isFocused;
    LevelExpression tOnRun, tCollectItems, tGetData, tSetData, tOnSelect, tOnFocus, tIsEnabled;
    int32 nLineHeight;
    SlideBar* ptScrollBar;
    QTask* ptListArea;
    // Our own: the font and the variables' names.
    Font* ptFont;
    char azVariables[2][TASKNAME_SIZE + 16];
};

struct ColumnViewCell {
    char zText[COLUMNVIEW_CELL];
    char zShown[256];
    int32 isLanguageKey;
};

struct ColumnViewColumn {
    QTask tQTask;
    std::vector<ColumnViewCell>* ptCells;
    int32 nSortDirection;
    int32 nColumnWidth;  // "Width"
    int32 eDataType;     // "Column data type"
};

void ColumnView_RegisterTaskType(void);
void ColumnView_UnregisterTaskType(void);
void ColumnViewColumn_RegisterTaskType(void);
void ColumnViewColumn_UnregisterTaskType(void);

// The view being filled (while its collect or "On Run" script runs), or null.
ColumnView* ColumnView_GetFilling(void);
// A new entry of the view being filled: its number (the entry count); -1 when none is filled.
int32 ColumnView_NewEntry(void);
// Appends a cell to column nColumn (child order) of the view being filled.
void ColumnView_AddEntry(int32 nColumn, int32 isLanguageKey, const char* zText, int32 nEntry);
void ColumnView_DeleteAllEntries(ColumnView* ptView);
void ColumnView_ClearSelection(void);
int ColumnView_IsSelected(void);
// Sorts the view's entries by a column (direction 1, -1, or 0: the column's last one negated).
void ColumnView_Sort(ColumnView* ptView, int32 nColumn, int32 nDirection);
