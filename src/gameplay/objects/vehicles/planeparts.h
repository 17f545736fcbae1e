// Parts at the magic points of a plane's model (a rudder also serves a helicopter):
// - Rudder: a control surface turned about its x axis by the aircraft's smoothed steering, by its
//   kind: aileron (pitch), left and right taileron (roll and pitch, not above real 1 of the
//   aircraft's physics type), or rudder (yaw).
// - CockpitShield: the canopy, swinging open (to its maximum angle) while the plane's canopy is
//   open and shut otherwise, 2 % of the way a tick.
// - Afterburner: the exhaust flame following the plane's throttle above 0.81 with a smoothed
//   intensity, its length stretched and flickering, turned about its axis by a new random angle
//   each time it is placed. When the view draws it, it queues a render node of its own method
//   "AfterburnerPrimitive" into the view's depth-sorted lists, with the intensity as its colour;
//   the node draws the flame's model while the colour is above black.
#pragma once

#include "base/qtypes.h"
#include "world/magicobj.h"

enum {
    RUDDER_AILERON = 0,
    RUDDER_TAILERON_LEFT = 1,
    RUDDER_TAILERON_RIGHT = 2,
    RUDDER_GAMMA = 3,
};

struct RudderParameters {
    int32 eKind;
    float vMaxAngle;  // degrees
};

struct Rudder {
    MagicObj tMagic;
    const RudderParameters* ptParameters;
    RudderParameters tOwn;
};

struct CockpitShield {
    MagicObj tMagic;
    const float* pvMaxAngle;  // degrees
    float vOwnMaxAngle;
    float vAngle;  // radians
};

struct Afterburner {
    MagicObj tMagic;
    float vIntensity;
    float vLength;
};

void Rudder_RegisterTaskType(void);
void Rudder_UnregisterTaskType(void);
uint16 Rudder_GetTaskType(void);
void CockpitShield_RegisterTaskType(void);
void CockpitShield_UnregisterTaskType(void);
uint16 CockpitShield_GetTaskType(void);
void Afterburner_RegisterTaskType(void);
void Afterburner_UnregisterTaskType(void);
uint16 Afterburner_GetTaskType(void);
int32 Afterburner_GetRenderMethod(void);
// "AfterburnerPrimitive": the flame of the node's afterburner under the node's camera.
int32 AfterburnerPrimitive(void* pxNode);

// The deflection of a rudder of the kind (radians) from the smoothed commands, the largest
// deflection B (radians) and the aircraft's limit (real 1 of its type).
float Rudder_Deflection(int32 eKind, float B, float vPitch, float vRoll, float vYaw, float vLimit);
// The afterburner's intensity one tick on at the throttle.
float Afterburner_Step(float vIntensity, float vThrottle);
