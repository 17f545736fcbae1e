// Test support: the ammunition and weapon scripts of the weapon tests, fuzz targets and
// benchmarks (ammunition 556, shell and grenade; a rifle with single, burst and automatic modes, a
// pistol, a shotgun, a knife, a grenade, a rifle whose burst is longer than its clip and the teams'
// own two pistols), and a
// loader that writes them into the working folder and runs them as the game data does.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "scratch_folder.h"

// The ammunition and weapons of the tests. Guns fire the recording shot; "Primary Force Reload" is
// given as 0 for the magazine weapons (its default 1 fires from the pool).
inline const char* WeaponsAmmoScript() {
    return "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\");\n"
           "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_556\");\n"
           "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_SHELL\");\n"
           "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_GRENADE\");\n";
}

// One weapon: id, type, category, rounds in succession of its three modes, force reload, then
// the nested gun (or knife) parameters as a text of Task_New arguments.
inline std::string WeaponsWeapon(const char* zId, int eType, int eCategory, int nModes, int a, int b, int c,
                                 int isForce, const std::string& zFire, const std::string& zSecondary = "") {
    char z[512];
    snprintf(z, sizeof(z),
             "Task_New(-1, \"WeaponType\", \"\", \"%s\", \"%s\", %d, %d, %d, %d, %d, %d, %s, %d, %s",
             zId, zId + 10, eType, eCategory, nModes, a, b, c,
             zFire.find("Knife") != std::string::npos ? "TASKTYPE_KNIFE" : "TASKTYPE_GUN", isForce,
             zSecondary.empty() ? "TASKTYPE_NONE" : "TASKTYPE_FIREMODE");
    std::string s = z;
    s += ", Task_New(-1, \"WeaponTypeParameterContainer\", \"\", 0, " + zFire + ")";
    if (!zSecondary.empty()) s += ", Task_New(-1, \"WeaponTypeParameterContainer\", \"\", 1, " + zSecondary + ")";
    return s + ");\n";
}

inline std::string WeaponsGun(const char* zAmmo, int nBullets, int nClip, int nRpm, int isCount = 0,
                              float vSpread = 0.0f, const char* zSound = "") {
    char z[400];
    snprintf(z, sizeof(z),
             "Task_New(-1, \"Gun\", \"\", %s, %d, %d, %d, TASKTYPE_TESTSHOT, %d, %g, -1.0, 2.0, -0.5, 0.5, 0.25, 5.0, "
             "2.0, \"%s\")",
             zAmmo, nBullets, nClip, nRpm, isCount, vSpread, zSound);
    return z;
}

inline std::string WeaponsScript() {
    std::string s =
        "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Name\", \"String256\", "
        "\"Weapon Type\", \"EnumInt32\", \"Weapon Category\", \"EnumInt32\", \"Available FireModes\", \"Int32\", "
        "\"Firemode Rounds In Succession\", \"Int32\", \"Firemode Rounds In Succession1\", \"Int32\", "
        "\"Firemode Rounds In Succession2\", \"Int32\", \"Primary Fire TaskType\", \"EnumInt32\", "
        "\"Primary Force Reload\", \"bool8\", \"Secondary Fire TaskType\", \"EnumInt32\");\n"
        "Task_DeclareParameters(\"WeaponTypeParameterContainer\", \"Parameter ID\", \"Int32\");\n"
        "Task_DeclareParameters(\"Gun\", \"AmmoType ID\", \"EnumInt32\", \"Bullets Per Round\", \"Int32\", "
        "\"Rounds Per Clip\", \"Int32\", \"Rounds Per Minute\", \"Int32\", \"Projectile TaskType\", \"Int32\", "
        "\"Count bullets per round as rounds\", \"bool8\", \"Bullets per round Spread (In Degrees)\", \"Real32\", "
        "\"Min Alpha Kickback (In Degress)\", \"Real32\", \"Max Alpha Kickback (In Degress)\", \"Real32\", "
        "\"Min Gamma Kickback (In Degress)\", \"Real32\", \"Max Gamma Kickback (In Degress)\", \"Real32\", "
        "\"Kickback factor floor\", \"Real32\", \"Kickback factor attack time\", \"Real32\", "
        "\"Kickback factor acceleration\", \"Real32\", \"Fire Sound 1\", \"String32\");\n"
        "Task_DeclareParameters(\"Knife\", \"Traces\", \"Int32\", \"Trace FOV\", \"Real32\", \"Delay (seconds)\", "
        "\"Real32\", \"Fire Sound\", \"String32\");\n"
        "Task_DeclareParameters(\"FireMode\");\n";
    // 0: single, burst of 3, automatic; the secondary slot switches the mode.
    s += WeaponsWeapon("WEAPON_ID_RIFLE", 0, 3, 3, 1, 3, 0, 0, WeaponsGun("AMMO_ID_556", 1, 30, 600),
                       "Task_New(-1, \"FireMode\", \"\")");
    s += WeaponsWeapon("WEAPON_ID_PISTOL", 1, 2, 1, 1, 1, 1, 0, WeaponsGun("AMMO_ID_556", 1, 12, 300));
    s += WeaponsWeapon("WEAPON_ID_SHOTGUN", 2, 3, 1, 1, 1, 1, 0, WeaponsGun("AMMO_ID_SHELL", 8, 8, 60, 1, 5.0f));
    s += WeaponsWeapon("WEAPON_ID_KNIFE", 3, 1, 1, 1, 1, 1, 1,
                       "Task_New(-1, \"Knife\", \"\", 0, 30.0, 0.5, \"\")");
    s += WeaponsWeapon("WEAPON_ID_GRENADE", 4, 4, 1, 1, 1, 1, 1, WeaponsGun("AMMO_ID_GRENADE", 1, 1, 60));
    // A burst longer than its clip.
    s += WeaponsWeapon("WEAPON_ID_SMALLCLIP", 0, 3, 1, 3, 3, 3, 0, WeaponsGun("AMMO_ID_556", 1, 2, 600));
    // The teams' own pistols, a clip of 17 and one of 8.
    s += WeaponsWeapon("WEAPON_ID_GLOCK", 1, 2, 1, 1, 1, 1, 0, WeaponsGun("AMMO_ID_556", 1, 17, 450));
    s += WeaponsWeapon("WEAPON_ID_MAKAROV", 1, 2, 1, 1, 1, 1, 0, WeaponsGun("AMMO_ID_556", 1, 8, 350));
    return s;
}

// Writes the scripts (and the weapons' pack the weapon types open) and loads both under ptParent.
inline void WeaponScripts_Load(QTask* ptParent) {
    std::filesystem::create_directories("weapons");
    ScratchFolder::Put("weapons/weapons.res", "a pack of one plain file");
    ScratchFolder::Put("weapons/ammo.qsc", WeaponsAmmoScript());
    ScratchFolder::Put("weapons/weapon.qsc", WeaponsScript());
    AmmoType_Load(ptParent, "LOCAL:weapons/ammo.qsc");
    WeaponType_Load(ptParent, "LOCAL:weapons/weapon.qsc");
}
