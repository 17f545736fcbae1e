// The decal request's event and its sending; the decals themselves belong to the decal module.
#include "gameplay/weapons/effects/bulletholerequest.h"

#include <cstring>

#include "task/qtask.h"
#include "world/worldquery.h"

static uint16 bulletholerequest_eCreate = QTASK_TYPE_UNDEFINED;

uint16 BulletHole_GetCreateEvent(void) {
    uint16& e = bulletholerequest_eCreate;
    // Checked by name each time: a restart of the engine may hand the id to another event.
    if (!QTask_IsQTaskEventDefined(e) || !QTask_IsQTaskEventContext(e) ||
        strcmp(QTask_GetEventName(e), "CreateBulletHole") != 0) {
        const int32 eFound = QTask_FindEvent("CreateBulletHole", 1);
        e = eFound >= 0 ? (uint16)eFound : QTask_NewQTaskEvent(0, "CreateBulletHole");
    }
    return e;
}

int BulletHole_IsAccepted(QTask* ptQTask) {
    return ptQTask && QTask_GetQTaskEventHandler(QTask_GetType(ptQTask), BulletHole_GetCreateEvent()) != nullptr;
}

int BulletHole_Request(const BulletHoleRequest* ptRequest) {
    QTask* ptHit = ptRequest->ptHit ? ptRequest->ptHit->ptHitTask : nullptr;
    if (!BulletHole_IsAccepted(ptHit)) return 0;
    QTask_TriggerQTaskEvent(ptHit, BulletHole_GetCreateEvent(), const_cast<BulletHoleRequest*>(ptRequest));
    return 1;
}
