// The intro task: one item after another (a picture faded in over 30 ticks, shown, faded out over
// 30; or a video played to its completion event), skipped by Escape or by minimising the window,
// then the flow request to go on and the task's own deletion.
#include "menus/introscreen.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/flow.h"
#include "app/input.h"
#include "base/appcontext.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/resource.h"
#include "game/game.h"
#include "game/options/language.h"
#include "menus/screen.h"
#include "menus/video.h"
#include "platform/window/window.h"
#include "render/display.h"
#include "render/screentext.h"

#define INTROSCREEN_DIK_ESCAPE 0x01
#define INTROSCREEN_FADE_TICKS 30
#define INTROSCREEN_FLOW_MAINMENU 3
#define INTROSCREEN_FLOW_EXIT 11

static const char* const introscreen_azStart[] = {"veltmoor.jpg", "tervolm.jpg"};
static const char* const introscreen_azEnd[] = {"congratulations.jpg"};
static const char* const introscreen_azClosing[] = {"splashscreen_end.jpg"};

// The video's picture as the screen draws it: the decoder's frame made a picture of its own
// (a BMP in memory of the next powers of two, which textures need), remade for each new frame.
#define INTROSCREEN_VIDEO_PICTURE "LOCAL:introvideoframe.bmp"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    IntroScreen* ptCurrent;
    ScreenImage* ptVideoPicture;
    std::vector<uint8> anVideoBmp;
    uint32 nVideoSerial;
} intro;

static void IntroScreen_FreeVideoPicture(void) {
    if (!intro.ptVideoPicture) return;
    ScreenImage_Free(intro.ptVideoPicture);
    intro.ptVideoPicture = nullptr;
    Resource_UnloadROM(INTROSCREEN_VIDEO_PICTURE);
}

static int32 IntroScreen_PowerOfTwo(int32 n) {
    int32 p = 1;
    while (p < n && p < 4096) p <<= 1;
    return p;
}

// The frame scaled (nearest pixel) into a 24-bit BMP of powers of two, rows from the bottom.
static void IntroScreen_MakeVideoPicture(const DShowFrame* ptFrame) {
    IntroScreen_FreeVideoPicture();
    int32 w = IntroScreen_PowerOfTwo(ptFrame->nWidth), h = IntroScreen_PowerOfTwo(ptFrame->nHeight);
    int32 nRow = (w * 3 + 3) & ~3;
    std::vector<uint8>& an = intro.anVideoBmp;
    an.clear();
    an.push_back('B');
    an.push_back('M');
    Bytes_Append32(&an, (uint32)(54 + nRow * h));
    Bytes_Append32(&an, 0);
    Bytes_Append32(&an, 54);
    Bytes_Append32(&an, 40);
    Bytes_Append32(&an, (uint32)w);
    Bytes_Append32(&an, (uint32)h);
    Bytes_Append16(&an, 1);
    Bytes_Append16(&an, 24);
    for (int i = 0; i < 6; i++) Bytes_Append32(&an, 0);
    for (int32 y = h - 1; y >= 0; y--) {
        const uint8* pnRow = ptFrame->pnPixels + (size_t)(y * ptFrame->nHeight / h) * ptFrame->nPitch;
        for (int32 x = 0; x < w; x++) {
            const uint8* pn = pnRow + (size_t)(x * ptFrame->nWidth / w) * 4;
            an.insert(an.end(), {pn[0], pn[1], pn[2]});
        }
        an.insert(an.end(), (size_t)(nRow - w * 3), 0);
    }
    Resource_AddROM(INTROSCREEN_VIDEO_PICTURE, (int32)an.size(), an.data());
    intro.ptVideoPicture = ScreenImage_Load(INTROSCREEN_VIDEO_PICTURE);
    intro.nVideoSerial = ptFrame->nSerial;
}

int32 IntroScreen_Brightness(int32 n, int32 D) {
    if (n < INTROSCREEN_FADE_TICKS) return n * 128 / INTROSCREEN_FADE_TICKS;
    if (n < D) return 128;
    return (D - n + INTROSCREEN_FADE_TICKS) * 128 / INTROSCREEN_FADE_TICKS;
}

static int32 IntroScreen_DisplayTicks(const IntroScreen* ptIntro) {
    return ptIntro->eMode == INTROSCREEN_START ? 90 : 1230;
}

static int IntroScreen_WinProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    return IntroScreen_WinProcCallback((void*)hWnd, nMessage, (uintptr_t)wParam, (intptr_t)lParam);
}

// The activation message with a non-zero high word of wParam: the window was minimised.
int IntroScreen_WinProcCallback(void* hWindow, uint32 nMessage, uintptr_t wParam, intptr_t lParam) {
    (void)hWindow;
    (void)lParam;
    if (nMessage == WM_ACTIVATE && ((wParam >> 16) & 0xFFFF) != 0 && intro.ptCurrent) intro.ptCurrent->isSkipped = 1;
    return 1;
}

static void IntroScreen_Create(QTask* ptQTask, void* pxContext) {
    IntroScreen* ptIntro = reinterpret_cast<IntroScreen*>(ptQTask);
    const IntroScreenContext* ptContext = static_cast<const IntroScreenContext*>(pxContext);
    ptIntro->nItems = ptContext ? ptContext->nItems : 0;
    ptIntro->apzItems = ptContext ? ptContext->apzItems : nullptr;
    ptIntro->eMode = ptContext ? ptContext->eMode : INTROSCREEN_START;
    ptIntro->nNextItem = ptIntro->nFade = ptIntro->nTicksShown = ptIntro->isSkipped = 0;
    ptIntro->isVideoPlaying = 0;
    ptIntro->ptPicture = nullptr;
    intro.ptCurrent = ptIntro;
    if (ptIntro->eMode != INTROSCREEN_END_OF_GAME) Screen_SetMenuDisplayMode(16, 0);
    RenderView_Init(&ptIntro->tView, 1);
    RenderViewRect tRect = {0.0f, 0.0f, (float)Display_GetMode()->nWidth, (float)Display_GetMode()->nHeight};
    RenderView_SetViewport(&ptIntro->tView, &tRect);
    App_AddWinProcCallback(IntroScreen_WinProc);
}

static void IntroScreen_StopVideo(IntroScreen* ptIntro) {
    IntroScreen_FreeVideoPicture();
    if (!ptIntro->isVideoPlaying) return;
    Video_Stop();
    ptIntro->isVideoPlaying = 0;
}

static void IntroScreen_Delete(QTask* ptQTask) {
    IntroScreen* ptIntro = reinterpret_cast<IntroScreen*>(ptQTask);
    // The last mission's score, shown over the picture, goes with it.
    Game_FreeScoreScreen();
    RenderView_Free(&ptIntro->tView);
    if (ptIntro->ptPicture) ScreenImage_Free(ptIntro->ptPicture);
    ptIntro->ptPicture = nullptr;
    IntroScreen_StopVideo(ptIntro);
    App_RemoveWinProcCallback(IntroScreen_WinProc);
    if (intro.ptCurrent == ptIntro) intro.ptCurrent = nullptr;
}

// The next item: from the language's folder when it has one, else from the common folder.
static void IntroScreen_ShowNext(IntroScreen* ptIntro) {
    const char* zItem = ptIntro->apzItems[ptIntro->nNextItem];
    char zPath[512];
    snprintf(zPath, sizeof(zPath), "%s%s/%s", "LOCAL:screens/intro/", Config_GetLanguageFolderName(Config_GetLanguage()),
             zItem);
    if (!Resource_Exists(zPath)) snprintf(zPath, sizeof(zPath), "%s%s", "LOCAL:screens/intro/", zItem);
    if (strstr(zPath, ".avi")) {
        ptIntro->isVideoPlaying = Video_Open(zPath);
        // A video that did not start is finished at the next tick; its graph goes now.
        if (!ptIntro->isVideoPlaying) Video_Stop();
    } else {
        ptIntro->ptPicture = Resource_Exists(zPath) ? ScreenImage_Load(zPath) : nullptr;
        ptIntro->nFade = 0;
        ptIntro->nTicksShown = 0;
        if (ptIntro->ptPicture) ptIntro->ptPicture->vRed = ptIntro->ptPicture->vGreen = ptIntro->ptPicture->vBlue = 0.0f;
    }
    ptIntro->nNextItem++;
}

static void IntroScreen_Run(QTask* ptQTask) {
    IntroScreen* ptIntro = reinterpret_cast<IntroScreen*>(ptQTask);
    int isFinished;
    if (ptIntro->isVideoPlaying) {
        Video_Poll();
        isFinished = !Video_IsActive();
    } else if (ptIntro->ptPicture) {
        int32 nBrightness = IntroScreen_Brightness(ptIntro->nTicksShown, IntroScreen_DisplayTicks(ptIntro));
        isFinished = nBrightness < 0;
        if (!isFinished) {
            ptIntro->nFade = nBrightness;
            ScreenImage* ptPicture = ptIntro->ptPicture;
            ptPicture->vRed = ptPicture->vGreen = ptPicture->vBlue = (float)nBrightness;
        }
        ptIntro->nTicksShown++;
    } else {
        isFinished = 1;
    }
    const uint8* pnKeys = Keyboard_GetState();
    int isEscape = pnKeys && (pnKeys[INTROSCREEN_DIK_ESCAPE] & 0x80);
    if (!isEscape && !ptIntro->isSkipped) {
        if (!isFinished) return;
        if (ptIntro->ptPicture) ScreenImage_Free(ptIntro->ptPicture);
        ptIntro->ptPicture = nullptr;
        IntroScreen_StopVideo(ptIntro);
        // The next item is shown from the next tick on; one that failed to load is finished then.
        if (ptIntro->nNextItem < ptIntro->nItems) {
            IntroScreen_ShowNext(ptIntro);
            return;
        }
    }
    Flow_SetRequest(ptIntro->eMode == INTROSCREEN_CLOSING ? INTROSCREEN_FLOW_EXIT : INTROSCREEN_FLOW_MAINMENU);
    QTask_Delete(ptQTask);
}

static void IntroScreen_Draw(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    IntroScreen* ptIntro = reinterpret_cast<IntroScreen*>(ptQTask);
    RenderView* ptView = &ptIntro->tView;
    RenderViewRect tRect = {0.0f, 0.0f, (float)Display_GetMode()->nWidth, (float)Display_GetMode()->nHeight};
    RenderView_SetViewport(ptView, &tRect);
    RenderQueue_InitLists(ptView->ptLists, ptView->nLists);
    RenderView_Queue(ptView, 1);
    if (ptIntro->ptPicture)
        ScreenImage_DrawStretched(ptIntro->ptPicture, 0.0f, 0.0f, tRect.vWidth, tRect.vHeight, 0);
    if (ptIntro->isVideoPlaying) {
        const DShowFrame* ptFrame = Video_GetFrame();
        if (ptFrame && (!intro.ptVideoPicture || ptFrame->nSerial != intro.nVideoSerial))
            IntroScreen_MakeVideoPicture(ptFrame);
        if (intro.ptVideoPicture)
            ScreenImage_DrawStretched(intro.ptVideoPicture, 0.0f, 0.0f, tRect.vWidth, tRect.vHeight, 0);
    }
    // The score of the last mission over the picture (the screen's own pass leaves it to us).
    if (QTask* ptScore = Game_GetScoreScreen()) QTask_TriggerOptionalQTaskEvent(ptScore, Screen_GetDrawEvent(), ptQTask);
}

void IntroScreen_RegisterTaskType(void) {
    intro.eType = QTaskType_New("IntroScreen", (int32)sizeof(IntroScreen), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, IntroScreen_Create},
        {QTASK_EVENT_RUN, IntroScreen_Run},
        {QTASK_EVENT_DELETE, IntroScreen_Delete},
        {Screen_GetDrawEvent(), IntroScreen_Draw},
    };
    QTASK_LINK_HANDLERS(intro.eType, atHandlers);
}

void IntroScreen_UnregisterTaskType(void) {
    QTaskType_Delete(intro.eType);
    intro.eType = QTASK_TYPE_UNDEFINED;
}

uint16 IntroScreen_GetTaskType(void) { return intro.eType; }
int IntroScreen_IsShown(void) { return intro.ptCurrent != nullptr; }
ScreenImage* IntroScreen_GetVideoPicture(void) { return intro.ptVideoPicture; }

IntroScreen* IntroScreen_New(int32 eMode, QTask* ptParent) {
    IntroScreenContext tContext{};
    switch (eMode) {
        case INTROSCREEN_START: tContext = {2, introscreen_azStart, eMode}; break;
        case INTROSCREEN_END_OF_GAME: tContext = {1, introscreen_azEnd, eMode}; break;
        case INTROSCREEN_CLOSING: tContext = {1, introscreen_azClosing, eMode}; break;
        default: Error_FatalExit("Invalid introscreen mode");
    }
    return reinterpret_cast<IntroScreen*>(QTask_New(ptParent, intro.eType, &tContext, __FILE__, __LINE__));
}
