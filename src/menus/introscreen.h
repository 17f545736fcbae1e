// The intro: a task showing a fixed sequence of full-screen pictures (faded in and out) and videos
// before the main menu (the two company logos), after the last mission (a congratulations
// picture) and at the end (a closing splash). Escape or minimising the window skips the sequence;
// at its end the task posts a flow request and deletes itself.
#pragma once

#include "base/qtypes.h"
#include "render/renderqueue.h"
#include "task/qtask.h"

struct ScreenImage;

enum { INTROSCREEN_START = 0, INTROSCREEN_END_OF_GAME = 1, INTROSCREEN_CLOSING = 2 };

// The create data: item count, item file names, mode (as the Flow makes it).
struct IntroScreenContext {
    int32 nItems;
    const char* const* apzItems;
    int32 eMode;
};

struct IntroScreen {
    QTask tQTask;
    int32 nItems;
    const char* const* apzItems;
    int32 eMode;
    int32 nNextItem;
    int32 isSkipped;       // set by the window-procedure callback
    int32 isVideoPlaying;  // the current item's video started
    RenderView tView;
    ScreenImage* ptPicture;
    int32 nFade;        // brightness 0..128
    int32 nTicksShown;  // ticks since the picture was loaded
};

void IntroScreen_RegisterTaskType(void);
void IntroScreen_UnregisterTaskType(void);
uint16 IntroScreen_GetTaskType(void);
// An intro task runs: it draws the mission score screen, when there is one, over its picture.
int IntroScreen_IsShown(void);
// The task with the fixed list of the mode; another mode is fatal "Invalid introscreen mode".
IntroScreen* IntroScreen_New(int32 eMode, QTask* ptParent);
// The brightness of a picture n ticks after it was loaded, D its display time (negative: done).
int32 IntroScreen_Brightness(int32 nTicks, int32 nDisplayTicks);
int IntroScreen_WinProcCallback(void* hWindow, uint32 nMessage, uintptr_t wParam, intptr_t lParam);
// The picture of the video's current frame as drawn last, or null (tests read its size).
ScreenImage* IntroScreen_GetVideoPicture(void);
