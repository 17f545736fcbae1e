// The slide bar: its buttons with their repeat, the carret drag, the wheel under the manager's
// capture, Left and Right from a frame, the steps and their quantising, its data scripts and its
// drawing. A bar of one step has a single position: its value stays 0 (the step size and the
// quantising would divide by zero).
#include "menus/slidebar.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/menutext.h"
#include "menus/screen.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "script/script.h"
#include "sound/soundsys.h"

// Keeps a bar's value between 0 and 1 and moves it from the buttons, the wheel, keys or a carret
// drag. The two buttons and the track are tasks without a parent, so the bar sizes, runs, draws
// and deletes them itself. UpdateInternalData has to come first, because the button and carret
// sizes it finds feed the layout, the drag and the drawing. Each run then turns input into a raw
// value, rounds it to a step, clamps it and only then publishes the step index and calls the
// modify script. A list widget skips the task tree and calls RunBar and DrawBar directly.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptParams;
} slidebar;

// The casts rely on the layout: the QTask lies at the start of MenuWindow, and MenuWindow is the
// first member of SlideBar. A member put before tWindow would break them.
static SlideBar* SlideBar_Of(QTask* ptQTask) { return reinterpret_cast<SlideBar*>(ptQTask); }
static MenuWindow* SlideBar_Window(QTask* ptQTask) { return reinterpret_cast<MenuWindow*>(ptQTask); }

// The size of a sprite's current frame; 0 by 0 without one.
static void SlideBar_SpriteSize(const Font* ptSprite, int32* pnWidth, int32* pnHeight) {
    // A missing sprite counts as 0 by 0, so the layout still works from the buttons alone.
    const FontGlyph* ptGlyph = ptSprite ? Font_GetGlyph(ptSprite, 1) : nullptr;
    *pnWidth = ptGlyph ? ptGlyph->nWidth : 0;
    *pnHeight = ptGlyph ? ptGlyph->nHeight : 0;
}

// True for a single step as well; code that divides by nNumOptions - 1 has to exclude that case
// itself.
static int SlideBar_IsStepped(const SlideBar* ptBar) { return ptBar->nNumOptions > 0; }

int32 SlideBar_GetStep(const SlideBar* ptBar) {
    if (ptBar->nNumOptions <= 1) return 0;
    return (int32)((double)(ptBar->nNumOptions - 1) * ptBar->vValue + 0.5);
}

// Sets the middle of the step's share of the range, not the final position, and GetStep still
// reads the same step back. With 3 steps, step 2 gives 2.5 / 3 = 0.833; GetStep computes 2.17 and
// returns 2, and the next RunBar moves the value to 1.0. A continuous bar ignores the call.
void SlideBar_SetStep(SlideBar* ptBar, int32 nStep) {
    if (ptBar->nNumOptions <= 0) return;
    ptBar->vValue = ((double)nStep + 0.5) / (double)ptBar->nNumOptions;
}

static void SlideBar_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    // Clears only the part behind the base window, so what MenuWindow_Create has just set up
    // survives. New fields of SlideBar therefore start as zero.
    memset(reinterpret_cast<char*>(ptBar) + sizeof(MenuWindow), 0, sizeof(SlideBar) - sizeof(MenuWindow));
    MenuWindow* w = &ptBar->tWindow;
    w->nX = 300;
    w->nY = 230;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    ptBar->vStep = 0.05f;
    ptBar->nSize = 50;
    ptBar->isHorizontal = 1;
    ptBar->isEnabled = 1;
    uint16 eButton = MenuButton_GetTaskType();
    // Made without a parent, so nothing in the task tree runs, draws or frees these three; the
    // bar's own handlers must do it.
    ptBar->ptButtonDown = QTask_New(nullptr, eButton, w->ptManager, __FILE__, __LINE__);
    ptBar->ptButtonUp = QTask_New(nullptr, eButton, w->ptManager, __FILE__, __LINE__);
    ptBar->ptTrack = MenuWindow_New(nullptr, w->ptManager);
}

static void SlideBar_RemoveSymbols(QTask* ptQTask) {
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    if (!ptBar->isSymbolsRegistered) return;
    // Uses the stored names instead of asking for the task's name again, so the symbols removed
    // are the ones that were registered even if the task has been renamed since.
    Script_UnregisterDynamicVariable(ptBar->zValueVariable);
    Script_UnregisterDynamicVariable(ptBar->zStepVariable);
    ptBar->isSymbolsRegistered = 0;
}

// The script variables point straight into the bar, so a script can write vValue between runs; the
// next RunBar rounds and clamps what it finds. Registering twice is harmless because of the flag.
// The name buffers have room for a full task name plus 8: seven characters of suffix and the
// terminator.
static void SlideBar_RegisterSymbols(QTask* ptQTask) {
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    if (ptBar->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    Task_GetName(ptQTask, zName);
    snprintf(ptBar->zValueVariable, sizeof(ptBar->zValueVariable), "%s.vValue", zName);
    snprintf(ptBar->zStepVariable, sizeof(ptBar->zStepVariable), "%s.nValue", zName);
    Script_RegisterDynamicDoubleVariable(ptBar->zValueVariable, &ptBar->vValue);
    Script_RegisterDynamicIntVariable(ptBar->zStepVariable, &ptBar->nValue);
    ptBar->isSymbolsRegistered = 1;
}

static void SlideBar_DeleteHandler(QTask* ptQTask) {
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    // Goes through the addresses of the members so that each pointer can be cleared after its task
    // is deleted.
    for (QTask** pptTask : {&ptBar->ptButtonDown, &ptBar->ptButtonUp, &ptBar->ptTrack}) {
        if (*pptTask) QTask_Delete(*pptTask);
        *pptTask = nullptr;
    }
    for (LevelExpression* ptExpression : {&ptBar->tIsEnabled, &ptBar->tGetData, &ptBar->tSetData, &ptBar->tModifyData,
                                          &ptBar->tCarretSpeed, &ptBar->tNumOptions})
        LevelExpression_Free(ptExpression);
    // Must happen before the bar's memory goes, since the registered variables point into it.
    SlideBar_RemoveSymbols(ptQTask);
}

// An unset expression counts as 0; for the number of options that means a continuous bar.
static float SlideBar_Evaluate(LevelExpression* ptExpression, QTask* ptOwner) {
    return LevelExpression_IsSet(ptExpression) ? LevelExpression_Evaluate(ptExpression, ptOwner) : 0.0f;
}

// The buttons' sprites and sizes; the bar's size from them, its track and the carret.
static void SlideBar_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    MenuWindow* w = &ptBar->tWindow;
    // Compiled before anything is evaluated, because the carret speed is read a few lines below. A
    // new script field has to be added to this list and to the one in the delete handler.
    for (LevelExpression* ptExpression : {&ptBar->tIsEnabled, &ptBar->tGetData, &ptBar->tSetData, &ptBar->tModifyData,
                                          &ptBar->tCarretSpeed, &ptBar->tNumOptions})
        LevelExpression_Compile(ptExpression, ptQTask);
    // Evaluated only here, so a speed that changes later has no effect until the next update. Only
    // a continuous bar uses it; a stepped one moves by whole steps.
    ptBar->vStep = LevelExpression_IsSet(&ptBar->tCarretSpeed) ? SlideBar_Evaluate(&ptBar->tCarretSpeed, ptQTask) : 0.05f;
    MenuButton* ptDown = reinterpret_cast<MenuButton*>(ptBar->ptButtonDown);
    MenuButton* ptUp = reinterpret_cast<MenuButton*>(ptBar->ptButtonUp);
    // The parentless tasks take over the bar's manager here, in case it has changed since they
    // were created.
    ptDown->tWindow.ptManager = ptUp->tWindow.ptManager = w->ptManager;
    SlideBar_Window(ptBar->ptTrack)->ptManager = w->ptManager;
    if (w->ptManager) {
        // The three sprites share the bar's base name: "slidevert" gives "slidevert_1.spr",
        // "slidevert_2.spr" and "slidevert_3.spr". The name is cut to 56 characters, so with the 6
        // of the suffix and the terminator it fits the 64 bytes of zCarret.
        snprintf(ptDown->zSpriteName, sizeof(ptDown->zSpriteName), "%.*s_1.spr", SLIDEBAR_NAME - 8, ptBar->zSpriteName);
        snprintf(ptUp->zSpriteName, sizeof(ptUp->zSpriteName), "%.*s_2.spr", SLIDEBAR_NAME - 8, ptBar->zSpriteName);
        char zCarret[SLIDEBAR_NAME];
        snprintf(zCarret, sizeof(zCarret), "%.*s_3.spr", SLIDEBAR_NAME - 8, ptBar->zSpriteName);
        ptBar->ptCarret = MenuManager_FindSprite(w->ptManager, zCarret);
    }
    // The buttons are no part of any screen: they take their sizes without a layout pass.
    int32 nNoLayout = 1;
    // The names must be set before these events and the sizes read after them, since the buttons
    // work out their sizes while handling them.
    QTask_TriggerOptionalQTaskEvent(ptBar->ptButtonDown, TaskParams_GetUpdateInternalDataEvent(), &nNoLayout);
    QTask_TriggerOptionalQTaskEvent(ptBar->ptButtonUp, TaskParams_GetUpdateInternalDataEvent(), &nNoLayout);
    int32 nCarretW, nCarretH;
    SlideBar_SpriteSize(ptBar->ptCarret, &nCarretW, &nCarretH);
    const MenuWindow *d = &ptDown->tWindow, *u = &ptUp->tWindow;
    if (ptBar->isHorizontal) {
        // The 6 covers the margins and gaps that DrawBar lays out. With buttons 16 wide and nSize
        // 50 the width is 88: down button at 2, track at 19, up button at 70, and 2 left over at
        // the end.
        w->nWidth = d->nWidth + ptBar->nSize + u->nWidth + 6;
        int32 n = d->nHeight > u->nHeight ? d->nHeight : u->nHeight;
        if (nCarretH > n) n = nCarretH;
        // As thick as the thickest of the three sprites, with 2 pixels on both sides.
        w->nHeight = n + 4;
    } else {
        w->nHeight = d->nHeight + ptBar->nSize + u->nHeight + 6;
        int32 n = d->nWidth > u->nWidth ? d->nWidth : u->nWidth;
        if (nCarretW > n) n = nCarretW;
        w->nWidth = n + 4;
    }
    // The base comes last so that it works with the size just computed.
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void SlideBar_InitData(QTask* ptQTask) {
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    // The number of steps has to be known before the get script's result is read, as it decides
    // whether that result is a step index or a value.
    ptBar->nNumOptions = (int32)SlideBar_Evaluate(&ptBar->tNumOptions, ptQTask);
    if (ptBar->nNumOptions < 0) ptBar->nNumOptions = 0;
    if (LevelExpression_IsSet(&ptBar->tGetData)) {
        float v = LevelExpression_Evaluate(&ptBar->tGetData, ptQTask);
        // On a stepped bar the script gives an index, placed as in SetStep: index 1 of 3 becomes
        // 1.5 / 3 = 0.5. On a continuous bar the result is the value itself. Neither is
        // range-checked here; RunBar clamps it.
        ptBar->vValue = SlideBar_IsStepped(ptBar) ? ((double)(int32)v + 0.5) / (double)ptBar->nNumOptions : (double)v;
    }
    MenuWindow_InitData(ptQTask);
}

static void SlideBar_ChangeData(QTask* ptQTask) {
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    // Evaluated for its effect only; the result is dropped.
    if (LevelExpression_IsSet(&ptBar->tSetData)) LevelExpression_Evaluate(&ptBar->tSetData, ptQTask);
    MenuWindow_ChangeData(ptQTask);
}

// The track of the carret: after the down button, nSize long, as thick as the carret.
static void SlideBar_Track(const SlideBar* ptBar, int32* pnX, int32* pnY, int32* pnW, int32* pnH) {
    // Shared by the drag and the drawing, so that the carret is grabbed where it is drawn. The 3
    // is the button's margin of 2 plus a gap of 1.
    const MenuWindow* w = &ptBar->tWindow;
    const MenuWindow* d = SlideBar_Window(ptBar->ptButtonDown);
    int32 nCarretW, nCarretH;
    SlideBar_SpriteSize(ptBar->ptCarret, &nCarretW, &nCarretH);
    if (ptBar->isHorizontal) {
        *pnX = w->nX + d->nWidth + 3;
        *pnY = w->nY + 2;
        *pnW = ptBar->nSize;
        *pnH = nCarretH;
    } else {
        *pnX = w->nX + 2;
        *pnY = w->nY + d->nHeight + 3;
        *pnW = nCarretW;
        *pnH = ptBar->nSize;
    }
}

// Drags the carret while it is pressed: the value follows the mouse along the track.
static int SlideBar_Drag(SlideBar* ptBar) {
    MenuWindow* w = &ptBar->tWindow;
    MenuWindow* ptTrack = SlideBar_Window(ptBar->ptTrack);
    int32 x, y, tw, th, nMouseX = 0, nMouseY = 0;
    SlideBar_Track(ptBar, &x, &y, &tw, &th);
    if (ptBar->isEnabled) MenuWindow_UpdateMouse(x, y, ptTrack, tw, th, &nMouseX, &nMouseY);
    // The press state lives in the track window, which serves only to hold these mouse flags.
    if (!ptTrack->isPressed) return 0;
    // Taking the capture here also lets the wheel move the bar after a drag.
    if (w->ptManager) MenuManager_SetCaptureTask(w->ptManager, &w->tQTask);
    int32 nCarretW, nCarretH;
    SlideBar_SpriteSize(ptBar->ptCarret, &nCarretW, &nCarretH);
    // The carret's near edge travels this far, not the whole track. With nSize 50 and a carret of
    // 10 the room is 40, so a mouse 20 pixels into the track gives 0.5. A carret as long as the
    // track has no room, and the division is avoided.
    int32 nRoom = ptBar->nSize - (ptBar->isHorizontal ? nCarretW : nCarretH);
    if (nRoom <= 0) return 0;
    // Can fall outside 0 to 1 when the mouse leaves the track: 60 pixels into that track gives
    // 1.5. RunBar brings it back.
    ptBar->vValue = (double)(ptBar->isHorizontal ? nMouseX - x : nMouseY - y) / (double)nRoom;
    return 1;
}

// Refuses a move at the end it points to, so neither the sound nor the modify script is triggered
// there. A last move may overshoot; RunBar clamps it.
static int SlideBar_Move(SlideBar* ptBar, double vBy) {
    if (vBy > 0.0 ? ptBar->vValue >= 1.0 : ptBar->vValue <= 0.0) return 0;
    ptBar->vValue += vBy;
    SoundSys_PlaySample("menu_high", 0, nullptr);
    return 1;
}

void SlideBar_RunBar(SlideBar* ptBar) {
    QTask* ptQTask = &ptBar->tWindow.tQTask;
    MenuWindow* w = &ptBar->tWindow;
    MenuManager* ptManager = w->ptManager;
    // Evaluated again on each run, so the bar follows its script. The result is truncated first:
    // 0.5 counts as disabled.
    if (LevelExpression_IsSet(&ptBar->tIsEnabled))
        ptBar->isEnabled = (int32)LevelExpression_Evaluate(&ptBar->tIsEnabled, ptQTask) ? 1 : 0;
    // One step of a stepped bar; a bar of a single step does not move.
    double s = ptBar->nNumOptions > 1 ? 1.0 / (double)(ptBar->nNumOptions - 1)
               : ptBar->nNumOptions == 1 ? 0.0
                                         : (double)ptBar->vStep;
    MenuWindow* ptDown = SlideBar_Window(ptBar->ptButtonDown);
    MenuWindow* ptUp = SlideBar_Window(ptBar->ptButtonUp);
    if (ptBar->isEnabled) {
        QTask_TriggerOptionalQTaskEventNoContext(ptBar->ptButtonDown, QTASK_EVENT_RUN);
        QTask_TriggerOptionalQTaskEventNoContext(ptBar->ptButtonUp, QTASK_EVENT_RUN);
    } else {
        // Has to precede the read of the pending key below, or a disabled bar would still move by
        // Left and Right.
        w->nPendingKey = 0;
    }
    // A held button acts at once, after 30 ticks and then every 4.
    int32 nKey = w->nPendingKey;
    // With a button held from tick 0 the bar acts at ticks 0, 30, 34, 38 and so on. Releasing it
    // clears isHeld, so the next press acts at once again.
    if (ptBar->isEnabled && (ptDown->isPressed || ptUp->isPressed)) {
        int isAct = 0;
        if (!ptBar->isHeld) {
            ptBar->isHeld = 1;
            ptBar->nRepeatTicks = SLIDEBAR_REPEAT_FIRST;
            if (ptManager) MenuManager_SetCaptureTask(ptManager, ptQTask);
            isAct = 1;
        } else if (--ptBar->nRepeatTicks <= 0) {
            ptBar->nRepeatTicks = SLIDEBAR_REPEAT_NEXT;
            isAct = 1;
        }
        // A button is turned into the matching key, so both share the code below. The down button
        // wins if both are pressed.
        if (isAct) nKey = ptDown->isPressed ? MENUWINDOW_KEY_LEFT : MENUWINDOW_KEY_RIGHT;
    } else {
        ptBar->isHeld = 0;
    }
    // Read after the button code, so a press that has just taken the capture already counts.
    int isCaptured = ptManager && MenuManager_GetCaptureTask(ptManager) == ptQTask;
    int32 nWheel = ptManager ? ptManager->nWheel : 0;
    int isChanged = 0;
    // At most one source moves the bar in a run. The wheel goes before the keys, and a drag is
    // tried only when neither the wheel nor a key has claimed the run.
    if (isCaptured && nWheel == 1)
        isChanged = SlideBar_Move(ptBar, s);
    else if ((isCaptured && nWheel == -1) || nKey == MENUWINDOW_KEY_LEFT)
        isChanged = SlideBar_Move(ptBar, -s);
    else if (nKey != MENUWINDOW_KEY_RIGHT && ptBar->ptCarret)
        isChanged = SlideBar_Drag(ptBar);
    else if (nKey == MENUWINDOW_KEY_RIGHT)
        isChanged = SlideBar_Move(ptBar, s);
    // Snaps to the nearest step: with 3 steps a dragged 0.6 gives floor(1.7) / 2 = 0.5. It also
    // absorbs values set by SetStep or by a script.
    if (ptBar->nNumOptions > 1) {
        double n = (double)(ptBar->nNumOptions - 1);
        ptBar->vValue = floor(n * ptBar->vValue + 0.5) / n;
    } else if (ptBar->nNumOptions == 1) {
        ptBar->vValue = 0.0;
    }
    // Clamping after the rounding keeps the value on a step, as 0 and 1 are steps themselves.
    if (!(ptBar->vValue >= 0.0)) ptBar->vValue = 0.0;  // NaN too
    if (ptBar->vValue > 1.0) ptBar->vValue = 1.0;
    // Set before the modify script runs, so that the script reads an index that matches the final
    // value.
    ptBar->nValue = SlideBar_GetStep(ptBar);
    // Only input counts as a change; a value written by a script or altered by the rounding does
    // not call the script. A drag counts in each run while it lasts, even if the mouse stays
    // still.
    if (isChanged && LevelExpression_IsSet(&ptBar->tModifyData)) {
        LevelExpression_Evaluate(&ptBar->tModifyData, ptQTask);
        if (ptManager) ptManager->isActivity = 1;
    }
}

static void SlideBar_Run(QTask* ptQTask) {
    // RunBar leaves out the base window's run, so only a bar run as a task gets it.
    SlideBar_RunBar(SlideBar_Of(ptQTask));
    MenuWindow_Run(ptQTask);
}

void SlideBar_DrawBar(SlideBar* ptBar, void* pxContext) {
    MenuWindow* w = &ptBar->tWindow;
    float a = MenuText_FadeAlpha(w);
    MenuWindow* d = SlideBar_Window(ptBar->ptButtonDown);
    MenuWindow* u = SlideBar_Window(ptBar->ptButtonUp);
    // The buttons have no parent to move them, so they are placed from the bar's own position at
    // each draw, before their draw events are sent.
    d->nX = w->nX + 2;
    d->nY = w->nY + 2;
    MenuWindow_Draw(&w->tQTask, pxContext);
    if (ptBar->isHorizontal) {
        u->nX = w->nX + d->nWidth + ptBar->nSize + 4;
        u->nY = w->nY + 2;
    } else {
        u->nX = w->nX + 2;
        u->nY = w->nY + d->nHeight + ptBar->nSize + 4;
    }
    QTask_TriggerOptionalQTaskEvent(ptBar->ptButtonDown, Screen_GetDrawEvent(), pxContext);
    QTask_TriggerOptionalQTaskEvent(ptBar->ptButtonUp, Screen_GetDrawEvent(), pxContext);
    if (ptBar->ptCarret) {
        int32 x, y, tw, th, nCarretW, nCarretH;
        SlideBar_Track(ptBar, &x, &y, &tw, &th);
        SlideBar_SpriteSize(ptBar->ptCarret, &nCarretW, &nCarretH);
        if (ptBar->isHorizontal)
            x += (int32)(ptBar->vValue * (double)(ptBar->nSize - nCarretW));
        else
            y += (int32)(ptBar->vValue * (double)(ptBar->nSize - nCarretH));
        // The offset above is the inverse of the drag: 0.5 with a room of 40 puts the carret 20
        // pixels into the track.
        Draw2D_SpriteZW(0, ptBar->ptCarret, (float)MenuWindow_ToScreenX(x), (float)MenuWindow_ToScreenY(y), 128.0f,
                        128.0f, 128.0f, a, 0.0f, QVERTEX_ALPHA, 0);
    }
    // A disabled bar shows its highlight at half strength.
    MenuWindow_DrawHighlight(w, 0.5f, ptBar->isEnabled ? a : a * 0.5f, w->isHighlighted);
}

static void SlideBar_Draw(QTask* ptQTask, void* pxContext) { SlideBar_DrawBar(SlideBar_Of(ptQTask), pxContext); }

// The type must be registered first. The fields are set between creation and the update event
// because the update derives the sprite names and sizes from them. The caller owns the bar and
// frees it with SlideBar_Delete.
SlideBar* SlideBar_NewScrollBar(MenuManager* ptManager) {
    QTask* ptQTask = QTask_New(nullptr, slidebar.eType, ptManager, __FILE__, __LINE__);
    SlideBar* ptBar = SlideBar_Of(ptQTask);
    snprintf(ptBar->zSpriteName, sizeof(ptBar->zSpriteName), "slidevert");
    ptBar->isHorizontal = 0;
    ptBar->nSize = 50;
    ptBar->nNumOptions = 3;
    int32 nNoLayout = 1;
    QTask_TriggerOptionalQTaskEvent(ptQTask, TaskParams_GetUpdateInternalDataEvent(), &nNoLayout);
    return ptBar;
}

// Accepts null. The delete handler takes the buttons and the track along.
void SlideBar_Delete(SlideBar* ptBar) {
    if (ptBar) QTask_Delete(&ptBar->tWindow.tQTask);
}

void SlideBar_Place(SlideBar* ptBar, int32 nX, int32 nY, int32 nHeight, int32 nSteps) {
    MenuWindow* w = &ptBar->tWindow;
    const MenuWindow* d = SlideBar_Window(ptBar->ptButtonDown);
    const MenuWindow* u = SlideBar_Window(ptBar->ptButtonUp);
    w->nX = nX;
    w->nY = nY;
    w->nHeight = nHeight;
    // Reverses the sum in UpdateInternalData, so the buttons must have their sizes already. A
    // height of 120 with two buttons of 16 leaves a track of 82.
    ptBar->nSize = nHeight - d->nHeight - u->nHeight - 6;
    // The value is left alone; the next RunBar fits it to the new number of steps.
    ptBar->nNumOptions = nSteps;
}

void SlideBar_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Sprite Resource", String32, SlideBar, zSpriteName, PARAM_FLAG_FILE),
        PARAM_FIELD("Horizontal", Bool8, SlideBar, isHorizontal, PARAM_FLAG_FILE),
        PARAM_FIELD("Size", Int32, SlideBar, nSize, PARAM_FLAG_FILE),
        PARAM_FIELD("Get Data Script", VarString, SlideBar, tGetData, PARAM_FLAG_FILE),
        PARAM_FIELD("Set Data Script", VarString, SlideBar, tSetData, PARAM_FLAG_FILE),
        PARAM_FIELD("Modify Data Script", VarString, SlideBar, tModifyData, PARAM_FLAG_FILE),
        PARAM_FIELD("Carret Speed", VarString, SlideBar, tCarretSpeed, PARAM_FLAG_FILE),
        PARAM_FIELD("Set Num Options", VarString, SlideBar, tNumOptions, PARAM_FLAG_FILE),
        PARAM_FIELD("isEnabled Expression", VarString, SlideBar, tIsEnabled, PARAM_FLAG_FILE),
    };
    // The events are looked up while the table is built, so the screen, the menu window and the
    // task modules must be registered before the slide bar.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, SlideBar_Run},
        {Screen_GetDrawEvent(), SlideBar_Draw},
        {QTASK_EVENT_DELETE, SlideBar_DeleteHandler},
        {QTASK_EVENT_CREATE, SlideBar_Create},
        {TaskParams_GetUpdateInternalDataEvent(), SlideBar_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), SlideBar_InitData},
        {MenuWindow_GetChangeDataEvent(), SlideBar_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), SlideBar_RegisterSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), SlideBar_RemoveSymbols},
    };
    const TaskTypeDesc tDesc = {"SlideBar", (int32)sizeof(SlideBar), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &slidebar.ptParams};
    slidebar.eType = TaskTypeDesc_Register(&tDesc);
}

void SlideBar_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&slidebar.eType);
}

uint16 SlideBar_GetTaskType(void) { return slidebar.eType; }
