// The menu manager's navigation: the lists of selectable widgets and tab stops of the shown screen
// or popup, the highlight that the arrow keys move (wrapping at both ends), the separate tab focus
// that Tab moves through the list widgets, and the key queue read in the interactive state. The
// invariant: of the listed widgets only ptActiveItem is highlighted, and while the tab focus is in
// use ptActiveItem is none and one tab stop holds the focus.
#include "base/qreference.h"
#include "app/input.h"
#include "menus/cursor.h"
#include "menus/menumanager.h"
#include "menus/menuscreen.h"
#include "menus/menuwindow.h"
#include "sound/soundsys.h"

/*
==============================================================================
REFERENCES
==============================================================================
*/
static QTask* MenuNav_RefTask(QTaskRef* ptRef) { return ptRef ? (QTask*)QReference_GetObjectOrNull(ptRef) : nullptr; }

static void MenuNav_SetRef(QTaskRef** pptRef, QTask* ptQTask) {
    if (*pptRef) QReference_DeleteAndClear(pptRef, &QTask_tQTaskRefMemPool);
    if (ptQTask) *pptRef = QTaskRef_New(ptQTask, __FILE__, __LINE__);
}

QTask* MenuManager_GetInputOwner(MenuManager* ptManager) { return MenuNav_RefTask(ptManager->ptInputOwner); }
void MenuManager_SetInputOwner(MenuManager* ptManager, QTask* ptWidget) {
    MenuNav_SetRef(&ptManager->ptInputOwner, ptWidget);
}
QTask* MenuManager_GetCaptureTask(MenuManager* ptManager) { return MenuNav_RefTask(ptManager->ptCaptureTask); }
void MenuManager_SetCaptureTask(MenuManager* ptManager, QTask* ptWidget) {
    MenuNav_SetRef(&ptManager->ptCaptureTask, ptWidget);
}

/*
==============================================================================
THE TWO LISTS
==============================================================================
*/
// Selectable widgets in tree order; the walk does not go into a selectable one. A screen with more
// than the list holds leaves the rest out (said once) instead of writing past the list.
static void MenuNav_CollectItems(MenuManager* ptManager, QTask* ptQTask) {
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        if (MenuWindow_IsWindow(ptChild) && reinterpret_cast<MenuWindow*>(ptChild)->isSelectable) {
            if (ptManager->nItems < MENUMANAGER_ITEMS)
                ptManager->aptItems[ptManager->nItems++] = reinterpret_cast<MenuWindow*>(ptChild);
            else
                MenuManager_NoteFull("32 selectable widgets of a screen");
            continue;
        }
        MenuNav_CollectItems(ptManager, ptChild);
    }
}

static void MenuNav_CollectTabItems(MenuManager* ptManager, QTask* ptQTask) {
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        if (MenuWindow_IsWindow(ptChild) && reinterpret_cast<MenuWindow*>(ptChild)->isTabStop) {
            MenuWindow* ptWindow = reinterpret_cast<MenuWindow*>(ptChild);
            ptWindow->isTabFocused = 0;
            if (ptManager->nTabItems < MENUMANAGER_ITEMS)
                ptManager->aptTabItems[ptManager->nTabItems++] = ptWindow;
            else
                MenuManager_NoteFull("32 tab stops of a screen");
        }
        MenuNav_CollectTabItems(ptManager, ptChild);
    }
}

static void MenuNav_Activate(MenuManager* ptManager, int32 nIndex) {
    if (ptManager->ptActiveItem) ptManager->ptActiveItem->isHighlighted = 0;
    ptManager->nActiveIndex = nIndex;
    ptManager->ptActiveItem = nIndex >= 0 && nIndex < ptManager->nItems ? ptManager->aptItems[nIndex] : nullptr;
    if (ptManager->ptActiveItem) ptManager->ptActiveItem->isHighlighted = 1;
}

// The pointer follows a highlight that the keys moved: it stands on the middle of the highlighted
// widget, so that the widget under the pointer and the one Return chooses are the same.
static void MenuNav_PointAtActive(MenuManager* ptManager) {
    const MenuWindow* w = ptManager->ptActiveItem;
    if (!w || !ptManager->ptCursor) return;
    Cursor_MoveTo(ptManager->ptCursor, MenuWindow_ToScreenX(w->nX + w->nWidth / 2),
                  MenuWindow_ToScreenY(w->nY + w->nHeight / 2));
}

void MenuManager_RebuildItems(MenuManager* ptManager, QTask* ptRoot) {
    ptManager->nItems = ptManager->nTabItems = ptManager->nActiveIndex = ptManager->nTabIndex = 0;
    MenuManager_SetInputOwner(ptManager, nullptr);
    if (ptManager->ptScreen && ptRoot) {
        MenuNav_CollectItems(ptManager, ptRoot);
        MenuNav_CollectTabItems(ptManager, ptRoot);
    }
    MenuNav_Activate(ptManager, 0);
}

void MenuManager_RefreshItems(MenuManager* ptManager) {
    ptManager->nItems = 0;
    QTask* ptRoot = ptManager->ptPopup ? reinterpret_cast<QTask*>(ptManager->ptPopup) : &ptManager->ptScreen->tQTask;
    MenuNav_CollectItems(ptManager, ptRoot);
    if (ptManager->ptActiveItem && !ptManager->ptActiveItem->isSelectable) MenuNav_Activate(ptManager, 0);
}

/*
==============================================================================
HIGHLIGHT AND TAB FOCUS
==============================================================================
*/
void MenuManager_SelectItem(MenuManager* ptManager, MenuWindow* ptWidget) {
    if (ptWidget == ptManager->ptActiveItem) return;
    for (int32 i = 0; i < ptManager->nItems; i++) {
        if (ptManager->aptItems[i] != ptWidget) continue;
        MenuNav_Activate(ptManager, i);
        SoundSys_PlaySample("menu_high", 1, nullptr);
        return;
    }
}

void MenuManager_NextTabItem(MenuManager* ptManager) {
    if (ptManager->nTabItems == 0) return;
    if (ptManager->ptActiveItem) {
        ptManager->ptActiveItem->isHighlighted = 0;
        ptManager->ptActiveItem = nullptr;
        ptManager->nTabIndex = 0;
        ptManager->aptTabItems[0]->isTabFocused = 1;
        return;
    }
    ptManager->aptTabItems[ptManager->nTabIndex]->isTabFocused = 0;
    ptManager->nTabIndex++;
    if (ptManager->nTabIndex < ptManager->nTabItems) {
        ptManager->aptTabItems[ptManager->nTabIndex]->isTabFocused = 1;
        return;
    }
    MenuNav_Activate(ptManager, ptManager->nActiveIndex);
    ptManager->nTabIndex = 0;
}

void MenuManager_LeaveTabItems(MenuManager* ptManager) {
    if (ptManager->nTabItems == 0) return;
    ptManager->aptTabItems[ptManager->nTabIndex]->isTabFocused = 0;
    MenuNav_Activate(ptManager, ptManager->nActiveIndex);
    ptManager->nTabIndex = 0;
}

/*
==============================================================================
KEYS
==============================================================================
*/
static int32 MenuNav_SwapKey(int32 nCode) {
    switch (nCode) {
        case KEYQUEUE_DOWN: return KEYQUEUE_RIGHT;
        case KEYQUEUE_UP: return KEYQUEUE_LEFT;
        case KEYQUEUE_RIGHT: return KEYQUEUE_DOWN;
        case KEYQUEUE_LEFT: return KEYQUEUE_UP;
        default: return nCode;
    }
}

void MenuManager_ReadKeys(MenuManager* ptManager) {
    ptManager->isEscapePressed = 0;
    uint32 nButtons = Mouse_GetState()->nButtonMask;
    ptManager->nWheel = (nButtons & MOUSE_WHEEL_UP) ? -1 : (int32)((nButtons >> 9) & 1);
    if (MenuManager_GetInputOwner(ptManager)) return;
    int isSwap = ptManager->ptPopup && DialogWindow_IsSwapKeys(ptManager->ptPopup);
    int32 nIndex = ptManager->nActiveIndex;
    for (int32 nCode = KeyQueue_Pop(); nCode != 0; nCode = KeyQueue_Pop()) {
        // Dropped, not kept for later: a script that disables input must not get a burst of keys.
        if (!ptManager->isInputEnabled && nCode != KEYQUEUE_ESCAPE) continue;
        if (isSwap) nCode = MenuNav_SwapKey(nCode);
        switch (nCode) {
            case KEYQUEUE_TAB:
                if (!ptManager->ptPopup) MenuManager_NextTabItem(ptManager);
                break;
            case KEYQUEUE_ESCAPE: ptManager->isEscapePressed = 1; break;
            case KEYQUEUE_ENTER:
            case KEYQUEUE_LEFT:
            case KEYQUEUE_RIGHT:
                if (ptManager->ptActiveItem) ptManager->ptActiveItem->nPendingKey = nCode;
                break;
            case KEYQUEUE_DOWN:
            case KEYQUEUE_UP:
                if (ptManager->nItems == 0) {
                    MenuNav_Activate(ptManager, 0);
                    break;
                }
                nIndex = nCode == KEYQUEUE_DOWN ? (nIndex + 1) % ptManager->nItems
                                                : (nIndex + ptManager->nItems - 1) % ptManager->nItems;
                MenuNav_Activate(ptManager, nIndex);
                MenuNav_PointAtActive(ptManager);
                SoundSys_PlaySample("menu_high", 0, nullptr);
                break;
            default: break;
        }
    }
}
