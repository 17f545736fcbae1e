// Player profiles: creating, deleting and choosing them, each profile's progress through the
// mission list and its table of mission score records, and the check of each profile's display
// adapter and mode against this machine's.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/appcontext.h"
#include "base/error.h"
#include "game/options/configinternal.h"

/*
==============================================================================
SCORE TABLES
==============================================================================
*/
void Config_FreeProfileMissionStats(int32 nSlot) {
    ConfigProfile* ptProfile = Config_GetProfile(nSlot);
    if (!ptProfile) return;
    delete ptProfile->ptMissionStats;
    // Clearing the pointer after the delete lets this be called twice for one slot, and makes the
    // lookups below treat the profile as having no records.
    ptProfile->ptMissionStats = nullptr;
}

// Leaves the slot with a fresh table. The old one is freed first, so whatever pointer the slot
// holds on entry must be its own or null.
void Config_NewProfileMissionStats(int32 nSlot) {
    ConfigProfile* ptProfile = Config_GetProfile(nSlot);
    if (!ptProfile) return;
    Config_FreeProfileMissionStats(nSlot);
    ptProfile->ptMissionStats = new ConfigMissionStatsTable;
}

// Every profile in use; slots above hold no table of their own (a deleted profile's slot is
// re-initialised after its table moved down).
void Config_FreeMissionStats(void) {
    for (int32 i = 0; i < Config_tStore.nProfiles && i < CONFIG_MAX_PROFILES; i++) Config_FreeProfileMissionStats(i);
}

// The record's key is anResult[1]: a stored record with the same key is overwritten whole,
// otherwise a new one is appended. The table is made on first use. The returned pointer refers to
// the element inside the table, so it must not be kept once that table is freed.
ConfigMissionStats* Config_StoreMissionStats(ConfigProfile* ptProfile, const ConfigMissionStats* ptStats) {
    if (!ptProfile->ptMissionStats) ptProfile->ptMissionStats = new ConfigMissionStatsTable;
    for (ConfigMissionStats& tStats : ptProfile->ptMissionStats->atRecords) {
        if (tStats.anResult[1] == ptStats->anResult[1]) {
            tStats = *ptStats;
            return &tStats;
        }
    }
    ptProfile->ptMissionStats->atRecords.push_back(*ptStats);
    return &ptProfile->ptMissionStats->atRecords.back();
}

// Null means either that the active profile has no table yet or that no record carries this id.
ConfigMissionStats* Config_GetMissionStats(int32 nMissionId) {
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    if (!ptProfile->ptMissionStats) return nullptr;
    for (ConfigMissionStats& tStats : ptProfile->ptMissionStats->atRecords)
        if (tStats.anResult[1] == nMissionId) return &tStats;
    return nullptr;
}

const float* Config_GetMissionStatsData(int32 nMissionId) {
    const ConfigMissionStats* ptStats = Config_GetMissionStats(nMissionId);
    return ptStats ? ptStats->avSettings : nullptr;
}

// The ten results, then the first 100 bytes of the score settings (ten words, fifteen reals).
ConfigMissionStats* Config_SetMissionStats(const int32* anResult, const void* pxScoreSettings) {
    // Zeroed first, so the settings read as zeros when the caller passes no score settings.
    ConfigMissionStats tStats{};
    memcpy(tStats.anResult, anResult, sizeof(tStats.anResult));
    if (pxScoreSettings) {
        memcpy(tStats.anSettings, pxScoreSettings, sizeof(tStats.anSettings));
        memcpy(tStats.avSettings, (const char*)pxScoreSettings + sizeof(tStats.anSettings), sizeof(tStats.avSettings));
    }
    return Config_StoreMissionStats(Config_GetActiveProfile(), &tStats);
}

// The callback receives the stored records themselves, so its changes persist. It should not add
// records or free the table while the loop is running.
void Config_ForEachMissionStats(void (*pfFunction)(ConfigMissionStats*, void*), void* pxUser) {
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    if (!ptProfile->ptMissionStats) return;
    for (ConfigMissionStats& tStats : ptProfile->ptMissionStats->atRecords) pfFunction(&tStats, pxUser);
}

/*
==============================================================================
PROFILES
==============================================================================
*/
int Config_CreateNewPlayerProfile(const char* zName, int32 eDifficulty) {
    if (Config_tStore.nProfiles >= CONFIG_MAX_PROFILES) return 0;
    char zStripped[CONFIG_NAME_SIZE];
    Config_CopyText(zStripped, sizeof(zStripped), zName);
    // Only trailing blanks go: "Bob  " becomes "Bob", leading ones stay, and a name of nothing but
    // blanks ends up empty and is refused.
    size_t nLength = strlen(zStripped);
    while (nLength > 0 && (zStripped[nLength - 1] == ' ' || zStripped[nLength - 1] == '\t')) zStripped[--nLength] = 0;
    if (nLength == 0) return 0;
    if (eDifficulty < 0 || eDifficulty >= CONFIG_DIFFICULTIES) eDifficulty = 1;
    // With no profile to copy from, slot 0 is filled from the defaults. The name and difficulty
    // are written afterwards so that the defaults cannot replace them.
    if (Config_tStore.nProfiles == 0) {
        Config_SetDefaults();
        Config_CopyText(Config_tStore.atProfiles[0].zName, CONFIG_NAME_SIZE, zStripped);
        Config_tStore.atProfiles[0].eDifficulty = eDifficulty;
        return 1;
    }
    // The stripped name is compared without regard to case, so "BOB" is refused when "Bob" exists.
    for (int32 i = 0; i < Config_tStore.nProfiles; i++)
        if (strcasecmp(Config_tStore.atProfiles[i].zName, zStripped) == 0) return 0;
    int32 nSlot = Config_tStore.nProfiles;
    ConfigProfile* ptNew = &Config_tStore.atProfiles[nSlot];
    // A copy of the active profile's options; name, progress and scores are its own.
    *ptNew = *Config_GetActiveProfile();
    // The structure copy also copied the active profile's table pointer. It must be dropped before
    // Config_NewProfileMissionStats below, which frees whatever the slot holds and would otherwise
    // delete the active profile's scores.
    ptNew->ptMissionStats = nullptr;
    ptNew->eDifficulty = eDifficulty;
    Config_tStore.nActiveProfile = nSlot;
    Config_tStore.nProfiles++;
    Config_CopyText(ptNew->zName, CONFIG_NAME_SIZE, zStripped);
    for (int32 i = 0; i < CONFIG_DIFFICULTIES; i++) ptNew->aHighestMission[i] = 0;
    Config_NewProfileMissionStats(nSlot);
    return 1;
}

int Config_DeletePlayerProfile(int32 nIndex) {
    if (nIndex < 0 || nIndex >= Config_tStore.nProfiles) return 0;
    // Must come before the shift, which overwrites this slot's table pointer.
    Config_FreeProfileMissionStats(nIndex);
    // Keeps the same profile active when a lower one goes: with 2 active, deleting 1 makes it 1.
    // Deleting the active profile 2 selects 1, the one before it; deleting 0 while it is active
    // leaves 0, now the profile that moved down.
    if (Config_tStore.nActiveProfile >= nIndex && Config_tStore.nActiveProfile > 0) Config_tStore.nActiveProfile--;
    // Each copy carries the table pointer along, so ownership moves with the profile. Deleting 1
    // of four copies 2 to 1 and 3 to 2, leaving slot 3 as a duplicate to clear.
    for (int32 i = nIndex; i + 1 < Config_tStore.nProfiles; i++) Config_tStore.atProfiles[i] = Config_tStore.atProfiles[i + 1];
    // The last used slot's table moved down: the slot is cleared, not freed.
    Config_tStore.atProfiles[Config_tStore.nProfiles - 1].ptMissionStats = nullptr;
    Config_InitProfileSlot(Config_tStore.nProfiles - 1);
    Config_tStore.nProfiles--;
    return 1;
}

void Config_SelectProfile(int32 nProfile) { Config_SetActiveProfile(nProfile); }

// The callback takes no argument; it finds its profile through the active index, which is pointed
// at each slot in turn. The saved index is put back at the end, so a selection made inside the
// callback does not last.
void Config_ForEachProfile(void (*pfFunction)(void)) {
    int32 nActive = Config_tStore.nActiveProfile;
    for (int32 i = 0; i < Config_tStore.nProfiles; i++) {
        Config_tStore.nActiveProfile = i;
        pfFunction();
    }
    Config_tStore.nActiveProfile = nActive;
}

/*
==============================================================================
MISSION PROGRESS
==============================================================================
*/
// The position of a mission id in the ordered mission list, -1 when it is not listed.
static int32 Config_FindMissionPosition(int32 nMissionId) {
    if (!Config_GetSlots()->pfGetMission) return -1;
    int32 nId;
    // Walks positions from 0 until the lister returns zero. Only the id is wanted, so the other
    // outputs are passed as null.
    for (int32 i = 0; Config_GetSlots()->pfGetMission(i, &nId, nullptr, nullptr, nullptr); i++)
        if (nId == nMissionId) return i;
    return -1;
}

// Progress is kept as a position in the mission list, not as an id, and is only ever raised here.
// An unlisted id changes nothing.
void Config_UnlockMission(int32 nMissionId) {
    int32 nPosition = Config_FindMissionPosition(nMissionId);
    if (nPosition < 0) return;
    ConfigProfile* ptProfile = Config_GetActiveProfile();
    int32 d = ptProfile->eDifficulty;
    if (d < 0 || d >= CONFIG_DIFFICULTIES) return;
    if (ptProfile->aHighestMission[d] >= nPosition) return;
    // Easier difficulties are raised too, but not lowered: at difficulty 1 and position 5, highest
    // values of 7 and 4 become 7 and 5.
    for (int32 j = 0; j <= d; j++)
        if (ptProfile->aHighestMission[j] < nPosition) ptProfile->aHighestMission[j] = nPosition;
}

// Returns 0 for a missing profile or a difficulty out of range, the same value as for a profile
// still at the first mission.
int32 Config_GetProfileHighestMission(int32 nProfile) {
    const ConfigProfile* ptProfile = Config_GetProfile(nProfile);
    if (!ptProfile || ptProfile->eDifficulty < 0 || ptProfile->eDifficulty >= CONFIG_DIFFICULTIES) return 0;
    return ptProfile->aHighestMission[ptProfile->eDifficulty];
}

int32 Config_GetHighestMission(void) { return Config_GetProfileHighestMission(Config_GetActiveProfileIndex()); }

// Turns the stored position back into a mission id, or -1 when the list has no entry there.
int32 Config_PlayerGetActiveMission(int32 nProfile) {
    if (!Config_GetProfile(nProfile) || !Config_GetSlots()->pfGetMission) return -1;
    int32 nId;
    if (!Config_GetSlots()->pfGetMission(Config_GetProfileHighestMission(nProfile), &nId, nullptr, nullptr, nullptr))
        return -1;
    return nId;
}

/*
==============================================================================
DISPLAY VALIDATION
==============================================================================
*/
void Config_ValidateDisplaySettings(void) {
    if (AppContext_IsDedicatedServer() || !AppContext_IsDisplayEnabled()) return;
    // Without a renderer to ask there is nothing to check against.
    if (!Config_GetSlots()->pfListAdapters) return;
    // The fallback to atAdapters[0] below relies on this check.
    if (Config_tStore.nAdapters == 0) Error_FatalExit("No D3D drivers with hardware acceleration found.");
    for (int32 i = 0; i < Config_tStore.nProfiles; i++) {
        ConfigProfile* ptProfile = &Config_tStore.atProfiles[i];
        const ConfigAdapter* ptAdapter = nullptr;
        for (int32 j = 0; j < Config_tStore.nAdapters && !ptAdapter; j++)
            if (strcmp(Config_tStore.atAdapters[j].zName, ptProfile->zDevice) == 0) ptAdapter = &Config_tStore.atAdapters[j];
        // An unknown device is replaced by the first adapter, and the profile's mode is then
        // matched against that adapter's modes.
        if (!ptAdapter) {
            ptAdapter = &Config_tStore.atAdapters[0];
            Config_CopyText(ptProfile->zDevice, CONFIG_DEVICE_SIZE, ptAdapter->zName);
            Config_CopyText(ptProfile->zDeviceDescription, CONFIG_DEVICE_SIZE, ptAdapter->zDescription);
        }
        // Without modes the search below would leave ptBest null, so a fixed mode is stored
        // instead.
        if (ptAdapter->nModes == 0) {
            ptProfile->nWidth = 1024;
            ptProfile->nHeight = 768;
            ptProfile->nBitsPerPixel = 32;
            continue;
        }
        // A change of bits weighs more than any change of size.
        int64 nBest = -1;
        const ConfigDisplayMode* ptBest = nullptr;
        for (int32 m = 0; m < ptAdapter->nModes; m++) {
            const ConfigDisplayMode* ptMode = &ptAdapter->atModes[m];
            // For a wanted 1024x768 at 32 bits, the same size at 16 bits scores 16 * 16777216 =
            // 268435456, while 640x480 at 32 bits scores 288 + 384 = 672 and wins. Widening to 64
            // bits before subtracting keeps odd stored values from overflowing.
            int64 nDistance = (int64)llabs((int64)ptMode->nBitsPerPixel - ptProfile->nBitsPerPixel) * (1 << 24) +
                              llabs((int64)ptMode->nHeight - ptProfile->nHeight) +
                              llabs((int64)ptMode->nWidth - ptProfile->nWidth);
            // A negative nBest means nothing is chosen yet, so the first mode is always taken. On
            // a tie the earlier mode stays.
            if (nBest < 0 || nDistance < nBest) {
                nBest = nDistance;
                ptBest = ptMode;
            }
        }
        ptProfile->nWidth = ptBest->nWidth;
        ptProfile->nHeight = ptBest->nHeight;
        ptProfile->nBitsPerPixel = ptBest->nBitsPerPixel;
    }
}
