// Test support: the weapon rows of the game's hub (the object events, the ammunition and weapon
// types, the parameter base, the handler, the fire types) registered in the program's order over
// a started engine, and their removal in reverse, for fixtures, fuzz targets and benchmarks that
// run weapon handlers without the whole program.
#pragma once

#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/gamehub.h"
#include "game/gameservices.h"
#include "gameplay/weapons/fire/binocularoverlay.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/fire/gun.h"
#include "gameplay/weapons/fire/knife.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "gameplay/weapons/projectiles/tracerbullet.h"

inline void WeaponRows_Register(void) {
    Tracerbullet_RegisterTaskType();
    ObjectEvents_Register();
    Weapon_RegisterTaskType();
    AmmoType_RegisterTaskTypes();
    WeaponType_RegisterTaskTypes();
    GameHub_NewWeaponTypeParameters();
    FireType_RegisterTaskType();
    Zoom_RegisterTaskType();
    ZoomOverlay_RegisterTaskType();
    Gun_RegisterTaskType();
    GunShot_RegisterTaskTypes();
    BinocularOverlay_RegisterTaskType();
    Knife_RegisterTaskType();
    FireMode_RegisterTaskType();
    ThermoSight_RegisterTaskType();
}

inline void WeaponRows_Unregister(void) {
    ThermoSight_UnregisterTaskType();
    FireMode_UnregisterTaskType();
    Knife_UnregisterTaskType();
    BinocularOverlay_UnregisterTaskType();
    GunShot_UnregisterTaskTypes();
    Gun_UnregisterTaskType();
    ZoomOverlay_UnregisterTaskType();
    Zoom_UnregisterTaskType();
    FireType_UnregisterTaskType();
    GameHub_DeleteWeaponTypeParameters();
    WeaponType_UnregisterTaskTypes();
    AmmoType_UnregisterTaskTypes();
    Weapon_UnregisterTaskType();
    ObjectEvents_Unregister();
    Tracerbullet_UnregisterTaskType();
}
