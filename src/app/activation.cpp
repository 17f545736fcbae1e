// The deactivation tick counter. The state keeps "Deactivate" to one raise per idle period.
#include "app/activation.h"

#include "app/enginehub.h"
#include "task/qtask.h"

void Activation_CountTick(ActivationCounter* ptCounter, QTask* ptQTask) {
    if (ptCounter->isDeactivated) return;
    // Ticks 1 to 10 return here; the 11th goes on to raise the event.
    if (++ptCounter->nTicks <= ACTIVATION_TICKS) return;
    // Set before the raise, so a handler that counts on this counter again returns at once.
    ptCounter->isDeactivated = 1;
    QTask_TriggerOptionalQTaskEvent(ptQTask, (uint16)EngineHub_GetDeactivateEvent(), nullptr);
}

void Activation_Reset(ActivationCounter* ptCounter, QTask* ptQTask) {
    ptCounter->nTicks = 0;
    if (!ptCounter->isDeactivated) return;
    ptCounter->isDeactivated = 0;
    // With no saved parent, or already under it, the task stays put; the saved pointer is not
    // cleared.
    if (ptCounter->ptSavedParent && QTask_GetParent(ptQTask) != ptCounter->ptSavedParent)
        QTask_ChangeParent(ptQTask, ptCounter->ptSavedParent);
}
