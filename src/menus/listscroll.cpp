// The shared scrolling of the list widgets: row counts, the scroll bar's placement and steps, the
// focused list's keys and the scroll into view.
#include "menus/listscroll.h"

#include "app/flow.h"
#include "app/input.h"
#include "menus/menumanager.h"
#include "menus/menuwindow.h"
#include "menus/slidebar.h"
#include "sound/soundsys.h"

// Rounds down, so a partly fitting row isn't counted: a height of 104 with 20-high lines gives 100
// / 20 = 5. A line height of zero or less is divided as 1.
int32 ListScroll_Visible(const ListScroll& t) {
    return (t.ptBox->nHeight - 4) / (t.nLineHeight > 0 ? t.nLineHeight : 1);
}

// The scroll bar's step is the only store of the top row. It reads as 0 while the bar is off or
// has no options yet.
int32 ListScroll_Top(const ListScroll& t) {
    return *t.phasScrollBar && t.ptBar->nNumOptions > 0 ? SlideBar_GetStep(t.ptBar) : 0;
}

// The manager is copied along with the rectangle, since the area has no parent.
void ListScroll_AreaIsBox(const ListScroll& t) {
    t.ptArea->nX = t.ptBox->nX;
    t.ptArea->nY = t.ptBox->nY;
    t.ptArea->nWidth = t.ptBox->nWidth;
    t.ptArea->nHeight = t.ptBox->nHeight;
    t.ptArea->ptManager = t.ptBox->ptManager;
}

// The area is first reset to the full box, then narrowed only if the bar is needed, so it widens
// again when rows go away. With 12 rows and 5 visible, the bar gets 12 - 5 + 1 = 8 steps, one for
// each top row from 0 to 7.
void ListScroll_Layout(const ListScroll& t, int32 nRows) {
    int32 nVisible = ListScroll_Visible(t);
    *t.phasScrollBar = nVisible < nRows;
    ListScroll_AreaIsBox(t);
    if (!*t.phasScrollBar) return;
    const MenuWindow* w = t.ptBox;
    SlideBar_Place(t.ptBar, w->nX + w->nWidth - t.ptBar->tWindow.nWidth, w->nY, w->nHeight, nRows - nVisible + 1);
    t.ptArea->nWidth = w->nWidth - t.ptBar->tWindow.nWidth - 2;
}

void ListScroll_SetTop(const ListScroll& t, int32 nTop) {
    if (*t.phasScrollBar) SlideBar_SetStep(t.ptBar, nTop);
}

// nTop is kept locally and moved with each scroll, so several queued keys in one call work from
// the current top.
void ListScroll_TakeKeys(const ListScroll& t, int32 nRows, void (*pfChoose)(void* pxUser), void* pxUser, int isSound) {
    MenuManager* ptManager = t.ptBox->ptManager;
    int32 nTop = ListScroll_Top(t), nVisible = ListScroll_Visible(t);
    int32& nSelected = *t.pnSelected;
    for (int32 nCode = KeyQueue_Pop(); nCode != 0 && *t.pisFocused; nCode = KeyQueue_Pop()) {
        *t.pisScrollPending = 1;
        switch (nCode) {
            case KEYQUEUE_TAB:
            case KEYQUEUE_ESCAPE:
                *t.pisFocused = 0;
                if (ptManager) {
                    MenuManager_SetInputOwner(ptManager, nullptr);
                    if (nCode == KEYQUEUE_TAB)
                        MenuManager_NextTabItem(ptManager);
                    else
                        MenuManager_LeaveTabItems(ptManager);
                }
                break;
            case KEYQUEUE_ENTER: pfChoose(pxUser); break;
            case KEYQUEUE_DOWN:
                // A selection of -1 moves to row 0, while an empty list stays at -1.
                if (nSelected < nRows - 1) {
                    nSelected++;
                    // Scrolls one row only; if the selection was further out of view, the pending
                    // flag leaves the rest to ListScroll_ScrollIntoView.
                    if (nSelected >= nTop + nVisible) ListScroll_SetTop(t, ++nTop);
                    if (isSound) SoundSys_PlaySample("menu_sel2", 0, nullptr);
                }
                break;
            case KEYQUEUE_UP:
                if (nSelected > 0) {
                    nSelected--;
                    if (nSelected < nTop) ListScroll_SetTop(t, --nTop);
                    if (isSound) SoundSys_PlaySample("menu_sel2", 0, nullptr);
                }
                break;
            default: break;
        }
    }
}

void ListScroll_TakeTabFocus(const ListScroll& t) {
    if (!t.ptBox->isTabFocused) return;
    // Requested only when focus is gained, so repeated calls don't undo later scrolling by the
    // bar.
    if (!*t.pisFocused) *t.pisScrollPending = 1;
    *t.pisFocused = 1;
    if (t.ptBox->ptManager) MenuManager_SetInputOwner(t.ptBox->ptManager, &t.ptBox->tQTask);
}

// Moves the top as little as possible: with 5 visible rows and top 0, selecting row 7 gives 7 - 5
// + 1 = 3. The request is used up even without a bar or selection.
void ListScroll_ScrollIntoView(const ListScroll& t) {
    if (!*t.pisScrollPending) return;
    *t.pisScrollPending = 0;
    if (!*t.phasScrollBar || *t.pnSelected < 0) return;
    int32 nTop = ListScroll_Top(t), nVisible = ListScroll_Visible(t);
    if (*t.pnSelected < nTop)
        nTop = *t.pnSelected;
    else if (*t.pnSelected >= nTop + nVisible)
        nTop = *t.pnSelected - nVisible + 1;
    ListScroll_SetTop(t, nTop);
}

// A negative tick means no earlier click. At a tick rate of 60, a gap of 29 counts and 30 doesn't.
int ListScroll_IsDoubleClick(int32 nLastClickTick) {
    return nLastClickTick >= 0 && Flow_GetTicks() - nLastClickTick < Flow_GetTickRate() / 2;
}
