// The weapon handler's inventory operations and its save records (see weaponinventory.h). Every
// count a pool takes goes through Weapon_ClampPool, the one place that knows that a limit of -1
// leaves a pool unclamped, even below 0.
#include "gameplay/weapons/handler/weaponinventory.h"

#include <cstdio>
#include <cstring>

#include "app/serialize.h"
#include "app/taskparams.h"
#include "base/error.h"
#include "base/mem.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/options/language.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "script/script.h"

// Keeps the books of what a handler carries and describes those books to the serializer. Loaded
// rounds belong to a weapon item, one count per fire type, while spare rounds sit in pools looked
// up by ammunition type, so weapons that share an ammunition type draw on the same pool. Adding or
// removing a weapon marks its item and moves counts; the item itself stays in the handler's list.
// The record types held here must be registered before the handler's lists can be described, and
// after a read the active item is found again from its saved index.
static struct {
    ParamList* ptAmmoRecord;
    ParamList* ptWeaponRecord;
    SerializeListType* ptAmmoList;
    SerializeListType* ptWeaponList;
    ParamList* ptSerializeList;
} weaponinventory;

// With a limit set, the count ends between 0 and that limit: 95 rounds against a limit of 90
// become 90, and -3 becomes 0.
static void Weapon_ClampPool(AmmoItem* ptPool) {
    if (ptPool->nAmmoLimit == -1) return;
    if (ptPool->nAmmoCount < 0) ptPool->nAmmoCount = 0;
    if (ptPool->nAmmoCount > ptPool->nAmmoLimit) ptPool->nAmmoCount = ptPool->nAmmoLimit;
}

// The unsigned cast refuses a negative index as well as one above 1. For a fire type that passes,
// Weapon_Add keeps a fixed 1 as the loaded count and Weapon_LoadAmounts sends the whole amount to
// the pool.
int Weapon_IsPoolFired(WeaponType* ptType, int32 nFireType) {
    return ptType && (uint32)nFireType < 2 && ptType->atSlot[nFireType].eFireType != TASKTYPE_NONE &&
           ptType->atSlot[nFireType].isForceReload;
}

// Loads amounts into a weapon that was not carried: a clip first, the rest to the pool.
static void Weapon_LoadAmounts(WeaponHandler* ptHandler, WeaponItem* ptItem, const int32* anAmount) {
    for (int32 i = 0; i < 2; i++) {
        WeaponFireTypeInfo tInfo;
        Weapon_GetFireTypeInfo(i, ptHandler, ptItem, &tInfo);
        int32 nAmount = anAmount[i];
        // Only an empty clip is filled, which is why Weapon_Add resets the loaded counts before it
        // calls this.
        if (ptItem->anLoaded[i] == 0 && !Weapon_IsPoolFired(ptItem->ptWeaponType, i)) {
            // With a clip of 30, an amount of 100 loads 30 and leaves 70 for the pool; an amount
            // of 20 loads 20 and leaves nothing.
            int32 nLoad = tInfo.nRoundsPerClip < nAmount ? tInfo.nRoundsPerClip : nAmount;
            if (nLoad < 0) nLoad = 0;
            ptItem->anLoaded[i] = nLoad;
            nAmount -= nLoad;
            if (nAmount < 0) nAmount = 0;
        }
        // Rounds left over after the clip are dropped when the handler has no pool for the
        // ammunition type.
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(tInfo.ptAmmoType, ptHandler);
        if (nAmount > 0 && ptPool) {
            ptPool->nAmmoCount += nAmount;
            Weapon_ClampPool(ptPool);
        }
    }
}

// Returns 1 only when the weapon was not carried before. A 0 means either an unknown weapon or one
// already carried; the latter keeps its loaded rounds and gets no ammunition, but can still become
// the active weapon below.
int Weapon_Add(WeaponHandler* ptHandler, const char* zWeaponId, int isWithAmmo) {
    WeaponItem* ptItem = Weapon_FindWeaponItem(zWeaponId, ptHandler);
    if (!ptItem || !ptItem->ptWeaponType) return 0;
    int wasCarried = ptItem->isActive;
    ptItem->isActive = 1;
    WeaponType* ptType = ptItem->ptWeaponType;
    if (!wasCarried) {
        for (int32 i = 0; i < 2; i++) ptItem->anLoaded[i] = Weapon_IsPoolFired(ptType, i) ? 1 : 0;
        if (isWithAmmo) {
            int32 anAmount[2];
            if (Weapon_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
                for (int32 i = 0; i < 2; i++) {
                    WeaponFireTypeInfo tInfo;
                    Weapon_GetFireTypeInfo(i, ptHandler, ptItem, &tInfo);
                    AmmoItem* ptPool = Weapon_FindAmmoItemOfType(tInfo.ptAmmoType, ptHandler);
                    // A full pool and a clip; a pool without a limit (-1) adds no spare rounds
                    // rather than taking one round off the clip.
                    int32 nLimit = ptPool && ptPool->nAmmoLimit > 0 ? ptPool->nAmmoLimit : 0;
                    // With a limit of 90 and a clip of 30 this gives 120, which Weapon_LoadAmounts
                    // splits into 30 loaded and 90 spare; the clamp then absorbs whatever the pool
                    // already held. Without an ammunition type the 10000 is cut to the clip size
                    // when it is loaded.
                    anAmount[i] = tInfo.ptAmmoType ? nLimit + tInfo.nRoundsPerClip : 10000;
                }
            } else {
                WeaponType_GetScaledAmmoInfo(ptType, anAmount, 1.0f);
            }
            Weapon_LoadAmounts(ptHandler, ptItem, anAmount);
        }
    }
    // The first weapon added becomes active at once, without an activate request; categories 11
    // and 12 are never chosen this way. Pointer and index are set together because only the index
    // is saved.
    if (!ptHandler->ptActiveItem && ptType->eCategory != 11 && ptType->eCategory != 12) {
        ptHandler->ptActiveItem = ptHandler->ptShownItem = ptItem;
        ptHandler->iActiveWeapon = Weapon_GetItemIndex(ptHandler, ptItem);
    }
    return !wasCarried;
}

// Sets the rounds of a picked-up weapon but leaves isActive alone, so carrying it is up to
// Weapon_Add. That call has to come first: on a weapon not yet carried it resets the loaded counts
// written here.
void Weapon_AddPickedUpWeapon(const char* zWeaponId, int32 nLoaded, WeaponHandler* ptHandler, int32 nSpare0,
                              int32 nSpare1) {
    WeaponItem* ptItem = Weapon_FindWeaponItem(zWeaponId, ptHandler);
    if (!ptItem) return;
    WeaponFireTypeInfo atInfo[2];
    for (int32 i = 0; i < 2; i++) Weapon_GetFireTypeInfo(i, ptHandler, ptItem, &atInfo[i]);
    // The loaded count is replaced, not added to. Rounds beyond the clip are lost rather than
    // moved to the pool: 45 with a clip of 30 leaves 30.
    ptItem->anLoaded[0] = nLoaded < atInfo[0].nRoundsPerClip ? nLoaded : atInfo[0].nRoundsPerClip;
    ptItem->anLoaded[1] = 1;
    const int32 anSpare[2] = {nSpare0, nSpare1};
    for (int32 i = 0; i < 2; i++) {
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(atInfo[i].ptAmmoType, ptHandler);
        if (!ptPool) continue;
        ptPool->nAmmoCount += anSpare[i];
        Weapon_ClampPool(ptPool);
    }
}

// The active and shown pointers are not changed, even when they point at the removed weapon. With
// isAlsoAmmo the pools of both fire types are emptied, which also takes the spare rounds of other
// weapons using the same ammunition.
void Weapon_Remove(const char* zWeaponId, WeaponHandler* ptHandler, int isAlsoAmmo) {
    WeaponItem* ptItem = Weapon_FindWeaponItem(zWeaponId, ptHandler);
    if (!ptItem || !WeaponType_GetByName(zWeaponId)) return;
    ptItem->isActive = 0;
    ptItem->anLoaded[0] = ptItem->anLoaded[1] = 0;
    if (!isAlsoAmmo) return;
    for (int32 i = 0; i < 2; i++) {
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(
            static_cast<AmmoType*>(WeaponType_GetAmmoTypeInfo(ptItem->ptWeaponType, i)), ptHandler);
        if (ptPool) ptPool->nAmmoCount = 0;
    }
}

// Pools are emptied only through the weapons that use them, and the active item stays set;
// Weapon_ClearInventory goes further on both counts. The walk can continue after each removal
// because Weapon_Remove unlinks no node.
void Weapon_RemoveAll(WeaponHandler* ptHandler) {
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p)) {
        // The cast relies on tNode being the first member of WeaponItem; the walks over AmmoItem
        // need the same.
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(p);
        if (ptItem->ptWeaponType) Weapon_Remove(ptItem->ptWeaponType->tId.zId, ptHandler, 1);
    }
}

// Walks the pools directly instead of going through weapon types, so items without a type and
// pools that no weapon uses are cleared too.
void Weapon_ClearInventory(WeaponHandler* ptHandler) {
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p)) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(p);
        ptItem->isActive = 0;
        ptItem->anLoaded[0] = ptItem->anLoaded[1] = 0;
    }
    for (Node* p = List_First(&ptHandler->tAmmoTypeList); p; p = List_Next(p))
        reinterpret_cast<AmmoItem*>(p)->nAmmoCount = 0;
    ptHandler->ptActiveItem = ptHandler->ptShownItem = nullptr;
    ptHandler->iActiveWeapon = 0;
}

// Does not choose an active weapon. The extra rounds last only until the next clamp: a pool of 90
// with a limit of 90 goes to 190, and a later Weapon_AddAmmo brings it back to 90.
void Weapon_GiveAllWeapons(WeaponHandler* ptHandler) {
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p)) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(p);
        ptItem->isActive = 1;
        for (int32 i = 0; i < 2; i++) {
            WeaponFireTypeInfo tInfo;
            Weapon_GetFireTypeInfo(i, ptHandler, ptItem, &tInfo);
            ptItem->anLoaded[i] = tInfo.nRoundsPerClip;
        }
    }
    // The cheat fills every pool past its limit.
    for (Node* p = List_First(&ptHandler->tAmmoTypeList); p; p = List_Next(p))
        reinterpret_cast<AmmoItem*>(p)->nAmmoCount += 100;
}

// Returns the pool even if the clamp swallowed the whole amount, so the caller must read the count
// to learn what was gained: 80 plus 30 with a limit of 90 gives 90. Null means that the id has no
// pool.
AmmoItem* Weapon_AddAmmo(const char* zAmmoId, WeaponHandler* ptHandler, int32 nAmount) {
    AmmoItem* ptPool = Weapon_FindAmmoItem(zAmmoId, ptHandler);
    if (!ptPool) return nullptr;
    ptPool->nAmmoCount += nAmount;
    Weapon_ClampPool(ptPool);
    return ptPool;
}

// A lower limit cuts the count at once: 120 rounds under a new limit of 60 become 60. A limit of
// -1 leaves the count as it stands.
void Weapon_SetAmmoLimit(const char* zAmmoId, WeaponHandler* ptHandler, int32 nLimit) {
    AmmoItem* ptPool = Weapon_FindAmmoItem(zAmmoId, ptHandler);
    if (!ptPool) return;
    ptPool->nAmmoLimit = nLimit;
    Weapon_ClampPool(ptPool);
}

// Takes from the pool of the active weapon, not from its loaded rounds. The count is not clamped
// here, so 1 less 3 leaves -2, which Weapon_HasAmmo treats as no spare rounds.
void Weapon_TakeAmmo(WeaponHandler* ptHandler, int32 nFireType, int32 nAmount) {
    WeaponItem* ptItem = ptHandler->ptActiveItem;
    if (!ptItem || !ptItem->ptWeaponType) return;
    AmmoItem* ptPool =
        Weapon_FindAmmoItemOfType(static_cast<AmmoType*>(WeaponType_GetAmmoTypeInfo(ptItem->ptWeaponType, nFireType)), ptHandler);
    if (ptPool) ptPool->nAmmoCount -= nAmount;
}

int Weapon_HasAmmo(const char* zWeaponId, WeaponHandler* ptHandler) {
    WeaponItem* ptItem = Weapon_FindWeaponItem(zWeaponId, ptHandler);
    if (!ptItem || !ptItem->isActive || !ptItem->ptWeaponType) return 0;
    // This answer comes before any ammunition is looked at, but after the check that the weapon is
    // carried.
    if (ptItem->ptWeaponType->isSelectableWhenEmpty) return 1;
    WeaponTypeAmmoInfo tInfo;
    WeaponType_GetAmmoInfo(&tInfo, ptItem->ptWeaponType);
    for (int32 i = 0; i < 2; i++) {
        if (ptItem->ptWeaponType->atSlot[i].eFireType == TASKTYPE_NONE) continue;
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(static_cast<AmmoType*>(tInfo.atSlot[i].pxAmmoType), ptHandler);
        // One usable fire type is enough. A zero first word in the ammunition info counts as
        // having ammunition whatever the loaded and spare counts say.
        if (tInfo.atSlot[i].anWord[0] == 0 || ptItem->anLoaded[i] > 0 || (ptPool && ptPool->nAmmoCount > 0)) return 1;
    }
    return 0;
}

// Searches in list order, from the start when ptAfter is null. It does not wrap around: null comes
// back at the end of the list, or when ptAfter is not in it, and a caller that wants to cycle
// starts again with null. ptAfter itself need not be carried or of the category.
WeaponType* Weapon_FindNextInCategory(WeaponHandler* ptHandler, WeaponType* ptAfter, int32 eCategory) {
    int isPast = ptAfter == nullptr;
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p)) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(p);
        if (!ptItem->ptWeaponType) continue;
        if (!isPast) {
            // The match only opens the search; the continue skips ptAfter itself, so it is not
            // returned as its own successor.
            isPast = ptItem->ptWeaponType == ptAfter;
            continue;
        }
        if (ptItem->isActive && ptItem->ptWeaponType->eCategory == eCategory) return ptItem->ptWeaponType;
    }
    return nullptr;
}

// List order decides which weapon stands for a category when several are carried; the inventory
// text and Weapon_GetCategoryInfo both rest on this choice.
WeaponItem* Weapon_FindFirstInCategory(WeaponHandler* ptHandler, int32 eCategory) {
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p)) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(p);
        if (ptItem->isActive && ptItem->ptWeaponType && ptItem->ptWeaponType->eCategory == eCategory) return ptItem;
    }
    return nullptr;
}

void Weapon_FormatInventory(int32 eCategory, WeaponHandler* ptHandler, char* zOut, int32 nSize) {
    if (!zOut || nSize <= 0) return;
    WeaponItem* ptItem = Weapon_FindFirstInCategory(ptHandler, eCategory);
    if (!ptItem) {
        snprintf(zOut, (size_t)nSize, " - ");
        return;
    }
    char zKey[300];
    snprintf(zKey, sizeof(zKey), "weapons/strings/%s", ptItem->ptWeaponType->zName);
    const char* zText = Language_GetString(zKey, -1, 0);
    // Without a text for the key, the key itself is shown, so a missing entry appears as its
    // "weapons/strings/" path.
    const char* zName = zText ? zText : zKey;
    WeaponFireTypeInfo t0, t1;
    Weapon_GetFireTypeInfo(0, ptHandler, ptItem, &t0);
    Weapon_GetFireTypeInfo(1, ptHandler, ptItem, &t1);
    switch (eCategory) {
        case 0: snprintf(zOut, (size_t)nSize, "?NO CATEGORY"); break;
        case 1:
        case 12: snprintf(zOut, (size_t)nSize, "%s", zName); break;
        case 2:
        case 3:
            // A weapon with 30 loaded, 90 spare and 4 spare rounds for its second fire type reads
            // "name (30/90) (4)"; the last part appears only if that fire type has an ammunition
            // type.
            if (!t0.ptAmmoType)
                snprintf(zOut, (size_t)nSize, "?NO AMMO TYPE");
            else if (t1.ptAmmoType)
                snprintf(zOut, (size_t)nSize, "%s (%d/%d) (%d)", zName, t0.nLoaded, t0.nSpare, t1.nSpare);
            else
                snprintf(zOut, (size_t)nSize, "%s (%d/%d)", zName, t0.nLoaded, t0.nSpare);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            // These categories show the spare count alone. When it is used up, category 8 keeps
            // the name before the dash, while the others read just like an empty category.
            if (!t0.ptAmmoType)
                snprintf(zOut, (size_t)nSize, "?NO AMMO TYPE");
            else if (t0.nSpare <= 0)
                snprintf(zOut, (size_t)nSize, eCategory == 8 ? "%s -" : " - ", zName);
            else
                snprintf(zOut, (size_t)nSize, "%s (%d)", zName, t0.nSpare);
            break;
        default: snprintf(zOut, (size_t)nSize, "?UNKNOWN CATEGORY"); break;
    }
}

// Whether the pool of a fire type has reached its limit (a negative count has not).
static int Weapon_IsPoolFull(WeaponHandler* ptHandler, const WeaponFireTypeInfo* ptInfo) {
    AmmoItem* ptPool = Weapon_FindAmmoItemOfType(ptInfo->ptAmmoType, ptHandler);
    if (!ptPool || ptInfo->nSpare < 0) return 0;
    return ptInfo->nSpare >= ptPool->nAmmoLimit;
}

// Answers for the first carried weapon of ptType's category, whose own ammunition is examined
// rather than ptType's. Depending on category and isWithAmmo, a 1 means that this very weapon is
// carried or that its ammunition is full; with nothing carried in the category the answer is 0.
int Weapon_GetCategoryInfo(WeaponHandler* ptHandler, WeaponType* ptType, int isWithAmmo, int32 eAmmoKind) {
    if (!ptHandler || !ptType) return 0;
    int32 k = ptType->eCategory;
    WeaponItem* ptCarried = Weapon_FindFirstInCategory(ptHandler, k);
    if (!ptCarried) return 0;
    WeaponFireTypeInfo t0, t1;
    Weapon_GetFireTypeInfo(0, ptHandler, ptCarried, &t0);
    Weapon_GetFireTypeInfo(1, ptHandler, ptCarried, &t1);
    switch (k) {
        case 2:
        case 3:
            if (!isWithAmmo) return ptCarried->nWeaponTypeID == ptType->tId.nIndex;
            if (!t0.ptAmmoType) return 0;
            // With a single ammunition type eAmmoKind has no effect. Otherwise 0 and 1 pick one
            // pool, and any other value asks for both to be full.
            if (!t1.ptAmmoType) return Weapon_IsPoolFull(ptHandler, &t0);
            if (eAmmoKind == 0) return Weapon_IsPoolFull(ptHandler, &t0);
            if (eAmmoKind == 1) return Weapon_IsPoolFull(ptHandler, &t1);
            return Weapon_IsPoolFull(ptHandler, &t0) && Weapon_IsPoolFull(ptHandler, &t1);
        case 12: return ptCarried->nWeaponTypeID == ptType->tId.nIndex;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: {
            AmmoItem* ptPool = Weapon_FindAmmoItemOfType(t0.ptAmmoType, ptHandler);
            // Unlike Weapon_IsPoolFull, this needs at least one spare round: 0 rounds with a limit
            // of 0 is not full here, while 5 of 5 is.
            return ptPool && t0.nSpare > 0 && t0.nSpare >= ptPool->nAmmoLimit;
        }
        default: return 0;
    }
}

void Weapon_ListCarriedWeapons(WeaponHandler* ptHandler) {
    Error_Debug("Weapon_ListCarriedWeapons\n");
    for (Node* p = List_First(&ptHandler->tWeaponTypeList); p; p = List_Next(p)) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(p);
        if (!ptItem->isActive || !ptItem->ptWeaponType) continue;
        Error_Debug("Carrying: %s\n", ptItem->ptWeaponType->tId.zId);
        for (int32 i = 0; i < 2; i++) {
            AmmoType* ptAmmo = static_cast<AmmoType*>(WeaponType_GetAmmoTypeInfo(ptItem->ptWeaponType, i));
            if (ptAmmo) Error_Debug("---------Ammo: %s\n", ptAmmo->tId.zId);
        }
    }
}

/*
==============================================================================
SAVE RECORDS
==============================================================================
*/
// A read item takes its type again from its id; an id the game no longer has leaves it without.
static void WeaponInventory_AmmoAdded(SerializeListType*, void* pxRecord) {
    AmmoItem* ptItem = static_cast<AmmoItem*>(pxRecord);
    ptItem->ptAmmoType = AmmoType_Get(ptItem->nAmmoTypeID);
}
static void WeaponInventory_WeaponAdded(SerializeListType*, void* pxRecord) {
    WeaponItem* ptItem = static_cast<WeaponItem*>(pxRecord);
    ptItem->ptWeaponType = WeaponType_Get(ptItem->nWeaponTypeID);
    // The fire mode is an index read from a file, so it is checked before use; the unsigned cast
    // catches negatives too, and both -1 and 3 become 0.
    if ((uint32)ptItem->nFireMode >= 3) ptItem->nFireMode = 0;
}

// The order matters: the two records come first, the list types are built on them, and the
// handler's own fields refer to the list types. The sizes 3, 6 and 3 match the rows of the tables,
// so a new field changes both.
void WeaponInventory_Register(void) {
    static const ParamField atAmmo[] = {
        PARAM_FIELD("AmmoCount", Int32, AmmoItem, nAmmoCount, PARAM_FLAG_FILE),
        PARAM_FIELD("AmmoLimit", Int32, AmmoItem, nAmmoLimit, PARAM_FLAG_FILE),
        PARAM_FIELD("AmmoTypeID", Int32, AmmoItem, nAmmoTypeID, PARAM_FLAG_FILE),
    };
    static const ParamField atWeapon[] = {
        PARAM_FIELD("FireTypeAmmoCount0", Int32, WeaponItem, anLoaded[0], PARAM_FLAG_FILE),
        PARAM_FIELD("FireTypeAmmoCount1", Int32, WeaponItem, anLoaded[1], PARAM_FLAG_FILE),
        PARAM_FIELD("WeaponTypeID", Int32, WeaponItem, nWeaponTypeID, PARAM_FLAG_FILE),
        PARAM_FIELD("FireMode", Int32, WeaponItem, nFireMode, PARAM_FLAG_FILE),
        PARAM_FIELD("isActive", Bool8, WeaponItem, isActive, PARAM_FLAG_FILE),
        PARAM_FIELD("isLaserDotOn", Bool8, WeaponItem, isLaserDotOn, PARAM_FLAG_FILE),
    };
    weaponinventory.ptAmmoRecord = PARAMLIST_ADD_FIELDS(ParamList_New(3), atAmmo);
    weaponinventory.ptWeaponRecord = PARAMLIST_ADD_FIELDS(ParamList_New(6), atWeapon);
    weaponinventory.ptAmmoList = SerializeList_NewType(nullptr, "AmmoItem", nullptr, weaponinventory.ptAmmoRecord,
                                                       (int32)sizeof(AmmoItem), WeaponInventory_AmmoAdded);
    weaponinventory.ptWeaponList = SerializeList_NewType(nullptr, "WeaponItem", nullptr, weaponinventory.ptWeaponRecord,
                                                         (int32)sizeof(WeaponItem), WeaponInventory_WeaponAdded);
    const ParamField atHandler[] = {
        PARAM_FIELD_OF("AmmoTypeList", ParamType_SerializeList, offsetof(WeaponHandler, tAmmoTypeList), PARAM_FLAG_FILE),
        PARAM_FIELD_OF("WeaponTypeList", ParamType_SerializeList, offsetof(WeaponHandler, tWeaponTypeList), PARAM_FLAG_FILE),
        PARAM_FIELD("iActiveWeapon", Int32, WeaponHandler, iActiveWeapon, PARAM_FLAG_FILE),
    };
    // The rows are copied because the table is const and the list types exist only at run time;
    // each list field gets its own list type through pxExtra.
    ParamField atRows[3] = {atHandler[0], atHandler[1], atHandler[2]};
    atRows[0].pxExtra = weaponinventory.ptAmmoList;
    atRows[1].pxExtra = weaponinventory.ptWeaponList;
    weaponinventory.ptSerializeList = PARAMLIST_ADD_FIELDS(ParamList_New(3), atRows);
}

// Frees in the reverse order of use: the handler's fields, then the list types, then the records
// they were built on. Clearing the struct makes WeaponInventory_GetSerializeList return null
// again.
void WeaponInventory_Unregister(void) {
    ParamList_Free(weaponinventory.ptSerializeList);
    if (weaponinventory.ptAmmoList) SerializeList_DeleteType(weaponinventory.ptAmmoList);
    if (weaponinventory.ptWeaponList) SerializeList_DeleteType(weaponinventory.ptWeaponList);
    ParamList_Free(weaponinventory.ptAmmoRecord);
    ParamList_Free(weaponinventory.ptWeaponRecord);
    weaponinventory = {};
}

// Null before registration; the list stays owned here and must not be freed by the caller.
ParamList* WeaponInventory_GetSerializeList(void) { return weaponinventory.ptSerializeList; }

// Must run after the weapon list has been read, since the saved index counts into that list. The
// shown weapon is not saved and becomes the active one, and automatic fire starts switched off.
void WeaponInventory_AfterDeSerialize(WeaponHandler* ptHandler) {
    WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, ptHandler->iActiveWeapon);
    ptHandler->ptActiveItem = ptHandler->ptShownItem = ptItem;
    ptHandler->isAutoFire = 0;
}
