// Timed activations: an object the player uses for a configured time while playing an animation
// and a sound (a code pad, a valve, a data upload), after which it counts as finished. It derives
// from the explodable object: with "Explodable" it can also be shot and blown up, without it its
// "Destroyed model" serves as the finished model.
//
// Life cycle: active -> in use (while "Activate" keeps arriving) -> finished (the finish request,
// turned into isFinished by the next Run; isFinishedThisFrame for exactly one tick). A
// non-explodable object then shows its finished model and is no longer active.
#pragma once

#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/objects/frame/levelobject.h"

#define GENERICTBA_NAME_SIZE 32

struct GenericTBA {
    ExplodeObject tExplode;
    Vector3d tActivationOffset;  // metres in the model's axes, from model point 0
    uint8 isExplodable;
    char zActivateAnim[GENERICTBA_NAME_SIZE];
    char zActivateSound[GENERICTBA_NAME_SIZE];
    float vActivateTime;
    char* zSprite;      // "Click to select sprite", owned
    int32 nSpriteItem;  // the action-menu item of that name, -1 for none
    LevelExpression tActiveExpression;
    uint8 isSymbolsRegistered;
    LevelObjectInUse tInUse;
    int32 isFinishRequest;
    uint8 isActive;
    uint8 isFinished;
    uint8 isFinishedThisFrame;
    int32 nFinishedThisFrameTick;
    int32 nClientId;
};

void GenericTBA_RegisterTaskType(void);
void GenericTBA_UnregisterTaskType(void);
uint16 GenericTBA_GetTaskType(void);
GenericTBA* GenericTBA_From(QTask* ptQTask);
// A completed use from any machine (client id 0 in single player).
void GenericTBA_SetFinishRequest(GenericTBA* ptObject, int32 nClientId);
// The activation point: model point 0 plus the offset turned by the model's orientation.
Vector3d GenericTBA_GetActivationPoint(GenericTBA* ptObject);
// The ticks a use takes: "Activate Time (s)" times 30, truncated.
int32 GenericTBA_GetActivateTicks(const GenericTBA* ptObject);
