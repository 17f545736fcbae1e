// What a player's record asks of the bodies when the server tells it of equipment and weapons,
// and what its own position update and the lookups by human need, filled from the gameplay layer
// (net/netgameslots.h). The activations, the bomb, grenades and weapon requests have no body
// module behind them yet: those slots stay empty.
#pragma once

void NetClientBodies_ProvideSlots(void);
void NetClientBodies_WithdrawSlots(void);
