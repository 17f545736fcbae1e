// Languages and localized text: every text the game shows is looked up by key, in the active
// profile's language, from the string resources the language packs define; a language-
// independent "GLOBAL:" resource of the key wins, and a key without any text shows itself. The
// active profile's language also decides the folder that the alias "LANGUAGE:" points to.
#pragma once

#include "base/qtypes.h"

enum { LANGUAGE_NAME_SIZE = 16, LANGUAGE_TEXT_SIZE = 256 };

// The key's text: "GLOBAL:<key>", else "LOCAL:<language>/<key>"; when neither is loaded, with
// isCreate the key itself (the same pointer on every later call), else null.
const char* Language_GetString(const char* zKey, int32 eLanguage, int isCreate);
// The active language, creating when missing: never null.
const char* Language_GetText(const char* zKey);
const char* Language_FindString(const char* zKey);
// The key's text with "/1" and "/2" replaced by the first and second text ("/" and any other
// character dropped), then " [third]" when a third is given; written into zOutput of nSize bytes
// and cut there (always terminated). Absent texts count as empty.
void Language_FormatString(const char* zKey, char* zOutput, int32 nSize, const char* zFirst, const char* zSecond,
                           const char* zThird);
// Points "LANGUAGE:" at the active profile's language folder and applies its volumes and its
// software-vertex-processing flag.
void Language_Mount(void);
void Language_Unmount(void);
void Language_FreeMissingTexts(void);

int32 Config_GetLanguage(void);
void Config_SetLanguage(int32 eLanguage);  // out-of-range indexes change nothing
int32 Config_GetLanguageCount(void);
const char* Config_GetLanguageFolderName(int32 eLanguage);  // "" out of range
