// The mission computer's log and plan pages.
//
// The log (page 3) lists the texts of the status messages of the mission (computerlog.h), newest
// first, fifteen at a time, with two arrow buttons. The plan (page 1 in levels that hold plans)
// shows one of the level's ComputerPlan pictures over the whole screen, the arrows flipping
// through them. ComputerPlan is a level object (saved without children) holding its picture.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct ScreenImage;
struct ScreenText;

enum { COMPUTER_LOG_LINES = 15, COMPUTER_PLAN_NAME_SIZE = 256 };

struct ComputerLogPage {
    QTask tQTask;
    int32 nScroll;  // entries skipped from the newest
    ScreenText* ptTitle;
};

struct ComputerPlan {
    QTask tQTask;
    char zFileName[COMPUTER_PLAN_NAME_SIZE];  // "Picture filename"
    ScreenImage* ptImage;  // none when the picture is missing
};

struct ComputerPlanMenu {
    QTask tQTask;
    int32 nPlan;  // index of the plan shown
};

void ComputerLog_RegisterTaskType(void);
void ComputerLog_UnregisterTaskType(void);
uint16 ComputerLog_GetTaskType(void);
QTask* ComputerLog_New(QTask* ptParent);

void ComputerPlan_RegisterTaskType(void);
void ComputerPlan_UnregisterTaskType(void);
uint16 ComputerPlan_GetTaskType(void);
int32 ComputerPlan_GetCount(void);
ComputerPlan* ComputerPlan_Get(int32 nIndex);

void ComputerPlanMenu_RegisterTaskType(void);
void ComputerPlanMenu_UnregisterTaskType(void);
uint16 ComputerPlanMenu_GetTaskType(void);
QTask* ComputerPlanMenu_New(QTask* ptParent);
