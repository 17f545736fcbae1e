// How a human comes by its weapons, ammunition and looks: the weapon natives a level's "Weapon"
// text runs (Human_AddWeapon, Human_AddAmmo, Human_AddAmmoForWeapon) and the two others of level
// scripts (Human_PopPosition, Human_GetCutSceneDeltaTime), the taking of gun and ammunition
// pickups, and the numbered variants of the generic soldier models.
//
// The weapon natives act only on the weapon handler set as their context while a human's text
// runs (Human_ApplyWeaponText), and only in single player; anywhere else they do nothing.
#pragma once

#include "base/qtypes.h"

struct Human;
struct QTask;
struct WeaponHandler;

// The natives and the world's model-variant slot; called by the humans' registration.
void HumanPickups_Register(void);
void HumanPickups_Unregister(void);
// The human's "Weapon" text run with its weapon handler as the natives' context.
void Human_ApplyWeaponText(Human* ptHuman);
// "rsg_1" and the other generic soldier names in place become one of three numbered variants in
// turn (rsg1_1, rsg2_1, rsg3_1, rsg1_1 ...); other names stay. nSize bytes at zName.
void Human_PickModelVariant(char* zName, int32 nSize);
// The variants' counter back to its start (a new game; tests).
void Human_ResetModelVariants(void);
// An ammunition pickup's rounds added to the human's pool of the type (clamped to its limit);
// a human without a handler, or a dead one without isAllowDead, takes nothing. 1 when taken.
int Human_TakeAmmo(QTask* ptHuman, int32 nAmmoTypeId, int32 nAmount, int isAllowDead);
// A gun pickup's weapon and rounds: a new weapon with its loaded rounds and the spare ones; a
// carried one gives the spare rounds and (unless an explosive) its loaded rounds to the pools.
int Human_TakeWeapon(QTask* ptHuman, int32 nWeaponId, int32 nLoaded, const int32* anSpare, int isAllowDead);
