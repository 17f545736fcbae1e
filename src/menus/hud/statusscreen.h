// The status screen: the head-up display a level's game screen owns. Built here is the shell a
// single-player level needs: the file alias "STATUSSCREEN:" and its resource "status.res", the
// font "fontmp.fnt", the four message icons, the two text scrollers (the main lines: chat and
// kills; the centre lines: status texts), the status-message screen as a child, and the
// "StatusDisplay" that the camera's human gets to draw its own display. The radar, scoreboard and
// the session's texts of a multiplayer game come on top of it.
//
// Life: the game screen creates it in every level and deletes it with itself. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "render/font.h"
#include "render/renderqueue.h"
#include "task/qtask.h"

#define STATUSSCREEN_ALIAS "STATUSSCREEN:"
#define STATUSSCREEN_RESOURCE "STATUSSCREEN:status.res"
#define STATUSSCREEN_FONT "LOCAL:common/fonts/fontmp.fnt"

enum { STATUSSCREEN_ICONS = 4 };
// The message icons' files, in the order of a status message's "Sprite" names.
extern const char* const StatusScreen_azIcons[STATUSSCREEN_ICONS];

struct StatusScreen {
    QTask tQTask;
    Font* ptFont;  // from the font cache
    float vLineHeight;
    Font atIcons[STATUSSCREEN_ICONS];
    uint8 aisIconLoaded[STATUSSCREEN_ICONS];
    QTask* ptMainScroller;
    QTask* ptCentreScroller;
    QTask* ptMessageScreen;
    RenderView tView;
};

void StatusScreen_RegisterTaskType(void);
void StatusScreen_UnregisterTaskType(void);
uint16 StatusScreen_GetTaskType(void);
// A status screen under ptParent (fatal "Failed to load resource: '%s'" without "status.res").
QTask* StatusScreen_New(QTask* ptParent);
// The newest status screen, null for none.
StatusScreen* StatusScreen_Get(void);
// The icon of index 0..3 ("kessa", "note", "ammo", "weapon") of the current screen, or null.
Font* StatusScreen_GetIcon(int32 nIcon);
// The row height of the status screen's font, 0 without a screen.
float StatusScreen_GetLineHeight(void);
// A status text into the centre lines (sample "statusmessage"), written to the multiplayer log.
void StatusScreen_AddMessage(const char* zText, int32 nColour);
// A text into the main lines, written to the multiplayer log.
void StatusScreen_Printf(int32 nColour, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
// An announcement: into the centre lines (sample "statusmessage"), echoed to the console.
void StatusScreen_Announce(const char* zText, int32 nColour);
