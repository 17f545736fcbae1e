// The shop (see netshop.h): its item list, the slot selector's callbacks, buying on either side,
// the equipment the server hands out, and the shop's natives and console commands. Main thread
// only. Invariant: atItems[i].nItemID == i for every i below nItemCount.
#include "net/netshop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "menus/menutext.h"
#include "menus/slotselector.h"
#include "net/netclient.h"
#include "net/netcommand.h"
#include "net/netgameslots.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netsession.h"
#include "net/netshopslots.h"
#include "net/networkserver.h"
#include "script/script.h"

// The shop turns the game's weapon and ammunition types into one numbered list, shows it through a
// slot selector and sells from it. Creating the task makes the selector and fills the list; a
// click ends in Netshop_Buy, which decides at once on the server and sends a request from a
// client. That request arrives in Netshop_HandleBuyRequest, and both ways meet in
// Netshop_ServerBuy, which debits the account and hands out the equipment. The functions share one
// static record, whose shop pointer is null while no shop task exists, so the list functions check
// it first.
SLOTS_DEFINE(ShopNet, ShopNetSlots, SHOPNET_SLOTS)

static struct {
    // Zero while the task type is not registered.
    uint16 eType;
    Netshop* ptShop;
} netshop = {0, nullptr};

// Zero before Netshop_RegisterTaskType and again after Netshop_UnregisterTaskType.
uint16 Netshop_GetTaskType(void) { return netshop.eType; }
Netshop* Netshop_Get(void) { return netshop.ptShop; }

// Categories count from 1, so the name of category c is at c - 1: category 4 reads entry 3,
// "SNIPER RIFLES".
static const char* const netshop_azCategories[NETSHOP_AMMO_CATEGORY] = {
    "SIDEARMS", "SMGs", "ASSAULT RIFLES", "SNIPER RIFLES", "SHOTGUNS", "HEAVY WEAPONS", "GRENADES", "OTHER", "AMMO",
};

// Null when there is no local id yet (negative), no client record for it, or the record is not the
// local one; callers have to handle null.
static NetworkClient* Netshop_LocalPlayer(void) {
    int32 nLocal = NetManager_GetLocalId();
    NetworkClient* p = nLocal >= 0 ? NetManager_FindClientById(nLocal) : nullptr;
    return p && NetworkClient_IsLocal(p) ? p : nullptr;
}

// The local player's money: the server keeps it in the record, a client as the server last said.
static int32 Netshop_LocalMoney(const NetworkClient* p) {
    return NetManager_IsServer() ? p->nMoney : NetworkCommand_GetLocalMoney();
}

/*
==============================================================================
THE LIST
==============================================================================
*/
const NetshopItem* Netshop_FindItem(int32 nItem) {
    // The id is the index, so no search is needed. The pointer leads into the shop's own array,
    // and the next Netshop_Fill overwrites what it points to, so it must not be kept.
    Netshop* s = netshop.ptShop;
    if (!s || nItem < 0 || nItem >= s->nItemCount) return nullptr;
    return &s->atItems[nItem];
}

void Netshop_AddItem(const NetshopItem* ptItem) {
    Netshop* s = netshop.ptShop;
    if (!s) return;
    // The check comes before the entry is taken, as the copy below would otherwise write past the
    // array.
    if (s->nItemCount >= NETSHOP_MAX_ITEMS) Error_Fatal("Shop is full");
    NetshopItem* p = &s->atItems[s->nItemCount];
    *p = *ptItem;
    // The id in the caller's record is replaced by the position, which keeps id and index equal.
    // The first item gets 0, so 0 is a valid id.
    p->nItemID = s->nItemCount++;
}

// Called once for each weapon type. nAmount stays 0 for weapons, which NetManager_AddEquipment
// later turns into its default amount.
static void Netshop_AddWeaponItem(WeaponType* ptType, void* pxShop) {
    Netshop* s = (Netshop*)pxShop;
    NetshopItem t{};
    snprintf(t.zName, sizeof(t.zName), "%.31s", ptType->zName);
    t.nPrice = ptType->nShopPrice;
    t.eItemType = NETSHOP_WEAPON;
    t.nPickupID = ptType->tId.nIndex;
    t.isTeam0 = ptType->isBadGuysBuy, t.isTeam1 = ptType->isGoodGuysBuy;
    t.nShopCategory = ptType->nShopCategory;
    // A medipack that is not for sale stays in the list but is closed to both teams. Leaving it
    // out would shift the ids of all items after it.
    if (ptType->eCategory == NETSHOP_MEDIPACK_CATEGORY && !s->isMedipackForSale) t.isTeam0 = t.isTeam1 = 0;
    Netshop_AddItem(&t);
}

// Ammunition is open to both teams and has no shop category; the selector reaches it through the
// weapon carried, not by a place of its own.
static void Netshop_AddAmmoItem(AmmoType* ptType, void*) {
    NetshopItem t{};
    snprintf(t.zName, sizeof(t.zName), "%.31s", ptType->zShopName);
    t.nPrice = ptType->nShopPrice;
    t.eItemType = NETSHOP_AMMO;
    t.nPickupID = ptType->tId.nIndex;
    t.nAmount = ptType->nShopAmount;
    t.isTeam0 = t.isTeam1 = 1;
    Netshop_AddItem(&t);
}

static void Netshop_ItemPicked(SlotSelector*, SlotCategory* ptCategory, int32* pnSlotValue, int32 nSlot);
// On the ammunition page the slot's value is a slot number from 1 to 4, not an item id;
// Netshop_AmmoPicked finds the item at the moment of the click.
static void Netshop_AmmoPickedCB(SlotSelector*, SlotCategory*, int32* pnSlotValue, int32) {
    if (pnSlotValue) Netshop_AmmoPicked(*pnSlotValue);
}
static void Netshop_GetItemTextCB(int32 nItem, char* zText) { Netshop_GetItemText(nItem, zText); }

// The selector's categories as the list says: weapons by their shop category and slot, and the
// ammunition page's four slots.
static void Netshop_FillSelector(Netshop* s) {
    // Without a selector the list itself is still complete, so buying by item id keeps working.
    if (!s->ptSelector) return;
    // The category and slot calls work on the current selector, so the shop's is made current for
    // the filling and the previous one put back at the end. If there was none, the shop's stays
    // current.
    SlotSelector* ptPrevious = SlotSelector_GetCurrent();
    SlotSelector_SetCurrent(s->ptSelector);
    // Every slot is emptied with -1 first, otherwise places from an earlier fill would keep ids
    // that now mean other items.
    for (int32 c = 1; c <= NETSHOP_AMMO_CATEGORY; c++) {
        SlotSelector_SetCategory(c, netshop_azCategories[c - 1]);
        for (int32 i = 0; i < SLOTSELECTOR_SLOTS; i++) SlotSelector_SetSlot(i, -1);
    }
    for (int32 i = 0; i < s->nItemCount; i++) {
        const NetshopItem* p = &s->atItems[i];
        // Ammunition items are skipped: their page holds slot numbers, set further down.
        if (p->eItemType != NETSHOP_WEAPON) continue;
        WeaponType* ptType = WeaponType_Get(p->nPickupID);
        if (!ptType) Error_Fatal("Weapon not recognized");
        int32 c = ptType->nShopCategory, k = ptType->nShopSlot;
        // A weapon outside categories 1 to 9 or slots 1 to 9 gets no place in the menu but keeps
        // its item and id.
        if (c < 1 || c > 9 || k < 1 || k > 9) continue;
        SlotSelector_SetCategory(c, netshop_azCategories[c - 1]);
        SlotSelector_SetSlot(k, p->nItemID);
    }
    // The loop leaves the category of the last placed weapon selected, so the ammunition page has
    // to be selected again. It gets its own callbacks because its values are slot numbers, which
    // the item callbacks would read as item ids.
    SlotSelector_SetCategory(NETSHOP_AMMO_CATEGORY, netshop_azCategories[NETSHOP_AMMO_CATEGORY - 1]);
    if (SlotCategory* ptAmmo = SlotSelector_FindCategory(NETSHOP_AMMO_CATEGORY)) {
        ptAmmo->pfOnClick = Netshop_AmmoPickedCB;
        ptAmmo->pfIsEnabled = Netshop_IsAmmoEnabled;
        ptAmmo->pfGetText = Netshop_GetAmmoText;
    }
    for (int32 k = NETSHOP_AMMOSLOT_PRIMARY_I; k <= NETSHOP_AMMOSLOT_MEDIPACK; k++) SlotSelector_SetSlot(k, k);
    SlotSelector_Deselect();
    SlotSelector_SetCurrent(ptPrevious ? ptPrevious : s->ptSelector);
}

// Ids follow the order of enumeration, weapons before ammunition: with 20 weapon types the weapons
// are 0 to 19 and the first ammunition item is 20. A buy request carries only the id and the
// server looks it up in its own list, so client and server must enumerate the same types in the
// same order. The selector comes last because it reads the finished list.
void Netshop_Fill(void) {
    Netshop* s = netshop.ptShop;
    if (!s) return;
    s->nItemCount = 0;
    memset(s->atItems, 0, sizeof(s->atItems));
    WeaponType_EnumerateTypes(Netshop_AddWeaponItem, s);
    AmmoType_EnumerateTypes(Netshop_AddAmmoItem, s);
    Netshop_FillSelector(s);
}

/*
==============================================================================
RULES
==============================================================================
*/
static int Netshop_IsSniperAllowed(void) {
    // The server goes by its own setting; a client only knows the flag in the session record.
    if (NetManager_IsServer()) return NetConfig_tSettings.isAllowSniperRifles != 0;
    return NetManager_GetSession()->isSniperRifles != 0;
}

// A team number other than 0 or 1 may buy nothing.
static int Netshop_IsTeamAllowed(const NetshopItem* p, int32 nTeam) {
    return (nTeam == 0 && p->isTeam0) || (nTeam == 1 && p->isTeam1);
}

// A sniper rifle while they are not allowed.
static int Netshop_IsRefusedRifle(const NetshopItem* p) {
    return p->eItemType == NETSHOP_WEAPON && p->nShopCategory == NETSHOP_SNIPER_CATEGORY && !Netshop_IsSniperAllowed();
}

// Tests everything before it subtracts, so the balance is unchanged when 0 is returned. The exact
// price is enough: a balance of 500 buys an item for 500 and leaves 0.
int Netshop_Debit(int32 nItem, int32* pnBalance, int32 nTeam) {
    const NetshopItem* p = Netshop_FindItem(nItem);
    if (!p || !Netshop_IsTeamAllowed(p, nTeam) || Netshop_IsRefusedRifle(p) || *pnBalance < p->nPrice) return 0;
    *pnBalance -= p->nPrice;
    return 1;
}

// The shop is closed only to a player who is alive in the world and outside his own spawn area. A
// dead player, or one not yet in the world, may buy without the area being asked.
int Netshop_IsOpenFor(NetworkClient* ptClient) {
    if (!ptClient) return 0;
    const NetGameSlots* g = NetGame_GetSlots();
    bool isInGame = !ptClient->isDead && Slots_Call(g->pfIsInWorld, ptClient) && Slots_Call(g->pfIsAlive, ptClient);
    return !isInGame || Slots_Call(ShopNet_GetSlots()->pfIsInOwnSpawnArea, ptClient);
}

/*
==============================================================================
BUYING
==============================================================================
*/
void NetManager_AddEquipment(int32 nItem, int32 nPlayer) {
    // Hands out the item without looking at price, team or balance; Netshop_ServerBuy settles
    // those before it calls this.
    NetManager_Logf("AddEquipment: Adding itemID=%d to client[%d]\n", nItem, nPlayer);
    const NetshopItem* p = Netshop_FindItem(nItem);
    NetworkClient* ptClient = NetManager_FindClientById(nPlayer);
    if (!p || !ptClient) return;
    // A dead player's new weapon takes the place of the other of its category; a living one's
    // inventory was asked before the buy (the shop only offers what it can take).
    if (p->eItemType == NETSHOP_WEAPON && ptClient->isDead)
        Slots_Call(ShopNet_GetSlots()->pfRemoveOthersOfCategory, ptClient, p->nPickupID);
    // The message names the game's type index (nPickupID), not the shop's item id. An amount below
    // 1 is sent as 10000, so a weapon item with 0 goes out as 10000 while ammunition with 30 stays
    // 30.
    GMEquip t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.eClass = p->eItemType, t.nItem = p->nPickupID, t.nAmount = p->nAmount < 1 ? 10000 : p->nAmount;
    t.nNetworkId = nPlayer;
    uint8 a[24];
    GameMsg_Encode(t, GAMEMSG_CODE('E', 'Q', 'U', 'I'), a, sizeof(a));
    // Every player has it, the server's own copy of the buyer too (its own player on a listen
    // server, the bodies it keeps on a dedicated one).
    for (NetworkClient* c = NetManager_GetClient(); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkId != 0) NetManager_SendMessage(0, a, sizeof(a), c->nNetworkId, 0);
    // The loop above leaves out id 0, so the server gets exactly one copy here whether or not a
    // client record has that id.
    NetManager_SendMessage(0, a, sizeof(a), 0, 0);
}

// The server's decision on one buy by a player: its answer text, the account debited on success.
static const char* Netshop_ServerBuy(NetworkClient* ptClient, int32 nItem) {
    // Null means an unknown item, and the callers deal with it themselves. Netshop_Buy compares
    // the success text "BOUGHT" word for word, so a change here must be made there too.
    if (!Netshop_FindItem(nItem)) return nullptr;
    if (!Netshop_IsOpenFor(ptClient)) return "SHOP CLOSED";
    // The debit works on a copy, and the account is written only after it succeeded.
    int32 nBalance = ptClient->nMoney;
    // One answer covers the wrong team, a refused sniper rifle and too little money, since
    // Netshop_Debit returns the same 0 for each.
    if (!Netshop_Debit(nItem, &nBalance, ptClient->nTeam)) return "TOO EXPENSIVE OR INCOMPATIBLE";
    ptClient->nMoney = nBalance;
    NetManager_AddEquipment(nItem, ptClient->nNetworkId);
    return "BOUGHT";
}

// Serves remote players only: sender 0 is turned away, as the server's own player buys directly
// through Netshop_Buy.
void Netshop_HandleBuyRequest(int32 nSender, int32 nItem) {
    NetworkClient* p = NetManager_FindClientById(nSender);
    if (!NetManager_IsServer() || !p || nSender == 0) return;
    // A list that is still empty is filled now; otherwise every request would be answered with
    // "ITEM NOT FOUND".
    if (netshop.ptShop && netshop.ptShop->nItemCount == 0) Netshop_Fill();
    const char* zAnswer = Netshop_ServerBuy(p, nItem);
    if (!zAnswer) zAnswer = "ITEM NOT FOUND";
    NetManager_Logf("Netshop: [%d] %s buys item %d: %s\n", nSender, p->zName, nItem, zAnswer);
    // The buyer gets an answer after a refusal as well as after a purchase.
    NetworkClient_SendAccountText(p, zAnswer);
}

void Netshop_Buy(int32 nItem) {
    // Empty selector slots hold -1, so a click on one ends here.
    if (nItem < 0) {
        NetManager_Log("Netshop: Bad item ID. Purchase canceled\n");
        return;
    }
    // A client neither tests nor debits anything here; the server decides and its answer comes
    // back later.
    if (!NetManager_IsServer()) {
        NetManager_Logf("Netshop: Sending buy request, nItemnID=%d\n", nItem);
        NetworkCommand_SendBuyRequest(nItem);
        return;
    }
    NetworkClient* p = Netshop_LocalPlayer();
    // Without a local player on the server nothing is bought, and the log says the purchase
    // failed.
    const char* zAnswer = p ? Netshop_ServerBuy(p, nItem) : nullptr;
    NetManager_Log(zAnswer && strcmp(zAnswer, "BOUGHT") == 0 ? "Server purchase OK\n" : "Server purchase FAILED\n");
}

/*
==============================================================================
THE SELECTOR'S CALLBACKS
==============================================================================
*/
static void Netshop_ItemPicked(SlotSelector*, SlotCategory* ptCategory, int32* pnSlotValue, int32 nSlot) {
    int32 nItem = pnSlotValue ? *pnSlotValue : -1;
    NetManager_Logf("Netshop_ItemPicked(): cat=%d,slot=%d,id=%d\n", ptCategory ? ptCategory->nKey : -1, nSlot, nItem);
    Netshop_Buy(nItem);
}

// Applies the same team, rifle and price rules as Netshop_Debit, but to the money known on this
// side, so the menu offers what the server should accept. It changes nothing.
int Netshop_IsItemEnabled(int32 nItem) {
    NetworkClient* p = Netshop_LocalPlayer();
    const NetshopItem* ptItem = Netshop_FindItem(nItem);
    const NetGameSlots* g = NetGame_GetSlots();
    if (!p || !ptItem || !Slots_Call(g->pfIsInWorld, p)) return 0;
    if (!Netshop_IsTeamAllowed(ptItem, p->nTeam) || Netshop_IsRefusedRifle(ptItem)) return 0;
    if (Netshop_LocalMoney(p) < ptItem->nPrice) return 0;
    // Only a living player's inventory is asked. For a dead one NetManager_AddEquipment removes
    // the other weapons of the category, so there is room.
    if (ptItem->eItemType == NETSHOP_WEAPON && Slots_Call(g->pfIsAlive, p))
        return Slots_Call(ShopNet_GetSlots()->pfCanTakeWeapon, p, ptItem->nPickupID);
    return 1;
}

// The localized name of a weapon or ammunition name ("weapons/strings/<name>"), or the name.
static const char* Netshop_LocalName(const char* zName) {
    char zKey[96];
    snprintf(zKey, sizeof(zKey), "weapons/strings/%.63s", zName);
    const char* z = Language_FindString(zKey);
    return z ? z : zName;
}

// The buffer must hold 256 bytes, as its size is not passed. An unknown id gives a placeholder
// text instead of leaving the buffer unset.
void Netshop_GetItemText(int32 nItem, char* zText) {
    const NetshopItem* p = Netshop_FindItem(nItem);
    if (!p) {
        snprintf(zText, 256, "(Netshop: No item)");
        return;
    }
    snprintf(zText, 256, "$%d: %.200s", p->nPrice, Netshop_LocalName(p->zName));
}

// The ammunition slot's weapon category and fire mode.
static void Netshop_AmmoSlotWeapon(int32 nSlot, int32* peCategory, int32* pnMode) {
    *peCategory = nSlot == NETSHOP_AMMOSLOT_SIDEARM ? 2 : nSlot == NETSHOP_AMMOSLOT_MEDIPACK ? NETSHOP_MEDIPACK_CATEGORY : 3;
    *pnMode = nSlot == NETSHOP_AMMOSLOT_PRIMARY_II ? 1 : 0;
}

// What an ammunition slot sells: the weapon the local player carries there and its item; 0 with
// the log line of what is missing.
static int Netshop_FindAmmoItem(int32 nSlot, WeaponType** pptWeapon, const NetshopItem** pptItem, int isLogged) {
    *pptWeapon = nullptr, *pptItem = nullptr;
    // Slot 2 (sidearm) gives weapon category 2 with fire mode 0; slot 3 (second primary) gives
    // category 3 with mode 1, so both primary slots lead to the same weapon but to different
    // ammunition.
    int32 eCategory, nMode;
    Netshop_AmmoSlotWeapon(nSlot, &eCategory, &nMode);
    NetworkClient* p = Netshop_LocalPlayer();
    auto pfHeld = NetGame_GetSlots()->pfHeldOfCategory;  // empty: nothing is held (not weapon 0)
    int32 nWeapon = p && pfHeld ? pfHeld(p, eCategory) : -1;
    // The slot range is tested here because the mapping above sends unknown numbers to category 3,
    // which would sell primary ammunition for them.
    WeaponType* ptWeapon = p && nSlot >= 1 && nSlot <= 4 ? WeaponType_Get(nWeapon) : nullptr;
    AmmoType* ptAmmo = ptWeapon ? (AmmoType*)WeaponType_GetAmmoTypeInfo(ptWeapon, nMode) : nullptr;
    if (!ptWeapon || !ptAmmo) {
        if (isLogged) {
            if (ptWeapon) NetManager_Log("Netshop: No ammo found for weapon fire\n");
            else NetManager_Logf("Netshop: No weapon or ammo found. AmmoPicked nSlot=%d\n", nSlot);
        }
        return 0;
    }
    Netshop* s = netshop.ptShop;
    // Both the item type and the index must match, since weapon and ammunition types are numbered
    // separately and a weapon item can carry the same index.
    for (int32 i = 0; s && i < s->nItemCount; i++)
        if (s->atItems[i].eItemType == NETSHOP_AMMO && s->atItems[i].nPickupID == ptAmmo->tId.nIndex) {
            *pptWeapon = ptWeapon, *pptItem = &s->atItems[i];
            return 1;
        }
    if (isLogged) NetManager_Log("Netshop: No item found for ammo\n");
    return 0;
}

void Netshop_GetAmmoText(int32 nSlot, char* zText) {
    WeaponType* ptWeapon;
    const NetshopItem* p;
    // The lookup is silent here and in Netshop_IsAmmoEnabled; only an actual click logs what is
    // missing.
    if (!Netshop_FindAmmoItem(nSlot, &ptWeapon, &p, 0)) {
        snprintf(zText, 256, " - ");
        return;
    }
    // Ammunition without a shop name is shown under the name of the weapon it belongs to.
    const char* zName = p->zName[0] ? Netshop_LocalName(p->zName) : Netshop_LocalName(ptWeapon->zName);
    // The price is padded to four places: 150 with an amount of 30 gives "$ 150: name (30)". An
    // amount of 0 or less leaves out the brackets.
    if (p->nAmount > 0) snprintf(zText, 256, "$%4d: %.200s (%d)", p->nPrice, zName, p->nAmount);
    else snprintf(zText, 256, "$%4d: %.200s", p->nPrice, zName);
}

int Netshop_IsAmmoEnabled(int32 nSlot) {
    WeaponType* ptWeapon;
    const NetshopItem* p;
    if (!Netshop_FindAmmoItem(nSlot, &ptWeapon, &p, 0)) return 0;
    int32 eCategory, nMode;
    Netshop_AmmoSlotWeapon(nSlot, &eCategory, &nMode);
    // Not null at this point: the lookup above succeeds only when there is a local player.
    NetworkClient* c = Netshop_LocalPlayer();
    return Netshop_LocalMoney(c) >= p->nPrice && Slots_Call(ShopNet_GetSlots()->pfCanTakeAmmo, c, ptWeapon->tId.nIndex, nMode);
}

// Turns the slot into the item id for the weapon carried now and then takes the same way as any
// other purchase, so the price is tested again there.
void Netshop_AmmoPicked(int32 nSlot) {
    WeaponType* ptWeapon;
    const NetshopItem* p;
    if (Netshop_FindAmmoItem(nSlot, &ptWeapon, &p, 1)) Netshop_Buy(p->nItemID);
}

// The list is made again as the shop opens: the types are the game data's of the map now played.
void Netshop_SelectCurrent(void) {
    Netshop_Fill();
    if (netshop.ptShop && netshop.ptShop->ptSelector) SlotSelector_SetCurrent(netshop.ptShop->ptSelector);
}

/*
==============================================================================
NATIVES AND COMMANDS
==============================================================================
*/
static double Netshop_ActivateCB(int32, char**) {
    NetManager_Log("Netshop_ActivateCB\n");
    Netshop_SelectCurrent();
    return 1.0;
}

static double Netshop_IsOpenCB(int32, char**) {
    NetworkClient* p = Netshop_LocalPlayer();
    // Without a local player the script is told that the shop is open.
    return !p || Netshop_IsOpenFor(p) ? 1.0 : 0.0;
}

static double Netshop_SetInventoryTextCB(int32 nArgs, char** azArgs) {
    // The command's own name counts as an argument, so one slot argument makes nArgs 2. Any other
    // count gives -1 and ends as "?OUT OF RANGE".
    int32 nSlot = nArgs == 2 ? atoi(azArgs[1]) : -1;
    char z[256];
    NetworkClient* p = Netshop_LocalPlayer();
    if (nSlot < 0 || nSlot > 12) snprintf(z, sizeof(z), "?OUT OF RANGE");
    else if (!p) snprintf(z, sizeof(z), "?NO PLAYER FOUND");
    else if (!Slots_Call(ShopNet_GetSlots()->pfInventoryText, p, nSlot, z, (int32)sizeof(z))) snprintf(z, sizeof(z), "?NO WEAPON FOUND");
    // Set in every case, so a failed call shows its reason and not the text from before.
    MenuText_SetCurrentText(z, 0);
    return 1.0;
}

// A whole number and nothing else.
static bool Netshop_ParseAmount(const char* z, int32* pnOut) {
    char* pcEnd = nullptr;
    long n = strtol(z, &pcEnd, 10);
    // "12x" is refused because the parse stops at the x, and an empty text because no digit was
    // read. The limit of one billion either way keeps the cast to int32 exact. Negative numbers
    // pass, so "-50" takes money away.
    if (pcEnd == z || *pcEnd != 0 || n < -1000000000L || n > 1000000000L) return false;
    *pnOut = (int32)n;
    return true;
}

static double Netshop_AddMoneyAllCB(int32 nArgs, char** azArgs) {
    int32 nCaller = NetworkCommand_GetCaller();
    // A caller of -1 is not a player and needs no authorization; a player must be authorized
    // first.
    bool isAllowed = nCaller == -1 || NetworkCommand_IsAuthorized();
    if (!isAllowed) {
        NetworkCommand_SetResultText("Not authorized");
        return 0.0;
    }
    int32 nAmount = 0;
    if (nArgs != 2 || !Netshop_ParseAmount(azArgs[1], &nAmount)) {
        NetworkCommand_SetResultText("Bad input, nothing added");
        return 0.0;
    }
    Netshop_AddMoneyToAll(nAmount);
    char z[48];
    snprintf(z, sizeof(z), "$ %d added to all accounts", nAmount);
    NetworkCommand_SetResultText(z);
    return 1.0;
}

static double Netshop_AccountsCB(int32, char**) {
    int32 nCaller = NetworkCommand_GetCaller();
    // The list is sent to the calling player, so a call without one (-1) has nowhere to send it
    // and is refused.
    if (!NetManager_IsServer() || nCaller == -1) {
        NetworkCommand_SetResultText("Not on server or not remote eval");
        return 0.0;
    }
    if (!NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Not authorized");
        return 0.0;
    }
    std::vector<GMList::Line> tLines;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        GMList::Line t{};
        // The size before the push is the line's own position, so lines are numbered from 0
        // without gaps.
        t.nIndex = (int32)tLines.size();
        snprintf(t.zText, sizeof(t.zText), "%.24s: $%d", p->zName, p->nMoney);
        tLines.push_back(t);
    }
    if (tLines.empty()) {
        NetworkCommand_SetResultText("No players found");
        return 0.0;
    }
    NetworkCommand_SetResultText("Listing accounts");
    NetworkCommand_SendTextList(nCaller, tLines.data(), (int32)tLines.size());
    return 1.0;
}

#define FP NETWORKCOMMAND_FROM_PLAYERS
#define FS NETWORKCOMMAND_FROM_SERVER
// The first column is the console name and the second the script native; a null means the command
// lacks that form. The same table must be passed for adding and removing.
static const NetworkCommandEntry netshop_atCommands[] = {
    {nullptr, "Netshop_SetInventoryText", "[slot]", "", Netshop_SetInventoryTextCB, 0},
    {nullptr, "Netshop_Activate", "", "", Netshop_ActivateCB, 0},
    {nullptr, "Netshop_isOpen", "", "", Netshop_IsOpenCB, 0},
    {"addmoney", "Netshop_AddMoneyAll", "[amount]",
     "'sv addmoney <amount>' adds money to every account (the server's consoles, or a player after rcon).",
     Netshop_AddMoneyAllCB, FP | FS},
    {"accounts", nullptr, "", "'sv accounts' lists every player's money (after rcon).", Netshop_AccountsCB, FP},
};
#undef FP
#undef FS

/*
==============================================================================
THE TASK
==============================================================================
*/
static void Netshop_Create(QTask* ptQTask, void*) {
    Netshop* s = (Netshop*)ptQTask;
    // The order matters: Netshop_Fill finds the shop through this pointer, reads the medipack flag
    // while adding weapons, and fills the menu only if the selector already exists.
    netshop.ptShop = s;
    s->nItemCount = 0;
    s->isMedipackForSale = 1;
    SlotSelectorInit tInit{Netshop_ItemPicked, Netshop_IsItemEnabled, Netshop_GetItemTextCB};
    s->ptSelector = SlotSelector_New(ptQTask, &tInit);
    if (s->ptSelector) SlotSelector_SetCurrent(s->ptSelector);
    Netshop_Fill();
}

static void Netshop_Delete(QTask* ptQTask) {
    // The pointer is cleared only if it still means this task, so deleting an older shop does not
    // cut off a newer one.
    if (netshop.ptShop == (Netshop*)ptQTask) netshop.ptShop = nullptr;
}

// The ammunition page's slot numbers 1 to 4 for the menu scripts.
static const char* const netshop_azAmmoSlots[4] = {"Netshop_AMMOSLOT_PRIMARY_I", "Netshop_AMMOSLOT_SIDEARM",
                                                   "Netshop_AMMOSLOT_PRIMARY_II", "Netshop_AMMOSLOT_MEDIPACK"};

void Netshop_RegisterTaskType(void) {
    // The type must exist before the handlers are linked, as they are attached to its number. The
    // size registered is that of Netshop, which is what lets the create handler cast the task to
    // it.
    netshop.eType = QTaskType_New("Netshop", (int32)sizeof(Netshop), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Netshop_Create},
        {QTASK_EVENT_DELETE, Netshop_Delete},
    };
    QTASK_LINK_HANDLERS(netshop.eType, atRows);
    NetworkCommand_AddCommands(netshop_atCommands, (int32)Q_ARRAYSIZE(netshop_atCommands));
    // The constants start at 1, matching the slot numbers the ammunition lookup accepts: the
    // sidearm, at index 1, becomes 2.
    for (int32 i = 0; i < 4; i++) Script_RegisterIntConstant(netshop_azAmmoSlots[i], i + 1);
}

// Takes back the commands and script constants before the type goes. Afterwards Netshop_Get
// returns null and lookups find no items.
void Netshop_UnregisterTaskType(void) {
    NetworkCommand_RemoveCommands(netshop_atCommands, (int32)Q_ARRAYSIZE(netshop_atCommands));
    for (const char* z : netshop_azAmmoSlots) Script_UnregisterSymbol(z);
    QTaskType_Delete(netshop.eType);
    netshop.eType = 0;
    netshop.ptShop = nullptr;
}
