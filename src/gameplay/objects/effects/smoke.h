// Smoke: a level object (or the cloud of a thrown smoke grenade) that emits a stream of sprite
// particles - smoke columns, steam, fire, blood spray - into a 2-D particle system of its own (a
// child task). Its generate factor is particles per second (the budget carries over between
// ticks); a level expression may drive it. While it generates, a smoke that does damage sends
// "SmokeDamage" to the human list every 31 ticks; the player answers it. A smoke held by a moving
// object (it answers "Attach") keeps its place relative to it. Only the parent's save list is kept;
// after a load the particle system starts empty.
#pragma once

#include "app/levelexpression.h"
#include "app/random.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/modelobj.h"

struct Particle2DDynCubeObjTask;

struct Smoke {
    QTask tQTask;
    ModelAttachment tAttachment;  // filled by the ancestor that answers "Attach"; zero without
    uint8 isSymbolsRegistered;
    uint8 isDoDamage;        // "Do Damage"
    uint8 isMoveParticles;   // "Move Particles"
    uint8 isHasPrevious;
    float vDamagePerSec;     // "Damage Per Sec": the damage of each record
    float vDamageRadius;     // "Damage Radius (m)"
    int32 nDamageCountdown;  // ticks until the next record
    Vector3d tPosition;      // "Position"
    Vector3d tWorkPosition;  // where the smoke emits now
    Vector3d tPrevious;      // the work position of the previous tick
    Vector3 vAxis;           // the emission axis from Alpha and Gamma
    float vAlpha, vGamma;    // "Alpha" (tilt from vertical), "Gamma" (heading)
    float vParticleSize;     // "Particle Size", metres
    float vGravity;          // "Gravity factor"
    float vMinVelocity, vMaxVelocity;  // metres per second
    float vRandomAngle;      // "Maximum Random Angle": the full cone
    float vRadius;           // "Radius": the disc the particles start in, metres
    double vGenerateFactor;  // particles per second ("Initial generate factor value")
    float vAccumulator;
    LevelExpression tGenerateFactor;  // "Generate factor"
    QTaskRef* ptSystem;               // the particle system (a child)
    int32 nParticles;                 // "Number of Particles"
    float vLifeTime, vFadeTime;       // seconds
    float avColour[3];                // "Colour"
    int32 eFadeMode;                  // "Fade Mode", 0..2
    float vSizeDelta;                 // "Particle Size Delta"
    int32 nSprite;                    // "Sprite index": 0 fireball, 1 blood, 2 smoke2, others smoke1
    float vMaxRotation, vMinRotation;  // radians per second
    float vIntensity;                  // "Intensity", 0..1
    float vPreviousIntensity;
    float vViewCutoff;                 // "View cutoff", metres
    Vector3 vAttachOffset;             // the work position in the holder's frame
};

// What Smoke_Create takes besides the parent and the position, in the order of the parameters.
struct SmokeSettings {
    float vAlpha, vGamma;
    int32 nParticles;
    float vRadius, vRandomAngle, vMinVelocity, vMaxVelocity;
    float avColour[3];
    float vLifeTime, vFadeTime;
    int32 eFadeMode, nSprite;
    float vParticleSize, vSizeDelta, vMinRotation, vMaxRotation, vIntensity;
    double vGenerateFactor;
};

void Smoke_RegisterTaskType(void);
void Smoke_UnregisterTaskType(void);
uint16 Smoke_GetTaskType(void);
uint16 Smoke_GetDamageEvent(void);

// A smoke under ptParent at the position with the settings, its particle system built.
QTask* Smoke_Create(QTask* ptParent, const Vector3d* ptPosition, const SmokeSettings* ptSettings);
void Smoke_SetGenerateFactor(QTask* ptSmoke, double vFactor);
void Smoke_SetPosition(QTask* ptSmoke, const Vector3d* ptPosition);
void Smoke_SetIntensity(QTask* ptSmoke, float vIntensity);
// The particle system, or null while there is none.
Particle2DDynCubeObjTask* Smoke_GetSystem(const Smoke* ptSmoke);
// The draw flags of a fade mode (a mode outside 0..2 counts as the nearest of them).
uint32 Smoke_DrawFlags(int32 eFadeMode);
// The module's generator back at its start (Create does this for every new smoke).
void Smoke_ResetRandom(void);
