// What a player's record asks of the bodies when the server tells it of equipment and weapons,
// and what its own position update and the lookups by human need, filled from the gameplay layer
// (net/netgameslots.h), with a granted weapon kept pending while the local player changes to the
// knife. The activations and the bomb are zul2/netactbodies.h's, installed with these.
#pragma once

void NetClientBodies_ProvideSlots(void);
void NetClientBodies_WithdrawSlots(void);
