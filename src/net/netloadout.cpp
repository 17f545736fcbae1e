// The start weapons of a player's body (see netloadout.h).
#include "net/netloadout.h"

#include "net/netclient.h"
#include "net/netgameslots.h"

// The weapon category of the sidearms ("WEAPONCATEGORY_SIDEARM").
#define NETLOADOUT_SIDEARM 2

// Hands a player's body its knife and sidearm through the gameplay slots, looking weapons up by
// name and leaving out one whose id comes back negative.
const char* NetworkClient_TeamPistol(int32 nTeam) { return nTeam == 1 ? "WEAPON_ID_MAKAROV" : "WEAPON_ID_GLOCK"; }

void NetworkClient_GiveStartWeapons(NetworkClient* p, int isClear) {
    const NetGameSlots* g = NetGame_GetSlots();
    if (!p || !Slots_Call(g->pfBodyOf, p)) return;
    if (isClear) Slots_Call(g->pfClearInventory, p);
    const int32 nKnife = Slots_Call(g->pfWeaponId, "WEAPON_ID_KNIFE");
    if (nKnife >= 0) Slots_Call(g->pfAddWeapon, p, nKnife);
    // The sidearm is looked up before the pistol is added and again afterwards, so the choice of
    // hand follows what the inventory really holds; a failed add falls back to the knife.
    int32 nSidearm = Slots_Call(g->pfHeldOfCategory, p, NETLOADOUT_SIDEARM);
    if (nSidearm < 0) {
        const int32 nPistol = Slots_Call(g->pfWeaponId, NetworkClient_TeamPistol(p->nTeam));
        if (nPistol >= 0) Slots_Call(g->pfAddWeapon, p, nPistol);
        nSidearm = Slots_Call(g->pfHeldOfCategory, p, NETLOADOUT_SIDEARM);
    }
    const int32 nInHand = nSidearm >= 0 ? nSidearm : nKnife;
    if (nInHand >= 0) Slots_Call(g->pfActivateWeapon, p, nInHand);
}
