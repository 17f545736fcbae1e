// Shared by the graph file targets: the engine's hubs and AIGraph started once, one graph task
// that every input is read into, and the check that what a reader accepted writes and reads back
// to the same bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "gameplay/ai/graph/graphfile.h"
#include "gameplay/ai/graph/graphtask.h"
#include "world/world.h"
#include "../tests/support/startup_prefix.h"

static Graph* fuzz_ptGraph;

static void Fuzz_Setup(void) {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) abort();
    FuzzInstallErrorHandlers();
    AIGraph_RegisterTaskType();
    World_ptCurrentWorld = World_Create(64);
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    fuzz_ptGraph = reinterpret_cast<Graph*>(QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__));
    fuzz_ptGraph->isRelative = 1;
}

// Reads the image; an accepted one is written, read again and written again: the two writes agree.
static void Fuzz_ReadGraph(const std::vector<uint8>& anImage) {
    try {
        if (!Graph_ReadImage(fuzz_ptGraph, anImage.data(), anImage.size(), nullptr, 0)) {
            if (fuzz_ptGraph->nNodeCount != 0 || fuzz_ptGraph->nLinkCount != 0) abort();
            return;
        }
        std::vector<uint8> anFirst, anSecond;
        Graph_WriteImage(fuzz_ptGraph, &anFirst);
        if (!Graph_ReadImage(fuzz_ptGraph, anFirst.data(), anFirst.size(), nullptr, 0)) abort();
        Graph_WriteImage(fuzz_ptGraph, &anSecond);
        if (anFirst != anSecond) abort();
    } catch (const FuzzErrorExit&) {
    }
}
