// Rotating warning lights. An AlarmLight fixture turns on and off with its "On expression"
// (usually the alarm control's isAlarm), swaps its models, plays its sound while on, and spins the
// AlarmLightReflector magic objects of its model, which draw a glare that brightens twice a turn
// and only towards the viewer in front of them. Any shot, or a blast that reaches it, destroys it
// for good: no sound, no glare, no spinning.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/magicobj.h"
#include "world/sector.h"

#define ALARMLIGHT_NAME_SIZE 16
#define ALARMLIGHT_SOUND_SIZE 32
#define ALARMLIGHT_SPIN 0.10471976f  // 6 degrees a tick

struct AlarmLight {
    SectorInteriorObject tInterior;
    Vector3d tPosition;        // "Position"
    Matrix3 tOrientation;      // "Orientation"
    char zOnModel[ALARMLIGHT_NAME_SIZE];
    char zOffModel[ALARMLIGHT_NAME_SIZE];
    char zDestroyedModel[ALARMLIGHT_NAME_SIZE];
    char zOnSound[ALARMLIGHT_SOUND_SIZE];
    char zExplodeSound[ALARMLIGHT_SOUND_SIZE];
    uint8 isOn;
    uint8 isDestroyed;
    uint8 isSymbolsRegistered;
    LevelExpression tOnExpression;
    QTaskRef* ptSound;  // the playing "On sound" (a child of the light); weak: a sound that ended reads as none
};

struct AlarmLightReflector {
    MagicObj tMagic;
    float vAngle;
};

void AlarmLight_RegisterTaskType(void);
void AlarmLight_UnregisterTaskType(void);
uint16 AlarmLight_GetTaskType(void);
uint16 AlarmLightReflector_GetTaskType(void);
// The glare's brightness at a spin angle: 0 to 128, brightest twice per turn.
float AlarmLightReflector_Glare(float vAngle);
// The keys of the flash a light makes when it comes on (a second of red glare).
struct FlashKey;
const FlashKey* AlarmLight_GetFlashKeys(int32* pnKeys);
// The light destroyed as a hit destroys it (nothing for one already destroyed).
void AlarmLight_Destroy(AlarmLight* ptLight);
int AlarmLightReflector_IsFacing(const AlarmLightReflector* ptReflector, const Vector3d* ptViewer);
