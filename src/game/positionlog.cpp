// The position log of the option "LogPosition:": the ids read from the command line and the lines
// written every 10 game ticks.
#include "game/positionlog.h"

#include <cstdio>
#include <cstdlib>

#include "app/levelqtaskid.h"
#include "base/appmain.h"
#include "task/qtask.h"
#include "world/qobj.h"

#define POSITIONLOG_MAX_IDS 16
#define POSITIONLOG_TICKS 10  // between two lines of an object

static struct {
    int32 anId[POSITIONLOG_MAX_IDS];
    int32 nIds;
    int32 nTick;
} positionlog;

static void PositionLog_OptionId(const char* zValue) {
    char* pcEnd = nullptr;
    const long nId = strtol(zValue, &pcEnd, 10);
    // The end pointer rejects both an empty word, where nothing was read, and trailing text such
    // as "12x".
    if (pcEnd == zValue || *pcEnd || nId < 0 || nId > 4095) {
        fprintf(stderr, "zul2: LogPosition:%s names no level task id (0 to 4095)\n", zValue);
        return;
    }
    // Ids beyond the sixteenth are dropped without a message; a repeated id takes another entry
    // and gets a line for each.
    if (positionlog.nIds < POSITIONLOG_MAX_IDS) positionlog.anId[positionlog.nIds++] = (int32)nId;
}

void PositionLog_RegisterOption(void) {
    positionlog.nIds = 0;
    positionlog.nTick = 0;
    AppMain_ParseOption("LogPosition:", PositionLog_OptionId);
}

void PositionLog_Tick(void) {
    if (positionlog.nIds == 0) return;
    // The count rises before the test, so the first lines come at tick 10, not at tick 0.
    if (++positionlog.nTick % POSITIONLOG_TICKS) return;
    for (int32 i = 0; i < positionlog.nIds; i++) {
        // The task is looked up anew on each pass, so no pointer is kept between ticks, and its
        // type is checked before the cast to QObj.
        QTask* ptTask = LevelQTaskID_GetTask(positionlog.anId[i]);
        if (!ptTask || !QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), QObj_GetType())) continue;
        const Vector3d& p = reinterpret_cast<QObj*>(ptTask)->tPosition;
        // Positions are fixed point with 4096 units to the metre: 6144 prints as 1.50.
        printf("position %d tick %d: %.2f %.2f %.2f\n", (int)positionlog.anId[i], (int)positionlog.nTick, p.vX / 4096.0,
               p.vY / 4096.0, p.vZ / 4096.0);
    }
    fflush(stdout);
}
