// Level task ids, task names and the containers of a loaded level. A task created from a level
// object file carries a level task id (0-4095), stable across saves, by which save games, game
// messages and level expressions name it. Per id the table keeps a weak reference (it reads null
// once the task is deleted, and stays until the id is reused) and an in-use byte (set while the id
// is given and not released). Task types may reserve ranges of ids for themselves.
//
// The five container types of a level ("Level", "Static", "Dynamic", "Idle", "CameraBase") each
// become the module's current container of their kind when created; other modules read them to
// place the tasks they create. The task-file module (taskfiles.h) starts and ends this one.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"
#include "task/qtask.h"

#define LEVELQTASKID_MAX 4096
// Ranges one "GetLevelQTaskRange" handler can hand back.
#define LEVELQTASKID_MAX_RANGES 16
#define TASKNAME_BUCKETS 251
// Bytes of a name written by a "GetUniqueQTaskName" handler, and of Task_GetName's buffer.
#define TASKNAME_SIZE 64

struct LevelQTaskRange {
    Node tNode;
    uint16 eQTaskType;
    int32 nFirst;
    int32 nEnd;  // exclusive
};

// The context of "GetLevelQTaskRange": the handler fills pointers and the count.
struct LevelQTaskRangeArray {
    LevelQTaskRange* aptRange[LEVELQTASKID_MAX_RANGES];
    int32 nCount;
};

struct TaskNameEntry {
    Node tNode;
    QTaskRef* ptQTaskRef;
    char zName[TASKNAME_SIZE + 1];
};

// The "Level" task's fields after the task record.
struct LevelQTask {
    QTask tQTask;
    int32 nTime;          // ms
    int32 nTicks;
    int32 nTickRate;      // ticks per second
    int32 nMsPerTick;     // 1000 / tick rate
};

// ---- ids -------------------------------------------------------------------------------------
// The task of the id (null when none, it died, or the id is out of range); in-use not looked at.
QTask* LevelQTaskID_GetTask(int32 nId);
// The lowest id whose reference points at the task, or -1 (in-use not looked at).
int32 LevelQTaskID_Find(QTask* ptQTask);
// The same, but -1 unless that id's in-use byte is set (the object-file writer's view).
int32 LevelQTaskID_FindInUse(QTask* ptQTask);
int LevelQTaskID_IsInUse(int32 nId);
// Gives nId to the task. A task that holds an id in use keeps it; an id a live task holds in use
// is fatal "LevelQTaskID %d already defined".
void LevelQTaskID_Set(int32 nId, QTask* ptQTask);
// Clears the in-use byte of the id of the task and of every task below it.
void LevelQTaskID_ClearTask(QTask* ptQTask);
// Clears the in-use byte of one id / of all ids (a level load).
void LevelQTaskID_ClearInUse(int32 nId);
void LevelQTaskID_ClearAll(void);
// The lowest id without a reference or whose task died, or -1.
int32 LevelQTaskID_FindFree(void);
// Gives the task a free id from the ranges of its type or of an ancestor's, else from outside
// every range, highest first.
void LevelQTaskID_Assign(QTask* ptQTask);
// Reserves [nFirst, nEnd) for the type (and links the default range handler when it has none).
void LevelQTaskID_AddRange(uint16 eQTaskType, int32 nFirst, int32 nEnd);
// The default "GetLevelQTaskRange" handler: every range of the task's type or a base of it.
void LevelQTaskID_DefaultRangeHandler(QTask* ptQTask, void* pxContext);

// ---- names -----------------------------------------------------------------------------------
// The task's "GetUniqueQTaskName" answer, else "<type>_<id>" (id -1 without one), e.g. "Door_12".
// pcBuffer holds at least TASKNAME_SIZE + 1 bytes.
char* Task_GetName(QTask* ptQTask, char* pcBuffer);
// The name entry of the task, or null (the object files' Task_New adds the names they give).
const TaskNameEntry* TaskName_Find(QTask* ptQTask);
// Records the task's name (cut to TASKNAME_SIZE characters), replacing one it had.
void TaskName_Set(QTask* ptQTask, const char* zName);

// ---- containers and the current level ----------------------------------------------------------
uint16 Level_GetLevelType(void);
uint16 Level_GetStaticType(void);
uint16 Level_GetDynamicType(void);
uint16 Level_GetIdleType(void);
uint16 Level_GetCameraBaseType(void);
QTask* Level_GetCurrentLevel(void);
QTask* Level_GetCurrentStatic(void);
QTask* Level_GetCurrentDynamic(void);
QTask* Level_GetCurrentIdle(void);
QTask* Level_GetCurrentCameraBase(void);
int32 Level_GetTime(void);
int32 Level_GetTicks(void);
int32 Level_GetMsPerTick(void);
// Time and ticks 0, the tick rate r, 1000 / r ms per tick.
void Level_ResetClock(int32 nTickRate);

// ---- start and end (called by the task-file module) ----------------------------------------------
// Needs the event "GetLevelQTaskRange" (created by the task-file module first).
void LevelQTaskID_Init(uint16 eGetLevelQTaskRange, uint16 eGetUniqueQTaskName);
void LevelQTaskID_Exit(void);
// The five container types and their handlers; needs the events "DynCubeObjRegister" and
// "DynCubeObjRemove" when the object module has made them (else the Static container passes nothing).
void Level_RegisterContainerTypes(void);
void Level_UnregisterContainerTypes(void);
