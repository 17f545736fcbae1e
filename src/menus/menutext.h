// Menu texts and buttons: MenuText is a localised line of text in a menu font that can be clicked
// or chosen with Return when enabled, highlighted with the menu set's glow sprite; its enabled,
// visible and collect expressions are evaluated every tick. MenuTextSelection groups texts so that
// the number keys choose them. MenuButton is a plain sprite that tracks the mouse.
#pragma once

#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "menus/menuwindow.h"

struct Font;
struct ScreenText;

#define MENUTEXT_NAME 64

// Colour indexes of "ColourIndex" (bits 0-1; bit 4 draws at half brightness).
enum { TEXT_BLACK = 0, TEXT_WHITE = 1, TEXT_GREEN = 2, TEXT_ORANGE = 3 };
#define MENUTEXT_HALF_BRIGHT 0x10

struct MenuText {
    MenuWindow tWindow;
    char zTextKey[MENUTEXT_NAME];
    char zFontName[MENUTEXT_NAME];
    char zClickSound[MENUTEXT_NAME];
    ScreenText* ptText;
    int32 nColourIndex;
    LevelExpression tOnClick;
    LevelExpression tIsEnabled;
    LevelExpression tIsVisible;
    LevelExpression tCollectText;
    int32 nTextValue;  // script variable "<name>.nID"
    uint8 isSymbolsRegistered;
    Font* ptGlow;
    uint8 isDimWhenDisabled;
    int32 isEnabled;
    int32 isVisible;
    int32 isActivateRequest;  // a number key of the selection chose the text
    // Our own: the font the text object is on, and the registered variable's name.
    Font* ptFont;
    char zVariable[TASKNAME_SIZE + 8];
};

struct MenuButton {
    MenuWindow tWindow;
    char zSpriteName[MENUTEXT_NAME];
    Font* ptSprite;
};

void MenuText_RegisterTaskTypes(void);
void MenuText_UnregisterTaskTypes(void);
void MenuButton_RegisterTaskType(void);
void MenuButton_UnregisterTaskType(void);

uint16 MenuText_GetTaskType(void);
uint16 MenuTextSelection_GetTaskType(void);
uint16 MenuButton_GetTaskType(void);

// The alpha of the menus' texts and value widgets at the manager's fade level: they appear only in
// the second half of a fade (full level without a manager).
float MenuText_FadeAlpha(const MenuWindow* ptWindow);

// The text colour table on the 0..128 scale: 0 to 3 the TEXT_ colours, 4 the highlight (another
// index reads as white).
const float* MenuText_GetColour(int32 nIndex);

// Sets the text and value of the MenuText whose collect expression is being evaluated, and its
// size; nothing when none is.
void MenuText_SetCurrentText(const char* zText, int32 nValue);
