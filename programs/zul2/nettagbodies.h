// What the name tags and radio labels over the remote bodies ask of the session (the player's
// name, whether the local player watches him) and of the status screen (drawing the label):
// gameplay/humans/remote/humanremotetags.h's slots, installed with the other bodies' slots.
#pragma once

void NetTagBodies_ProvideSlots(void);
void NetTagBodies_WithdrawSlots(void);
