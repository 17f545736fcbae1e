// Test support: the session modules that the game's hub registers as rows of its network block
// after the network manager, in the program's order, and their removal in reverse, for fixtures
// and benchmarks that run a network manager without the whole program.
#pragma once

#include "net/consoled.h"
#include "net/gamespy.h"
#include "net/mapcontrol.h"
#include "net/netcommand.h"
#include "menus/slotselector.h"
#include "net/netgameitem.h"
#include "net/netshop.h"
#include "net/radiocom.h"
#include "net/networkserver.h"
#include "net/teammanager.h"

inline void NetworkRows_Register(void) {
    NetworkGameItem_RegisterTaskType();
    NetworkCommand_Register();
    Netshop_RegisterTaskType();
    RadioCom_RegisterTaskType();
    MapControl_RegisterTaskType();
    GameSpy_RegisterTaskType();
    ASE_RegisterTaskType();
    Consoled_RegisterTaskType();
    SlotSelector_RegisterTaskType();
    SlotCategory_RegisterTaskType();
    TeamManager_RegisterTaskType();
    Server_RegisterTaskType();
    Client_RegisterTaskType();
}

inline void NetworkRows_Unregister(void) {
    Client_UnregisterTaskType();
    Server_UnregisterTaskType();
    TeamManager_UnregisterTaskType();
    SlotCategory_UnregisterTaskType();
    SlotSelector_UnregisterTaskType();
    Consoled_UnregisterTaskType();
    ASE_UnregisterTaskType();
    GameSpy_UnregisterTaskType();
    MapControl_UnregisterTaskType();
    RadioCom_UnregisterTaskType();
    Netshop_UnregisterTaskType();
    NetworkCommand_Unregister();
    NetworkGameItem_UnregisterTaskType();
}
