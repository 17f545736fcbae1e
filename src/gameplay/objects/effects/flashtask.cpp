// Light flashes (see flashtask.h).
#include "gameplay/objects/effects/flashtask.h"

#include "app/tasktypedesc.h"
#include "world/pointlight.h"
#include "world/world.h"

// Plays a table of colour and range keys on a point light by adding a fixed step per tick.
// Creation makes the light and marks a restart; the run handler then alternates between starting a
// key, which computes the steps, and applying them, and moves the light each time. At the last key
// it either deletes the task, whose delete handler removes the light, or goes back to the first.
static uint16 flashtask_eType = QTASK_TYPE_UNDEFINED;

uint16 FlashTask_GetTaskType(void) { return flashtask_eType; }

static FlashTask* Ft(QTask* p) { return reinterpret_cast<FlashTask*>(p); }

static void FlashTask_SetColour(FlashTask* f, const float* av) {
    if (f->ptLight) f->ptLight->tColour = Vector3{av[0], av[1], av[2]};
}

static void FlashTask_RunHandler(QTask* ptQTask) {
    FlashTask* f = Ft(ptQTask);
    // nNextKey is one ahead of the key being played, hence the index minus one. A key of duration
    // 10 takes eleven runs: one to start it and ten to blend.
    if (f->isRestart || f->nTick >= f->atKey[f->nNextKey > 0 ? f->nNextKey - 1 : 0].nDuration) {
        // The last key is only a target and is never played as a step. A table of one key
        // therefore ends on the first run, or with duration -1 holds its colour.
        if (f->nNextKey >= f->nKeys - 1) {
            if (f->atKey[f->nKeys - 1].nDuration != -1) {
                QTask_Delete(ptQTask);
                return;
            }
            // This run only rewinds; the light keeps its last colour and range until the next run
            // starts key 0.
            f->nNextKey = 0;
            f->nTick = 0;
            f->isRestart = 1;
            return;
        }
        const FlashKey& a = f->atKey[f->nNextKey];
        const FlashKey& b = f->atKey[f->nNextKey + 1];
        // A duration of 0 would divide by zero. The next run moves straight on to the following
        // key, so the step computed with 1 is not applied.
        const float vTicks = a.nDuration > 0 ? (float)a.nDuration : 1.0f;
        f->avColourStep[0] = (b.vRed - a.vRed) / vTicks;
        f->avColourStep[1] = (b.vGreen - a.vGreen) / vTicks;
        f->avColourStep[2] = (b.vBlue - a.vBlue) / vTicks;
        f->vRangeStep = (b.vRange - a.vRange) / vTicks;
        // Starting from the key's exact values discards the rounding error gathered while adding
        // steps.
        f->avColour[0] = f->avWorking[0] = a.vRed;
        f->avColour[1] = f->avWorking[1] = a.vGreen;
        f->avColour[2] = f->avWorking[2] = a.vBlue;
        f->vRange = a.vRange;
        f->nNextKey++;
        f->nTick = 0;
        f->isRestart = 0;
        FlashTask_SetColour(f, f->avWorking);
    } else {
        f->nTick++;
        for (int32 i = 0; i < 3; i++) f->avWorking[i] += f->avColourStep[i];
        f->vRange += f->vRangeStep;
        FlashTask_SetColour(f, f->avWorking);
    }
    if (f->ptLight) {
        f->ptLight->vRange = f->vRange;
        // A position given to FlashTask_SetPosition reaches the light here, on the next run that
        // plays a key.
        PointlightDynCubeObj_Move(f->ptWorld, f->ptLight, &f->tPosition, f->vRange);
    }
}

static void FlashTask_DeleteHandler(QTask* ptQTask) {
    FlashTask* f = Ft(ptQTask);
    if (f->ptLight) PointlightDynCubeObj_Delete(f->ptWorld, f->ptLight);
    f->ptLight = nullptr;
}

FlashTask* FlashTask_Create(QTask* ptParent, World* ptWorld, const Vector3d* ptPosition, const FlashKey* atKey,
                            int32 nKeys) {
    if (flashtask_eType == QTASK_TYPE_UNDEFINED || !atKey || nKeys < 1 || !ptPosition) return nullptr;
    FlashTask* f = Ft(QTask_New(ptParent, flashtask_eType, nullptr, __FILE__, __LINE__));
    if (!f) return nullptr;
    f->ptWorld = ptWorld;
    f->tPosition = *ptPosition;
    f->atKey = atKey;
    f->nKeys = nKeys;
    f->nNextKey = 0;
    f->nTick = 0;
    // Makes the first run start key 0 without comparing nTick with a duration.
    f->isRestart = 1;
    f->avColour[0] = f->avWorking[0] = atKey[0].vRed;
    f->avColour[1] = f->avWorking[1] = atKey[0].vGreen;
    f->avColour[2] = f->avWorking[2] = atKey[0].vBlue;
    f->avColourStep[0] = f->avColourStep[1] = f->avColourStep[2] = 0.0f;
    f->vRangeStep = 0.0f;
    f->vRange = atKey[0].vRange;
    const Vector3 tColour = {atKey[0].vRed, atKey[0].vGreen, atKey[0].vBlue};
    // Without a world the flash still runs through its keys and ends, but has no light.
    f->ptLight = ptWorld ? PointlightDynCubeObj_Create(ptWorld, ptPosition, &tColour, atKey[0].vRange) : nullptr;
    return f;
}

void FlashTask_SetPosition(FlashTask* f, const Vector3d* ptPosition) {
    if (f && ptPosition) f->tPosition = *ptPosition;
}

void FlashTask_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_DELETE, FlashTask_DeleteHandler},
        {QTASK_EVENT_RUN, FlashTask_RunHandler},
    };
    TaskTypeDesc tDesc = {"FlashTask", (int32)sizeof(FlashTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                          TASKTYPEDESC_TABLE(atRows)};
    tDesc.nPoolBlocks = 2;
    flashtask_eType = TaskTypeDesc_Register(&tDesc);
}

void FlashTask_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&flashtask_eType); }
