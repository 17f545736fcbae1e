// Localized text by key and the "LANGUAGE:" alias. Texts are string resources loaded by others;
// a missing key is answered by a list entry holding the key itself, kept until shutdown so that
// the pointer handed out stays valid.
#include "game/options/language.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/resource.h"
#include "game/options/configinternal.h"

// Answers text lookups by trying a global resource, then one under the language's own prefix, and
// finally a remembered placeholder. Language_GetText and Language_FindString both feed the active
// profile's language into Language_GetString and differ only in whether a miss creates a
// placeholder. Language_FormatString builds on the creating lookup. The position in this array is
// the language index, and its name goes into both the resource prefix and the path behind the
// alias, so a changed index needs a new Language_Mount, as Config_SetLanguage does.
static const char* const language_azNames[CONFIG_LANGUAGES] = {"ENGLISH", "USA",     "GERMAN",
                                                                "FRENCH",  "SPANISH", "ITALIAN"};

// zName holds the full resource name with the language in it, so one key missing in two languages
// gets two entries. The text lives inside the node, which is why nodes are not moved or freed
// while the game may hold a pointer.
struct LanguageMissingText {
    LanguageMissingText* ptNext;
    char zName[LANGUAGE_TEXT_SIZE];
    char zText[LANGUAGE_TEXT_SIZE];
};
static LanguageMissingText* language_ptMissing;

int32 Config_GetLanguageCount(void) { return CONFIG_LANGUAGES; }

const char* Config_GetLanguageFolderName(int32 eLanguage) {
    return eLanguage >= 0 && eLanguage < CONFIG_LANGUAGES ? language_azNames[eLanguage] : "";
}

const char* Language_GetString(const char* zKey, int32 eLanguage, int isCreate) {
    if (!zKey) zKey = "";
    char zName[LANGUAGE_TEXT_SIZE];
    Resource* ptResource = nullptr;
    snprintf(zName, sizeof(zName), "GLOBAL:%s", zKey);
    if (!Resource_Find(zName, &ptResource)) {
        ptResource = nullptr;
        // The buffer is reused, so after two misses it holds the language's own name, which then
        // identifies the placeholder. Language 2 and key "None" give "LOCAL:GERMAN/None".
        snprintf(zName, sizeof(zName), "LOCAL:%s/%s", Config_GetLanguageFolderName(eLanguage), zKey);
        if (!Resource_Find(zName, &ptResource)) ptResource = nullptr;
    }
    if (ptResource) {
        ptResource->isRequested = 1;
        return (const char*)ptResource->pxData;
    }
    if (!isCreate) return nullptr;
    for (LanguageMissingText* pt = language_ptMissing; pt; pt = pt->ptNext)
        if (strncmp(pt->zName, zName, sizeof(pt->zName)) == 0) return pt->zText;
    LanguageMissingText* ptEntry = new LanguageMissingText;
    snprintf(ptEntry->zName, sizeof(ptEntry->zName), "%s", zName);
    snprintf(ptEntry->zText, sizeof(ptEntry->zText), "%s", zKey);
    ptEntry->ptNext = language_ptMissing;
    language_ptMissing = ptEntry;
    return ptEntry->zText;
}

const char* Language_GetText(const char* zKey) {
    return Language_GetString(zKey, Config_GetActiveProfile()->eLanguage, 1);
}

const char* Language_FindString(const char* zKey) {
    return Language_GetString(zKey, Config_GetActiveProfile()->eLanguage, 0);
}

void Language_FreeMissingTexts(void) {
    while (language_ptMissing) {
        // The link is read before its node is deleted. The head ends as null, so a later miss
        // simply starts a new list.
        LanguageMissingText* ptNext = language_ptMissing->ptNext;
        delete language_ptMissing;
        language_ptMissing = ptNext;
    }
}

// Appends a text to the output, cut at its end: nothing is written past nSize.
static void Language_Append(char* zOutput, int32 nSize, int32* pnUsed, const char* zText) {
    // Stopping at nSize - 1 keeps a byte for the terminator: with nSize 8, seven characters fit.
    for (const char* pc = zText ? zText : ""; *pc && *pnUsed < nSize - 1; pc++) zOutput[(*pnUsed)++] = *pc;
    zOutput[*pnUsed] = 0;
}

void Language_FormatString(const char* zKey, char* zOutput, int32 nSize, const char* zFirst, const char* zSecond,
                           const char* zThird) {
    if (!zOutput || nSize <= 0) return;
    zOutput[0] = 0;
    char zText[LANGUAGE_TEXT_SIZE];
    snprintf(zText, sizeof(zText), "%s", Language_GetText(zKey));
    int32 nUsed = 0;
    // Only "/1" and "/2" are places to fill. Any other '/' is text: a key that has no text shows
    // itself, and keys hold slashes ("mp/load_access_password" lost its "/l" otherwise).
    for (const char* pc = zText; *pc; pc++) {
        // Reading pc[1] stays inside the string, since the last character is followed by the
        // terminator. "/1 hits /2" with "A" and "B" gives "A hits B".
        if (pc[0] == '/' && (pc[1] == '1' || pc[1] == '2')) {
            Language_Append(zOutput, nSize, &nUsed, pc[1] == '1' ? zFirst : zSecond);
            pc++;
            continue;
        }
        char zOne[2] = {*pc, 0};
        Language_Append(zOutput, nSize, &nUsed, zOne);
    }
    // Only null leaves the brackets out; an empty third text still appends " []".
    if (zThird) {
        Language_Append(zOutput, nSize, &nUsed, " [");
        Language_Append(zOutput, nSize, &nUsed, zThird);
        Language_Append(zOutput, nSize, &nUsed, "]");
    }
}

void Language_Unmount(void) {
    if (Config_tStore.isLanguageAlias) File_UnregisterAlias("LANGUAGE:");
}

void Language_Mount(void) {
    // The old alias goes first, so that only the new folder answers to the name.
    Language_Unmount();
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    char zPath[64];
    snprintf(zPath, sizeof(zPath), "LOCAL:language/%s/", Config_GetLanguageFolderName(ptProfile->eLanguage));
    File_RegisterAlias("LANGUAGE:", zPath);
    Config_tStore.isLanguageAlias = 1;
    Config_ApplySoundSettings();
    if (Config_GetSlots()->pfSetForceSoftwareVP) Config_GetSlots()->pfSetForceSoftwareVP(ptProfile->isForceSoftwareVP);
}

int32 Config_GetLanguage(void) { return Config_GetActiveProfile()->eLanguage; }

void Config_SetLanguage(int32 eLanguage) {
    if (eLanguage < 0 || eLanguage >= CONFIG_LANGUAGES) return;
    Config_GetActiveProfile()->eLanguage = eLanguage;
    Language_Mount();
}
