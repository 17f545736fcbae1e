// The weapon handler's inventory: the operations that arm a human, take pickups and drops, give
// everything (the cheat), serve the shop, the player's weapon selection and HUD texts, and the
// handler's save records. A weapon is carried while its item's isActive is set; a fire type's
// pool is the AmmoItem of its ammunition type; a limit of -1 means the pool is never clamped.
#pragma once

#include "base/qtypes.h"

struct WeaponHandler;
struct WeaponItem;
struct WeaponType;
struct AmmoItem;
struct ParamList;

// Makes the weapon carried; 1 when it was not carried before (loaded and given ammunition then).
int Weapon_Add(WeaponHandler* ptHandler, const char* zWeaponId, int isWithAmmo);
// Loads a picked-up weapon (at most a full clip, secondary 1) and adds the spares to the pools.
void Weapon_AddPickedUpWeapon(const char* zWeaponId, int32 nLoaded, WeaponHandler* ptHandler, int32 nSpare0,
                              int32 nSpare1);
void Weapon_Remove(const char* zWeaponId, WeaponHandler* ptHandler, int isAlsoAmmo);
void Weapon_RemoveAll(WeaponHandler* ptHandler);
void Weapon_ClearInventory(WeaponHandler* ptHandler);
void Weapon_GiveAllWeapons(WeaponHandler* ptHandler);
// Adds to the pool (clamped to 0..limit unless the limit is -1); the item, or null.
AmmoItem* Weapon_AddAmmo(const char* zAmmoId, WeaponHandler* ptHandler, int32 nAmount);
void Weapon_SetAmmoLimit(const char* zAmmoId, WeaponHandler* ptHandler, int32 nLimit);
// Subtracts from the pool of the active weapon's fire type, unclamped.
void Weapon_TakeAmmo(WeaponHandler* ptHandler, int32 nFireType, int32 nAmount);
int Weapon_HasAmmo(const char* zWeaponId, WeaponHandler* ptHandler);
// The next carried weapon type of the category after ptAfter (the first for null); no wrap.
WeaponType* Weapon_FindNextInCategory(WeaponHandler* ptHandler, WeaponType* ptAfter, int32 eCategory);
WeaponItem* Weapon_FindFirstInCategory(WeaponHandler* ptHandler, int32 eCategory);
void Weapon_FormatInventory(int32 eCategory, WeaponHandler* ptHandler, char* zOut, int32 nSize);
int Weapon_GetCategoryInfo(WeaponHandler* ptHandler, WeaponType* ptType, int isWithAmmo, int32 eAmmoKind);
float Weapon_GetCarriedWeight(WeaponHandler* ptHandler);
void Weapon_ListCarriedWeapons(WeaponHandler* ptHandler);

// The one slot a fire type fills from the pool and never reloads ("Force Reload").
int Weapon_IsPoolFired(WeaponType* ptType, int32 nFireType);

// ---- save records (called by the handler's registration and its serialize handlers) --------------
void WeaponInventory_Register(void);
void WeaponInventory_Unregister(void);
// The handler's serialize list: the ammunition list, the weapon list, the active index.
ParamList* WeaponInventory_GetSerializeList(void);
// After the values were read: the active and shown item from the index, no automatic fire.
void WeaponInventory_AfterDeSerialize(WeaponHandler* ptHandler);
