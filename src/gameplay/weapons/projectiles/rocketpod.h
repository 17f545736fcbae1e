// The rocket pod: a magic object mounted on a vehicle model that fires missiles by itself at the
// targets in front of it. Each tick its countdown runs; once below 0 every target of the carrier's
// list that lies ahead (within 1.3 radians of the pod's forward axis) with a clear line of sight
// gets a missile of the model "700_10_1" from half a metre ahead of the pod, at 5 m/s plus the
// carrier's speed, and the countdown starts again (the fire delay plus a random part of it).
//
// The missile and the carrier's target list belong to modules not built yet: the pod reaches them
// through two functions that the real modules replace (RocketPod_SetServices); until then the
// stand-ins say "Missile not built" / "carrier target list not built" once and do nothing.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/magicobj.h"

#define ROCKETPOD_MODEL "700_10_1"
#define ROCKETPOD_MAX_TARGETS 32

// One entry of the carrier's target list: the task and its three detection flags (an entry with
// none set is skipped).
struct RocketPodTarget {
    QTask* ptTask;
    uint8 aisFlag[3];
};

struct RocketPod {
    MagicObj tMagic;
    int32* ptParameters;  // the magic object's 4-byte parameter record: the fire delay in ticks
    int32 nCountdown;     // ticks until it may fire
};

struct RocketPodServices {
    // A missile of the model from the point towards the target at the speed (world units a tick).
    void (*pfLaunchMissile)(const char* zModel, const Vector3d* ptFrom, QTask* ptTarget, float vSpeed, QTask* ptPod);
    // The carrier's targets into atOut (at most nMax); their number.
    int32 (*pfGetTargets)(QTask* ptCarrier, RocketPodTarget* atOut, int32 nMax);
};

void RocketPod_RegisterTaskType(void);
void RocketPod_UnregisterTaskType(void);
uint16 RocketPod_GetTaskType(void);
// Replaces the stand-ins (null fields put them back).
void RocketPod_SetServices(const RocketPodServices* ptServices);
// The fire delay in ticks.
int32 RocketPod_GetFireDelay(const RocketPod* ptPod);
// One tick of the pod over the given targets (the Run handler passes the carrier's); the number
// of missiles launched.
int32 RocketPod_Tick(RocketPod* ptPod, const RocketPodTarget* atTargets, int32 nTargets);
// Whether a target position lies ahead of the pod within 1.3 radians of its forward axis.
int RocketPod_IsInFront(const RocketPod* ptPod, const Vector3d* ptTarget);
