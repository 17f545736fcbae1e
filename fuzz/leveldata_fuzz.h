// Shared by the level data fuzz targets: the engine modules a level load needs, started once, a
// small object type with a field of most parameter types and a serialize list of every serialize
// value type, and the input put into a file on the "RAM:" device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/tagitem.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "fuzz_support.h"
#include "script/control.h"
#include "script/script.h"
#include "task/delayedrun.h"
#include "task/qtask.h"

// Registers a "Door" task type laid out as FuzzDoor and writes fuzz input to a file for a target
// to load. PutInput is the entry point: its first call starts the modules through Init, and later
// calls only check and store the input. Two parameter lists describe the same struct by byte
// offset, one for its script parameters and one for its serialized values. The type's event
// handlers hand these lists out from globals, since lambdas without captures cannot hold them.
struct FuzzNote {
    // Must stay first: the door's delete handler frees the Node pointer it takes off the list,
    // which is the note's own address only at offset 0.
    Node tNode;
    int32 nValue;
    char zText[16];
};

// The task part comes first because the handlers cast a QTask pointer straight to FuzzDoor. A door
// owns its label, its target reference and its notes, which the delete handler releases.
struct FuzzDoor {
    QTask tQTask;
    double avPosition[3];
    float vSpeed;
    int32 nCount;
    uint8 isLocked;
    char zName[16];
    char* zLabel;
    float avMatrix[10];
    float avQuat[5];
    float avEnvelope[11];
    uint8 anBlock[7];
    QTaskRef* ptTarget;
    List tNotes;
    int32 anPair[2];
};

namespace fuzzlevel {

inline ParamList* g_ptList;
inline ParamList* g_ptSaveList;
inline ParamList* g_ptNoteList;
inline ParamList* g_ptPairList;
inline uint16 g_eDoor;

// Swallows script output, since errors are the normal outcome of arbitrary input.
inline void Quiet(const char*, void*) {}

inline void Init(void) {
    File_Init();
    Resource_Init();
    Script_Init();
    Script_SetErrorCallback(Quiet, nullptr);
    Script_SetMessageCallback(Quiet, nullptr);
    Script_SetDebugCallback(Quiet, nullptr);
    QTask_Init();
    TaskParams_Init();
    TaskFiles_Init();
    Serialize_Init();
    SerializeList_Register();
    SerializeArray_Register();
    SerializeStruct_Register();
    SerializeQTaskRef_Register();
    EnumType_RegisterTypes();
    TagItem_RegisterTaskTypes();
    DelayedRun_Init();
    // The size covers the whole FuzzDoor, so the offsets registered below fall inside each
    // instance.
    g_eDoor = QTaskType_New("Door", (int32)sizeof(FuzzDoor), QTask_GetBaseType(), 0, 0);
    ParamList* ptList = ParamList_New(10);
    ParamList_Add(ptList, ParamType_ObjectPos(), "Position", (int32)offsetof(FuzzDoor, avPosition), PARAM_FLAGS_ALL,
                  nullptr);
    ParamList_Add(ptList, ParamType_Real32(), "Speed", (int32)offsetof(FuzzDoor, vSpeed), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_Int32(), "Count", (int32)offsetof(FuzzDoor, nCount), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_Bool8(), "Locked", (int32)offsetof(FuzzDoor, isLocked), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_String16(), "Name", (int32)offsetof(FuzzDoor, zName), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_VarString(), "Label", (int32)offsetof(FuzzDoor, zLabel), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_Real32x9Exact(), "Matrix", (int32)offsetof(FuzzDoor, avMatrix), PARAM_FLAGS_ALL,
                  nullptr);
    ParamList_Add(ptList, ParamType_Quat32(), "Quat", (int32)offsetof(FuzzDoor, avQuat), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptList, ParamType_GraphEnvelope(), "Envelope", (int32)offsetof(FuzzDoor, avEnvelope), PARAM_FLAGS_ALL,
                  nullptr);
    g_ptList = ptList;
    g_ptNoteList = ParamList_New(2);
    ParamList_Add(g_ptNoteList, ParamType_Int32(), "Value", (int32)offsetof(FuzzNote, nValue), PARAM_FLAGS_ALL,
                  nullptr);
    ParamList_Add(g_ptNoteList, ParamType_String16(), "Text", (int32)offsetof(FuzzNote, zText), PARAM_FLAGS_ALL,
                  nullptr);
    g_ptPairList = ParamList_New(2);
    // Offsets here count from the start of the pair, not of the door: two values 4 bytes apart lie
    // at 0 and 4. The "Pair" entry of the save list adds the offset of anPair.
    ParamList_AddArray(2, g_ptPairList, 0, ParamType_Int32(), "Pair", PARAM_FLAGS_ALL, nullptr, 4);
    SerializeListType* ptNotes =
        SerializeList_NewType(nullptr, "FuzzNote", nullptr, g_ptNoteList, (int32)sizeof(FuzzNote), nullptr);
    // Holds six entries; Count and Label share their offsets with the script list, while the other
    // four are reachable only through serializing.
    ParamList* ptSave = ParamList_New(6);
    ParamList_Add(ptSave, ParamType_Int32(), "Count", (int32)offsetof(FuzzDoor, nCount), PARAM_FLAGS_ALL, nullptr);
    ParamList_Add(ptSave, ParamType_VarString(), "Label", (int32)offsetof(FuzzDoor, zLabel), PARAM_FLAGS_ALL, nullptr);
    // The context 7 matches the length of anBlock, so the two must change together.
    ParamList_Add(ptSave, ParamType_SerializeArray(), "Block", (int32)offsetof(FuzzDoor, anBlock), PARAM_FLAGS_ALL,
                  (void*)(intptr_t)7);
    ParamList_Add(ptSave, ParamType_SerializeQTaskRef(), "Target", (int32)offsetof(FuzzDoor, ptTarget), PARAM_FLAGS_ALL,
                  nullptr);
    ParamList_Add(ptSave, ParamType_SerializeList(), "Notes", (int32)offsetof(FuzzDoor, tNotes), PARAM_FLAGS_ALL,
                  ptNotes);
    ParamList_Add(ptSave, ParamType_SerializeStruct(), "Pair", (int32)offsetof(FuzzDoor, anPair), PARAM_FLAGS_ALL,
                  g_ptPairList);
    g_ptSaveList = ptSave;
    // The handler answers by writing the list pointer through px, reading the global when the
    // event fires.
    QTask_LinkQTaskEventHandler(g_eDoor, TaskParams_GetParameterListEvent(),
                                [](QTask*, void* px) { *(ParamList**)px = g_ptList; }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(g_eDoor, Serialize_GetSerializeParameterListEvent(),
                                [](QTask*, void* px) { *(ParamList**)px = g_ptSaveList; }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(g_eDoor, Serialize_GetSerializeInfoEvent(),
                                [](QTask*, void* px) { *(SerializeTypeInfo*)px = SerializeTypeInfo{1, 1}; }, __FILE__,
                                __LINE__);
    // The list head must be valid before a note is added or the delete handler empties it, even
    // for a door that never gets notes.
    QTask_LinkQTaskEventHandler(g_eDoor, QTASK_EVENT_CREATE,
                                [](QTask* p, void*) { List_Init(&((FuzzDoor*)p)->tNotes); }, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(g_eDoor, QTASK_EVENT_DELETE, [](QTask* p) {
        FuzzDoor* ptDoor = (FuzzDoor*)p;
        Mem_Free(ptDoor->zLabel);
        // Each note is unlinked before it is freed, so the list never points at released memory.
        QReference_DeleteAndClear(&ptDoor->ptTarget, &QTask_tQTaskRefMemPool);
        while (Node* ptNode = List_RemoveHead(&ptDoor->tNotes)) Mem_Free(ptNode);
    }, __FILE__, __LINE__);
    TaskFiles_LinkAllowSaveAll(g_eDoor);
}

// Puts the input into a "RAM:" file of that name; false when it is not worth a run.
inline bool PutInput(const char* zFile, const uint8_t* pData, size_t nSize) {
    // The static runs its comma expression once, on the first call, with the error handlers
    // installed before Init so that they cover start-up too. The Door type is therefore registered
    // once and shared by every input.
    static const bool isStarted = (FuzzInstallErrorHandlers(), Init(), true);
    (void)isStarted;
    // Accepts 1 to 65,536 bytes, which also keeps the cast to int32 below exact.
    if (nSize == 0 || nSize > (1u << 16)) return false;
    // A file that begins as a resource file is loaded as one, and the resource layer ends the
    // program on a damaged one (its own target fuzzes that): not a script for these targets.
    if (nSize >= 8 && memcmp(pData, "RESOURCE", 8) == 0) return false;
    File* ptFile = File_New(zFile, "w");
    if (!ptFile) return false;
    File_Write(ptFile, pData, (int32)nSize);
    // The handle is released before returning, as the caller then opens the file by its name.
    File_Delete(ptFile);
    return true;
}

}  // namespace fuzzlevel
