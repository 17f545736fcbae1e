// The weapon animation tables: one WeaponTypeAnim task per weapon type and model, resolving each
// of the 239 move slots to an animation of the model once per level load (weapon-specific name,
// then the weapon kind's, then the slot's own, then "stand_lowerbody"). The game data's level load
// drives the builds through its table services, installed here; humans index the tables by slot.
// Invariant: a table's slots are null or records of the skeleton its key names, of this level.
#include "gameplay/humans/weapontypeanim.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/tasktypedesc.h"
#include "base/error.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "game/gameslots.h"
#include "world/anim/animres.h"

// Candidate names are built here: a default name, "_" and a weapon's animation name of up to 255
// characters always fit, so no candidate is ever cut short.
#define WEAPONTYPEANIM_CANDIDATE_SIZE (WEAPONTYPEANIM_NAME_SIZE + 1 + 256)

// Slot names and the registered type live here as state shared by the file. Registration fills
// them, then installs two service tables through which a skeleton is bound to a table task.
// Binding resolves the slot names against that skeleton and stores the resulting pointers with the
// skeleton's key. Later queries check the task's type and read those stored pointers without
// searching by name again. So registration has to come before a bind, and a bind before a lookup
// can return an animation.
static struct {
    // Stays undefined until registration. WeaponTypeAnim_Of compares tasks with this value, so the
    // services depend on it being set first.
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    // The builder reads these copies, not the default table below, so they must be filled before
    // the first build.
    char azSlotName[WEAPONTYPEANIM_SLOTS][WEAPONTYPEANIM_NAME_SIZE];
} weapontypeanim;

// The default names in slot order. Several slots share a name; they resolve alike but stay
// distinct slots, as the humans' animation-number tables point at them one by one.
static const char* const weapontypeanim_azDefaultName[WEAPONTYPEANIM_SLOTS] = {
    // 0 .. 19
    "stand", "stand_turn_mp_shuffle", "stand_lowerbody", "civilian_walk", "stand_run_fwd_full", "stand_run_forward",
    "stand_run_left", "stand_run_right", "stand_run_forward_left", "stand_run_forward_right", "stand_run_backward",
    "stand_run_backward_left", "stand_run_backward_right", "stand_walk_forward", "stand_walk_left",
    "stand_walk_right", "stand_walk_forward_left", "stand_walk_forward_right", "stand_walk_backward",
    "stand_walk_backward_left",
    // 20 .. 39
    "stand_walk_backward_right", "stand_fire_stationarygun", "stand_roll_left_to_kneel", "stand_roll_right_to_kneel",
    "stand_to_kneel", "stand_to_flat", "stand_run_panick", "stand_kick_grenade", "stand_alert",
    "stand_look_about_stunned", "stand_flashbang_stunned", "stand_salute", "stand_talk1", "stand_talk2",
    "stand_bugged_by_fly", "stand_clean_weapon", "stand_sneze", "stand_wipe_nose", "stand_streatch_neck",
    "stand_scratch_ass",
    // 40 .. 59
    "stand_clean_weapon", "stand_brush_pants", "stand_loose", "stand_inspect_weapon", "stand_study_ground",
    "stand_walk_look_about", "stand_throw_grenade", "stand_lowthrow_grenade", "stand_close_combat",
    "stand_walk_unarmed", "stand_run_unarmed", "stand_unarmed", "running_jump", "stand_jump_land", "pick_lock",
    "tba_filing_search", "stand", "none", "hack_computer", "press_alarm",
    // 60 .. 79
    "tense", "tense_lowerbody", "stand_run_forward", "stand_run_left", "stand_run_right", "stand_run_forward_left",
    "stand_run_forward_right", "stand_run_backward", "stand_run_backward_left", "stand_run_backward_right",
    "tense_walk_forward", "tense_walk_left", "tense_walk_right", "tense_walk_forward_left",
    "tense_walk_forward_right", "tense_walk_backward", "tense_walk_backward_left", "tense_walk_backward_right",
    "fire", "reload",
    // 80 .. 99
    "reload_loop", "reload_finish", "tense_look_forward", "tense_look_left", "tense_look_right",
    "tense_look_forward_left", "tense_look_forward_right", "tense_look_backward", "tense_look_backward_left",
    "tense_look_backward_right", "tense_turn_left", "tense_turn_right", "tense_turn_forward_left",
    "tense_turn_forward_right", "tense_turn_backward", "tense_turn_backward_left", "tense_turn_backward_right",
    "tense_to_stand", "tense_to_kneel", "tense_to_flat",
    // 100 .. 119
    "kneel", "kneel_lowerbody", "kneel_run_forward", "kneel_run_left", "kneel_run_right", "kneel_run_forward_left",
    "kneel_run_forward_right", "kneel_run_backward", "kneel_run_backward_left", "kneel_run_backward_right",
    "kneel_fire", "kneel_reload", "kneel_roll_right_to_kneel", "kneel_roll_left_to_kneel", "kneel_to_stand",
    "kneel_to_flat", "kneel_to_tense", "crouch_jump", "crouch_jump_land", "crouch_turn",
    // 120 .. 139
    "lieflat", "lieflat_fire", "lieflat_reload", "lieflat_reload_loop", "lieflat_reload_finish",
    "lieflat_die_headshot", "lieflat_hit", "lieflat_to_stand", "crawl", "crawl", "crawl", "crawl", "fly", "sit_drive",
    "sit_type", "sit_die", "climb_ladder", "get_off_ladder_top", "get_off_ladder_top", "slide_ladder",
    // 140 .. 159
    "climb_fence", "climb_wire", "slide_wire", "tense_hit_stomach", "tense_hit_torso", "tense_hit_torso1",
    "tense_hit_torso2", "tense_hit_left_leg", "tense_hit_left_leg1", "tense_hit_left_leg2", "tense_hit_left_leg2",
    "tense_hit_right_leg", "tense_hit_right_leg1", "tense_hit_right_leg2", "tense_hit_right_leg3",
    "tense_hit_left_arm", "tense_hit_left_arm1", "tense_hit_left_arm2", "tense_hit_left_arm3", "tense_hit_right_arm",
    // 160 .. 179
    "tense_hit_right_arm1", "tense_hit_right_arm2", "tense_hit_right_arm3", "tense_hit_stomach", "tense_hit_torso",
    "tense_hit_torso1", "tense_hit_torso2", "tense_hit_left_leg1", "tense_hit_left_leg2", "tense_hit_left_leg2",
    "tense_hit_right_leg1", "tense_hit_right_leg2", "tense_hit_right_leg3", "tense_hit_left_arm1",
    "tense_hit_left_arm2", "tense_hit_left_arm3", "tense_hit_right_arm1", "tense_hit_right_arm2",
    "tense_hit_right_arm3", "kneel_hit_right_leg",
    // 180 .. 199
    "kneel_hit_right_leg1", "kneel_hit_right_leg2", "kneel_hit_right_leg3", "kneel_hit_left_leg",
    "kneel_hit_left_leg1", "kneel_hit_left_leg2", "kneel_hit_left_leg3", "lieflat_die_headshot",
    "lieflat_die_headshot", "lieflat_die_normal", "lieflat_die_normal", "lieflat_die_front_explosion",
    "lieflat_die_back_explosion", "kneel_die_headshot", "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal3",
    "kneel_die_normal4", "kneel_die_normal1", "kneel_die_normal2",
    // 200 .. 219
    "kneel_die_normal1", "kneel_die_normal2", "kneel_die_normal3", "kneel_die_normal4", "kneel_die_normal1",
    "kneel_die_normal2", "kneel_die_front_explosion", "kneel_die_front_explosion", "stand_die_flying",
    "stand_die_headshot", "stand_die_headshot1", "stand_die_headshot2", "stand_die_backshot", "stand_die_backshot1",
    "stand_die_backshot2", "stand_die_normal", "stand_die_normal1", "stand_die_normal2", "stand_die_normal3",
    "stand_die_normal4",
    // 220 .. 238
    "stand_die_normal5", "stand_die_normal7", "stand_die_normal8", "stand_die_normal6", "stand_die_front_explosion",
    "stand_die_front_explosion", "stand_die_back_explosion", "stand_die_back_explosion", "death_falling", "swim",
    "swim_backward", "swim_tread_water", "swim_death", "weaponraise", "weaponraise", "lieflat_weaponraise",
    "lieflat_weaponraise", "defusing_bomb", "tba_silent_kill_guard",
};

// The weapon kind words by "Weapon Type" (WEAPONTYPE_GUN 0 .. WEAPONTYPE_SPECIAL 9).
static const char* const weapontypeanim_azKind[] = {"rifle",    "pistol", "shotgun", "knife", "grenade",
                                                    "binocular", "medipack", "mine",   "bomb",  "special"};

/*
==============================================================================
THE TASK TYPE
==============================================================================
*/
static void WeaponTypeAnim_Clear(WeaponTypeAnim* ptTable) {
    // The loop variable is a reference to the pointer; without the & only a copy would be nulled.
    // The animation records themselves are not freed, because the table merely points at them.
    for (AnimHeader*& ptAnim : ptTable->apSlotAnimation) ptAnim = nullptr;
    // With the key null, WeaponTypeAnim_IsBoundToSlot answers 0 for this table, whichever skeleton
    // is asked about.
    ptTable->pModelAnimKey = nullptr;
}

// Puts a new table into the unbound state, so a query made before the first bind gets null slots
// instead of leftover memory. The cast relies on the task being the start of WeaponTypeAnim.
static void WeaponTypeAnim_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    WeaponTypeAnim_Clear(reinterpret_cast<WeaponTypeAnim*>(ptQTask));
}

uint16 WeaponTypeAnim_GetType(void) { return weapontypeanim.eType; }

// The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and fails like 239
// does. Out of range gives an empty string, never null, so the result can be printed directly. The
// pointer refers to the shared array and must not be freed.
const char* WeaponTypeAnim_GetSlotName(int32 n) {
    if ((uint32)n >= WEAPONTYPEANIM_SLOTS) return "";
    return weapontypeanim.azSlotName[n];
}

// Null has three causes the caller can't tell apart: no table, a slot number outside 0 to 238, or
// a slot for which no animation was found.
AnimHeader* WeaponTypeAnim_GetSlot(const WeaponTypeAnim* ptTable, int32 n) {
    if (!ptTable || (uint32)n >= WEAPONTYPEANIM_SLOTS) return nullptr;
    return ptTable->apSlotAnimation[n];
}

const uint8* WeaponTypeAnim_GetKey(const WeaponTypeAnim* ptTable) { return ptTable ? ptTable->pModelAnimKey : nullptr; }

/*
==============================================================================
BUILDING AND LOOKING UP
==============================================================================
*/
// The first of the names that the model has, null when it has none of them. A name that does not
// fit the buffer is not tried: cut short it could name some other animation.
static AnimHeader* WeaponTypeAnim_FindCandidate(const uint8* pModelAnimKey, const char* zBase, const char* zSuffix,
                                                int isLowerCase) {
    char zName[WEAPONTYPEANIM_CANDIDATE_SIZE];
    // snprintf returns the length the full name would need, not what it wrote, so a result equal
    // to the buffer size already means the name was cut. As an example, "reload" and "pistol" give
    // "reload_pistol", length 13.
    int nLength = snprintf(zName, sizeof(zName), "%s_%s", zBase, zSuffix);
    if (nLength < 0 || (size_t)nLength >= sizeof(zName)) return nullptr;
    // Lowers the joined name, base included. The unsigned char cast is required because tolower is
    // undefined for negative values other than EOF, which a signed char above 127 would produce.
    if (isLowerCase)
        for (char* p = zName; *p; p++) *p = (char)tolower((unsigned char)*p);
    return AnimRes_FindAnimation(pModelAnimKey, zName);
}

// Fills the table for one skeleton, taking the weapon's name and kind from the parent task.
// Running it again replaces the earlier binding completely.
void WeaponTypeAnim_Build(WeaponTypeAnim* ptTable, const uint8* pModelAnimKey) {
    QTask* ptParent = QTask_GetParent(&ptTable->tQTask);
    // Types derived from the weapon type are accepted as parent too. This return comes before the
    // clear, so a table under any other parent keeps what it held.
    if (!ptParent || !QTask_IsQTaskTypeDerived(QTask_GetType(ptParent), WeaponType_GetType())) return;
    WeaponTypeAnim_Clear(ptTable);
    // Clearing comes before this test on purpose: binding a null key unbinds the table and leaves
    // no pointers from the previous skeleton.
    if (!pModelAnimKey) return;
    const WeaponType* ptWeapon = reinterpret_cast<const WeaponType*>(ptParent);
    // The cast makes a negative type fail as well, leaving 0 to 9 as valid. The test must stay
    // ahead of the array read below, and a new weapon type needs its word added to the kind array.
    if ((uint32)ptWeapon->eWeaponType >= Q_ARRAYSIZE(weapontypeanim_azKind))
        Error_FatalExit("Unknown weapontype %s", ptWeapon->zName);
    const char* zKind = weapontypeanim_azKind[ptWeapon->eWeaponType];
    ptTable->pModelAnimKey = pModelAnimKey;
    // The first hit wins, from most specific to most general. For slot 79, "reload", a weapon of
    // type 1 with the animation name "Abc" tries "reload_abc", "reload_pistol", "reload" and
    // finally "stand_lowerbody".
    for (int32 s = 0; s < WEAPONTYPEANIM_SLOTS; s++) {
        const char* zDefault = weapontypeanim.azSlotName[s];
        AnimHeader* ptAnim = WeaponTypeAnim_FindCandidate(pModelAnimKey, zDefault, ptWeapon->zAnimName, 1);
        // No lowering is needed here, since the kind words and default names are already written
        // in lower case.
        if (!ptAnim) ptAnim = WeaponTypeAnim_FindCandidate(pModelAnimKey, zDefault, zKind, 0);
        if (!ptAnim) ptAnim = AnimRes_FindAnimation(pModelAnimKey, zDefault);
        if (!ptAnim) ptAnim = AnimRes_FindAnimation(pModelAnimKey, "stand_lowerbody");
        // May still store null, when the model lacks even the last fallback, so readers of a slot
        // have to test it.
        ptTable->apSlotAnimation[s] = ptAnim;
    }
}

// Maps a playing animation's name back to a slot. The result 0 is ambiguous: it is the "stand"
// slot and also the answer for a null argument or no match.
int32 WeaponTypeAnim_FindAnim(const char* zName, const WeaponTypeAnim* ptTable) {
    if (!ptTable || !zName) return 0;
    for (int32 s = 0; s < WEAPONTYPEANIM_SLOTS; s++) {
        const AnimHeader* ptAnim = ptTable->apSlotAnimation[s];
        // Compares addresses, not text, so the caller must pass the name pointer taken from the
        // record itself; an equal string stored elsewhere does not match. Where slots share a
        // record the lowest wins: slots 35 and 40 both default to "stand_clean_weapon", and once
        // resolved alike, 40 is never the answer.
        if (ptAnim && ptAnim->zName == zName) return s;
    }
    return 0;
}

void WeaponTypeAnim_BuildTables(void) { WeaponType_BindAnimations(); }

/*
==============================================================================
THE GAME DATA'S TABLE SERVICES
==============================================================================
*/
// The game data sees a table as a task and a key as an opaque skeleton pointer.
static WeaponTypeAnim* WeaponTypeAnim_Of(QTask* ptQTask) {
    // Guards the cast for the services below. The match is exact, so unlike the parent test in the
    // build, a derived type is refused.
    if (!ptQTask || QTask_GetType(ptQTask) != weapontypeanim.eType) return nullptr;
    return reinterpret_cast<WeaponTypeAnim*>(ptQTask);
}

static void WeaponTypeAnim_BindSlot(QTask* ptTable, void* pxSkeleton) {
    // A task of another type is ignored silently, while a null skeleton is passed on and clears
    // the table.
    if (WeaponTypeAnim* pt = WeaponTypeAnim_Of(ptTable)) WeaponTypeAnim_Build(pt, static_cast<const uint8*>(pxSkeleton));
}

// A null key matches nothing: a table not built (or cleared) serves no human.
static int WeaponTypeAnim_IsBoundToSlot(QTask* ptTable, void* pxSkeleton) {
    const WeaponTypeAnim* pt = WeaponTypeAnim_Of(ptTable);
    return pt && pxSkeleton && pt->pModelAnimKey == pxSkeleton;
}

// Hands out the animation as an opaque pointer, with its last frame number as the length. The
// length is written even on failure, as 0, so the caller never reads an unset value; pass null if
// it isn't wanted.
static void* WeaponTypeAnim_EntrySlot(QTask* ptTable, int32 nEntry, int32* pnLength) {
    AnimHeader* ptAnim = WeaponTypeAnim_GetSlot(WeaponTypeAnim_Of(ptTable), nEntry);
    if (pnLength) *pnLength = ptAnim ? ptAnim->nLastFrame : 0;
    return ptAnim;
}

static int32 WeaponTypeAnim_FindIndexSlot(QTask* ptTable, const char* zName) {
    return WeaponTypeAnim_FindAnim(zName, WeaponTypeAnim_Of(ptTable));
}

// Filled once at start-up by the lambda. The braces in t{} initialize the members not assigned
// here, so no service pointer holds garbage. The object is static because the same address is used
// to install and to remove it.
static const GameDataSlots weapontypeanim_tDataSlots = [] {
    GameDataSlots t{};
    t.pfWeaponAnimBind = WeaponTypeAnim_BindSlot;
    t.pfWeaponAnimIsBoundTo = WeaponTypeAnim_IsBoundToSlot;
    t.pfWeaponAnimEntry = WeaponTypeAnim_EntrySlot;
    t.pfWeaponAnimFindIndex = WeaponTypeAnim_FindIndexSlot;
    return t;
}();

static const GameSlots weapontypeanim_tGameSlots = [] {
    GameSlots t{};
    t.pfBuildWeaponAnimTables = WeaponTypeAnim_BuildTables;
    return t;
}();

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void WeaponTypeAnim_RegisterTaskType(void) {
    // Creation is the only event handled, so a table starts empty and gets its contents from a
    // later bind.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, WeaponTypeAnim_CreateHandler},
    };
    // No editor keys: the list is empty; a table is rebuilt at every level load, never saved.
    const TaskTypeDesc tDesc = {"WeaponTypeAnim", (int32)sizeof(WeaponTypeAnim), QTask_GetBaseType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE,
                                &weapontypeanim.ptList};
    weapontypeanim.eType = TaskTypeDesc_Register(&tDesc);
    // A default name longer than WEAPONTYPEANIM_NAME_SIZE - 1 characters would be cut here without
    // notice and then searched under the short name. The default array must also have an entry for
    // every slot, as a missing one would be a null pointer passed to %s.
    for (int32 s = 0; s < WEAPONTYPEANIM_SLOTS; s++)
        snprintf(weapontypeanim.azSlotName[s], WEAPONTYPEANIM_NAME_SIZE, "%s", weapontypeanim_azDefaultName[s]);
    // Installed last, once the type and the slot names are ready, since the services use both.
    GameData_InstallSlots(&weapontypeanim_tDataSlots);
    Game_InstallSlots(&weapontypeanim_tGameSlots);
}

void WeaponTypeAnim_UnregisterTaskType(void) {
    // Undoes registration in reverse order: both sets of services are withdrawn before the type
    // they check against is unregistered.
    Game_RemoveSlots(&weapontypeanim_tGameSlots);
    GameData_RemoveSlots(&weapontypeanim_tDataSlots);
    TaskTypeDesc_Unregister(&weapontypeanim.eType);
}
