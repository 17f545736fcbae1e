// Ladders: what the player climbs, placed in the level by itself or carried at a magic point of
// another model. A ladder offers itself for activation from below (climb up) and from above (climb
// down) when nothing stands between; the climbing is a state of the player's body, which reads the
// ladder's rung count and the direction chosen at the last offer. All ladders are kept in one list
// in creation order.
//
// Model points: 1 is the activation point at the top, 2 and 3 bound the climbable height (one rung
// per 0.3 m). A ladder of fewer than LADDER_MIN_RUNGS rungs cannot be climbed (the player's climb
// start counts its rungs from the sixth) and is refused when its model is set, with a warning.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/magicobj.h"

#define LADDER_MODEL_SIZE 16
#define LADDER_RUNG_HEIGHT 1228.8f  // 0.3 m
#define LADDER_MIN_RUNGS 6

struct Ladder {
    MagicObj tMagic;
    int32 nRungs;
    int32 nIndex;       // in the list of ladders
    int32 isMagicForm;  // 1: made at a magic point of another model
    Vector3d tPositionParam;
    Matrix3 tOrientationParam;
    char zModel[LADDER_MODEL_SIZE];
    uint8 isClimbable;  // enough rungs
    uint8 isClimbDown;  // the last offer was from above
};

void Ladder_RegisterTaskType(void);
void Ladder_UnregisterTaskType(void);
uint16 Ladder_GetTypeId(void);

// The rungs between two heights: |h2 - h3| / 0.3 m, truncated.
int32 Ladder_CountRungs(float vHeight2, float vHeight3);
// The ladder at a position of the list of ladders, or null outside it.
Ladder* Ladder_Get(int32 nIndex);
int32 Ladder_GetCount(void);
// Recomputes the rung count from the model and whether the ladder can be climbed.
void Ladder_UpdateRungs(Ladder* ptLadder);
