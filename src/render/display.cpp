// The display: open and close, the list of display modes, mode switches with window placement,
// the frame functions and the three callback chains. Called by the engine hub at start-up and
// shutdown, by the screens once per drawn frame and by the options when the mode changes.
// Invariant: a mode is set (display-set flag) exactly while the current mode's back end has a device.
#include "render/display.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "app/app.h"
#include "app/infochannel.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/error.h"
#include "platform/window/window.h"
#include "render/d3d/direct3d.h"
#include "render/hookpoint.h"
#include "render/offscreen.h"
#include "render/rendermode.h"
#include "render/renderqueue.h"

// Holds the display's whole state in one static record and passes each operation to the selected
// render mode by method number. Display_Open creates these numbers and must run before the rest.
// Display_SetMode fits a request to the mode list, takes down the old mode, places the window and
// brings up the new back end. During a frame, Display_RenderFrame flushes the render queue and
// runs the frame-end chain, while Display_SwapBuffers presents, clears and runs the frame-start
// chain. The chains share one pool of callback slots.
struct DisplayCallbackSlot {
    DisplayCallbackSlot* ptNext;
    DisplayCallback pfCallback;
};

static struct {
    int32 isOpen;
    int32 isSet;
    DisplayMode tCurrent;
    // Device name of the mode last set; stands in when a later request leaves its name empty.
    char zLastDevice[DISPLAY_TEXT_SIZE];
    DisplayMode atModes[DISPLAY_MODES];
    int32 nModes;
    // Counts swaps, with or without a mode set; Display_Open does not restart it.
    uint32 nFrames;
    uint8 anClear[3];
    int32 isQuiet;
    int32 nOffscreenMode;
    // One pool for all three chains: a slot taken by one is no longer free for the others.
    DisplayCallbackSlot atSlots[DISPLAY_CALLBACKS];
    DisplayCallbackSlot* aptChain[DISPLAY_CHAINS];
    int32 nOpen, nClose, nSetMode, nUnsetMode, nRestore, nVSync, nSwapBuffers, nClear, nEnum, nGFXCaps;
    // Starts at -1 so that Display_DrawComputerFilter can refuse before the display is opened.
    int32 nComputerFilter = -1;  // "DrawComputerFilter"
    int32 nClipWindow, nBlit, nSnapshot;
} display;

/*
==============================================================================
OPEN AND CLOSE
==============================================================================
*/
static void Display_QuietOption(const char* zValue) {
    (void)zValue;
    display.isQuiet = 1;
}

int Display_ShowErrorBox(const char* zText) {
    // ShowCursor keeps a counter, so the raise here must be matched by the lowering after the box
    // closes, or the cursor would stay visible.
    ShowCursor(1);
    MessageBoxA(AppContext_GetWindow(), zText, AppContext_GetAppName() ? AppContext_GetAppName() : "",
                MB_OK | MB_ICONERROR);
    ShowCursor(0);
    return 0;
}

static void Display_InstallOffscreenBuffer(void) {
    OffscreenBuffer_InstallRenderMode();
    display.nOffscreenMode = OffscreenBuffer_GetRenderMode();
}

static void Display_OpenMode(const RenderModeInfo* ptInfo, void* pxData) {
    (void)pxData;
    RenderMode_CallMethod(ptInfo->nMode, display.nOpen, nullptr);
}

// The order matters: method numbers exist and the callback chains are empty before the render
// modes are installed, so installers can read the numbers, and callbacks they add are not wiped.
void Display_Open(void) {
    if (display.isOpen) Error_FatalExit("Display can only be opened once!");
    display.zLastDevice[0] = 0;
    display.nOpen = RenderMode_CreateMethod("DisplayOpen");
    display.nClose = RenderMode_CreateMethod("DisplayClose");
    display.nSetMode = RenderMode_CreateMethod("DisplaySetMode");
    display.nUnsetMode = RenderMode_CreateMethod("DisplayUnsetMode");
    display.nRestore = RenderMode_CreateMethod("DisplayRestore");
    display.nVSync = RenderMode_CreateMethod("DisplayVSync");
    display.nSwapBuffers = RenderMode_CreateMethod("DisplaySwapBuffers");
    display.nClear = RenderMode_CreateMethod("DisplayClear");
    display.nEnum = RenderMode_CreateMethod("Enum");
    display.nGFXCaps = RenderMode_CreateMethod("GetGFXCaps");
    display.nComputerFilter = RenderMode_CreateMethod("DrawComputerFilter");
    display.isSet = 0;
    display.nModes = 0;
    // A display opened anew has no mode yet, whatever the last one before a close was.
    display.tCurrent = DisplayMode{};
    display.tCurrent.nRenderMode = -1;
    Display_ClearCallbacks();
    display.nClipWindow = RenderMode_CreatePrimitiveMethod("ClipWindowPrimitive");
    display.nBlit = RenderMode_CreatePrimitiveMethod("BlitPrimitive");
    display.nSnapshot = RenderMode_CreatePrimitiveMethod("SnapshotPrimitive");
    RenderQueue_SetPrimitiveMethods(display.nClipWindow, display.nBlit);
    Direct3D_InstallRenderMode();
    Display_InstallOffscreenBuffer();
    // Runs only after both render modes are installed, so that both are there to receive the open
    // call.
    RenderMode_ForEach(Display_OpenMode, nullptr);
    Error_SetFatalHandler(Display_ShowErrorBox);
    display.isQuiet = 0;
    AppMain_ParseOption("quiet", Display_QuietOption);
    // The quiet option drops the boxes for warnings and messages only; the fatal handler is set
    // either way.
    if (!display.isQuiet) {
        Error_SetWarningHandler(Display_ShowErrorBox);
        Error_SetMessageHandler(Display_ShowErrorBox);
    }
    display.isOpen = 1;
}

static void Display_CloseMode(const RenderModeInfo* ptInfo, void* pxData) {
    (void)pxData;
    RenderMode_CallMethod(ptInfo->nMode, display.nClose, nullptr);
}

void Display_Close(void) {
    // The close calls need the render modes and the method numbers, so both are removed only
    // afterwards, the numbers in the reverse order of their creation.
    RenderMode_ForEach(Display_CloseMode, nullptr);
    Direct3D_RemoveRenderMode();
    OffscreenBuffer_RemoveRenderMode();
    for (int32 nMethod : {display.nSnapshot, display.nBlit, display.nClipWindow})
        RenderMode_FreePrimitiveMethod(nMethod);
    RenderMode_FreeMethod(display.nComputerFilter);
    // Back to the unopened value, so a filter draw after closing is refused.
    display.nComputerFilter = -1;
    for (int32 nMethod : {display.nGFXCaps, display.nEnum, display.nClear, display.nSwapBuffers, display.nVSync,
                          display.nRestore, display.nUnsetMode, display.nSetMode, display.nClose, display.nOpen})
        RenderMode_FreeMethod(nMethod);
    display.isOpen = 0;
}

/*
==============================================================================
DISPLAY MODES
==============================================================================
*/
int32 Display_FindNearestMode(DisplayMode* ptRequest) {
    // With no mode listed there is nothing to be near: refused, the request left as it is.
    if (display.nModes == 0) return 0;
    const DisplayMode* ptBest = nullptr;
    int64 nBest = 0;
    // Modes are compared by pixel count, not by shape. A request of 1000x700 has 700000 pixels:
    // 800x600 is 220000 away and 1024x768 is 86432 away, so 1024x768 wins. The 64-bit product
    // avoids overflow.
    int64 nPixels = (int64)ptRequest->nWidth * ptRequest->nHeight;
    for (int32 i = 0; i < display.nModes; i++) {
        const DisplayMode& tMode = display.atModes[i];
        if (tMode.nDepth != ptRequest->nDepth) continue;
        int64 nDifference = llabs((int64)tMode.nWidth * tMode.nHeight - nPixels);
        // The strict comparison keeps the earlier listed mode on a tie.
        if (!ptBest || nDifference < nBest) {
            ptBest = &tMode;
            nBest = nDifference;
        }
    }
    // When no mode has the requested depth, the first listed mode gives the size. The request's
    // depth stays as asked, since only width and height are written.
    if (!ptBest) ptBest = &display.atModes[0];
    ptRequest->nWidth = ptBest->nWidth;
    ptRequest->nHeight = ptBest->nHeight;
    return 1;
}

static void Display_RunChain(DisplayChain eChain) {
    // The next link is read after the callback returns. A callback may unlink itself, because a
    // removed slot keeps its link, and one added during the run goes to the head and waits for the
    // next run.
    for (DisplayCallbackSlot* ptSlot = display.aptChain[eChain]; ptSlot; ptSlot = ptSlot->ptNext) ptSlot->pfCallback();
}

// The game window: the whole screen in full screen, else the mode's size centred, enlarged for
// the window's frame and caption.
static void Display_PlaceWindow(const DisplayMode* ptRequest) {
    HWND hWnd = AppContext_GetWindow();
    if (!hWnd) return;
    int nScreenWidth = GetSystemMetrics(SM_CXSCREEN), nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT tRect;
    if (AppContext_IsFullscreen()) {
        tRect = RECT{0, 0, nScreenWidth, nScreenHeight};
    } else {
        // On a 1280x1024 screen an 800x600 mode gets left 240, top 212, right 1040 and bottom 812.
        tRect.left = (nScreenWidth - ptRequest->nWidth) / 2;
        tRect.top = (nScreenHeight - ptRequest->nHeight) / 2;
        tRect.right = tRect.left + ptRequest->nWidth;
        tRect.bottom = tRect.top + ptRequest->nHeight;
    }
    // Treats the rectangle as the client area and pushes its edges outwards, so position and size
    // must both be taken from the adjusted values. The last argument says that the window has no
    // menu.
    AdjustWindowRect(&tRect, App_GetWindowStyle(AppContext_IsFullscreen()), 0);
    Win32_PlaceWindow(hWnd, tRect.left, tRect.top, tRect.right - tRect.left, tRect.bottom - tRect.top);
    ShowWindow(hWnd, SW_SHOWDEFAULT);
}

// Changes the caller's request: the size becomes that of a listed mode and an empty device name
// may be filled in. Returns 0 only when no mode is listed, and then the current mode is left
// alone.
int32 Display_SetMode(DisplayMode* ptRequest) {
    if (!Display_FindNearestMode(ptRequest)) {
        Error_Warning("Display_SetMode: no display mode is listed; %dx%d at %d bits refused", ptRequest->nWidth,
                      ptRequest->nHeight, ptRequest->nDepth);
        return 0;
    }
    if (display.isSet) {
        // Must precede the comparison below, or a request without a device name would differ from
        // the current mode and force a needless switch.
        if (!ptRequest->zDevice[0]) memcpy(ptRequest->zDevice, display.zLastDevice, DISPLAY_TEXT_SIZE);
        const DisplayMode& c = display.tCurrent;
        // An equal request ends here, without running the mode-change chain or touching the
        // window. Of the flags, only anFlags[2] counts as a difference.
        if (ptRequest->nWidth == c.nWidth && ptRequest->nHeight == c.nHeight && ptRequest->nDepth == c.nDepth &&
            ptRequest->nRenderMode == c.nRenderMode && ptRequest->anFlags[2] == c.anFlags[2] &&
            strncmp(ptRequest->zDevice, c.zDevice, DISPLAY_TEXT_SIZE) == 0)
            return 1;
    }
    // Runs while the old mode, if there is one, is still up, so callbacks can still use its back
    // end.
    Display_RunChain(DISPLAY_CHAIN_MODECHANGE);
    if (display.isSet) Display_UnsetMode(ptRequest);
    Display_PlaceWindow(ptRequest);
    // Selection has to come first, because RenderMode_CallLive goes to the selected render mode.
    RenderMode_Select(ptRequest->nRenderMode);
    RenderMode_CallLive(display.nSetMode, ptRequest);
    display.isSet = 1;
    // Read from the current mode after the back end's call, not from the request; this function
    // does not write tCurrent itself.
    memcpy(display.zLastDevice, display.tCurrent.zDevice, DISPLAY_TEXT_SIZE);
    return 1;
}

// Does nothing without a mode, so repeated calls do no harm. The argument goes to the back end
// unread; Display_SetMode passes the coming request.
void Display_UnsetMode(void* pxArgument) {
    if (!display.isSet) return;
    // The back end must be called before the deselection, while it is still the live one.
    RenderMode_CallLive(display.nUnsetMode, pxArgument);
    display.tCurrent.nRenderMode = -1;
    RenderMode_Deselect();
    display.isSet = 0;
}

int32 Display_EnumModes(DisplayAdapter* ptAdapters, int32 nMax) {
    int32 nMode = RenderMode_GetCurrent();
    // Before a mode is selected, the Direct3D render mode answers, so adapters can be listed ahead
    // of the first Display_SetMode.
    if (nMode < 0) nMode = Direct3D_GetRenderMode();
    if (nMode < 0 || !RenderMode_InvokeMethod(nMode, display.nEnum)) return 0;
    int32 nCount = 0;
    // The back end reports its count through the pointer to nCount, which stays 0 if it writes
    // nothing.
    DisplayEnumRequest tRequest{ptAdapters, &nCount, nMax};
    RenderMode_CallMethod(nMode, display.nEnum, &tRequest);
    return nCount;
}

// The bits of nMatch choose the fields that must equal the template: 1 width, 2 height, 4 depth, 8
// render mode. So 5 asks for equal width and depth, and 0 or a null template accepts every listed
// mode. With a null callback the modes are only counted.
int32 Display_ForEachMode(const DisplayMode* ptTemplate, int32 nMatch, DisplayModeCallback pfCallback) {
    int32 nCount = 0;
    for (int32 i = 0; i < display.nModes; i++) {
        const DisplayMode& tMode = display.atModes[i];
        if (ptTemplate) {
            if ((nMatch & 1) && tMode.nWidth != ptTemplate->nWidth) continue;
            if ((nMatch & 2) && tMode.nHeight != ptTemplate->nHeight) continue;
            if ((nMatch & 4) && tMode.nDepth != ptTemplate->nDepth) continue;
            if ((nMatch & 8) && tMode.nRenderMode != ptTemplate->nRenderMode) continue;
        }
        nCount++;
        if (pfCallback) pfCallback(&tMode);
    }
    return nCount;
}

// The entry counts as listed at once, zeroed, and the caller fills it in through the pointer. Null
// means that the list is full.
DisplayMode* Display_AddListedMode(void) {
    if (display.nModes >= DISPLAY_MODES) return nullptr;
    DisplayMode* ptMode = &display.atModes[display.nModes++];
    memset(ptMode, 0, sizeof(*ptMode));
    return ptMode;
}

int32 Display_GetModeCount(void) { return display.nModes; }
// The index is not checked: it must be at least 0 and below Display_GetModeCount.
const DisplayMode* Display_GetListedMode(int32 nIndex) { return &display.atModes[nIndex]; }

/*
==============================================================================
FRAMES
==============================================================================
*/
void Display_SwapBuffers(void) {
    // Present first, then clear: the finished picture has to be shown before the buffer is wiped
    // for the next one.
    if (display.isSet) RenderMode_CallLive(display.nSwapBuffers, nullptr);
    display.nFrames++;
    if (display.isSet) RenderMode_CallLive(display.nClear, nullptr);
    RenderQueue_Reset();
    // Comes last, so that whatever the callbacks queue for the new frame is not lost in the queue
    // reset.
    Display_RunChain(DISPLAY_CHAIN_FRAMESTART);
}

void Display_RenderFrame(void) {
    RenderQueue_Flush();
    // The 2-D pass ends with the flush: a hook library draws over it now.
    HookPoint_End2DPass();
    // Runs before the figures are cleared, so frame-end callbacks can still read those of the
    // frame just drawn.
    Display_RunChain(DISPLAY_CHAIN_FRAMEEND);
    // "RenderInfo" holds one frame's figures: the next frame starts it afresh.
    RenderInfo_Clear();
}

// Presents and counts only; unlike Display_SwapBuffers it neither clears, resets the queue nor
// starts a frame.
void Display_Swap(void) {
    if (display.isSet) RenderMode_CallLive(display.nSwapBuffers, nullptr);
    display.nFrames++;
}

void Display_Clear(void) {
    // The method is looked up first, so a back end without one is passed over.
    if (display.isSet && RenderMode_GetLiveMethod(display.nClear)) RenderMode_CallLive(display.nClear, nullptr);
}

void Display_VSync(void) {
    if (display.isSet && RenderMode_GetLiveMethod(display.nVSync)) RenderMode_CallLive(display.nVSync, nullptr);
}

// Hands out the record itself, not a copy: a write through it changes what Display_SetMode
// compares the next request with.
DisplayMode* Display_GetMode(void) { return &display.tCurrent; }

// A mode of width 0 (none set yet) would divide by zero: 1, the value of a 4:3 mode.
float Display_GetAspectCorrection(void) {
    if (display.tCurrent.nWidth <= 0) return 1.0f;
    // The mode's height over width relative to 3:4. 640x480 gives 1920 / 1920 = 1, 1280x1024 gives
    // 4096 / 3840 = about 1.07, and 1920x1080 gives 4320 / 5760 = 0.75.
    return 4.0f * (float)display.tCurrent.nHeight / (3.0f * (float)display.tCurrent.nWidth);
}

void Display_SetClearColour(int32 nRed, int32 nGreen, int32 nBlue) {
    // The cast keeps the low 8 bits, so 256 would be stored as 0; callers should pass 0 to 255.
    display.anClear[0] = (uint8)nRed;
    display.anClear[1] = (uint8)nGreen;
    display.anClear[2] = (uint8)nBlue;
}

void Display_GetClearColour(uint8* pnRed, uint8* pnGreen, uint8* pnBlue) {
    *pnRed = display.anClear[0];
    *pnGreen = display.anClear[1];
    *pnBlue = display.anClear[2];
}

void Display_Snapshot(uint8* pnBuffer) {
    // Without a mode or a snapshot method the caller's buffer is left untouched.
    if (!display.isSet || !RenderMode_GetLiveMethod(display.nSnapshot)) return;
    // A one-element primitive list on the stack, with a null next link; it is valid only during
    // the call below.
    DisplaySnapshotNode tNode{nullptr, display.nSnapshot, 0, pnBuffer};
    RenderMode_CallLive(display.nSnapshot, &tNode);
}

int32 Display_IsOpen(void) { return display.isOpen; }
int32 Display_IsSet(void) { return display.isSet; }
uint32 Display_GetFrameCount(void) { return display.nFrames; }

// These getters return the numbers made by Display_Open. Closing frees the methods but resets only
// the computer filter's number, so the others mean nothing after Display_Close.
int32 Display_GetClipWindowMethod(void) { return display.nClipWindow; }
int32 Display_GetBlitMethod(void) { return display.nBlit; }
int32 Display_GetSnapshotMethod(void) { return display.nSnapshot; }
int32 Display_GetGFXCapsMethod(void) { return display.nGFXCaps; }
int32 Display_GetOpenMethod(void) { return display.nOpen; }
int32 Display_GetCloseMethod(void) { return display.nClose; }
int32 Display_GetSetModeMethod(void) { return display.nSetMode; }
int32 Display_GetUnsetModeMethod(void) { return display.nUnsetMode; }
// Checks the open flag because the stored number outlives Display_Close.
int32 Display_GetOffscreenMode(void) { return display.isOpen ? display.nOffscreenMode : -1; }
int32 Display_GetRestoreMethod(void) { return display.nRestore; }
int32 Display_GetVSyncMethod(void) { return display.nVSync; }
int32 Display_GetSwapBuffersMethod(void) { return display.nSwapBuffers; }
int32 Display_GetClearMethod(void) { return display.nClear; }
int32 Display_GetEnumMethod(void) { return display.nEnum; }

/*
==============================================================================
CALLBACK CHAINS
==============================================================================
*/
// The lowest free slot, linked at the head: a chain runs newest first.
int32 Display_AddCallback(DisplayChain eChain, DisplayCallback pfCallback) {
    for (int32 i = 0; i < DISPLAY_CALLBACKS; i++) {
        DisplayCallbackSlot& tSlot = display.atSlots[i];
        // A null function marks a free slot, so a callback must not be null. Adding the same
        // function twice takes two slots, and it then runs twice.
        if (tSlot.pfCallback) continue;
        tSlot.pfCallback = pfCallback;
        tSlot.ptNext = display.aptChain[eChain];
        display.aptChain[eChain] = &tSlot;
        return i;
    }
    // Running out of slots ends the program, so no caller has to handle a failed registration.
    Error_FatalExit("No more Display callbacks available.");
}

// Unlinks the first slot holding the function; the slot keeps it and stays taken until
// Display_ClearCallbacks.
static void Display_RemoveCallback(DisplayChain eChain, DisplayCallback pfCallback) {
    // Walks the links rather than the slots, so the head and a middle slot are unlinked in the
    // same way. A function that is not in the chain changes nothing.
    for (DisplayCallbackSlot** pptLink = &display.aptChain[eChain]; *pptLink; pptLink = &(*pptLink)->ptNext) {
        if ((*pptLink)->pfCallback != pfCallback) continue;
        *pptLink = (*pptLink)->ptNext;
        return;
    }
}

// The returned number is the slot's index in the shared pool; removal goes by function, not by
// this number.
int32 Display_AddModeChangeCallback(DisplayCallback pf) { return Display_AddCallback(DISPLAY_CHAIN_MODECHANGE, pf); }
int32 Display_AddFrameStartCallback(DisplayCallback pf) { return Display_AddCallback(DISPLAY_CHAIN_FRAMESTART, pf); }
int32 Display_AddFrameEndCallback(DisplayCallback pf) { return Display_AddCallback(DISPLAY_CHAIN_FRAMEEND, pf); }
void Display_RemoveModeChangeCallback(DisplayCallback pf) { Display_RemoveCallback(DISPLAY_CHAIN_MODECHANGE, pf); }
void Display_RemoveFrameStartCallback(DisplayCallback pf) { Display_RemoveCallback(DISPLAY_CHAIN_FRAMESTART, pf); }
void Display_RemoveFrameEndCallback(DisplayCallback pf) { Display_RemoveCallback(DISPLAY_CHAIN_FRAMEEND, pf); }

// Empties all three chains at once. Display_Open calls it, so callbacks added before opening are
// lost.
void Display_ClearCallbacks(void) {
    memset(display.atSlots, 0, sizeof(display.atSlots));
    // The heads must be cleared along with the slots, or a chain would still lead to a slot with a
    // null function and call it.
    memset(display.aptChain, 0, sizeof(display.aptChain));
}

int32 Display_GetComputerFilterMethod(void) { return display.nComputerFilter; }

int32 Display_DrawComputerFilter(int32* pisBroken) {
    // Returns 0 when the display is closed or has no mode; otherwise the result is the back end's
    // own.
    if (display.nComputerFilter < 0 || !display.isSet) return 0;
    return RenderMode_CallLive(display.nComputerFilter, pisBroken);
}
