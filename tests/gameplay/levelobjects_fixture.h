// Test support for the placed level objects: the engine started by a prefix of the game's own hubs
// (the containers included), the object events and lists, the level-logic types of the game's
// hub, a world to enter, small object files run below a root task, and two level script natives
// that leave a trace: Note(n) records n and answers 1, Seen(n) answers how often n was noted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "game/gameservices.h"
#include "gameplay/objects/level/container.h"
#include "gameplay/objects/level/editvariable.h"
#include "gameplay/objects/level/sequencecommand.h"
#include "gameplay/objects/level/sublevel.h"
#include "script/script.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/world.h"
#include "environment/lightmapgather.h"

// The declaration of a type's parameters, as an object file carries it.
inline std::string LevelObjects_Declare(const char* zType) {
    ParamList* ptList = TaskParams_GetList(QTaskType_Find(zType));
    std::string z = std::string("Task_DeclareParameters(\"") + zType + "\"";
    for (int32 i = 0; ptList && i < ptList->nCount; i++)
        z += std::string(", \"") + ptList->ptEntries[i].zLabel + "\", \"" +
             ParamType_GetName(ptList->ptEntries[i].eType) + "\"";
    return z + ");\n";
}

inline std::vector<int32>& LevelObjectsNotes() {
    static std::vector<int32> v;
    return v;
}

// A placed object that only tells what reached it: "run", "in" and "out" of the world, "lightmap",
// each with its level task id.
struct Probe {
    QTask tQTask;
};
inline std::vector<std::string>& ProbeLog() {
    static std::vector<std::string> v;
    return v;
}
inline void Probe_Note(QTask* p, const char* zWhat) {
    ProbeLog().push_back(std::string(zWhat) + " " + std::to_string(LevelQTaskID_Find(p)));
}

class LevelObjectsTest : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    QTask* ptRoot = nullptr;
    std::vector<void (*)(void)> apfUnregister;

    void SetUp() override {
        LevelObjectsNotes().clear();
        ProbeLog().clear();
        ASSERT_TRUE(StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet"));
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        Use(ObjectEvents_Register, ObjectEvents_Unregister);
        Use(SequenceCommand_RegisterTaskType, SequenceCommand_UnregisterTaskType);
        Use(SubLevel_RegisterTaskType, SubLevel_UnregisterTaskType);
        Use(ConditionalContainer_RegisterTaskType, ConditionalContainer_UnregisterTaskType);
        Use(EditVariable_RegisterTaskType, EditVariable_UnregisterTaskType);
        Script_RegisterIntFunction("Note", Note, nullptr, 1);
        Script_RegisterIntFunction("Seen", Seen, nullptr, 1);
        RegisterProbe();
        World_ptCurrentWorld = World_Create(64);
        ptRoot = &Container_New(nullptr)->tQTask;
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot);
        LevelQTaskID_ClearAll();
        TaskTypeDesc_Unregister(&eProbe);
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        Script_UnregisterSymbol("Seen");
        Script_UnregisterSymbol("Note");
        for (auto it = apfUnregister.rbegin(); it != apfUnregister.rend(); ++it) (*it)();
        StartupPrefix::Stop();
    }
    void Use(void (*pfRegister)(void), void (*pfUnregister)(void)) {
        pfRegister();
        apfUnregister.push_back(pfUnregister);
    }

    uint16 eProbe = QTASK_TYPE_UNDEFINED;
    void RegisterProbe() {
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>([](QTask* p) { Probe_Note(p, "run"); })},
            {DynCubeObj_GetRegisterEvent(), static_cast<QTaskEventHandler>([](QTask* p, void*) { Probe_Note(p, "in"); })},
            {DynCubeObj_GetRemoveEvent(), static_cast<QTaskEventHandler>([](QTask* p, void*) { Probe_Note(p, "out"); })},
            {Lightmap_GetEnumerateEvent(),
             static_cast<QTaskEventHandler>([](QTask* p, void*) { Probe_Note(p, "lightmap"); })},
        };
        const TaskTypeDesc tDesc = {"Probe", (int32)sizeof(Probe), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
        eProbe = TaskTypeDesc_Register(&tDesc);
    }
    static std::string Declare(const char* zType) { return LevelObjects_Declare(zType); }
    // Runs an object file of the declarations of the types and the text below the root; the first
    // task it made.
    QTask* Run(const std::vector<const char*>& azTypes, const std::string& zText, const char* zFile = "trial.qsc") {
        std::string z;
        for (const char* zType : azTypes) z += Declare(zType);
        ScratchFolder::Put(zFile, z + zText);
        QTask* ptFirst = Level_RunScript((std::string("LOCAL:") + zFile).c_str(), ptRoot, 0);
        EXPECT_STREQ(Level_GetLastError(), "");
        return ptFirst;
    }
    void Tick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) QTask_TriggerOptionalQTaskEventNoContext(ptRoot, QTASK_EVENT_RUN);
    }

    static ScriptValue* Note(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
        LevelObjectsNotes().push_back(Script_GetIntArg(ptArgs, 0));
        return ScriptValue_SetInt(ptResult, 1);
    }
    static ScriptValue* Seen(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
        int32 n = Script_GetIntArg(ptArgs, 0), nSeen = 0;
        for (int32 m : LevelObjectsNotes()) nSeen += m == n;
        return ScriptValue_SetInt(ptResult, nSeen);
    }
};
