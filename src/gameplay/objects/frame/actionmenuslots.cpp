// The action menu's slot table (see actionmenuslots.h).
#include "gameplay/objects/frame/actionmenuslots.h"

SLOTS_DEFINE(ActionMenu, ActionMenuSlots, ACTIONMENU_SLOTS)
