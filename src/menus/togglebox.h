// The menus' toggle box: a yes-or-no value shown as two halves, "Yes" on the left and "No" on the
// right. The screen's data events read and write it through its data scripts; scripts reach the
// value as "<name>.isOn". Keys reach it through a selectable frame around it (Left yes, Right no).
#pragma once

#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "menus/menuwindow.h"

struct ScreenText;

struct ToggleBox {
    MenuWindow tWindow;
    QTask* ptYesHalf;  // MenuWindow tasks without a parent: their rectangles and mouse flags
    QTask* ptNoHalf;
    ScreenText* ptYesText;
    ScreenText* ptNoText;
    int32 isOn;  // script variable "<name>.isOn"
    uint8 isSymbolsRegistered;
    LevelExpression tIsEnabled;
    LevelExpression tGetData, tSetData, tModifyData;
    uint8 isEnabled;
    char zVariable[TASKNAME_SIZE + 8];  // our own: the registered variable's name
};

void ToggleBox_RegisterTaskType(void);
void ToggleBox_UnregisterTaskType(void);
uint16 ToggleBox_GetTaskType(void);
