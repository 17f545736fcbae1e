// What the shop and the radio ask of the bodies (net/netshopslots.h) filled from the gameplay
// layer: where a player's body stands among the spawn areas, its weapon inventory, and the radio
// indicator over a remote body.
#pragma once

void NetShopBodies_ProvideSlots(void);
void NetShopBodies_WithdrawSlots(void);
