// Magic object limits: the MagicObjConfigContainer task shows the editor how full the magic object
// type table (1024 entries) is and, on request, saves itself and its children as an object file.
// The Flow runs two configuration scripts at start-up, each expected to make one container with
// the magic object type definitions below it.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define MAGICOBJCONFIG_MAX_TYPES 1024

struct MagicObjConfigContainer {
    QTask tQTask;
    uint8 isSave;           // the editor's "Save" button
    int32 nMaxAllowed;      // 1024
    int32 nInUse;           // entries of the type table with a name
    int32 nTableSize;       // the table's current count
    char zFile[256];        // the configuration script being run when the container was made
};

void MagicObjConfigContainer_RegisterTaskType(void);
void MagicObjConfigContainer_UnregisterTaskType(void);

// Runs a configuration script under the parent; an empty container stands in when it made
// nothing. What it made leaves the level task id table. Returns the task.
QTask* MagicObjConfig_RunScript(QTask* ptParent, const char* zScript);
// Writes the container and its children as an object file; 0 when the file could not be written.
int MagicObjConfig_Save(const char* zFile, QTask* ptContainer);

uint16 MagicObjConfigContainer_GetType(void);

// An editable magic object definition: its name, model and task type (chosen among the script
// constants of the magic object types) and the type's parameter block, which the chosen type fills
// from the configuration's tag items ("MagicObjUpdateTagItems"). Applying its parameters makes its
// definition in the table (replacing one of the same name); deleting it frees the entry for reuse.
struct MagicObjConfig {
    QTask tQTask;
    char zName[16];
    char zModel[16];
    struct MagicObjDefinition* ptDefinition;
    int32 eTaskType;
    void* pxParameters;  // the configuration's own block
};

// Registers the type, the event "MagicObjUpdateTagItems" and the choice list of task types (the
// magic object, bone magic object, shadow volume and human shadow constants first).
void MagicObjConfig_RegisterTaskType(void);
void MagicObjConfig_UnregisterTaskType(void);
uint16 MagicObjConfig_GetType(void);
uint16 MagicObjConfig_GetUpdateTagItemsEvent(void);
