// The AI's line-of-sight filter event (see sightfilter.h), found by name or made.
#include "gameplay/objects/traversal/sightfilter.h"

#include <cstring>

#include "task/qtask.h"

static const char sightfilter_zName[] = "AIDetection_LineOfSight";
static uint16 sightfilter_eEvent = 512;

uint16 SightFilter_GetEvent(void) {
    // Checked against its name each time: the task system may have been restarted since.
    uint16 e = sightfilter_eEvent;
    if (e != 512 && QTask_IsQTaskEventDefined(e) && strcmp(QTask_GetEventName(e), sightfilter_zName) == 0) return e;
    const int32 nFound = QTask_FindEvent(sightfilter_zName, 1);
    sightfilter_eEvent = nFound >= 0 ? (uint16)nFound : QTask_NewQTaskEvent(0, sightfilter_zName);
    return sightfilter_eEvent;
}
