// The menus' container widgets: MenuScreen (a page with its pictures, frame, scripts and time-out),
// MenuFrame (eight tiled sprite pieces around a selectable box) and DialogWindow (a popup's
// decorated window). Their frames open from the middle as the manager's fade rises.
#include "menus/menuscreen.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "script/script.h"

// One record holds the file's registration state. The three type ids stay QTASK_TYPE_UNDEFINED
// until their register functions fill them in, and each parameter list pointer is handed by
// address to its type's descriptor.
static struct {
    uint16 eScreen = QTASK_TYPE_UNDEFINED, eFrame = QTASK_TYPE_UNDEFINED, eDialog = QTASK_TYPE_UNDEFINED;
    ParamList* ptScreenParams;
    ParamList* ptFrameParams;
    ParamList* ptDialogParams;
} menuscreen;

// Turns the manager's fade level into the 0..1 factor that the drawing below uses for both opacity
// and opening. Eight levels make a full fade: level 4 gives 0.5, and level 8 or more gives 1. A
// window without a manager takes MENUMANAGER_FADE_FULL. There is no lower bound here;
// MenuScreen_OpenRect clamps its own copy.
static float MenuScreen_FadeAlpha(const MenuWindow* ptWindow) {
    int32 nLevel = ptWindow->ptManager ? ptWindow->ptManager->nFadeLevel : MENUMANAGER_FADE_FULL;
    float a = (float)nLevel * 0.125f;
    return a > 1.0f ? 1.0f : a;
}

/*
==============================================================================
FRAME PRIMITIVES
==============================================================================
*/
// A rectangle in screen pixels with its title line; each side moved inward as the fade opens it.
struct MenuFrameRect {
    float vLeft, vTop, vRight, vBottom, vTitle;
};

// Each side moves in by half of the part still closed. With a = 0.5, a box from 100 to 500 is
// inset by 0.5 * 400 * 0.5 = 100 and spans 200 to 400; with a = 0 both sides meet at 300.
static MenuFrameRect MenuScreen_OpenRect(float vLeft, float vTop, float vRight, float vBottom, float a) {
    float vOpen = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    float vInX = (1.0f - vOpen) * (vRight - vLeft) * 0.5f;
    float vInY = (1.0f - vOpen) * (vBottom - vTop) * 0.5f;
    MenuFrameRect r = {vLeft + vInX, vTop + vInY, vRight - vInX, vBottom - vInY, 0.0f};
    // The title line is measured from the fully open top, so it stands still while the box opens.
    // In a box 400 high at a = 0.5 the top is still 100 below its final place, past the line at
    // 20, so the line is clamped to the top. That equality means "no title strip" to
    // MenuScreen_Outline and MenuScreen_Fill, and the strip appears only over the last 20 pixels
    // of opening.
    r.vTitle = vTop + 20.0f;
    if (r.vTitle < r.vTop) r.vTitle = r.vTop;
    return r;
}

static void MenuScreen_Outline(const MenuFrameRect& r, float a, float f, int isHighlight, int isWhite) {
    float vR = 65.28f, vG = 80.64f, vB = 125.44f;
    if (isHighlight) vR = vG = vB = 115.2f;
    if (isWhite) vR = vG = vB = 128.0f;
    float vAlpha = a * f;
    auto line = [&](float x0, float y0, float x1, float y1) {
        Draw2D_Line(x0, y0, 1.0f, x1, y1, 1.0f, vR, vG, vB, vR, vG, vB, vAlpha, 1.0f, QVERTEX_ALPHA, 0);
    };
    line(r.vLeft, r.vTop, r.vRight, r.vTop);
    line(r.vLeft, r.vTop, r.vLeft, r.vBottom);
    line(r.vRight, r.vTop, r.vRight, r.vBottom);
    line(r.vLeft, r.vBottom, r.vRight + 1.0f, r.vBottom);
    if (r.vTitle > r.vTop) line(r.vLeft, r.vTitle, r.vRight, r.vTitle);
}

// Vertex colours on the 0..1 scale become 0..128 for the 2-D call.
static void MenuScreen_Fill(const MenuFrameRect& r, float vAlphaTop, float vAlphaBottom, float vTintTop,
                            float vTintBottom, int isGrey) {
    // Without isGrey a tint becomes a shade of blue: 1.0 gives 25.6, 64, 128. With isGrey all
    // three channels are equal. A tint of 0 is black either way, so the flag then makes no
    // difference.
    auto colour = [&](float t, float* pv) {
        pv[0] = (isGrey ? t : 0.2f * t) * 128.0f;
        pv[1] = (isGrey ? t : 0.5f * t) * 128.0f;
        pv[2] = t * 128.0f;
    };
    float c0[3], c1[3];
    colour(vTintTop, c0);
    colour(vTintBottom, c1);
    float w = r.vRight - r.vLeft;
    // The title strip is filled evenly with the top colour and top opacity; the gradient starts
    // below it. While the box is still opening the strip has no height and is left out.
    if (r.vTitle > r.vTop) {
        Draw2D_GradientRect(r.vLeft, r.vTop, w, r.vTitle - r.vTop, c0[0], c0[1], c0[2], c0[0], c0[1], c0[2], c0[0],
                            c0[1], c0[2], c0[0], c0[1], c0[2], vAlphaTop, vAlphaTop, vAlphaTop, vAlphaTop, 1.0f,
                            QVERTEX_ALPHA, 0);
    }
    // The corner values come in pairs: the first two are the upper edge, the last two the lower
    // edge. Both the colour and the opacity run from one pair to the other.
    Draw2D_GradientRect(r.vLeft, r.vTitle, w, r.vBottom - r.vTitle, c0[0], c0[1], c0[2], c0[0], c0[1], c0[2], c1[0],
                        c1[1], c1[2], c1[0], c1[1], c1[2], vAlphaTop, vAlphaTop, vAlphaBottom, vAlphaBottom, 1.0f,
                        QVERTEX_ALPHA, 0);
}

/*
==============================================================================
MENUSCREEN
==============================================================================
*/
static MenuScreen* MenuScreen_Of(QTask* ptQTask) { return reinterpret_cast<MenuScreen*>(ptQTask); }

// The base handler must run first, because the memset then clears only what follows the embedded
// MenuWindow and leaves the base's values alone. This relies on the window being the record's
// first part. The defaults that are not zero come after the clearing: a frame over the whole 640
// by 480 page, and -1 for no time-out and no time-out screen.
static void MenuScreen_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptScreen) + sizeof(MenuWindow), 0, sizeof(MenuScreen) - sizeof(MenuWindow));
    ptScreen->nFrameX1 = 640;
    ptScreen->nFrameY1 = 480;
    ptScreen->nTimeoutTicks = -1;
    ptScreen->nTimeoutScreen = -1;
    ptScreen->isFrame = 1;
}

// Both the remove-symbols event and MenuScreen_Delete come here, so the flag makes a second call
// do nothing. The variable was registered with the address of a field in this record and must not
// outlive it.
static void MenuScreen_RemoveSymbols(QTask* ptQTask) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    if (!ptScreen->isUserDataRegistered) return;
    Script_UnregisterDynamicVariable(ptScreen->zUserDataName);
    ptScreen->isUserDataRegistered = 0;
}

// Gives scripts access to the screen's nUserData under the task's name: a task named Options
// yields "Options.nUserData". The name is kept in the record because unregistering needs the same
// text again, whatever the task is called by then. A repeated call is ignored while the variable
// is registered.
static void MenuScreen_RegisterSymbols(QTask* ptQTask) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    if (ptScreen->isUserDataRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    snprintf(ptScreen->zUserDataName, sizeof(ptScreen->zUserDataName), "%s.nUserData", Task_GetName(ptQTask, zName));
    Script_RegisterDynamicIntVariable(ptScreen->zUserDataName, &ptScreen->nUserData);
    ptScreen->isUserDataRegistered = 1;
}

// Frees what the screen itself holds, its compiled expressions. The background and logo are left
// alone, since they belong to the manager's resource tables.
static void MenuScreen_Delete(QTask* ptQTask) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    LevelExpression_Free(&ptScreen->tOnEscape);
    LevelExpression_Free(&ptScreen->tOnInitData);
    LevelExpression_Free(&ptScreen->tOnChangeData);
    if (LevelQTaskID_Find(ptQTask) >= 0) MenuScreen_RemoveSymbols(ptQTask);
}

// Brings the derived state in line with the parameters. The order matters: the frame is settled
// first, the window rectangle is copied from it, a background may then replace the window's size,
// and MenuWindow_UpdateInternalData runs last so that it sees the final values.
static void MenuScreen_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    MenuWindow* ptWindow = &ptScreen->tWindow;
    if (ptScreen->isRightJustify) {
        int32 nW = Display_GetMode()->nWidth;
        // The right edge in page coordinates, for a 640 wide page centred like the background
        // below. At a width of 800 this is 800 - 400 + 320 = 720, and with the page starting at 80
        // it lands on 800. Subtracting nW / 2 rather than using it directly keeps this exact for
        // odd widths.
        int32 nRight = nW - nW / 2 + 320;
        // The left side moves by the same distance as the right, so the frame keeps its width:
        // 300..620 becomes 400..720. It has to be done before nFrameX1 is overwritten. A second
        // update at the same display width moves nothing, because the difference is then 0.
        ptScreen->nFrameX0 += nRight - ptScreen->nFrameX1;
        ptScreen->nFrameX1 = nRight;
    }
    ptWindow->nX = ptScreen->nFrameX0;
    ptWindow->nY = ptScreen->nFrameY0;
    ptWindow->nWidth = ptScreen->nFrameX1 - ptScreen->nFrameX0;
    ptWindow->nHeight = ptScreen->nFrameY1 - ptScreen->nFrameY0;
    MenuManager* ptManager = ptWindow->ptManager;
    if (ptManager) {
        // Either picture may be null when the name is not in the manager's tables; the code below
        // and MenuScreen_Draw test for that. The positions are written into the manager's picture
        // record, which another screen naming the same file gets as well.
        ptScreen->ptBackground = MenuManager_FindPicture(ptManager, ptScreen->zBackground);
        ptScreen->ptLogo = MenuManager_FindPicture(ptManager, ptScreen->zLogo);
        int32 nW = Display_GetMode()->nWidth, nH = Display_GetMode()->nHeight;
        if (ptScreen->ptLogo) {
            ScreenImage* ptLogo = ptScreen->ptLogo;
            // The parameters give the logo's centre, while the picture is placed by its corner. A
            // logo 200 wide centred on 320 starts at page position 220, which is then converted to
            // screen pixels.
            float vHalfW = (float)TextGrid_GetMaxRowWidth(ptLogo->ptGrid) * 0.5f;
            float vHalfH = (float)TextGrid_GetHeight(ptLogo->ptGrid) * 0.5f;
            ptLogo->vX = (float)MenuWindow_ToScreenX((int32)((float)ptScreen->nLogoCentreX - vHalfW));
            ptLogo->vY = (float)MenuWindow_ToScreenY((int32)((float)ptScreen->nLogoCentreY - vHalfH));
            ptLogo->nFlags = 8;
        }
        if (ptScreen->ptBackground) {
            ScreenImage* ptBackground = ptScreen->ptBackground;
            // Centres the 640 by 480 page on the display: at 800 by 600 the corner is at 80, 60.
            // The window takes on the picture's size, but the drawn frame keeps its own corners,
            // because MenuScreen_DrawFrame reads the nFrame fields.
            ptBackground->vX = (float)(nW / 2 - 320);
            ptBackground->vY = (float)(nH / 2 - 240);
            ptWindow->nWidth = TextGrid_GetMaxRowWidth(ptBackground->ptGrid);
            ptWindow->nHeight = TextGrid_GetHeight(ptBackground->ptGrid);
        }
    }
    LevelExpression_Compile(&ptScreen->tOnEscape, ptQTask);
    LevelExpression_Compile(&ptScreen->tOnInitData, ptQTask);
    LevelExpression_Compile(&ptScreen->tOnChangeData, ptQTask);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

// One tick of the page: Escape first, then the base window's run, then the time-out.
static void MenuScreen_Run(QTask* ptQTask) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    MenuManager* ptManager = ptScreen->tWindow.ptManager;
    if (ptManager) {
        // The key press is used up and input is enabled before the expression is evaluated, so
        // anything the script changes in the manager stands afterwards. Without an expression the
        // press is still dropped below when this manager is the current one.
        if (ptManager->isEscapePressed && LevelExpression_IsSet(&ptScreen->tOnEscape)) {
            ptManager->isInputEnabled = 1;
            ptManager->isEscapePressed = 0;
            LevelExpression_Evaluate(&ptScreen->tOnEscape, ptQTask);
        }
        // Only the screen that is run sees an Escape.
        if (MenuManager_Get() == ptManager) ptManager->isEscapePressed = 0;
    }
    MenuWindow_Run(ptQTask);
    // A negative count means no time-out. A count of 3 goes to 2, 1 and 0 and fires on the third
    // run; the next run takes it to -1, so it fires once. A count that starts at 0 goes straight
    // to -1 and does not fire.
    if (ptScreen->nTimeoutTicks >= 0) {
        ptScreen->nTimeoutTicks--;
        // The current manager is asked for again after MenuWindow_Run and compared with the one
        // read at the start, so a screen of a manager that is no longer current does not switch
        // pages. The target's range is checked before its task is looked up, and -1 opens nothing.
        MenuManager* ptNow = MenuManager_Get();
        if (ptScreen->nTimeoutTicks == 0 && ptNow && ptNow == ptManager && ptScreen->nTimeoutScreen >= 0 &&
            ptScreen->nTimeoutScreen < LEVELQTASKID_MAX && LevelQTaskID_GetTask(ptScreen->nTimeoutScreen)) {
            // MenuManager_OpenScreenNow is given just the manager, so the target has to be stored
            // there beforehand.
            ptManager->nCurrentScreen = ptScreen->nTimeoutScreen;
            MenuManager_OpenScreenNow(ptManager);
        }
    }
}

// The script runs before the base handler, so that the base works with whatever values the script
// has set. MenuScreen_ChangeData keeps the same order.
static void MenuScreen_InitData(QTask* ptQTask) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    if (LevelExpression_IsSet(&ptScreen->tOnInitData)) LevelExpression_Evaluate(&ptScreen->tOnInitData, ptQTask);
    MenuWindow_InitData(ptQTask);
}

static void MenuScreen_ChangeData(QTask* ptQTask) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    if (LevelExpression_IsSet(&ptScreen->tOnChangeData)) LevelExpression_Evaluate(&ptScreen->tOnChangeData, ptQTask);
    MenuWindow_ChangeData(ptQTask);
}

// Works from the frame's corners, not the window rectangle, which a background may have resized.
static void MenuScreen_DrawFrame(MenuScreen* ptScreen) {
    float a = MenuScreen_FadeAlpha(&ptScreen->tWindow);
    MenuFrameRect r = MenuScreen_OpenRect((float)(MenuWindow_ToScreenX(ptScreen->nFrameX0) + 1),
                                          (float)(MenuWindow_ToScreenY(ptScreen->nFrameY0) + 1),
                                          (float)(MenuWindow_ToScreenX(ptScreen->nFrameX1) + 1),
                                          (float)(MenuWindow_ToScreenY(ptScreen->nFrameY1) + 1), a);
    MenuScreen_Outline(r, a, 0.2f, 0, 0);
    // The blue sheen keeps its opacity during the fade and only grows with the rectangle. The
    // black layer below follows the fade up to 0.66 and is used only without a background picture,
    // which it would otherwise darken.
    MenuScreen_Fill(r, 0.2f, 0.05f, 1.0f, 0.0f, 0);
    if (!ptScreen->ptBackground) MenuScreen_Fill(r, 0.66f * a, 0.66f * a, 0.0f, 0.0f, 0);
}

// The layers are issued in a fixed order: the base window, the frame, the logo, the manager's
// extra task and last the full-page background. A new layer has to be given its place in this
// sequence.
static void MenuScreen_Draw(QTask* ptQTask, void* pxContext) {
    MenuScreen* ptScreen = MenuScreen_Of(ptQTask);
    MenuWindow_Draw(ptQTask, pxContext);
    if (ptScreen->isFrame) MenuScreen_DrawFrame(ptScreen);
    if (ptScreen->ptLogo) ScreenImage_Draw(ptScreen->ptLogo);
    MenuManager* ptManager = ptScreen->tWindow.ptManager;
    if (ptManager && ptManager->ptExtraTask)
        QTask_TriggerOptionalQTaskEvent(ptManager->ptExtraTask, Screen_GetDrawEvent(), pxContext);
    if (ptScreen->ptBackground) ScreenImage_Draw(ptScreen->ptBackground);
}

/*
==============================================================================
MENUFRAME
==============================================================================
*/
static MenuFrame* MenuFrame_Of(QTask* ptQTask) { return reinterpret_cast<MenuFrame*>(ptQTask); }

static void MenuFrame_PieceSize(const MenuFrame* ptFrame, int32 nPiece, int32* pnW, int32* pnH) {
    // A piece is measured by glyph 1 of its sprite. A missing sprite or glyph counts as 0 by 0,
    // which the layout takes as "no such piece".
    const FontGlyph* ptGlyph = ptFrame->aptPieces[nPiece] ? Font_GetGlyph(ptFrame->aptPieces[nPiece], 1) : nullptr;
    *pnW = ptGlyph ? ptGlyph->nWidth : 0;
    *pnH = ptGlyph ? ptGlyph->nHeight : 0;
}

// Works out where the pieces go and reports each one to pfPlace, without drawing. Pieces are
// numbered clockwise from the top left corner: 0, 1, 2 along the top, 3 on the right, 4, 5, 6
// along the bottom from right to left, 7 on the left. The placement passed on is a local variable,
// so a callback that wants to keep it must copy it.
void MenuFrame_Layout(const MenuFrame* ptFrame, int32 x, int32 y, int32 w, int32 h,
                      void (*pfPlace)(const MenuFramePlacement* ptPlace, void* pxUser), void* pxUser) {
    int32 aw[MENUFRAME_PIECES], ah[MENUFRAME_PIECES];
    for (int32 i = 0; i < MENUFRAME_PIECES; i++) MenuFrame_PieceSize(ptFrame, i, &aw[i], &ah[i]);
    auto place = [&](int32 nPiece, int32 nX, int32 nY) {
        if (!ptFrame->aptPieces[nPiece]) return;
        MenuFramePlacement tPlace = {nPiece, nX, nY};
        pfPlace(&tPlace, pxUser);
    };
    auto row = [&](int32 nLeft, int32 nMiddle, int32 nRight, int32 nY) {
        place(nLeft, x, nY);
        int32 nX = x + aw[nLeft];
        if (aw[nMiddle] > 0) {
            // Only whole tiles are placed, and the right corner follows the last one directly.
            // With w = 200, corners 16 wide and a middle of 32, (200 - 32) / 32 gives 5 tiles and
            // the corner starts at x + 176. The width test above also prevents a division by zero.
            int32 nCount = (w - aw[nLeft] - aw[nRight]) / aw[nMiddle];
            for (int32 i = 0; i < nCount; i++, nX += aw[nMiddle]) place(nMiddle, nX, nY);
            place(nRight, nX, nY);
        } else {
            place(nRight, x + w - aw[nRight], nY);
        }
    };
    // The tallest piece of the top row and of the bottom row decide how much height is left for
    // the sides. The bottom row starts that far above the lower edge.
    int32 t = ah[0] > ah[1] ? ah[0] : ah[1];
    if (ah[2] > t) t = ah[2];
    int32 b = ah[6] > ah[5] ? ah[6] : ah[5];
    if (ah[4] > b) b = ah[4];
    row(0, 1, 2, y);
    row(6, 5, 4, y + h - b);
    // Fills the height between the rows with whole tiles: h = 100 with rows of 16 leaves 68, which
    // holds three tiles of 20. A piece without height is skipped, since it would divide by zero.
    auto column = [&](int32 nPiece, int32 nX) {
        if (ah[nPiece] <= 0) return;
        int32 nCount = (h - t - b) / ah[nPiece];
        for (int32 i = 0; i < nCount; i++) place(nPiece, nX, y + t + i * ah[nPiece]);
    };
    column(7, x);
    column(3, x + w - aw[3]);
}

static void MenuFrame_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    MenuFrame* ptFrame = MenuFrame_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptFrame) + sizeof(MenuWindow), 0, sizeof(MenuFrame) - sizeof(MenuWindow));
    // The default box of 200 by 40 sits in the middle of the 640 by 480 page: 220 is left over on
    // every side.
    ptFrame->tWindow.nX = 220;
    ptFrame->tWindow.nY = 220;
    ptFrame->tWindow.nWidth = 200;
    ptFrame->tWindow.nHeight = 40;
}

static void MenuFrame_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    MenuFrame* ptFrame = MenuFrame_Of(ptQTask);
    MenuManager* ptManager = ptFrame->tWindow.ptManager;
    for (int32 i = 0; i < MENUFRAME_PIECES; i++) {
        char zName[MENUSCREEN_NAME + 16];
        // Piece i has the file number i + 1, so a sprite name of "box" looks for "box_1.spr" up to
        // "box_8.spr". The sprites found stay the manager's; the frame only points to them.
        snprintf(zName, sizeof(zName), "%s_%d.spr", ptFrame->zSpriteName, i + 1);
        ptFrame->aptPieces[i] = ptManager && ptFrame->zSpriteName[0] ? MenuManager_FindSprite(ptManager, zName) : nullptr;
    }
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

// Callback of MenuFrame_Layout, with the frame itself as pxUser. The sprite pointer needs no test
// here, because the layout skips absent pieces.
static void MenuFrame_DrawPiece(const MenuFramePlacement* ptPlace, void* pxUser) {
    const MenuFrame* ptFrame = static_cast<const MenuFrame*>(pxUser);
    Draw2D_Sprite(0, ptFrame->aptPieces[ptPlace->nPiece], (float)ptPlace->nX, (float)ptPlace->nY, 128.0f, 128.0f,
                  128.0f, QVERTEX_ALPHA, 0);
}

// The position is converted to screen pixels while the size is used as it is. The pieces are
// placed without regard to the fade level, so this box does not open from the middle as the
// screen's and dialog's frames do.
static void MenuFrame_Draw(QTask* ptQTask, void* pxContext) {
    MenuFrame* ptFrame = MenuFrame_Of(ptQTask);
    MenuWindow_Draw(ptQTask, pxContext);
    MenuWindow* w = &ptFrame->tWindow;
    MenuFrame_Layout(ptFrame, MenuWindow_ToScreenX(w->nX), MenuWindow_ToScreenY(w->nY), w->nWidth, w->nHeight,
                     MenuFrame_DrawPiece, ptFrame);
}

// Acts on behalf of the widgets inside: the box takes the mouse and hands its key and highlight
// down to them.
static void MenuFrame_Run(QTask* ptQTask) {
    MenuWindow* ptWindow = &MenuFrame_Of(ptQTask)->tWindow;
    if (ptWindow->isSelectable) {
        MenuWindow_UpdateMouse(ptWindow->nX, ptWindow->nY, ptWindow, ptWindow->nWidth, ptWindow->nHeight, nullptr,
                               nullptr);
        // Selects only on the tick when the pointer enters. A pointer resting on the box therefore
        // does not keep taking the selection back from the keyboard.
        if (ptWindow->isHovered && !ptWindow->wasHovered && ptWindow->ptManager)
            MenuManager_SelectItem(ptWindow->ptManager, ptWindow);
        // A click anywhere on the box chooses what it holds, as Return on it does: a player
        // clicks the button, not only its label (a click on the label too is still one choice:
        // the widget inside acts once a tick).
        if (ptWindow->isClicked && ptWindow->nPendingKey == 0) ptWindow->nPendingKey = MENUWINDOW_KEY_RETURN;
    }
    // Only direct children that are windows are touched, since the cast is valid for no others.
    // Their pending key is overwritten on every tick, also with 0.
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        if (!MenuWindow_IsWindow(ptChild)) continue;
        MenuWindow* ptInside = reinterpret_cast<MenuWindow*>(ptChild);
        ptInside->nPendingKey = ptWindow->nPendingKey;
        ptInside->isHighlighted = ptWindow->isHighlighted;
    }
    // Cleared after the children have received it, so that one key press acts once, and before the
    // base's run, which then finds no key on the box itself.
    ptWindow->nPendingKey = 0;
    MenuWindow_Run(ptQTask);
}

/*
==============================================================================
DIALOGWINDOW
==============================================================================
*/
static void DialogWindow_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    DialogWindow* ptDialog = reinterpret_cast<DialogWindow*>(ptQTask);
    ptDialog->tWindow.eAlignModeX = ALIGNMODE_CENTRE;
    ptDialog->tWindow.eAlignModeY = 1;
    ptDialog->tWindow.isSelectable = 0;
    // The default, which the "SwapKeys" parameter can change; other code asks for it through
    // DialogWindow_IsSwapKeys.
    ptDialog->isSwapKeys = 1;
}

// Fills handler rows where there is nothing to do. A MenuFrame, for instance, has nothing to free,
// as its sprites belong to the manager.
static void DialogWindow_Nothing(QTask* ptQTask) { (void)ptQTask; }

static void DialogWindow_Delete(QTask* ptQTask) { DialogWindow_Nothing(ptQTask); }

// Takes its rectangle from the window, then lays four fills over it: the same sheen as a screen's
// frame, a faint blue, a dark grey that thins out from 0.9 to 0.1 towards the bottom, and an even
// black. All but the sheen follow the fade.
static void DialogWindow_Draw(QTask* ptQTask, void* pxContext) {
    MenuWindow* w = reinterpret_cast<MenuWindow*>(ptQTask);
    MenuWindow_Draw(ptQTask, pxContext);
    float a = MenuScreen_FadeAlpha(w);
    float x = (float)MenuWindow_ToScreenX(w->nX), y = (float)MenuWindow_ToScreenY(w->nY);
    MenuFrameRect r = MenuScreen_OpenRect(x, y, x + (float)w->nWidth, y + (float)w->nHeight, a);
    MenuScreen_Outline(r, a, 0.2f, 0, 0);
    MenuScreen_Fill(r, 0.2f, 0.05f, 1.0f, 0.0f, 0);
    MenuScreen_Fill(r, 0.01f * a, 0.1f * a, 1.0f, 1.0f, 0);
    MenuScreen_Fill(r, 0.9f * a, 0.1f * a, 0.1f, 0.1f, 1);
    MenuScreen_Fill(r, 0.6f * a, 0.6f * a, 0.0f, 0.0f, 1);
}

// Accepts null, which counts as not swapped.
int DialogWindow_IsSwapKeys(const DialogWindow* ptDialog) { return ptDialog && ptDialog->isSwapKeys; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/
#define MENUSCREEN_ROW(zLabel, Type, Record, field) PARAM_FIELD(zLabel, Type, Record, field, PARAM_FLAG_FILE)
// The type is fixed to Int32, so this fits int32 fields only; the narrower ones use MENUSCREEN_ROW
// with their own type.
#define MENUSCREEN_RANGE(zLabel, Record, field, vLow, vHigh) \
    PARAM_FIELD_RANGE(zLabel, Int32, Record, field, PARAM_FLAG_FILE, vLow, vHigh)
// The window rectangle's parameters, shared by the frame and the dialog.
#define MENUSCREEN_RECT                                         \
    MENUSCREEN_RANGE("X-Pos", MenuWindow, nX, 0, 640),          \
    MENUSCREEN_RANGE("Y-Pos", MenuWindow, nY, 0, 640),          \
    MENUSCREEN_RANGE("Width", MenuWindow, nWidth, 0, 640),      \
    MENUSCREEN_RANGE("Height", MenuWindow, nHeight, 0, 640)

// The lower bound of -1 on the two time-out rows admits the "off" value that MenuScreen_Create
// sets. The frame's corners have no range.
static const ParamField menuscreen_atScreenFields[] = {
    MENUSCREEN_ROW("Background", String32, MenuScreen, zBackground),
    MENUSCREEN_ROW("Logo", String32, MenuScreen, zLogo),
    MENUSCREEN_RANGE("Center Logo X", MenuScreen, nLogoCentreX, 0, 640),
    MENUSCREEN_RANGE("Center Logo Y", MenuScreen, nLogoCentreY, 0, 480),
    MENUSCREEN_ROW("Use Frame?", Bool8, MenuScreen, isFrame),
    MENUSCREEN_ROW("Frame x0", Int32, MenuScreen, nFrameX0),
    MENUSCREEN_ROW("Frame y0", Int32, MenuScreen, nFrameY0),
    MENUSCREEN_ROW("Frame x1", Int32, MenuScreen, nFrameX1),
    MENUSCREEN_ROW("Frame y1", Int32, MenuScreen, nFrameY1),
    MENUSCREEN_ROW("On Press Escape", VarString, MenuScreen, tOnEscape),
    MENUSCREEN_ROW("On Init Data", VarString, MenuScreen, tOnInitData),
    MENUSCREEN_ROW("On Change Data", VarString, MenuScreen, tOnChangeData),
    MENUSCREEN_RANGE("Ticks to Timeout", MenuScreen, nTimeoutTicks, -1, 108000),
    MENUSCREEN_RANGE("Timeout Screen", MenuScreen, nTimeoutScreen, -1, 10000),
    MENUSCREEN_ROW("Right Justify?", Bool8, MenuScreen, isRightJustify),
};

// Rows of MenuWindow and MenuFrame can share a table because the window lies at the start of the
// frame's record, so its field offsets hold for both. "AlignmentMode" sets the horizontal
// alignment only.
static const ParamField menuscreen_atFrameFields[] = {
    MENUSCREEN_ROW("Sprite Resource", String32, MenuFrame, zSpriteName),
    MENUSCREEN_RECT,
    MENUSCREEN_ROW("LineUpMode", Int32, MenuWindow, eLineUpMode),
    MENUSCREEN_ROW("AlignmentMode", Int32, MenuWindow, eAlignModeX),
    MENUSCREEN_ROW("X-Spacing", Int16, MenuWindow, nSpaceX),
    MENUSCREEN_ROW("Y-Spacing", Int16, MenuWindow, nSpaceY),
    MENUSCREEN_ROW("Is Selectable", Bool8, MenuWindow, isSelectable),
};

// No alignment rows here, so this table leaves the centring set by DialogWindow_Create as it is.
static const ParamField menuscreen_atDialogFields[] = {
    MENUSCREEN_RECT,
    MENUSCREEN_ROW("SwapKeys", Bool8, DialogWindow, isSwapKeys),
};
#undef MENUSCREEN_RECT
#undef MENUSCREEN_RANGE
#undef MENUSCREEN_ROW

// The handler table is built on each call because several event ids come from functions at run
// time. MenuWindow's type has to be registered earlier, since it is named here as the parent;
// Menus_RegisterTaskTypes starts with it.
void MenuScreen_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, MenuScreen_Run},
        {Screen_GetDrawEvent(), MenuScreen_Draw},
        {QTASK_EVENT_CREATE, MenuScreen_Create},
        {QTASK_EVENT_DELETE, MenuScreen_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), MenuScreen_UpdateInternalData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), MenuScreen_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), MenuScreen_RemoveSymbols},
        {MenuWindow_GetInitDataEvent(), MenuScreen_InitData},
        {MenuWindow_GetChangeDataEvent(), MenuScreen_ChangeData},
    };
    const TaskTypeDesc tDesc = {"MenuScreen", (int32)sizeof(MenuScreen), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(menuscreen_atScreenFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &menuscreen.ptScreenParams};
    menuscreen.eScreen = TaskTypeDesc_Register(&tDesc);
}

void MenuScreen_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&menuscreen.eScreen); }

void MenuFrame_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, MenuFrame_Run},
        {Screen_GetDrawEvent(), MenuFrame_Draw},
        {QTASK_EVENT_DELETE, DialogWindow_Nothing},
        {QTASK_EVENT_CREATE, MenuFrame_Create},
        {TaskParams_GetUpdateInternalDataEvent(), MenuFrame_UpdateInternalData},
    };
    const TaskTypeDesc tDesc = {"MenuFrame", (int32)sizeof(MenuFrame), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(menuscreen_atFrameFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &menuscreen.ptFrameParams};
    menuscreen.eFrame = TaskTypeDesc_Register(&tDesc);
}

void MenuFrame_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&menuscreen.eFrame); }

// A dialog differs from a plain window in its creation and drawing; running, updating and the data
// events go straight to the MenuWindow handlers.
void DialogWindow_RegisterTaskType(void) {
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, MenuWindow_Run},
        {Screen_GetDrawEvent(), DialogWindow_Draw},
        {QTASK_EVENT_DELETE, DialogWindow_Delete},
        {QTASK_EVENT_CREATE, DialogWindow_Create},
        {TaskParams_GetUpdateInternalDataEvent(), MenuWindow_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), MenuWindow_InitData},
        {MenuWindow_GetChangeDataEvent(), MenuWindow_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), DialogWindow_Nothing},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), DialogWindow_Nothing},
    };
    const TaskTypeDesc tDesc = {"DialogWindow", (int32)sizeof(DialogWindow), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(menuscreen_atDialogFields), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_ALL, &menuscreen.ptDialogParams};
    menuscreen.eDialog = TaskTypeDesc_Register(&tDesc);
}

void DialogWindow_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&menuscreen.eDialog); }

// These return QTASK_TYPE_UNDEFINED until the type has been registered.
uint16 MenuScreen_GetTaskType(void) { return menuscreen.eScreen; }
uint16 MenuFrame_GetTaskType(void) { return menuscreen.eFrame; }
uint16 DialogWindow_GetTaskType(void) { return menuscreen.eDialog; }
