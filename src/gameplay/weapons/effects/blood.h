// Blood hit effects: what a bullet hitting a human leaves. The hit handlers of the human types call
// Blood_CreateHitEffects: a spray at the hit point, drops forward along the shot and back towards
// the shooter, a splash on the surface behind the human and stains where drops land. Nothing is
// made while the active profile has blood off. Each human keeps its two particle systems through
// weak references in its damage record: made on the first hit, reused after, made again when gone.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct HumanDamage;
struct Particle2DCollision;
struct Particle2DDynCubeObjTask;
struct QTask;

// Requests the splash and stain textures and the two sprites at start-up (they load with each level).
void Blood_LoadResources(void);
// The effects of a hit at ptHitPoint along ptDirection on the human whose damage record is given.
void Blood_CreateHitEffects(HumanDamage* ptDamage, const Vector3* ptDirection, const Vector3d* ptHitPoint,
                            QTask* ptHitTask);
// A drop of the drop system touched a surface: its stain, on surfaces that take decals.
void Blood_DropLandedHandler(Particle2DDynCubeObjTask* ptSystem, const Particle2DCollision* ptHit);
// The colour of blood on a human of that ground light: each component min(light x 128, 128).
float Blood_GetColour(QTask* ptHitTask);
