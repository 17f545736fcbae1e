// The table of services the program hands the world. Reading goes through one pointer that is
// never null, so callers test only the slot they need.
#include "world/worldservices.h"

static const WorldServices worldservices_tEmpty = {};
static const WorldServices* worldservices_ptTable = &worldservices_tEmpty;

void World_SetServices(const WorldServices* ptServices) {
    worldservices_ptTable = ptServices ? ptServices : &worldservices_tEmpty;
}

const WorldServices* World_GetServices(void) { return worldservices_ptTable; }
