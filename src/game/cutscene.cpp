// Cut scenes: the task type, its parameters and saved state, the tick (expressions, the tick
// counter, start and stop), the camera from the key frames and the camera filters.
#include "game/cutscene.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qreference.h"
#include "game/cutscenepath.h"
#include "game/game.h"
#include "render/camerafilter.h"
#include "render/display.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/anim/animtask.h"
#include "world/editcamera.h"
#include "world/viewport.h"

#define CUTSCENE_FILTER_DEPTH 614.4f
// Both band values go unchanged into CameraFilter_CreateBand whenever a key frame asks for a band
// filter.
#define CUTSCENE_BAND_PERIOD 60
#define CUTSCENE_BAND_GLITCH 90
// The shake draws lie between -0.5 and 0.5, so a shake of 1 moves the camera by at most 2048 units
// along each axis, and a shake of 0.1 by at most 204.8.
#define CUTSCENE_SHAKE_DISTANCE 4096.0
// Scaled by the same draws: a shake of 1 turns by at most about 0.267 around each axis, in the
// unit Math_MatrixRotation takes.
#define CUTSCENE_SHAKE_ANGLE 0.53407079f

// Each scene's Run handler ORs its isRun in, so a stopped scene cannot hide another one that runs.
// A scene that stops does not clear it.
int32 CutScene_isRunning = 0;

// State shared by all cut scenes: the registered type, the list of saved fields, the shake's
// random numbers and the context in which scenes find their camera and viewport.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    RandomState tRandom{};
    // Copied into a scene when it is created, so a later change of context does not reach scenes
    // that exist already.
    CameraChoice* ptCamera = nullptr;
    ViewportQTask* ptViewport = nullptr;
    // Divides the tick count in CutScene_EvaluateKeys, so it must stay above 0;
    // CutScene_SetContext sees to that.
    int32 nTickRate = 30;
    int isGameContext = 0;  // look the viewport up under the game screen
} cutscene;

uint16 CutScene_GetType(void) { return cutscene.eType; }
RandomState* CutScene_GetRandomState(void) { return &cutscene.tRandom; }

// The cast works because the QTask is the first member of CutScene, which the memset in the create
// handler relies on too.
static CutScene* CutScene_Of(QTask* ptQTask) { return reinterpret_cast<CutScene*>(ptQTask); }

// Sets a fixed camera and viewport and leaves the game context. A tick rate of 0 or less becomes
// 30, because the rate is used as a divisor.
void CutScene_SetContext(CameraChoice* ptCamera, int32 nTickRate, ViewportQTask* ptViewport) {
    cutscene.ptCamera = ptCamera;
    cutscene.ptViewport = ptViewport;
    cutscene.nTickRate = nTickRate > 0 ? nTickRate : 30;
    cutscene.isGameContext = 0;
}

// CutScene_SetContext clears isGameContext, so the flag has to be set after that call. Only
// whether ptGame is null matters; the pointer itself is not kept.
void CutScene_SetGameContext(QTask* ptGame, int32 nTickRate) {
    CutScene_SetContext(nullptr, nTickRate, nullptr);
    // The game screen is made after the objects load: its viewport is looked up when needed.
    cutscene.isGameContext = ptGame != nullptr;
}

// Searches depth first and returns the first viewport met, so one nested below an earlier child
// wins over a later sibling. The type test comes first because without a registered viewport type
// there is nothing to match.
static ViewportQTask* CutScene_FindViewport(QTask* ptQTask) {
    uint16 eViewport = ViewportQTask_GetType();
    if (eViewport == QTASK_TYPE_UNDEFINED) return nullptr;
    for (QTask* q = QTask_GetFirstChild(ptQTask); q; q = QTask_GetNextSibling(q)) {
        if (QTask_GetType(q) == eViewport) return reinterpret_cast<ViewportQTask*>(q);
        if (ViewportQTask* p = CutScene_FindViewport(q)) return p;
    }
    return nullptr;
}

// In the game context the tree below the game screen is searched on each call and nothing is
// cached, so no pointer to a replaced screen is held. Null is a normal result that callers must
// handle.
static ViewportQTask* CutScene_GetViewport(void) {
    if (!cutscene.isGameContext) return cutscene.ptViewport;
    QTask* ptScreen = Game_GetGameScreen();
    return ptScreen ? CutScene_FindViewport(ptScreen) : nullptr;
}

// A camera given at creation wins. Scenes created in the game context have none and use the camera
// of the game's viewport, or null while there is no viewport.
static CameraChoice* CutScene_GetCamera(const CutScene* c) {
    if (c->ptCamera) return c->ptCamera;
    if (!cutscene.isGameContext) return nullptr;
    ViewportQTask* ptViewport = CutScene_GetViewport();
    return ptViewport ? Viewport_GetCamera(ptViewport) : nullptr;
}

/*
==============================================================================
FILTERS
==============================================================================
*/

QTask* CutScene_GetFilter(CutScene* c, int32 eFilter) {
    // The slot holds a reference, not the filter itself, and the lookup can give null even when
    // the slot is filled. Callers therefore ask again each time instead of keeping the pointer.
    if (eFilter < 0 || eFilter >= CUTSCENE_FILTERS || !c->aptFilter[eFilter]) return nullptr;
    return static_cast<QTask*>(QReference_GetObjectOrNull(c->aptFilter[eFilter]));
}

static void CutScene_DeleteFilter(CutScene* c, int32 eFilter) {
    if (c->aptFilter[eFilter]) QTaskRef_DeleteTask(&c->aptFilter[eFilter]);
}

static void CutScene_DeleteFilters(CutScene* c) {
    for (int32 i = 0; i < CUTSCENE_FILTERS; i++) CutScene_DeleteFilter(c, i);
}

// The old filter of the slot is deleted first, so a slot never stands for two filters. A null
// ptFilter leaves it without a new one.
static void CutScene_KeepFilter(CutScene* c, int32 eFilter, QTask* ptFilter) {
    CutScene_DeleteFilter(c, eFilter);
    if (ptFilter) c->aptFilter[eFilter] = QTaskRef_New(ptFilter, __FILE__, __LINE__);
}

// On a key-frame change: the filters the current key frame names.
static void CutScene_SwitchFilters(CutScene* c, QTask* ptViewport, const EditCamera* k1, float vNoise) {
    // Each of the three slots is emptied even if the new key frame names the same type, since
    // colour and noise are given to a filter when it is made. At most one of the three is made
    // again. The wide-screen filter does not depend on the key frame's type and is left to
    // CutScene_UpdateFilters.
    const float* rgb = k1->avFilterColour;
    int32 eType = k1->nFilterType;
    CutScene_DeleteFilter(c, CUTSCENE_FILTER_LINE);
    if (eType == CAMERAFILTER_TYPE_LINE)
        CutScene_KeepFilter(c, CUTSCENE_FILTER_LINE,
                            &CameraFilter_CreateLine(ptViewport, rgb[0], rgb[1], rgb[2], CUTSCENE_FILTER_DEPTH)->tQTask);
    // Done before the new band filter is made, so that the filter is created after the step to the
    // next band camera. The plain band type makes the same filter without this step.
    if (eType == CAMERAFILTER_TYPE_BAND_UPDATE) CameraFilter_NextBandCamera();
    CutScene_DeleteFilter(c, CUTSCENE_FILTER_BAND);
    if (eType == CAMERAFILTER_TYPE_BAND || eType == CAMERAFILTER_TYPE_BAND_UPDATE)
        CutScene_KeepFilter(c, CUTSCENE_FILTER_BAND,
                            &CameraFilter_CreateBand(ptViewport, CUTSCENE_FILTER_DEPTH, rgb[0], rgb[1], rgb[2],
                                                     CUTSCENE_BAND_PERIOD, CUTSCENE_BAND_GLITCH, vNoise)
                                 ->tQTask);
    CutScene_DeleteFilter(c, CUTSCENE_FILTER_HANDICAM);
    if (eType == CAMERAFILTER_TYPE_HANDICAM)
        CutScene_KeepFilter(c, CUTSCENE_FILTER_HANDICAM,
                            &CameraFilter_CreateHandiCam(ptViewport, rgb[0], rgb[1], rgb[2], CUTSCENE_FILTER_DEPTH)->tQTask);
}

// Every tick: the band colour, the line noise and the letterbox.
static void CutScene_UpdateFilters(CutScene* c, QTask* ptViewport, const CutScenePoint& p) {
    // The colour comes from the evaluated point, so it can change between key frames. Line and
    // handicam filters keep the colour they were made with until the next change of key frame.
    if (QTask* ptBand = CutScene_GetFilter(c, CUTSCENE_FILTER_BAND))
        CameraFilter_SetBandColour(reinterpret_cast<BandFilter*>(ptBand), p.avColour[0], p.avColour[1], p.avColour[2]);
    if (QTask* ptLine = CutScene_GetFilter(c, CUTSCENE_FILTER_LINE))
        reinterpret_cast<LineFilter*>(ptLine)->vNoise = (float)p.avChannel[CUTSCENE_NOISE];
    // A height of exactly 1 means a full view without bars. Any other value needs the wide-screen
    // filter, which is made once and then kept.
    if (ptViewport && p.vViewportHeight != 1.0f) {
        if (CutScene_GetFilter(c, CUTSCENE_FILTER_WIDESCREEN)) return;
        const DisplayMode* ptMode = Display_GetMode();
        float vWidth = ptMode ? (float)ptMode->nWidth : 0.0f, vHeight = ptMode ? (float)ptMode->nHeight : 0.0f;
        // Half of the hidden height goes to each bar, plus one. With a height of 0.75 in a
        // 480-line mode this is 0.25 * 481 * 0.5 + 1 = 61.125.
        float vBar = (1.0f - p.vViewportHeight) * (vHeight + 1.0f) * 0.5f + 1.0f;
        // The wide-screen filter covers the whole view; it takes no depth.
        CutScene_KeepFilter(
            c, CUTSCENE_FILTER_WIDESCREEN,
            &CameraFilter_CreateWideScreen(ptViewport, 0.0f, 0.0f, 0.0f, vWidth + 1.0f, vHeight + 1.0f, 0.0f, 0.0f, vBar)->tQTask);
    } else {
        // Also reached when there is no viewport, so the bars do not outlast the view they were
        // made for.
        CutScene_DeleteFilter(c, CUTSCENE_FILTER_WIDESCREEN);
    }
}

/*
==============================================================================
KEY FRAMES
==============================================================================
*/

// The EditCamera children, depth first (a key frame's own cameras follow it).
static void CutScene_CollectKeys(QTask* ptQTask, std::vector<EditCamera*>* pList) {
    uint16 eCamera = EditCamera_GetType();
    for (QTask* q = QTask_GetFirstChild(ptQTask); q; q = QTask_GetNextSibling(q)) {
        // A child of another type is skipped with everything below it, so a camera under such a
        // child is no key frame.
        if (QTask_GetType(q) != eCamera) continue;
        // A parent is added before its own cameras: A with children A1 and A2, followed by B,
        // gives A, A1, A2, B. The key frame index used later is the position in this list.
        pList->push_back(reinterpret_cast<EditCamera*>(q));
        CutScene_CollectKeys(q, pList);
    }
}

// Works out the camera for the current tick: the path gives a pose, a link and then a target may
// replace parts of it, shake is added last, and the result is stored and offered to the camera.
// Filters follow unless this is a preview. Without key frames it returns before changing anything,
// so the last camera values stay.
static void CutScene_EvaluateKeys(CutScene* c) {
    std::vector<EditCamera*> aptKeys;
    CutScene_CollectKeys(&c->tQTask, &aptKeys);
    if (aptKeys.empty()) return;
    // Entry i belongs to aptKeys[i]; the write-back of the angles below relies on both lists
    // having the same order and size.
    std::vector<CutSceneKey> atKeys(aptKeys.size());
    for (size_t i = 0; i < aptKeys.size(); i++) {
        const EditCamera* k = aptKeys[i];
        CutSceneKey& t = atKeys[i];
        t.avChannel[CUTSCENE_X] = k->tPosition.vX;
        t.avChannel[CUTSCENE_Y] = k->tPosition.vY;
        t.avChannel[CUTSCENE_Z] = k->tPosition.vZ;
        t.avChannel[CUTSCENE_ALPHA] = k->vAlpha;
        t.avChannel[CUTSCENE_BETA] = k->vBeta;
        t.avChannel[CUTSCENE_GAMMA] = k->vGamma;
        t.avChannel[CUTSCENE_FOV] = k->vFov;
        t.avChannel[CUTSCENE_TIME_OF_DAY] = k->vTimeOfDay;
        t.avChannel[CUTSCENE_SHAKE] = k->vCameraShake;
        t.avChannel[CUTSCENE_NOISE] = k->vNoise;
        for (int j = 0; j < 3; j++) t.avColour[j] = k->avFilterColour[j];
        t.vDuration = k->vDuration;
        t.isSmoothToNext = k->isSmoothToNext;
    }
    CutScenePathSettings tSettings{};
    tSettings.vTimeScale = c->vTimeScale;
    tSettings.vTimeOfDay = c->vTimeOfDay;
    tSettings.vViewportHeightFactor = c->vViewportHeightFactor;
    tSettings.vFadeInTime = c->vFadeInTime;
    tSettings.vFadeOutTime = c->vFadeOutTime;
    tSettings.nTickRate = cutscene.nTickRate;
    // The filters are switched at the end of this function, so this tells whether a band filter
    // was left by an earlier tick, not whether the current key frame asks for one.
    tSettings.isBandFilter = CutScene_GetFilter(c, CUTSCENE_FILTER_BAND) != nullptr;
    // Converted to double before dividing so that fractions of a second survive: tick 45 at 30
    // ticks a second is 1.5. The time scale is passed separately in the settings.
    double t = (double)c->nTick / cutscene.nTickRate;
    CutScenePoint p{};
    CutScene_Evaluate(atKeys.data(), (int32)atKeys.size(), &tSettings, t, &p);
    // The angles are unwrapped in the key frames themselves.
    for (size_t i = 0; i < aptKeys.size(); i++) {
        // The evaluation changed the copies in atKeys, which are gone after this call. Writing the
        // angles back lets the next tick start from the unwrapped values.
        aptKeys[i]->vAlpha = (float)atKeys[i].avChannel[CUTSCENE_ALPHA];
        aptKeys[i]->vBeta = (float)atKeys[i].avChannel[CUTSCENE_BETA];
        aptKeys[i]->vGamma = (float)atKeys[i].avChannel[CUTSCENE_GAMMA];
    }
    // The tick is pulled back to the finishing one, so it does not run on while the scene stays
    // active. The rest of the function still runs and keeps the camera at the evaluated point.
    if (p.isFinished) {
        c->isFinished = 1;
        c->nTick = p.nFinishTick;
    }
    // The create handler sets the index to -1, so reaching key frame 0 for the first time counts
    // as a change and samples its link and target.
    int isChange = p.nIndex != c->nIndex;
    c->nIndex = p.nIndex;
    // A negative index has no key frame of its own, so the settings of the first one are used.
    const EditCamera* k1 = aptKeys[p.nIndex < 0 ? 0 : (size_t)p.nIndex];

    Vector3d tPosition{p.avChannel[CUTSCENE_X], p.avChannel[CUTSCENE_Y], p.avChannel[CUTSCENE_Z]};
    Matrix3 tOrientation;
    Math_MatrixRotation(&tOrientation, (float)p.avChannel[CUTSCENE_ALPHA], (float)p.avChannel[CUTSCENE_BETA],
                        (float)p.avChannel[CUTSCENE_GAMMA]);
    // The link comes before the target because it may move the camera, and the view towards the
    // target must start from the moved position. A negative id means there is no link.
    if (k1->nLinkId >= 0) {
        if (isChange || k1->isUpdateLink) {
            EditCamera_FollowTarget(k1->nLinkId, &tPosition, &tOrientation, &k1->tLinkPosition, &k1->tLinkOrientation);
            c->tLinkPosition = tPosition;
            c->tLinkOrientation = tOrientation;
        } else {
            // Without isUpdateLink the pose sampled at the key-frame change replaces the path's
            // pose, so the path does not move the camera until the next key frame.
            tPosition = c->tLinkPosition;
            tOrientation = c->tLinkOrientation;
        }
    }
    // Only the orientation is kept for later ticks. The position still comes from the path or the
    // link, so without isUpdateTarget the camera can travel while its view direction stays fixed.
    if (k1->nTargetId >= 0) {
        if (isChange || k1->isUpdateTarget) {
            EditCamera_LookAtTarget(k1->nTargetId, &tPosition, &tOrientation);
            c->tTargetOrientation = tOrientation;
        } else {
            tOrientation = c->tTargetOrientation;
        }
    }

    // Shake: six draws a tick, three moves and three turns.
    double vShake = p.avChannel[CUTSCENE_SHAKE];
    double av[6];
    // The low 16 bits give 0.5 for 0, 0 for 0x8000 and just above -0.5 for 0xFFFF. The draws are
    // made even without shake, so the random sequence advances equally whatever the key frames
    // say.
    for (double& v : av) v = 0.5 - (double)(Random_Next(&cutscene.tRandom) & 0xFFFFu) / 65536.0;
    // Applied after the link and target poses were stored, so one tick's shake does not add up
    // with the next.
    tPosition.vX += av[0] * vShake * CUTSCENE_SHAKE_DISTANCE;
    tPosition.vY += av[1] * vShake * CUTSCENE_SHAKE_DISTANCE;
    tPosition.vZ += av[2] * vShake * CUTSCENE_SHAKE_DISTANCE;
    if (vShake != 0.0) {
        float vTurn = (float)vShake * CUTSCENE_SHAKE_ANGLE;
        Matrix3 tShake, tTurned;
        // The turns use the last three draws, so they are independent of the moves. The shake is
        // the right-hand factor; swapping the operands of the product would give a different
        // rotation.
        Math_MatrixRotation(&tShake, (float)av[5] * vTurn, (float)av[4] * vTurn, (float)av[3] * vTurn);
        Matrix3_Mul(&tTurned, &tOrientation, &tShake);
        tOrientation = tTurned;
    }

    float vTimeOfDay = (float)p.avChannel[CUTSCENE_TIME_OF_DAY];
    // Stored with the shake included and whether or not there is a camera to offer it to.
    c->tCameraPosition = tPosition;
    c->tCameraOrientation = tOrientation;
    c->vCameraFov = (float)p.avChannel[CUTSCENE_FOV];
    c->vCameraTimeOfDay = vTimeOfDay;
    c->vViewportHeight = p.vViewportHeight;
    if (CameraChoice* ptCamera = CutScene_GetCamera(c))
        Camera_OfferCandidate(ptCamera, (int32)Display_GetFrameCount(), &tPosition, &tOrientation, c->vCameraFov, 1.0f,
                              CUTSCENE_CAMERA_PRIORITY, nullptr, vTimeOfDay, 0);

    // A preview moves the camera but neither makes, changes nor removes filters.
    if (c->isPreview) return;
    QTask* ptViewport = reinterpret_cast<QTask*>(CutScene_GetViewport());
    if (isChange && ptViewport) CutScene_SwitchFilters(c, ptViewport, k1, (float)p.avChannel[CUTSCENE_NOISE]);
    CutScene_UpdateFilters(c, ptViewport, p);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void CutScene_CreateHandler(QTask* ptQTask, void*) {
    CutScene* c = CutScene_Of(ptQTask);
    // Clears only what follows the QTask header, which belongs to the task system. Zero leaves the
    // filter slots empty and the symbols unregistered; every field with another default must be
    // set after this line.
    memset(reinterpret_cast<char*>(c) + sizeof(QTask), 0, sizeof(CutScene) - sizeof(QTask));
    Matrix3_Identity(&c->tOrientation);
    c->vTimeScale = 1.0f;
    c->vViewportHeightFactor = 1.0f;
    c->nIndex = -1;
    c->ptCamera = cutscene.ptCamera;
    Matrix3_Identity(&c->tLinkOrientation);
    Matrix3_Identity(&c->tTargetOrientation);
    Matrix3_Identity(&c->tCameraOrientation);
    c->vViewportHeight = 1.0f;
}

// Children run first, then the run and reset conditions are read, the current tick is shown and
// only then advanced. The start and stop expressions come last and compare isRun with wasRun, so
// the order of these steps matters.
static void CutScene_RunHandler(QTask* ptQTask) {
    CutScene* c = CutScene_Of(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // A scene without a run expression always runs.
    c->isRun = LevelExpression_IsSet(&c->tRunExpression)
                   ? (int8)(LevelExpression_Evaluate(&c->tRunExpression, ptQTask) != 0.0f)
                   : (int8)1;
    CutScene_isRunning |= c->isRun;
    // Read even while the scene is stopped, and before the evaluation, so a running scene shows
    // tick 0 in the same tick as its reset.
    if (LevelExpression_IsSet(&c->tResetExpression) && LevelExpression_Evaluate(&c->tResetExpression, ptQTask) != 0.0f) {
        c->nTick = 0;
        c->isFinished = 0;
    }
    if (c->isRun) {
        c->isPreview = 0;
        CutScene_EvaluateKeys(c);
        int isDelta = LevelExpression_IsSet(&c->tTimeDeltaExpression);
        double vDelta = isDelta ? LevelExpression_Evaluate(&c->tTimeDeltaExpression, ptQTask) : 0.0;
        // Advancing after the evaluation means that the start tick itself is shown. A time delta
        // expression is evaluated only while the scene runs.
        c->nTick = CutScene_AdvanceTick(c->nTick, isDelta, vDelta, cutscene.nTickRate);
    }
    // In the tick of the stop the frame count still equals nStopFrame, so the filters survive the
    // test below; they go in the first tick that sees another count.
    if (c->wasRun && !c->isRun) c->nStopFrame = Display_GetFrameCount();
    // The filters stay on screen until one more frame has been drawn after the stop.
    if (!c->isRun && Display_GetFrameCount() != c->nStopFrame) CutScene_DeleteFilters(c);
    // Evaluated once per start, after the first camera has been worked out and the tick advanced.
    if (c->isRun && !c->wasRun && LevelExpression_IsSet(&c->tStartExpression))
        LevelExpression_Evaluate(&c->tStartExpression, ptQTask);
    if (!c->isRun && c->wasRun && LevelExpression_IsSet(&c->tStopExpression))
        LevelExpression_Evaluate(&c->tStopExpression, ptQTask);
    // Must stay last: the stop frame and both expressions above need the value of the previous
    // tick.
    c->wasRun = c->isRun;
}

static void CutScene_DeleteHandler(QTask* ptQTask) {
    CutScene* c = CutScene_Of(ptQTask);
    // The script variables point at fields of this task, so they have to be unregistered before it
    // goes. Only a task with a level task id is asked to do so.
    if (LevelQTaskID_Find(ptQTask) >= 0)
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    for (LevelExpression* e : {&c->tRunExpression, &c->tResetExpression, &c->tTimeDeltaExpression, &c->tStartExpression,
                               &c->tStopExpression})
        LevelExpression_Free(e);
    CutScene_DeleteFilters(c);
}

static void CutScene_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = cutscene.ptSaveList; }

static void CutScene_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    CutScene* c = CutScene_Of(ptQTask);
    // Written as a negated comparison so that a NaN becomes 0 as well as a negative time.
    if (!(c->vFadeInTime >= 0.0f)) c->vFadeInTime = 0.0f;
    if (!(c->vFadeOutTime >= 0.0f)) c->vFadeOutTime = 0.0f;
    // A start time of 2.5 seconds at 30 ticks a second gives tick 75. Negative, NaN and too large
    // results start at 0, since converting them to an int32 would not be defined.
    double vTicks = (double)cutscene.nTickRate * c->vStartTime;
    c->nTick = vTicks > 0.0 && vTicks < 2147483647.0 ? Q_TruncToInt(vTicks) : 0;
    // A null context or a 0 in it updates the children too; any other number limits the update to
    // this task.
    if (!pxContext || *(int32*)pxContext == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    for (LevelExpression* e : {&c->tRunExpression, &c->tResetExpression, &c->tTimeDeltaExpression, &c->tStartExpression,
                               &c->tStopExpression})
        LevelExpression_Compile(e, ptQTask);
}

// Shows the scene at the tick given by the animation editor, or at its present one without a
// context. isPreview stays set until the Run handler next runs the scene.
static void CutScene_UpdateAnimDataHandler(QTask* ptQTask, void* pxContext) {
    CutScene* c = CutScene_Of(ptQTask);
    if (pxContext) c->nTick = static_cast<AnimDataUpdate*>(pxContext)->nTick;
    c->isPreview = 1;
    CutScene_EvaluateKeys(c);
}

// A size of 0 goes with the empty read, save and restore handlers: the scene itself has no
// key-frame data to exchange.
static void CutScene_GetKeyframeSizeHandler(QTask*, void* pxContext) {
    if (pxContext) *(int32*)pxContext = 0;
}
static void CutScene_NothingHandler(QTask*, void*) {}

// The filters go at once here, without waiting for another frame. wasRun is left alone, so if the
// next Run tick finds the scene stopped, the stop expression is still evaluated.
static void CutScene_DynCubeObjRemoveHandler(QTask* ptQTask, void*) {
    CutScene* c = CutScene_Of(ptQTask);
    CutScene_DeleteFilters(c);
    c->isRun = 0;
}

// Binds the scripts' names to the live fields: a scene called Intro gives Intro.isRun,
// Intro.isFinished and Intro.nTick. The flag keeps a second event from registering them twice.
static void CutScene_RegisterSymbolsHandler(QTask* ptQTask) {
    CutScene* c = CutScene_Of(ptQTask);
    if (c->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    Task_GetName(ptQTask, zName);
    // The full names are kept in the task because removal needs exactly the registered ones, even
    // if the task has been renamed since.
    snprintf(c->zSymbolRun, sizeof(c->zSymbolRun), "%s.isRun", zName);
    snprintf(c->zSymbolFinished, sizeof(c->zSymbolFinished), "%s.isFinished", zName);
    snprintf(c->zSymbolTick, sizeof(c->zSymbolTick), "%s.nTick", zName);
    Script_RegisterDynamicCharVariable(c->zSymbolRun, &c->isRun);
    Script_RegisterDynamicCharVariable(c->zSymbolFinished, &c->isFinished);
    Script_RegisterDynamicIntVariable(c->zSymbolTick, &c->nTick);
    c->isSymbolsRegistered = 1;
}

static void CutScene_RemoveSymbolsHandler(QTask* ptQTask) {
    CutScene* c = CutScene_Of(ptQTask);
    // The remove event can arrive both from outside and from the delete handler, so a second one
    // must do nothing.
    if (!c->isSymbolsRegistered) return;
    Script_UnregisterDynamicVariable(c->zSymbolRun);
    Script_UnregisterDynamicVariable(c->zSymbolFinished);
    Script_UnregisterDynamicVariable(c->zSymbolTick);
    c->isSymbolsRegistered = 0;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static uint16 CutScene_Event(const char* zName) {
    int32 e = QTask_FindEvent(zName, 1);
    // A negative result must not be cast directly: -1 would become 65535, while the caller tests
    // for QTASK_MAX_EVENTS.
    return e < 0 ? (uint16)QTASK_MAX_EVENTS : (uint16)e;
}

void CutScene_RegisterTaskType(void) {
    MTP_DeclareVirModel("1721_01_1");
    Random_Init(&cutscene.tRandom);
    // The parent is looked up once, so EditorRigidObj has to be registered earlier to be used;
    // otherwise the base task type takes its place.
    uint16 eParent = QTaskType_Find("EditorRigidObj");
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, CutScene, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, CutScene, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Run", VarString, CutScene, tRunExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Reset", VarString, CutScene, tResetExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time delta (seconds)", VarString, CutScene, tTimeDeltaExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Start time (seconds)", Real32, CutScene, vStartTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time scale", Real32, CutScene, vTimeScale, PARAM_FLAGS_ALL),
        PARAM_FIELD("Viewport height factor", Real32, CutScene, vViewportHeightFactor, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Viewport height factor fade in time", Real32, CutScene, vFadeInTime, PARAM_FLAGS_ALL, 0.0,
                          20.0),
        PARAM_FIELD_RANGE("Viewport height factor fade out time", Real32, CutScene, vFadeOutTime, PARAM_FLAGS_ALL, 0.0,
                          20.0),
        PARAM_FIELD_RANGE("Time of day", Real32, CutScene, vTimeOfDay, PARAM_FLAGS_ALL, 0.0, 20.0),
        PARAM_FIELD("Start expression", VarString, CutScene, tStartExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Stop expression", VarString, CutScene, tStopExpression, PARAM_FLAGS_ALL),
    };
    // Filled at run time because several event numbers come from calls; the modules that define
    // them must be ready first.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, CutScene_CreateHandler},
        {QTASK_EVENT_RUN, CutScene_RunHandler},
        {QTASK_EVENT_DELETE, CutScene_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), CutScene_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), CutScene_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), CutScene_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), CutScene_GetSaveListHandler},
    };
    const TaskTypeDesc tDesc = {"CutScene", (int32)sizeof(CutScene), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL, &cutscene.ptList};
    cutscene.eType = TaskTypeDesc_Register(&tDesc);
    // The animation editor's events and the removal from the world, where their modules defined them.
    const struct {
        const char* zEvent;
        QTaskEventHandler pf;
    } atAnim[] = {
        {"UpdateAnimData", CutScene_UpdateAnimDataHandler},    {"GetChannelDescription", CutScene_NothingHandler},
        {"GetKeyframeSize", CutScene_GetKeyframeSizeHandler}, {"ReadChannels", CutScene_NothingHandler},
        {"RestoreKeyframe", CutScene_NothingHandler},          {"SaveKeyframe", CutScene_NothingHandler},
        {"DynCubeObjRemove", CutScene_DynCubeObjRemoveHandler},
    };
    // An event that is not defined yet is skipped and not looked up again, so a module defining
    // one of these must register before the cut scenes.
    for (const auto& t : atAnim) {
        uint16 e = CutScene_Event(t.zEvent);
        if (e != QTASK_MAX_EVENTS) QTask_LinkQTaskEventHandler(cutscene.eType, e, t.pf, __FILE__, __LINE__);
    }
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("isRun", Bool8, CutScene, isRun, PARAM_FLAGS_ALL),
        PARAM_FIELD("isFinished", Bool8, CutScene, isFinished, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTick", Int32, CutScene, nTick, PARAM_FLAGS_ALL),
    };
    // The 3 matches the rows of atSaveFields. This list holds the running state and is separate
    // from the parameters in atFields.
    cutscene.ptSaveList = PARAMLIST_ADD_FIELDS(ParamList_New(3), atSaveFields);
    Script_RegisterIntConstant("TASKTYPE_CUTSCENE", cutscene.eType);
}

void CutScene_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_CUTSCENE");
    ParamList_Free(cutscene.ptSaveList);
    cutscene.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&cutscene.eType);
    // Drops the shared camera and viewport pointers, so that none of them outlives the
    // registration.
    CutScene_SetContext(nullptr, 30, nullptr);
}
