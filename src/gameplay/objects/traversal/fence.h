// Fences and panes of glass. A Fence is a fence model that the player can climb over and that a
// level expression can electrify: an electric fence hums (an ambient area around it), hurts the
// humans who touch it and cannot be climbed. A Glass is a pane at a magic point of a model: shots,
// explosions and physics objects break it, the broken pane leaves the world at the glass
// collection's next "GlassRun", and in a multiplayer game its broken state travels as a network
// game item of 7 bytes (item id, kind 1, the Glass type id, each 16-bit, then isBroken).
//
// The shattering, the collection of panes, the game items and the hum are other modules': they are
// reached through the traversal slots (traversalslots.h).
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/magicobj.h"
#include "world/rigidmodelobj.h"

#define FENCE_MODEL_SIZE 16
#define GLASS_PATH_SIZE 128
#define GLASS_ITEM_KIND 1
#define GLASS_ITEM_SIZE 7

struct Fence {
    RigidDynCubeObj tRigid;
    Vector3d tPositionParam;
    float vGamma;  // heading about the vertical axis, radians
    char zModel[FENCE_MODEL_SIZE];
    uint8 isElectric;
    uint8 isClimbable;
    LevelExpression tElectric;
    QTaskRef* ptHum;
};

struct Glass {
    MagicObj tMagic;
    void* pxParameters;
    float vDamage;
    float vLimit;  // 0.75 to 1.5
    uint8 isRemoved;
    uint8 isBroken;
    int32 nItemId;  // -1 without a game item
    char zPath[GLASS_PATH_SIZE];
};

// The context of "NetworkGI-GetItemData" and "NetworkGI-Update": the item's bytes and their count.
struct GlassItemBytes {
    uint8* pData;
    int32 nSize;
};

// "PhysicsObjHit": the physics object that struck and the answer word (1: it was a pane).
struct GlassPhysicsHit {
    QTask* ptObject;
    int32 nResult;
};

void Fence_RegisterTaskType(void);
void Fence_UnregisterTaskType(void);
uint16 Fence_GetTypeId(void);
void Glass_RegisterTaskType(void);
void Glass_UnregisterTaskType(void);
uint16 Glass_GetTypeId(void);

// A fence's electric state of the last tick, and whether it can be climbed now.
int Fence_IsElectric(const Fence* ptFence);

// Set: the pane breaks (it leaves the world at its next GlassRun). Clear: a removed pane rejoins
// the explosion list and the world, whole again.
void Glass_SetBroken(Glass* ptGlass, int isBroken);
// The glass collection's tick: a broken pane leaves the explosion list and the world.
void Glass_Run(Glass* ptGlass);
// The network item's 7 bytes; and applying received ones (0 when they are not a pane's item).
void Glass_GetItemData(const Glass* ptGlass, uint8* pOut);
int Glass_ApplyItemData(Glass* ptGlass, const uint8* pData, int32 nSize);
// The breaking limit a new pane draws from the game's random generator: 0.75 to 1.5.
float Glass_DrawLimit(void);
