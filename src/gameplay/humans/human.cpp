// The Human task type: registration, the type's lists and tables, and its Create, Run, Delete and
// editor handlers. Called by the registration hub and by the task system; the child types build
// on the record of human.h.
#include "gameplay/humans/human.h"

#include "task/qtask.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} human;

uint16 Human_GetTaskType(void) { return human.eType; }

int Human_IsHuman(const QTask* ptQTask) {
    return ptQTask && human.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), human.eType);
}

Human* Human_From(QTask* ptQTask) { return Human_IsHuman(ptQTask) ? reinterpret_cast<Human*>(ptQTask) : nullptr; }
