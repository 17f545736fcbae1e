// The "Direct3D" render mode: the game's hardware back end on the Direct3D-8-shaped layer. Its
// display side: enumerating adapters and display modes, creating the device for a display mode
// with a fixed order of fallbacks, checking the device's capabilities, presenting and clearing each
// frame, surviving a lost device and the Alt+Enter switch between full screen and a window, and
// copying the front buffer for screen grabs. Failures it cannot recover from end the program with
// "%s\n\nDirectX error message: %s\nFile: %s Line: %d".
#pragma once

#include "base/qtypes.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"
#include "render/display.h"
#include "render/rendermode.h"

void Direct3D_InstallRenderMode(void);
void Direct3D_RemoveRenderMode(void);
// The mode's index; -1 before installation.
int32 Direct3D_GetRenderMode(void);

// The render-method implementations of the mode.
int32 Direct3D_DisplayOpen(void* pxArgument);
int32 Direct3D_DisplayClose(void* pxArgument);
int32 Direct3D_DisplaySetMode(void* pxRequest);
int32 Direct3D_DisplayUnsetMode(void* pxArgument);
int32 Direct3D_DisplaySwapBuffers(void* pxArgument);
int32 Direct3D_DisplayClear(void* pxArgument);
int32 Direct3D_EnumModes(void* pxRequest);
int32 Direct3D_SetClipWindow(void* pxNode);
int32 Direct3D_Blit(void* pxNode);
int32 Direct3D_Snapshot(void* pxNode);

D3DFORMAT Direct3D_FindDepthFormat(UINT nAdapter, D3DFORMAT eBackBufferFormat);
int32 Direct3D_GetMaxMultiSample(D3DFORMAT eBackBufferFormat);
void Direct3D_ProbeAntialiasing(void);
void Direct3D_SetAntialiasLevel(int32 nLevel);
void Direct3D_GetAntialiasInfo(int32* pnMax16, int32* pnMax32, int32* pnRequested);
void Direct3D_SetForceSoftwareVertexProcessing(int32 isForced);
HRESULT Direct3D_CreateDevice(int32 nWidth, int32 nHeight, const DisplayMode* ptMode, int32 nBits, UINT nAdapter);
void Direct3D_EvictTextures(void);
int32 Direct3D_ResetDevice(void);
void Direct3D_FormatGuid(char* zBuffer, size_t nSize, const GUID* ptGuid);
const char* Direct3D_GetErrorName(HRESULT hResult);
int32 Direct3D_IsListedAdapter(void);
void Direct3D_SetBlitCallback(RenderMethod pfCallback);
// The hook in the application's window-procedure chain (Alt+Enter, activation).
int Direct3D_WindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
// Ends the program with the Direct3D message format.
[[noreturn]] void Direct3D_Fatal(const char* zText, HRESULT hResult, const char* zFile, int32 nLine);

IDirect3DDevice8* Direct3D_GetDevice(void);
IDirect3D8* Direct3D_GetObject(void);
const D3DPRESENT_PARAMETERS* Direct3D_GetPresentParameters(void);
int32 Direct3D_IsMixedProcessing(void);
int32 Direct3D_IsVertexShaders(void);
int32 Direct3D_Is16BitDepth(void);
int32 Direct3D_IsEvicted(void);
int32 Direct3D_IsToggleRequested(void);
// The value drawing modules give D3DRS_ZENABLE when they turn depth testing on.
DWORD Direct3D_GetDepthBufferSetting(void);
