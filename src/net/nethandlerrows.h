// The tables of named game-message events a session task type answers: each row names the
// manager's event (registered with its context) and the handler linked to it. An event nobody has
// registered yet is left out, so a type registers whatever the manager and the weapons provide.
#pragma once

#include <cstddef>

#include "base/qtypes.h"
#include "task/qtask.h"

struct NetHandlerRow {
    const char* zEvent;
    QTaskEventHandler pfHandler;
};

template <size_t N>
inline void NetHandlerRows_Link(uint16 eType, const NetHandlerRow (&atRows)[N], const char* zFile) {
    for (const NetHandlerRow& t : atRows) {
        int32 eEvent = QTask_FindEvent(t.zEvent, 1);
        if (eEvent >= 0) QTask_LinkQTaskEventHandler(eType, (uint16)eEvent, t.pfHandler, zFile, __LINE__);
    }
}
