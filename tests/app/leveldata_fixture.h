// Test support for the level data modules (parameters, object files, save games, tag items): the
// engine's modules started by a prefix of the game's own hubs in a scratch folder, and a small
// fake object type "Door" with a field of most parameter types and a serialize list of every
// serialize value type.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/file.h"
#include "base/list.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/delayedrun.h"
#include "task/qtask.h"

// A record of the fake's list of records.
struct DoorNote {
    Node tNode;
    int32 nValue;
};

struct Door {
    QTask tQTask;
    double avPosition[3];
    float vSpeed;
    int32 nCount;
    int16 nShort;
    uint8 isLocked;
    char zName[16];
    char zText[256];
    char* zLabel;  // VarString
    float avColour[3];
    int32 nCategory;  // EnumInt32
    // Saved values.
    uint8 anBlock[6];
    QTaskRef* ptTarget;
    List tNotes;
};

// What the fakes' handlers saw, in order.
inline std::vector<std::string>& LevelLog() {
    static std::vector<std::string> v;
    return v;
}

class LevelDataTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    ScratchFolder tFolder;
    uint16 eDoor = 0, eDoorNoSave = 0;
    static ParamList*& DoorList() { static ParamList* p; return p; }
    static ParamList*& DoorSaveList() { static ParamList* p; return p; }
    static ParamList*& NoteList() { static ParamList* p; return p; }
    static SerializeListType*& NoteType() { static SerializeListType* p; return p; }
    static ParamEnum& Category() { static ParamEnum t; return t; }

    void SetUp() override {
        LevelLog().clear();
        // The game's start-up up to the delayed-run queue: files, resources, scripts, tasks, the
        // parameter, task-file, handle, serialize, enumeration and tag-item modules.
        ASSERT_TRUE(StartupPrefix::Start("DelayedRun_Init"));
        tCapture.Install();  // the start-up installs the program's own handlers
        // Scripts are read as source here; the program's defaults switch compiled scripts on.
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        RegisterDoor();
    }
    void TearDown() override {
        LevelQTaskID_Exit();  // the references go before the types
        for (QTask* p : aptRoots) QTask_Delete(p);
        EnumType_FreeList(&Category());
        QTaskType_Delete(eDoorNoSave);
        QTaskType_Delete(eDoor);
        SerializeList_DeleteType(NoteType());
        ParamList_Free(NoteList());
        ParamList_Free(DoorSaveList());
        ParamList_Free(DoorList());
        StartupPrefix::Stop();
    }

    static Door* AsDoor(QTask* p) { return reinterpret_cast<Door*>(p); }

    void RegisterDoor() {
        eDoor = QTaskType_New("Door", (int32)sizeof(Door), QTask_GetBaseType(), 0, 0);
        eDoorNoSave = QTaskType_New("Lamp", (int32)sizeof(Door), eDoor, 0, 0);
        ParamList* ptList = ParamList_New(12);
        ParamList_Add(ptList, ParamType_ObjectPos(), "Position", (int32)offsetof(Door, avPosition), PARAM_FLAGS_ALL,
                      nullptr);
        ParamList_AddEx(ptList, (int32)offsetof(Door, vSpeed), ParamType_Real32(), "Speed", PARAM_FLAGS_ALL, 0, 10);
        ParamList_Add(ptList, ParamType_Int32(), "Count", (int32)offsetof(Door, nCount), PARAM_FLAGS_ALL, nullptr);
        ParamList_Add(ptList, ParamType_Int16(), "Short", (int32)offsetof(Door, nShort), PARAM_FLAGS_ALL, nullptr);
        ParamList_Add(ptList, ParamType_Bool8(), "Locked", (int32)offsetof(Door, isLocked), PARAM_FLAGS_ALL, nullptr);
        ParamList_Add(ptList, ParamType_String16(), "Name", (int32)offsetof(Door, zName), PARAM_FLAGS_ALL, nullptr);
        ParamList_Add(ptList, ParamType_String256(), "Text", (int32)offsetof(Door, zText), PARAM_FLAGS_ALL, nullptr);
        ParamList_Add(ptList, ParamType_VarString(), "Label", (int32)offsetof(Door, zLabel), PARAM_FLAGS_ALL, nullptr);
        ParamList_Add(ptList, ParamType_RGB(), "Colour", (int32)offsetof(Door, avColour), PARAM_FLAGS_ALL, nullptr);
        EnumType_Init(&Category());
        EnumType_AddPattern(&Category(), "CATEGORY_.*");
        ParamList_Add(ptList, ParamType_EnumInt32(), "Category", (int32)offsetof(Door, nCategory), PARAM_FLAGS_ALL,
                      &Category());
        ParamList_Add(ptList, ParamType_Int32(), "Hidden", (int32)offsetof(Door, nCount), PARAM_FLAGS_EDITOR, nullptr);
        DoorList() = ptList;
        NoteList() = ParamList_New(1);
        ParamList_Add(NoteList(), ParamType_Int32(), "Value", (int32)offsetof(DoorNote, nValue), PARAM_FLAGS_ALL,
                      nullptr);
        NoteType() = SerializeList_NewType(nullptr, "DoorNote", nullptr, NoteList(), (int32)sizeof(DoorNote), nullptr);
        ParamList* ptSave = ParamList_New(4);
        ParamList_Add(ptSave, ParamType_Int32(), "Count", (int32)offsetof(Door, nCount), PARAM_FLAGS_ALL, nullptr);
        ParamList_Add(ptSave, ParamType_SerializeArray(), "Block", (int32)offsetof(Door, anBlock), PARAM_FLAGS_ALL,
                      (void*)(intptr_t)6);
        ParamList_Add(ptSave, ParamType_SerializeQTaskRef(), "Target", (int32)offsetof(Door, ptTarget), PARAM_FLAGS_ALL,
                      nullptr);
        ParamList_Add(ptSave, ParamType_SerializeList(), "Notes", (int32)offsetof(Door, tNotes), PARAM_FLAGS_ALL,
                      NoteType());
        DoorSaveList() = ptSave;
        QTask_LinkQTaskEventHandler(eDoor, TaskParams_GetParameterListEvent(),
                                    [](QTask*, void* px) { *(ParamList**)px = DoorList(); }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eDoor, Serialize_GetSerializeParameterListEvent(),
                                    [](QTask*, void* px) { *(ParamList**)px = DoorSaveList(); }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eDoor, QTASK_EVENT_CREATE,
                                    [](QTask* p, void*) { List_Init(&AsDoor(p)->tNotes); }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandlerNoContext(eDoor, QTASK_EVENT_DELETE, [](QTask* p) {
            Door* ptDoor = AsDoor(p);
            Mem_Free(ptDoor->zLabel);
            QReference_DeleteAndClear(&ptDoor->ptTarget, &QTask_tQTaskRefMemPool);
            while (Node* ptNode = List_RemoveHead(&ptDoor->tNotes)) Mem_Free(ptNode);
        }, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(eDoor, TagItem_GetUpdateTagItemEvent(),
                                    [](QTask*, void* px) {
                                        LevelLog().push_back(std::string("UpdateTagItem:") + ((TagItem*)px)->zName);
                                    },
                                    __FILE__, __LINE__);
        TaskFiles_LinkAllowSaveAll(eDoor);
        TaskFiles_LinkAllowSaveNone(eDoorNoSave);
    }

    // A root task of the type, remembered for deletion.
    std::vector<QTask*> aptRoots;
    QTask* NewRoot(uint16 eType) {
        QTask* p = QTask_New(nullptr, eType, nullptr, __FILE__, __LINE__);
        aptRoots.push_back(p);
        return p;
    }
    QTask* NewDoor(QTask* ptParent, int32 nId = -1) {
        QTask* p = QTask_New(ptParent, eDoor, nullptr, __FILE__, __LINE__);
        if (nId >= 0) LevelQTaskID_Set(nId, p);
        return p;
    }
    // The text of one value of a type.
    static std::string Write(int32 eType, void* pxValue, void* pxExtra = nullptr, int isQuote = 1) {
        static char acOut[16384];
        ParamListEntry tEntry = {0, eType, pxExtra, PARAM_FLAGS_ALL, "x"};
        ParamType_Write(eType, pxValue, &tEntry, isQuote, acOut, sizeof(acOut));
        return acOut;
    }
    // Runs a script text as a level script below ptParent; the first task or null.
    static QTask* RunLevelText(const std::string& zText, QTask* ptParent, const char* zFile = "level.qsc") {
        ScratchFolder::Put(zFile, zText);
        return Level_RunScript(zFile, ptParent, 0);
    }
    // The object file of the tree below ptRoot, as text.
    static std::string Format(QTask* ptRoot, int isSingle = 0) {
        int32 nSize = 0;
        char* pc = ObjectFile_Format(ptRoot, isSingle, 0, &nSize);
        std::string z(pc, (size_t)nSize);
        Mem_Free(pc);
        return z;
    }
    static bool Contains(const std::vector<std::string>& az, const std::string& zPart) {
        for (const std::string& z : az)
            if (z.find(zPart) != std::string::npos) return true;
        return false;
    }
    static int32 CountChildren(QTask* p) {
        int32 n = 0;
        for (QTask* c = QTask_GetFirstChild(p); c; c = QTask_GetNextSibling(c)) n++;
        return n;
    }
};
