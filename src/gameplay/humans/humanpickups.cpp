// The humans' weapon natives, pickups and model variants (humanpickups.h).
#include "gameplay/humans/humanpickups.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "script/script.h"
#include "world/worldslots.h"

// Gives humans weapons, ammunition and numbered model names, from script text and from pickups.
// Human_ApplyWeaponText puts a human's handler into the shared context, evaluates the text and
// clears the context, and the three weapon natives reach the handler through Context. The pickup
// functions bypass the script: CanTake resolves the human and its handler, and rounds reach the
// handler's pools through AddClamped. The shared counter nVariant lives across calls until
// registration or Human_ResetModelVariants sets it back. HumanPickups_Register installs natives
// and world slots, and HumanPickups_Unregister takes them out in the opposite order.
static struct {
    WeaponHandler* ptContext;  // the handler whose human's text runs, null otherwise
    uint32 nVariant;
} humanpickups;

// The mode is asked at the call, so in multiplayer the weapon natives see null even while a
// human's text runs; callers have to test the result.
static WeaponHandler* Context(void) {
    return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER ? nullptr : humanpickups.ptContext;
}

/*
==============================================================================
NATIVES
==============================================================================
*/
static ScriptValue* Native_AddWeapon(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    char zId[64] = "";
    if (WeaponHandler* ptHandler = Context()) {
        Script_GetStringArg(ptArgs, 0, zId, (int32)sizeof(zId));
        if (zId[0]) Weapon_Add(ptHandler, zId, 1);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

// Reports 2 both without a context and after adding; only a wrong argument count under a context
// gives 0. The registered count is -1, so the check for exactly two arguments is made here.
static ScriptValue* Native_AddAmmo(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    WeaponHandler* ptHandler = Context();
    if (!ptHandler) return ScriptValue_SetInt(ptResult, 2);
    if (Script_GetNumberOfArguments(ptArgs) != 2) return ScriptValue_SetInt(ptResult, 0);
    char zId[64] = "";
    Script_GetStringArg(ptArgs, 0, zId, (int32)sizeof(zId));
    Weapon_AddAmmo(zId, ptHandler, Script_GetIntArg(ptArgs, 1));
    return ScriptValue_SetInt(ptResult, 2);
}

static ScriptValue* Native_AddAmmoForWeapon(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    WeaponHandler* ptHandler = Context();
    if (!ptHandler || Script_GetNumberOfArguments(ptArgs) < 2) return ScriptValue_SetInt(ptResult, 0);
    char zId[64] = "";
    Script_GetStringArg(ptArgs, 0, zId, (int32)sizeof(zId));
    // The id text is evaluated as script to get the weapon's number, so it has to be a name or
    // expression the script knows at that moment.
    WeaponType* ptType = WeaponType_Get(Script_EvaluateInt(zId));
    int32 nFireType = Script_IsArgumentValid(ptArgs, 2) ? Script_GetIntArg(ptArgs, 2) : 0;
    // A weapon has ammunition for fire types 0 and 1 only here, so the optional third argument is
    // clamped: -3 becomes 0 and 5 becomes 1. Left out, it counts as 0.
    nFireType = nFireType < 0 ? 0 : nFireType > 1 ? 1 : nFireType;
    AmmoType* ptAmmo = ptType ? static_cast<AmmoType*>(WeaponType_GetAmmoTypeInfo(ptType, nFireType)) : nullptr;
    if (ptAmmo) Weapon_AddAmmo(ptAmmo->tId.zId, ptHandler, Script_GetIntArg(ptArgs, 1));
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Native_PopPosition(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    if (Script_GetNumberOfArguments(ptArgs) < 4) return ScriptValue_SetInt(ptResult, 0);
    const int32 nId = Script_GetIntArg(ptArgs, 0);
    // The id comes from a script, so it is held to 0..4095 before the lookup; an id outside, or a
    // task that is not a human, leaves the call without effect.
    Human* h = nId >= 0 && nId < 4096 ? Human_From(LevelQTaskID_GetTask(nId)) : nullptr;
    if (h) {
        Human_LeaveGround(h);
        // Script positions are scaled by 4096 into world units, so 2.5 becomes 10240.
        const Vector3d tAt = {Script_GetFloatArg(ptArgs, 1) * 4096.0, Script_GetFloatArg(ptArgs, 2) * 4096.0,
                              Script_GetFloatArg(ptArgs, 3) * 4096.0};
        Human_SetPosition(h, &tAt);
        // Only the current player has its actions reset after the jump in position; other humans
        // are just moved.
        if (HumanPlayer* p = HumanPlayer_From(LevelQTaskID_GetTask(nId)))
            if (p == HumanPlayer_GetCurrent()) HumanPlayer_ResetActions(p);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Native_GetCutSceneDeltaTime(ScriptValue* ptResult, void*, ScriptArgList*) {
    Human* h = Human_From(LevelQTaskID_GetTask(0));
    // Level task 0 is the id the player takes at its creation when it is free. Its channel 0 is
    // scaled by 1.5, so 0.2 gives 0.3; without a human there the result is 0.
    return ScriptValue_SetFloat(ptResult, h ? 1.5 * h->avChannel[0] : 0.0);
}

static const struct {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
    int isFloat;
} humanpickups_atNatives[] = {
    {"Human_AddWeapon", Native_AddWeapon, 1, 0},
    {"Human_AddAmmo", Native_AddAmmo, -1, 0},
    {"Human_AddAmmoForWeapon", Native_AddAmmoForWeapon, -1, 0},
    {"Human_PopPosition", Native_PopPosition, 4, 0},
    {"Human_GetCutSceneDeltaTime", Native_GetCutSceneDeltaTime, 0, 1},
};

// The text acts through the natives it calls, and its own value is dropped. The context is set for
// exactly the length of the evaluation, so a later script call cannot change this human's weapons.
void Human_ApplyWeaponText(Human* h) {
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler);
    if (!h->Weapon || !h->Weapon[0] || !ptHandler) return;
    humanpickups.ptContext = ptHandler;
    Script_EvaluateInt(h->Weapon);
    humanpickups.ptContext = nullptr;
}

/*
==============================================================================
PICKUPS
==============================================================================
*/
static int CanTake(QTask* ptHuman, int isAllowDead, WeaponHandler** pptHandler) {
    // The handler is written even when the answer is 0, so callers must test the return value
    // first. A null task gives a null handler and 0.
    Human* h = Human_From(ptHuman);
    *pptHandler = ptHuman ? Weapon_FindHandlerOf(ptHuman) : nullptr;
    return h && *pptHandler && (!h->isDead || isAllowDead);
}

static void AddClamped(AmmoItem* ptPool, int32 nAmount) {
    ptPool->nAmmoCount += nAmount;
    // A limit of -1 means unlimited, and such a pool is not clamped at either end. Otherwise 25
    // rounds plus 10 under a limit of 30 end at 30.
    if (ptPool->nAmmoLimit == -1) return;
    if (ptPool->nAmmoCount < 0) ptPool->nAmmoCount = 0;
    if (ptPool->nAmmoCount > ptPool->nAmmoLimit) ptPool->nAmmoCount = ptPool->nAmmoLimit;
}

int Human_TakeAmmo(QTask* ptHuman, int32 nAmmoTypeId, int32 nAmount, int isAllowDead) {
    WeaponHandler* ptHandler;
    AmmoType* ptType = AmmoType_Get(nAmmoTypeId);
    if (!CanTake(ptHuman, isAllowDead, &ptHandler) || !ptType) return 0;
    // The pool must already exist in the handler; without one nothing is taken. A pool at its
    // limit still counts as taken, so the caller gets 1 though no round was added.
    AmmoItem* ptPool = Weapon_FindAmmoItem(ptType->tId.zId, ptHandler);
    if (!ptPool) return 0;
    AddClamped(ptPool, nAmount);
    Human_PlaySound("weaponpickup_1", Human_From(ptHuman), nullptr);
    return 1;
}

int Human_TakeWeapon(QTask* ptHuman, int32 nWeaponId, int32 nLoaded, const int32* anSpare, int isAllowDead) {
    WeaponHandler* ptHandler;
    WeaponType* ptType = WeaponType_Get(nWeaponId);
    if (!CanTake(ptHuman, isAllowDead, &ptHandler) || !ptType) return 0;
    // Whether the weapon is new decides where the rounds go: a new one gets them with its loaded
    // rounds kept apart, a carried one has them poured into the pools. anSpare must hold two
    // entries, one for each fire type.
    if (Weapon_Add(ptHandler, ptType->tId.zId, 0)) {
        Weapon_AddPickedUpWeapon(ptType->tId.zId, nLoaded, ptHandler, anSpare[0], anSpare[1]);
    } else {
        for (int32 i = 0; i < 2; i++) {
            int32 nAmount = anSpare[i];
            // Loaded rounds join the first pool except for categories 4 to 8. With 5 loaded and 10
            // spare, category 3 adds 15 and category 4 adds 10.
            if (i == 0 && (ptType->eCategory < 4 || ptType->eCategory > 8)) nAmount += nLoaded;
            AmmoItem* ptPool =
                Weapon_FindAmmoItemOfType(static_cast<AmmoType*>(WeaponType_GetAmmoTypeInfo(ptType, i)), ptHandler);
            if (ptPool) AddClamped(ptPool, nAmount);
        }
    }
    Human_PlaySound("weaponpickup_1", Human_From(ptHuman), nullptr);
    return 1;
}

/*
==============================================================================
MODEL VARIANTS
==============================================================================
*/
void Human_PickModelVariant(char* zName, int32 nSize) {
    static const struct {
        const char* zName;
        const char* zFormat;
    } atNames[] = {{"ch_rsg_1", "rsg%u_1"}, {"rsg_1", "rsg%u_1"},     {"resg_1", "resg%u_1"}, {"ch_resg_1", "resg%u_1"},
                   {"libgu_1", "libgu%u_1"}, {"les_1", "les%u_1"}, {"chn_1", "chn%u_1"},   {"csf_1", "csf%u_1"}};
    const unsigned n = humanpickups.nVariant % 3 + 1;
    // The counter moves on before the name is looked at, so a name that stays unchanged also uses
    // up a turn. Counts 0, 1, 2, 3 give variants 1, 2, 3, 1.
    humanpickups.nVariant++;
    if (!zName || nSize <= 0) return;
    for (const auto& t : atNames) {
        // The comparison stops at nSize, so a name without a terminator is not read past its
        // buffer.
        if (strncmp(zName, t.zName, (size_t)nSize) != 0) continue;
        char zOut[32];
        snprintf(zOut, sizeof(zOut), t.zFormat, n);
        // The new name is copied only if it fits with its terminator: "rsg1_1" needs 7 bytes, and
        // in a smaller buffer the old name stays.
        if ((int32)strlen(zOut) < nSize) memcpy(zName, zOut, strlen(zOut) + 1);
        return;
    }
}

void Human_ResetModelVariants(void) { humanpickups.nVariant = 0; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const WorldSlots humanpickups_tWorldSlots = [] {
    WorldSlots t = {};
    t.pfPickModelVariant = Human_PickModelVariant;
    return t;
}();

void HumanPickups_Register(void) {
    for (const auto& n : humanpickups_atNatives) {
        if (n.isFloat) Script_RegisterFloatFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
        else Script_RegisterIntFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
    }
    humanpickups.ptContext = nullptr;
    humanpickups.nVariant = 0;
    World_InstallSlots(&humanpickups_tWorldSlots);
}

void HumanPickups_Unregister(void) {
    // The world's slot goes first, then the natives in the reverse of their registration.
    World_RemoveSlots(&humanpickups_tWorldSlots);
    for (size_t i = Q_ARRAYSIZE(humanpickups_atNatives); i-- > 0;) Script_UnregisterSymbol(humanpickups_atNatives[i].zName);
}
