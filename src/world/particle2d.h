// Two-dimensional particles: a particle system whose particles are camera-facing sprites. Each
// particle moves under a constant acceleration, ages, grows or shrinks, may spin and step through
// the frames of its sprite set, and is drawn as a screen-aligned quad at its projected position.
// With a collision function the particles trace their recent path through the world every 15
// ticks; a hit removes the particle and calls the function. The system is a DynCubeObj kept in the
// octree with a sphere around its particles, so the render visit draws it (Enter).
//
// Life cycle: Particle2D_CreateSystem under a parent; particles live from their addition until
// their life or scale runs out, a collision, removal or Particle2D_Clear; the system lives until
// its parent deletes it or, with delete-when-empty, until the first tick without particles.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"

struct Font;
struct TraceResult;
struct World;

#define PARTICLE2D_POOL 25
// Ticks between two path traces of a particle.
#define PARTICLE2D_TRACE_TICKS 15
// Added to the strip flags of every system; 0x80000 makes the life the alpha.
#define PARTICLE2D_STRIP_ALWAYS 0x40000u
#define PARTICLE2D_STRIP_LIFE_ALPHA 0x80000u

struct Particle2D {
    Vector3d tPosition;
    Vector3 vVelocity;           // world units per tick
    int16 nCollisionCountdown;   // ticks until the next path trace
    int16 nDelay;                // ticks before the particle starts to age
    int16 nFrame;
    int16 nFrameTicks;
    float vSpin;                 // radians per tick; 0: the quad is never rotated
    float vLife;                 // 1 .. 0 as a rule; also the fade
    float vLifeDecrement;
    float vAngle;
    float vScale;
    Vector3d tTraceStart;        // position at the last path trace
};

// What a collision function receives for a particle that hit the world.
struct Particle2DCollision {
    const TraceResult* ptTrace;
    const Vector3d* ptStart;
    const Vector3d* ptEnd;
};

struct Particle2DDynCubeObjTask;
typedef void (*Particle2DCollisionFunction)(Particle2DDynCubeObjTask* ptSystem, const Particle2DCollision* ptHit);

struct Particle2DDynCubeObjTask {
    DynCubeObj tObj;
    Particle2D* atParticle;        // capacity records
    Particle2D** aptLive;          // the first nCount are the live particles, in no fixed order
    TraceResult* atTrace;          // collision query output
    Vector3d* atSegmentStart;      // collision query input
    Vector3d* atSegmentEnd;
    int32* anSegmentOwner;         // live-list index of each traced particle
    const Font* ptSpriteSet;
    Vector3d tBoxMin, tBoxMax;     // box of the particles when last stored
    World* ptWorld;
    float vSpriteWidth, vSpriteHeight;
    Vector3 vAcceleration;         // world units per tick squared
    Vector3 vColour;               // 0..128
    float vLightFactor;            // weight of the global light colour (0 = none)
    float vDrawDistance;
    float vScaleChange;            // added to every particle's scale each tick
    uint32 nStripFlags;
    Particle2DCollisionFunction pfCollision;
    int32 nCount;
    int32 nFrameStep;              // ticks per animation frame
    int32 nCapacity;
    uint8 isAnimated;              // the sprite set has a char map; its first row lists the frames
    uint8 isDeleteWhenEmpty;
};

// Memory of all systems (statistics).
struct Particle2DStats {
    int64 nBytes;
    int64 nPeakBytes;
};

void Particle2D_RegisterTaskType(void);
void Particle2D_UnregisterTaskType(void);
uint16 Particle2D_GetTaskType(void);
// The filter event of the particles' traces: object types that stop particles answer it.
uint16 Particle2D_GetCollisionEvent(void);
const Particle2DStats* Particle2D_GetStats(void);

// A system under ptParent in the world, at the origin until it has particles. A capacity below 0
// counts as 0.
Particle2DDynCubeObjTask* Particle2D_CreateSystem(QTask* ptParent, World* ptWorld, const Font* ptSpriteSet,
                                                  const Vector3* pvAcceleration, const Vector3* pvColour, float vWidth,
                                                  float vHeight, float vDrawDistance, uint32 nStripFlags,
                                                  int32 nFrameStep, float vScaleChange, float vLightFactor,
                                                  int32 nCapacity, Particle2DCollisionFunction pfCollision);
// One particle; a full system ignores it. Life ticks 0 count as 1.
void Particle2D_AddParticle(const Vector3* pvVelocity, Particle2DDynCubeObjTask* ptSystem, const Vector3d* ptPosition,
                            float vLife, float vSpin, float vAngle, float vScale, int16 nDelay, int32 nLifeTicks);
// One particle with a random velocity in a cone of the given full angle around the direction.
void Particle2D_EmitBurst(const Vector3* pvDirection, Particle2DDynCubeObjTask* ptSystem, const Vector3d* ptPosition,
                          float vSpread, float vMinSpeed, float vMaxSpeed, float vLife, float vSpin, float vAngle,
                          float vScale, int16 nDelay, int32 nLifeTicks);
void Particle2D_SetAll(Particle2DDynCubeObjTask* ptSystem, float vLife);
void Particle2D_Translate(Particle2DDynCubeObjTask* ptSystem, const Vector3d* ptOffset);
// Swaps the particle with the last live one; an index out of range is ignored.
void Particle2D_RemoveParticle(Particle2DDynCubeObjTask* ptSystem, int32 nIndex);
void Particle2D_Clear(Particle2DDynCubeObjTask* ptSystem);
void Particle2D_SetDeleteWhenEmpty(Particle2DDynCubeObjTask* ptSystem, uint8 isDeleteWhenEmpty);
void Particle2D_SetDrawDistance(Particle2DDynCubeObjTask* ptSystem, float vDistance);

// The handlers (the tick and the drawing), for the benchmark and derived types.
void Particle2D_Run(QTask* ptQTask);
void Particle2D_Draw(QTask* ptQTask, void* pxContext);
