// Bullet impacts: the effect type a material names for the surfaces bullets pass or stop in. The
// gun shot sends its "CreateEffect" with a null task; the effect puts a bullet-hole decal on what
// was struck (through "CreateBulletHole", so each kind of object places it in its own frame) or a
// splash on water. Its parameters are a block per material effect read from six script arguments.
// Loose effect objects live under one shared effect container in the level's dynamic container.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct GameTexture;

#define GUNSHOTEFFECT_NAME 24
#define GUNSHOTEFFECT_MODEL 32

// One material effect's values, in script argument order: dust, debris, the hole and stop
// textures, the hole's half-size (metres in the script, world units here) and the debris model.
struct GunShotEffectParameters {
    uint8 isDust;
    uint8 isDebris;
    char zHoleTexture[GUNSHOTEFFECT_NAME];  // when the bullet went through
    char zStopTexture[GUNSHOTEFFECT_NAME];  // when it stopped, or when there is no hole texture
    char zDebrisModel[GUNSHOTEFFECT_MODEL];
    float vHoleSize;
    GameTexture* ptHoleTexture;  // null for an empty name
    GameTexture* ptStopTexture;
};

// "GunShotEffect" with its effect handlers; script constant TASKTYPE_GUNSHOTEFFECT. Installs the
// game's pfDeleteGunshotEffect (the effect container goes before a save game loads).
void GunShotEffect_RegisterTaskType(void);
void GunShotEffect_UnregisterTaskType(void);
uint16 GunShotEffect_GetTaskType(void);

// The effect container, created under the level's dynamic container when missing (null without
// a level); EffectContainer_Release deletes it.
QTask* EffectContainer_Get(void);
void EffectContainer_Release(void);
