// The root task Flow. App_Frame calls Flow_RunHandler once per pass of the main cycle; the
// handler runs the network first, then one tick or one frame of the fixed clock, then takes the
// pending flow request. Everything else in the program runs as tasks under this one.
#include "app/flow.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flowrequest.h"
#include "app/input.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/error.h"
#include "script/script.h"
#include "task/qtask.h"
#include "task/qtasklist.h"


static struct {
    Flow* ptFlow;
    uint16 eFlowType;
    uint16 eDrawInterpolate;
    uint16 eDraw;  // the screen module's "Draw", looked up once the Flow exists
    QTaskList* ptDrawInterpolate;
    int isFirstPass;
    int32 nStartProfile = -1;
    int isPlayCredits;
    int isScreenshot;
    int32 nPublishedTicks;
    int isDatagramWake;  // the last idle wait of a dedicated server ended on a datagram
} flow;

// The longest idle wait of a dedicated server in one frame pass.
#define FLOW_IDLE_SLICE_MS 50

#define FLOW_DRAW_INTERPOLATE_TASKS 255

// The intro pictures: the first two are the intro, the third the end of the campaign.
static const char* const flow_azIntroPictures[] = {"veltmoor.jpg", "tervolm.jpg", "congratulations.jpg",
                                                   "splashscreen_end.jpg"};

static QTask* Flow_NewChildOfType(QTask* ptParent, const char* zType) {
    uint16 eType = QTaskType_Find(zType);
    if (eType == QTASK_TYPE_UNDEFINED) {
        char zWhat[96];
        snprintf(zWhat, sizeof(zWhat), "the task type \"%s\"", zType);
        App_NotBuilt(zWhat);
        return nullptr;
    }
    return QTask_New(ptParent, eType, nullptr, __FILE__, __LINE__);
}

// The named event "Draw" belongs to the screen module; without it no frame is drawn.
static uint16 Flow_FindDrawEvent(void) {
    struct Finder {
        static void Visit(const QTaskEventInfo* ptInfo, void* pxUser) {
            if (ptInfo->zName && strcmp(ptInfo->zName, "Draw") == 0) *(int32*)pxUser = ptInfo->eQTaskEvent;
        }
    };
    int32 eDraw = -1;
    QTask_EnumerateQTaskEvents(Finder::Visit, &eDraw);
    return eDraw < 0 ? (uint16)QTASK_MAX_EVENTS : (uint16)eDraw;
}

static void Flow_RunNetwork(void) {
    const AppSlots* ptNet = App_GetSlots();
    if (ptNet->pfRunNetworkInterrupt) ptNet->pfRunNetworkInterrupt();
}

/*
==============================================================================
THE WORK OF ONE PASS
==============================================================================
*/
class FlowWork : public FlowPassWork {
public:
    explicit FlowWork(Flow* ptFlow) : ptFlow(ptFlow), eDraw(flow.eDraw) {}

    void BeginTick(bool isFirstTicks) override {
        const AppSlots* ptN = App_GetSlots();
        if (ptN->pfBeginTick) ptN->pfBeginTick(isFirstTicks);
    }
    void Tick() override {
        QTask_TriggerOptionalEventOnEachChildNoContext(&ptFlow->tQTask, QTASK_EVENT_RUN);
        Flow_RunNetwork();
        // A handler of the first walk may have deleted the whole tree (the program is leaving).
        if (flow.ptFlow != ptFlow) return;
        QTask_TriggerOptionalEventOnEachChildNoContext(ptFlow->ptBackground, QTASK_EVENT_RUN);
        Flow_RunNetwork();
    }
    void Interpolate() override {
        const AppSlots* ptN = App_GetSlots();
        if (ptN->pfInterpolateInput) ptN->pfInterpolateInput();
        QTaskList* ptList = flow.ptDrawInterpolate;
        for (int32 i = 0; i < ptList->nCount; i++) {
            QTask* ptQTask = ptList->aptQTask[i];
            if (QTask_GetQTaskEventHandlerNoContext(QTask_GetType(ptQTask), flow.eDrawInterpolate))
                QTask_TriggerQTaskEventNoContext(ptQTask, flow.eDrawInterpolate);
        }
        Flow_RunNetwork();
    }
    bool CanDraw() override {
        if (AppContext_IsDedicatedServer()) return false;
        return !AppContext_IsFullscreen() || AppContext_IsActive();
    }
    void Draw() override {
        if (eDraw < QTASK_MAX_EVENTS) {
            if (QTask_IsQTaskEventContext(eDraw))
                QTask_TriggerOptionalEventOnEachChild(&ptFlow->tQTask, eDraw, nullptr);
            else
                QTask_TriggerOptionalEventOnEachChildNoContext(&ptFlow->tQTask, eDraw);
        }
        Flow_RunNetwork();
    }
    // A dedicated server gives its time away in every frame pass, instead of spinning: it waits
    // for a datagram (the network manager reads it in the next pass) or the next tick. Right after
    // a datagram it sleeps a millisecond first, so that one nobody reads cannot make it spin.
    // A window that has drawn its frame since the last tick sleeps until the next one is due:
    // nothing changes on the screen before it, and its messages wait for the next pass.
    void IdleFrame(int64 nWaitMs, bool isDrawing) override {
        if (App_IsStopRequested()) return;
        if (!AppContext_IsDedicatedServer()) {
            if (!isDrawing && nWaitMs > 0) App_Sleep((uint32)(nWaitMs < FLOW_IDLE_SLICE_MS ? nWaitMs : FLOW_IDLE_SLICE_MS));
            return;
        }
        // A stop request (a signal) ends the wait early; the slice bounds it all the same.
        int32 nWait = (int32)(nWaitMs < FLOW_IDLE_SLICE_MS ? nWaitMs : FLOW_IDLE_SLICE_MS);
        if (flow.isDatagramWake) {
            App_Sleep(1);
            nWait = nWait > 1 ? nWait - 1 : 0;
        }
        const AppSlots* ptNet = App_GetSlots();
        int nReady = ptNet->pfWaitForDatagram ? ptNet->pfWaitForDatagram(nWait) : -1;
        if (nReady < 0) App_Sleep((uint32)nWait);
        flow.isDatagramWake = nReady > 0;
    }
    bool IsGamePaused() override {
        const AppSlots* ptN = App_GetSlots();
        return ptN->pfIsPaused && ptN->pfIsPaused();
    }
    // The clock lives in the Flow's record, which a handler may delete with the whole tree.
    bool IsClockAlive() override { return flow.ptFlow == ptFlow; }

private:
    Flow* ptFlow;
    uint16 eDraw;
};

/*
==============================================================================
FLOW REQUESTS
==============================================================================
*/
// Takes the pending request: the state becomes the request, no frame is drawn before the next
// tick, and the code is acted on. A request set while acting waits for the next pass.
static void Flow_TakeRequest(Flow* ptFlow) {
    if (ptFlow->eRequest == 0) return;
    int32 eRequest = ptFlow->eRequest;
    ptFlow->eState = eRequest;
    flow.isFirstPass = 1;
    ptFlow->eRequest = 0;
    switch (eRequest) {
        case FLOW_EVENT_QUIT:
            // A failure that ends the program (a lost network game started from the command line)
            // is said now, for the shell that started it.
            App_EndWithFailure();
            FlowRequest_DeleteGame();
            App_AbortFrame();
        case FLOW_EVENT_INTRO:
        case FLOW_EVENT_INTRO_AGAIN: FlowRequest_Intro(ptFlow, 2, flow_azIntroPictures, 0); break;
        case FLOW_EVENT_MAINMENU:
        case FLOW_EVENT_MULTIPLAYER_MENU:
        case FLOW_EVENT_GAME_MENU: FlowRequest_MainMenu(ptFlow, eRequest); break;
        case FLOW_EVENT_GAME: FlowRequest_Game(ptFlow); break;
        case FLOW_EVENT_RESTART_GAME: FlowRequest_Restart(ptFlow); break;
        case FLOW_EVENT_CREDITS:
            FlowRequest_Intro(ptFlow, 1, &flow_azIntroPictures[2], 1);
            flow.isPlayCredits = 1;
            break;
        case FLOW_EVENT_JOIN: FlowRequest_Join(ptFlow); break;
        case FLOW_EVENT_EXIT: App_AbortFrame();
        default: break;  // other codes only change the state
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Flow_OnActivate(int isActive, void* pxUser) {
    (void)isActive;
    (void)pxUser;
}

// The first input port from the active profile's bindings, with the root task's axis speeds; a
// program without a keyboard device (a dedicated server) leaves the ports alone.
static void Flow_SetupInputPort(void) {
    if (!Keyboard_IsAvailable()) return;
    const AppSlots* ptN = App_GetSlots();
    int32 nCount = 0;
    int isMouse = 0;
    const InputMapping* ptBindings = ptN->pfGetInputBindings ? ptN->pfGetInputBindings(&nCount, &isMouse) : nullptr;
    InputPort_Setup(ptBindings ? nCount : 0, 0, ptBindings, isMouse ? INPUT_AXIS_MOUSE : INPUT_AXIS_NONE, 0.03f,
                    0.001f, 0.001f, 0.03f, 0.001f, 0.001f, 0.03f, 0.001f, 0.001f, 0.03f, 0.001f, 0.001f);
    InputPort_Get(0)->isInUse = 1;
}

static void Flow_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Flow* ptFlow = reinterpret_cast<Flow*>(ptQTask);
    const AppSlots* ptN = App_GetSlots();
    ptFlow->tClock = FlowClock{};
    flow.ptFlow = ptFlow;
    flow.isFirstPass = 1;
    ptFlow->ptLoadingScreen = nullptr;
    ptFlow->ptBackground = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    Flow_SetTickRate(GAME_FREQUENCY);
    ptFlow->tClock.nTicksSinceFrame = 0;
    ptFlow->tClock.nPause = 0;
    ptFlow->tClock.nLastDrawTime = 0;
    ptFlow->tClock.nFramesSinceTick = 0;
    // The options script brings the profiles; the one of a save file on the command line is
    // chosen before the containers are set up for it.
    if (ptN->pfExecuteConfigScript) ptN->pfExecuteConfigScript("LOCAL:config.qsc");
    if (flow.nStartProfile >= 0 && ptN->pfSelectProfile) ptN->pfSelectProfile(flow.nStartProfile);
    flow.nStartProfile = -1;
    if (ptN->pfFlowCreate) ptN->pfFlowCreate(ptQTask);
    ptFlow->eState = 0;
    ptFlow->eRequest = 0;
    flow.eDraw = Flow_FindDrawEvent();
    ptFlow->ptScreen = Flow_NewChildOfType(ptQTask, "Screen");
    if (flow.isScreenshot && ptFlow->ptScreen) Flow_NewChildOfType(ptFlow->ptScreen, "ScreenGrab");
    ptFlow->ptInputPort = Flow_NewChildOfType(ptQTask, "InputPort");
    ptFlow->ptNetManager = Flow_NewChildOfType(ptQTask, "NetManager");
    const AppSlots* ptNet = App_GetSlots();
    if (ptFlow->ptNetManager && ptNet->pfPushNetState) ptNet->pfPushNetState(0);
    Flow_NewChildOfType(ptQTask, "SoundSysController");
    Flow_SetupInputPort();
    AppContext_SetActivateCallback(Flow_OnActivate, nullptr);
}

static void Flow_Delete(QTask* ptQTask) {
    Flow* ptFlow = reinterpret_cast<Flow*>(ptQTask);
    const AppSlots* ptN = App_GetSlots();
    AppContext_SetActivateCallback(nullptr, nullptr);
    if (ptN->pfFlowDelete) ptN->pfFlowDelete(ptQTask);
    QTask_Delete(ptFlow->ptBackground);
    ptFlow->ptBackground = nullptr;
    if (flow.ptFlow == ptFlow) flow.ptFlow = nullptr;
}

void Flow_RunHandler(QTask* ptQTask) {
    Flow* ptFlow = reinterpret_cast<Flow*>(ptQTask);
    const AppSlots* ptN = App_GetSlots();
    if (ptN->pfUnlockMissionsKey) ptN->pfUnlockMissionsKey();
    // The network manager runs first in every pass, before anything else.
    if (ptFlow->ptNetManager) {
        QTaskEventHandlerNoContext pfRun =
            QTask_GetQTaskEventHandlerNoContext(QTask_GetType(ptFlow->ptNetManager), QTASK_EVENT_RUN);
        if (pfRun) pfRun(ptFlow->ptNetManager);
        if (flow.ptFlow != ptFlow) return;
    }
    FlowWork tWork(ptFlow);
    int isVideoPlaying = 0;
    if (ptN->pfIsUntimed && ptN->pfIsUntimed(&isVideoPlaying))
        FlowClock_UntimedPass(&ptFlow->tClock, &tWork, isVideoPlaying != 0, flow.isFirstPass);
    else
        FlowClock_TimedPass(&ptFlow->tClock, &tWork, &flow.isFirstPass);
    if (flow.ptFlow != ptFlow) return;
    Flow_TakeRequest(ptFlow);
    flow.nPublishedTicks = ptFlow->tClock.nTicks;
}

static void Flow_RunEvent(QTask* ptQTask) { Flow_RunHandler(ptQTask); }

/*
==============================================================================
NATIVES, OPTION AND REGISTRATION
==============================================================================
*/
static ScriptValue* Flow_NativeRequestEvent(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    Flow_SetRequest(Q_TruncToInt(Script_GetFloatArg(ptArgs, 0)));
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* Flow_NativeIsPlayCredits(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, Flow_IsPlayCredits());
}

void Flow_OptionScreenshot(const char* zValue) {
    (void)zValue;
    flow.isScreenshot = 1;
}

static const struct {
    const char* zName;
    int32 nValue;
} flow_atConstants[] = {
    {"FLOW_EVENT_QUIT", FLOW_EVENT_QUIT},         {"FLOW_EVENT_INTRO", FLOW_EVENT_INTRO},
    {"FLOW_EVENT_MAINMENU", FLOW_EVENT_MAINMENU}, {"FLOW_EVENT_GAME", FLOW_EVENT_GAME},
    {"FLOW_EVENT_RESTART_GAME", FLOW_EVENT_RESTART_GAME},
};

void Flow_RegisterTaskType(void) {
    flow.eFlowType = QTaskType_New("Flow", (int32)sizeof(Flow), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, Flow_Create},
        {QTASK_EVENT_RUN, Flow_RunEvent},
        {QTASK_EVENT_DELETE, Flow_Delete},
    };
    QTASK_LINK_HANDLERS(flow.eFlowType, atHandlers);
    flow.eDrawInterpolate = QTask_NewQTaskEventNoContext(flow.eFlowType, "Flow-DrawInterpolate");
    flow.ptDrawInterpolate = QTaskList_New(FLOW_DRAW_INTERPOLATE_TASKS);
    for (const auto& tConstant : flow_atConstants) Script_RegisterIntConstant(tConstant.zName, tConstant.nValue);
    Script_RegisterIntFunction("Flow_RequestEvent", Flow_NativeRequestEvent, nullptr, 1);
    Script_RegisterIntFunction("Flow_IsPlayCredits", Flow_NativeIsPlayCredits, nullptr, 0);
    AppMain_ParseOption("screenshot", Flow_OptionScreenshot);
}

void Flow_UnregisterTaskType(void) {
    Script_UnregisterSymbol("Flow_IsPlayCredits");
    Script_UnregisterSymbol("Flow_RequestEvent");
    for (const auto& tConstant : flow_atConstants) Script_UnregisterSymbol(tConstant.zName);
    QTaskList_Free(flow.ptDrawInterpolate);
    flow.ptDrawInterpolate = nullptr;
    QTask_DeleteEventNoContext(flow.eDrawInterpolate);
    QTaskType_Delete(flow.eFlowType);
}

/*
==============================================================================
CLOCK AND ACCESSORS
==============================================================================
*/
void Flow_SetTickRate(int32 nRate) {
    if (!flow.ptFlow) return;
    FlowClock_SetTickRate(&flow.ptFlow->tClock, nRate);
    const AppSlots* ptN = App_GetSlots();
    if (ptN->pfSetTickRate) ptN->pfSetTickRate(nRate);
}

void Flow_PauseTime(void) {
    if (flow.ptFlow) FlowClock_PauseTime(&flow.ptFlow->tClock);
}
void Flow_ResumeTime(void) {
    if (flow.ptFlow) FlowClock_ResumeTime(&flow.ptFlow->tClock);
}
void Flow_SetExtraFrames(int isExtraFrames) {
    if (flow.ptFlow) flow.ptFlow->tClock.isExtraFrames = (uint8)(isExtraFrames != 0);
}

QTask* Flow_GetFlow(void) { return flow.ptFlow ? &flow.ptFlow->tQTask : nullptr; }
Flow* Flow_GetFlowRecord(void) { return flow.ptFlow; }
int Flow_Exists(void) { return flow.ptFlow != nullptr; }
QTask* Flow_GetScreen(void) { return flow.ptFlow ? flow.ptFlow->ptScreen : nullptr; }
QTask* Flow_GetInputPort(void) { return flow.ptFlow ? flow.ptFlow->ptInputPort : nullptr; }
QTask* Flow_GetNetManager(void) { return flow.ptFlow ? flow.ptFlow->ptNetManager : nullptr; }
QTask* Flow_GetBackground(void) { return flow.ptFlow ? flow.ptFlow->ptBackground : nullptr; }
FlowClock* Flow_GetClock(void) { return flow.ptFlow ? &flow.ptFlow->tClock : nullptr; }
int32 Flow_GetTickRate(void) { return flow.ptFlow ? flow.ptFlow->tClock.nRate : 0; }
static FlowTickSource flow_pfTickSource = nullptr;
void Flow_SetTickSource(FlowTickSource pfTicks) { flow_pfTickSource = pfTicks; }
int32 Flow_GetTicks(void) {
    if (flow_pfTickSource) return flow_pfTickSource();
    return flow.ptFlow ? flow.ptFlow->tClock.nTicks : 0;
}
int32 Flow_GetFrames(void) { return flow.ptFlow ? flow.ptFlow->tClock.nFrames : 0; }
int Flow_IsInterpolating(void) { return flow.ptFlow && flow.ptFlow->tClock.isInterpolating; }
int32 Flow_GetPublishedTicks(void) { return flow.nPublishedTicks; }

void Flow_SetRequest(int32 eRequest) {
    if (flow.ptFlow) flow.ptFlow->eRequest = eRequest;
}
int32 Flow_GetRequest(void) { return flow.ptFlow ? flow.ptFlow->eRequest : 0; }
int32 Flow_GetState(void) { return flow.ptFlow ? flow.ptFlow->eState : 0; }

int Flow_IsPlayCredits(void) {
    int isPlayCredits = flow.isPlayCredits;
    flow.isPlayCredits = 0;
    return isPlayCredits;
}

void Flow_SetStartProfile(int32 nProfile) { flow.nStartProfile = nProfile; }

int32 Flow_GetDrawInterpolateEvent(void) { return flow.eDrawInterpolate; }
void Flow_AddDrawInterpolate(QTask* ptQTask) {
    if (flow.ptDrawInterpolate) QTaskList_AddUnique(flow.ptDrawInterpolate, ptQTask);
}
// Without the Flow type (a tool's or a test's start-up) there is no list to leave.
int Flow_RemoveDrawInterpolate(QTask* ptQTask) {
    return flow.ptDrawInterpolate ? QTaskList_RemoveIfPresent(flow.ptDrawInterpolate, ptQTask) : 0;
}
