// The status messages' screen: the HUD display of up to 24 status messages at once, a child of
// the status screen. An ordinary message opens as a box that grows, then types its text one
// character every second tick (and is copied into the mission computer's log); a cutscene message
// shows at once as a subtitle at the bottom of the screen. Also the messages' language pack,
// "LANGUAGE:messages.res", which a game loads when it starts and frees when it ends.
//
// Slots live from StatusMessageScreen_AddMessage to StatusMessageScreen_RemoveMessage; the
// screen's creation empties the computer log. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct Font;
struct ScreenText;
struct StatusMessage;

enum { STATUSMESSAGESCREEN_SLOTS = 24, STATUSMESSAGESCREEN_TEXT_SIZE = 4096, STATUSMESSAGESCREEN_LINES = 3 };

struct StatusMessageSlot {
    uint8 isUsed;
    QTaskRef* ptMessageRef;
    int32 nAge;   // ticks since the slot was filled
    int32 nHold;  // ticks since the text was complete
    int32 nTyped;  // characters typed
    int32 nLength;
    ScreenText* aptLine[STATUSMESSAGESCREEN_LINES];
    Font* ptIcon;   // the status screen's icon, or null
    Font* ptFont;
    uint8 isCutscene;
    float vGrowY, vGrowX;
    float vBoxHeight, vBoxWidth;
    char* zText;  // STATUSMESSAGESCREEN_TEXT_SIZE + 1 bytes while used
};

struct StatusMessageScreen {
    QTask tQTask;
    Font* ptOrdinaryFont;  // "font1.fnt"
    Font* ptCutsceneFont;  // "font4.fnt"
    StatusMessageSlot atSlots[STATUSMESSAGESCREEN_SLOTS];
};

void StatusMessageScreen_RegisterTaskType(void);
void StatusMessageScreen_UnregisterTaskType(void);
uint16 StatusMessageScreen_GetTaskType(void);
// A screen under ptParent; it becomes the one messages are shown on.
QTask* StatusMessageScreen_New(QTask* ptParent);
// The screen messages are shown on (the newest), null for none.
QTask* StatusMessageScreen_Get(void);
// The first free slot for the message's current part, -1 when all 24 are used (or no screen).
int32 StatusMessageScreen_AddMessage(QTask* ptScreen, QTask* ptMessage);
// Frees the slot (its reference, lines and text) and marks it unused; any index is checked.
void StatusMessageScreen_RemoveMessage(int32 nSlot, QTask* ptScreen);
// Every used slot of the current screen freed (a load, a restart, the script native).
void StatusMessageScreen_RemoveAll(void);
QTask* StatusMessageScreen_GetMessage(int32 nSlot);
Font* StatusMessageScreen_GetSlotFont(int32 nSlot);
const StatusMessageSlot* StatusMessageScreen_GetSlot(int32 nSlot);
// 40 times the width of "A" in "font1.fnt" plus 5.
int32 StatusMessageScreen_GetBoxIndent(void);
// Cuts the first nTyped characters of zText into lines no wider than vWidth on the font (at the
// last space, else before the character that reaches the width, or at a newline); at most nine
// lines and the rest as one more; the last three go into the three texts (and, when azOut is
// given, into azOut's three buffers of nOutSize bytes). Returns the number of lines cut.
int32 StatusMessageScreen_Layout(const char* zText, int32 nTyped, float vWidth, Font* ptFont, ScreenText** aptLine,
                                 char (*azOut)[256]);

// Makes "LANGUAGE:messages.res" available: kept when it is loaded, else read (fatal when it cannot
// be: "Failed to load resource: '%s'").
void StatusMessageScreen_LoadMessages(void);
// Unloads the pack when it is loaded.
void StatusMessageScreen_FreeMessages(void);
