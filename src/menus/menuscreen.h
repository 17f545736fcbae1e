// The container widgets of the menus: MenuScreen (one page of a menu set, addressed by its level
// task id: widgets, background picture and logo, an optional frame, scripts on Escape and on
// reading and writing its data, an optional time-out to another screen), MenuFrame (a selectable
// box of eight sprite pieces that hands its highlight and keys to the widgets inside, a click on it
// as Return) and DialogWindow (the decorated window of a popup; "SwapKeys" makes Left and Right
// navigate).
#pragma once

#include "app/levelexpression.h"
#include "menus/menuwindow.h"

struct Font;
struct ScreenImage;

#define MENUSCREEN_NAME 64

struct MenuScreen {
    MenuWindow tWindow;
    char zBackground[MENUSCREEN_NAME];
    char zLogo[MENUSCREEN_NAME];
    ScreenImage* ptBackground;
    ScreenImage* ptLogo;
    int32 nLogoCentreX, nLogoCentreY;
    int32 nFrameX0, nFrameX1, nFrameY0, nFrameY1;
    // The "VarString" parameters are the expressions' source texts (their first field).
    LevelExpression tOnEscape;
    LevelExpression tOnInitData;
    LevelExpression tOnChangeData;
    int32 nTimeoutTicks;   // -1 never
    int32 nTimeoutScreen;
    int32 nUserData;
    uint8 isFrame;
    uint8 isRightJustify;
    uint8 isUserDataRegistered;
    char zUserDataName[96];
};

#define MENUFRAME_PIECES 8

struct MenuFrame {
    MenuWindow tWindow;
    char zSpriteName[MENUSCREEN_NAME];
    Font* aptPieces[MENUFRAME_PIECES];  // top-left, top, top-right, right, bottom-right, bottom, bottom-left, left
};

struct DialogWindow {
    MenuWindow tWindow;
    uint8 isSwapKeys;
};

void MenuScreen_RegisterTaskType(void);
void MenuScreen_UnregisterTaskType(void);
void MenuFrame_RegisterTaskType(void);
void MenuFrame_UnregisterTaskType(void);
void DialogWindow_RegisterTaskType(void);
void DialogWindow_UnregisterTaskType(void);

uint16 MenuScreen_GetTaskType(void);
uint16 MenuFrame_GetTaskType(void);
uint16 DialogWindow_GetTaskType(void);
int DialogWindow_IsSwapKeys(const DialogWindow* ptDialog);

// The frame's sprite pieces as the draw lays them out (tests read the placement of each piece).
struct MenuFramePlacement {
    int32 nPiece;  // 0..7
    int32 nX, nY;
};
// Calls pfPlace for each piece drawn, in draw order; x, y, w, h the frame in screen pixels.
void MenuFrame_Layout(const MenuFrame* ptFrame, int32 nX, int32 nY, int32 nW, int32 nH,
                      void (*pfPlace)(const MenuFramePlacement* ptPlace, void* pxUser), void* pxUser);
