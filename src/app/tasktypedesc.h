// Task type descriptors: a task type declared once, as one record - its name, size and parent,
// its parameter list as a table of rows (label, type, field, flags), its {event, handler} rows,
// its save mode and the events it owns - and registered by one call.
//
// The list. Registration builds it from the rows (after a copy of the parent's list when the
// record asks for one), keeps it, stores it in the module's pointer when the record names one and
// answers "GetParameterList" with it, with or without a task; a derived type without a list of its
// own answers with its parent's, as an inherited handler does. Unregistration frees it.
//
// Life cycle. A module's Xxx_RegisterTaskType fills its records and calls TaskTypeDesc_Register
// for each type in its order (the ids follow that order); Xxx_UnregisterTaskType calls
// TaskTypeDesc_Unregister for each, in reverse. The records may be locals: registration keeps
// nothing of them but the list pointer's address.
#pragma once

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/qtypes.h"
#include "task/qtask.h"

// The most events one type creates for itself.
#define TASKTYPEDESC_MAX_EVENTS 16

// An event the type owns: made with the type as its owner right after the type, and deleted with
// the type. Its id exists only once the type does, so the type's own handler for it, if any, is
// given here rather than in the rows (which hold ids known before the call).
struct TaskTypeEvent {
    uint16* peEvent;  // the module's variable for the id
    const char* zName;
    uint8 isContext;
    QTaskEventHandler pfHandler = nullptr;             // the type's handler of a context event
    QTaskEventHandlerNoContext pfNoContext = nullptr;  // the type's handler of an event without
};

struct TaskTypeDesc {
    const char* zName;
    int32 nSize;
    uint16 eParent;                              // QTask_GetBaseType() for a root type
    const ParamField* atFields;                  // the type's own entries, after the parent's when isParentList
    int32 nFields;
    const QTaskHandlerRow* atRows;               // linked in order, after the list's answer
    int32 nRows;
    int32 eSaveMode = TASKFILES_SAVE_INHERITED;  // TaskFilesSaveMode
    ParamList** pptList = nullptr;               // the module's copy of the list pointer, or null
    const TaskTypeEvent* atEvents = nullptr;
    int32 nEvents = 0;
    uint32 bGroup = 0;                           // task group bits (QTaskType_SetGroup), 0 for none
    uint8 isParentList = 0;                      // the list starts with a copy of the parent's
    int32 nRoom = 0;                             // entries that others append to the list later
    int32 nPoolBlocks = 0;                       // as QTaskType_New
    int32 isInheritMemPool = 0;
};
// A table and its count, for the record's pairs.
#define TASKTYPEDESC_TABLE(at) (at), (int32)Q_ARRAYSIZE(at)
#define TASKTYPEDESC_NONE nullptr, 0

// Creates the type and its events, builds and answers its list (when it has rows, copies its
// parent's list, leaves room or names a pointer for it: an empty list is a list), links the rows
// and the save mode; returns the type id.
uint16 TaskTypeDesc_Register(const TaskTypeDesc* ptDesc);
// Frees the list (the module's pointer becomes null), deletes the events and the type; *peQTaskType
// becomes QTASK_TYPE_UNDEFINED. A type already undefined is left alone.
void TaskTypeDesc_Unregister(uint16* peQTaskType);
// The list registration built for the type (not its parent's), or null.
ParamList* TaskTypeDesc_GetList(uint16 eQTaskType);
