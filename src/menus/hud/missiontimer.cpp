// The mission timer and its draw task (see missiontimer.h). The timer is the saved level object;
// the draw task is made again after a load (its reference does not survive one), so a saved game
// shows the countdown where it stood.
#include "menus/hud/missiontimer.h"

#include <cstdio>

#include "app/flow.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "gameplay/objects/frame/levelobject.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/font.h"
#include "render/screentext.h"

// Counts a level's mission time down in ticks, 30 to the second, and draws what is left. The run
// handler takes the timer from waiting through running to expired and copies the ticks left into a
// separate draw task, which does no counting and only formats and draws that number. The timer
// reaches its draw task through a reference, so it notices when the task has gone and makes
// another while it runs. The static struct holds the type ids and parameter lists that both tasks
// share; registration fills them and must come before a timer is made.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eDrawType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} missiontimer;

static MissionTimer* MissionTimer_Of(QTask* ptQTask) { return reinterpret_cast<MissionTimer*>(ptQTask); }
static MissionTimerDrawTask* MissionTimerDrawTask_Of(QTask* ptQTask) {
    return reinterpret_cast<MissionTimerDrawTask*>(ptQTask);
}

uint16 MissionTimer_GetTaskType(void) { return missiontimer.eType; }
uint16 MissionTimerDrawTask_GetTaskType(void) { return missiontimer.eDrawType; }

// A minute is 1800 ticks and the rest is cut to whole seconds: 2725 ticks give 1 minute and 925
// ticks over, 925 / 30 is 30, so "01 : 30". The last 29 ticks already read "00 : 00" although the
// timer still runs.
void MissionTimer_FormatTicks(int32 nTicks, char* zOut, int32 nSize) {
    snprintf(zOut, (size_t)nSize, "%02d : %02d", (int)(nTicks / 1800), (int)((nTicks % 1800) / 30));
}

/*
==============================================================================
DRAW TASK
==============================================================================
*/
static void MissionTimerDrawTask_CreateHandler(QTask* ptQTask, void*) {
    MissionTimerDrawTask* d = MissionTimerDrawTask_Of(ptQTask);
    RenderView_Init(&d->tView, 1);
    const DisplayMode* ptMode = Display_GetMode();
    RenderViewRect tRect = {0.0f, 0.0f, ptMode ? (float)ptMode->nWidth : 640.0f, ptMode ? (float)ptMode->nHeight : 480.0f};
    RenderView_SetViewport(&d->tView, &tRect);
}

static void MissionTimerDrawTask_DrawHandler(QTask* ptQTask, void*) {
    MissionTimerDrawTask* d = MissionTimerDrawTask_Of(ptQTask);
    // The size is read again on each draw, so the text keeps its place after a change of display
    // mode.
    const DisplayMode* ptMode = Display_GetMode();
    float W = ptMode ? (float)ptMode->nWidth : 640.0f, H = ptMode ? (float)ptMode->nHeight : 480.0f;
    RenderViewRect tRect = {0.0f, 0.0f, W, H};
    RenderView_SetViewport(&d->tView, &tRect);
    RenderQueue_InitLists(d->tView.ptLists, d->tView.nLists);
    RenderView_Queue(&d->tView, 1);
    // Font and text are made on the first draw and kept for later ones. The string given at
    // creation is not seen, because ScreenText_SetString replaces it before ScreenText_Draw.
    if (!d->ptFont) d->ptFont = FontCache_Get(MISSIONTIMER_FONT);
    if (!d->ptText) d->ptText = ScreenText_Create(d->ptFont, 0.0f, 0.0f, "Test");
    MissionTimer_FormatTicks(d->nTicks, d->zText, (int32)sizeof(d->zText));
    ScreenText_SetString(d->ptText, d->zText);
    d->ptText->nFlags |= TEXTGRID_ALIGN_CENTRE;
    // The casts cut the position to whole pixels: at 1366 x 768 the text stands at 683, 691 rather
    // than 691.2.
    ScreenText_SetPosition(d->ptText, (float)(int32)(0.5f * W), (float)(int32)(0.9f * H));
    ScreenText_Draw(d->ptText);
}

static void MissionTimerDrawTask_DeleteHandler(QTask* ptQTask) {
    MissionTimerDrawTask* d = MissionTimerDrawTask_Of(ptQTask);
    // A task deleted before its first draw has neither font nor text, hence the null tests.
    if (d->ptFont) FontCache_Release(d->ptFont);
    d->ptFont = nullptr;
    if (d->ptText) ScreenText_Free(d->ptText);
    d->ptText = nullptr;
    RenderView_Free(&d->tView);
}

/*
==============================================================================
TIMER
==============================================================================
*/
static void MissionTimer_DeleteDrawTask(MissionTimer* t) {
    if (t->ptDrawRef) QTaskRef_DeleteTask(&t->ptDrawRef);
}

// Gives null both when no draw task was made and when the referenced one has gone. The run handler
// relies on this to know that it must make another.
static MissionTimerDrawTask* MissionTimer_GetDrawTask(MissionTimer* t) {
    if (!t->ptDrawRef) return nullptr;
    return static_cast<MissionTimerDrawTask*>(QReference_GetObjectOrNull(t->ptDrawRef));
}

// Drops the previous draw task first, so one timer does not leave two texts on the screen. Without
// a screen no reference is made, and a running timer tries again on its next tick.
static void MissionTimer_NewDrawTask(MissionTimer* t) {
    MissionTimer_DeleteDrawTask(t);
    QTask* ptScreen = Flow_GetScreen();
    if (!ptScreen) return;
    QTask* ptDraw = QTask_New(ptScreen, missiontimer.eDrawType, nullptr, __FILE__, __LINE__);
    t->ptDrawRef = QTaskRef_New(ptDraw, __FILE__, __LINE__);
}

static void MissionTimer_RunHandler(QTask* ptQTask) {
    MissionTimer* t = MissionTimer_Of(ptQTask);
    // The start expression is looked at only while the timer waits, so its turning 0 later does
    // not stop the countdown. A timer without a start expression never leaves this state by
    // itself.
    if (t->eStatus == MISSIONTIMER_WAITING && LevelExpression_IsSet(&t->tStart) &&
        LevelExpression_Evaluate(&t->tStart, ptQTask) != 0.0f) {
        t->eStatus = MISSIONTIMER_RUNNING;
        MissionTimer_NewDrawTask(t);
    } else if (t->eStatus == MISSIONTIMER_RUNNING) {
        // The tick that starts the countdown shows the whole time: counting begins the tick after.
        if (!MissionTimer_GetDrawTask(t)) MissionTimer_NewDrawTask(t);
        // With no pause expression the count never holds. While it is held the draw task stays and
        // goes on showing the same time.
        if (!LevelExpression_IsSet(&t->tPause) || LevelExpression_Evaluate(&t->tPause, ptQTask) == 0.0f) {
            // The test keeps the count from going below 0. A time of 0 seconds therefore expires
            // on the first counted tick, and one of 2 seconds on the 60th.
            if (t->nTicksLeft > 0) t->nTicksLeft--;
            if (t->nTicksLeft <= 0) t->eStatus = MISSIONTIMER_EXPIRED;
        }
    }
    MissionTimerDrawTask* d = MissionTimer_GetDrawTask(t);
    // The draw task has no link back to the timer, so this copy is its only source for the number.
    // It is missing while the timer waits or when there is no screen.
    if (d) d->nTicks = t->nTicksLeft;
    if (t->eStatus == MISSIONTIMER_EXPIRED) MissionTimer_DeleteDrawTask(t);
}

static void MissionTimer_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    MissionTimer* t = MissionTimer_Of(ptQTask);
    LevelExpression_Compile(&t->tStart, ptQTask);
    LevelExpression_Compile(&t->tPause, ptQTask);
    // The cast cuts to whole ticks: 2.5 seconds give 75. This overwrites nTicksLeft but leaves
    // eStatus alone, so a count restored from a saved game has to be written after this handler
    // has run.
    t->nTicksLeft = (int32)(t->vSeconds * 30.0f);
}

// The saved fields come back; the draw task is made again by the next tick.
static void MissionTimer_DeSerializeHandler(QTask* ptQTask, void*) { MissionTimer_DeleteDrawTask(MissionTimer_Of(ptQTask)); }

static void MissionTimer_DeleteHandler(QTask* ptQTask) {
    MissionTimer* t = MissionTimer_Of(ptQTask);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&t->tStart);
    LevelExpression_Free(&t->tPause);
    // The draw task hangs under the screen and not under the timer, so it does not go with its
    // timer and has to be deleted here.
    MissionTimer_DeleteDrawTask(t);
}

// The context is the address of the caller's list pointer, and the answer is handed back through
// it.
static void MissionTimer_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = missiontimer.ptSaveList; }

void MissionTimer_RegisterTaskTypes(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Start Timer Expression", VarString, MissionTimer, tStart, PARAM_FLAGS_ALL),
        PARAM_FIELD("Pause Timer Expression", VarString, MissionTimer, tPause, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time In Seconds", Real32, MissionTimer, vSeconds, PARAM_FLAGS_ALL),
    };
    // The table is built at each registration because several of its event ids are only known from
    // calls at run time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, MissionTimer_RunHandler},
        {QTASK_EVENT_DELETE, MissionTimer_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), MissionTimer_UpdateInternalDataHandler},
        {Serialize_GetSerializeParameterListEvent(), MissionTimer_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), MissionTimer_DeSerializeHandler},
    };
    const TaskTypeDesc tDesc = {"MissionTimer", (int32)sizeof(MissionTimer), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &missiontimer.ptList};
    missiontimer.eType = TaskTypeDesc_Register(&tDesc);
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("nTicksLeft", Int32, MissionTimer, nTicksLeft, PARAM_FLAGS_ALL),
        PARAM_FIELD("eStatus", Int32, MissionTimer, eStatus, PARAM_FLAGS_ALL),
    };
    // Only the count and the state are in the saved list; ptDrawRef is left out, as a reference
    // means nothing in a later session.
    missiontimer.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSaveFields));
    missiontimer.eDrawType =
        QTaskType_New("MissionTimerDrawTask", (int32)sizeof(MissionTimerDrawTask), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atDraw[] = {
        {QTASK_EVENT_CREATE, MissionTimerDrawTask_CreateHandler},
        {QTASK_EVENT_DELETE, MissionTimerDrawTask_DeleteHandler},
        {Screen_GetDrawEvent(), MissionTimerDrawTask_DrawHandler},
    };
    QTASK_LINK_HANDLERS(missiontimer.eDrawType, atDraw);
}

void MissionTimer_UnregisterTaskTypes(void) {
    QTaskType_Delete(missiontimer.eDrawType);
    missiontimer.eDrawType = QTASK_TYPE_UNDEFINED;
    ParamList_Free(missiontimer.ptSaveList);
    missiontimer.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&missiontimer.eType);
}
