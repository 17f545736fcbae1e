// Level-of-detail settings: the global detail factors (one LODSettings task) and the switch
// distances of single models (ModelLODSettings tasks) from two scripts - "lod.qsc" for the whole
// game, read when the Flow makes its ModelLODSettingsContainer, and "MISSION:lod.qsc", read by
// the LocalModelLODSettingsContainer that a level's object file places. The level load applies
// the game-wide settings first and the mission's second, so the mission's win; deleting a mission
// setting brings the game-wide values of its model back.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

// The renderer's detail factors, as LODSettings last set them.
struct LODGlobals {
    float avFirstSwitch[3];  // spline, rigid, bone objects: relative to the object radius
    float avCutoff[3];
    float vRadiusInfluence;
    float vIdealRadius;      // world units
};

void LODSettings_RegisterTaskTypes(void);
void LODSettings_UnregisterTaskTypes(void);

// The game-wide container under the Flow; it reads "lod.qsc" at once.
QTask* LOD_NewGameContainer(QTask* ptParent);
// UpdateInternalData to the game-wide container and everything below it, then to the mission's.
void LOD_ApplyAll(void);
// The mission's container goes (with the level), and with it the mission's model settings.
void LOD_DeleteMissionContainer(void);

const LODGlobals* LOD_GetGlobals(void);
QTask* LOD_GetGameContainer(void);
QTask* LOD_GetMissionContainer(void);
uint16 LODSettings_GetType(void);
uint16 ModelLODSettings_GetType(void);
uint16 ModelLODSettingsContainer_GetType(void);
uint16 LocalModelLODSettingsContainer_GetType(void);
