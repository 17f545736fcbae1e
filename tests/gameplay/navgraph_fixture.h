// Test support for the navigation graphs: the engine started by the game's hubs up to the last
// engine row (Graph and GraphNode among them) and AIGraph on top, a world, a root task, a scratch
// folder that "MISSION:" names, and small graphs built from tables of nodes (metres) and links.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "base/file.h"
#include "gameplay/ai/graph/airoute.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphfile.h"
#include "gameplay/ai/graph/graphnode.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/objects/level/container.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "world/world.h"

struct NavNode {
    double x, y, z;          // metres
    const char* zCriteria;   // null: none
};

class NavGraphTest : public ::testing::Test {
public:
    ScratchFolder tFolder;
    QTask* ptRoot = nullptr;

    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        AIGraph_RegisterTaskType();
        World_ptCurrentWorld = World_Create(64);
        ptRoot = &Container_New(nullptr)->tQTask;
        File_RegisterAlias("MISSION:", "LOCAL:");
    }
    void TearDown() override {
        File_UnregisterAlias("MISSION:");
        if (ptRoot) QTask_Delete(ptRoot);
        LevelQTaskID_ClearAll();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        AIRoute_SetPoolLimit(AIROUTE_POOL_SIZE);
        AIGraph_UnregisterTaskType();
        StartupPrefix::Stop();
    }

    // A new AIGraph below the root under the level task id.
    AIGraph* NewGraph(int32 nId = 7) {
        QTask* p = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
        if (nId >= 0) {
            LevelQTaskID_ClearInUse(nId);
            LevelQTaskID_Set(nId, p);
        }
        return reinterpret_cast<AIGraph*>(p);
    }
    // Nodes 0.. of the table, then the links (pairs of ids).
    static void Build(Graph* g, const std::vector<NavNode>& atNodes, const std::vector<std::pair<int, int>>& atLinks) {
        for (size_t i = 0; i < atNodes.size(); i++) {
            Vector3d p = {atNodes[i].x * 4096.0, atNodes[i].y * 4096.0, atNodes[i].z * 4096.0};
            ASSERT_NE(Graph_AddNode(g, (int32)i, &p, 0.0f, 1.0f, nullptr, 0.0f, 1,
                                    atNodes[i].zCriteria ? atNodes[i].zCriteria : ""),
                      nullptr);
        }
        for (const auto& l : atLinks) Graph_AddLink(g, l.first, l.second, 0);
    }
    // The node ids of a found route, start first.
    static std::vector<int32> Ids(AIRoute* ptRoute) {
        std::vector<int32> an;
        for (Node* n = List_First(&ptRoute->tRouteList); n; n = List_Next(n)) an.push_back(((AIRouteEntry*)n)->nNodeID);
        return an;
    }
    static std::vector<uint8> Image(Graph* g) {
        std::vector<uint8> an;
        Graph_WriteImage(g, &an);
        return an;
    }
};
