// The hook sites that the game offers a hook library loaded into it, in place of the message hook
// and the code patches through which such a library used to reach the running game. The game
// loads the library that the environment variable GAMEHOOK_LIBRARY_VARIABLE names (the Chinese
// launcher sets it before it starts the game), calls its exported GAMEHOOK_ATTACH_NAME function
// once with a record of empty slots, and from then on calls each slot the library filled at its
// site. Everything runs on the game's main thread. Texts are the game's own: a library reads them
// and never keeps the pointer past the call.
#pragma once

#include <cstdint>

struct IDirect3DDevice8;

#define GAMEHOOK_LIBRARY_VARIABLE "ZUL_TEXTHOOK"
#define GAMEHOOK_ATTACH_NAME "GameHook_Attach"

// The pages of the mission computer that draw text pages.
enum GameHookPage : int32_t {
    GAMEHOOK_PAGE_OTHER = 0,
    GAMEHOOK_PAGE_OBJECTIVES = 1,
};

struct GameHookSites {
    uint32_t nSize;  // sizeof(GameHookSites) of the game; a library refuses another size
    // A status or dialogue message was added to the status-message list.
    void (*pfStatusMessageAdded)(const char* zText);
    // The multiplayer status screen took one of its texts.
    void (*pfMultiplayerStatusText)(const char* zText);
    // A page of the mission computer draws a page of text at x, y (pixels).
    void (*pfComputerTextPage)(GameHookPage ePage, float vX, float vY, const char* zText);
    // The frame's 2-D pass has ended on this device; the library may draw over it and must leave
    // the device's state as it found it.
    void (*pfEnd2DPass)(IDirect3DDevice8* ptDevice);
    // The game's device is about to go (a mode change, the display's end) or the game is about to
    // unload the library: it lets go of what it made on the device, which still lives; a later end
    // of the 2-D pass hands it the next device.
    void (*pfDetach)(void);
};

// The library's attach function: fills the slots it wants; returns 1 when attached, 0 when it
// refuses (another record size).
typedef int (*GameHookAttachFunction)(GameHookSites* ptSites);
