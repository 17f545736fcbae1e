// The loading screen: not a task but a record that the flow and the level load create, advance
// step by step and print on while a level loads, drawing and presenting whole frames by itself
// (no tick or frame runs during a load): the mission's loading picture, a progress bar, a status
// line, in multiplayer the mission's name, and the level tips.
#pragma once

#include "base/qtypes.h"
#include "render/renderqueue.h"

struct ScreenImage;
struct ScreenText;
struct Font;
struct HintsScreen;

struct LoadingScreen {
    int32 nStepsTotal;  // steps that fill the bar
    int32 nSteps;       // steps done
    ScreenImage* ptPicture;
    Font* ptSmallFont;
    Font* ptBigFont;
    ScreenText* ptStatusText;
    ScreenText* ptTitleText;
    RenderView tView;
    HintsScreen* ptHints;
};

// Where the loading screen puts its parts on a display W by H (the bar's fill as drawn now).
struct LoadingScreenLayout {
    float vBarX, vBarY, vBarWidth, vBarHeight;
    float vFillWidth;
    float vStatusX, vStatusY;
};
void LoadingScreen_GetLayout(const LoadingScreen* ptScreen, int32 nWidth, int32 nHeight, LoadingScreenLayout* ptLayout);

LoadingScreen* LoadingScreen_Show(int32 nStepsTotal, int32 nMissionId, int32 isWithHints);
void LoadingScreen_Advance(LoadingScreen* ptScreen, int32 nSteps);
void LoadingScreen_Print(LoadingScreen* ptScreen, const char* zText);
void LoadingScreen_SetTextColour(LoadingScreen* ptScreen, float vRed, float vGreen, float vBlue);
void LoadingScreen_Draw(LoadingScreen* ptScreen);
void LoadingScreen_Free(LoadingScreen* ptScreen);
