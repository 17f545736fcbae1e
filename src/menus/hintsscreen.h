// The level tips of the loading screen: a task (at most one, with no parent) holding a heading and
// up to three tips read from the language texts "level%dtips/heading" and "level%dtips/tip%d", laid
// out as one block that the loading screen places under the score screen.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct Font;
struct ScreenText;

#define HINTSSCREEN_TIPS 3

struct HintsScreen {
    QTask tQTask;
    ScreenText* ptHeading;
    ScreenText* aptTips[HINTSSCREEN_TIPS];
    Font* ptFont;  // one reference of the font cache held
    float vX, vY;
    float vWidth;   // widest line of heading and tips
    float vHeight;  // from the top of the heading to the bottom of the last tip
};

void HintsScreen_RegisterTaskType(void);
void HintsScreen_UnregisterTaskType(void);
uint16 HintsScreen_GetTaskType(void);
// The hints of a level, or null when the font is missing or the level has no tips heading.
HintsScreen* HintsScreen_New(const char* zFontName, QTask* ptParent, float vX, float vY, int32 nLevel);
void HintsScreen_SetPosition(float vX, float vY);
int HintsScreen_GetPosition(float* pvX, float* pvY);
int HintsScreen_GetSize(float* pvWidth, float* pvHeight);
HintsScreen* HintsScreen_Get(void);
void HintsScreen_Draw(HintsScreen* ptHints);
