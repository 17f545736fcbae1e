// Place-explosive spots: a timed activation where the player fixes an explosive charge to a
// surface. It offers itself to the activation scan only while it is active, only to a viewer
// closer than its "Activate radius (meters)" who looks towards it, and only when nothing else was
// chosen before it; its answer takes the player into the charge-placing state, which moves the
// level task named by "Task ID to place" onto the surface.
#pragma once

#include "gameplay/objects/interact/generictba.h"

struct PlaceExplosiveTBA {
    GenericTBA tGenericTBA;
    float vActivateRadius;  // metres, 0.75 at creation
    int32 nTaskToPlace;     // level task id of the charge, -1 none
};

void PlaceExplosiveTBA_RegisterTaskType(void);
void PlaceExplosiveTBA_UnregisterTaskType(void);
uint16 PlaceExplosiveTBA_GetTaskType(void);
PlaceExplosiveTBA* PlaceExplosiveTBA_From(QTask* ptQTask);
