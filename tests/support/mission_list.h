// Test support: the game's mission list with the given missions, as the game's mission scripts
// define them (DefineMission, evaluated in-process); Mission_FreeAll ends it. For the modules that
// read the list (the multiplayer maps are its missions of kind "MULT").
#pragma once

#include <initializer_list>
#include <string>

#include "game/missionlist.h"
#include "script/script.h"

struct MissionListEntry {
    int nId;
    const char* zName;
    const char* zKind;  // four characters
};

inline void MissionList_Define(std::initializer_list<MissionListEntry> tMissions) {
    Mission_RegisterNatives();
    for (const MissionListEntry& t : tMissions) {
        std::string zCall = "DefineMission(" + std::to_string(t.nId);
        for (int i = 0; i < 4; i++) zCall += std::string(", \"") + t.zKind[i] + "\"";
        zCall += std::string(", \"") + t.zName + "\", \"\", \"\", \"missions/" + t.zName + "\", \"\", \"\", \"\", \"\", \"\")";
        Script_EvaluateInt(zCall.c_str());
    }
}
