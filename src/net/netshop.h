// The shop: the list of what a player can buy (every weapon type, then every ammunition type),
// the shop screen's slot selector (eight weapon categories and an ammunition page) and the buy
// requests. The server decides every purchase: a buy is debited there under the same rules the
// client shows (team, sniper rifles, money, and the shop being open where the buyer stands), and
// the item reaches every machine as an EQUI from the server. The accounts live in the player
// records (networkserver.h has their operations).
//
// Life: one Netshop task, a child of the network manager; the list is rebuilt when the session's
// settings arrive and when the local player is made. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct NetworkClient;
struct SlotSelector;

#define NETSHOP_MAX_ITEMS 120
#define NETSHOP_NAME_SIZE 32
#define NETSHOP_AMMO_CATEGORY 9
#define NETSHOP_SNIPER_CATEGORY 4
#define NETSHOP_MEDIPACK_CATEGORY 8  // the weapon category of the medipack

enum NetshopItemType { NETSHOP_WEAPON = 0, NETSHOP_AMMO = 1 };

// The ammunition page's slots.
enum {
    NETSHOP_AMMOSLOT_PRIMARY_I = 1,
    NETSHOP_AMMOSLOT_SIDEARM = 2,
    NETSHOP_AMMOSLOT_PRIMARY_II = 3,
    NETSHOP_AMMOSLOT_MEDIPACK = 4,
};

struct NetshopItem {
    int32 nItemID;  // index in the list, what a buy request names
    char zName[NETSHOP_NAME_SIZE];
    int32 nPrice;
    uint8 eItemType;  // NETSHOP_WEAPON or NETSHOP_AMMO
    int32 nPickupID;  // weapon id or ammunition id
    int32 nAmount;    // ammunition given, 0 for weapons
    uint8 isTeam0, isTeam1;
    int32 nShopCategory;  // the weapon's shop category (1 to 9), 0 for ammunition
};

struct Netshop {
    QTask tQTask;
    int32 nItemCount;
    NetshopItem atItems[NETSHOP_MAX_ITEMS];
    SlotSelector* ptSelector;
    int32 isMedipackForSale;
};

void Netshop_RegisterTaskType(void);
void Netshop_UnregisterTaskType(void);
uint16 Netshop_GetTaskType(void);  // 0 before registration
Netshop* Netshop_Get(void);        // the shop task, null when none

// Clears and refills the list and the selector from the weapon and ammunition types. More than
// NETSHOP_MAX_ITEMS is fatal ("Shop is full"), as is a weapon item whose type is gone.
void Netshop_Fill(void);
const NetshopItem* Netshop_FindItem(int32 nItem);
// Appends an item (the list's own filling; tests build a list with it); fatal when full.
void Netshop_AddItem(const NetshopItem* ptItem);

// The debit of one buy: team (0 the first flag, 1 the second, others never), sniper rule (a
// rifle of shop category 4 while they are not allowed) and price. 1 with the balance lowered.
int Netshop_Debit(int32 nItem, int32* pnBalance, int32 nTeam);
// Whether the player may use the shop where he is: before spawning, or with his body inside a
// spawn area open to his team.
int Netshop_IsOpenFor(NetworkClient* ptClient);

// The local player buys: a client sends the request, the server's own player buys at once.
void Netshop_Buy(int32 nItem);
// A player's buy request reached the server (LIST command 9): the same rules as the server's
// own buy, the item given with EQUI and the answer "BOUGHT", "TOO EXPENSIVE OR INCOMPATIBLE",
// "SHOP CLOSED" or "ITEM NOT FOUND" as the account text.
void Netshop_HandleBuyRequest(int32 nSender, int32 nItem);
// The server gives a shop item to a player: makes room in a dead player's inventory and sends
// EQUI (class, pickup id, amount or 10000 below 1, player) from id 0 to every player and to
// itself.
void NetManager_AddEquipment(int32 nItem, int32 nPlayer);

// The selector's callbacks and the ammunition page's.
int Netshop_IsItemEnabled(int32 nItem);
void Netshop_GetItemText(int32 nItem, char* zText);  // zText holds 256 bytes
int Netshop_IsAmmoEnabled(int32 nSlot);
void Netshop_GetAmmoText(int32 nSlot, char* zText);
void Netshop_AmmoPicked(int32 nSlot);
// Makes the shop's selector the active one (the shop screen opens).
void Netshop_SelectCurrent(void);
