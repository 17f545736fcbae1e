// The status messages' screen. Built so far: its language pack, "LANGUAGE:messages.res", the texts
// of the multiplayer session's messages (joining, players coming and going, a lost server), which
// a game loads when it starts and frees when it ends.
#pragma once

// Makes "LANGUAGE:messages.res" available: kept when it is loaded, else read (fatal when it cannot
// be: "Failed to load resource: '%s'").
void StatusMessageScreen_LoadMessages(void);
// Unloads the pack when it is loaded.
void StatusMessageScreen_FreeMessages(void);
