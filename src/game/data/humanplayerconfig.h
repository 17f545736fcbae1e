// Human player settings: the tunable values of the player character (speeds, peeking, throwing,
// damage scales, the damage multiplier of every body zone in single and in multiplayer) and the
// two scripts that define the player's weapon cycle and ammunition limits, in one
// HumanPlayerConfigItem task under the HumanPlayerConfig task that the Flow makes at start-up.
// Each item hands its values to the player module whenever its parameters are set.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define HUMANPLAYER_ZONES 17

struct HumanPlayerConfigItem {
    QTask tQTask;
    float vMovementSpeedScale;
    float vForwardJumpSpeed;  // km/h
    float vUpwardJumpSpeed;   // km/h
    float vInAirSpeed;        // km/h
    float vPeekSide;          // metres
    float vPeekUp;            // metres
    float vPeekTime;          // seconds
    float vMaxDamageScale;
    float vFenceDamageScale;
    float avSingleDamage[HUMANPLAYER_ZONES];  // right foot ... head
    float avMultiDamage[HUMANPLAYER_ZONES];
    float vThrowVelocity;       // km/h, default 15
    char* zWeaponCycleScript;   // allocated; null for none
    char* zAmmoLimitScript;
};

void HumanPlayerConfig_RegisterTaskTypes(void);
void HumanPlayerConfig_UnregisterTaskTypes(void);

// The holder under the Flow with the script's items below it.
QTask* HumanPlayerConfig_Load(QTask* ptParent, const char* zFile);

uint16 HumanPlayerConfig_GetType(void);
uint16 HumanPlayerConfigItem_GetType(void);
