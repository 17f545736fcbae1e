// Physics object types: one record per model that the game simulates as a physical body - which
// task type simulates it, its size, its contact points on the model and a block of the
// simulating type's own values. The scripts of the physics-object folder define them through
// DefinePhysicsObjType at start-up; physics objects find their type by model name.
#pragma once

#include "base/qtypes.h"

#define PHYSICSOBJTYPE_MAX 100
#define PHYSICSOBJTYPE_MAX_POINTS 16

struct ScriptArgList;

struct PhysicsContactPoint {
    int32 nVertex;  // the model vertex the point sits on
    int32 anValue[2];
    float avValue[3];
};

struct PhysicsObjType {
    uint16 eType;       // the simulating task type
    int32 nValue1;
    float vValue2;
    float avSize[3];    // 0: computed from the contact points on the first size query
    char zName[32];
    char zText[256];
    char zModel[16];    // the key of the table
    int32 nPoints;
    PhysicsContactPoint atPoint[PHYSICSOBJTYPE_MAX_POINTS];
    float avAfterPoints[2];
    void* pxTypeBlock;  // the simulating type's own values, null when it keeps none
};

// Engine hub row: the native and the three events (which stay for the whole run).
void PhysicsObjType_RegisterNatives(void);
void PhysicsObjType_UnregisterNatives(void);  // every record deleted first

// The first record whose model name is this one exactly; null when none.
PhysicsObjType* PhysicsObjType_Find(const char* zModel);
// The size; any size of 0 makes all three computed from the contact points first.
const float* PhysicsObjType_GetSize(PhysicsObjType* ptType);
// Sends "PhysicsObjTypeDelete" for every record and empties the table.
void PhysicsObjType_DeleteAll(void);
void PhysicsObjType_ParseConfigFile(const char* zFile);
void PhysicsObjType_LoadFolder(const char* zPath);

PhysicsObjType* PhysicsObjType_Get(int32 nIndex);
int32 PhysicsObjType_GetCount(void);
uint16 PhysicsObjType_GetParseEvent(void);
uint16 PhysicsObjType_GetSizeEvent(void);
uint16 PhysicsObjType_GetDeleteEvent(void);
