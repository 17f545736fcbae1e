// The menus' input box: a line of text typed on the keyboard. The screen's data events read it
// through its "Get Data Script" and write it back through its "Set Data Script"; scripts reach the
// text as "<name>.zData". A click or Return starts editing, Return or Escape ends it.
#pragma once

#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "menus/menuwindow.h"

struct Font;
struct ScreenText;

#define INPUTBOX_DATA 256

struct InputBox {
    MenuWindow tWindow;
    char zData[INPUTBOX_DATA];
    LevelExpression tGetData, tSetData, tOnModify;
    uint8 isSymbolsRegistered;
    uint8 isEditing;
    uint8 isHidden;   // "Hide Input": shown as asterisks
    uint8 isNumeric;  // "Numeric Input": digits and "." only
    Font* ptFont;
    ScreenText* ptText;
    int32 nCursor;
    int32 nMaxLength;  // "String Length": the text holds at most nMaxLength - 1 characters
    // Our own: the registered variable's name and the ticks spent editing (the cursor's blink).
    char zVariable[TASKNAME_SIZE + 8];
    int32 nEditTicks;
};

void InputBox_RegisterTaskType(void);
void InputBox_UnregisterTaskType(void);
uint16 InputBox_GetTaskType(void);

// The box whose "Get Data Script" is being evaluated, or null: natives copy their text into it.
InputBox* InputBox_GetCurrent(void);
// Copies the text into the box being filled (cut to its length); nothing when none is.
void InputBox_SetCurrentText(const char* zText);
