// Test support: a small generated mission in the current folder, as the game program finds it:
// one mission script per mission folder below "missions", the campaign list in "missions/list.qsc",
// each mission's (empty unless given) object file and its empty model packages, the empty common
// model packages, sprite and texture packs and the in-game menu every level loads, and the game data the program loads
// at start-up (one material, an empty weapons pack). The game runs compiled scripts only: the
// names MissionFolder_Write returns are what to compile (with the converter's CompileScript, or
// in-process).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct MissionFolderEntry {
    int nId;
    std::string zObjects;       // the object file's text
    std::string zKind = "ABCD";  // four characters: "MULT" makes a multiplayer map
};

// "missions/m<id>" of a mission id.
inline std::string MissionFolder_Of(int nId) { return "missions/m" + std::to_string(nId); }

// An empty "RESOURCE" pack: the header, no entries.
inline std::string MissionFolder_EmptyPack() {
    std::string z = "RESOURCE";
    z.append(24, '\0');
    return z;
}

// An empty model package, as the converter's BuildStatic writes one with nothing converted: an IFF
// form "MTP " of eight empty lists (big-endian sizes) and the empty "INST" chunk.
inline std::string MissionFolder_EmptyPackage() {
    auto Chunk = [](const char* zId, uint32_t nPayload) {
        std::string z(zId, 4);
        for (int i = 3; i >= 0; i--) z += (char)((nPayload >> (8 * i)) & 0xFF);
        z.append(nPayload, '\0');
        return z;
    };
    std::string zBody = "MTP ";
    for (const char* zId : {"BANM", "SNDS", "SVOL", "MODS", "VNAM"}) zBody += Chunk(zId, 4);
    zBody += Chunk("INST", 0);
    for (const char* zId : {"TEXF", "PALF", "GTT "}) zBody += Chunk(zId, 4);
    std::string zForm = "FORM";
    for (int i = 3; i >= 0; i--) zForm += (char)((zBody.size() >> (8 * i)) & 0xFF);
    return zForm + zBody;
}

// A model package and the empty texture and model packs it loads beside it.
inline void MissionFolder_WritePackage(const std::string& zFolder, const std::string& zName) {
    std::filesystem::create_directories(zFolder + "/textures");
    std::filesystem::create_directories(zFolder + "/models");
    std::ofstream(zFolder + "/" + zName + ".mtp", std::ios::binary) << MissionFolder_EmptyPackage();
    std::ofstream(zFolder + "/textures/" + zName + ".res", std::ios::binary) << MissionFolder_EmptyPack();
    std::ofstream(zFolder + "/models/" + zName + ".res", std::ios::binary) << MissionFolder_EmptyPack();
}

// The game data the program cannot start without: a material script of one material (returned,
// to compile) and an empty weapons pack.
inline std::string MissionFolder_WriteGameData(const std::string& zBase = ".") {
    std::filesystem::create_directories(zBase + "/material");
    std::filesystem::create_directories(zBase + "/weapons");
    std::string zSounds;
    for (int i = 0; i < 30; i++) zSounds += "\"\", ";
    std::ofstream(zBase + "/material/material.qsc")
        << "SetActiveMaterial(0);\nDefineQMaterial(0.5, 0.5, 0.5, 1048576, 1048576, 1048576);\n"
        << "DefineGameMaterial(\"default\", 1.0, 30.0, 0.1, 0, 10.0, " << zSounds << "TASKTYPE_NONE, TASKTYPE_NONE);\n";
    std::ofstream(zBase + "/weapons/weapons.res", std::ios::binary) << MissionFolder_EmptyPack();
    return "material/material.qsc";
}

// A texture file the loader reads and makes nothing of (a version it does not draw), so that a
// level asking for it loads without a picture on the device.
inline std::string MissionFolder_BlankTexture() { return std::string("VARK\0\0\0\0", 8); }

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
            << "DefineMission(" << t.nId << ", \"" << t.zKind[0] << "\", \"" << t.zKind[1] << "\", \"" << t.zKind[2]
            << "\", \"" << t.zKind[3] << "\", \"Mission" << t.nId << "\", \"Text\", \"M"
            << t.nId << "\", \"" << zFolder << "\", \"" << zFolder << "\", \"" << zFolder
            << "\", \"location\", \"level\", \"\");\n";
        std::ofstream(zBase + "/" + zFolder + "/objects.qsc") << t.zObjects;
        MissionFolder_WritePackage(zBase + "/" + zFolder, "location");
        MissionFolder_WritePackage(zBase + "/" + zFolder, "level");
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
    MissionFolder_WritePackage(zBase + "/common", "common");
    MissionFolder_WritePackage(zBase + "/common", "new");
    // The common textures the game's types ask for at start-up (the humans' shadow and blood pool,
    // the explosions' scorch, the blood's splashes and stains, the guns' muzzle flashes).
    for (const char* zTexture : {"shadow1.tex", "bloodpool.tex", "burn1.tex", "hole_blood1.tex", "hole_blood2.tex",
                                 "hole_blood3.tex", "hole_blood4.tex", "flash_front.tex", "flash_side.tex"})
        std::ofstream(zBase + "/common/textures/" + zTexture, std::ios::binary) << MissionFolder_BlankTexture();
    // The in-game menu every level's game screen loads: a menu manager without screens, on an empty
    // pack.
    std::filesystem::create_directories(zBase + "/menusystem");
    std::ofstream(zBase + "/menusystem/ingame.res", std::ios::binary) << MissionFolder_EmptyPack();
    std::ofstream(zBase + "/menusystem/ingamemenu.qsc")
        << "Task_DeclareParameters(\"MenuManager\", \"Default menuscreen expression\", \"VarString\", "
           "\"Current menuscreen\", \"Int32\", \"Resource path\", \"String256\");\n"
        << "Task_New(998, \"MenuManager\", \"InGameMenu\", \"\", -1, \"LOCAL:menusystem/ingame.res\");\n";
    tScripts.push_back("menusystem/ingamemenu.qsc");
    // The mission computer's packs every level load takes (its sprites and texts are none), where
    // the folder has none of its own (a folder laid out from the built content keeps its packs).
    auto PutPack = [](const std::string& zPath) {
        if (std::filesystem::exists(zPath)) return;
        std::filesystem::create_directories(std::filesystem::path(zPath).parent_path());
        std::ofstream(zPath, std::ios::binary) << MissionFolder_EmptyPack();
    };
    PutPack(zBase + "/computer/computer.res");
    for (const char* zLanguage : {"english", "usa", "german", "french", "spanish", "italian"})
        for (const char* zPack : {"/computer.res", "/objectives.res"}) PutPack(zBase + "/language/" + zLanguage + zPack);
    tScripts.push_back(MissionFolder_WriteGameData(zBase));
    return tScripts;
}

// The converter script that compiles them.
inline std::string MissionFolder_BuildScript(const std::vector<std::string>& tScripts) {
    std::string z;
    for (const std::string& zScript : tScripts) z += "CompileScript(\"" + zScript + "\");\n";
    return z;
}

// The object-file text of a mission that can be played in teams: its Network_Mission with one
// objective that is never done, a spawn area of each team under it with one point each (level task
// ids 960 to 965), at the world's origin. A multiplayer map (kind "MULT") without one is refused by
// the server that loads it.
inline std::string MissionFolder_TeamPlayObjects() {
    return "Task_DeclareParameters(\"Network_Mission\", \"Start Camera Position\", \"Real64x3\", \"Start Camera "
           "Orientation\", \"Real32x9\", \"Mission Violated Expression\", \"VarString\");\n"
           "Task_DeclareParameters(\"Network_Objective\", \"Objective Expression\", \"VarString\", \"Objective "
           "Failed Expression\", \"VarString\", \"Order number for objective\", \"Int32\", \"Team this objective is "
           "for\", \"Int32\", \"Time for objective\", \"Int32\", \"Is the c4 bomb required for this objective\", "
           "\"bool8\");\n"
           "Task_DeclareParameters(\"SpawnArea\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", "
           "\"Dimentions\", \"Real32x3\", \"Camera Position\", \"Real64x3\", \"Camera Orientation\", \"Real32x9\", "
           "\"Team\", \"Int32\");\n"
           "Task_DeclareParameters(\"SpawnPoint\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\");\n"
           "Task_New(960, \"Network_Mission\", \"mission\", 0.0, -40960.0, 8192.0, -0.3, 0.0, 0.0, \"\",\n"
           "  Task_New(961, \"Network_Objective\", \"objective1\", \"\", \"\", 1, 0, 0, 0,\n"
           "    Task_New(962, \"SpawnArea\", \"area0\", -16384.0, 0.0, 4096.0, 0.0, 0.0, 0.0, 16384.0, 16384.0, "
           "8192.0, -16384.0, -32768.0, 16384.0, -0.3, 0.0, 0.0, 0,\n"
           "      Task_New(964, \"SpawnPoint\", \"\", -16384.0, 0.0, 0.0, 0.0)),\n"
           "    Task_New(963, \"SpawnArea\", \"area1\", 16384.0, 0.0, 4096.0, 0.0, 0.0, 0.0, 16384.0, 16384.0, "
           "8192.0, 16384.0, -32768.0, 16384.0, -0.3, 0.0, 0.0, 1,\n"
           "      Task_New(965, \"SpawnPoint\", \"\", 16384.0, 0.0, 0.0, 0.0))));\n";
}
