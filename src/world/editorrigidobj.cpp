// The bare base of bodiless level objects: a type of the root with empty handlers for the object
// events, linked once at registration (derived types made later inherit the empty handlers).
#include "world/editorrigidobj.h"

#include "app/tasktypedesc.h"
#include "task/qtask.h"

static uint16 editorrigidobj_eType = QTASK_TYPE_UNDEFINED;

void EditorRigidObj_RegisterTaskType(void) {
    const TaskTypeDesc tDesc = {"EditorRigidObj", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_NONE};
    editorrigidobj_eType = TaskTypeDesc_Register(&tDesc);
    static const char* const azEvents[] = EDITORRIGIDOBJ_SILENCED_EVENTS;
    for (const char* zEvent : azEvents) {
        // Each event is linked in its own form; the empty handler is a null of that form.
        int32 eEvent = QTask_FindEvent(zEvent, 1);
        if (eEvent >= 0) {
            QTaskEventHandler pfNone = nullptr;
            QTask_LinkQTaskEventHandler(editorrigidobj_eType, (uint16)eEvent, pfNone, __FILE__, __LINE__);
            continue;
        }
        eEvent = QTask_FindEvent(zEvent, 0);
        if (eEvent < 0) continue;
        QTaskEventHandlerNoContext pfNone = nullptr;
        QTask_LinkQTaskEventHandlerNoContext(editorrigidobj_eType, (uint16)eEvent, pfNone, __FILE__, __LINE__);
    }
}

void EditorRigidObj_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&editorrigidobj_eType); }

uint16 EditorRigidObj_GetType(void) { return editorrigidobj_eType; }
