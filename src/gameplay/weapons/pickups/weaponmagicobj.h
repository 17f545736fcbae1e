// Weapons on the bodies that carry them: five magic-object types whose model comes from the
// owner's inventory rather than from their definition. WeaponMagicObj shows the weapon in the
// hand, PrimaryMagicObj the first carried primary weapon (slung on the back), GrenadePin the pin
// of a held grenade (gone once it is pulled), RPGRocket the rocket of a launcher (gone while none
// is loaded, also on a launcher lying in the world) and BombBackpack the C4 bomb on the back
// (shown while it is carried and not in the hand).
#pragma once

#include "base/qtypes.h"

struct QTask;
struct WeaponObjectRequest;

void WeaponMagicObj_RegisterTaskTypes(void);
void WeaponMagicObj_UnregisterTaskTypes(void);
uint16 WeaponMagicObj_GetTaskType(void);
// The model name a hand weapon shows: the active weapon of the nearest human above the object
// ("none" without a handler or an active weapon), or the weapon model of an edited bone object.
const char* WeaponMagicObj_GetModelName(QTask* ptObject);
// Whether a magic object of the three types that decide at each draw (GrenadePin, RPGRocket,
// BombBackpack) is drawn now; 1 for any other object.
int WeaponMagicObj_IsDrawn(QTask* ptObject);
// The first WeaponMagicObj below the task takes the model of the weapon now in the hand.
void WeaponMagicObj_UpdateModel(QTask* ptQTask);
// The human's answer of "GetWeaponObject": the weapon in the first-person view's hands for the
// player who looks through them, else the one in the body's hand (the request's index picks the
// first or second such object when there are two).
void WeaponMagicObj_AnswerWeaponObject(QTask* ptHuman, WeaponObjectRequest* ptRequest);
