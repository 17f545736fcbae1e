// The level info marker type: a plain type under the root type. Its one answer is the object-file
// writer's permission: without it the editor would leave a placed marker out of the saved level.
#include "gameplay/objects/level/levelinfo.h"

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"

static uint16 levelinfo_eType = QTASK_TYPE_UNDEFINED;

uint16 LevelInfo_GetTypeId(void) { return levelinfo_eType; }

void LevelInfo_RegisterTaskType(void) {
    const TaskTypeDesc tDesc = {"LevelInfo", (int32)sizeof(LevelInfo), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_NONE, TASKFILES_SAVE_ALL};
    levelinfo_eType = TaskTypeDesc_Register(&tDesc);
}

void LevelInfo_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&levelinfo_eType); }
