// The glass collection: one `GlassContainer` task per level knows every pane of glass of the
// level. It sends each pane "GlassRun" once a tick (a broken pane leaves the world there), writes
// each pane's broken state into a save game as a script line
//     GlassContainer("<path name>", <0 or 1>);\r\n
// and, once the save game's script has run, restores every pane to what its line said (a pane no
// line names is restored intact; lines naming no pane are dropped).
//
// A pane is known by a path name that says where it sits among the level's objects, so that the
// same pane gets the same name when the level is loaded again: its index among its parent's
// children, then one segment per step up to an object with a level task id, ending with that id
// ("2-M-house-57": the third child of a container without parent serving the model object "house"
// whose level task id is 57).
//
// Life cycle: created on demand by the first pane of a level, under the level task, deleted with
// it. The first pane of every level also sets the glass shatter generator back to its start, so
// that a replayed level breaks its panes the same way.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define GLASSCONTAINER_PATH_SIZE 256

struct Vector;
struct QHashTable;

struct GlassContainer {
    QTask tQTask;
    Vector* ptGlasses;       // every registered pane, unordered (a removal moves the last into its place)
    QHashTable* ptPending;   // path name -> broken state + 1, while a save game loads
};

void GlassContainer_RegisterTaskType(void);
void GlassContainer_UnregisterTaskType(void);
uint16 GlassContainer_GetTaskType(void);
uint16 GlassContainer_GetGlassRunEvent(void);
// The level's container, or null.
GlassContainer* GlassContainer_Get(void);

// Registers a pane (the container is made under the current level when there is none; without a
// level the pane is not collected) and returns its path name in the module's buffer, valid until
// the next call.
const char* GlassContainer_AddGlass(QTask* ptGlass);
// Takes a pane out of the list; nothing without a container.
void GlassContainer_RemoveGlass(QTask* ptGlass);
// The path name of a magic object into zBuffer (nSize characters with the terminator); the walk
// ends at an object with a level task id, or at one without parent that is no magic-object
// container ("?" marks that end); a name too long for the buffer is cut.
void MagicObj_MakePathName(char* zBuffer, int32 nSize, QTask* ptObject);
// The number of registered panes and pane i (list order).
int32 GlassContainer_GetCount(void);
QTask* GlassContainer_GetGlass(int32 i);
