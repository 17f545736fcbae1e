// The overlay holder: a level object that puts one of the four view overlays (binoculars, zoom,
// sniper scope, laser designator) over the game view while its visible expression is not 0, for a
// cutscene through binoculars, say, and meanwhile sets the player's infrared view from its
// infrared expression. The overlay is a task of the chosen overlay type made under the game
// viewport; it goes, and the infrared view is reset, when the expression turns 0, when the holder
// is deleted and when it leaves the world.
#pragma once

#include "app/levelexpression.h"
#include "base/qreference.h"
#include "base/qtypes.h"
#include "task/qtask.h"

enum OverlayHolderType {
    OVERLAY_BINOCULAR = 0,
    OVERLAY_ZOOM = 1,
    OVERLAY_SNIPER = 2,
    OVERLAY_LASERDESIGNATOR = 3,
};

struct OverlayHolder {
    QTask tQTask;
    LevelExpression tVisible;   // "Visible expression"
    LevelExpression tInfrared;  // "Infrared expression"
    int32 eOverlayType;         // "Overlay type"
    uint8 isShowDistance;       // "Show Distance"
    int32 isVisible;            // the visible expression's last value
    QTaskRef* ptOverlayRef;
};

void OverlayHolder_RegisterTaskType(void);
void OverlayHolder_UnregisterTaskType(void);
uint16 OverlayHolder_GetTaskType(void);
// The holder's overlay task, or null.
QTask* OverlayHolder_GetOverlay(const OverlayHolder* ptHolder);
// Tests: the parent the overlays are made under (null: the game viewport, else the game screen,
// else the Flow's screen).
void OverlayHolder_SetParent(QTask* ptParent);
