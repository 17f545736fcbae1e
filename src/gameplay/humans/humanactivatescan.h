// The activate scan of a human: once a tick the usable object in front of it is found among the
// level's activatable objects, and the object it uses already hears "Activate" with the user's
// record. The player's update runs it (its scan step); the player's activation dispatch is the
// player's action states' answer to Activate at the offered object.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct Human;
struct QTask;

// What the object in use receives with "Activate" each tick of its use: the user first (the record
// of a mounted gun reads the user and the flag that follows it), then where the user stands, its
// input channels of this tick and the previous one, and the ticks of the use so far.
struct HumanActivateRecord {
    QTask* ptHuman;
    int32 isFlag;  // 0: a use, not a script's activation
    Vector3d tPosition;
    const float* avChannel;
    const float* avLastChannel;
    int32 nActivateTime;
};

// The game's player looks for objects within 45 degrees of its view; any other human within pi.
#define HUMAN_ACTIVATE_CONE_PLAYER 0.7853982f
#define HUMAN_ACTIVATE_CONE_OTHER 3.14159265f

// The object offered becomes ptActivateObjectRef (none while the human is off the ground or its
// activation is locked); the object in use receives "Activate" and nActivateTime grows by 1.
void Human_ActivateScan(Human* ptHuman);
// The player's scan and activation dispatch in the player's slots (its registration row).
void HumanActivateScan_InstallSlots(void);
void HumanActivateScan_RemoveSlots(void);
