// The engine's information channels beside "Default": the renderer's, the sound module's and the
// network's, made by the start-up hubs (OutputChannel_Init, NetworkInfo_Init) and read through
// their IDs. An ID is -1 while its channel does not exist, and freeing passes over a channel that
// is gone or was never made, so each end is safe whether or not its start ran.
#include "app/infochannel.h"

#include <cstdarg>

#include "app/console.h"
#include "app/debugconsole.h"

// Keeps the IDs of eight debug console channels in one shared record and creates, clears and frees
// the channels through the DebugConsole functions. The start-up hub brings up the channel system
// and then the renderer and sound channels, while the network channels have a start of their own.
// The shutdown hub frees all three groups before it ends the channel system. Printing selects its
// channel with a push and gives it back with a pop.
static struct {
    int32 nRenderInfo, nRenderInfoLog;
    int32 nSoundInfo, nSoundInfoLog;
    int32 nNetworkInfo, nNetworkInfoLog, nNetworkSendLog, nNetworkReceiveLog;
} infochannel = {-1, -1, -1, -1, -1, -1, -1, -1};

// Takes the address of the stored ID so that it can reset it to -1 whatever the tests say. A
// second call on the same ID then stops at the first test.
static void InfoChannel_Free(int32* pnId) {
    if (*pnId != -1 && DebugConsole_Exists(*pnId)) DebugConsole_DeAlloc(*pnId);
    *pnId = -1;
}

void OutputChannel_Init(void) {
    // Must come first, since the allocations below take their channels from this system.
    DebugConsole_Init();
    Console_Init();
    infochannel.nRenderInfoLog = DebugConsole_Alloc("RenderInfo Log", DEBUGCONSOLE_MAX_LINES);
    infochannel.nRenderInfo = DebugConsole_Alloc("RenderInfo", DEBUGCONSOLE_MAX_LINES);
    SoundInfo_Init();
}

void OutputChannel_Exit(void) {
    InfoChannel_Free(&infochannel.nRenderInfoLog);
    InfoChannel_Free(&infochannel.nRenderInfo);
    SoundInfo_Exit();
    // Does nothing when the network side has already ended by itself, because its IDs are then -1.
    NetworkInfo_Exit();
    Console_FreeLists();
    // Comes last because the frees above still ask the channel system whether each channel exists.
    DebugConsole_Exit();
}

int32 RenderInfo_GetInfoId(void) { return infochannel.nRenderInfo; }

void RenderInfo_Printf(const char* zFormat, ...) {
    // Leaves before va_start and the push, so there is nothing to undo on this path.
    if (infochannel.nRenderInfo == -1) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    // The print call takes no channel ID, so the push chooses the target; without the matching
    // pop, later prints would still go to this channel.
    DebugConsole_Push(infochannel.nRenderInfo);
    DebugConsole_VPrintf(zFormat, tArgs);
    DebugConsole_Pop();
    va_end(tArgs);
}

void RenderInfo_Clear(void) {
    if (infochannel.nRenderInfo == -1) return;
    DebugConsole_Push(infochannel.nRenderInfo);
    DebugConsole_Clear(infochannel.nRenderInfo, 0);
    DebugConsole_Pop();
}
int32 RenderInfo_GetLogId(void) { return infochannel.nRenderInfoLog; }

void SoundInfo_Init(void) {
    // Both IDs are overwritten without a look at their old values, so a repeated start needs
    // SoundInfo_Exit before it.
    infochannel.nSoundInfoLog = DebugConsole_Alloc("SoundInfo Log", DEBUGCONSOLE_MAX_LINES);
    infochannel.nSoundInfo = DebugConsole_Alloc("SoundInfo", DEBUGCONSOLE_MAX_LINES);
}

void SoundInfo_Exit(void) {
    InfoChannel_Free(&infochannel.nSoundInfoLog);
    InfoChannel_Free(&infochannel.nSoundInfo);
}

void SoundInfo_Clear(void) { DebugConsole_Clear(infochannel.nSoundInfo, 0); }
int32 SoundInfo_GetInfoId(void) { return infochannel.nSoundInfo; }
int32 SoundInfo_GetLogId(void) { return infochannel.nSoundInfoLog; }

void NetworkInfo_Init(void) {
    infochannel.nNetworkInfo = DebugConsole_Alloc("NetworkInfo", DEBUGCONSOLE_MAX_LINES);
    infochannel.nNetworkInfoLog = DebugConsole_Alloc("NetworkInfo Log", DEBUGCONSOLE_MAX_LINES);
    infochannel.nNetworkSendLog = DebugConsole_Alloc("NetworkInfo Send Log", DEBUGCONSOLE_MAX_LINES);
    infochannel.nNetworkReceiveLog = DebugConsole_Alloc("NetworkInfo Receive Log", DEBUGCONSOLE_MAX_LINES);
}

// Each ID is tested separately, so this may run after a full start, without one, or twice: once by
// itself and once from OutputChannel_Exit.
void NetworkInfo_Exit(void) {
    InfoChannel_Free(&infochannel.nNetworkInfo);
    InfoChannel_Free(&infochannel.nNetworkInfoLog);
    InfoChannel_Free(&infochannel.nNetworkSendLog);
    InfoChannel_Free(&infochannel.nNetworkReceiveLog);
}

void NetworkInfo_Clear(void) { DebugConsole_Clear(infochannel.nNetworkInfo, 0); }
// Fetch the ID when it is needed rather than keeping a copy: it turns to -1 at the exit, and a new
// start stores whatever ID the allocation then returns.
int32 NetworkInfo_GetInfoId(void) { return infochannel.nNetworkInfo; }
int32 NetworkInfo_GetLogId(void) { return infochannel.nNetworkInfoLog; }
int32 NetworkInfo_GetSendLogId(void) { return infochannel.nNetworkSendLog; }
int32 NetworkInfo_GetReceiveLogId(void) { return infochannel.nNetworkReceiveLog; }
