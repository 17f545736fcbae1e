// The mission timer: a level countdown that starts on the first tick its start expression is not
// 0, holds while its pause expression is not 0, and shows the time left as "mm : ss" at the bottom
// centre of the screen through a draw task it keeps under the Screen task while it runs. Level
// expressions read its saved fields ("nTicksLeft", "eStatus": 0 waiting, 1 running, 2 expired).
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "render/renderqueue.h"
#include "task/qtask.h"

struct Font;
struct ScreenText;

enum { MISSIONTIMER_WAITING = 0, MISSIONTIMER_RUNNING = 1, MISSIONTIMER_EXPIRED = 2 };
#define MISSIONTIMER_FONT "LOCAL:common/fonts/font3.fnt"

struct MissionTimer {
    QTask tQTask;
    LevelExpression tStart;  // "Start Timer Expression"
    LevelExpression tPause;  // "Pause Timer Expression"
    float vSeconds;          // "Time In Seconds"
    int32 nTicksLeft;
    int32 eStatus;
    QTaskRef* ptDrawRef;
};

struct MissionTimerDrawTask {
    QTask tQTask;
    ScreenText* ptText;
    Font* ptFont;
    int32 nTicks;  // the ticks to show, written by the timer every tick
    RenderView tView;
    char zText[32];  // what the text shows
};

void MissionTimer_RegisterTaskTypes(void);
void MissionTimer_UnregisterTaskTypes(void);
uint16 MissionTimer_GetTaskType(void);
uint16 MissionTimerDrawTask_GetTaskType(void);
// "mm : ss" of a tick count at 30 ticks a second (minutes may take three digits).
void MissionTimer_FormatTicks(int32 nTicks, char* zOut, int32 nSize);
