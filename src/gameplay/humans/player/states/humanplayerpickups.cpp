// The player's pickup walk and the swap offers of the action menu (humanplayeraction.h).
#include <cstring>

#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "task/qtasklist.h"

// Decides, for each entry of the pickup list, whether the player takes it outright, is offered a
// swap through the action menu, or leaves it alone. One record carries the request to the pickup's
// event handler and the answer back, so the walk fills it, triggers the event and then reads
// isOffered. Swap offers become menu entries that pair a pickup with a carried weapon. A later
// press of Activate looks the selected pair up again and exchanges the two weapons.
#define PICKUPS_MENU_ENTRIES 6

static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }

void HumanPlayer_OfferSwap(HumanPlayer* p, QTask* ptPickup, WeaponType* ptCarried) {
    const PlayerHandsSlots* s = PlayerHands_GetSlots();
    GunPickup* g = GunPickup_From(ptPickup);
    if (!g || !s->pfSetMenuItem) return;
    // Without a menu reader the duplicate check is skipped and the item is set straight away.
    if (s->pfGetMenuEntry) {
        for (int32 i = 0; i < PICKUPS_MENU_ENTRIES; i++) {
            QTask* ptEntry = nullptr;
            WeaponType* ptWeapon = nullptr;
            int isSelected = 0;
            if (!s->pfGetMenuEntry(i, &ptEntry, &ptWeapon, &isSelected) || ptWeapon != ptCarried) continue;
            GunPickup* e = GunPickup_From(ptEntry);
            // Compares weapon ids, not tasks: with two pickups of one weapon side by side, only
            // the first is listed against the same carried weapon.
            if (e && e->iWeaponID == g->iWeaponID) return;
        }
    }
    s->pfSetMenuItem(ptPickup, T(p), ptCarried);
}

// The menu's selected entry holds this pickup and that carried weapon.
static int IsSwapSelected(QTask* ptPickup, WeaponType* ptCarried) {
    const PlayerHandsSlots* s = PlayerHands_GetSlots();
    if (!s->pfGetMenuEntry) return 0;
    for (int32 i = 0; i < PICKUPS_MENU_ENTRIES; i++) {
        QTask* ptEntry = nullptr;
        WeaponType* ptWeapon = nullptr;
        int isSelected = 0;
        // Here the pickup has to be the very task of the entry, since this one is about to be
        // taken.
        if (s->pfGetMenuEntry(i, &ptEntry, &ptWeapon, &isSelected) && isSelected && ptEntry == ptPickup &&
            ptWeapon == ptCarried)
            return 1;
    }
    return 0;
}

// The carried weapon g given up for the pickup: dropped (with its spare rounds only when the two
// weapons fire different ammunition) and removed; the pickup's weapon is then changed to.
static void Exchange(HumanPlayer* p, WeaponHandler* ptHandler, GunPickup* ptPickup, WeaponType* g) {
    WeaponType* w = GunPickup_GetWeaponType(ptPickup);
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) {
        WeaponTypeAmmoInfo tOld, tNew;
        WeaponType_GetAmmoInfo(&tOld, g);
        WeaponType_GetAmmoInfo(&tNew, w);
        const int isSpare = tOld.atSlot[0].pxAmmoType != tNew.atSlot[0].pxAmmoType;
        HumanPlayer_DropWeapon(p, g, isSpare);
        Weapon_Remove(g->tId.zId, ptHandler, isSpare);
    }
    // Changes weapon only when the hands held the one given up or hold none now; any other active
    // weapon stays in use.
    if (Weapon_GetActiveWeaponType(ptHandler) == g || !Weapon_GetActiveWeaponType(ptHandler)) p->nChangeWeaponID = w->tId.nIndex;
}

void HumanPlayer_UpdatePickups(HumanPlayer* p) {
    Human* h = &p->tHuman;
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler);
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS);
    if (h->isDead || !ptList) return;
    PickupRecord r{};
    r.ptHuman = T(p);
    const HumanView* v = HumanView_FromHuman(h);
    r.tPosition = v ? *HumanView_GetPos(v) : *Human_GetPosition(h);
    const uint16 ePickup = ObjectEvents_GetEvent(OBJECTEVENT_PICKUP);
    const int isActivate = h->avChannel[HUMANINPUT_ACTIVATE] != 0.0f && h->avLastChannel[HUMANINPUT_ACTIVATE] == 0.0f;
    // During a weapon change, or with a weapon type pending, guns are passed over while the other
    // pickups are still triggered.
    const int isGunsOffered = ptHandler && p->Action.nStateState != HUMANPLAYER_ACTION_CHANGE_WEAPON && !p->ptPendingWeaponType;
    for (int32 i = 0; i < ptList->nCount; i++) {
        QTask* ptPickup = ptList->aptQTask[i];
        GunPickup* ptGun = GunPickup_From(ptPickup);
        // The record is shared by the whole walk, so the previous pickup's answer must be cleared
        // first.
        r.isOffered = 0;
        if (!ptGun) {
            r.isTake = 1;
            QTask_TriggerOptionalQTaskEvent(ptPickup, ePickup, &r);
            continue;
        }
        // A weapon out of reach answers nothing: its own test comes first in its handler, so the
        // inventory is asked only about the few within reach.
        if (!isGunsOffered || !GunPickup_IsInReach(ptGun, &r.tPosition, 0.0f, 0)) continue;
        WeaponType* w = GunPickup_GetWeaponType(ptGun);
        if (!w) continue;
        WeaponType* g = Weapon_FindNextInCategory(ptHandler, nullptr, w->eCategory);
        int isSwap = 0;
        r.isTake = 0;
        // Example: with two weapons of the category carried and the second selected in the menu,
        // the loop skips the first, finds the second and sets isTake. With no matching selection g
        // ends up null, and the pickup is neither taken nor offered on this tick.
        if (isActivate && g) {
            WeaponType* ptFound = nullptr;
            for (WeaponType* c = g; c; c = Weapon_FindNextInCategory(ptHandler, c, w->eCategory))
                if (IsSwapSelected(ptPickup, c)) { ptFound = c; break; }
            g = ptFound;
            if (g) r.isTake = 1, isSwap = 1;
        } else if (Weapon_FindWeaponItem(w->tId.zId, ptHandler) && Weapon_IsCarried(w->tId.zId, ptHandler)) {
            r.isTake = 1;
            g = nullptr;
        } else if (!g) {
            r.isTake = 1;
            // Nothing of this category is carried, so g is null and neither branch after the event
            // does anything.
            isSwap = 1;
        }
        QTask_TriggerOptionalQTaskEvent(ptPickup, ePickup, &r);
        if (isSwap) {
            if (r.isOffered && g) {
                Exchange(p, ptHandler, ptGun, g);
                // At most one exchange happens per call.
                return;
            }
        } else if (r.isOffered && !Human_GetActivateObject(h) && g) {
            for (WeaponType* c = g; c; c = Weapon_FindNextInCategory(ptHandler, c, w->eCategory)) HumanPlayer_OfferSwap(p, ptPickup, c);
        }
    }
}
