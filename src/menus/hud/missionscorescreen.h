// The mission score panel: category, value achieved and the target of the next rank, one row per
// category that the level rates, with the rank at the bottom. Shown after a mission over the next
// loading screen, and in the menus' statistics screen; Space closes it.
#pragma once

#include "base/qtypes.h"
#include "render/renderqueue.h"
#include "task/qtask.h"

struct Font;
struct ScreenText;
struct MissionScore;

enum { MISSIONSCORESCREEN_COLUMNS = 3, MISSIONSCORESCREEN_ROWS = 6, MISSIONSCORESCREEN_CELL_SIZE = 64 };
// Flags of MissionScoreScreen_New.
enum {
    MISSIONSCORESCREEN_NO_VIEW = 1,
    MISSIONSCORESCREEN_NO_PANEL = 2,
    MISSIONSCORESCREEN_OWN_RECT = 4,
    MISSIONSCORESCREEN_NO_TITLE = 8
};

struct MissionScoreCell {
    ScreenText* ptText;
    char zText[MISSIONSCORESCREEN_CELL_SIZE];
    uint8 isRed;
};

struct MissionScoreScreen {
    QTask tQTask;
    ScreenText* ptTitle;
    char zTitle[MISSIONSCORESCREEN_CELL_SIZE];
    MissionScoreCell atCells[MISSIONSCORESCREEN_ROWS][MISSIONSCORESCREEN_COLUMNS];
    Font* ptTitleFont;
    Font* ptCellFont;
    RenderView tView;
    uint8 isOwnView, isPanel, isTitle;
    float vX, vY, vWidth, vHeight;  // the panel
    float avColumnX[MISSIONSCORESCREEN_COLUMNS];
    float vLine1Y, vLine2Y, vLineX0, vLineX1;
    int32 nRank;
};

void MissionScoreScreen_RegisterTaskType(void);
void MissionScoreScreen_UnregisterTaskType(void);
uint16 MissionScoreScreen_GetTaskType(void);
// The panel of a record rated against 15 thresholds, or null when both are missing. A null
// parent makes a root task.
QTask* MissionScoreScreen_New(int32 bFlags, QTask* ptParent, const MissionScore* ptRecord, const float* avThreshold,
                              int32 nX, int32 nY, int32 nWidth, int32 nHeight, const char* zTitleFont,
                              const char* zCellFont);
void MissionScoreScreen_GetSize(const QTask* ptPanel, float* pvWidth, float* pvHeight);
void MissionScoreScreen_GetPosition(const QTask* ptPanel, float* pvX, float* pvY);
