// Test support: a small generated mission in the current folder, as the game program finds it:
// one mission script per mission folder below "missions", the campaign list in "missions/list.qsc",
// each mission's (empty unless given) object file, and the empty sprite and texture packs every
// level loads. The game runs compiled scripts only: MissionFolder_Scripts names what to compile
// (with the converter's CompileScript, or in-process with MissionFolder_CompileInProcess).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct MissionFolderEntry {
    int nId;
    std::string zObjects;  // the object file's text
};

// "missions/m<id>" of a mission id.
inline std::string MissionFolder_Of(int nId) { return "missions/m" + std::to_string(nId); }

// An empty "RESOURCE" pack: the header, no entries.
inline std::string MissionFolder_EmptyPack() {
    std::string z = "RESOURCE";
    z.append(24, '\0');
    return z;
}

// Writes the missions (in the campaign's order, listed when isListed) and the common packs.
// Paths are below zBase; the names returned are relative to it.
inline std::vector<std::string> MissionFolder_Write(const std::vector<MissionFolderEntry>& tMissions,
                                                    bool isListed = true, const std::string& zBase = ".") {
    std::vector<std::string> tScripts;
    std::string zList;
    for (const MissionFolderEntry& t : tMissions) {
        const std::string zFolder = MissionFolder_Of(t.nId);
        std::filesystem::create_directories(zBase + "/" + zFolder);
        std::ofstream(zBase + "/" + zFolder + "/mission.qsc")
            << "DefineMission(" << t.nId << ", \"A\", \"B\", \"C\", \"D\", \"Mission" << t.nId << "\", \"Text\", \"M"
            << t.nId << "\", \"" << zFolder << "\", \"" << zFolder << "\", \"" << zFolder
            << "\", \"location\", \"level\", \"\");\n";
        std::ofstream(zBase + "/" + zFolder + "/objects.qsc") << t.zObjects;
        tScripts.push_back(zFolder + "/mission.qsc");
        tScripts.push_back(zFolder + "/objects.qsc");
        zList += "DefineMissionListItem(" + std::to_string(t.nId) + ");\n";
    }
    std::filesystem::create_directories(zBase + "/missions");
    std::ofstream(zBase + "/missions/list.qsc") << (isListed ? zList : std::string());
    tScripts.push_back("missions/list.qsc");
    std::filesystem::create_directories(zBase + "/common/sprites");
    std::filesystem::create_directories(zBase + "/common/textures");
    std::ofstream(zBase + "/common/sprites/sprites.res", std::ios::binary) << MissionFolder_EmptyPack();
    std::ofstream(zBase + "/common/textures/textures.res", std::ios::binary) << MissionFolder_EmptyPack();
    return tScripts;
}

// The converter script that compiles them.
inline std::string MissionFolder_BuildScript(const std::vector<std::string>& tScripts) {
    std::string z;
    for (const std::string& zScript : tScripts) z += "CompileScript(\"" + zScript + "\");\n";
    return z;
}
