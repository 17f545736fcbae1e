// What a player carries when he starts a life or changes his outfit: the knife and his team's own
// pistol, the pistol in his hands. The body's inventory is the gameplay layer's (netgameslots.h).
#pragma once

#include "base/qtypes.h"

struct NetworkClient;

// The team's own pistol: "WEAPON_ID_MAKAROV" for team 1, "WEAPON_ID_GLOCK" for the other.
const char* NetworkClient_TeamPistol(int32 nTeam);

// The player's body gets the knife and, when it carries no sidearm, the team's pistol, and takes
// its sidearm in hand (the knife when it has none). With isClear the inventory is emptied first,
// so that the team's pistol is what it carries.
void NetworkClient_GiveStartWeapons(NetworkClient* ptClient, int isClear);
