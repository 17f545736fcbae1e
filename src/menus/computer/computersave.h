// The mission computer's headquarters page (page 4): saving is uploading mission data into one of
// five slots, loading is downloading from one; each upload costs battery.
//
// The page is a small state machine, one row per state (main choice, upload list, download list,
// overwrite question, uploading, upload complete); a change of state is requested and taken at the
// next tick, when the page's items are all deleted and the new state's items made. The page asks
// the player for a save or a load through the player's request fields; the game does the work.
#pragma once

#include "base/qtypes.h"
#include "menus/computer/computermenu.h"
#include "task/qtask.h"

struct ScreenText;

enum {
    COMPUTERSAVE_SLOTS = 5,
    COMPUTERSAVE_UPLOAD_TICKS = 100,  // vProgress grows by 0.01 a tick
    COMPUTERSAVE_COMPLETE_TICKS = 30,
};
enum ComputerSaveState {
    COMPUTERSAVE_MAIN = 1,
    COMPUTERSAVE_UPLOAD = 2,
    COMPUTERSAVE_DOWNLOAD = 3,
    COMPUTERSAVE_CONFIRM = 4,
    COMPUTERSAVE_UPLOADING = 5,
    COMPUTERSAVE_COMPLETE = 6,
};
enum {
    COMPUTERSAVE_ID_UPLOAD = 5,
    COMPUTERSAVE_ID_DOWNLOAD = 6,
    COMPUTERSAVE_ID_CANCEL = 7,
    COMPUTERSAVE_ID_YES = 8,
    COMPUTERSAVE_ID_NO = 9,
    COMPUTERSAVE_ID_SLOT = 10,  // to 14
};

struct ComputerSaveMenu {
    QTask tQTask;
    QTask* ptItemTask;
    QTask* ptLastTab;
    QTask* ptFirstTab;
    int32 eState, eRequest;  // the state shown; the state to enter at the next tick (0 none)
    int32 nSlot;
    float vBattery, vProgress;
    int32 nCountdown;
    uint8 isSaveRequested;  // the finished upload asked for its save (once)
    ScreenText* ptTitle;
    ScreenText* ptHeadline;
    ScreenText* ptBattery;
    ScreenText* ptOverwrite;
    ScreenText* ptSlash;
    ScreenText* ptProgress;
    ScreenText* ptPercent;
};

struct SaveSlot {
    ComputerTextItem tItem;
    int32 nSlot;
    char zFileName[64];
    uint8 isEmpty;
    ScreenText* ptSecond;
};

void ComputerSaveMenu_RegisterTaskTypes(void);
void ComputerSaveMenu_UnregisterTaskTypes(void);
uint16 ComputerSaveMenu_GetTaskType(void);
uint16 SaveSlot_GetTaskType(void);
QTask* ComputerSaveMenu_New(QTask* ptParent);
// The page shown, or null.
ComputerSaveMenu* ComputerSaveMenu_Get(void);
QTask* SaveSlot_New(ComputerSaveMenu* ptPage, int32 nSlot, int isSelectable);
void SaveSlot_GetPosition(int32 nSlot, float* pvX, float* pvY);
