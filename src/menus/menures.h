// The menu set's resources: the sprites, pictures and fonts that a MenuManager loads from the
// directory of its main resource file (and from the mission sprites and the language packs), and
// the lookups by file name that its widgets use. Also the editor's MenuLoader task, which loads the
// in-game menu set again.
#pragma once

#include "base/qtypes.h"

struct Font;
struct ScreenImage;
struct MenuManager;

// Loads the tables; a pack that cannot be read is fatal "Failed to load resource: '%s'".
void MenuRes_Load(MenuManager* ptManager);
// Frees the tables, the sound bank this manager loaded and the packs.
void MenuRes_Free(MenuManager* ptManager);

// Lookups by file name without regard to case; the first match wins; null when absent.
Font* MenuManager_FindSprite(MenuManager* ptManager, const char* zName);
Font* MenuManager_FindResourceItem(MenuManager* ptManager, const char* zName);
ScreenImage* MenuManager_FindPicture(MenuManager* ptManager, const char* zName);

void MenuLoader_RegisterTaskType(void);
void MenuLoader_UnregisterTaskType(void);
