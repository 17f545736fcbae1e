// Test support for the terrain: the game's start-up on to the terrain's task types (files,
// resources, scripts, tasks, the object base types and collision events, the level-file modules), a world, and the
// heightmaps of content/tools/heightmapgen.py under "MISSION:heightmaps" of a scratch folder.
// The generator's formulas are repeated here (Bumps, Ramp, ...) so that every expected value is
// computed from them, not read back through the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "environment/discard.h"
#include "environment/terrain.h"
#include "environment/terrainmap.h"
#include "environment/terrainquery.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldevent.h"
#include "world/worldquery.h"

// The generator's patterns.
inline double Bumps(int j, int i) { return (double)(float)(((7 * j + 13 * i) % 17) * 409.6); }
inline double Ramp(int j, int i) { return 100.0 * j + 50.0 * i; }
inline int ModMaterial(int j, int i, int n) { return (j + 2 * i) % n; }
inline uint32_t RampLight(int j, int i) {
    return 0xFF000000u | ((uint32_t)(j % 256) << 16) | ((uint32_t)(i % 256) << 8) | (uint32_t)((j + i) % 256);
}

// The declarations of a level file with terrains.
inline std::string TerrainDeclarations() {
    return "Task_DeclareParameters(\"Terrain\", \"Position\", \"ObjectPos\", \"World width\", \"Real32\", "
           "\"World height\", \"Real32\", \"Detail\", \"Real32\");\n"
           "Task_DeclareParameters(\"TerrainMap\", \"ID\", \"Int32\", \"Map width\", \"Int32\", \"Map height\", "
           "\"Int32\", \"Position\", \"ObjectPos\", \"World width\", \"Real32\", \"World height\", \"Real32\");\n"
           "Task_DeclareParameters(\"TerrainMaterial\", \"ID\", \"Int32\", \"Game material\", \"Int32\", "
           "\"Texture\", \"String256\", \"Texture scale\", \"Real32\");\n";
}

// One map statement: ID, size, centre (metres) and world size (metres).
inline std::string MapLine(int nID, int w, int h, double x, double y, double vWidth, double vHeight) {
    char z[256];
    snprintf(z, sizeof(z), "Task_New(-1, \"TerrainMap\", \"\", %d, %d, %d, %.1f, %.1f, 0.0, %.1f, %.1f)", nID, w, h,
             x * 4096.0, y * 4096.0, vWidth, vHeight);
    return z;
}

inline std::string MaterialLine(int nID, int nGame, const std::string& zTexture, double vScale) {
    char z[512];
    snprintf(z, sizeof(z), "Task_New(-1, \"TerrainMaterial\", \"\", %d, %d, \"%s\", %.1f)", nID, nGame,
             zTexture.c_str(), vScale);
    return z;
}

// A terrain at (x, y, z) metres of the given size with its children's statements.
inline std::string TerrainLevel(double x, double y, double z, double vSize, const std::string& zChildren) {
    char zHead[256];
    snprintf(zHead, sizeof(zHead), "Task_New(1, \"Terrain\", \"ground\", %.1f, %.1f, %.1f, %.1f, %.1f, 0.2",
             x * 4096.0, y * 4096.0, z * 4096.0, vSize, vSize);
    return TerrainDeclarations() + zHead + (zChildren.empty() ? "" : ",\n  " + zChildren) + ");\n";
}

class TerrainTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    ScratchFolder tFolder;
    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;

    void SetUp() override {
        // The game's start-up on to the terrain's types, past the world's object types, the
        // parameter and task-file modules and the discard boxes.
        ASSERT_TRUE(StartupPrefix::Start("Terrain_RegisterTaskTypes"));
        tCapture.Install();  // the start-up installs the program's own handlers
        std::filesystem::create_directory_symlink(ZUL_HEIGHTMAPS, "heightmaps");
        File_RegisterAlias("MISSION:", "LOCAL:");
        ptWorld = World_Create(256);
        World_ptCurrentWorld = ptWorld;
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        LevelQTaskID_Exit();
        QTask_Delete(ptRoot);
        World_ptCurrentWorld = nullptr;
        World_Delete(ptWorld);
        File_UnregisterAlias("MISSION:");
        StartupPrefix::Stop();
    }
    // Runs a level file below the root; the terrain it made, or null.
    Terrain* Load(const std::string& zText) {
        ScratchFolder::Put("objects.qsc", zText);
        QTask* p = Level_RunScript("objects.qsc", ptRoot, 0);
        EXPECT_NE(p, nullptr) << Level_GetLastError();
        return reinterpret_cast<Terrain*>(p);
    }
    static TerrainMap* Map(int32 k) { return Terrain_tMaps.aptMap[k]; }
    // A discard box under the terrain covering min ... max (world x, y), updated once.
    static QTask* AddDiscardBox(Terrain* ptTerrain, double vMinX, double vMinY, double vMaxX, double vMaxY) {
        QTask* p = QTask_New(&ptTerrain->tObj.tQObj.tQTask, DiscardTask_GetType(), nullptr, __FILE__, __LINE__);
        DiscardTask* ptBox = reinterpret_cast<DiscardTask*>(p);
        ptBox->tPosition = {(vMinX + vMaxX) / 2, (vMinY + vMaxY) / 2, 0.0};
        ptBox->vWidth = (float)((vMaxX - vMinX) / 4096.0);
        ptBox->vHeight = (float)((vMaxY - vMinY) / 4096.0);
        QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return p;
    }
    // World position (relative to the terrain) of sample (j, i) of a map.
    static double SampleX(const TerrainMap* p, double j) {
        return p->tCentre.vX - Terrain_tMaps.ptTerrain->tPosition.vX - p->vCurWorldWidth * 2048.0 +
               (j + 0.5) * p->vCurWorldWidth * 4096.0 / p->nWidth;
    }
    static double SampleY(const TerrainMap* p, double i) {
        return p->tCentre.vY - Terrain_tMaps.ptTerrain->tPosition.vY - p->vCurWorldHeight * 2048.0 +
               (i + 0.5) * p->vCurWorldHeight * 4096.0 / p->nHeight;
    }
};
