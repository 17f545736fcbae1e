// A multiplayer client's pickups and drops are the server's to decide: the client asks with "RQPU"
// (take this game item) and "RQDR" (drop this weapon), and the server answers every client with
// "PICK" and "DROP", on which the client's session gives or drops the weapon. The messages go
// through the weapon handler's session slots (weaponnet.h); with no session nothing is sent.
//
//   RQPU, 20 bytes: +0 code, +4 network time, +8 game-item id (zero-extended), +12 weapon id,
//                   +16 the requester's network id.
//   RQDR, 72 bytes: +0 code, +4 network time, +48 weapon id, +68 the sender's network id; the
//                   other words are zero (the server drops the weapon where it sees the body).
#pragma once

#include "base/qtypes.h"

struct GunPickup;
struct HumanPlayer;

#define PICKUPREQUEST_RQPU_SIZE 20
#define PICKUPREQUEST_RQDR_SIZE 72

// The local player takes a gun pickup in a multiplayer game: a weapon of the category of the held
// one (another type) waits in the player for the change of weapons (atPickupRequest); any other is
// asked for at once, once while the request is on its way (isPickupRequested).
void PickupRequest_Take(HumanPlayer* ptPlayer, GunPickup* ptPickup);
// Sends "RQPU" for the pickup unless one is on its way; 1 when sent.
int PickupRequest_SendPickup(GunPickup* ptPickup);
// The gun pickup of that game item in the pickup list, or null.
GunPickup* PickupRequest_FindItem(int32 nGameItemID);
// Sends "RQDR" for the weapon.
void PickupRequest_SendDrop(int32 nWeaponID);
// The change of weapons' turn: the waiting pickup request, when its item still lies there and
// was not asked for yet, is sent; the waiting request is cleared once sent.
void PickupRequest_ServeWaiting(HumanPlayer* ptPlayer);
