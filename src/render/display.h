// The display: the renderer's front door. Opens the display once at start-up (the display methods,
// the two render modes, each mode opened), keeps the display modes the back ends list and the
// current one, switches modes and places the game window, drives each frame (present and clear,
// render-queue flush) and keeps three callback chains (mode change, frame start, frame end). It
// installs the message box through which fatal errors, warnings and messages are shown. Everything
// it does to the device goes through render methods of the current mode.
//
// Frame order, once per drawn frame: a pending mode change (Display_SetMode), Display_SwapBuffers
// (present the previous frame, clear, empty the node buffer, frame-start callbacks), the draw pass,
// Display_RenderFrame (flush, the hook library's end of the 2-D pass, frame-end callbacks). A frame is thus presented at the next one's start.
#pragma once

#include "base/qtypes.h"

#define DISPLAY_TEXT_SIZE 128
#define DISPLAY_MODES 1000
#define DISPLAY_CALLBACKS 32

struct DisplayMode {
    int32 nUnused0;
    int32 nWidth, nHeight;
    int32 nSetToOne;  // 1 from enumeration and the options' requests; not read
    int32 nDepth;     // bits per pixel: 16 or 32
    uint8 isNoMultiSample;
    uint8 anFlags[3];  // the third takes part in the no-change test of Display_SetMode
    int32 nRenderMode;
    char zDevice[DISPLAY_TEXT_SIZE];  // adapter key; empty: the last key
    char zDescription[DISPLAY_TEXT_SIZE];
    int32 nUnused1;
    int32 nRefreshRate;  // filled in by the mode that sets it
};

struct DisplayAdapter {
    char zDriver[DISPLAY_TEXT_SIZE];
    char zDescription[DISPLAY_TEXT_SIZE];
};

// The request of the "Enum" method.
struct DisplayEnumRequest {
    DisplayAdapter* ptAdapters;
    int32* pnCount;
    int32 nMax;
};

// The node of "SnapshotPrimitive".
struct DisplaySnapshotNode {
    void* ptNext;
    int32 nMethod;
    int32 nUnused;
    uint8* pnBuffer;  // width * height * 3 bytes: B, G, R, rows from the top
};

typedef void (*DisplayCallback)(void);
enum DisplayChain { DISPLAY_CHAIN_MODECHANGE, DISPLAY_CHAIN_FRAMESTART, DISPLAY_CHAIN_FRAMEEND, DISPLAY_CHAINS };

void Display_Open(void);
void Display_Close(void);
// Switches to the listed mode nearest the request; returns 0 and changes nothing when no mode is
// listed (there is nothing to be near).
int32 Display_SetMode(DisplayMode* ptRequest);
void Display_UnsetMode(void* pxArgument);
void Display_SwapBuffers(void);
void Display_RenderFrame(void);
void Display_Swap(void);
void Display_Clear(void);
void Display_VSync(void);
DisplayMode* Display_GetMode(void);
// 4 * height / (3 * width) of the current mode; 1 while no mode is set.
float Display_GetAspectCorrection(void);
void Display_SetClearColour(int32 nRed, int32 nGreen, int32 nBlue);
void Display_GetClearColour(uint8* pnRed, uint8* pnGreen, uint8* pnBlue);
int32 Display_EnumModes(DisplayAdapter* ptAdapters, int32 nMax);
typedef void (*DisplayModeCallback)(const DisplayMode* ptMode);
int32 Display_ForEachMode(const DisplayMode* ptTemplate, int32 nMatch, DisplayModeCallback pfCallback);
// Takes the size of the listed mode of the request's depth nearest in pixel count; without a mode
// of that depth, the first listed mode's size. Returns 0 and leaves the request as it is when no
// mode is listed.
int32 Display_FindNearestMode(DisplayMode* ptRequest);
void Display_Snapshot(uint8* pnBuffer);
// The listed modes (Direct3D_EnumModes appends to them).
DisplayMode* Display_AddListedMode(void);
int32 Display_GetModeCount(void);
const DisplayMode* Display_GetListedMode(int32 nIndex);
int32 Display_IsOpen(void);
int32 Display_IsSet(void);
uint32 Display_GetFrameCount(void);

int32 Display_GetClipWindowMethod(void);
int32 Display_GetBlitMethod(void);
int32 Display_GetSnapshotMethod(void);
// "GetGFXCaps" takes a text buffer of DISPLAY_GFXCAPS_SIZE characters and fills it with the
// graphics capabilities of the open display (a line per value, zero-terminated).
#define DISPLAY_GFXCAPS_SIZE 1024
int32 Display_GetGFXCapsMethod(void);
int32 Display_GetOpenMethod(void);
int32 Display_GetCloseMethod(void);
int32 Display_GetSetModeMethod(void);
int32 Display_GetUnsetModeMethod(void);
// The "OffscreenBuffer" mode; -1 while the display is not open.
int32 Display_GetOffscreenMode(void);
int32 Display_GetRestoreMethod(void);
int32 Display_GetVSyncMethod(void);
int32 Display_GetSwapBuffersMethod(void);
int32 Display_GetClearMethod(void);
int32 Display_GetEnumMethod(void);
// "DrawComputerFilter": the mission computer's screen filter, which may switch the broken-screen
// flag; 0 without a display mode or a method in the current mode.
int32 Display_GetComputerFilterMethod(void);
int32 Display_DrawComputerFilter(int32* pisBroken);

int32 Display_AddCallback(DisplayChain eChain, DisplayCallback pfCallback);
int32 Display_AddModeChangeCallback(DisplayCallback pfCallback);
int32 Display_AddFrameStartCallback(DisplayCallback pfCallback);
int32 Display_AddFrameEndCallback(DisplayCallback pfCallback);
void Display_RemoveModeChangeCallback(DisplayCallback pfCallback);
void Display_RemoveFrameStartCallback(DisplayCallback pfCallback);
void Display_RemoveFrameEndCallback(DisplayCallback pfCallback);
void Display_ClearCallbacks(void);
// The error box: cursor shown, a box with the text under the window title, cursor hidden again.
int Display_ShowErrorBox(const char* zText);
