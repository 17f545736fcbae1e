// The session's view of the bodies in the world (net/netgameslots.h) filled from the gameplay
// layer: the local player's human, its weapon handler and inventory, and the gun pickups. The
// remote players' humans and the multiplayer mission's spawn and bomb areas are not built yet, so
// those slots stay empty and a remote player's body is in no world.
#pragma once

struct NetworkClient;
struct QTask;

void NetGameBodies_ProvideSlots(void);
void NetGameBodies_WithdrawSlots(void);

// The human of a player on this machine: the local player's is the current HumanPlayer; null
// for every other player.
QTask* NetGameBodies_GetHuman(NetworkClient* ptClient);

struct C4BombArea;
// The player's body stands within 2 m of the bomb area's box (what his machine saw lags).
int NetGameBodies_IsNearBombArea(NetworkClient* ptClient, const C4BombArea* ptArea);
