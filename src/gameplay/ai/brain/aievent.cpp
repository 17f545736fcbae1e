// AI events: the broadcast of one event record to every human. Humans answer "HumanAISendEvent"
// through their brains; a human without one lets the event pass.
#include "gameplay/ai/brain/aievent.h"

#include <cstring>

#include "gameplay/humans/human.h"
#include "task/qtask.h"
#include "task/qtasklist.h"

static uint16 aievent_eSend = QTASK_TYPE_UNDEFINED;
static int aievent_isHeld = 0;

void HumanAI_HoldSendEvent(int isHeld) {
    if (isHeld) aievent_eSend = HumanAI_GetSendEvent();
    aievent_isHeld = isHeld;
}

uint16 HumanAI_GetSendEvent(void) {
    // While the brain's type answers the event it cannot go away: no need to look it up.
    if (aievent_isHeld) return aievent_eSend;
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

void HumanAI_SendEvent(QTask* ptQTask, const AIEvent* ptEvent) {
    if (ptQTask) QTask_TriggerOptionalQTaskEvent(ptQTask, HumanAI_GetSendEvent(), const_cast<AIEvent*>(ptEvent));
}

void HumanAI_SendSimpleEvent(int32 eType, uint32 eFlags, QTask* ptQTask) {
    AIEvent tEvent{};
    tEvent.eType = eType;
    tEvent.nTeam = -1;
    tEvent.eFlags = eFlags;
    tEvent.hasNoPosition = 1;
    HumanAI_SendEvent(ptQTask, &tEvent);
}

const char* const AIEvent_azNames[AIEVENT_TYPES] = {
    "AIEVENT_CREATE", "AIEVENT_DELETE", "AIEVENT_DEAD", "AIEVENT_ANIMATION", "AIEVENT_IDLE", "AIEVENT_ALERT",
    "AIEVENT_ALERT_RESPONSE", "AIEVENT_ALARMON", "AIEVENT_ALARMOFF", "AIEVENT_WALK", "AIEVENT_GROUNDIMPACT",
    "AIEVENT_DOOR", "AIEVENT_FENCE", "AIEVENT_LADDER", "AIEVENT_TAKINGDAMAGE", "AIEVENT_GUNSHOT",
    "AIEVENT_GRENADETHROWN", "AIEVENT_GRENADELAND", "AIEVENT_FLASHBANG", "AIEVENT_GUNSHOTMISS", "AIEVENT_EXPLOSION",
    "AIEVENT_ENEMYDETECTION", "AIEVENT_FRIENDLYDETECTION", "AIEVENT_FRIENDLY_GUNSHOT", "AIEVENT_DEATH_CRY",
    "AIEVENT_BACKUP_REQUEST", "AIEVENT_SEENSOMETHING", "AIEVENT_LOSTSIGHTOFENEMY", "AIEVENT_SQUADCOMMAND",
    "AIEVENT_INQUIRETIMEOUT", "AIEVENT_SQUADCOMBATIDLE", "AIEVENT_WOUNDED_CRY", "AIEVENT_PATROLCOMMANDPROCESSED",
    "AIEVENT_ENEMYDETECTION_NO_LOF", "AIEVENT_FRIENDLY_DYING", "AIEVENT_DESTROYED_CAMERA",
    "AIEVENT_FRIENDLY_DAMAGE_SEEN", "AIEVENT_GRENADESHOUT", "AIEVENT_DANGERSTATETIMEOUT", "AIEVENT_VISUAL_GUNSHOT",
    "AIEVENT_DONELOOKING", "AIEVENT_DISTRESSCALL", "AIEVENT_BULLETIMPACT", "AIEVENT_SEARCHOVER",
    "AIEVENT_HANDLEWEAPON", "AIEVENT_CAMERAALARMUPDATE", "AIEVENT_REACTTOSUSPICION",
};
