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

struct ScreenText;
struct StatusScreenNet;

#define STATUSSCREEN_ALIAS "STATUSSCREEN:"
#define STATUSSCREEN_RESOURCE "STATUSSCREEN:status.res"
#define STATUSSCREEN_FONT "LOCAL:common/fonts/fontmp.fnt"
#define STATUSSCREEN_BOMB_ICON "STATUSSCREEN:a_c4.spr"  // the C4 charge its carrier sees by the radar

enum { STATUSSCREEN_ICONS = 4 };
// Texts one frame of the multiplayer half draws at most: a full server's scoreboard (35 rows of up
// to five) with its heads, the graph and the mode lines come to about 200.
enum { STATUSSCREEN_TEXTS = 256 };
enum { STATUSSCREEN_WEAPON_PANEL = 0, STATUSSCREEN_WEAPON_AMMO = 1, STATUSSCREEN_WEAPON_TEXTS = 3 };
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
    // The multiplayer half (statusscreenmp.cpp): the blink, the scoreboard's hold, the radar's
    // range, and the texts one frame draws, taken in turn from a pool made once.
    float vBlinkPhase;       // 0 to 2, + 1/15 a tick
    int32 nScoreboardTicks;  // counts down; the scoreboard stays up after a round while above 0
    float vRadarRange;       // world units, 204800 (50 m) to 2048000 (500 m)
    int32 isScoreboardShown;
    int32 nTextsUsed;
    ScreenText* aptTexts[STATUSSCREEN_TEXTS];
    int32 isMenusParked;     // the menus rest while the scoreboard or the chat line is up
    char zChatLine[256];     // the chat line as it is typed, empty for none
    float avChatColour[3];   // 0..128
    ScreenText* ptChatText;
    Font tBombIcon;
    uint8 isBombIconLoaded;
    // The weapon shown: its panel's text and its two fire types' ammunition texts (on the font).
    ScreenText* aptWeaponTexts[STATUSSCREEN_WEAPON_TEXTS];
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
// One line in white centred at a screen point (fractions of the screen) with an alpha of 0 to 1:
// the name tags and radio labels over other players, in the screen's font (nothing without a
// screen) or in the font given.
void StatusScreen_DrawLabel(const char* zText, float x, float y, float vAlpha);
void StatusScreen_DrawLabelInFont(Font* ptFont, const char* zText, float x, float y, float vAlpha);

// ---- the multiplayer half (statusscreenmp.cpp) ----
#define STATUSSCREEN_RADAR_MIN 204800.0f   // 50 m in world units
#define STATUSSCREEN_RADAR_MAX 2048000.0f  // 500 m
#define STATUSSCREEN_RADAR_STEP 460800.0f  // 112.5 m
// The console command "netstats" (0 or 1 sets the network statistics flag, no argument reports it).
void StatusScreen_RegisterMultiplayer(void);
void StatusScreen_UnregisterMultiplayer(void);
int StatusScreen_IsNetStats(void);
void StatusScreen_SetNetStats(int isOn);
// The radar's range after a zoom key: out narrows by one step (at least 50 m), in widens (at most 500 m).
float StatusScreen_StepRadar(float vRange, int isZoomIn);
// One tick: the blink, the scoreboard's hold, the radar's zoom keys (pressed flags of the first word).
void StatusScreen_RunMultiplayer(StatusScreen* s, uint32 nPressedFlags);
// One frame of the multiplayer HUD over ptNet (the timer, money, mode texts, radar, scoreboard,
// objective line and statistics graph); isInView: the camera shows the local player's own view,
// unzoomed, and the mission computer is closed (the lines that need the view are drawn).
void StatusScreen_DrawMultiplayer(StatusScreen* s, const StatusScreenNet* ptNet, int isInView, int isScoreKey);
// The chat input line while it is typed (null or empty: none), and its colour (r, g, b on 0..1).
void StatusScreen_SetChatLine(const char* zText);
void StatusScreen_SetChatColour(float vRed, float vGreen, float vBlue);
// "Until map change: %d minute%s, %d second%s" for the ticks left of the level's play time.
void StatusScreen_FormatMapChange(int32 nTicks, char* zOut, int32 nSize);
// The text broken at its spaces (and its own line ends) into at most nLines lines no wider than
// vWidth pixels on the font; a word wider than a line stands alone on one, and what does not fit
// into the lines is left out. The count of lines used.
enum { STATUSSCREEN_LINE = 256 };
int32 StatusScreen_WrapText(const Font* ptFont, const char* zText, float vWidth, char (*azLines)[STATUSSCREEN_LINE],
                            int32 nLines);
// The texts of the multiplayer frame: frees the pool (the screen's Delete).
void StatusScreen_FreeMultiplayer(StatusScreen* s);
