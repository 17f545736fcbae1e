// The listener: one SoundSysMicrophone per view. Each tick it copies its camera's placement into
// the device's listener and sends "MicrophoneTrigger" to every sound instance on the active list,
// which is what replays the voices of the instances in hearing range.
#include <cstring>

#include "base/mem.h"
#include "base/qreference.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "task/qtasklist.h"

// Follows a moving view and turns each run of its task into one listener update followed by one
// round of triggers. The placement comes from a source task, read through one reader function that
// the microphones share, or else from plain pointers given at creation. The task type, the trigger
// event and the reader are the state kept here, so the type must be registered before a microphone
// is created or the trigger event is asked for.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eTrigger = QTASK_MAX_EVENTS;
    SoundSysMicrophonePlacement pfPlacement;
} microphone;

// Carries the creation arguments through the single context pointer of QTask_New. The struct is
// needed only during that call, but its three pointers are kept and read again by later updates,
// so what they point to must outlive the microphone.
struct MicrophoneSources {
    const double* pvPosition;
    const float* pvOrientation;
    const int32* pnZone;
};

// Copied by the size of the microphone's avOrientation, so the array must have at least as many
// floats as that field.
static const float microphone_avIdentity[10] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};

static void SoundSysMicrophone_CreateHandler(QTask* ptQTask, void* pxContext) {
    SoundSysMicrophone* ptMic = reinterpret_cast<SoundSysMicrophone*>(ptQTask);
    memcpy(ptMic->avOrientation, microphone_avIdentity, sizeof ptMic->avOrientation);
    for (int i = 0; i < 3; i++) ptMic->avPosition[i] = ptMic->avVelocity[i] = 0.0;
    ptMic->isFrozen = 0;
    ptMic->nZone = 0;
    ptMic->ptSourceTask = nullptr;
    const MicrophoneSources* ptSources = static_cast<const MicrophoneSources*>(pxContext);
    if (ptSources) {
        ptMic->pvPositionSource = ptSources->pvPosition;
        ptMic->pvOrientationSource = ptSources->pvOrientation;
        ptMic->pnZoneSource = ptSources->pnZone;
    }
}

static void SoundSysMicrophone_DeleteHandler(QTask* ptQTask) {
    SoundSysMicrophone* ptMic = reinterpret_cast<SoundSysMicrophone*>(ptQTask);
    if (ptMic->ptSourceTask) QReference_DeleteAndClear(&ptMic->ptSourceTask, &QTask_tQTaskRefMemPool);
}

// A frozen microphone keeps its stored placement, yet the device is still given it and the
// triggers still go out, so sounds are played around the fixed point.
void SoundSysMicrophone_Update(QTask* ptQTask) {
    SoundSysMicrophone* ptMic = reinterpret_cast<SoundSysMicrophone*>(ptQTask);
    if (!ptMic->isFrozen) {
        // Looked up anew at each update: once the source task is deleted the reference yields
        // null, and the pointer sources take over.
        QTask* ptSource = SoundSysMicrophone_GetSourceTask(ptQTask);
        double avPosition[3];
        float avOrientation[10];
        if (ptSource && microphone.pfPlacement && microphone.pfPlacement(ptSource, avPosition, avOrientation)) {
            // Velocity is formed before the old position is overwritten. It is the distance per
            // update, not per second: x going from 100 to 130 gives 30.
            for (int i = 0; i < 3; i++) ptMic->avVelocity[i] = avPosition[i] - ptMic->avPosition[i];
            memcpy(ptMic->avOrientation, avOrientation, sizeof ptMic->avOrientation);
            memcpy(ptMic->avPosition, avPosition, sizeof ptMic->avPosition);
        } else {
            if (ptMic->pvPositionSource) {
                for (int i = 0; i < 3; i++) ptMic->avVelocity[i] = ptMic->pvPositionSource[i] - ptMic->avPosition[i];
                memcpy(ptMic->avPosition, ptMic->pvPositionSource, sizeof ptMic->avPosition);
            }
            if (ptMic->pvOrientationSource) memcpy(ptMic->avOrientation, ptMic->pvOrientationSource, sizeof ptMic->avOrientation);
            if (ptMic->pnZoneSource) ptMic->nZone = *ptMic->pnZoneSource;
        }
    }
    // The listener is set before the triggers go out, so the voices they start are heard from this
    // tick's placement.
    SoundDevice_SetListener(ptMic->avOrientation, ptMic->avPosition, ptMic->avVelocity);
    // The count is read again after every call: a receiver may leave the list (the last entry
    // then moves into its place and is not triggered this tick).
    QTaskList* ptActive = SoundSys_GetDefLists()->ptActive;
    // The flag 1 makes the trigger-once and graph handlers ignore the event on definitions, so
    // that only instances sound.
    MicrophoneTriggerData tData{ptQTask, 1};
    for (int32 i = 0; ptActive && i < ptActive->nCount; i++)
        QTask_TriggerOptionalQTaskEvent(ptActive->aptQTask[i], microphone.eTrigger, &tData);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

void SoundSysMicrophone_RegisterTaskType(void) {
    microphone.eType = QTaskType_New("SoundSysMicrophone", (int32)sizeof(SoundSysMicrophone), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, SoundSysMicrophone_CreateHandler},
        {QTASK_EVENT_RUN, SoundSysMicrophone_Update},
        {QTASK_EVENT_DELETE, SoundSysMicrophone_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(microphone.eType, atHandlers);
    // Sound definition types read this event number while linking their handlers. They must be
    // registered after this call, or their row would hold QTASK_MAX_EVENTS.
    microphone.eTrigger = QTask_NewQTaskEvent(0, "MicrophoneTrigger");
}

void SoundSysMicrophone_UnregisterTaskType(void) {
    QTask_DeleteEvent(microphone.eTrigger);
    microphone.eTrigger = QTASK_MAX_EVENTS;
    QTaskType_Delete(microphone.eType);
}

QTask* SoundSysMicrophone_Create(QTask* ptParent, const double* pvPosition, const float* pvOrientation,
                                 const int32* pnZone) {
    MicrophoneSources tSources{pvPosition, pvOrientation, pnZone};
    QTask* ptQTask = QTask_New(ptParent, microphone.eType, &tSources, __FILE__, __LINE__);
    // Set after QTask_New returns, so the create handler cannot rely on ptCreator.
    reinterpret_cast<SoundSysMicrophone*>(ptQTask)->ptCreator = ptParent;
    return ptQTask;
}

uint16 SoundSysMicrophone_GetType(void) { return microphone.eType; }
uint16 SoundSysMicrophone_GetTriggerEvent(void) { return microphone.eTrigger; }
const double* SoundSysMicrophone_GetPosition(QTask* ptMicrophone) {
    return reinterpret_cast<SoundSysMicrophone*>(ptMicrophone)->avPosition;
}
int32 SoundSysMicrophone_GetZone(QTask* ptMicrophone) { return reinterpret_cast<SoundSysMicrophone*>(ptMicrophone)->nZone; }
void SoundSysMicrophone_SetFrozen(QTask* ptMicrophone, int32 isFrozen) {
    reinterpret_cast<SoundSysMicrophone*>(ptMicrophone)->isFrozen = isFrozen;
}
int32 SoundSysMicrophone_IsFrozen(QTask* ptMicrophone) {
    return reinterpret_cast<SoundSysMicrophone*>(ptMicrophone)->isFrozen;
}

void SoundSysMicrophone_SetSourceTask(QTask* ptMicrophone, QTask* ptSource) {
    SoundSysMicrophone* ptMic = reinterpret_cast<SoundSysMicrophone*>(ptMicrophone);
    // The old reference is released first, so a microphone holds at most one. A null source just
    // clears it and leaves the pointer sources in charge.
    if (ptMic->ptSourceTask) QReference_DeleteAndClear(&ptMic->ptSourceTask, &QTask_tQTaskRefMemPool);
    if (ptSource) ptMic->ptSourceTask = QTaskRef_New(ptSource, __FILE__, __LINE__);
}

QTask* SoundSysMicrophone_GetSourceTask(QTask* ptMicrophone) {
    SoundSysMicrophone* ptMic = reinterpret_cast<SoundSysMicrophone*>(ptMicrophone);
    return ptMic->ptSourceTask ? (QTask*)QReference_GetObjectOrNull(ptMic->ptSourceTask) : nullptr;
}

// Reads the owner's value directly, 0 without a source. SoundSysMicrophone_GetZone gives the copy
// of the last update that used the pointer sources instead.
int32 SoundSysMicrophone_ReadZoneSource(QTask* ptMicrophone) {
    SoundSysMicrophone* ptMic = reinterpret_cast<SoundSysMicrophone*>(ptMicrophone);
    return ptMic->pnZoneSource ? *ptMic->pnZoneSource : 0;
}

// One reader serves all microphones. It fills three doubles and ten floats and returns nonzero on
// success; a null reader leaves only the pointer sources.
void SoundSysMicrophone_SetPlacementReader(SoundSysMicrophonePlacement pfReader) { microphone.pfPlacement = pfReader; }
