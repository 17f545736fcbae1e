// The text hook library, libZUL_Dll.so: the Chinese launcher installs it around the game it
// starts, the game loads it and calls it at its hook sites (platform/process/hooksites.h), and it
// draws the translations of the game's dialogue, status and objective texts with its glyph font
// on the game's device.
//
// Life cycle: the library starts when it is mapped (TextHook_Start: the translation table from
// "\LANGUAGE\english\local.res" under the working folder, and the start time). InstallHook in the
// launcher names the library in the environment that the started game inherits; the game loads
// it and attaches (GameHook_Attach fills the sites); from then on the game runs its workers at the
// sites; UninstallHook takes the name away once the game has ended.
#pragma once

#include <cstdint>
#include <string>

#include "platform/process/hooksites.h"

struct IDirect3DDevice8;

extern "C" {
// Makes the games that this process starts from now on load this library: its path goes into
// the environment variable GAMEHOOK_LIBRARY_VARIABLE. The thread id is kept with the hook for
// the record. Returns 1.
int InstallHook(uint32_t nThreadId);
// Takes the library's name out of the environment again. Returns 1.
int UninstallHook(void);
// The game's attach (GameHookAttachFunction): fills the sites; 0 for a record of another size.
int GameHook_Attach(GameHookSites* ptSites);
}

// The library start: the working folder (zFolder, or the process's own when null) is the game's
// folder; the translation table is read from it and the start time noted.
void TextHook_Start(const char* zFolder);
// The game's folder as the library took it, ending in "/".
const std::string& TextHook_GetFolder(void);
// Whether the hook is installed (between InstallHook and UninstallHook).
bool TextHook_IsInstalled(void);

// The drawing worker, once a frame at the end of the game's 2-D pass: without a device it logs
// "***************"; else it makes the glyph font for the device when there is none for it yet
// (the device is new or re-created) and draws the pending texts. u and v are the texture
// coordinates of the draw that the multiplayer text waits for.
void DrawIndP(IDirect3DDevice8* ptDevice, float vU, float vV);
// Lets go of the font (on the game's device, which must still live).
void TextHook_Detach(void);
// The font of the drawing worker, for tests; null before the first drawing.
struct GlyphFont;
GlyphFont* TextHook_GetFont(void);
