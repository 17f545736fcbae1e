// The world's slot record, as the modules above it installed their parts.
#include "world/worldslots.h"

SLOTS_DEFINE(World, WorldSlots, WORLD_SLOTS)
