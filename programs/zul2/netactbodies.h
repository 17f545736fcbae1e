// What the session asks of the level objects and the bomb areas when a player uses one: whether
// the server lets a client's activation or bomb act pass (the object's kind, its state, the
// sender's living body within reach), and the activation or the bomb carried out on each machine
// as the server told it (net/netgameslots.h).
#pragma once

#include "base/qtypes.h"

struct NetworkClient;
struct QTask;
struct GMActivate;

// The reach of a client's activation: from his body to the object's origin or its activation
// point, 4 m (the 2 m of the activation scan from the eye, the body's height and the lag of what
// the sender's machine saw).
#define NETACT_REACH 16384.0

void NetActBodies_ProvideSlots(void);
void NetActBodies_WithdrawSlots(void);

// The server's judgement of a client's activation (the slot's function, for the tests).
int NetActBodies_MayActivate(NetworkClient* ptClient, const GMActivate* ptActivate);

// The sound of the player's use that this machine plays at his body, null none (the tests).
QTask* NetActBodies_GetUseSound(int32 nNetworkId);
