// The menu window base type: rectangles in menu coordinates, the layout of a window's children by
// line-up and align modes, the fan-out of the menu events to the children, the mouse flags of a
// widget and the highlight box. Every menu widget type derives from it and calls these handlers
// for the work it does not do itself.
#include "menus/menuwindow.h"

#include "app/taskparams.h"
#include "menus/menumanager.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "script/script.h"

// Gives every menu widget its common behaviour as a set of task event handlers. Layout runs
// top-down: a window measures its children through the format event, sends one shared position
// record past them, then asks them to lay out their own subtrees. Run, draw, data and language
// events are simply passed on to the children. The mouse flags come from the state held by the
// window's manager, so a window without one keeps its flags unchanged. The ids kept here are
// filled by registration, which has to come before any window is created or any event is sent.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eGetSize, eSetPos, eFormat, eInitData, eChangeData, eChangeLanguage;
} menuwindow;

// Registration and unregistration both walk this table, so a constant added here is also removed
// again.
static const struct {
    const char* zName;
    int32 nValue;
} menuwindow_atConstants[] = {
    {"LINEUPMODE_NONE", LINEUPMODE_NONE},
    {"LINEUPMODE_VERT_TOP", LINEUPMODE_VERT_TOP},
    {"LINEUPMODE_VERT_CENTRE", LINEUPMODE_VERT_CENTRE},
    {"LINEUPMODE_VERT_BOTTOM", LINEUPMODE_VERT_BOTTOM},
    {"LINEUPMODE_HOR_LEFT", LINEUPMODE_HOR_LEFT},
    {"LINEUPMODE_HOR_CENTRE", LINEUPMODE_HOR_CENTRE},
    {"LINEUPMODE_HOR_RIGHT", LINEUPMODE_HOR_RIGHT},
    {"LINEUPMODE_VERT_FILLOUT", LINEUPMODE_VERT_FILLOUT},
    {"LINEUPMODE_HOR_FILLOUT", LINEUPMODE_HOR_FILLOUT},
    {"ALIGNMODE_NONE", ALIGNMODE_NONE},
    {"ALIGNMODE_CENTRE", ALIGNMODE_CENTRE},
    {"ALIGNMODE_LEFT", ALIGNMODE_LEFT},
};

// The cast holds because tQTask is the first member of MenuWindow; a derived widget must in turn
// keep its MenuWindow first.
static MenuWindow* MenuWindow_Of(QTask* ptQTask) { return reinterpret_cast<MenuWindow*>(ptQTask); }

// Answers 0 for a null task and also while the type is unregistered, so the derivation test never
// sees an undefined type.
int MenuWindow_IsWindow(QTask* ptQTask) {
    return ptQTask && menuwindow.eType != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), menuwindow.eType);
}

// On an 800 by 600 display menu x 0 lands at pixel 80 and menu y 0 at pixel 60; at 640 by 480 both
// mappings change nothing.
int32 MenuWindow_ToScreenX(int32 nX) { return nX - 320 + Display_GetMode()->nWidth / 2; }
int32 MenuWindow_ToScreenY(int32 nY) { return nY - 240 + Display_GetMode()->nHeight / 2; }

/*
==============================================================================
HANDLERS
==============================================================================
*/
void MenuWindow_Create(QTask* ptQTask, void* pxContext) {
    // Resets only the MenuWindow part. A derived type calls this first and then sets its own sizes
    // and modes, since values written earlier would be wiped; fields it adds behind the window are
    // its own to initialise.
    MenuWindow* ptWindow = MenuWindow_Of(ptQTask);
    // The header is the task system's; everything after it starts at zero.
    MenuWindow tZero{};
    tZero.tQTask = ptWindow->tQTask;
    *ptWindow = tZero;
    ptWindow->nSpaceX = 4;
    ptWindow->nSpaceY = 4;
    // A context given at creation is taken as the manager without a check of its type, so nothing
    // else may be passed here.
    if (pxContext) {
        ptWindow->ptManager = static_cast<MenuManager*>(pxContext);
    } else {
        // Without a context the manager is the task itself, when it is of the manager type, or
        // else a parent of that type. ptManager ends up null when neither is found.
        uint16 eManager = MenuManager_GetTaskType();
        QTask* ptOwner = nullptr;
        if (eManager != QTASK_TYPE_UNDEFINED) {
            ptOwner = QTask_GetType(ptQTask) == eManager ? ptQTask : QTask_GetParentOfType(ptQTask, eManager);
        }
        ptWindow->ptManager = reinterpret_cast<MenuManager*>(ptOwner);
    }
}

// A change to one window lays out the whole open screen, because a new size can also move its
// siblings and parents. A context pointing at a nonzero int32 suppresses this; a null context does
// not.
void MenuWindow_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    // The manager's first load lays the screens out itself when it opens them.
    if (pxContext && *static_cast<int32*>(pxContext) != 0) return;
    MenuManager* ptManager = MenuWindow_Of(ptQTask)->ptManager;
    if (ptManager && ptManager->ptScreen)
        QTask_TriggerOptionalQTaskEventNoContext(&ptManager->ptScreen->tQTask, menuwindow.eGetSize);
}

// A derived type that replaces one of these fan-out handlers has to call the base version or pass
// the event on itself, otherwise its whole subtree stops receiving it. Children without a handler
// are skipped, as the event is optional.
void MenuWindow_Run(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }
void MenuWindow_Draw(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}
void MenuWindow_InitData(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, menuwindow.eInitData); }
void MenuWindow_ChangeData(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, menuwindow.eChangeData);
}
void MenuWindow_ChangeLanguage(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, menuwindow.eChangeLanguage);
}

// Nothing to release: creation takes no resources, and ptManager is only borrowed.
static void MenuWindow_DeleteHandler(QTask* ptQTask) { (void)ptQTask; }

// Reports the stored size as it is, so the size must be set before the parent's layout runs.
static void MenuWindow_Format(QTask* ptQTask, void* pxContext) {
    MenuWindow* ptWindow = MenuWindow_Of(ptQTask);
    MenuWindowFormat* ptFormat = static_cast<MenuWindowFormat*>(pxContext);
    ptFormat->isAnswered = 1;
    ptFormat->nWidth = ptWindow->nWidth;
    ptFormat->nHeight = ptWindow->nHeight;
}

// The halving of the align modes is an arithmetic shift: it rounds toward minus infinity.
static int32 MenuWindow_Half(int32 n) { return n >> 1; }

// Places one child. On the axis the parent lines up, the running position wins over the child's
// align mode and moves on by the child's size plus the gap; on the other axis the align mode
// decides. A child 30 wide centred in a parent 100 wide at x 50 gets 50 + 35 = 85. With no running
// position and no align mode the coordinate stays as it was.
static void MenuWindow_SetPos(QTask* ptQTask, void* pxContext) {
    MenuWindow* ptChild = MenuWindow_Of(ptQTask);
    MenuWindowPos* ptPos = static_cast<MenuWindowPos*>(pxContext);
    MenuWindow* ptParent = ptPos->ptParent;
    // The record is shared by all the siblings, so changing nRunX here is what positions the next
    // one.
    if (ptPos->isRunX) {
        ptChild->nX = ptPos->nRunX;
        ptPos->nRunX += ptChild->nWidth + ptPos->nGapX;
    } else if (ptChild->eAlignModeX == ALIGNMODE_CENTRE) {
        ptChild->nX = ptParent->nX + MenuWindow_Half(ptParent->nWidth - ptChild->nWidth);
    } else if (ptChild->eAlignModeX == ALIGNMODE_LEFT) {
        ptChild->nX = ptParent->nX;
    }
    if (ptPos->isRunY) {
        ptChild->nY = ptPos->nRunY;
        ptPos->nRunY += ptChild->nHeight + ptPos->nGapY;
    } else if (ptChild->eAlignModeY == 1) {
        ptChild->nY = ptParent->nY + MenuWindow_Half(ptParent->nHeight - ptChild->nHeight);
    }
    ptPos->isPlaced = 1;
}

// The children counted by the layout: a text selection as first child stands for its items.
static QTask* MenuWindow_CountedParent(QTask* ptQTask) {
    // Only the first child is tested. The type is looked up by name, so a selection type that is
    // not registered just means the window's own children are counted.
    QTask* ptFirst = QTask_GetFirstChild(ptQTask);
    uint16 eSelection = QTaskType_Find("MenuTextSelection");
    if (ptFirst && eSelection != QTASK_TYPE_UNDEFINED && QTask_GetType(ptFirst) == eSelection) return ptFirst;
    return ptQTask;
}

// Lays out the subtree in three steps: sum the children's sizes, derive start and gap from the
// line-up mode, then position the children and recurse. The window's own rectangle must already be
// final, because every start is computed from it.
void MenuWindow_GetSize(QTask* ptQTask) {
    MenuWindow* W = MenuWindow_Of(ptQTask);
    int32 nSumW = 0, nSumH = 0, n = 0;
    if (W->eLineUpMode != LINEUPMODE_NONE) {
        QTask* ptCounted = MenuWindow_CountedParent(ptQTask);
        for (QTask* ptChild = QTask_GetFirstChild(ptCounted); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
            // A fresh zeroed record for each child keeps an earlier answer from being counted
            // again. A child that does not answer takes no space and adds no gap.
            MenuWindowFormat tFormat{};
            QTask_TriggerOptionalQTaskEvent(ptChild, menuwindow.eFormat, &tFormat);
            if (!tFormat.isAnswered) continue;
            nSumW += tFormat.nWidth;
            nSumH += tFormat.nHeight;
            n++;
        }
    }
    // The fill-out modes have one gap fewer than children; with none or one the divisor is held at
    // 1 to avoid a division by zero.
    int32 g = n >= 2 ? n - 1 : 1;
    MenuWindowPos tPos{};
    tPos.ptParent = W;
    switch (W->eLineUpMode) {
        case LINEUPMODE_VERT_TOP:
            tPos.isRunY = 1;
            tPos.nRunY = W->nY + W->nSpaceY;
            tPos.nGapY = W->nSpaceY;
            break;
        case LINEUPMODE_VERT_CENTRE:
            tPos.isRunY = 1;
            // Equal gaps before, between and after the children. Three children 20 high in a
            // height of 200 give (200 - 60) / 4 = 35, so they start at 35, 90 and 145. Children
            // taller than the window in total make the gap negative and overlap.
            tPos.nGapY = (W->nHeight - nSumH) / (n + 1);
            tPos.nRunY = W->nY + tPos.nGapY;
            break;
        case LINEUPMODE_VERT_BOTTOM:
            tPos.isRunY = 1;
            tPos.nGapY = W->nSpaceY;
            // Each child is followed by one spacing, the last one included. With height 200,
            // spacing 4 and three children 20 high the run starts at 200 - 12 - 60 = 128 and ends
            // at 196, 4 above the bottom edge.
            tPos.nRunY = W->nY + W->nHeight - n * W->nSpaceY - nSumH;
            break;
        case LINEUPMODE_HOR_LEFT:
            tPos.isRunX = 1;
            tPos.nRunX = W->nX + W->nSpaceX;
            tPos.nGapX = W->nSpaceX;
            break;
        case LINEUPMODE_HOR_CENTRE:
            tPos.isRunX = 1;
            // The integer division drops the remainder, which stays at the right: two children 50
            // wide in 300 get gaps of 66 and leave 68 behind the last.
            tPos.nGapX = (W->nWidth - nSumW) / (n + 1);
            tPos.nRunX = W->nX + tPos.nGapX;
            break;
        case LINEUPMODE_HOR_RIGHT:
            tPos.isRunX = 1;
            tPos.nGapX = W->nSpaceX;
            tPos.nRunX = W->nX + W->nWidth - n * W->nSpaceX - nSumW;
            break;
        case LINEUPMODE_VERT_FILLOUT:
            tPos.isRunY = 1;
            tPos.nRunY = W->nY + W->nSpaceY;
            // The outer margins stay at nSpaceY and the rest goes between the children: height
            // 200, spacing 4 and three children 20 high give (200 - 8 - 60) / 2 = 66, so the last
            // one ends at 196.
            tPos.nGapY = (W->nHeight - 2 * W->nSpaceY - nSumH) / g;
            break;
        case LINEUPMODE_HOR_FILLOUT:
            tPos.isRunX = 1;
            tPos.nRunX = W->nX + W->nSpaceX;
            tPos.nGapX = (W->nWidth - 2 * W->nSpaceX - nSumW) / g;
            break;
        default: break;
    }
    // Positions go out before the recursion, since each child places its own children relative to
    // its new nX and nY. This also runs with no line-up mode, where only the align modes act.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, menuwindow.eSetPos, &tPos);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, menuwindow.eGetSize);
}

/*
==============================================================================
MOUSE AND HIGHLIGHT
==============================================================================
*/
void MenuWindow_UpdateMouse(int32 nX, int32 nY, MenuWindow* ptWindow, int32 nWidth, int32 nHeight, int32* pnMouseX,
                            int32* pnMouseY) {
    // Turns the manager's mouse state into the window's flags for this tick. The new values are
    // worked out in locals first, because the click test and wasHovered need the flags of the
    // previous tick.
    MenuManager* M = ptWindow->ptManager;
    if (!M) return;
    // A cursor that neither moved nor has a button event counts as outside, so a mouse lying still
    // over a widget does not hover it.
    int isActive = MenuManager_IsCursorMoved(M) || M->isMousePressed || M->isMouseDown || M->isMouseReleased;
    int isInside = isActive && nX < M->nMouseX && M->nMouseX < nX + nWidth && nY < M->nMouseY &&
                   M->nMouseY < nY + nHeight;
    // A press has to begin inside, but then lasts while the button is held, even when the cursor
    // leaves the rectangle. A click needs that earlier press and a release inside.
    int isNewPressed = (M->isMouseDown && ptWindow->isPressed) || (M->isMousePressed && isInside);
    int isClicked = ptWindow->isPressed && M->isMouseReleased && isInside;
    // While a button is held only the window where the press began can hover, so dragging across
    // other widgets does not light them up.
    int isHovered = isInside && !(M->isMouseDown && !isNewPressed);
    // On the manager's first run the window counts as hovered before, so a cursor that already
    // rests on it does not look like a new entry.
    ptWindow->wasHovered = (uint8)(ptWindow->isHovered || M->isFirstRun);
    ptWindow->isPressed = (uint8)isNewPressed;
    ptWindow->isClicked = (uint8)isClicked;
    ptWindow->isHovered = (uint8)isHovered;
    if (pnMouseX) *pnMouseX = M->nMouseX;
    if (pnMouseY) *pnMouseY = M->nMouseY;
}

void MenuWindow_DrawHighlight(MenuWindow* ptWindow, float vShadeAlpha, float vAlpha, int isActive) {
    float x = (float)MenuWindow_ToScreenX(ptWindow->nX), y = (float)MenuWindow_ToScreenY(ptWindow->nY);
    float w = (float)ptWindow->nWidth, h = (float)ptWindow->nHeight;
    // An inactive box gets 40 percent of the alpha and a bluer, darker colour.
    float a = isActive ? vAlpha : 0.4f * vAlpha;
    // The 2-D calls take colours on the 0..128 scale.
    float r = (isActive ? 0.9f : 0.4f) * 128.0f, g = (isActive ? 0.9f : 0.6f) * 128.0f, b = 128.0f;
    // Blending is switched on only when the border is visibly transparent. An inactive box is
    // always blended for alphas up to 1, as 0.4 is then the highest value.
    uint32 nFlags = a <= 0.99f ? QVERTEX_ALPHA : 0;
    // Five points for four corners: the first is repeated to close the outline.
    const float avPoints[] = {x + 1, y + 1, x + w, y + 1, x + w, y + h, x + 1, y + h, x + 1, y + 1};
    Draw2D_Polyline(5, avPoints, 0.0f, 0.0f, 1.0f, r, g, b, a, 1.0f, 0.0f, 1.0f, 1.0f, nFlags, 0);
    // The shade follows vAlpha rather than the reduced border alpha, so it is equally dark for
    // active and inactive boxes.
    if (vShadeAlpha != 0.0f) Draw2D_RectW(x, y, w, h, 0.0f, 0.0f, 0.0f, vAlpha * 0.9f * vShadeAlpha, QVERTEX_ALPHA, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void MenuWindow_RegisterTaskType(void) {
    menuwindow.eType = QTaskType_New("MenuWindow", (int32)sizeof(MenuWindow), QTask_GetBaseType(), 0, 0);
    // The events belong to the type, so the type comes first; the handler table below copies their
    // ids and therefore has to be built after them.
    menuwindow.eGetSize = QTask_NewQTaskEventNoContext(menuwindow.eType, "GetSizeEvent");
    menuwindow.eSetPos = QTask_NewQTaskEvent(menuwindow.eType, "SetPosEvent");
    menuwindow.eFormat = QTask_NewQTaskEvent(menuwindow.eType, "FormatEvent");
    menuwindow.eInitData = QTask_NewQTaskEventNoContext(menuwindow.eType, "InitDataEvent");
    menuwindow.eChangeData = QTask_NewQTaskEventNoContext(menuwindow.eType, "ChangeDataEvent");
    menuwindow.eChangeLanguage = QTask_NewQTaskEventNoContext(menuwindow.eType, "ChangeLanguageEvent");
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, MenuWindow_Create},
        {TaskParams_GetUpdateInternalDataEvent(), MenuWindow_UpdateInternalData},
        {menuwindow.eSetPos, MenuWindow_SetPos},
        {menuwindow.eFormat, MenuWindow_Format},
        {QTASK_EVENT_DELETE, MenuWindow_DeleteHandler},
        {menuwindow.eGetSize, MenuWindow_GetSize},
        {Screen_GetDrawEvent(), MenuWindow_Draw},
        {QTASK_EVENT_RUN, MenuWindow_Run},
        {menuwindow.eInitData, MenuWindow_InitData},
        {menuwindow.eChangeData, MenuWindow_ChangeData},
        {menuwindow.eChangeLanguage, MenuWindow_ChangeLanguage},
    };
    QTASK_LINK_HANDLERS(menuwindow.eType, atHandlers);
    for (const auto& tConstant : menuwindow_atConstants) Script_RegisterIntConstant(tConstant.zName, tConstant.nValue);
}

// Takes things down in reverse: constants, events, then the type they belong to. Resetting eType
// makes MenuWindow_IsWindow answer 0 from here on.
void MenuWindow_UnregisterTaskType(void) {
    for (const auto& tConstant : menuwindow_atConstants) Script_UnregisterSymbol(tConstant.zName);
    QTask_DeleteEventNoContext(menuwindow.eChangeLanguage);
    QTask_DeleteEventNoContext(menuwindow.eChangeData);
    QTask_DeleteEventNoContext(menuwindow.eInitData);
    QTask_DeleteEvent(menuwindow.eFormat);
    QTask_DeleteEvent(menuwindow.eSetPos);
    QTask_DeleteEventNoContext(menuwindow.eGetSize);
    QTaskType_Delete(menuwindow.eType);
    menuwindow.eType = QTASK_TYPE_UNDEFINED;
}

uint16 MenuWindow_GetTaskType(void) { return menuwindow.eType; }
uint16 MenuWindow_GetSizeEvent(void) { return menuwindow.eGetSize; }
uint16 MenuWindow_GetSetPosEvent(void) { return menuwindow.eSetPos; }
uint16 MenuWindow_GetFormatEvent(void) { return menuwindow.eFormat; }
uint16 MenuWindow_GetInitDataEvent(void) { return menuwindow.eInitData; }
uint16 MenuWindow_GetChangeDataEvent(void) { return menuwindow.eChangeData; }
uint16 MenuWindow_GetChangeLanguageEvent(void) { return menuwindow.eChangeLanguage; }

// The manager travels as the creation context; passing null makes MenuWindow_Create search the
// parents for one.
QTask* MenuWindow_New(QTask* ptParent, MenuManager* ptManager) {
    return QTask_New(ptParent, menuwindow.eType, ptManager, __FILE__, __LINE__);
}
void MenuWindow_Delete(QTask* ptQTask) { QTask_Delete(ptQTask); }
