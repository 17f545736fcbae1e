// Weapon animation tables: which animation each of a human's 239 move slots ("stand", "fire",
// "kneel_reload" ...) plays while a weapon of one type is held. Every weapon type owns two
// WeaponTypeAnim tasks (game/data/weapontype.h), rebuilt at every level load from the animations
// of the soldiers' model and of the hero's model; a human takes the table whose model animation key
// is its own, else the second, and indexes it.
//
// Records. A table holds one borrowed animation record per slot (null where none was found) and
// the key it was built for. The records belong to the animation cache and live as long as the
// level's models: a table is cleared before each build, so none keeps records of an earlier level.
//
// Life cycle. WeaponTypeAnim_RegisterTaskType at start-up (the game's registration hub) fills the
// default slot names and installs the game data's table services; the game data's level load
// builds the tables through them. Tables are never saved.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct AnimHeader;

#define WEAPONTYPEANIM_SLOTS 239
#define WEAPONTYPEANIM_NAME_SIZE 32

struct WeaponTypeAnim {
    QTask tQTask;
    AnimHeader* apSlotAnimation[WEAPONTYPEANIM_SLOTS];  // borrowed from the animation cache; null for none
    const uint8* pModelAnimKey;                         // the key the table was built for; null until then
};

void WeaponTypeAnim_RegisterTaskType(void);
void WeaponTypeAnim_UnregisterTaskType(void);
uint16 WeaponTypeAnim_GetType(void);

// Fills every slot for the model whose animation key is given and stores the key; a null key
// clears the table. A table whose parent is not a weapon type is left unchanged. A weapon whose
// "Weapon Type" is outside 0 .. 9 is fatal ("Unknown weapontype %s" with its "Weapon Name").
void WeaponTypeAnim_Build(WeaponTypeAnim* ptTable, const uint8* pModelAnimKey);
// The first slot, from 0 up, whose animation is named zName exactly; 0 when none is.
int32 WeaponTypeAnim_FindAnim(const char* zName, const WeaponTypeAnim* ptTable);
// The animation of slot n; null for none or a slot outside the table.
AnimHeader* WeaponTypeAnim_GetSlot(const WeaponTypeAnim* ptTable, int32 n);
const uint8* WeaponTypeAnim_GetKey(const WeaponTypeAnim* ptTable);
// The default name of slot n, the base of every name tried for it; "" outside the table.
const char* WeaponTypeAnim_GetSlotName(int32 n);
// The level load's step: every weapon type's tables rebuilt from the models now loaded.
void WeaponTypeAnim_BuildTables(void);
