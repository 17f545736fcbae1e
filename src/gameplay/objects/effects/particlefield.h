// Particle fields around the camera: one cell of a cubic grid holds a fixed set of particles, and
// the same set is shown in every grid cell near the camera, so a few hundred particles seem to
// fill the neighbourhood (dust, motes). Only the grid follows the camera; the particles never
// move and one array serves every cell. The sprite variant draws each particle as a camera-facing
// sprite that fades out towards the fade distance.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"

struct QSpriteEx;
struct QTaskList;
struct TransContext;
struct ParticleSystemDynCubeObj;

typedef void (*ParticleSystemFrameFunction)(ParticleSystemDynCubeObj* ptSystem);
typedef void (*ParticleSystemCellFunction)(ParticleSystemDynCubeObj* ptSystem, const Vector3d* ptCell);
typedef int32 (*SpriteParticleAlphaFunction)(const Vector3d* ptCamera);  // 0..255

struct ParticleSystemDynCubeObj {
    DynCubeObj tObj;
    int32 nRecordSize;  // bytes of a particle record
    int32 nExtent;      // cells from the camera
    int32 nCellMask;    // cell size - 1 (the cell size a power of two)
    int32 nParticles;
    int32 nCellSize;    // world units
    uint8* pnParticles; // nParticles records; each starts with its offset in the cell, three doubles
    QTaskList* ptOwnerList;
    float vCellRadius;  // 1.732 cell sizes
    Vector3d tLastCamera;
    Vector3 vCameraMotion;
    ParticleSystemFrameFunction pfFrame;
    ParticleSystemCellFunction pfCell;
    uint8 isFirstFrame;
};

// The sprite variant's particle record (40 bytes).
struct SpriteParticle {
    Vector3d tOffset;
    int32 nWord;
    int32 nCorner;  // 0..3: which way the sprite's picture is turned
};

struct SpriteParticleSystemDynCubeObj {
    ParticleSystemDynCubeObj tSystem;
    SpriteParticleAlphaFunction pfAlpha;
    QSpriteEx* ptSprite;
    int32 nAlpha, nTargetAlpha;  // 0..255
    int32 nSpriteSize;           // world units
    int32 nFadeDistance;         // world units
    uint8 isFirstAlpha;
};

void ParticleSystemDynCubeObj_RegisterTaskType(void);
void ParticleSystemDynCubeObj_UnregisterTaskType(void);
uint16 ParticleSystemDynCubeObj_GetTaskType(void);
void SpriteParticleSystemDynCubeObj_RegisterTaskType(void);
void SpriteParticleSystemDynCubeObj_UnregisterTaskType(void);
uint16 SpriteParticleSystemDynCubeObj_GetTaskType(void);

// A system of the type under ptParent, its particles placed at random in a cell, appended to the
// owner list (the world's out-of-tree objects, say; may be null).
ParticleSystemDynCubeObj* ParticleSystem_Create(uint16 eType, QTask* ptParent, int32 nParticles, int32 nCellSize,
                                                int32 nRecordSize, int32 nExtent, ParticleSystemFrameFunction pfFrame,
                                                ParticleSystemCellFunction pfCell, QTaskList* ptOwnerList);
SpriteParticleSystemDynCubeObj* SpriteParticleSystem_Create(QTask* ptParent, int32 nParticles, QTaskList* ptOwnerList,
                                                            int32 nExtent, int32 nCellSize, int32 nSpriteSize,
                                                            int32 nUnused, QSpriteEx* ptSprite,
                                                            SpriteParticleAlphaFunction pfAlpha);
// One frame seen from the context: the camera motion, the frame function, and the cell function
// for every visible cell of the (2 extent - 1)^3 around the camera; the cells visited.
int32 ParticleSystem_Frame(ParticleSystemDynCubeObj* ptSystem, const TransContext* ptContext);
// The sprite's fade at a depth (world units): 0 at the fade distance and beyond, and at depth 0
// or less; else 128 - depth * 128 / fade distance, scaled by the current alpha below 255.
int32 SpriteParticleSystem_Fade(const SpriteParticleSystemDynCubeObj* ptSystem, float vDepth);
