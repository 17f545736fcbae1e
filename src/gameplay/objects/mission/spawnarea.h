// Spawn points and spawn areas of a team-play level.
//
// Idea. Level designers place `SpawnArea` boxes that belong to a team as children of the mission's
// objectives, and `SpawnPoint` tasks as children of the areas. A player chooses an area of his
// team, the server takes the point of that area used least recently, and the player stands there
// facing his objective. An area also carries the camera that shows it while the player chooses,
// and the box in which a freshly spawned player is protected.
//
// The stage rule: an area counts for a team while its objective's order number is not past the
// mission's current objective (or the team is the one every stage counts for); the areas of the
// objectives after the current one are closed. Without any area (no mission root) nothing counts.
//
// Life cycle. Both types are made by the level's object file and die with the level; their
// numbers grow for the whole run. Areas are numbered 1, 2, ... per team (team 0 and every other
// team by two counters) in level order; the counters restart with each objective.
#pragma once

#include "app/taskparams.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct Human;

struct SpawnPoint {
    QTask tQTask;
    int32 nSpawnPointID;  // from a program-wide counter, never reused in a run
    Vector3d tPosition;   // "Position"
    float vGamma;         // "Gamma": the heading, towards its objective's highlight when it has one
    int32 nUseStamp;      // the server's spawn counter at the last spawn here (0: never used)
};

struct SpawnArea {
    QTask tQTask;
    Vector3d tPosition;          // "Position": the box's centre
    Matrix3 tOrientation;        // "Orientation": the box's axes are its columns
    Vector3 tDimensions;         // "Dimentions": full extents, world units (4096 each by default)
    Vector3d tCameraPosition;    // "Camera Position"
    Matrix3 tCameraOrientation;  // "Camera Orientation"
    int32 nTeam;                 // "Team"
    float avScale[3];
    int32 nAreaNumber;           // 1, 2, ... within its team and objective
    int32 nCreationNumber;
    Vector3 tHalfDimensions;
    Vector3d tBoundsMin, tBoundsMax;  // the rotated box's axis-aligned bounds
};

void SpawnPoint_RegisterTaskType(void);
void SpawnPoint_UnregisterTaskType(void);
void SpawnArea_RegisterTaskType(void);
void SpawnArea_UnregisterTaskType(void);
uint16 SpawnPoint_GetTaskType(void);
uint16 SpawnArea_GetTaskType(void);
SpawnArea* SpawnArea_From(QTask* ptQTask);

// ---- spawn points ---------------------------------------------------------------------------
SpawnPoint* SpawnPoint_FindById(int32 nId);
// Copies the position and the heading, each when asked for.
void SpawnPoint_GetPosition(const SpawnPoint* ptPoint, float* pvGamma, Vector3d* ptPosition);
// The server's choice in an area: the point with the smallest use stamp (the first of equals),
// stamped with the next spawn counter value; null when the area has none.
SpawnPoint* SpawnArea_TakeSpawnPoint(SpawnArea* ptArea);

// ---- spawn-area queries ---------------------------------------------------------------------
// A position inside an area the stage rule admits for the team (-1 matches every area).
int SpawnArea_IsPositionInside(int32 nTeam, const Vector3d* ptPosition);
// The same over every area of the team, without the stage rule.
int SpawnArea_IsPositionInsideAny(int32 nTeam, const Vector3d* ptPosition);
// The area admitted for the team at the current stage.
int SpawnArea_IsOpenFor(const SpawnArea* ptArea, int32 nTeam);
int SpawnArea_IsInside(const SpawnArea* ptArea, const Vector3d* ptPosition);
SpawnArea* SpawnArea_FindByNumber(int32 nNumber);
int32 SpawnArea_GetNumber(const SpawnArea* ptArea);
int32 SpawnArea_GetTeam(const SpawnArea* ptArea);
// The first area created (the one the player's choice starts from); null without areas.
SpawnArea* SpawnArea_GetMissionRoot(void);
void SpawnArea_SetMissionRoot(SpawnArea* ptArea);
int32 SpawnArea_GetRootNumber(void);
// Both running-number counters restart at 1 (each objective does this as it is made).
void SpawnArea_ResetNumbers(void);
// The areas, in creation order: the nth (from 0) or null.
SpawnArea* SpawnArea_GetByIndex(int32 nIndex);
int32 SpawnArea_GetCount(void);
// The first area of the team the stage rule admits, null when there is none.
SpawnArea* SpawnArea_FindFirstOpen(int32 nTeam);
const Vector3d* SpawnArea_GetPosition(const SpawnArea* ptArea);
const Vector3d* SpawnArea_GetCameraPosition(const SpawnArea* ptArea);
const Matrix3* SpawnArea_GetCameraOrientation(const SpawnArea* ptArea);

// The human stands in a spawn area its team may use now.
int Human_IsInSpawnArea(Human* ptHuman);
