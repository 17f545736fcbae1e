// Switches: a placed on/off switch or button. Each press flips it; its model shows the state (on or
// off, pressed or not, destroyed); it plays a sound on each press; an "Active" expression decides
// whether it can be used, and a destructable switch is destroyed by any hit.
//
// Life cycle: off or on (from "Initial on"), flipped on the rising edge of a press; pressed for up
// to three ticks after Switch_SetPressed; destroyed for good after a hit when destructable.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/mtp.h"
#include "world/sector.h"

#define SWITCH_NAME_SIZE 16
#define SWITCH_MODELS 5
// The model numbers: on, on pressed, off, off pressed, destroyed.
enum { SWITCH_MODEL_ON = 0, SWITCH_MODEL_OFF = 2, SWITCH_MODEL_DESTROYED = 4 };

struct Switch {
    SectorInteriorObject tInterior;
    Vector3d tPositionParam;
    Matrix3 tOrientationParam;
    char azModels[SWITCH_MODELS][SWITCH_NAME_SIZE];
    char zSound[SWITCH_NAME_SIZE];
    void* aaptLightmap[SWITCH_MODELS][MTP_MAX_LOD];
    uint8 isOn, isLastOn;
    uint8 isDestroyed, isLastDestroyed;
    uint8 isPressed, isLastPressed;
    int32 nLastPressedTick;
    uint8 isSymbolsRegistered;
    LevelExpression tActiveExpression;
    uint8 isDestructable;
    uint8 isActive;
    char* zSprite;      // owned
    int32 nSpriteItem;  // -1: no action item
    int32 nClientId;
};

void Switch_RegisterTaskType(void);
void Switch_UnregisterTaskType(void);
uint16 Switch_GetTaskType(void);
Switch* Switch_From(QTask* ptQTask);
// A press by the player here (client id 0), a soldier or the activation message of a client.
void Switch_SetPressed(Switch* ptSwitch, int32 nClientId);
// The model number the switch shows.
int32 Switch_GetModelNumber(const Switch* ptSwitch);
