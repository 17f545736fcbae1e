// The menus' lists: ListBox shows one entry at a time between two arrow buttons, ScrollListBox a
// scrolling column of lines with a scroll bar, keyboard focus and double-click, PictureBox one
// picture of a set and TextBox one word-wrapped text of a set. Each is filled while its screen's
// data is read: the widget is the box being filled of its type while its collect script runs, and
// natives add the entries through the add functions below. Scripts reach the chosen entry's key as
// "<name>.nActiveID".
#pragma once

#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "menus/menuwindow.h"

struct Font;
struct ScreenText;
struct SlideBar;

#define LISTBOX_ITEMS 128
#define LISTBOX_TEXT 256
#define SCROLLLIST_LINES 64
#define SCROLLLIST_NAME 128
#define PICTUREBOX_ITEMS 32
#define PICTUREBOX_NAME 64
#define TEXTBOX_ITEMS 32
#define TEXTBOX_TEXT 256

struct ListBoxItem {
    int32 nKey;
    char zText[LISTBOX_TEXT];
};

struct ListBox {
    MenuWindow tWindow;
    char zSpriteName[64];
    char zFontName[64];
    QTask* ptButtonLeft;  // MenuButton tasks without a parent
    QTask* ptButtonRight;
    ListBoxItem atItems[LISTBOX_ITEMS];
    int32 nItems;
    int32 nActiveIndex;
    int32 nActiveKey;  // script variable "<name>.nActiveID"
    int32 nTextWidth;  // "Width"
    ScreenText* ptText;
    LevelExpression tIsEnabled, tCollectItems, tGetData, tSetData, tModifyData;
    uint8 isEnabled;
    // Our own: the font of the text object, the variable's name.
    Font* ptFont;
    uint8 isSymbolsRegistered;
    char zVariable[TASKNAME_SIZE + 16];
};

struct ScrollListLine {
    int32 nKey;
    char zName[SCROLLLIST_NAME];
    char zShown[LISTBOX_TEXT];
    int32 isLanguageKey;
};

struct ScrollListBox {
    MenuWindow tWindow;
    ScrollListLine atLines[SCROLLLIST_LINES];
    int32 nLines;
    char zFontName[64];
    int32 nActiveEntry;  // script variable "<name>.nActiveEntry"
    int32 nActiveKey;    // script variable "<name>.nActiveID"
    int32 nLastClickTick;
    int32 isUpdate;      // script variable "<name>.isUpdate"
    uint8 isScrollPending;
    uint8 isSymbolsRegistered;
    uint8 hasScrollBar;
    uint8 isFocused;
    ScreenText* ptMeasureText;
    LevelExpression tCollectItems, tGetData, tSetData, tOnSelect, tOnFocus;
    int32 nLineHeight;
    SlideBar* ptScrollBar;
    QTask* ptListArea;  // a MenuWindow without a parent
    // Our own: the font, the text drawn for each row, the variables' names.
    Font* ptFont;
    ScreenText* ptRowText;
    char azVariables[3][TASKNAME_SIZE + 16];
};

struct PictureBoxItem {
    char zSprite[PICTUREBOX_NAME];
    int32 nKey;
    Font* ptSprite;
};

struct PictureBox {
    MenuWindow tWindow;
    PictureBoxItem atPictures[PICTUREBOX_ITEMS];
    int32 nActiveIndex;
    int32 nPictures;
    float vRed, vGreen, vBlue, vAlpha;
    int32 isActivateRequest;
    LevelExpression tOnClick, tCollectItems, tGetActive, tGetColour;
    char zClickSound[64];
};

struct TextBoxItem {
    char zTextKey[TEXTBOX_TEXT];
    int32 nKey;
    char zShown[TEXTBOX_TEXT];
};

struct TextBox {
    MenuWindow tWindow;
    char zFontName[64];
    ScreenText* ptText;
    Font* ptFont;
    TextBoxItem atTexts[TEXTBOX_ITEMS];
    int32 nActiveIndex;
    int32 nTexts;
    LevelExpression tCollectItems, tGetActive;
};

void ListBox_RegisterTaskType(void);
void ListBox_UnregisterTaskType(void);
void ScrollListBox_RegisterTaskType(void);
void ScrollListBox_UnregisterTaskType(void);
void PictureBox_RegisterTaskType(void);
void PictureBox_UnregisterTaskType(void);
void TextBox_RegisterTaskType(void);
void TextBox_UnregisterTaskType(void);

// Appends an entry to the list box being filled unless it is full (128) or has the key already.
void ListBox_AddItem(int32 nKey, const char* zText);
// Appends a line to the scroll list box being filled unless it has the key already or is full (64
// lines: the line is dropped). The second form adds a language key.
void ScrollListBox_AddLine(int32 nKey, const char* zName, int32 isLanguageKey);
void ScrollListBox_AddLanguageLine(int32 nKey, const char* zName);
// The scroll list box being filled already holds 64 lines (or none is being filled).
int ScrollListBox_IsFull(void);
// Appends a picture to the picture box being filled unless the key is there; 0 when it is full.
int PictureBox_AddItem(const char* zSprite, int32 nKey);
void PictureBox_SetColour(float vRed, float vGreen, float vBlue, float vAlpha);
// Appends a text to the text box being filled unless the key is there or it is full.
void TextBox_AddItem(const char* zTextKey, int32 nKey);
