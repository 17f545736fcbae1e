// The output channels that the engine creates at start-up, beside "Default": the renderer's,
// the sound module's and the network's information channels (100 lines each), which statistics
// are printed into and menus and the HUD show.
#pragma once

#include "base/qtypes.h"

// The channel system with "Default", the console command lists, then "RenderInfo Log",
// "RenderInfo", "SoundInfo Log" and "SoundInfo"; and their end ("Default" freed last).
void OutputChannel_Init(void);
void OutputChannel_Exit(void);

int32 RenderInfo_GetInfoId(void);
// Prints into "RenderInfo", and empties it (each frame's end); nothing while it does not exist.
void RenderInfo_Printf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
void RenderInfo_Clear(void);
int32 RenderInfo_GetLogId(void);

void SoundInfo_Init(void);
void SoundInfo_Exit(void);
void SoundInfo_Clear(void);  // empties the lines of "SoundInfo"
int32 SoundInfo_GetInfoId(void);
int32 SoundInfo_GetLogId(void);

// "NetworkInfo", "NetworkInfo Log", "NetworkInfo Send Log", "NetworkInfo Receive Log".
void NetworkInfo_Init(void);
void NetworkInfo_Exit(void);
void NetworkInfo_Clear(void);  // empties the lines of "NetworkInfo"
int32 NetworkInfo_GetInfoId(void);
int32 NetworkInfo_GetLogId(void);
int32 NetworkInfo_GetSendLogId(void);
int32 NetworkInfo_GetReceiveLogId(void);
