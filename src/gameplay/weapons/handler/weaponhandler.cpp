// The weapon handler task type: registration and game-mode binding, the requests and their
// routing, the five handlers that carry a request out, the delayed run (fire delay, grenade timer,
// bursts, sound queue) and the accessors. The inventory operations and save records are
// weaponinventory.cpp's; the message bodies weaponmsg.cpp's. Invariant: a handler's WeaponTypeList
// holds one item per weapon type in id order, so a message's weapon id is an index into it.
#include "gameplay/weapons/handler/weaponhandler.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/random.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/matrix3.h"
#include "base/bytes.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/gameslots.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/effects/laserdot.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"
#include "world/worldquery.h"
#include "task/delayedrun.h"

// State shared by the whole task type, not by one handler. eType stays undefined until
// registration, and Weapon_FindHandlerOf and Weapon_InitHandlers test it for that reason. The
// event ids are filled in through the atEvents rows of Weapon_RegisterTaskType.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eFire, eGetPrecision, eRelease, eReload, eZoom, eActivate, eDeActivate, eGetParentParameters,
        eCreateProjectile, ePositionOverlay, eGetWeaponObject;
    // An override of the game's own mode: with the start value WEAPON_GAMEMODE_OF_GAME the mode is
    // read from Game_eGameMode at each call, so a change of the game's mode is followed without
    // telling the weapons.
    int32 eGameMode = WEAPON_GAMEMODE_OF_GAME;
    // A private generator, used while Game_GetRandomState gives no state. The flag after it makes
    // the first draw seed it with 0 when nobody called Weapon_SeedRandom before.
    RandomState tRandom;
    int isRandomSeeded;
} weapon;

// The network layer's functions reach the handler through this slot record. A slot may be empty,
// so a call tests its pointer first and falls back to a neutral value or does nothing.
SLOTS_DEFINE(WeaponNet, WeaponNetSlots, WEAPONNET_SLOTS)

static const uint32 weapon_anCodes[5] = {WEAPONMSG_FIRE, WEAPONMSG_RELEASE, WEAPONMSG_RELOAD, WEAPONMSG_ZOOM,
                                         WEAPONMSG_ACTIVATE};

// Null stands both for a missing reference and for a reference that holds no object. The sound
// queue relies on this and takes null to mean that the sound has ended.
static QTask* Weapon_RefTask(QReference* ptRef) { return ptRef ? static_cast<QTask*>(ptRef->pxObject) : nullptr; }
// Gives up the reference alone; the task it points to lives on. Where the handler owns the task,
// QTaskRef_DeleteTask is used instead.
static void Weapon_FreeRef(QReference** pptRef) { QReference_DeleteAndClear(pptRef, &QTask_tQTaskRefMemPool); }

/*
==============================================================================
THE SESSION
==============================================================================
*/
static const WeaponNetSlots* Net(void) { return WeaponNet_GetSlots(); }
// Without a session the id is 0, which the code below takes as the server's. So a multiplayer-mode
// handler without a network layer takes the server's branches.
static int32 Weapon_LocalId(void) { return Net()->pfGetLocalId ? Net()->pfGetLocalId() : 0; }
static uint32 Weapon_NetTime(void) { return Net()->pfGetNetTime ? Net()->pfGetNetTime() : 0; }

// Text is dropped without a word when no log slot is installed, so nothing may depend on a message
// having been written.
static void Weapon_Log(const char* zText) {
    if (Net()->pfLog) Net()->pfLog(zText);
}

static void Weapon_Logf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
static void Weapon_Logf(const char* zFormat, ...) {
    // vsnprintf cuts a longer text at 255 characters and ends it with a zero, so a long reason
    // shortens the line but cannot run past the buffer.
    char zText[256];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    Weapon_Log(zText);
}

// "%c%c%c%c" of a code, first character first, unprintable ones as '?'.
static void Weapon_CodeText(uint32 nCode, char zOut[5]) {
    // The shifts are 24, 16, 8 and 0, so the highest byte becomes the first character. 0x41420143
    // gives "AB?C": 0x01 lies below the space and is replaced.
    for (int i = 0; i < 4; i++) {
        char c = (char)(nCode >> (24 - 8 * i));
        zOut[i] = (c >= 32 && c < 127) ? c : '?';
    }
    zOut[4] = 0;
}

/*
==============================================================================
GAME MODE, CLOCK AND RANDOM NUMBERS
==============================================================================
*/
int32 Weapon_GetGameMode(void) { return weapon.eGameMode == WEAPON_GAMEMODE_OF_GAME ? Game_eGameMode : weapon.eGameMode; }
// Passing WEAPON_GAMEMODE_OF_GAME takes the override off again. The value is not checked here;
// Weapon_CheckedGameMode does that at the next request. The event handlers linked for a mode do
// not change with it, since Weapon_InitHandlers links those.
void Weapon_SetGameMode(int32 eGameMode) { weapon.eGameMode = eGameMode; }

// Every request checks the mode it routes by: an unknown one is a broken build, not bad input.
static int32 Weapon_CheckedGameMode(void) {
    int32 eMode = Weapon_GetGameMode();
    if (eMode != GAME_GAMEMODE_SINGLEPLAYER && eMode != GAME_GAMEMODE_MULTIPLAYER)
        Error_Fatal("Weapon: GameMode (%d) not defined", eMode);
    return eMode;
}

static int32 Weapon_Now(void) { return Level_GetTicks(); }

// The game's state is preferred, so that weapon draws take part in the same sequence as the other
// users of that state. It is copied out as three words, advanced by one draw and written back;
// without the write-back each call would return the same number.
float Weapon_RandomFloat(void) {
    uint32* anState = Game_GetRandomState();
    if (anState) {
        RandomState tState = {anState[0], anState[1], anState[2]};
        float v = Random_GetFloat(&tState);
        anState[0] = tState.s0, anState[1] = tState.s1, anState[2] = tState.s2;
        return v;
    }
    // The fixed seed 0 makes the sequence the same from run to run unless Weapon_SeedRandom was
    // called first.
    if (!weapon.isRandomSeeded) Weapon_SeedRandom(0);
    return Random_GetFloat(&weapon.tRandom);
}

// Seeds the private generator only. While the game supplies a random state, Weapon_RandomFloat
// draws from that and this seed has no effect.
void Weapon_SeedRandom(uint32 nSeed) {
    Random_Seed(&weapon.tRandom, nSeed);
    weapon.isRandomSeeded = 1;
}

/*
==============================================================================
ITEMS AND LOOKUPS
==============================================================================
*/
WeaponItem* Weapon_GetItemByIndex(WeaponHandler* ptHandler, int32 nIndex) {
    // A negative index must be turned away first, because the loop counts down to zero and would
    // walk the whole list without a match.
    if (nIndex < 0) return nullptr;
    // The test compares before it decrements: for index 2 the first node sees 2, the second 1 and
    // the third 0, which is returned. An index past the end gives null. The cast from node to item
    // holds only while tNode is the first member of WeaponItem.
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p))
        if (nIndex-- == 0) return reinterpret_cast<WeaponItem*>(p);
    return nullptr;
}

// Gives the position that messages carry as the weapon id, the reverse of Weapon_GetItemByIndex.
// An item that is not in the list also yields 0, the same as the first item, so the caller must
// pass an item of this very handler.
int32 Weapon_GetItemIndex(WeaponHandler* ptHandler, WeaponItem* ptItem) {
    int32 n = 0;
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p), n++)
        if (p == &ptItem->tNode) return n;
    return 0;
}

// Finds the item of a weapon type by its text id, whether or not the weapon is carried: the list
// has an item for each type, and isActive tells the carried ones apart. Null arguments and unknown
// ids give null.
WeaponItem* Weapon_FindWeaponItem(const char* zWeaponId, WeaponHandler* ptHandler) {
    if (!zWeaponId || !ptHandler) return nullptr;
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p)) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(p);
        // An item without a type is passed over rather than read, since its id would be taken
        // through a null pointer.
        if (ptItem->ptWeaponType && strcmp(ptItem->ptWeaponType->tId.zId, zWeaponId) == 0) return ptItem;
    }
    return nullptr;
}

// The ammunition twin of Weapon_FindWeaponItem. The item found is the pool of spare rounds of that
// type, which weapons using the same ammunition share.
AmmoItem* Weapon_FindAmmoItem(const char* zAmmoId, WeaponHandler* ptHandler) {
    if (!zAmmoId || !ptHandler) return nullptr;
    for (Node* p = List_First(&ptHandler->tAmmoTypeList); p; p = List_Next(p)) {
        AmmoItem* ptItem = reinterpret_cast<AmmoItem*>(p);
        if (ptItem->ptAmmoType && strcmp(ptItem->ptAmmoType->tId.zId, zAmmoId) == 0) return ptItem;
    }
    return nullptr;
}

// Compares type pointers instead of ids, which suits callers that already hold the type from a
// weapon's slot. A null type gives null, as for a slot without ammunition, but the handler itself
// must not be null.
AmmoItem* Weapon_FindAmmoItemOfType(AmmoType* ptAmmoType, WeaponHandler* ptHandler) {
    if (!ptAmmoType) return nullptr;
    for (Node* p = List_First(&ptHandler->tAmmoTypeList); p; p = List_Next(p))
        if (reinterpret_cast<AmmoItem*>(p)->ptAmmoType == ptAmmoType) return reinterpret_cast<AmmoItem*>(p);
    return nullptr;
}

// Being in the list does not mean being carried, so the answer is the item's isActive flag. An
// unknown id counts as not carried.
int Weapon_IsCarried(const char* zWeaponId, WeaponHandler* ptHandler) {
    WeaponItem* ptItem = Weapon_FindWeaponItem(zWeaponId, ptHandler);
    return ptItem ? ptItem->isActive : 0;
}

// Gathers what one fire slot has loaded, has spare and holds per clip, for an item that need not
// be in hand. The result is also the bullets per round, and 0 means either none or a bad request,
// so callers that care look at ptOut.
int32 Weapon_GetFireTypeInfo(int32 nFireType, WeaponHandler* ptHandler, WeaponItem* ptItem, WeaponFireTypeInfo* ptOut) {
    // Cleared before the checks, so that a caller may ignore the result: after a refusal it reads
    // a null ammunition type and zero counts. Weapon_GetSpareAmmo depends on this when no weapon
    // is in hand.
    memset(ptOut, 0, sizeof(*ptOut));
    // The cast to unsigned turns a negative fire type into a huge number, so one comparison
    // rejects both ends of the range and leaves 0 and 1.
    if (!ptItem || !ptItem->ptWeaponType || (uint32)nFireType >= 2) return 0;
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptItem->ptWeaponType);
    const WeaponTypeAmmoSlot* ptSlot = &tInfo.atSlot[nFireType];
    ptOut->ptAmmoType = static_cast<AmmoType*>(ptSlot->pxAmmoType);
    ptOut->nLoaded = ptItem->anLoaded[nFireType];
    AmmoItem* ptPool = Weapon_FindAmmoItemOfType(ptOut->ptAmmoType, ptHandler);
    ptOut->nSpare = ptPool ? ptPool->nAmmoCount : 0;
    // The slot's two words differ: anWord[1] is the bullets per round given here, while anWord[0]
    // is the number of rounds a shot needs, which Weapon_FireHandler reads.
    ptOut->nBulletsPerRound = (int32)ptSlot->anWord[1];
    ptOut->nRoundsPerClip = ptSlot->nAmount;
    return ptOut->nBulletsPerRound;
}

int32 Weapon_GetActiveFireTypeInfo(WeaponHandler* ptHandler, int32 nFireType, WeaponFireTypeInfo* ptOut) {
    return Weapon_GetFireTypeInfo(nFireType, ptHandler, ptHandler->ptActiveItem, ptOut);
}

int32 Weapon_GetSpareAmmo(WeaponHandler* ptHandler, int32 nFireType) {
    WeaponFireTypeInfo tInfo;
    Weapon_GetActiveFireTypeInfo(ptHandler, nFireType, &tInfo);
    return tInfo.nSpare;
}

// The weapon type's rounds in succession of a fire mode (0 automatic, 1 single, n a burst).
static int32 Weapon_RoundsInSuccession(WeaponItem* ptItem) {
    // An out-of-range fire mode is read as mode 0 instead of indexing past the three entries of
    // anRounds. The item must have a weapon type; callers test that first.
    int32 nMode = ptItem->nFireMode;
    if ((uint32)nMode >= 3) nMode = 0;
    return ptItem->ptWeaponType->anRounds[nMode];
}

// A `Zoom` fire type (or one derived from it) may act while the fire delay runs.
static int Weapon_IsZoomType(int32 eFireType) {
    // Looked up again in each start of the task system: a type id of an earlier start may by now
    // name another type.
    static uint16 eZoom = QTASK_TYPE_UNDEFINED;
    static uint32 nLife = 0;
    // Three cases ask for a new lookup: nothing found yet, a new start of the task system, or an
    // id no longer in use. A failed search leaves the id undefined, so the next call tries again
    // and a type registered later is still found.
    if (eZoom == QTASK_TYPE_UNDEFINED || nLife != QTask_GetLife() || !QTaskType_IsUsed(eZoom)) {
        eZoom = QTaskType_Find("Zoom");
        nLife = QTask_GetLife();
    }
    return eZoom != QTASK_TYPE_UNDEFINED && QTaskType_IsUsed((uint16)eFireType) &&
           QTask_IsQTaskTypeDerived((uint16)eFireType, eZoom);
}

/*
==============================================================================
THE OWNER
==============================================================================
*/
QTask* Weapon_GetOwner(WeaponHandler* ptHandler) { return QTask_GetParent(&ptHandler->tQTask); }

// The handler is looked for among the human's direct children. Before registration there is no
// type to look for, and the answer is null just as for a human without a handler.
WeaponHandler* Weapon_FindHandlerOf(QTask* ptHuman) {
    if (!ptHuman || weapon.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<WeaponHandler*>(QTask_GetFirstChildOfType(ptHuman, weapon.eType));
}

// Gives the game the handler to carry over with its human. With isSettle the weapon is first
// brought to rest, so that no shot, burst or zoom of the old situation goes on in the new one.
QTask* Weapon_GetCarryOverHandler(QTask* ptHuman, int isSettle) {
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(ptHuman);
    if (!ptHandler) return nullptr;
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    // Activating the weapon already in hand runs its deactivation and then its activation, which
    // takes off the zoom overlay and clears the fire delay and the grenade timer. The handler is
    // called directly, so no message is sent and no event raised.
    if (isSettle && ptItem && ptItem->ptWeaponType) {
        WeaponMsgActivate tMsg{};
        tMsg.tHeader.nCode = WEAPONMSG_ACTIVATE;
        tMsg.tHeader.nOwnerClientId = tMsg.tHeader.nOwnerLevelId = -1;
        snprintf(tMsg.zWeaponId, sizeof(tMsg.zWeaponId), "%s", ptItem->ptWeaponType->tId.zId);
        Weapon_SingleActivateHandler(ptHandler, &tMsg);
        // Activation leaves the triggers and burst flags alone, so they are cleared here by hand.
        // A flag left set in isAutoFire or aisFinishBurst would make Weapon_RunDelayed go on
        // shooting.
        for (WeaponTrigger& t : ptHandler->atTrigger) t.isPulled = t.isFirePending = t.nRoundsInPull = 0;
        ptHandler->isAutoFire = ptHandler->aisFinishBurst[0] = ptHandler->aisFinishBurst[1] = 0;
    }
    return &ptHandler->tQTask;
}

// Types derived from the human type count as well. While the game has no human type to offer, the
// answer is 0, and then Weapon_ResolveHandler finds no handler for a received message.
static int Weapon_IsHuman(QTask* ptQTask) {
    if (!ptQTask || !Game_GetSlots()->pfGetHumanType) return 0;
    uint16 eHuman = Game_GetSlots()->pfGetHumanType();
    return eHuman != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eHuman);
}

// Where the owner aims from; 0 when it cannot say.
static int Weapon_AskParentParameters(WeaponHandler* ptHandler, int isApplyPrecision, WeaponParentParameters* ptOut) {
    // The record is made valid before the owner is asked: position zero and an identity
    // orientation. Weapon_FillFireBody and Weapon_RequestRelease ignore the result and turn the
    // matrix into angles at once, so it must hold a proper rotation even when there is no answer.
    QTask* ptOwner = Weapon_GetOwner(ptHandler);
    memset(ptOut, 0, sizeof(*ptOut));
    Matrix3_Identity(&ptOut->tOrientation);
    if (!ptOwner || !QTask_GetQTaskEventHandler(QTask_GetType(ptOwner), weapon.eGetParentParameters)) return 0;
    // Set after the clearing and before the event, because the owner finds its instruction in the
    // same record that it fills. Shots and the laser ask with 1, releases and the overlay with 0.
    ptOut->isApplyPrecision = isApplyPrecision;
    QTask_TriggerQTaskEvent(ptOwner, weapon.eGetParentParameters, ptOut);
    return 1;
}

// The network id of the player whose human is the weapon object; -1 when none is.
static int32 Weapon_OwnerClientId(QTask* ptObject) {
    return Net()->pfGetHumanClientId ? Net()->pfGetHumanClientId(ptObject) : -1;
}

/*
==============================================================================
REQUESTS
==============================================================================
*/
// The shot's origin and aim as a 'WSFR' carries them.
static void Weapon_FillFireBody(WeaponHandler* ptHandler, WeaponMsgFire* ptMsg, int32 nWeaponId, int32 nFireType,
                                int32 nTicksHeld) {
    // The header is left at zero: the message writer and Weapon_SendEvent complete it. The aim is
    // asked with precision applied, so the machines that run the message use one and the same
    // direction instead of working out their own.
    memset(ptMsg, 0, sizeof(*ptMsg));
    WeaponParentParameters tParent;
    Weapon_AskParentParameters(ptHandler, 1, &tParent);
    ptMsg->nWeaponId = (uint8)nWeaponId;
    ptMsg->nFireType = (uint8)nFireType;
    ptMsg->nTicksHeld = (uint8)nTicksHeld;
    // Hundredths of a metre, truncated.
    for (int32 i = 0; i < 3; i++) ptMsg->anOrigin[i] = Q_TruncToInt(tParent.avPosition[i] / 4096.0 * 100.0);
    Math_MatrixToAngles(&tParent.tOrientation, &ptMsg->avAngles[0], &ptMsg->avAngles[1], &ptMsg->avAngles[2]);
}

// Asks for a shot; it does not fire by itself. The tests here filter out requests that cannot
// succeed, then the message goes through Weapon_SendEvent, and Weapon_FireHandler makes the final
// tests and books the rounds. Some refusals leave a reason in eStatus, others return without
// touching it.
void Weapon_RequestFire(int32 nFireType, WeaponHandler* ptHandler) {
    int32 eMode = Weapon_CheckedGameMode();
    if ((uint32)nFireType >= 2) return;
    // After a burst weapon has fired on a client, Weapon_FireHandler clears this flag, and a
    // release message received from the network sets it again. Until then further pulls are
    // ignored in multiplayer.
    if (eMode == GAME_GAMEMODE_MULTIPLAYER && !ptHandler->isTriggerReleased) return;
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    QTask* ptOwner = Weapon_GetOwner(ptHandler);
    if (!ptItem || !ptItem->ptWeaponType || !ptOwner ||
        !QTask_GetQTaskEventHandler(QTask_GetType(ptOwner), weapon.eGetParentParameters))
        return;
    WeaponType* ptType = ptItem->ptWeaponType;
    if (ptType->atSlot[nFireType].eFireType == TASKTYPE_NONE) return;
    // Looks at the loaded rounds alone and does so before the trigger is touched, so a pull on an
    // empty clip starts no new pull and sends nothing.
    if (ptItem->anLoaded[nFireType] == 0) {
        ptHandler->eStatus = WEAPONSTATUS_NO_AMMO;
        return;
    }
    WeaponTrigger* ptTrigger = &ptHandler->atTrigger[nFireType];
    int32 c = Weapon_RoundsInSuccession(ptItem);
    // With 0, automatic fire, the whole block is skipped: each call asks for another shot, and
    // Weapon_FireHandler spaces them by the fire delay. The limits below concern single shots and
    // bursts.
    if (c != 0) {
        if (ptHandler->nFireDelay > 0 && !Weapon_IsZoomType(ptType->atSlot[nFireType].eFireType)) return;
        // One pull, one request: while the first is still unanswered, a single-shot weapon or the
        // second fire type sends no other. A burst in the first slot may go on asking.
        if ((c == 1 || nFireType == 1) && ptTrigger->isFirePending) return;
        // The pull has used up its rounds. With a burst of 3, requests pass while nRoundsInPull is
        // 0, 1 or 2; at 3 the status asks for a release, and Weapon_RequestRelease sets the count
        // back to 0.
        if (ptTrigger->nRoundsInPull >= c) {
            ptTrigger->isFirePending = 0;
            ptHandler->eStatus = WEAPONSTATUS_RELEASE_FIRST;
            return;
        }
    }
    int32 nNow = Weapon_Now();
    // The tick is stamped at the first request of a pull and kept by the later ones, so the time
    // held grows: pulled at tick 100 and asked again at 112, the message says 12. isFirePending
    // marks the shot that opens the pull, which Weapon_SendEvent announces to the server.
    if (!ptTrigger->isPulled) {
        ptTrigger->nPullTick = nNow;
        ptTrigger->isFirePending = 1;
        ptTrigger->isPulled = 1;
    }
    WeaponMsgFire tMsg;
    // The weapon is named by its place in the list, which means the same on the receiving machine
    // only because the lists there are built in the same order of types.
    Weapon_FillFireBody(ptHandler, &tMsg, Weapon_GetItemIndex(ptHandler, ptItem), nFireType, nNow - ptTrigger->nPullTick);
    uint8 aBody[WEAPONMSG_FIRE_SIZE];
    WeaponMsg_WriteFire(aBody, &tMsg);
    Weapon_SendEvent(WEAPONMSG_FIRE, aBody, ptHandler, WEAPONMSG_FIRE_SIZE);
}

// Ends the pulls that are due. A trigger without isReleaseDue is passed over, so calling this
// often does no harm; the mark comes from Weapon_SetReleaseDue, from a finished burst or from the
// grenade timer.
void Weapon_RequestRelease(WeaponHandler* ptHandler) {
    Weapon_CheckedGameMode();
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    for (int32 i = 0; i < 2; i++) {
        WeaponTrigger* ptTrigger = &ptHandler->atTrigger[i];
        if (!ptTrigger->isReleaseDue) continue;
        if (ptItem && ptItem->ptWeaponType && i == 0) {
            // A burst let go in its middle fires its rest by itself, unless the clip ends it first.
            int32 c = Weapon_RoundsInSuccession(ptItem);
            WeaponFireTypeInfo tInfo;
            Weapon_GetFireTypeInfo(0, ptHandler, ptItem, &tInfo);
            // With a burst of 3, one round fired and a clip of 30, the release is put off:
            // aisFinishBurst makes Weapon_RunDelayed fire the other two, and Weapon_BurstShot then
            // marks the release due again. By that time nRoundsInPull is 0, so the test fails and
            // the release is sent.
            if (c > 1 && ptTrigger->nRoundsInPull > 0 && ptTrigger->nRoundsInPull < c && c < tInfo.nRoundsPerClip) {
                ptHandler->aisFinishBurst[0] = 1;
                ptTrigger->isReleaseDue = 0;
                continue;
            }
        }
        ptHandler->aisFinishBurst[i] = 0;
        // Without a weapon there is nothing to tell, yet the trigger is still reset below;
        // otherwise the pull would last until the next weapon is in hand.
        if (ptItem) {
            WeaponMsgRelease tMsg;
            memset(&tMsg, 0, sizeof(tMsg));
            WeaponParentParameters tParent;
            Weapon_AskParentParameters(ptHandler, 0, &tParent);
            tMsg.nWeaponId = Weapon_GetItemIndex(ptHandler, ptItem);
            tMsg.nFireType = (uint8)i;
            tMsg.nFireMode = (uint8)ptItem->nFireMode;
            for (int32 k = 0; k < 3; k++) tMsg.avPosition[k] = tParent.avPosition[k];
            Math_MatrixToAngles(&tParent.tOrientation, &tMsg.avAngles[0], &tMsg.avAngles[1], &tMsg.avAngles[2]);
            // abs keeps the count from going negative if the tick clock stands below the stored
            // pull tick, for instance after it has started anew.
            tMsg.nTicksHeld = abs(Weapon_Now() - ptTrigger->nPullTick);
            uint8 aBody[WEAPONMSG_RELEASE_SIZE];
            WeaponMsg_WriteRelease(aBody, &tMsg);
            Weapon_SendEvent(WEAPONMSG_RELEASE, aBody, ptHandler, WEAPONMSG_RELEASE_SIZE);
        }
        // Cleared after the message is sent, because in single player Weapon_ReleaseHandler runs
        // inside Weapon_SendEvent and still reads nRoundsInPull of this pull.
        ptTrigger->isPulled = 0;
        ptTrigger->isReleaseDue = 0;
        ptTrigger->nRoundsInPull = 0;
    }
}

// The message is a bare header, since a reload concerns the weapon in hand of the handler that
// receives it. In single player it takes effect before this returns; in multiplayer the status
// becomes WAITING until the server's message arrives.
void Weapon_RequestReload(WeaponHandler* ptHandler) {
    Weapon_CheckedGameMode();
    WeaponMsgHeader tHeader{};
    uint8 aBody[WEAPONMSG_RELOAD_SIZE];
    WeaponMsg_WriteReload(aBody, &tHeader);
    Weapon_SendEvent(WEAPONMSG_RELOAD, aBody, ptHandler, WEAPONMSG_RELOAD_SIZE);
}

// The step travels as a plain number that is handed on to the fire types of the weapon in hand; no
// range is enforced here.
void Weapon_RequestZoom(int32 nZoom, WeaponHandler* ptHandler) {
    Weapon_CheckedGameMode();
    WeaponMsgZoom tMsg{};
    tMsg.nZoom = nZoom;
    uint8 aBody[WEAPONMSG_ZOOM_SIZE];
    WeaponMsg_WriteZoom(aBody, &tMsg);
    Weapon_SendEvent(WEAPONMSG_ZOOM, aBody, ptHandler, WEAPONMSG_ZOOM_SIZE);
}

// Asks for a change of weapon by its text id. Whether the weapon exists and is carried is tested
// by Weapon_SingleActivateHandler, so an unknown id gets as far as the handler and is logged
// there, with the old weapon kept.
void Weapon_RequestActivate(const char* zWeaponId, WeaponHandler* ptHandler, int isLocalOnly) {
    int32 eMode = Weapon_CheckedGameMode();
    WeaponMsgActivate tMsg{};
    snprintf(tMsg.zWeaponId, sizeof(tMsg.zWeaponId), "%s", zWeaponId ? zWeaponId : "");
    uint8 aBody[WEAPONMSG_ACTIVATE_SIZE];
    // The handler is called directly and Weapon_SendEvent left out, so neither the server nor
    // another player hears of the change. In single player isLocalOnly makes no difference.
    if (eMode == GAME_GAMEMODE_MULTIPLAYER && isLocalOnly) {
        // This machine alone: the header names no owner.
        tMsg.tHeader.nCode = WEAPONMSG_ACTIVATE;
        tMsg.tHeader.nNetTime = Weapon_NetTime();
        tMsg.tHeader.nOwnerClientId = -1;
        tMsg.tHeader.nOwnerLevelId = -1;
        Weapon_SingleActivateHandler(ptHandler, &tMsg);
        return;
    }
    WeaponMsg_WriteActivate(aBody, &tMsg);
    Weapon_SendEvent(WEAPONMSG_ACTIVATE, aBody, ptHandler, WEAPONMSG_ACTIVATE_SIZE);
}

/*
==============================================================================
ROUTING
==============================================================================
*/
static uint16 Weapon_EventOfCode(uint32 nCode) {
    // QTASK_MAX_EVENTS is one past the valid ids and serves as "no event"; Weapon_SendEvent tests
    // for it before raising anything.
    switch (nCode) {
        case WEAPONMSG_FIRE: return weapon.eFire;
        case WEAPONMSG_RELEASE: return weapon.eRelease;
        case WEAPONMSG_RELOAD: return weapon.eReload;
        case WEAPONMSG_ZOOM: return weapon.eZoom;
        case WEAPONMSG_ACTIVATE: return weapon.eActivate;
        default: return QTASK_MAX_EVENTS;
    }
}

// Runs a body of this machine's own on the handler, as the single-player handlers would.
static void Weapon_RunLocal(uint32 nCode, const uint8* pBody, WeaponHandler* ptHandler, int32 nSize) {
    // The bytes are parsed by the same readers as a network message, so a request takes one form
    // on either path. A body that fails to parse is dropped without a log line and leaves the
    // handler as it was.
    switch (nCode) {
        case WEAPONMSG_FIRE: {
            WeaponMsgFire t;
            if (WeaponMsg_ReadFire(pBody, nSize, &t) == WEAPONMSG_OK) Weapon_FireHandler(ptHandler, &t);
            break;
        }
        case WEAPONMSG_RELEASE: {
            WeaponMsgRelease t;
            if (WeaponMsg_ReadRelease(pBody, nSize, &t) == WEAPONMSG_OK) Weapon_ReleaseHandler(ptHandler, &t);
            break;
        }
        case WEAPONMSG_RELOAD: Weapon_ReloadHandler(ptHandler); break;
        case WEAPONMSG_ZOOM: {
            WeaponMsgZoom t;
            if (WeaponMsg_ReadZoom(pBody, nSize, &t) == WEAPONMSG_OK) Weapon_ZoomHandler(ptHandler, t.nZoom);
            break;
        }
        case WEAPONMSG_ACTIVATE: {
            WeaponMsgActivate t;
            if (WeaponMsg_ReadActivate(pBody, nSize, &t) == WEAPONMSG_OK) Weapon_SingleActivateHandler(ptHandler, &t);
            break;
        }
        default: break;
    }
}

static void Weapon_SendToServer(const uint8* pBody, int32 nSize) {
    if (Net()->pfSendToServer) Net()->pfSendToServer(pBody, nSize);
}

// The one way out for requests. In single player the body becomes an event on the handler, which
// comes back through Weapon_OnFire and its like to Weapon_RunLocal. In multiplayer it decides by
// message kind whether to run here, send, or both. pBody must be writable, because the header is
// filled in place.
void Weapon_SendEvent(uint32 nCode, uint8* pBody, WeaponHandler* ptHandler, int32 nSize) {
    int32 eMode = Weapon_CheckedGameMode();
    // A size of 0 marks an unknown code. The length test guards the fixed offsets read and written
    // below, which assume a whole body of its kind.
    if (WeaponMsg_Size(nCode) == 0 || nSize < WeaponMsg_Size(nCode)) return;
    if (eMode == GAME_GAMEMODE_SINGLEPLAYER) {
        uint16 eEvent = Weapon_EventOfCode(nCode);
        if (eEvent != QTASK_MAX_EVENTS) QTask_TriggerOptionalQTaskEvent(&ptHandler->tQTask, eEvent, pBody);
        return;
    }
    // The header: who fires, by client (when the weapon has an object) and by level task id.
    QTask* ptObject = Weapon_GetWeaponObjectTask(ptHandler);
    Bytes_Put32(pBody + 4, Weapon_NetTime());
    // Three cases: without a weapon object 0, which no receiver uses because the flag in byte 16
    // then says to go by level task id; with an object that is gone, -1; else the id of the client
    // whose human it is.
    int32 nClient = ptHandler->ptWeaponObjectRef ? (ptObject ? Weapon_OwnerClientId(ptObject) : -1) : 0;
    Bytes_Put32(pBody + 8, (uint32)nClient);
    Bytes_Put32(pBody + 12, (uint32)ptHandler->nOwnerLevelID);
    // This flag tells the receiver which of the two names in the header counts: the client id with
    // 1, the level task id with 0.
    pBody[16] = ptHandler->ptWeaponObjectRef ? 1 : 0;
    switch (nCode) {
        case WEAPONMSG_FIRE: {
            // Bytes 20 and 21 of a fire body are the weapon's list index and the fire type. The
            // mask keeps the type within the two triggers.
            int32 nFireType = pBody[21] & 1;
            if (!ptHandler->atTrigger[nFireType].isFirePending) {
                // A shot within a pull that is already announced.
                Weapon_RunLocal(nCode, pBody, ptHandler, nSize);
                return;
            }
            WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, pBody[20]);
            int32 eCategory = ptItem && ptItem->ptWeaponType ? ptItem->ptWeaponType->eCategory : 0;
            // Weapons of categories 4 to 7 do not fire here at once: the request goes to the
            // server and the handler waits. Weapon_IsOwnEcho lets the server's answer for these
            // same categories through, so the two ranges must stay alike.
            if (eCategory >= 4 && eCategory <= 7) {
                Weapon_SendToServer(pBody, nSize);
                ptHandler->eStatus = WEAPONSTATUS_WAITING;
                return;
            }
            Weapon_RunLocal(nCode, pBody, ptHandler, nSize);
            // Other weapons fire here first, so the player does not wait for the network. The
            // server is told only when the status is FIRED afterwards, which keeps a shot refused
            // for lack of ammunition or for the fire delay from being announced.
            if (ptHandler->eStatus == WEAPONSTATUS_FIRED) Weapon_SendToServer(pBody, nSize);
            return;
        }
        case WEAPONMSG_RELEASE: {
            WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, (int32)Bytes_Get32(pBody + 20));
            // Releases of the second fire type and of single-shot weapons matter to this machine
            // alone and are not sent. Automatic and burst weapons send theirs, so that the other
            // side learns that the firing has ended.
            int isLocal = pBody[24] == 1 || (ptItem && ptItem->ptWeaponType && Weapon_RoundsInSuccession(ptItem) == 1);
            if (!isLocal) Weapon_SendToServer(pBody, nSize);
            Weapon_RunLocal(nCode, pBody, ptHandler, nSize);
            return;
        }
        case WEAPONMSG_ZOOM:
            // A zoom acts here at once and is then passed on; when the server sends it back to
            // this player, Weapon_IsOwnEcho swallows it, for a second toggle would undo the first.
            Weapon_RunLocal(nCode, pBody, ptHandler, nSize);
            Weapon_SendToServer(pBody, nSize);
            return;
        case WEAPONMSG_ACTIVATE:
            // A handler with a level task id other than 0 changes weapon on this machine without
            // asking. With 0 the change waits for the server, and the message that comes back
            // carries it out.
            if (ptHandler->nOwnerLevelID != 0) {
                Weapon_RunLocal(nCode, pBody, ptHandler, nSize);
                return;
            }
            Weapon_SendToServer(pBody, nSize);
            ptHandler->eStatus = WEAPONSTATUS_WAITING;
            return;
        default:
            Weapon_SendToServer(pBody, nSize);
            ptHandler->eStatus = WEAPONSTATUS_WAITING;
            return;
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
// Takes r rounds from what the slot fires from; a pool-fired slot never touches the loaded count.
static void Weapon_BookRounds(WeaponHandler* ptHandler, WeaponItem* ptItem, int32 nFireType, AmmoType* ptAmmoType,
                              int32 nRounds) {
    // The pool branch returns before nRoundsInPull is raised, so the limit of rounds per pull
    // counts clip-fed slots only.
    if (Weapon_IsPoolFired(ptItem->ptWeaponType, nFireType)) {
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(ptAmmoType, ptHandler);
        if (ptPool) ptPool->nAmmoCount -= nRounds;
        return;
    }
    // The loaded count stops at 0: 2 loaded less 3 fired leaves 0, not -1. The rounds of the pull
    // still grow by the full 3.
    int32 n = ptItem->anLoaded[nFireType] - nRounds;
    ptItem->anLoaded[nFireType] = n < 0 ? 0 : n;
    ptHandler->atTrigger[nFireType].nRoundsInPull += nRounds;
}

// The owner's shots for the accuracy score: rounds of guns, pistols and shotguns whose ammunition
// counts (grenades, mines and the like never do).
static void Weapon_CountShots(WeaponHandler* ptHandler, const WeaponType* ptType, const AmmoType* ptAmmoType,
                              int32 nRounds) {
    // Owners that are not humans keep no score, hence the null test. The second test limits the
    // count to weapon types 0, 1 and 2.
    Human* ptOwner = Human_From(Weapon_GetOwner(ptHandler));
    if (!ptOwner || !ptAmmoType || !ptAmmoType->isAccuracyScore) return;
    if (ptType->eWeaponType < 0 || ptType->eWeaponType > 2) return;
    ptOwner->nShots += nRounds;
}

// Carries out one shot, whoever asked: the local player, the network or a running burst. It looks
// for the weapon by the message's index, tests ammunition and then delay, lets the fire type act
// through a record, and books what the record reports. Callers read the outcome from eStatus.
void Weapon_FireHandler(WeaponHandler* ptHandler, const WeaponMsgFire* ptMsg) {
    int32 a = ptMsg->nFireType & 1;
    WeaponTrigger* ptTrigger = &ptHandler->atTrigger[a];
    // The request is answered from here on, also when the shot is refused below; left set, the
    // flag would block the next request of a single-shot weapon.
    ptTrigger->isFirePending = 0;
    ptHandler->nLastFireType = a;
    // A burst weapon goes on by itself: the flag makes Weapon_RunDelayed fire a further shot when
    // the delay allows, until the burst is full or a release arrives. Automatic weapons report 0
    // rounds in succession and do not set it; they live on repeated requests.
    if (a == 0 && ptHandler->ptActiveItem && ptHandler->ptActiveItem->ptWeaponType &&
        Weapon_RoundsInSuccession(ptHandler->ptActiveItem) > 1)
        ptHandler->isAutoFire = 1;
    WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, ptMsg->nWeaponId);
    if (!ptItem || !ptItem->ptWeaponType) return;
    WeaponType* ptType = ptItem->ptWeaponType;
    WeaponTypeFireSlot* ptSlot = &ptType->atSlot[a];
    // A slot with no fire type, with one no longer in use or with one that does not answer the
    // fire event ends here, and the status stays as it was.
    if (ptSlot->eFireType == TASKTYPE_NONE || !QTaskType_IsUsed((uint16)ptSlot->eFireType) ||
        !QTask_GetQTaskEventHandler((uint16)ptSlot->eFireType, weapon.eFire))
        return;
    ptTrigger->nLastFireTick = Weapon_Now();
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptType);
    AmmoType* ptAmmoType = static_cast<AmmoType*>(tInfo.atSlot[a].pxAmmoType);
    int32 nPerShot = (int32)tInfo.atSlot[a].anWord[0];
    int isReady;
    if (Weapon_IsPoolFired(ptType, a)) {
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(ptAmmoType, ptHandler);
        // A slot that has no ammunition type is ready only if a shot costs no rounds; with a type,
        // the pool must hold at least the rounds of one shot.
        isReady = ptAmmoType ? (ptPool && ptPool->nAmmoCount >= nPerShot) : nPerShot == 0;
    } else {
        isReady = ptItem->anLoaded[a] >= nPerShot;
    }
    // Ammunition is tested before the delay, so an empty weapon says NO_AMMO even while the delay
    // of its last shot still runs.
    if (!isReady) {
        ptHandler->eStatus = WEAPONSTATUS_NO_AMMO;
        return;
    }
    // NOT_READY is a passing state: Weapon_RunDelayed turns it to IDLE once the delay has reached
    // 0. Sights pass, so that a player can zoom between two shots.
    if (ptHandler->nFireDelay > 0 && !Weapon_IsZoomType(ptSlot->eFireType)) {
        ptHandler->eStatus = WEAPONSTATUS_NOT_READY;
        return;
    }
    // The record works in both directions: the fields set here tell the fire type who shoots and
    // from where, and the fire type writes back the rounds fired, the delay and the kick. The zero
    // fill means that a field it leaves alone reports nothing.
    WeaponFireRecord tRecord;
    memset(&tRecord, 0, sizeof(tRecord));
    tRecord.ptHandler = ptHandler;
    tRecord.ptOwner = Weapon_GetOwner(ptHandler);
    tRecord.ptWeaponObject = Weapon_GetWeaponObjectTask(ptHandler);
    // The message holds whole hundredths of a metre, and a metre is 4096 units. An origin of 10000
    // units travels as 244 and comes back as 9994.24, so up to about 41 units, one hundredth of a
    // metre, are lost on each axis.
    for (int32 i = 0; i < 3; i++) tRecord.avOrigin[i] = (double)ptMsg->anOrigin[i] / 100.0 * 4096.0;
    Math_MatrixRotation(&tRecord.tOrientation, ptMsg->avAngles[0], ptMsg->avAngles[1], ptMsg->avAngles[2]);
    tRecord.nTicksHeld = ptMsg->nTicksHeld;
    tRecord.nItemId = ptMsg->nItemId;
    tRecord.ptParameters = ptSlot->ptParameters ? static_cast<QTask*>(ptSlot->ptParameters->pxObject) : nullptr;
    tRecord.ptWeaponType = ptType;
    tRecord.nRoundsInPull = ptTrigger->nRoundsInPull;
    // Preset to 1 because the record is zeroed: a fire type that sets no factor then passes on a
    // neutral one instead of 0.
    tRecord.vKickFactor = 1.0f;
    FireType_Send(ptSlot->eFireType, weapon.eFire, &tRecord);
    int32 r = tRecord.nRoundsFired, d = tRecord.nFireDelay;
    ptHandler->nRoundsFired += r;
    // A fire type that reports neither rounds nor delay leaves the running delay and the counts
    // untouched, so an action that costs nothing cannot shorten the wait after a real shot.
    if (r != 0 || d != 0) {
        ptHandler->nFireDelay = d;
        // On a client a burst closes the trigger until a release message comes in, which is what
        // Weapon_RequestFire tests. The server, whose id is 0, is not held back.
        if (Weapon_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && Weapon_LocalId() != 0 && ptHandler->isAutoFire)
            ptHandler->isTriggerReleased = 0;
        Weapon_BookRounds(ptHandler, ptItem, a, ptAmmoType, r);
        Weapon_CountShots(ptHandler, ptType, ptAmmoType, r);
    }
    // Set even when no round left the weapon, since the fire type did act. Weapon_SendEvent goes
    // by this status when it decides whether to tell the server.
    ptHandler->eStatus = WEAPONSTATUS_FIRED;
    Weapon_SetKick(ptHandler, tRecord.vKickAlpha, tRecord.vKickGamma, tRecord.vKickC, tRecord.vKickFactor);
}

// A grenade (category 4) thrown on the server in any fire mode but 1 (the roll) goes to the
// thrower's team as an automatic radio message.
static void Weapon_TellGrenadeThrown(WeaponHandler* ptHandler, const WeaponItem* ptItem) {
    if (ptItem->ptWeaponType->eCategory != 4 || ptItem->nFireMode == 1) return;
    if (Weapon_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER || Weapon_LocalId() != 0) return;
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    // A thrower who is not a player's human has no client id, gets -1 and stays silent on the
    // radio.
    const int32 nClient = ptNet->pfGetHumanClientId ? ptNet->pfGetHumanClientId(Weapon_GetOwner(ptHandler)) : -1;
    if (nClient >= 0) Slots_Call(ptNet->pfGrenadeThrown, nClient);
}

// Ends a pull on the handler's side. A fire type that acts on the release, such as a throw,
// reports its rounds here, and they are booked as in Weapon_FireHandler; no ammunition or delay
// test is made before it is asked.
void Weapon_ReleaseHandler(WeaponHandler* ptHandler, const WeaponMsgRelease* ptMsg) {
    int32 i = ptMsg->nFireType & 1;
    // Stops the burst that Weapon_FireHandler started. The second fire type cannot start one, so
    // its release leaves the flag alone.
    if (i == 0) ptHandler->isAutoFire = 0;
    ptHandler->nLastFireType = i;
    WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, ptMsg->nWeaponId);
    if (!ptItem || !ptItem->ptWeaponType) return;
    WeaponTypeFireSlot* ptSlot = &ptItem->ptWeaponType->atSlot[i];
    WeaponReleaseRecord tRecord;
    memset(&tRecord, 0, sizeof(tRecord));
    tRecord.ptHandler = ptHandler;
    tRecord.ptOwner = Weapon_GetOwner(ptHandler);
    tRecord.ptWeaponObject = Weapon_GetWeaponObjectTask(ptHandler);
    // Unlike a shot's origin, this position is copied over without conversion: a release message
    // carries it in world units.
    for (int32 k = 0; k < 3; k++) tRecord.avPosition[k] = ptMsg->avPosition[k];
    Math_MatrixRotation(&tRecord.tOrientation, ptMsg->avAngles[0], ptMsg->avAngles[1], ptMsg->avAngles[2]);
    tRecord.nTicksHeld = ptMsg->nTicksHeld;
    tRecord.ptParameters = ptSlot->ptParameters ? static_cast<QTask*>(ptSlot->ptParameters->pxObject) : nullptr;
    tRecord.ptWeaponType = ptItem->ptWeaponType;
    tRecord.nRoundsInPull = ptHandler->atTrigger[i].nRoundsInPull;
    // The delay is taken over only when the release fired something. The release of an ordinary
    // gun reports no rounds and must not wipe out the delay of the shot before it.
    if (FireType_Send(ptSlot->eFireType, weapon.eRelease, &tRecord) && tRecord.nRoundsFired != 0) {
        ptHandler->nFireDelay = tRecord.nFireDelay;
        Weapon_BookRounds(ptHandler, ptItem, i, static_cast<AmmoType*>(WeaponType_GetAmmoTypeInfo(ptItem->ptWeaponType, i)),
                          tRecord.nRoundsFired);
        Weapon_TellGrenadeThrown(ptHandler, ptItem);
    }
    // The idle status also ends a wait or an earlier refusal, so the handler is open for the next
    // pull.
    ptHandler->eStatus = WEAPONSTATUS_IDLE;
}

// Fills both clips of the weapon in hand from their pools. With a clip of 30, 12 loaded and 10
// spare, 18 are wanted but 10 taken, which gives 22 loaded and 0 spare. Under unlimited ammunition
// all 18 are loaded and the pool stays at 10.
void Weapon_ReloadHandler(WeaponHandler* ptHandler) {
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    if (!ptItem || !ptItem->ptWeaponType) return;
    ptHandler->nFireDelay = 0;
    for (int32 i = 0; i < 2; i++) {
        WeaponFireTypeInfo tInfo;
        Weapon_GetFireTypeInfo(i, ptHandler, ptItem, &tInfo);
        if (!tInfo.ptAmmoType) continue;
        // Done before the checks that skip a slot, so a full or pool-fed slot also starts afresh
        // and a burst weapon need not be released first.
        ptHandler->atTrigger[i].nRoundsInPull = 0;
        if (Weapon_IsPoolFired(ptItem->ptWeaponType, i) || ptItem->anLoaded[i] == tInfo.nRoundsPerClip) continue;
        // A weapon loaded round by round gets one per reload, so filling it takes several calls;
        // the others ask for all that is lacking.
        int32 n = ptItem->ptWeaponType->atSlot[i].isReloadIndividually ? 1 : tInfo.nRoundsPerClip - ptItem->anLoaded[i];
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(tInfo.ptAmmoType, ptHandler);
        if (!ptPool) continue;
        if (!ptHandler->isUnlimitedAmmo) {
            if (n > ptPool->nAmmoCount) n = ptPool->nAmmoCount;
            // An overfull clip makes n negative: 35 loaded with a clip of 30 asks for -5. Without
            // this limit the pool would gain 5 here and once more below, where the excess is
            // handed back.
            if (n < 0) n = 0;
            ptPool->nAmmoCount -= n;
        }
        ptItem->anLoaded[i] += n;
        // A clip loaded beyond its size (a changed weapon script) gives the excess back.
        if (ptItem->anLoaded[i] > tInfo.nRoundsPerClip && tInfo.nRoundsPerClip >= 0) {
            if (!ptHandler->isUnlimitedAmmo) ptPool->nAmmoCount += ptItem->anLoaded[i] - tInfo.nRoundsPerClip;
            ptItem->anLoaded[i] = tInfo.nRoundsPerClip;
        }
    }
    // The fresh rounds lift the refusal. The test does not look at whether a round was really
    // loaded; a weapon still empty says so again at the next pull.
    if (ptHandler->eStatus == WEAPONSTATUS_NO_AMMO) ptHandler->eStatus = WEAPONSTATUS_IDLE;
    // The fire types hear of the reload (a sight resets its owner's view).
    for (WeaponTypeFireSlot& tSlot : ptItem->ptWeaponType->atSlot) {
        WeaponReloadRecord tRecord = {ptHandler, Weapon_GetOwner(ptHandler),
                                      tSlot.ptParameters ? static_cast<QTask*>(tSlot.ptParameters->pxObject) : nullptr};
        FireType_Send(tSlot.eFireType, weapon.eReload, &tRecord);
    }
}

// Passes the step to both fire slots of the weapon in hand, because a sight may sit in either; the
// step has a meaning for a fire type only if it answers the zoom event.
void Weapon_ZoomHandler(WeaponHandler* ptHandler, int32 nZoom) {
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    if (!ptItem || !ptItem->ptWeaponType) return;
    for (WeaponTypeFireSlot& tSlot : ptItem->ptWeaponType->atSlot) {
        WeaponZoomRecord tRecord = {ptHandler, Weapon_GetOwner(ptHandler),
                                    tSlot.ptParameters ? static_cast<QTask*>(tSlot.ptParameters->pxObject) : nullptr,
                                    nZoom};
        FireType_Send(tSlot.eFireType, weapon.eZoom, &tRecord);
    }
}

// A weapon used up by its last throw or shot leaves the inventory when it is put away.
static int Weapon_IsUsedUp(WeaponHandler* ptHandler, WeaponItem* ptItem) {
    WeaponType* ptType = ptItem->ptWeaponType;
    // The rocket launcher is known by its id, not by its weapon type, because its rule differs: it
    // leaves the inventory only when nothing is spare and nothing is loaded. For types 4 and 7 the
    // spare count alone decides. A launcher with one rocket loaded and none spare is kept.
    int isRocket = strcmp(ptType->tId.zId, "WEAPON_ID_RPG18") == 0;
    if (ptType->eWeaponType != 4 && ptType->eWeaponType != 7 && !isRocket) return 0;
    WeaponFireTypeInfo tInfo;
    Weapon_GetFireTypeInfo(0, ptHandler, ptItem, &tInfo);
    return tInfo.nSpare <= 0 && (!isRocket || ptItem->anLoaded[0] <= 0);
}

// Puts a carried weapon in the hand. Both checks come before anything is changed, so a refused
// request leaves the old weapon as it was. Then the old weapon is put away, the handler's state
// cleared and the new weapon's fire types told, in that order.
void Weapon_SingleActivateHandler(WeaponHandler* ptHandler, const WeaponMsgActivate* ptMsg) {
    WeaponItem* ptItem = Weapon_FindWeaponItem(ptMsg->zWeaponId, ptHandler);
    if (!ptItem) {
        Weapon_Log("Weapon_SingleActivateHandler: weapontypeitem not found\n");
        return;
    }
    if (!ptItem->isActive) {
        Weapon_Log("Weapon_SingleActivateHandler: weapontypeitem not active\n");
        return;
    }
    WeaponItem* ptOld = ptHandler->ptActiveItem;
    if (ptOld && ptOld->ptWeaponType) {
        // The fire types of the old weapon are told while it is still the active item, and the
        // record names the new and the old type. Both of its slots hear of it, so a sight can let
        // go of what it has set up.
        WeaponDeActivateRecord tRecord = {ptHandler, Weapon_GetOwner(ptHandler), ptItem->ptWeaponType, ptOld->ptWeaponType};
        for (WeaponTypeFireSlot& tSlot : ptOld->ptWeaponType->atSlot) FireType_Send(tSlot.eFireType, weapon.eDeActivate, &tRecord);
        // Takes off the sight overlay along with the mode. It comes before the possible removal,
        // while the old item can still be used.
        Weapon_SetZoomMode(0, ptHandler);
        // An empty hand grenade or launcher leaves the inventory only now, when another weapon
        // takes its place, so the player is not left without a weapon in the middle of a throw.
        if (Weapon_IsUsedUp(ptHandler, ptOld)) Weapon_Remove(ptOld->ptWeaponType->tId.zId, ptHandler, 1);
    }
    // The weapon shown follows the one in hand. Weapon_SetShownWeapon can part them until the next
    // change of weapon.
    ptHandler->ptActiveItem = ptHandler->ptShownItem = ptItem;
    ptHandler->iActiveWeapon = Weapon_GetItemIndex(ptHandler, ptItem);
    // Delay, grenade timer and counters belong to the handler, not to the weapon; kept, they would
    // hold up the new weapon or set off a grenade that is no longer held.
    ptHandler->nFireDelay = 0;
    ptHandler->isGrenadeTimerOn = 0;
    ptHandler->nGrenadeTicksLeft = 0;
    ptHandler->nRoundsFired = 0;
    ptHandler->eStatus = WEAPONSTATUS_IDLE;
    for (WeaponTypeFireSlot& tSlot : ptItem->ptWeaponType->atSlot)
        FireType_Send(tSlot.eFireType, weapon.eActivate, const_cast<WeaponMsgActivate*>(ptMsg));
}

/*
==============================================================================
RECEIVING
==============================================================================
*/
// The handler a received header names: by the player's client when the weapon has an object,
// else by the level task id, which must name a human.
static WeaponHandler* Weapon_ResolveHandler(const WeaponMsgHeader* ptHeader) {
    // An object names its player by client, so the handler is found through that client's human. A
    // task of another kind, or an id that leads nowhere, gives null, and the message is dropped.
    if (ptHeader->hasWeaponObject) {
        QTask* ptHuman = Net()->pfGetClientHuman ? Net()->pfGetClientHuman(ptHeader->nOwnerClientId) : nullptr;
        return Weapon_IsHuman(ptHuman) ? Weapon_FindHandlerOf(ptHuman) : nullptr;
    }
    if (ptHeader->nOwnerLevelId < 0) return nullptr;
    QTask* ptOwner = LevelQTaskID_GetTask(ptHeader->nOwnerLevelId);
    return Weapon_IsHuman(ptOwner) ? Weapon_FindHandlerOf(ptOwner) : nullptr;
}

static void Weapon_Drop(const char* zCode, int32 nSenderId, const char* zWhy) {
    Weapon_Logf("Weapon: dropped [%s] from [%d]: %s\n", zCode, nSenderId, zWhy);
}

// What the server passes on of this client's own player was done here already when he did it:
// his shots (but for throws, which wait for the server's word), his zoom and his binoculars.
static int Weapon_IsOwnEcho(uint32 nCode, const WeaponMsgHeader* ptHeader, int32 nSenderId, int32 nFiredWeapon,
                            const char* zActivated) {
    // The four conditions together mean: sent by the server, received on a client, and about that
    // client's own weapon object. If one fails, the message is news and must be carried out.
    const int32 nLocal = Net()->pfGetLocalId ? Net()->pfGetLocalId() : 0;
    if (nSenderId != 0 || nLocal <= 0 || !ptHeader->hasWeaponObject || ptHeader->nOwnerClientId != nLocal) return 0;
    switch (nCode) {
        case WEAPONMSG_FIRE: {
            // An unknown weapon gets category -1, lies outside 4 to 7 and so counts as an echo.
            const WeaponType* ptType = WeaponType_Get(nFiredWeapon);
            const int32 eCategory = ptType ? ptType->eCategory : -1;
            return !(eCategory >= 4 && eCategory <= 7);
        }
        case WEAPONMSG_ZOOM: return 1;
        case WEAPONMSG_ACTIVATE: return strcmp(zActivated, "WEAPON_ID_BINOCULARS") == 0;
        default: return 0;
    }
}

// The gate for network messages: size, code, contents, right of the sender, the server's consent,
// and then the search for the handler. A failure at one of these logs a reason and returns 0. The
// result 1 means accepted, which includes an echo that is skipped and a shot with no weapon in
// hand.
int Weapon_ReceiveMessage(int32 nSenderId, const uint8* pMessage, int32 nLength) {
    // Four bytes beyond the transport's head are the least that allows the code to be read; the
    // full length is left to the reader of that message kind.
    if (!pMessage || nLength < WEAPONMSG_TRANSPORT_HEAD + 4) {
        Weapon_Drop("????", nSenderId, WeaponMsg_ErrorText(WEAPONMSG_BAD_SIZE));
        return 0;
    }
    const uint8* pBody = pMessage + WEAPONMSG_TRANSPORT_HEAD;
    int32 nBody = nLength - WEAPONMSG_TRANSPORT_HEAD;
    uint32 nCode = Bytes_Get32(pBody);
    char zCode[5];
    Weapon_CodeText(nCode, zCode);
    // ptHeader is set to point into this variable, so the header and the body parsed with it stay
    // usable down to the dispatch at the end.
    WeaponMsgAny u;
    int32 nResult;
    const WeaponMsgHeader* ptHeader;
    switch (nCode) {
        case WEAPONMSG_FIRE: nResult = WeaponMsg_ReadFire(pBody, nBody, &u.tFire), ptHeader = &u.tFire.tHeader; break;
        case WEAPONMSG_RELEASE: nResult = WeaponMsg_ReadRelease(pBody, nBody, &u.tRelease), ptHeader = &u.tRelease.tHeader; break;
        case WEAPONMSG_RELOAD: nResult = WeaponMsg_ReadReload(pBody, nBody, &u.tHeader), ptHeader = &u.tHeader; break;
        case WEAPONMSG_ZOOM: nResult = WeaponMsg_ReadZoom(pBody, nBody, &u.tZoom), ptHeader = &u.tZoom.tHeader; break;
        case WEAPONMSG_ACTIVATE: nResult = WeaponMsg_ReadActivate(pBody, nBody, &u.tActivate), ptHeader = &u.tActivate.tHeader; break;
        default: Weapon_Drop(zCode, nSenderId, WeaponMsg_ErrorText(WEAPONMSG_BAD_CODE)); return 0;
    }
    if (nResult != WEAPONMSG_OK) {
        Weapon_Drop(zCode, nSenderId, WeaponMsg_ErrorText(nResult));
        return 0;
    }
    // The server decides: a player may ask only for its own human's weapon. What the server
    // (sender 0) passes on speaks for anyone.
    if (nSenderId != 0 && (!ptHeader->hasWeaponObject || ptHeader->nOwnerClientId != nSenderId)) {
        Weapon_Drop(zCode, nSenderId, "not the sender's own weapon");
        return 0;
    }
    // On the server a player's request runs only where the server lets it go on.
    if (nSenderId != 0 && Net()->pfIsRefused && Net()->pfIsRefused(nSenderId, pMessage, nLength)) {
        Weapon_Drop(zCode, nSenderId, "refused by the server");
        return 0;
    }
    WeaponHandler* ptHandler = Weapon_ResolveHandler(ptHeader);
    if (!ptHandler) {
        Weapon_Drop(zCode, nSenderId, "no human's weapon handler");
        return 0;
    }
    if (Weapon_IsOwnEcho(nCode, ptHeader, nSenderId, nCode == WEAPONMSG_FIRE ? u.tFire.nWeaponId : -1,
                         nCode == WEAPONMSG_ACTIVATE ? u.tActivate.zWeaponId : ""))
        return 1;
    switch (nCode) {
        case WEAPONMSG_FIRE:
            // The server has answered, so the pull is no longer pending, even if the shot then
            // fails because no weapon is in hand.
            ptHandler->atTrigger[u.tFire.nFireType].isFirePending = 0;
            if (!ptHandler->ptActiveItem) {
                Weapon_Log("Weapon: Fire event, but no active weapon\n");
                return 1;
            }
            Weapon_FireHandler(ptHandler, &u.tFire);
            break;
        case WEAPONMSG_RELEASE:
            // This opens the trigger that a client's burst has closed; without it
            // Weapon_RequestFire would go on ignoring that player in multiplayer.
            ptHandler->isTriggerReleased = 1;
            Weapon_ReleaseHandler(ptHandler, &u.tRelease);
            break;
        case WEAPONMSG_RELOAD: Weapon_ReloadHandler(ptHandler); break;
        case WEAPONMSG_ZOOM: Weapon_ZoomHandler(ptHandler, u.tZoom.nZoom); break;
        case WEAPONMSG_ACTIVATE: Weapon_SingleActivateHandler(ptHandler, &u.tActivate); break;
        default: break;
    }
    return 1;
}

// The network forms: the manager raises a weapon code's event on itself with the transport's record.
static void Weapon_OnNetMessage(QTask*, void* pxContext) {
    // The event is raised on the network manager, not on a handler, so the task argument is of no
    // use here; Weapon_ReceiveMessage finds the handler from the header. Without a slot to read
    // the record the event does nothing.
    int32 nSender = -1, nLength = 0;
    const uint8* pMessage = nullptr;
    if (Net()->pfReadEvent && Net()->pfReadEvent(pxContext, &nSender, &pMessage, &nLength))
        Weapon_ReceiveMessage(nSender, pMessage, nLength);
}

// The single-player forms: a body of this machine raised on the handler.
static void Weapon_OnFire(QTask* ptQTask, void* pxContext) {
    // The event carries a bare pointer, so the length is taken as that of a full body of this
    // kind. Weapon_SendEvent checks the size before raising it; other code that raises the event
    // must pass a whole body too.
    Weapon_RunLocal(WEAPONMSG_FIRE, static_cast<const uint8*>(pxContext), reinterpret_cast<WeaponHandler*>(ptQTask), WEAPONMSG_FIRE_SIZE);
}
static void Weapon_OnRelease(QTask* ptQTask, void* pxContext) {
    Weapon_RunLocal(WEAPONMSG_RELEASE, static_cast<const uint8*>(pxContext), reinterpret_cast<WeaponHandler*>(ptQTask),
                    WEAPONMSG_RELEASE_SIZE);
}
// A reload body holds nothing beyond its header, so the context is not read.
static void Weapon_OnReload(QTask* ptQTask, void*) { Weapon_ReloadHandler(reinterpret_cast<WeaponHandler*>(ptQTask)); }
static void Weapon_OnZoom(QTask* ptQTask, void* pxContext) {
    Weapon_RunLocal(WEAPONMSG_ZOOM, static_cast<const uint8*>(pxContext), reinterpret_cast<WeaponHandler*>(ptQTask), WEAPONMSG_ZOOM_SIZE);
}
static void Weapon_OnActivate(QTask* ptQTask, void* pxContext) {
    Weapon_RunLocal(WEAPONMSG_ACTIVATE, static_cast<const uint8*>(pxContext), reinterpret_cast<WeaponHandler*>(ptQTask),
                    WEAPONMSG_ACTIVATE_SIZE);
}

// The mode's forms are linked and the other mode's taken out again: a level of the other mode
// must not leave its handlers behind.
void Weapon_InitHandlers(int32 eGameMode) {
    // May be called before the type exists or with a mode that has no weapons; in both cases the
    // links stay as they are.
    if (weapon.eType == QTASK_TYPE_UNDEFINED) return;
    if (eGameMode != GAME_GAMEMODE_SINGLEPLAYER && eGameMode != GAME_GAMEMODE_MULTIPLAYER) return;
    const int isSingle = eGameMode == GAME_GAMEMODE_SINGLEPLAYER;
    const QTaskEventHandler pfNone = nullptr;
    // A row with a null handler takes the link out. So single player links the five events on the
    // handler type and clears them on the manager below, and multiplayer does the reverse; with
    // both linked the weapons would answer in two ways.
    const QTaskHandlerRow atRows[] = {
        {weapon.eFire, isSingle ? Weapon_OnFire : pfNone},
        {weapon.eRelease, isSingle ? Weapon_OnRelease : pfNone},
        {weapon.eReload, isSingle ? Weapon_OnReload : pfNone},
        {weapon.eZoom, isSingle ? Weapon_OnZoom : pfNone},
        {weapon.eActivate, isSingle ? Weapon_OnActivate : pfNone},
    };
    QTASK_LINK_HANDLERS(weapon.eType, atRows);
    // The manager raises the messages on itself; by name, since its id is not kept once it is gone.
    uint16 eManager = QTaskType_Find("NetManager");
    // Without a network manager there is nothing on which to raise the messages; the handler
    // type's own rows have been set by then.
    if (eManager == QTASK_TYPE_UNDEFINED) return;
    for (uint16 eEvent : {weapon.eFire, weapon.eRelease, weapon.eReload, weapon.eZoom, weapon.eActivate})
        QTask_LinkQTaskEventHandler(eManager, eEvent, isSingle ? pfNone : Weapon_OnNetMessage,
                                    __FILE__, __LINE__);
}

/*
==============================================================================
DELAYED RUN
==============================================================================
*/
static void Weapon_BurstShot(WeaponHandler* ptHandler) {
    // Fires the next round of a burst and must be called with a typed weapon in hand, as
    // Weapon_RunDelayed makes sure. It is called each tick while the burst lasts, and
    // Weapon_FireHandler turns it away until the delay is over: with a delay of 3 ticks a round
    // leaves on every third tick.
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    int32 nLast = ptHandler->nLastFireType & 1;
    WeaponMsgFire tMsg;
    // The aim is asked anew for each round, so a burst follows its owner's view. The shot goes
    // straight to the handler and not through Weapon_SendEvent, so it is not sent.
    Weapon_FillFireBody(ptHandler, &tMsg, Weapon_GetItemIndex(ptHandler, ptItem), 0,
                        Weapon_Now() - ptHandler->atTrigger[nLast].nPullTick);
    Weapon_FireHandler(ptHandler, &tMsg);
    WeaponTrigger* ptTrigger = &ptHandler->atTrigger[nLast];
    // An empty clip ends the burst early, a full count ends it as planned. The release is then
    // marked due and sent at the owner's next Weapon_RequestRelease.
    if (ptItem->anLoaded[nLast] == 0 || ptTrigger->nRoundsInPull >= Weapon_RoundsInSuccession(ptItem)) {
        ptHandler->isAutoFire = 0;
        ptHandler->aisFinishBurst[0] = ptHandler->aisFinishBurst[1] = 0;
        ptTrigger->isReleaseDue = 1;
        ptTrigger->nRoundsInPull = 0;
    }
}

static int Weapon_IsSoundDefSound(QTask* ptSound) { return QTask_GetType(ptSound) == SoundDefSound_GetType(); }

// Needs at least one entry, since the count less one is the number of entries moved. Of three
// sounds the first is deleted and two move down.
static void Weapon_DropHeadSound(WeaponHandler* ptHandler) {
    WeaponQueuedSound* ptHead = &ptHandler->atSoundQueue[0];
    if (ptHead->ptSoundRef) QTaskRef_DeleteTask(&ptHead->ptSoundRef);
    memmove(ptHead, ptHead + 1, sizeof(*ptHead) * (size_t)(ptHandler->nSoundQueueCount - 1));
    ptHandler->nSoundQueueCount--;
    // The vacated last place still holds a copy of the entry moved down, with its reference;
    // cleared, it cannot be taken for a second owner of the same sound.
    memset(&ptHandler->atSoundQueue[ptHandler->nSoundQueueCount], 0, sizeof(*ptHead));
}

// One sound after the other: a head without a sound starts it and ends this tick's work; a head
// whose sound ended (or passed its stop time) gives way to the next.
static void Weapon_AdvanceSoundQueue(WeaponHandler* ptHandler) {
    // The loop goes round again only after an ended head was dropped, so the next sound starts in
    // the same tick with no gap.
    while (ptHandler->nSoundQueueCount > 0) {
        WeaponQueuedSound* ptHead = &ptHandler->atSoundQueue[0];
        if (!ptHead->ptSoundRef) {
            QTask* ptSound = SoundSys_CreateSound(ptHead->zName, &ptHandler->tQTask);
            if (!ptSound) return;  // an unknown name stays at the head
            if (Weapon_IsSoundDefSound(ptSound)) {
                SoundDefSound* ptDef = reinterpret_cast<SoundDefSound*>(ptSound);
                ptDef->vElapsed = 1.0f / 30.0f;
                // Looping is switched off because an endless sound at the head would keep the ones
                // behind it waiting.
                ptDef->isLooped = 0;
            }
            ptHead->ptSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
            return;
        }
        QTask* ptSound = Weapon_RefTask(ptHead->ptSoundRef);
        // Despite its name vStart works as a stop time: above 0 the sound gives way once its
        // elapsed time has passed it, and with 0 it plays to its end. The elapsed time exists only
        // for the SoundDefSound type, so other sounds are waited out.
        int isDone = !ptSound || (ptHead->vStart > 0.0f && Weapon_IsSoundDefSound(ptSound) &&
                                  reinterpret_cast<SoundDefSound*>(ptSound)->vElapsed > ptHead->vStart);
        if (!isDone) return;
        Weapon_DropHeadSound(ptHandler);
    }
}

// One tick of the handler. The delay is counted down before the burst is tried, so a round can
// leave on the very tick on which the delay reaches 0. Without a weapon in hand the timers, bursts
// and queued sounds stand still.
void Weapon_RunDelayed(WeaponHandler* ptHandler) {
    if (ptHandler->ptActiveItem && ptHandler->ptActiveItem->ptWeaponType) {
        if (ptHandler->nFireDelay > 0) ptHandler->nFireDelay--;
        // The countdown of a held grenade. Set to 90, it ticks aloud at 60 and 30 and goes off at
        // 0. At 0 the grenade is fired and its release marked due, as if the player had let go.
        if (ptHandler->isGrenadeTimerOn && ptHandler->nGrenadeTicksLeft > 0) {
            ptHandler->nGrenadeTicksLeft--;
            if (ptHandler->nGrenadeTicksLeft == 0) {
                Weapon_RequestFire(0, ptHandler);
                ptHandler->atTrigger[0].isReleaseDue = 1;
                // Written after the request, which may have set a status of its own, so that the
                // owner sees that the timer and not the player ended the hold.
                ptHandler->eStatus = WEAPONSTATUS_GRENADE_TIMER;
            } else if (ptHandler->nGrenadeTicksLeft % 30 == 0) {
                Weapon_PlaySound("grenade_tick", 1, ptHandler);
            }
        }
        if (ptHandler->isAutoFire) {
            ptHandler->nAutoFireTicks++;
            Weapon_BurstShot(ptHandler);
        } else {
            ptHandler->nAutoFireTicks = 0;
            // The player has let go in the middle of a burst; the rest is fired here until
            // Weapon_BurstShot clears the flag.
            if (ptHandler->aisFinishBurst[ptHandler->nLastFireType & 1]) Weapon_BurstShot(ptHandler);
        }
        Weapon_AdvanceSoundQueue(ptHandler);
        if (ptHandler->eStatus == WEAPONSTATUS_NOT_READY && ptHandler->nFireDelay == 0)
            ptHandler->eStatus = WEAPONSTATUS_IDLE;
    }
    // Outside the test above, so the children, among them the sounds and the shot child, run even
    // when no weapon is in hand.
    QTask_TriggerOptionalEventOnEachChildNoContext(&ptHandler->tQTask, QTASK_EVENT_RUN);
}

// The normal run only enters the handler for the delayed run; the work happens in
// Weapon_RunDelayed when that event is raised.
static void Weapon_Run(QTask* ptQTask) { DelayedRun_Add(ptQTask); }
static void Weapon_OnRunDelayed(QTask* ptQTask) { Weapon_RunDelayed(reinterpret_cast<WeaponHandler*>(ptQTask)); }

/*
==============================================================================
SOUNDS
==============================================================================
*/
void Weapon_StopSound(int32 nSlot, WeaponHandler* ptHandler) {
    // The reference is deleted together with its sound task. An empty slot or a slot number other
    // than 0 and 1 is passed over.
    if ((uint32)nSlot >= 2) return;
    if (ptHandler->aptSoundRef[nSlot]) QTaskRef_DeleteTask(&ptHandler->aptSoundRef[nSlot]);
}

void Weapon_PlaySound(const char* zName, int32 nSlot, WeaponHandler* ptHandler) {
    if ((uint32)nSlot >= 2 || !zName || !zName[0]) return;
    // A slot holds one sound, so the old one stops first, and it stays stopped even if the new
    // name turns out to be unknown.
    Weapon_StopSound(nSlot, ptHandler);
    QTask* ptSound = SoundSys_CreateSound(zName, &ptHandler->tQTask);
    if (!ptSound) return;
    ptHandler->aptSoundRef[nSlot] = QTaskRef_New(ptSound, __FILE__, __LINE__);
}

int Weapon_QueueSound(const char* zName, WeaponHandler* ptHandler, float vStart) {
    // A name must fit 31 characters and the queue must have room; otherwise the sound is refused
    // with 0 and the queue is unchanged. Nothing is played here: Weapon_AdvanceSoundQueue creates
    // the sound when the entry reaches the head.
    if (!zName || strlen(zName) >= 32 || ptHandler->nSoundQueueCount >= WEAPON_SOUND_QUEUE) return 0;
    WeaponQueuedSound* ptEntry = &ptHandler->atSoundQueue[ptHandler->nSoundQueueCount++];
    memset(ptEntry, 0, sizeof(*ptEntry));
    snprintf(ptEntry->zName, sizeof(ptEntry->zName), "%s", zName);
    ptEntry->vStart = vStart;
    return 1;
}

void Weapon_ClearSoundQueue(WeaponHandler* ptHandler) {
    while (ptHandler->nSoundQueueCount > 0) Weapon_DropHeadSound(ptHandler);
}

// Deletes the sounds of both slots and those of the queue, whose tasks the handler owns.
// Weapon_Delete calls it before it frees the rest.
void Weapon_ReleaseObjects(WeaponHandler* ptHandler) {
    Weapon_StopSound(0, ptHandler);
    Weapon_StopSound(1, ptHandler);
    Weapon_ClearSoundQueue(ptHandler);
}

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/
static void Weapon_AddAmmoItem(AmmoType* ptType, void* pxHandler) {
    // Called once for each ammunition type while a handler is created. The pool starts empty, and
    // the item is made even for ammunition the owner does not have, so a later lookup by type
    // finds its pool.
    WeaponHandler* ptHandler = static_cast<WeaponHandler*>(pxHandler);
    AmmoItem* ptItem = static_cast<AmmoItem*>(MEM_ALLOC((int32)sizeof(AmmoItem), 8));
    memset(ptItem, 0, sizeof(*ptItem));
    ptItem->nAmmoLimit = -1;
    ptItem->ptAmmoType = ptType;
    ptItem->nAmmoTypeID = ptType->tId.nIndex;
    List_AddTail(&ptHandler->tAmmoTypeList, &ptItem->tNode);
}

static void Weapon_AddWeaponItem(WeaponType* ptType, void* pxHandler) {
    WeaponHandler* ptHandler = static_cast<WeaponHandler*>(pxHandler);
    WeaponItem* ptItem = static_cast<WeaponItem*>(MEM_ALLOC((int32)sizeof(WeaponItem), 8));
    memset(ptItem, 0, sizeof(*ptItem));
    ptItem->ptWeaponType = ptType;
    ptItem->nWeaponTypeID = ptType->tId.nIndex;
    // Adding at the tail keeps the order in which the types are enumerated, and with it the rule
    // that a weapon id is an index into this list. The zeroed item is not active, so the weapon is
    // known but not carried.
    List_AddTail(&ptHandler->tWeaponTypeList, &ptItem->tNode);
}

/*
==============================================================================
STATUS DISPLAY
==============================================================================
*/
#define WEAPON_LASER_RANGE 409600.0  // 100 m

// Null covers a missing handler, a dot that could not be made and one that has since been deleted.
LaserDot* Weapon_GetLaserDot(WeaponHandler* ptHandler) {
    return ptHandler && ptHandler->ptLaserDotRef ? reinterpret_cast<LaserDot*>(QReference_GetObjectOrNull(ptHandler->ptLaserDotRef))
                                                 : nullptr;
}

// The laser of the active weapon, while it is switched on (or always on): 100 m along the aim,
// the dot where it meets something. A laser switched off, or meeting nothing, shows no dot.
void Weapon_UpdateLaserDot(WeaponHandler* ptHandler) {
    LaserDot* ptDot = Weapon_GetLaserDot(ptHandler);
    if (!ptDot) return;
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    WeaponType* ptType = ptItem ? ptItem->ptWeaponType : nullptr;
    WeaponParentParameters tParent;
    const int isOn = ptType && ptType->isLaserDot && (ptItem->isLaserDotOn || ptType->isLaserDotAlwaysOn);
    // Whatever keeps the laser from being traced must also hide the dot, or it would stay where it
    // was last placed. The order matters: the parent parameters are asked last, and only for a
    // laser that is on.
    if (!isOn || !World_ptCurrentWorld || !Weapon_AskParentParameters(ptHandler, 1, &tParent)) {
        LaserDot_SetVisible(ptDot, 0);
        return;
    }
    const Vector3d tStart = {tParent.avPosition[0], tParent.avPosition[1], tParent.avPosition[2]};
    // Entries 1, 4 and 7 are the middle column of the matrix, which is the direction of aim. With
    // the identity that column is (0, 1, 0), so the end lies 409600 units from the start along Y.
    const float* M = tParent.tOrientation.avM;
    const Vector3d tEnd = {tStart.vX + M[1] * WEAPON_LASER_RANGE, tStart.vY + M[4] * WEAPON_LASER_RANGE,
                           tStart.vZ + M[7] * WEAPON_LASER_RANGE};
    TraceResult tHit;
    // Cleared so that a trace that meets nothing leaves isHit at 0, and the dot is hidden below.
    memset(&tHit, 0, sizeof(tHit));
    WorldFilterRecord tFilter{1, Weapon_GetOwner(ptHandler)};
    World_TraceLines(World_ptCurrentWorld, &tStart, &tEnd, &tHit, 1,
                     ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), &tFilter, 0xFFFFFFFFu);
    if (tHit.isHit) LaserDot_Place(ptDot, &tHit.tHitPoint, &tHit.tNormal);
    LaserDot_SetVisible(ptDot, tHit.isHit);
}

// The zoomed flag of the weapon shown: the view zooms and the active weapon's second fire type is
// the `Zoom` type itself (a type derived from it, a sight with an overlay, does not count).
static int Weapon_IsPlainZoom(WeaponHandler* ptHandler) {
    if (ptHandler->eZoomMode == 0 || !ptHandler->ptActiveItem || !ptHandler->ptActiveItem->ptWeaponType) return 0;
    const uint16 eZoom = QTaskType_Find("Zoom");
    return eZoom != QTASK_TYPE_UNDEFINED && ptHandler->ptActiveItem->ptWeaponType->atSlot[1].eFireType == (int32)eZoom;
}

// The weapon shown asks its type to draw its share of the HUD (the crosshair, each fire type's
// ammunition): the record carries the loaded rounds of each fire type as they are shown, read
// here for this frame only (the drawing changes nothing of the handler).
static void Weapon_StatusDisplayShown(WeaponHandler* ptHandler) {
    WeaponItem* ptItem = ptHandler->ptShownItem;
    if (!ptItem || !ptItem->ptWeaponType || WeaponType_GetStatusDisplayEvent() >= QTASK_MAX_EVENTS) return;
    WeaponTypeStatusRequest tRequest{};
    // The weapon shown need not be the one in hand, for instance while the player looks through
    // his weapons; the type is told which case it draws.
    tRequest.isWeaponInHand = ptItem == ptHandler->ptActiveItem;
    // These values stand if the owner does not answer the event: precision 0 and a zoom factor of
    // 1.
    WeaponPrecisionRequest tPrecision = {0.0f, 1.0f};
    if (QTask* ptOwner = Weapon_GetOwner(ptHandler))
        QTask_TriggerOptionalQTaskEvent(ptOwner, weapon.eGetPrecision, &tPrecision);
    tRequest.vPrecision = tPrecision.vPrecision;
    tRequest.vZoom = tPrecision.vZoom;
    tRequest.isSight = Weapon_IsPlainZoom(ptHandler);
    tRequest.ptHandler = &ptHandler->tQTask;
    tRequest.nFireMode = ptItem->nFireMode;
    for (int32 i = 0; i < 2; i++) tRequest.anShownRounds[i] = ptItem->anLoaded[i];
    QTask_TriggerOptionalQTaskEvent(&ptItem->ptWeaponType->tQTask, WeaponType_GetStatusDisplayEvent(), &tRequest);
}

// Each drawn frame: the laser dot, a sight's overlay placed where the owner aims (without
// imprecision) and drawn, and the weapon shown.
static void Weapon_StatusDisplayHandler(QTask* ptQTask, void* pxContext) {
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(ptQTask);
    Weapon_UpdateLaserDot(ptHandler);
    if (ptHandler->eZoomMode == 2 && ptHandler->ptOverlay) {
        WeaponParentParameters tParent;
        // If the owner cannot say where he aims, the overlay is not moved but is still drawn by
        // the call below, at its last position.
        if (Weapon_AskParentParameters(ptHandler, 0, &tParent) && weapon.ePositionOverlay < QTASK_MAX_EVENTS)
            QTask_TriggerOptionalQTaskEvent(ptHandler->ptOverlay, weapon.ePositionOverlay, &tParent);
        QTask_TriggerOptionalQTaskEvent(ptHandler->ptOverlay, WeaponType_GetStatusDisplayEvent(), pxContext);
    }
    Weapon_StatusDisplayShown(ptHandler);
}

static void Weapon_Create(QTask* ptQTask, void* pxContext) {
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(ptQTask);
    // Clears the handler's own part and spares the QTask at its start, which the task system has
    // already set up and which links the task to its parent. The defaults that are not zero have
    // to follow this line.
    memset(reinterpret_cast<uint8*>(ptHandler) + sizeof(QTask), 0, sizeof(WeaponHandler) - sizeof(QTask));
    ptHandler->eOwnerTeam = -1;
    ptHandler->vAimFactor = 1.0f;
    ptHandler->vKickFactor = 1.0f;
    ptHandler->isTriggerReleased = 1;
    // -1 marks a trigger that was not yet pulled or fired; 0 would be a valid tick.
    for (WeaponTrigger& t : ptHandler->atTrigger) t.nPullTick = t.nLastFireTick = -1;
    // The context points at the level task id passed by Weapon_NewHandler; without one the id is
    // -1, which names no owner.
    ptHandler->nOwnerLevelID = pxContext ? *static_cast<int32*>(pxContext) : -1;
    List_Init(&ptHandler->tWeaponTypeList);
    List_Init(&ptHandler->tAmmoTypeList);
    // The two enumerations call back for each type and add to the lists, so the lists must be
    // initialised before them and the weapon types must be loaded by then.
    AmmoType_EnumerateTypes(Weapon_AddAmmoItem, ptHandler);
    WeaponType_EnumerateTypes(Weapon_AddWeaponItem, ptHandler);
    // The handler's bullets: its shot child, when the shot type is built.
    if (GunShot* ptGunShot = GunShot_New(ptQTask)) ptHandler->ptGunShotRef = QTaskRef_New(&ptGunShot->tQTask, __FILE__, __LINE__);
    if (LaserDot* ptDot = LaserDot_New()) ptHandler->ptLaserDotRef = QTaskRef_New(&ptDot->tObj.tQObj.tQTask, __FILE__, __LINE__);
    // "StatusDisplay" is the weapon types' event, made after this type: its row is linked when
    // the first handler is made.
    const uint16 eDisplay = WeaponType_GetStatusDisplayEvent();
    // The link belongs to the type, not to this handler, so later handlers find it present and
    // skip the step.
    if (eDisplay < QTASK_MAX_EVENTS && !QTask_GetQTaskEventHandler(weapon.eType, eDisplay))
        QTask_LinkQTaskEventHandler(weapon.eType, eDisplay, Weapon_StatusDisplayHandler, __FILE__, __LINE__);
}

// Freeing the node frees the whole item, because tNode stands at the start of the allocation.
static void Weapon_FreeItems(List* ptList) {
    while (Node* ptNode = List_RemoveHead(ptList)) Mem_Free(ptNode);
}

// The tasks the handler made, its sounds, shot child and laser dot, are deleted; the weapon object
// belongs to others, so only the reference to it is given up. The item pointers are cleared before
// the lists are freed, so that they do not point into freed memory.
static void Weapon_Delete(QTask* ptQTask) {
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(ptQTask);
    Weapon_ReleaseObjects(ptHandler);
    Weapon_FreeRef(&ptHandler->ptWeaponObjectRef);
    if (ptHandler->ptGunShotRef) QTaskRef_DeleteTask(&ptHandler->ptGunShotRef);
    if (ptHandler->ptLaserDotRef) QTaskRef_DeleteTask(&ptHandler->ptLaserDotRef);
    ptHandler->ptActiveItem = ptHandler->ptShownItem = nullptr;
    Weapon_FreeItems(&ptHandler->tWeaponTypeList);
    Weapon_FreeItems(&ptHandler->tAmmoTypeList);
}

static void Weapon_GetSerializeParameterList(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = WeaponInventory_GetSerializeList();
}

// A handler has no level task id of its own: it is written under its owner's.
static void Weapon_SerializeInfo(QTask*, void* pxContext) { static_cast<SerializeTypeInfo*>(pxContext)->isRelative = 1; }

static void Weapon_DeSerialize(QTask* ptQTask, void* pxContext) {
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(ptQTask);
    // The lists are read anew: nothing may point into the old items meanwhile.
    ptHandler->ptActiveItem = ptHandler->ptShownItem = nullptr;
    Serialize_ReadTask(ptQTask, pxContext);
    // Runs after the read, when the new lists are in place and pointers into them can be set up
    // again.
    WeaponInventory_AfterDeSerialize(ptHandler);
}

// The address of the parameter is valid during the call only; Weapon_Create copies the number out
// of it at once.
WeaponHandler* Weapon_NewHandler(QTask* ptParent, int32 nOwnerLevelID) {
    return reinterpret_cast<WeaponHandler*>(QTask_New(ptParent, weapon.eType, &nOwnerLevelID, __FILE__, __LINE__));
}

// Static, because the same record is handed to Game_InstallSlots and later to Game_RemoveSlots,
// and must live in between.
static const GameSlots weapon_tGameSlots = [] {
    GameSlots t{};
    t.pfInitWeaponHandlers = Weapon_InitHandlers;
    t.pfGetCarryOverHandler = Weapon_GetCarryOverHandler;
    return t;
}();

void Weapon_RegisterTaskType(void) {
    static const TaskTypeEvent atEvents[] = {
        {&weapon.eFire, "Weapon_Fire", 1},
        {&weapon.eGetPrecision, "Weapon_GetPrecision", 1},
        {&weapon.eRelease, "Weapon_Release", 1},
        {&weapon.eReload, "Weapon_Reload", 1},
        {&weapon.eZoom, "Weapon_Zoom", 1},
        {&weapon.eActivate, "Weapon_Activate", 1},
        {&weapon.eDeActivate, "Weapon_DeActivate", 1},
        {&weapon.eGetParentParameters, "Weapon_GetParentParameters", 1},
        {&weapon.eCreateProjectile, "Weapon_CreateProjectile", 1},
        {&weapon.ePositionOverlay, "Weapon_PositionOverlay", 1},
        {&weapon.eGetWeaponObject, "GetWeaponObject", 1},
    };
    // Built at run time, not as a constant table, because several event ids are known only from
    // function calls; the systems that own those events have to be registered first.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Weapon_Create},
        {QTASK_EVENT_DELETE, Weapon_Delete},
        {QTASK_EVENT_RUN, Weapon_Run},
        {DelayedRun_GetEvent(), Weapon_OnRunDelayed},
        {Serialize_GetSerializeParameterListEvent(), Weapon_GetSerializeParameterList},
        {Serialize_GetDeSerializeEvent(), Weapon_DeSerialize},
        {Serialize_GetSerializeInfoEvent(), Weapon_SerializeInfo},
    };
    // A handler is made by its human, never by a level object file.
    const TaskTypeDesc tType = {"WeaponHandler", (int32)sizeof(WeaponHandler), QTask_GetBaseType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE, nullptr,
                                TASKTYPEDESC_TABLE(atEvents)};
    // Fills the event ids in the state above by way of atEvents. The message registration after it
    // passes those ids on, so it cannot come earlier.
    weapon.eType = TaskTypeDesc_Register(&tType);
    if (Net()->pfRegisterMessage)
        for (uint32 nCode : weapon_anCodes) Net()->pfRegisterMessage(nCode, Weapon_EventOfCode(nCode));
    WeaponInventory_Register();
    Game_InstallSlots(&weapon_tGameSlots);
}

// Undoes the registration in reverse order: the slots go first, so the game can no longer call in,
// and the type goes last. If the type is not registered, nothing happens.
void Weapon_UnregisterTaskType(void) {
    if (weapon.eType == QTASK_TYPE_UNDEFINED) return;
    Game_RemoveSlots(&weapon_tGameSlots);
    WeaponInventory_Unregister();
    if (Net()->pfUnregisterMessage)
        for (uint32 nCode : weapon_anCodes) Net()->pfUnregisterMessage(nCode);
    TaskTypeDesc_Unregister(&weapon.eType);
}

/*
==============================================================================
ACCESSORS
==============================================================================
*/
int32 Weapon_GetUnlimitedAmmo(WeaponHandler* ptHandler) { return ptHandler->isUnlimitedAmmo; }
// With the flag set Weapon_ReloadHandler fills the clip without taking from the pool. Firing still
// empties the clip, so the weapon has to be reloaded as usual.
void Weapon_SetUnlimitedAmmo(WeaponHandler* ptHandler, int32 isUnlimited) { ptHandler->isUnlimitedAmmo = isUnlimited; }
int32 Weapon_GetStatus(WeaponHandler* ptHandler) { return ptHandler->eStatus; }
void Weapon_SetStatus(WeaponHandler* ptHandler, int32 eStatus) { ptHandler->eStatus = eStatus; }
int32 Weapon_GetOwnerTeam(WeaponHandler* ptHandler) { return ptHandler->eOwnerTeam; }
void Weapon_SetOwnerTeam(WeaponHandler* ptHandler, int32 eTeam) { ptHandler->eOwnerTeam = eTeam; }
float Weapon_GetAimFactor(WeaponHandler* ptHandler) { return ptHandler->vAimFactor; }
void Weapon_SetAimFactor(WeaponHandler* ptHandler, float vFactor) { ptHandler->vAimFactor = vFactor; }
int32 Weapon_GetZoomMode(WeaponHandler* ptHandler) { return ptHandler->eZoomMode; }

// Leaving the zoom deletes the overlay task and clears the pointer, so a second call with 0 finds
// nothing left to delete. Entering a zoom makes no overlay; that is handed over separately with
// Weapon_SetOverlay.
void Weapon_SetZoomMode(int32 eMode, WeaponHandler* ptHandler) {
    // Unzoomed, the sight overlay goes (the view's own reset is the view's, on its weapon status).
    if (eMode == 0 && ptHandler->ptOverlay) {
        QTask_Delete(ptHandler->ptOverlay);
        ptHandler->ptOverlay = nullptr;
    }
    ptHandler->eZoomMode = eMode;
}

QTask* Weapon_GetOverlay(WeaponHandler* ptHandler) { return ptHandler->ptOverlay; }
// Just replaces the pointer. An overlay already set is not deleted, so it must be taken off first,
// for example with Weapon_SetZoomMode(0). The handler deletes the new one when the zoom ends.
void Weapon_SetOverlay(WeaponHandler* ptHandler, QTask* ptOverlay) { ptHandler->ptOverlay = ptOverlay; }
QTask* Weapon_GetWeaponObjectTask(WeaponHandler* ptHandler) { return Weapon_RefTask(ptHandler->ptWeaponObjectRef); }

// A null object clears the link. Whether a reference is present also decides how messages name the
// owner: by client with one, by level task id without.
void Weapon_SetWeaponObject(WeaponHandler* ptHandler, QTask* ptObject) {
    Weapon_FreeRef(&ptHandler->ptWeaponObjectRef);
    if (ptObject) ptHandler->ptWeaponObjectRef = QTaskRef_New(ptObject, __FILE__, __LINE__);
}

WeaponItem* Weapon_GetActiveItem(WeaponHandler* ptHandler) { return ptHandler->ptActiveItem; }
WeaponType* Weapon_GetActiveWeaponType(WeaponHandler* ptHandler) {
    return ptHandler->ptActiveItem ? ptHandler->ptActiveItem->ptWeaponType : nullptr;
}
int32 Weapon_GetActiveFireMode(WeaponHandler* ptHandler) {
    return ptHandler->ptActiveItem ? ptHandler->ptActiveItem->nFireMode : 0;
}
WeaponType* Weapon_GetShownWeaponType(WeaponHandler* ptHandler) {
    return ptHandler->ptShownItem ? ptHandler->ptShownItem->ptWeaponType : nullptr;
}
// Changes the weapon displayed, not the one in hand. An unknown id leaves the display as it was.
void Weapon_SetShownWeapon(WeaponHandler* ptHandler, const char* zWeaponId) {
    WeaponItem* ptItem = Weapon_FindWeaponItem(zWeaponId, ptHandler);
    if (ptItem) ptHandler->ptShownItem = ptItem;
}
int32 Weapon_GetThermoVision(WeaponHandler* ptHandler) { return ptHandler->isThermoVisionOn; }
int32 Weapon_GetKickPending(WeaponHandler* ptHandler) { return ptHandler->isKickPending; }
void Weapon_ClearKickPending(WeaponHandler* ptHandler) { ptHandler->isKickPending = 0; }

// Overwrites a kick that was not yet picked up. It counts as pending only if vAlpha or vGamma is
// not 0, so a shot without kick also clears the mark of the one before.
void Weapon_SetKick(WeaponHandler* ptHandler, float vAlpha, float vGamma, float vC, float vFactor) {
    ptHandler->vKickAlpha = vAlpha;
    ptHandler->vKickGamma = vGamma;
    ptHandler->vKickC = vC;
    ptHandler->vKickFactor = vFactor;
    ptHandler->isKickPending = vAlpha != 0.0f || vGamma != 0.0f;
}

// Reading does not use the kick up: the reader calls Weapon_ClearKickPending once it has applied
// it, or the same kick would be found again. Null pointers skip the values not wanted.
void Weapon_GetKick(WeaponHandler* ptHandler, float* pvAlpha, float* pvGamma, float* pvC, float* pvFactor) {
    if (pvAlpha) *pvAlpha = ptHandler->vKickAlpha;
    if (pvGamma) *pvGamma = ptHandler->vKickGamma;
    if (pvC) *pvC = ptHandler->vKickC;
    if (pvFactor) *pvFactor = ptHandler->vKickFactor;
}

// Marks the trigger for release but sends nothing; the next Weapon_RequestRelease does that.
// Without the mark that call passes the trigger over.
void Weapon_SetReleaseDue(WeaponHandler* ptHandler, int32 nFireType) {
    if ((uint32)nFireType >= 2) return;
    ptHandler->atTrigger[nFireType].isReleaseDue = 1;
    ptHandler->eStatus = WEAPONSTATUS_IDLE;
}

QTask* Weapon_GetGunShot(WeaponHandler* ptHandler) { return Weapon_RefTask(ptHandler->ptGunShotRef); }

// Undefined before registration. The event ids below are likewise filled in by
// Weapon_RegisterTaskType, so they should be fetched when needed and not kept from an earlier
// start.
uint16 Weapon_GetTaskTypeID(void) { return weapon.eType; }
uint16 Weapon_GetFireEvent(void) { return weapon.eFire; }
uint16 Weapon_GetPrecisionEvent(void) { return weapon.eGetPrecision; }
uint16 Weapon_GetReleaseEvent(void) { return weapon.eRelease; }
uint16 Weapon_GetReloadEvent(void) { return weapon.eReload; }
uint16 Weapon_GetZoomEvent(void) { return weapon.eZoom; }
uint16 Weapon_GetActivateEvent(void) { return weapon.eActivate; }
uint16 Weapon_GetDeActivateEvent(void) { return weapon.eDeActivate; }
uint16 Weapon_GetParentParametersEvent(void) { return weapon.eGetParentParameters; }
uint16 Weapon_GetCreateProjectileEvent(void) { return weapon.eCreateProjectile; }
uint16 Weapon_GetPositionOverlayEvent(void) { return weapon.ePositionOverlay; }
uint16 Weapon_GetWeaponObjectEvent(void) { return weapon.eGetWeaponObject; }
