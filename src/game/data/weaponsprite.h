// Weapon sprite sets shared by name: the HUD pieces of fire types and pickups that several weapon
// types name load once and live while anyone holds them.
#pragma once

#include "base/qtypes.h"

struct Font;

// The set of that file (the name compared ignoring case) with its count raised, else loaded into a
// new entry with count 1; null when it cannot be loaded (nothing is kept then).
Font* WeaponSprite_Acquire(const char* zFile);
// Lowers the count; at 0 the set is released and its entry freed. An unknown name does nothing.
void WeaponSprite_Release(const char* zFile);
// Releases every set (at registration and unregistration of the weapon types).
void WeaponSprite_ReleaseAll(void);
int32 WeaponSprite_GetCount(const char* zFile);  // 0 when not held
