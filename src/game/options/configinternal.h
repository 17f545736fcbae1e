// What the options modules share inside the game folder: the store's state and the score tables.
#pragma once

#include <string>
#include <vector>

#include "game/options/config.h"

// The per-profile score table: records in the order they were first stored.
struct ConfigMissionStatsTable {
    std::vector<ConfigMissionStats> atRecords;
};

struct ConfigStore {
    int32 nProfiles;
    int32 nActiveProfile;
    ConfigProfile atProfiles[CONFIG_MAX_PROFILES];
    char zContentControlPassword[CONFIG_PASSWORD_SIZE];
    ConfigAdapter atAdapters[CONFIG_MAX_ADAPTERS];
    int32 nAdapters;
    int isLanguageAlias;  // "LANGUAGE:" may be registered
    int isReadOverflow;   // the file named more profiles than the table holds: skip until the next
    ConfigDetail tCurrentDetail;  // the detail values last applied
};
extern ConfigStore Config_tStore;

// The host path of a "LOCAL:" (or device-less) name, the one resolution for reading and writing;
// false for other devices. *pisExists (may be null) tells whether the file is there.
bool Config_GetHostPath(char* zOut, size_t nSize, const char* zFile, bool* pisExists = nullptr);
void Config_CopyText(char* zOut, size_t nSize, const char* zText);
// Stores a record under its mission id (the second result) in a profile, replacing an older one.
ConfigMissionStats* Config_StoreMissionStats(ConfigProfile* ptProfile, const ConfigMissionStats* ptStats);
// The whole text of the options file for the current store.
std::string Config_FormatConfigScript(void);

template <typename F>
void Config_ForEachStatsOf(const ConfigProfile* ptProfile, F fnVisit) {
    if (!ptProfile->ptMissionStats) return;
    for (const ConfigMissionStats& tStats : ptProfile->ptMissionStats->atRecords) fnVisit(&tStats);
}
