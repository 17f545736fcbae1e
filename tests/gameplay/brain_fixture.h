// Test support for the AI brain: the engine's start-up prefix, the human, graph, brain and ambient
// area types, the fake soldier body, a navigation graph (level task id 7, nodes 0 at the origin
// and 1 ten metres along +X), and guards made of a fake soldier with a brain child whose mission
// script is given as text ("AI/<id>.qsc" under the MISSION: device). The script native
// BrainLog(n) records n, so a test reads what the script saw.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/level/ambientarea.h"
#include "gameplay/objects/level/container.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/fake_soldier.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/world.h"

inline std::vector<int32>& BrainLog() {
    static std::vector<int32> v;
    return v;
}

class BrainTest : public ::testing::Test {
protected:
    static constexpr double kMetre = 4096.0;
    static constexpr double kEye = 1.69 * 4096.0;
    ScratchFolder tFolder;
    ErrorCapture tErrors;
    QTask* ptRoot = nullptr;
    Graph* ptGraph = nullptr;
    std::unique_ptr<FakeSoldierType> ptSoldiers;

    // A fixture of squads registers the squad type with the brain's.
    virtual bool IsWithSquads() const { return false; }

    void SetUp() override {
        BrainLog().clear();
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        tErrors.Install();
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        BrainTypes::Register(IsWithSquads());
        ptSoldiers = std::make_unique<FakeSoldierType>();
        Script_RegisterIntFunction("BrainLog", Log, nullptr, 1);
        World_ptCurrentWorld = World_Create(64);
        ptRoot = &Container_New(nullptr)->tQTask;
        File_RegisterAlias("MISSION:", "LOCAL:");
        QTask* g = QTask_New(ptRoot, AIGraph_GetTaskType(), nullptr, __FILE__, __LINE__);
        LevelQTaskID_ClearInUse(7);
        LevelQTaskID_Set(7, g);
        ptGraph = reinterpret_cast<Graph*>(g);
        const Vector3d p0 = {0.0, 0.0, 0.0}, p1 = {10.0 * kMetre, 0.0, 0.0};
        Graph_AddNode(ptGraph, 0, &p0, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
        Graph_AddNode(ptGraph, 1, &p1, 0.0f, 1.0f, nullptr, 0.0f, 1, "");
        Graph_AddLink(ptGraph, 0, 1, 0);
    }
    void TearDown() override {
        File_UnregisterAlias("MISSION:");
        if (ptRoot) QTask_Delete(ptRoot);
        LevelQTaskID_ClearAll();
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        Script_UnregisterSymbol("BrainLog");
        ptSoldiers.reset();
        BrainTypes::Unregister();
        StartupPrefix::Stop();
    }
    static ScriptValue* Log(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
        BrainLog().push_back(Script_GetIntArg(ptArgs, 0));
        return ScriptValue_SetInt(ptResult, 1);
    }

    // A script that gives the listed types their priorities on the creation event and logs the
    // type of every other event, followed by zBody (run for every event).
    static std::string Script(const std::vector<const char*>& azPriorities, const std::string& zBody = "") {
        std::string z = "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {\n";
        for (const char* zType : azPriorities) z += std::string("  AIFunction_SetEventPriority(") + zType + ");\n";
        z += "} else BrainLog(AIFunction_GetCurrentEventType());\n";
        return z + zBody;
    }

    // A guard at (x, y) metres facing +Y: a fake soldier with a brain. A level task id of -1
    // leaves the brain without one (and so without a script). The body is a child of ptParent
    // (a squad, say), else of the root.
    HumanAI* Guard(int32 nId, const std::string& zScript, double x = 0.0, double y = 0.0, int32 nGraph = 7,
                   QTask* ptParent = nullptr) {
        if (nId >= 0 && !zScript.empty()) {
            std::filesystem::create_directories("AI");
            ScratchFolder::Put("AI/" + std::to_string(nId) + ".qsc", zScript);
        }
        FakeSoldier* s = FakeSoldierType::New(ptParent ? ptParent : ptRoot);
        s->tPosition = {x * kMetre, y * kMetre, 0.0};
        QTask* b = QTask_New(&s->tQTask, HumanAI_GetType(), nullptr, __FILE__, __LINE__);
        if (nId >= 0) {
            LevelQTaskID_ClearInUse(nId);
            LevelQTaskID_Set(nId, b);
        }
        HumanAI* ptAI = reinterpret_cast<HumanAI*>(b);
        ptAI->nGraphID = nGraph;
        QTask_TriggerQTaskEvent(b, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        QTask_TriggerOptionalQTaskEventNoContext(b, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
        return ptAI;
    }
    static FakeSoldier* Body(HumanAI* ptAI) { return reinterpret_cast<FakeSoldier*>(QTask_GetParent(&ptAI->tQTask)); }

    void Tick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) QTask_TriggerOptionalQTaskEventNoContext(ptRoot, QTASK_EVENT_RUN);
    }
    // An event at (x, y) metres at eye height, of a type and filter bits, sent to the guard's body.
    static void Send(HumanAI* ptAI, int32 eType, double x, double y, uint32 eFlags = 0, float vRange = 0.0f,
                     QTask* ptSubject = nullptr) {
        AIEvent e{};
        e.eType = eType;
        e.nTeam = -1;
        e.eFlags = eFlags;
        e.vRange = vRange;
        e.tPosition = {x * kMetre, y * kMetre, kEye};
        e.ptSubject = ptSubject;
        HumanAI_SendEvent(QTask_GetParent(&ptAI->tQTask), &e);
    }
    static int32 Depth(const HumanAI* ptAI) {
        int32 n = 0;
        for (const AIAction* a = ptAI->ptActionTop; a; a = a->ptBelow) n++;
        return n;
    }
};
