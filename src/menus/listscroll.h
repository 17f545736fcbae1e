// The scrolling rows that the scroll list box and the column view share: how many rows fit, the
// scroll bar beside them when more rows exist than fit (its step is the top row), the rectangle of
// the rows, the keys of a focused list and the scroll that brings the selected row into view. Each
// widget keeps the fields in its own record; a ListScroll points at them.
#pragma once

#include "base/qtypes.h"

struct MenuWindow;
struct SlideBar;

struct ListScroll {
    MenuWindow* ptBox;
    SlideBar* ptBar;
    MenuWindow* ptArea;  // the rectangle of the rows
    int32 nLineHeight;
    uint8* phasScrollBar;
    uint8* pisFocused;
    uint8* pisScrollPending;
    int32* pnSelected;  // the selected row
};

int32 ListScroll_Visible(const ListScroll& t);  // (height - 4) / line height
int32 ListScroll_Top(const ListScroll& t);      // the bar's step, 0 without a bar
void ListScroll_AreaIsBox(const ListScroll& t);
// A bar when more rows exist than fit: at the box's right edge, a step for each top row; the rows'
// area leaves room for it.
void ListScroll_Layout(const ListScroll& t, int32 nRows);
void ListScroll_SetTop(const ListScroll& t, int32 nTop);
// The keys of a focused list: Tab and Escape give the keyboard back (to the next tab stop, or out
// of the tab stops), Return chooses, Up and Down move the selection and the view with it (with
// "menu_sel2" when isSound). Each key asks for a scroll into view.
void ListScroll_TakeKeys(const ListScroll& t, int32 nRows, void (*pfChoose)(void* pxUser), void* pxUser, int isSound);
// The tab focus takes the keyboard.
void ListScroll_TakeTabFocus(const ListScroll& t);
void ListScroll_ScrollIntoView(const ListScroll& t);
// A click less than half a second (in Flow ticks) after the one before.
int ListScroll_IsDoubleClick(int32 nLastClickTick);
