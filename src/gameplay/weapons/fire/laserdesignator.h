// The laser equipment: LaserDesignator, a fire type that designates a target with its laser while
// the trigger is held and counts how long the designation stays on one object (mission scripts
// read the count; the overlay shows it as a bomb-lock countdown); LaserDesignatorOverlay, its
// binocular view with range, lock and countdown texts; LaserDotSwitch, a fire type that switches
// the held weapon's aiming dot on and off.
//
// The designation is one for the whole game: the designated task and the tick it was first
// designated at. Creating any LaserDesignator clears it, and so does letting go of the trigger.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/transcontext.h"
#include "task/qtask.h"

struct ScreenText;

#define LASERDESIGNATOR_NAME 32
#define LASERDESIGNATOR_LOCK_SECONDS 20.0f  // the countdown a designation runs down from

struct LaserDesignator {
    QTask tQTask;
    float vRange;  // metres, 100 by default
    char zFireAnim1st[LASERDESIGNATOR_NAME];
    char zFireHoldAnim1st[LASERDESIGNATOR_NAME];
    char zFireReleaseAnim1st[LASERDESIGNATOR_NAME];
};

struct LaserDotSwitch {
    QTask tQTask;
    int32 nValue;
};

struct LaserDesignatorOverlay {
    QTask tQTask;
    uint8 bFlags;
    Vector3d tPosition;
    Vector3 tForward;
    Matrix3 tOrientation;
    TransContext tTransContext;
    ScreenText* ptRangeText;
    ScreenText* ptLockText;
};

// The start-up rows.
void LaserDesignator_RegisterTaskType(void);
void LaserDesignator_UnregisterTaskType(void);
void LaserDotSwitch_RegisterTaskType(void);
void LaserDotSwitch_UnregisterTaskType(void);
void LaserDesignatorOverlay_RegisterTaskType(void);
void LaserDesignatorOverlay_UnregisterTaskType(void);
uint16 LaserDesignator_GetTaskType(void);
uint16 LaserDotSwitch_GetTaskType(void);
uint16 LaserDesignatorOverlay_GetTaskType(void);

// The object a laser hit designates: the struck task climbed up through its model objects and the
// magic-object containers to the object they belong to (a vehicle's part designates the vehicle).
QTask* LaserDesignator_GetDesignatedObject(QTask* ptStruck);
// Designates the object at tick nNow (a new object restarts the count), or clears with null.
void LaserDesignator_Designate(QTask* ptObject, int32 nNow);
QTask* LaserDesignator_GetDesignation(void);
// The ticks the designation has held on the task of the level task id at nNow; 0 when that task
// is not the designated one or the id is outside 0..4095.
int32 LaserDesignator_GetTicksHeld(int32 nLevelTaskId, int32 nNow);
// The lock text of the overlay: "L: %.3f" of the seconds left (at least 0) for a designation held
// nHeldTicks.
void LaserDesignatorOverlay_FormatCountdown(char* zOut, int32 nSize, int32 nHeldTicks);
