// The level's objectives and the mission computer's objectives page.
//
// Idea. A level states up to eight objectives with one DefineComputerObjective object: each a
// language key, a level task the map may centre on, and two level expressions (complete, failed).
// A level may hold two definitions; the one whose "Objectives Valid" holds (or is empty) is the
// active one, the other one is kept as the other definition (the multiplayer HUD shows both). The
// page (page 2) lists the active objectives with their states; with a map each has a button that
// opens the map on its object. Computer_DrawTextPage draws word-wrapped texts for the pages.
//
// Life cycle. The definitions are level objects (saved without children); each tick they evaluate
// their expressions. The page lives while page 2 is shown. Main thread only.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "task/qtask.h"

struct Font;
struct ScreenText;

enum { COMPUTER_OBJECTIVES = 8, COMPUTER_OBJECTIVE_KEY_SIZE = 32 };

struct ComputerObjective {
    char zTextKey[COMPUTER_OBJECTIVE_KEY_SIZE];  // "Objective n Text Resource"; empty: none
    int32 nLinkId;  // "Objective n Link To Position": level task id, -1 none
    LevelExpression tComplete, tFailed;
    uint8 isComplete, isFailed;  // the last results
};

struct DefineComputerObjective {
    QTask tQTask;
    LevelExpression tValid;  // "Objectives Valid"
    ComputerObjective atObjective[COMPUTER_OBJECTIVES];
};

struct ComputerObjectivesPage {
    QTask tQTask;
    ScreenText* ptTitle;
    QTask* aptButton[COMPUTER_OBJECTIVES];  // null without a map
};

// What the multiplayer session tells the page and the HUD prefix: whether there is a local
// player, its team, the local session mode and the team the mission credits completed objectives
// to (-1 at first). Single player leaves it alone.
struct ComputerObjectivesNetState {
    int isLocalPlayer;
    int32 nLocalTeam;
    int32 eSessionMode;
    int32 nObjectiveTeam;
};

void DefineComputerObjective_RegisterTaskType(void);
void DefineComputerObjective_UnregisterTaskType(void);
uint16 DefineComputerObjective_GetTaskType(void);
// Objective n (0..7) of the active definition, or of the other one; null outside or without one.
ComputerObjective* DefineComputerObjective_GetObjective(int32 n);
ComputerObjective* DefineComputerObjective_GetOtherObjective(int32 n);

void ComputerObjectives_RegisterTaskType(void);
void ComputerObjectives_UnregisterTaskType(void);
uint16 ComputerObjectives_GetTaskType(void);
QTask* ComputerObjectives_New(QTask* ptParent);
void ComputerObjectives_SetNetState(const ComputerObjectivesNetState* ptState);
const ComputerObjectivesNetState* ComputerObjectives_GetNetState(void);
// Multiplayer only: the team tags of the active objectives ("[ZUL] ", "[CON] ", "[ - ] ") into
// zTags, and the text of the open objective now due into zCurrent (either may be null); both cut
// at nSize bytes.
void ComputerObjectives_GetMessagePrefix(char* zTags, int32 nSize, char* zCurrent);

// Draws the text word by word from (x, y), breaking lines at nWidth pixels; returns the y below
// the last line. One screen text serves every word: nothing is allocated while drawing.
float Computer_DrawTextPage(int32 nColour, float vY, float vX, float vZ, float vWidth, const char* zText,
                            Font* ptFont);
// The count of screen texts the text pages made since start (the benchmark's allocation count).
int32 Computer_GetTextAllocations(void);
