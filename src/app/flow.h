// The root task Flow: the game clock (30 ticks per second, frames in between) and the top-level
// state of the program, switched by flow requests taken at the end of every pass.
#pragma once

#include "app/flowclock.h"
#include "base/qtypes.h"
#include "task/qtask.h"

#define GAME_FREQUENCY 30

// Flow requests; 1-5 are also script constants.
enum FlowRequest {
    FLOW_EVENT_NONE = 0,
    FLOW_EVENT_QUIT = 1,
    FLOW_EVENT_INTRO = 2,
    FLOW_EVENT_MAINMENU = 3,
    FLOW_EVENT_GAME = 4,
    FLOW_EVENT_RESTART_GAME = 5,
    FLOW_EVENT_MULTIPLAYER_MENU = 6,  // leave the game for the multiplayer menu screens
    FLOW_EVENT_GAME_MENU = 7,         // leave the game for the menu screens
    FLOW_EVENT_CREDITS = 8,           // the end of the campaign: congratulations and credits
    FLOW_EVENT_INTRO_AGAIN = 9,
    FLOW_EVENT_JOIN = 10,             // join the server named on the command line
    FLOW_EVENT_EXIT = 11,             // end the program at once
};

// The root task's record: the QTask base record, then the Flow's own fields. Other modules may
// read the fields directly.
struct Flow {
    QTask tQTask;
    QTask* ptScreen;      // root of the draw pass
    QTask* ptInputPort;
    QTask* ptNetManager;  // runs first in every pass
    int32 eState;         // the last request taken
    int32 eRequest;       // pending, 0 = none
    FlowClock tClock;
    QTask* ptBackground;  // a second root task whose children tick after the Flow's
    void* ptLoadingScreen;
};

// Creates the type "Flow", its event "Flow-DrawInterpolate", the draw-interpolate list, the
// request constants, the natives Flow_RequestEvent and Flow_IsPlayCredits and the option
// "screenshot". Flow_UnregisterTaskType undoes it.
void Flow_RegisterTaskType(void);
void Flow_UnregisterTaskType(void);

// One pass of the main cycle: network first, then a tick or a frame, then the pending request.
void Flow_RunHandler(QTask* ptQTask);

// The root Flow task (null when there is none) and its parts.
QTask* Flow_GetFlow(void);
Flow* Flow_GetFlowRecord(void);
int Flow_Exists(void);
QTask* Flow_GetScreen(void);
QTask* Flow_GetInputPort(void);
QTask* Flow_GetNetManager(void);
QTask* Flow_GetBackground(void);
FlowClock* Flow_GetClock(void);
int32 Flow_GetTickRate(void);
int32 Flow_GetTicks(void);
// Tests: the game's tick count (Flow_GetTicks) read from pfTicks instead of the Flow's clock; null
// gives the clock back.
typedef int32 (*FlowTickSource)(void);
void Flow_SetTickSource(FlowTickSource pfTicks);
int32 Flow_GetFrames(void);
int Flow_IsInterpolating(void);
// The tick count of the last pass, for the water renderer's clock.
int32 Flow_GetPublishedTicks(void);

// Restarts the clock at the given rate and hands the rate to the sound module.
void Flow_SetTickRate(int32 nRate);
// Nested pause of the clock around long blocking work.
void Flow_PauseTime(void);
void Flow_ResumeTime(void);
void Flow_SetExtraFrames(int isExtraFrames);

// The pending request (taken at the end of the pass) and the last request taken.
void Flow_SetRequest(int32 eRequest);
int32 Flow_GetRequest(void);
int32 Flow_GetState(void);
// TRUE once after request 8 was taken, then FALSE.
int Flow_IsPlayCredits(void);
// The profile to select when the Flow is created (-1: none), from a save file on the command line.
void Flow_SetStartProfile(int32 nProfile);

// The event sent to the tasks of the draw-interpolate list before each extra frame.
int32 Flow_GetDrawInterpolateEvent(void);
// Tasks that want "Flow-DrawInterpolate" join and leave the list (255 tasks at most).
void Flow_AddDrawInterpolate(QTask* ptQTask);
int Flow_RemoveDrawInterpolate(QTask* ptQTask);

// Handler of the option "screenshot": the screen grabber is created with the Flow.
void Flow_OptionScreenshot(const char* zValue);
