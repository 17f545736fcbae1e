// The HumanPlayer task type: registration, creation, the per-tick handlers (the input's
// "HumanUpdate" and the delayed run), the editor and save lists, the natives and the settings.
// Called by the task machinery, the game's slots and the level scripts. Invariant: at most one
// player is current; a second one flags itself for deletion at its Create.
#include "gameplay/humans/humanaimbones.h"
#include "gameplay/humans/player/humanplayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/timer.h"
#include "base/error.h"
#include "game/data/animtrigger.h"
#include "game/data/gamedata.h"
#include "game/data/humanplayerconfig.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "game/savegame.h"
#include "game/options/config.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/humans/humanactivatescan.h"
#include "gameplay/humans/humanprivate.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/humanplayerhud.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "script/script.h"
#include "task/delayedrun.h"

// Drives the one current player through its life: creation, a tick split in two, saving, loading
// and removal. The input's update event copies the channels and runs HumanPlayer_Update; the Run
// handler only queues the delayed run, which afterwards derives visibility, health, precision and
// the menu from the settled state. The module's static record holds the current player, settings
// and lists shared by handlers, natives and slots. HumanPlayer_RegisterTaskType must come before
// HumanPlayer_Create, and settings should be loaded before a player is created, because its damage
// limit is read once in the Create handler.
#define HUMANPLAYER_KMH_TO_UNITS_PER_TICK (4096000.0f / 108000.0f)
#define HUMANPLAYER_METRE 4096.0f

// One record for the whole module, not for a player. eType stays undefined until registration, and
// HumanPlayer_From and HumanPlayer_Create test it for that reason.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    HumanPlayer* ptCurrent = nullptr;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    ParamList* ptActionList = nullptr;  // the saved words of the Action machine
    int32 anWeaponCycle[HUMANPLAYER_TABLE_SIZE] = {};
    // The number of valid entries in anWeaponCycle; what lies beyond it is left over from an
    // earlier definition.
    int32 nWeaponCycle = 0;
    HumanPlayerConfig tConfig = {};
    // The multipliers in the form the damage code takes, one table for each game mode.
    // HumanPlayer_SetConfig fills them next to the plain copies in tConfig.
    HumanZoneConfig atSingleZones[BODYZONE_COUNT] = {};
    HumanZoneConfig atMultiZones[BODYZONE_COUNT] = {};
    uint8 abInputDisabled = 0;
    int32 anWarnedTriggers[8] = {};
    int32 nWarnedTriggers = 0;
} humanplayer;

// An unchecked cast, fit only for tasks already known to be players, such as those passed to this
// type's handlers. HumanPlayer_From is the checked way for tasks from elsewhere.
static HumanPlayer* P(QTask* ptQTask) { return reinterpret_cast<HumanPlayer*>(ptQTask); }
static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }
static int HumanPlayer_IsMultiplayer(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

uint16 HumanPlayer_GetTaskType(void) { return humanplayer.eType; }
HumanPlayer* HumanPlayer_GetCurrent(void) { return humanplayer.ptCurrent; }
HumanPlayer* HumanPlayer_From(QTask* ptQTask) {
    if (!ptQTask || humanplayer.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), humanplayer.eType) ? P(ptQTask) : nullptr;
}
int HumanPlayer_IsInPlay(void) { return humanplayer.ptCurrent && humanplayer.ptCurrent->isDisplayPlayer; }
const HumanPlayerConfig* HumanPlayer_GetConfig(void) { return &humanplayer.tConfig; }
int32 HumanPlayer_GetWeaponCycleCount(void) { return humanplayer.nWeaponCycle; }
int32 HumanPlayer_GetWeaponCycleEntry(int32 n) {
    // The unsigned comparison turns a negative index into a huge one, so a single test rejects
    // both ends and gives -1.
    return (uint32)n < (uint32)humanplayer.nWeaponCycle ? humanplayer.anWeaponCycle[n] : -1;
}

// The battery stands for the saves left: 5 on difficulty 0, 3 on difficulty 1, none from 2 up. One
// save used on difficulty 1 leaves (3 - 1) / 3, about 0.67; more saves than the limit still read
// 0.
float HumanPlayer_GetSaveBatteryLevel(const HumanPlayer* p) {
    const int32 eDifficulty = Config_GetDifficulty();
    if (eDifficulty >= 2) return 0.0f;
    const float vLimit = eDifficulty == 1 ? 3.0f : 5.0f;
    const float v = (vLimit - (float)p->nSavesUsed) / vLimit;
    return v > 0.0f ? v : 0.0f;
}

int HumanPlayer_IsActionUnlocked(const HumanPlayer* p) {
    return !HumanPlayer_IsMultiplayer() && !p->isLockAction && !p->isPlayerActivateLocked;
}

/*
==============================================================================
SETTINGS
==============================================================================
*/
// The player's damage limit of the game mode and difficulty.
static float HumanPlayer_DamageLimit(void) {
    const float vMax = humanplayer.tConfig.vMaxDamageScale;
    if (HumanPlayer_IsMultiplayer()) return vMax;
    const int32 eDifficulty = Config_GetDifficulty();
    // Difficulty shrinks the limit in single player: a configured 10 becomes 7 on difficulty 1 and
    // 4 on difficulty 2, and any other value keeps the full 10.
    return eDifficulty == 1 ? vMax * 0.7f : eDifficulty == 2 ? vMax * 0.4f : vMax;
}

// Takes over the level data's settings, turning them into world units and ticks once so that the
// states can use them directly. Players already created keep the damage limit computed at their
// creation.
void HumanPlayer_SetConfig(const HumanPlayerConfigItem* ptItem) {
    HumanPlayerConfig& c = humanplayer.tConfig;
    c.vMovementSpeedScale = ptItem->vMovementSpeedScale;
    // One km/h is 4096000 units in an hour of 108000 ticks, so 10 km/h becomes about 379.3 units
    // per tick.
    c.vForwardJumpSpeed = ptItem->vForwardJumpSpeed * HUMANPLAYER_KMH_TO_UNITS_PER_TICK;
    c.vUpwardJumpSpeed = ptItem->vUpwardJumpSpeed * HUMANPLAYER_KMH_TO_UNITS_PER_TICK;
    c.vInAirSpeed = ptItem->vInAirSpeed * HUMANPLAYER_KMH_TO_UNITS_PER_TICK;
    c.vPeekSide = ptItem->vPeekSide * HUMANPLAYER_METRE;
    c.vPeekUp = ptItem->vPeekUp * HUMANPLAYER_METRE;
    // Seconds become ticks at 30 a second, with the fraction cut off: 0.25 s gives 7.5 and so 7
    // ticks.
    c.nPeekTicks = Q_TruncToInt(ptItem->vPeekTime * 30.0f);
    c.vMaxDamageScale = ptItem->vMaxDamageScale;
    c.vFenceDamageScale = ptItem->vFenceDamageScale;
    c.vThrowVelocity = ptItem->vThrowVelocity;
    for (int32 i = 0; i < HUMANPLAYER_ZONE_COUNT; i++) {
        // The same multiplier goes to both the readable configuration and the table used by the
        // damage code, so the two cannot drift apart.
        c.avSingleZones[i] = humanplayer.atSingleZones[i].vMultiplier = ptItem->avSingleDamage[i];
        c.avMultiZones[i] = humanplayer.atMultiZones[i].vMultiplier = ptItem->avMultiDamage[i];
    }
}

/*
==============================================================================
NATIVES
==============================================================================
*/
static ScriptValue* HumanPlayer_NativeWeaponCycle(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    const int32 n = Script_GetNumberOfArguments(ptArgs);
    // A new definition replaces the old one, and a call without arguments leaves the cycle empty.
    humanplayer.nWeaponCycle = 0;
    // Arguments beyond the table's 64 entries are ignored.
    for (int32 i = 0; i < n && humanplayer.nWeaponCycle < HUMANPLAYER_TABLE_SIZE; i++)
        humanplayer.anWeaponCycle[humanplayer.nWeaponCycle++] = Script_GetIntArg(ptArgs, i);
    return ScriptValue_SetInt(ptResult, 1);
}

// The pairs go to the game's ammunition limits, the one table every human's handler takes its
// limits from; an unpaired last argument is ignored.
static ScriptValue* HumanPlayer_NativeAmmoLimit(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    int32 n = Script_GetNumberOfArguments(ptArgs);
    // The array below holds 64 pairs, so the count is cut to 128 before the loop writes into it.
    if (n > 2 * HUMANPLAYER_TABLE_SIZE) n = 2 * HUMANPLAYER_TABLE_SIZE;
    int32 anPairs[2 * HUMANPLAYER_TABLE_SIZE];
    for (int32 i = 0; i < n; i++) anPairs[i] = Script_GetIntArg(ptArgs, i);
    // Clearing the lowest bit drops a last unpaired value: 5 arguments pass on 4.
    Game_SetAmmoLimits(anPairs, n & ~1);
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* HumanPlayer_NativeIsInPlay(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, HumanPlayer_IsInPlay());
}

static ScriptValue* HumanPlayer_NativeIsDead(ScriptValue* ptResult, void*, ScriptArgList*) {
    // Without a current player the answer is dead, so scripts need no separate test for a missing
    // player.
    return ScriptValue_SetInt(ptResult, !humanplayer.ptCurrent || humanplayer.ptCurrent->tHuman.isDead);
}

static ScriptValue* HumanPlayer_NativeDisableAllWeapons(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanPlayer* p = humanplayer.ptCurrent;
    if (WeaponHandler* ptHandler = p ? Handler(p) : nullptr) {
        // The knife is added back after everything is removed and then asked for, so the player is
        // not left without a weapon. Setting the upper body to 0 drops the one that belonged to
        // the weapon taken away.
        Weapon_RemoveAll(ptHandler);
        Weapon_Add(ptHandler, "WEAPON_ID_KNIFE", 0);
        Weapon_RequestActivate("WEAPON_ID_KNIFE", ptHandler, 0);
        p->eCurrentUpperBody = 0;
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* HumanPlayer_NativeEnableWeapon(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    HumanPlayer* p = humanplayer.ptCurrent;
    WeaponHandler* ptHandler = p ? Handler(p) : nullptr;
    if (ptHandler && Script_GetNumberOfArguments(ptArgs) >= 1) {
        char zId[33];
        Script_GetStringArg(ptArgs, 0, zId, (int32)sizeof(zId));
        Weapon_Add(ptHandler, zId, 1);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

// The first carried weapon of category 3 (primary weapons); the knife when there is none.
static WeaponType* HumanPlayer_PrimaryWeapon(void) {
    HumanPlayer* p = humanplayer.ptCurrent;
    WeaponHandler* ptHandler = p ? Handler(p) : nullptr;
    WeaponItem* ptItem = ptHandler ? Weapon_FindFirstInCategory(ptHandler, 3) : nullptr;
    // An item without a weapon type is treated like no item and falls back to the knife. The
    // result can still be null, which the two natives below turn into an empty string.
    if (ptItem && ptItem->ptWeaponType) return ptItem->ptWeaponType;
    return WeaponType_GetByName("WEAPON_ID_KNIFE");
}

static ScriptValue* HumanPlayer_NativePrimaryModel(ScriptValue* ptResult, void*, ScriptArgList*) {
    WeaponType* ptType = HumanPlayer_PrimaryWeapon();
    return ScriptValue_SetString(ptResult, ptType ? ptType->zFixedModel : "");
}

static ScriptValue* HumanPlayer_NativePrimaryId(ScriptValue* ptResult, void*, ScriptArgList*) {
    WeaponType* ptType = HumanPlayer_PrimaryWeapon();
    return ScriptValue_SetString(ptResult, ptType ? ptType->tId.zRegistered : "");
}

// The natives in the order of registration. isString picks the registration call, and -1 marks the
// two that take a varying number of arguments and count them themselves.
static const struct {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
    int isString;
} humanplayer_atNatives[] = {
    {"DefineHumanPlayerWeaponCycle", HumanPlayer_NativeWeaponCycle, -1, 0},
    {"DefineHumanPlayerAmmoLimit", HumanPlayer_NativeAmmoLimit, -1, 0},
    {"HumanPlayer_isInPlay", HumanPlayer_NativeIsInPlay, 1, 0},
    {"HumanPlayer_isDead", HumanPlayer_NativeIsDead, 1, 0},
    {"HumanPlayer_DisableAllWeapons", HumanPlayer_NativeDisableAllWeapons, 0, 0},
    {"HumanPlayer_EnableWeapon", HumanPlayer_NativeEnableWeapon, 1, 0},
    {"HumanPlayer_GetPrimaryWeaponModel", HumanPlayer_NativePrimaryModel, 0, 1},
    {"HumanPlayer_GetPrimaryWeaponID", HumanPlayer_NativePrimaryId, 0, 1},
};

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void HumanPlayer_InitMachines(HumanPlayer* p) {
    Human* h = &p->tHuman;
    StateMachine* s = &h->State;
    s->pfPreUpdate = HumanPlayer_PreUpdateBody;
    s->pInitTable = HumanPlayer_GetBodyInitTable();
    s->pExitTable = HumanPlayer_GetBodyExitTable();
    s->bStateSignal = 0;
    s->nStatePreviousState = -1;
    // The call also writes the number of sequences into nStateSequence, which loading a save later
    // uses as its upper bound.
    s->ptSequenceTable = HumanPlayer_GetBodySequences(&s->nStateSequence);
    s->nStateCompletedSequence = -1;
    memset(s->atStateSequenceWork, 0, sizeof(s->atStateSequenceWork));
    s->nStateState = HumanPlayer_IsMultiplayer() ? HUMANPLAYER_STATE_WAIT_FOR_SPAWN : HUMANPLAYER_STATE_STAND;
    s->pfCurrent = s->pInitTable[s->nStateState];  // the start state's init runs on the first tick
    h->pStateAnimTable = HumanPlayer_GetBodyAnimTable();

    StateMachine* a = &p->Action;
    *a = StateMachine{};
    // The record was cleared as a whole just before, so only fields whose start value is not zero
    // are set. The hands have no sequence table.
    a->pfPreUpdate = HumanPlayer_PreUpdateAction;
    a->pInitTable = HumanPlayer_GetActionInitTable();
    a->pExitTable = HumanPlayer_GetActionExitTable();
    a->nStatePreviousState = -1;
    a->nStateState = HUMANPLAYER_ACTION_READY;
    a->nStateCompletedSequence = -1;
    a->pfCurrent = a->pInitTable[HUMANPLAYER_ACTION_READY];
}

static void HumanPlayer_CreateHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = P(ptQTask);
    Human* h = &p->tHuman;
    // Level task id 0 is the player's when it is free (no entry, or its task is gone).
    if (!LevelQTaskID_GetTask(0) && LevelQTaskID_Find(ptQTask) < 0) LevelQTaskID_Set(0, ptQTask);
    // The Human part is built before the test for a second player, so a surplus player is still a
    // complete human when it is deleted.
    QTask_CallBaseHandler(ptQTask, humanplayer.eType, QTASK_EVENT_CREATE, pxContext);
    if (humanplayer.ptCurrent) {
        // Returning here keeps ptCurrent on the first player; the surplus one gets neither
        // machines nor weapons.
        h->isDelete = 1;  // a second player goes at its first Run
        return;
    }
    humanplayer.ptCurrent = p;
    h->isGroundCollision = h->isObjectCollision = h->isRoofCollision = h->isHumanCollision = 1;
    p->vVisibilityGamma = 0.5f;
    p->vVisibilityMinimum = 0.01f;
    p->vVisibilityMaximum = 1.0f;
    const int isMulti = HumanPlayer_IsMultiplayer();
    p->isDisplayPlayer = !isMulti;
    // The zone table and the limit are chosen once, by the mode and difficulty at this moment.
    HumanDamage_Init(&h->Damage, isMulti ? humanplayer.atMultiZones : humanplayer.atSingleZones, HumanPlayer_DamageLimit());
    h->Damage.eLastZone = -1;
    HumanPlayer_InitMachines(p);
    p->nChangeWeaponID = -1;
    // -1 stands for no weapon and no category asked for, since 0 could be a real one.
    p->nWeaponCategory = -1;
    p->vCrossHairDamping = 1.0f;
    // Negative means no sample of the view was taken yet, so the delayed run takes one at its
    // first chance.
    p->nViewSampleTime = -1;
    p->vMovementSpeedScale = 1.0f;
    if (isMulti) {
        // A multiplayer player begins dead and hidden, in step with the wait-for-spawn state set
        // in HumanPlayer_InitMachines.
        h->isDead = 1;
    } else {
        if (WeaponHandler* ptHandler = Handler(p)) Weapon_Add(ptHandler, "WEAPON_ID_KNIFE", 1);
        int32 nSlot = 0;
        // Slots are kept one higher so that 0 can mean none: newest slot 2 is stored as 3 and
        // loaded as 3 - 1.
        if (Game_GetGameTask() && SaveGame_FindNewestSlot(&nSlot)) p->nQuickLoadSlot = nSlot + 1;
    }
}

// The work is done in the delayed run, which sees the state after every task's Run.
static void HumanPlayer_RunHandler(QTask* ptQTask) {
    HumanPlayer* p = P(ptQTask);
    // Read before the Human's Run below, which may act on the deletion flag. A player that is
    // leaving or has no model is not queued for the delayed run.
    const int isLeaving = p->tHuman.isDelete || !p->tHuman.tBoneDynCubeObj.tModelObj.ptModel;
    if (!isLeaving && DelayedRun_GetEvent() < QTASK_MAX_EVENTS) DelayedRun_Add(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, humanplayer.eType, QTASK_EVENT_RUN);
}

static void HumanPlayer_Cheats(HumanPlayer* p) {
    Human* h = &p->tHuman;
    // A cheat fires in the tick its channel goes from zero to non-zero; holding the channel does
    // not switch it back and forth.
    auto IsEdge = [h](int32 n) { return h->avChannel[n] != 0.0f && h->avLastChannel[n] == 0.0f; };
    if (IsEdge(51)) {
        p->isInvincible = !p->isInvincible;
        Error_Message("HumanPlayer %sinvincible.\n", p->isInvincible ? "" : "not ");
    }
    if (IsEdge(50)) {
        p->isInvisible = !p->isInvisible;
        Error_Message("HumanPlayer %svisible.\n", p->isInvisible ? "in" : "");
    }
    if (IsEdge(54)) p->isPrintPlayerPosition = !p->isPrintPlayerPosition;
    WeaponHandler* ptHandler = Handler(p);
    if (IsEdge(55) && ptHandler) Weapon_GiveAllWeapons(ptHandler);
    if (IsEdge(52)) {
        p->isUnlimitedAmmo = !p->isUnlimitedAmmo;
        Error_Message("HumanPlayer %slimited ammo.\n", p->isUnlimitedAmmo ? "un" : "");
        // The flag on the player alone does not reach the weapons, so the handler is told as well.
        if (ptHandler) Weapon_SetUnlimitedAmmo(ptHandler, p->isUnlimitedAmmo);
    }
    if (IsEdge(53)) {
        Error_Message("HumanPlayer committed suicide.\n");
        h->State.bStateSignal |= HUMAN_SIGNAL_DEATH;
        h->Damage.eLastZone = BODYZONE_HEAD;
        // Filling the damage up to its limit makes Human_CheckDeath see a fatal state, and the
        // head is set as the last zone hit beforehand so that the death is handled with it.
        h->Damage.vTotal = h->Damage.vLimit;
        Human_CheckDeath(h);
    }
}

// How well the AI sees the player: full while a light flash is on the body, else the ground's
// light through the gamma, less crouched or prone, more while moving, within the level's bounds.
static void HumanPlayer_UpdateVisibility(HumanPlayer* p) {
    Human* h = &p->tHuman;
    float v;
    if (h->nLightFlashTicks > 0) {
        v = 1.0f;
    } else {
        // The light is halved and held to 0..1 before the power. Ground light 0.5 gives 0.25,
        // which gamma 0.5 raises to 0.5; crouched that is 0.4, and turning while crouched 0.45.
        float vLight = h->vGroundLight * 0.5f;
        vLight = vLight < 0.0f ? 0.0f : vLight > 1.0f ? 1.0f : vLight;
        v = powf(vLight, p->vVisibilityGamma);
        if (h->ePose == HUMAN_POSE_CROUCH) v *= 0.8f;
        else if (h->ePose == HUMAN_POSE_PRONE) v *= 0.6f;
        const int32 s = h->State.nStateState;
        // The named states are tested before the numbered ranges, so they get the small bonus of
        // 0.05 whatever their numbers are.
        if (s == HUMANPLAYER_STATE_STAND_TURN || s == HUMANPLAYER_STATE_CROUCH_TURN || s == HUMANPLAYER_STATE_CRAWL) v += 0.05f;
        else if (s >= 3 && s <= 10) v += 0.15f;
        else if ((s >= 11 && s <= 18) || (s >= 26 && s <= 33)) v += 0.1f;
    }
    // The bounds come last and so also cap a light flash. The upper one is applied second and
    // would win, which is why the update of the internal data keeps the maximum at or above the
    // minimum.
    if (v < p->vVisibilityMinimum) v = p->vVisibilityMinimum;
    if (v > p->vVisibilityMaximum) v = p->vVisibilityMaximum;
    h->vVisibilityFactor = v;
}

// What the mission computer's headquarters page asked for, and the QuickLoad key. A request is
// cleared before the game is saved or loaded: a save must not carry it, or loading that save would
// save again; a loaded save brings back its own (cleared) fields.
static void HumanPlayer_SaveBookkeeping(HumanPlayer* p) {
    if (p->nLoadSlotRequest > 0) {
        const int32 nSlot = p->nLoadSlotRequest - 1;
        p->nLoadSlotRequest = 0;
        Game_LoadGame(nSlot);
    }
    if (p->nSaveSlotRequest > 0) {
        const int32 nSlot = p->nSaveSlotRequest - 1;
        p->nSaveSlotRequest = 0;
        p->nSaveSlotPending = 0;
        Game_SaveGame(nSlot);
    }
    // The key is asked only when there is a slot to load, so without a saved game it does nothing
    // here.
    if (p->nQuickLoadSlot > 0 && HumanPlayerInput_IsQuickLoadPressed()) Game_LoadGame(p->nQuickLoadSlot - 1);
}

static void HumanPlayer_RunDelayedHandler(QTask* ptQTask) {
    HumanPlayer* p = P(ptQTask);
    Human* h = &p->tHuman;
    // Sway and speed scale are refreshed only in the world; the bookkeeping below runs in any
    // case.
    if (h->isInWorld) {
        HumanPlayer_UpdateScopeSway(p);
        // 1 less the carried weight (at most 0.5); the weapon types carry no weight in this program
        // yet, so the weight is 0.
        p->vMovementSpeedScale = 1.0f;
        // While the wait after a jump is running the player moves at half speed.
        if (p->nJumpWaitTimer > 0) p->vMovementSpeedScale *= 0.5f;
    }
    // Closes 70 percent of the gap each tick: from 0 towards 1 the value goes 0.7, 0.91, 0.973.
    p->vActualModifiedPrecision += (p->vIdealModifiedPrecision - p->vActualModifiedPrecision) * 0.7f;
    // The share of the gap closed is the player's own damping here; the starting value of 1 takes
    // over the ideal at once, and smaller ones trail behind it.
    p->vActualWeaponPrecision += (p->vIdealWeaponPrecision - p->vActualWeaponPrecision) * p->vCrossHairDamping;
    HumanPlayer_UpdateVisibility(p);
    HumanPlayer_SaveBookkeeping(p);
    HumanPlayer_Cheats(p);
    if (!HumanPlayer_IsQuiet(p)) HumanPlayer_CancelZoom(p);
    const float vLimit = h->Damage.vLimit;
    // The damage percentage is cut, not rounded, before the subtraction: 25 of 100 gives health
    // 75, and 99.9 percent still gives 1 instead of 0. A limit of zero or less would divide badly
    // and counts as full health.
    int32 nHealth = vLimit > 0.0f ? 100 - Q_TruncToInt(h->Damage.vTotal / vLimit * 100.0f) : 100;
    h->nHealth = nHealth < 0 ? 0 : nHealth > 100 ? 100 : nHealth;
    p->nPerfectShotTimer++;
    // Multiplayer: the view's angles sampled, their change per tick as a rate per second.
    if (HumanPlayer_IsMultiplayer()) {
        const int32 nNow = (int32)Timer_GetTime();
        // A new sample is taken only when more than 3 units of the timer have passed, and the
        // speeds keep their last values in between. HumanPlayer_GetNetState sends these speeds.
        if (p->nViewSampleTime < 0 || nNow - p->nViewSampleTime > 3) {
            const float vPitch = Slots_Call(PlayerStep_GetSlots()->pfGetViewPitch, h);
            p->nViewSampleTime = nNow;
            p->vViewPitchSpeed = (vPitch - p->vLastViewPitch) * 30.0f;
            p->vViewYawSpeed = (h->vIdealGamma - p->vLastViewYaw) * 30.0f;
            p->vLastViewPitch = vPitch;
            p->vLastViewYaw = h->vIdealGamma;
        }
    }
    // The probe heights of the collision by pose.
    if (h->ePose == HUMAN_POSE_PRONE) {
        h->vObjectProbeOffset = 0.0f;
        // 1228.8 units are 0.3 m, low enough for a lying body.
        h->vGroundProbeOffset = 1228.8f;
    } else if (h->State.nStateState == HUMANPLAYER_STATE_JUMP && (h->State.bStateSignal & HUMANPLAYER_SIGNAL_CROUCH)) {
        // A crouched jump lifts the object probe to 0.5 m and the ground probe to 1.5 m. Both
        // values are written in all three branches, so nothing lingers after landing.
        h->vObjectProbeOffset = 2048.0f;
        h->vGroundProbeOffset = 6144.0f;
    } else {
        h->vObjectProbeOffset = 0.0f;
        h->vGroundProbeOffset = 4096.0f;
    }
    // The object the activation scan found is offered to the action menu, which then rebuilds its row.
    const ActionMenuSlots* ptMenu = ActionMenu_GetSlots();
    if (!p->isPlayerActivateLocked) {
        // Offered again in each delayed run while the object is found, with null and 0 in place of
        // an action of its own.
        if (QTask* ptObject = Human_GetActivateObject(h)) Slots_Call(ptMenu->pfSetItem, ptObject, (QTask*)nullptr, (ActionMenuAction)0);
    }
    // Runs even when the player is locked or no object was found, so the menu can drop what was
    // offered before.
    Slots_Call(ptMenu->pfUpdate);
}

static void HumanPlayer_DeleteHandler(QTask* ptQTask) {
    HumanPlayer* p = P(ptQTask);
    // The loop goes over the addresses of the reference fields, since QTaskRef_DeleteTask needs
    // the field itself. A new sound reference of the player should be added here, or its task
    // outlives the player.
    for (QTaskRef** pp : {&p->ptKillerRef, &p->ptBreatheLoopSoundRef, &p->ptBreatheStopSoundRef, &p->ptEquipmentSoundRef,
                          &p->ptMoveSoundRef, &p->ptActionSoundRef})
        QTaskRef_DeleteTask(pp);
    LevelExpression_Free(&p->DisableSpottedIncrease);
    // Compared first, because a surplus second player is deleted too and must not unseat the real
    // one.
    if (humanplayer.ptCurrent == p) humanplayer.ptCurrent = nullptr;
    QTask_CallBaseHandlerNoContext(ptQTask, humanplayer.eType, QTASK_EVENT_DELETE);
    Slots_Call(ActionMenu_GetSlots()->pfClear);
}

// Drawing only while the player is in play.
static void HumanPlayer_EnterHandler(QTask* ptQTask, void* pxContext) {
    if (P(ptQTask)->isDisplayPlayer) QTask_CallBaseHandler(ptQTask, humanplayer.eType, QTASK_EVENT_ENTER, pxContext);
}

static void HumanPlayer_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = P(ptQTask);
    QTask_CallBaseHandler(ptQTask, humanplayer.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    // The editor's push button works once: the flag is cleared after the defaults are restored, or
    // later edits of the three values would be overwritten. The numbers match those set at
    // creation.
    if (p->isResetVisibilityParameters) {
        p->vVisibilityGamma = 0.5f;
        p->vVisibilityMinimum = 0.01f;
        p->vVisibilityMaximum = 1.0f;
        p->isResetVisibilityParameters = 0;
    }
    // A reversed pair is mended by raising the maximum: minimum 0.6 with maximum 0.3 ends with
    // both at 0.6.
    if (p->vVisibilityMaximum < p->vVisibilityMinimum) p->vVisibilityMaximum = p->vVisibilityMinimum;
    // The body's spine, neck and head bend with the view's pitch.
    HumanAimBones_InstallPlayer(&p->tHuman);
    // Compiled here because this event follows a change of the fields, the expression's text among
    // them; the delete handler frees it.
    LevelExpression_Compile(&p->DisableSpottedIncrease, ptQTask);
}

// "HumanUpdate": the record's channels become this tick's (the last tick's kept as the previous)
// unless the channels are locked; then one player tick.
static void HumanPlayer_HumanUpdateHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = P(ptQTask);
    Human* h = &p->tHuman;
    const HumanUpdateContext* ptContext = static_cast<const HumanUpdateContext*>(pxContext);
    if (!h->isLockChannel) {
        // The old channels must be saved before they are overwritten, since a press is recognised
        // by comparing the two sets.
        memcpy(h->avLastChannel, h->avChannel, sizeof(h->avChannel));
        // Disabled input or a missing record reads as all channels at zero, which releases held
        // buttons instead of leaving them stuck.
        if (ptContext && ptContext->avChannels && !humanplayer.abInputDisabled)
            memcpy(h->avChannel, ptContext->avChannels, sizeof(h->avChannel));
        else
            memset(h->avChannel, 0, sizeof(h->avChannel));
    }
    // Runs even with locked channels, so the body keeps moving on the channels it had.
    HumanPlayer_Update(p);
}

// Animation keys come with the animation files: a key the player does not serve goes to the
// Human's handler (footsteps, the dead body's sound), which reports one it does not know either.
static void HumanPlayer_TriggerAnimTriggerHandler(QTask* ptQTask, void* pxContext) {
    const AnimTriggerRequest* ptRequest = static_cast<const AnimTriggerRequest*>(pxContext);
    HumanPlayer* p = ptRequest ? HumanPlayer_From(ptRequest->ptQTask) : nullptr;
    if (!p) {
        // A model below the player: the view weapon.
        QTask* ptModel = ptRequest ? ptRequest->ptQTask : nullptr;
        // A model that is no player itself is matched through its parent alone, so a model deeper
        // in the tree is ignored.
        HumanPlayer* ptOwner = ptModel ? HumanPlayer_From(QTask_GetParent(ptModel)) : nullptr;
        if (!ptOwner) return;
        // The throw in the view weapon's animation is what sets the fire flag, so the grenade
        // leaves the hand at that point of the animation.
        if (ptRequest->nKey == HUMANANIM_TRIGGER_THROWGRENADE) ptOwner->isFire = 1;
        else if (ptRequest->nKey == HUMANANIM_TRIGGER_STOPANIMATION) ptOwner->Action.bStateSignal |= HUMANPLAYER_SIGNAL_STOP_ANIMATION;
        return;
    }
    // A reference, so that the cases set their bits in the body machine itself; the view weapon's
    // stop signal above goes to the hands' machine instead.
    int32& b = p->tHuman.State.bStateSignal;
    switch (ptRequest->nKey) {
        case HUMANANIM_TRIGGER_OPENDRAWER: b |= HUMANPLAYER_SIGNAL_OPEN_DRAWER; break;
        case HUMANANIM_TRIGGER_CLOSEDRAWER: b |= HUMANPLAYER_SIGNAL_CLOSE_DRAWER; break;
        case HUMANANIM_TRIGGER_STOPANIMATION: b |= HUMANPLAYER_SIGNAL_STOP_ANIMATION; break;
        // Listed without an effect so that it does not reach the Human's handler, which would
        // report it as unknown. The throw counts only from the view weapon.
        case HUMANANIM_TRIGGER_THROWGRENADE: break;
        default: Human_TriggerAnimTriggerHandler(ptQTask, pxContext); break;
    }
}

// Where the player's weapon aims from: the view's camera, else the Human's answer.
static void HumanPlayer_WeaponParentParametersHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = P(ptQTask);
    WeaponParentParameters* ptOut = static_cast<WeaponParentParameters*>(pxContext);
    const PlayerStepSlots* s = PlayerStep_GetSlots();
    Vector3d tPosition;
    Matrix3 tOrientation;
    // The slot may be empty or refuse, and the locals are used only after it has answered with
    // success. In the other case the Human fills the whole result, so position and orientation
    // come from one source.
    if (s->pfGetCamera && s->pfGetCamera(&p->tHuman, &tPosition, &tOrientation)) {
        ptOut->avPosition[0] = tPosition.vX;
        ptOut->avPosition[1] = tPosition.vY;
        ptOut->avPosition[2] = tPosition.vZ;
        ptOut->tOrientation = tOrientation;
    } else {
        QTask_CallBaseHandler(ptQTask, humanplayer.eType, Weapon_GetParentParametersEvent(), pxContext);
    }
}

void HumanPlayer_GetPrecision(HumanPlayer* p, WeaponPrecisionRequest* ptOut) {
    // The spread is the sum of the two smoothed parts that the delayed run moves towards their
    // ideals.
    ptOut->vPrecision = p->vActualWeaponPrecision + p->vActualModifiedPrecision;
    // Without a view vZoom is left as the caller set it, so the caller must give it a value
    // beforehand.
    if (HumanView* ptView = HumanView_FromHuman(&p->tHuman)) ptOut->vZoom = ptView->vFOV;
}

static void HumanPlayer_WeaponPrecisionHandler(QTask* ptQTask, void* pxContext) {
    if (pxContext) HumanPlayer_GetPrecision(P(ptQTask), static_cast<WeaponPrecisionRequest*>(pxContext));
}

static void HumanPlayer_NothingHandler(QTask*) {}

// Answers with the combined list built at registration, which stays the module's own; the receiver
// must not free it.
static void HumanPlayer_GetSerializeListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = humanplayer.ptSaveList;
}

// After a game is loaded: the machines' functions are set again (only their words are saved) and
// the hands and the body re-enter Ready and the state of the pose.
static void HumanPlayer_DeSerializeDoneHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = P(ptQTask);
    Human* h = &p->tHuman;
    // The Human type answers the event only when a module gave it a handler.
    if (QTask_GetQTaskEventHandler(Human_GetTaskType(), Serialize_GetDeSerializeDoneEvent()))
        QTask_CallBaseHandler(ptQTask, humanplayer.eType, Serialize_GetDeSerializeDoneEvent(), pxContext);
    p->isQuitComputer = 0;
    // Motion, the pending weapon and the upper body belong to the moment of saving and are
    // dropped, so that the player starts at rest.
    p->tCarryVelocity = Vector3{0, 0, 0};
    p->ptPendingWeaponType = nullptr;
    p->eCurrentUpperBody = 0;
    h->tSpeed = h->tTotalSpeed = Vector3{0, 0, 0};
    h->State.pfPreUpdate = HumanPlayer_PreUpdateBody;
    h->State.pInitTable = HumanPlayer_GetBodyInitTable();
    h->State.pExitTable = HumanPlayer_GetBodyExitTable();
    int32 nSequences = 0;
    // The count goes into a local, because nStateSequence has just been loaded and must be kept if
    // it is valid.
    h->State.ptSequenceTable = HumanPlayer_GetBodySequences(&nSequences);
    // With 4 sequences in the table, a saved 9 or -1 becomes 4, so the machine does not run past
    // the table's end.
    if (h->State.nStateSequence > nSequences || h->State.nStateSequence < 0) h->State.nStateSequence = nSequences;
    h->pStateAnimTable = HumanPlayer_GetBodyAnimTable();
    p->Action.pfPreUpdate = HumanPlayer_PreUpdateAction;
    p->Action.pInitTable = HumanPlayer_GetActionInitTable();
    p->Action.pExitTable = HumanPlayer_GetActionExitTable();
    p->Action.ptSequenceTable = nullptr;
    p->Action.nStateSequence = 0;
    // A saved id outside the tables (a damaged save) enters the start states instead.
    if ((uint32)h->State.nStateState >= HUMANPLAYER_BODY_STATES) h->State.nStateState = HUMANPLAYER_STATE_STAND;
    // Both state ids are brought into range before the two calls below change states, since those
    // start from the saved ids.
    if ((uint32)p->Action.nStateState >= HUMANPLAYER_ACTION_STATES) p->Action.nStateState = HUMANPLAYER_ACTION_READY;
    HumanPlayer_SetActionState(p, HUMANPLAYER_ACTION_READY);
    // The pose decides, not the saved state: someone saved in the middle of a climb or jump comes
    // back standing, crouched or prone.
    HumanPlayer_SetBodyState(p, h->ePose == HUMAN_POSE_CROUCH  ? HUMANPLAYER_STATE_CROUCH
                                : h->ePose == HUMAN_POSE_PRONE ? HUMANPLAYER_STATE_PRONE
                                                               : HUMANPLAYER_STATE_STAND);
}

/*
==============================================================================
THE POSITION UPDATE
==============================================================================
*/
void HumanPlayer_GetNetState(HumanPlayer* p, HumanPlayerNetState* ptOut) {
    Human* h = &p->tHuman;
    const Vector3d* ptPosition = Human_GetPosition(h);
    ptOut->avPosition[0] = ptPosition->vX / HUMANPLAYER_METRE;
    ptOut->avPosition[1] = ptPosition->vY / HUMANPLAYER_METRE;
    ptOut->avPosition[2] = ptPosition->vZ / HUMANPLAYER_METRE;
    // The displacement of one tick times 30 gives the rate per second.
    ptOut->avVelocity[0] = h->tLastDisplacement.vX * 30.0f;
    ptOut->avVelocity[1] = h->tLastDisplacement.vY * 30.0f;
    ptOut->avVelocity[2] = h->tLastDisplacement.vZ * 30.0f;
    const float vTwoPi = 6.2831853f;
    float vYaw = std::isfinite(h->vIdealGamma) ? fmodf(h->vIdealGamma, vTwoPi) : 0.0f;
    // fmodf keeps the sign, so a negative angle needs one more turn before pi is taken off. A yaw
    // of -1 becomes 5.283 and then 2.142, and the result lies between -pi and pi; an angle that is
    // not finite counts as 0.
    if (vYaw < 0.0f) vYaw += vTwoPi;
    ptOut->vYaw = vYaw - 3.14159265f;
    ptOut->vPitch = Slots_Call(PlayerStep_GetSlots()->pfGetViewPitch, h);
    ptOut->vPitchSpeed = p->vViewPitchSpeed;
    ptOut->vYawSpeed = p->vViewYawSpeed;
    const int32 nState = h->State.nStateState;
    // The state has to fit a byte, and an id outside the body's table is sent as 255.
    ptOut->nBodyState = (uint8)((uint32)nState < HUMANPLAYER_BODY_STATES ? nState : 255);
    ptOut->nUpperBody = (uint8)p->eCurrentUpperBody;
    ptOut->isDisplayPlayer = p->isDisplayPlayer;
}

/*
==============================================================================
CREATION
==============================================================================
*/
HumanPlayer* HumanPlayer_Create(QTask* ptParent, const Vector3d* ptPosition, const char* zModel, float vYaw,
                                int32 eTeam) {
    // Gives null before the type is registered or when no task could be made. ptPosition is read
    // without a test and must point to a position.
    if (humanplayer.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* ptQTask = QTask_New(ptParent, humanplayer.eType, nullptr, __FILE__, __LINE__);
    if (!ptQTask) return nullptr;
    HumanPlayer* p = P(ptQTask);
    Human* h = &p->tHuman;
    // The fields are filled by hand as the level file would fill them, and take effect with the
    // event triggered at the end.
    h->Position = *ptPosition;
    snprintf(h->Model, sizeof(h->Model), "%s", zModel ? zModel : "");
    h->Gamma = vYaw;
    h->eTeam = eTeam;
    // The input companion is a child of the player and is made only if its type is registered;
    // without it nothing here feeds the channels.
    if (HumanPlayerInput_GetTaskType() != QTASK_TYPE_UNDEFINED)
        QTask_New(ptQTask, HumanPlayerInput_GetTaskType(), nullptr, __FILE__, __LINE__);
    // Must come after the fields are set and the child exists: it goes down the tree, so both
    // player and companion prepare themselves from their final values.
    QTask_TriggerEventRecursive(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return p;
}

/*
==============================================================================
THE GAME'S SLOTS
==============================================================================
*/
void HumanPlayer_SetInputDisabled(QTask* ptPlayer, int isDisabled) {
    HumanPlayer* p = HumanPlayer_From(ptPlayer);
    if (!p) return;
    // Both sets are cleared on switching either way, so no old press survives. A button still held
    // when input returns then counts as newly pressed.
    memset(p->tHuman.avChannel, 0, sizeof(p->tHuman.avChannel));
    memset(p->tHuman.avLastChannel, 0, sizeof(p->tHuman.avLastChannel));
    // The switch belongs to the module and not to the player, so it outlasts this player until the
    // next call or registration.
    humanplayer.abInputDisabled = (uint8)(isDisabled != 0);
}

static int32 HumanPlayer_GetMissionTime(QTask* ptPlayer) {
    HumanPlayer* p = HumanPlayer_From(ptPlayer);
    return p ? p->tHuman.nTime : 0;
}

static int HumanPlayer_IsWeaponsCarryOverTask(QTask* ptPlayer) {
    HumanPlayer* p = HumanPlayer_From(ptPlayer);
    return p && p->isWeaponsCarryOver;
}

// Built once and kept for the program's life, because the same address is used to install the
// slots and to remove them.
static const GameSlots humanplayer_tGameSlots = [] {
    GameSlots t = {};
    t.pfGetHumanPlayerType = HumanPlayer_GetTaskType;
    t.pfSetPlayerInputDisabled = HumanPlayer_SetInputDisabled;
    t.pfGetMissionTime = HumanPlayer_GetMissionTime;
    t.pfIsWeaponsCarryOver = HumanPlayer_IsWeaponsCarryOverTask;
    return t;
}();

static const GameDataSlots humanplayer_tDataSlots = [] {
    GameDataSlots t = {};
    t.pfHumanPlayerSetConfig = HumanPlayer_SetConfig;
    return t;
}();

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const ParamField humanplayer_atFields[] = {
    PARAM_FIELD("1st Person Model", String16, Human, zViewModel, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Visibility Gamma", Real32, HumanPlayer, vVisibilityGamma, PARAM_FLAGS_ALL, 0.01, 2.0),
    PARAM_FIELD_RANGE("Visibility Minimum", Real32, HumanPlayer, vVisibilityMinimum, PARAM_FLAGS_ALL, 0.01, 1.0),
    PARAM_FIELD_RANGE("Visibility Maximum", Real32, HumanPlayer, vVisibilityMaximum, PARAM_FLAGS_ALL, 0.01, 1.0),
    PARAM_FIELD("Reset Visibility Parameters", PushButton, HumanPlayer, isResetVisibilityParameters, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Carry over weapons from previous mission", Bool8, HumanPlayer, isWeaponsCarryOver, PARAM_FLAGS_ALL),
    PARAM_FIELD("DisableSpottedIncrease", VarString, HumanPlayer, DisableSpottedIncrease, PARAM_FLAGS_ALL),
};

// The saved words of a state machine; offsets within the record.
static const ParamField humanplayer_atMachineFields[] = {
    PARAM_FIELD("bStateSignal", Int32, StateMachine, bStateSignal, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStatePreviousState", Int32, StateMachine, nStatePreviousState, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStateState", Int32, StateMachine, nStateState, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStateSequence", Int32, StateMachine, nStateSequence, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStateCompletedSequence", Int32, StateMachine, nStateCompletedSequence, PARAM_FLAGS_ALL),
    PARAM_FIELD_ARRAY(STATEMACHINE_MAX_SEQUENCES, "atStateSequenceWork", Int16, StateMachine, atStateSequenceWork,
                      PARAM_FLAGS_ALL),
};

// The member's name is also its name in the save, so renaming a member changes the saved form.
#define HP_SAVE(Type, field) PARAM_FIELD(#field, Type, HumanPlayer, field, PARAM_FLAGS_ALL)
// Added behind the Human's own saved fields. Pointers such as the sound references and the pending
// weapon are not listed, so code after loading cannot rely on them.
static const ParamField humanplayer_atSaveFields[] = {
    HP_SAVE(Bool8, isLockAction), HP_SAVE(Bool8, isWalk), HP_SAVE(Int32, nWeaponCycle), HP_SAVE(Int32, nChangeWeaponID),
    HP_SAVE(Int32, nWeaponCategory), HP_SAVE(Int32, nFireType), HP_SAVE(Int32, ePrecisionType),
    HP_SAVE(Real32, vIdealWeaponPrecision), HP_SAVE(Real32, vActualWeaponPrecision),
    HP_SAVE(Real32, vIdealModifiedPrecision), HP_SAVE(Real32, vActualModifiedPrecision),
    HP_SAVE(Int32, eCurrentUpperBody), HP_SAVE(Int32, eRequestedUpperBody), HP_SAVE(Int32, nHumanPlayerActivateTime),
    HP_SAVE(Int32, nHumanPlayerActivateTimer), HP_SAVE(Bool8, isProgressBar), HP_SAVE(Int32, nHumanPlayerHealTimer),
    HP_SAVE(Int32, nCabinetAnim), HP_SAVE(Bool8, isInitClimbLadder), HP_SAVE(Bool8, isClimbLadder),
    HP_SAVE(Bool8, isDeInitClimbLadder), HP_SAVE(Bool8, isLadderActivateTop), HP_SAVE(Int32, nSteps),
    HP_SAVE(Int32, nCurrentStep), HP_SAVE(Int32, nStepChange), HP_SAVE(Bool8, isInitClimbFence),
    HP_SAVE(Bool8, isClimbFence), HP_SAVE(Bool8, isDeInitClimbFence), HP_SAVE(Bool8, isInitClimbWire),
    HP_SAVE(Bool8, isClimbWire), HP_SAVE(Int32, nWireTimeFrame), HP_SAVE(Int32, nClimbWireSoundSequence),
    HP_SAVE(Bool8, isInitSlideWire), HP_SAVE(Bool8, isSlideWire), HP_SAVE(Real32x3, tSlideWireDirection),
    HP_SAVE(Real32, vSlideWireSpeed), HP_SAVE(Bool8, isInitPeek), HP_SAVE(Bool8, isPeek),
    HP_SAVE(Real32, avDamageFlash0), HP_SAVE(Real32, avDamageFlash1), HP_SAVE(Real32, avDamageFlash2),
    HP_SAVE(Real32, avDamageFlash3), HP_SAVE(Real32, vFlashBangFlash), HP_SAVE(Int32, nElectricDamageTimeOut),
    HP_SAVE(Bool8, isDisplayPlayer), HP_SAVE(Bool8, isPlayerActivateLocked), HP_SAVE(Int32, nSavesUsed),
    HP_SAVE(Bool8, isSwimming), HP_SAVE(Bool8, isUnderWater), HP_SAVE(Bool8, isWeaponsCarryOver),
    HP_SAVE(Bool8, isQuitComputer), HP_SAVE(Int32, eWeaponStatus), HP_SAVE(Int32, nGrenadeTickTime),
    HP_SAVE(Int32, nGrenadeHeldTime), HP_SAVE(Real32, vMovementSpeedScale),
    PARAM_FIELD_EXTRA("tStateContext", SerializeArray, HumanPlayer, tStateContext, PARAM_FLAGS_ALL,
                      (intptr_t)HUMANPLAYER_STATE_CONTEXT_SIZE),
    HP_SAVE(Int32, nSpeedHack), HP_SAVE(Int32, nPerfectShotTimer), HP_SAVE(Bool8, isPrintPlayerPosition),
    HP_SAVE(Bool8, isInvisible), HP_SAVE(Bool8, isInvincible), HP_SAVE(Bool8, isUnlimitedAmmo), HP_SAVE(Bool8, isFire),
    HP_SAVE(Bool8, isFirstFire), HP_SAVE(Int32, nJumpWaitTimer), HP_SAVE(Real32, vCrossHairDamping),
    HP_SAVE(Int32, nTBATimeout),
};

// Registers in order of need: state tables and slots, then the type with its handlers, then the
// save lists that extend the Human's, and last the natives and game slots. The Human type must be
// registered before, as its id and save list are used here.
void HumanPlayer_RegisterTaskType(void) {
    HumanPlayer_InitStateTables();
    HumanPlayerMove_InstallSlots();
    HumanActivateScan_InstallSlots();
    // Built at run time because several event ids are known only through calls; the description
    // below points into this vector, so it must be complete by then.
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, HumanPlayer_CreateHandler},
        {QTASK_EVENT_RUN, HumanPlayer_RunHandler},
        {QTASK_EVENT_DELETE, HumanPlayer_DeleteHandler},
        {QTASK_EVENT_ENTER, HumanPlayer_EnterHandler},
        {TaskParams_GetUpdateInternalDataEvent(), HumanPlayer_UpdateInternalDataHandler},
        {Human_GetUpdateEvent(), HumanPlayer_HumanUpdateHandler},
        {AnimTrigger_GetTriggerEvent(), HumanPlayer_TriggerAnimTriggerHandler},
        // The carried-over weapons are the game's to apply: the Human's answer is not inherited.
        {Human_GetUpdateAfterCarryoverEvent(), HumanPlayer_NothingHandler},
    };
    // An event that its module has not set up reads as out of range, and its row is left out; the
    // Run handler makes the same test before queueing.
    if (DelayedRun_GetEvent() < QTASK_MAX_EVENTS) atRows.push_back(QTaskHandlerRow(DelayedRun_GetEvent(), HumanPlayer_RunDelayedHandler));
    HumanPlayer_AddDamageRows(&atRows);
    HumanPlayer_AddHudRows(&atRows);
    if (Weapon_GetParentParametersEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(Weapon_GetParentParametersEvent(), HumanPlayer_WeaponParentParametersHandler));
    if (Weapon_GetPrecisionEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(Weapon_GetPrecisionEvent(), HumanPlayer_WeaponPrecisionHandler));
    // The lower bound also keeps out an id that would collide with the create event.
    if (Serialize_GetDeSerializeDoneEvent() > QTASK_EVENT_CREATE && Serialize_GetDeSerializeDoneEvent() < QTASK_MAX_EVENTS)
        atRows.push_back(QTaskHandlerRow(Serialize_GetDeSerializeDoneEvent(), HumanPlayer_DeSerializeDoneHandler));
    const TaskTypeDesc tDesc = {"HumanPlayer", (int32)sizeof(HumanPlayer), Human_GetTaskType(),
                                TASKTYPEDESC_TABLE(humanplayer_atFields), atRows.data(), (int32)atRows.size(),
                                TASKFILES_SAVE_ALL, &humanplayer.ptList, TASKTYPEDESC_NONE, 1, 1};
    humanplayer.eType = TaskTypeDesc_Register(&tDesc);

    // The array field takes one entry for each of its elements, so room for
    // STATEMACHINE_MAX_SEQUENCES is added to the number of rows.
    humanplayer.ptActionList = PARAMLIST_ADD_FIELDS(ParamList_New((int32)Q_ARRAYSIZE(humanplayer_atMachineFields) +
                                                                  STATEMACHINE_MAX_SEQUENCES),
                                                    humanplayer_atMachineFields);
    const ParamList* ptHumanSave = Human_GetSaveFieldList();
    // One entry for the Action machine plus the fields above, counted by entries because a row can
    // stand for several.
    const int32 nMore = 1 + ParamField_CountEntries(TASKTYPEDESC_TABLE(humanplayer_atSaveFields));
    // The Human's list is copied and not extended in place, so that the player's fields do not end
    // up in the saves of other humans.
    humanplayer.ptSaveList = ptHumanSave ? ParamList_Copy(nMore, ptHumanSave) : ParamList_New(nMore);
    // The hands' machine is saved as a nested structure through its own list, which keeps its five
    // words and the sequence work and leaves out its functions and tables.
    ParamList_Add(humanplayer.ptSaveList, ParamType_SerializeStruct(), "Action", (int32)offsetof(HumanPlayer, Action),
                  PARAM_FLAGS_ALL, humanplayer.ptActionList);
    PARAMLIST_ADD_FIELDS(humanplayer.ptSaveList, humanplayer_atSaveFields);
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE)
        QTask_LinkQTaskEventHandler(humanplayer.eType, Serialize_GetSerializeParameterListEvent(),
                                    HumanPlayer_GetSerializeListHandler, __FILE__, __LINE__);

    for (const auto& n : humanplayer_atNatives) {
        if (n.isString) Script_RegisterStringFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
        else Script_RegisterIntFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
    }
    Script_RegisterIntConstant("TASKTYPE_HUMANPLAYER", humanplayer.eType);
    // A second registration in the same run starts with an empty cycle and enabled input.
    humanplayer.nWeaponCycle = 0;
    humanplayer.nWarnedTriggers = 0;
    humanplayer.abInputDisabled = 0;
    // Installed last, when the type id that the slots hand out is valid.
    Game_InstallSlots(&humanplayer_tGameSlots);
    GameData_InstallSlots(&humanplayer_tDataSlots);
}

void HumanPlayer_UnregisterTaskType(void) {
    // The slots go first, so that no other module can call into the player while its lists and
    // type are being taken down.
    HumanActivateScan_RemoveSlots();
    HumanPlayerMove_RemoveSlots();
    HumanPlayer_ReleaseHudSprites();
    GameData_RemoveSlots(&humanplayer_tDataSlots);
    Game_RemoveSlots(&humanplayer_tGameSlots);
    Script_UnregisterSymbol("TASKTYPE_HUMANPLAYER");
    for (size_t i = Q_ARRAYSIZE(humanplayer_atNatives); i-- > 0;) Script_UnregisterSymbol(humanplayer_atNatives[i].zName);
    // The combined list goes before the Action list its nested entry refers to, and both pointers
    // are cleared so that a later use does not find freed memory.
    ParamList_Free(humanplayer.ptSaveList);
    ParamList_Free(humanplayer.ptActionList);
    humanplayer.ptSaveList = humanplayer.ptActionList = nullptr;
    humanplayer.ptCurrent = nullptr;
    // The type goes last, after the natives, slots and lists that depend on it.
    TaskTypeDesc_Unregister(&humanplayer.eType);
}
