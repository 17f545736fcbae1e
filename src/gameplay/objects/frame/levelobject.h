// The level-object frame: what every placed object type shares (doors, switches, terminals, lifts,
// cameras, vehicles, effects, sequence commands, containers).
//
// Idea. Each placed type is a task type declared by one descriptor (app/tasktypedesc.h) and
// registered at its row of the game's registration hub, parents before children. The frame adds
// the pieces those types would otherwise each write again: the activation protocol by which the
// player and the AI find and use an object, the in-use trio of objects used over a span of time,
// the object lists that objects join in Create and leave in Delete, level script symbols bound to
// instance fields and guarded against a second registration, save lists built on a base or
// parent list, and the table of action-menu pictures.
//
// Records. The activation query is the game's GameActivateSearch (game/gameservices.h), filled by
// the activator and offered to through Math_VectorOp; the nearest-object query
// (LevelObjectNearestQuery) is the AI's "HumanAIFindActivate" record; the in-use trio is
// LevelObjectInUse; a symbol row (LevelObjectSymbol) names an instance field for level scripts.
// The four "AllowSaveTask" answers are the task files' own (TaskFiles_AllowSave*, chosen by a
// descriptor's save mode).
//
// Life cycle of an object. Create: defaults, LevelObject_JoinLists. Task_New: parameters, then
// (with a level task id) "RegisterLevelScriptSymbols" -> LevelObject_RegisterSymbols, then
// "UpdateInternalData". Run each tick. Delete: LevelObject_LeaveLists,
// LevelObject_SendRemoveSymbols (only when the task holds a level task id), expressions freed.
#pragma once

struct Font;

#include <cstddef>

#include "app/taskparams.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "game/gameservices.h"
#include "task/qtask.h"

// The id an event's variable holds while the event does not exist.
#define LEVELOBJECT_NO_EVENT 512

// ---- activation ------------------------------------------------------------------------------
// The defaults an activator starts its query with: no angle found yet, a reach of 2 metres.
#define LEVELOBJECT_ACTIVATE_ANGLE 3.14159265f
#define LEVELOBJECT_ACTIVATE_DISTANCE 8192.0

// The activation kinds "GetActivate" answers; the player's states and the network's activation
// message dispatch on these numbers (6 and 11 are nobody's).
enum LevelObjectActivateKind {
    LEVELOBJECT_ACTIVATE_SWITCH = 1,
    LEVELOBJECT_ACTIVATE_DOOR = 2,
    LEVELOBJECT_ACTIVATE_CABINET = 3,
    LEVELOBJECT_ACTIVATE_TERMINAL = 4,
    LEVELOBJECT_ACTIVATE_STATIONARYGUN = 5,
    LEVELOBJECT_ACTIVATE_WIRE = 7,
    LEVELOBJECT_ACTIVATE_LADDER = 8,
    LEVELOBJECT_ACTIVATE_FENCE = 9,
    LEVELOBJECT_ACTIVATE_GENERICTBA = 10,
    LEVELOBJECT_ACTIVATE_PLACEEXPLOSIVE = 12,
    LEVELOBJECT_ACTIVATE_HUMANSOLDIER = 13,
};

// A query as an activator starts it: its eye, its view (3x3 row-major, forward in the second
// column), the widest angle and the reach of 2 metres, nothing chosen.
void LevelObject_InitActivateQuery(GameActivateSearch* ptQuery, const Vector3d* ptEye, const float* avOrientation);
// Sends "EvaluateActivate" with the query to every object of the activation list; the chosen task
// (the one whose point was accepted last) or null.
QTask* LevelObject_FindActivation(GameActivateSearch* ptQuery);

// The AI's search for the nearest usable object: a position, the best squared distance (negative
// while none) and the chosen task.
struct LevelObjectNearestQuery {
    Vector3d tPosition;
    double vBestSquared;
    QTask* ptBest;
};
// The object at ptPosition becomes the chosen one when none is chosen yet or it is nearer than the
// best (an equal distance keeps the earlier one); 1 when it was taken.
int LevelObject_OfferNearest(LevelObjectNearestQuery* ptQuery, const Vector3d* ptPosition, QTask* ptObject);
// "HumanAIFindActivate" (context: LevelObjectNearestQuery). The AI owns it; an object type that
// links it before the AI exists creates it here, and the id then is the AI's too.
uint16 LevelObject_GetFindActivateEvent(void);

// ---- the in-use trio ---------------------------------------------------------------------------
// Of the objects a human uses over a span of time (terminals, cabinets, wires): isInUse while the
// use goes on, isLastInUse its value of the previous tick, nLastInUseTick the level flow's tick
// when the use began. All three are saved.
struct LevelObjectInUse {
    uint8 isInUse;
    uint8 isLastInUse;
    int32 nLastInUseTick;
};
// The save-list rows of a trio that is field `trio` of Record.
#define LEVELOBJECT_INUSE_SAVE_FIELDS(Record, trio)                                                       \
    PARAM_FIELD_AT("isInUse", Bool8, (int32)offsetof(Record, trio.isInUse), PARAM_FLAGS_ALL),             \
        PARAM_FIELD_AT("isLastInUse", Bool8, (int32)offsetof(Record, trio.isLastInUse), PARAM_FLAGS_ALL), \
        PARAM_FIELD_AT("nLastInUseTick", Int32, (int32)offsetof(Record, trio.nLastInUseTick), PARAM_FLAGS_ALL)
// Activate: the use begins now (the level flow's tick; 0 without a level flow).
void LevelObject_BeginUse(LevelObjectInUse* ptInUse);
// Run: the last copy follows, and the use ends unless the user still uses it.
void LevelObject_TickInUse(LevelObjectInUse* ptInUse, int isStillInUse);

// ---- object lists --------------------------------------------------------------------------------
// The lists an object joins, as bits of the ObjectList numbers.
#define LEVELOBJECT_LIST(eList) (1u << (eList))
// Create: the task joins each list of the bits (a full list is fatal "QTaskList is full").
void LevelObject_JoinLists(QTask* ptQTask, uint32 bLists);
// Delete: it leaves them (a list it is not in is left alone).
void LevelObject_LeaveLists(QTask* ptQTask, uint32 bLists);

// ---- level script symbols ------------------------------------------------------------------------
// One field of an instance shown to level scripts as "<task name>.<zField>".
struct LevelObjectSymbol {
    const char* zField;
    int32 nOffset;
    int32 nWidth;  // 1 (bool8 and bytes), 4 (Int32) or 8 (a double, a real-number variable)
};
#define LEVELOBJECT_SYMBOL(Record, field) {#field, (int32)offsetof(Record, field), (int32)sizeof(Record::field)}
#define LEVELOBJECT_SYMBOL_AS(zName, Record, field) {zName, (int32)offsetof(Record, field), (int32)sizeof(Record::field)}
// "RegisterLevelScriptSymbols": defines the symbols unless *pisRegistered, then sets it.
void LevelObject_RegisterSymbols(QTask* ptQTask, uint8* pisRegistered, const LevelObjectSymbol* atSymbols,
                                 int32 nSymbols);
// "RemoveLevelScriptSymbols": removes them when *pisRegistered, then clears it.
void LevelObject_RemoveSymbols(QTask* ptQTask, uint8* pisRegistered, const LevelObjectSymbol* atSymbols,
                               int32 nSymbols);
// From a Delete handler: "RemoveLevelScriptSymbols" to the task when it holds a level task id.
void LevelObject_SendRemoveSymbols(QTask* ptQTask);

// ---- save lists ------------------------------------------------------------------------------------
// A save list: a copy of ptBase (the object types' base list, a parent's list, or null for a list
// of the type's own entries alone) followed by the rows.
ParamList* LevelObject_NewSaveList(const ParamList* ptBase, const ParamField* atFields, int32 nFields);

// ---- action-menu pictures ----------------------------------------------------------------------------
#define LEVELOBJECT_ACTION_ITEMS 21
// The sprite names, in item order: the choices of "Click to select sprite" and the items of the
// action menu.
extern const char* const LevelObject_azActionItems[LEVELOBJECT_ACTION_ITEMS];
// The item of a chosen name (the first equal name in table order), -1 for none.
int32 LevelObject_FindActionItem(const char* zName);
// "DrawActionItem" (context: the action menu's draw record), made on first use: objects link
// their handlers to it, the action menu sends it.
uint16 LevelObject_GetDrawActionItemEvent(void);
// A "DrawActionItem" handler's drawing: item n's picture (loaded at its first drawing; a missing
// one is not looked for again) through the action menu's icon drawer.
void LevelObject_DrawActionItem(int32 nItem, void* pxRecord);
// Item n's picture given by the caller, who keeps it (a screen that loaded the pictures itself);
// null: loaded again at the next drawing.
void LevelObject_SetActionItemPicture(int32 nItem, const Font* ptPicture);
// The loaded pictures freed (the action menu's end).
void LevelObject_FreeActionItemPictures(void);
