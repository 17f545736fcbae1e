// The small services the game's object modules share: the named object-interaction events
// ("Activate", "WeaponHit", "ExplosionHit" ...), the lists of live objects of certain kinds, the
// game's random generator, the game textures and sprites that modules request at registration and
// that load with each level, ground probing, the activation-candidate test, the damage falloff of
// explosions with its occlusion by obstacles, and a few vector functions.
//
// Life cycle: ObjectEvents_Register at start-up (row 23 of the registration hub) makes the events,
// the lists and the two entry vectors; entries requested then live until ObjectEvents_Unregister,
// so their addresses stay valid across levels; the level load fills and empties their handles.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/texture.h"

struct QTask;
struct QTaskList;
struct Font;

enum { GAMESERVICES_NAME_SIZE = 24 };

// The object-interaction events, in the order they are created.
enum ObjectEvent {
    OBJECTEVENT_NOTIFY,
    OBJECTEVENT_PICKUP,
    OBJECTEVENT_EVALUATE_ACTIVATE,
    OBJECTEVENT_GET_ACTIVATE,
    OBJECTEVENT_ACTIVATE,
    OBJECTEVENT_DEACTIVATE,
    OBJECTEVENT_ACTIVATE_DISPLAY,
    OBJECTEVENT_WEAPON_COLLISION_EVALUATE,
    OBJECTEVENT_OBJECT_COLLISION_EVALUATE,
    OBJECTEVENT_WEAPON_HIT,
    OBJECTEVENT_OBJECT_HIT,
    OBJECTEVENT_EXPLOSION_HIT,
    OBJECTEVENT_ELECTRIC_DAMAGE,
    OBJECTEVENT_GET_NEXT_Z_EVALUATE,
    OBJECTEVENT_COUNT
};

// The live-object lists, in the order they are created.
enum ObjectList {
    OBJECTLIST_ACTIVATABLE,    // 512
    OBJECTLIST_PROXIMITY,      // 64
    OBJECTLIST_PICKUPS,        // 256
    OBJECTLIST_EXPLOSION,      // 512
    OBJECTLIST_VEHICLES,       // 16
    OBJECTLIST_EXPLOSIVES,     // 128
    OBJECTLIST_COUNT
};

struct GameTexture {
    char zName[GAMESERVICES_NAME_SIZE];
    Texture tTexture;
};

struct GameSprite {
    char zName[GAMESERVICES_NAME_SIZE];
    Font* ptFont;  // null while no level is loaded or when it failed to load
};

void ObjectEvents_Register(void);
void ObjectEvents_Unregister(void);
uint16 ObjectEvents_GetEvent(ObjectEvent eEvent);
QTaskList* ObjectEvents_GetList(ObjectList eList);
// Adds the task to the list; a full explosion list grows (the list's address then changes), a
// full other list is fatal as QTaskList_Add is.
void ObjectEvents_AddToList(ObjectList eList, QTask* ptQTask);
QTaskList* ObjectEvents_GetExplosivesList(void);
uint16 ObjectEvents_GetCarType(void);  // QTASK_TYPE_UNDEFINED until a "Car" type exists

// One step of the game's random generator (the Game record's three words); s0 after the step.
uint32 Game_Random(void);
// The same step on any three words.
uint32 Game_RandomStep(uint32* anState);

// The entry for a name, added when new (names compared exactly); a name must be shorter than 24.
// Null before ObjectEvents_Register made the lists.
GameTexture* GameTexture_Request(const char* zName);
void GameTexture_LoadAll(void);
void GameTexture_FreeAll(void);
GameSprite* GameSprite_Request(const char* zName);
void GameSprite_LoadAll(void);
void GameSprite_FreeAll(void);

// Moves the height of *ptPosition onto the nearest surface below it within 400 metres, else onto
// the nearest above it within 400 metres; unchanged when there is none.
void Game_GetGroundHeight(QTask* ptIgnore, Vector3d* ptPosition);

// The searcher's part of an activation search, in its owner's order.
struct GameActivateSearch {
    Vector3d tPosition;
    float avOrientation[9];  // 3x3, row-major
    int32 nState;
    float vBestAngle;
    double vMaxDistance;
    QTask* ptBest;
};
// The activation candidate test: 1 when the point is nearer than the largest distance, in front of
// the searcher (a positive forward component) and at no wider horizontal angle than the best so
// far; then it becomes the best (so of equal angles the later offer wins) and nState is cleared.
int Math_VectorOp(const Vector3d* ptPoint, GameActivateSearch* ptSearch, QTask* ptCandidate);

// The world position of a numbered model point of an object (a bone's point for a bone model);
// the zero vector for a task that shows no model.
Vector3d Game_GetObjectPointPosition(QTask* ptObject, uint32 nPoint);
// The same point in the model's own space, scaled by the object's scale (no world placement).
void Game_GetObjectPointLocal(uint32 nPoint, Vector3* pvOut, QTask* ptObject);

// The shared filter of probes and enumerations (a WorldFilterRecord as context): the visited task
// counts when it is not the asking one, so an object's own probes pass through it.
void Game_IsOtherTaskCallback(QTask* ptQTask, void* pxContext);

// The explosion's part of a falloff, in its owner's order.
struct GameEffect {
    QTask* ptIgnore;
    const Vector3d* ptOrigin;
    float vFullValue;
    float vInnerRadius;
    float vFalloffRange;
    int32 eFalloff;  // 1 = squared
};
// The falloff value at a target, weakened by the obstacles between (their penetration power
// against the budget inner radius / 4096).
float Game_ObjectDistanceFactor(const GameEffect* ptEffect, const Vector3d* ptTarget, QTask* ptTargetTask,
                                float vTargetRadius);

// A random unit direction inside the cone of the half-angle around the direction.
Vector3 Game_RandomOffset(const Vector3* ptDirection, float vHalfAngle);
float Math_AngleFromVectorXY(float x, float y);
float Math_AngleFromVectorYX(float x, float y);
// The 3x3 orientation (row-major) whose second, forward axis is the direction.
void Math_OrientationFromDirection(const Vector3* ptDirection, float* avOrientation);
