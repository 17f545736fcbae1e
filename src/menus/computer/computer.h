// The map computer: the task that opens the mission computer for the player (the player's
// computer state makes one as his child and deletes it when he puts the device away). One at a
// time: a new one deletes the one before. It opens the requested page (objectives when none is
// asked), centres the map on its parent and closes the menu when it goes. Registering the type
// gives the player's hands their computer slots (the page, the computer made, a key's page while
// it is up, putting it away).
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

void Computer_RegisterTaskType(void);
void Computer_UnregisterTaskType(void);
uint16 Computer_GetTaskType(void);
QTask* Computer_New(QTask* ptParent);
// Deletes the computer (nothing when there is none).
void Computer_Close(void);
QTask* Computer_Get(void);
void Computer_SetPreview(int isPreview);
int Computer_GetPreview(void);
// The page the next computer opens (1 map .. 4 headquarters; anything else: the objectives).
void Computer_SetPage(int32 nPage);
