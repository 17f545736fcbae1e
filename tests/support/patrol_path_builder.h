// Test support of the AI navigation: builds a patrol path below a parent, as a level's object file
// would, from {command, parameter} pairs. The path takes level task id nId and its commands the ids
// after it; each command and then the path get UpdateInternalData, and the path the after-load step
// that links its commands.
#pragma once

#include <utility>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "task/qtask.h"

inline PatrolPath* PatrolPathBuilder_Build(QTask* ptParent, int32 nId,
                                           const std::vector<std::pair<int32, int32>>& atCommand) {
    QTask* p = QTask_New(ptParent, PatrolPath_GetTaskType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_ClearInUse(nId);
    LevelQTaskID_Set(nId, p);
    int32 nCommandId = nId + 1;
    for (const auto& c : atCommand) {
        QTask* k = QTask_New(p, PatrolPathCommand_GetTaskType(), nullptr, __FILE__, __LINE__);
        PatrolPathCommand* x = PatrolPathCommand_From(k);
        x->eCommand = c.first;
        x->nCommandParameter = c.second;
        LevelQTaskID_ClearInUse(nCommandId);
        LevelQTaskID_Set(nCommandId++, k);
        QTask_TriggerQTaskEvent(k, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    QTask_TriggerOptionalQTaskEventNoContext(p, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    return PatrolPath_From(p);
}
