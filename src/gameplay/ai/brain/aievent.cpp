// AI events: the broadcast of one event record to every human. Humans answer "HumanAISendEvent"
// through their brains; a human without one lets the event pass.
#include "gameplay/ai/brain/aievent.h"

#include <cstring>

#include "gameplay/humans/human.h"
#include "task/qtask.h"
#include "task/qtasklist.h"

static uint16 aievent_eSend = QTASK_TYPE_UNDEFINED;

uint16 HumanAI_GetSendEvent(void) {
    // The id is checked by name: a restart of the engine may hand it to another event.
    if (!QTask_IsQTaskEventDefined(aievent_eSend) || QTask_IsQTaskEventContext(aievent_eSend) == 0 ||
        strcmp(QTask_GetEventName(aievent_eSend), "HumanAISendEvent") != 0) {
        const int32 eFound = QTask_FindEvent("HumanAISendEvent", 1);
        aievent_eSend = eFound >= 0 ? (uint16)eFound : QTask_NewQTaskEvent(0, "HumanAISendEvent");
    }
    return aievent_eSend;
}

void HumanAI_BroadcastEvent(const AIEvent* ptEvent) {
    const uint16 eEvent = HumanAI_GetSendEvent();
    // A receiver may add or remove humans: the list and its count are read again for each.
    for (int32 i = 0; Human_GetHumanList() && i < Human_GetHumanList()->nCount; i++)
        QTask_TriggerOptionalQTaskEvent(Human_GetHumanList()->aptQTask[i], eEvent, const_cast<AIEvent*>(ptEvent));
}
