// The group, trigger-once and graph definitions. A group bundles definitions (its instance holds
// one instance per member); trigger-once and graph sounds are placed in the frame their owner
// answers to "UpdateSoundParameterList" and driven by the owner's channels: a trigger channel that
// starts the sound, or volume and pitch channels read through two 11-point envelopes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sound/sounddefs.h"
#include "sound/sounddevice.h"

// Implements three task types whose handlers create, update, save and query sounds. Running a
// placed sound works out its world position, volume and pitch and stores them in its handle; a
// microphone trigger then plays the sound if the listener is within the radius stored by that
// update. A group hands settings and queries down to its members and their request for a frame up
// to its own parent. The type numbers kept here are set by the register functions, which need the
// base type and the events to exist already.
static struct {
    uint16 eGroup = QTASK_TYPE_UNDEFINED, eGroupNative = QTASK_TYPE_UNDEFINED;
    uint16 eTrigger = QTASK_TYPE_UNDEFINED, eTriggerNative = QTASK_TYPE_UNDEFINED;
    uint16 eGraph = QTASK_TYPE_UNDEFINED, eGraphNative = QTASK_TYPE_UNDEFINED;
} sounddefgroup;

static float SoundDefGroup_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

static void SoundDefGroup_Indent(SoundSaveData* ptData) {
    for (int32 i = 0; i < ptData->nDepth; i++) SoundSys_Append(ptData, "  ");
}

// The handlers that pass the event to every child, in order.
static void SoundDefGroup_ToChildren(QTask* ptQTask, uint16 eEvent, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, eEvent, pxContext);
}

/*
==============================================================================
GROUP
==============================================================================
*/
static void SoundDefGroup_Create(QTask* ptQTask, void* pxContext) {
    SoundDefGroup* ptGroup = reinterpret_cast<SoundDefGroup*>(ptQTask);
    for (double& v : ptGroup->avPosition) v = 0.0;
    const SoundDefCreate* ptCreate = static_cast<const SoundDefCreate*>(pxContext);
    // With a source the group takes over its name, and the context decides whether it is a
    // definition. Without one it becomes a nameless definition.
    if (ptCreate && ptCreate->pxSource) {
        const SoundDefGroup* ptSource = static_cast<const SoundDefGroup*>(ptCreate->pxSource);
        memcpy(ptGroup->zName, ptSource->zName, sizeof ptGroup->zName);
        // Keeps the name terminated even if the source's array was filled to the last byte, since
        // saving and finding read it as a C string.
        ptGroup->zName[SOUNDSYS_NAME_SIZE - 1] = '\0';
        ptGroup->isDefinition = (uint8)(ptCreate->isDefinition != 0);
    } else {
        ptGroup->zName[0] = '\0';
        ptGroup->isDefinition = 1;
    }
}

// A group instance whose one-shot members have all ended goes with them.
static void SoundDefGroup_Run(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // An instance that has no members at its run is deleted, so members must be added before the
    // first run. Definitions stay even when empty. The deletion is the last step because the task
    // must not be touched afterwards.
    if (!reinterpret_cast<SoundDefGroup*>(ptQTask)->isDefinition && !QTask_GetFirstChild(ptQTask)) QTask_Delete(ptQTask);
}

// Nothing to undo: a group is not put on the active list by its create handler. It is the members
// that are listed and triggered by the microphone.
static void SoundDefGroup_Delete(QTask* ptQTask) { (void)ptQTask; }

static void SoundDefGroup_Save(QTask* ptQTask, void* pxContext) {
    SoundDefGroup* ptGroup = reinterpret_cast<SoundDefGroup*>(ptQTask);
    SoundSaveData* ptData = static_cast<SoundSaveData*>(pxContext);
    SoundDefGroup_Indent(ptData);
    SoundSys_Append(ptData, "%s(\"%s\"", "DefineGroup", ptGroup->zName);
    ptData->nDepth++;
    // The comma is written only when members follow, so an empty group yields no dangling
    // separator. Members are written one level deeper, and the depth is back at the group's own
    // value when SoundDef_WriteClose ends the entry.
    if (QTask_GetFirstChild(ptQTask)) {
        SoundSys_Append(ptData, ",\r\n");
        SoundDefGroup_ToChildren(ptQTask, SoundSys_GetSaveSoundsEvent(), ptData);
    }
    ptData->nDepth--;
    SoundDef_WriteClose(ptQTask, ptData);
}

static void SoundDefGroup_ParameterList(QTask* ptQTask, void* pxContext) {
    SoundParamListData* ptList = static_cast<SoundParamListData*>(pxContext);
    QTask* ptParent = QTask_GetParent(ptQTask);
    // The parent is asked first, so a member sees the orientation, position and channels of the
    // group's owner. The group's own position is only a fallback for when nobody above supplied
    // one; it is not added to the owner's.
    if (ptParent) QTask_TriggerOptionalQTaskEvent(ptParent, SoundSys_GetUpdateParameterListEvent(), ptList);
    if (!ptList->pvPosition) ptList->pvPosition = reinterpret_cast<SoundDefGroup*>(ptQTask)->avPosition;
}

static void SoundDefGroup_Find(QTask* ptQTask, void* pxContext) {
    SoundFindData* ptFind = static_cast<SoundFindData*>(pxContext);
    // Once a result is set, the remaining tasks that get the event leave it alone, so the first
    // match wins. The group compares its own name before its members', and a group that matches is
    // not searched further.
    if (ptFind->ptResult) return;
    if (strcmp(reinterpret_cast<SoundDefGroup*>(ptQTask)->zName, ptFind->zName) == 0) ptFind->ptResult = ptQTask;
    else SoundDefGroup_ToChildren(ptQTask, SoundSys_GetFindSoundDefEvent(), ptFind);
}

static void SoundDefGroup_Request(QTask* ptQTask, void* pxContext) {
    SoundDefGroup* ptGroup = reinterpret_cast<SoundDefGroup*>(ptQTask);
    // An unnamed group leaves the caller's name as it was, so the caller must set it beforehand.
    if (ptGroup->zName[0]) static_cast<SoundRequestData*>(pxContext)->zName = ptGroup->zName;
}

static void SoundDefGroup_SetPosition(QTask* ptQTask, void* pxContext) {
    // The context must point to three doubles. Members are not told; they meet this position only
    // through the parameter list request, and only when the owner gives none.
    memcpy(reinterpret_cast<SoundDefGroup*>(ptQTask)->avPosition, pxContext, 3 * sizeof(double));
}

static void SoundDefGroup_SetVolume(QTask* t, void* px) { SoundDefGroup_ToChildren(t, SoundSys_GetSetSoundVolumeEvent(), px); }
static void SoundDefGroup_SetPitch(QTask* t, void* px) { SoundDefGroup_ToChildren(t, SoundSys_GetSetSoundPitchEvent(), px); }
static void SoundDefGroup_SetRelative(QTask* t, void* px) {
    SoundDefGroup_ToChildren(t, SoundSys_GetSetSoundRelativeToMicrophoneEvent(), px);
}
// The context is one value shared by all members. Each placed sound only ever raises it, so the
// group's answer is the largest among them; the length query works the same way.
static void SoundDefGroup_GetRadius(QTask* t, void* px) { SoundDefGroup_ToChildren(t, SoundSys_GetGetSoundRadiusEvent(), px); }
static void SoundDefGroup_GetLength(QTask* t, void* px) { SoundDefGroup_ToChildren(t, SoundSys_GetGetSoundLengthEvent(), px); }

void SoundDefGroup_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundDefGroup", (int32)sizeof(SoundDefGroup), QTask_GetBaseType(), 512, 0);
    // Both numbers start equal, and only SoundDefGroup_SetNativeType makes them differ.
    // Unregistering deletes the one stored in eGroup, whatever the native type has been set to.
    sounddefgroup.eGroup = sounddefgroup.eGroupNative = e;
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, SoundDefGroup_Create},
        {QTASK_EVENT_RUN, SoundDefGroup_Run},
        {QTASK_EVENT_DELETE, SoundDefGroup_Delete},
        {SoundSys_GetSaveSoundsEvent(), SoundDefGroup_Save},
        {SoundSys_GetUpdateParameterListEvent(), SoundDefGroup_ParameterList},
        {SoundSys_GetFindSoundDefEvent(), SoundDefGroup_Find},
        {SoundSys_GetRequestSoundDefEvent(), SoundDefGroup_Request},
        {SoundSys_GetSetSoundPositionEvent(), SoundDefGroup_SetPosition},
        {SoundSys_GetSetSoundVolumeEvent(), SoundDefGroup_SetVolume},
        {SoundSys_GetSetSoundPitchEvent(), SoundDefGroup_SetPitch},
        {SoundSys_GetSetSoundRelativeToMicrophoneEvent(), SoundDefGroup_SetRelative},
        {SoundSys_GetGetSoundRadiusEvent(), SoundDefGroup_GetRadius},
        {SoundSys_GetGetSoundLengthEvent(), SoundDefGroup_GetLength},
    };
    QTASK_LINK_HANDLERS(e, atHandlers);
}

void SoundDefGroup_UnregisterTaskType(void) { QTaskType_Delete(sounddefgroup.eGroup); }
uint16 SoundDefGroup_GetType(void) { return sounddefgroup.eGroup; }
uint16 SoundDefGroup_GetNativeType(void) { return sounddefgroup.eGroupNative; }
void SoundDefGroup_SetNativeType(uint16 eType) { sounddefgroup.eGroupNative = eType; }

/*
==============================================================================
PLACEMENT IN THE OWNER'S FRAME (trigger-once and graph)
==============================================================================
*/
// Asks the parent for frame and channels and puts the local position into the world.
static SoundChannelValue* SoundDefGroup_Place(QTask* ptQTask, const double* pvLocal, double* pvWorld, SoundParams* ptParams) {
    // The list starts with null pointers, which is how an unanswered request shows: without an
    // orientation the position is not rotated, without a position it is not shifted, and null
    // channels are returned.
    SoundParamListData tList{nullptr, nullptr, nullptr};
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (ptParent) QTask_TriggerOptionalQTaskEvent(ptParent, SoundSys_GetUpdateParameterListEvent(), &tList);
    // Resets the parameters at each update, so channel values and products from the last tick do
    // not pile up.
    SoundParams_Init(ptParams);
    for (int i = 0; i < 3; i++) pvWorld[i] = pvLocal[i];
    if (tList.pvOrientation) {
        const float* M = tList.pvOrientation;
        // Uses the first nine floats as rows. With rows (0,-1,0), (1,0,0), (0,0,1) a local (2,0,0)
        // becomes (0,2,0); an owner at (10,10,0) then puts it at (10,12,0). The local array is
        // read while the world array is being written, so the two must not be the same.
        for (int i = 0; i < 3; i++) pvWorld[i] = M[i * 3] * pvLocal[0] + M[i * 3 + 1] * pvLocal[1] + M[i * 3 + 2] * pvLocal[2];
    }
    if (tList.pvPosition)
        for (int i = 0; i < 3; i++) pvWorld[i] += tList.pvPosition[i];
    return tList.ptChannels;
}

static bool SoundDefGroup_IsInRange(QTask* ptMicrophone, const double* pvWorld, float vRadius) {
    const double* pvMic = SoundSysMicrophone_GetPosition(ptMicrophone);
    double d[3] = {pvMic[0] - pvWorld[0], pvMic[1] - pvWorld[1], pvMic[2] - pvWorld[2]};
    // The radius is scaled by 4096 before it meets world positions: radius 1 reaches listeners up
    // to and including a distance of 4096. Comparing squares avoids a square root for each sound
    // and microphone.
    double vLimit = (double)vRadius * 4096.0;
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= vLimit * vLimit;
}

static float SoundDefGroup_LocalRadius(QTask* ptQTask, float vRadius, const double* pvLocal) {
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (ptParent && QTask_GetType(ptParent) == sounddefgroup.eGroupNative)
        vRadius += (float)std::sqrt(pvLocal[0] * pvLocal[0] + pvLocal[1] * pvLocal[1] + pvLocal[2] * pvLocal[2]);
    return vRadius;
}

/*
==============================================================================
TRIGGER-ONCE
==============================================================================
*/
void SoundDefTriggerOnce_Update(SoundDefTriggerOnce* ptSound) {
    // A reference into the handle: what is written here is what SoundSys_PlayHandle later plays
    // with.
    SoundParams& tParams = ptSound->tHandle.tParams;
    SoundChannelValue* ptChannels = SoundDefGroup_Place(&ptSound->tBase.tQTask, ptSound->avLocal, ptSound->avWorld, &tParams);
    bool isOn = false;
    if (ptChannels) {
        SoundDef_GetChannelFloat(ptChannels, ptSound->nVolumeChannel, &tParams.vVolume);
        SoundDef_GetChannelFloat(ptChannels, ptSound->nPitchChannel, &tParams.vPitch);
        float vTrigger = 0.0f;
        // Normally the value is truncated first, so 0.5 becomes 0 and does not trigger while 1.0
        // does. When reversed, exactly 0 triggers. Without channels or a trigger value the sound
        // counts as off in both modes.
        if (SoundDef_GetChannelFloat(ptChannels, ptSound->nTriggerChannel, &vTrigger))
            isOn = ptSound->isReversed ? vTrigger == 0.0f : (int8)Q_TruncToInt(vTrigger) != 0;
        const char* zName = SoundDef_GetChannelName(ptChannels, ptSound->nSoundChannel);
        // The handle is set up again only when the channel names a different sample, not at every
        // tick. Its present flags are passed back in, which carries over a choice made by the
        // set-relative event, and the play time restarts for the new sample.
        if (zName && strcmp(zName, ptSound->zSample) != 0) {
            snprintf(ptSound->zSample, sizeof ptSound->zSample, "%s", zName);
            SoundSys_InitHandle(ptSound->zSample, &ptSound->tHandle, ptSound->tHandle.bFlags);
            ptSound->vTime = 0.0f;
        }
    }
    // The set-volume handler stores its values without an upper limit, so the levels are brought
    // into 0 to 1 here, before they are used.
    ptSound->tLevels.vVolume = SoundDefGroup_Clamp01(ptSound->tLevels.vVolume);
    ptSound->tLevels.vVolume2 = SoundDefGroup_Clamp01(ptSound->tLevels.vVolume2);
    tParams.vPlayPosition = ptSound->vTime;
    memcpy(tParams.avPosition, ptSound->avWorld, sizeof tParams.avPosition);
    // Three factors multiply: 0.5 and 0.8 from the levels and 2.0 from the channel give 0.8. A
    // channel value may lie outside 0 to 1, so the product is clamped again further down.
    tParams.vVolume = ptSound->tLevels.vVolume2 * ptSound->tLevels.vVolume * tParams.vVolume;
    tParams.vMinDistance = (double)(ptSound->tLevels.vFalloffBegin * ptSound->tBase.vDistanceScale);
    tParams.vMaxDistance = (double)(ptSound->tLevels.vFalloffEnd * ptSound->tBase.vDistanceScale);
    for (double& v : tParams.avVelocity) v = 0.0;
    tParams.vPitch = ptSound->tLevels.vPitch * tParams.vPitch;
    tParams.vVolume = SoundDefGroup_Clamp01(tParams.vVolume);
    // The range check of the microphone trigger and the radius query read this value, so a changed
    // falloff or distance scale takes effect only after an update.
    ptSound->tLevels.vRadius = (float)tParams.vMaxDistance;
    // Release is decided before a new start. A trigger that stays on therefore does not restart
    // the sound; it has to go off, and any hold has to end, before the next start.
    if (ptSound->isTriggered) {
        // A minimum length of 0 or more holds the sound by time. With 0.5 and four ticks a second,
        // a one-tick trigger starts it and the run makes the time 0.25; the next run holds it and
        // reaches 0.5; the third releases it. A negative length instead holds a one-shot while its
        // voice plays, and a looped sound not at all, so that ends with its trigger.
        bool isHeld = ptSound->vMinPlayLength >= 0.0f ? ptSound->vTime < ptSound->vMinPlayLength
                                                      : !ptSound->isLooped && SoundSys_IsHandlePlaying(&ptSound->tHandle);
        if (!isHeld && !isOn) ptSound->isTriggered = 0;
    }
    if (!ptSound->isTriggered && isOn) {
        // Time counts from the start of this play, since the minimum length is measured against
        // it.
        ptSound->vTime = 0.0f;
        ptSound->isTriggered = 1;
    }
}

static void SoundDefTriggerOnce_Create(QTask* ptQTask, void* pxContext) {
    // The base handler gets no context, so it cannot see the source. Everything to be taken from
    // the source is copied below, over the defaults.
    QTask_CallBaseHandler(ptQTask, sounddefgroup.eTrigger, QTASK_EVENT_CREATE, nullptr);
    SoundDefTriggerOnce* ptSound = reinterpret_cast<SoundDefTriggerOnce*>(ptQTask);
    for (int i = 0; i < 3; i++) ptSound->avWorld[i] = ptSound->avLocal[i] = 0.0;
    ptSound->tLevels.vVolume = ptSound->tLevels.vVolume2 = ptSound->tLevels.vPitch = 1.0f;
    ptSound->tLevels.vFalloffBegin = 0.0f;
    ptSound->tLevels.vFalloffEnd = ptSound->tLevels.vRadius = 1.0f;
    ptSound->nTriggerChannel = ptSound->nVolumeChannel = ptSound->nPitchChannel = ptSound->nSoundChannel = -1;
    ptSound->isLooped = ptSound->isReversed = 0;
    ptSound->zName[0] = ptSound->zSample[0] = '\0';
    ptSound->vMinPlayLength = -1.0f;
    const SoundDefCreate* ptCreate = static_cast<const SoundDefCreate*>(pxContext);
    if (ptCreate && ptCreate->pxSource) {
        const SoundDefTriggerOnce* ptSource = static_cast<const SoundDefTriggerOnce*>(ptCreate->pxSource);
        memcpy(ptSound->avLocal, ptSource->avLocal, sizeof ptSound->avLocal);
        memcpy(ptSound->avWorld, ptSource->avWorld, sizeof ptSound->avWorld);
        // The second volume factor and the pitch factor keep their defaults.
        ptSound->tLevels = ptSource->tLevels;
        ptSound->tLevels.vVolume2 = ptSound->tLevels.vPitch = 1.0f;
        // A negative length, the default, chooses holding by voice instead of by time, so the sign
        // has to be copied as it is.
        ptSound->vMinPlayLength = ptSource->vMinPlayLength;
        ptSound->nTriggerChannel = ptSource->nTriggerChannel;
        ptSound->nVolumeChannel = ptSource->nVolumeChannel;
        ptSound->nPitchChannel = ptSource->nPitchChannel;
        ptSound->nSoundChannel = ptSource->nSoundChannel;
        ptSound->isLooped = ptSource->isLooped;
        ptSound->isReversed = ptSource->isReversed;
        SoundDef_CopyNames(ptSound->zName, ptSound->zSample, ptSource->zName, ptSource->zSample);
        ptSound->isDefinition = (uint8)(ptCreate->isDefinition != 0);
    } else {
        ptSound->isDefinition = 1;
    }
    // Points into this same object. A bytewise copy of the struct would still point at the first
    // one's name, so a copy needs this line run again.
    ptSound->tBase.zName = ptSound->zName;
    // The source's play state is not taken over: a new instance starts silent. Both fields must be
    // set before the update at the end, which reads them and may already trigger the sound.
    ptSound->isTriggered = 0;
    ptSound->vTime = 0.0f;
    // Must follow the copying of the names, since it uses the sample name, and come before the
    // update, which writes into the handle.
    SoundSys_InitHandle(ptSound->zSample, &ptSound->tHandle, SOUND_FLAG_3D);
    // Only instances join the active list, the one the microphone walks; the delete handler
    // removes them under the same test, so isDefinition must not change in between.
    if (!ptSound->isDefinition) SoundSys_AddActiveDef(ptQTask);
    SoundDefTriggerOnce_Update(ptSound);
}

static float SoundDefGroup_TickSeconds(void) {
    // Falls back to 30 ticks a second when no positive rate is set, which also avoids a division
    // by zero. A rate of 50 gives 0.02 seconds.
    int32 nRate = SoundSys_GetTickRate();
    return nRate > 0 ? 1.0f / (float)nRate : 1.0f / 30.0f;
}

static void SoundDefTriggerOnce_Run(QTask* ptQTask) {
    SoundDefTriggerOnce* ptSound = reinterpret_cast<SoundDefTriggerOnce*>(ptQTask);
    SoundDefTriggerOnce_Update(ptSound);
    // Time moves on after the update, so the update of the next run sees the time played so far.
    // It stands still while the sound is not triggered.
    if (ptSound->isTriggered) ptSound->vTime += SoundDefGroup_TickSeconds();
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// Instances leave the active list; definitions were never on it.
static void SoundDefTriggerOnce_Delete(QTask* ptQTask) {
    if (!reinterpret_cast<SoundDefTriggerOnce*>(ptQTask)->isDefinition) SoundSys_RemoveActiveDef(ptQTask);
}

static void SoundDefTriggerOnce_MicrophoneTrigger(QTask* ptQTask, void* pxContext) {
    SoundDefTriggerOnce* ptSound = reinterpret_cast<SoundDefTriggerOnce*>(ptQTask);
    const MicrophoneTriggerData* ptData = static_cast<const MicrophoneTriggerData*>(pxContext);
    // Definitions stay silent for the microphone's regular trigger, whose flag is 1, but can be
    // played by a sender that passes 0. An untriggered sound is skipped in either case.
    if ((ptSound->isDefinition && ptData->nFlag) || !ptSound->isTriggered) return;
    // Without the 3D flag the distance does not matter, so a sound set relative to the microphone
    // is played from anywhere.
    if ((ptSound->tHandle.bFlags & SOUND_FLAG_3D) && !SoundDefGroup_IsInRange(ptData->ptMicrophone, ptSound->avWorld, ptSound->tLevels.vRadius))
        return;
    // The repeat flag is set or cleared before every play, so it follows isLooped and not what the
    // handle had before.
    if (ptSound->isLooped) ptSound->tHandle.bFlags |= SOUND_FLAG_REPEAT;
    else ptSound->tHandle.bFlags &= ~(uint32)SOUND_FLAG_REPEAT;
    SoundSys_PlayHandle(&ptSound->tHandle);
}

static void SoundDefTriggerOnce_Save(QTask* ptQTask, void* pxContext) {
    SoundDefTriggerOnce* t = reinterpret_cast<SoundDefTriggerOnce*>(ptQTask);
    SoundSaveData* ptData = static_cast<SoundSaveData*>(pxContext);
    SoundDefGroup_Indent(ptData);
    // The arguments carry no names, so their order is the format and must not be changed on its
    // own. The second volume factor and the pitch factor are left out, in line with creation,
    // which resets them to 1. The parenthesis stays open for SoundDef_WriteClose, called last.
    SoundSys_Append(ptData,
                    "%s(\"%s\", \"%s\", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %d, %s, %s",
                    "DefineTriggerOnce", t->zName, t->zSample, t->avLocal[0], t->avLocal[1], t->avLocal[2],
                    (double)t->tLevels.vVolume, (double)t->tLevels.vFalloffBegin, (double)t->tLevels.vFalloffEnd, (double)t->vMinPlayLength,
                    t->nTriggerChannel, t->nVolumeChannel, t->nPitchChannel, t->nSoundChannel,
                    t->isLooped ? "TRUE" : "FALSE", t->isReversed ? "TRUE" : "FALSE");
    SoundDef_WriteClose(ptQTask, ptData);
}

// The shared handlers of the two placed types, on their common fields.
template <typename T>
static void SoundDefPlaced_Find(QTask* ptQTask, void* pxContext) {
    SoundFindData* ptFind = static_cast<SoundFindData*>(pxContext);
    // Relies on T having a zName array; the other shared handlers use avLocal, tLevels and tHandle
    // in the same way. A result that is already set is kept, so the first match wins.
    if (!ptFind->ptResult && strcmp(reinterpret_cast<T*>(ptQTask)->zName, ptFind->zName) == 0) ptFind->ptResult = ptQTask;
}
template <typename T>
static void SoundDefPlaced_Request(QTask* ptQTask, void* pxContext) {
    T* t = reinterpret_cast<T*>(ptQTask);
    if (t->zName[0]) static_cast<SoundRequestData*>(pxContext)->zName = t->zName;
}
template <typename T>
static void SoundDefPlaced_SetPosition(QTask* ptQTask, void* pxContext) {
    // Sets the offset in the owner's frame, not the world position, which follows at the next
    // update.
    memcpy(reinterpret_cast<T*>(ptQTask)->avLocal, pxContext, 3 * sizeof(double));
}
template <typename T>
static void SoundDefPlaced_SetVolume(QTask* ptQTask, void* pxContext) {
    T* t = reinterpret_cast<T*>(ptQTask);
    const float* pv = static_cast<const float*>(pxContext);
    // The context is a pair of floats, and a negative one means "leave as it is": -1 and 0.5
    // change only the second factor. Values above 1 are stored here and clamped by the update.
    if (pv[0] >= 0.0f) t->tLevels.vVolume = pv[0];
    if (pv[1] >= 0.0f) t->tLevels.vVolume2 = pv[1];
}
template <typename T>
static void SoundDefPlaced_SetPitch(QTask* ptQTask, void* pxContext) {
    reinterpret_cast<T*>(ptQTask)->tLevels.vPitch = *static_cast<const float*>(pxContext);
}
template <typename T>
static void SoundDefPlaced_SetRelative(QTask* ptQTask, void* pxContext) {
    T* t = reinterpret_cast<T*>(ptQTask);
    // The context is a single byte. Nonzero clears the 3D flag, which also switches off the range
    // check when the microphone triggers the sound.
    if (*static_cast<const uint8*>(pxContext)) t->tHandle.bFlags &= ~(uint32)SOUND_FLAG_3D;
    else t->tHandle.bFlags |= SOUND_FLAG_3D;
}
template <typename T>
static void SoundDefPlaced_GetRadius(QTask* ptQTask, void* pxContext) {
    T* t = reinterpret_cast<T*>(ptQTask);
    float vRadius = SoundDefGroup_LocalRadius(ptQTask, t->tLevels.vRadius, t->avLocal);
    float* pvValue = static_cast<float*>(pxContext);
    // Raises the caller's value but never lowers it, so the caller has to start it at a low value
    // such as 0.
    if (vRadius > *pvValue) *pvValue = vRadius;
}
template <typename T>
static void SoundDefPlaced_GetLength(QTask* ptQTask, void* pxContext) {
    T* t = reinterpret_cast<T*>(ptQTask);
    // Turns the sample's length into ticks and drops the fraction: 2.55 seconds at 30 ticks a
    // second is 76.5, stored as 76. The larger of this and the caller's value is kept.
    int32 nTicks = Q_TruncToInt((double)SoundDevice_GetSampleLength(t->tHandle.ptSample) * SoundSys_GetTickRate());
    int32* pnValue = static_cast<int32*>(pxContext);
    if (nTicks > *pnValue) *pnValue = nTicks;
}

template <typename T>
static void SoundDefPlaced_Link(uint16 e, QTaskEventHandler pfCreate, QTaskEventHandlerNoContext pfRun,
                                QTaskEventHandlerNoContext pfDelete, QTaskEventHandler pfTrigger,
                                QTaskEventHandler pfSave) {
    // The event numbers are read at this moment, so the sound events and the microphone's trigger
    // event must have been created before a placed type is registered. Only the five handlers
    // passed in differ between the two types; the rest are made from T.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, pfCreate},
        {QTASK_EVENT_RUN, pfRun},
        {QTASK_EVENT_DELETE, pfDelete},
        {SoundSysMicrophone_GetTriggerEvent(), pfTrigger},
        {SoundSys_GetSaveSoundsEvent(), pfSave},
        {SoundSys_GetFindSoundDefEvent(), SoundDefPlaced_Find<T>},
        {SoundSys_GetRequestSoundDefEvent(), SoundDefPlaced_Request<T>},
        {SoundSys_GetSetSoundPositionEvent(), SoundDefPlaced_SetPosition<T>},
        {SoundSys_GetSetSoundVolumeEvent(), SoundDefPlaced_SetVolume<T>},
        {SoundSys_GetSetSoundPitchEvent(), SoundDefPlaced_SetPitch<T>},
        {SoundSys_GetSetSoundRelativeToMicrophoneEvent(), SoundDefPlaced_SetRelative<T>},
        {SoundSys_GetGetSoundRadiusEvent(), SoundDefPlaced_GetRadius<T>},
        {SoundSys_GetGetSoundLengthEvent(), SoundDefPlaced_GetLength<T>},
    };
    QTASK_LINK_HANDLERS(e, atHandlers);
}

void SoundDefTriggerOnce_RegisterTaskType(void) {
    // Derives from the sound definition base type, which must be registered first. The create
    // handler calls that type's handler through sounddefgroup.eTrigger, so the number is stored
    // before an instance can be created.
    uint16 e = QTaskType_New("SoundDefTriggerOnce", (int32)sizeof(SoundDefTriggerOnce), SoundDefBase_GetType(), 512, 0);
    sounddefgroup.eTrigger = sounddefgroup.eTriggerNative = e;
    SoundDefPlaced_Link<SoundDefTriggerOnce>(e, SoundDefTriggerOnce_Create, SoundDefTriggerOnce_Run,
                                             SoundDefTriggerOnce_Delete, SoundDefTriggerOnce_MicrophoneTrigger, SoundDefTriggerOnce_Save);
}

void SoundDefTriggerOnce_UnregisterTaskType(void) { QTaskType_Delete(sounddefgroup.eTrigger); }
uint16 SoundDefTriggerOnce_GetType(void) { return sounddefgroup.eTrigger; }
uint16 SoundDefTriggerOnce_GetNativeType(void) { return sounddefgroup.eTriggerNative; }
void SoundDefTriggerOnce_SetNativeType(uint16 eType) { sounddefgroup.eTriggerNative = eType; }

/*
==============================================================================
GRAPH
==============================================================================
*/
// Point i stands at input i x 0.1; between two points the value is on the straight line.
void SoundGraph_Interpolate(const float* pvPoints, float vInput, float* pvValue) {
    // Inputs at or beyond either end take the end point and are not extrapolated. This also keeps
    // the index computed below within the array.
    if (vInput >= 1.0f) {
        *pvValue = pvPoints[10];
        return;
    }
    if (vInput <= 0.0f) {
        *pvValue = pvPoints[0];
        return;
    }
    // For 0.25 the index is 2, between the points at 0.2 and 0.3. With values 0.4 and 0.8 there,
    // the result is halfway, about 0.6.
    int32 i = Q_TruncToInt(vInput * 10.0f);
    // Point i + 1 is read below and the last point has index 10, so i may not exceed 9.
    if (i > 9) i = 9;
    float a = (float)i * 0.1f;
    float b = (float)(i + 1) * 0.1f;
    // An input that equals a grid position returns the point itself, free of the rounding of the
    // line formula.
    if (vInput == a) *pvValue = pvPoints[i];
    else if (vInput == b) *pvValue = pvPoints[i + 1];
    else *pvValue = pvPoints[i] + (pvPoints[i + 1] - pvPoints[i]) / (b - a) * (vInput - a);
}

void SoundDefGraph_Update(SoundDefGraph* ptSound) {
    SoundParams& tParams = ptSound->tHandle.tParams;
    SoundChannelValue* ptChannels = SoundDefGroup_Place(&ptSound->tBase.tQTask, ptSound->avLocal, ptSound->avWorld, &tParams);
    if (ptChannels) {
        float v = 0.0f;
        if (SoundDef_GetChannelFloat(ptChannels, ptSound->nVolumeChannel, &v)) {
            // A negative input silences the sound. The envelope alone would not do that, as it
            // answers negative inputs with its first point.
            if (v >= 0.0f) SoundGraph_Interpolate(ptSound->avVolumeEnvelope, v, &tParams.vVolume);
            else tParams.vVolume = 0.0f;
        }
        // Without a volume or pitch value the envelope is not consulted, and the value from
        // SoundParams_Init stays.
        if (SoundDef_GetChannelFloat(ptChannels, ptSound->nPitchChannel, &v))
            SoundGraph_Interpolate(ptSound->avPitchEnvelope, v, &tParams.vPitch);
        // The offset is added to the envelope's result before the pitch level multiplies it: an
        // envelope value of 1.5, an offset of 0.25 and a level of 2 give 3.5.
        if (SoundDef_GetChannelFloat(ptChannels, ptSound->nPitchOffsetChannel, &v)) tParams.vPitch += v;
        const char* zName = SoundDef_GetChannelName(ptChannels, ptSound->nSoundChannel);
        // Comparing first keeps the handle from being set up again at every tick while the name
        // stays the same.
        if (zName && strcmp(zName, ptSound->zSample) != 0) {
            snprintf(ptSound->zSample, sizeof ptSound->zSample, "%s", zName);
            SoundSys_InitHandle(ptSound->zSample, &ptSound->tHandle, SOUND_FLAG_3D | SOUND_FLAG_REPEAT);
        }
    }
    ptSound->tLevels.vVolume = SoundDefGroup_Clamp01(ptSound->tLevels.vVolume);
    ptSound->tLevels.vVolume2 = SoundDefGroup_Clamp01(ptSound->tLevels.vVolume2);
    memcpy(tParams.avPosition, ptSound->avWorld, sizeof tParams.avPosition);
    for (double& v : tParams.avVelocity) v = 0.0;
    // The envelope's value is scaled by both volume levels and the product is clamped below, so
    // envelope points above 1 can make up for low levels but not exceed full volume.
    tParams.vVolume = ptSound->tLevels.vVolume2 * ptSound->tLevels.vVolume * tParams.vVolume;
    tParams.vPitch = ptSound->tLevels.vPitch * tParams.vPitch;
    tParams.vMinDistance = (double)(ptSound->tLevels.vFalloffBegin * ptSound->tBase.vDistanceScale);
    tParams.vMaxDistance = (double)(ptSound->tLevels.vFalloffEnd * ptSound->tBase.vDistanceScale);
    tParams.vVolume = SoundDefGroup_Clamp01(tParams.vVolume);
    // Kept for the microphone's range check and the radius query, so both work with the falloff of
    // the last update.
    ptSound->tLevels.vRadius = (float)tParams.vMaxDistance;
}

static void SoundDefGraph_Create(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, sounddefgroup.eGraph, QTASK_EVENT_CREATE, nullptr);
    SoundDefGraph* ptSound = reinterpret_cast<SoundDefGraph*>(ptQTask);
    ptSound->tHandle.nKey = SoundSys_NewKey();
    for (int i = 0; i < 3; i++) ptSound->avWorld[i] = ptSound->avLocal[i] = 0.0;
    ptSound->tLevels.vVolume = ptSound->tLevels.vVolume2 = ptSound->tLevels.vPitch = 1.0f;
    ptSound->tLevels.vFalloffBegin = 0.0f;
    ptSound->tLevels.vFalloffEnd = ptSound->tLevels.vRadius = 1.0f;
    ptSound->nVolumeChannel = ptSound->nPitchChannel = ptSound->nPitchOffsetChannel = ptSound->nSoundChannel = -1;
    // Flat envelopes at 1 leave volume and pitch at 1 for any input that is not negative, until a
    // source supplies real curves.
    for (int i = 0; i < SOUNDGRAPH_POINTS; i++) ptSound->avVolumeEnvelope[i] = ptSound->avPitchEnvelope[i] = 1.0f;
    ptSound->zName[0] = ptSound->zSample[0] = '\0';
    const SoundDefCreate* ptCreate = static_cast<const SoundDefCreate*>(pxContext);
    if (ptCreate && ptCreate->pxSource) {
        const SoundDefGraph* ptSource = static_cast<const SoundDefGraph*>(ptCreate->pxSource);
        memcpy(ptSound->avLocal, ptSource->avLocal, sizeof ptSound->avLocal);
        memcpy(ptSound->avWorld, ptSource->avLocal, sizeof ptSound->avWorld);
        ptSound->tLevels = ptSource->tLevels;
        ptSound->nVolumeChannel = ptSource->nVolumeChannel;
        ptSound->nPitchChannel = ptSource->nPitchChannel;
        ptSound->nPitchOffsetChannel = ptSource->nPitchOffsetChannel;
        ptSound->nSoundChannel = ptSource->nSoundChannel;
        memcpy(ptSound->avVolumeEnvelope, ptSource->avVolumeEnvelope, sizeof ptSound->avVolumeEnvelope);
        memcpy(ptSound->avPitchEnvelope, ptSource->avPitchEnvelope, sizeof ptSound->avPitchEnvelope);
        SoundDef_CopyNames(ptSound->zName, ptSound->zSample, ptSource->zName, ptSource->zSample);
        ptSound->isDefinition = (uint8)(ptCreate->isDefinition != 0);
    } else {
        ptSound->isDefinition = 1;
    }
    // Points into this object's own array, so the name must be changed in place and the struct not
    // copied bytewise.
    ptSound->tBase.zName = ptSound->zName;
    SoundSys_InitHandle(ptSound->zSample, &ptSound->tHandle, SOUND_FLAG_3D | SOUND_FLAG_REPEAT);
    // Joining the list makes the instance reachable for the microphone. The update that follows
    // fills in world position and radius, so the first trigger finds them set.
    if (!ptSound->isDefinition) SoundSys_AddActiveDef(ptQTask);
    SoundDefGraph_Update(ptSound);
}

static void SoundDefGraph_Delete(QTask* ptQTask) {
    if (!reinterpret_cast<SoundDefGraph*>(ptQTask)->isDefinition) SoundSys_RemoveActiveDef(ptQTask);
}

// Has no play time or trigger state to advance, unlike the trigger-once sound, so a run is just an
// update.
static void SoundDefGraph_Run(QTask* ptQTask) { SoundDefGraph_Update(reinterpret_cast<SoundDefGraph*>(ptQTask)); }

static void SoundDefGraph_MicrophoneTrigger(QTask* ptQTask, void* pxContext) {
    SoundDefGraph* ptSound = reinterpret_cast<SoundDefGraph*>(ptQTask);
    const MicrophoneTriggerData* ptData = static_cast<const MicrophoneTriggerData*>(pxContext);
    // There is no trigger test as in the trigger-once sound: an instance in range sounds for as
    // long as it exists, and its owner silences it through the volume channel.
    if (ptSound->isDefinition && ptData->nFlag) return;
    if ((ptSound->tHandle.bFlags & SOUND_FLAG_3D) && !SoundDefGroup_IsInRange(ptData->ptMicrophone, ptSound->avWorld, ptSound->tLevels.vRadius))
        return;
    ptSound->tHandle.bFlags |= SOUND_FLAG_REPEAT;
    // Checked here because the voice is played directly with SoundSys_PlayVoice and not through
    // SoundSys_PlayHandle.
    if (SoundSys_IsOff()) return;
    // A key of 0 means that none has been given. The new key is stored in the handle, so later
    // triggers name the same voice.
    if (!ptSound->tHandle.nKey) ptSound->tHandle.nKey = SoundSys_NewKey();
    SoundSys_PlayVoice(ptSound->tHandle.nKey, ptSound->tHandle.ptSample, ptSound->tHandle.bFlags,
                       &ptSound->tHandle.tParams);
}

static void SoundDefGraph_Save(QTask* ptQTask, void* pxContext) {
    SoundDefGraph* t = reinterpret_cast<SoundDefGraph*>(ptQTask);
    SoundSaveData* ptData = static_cast<SoundSaveData*>(pxContext);
    SoundDefGroup_Indent(ptData);
    // Of the channels, the sound channel is written before the pitch offset channel, which is not
    // the order used in the create handler. The arguments are known only by position, so this
    // order has to stay.
    SoundSys_Append(ptData, "%s(\"%s\", \"%s\", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %d",
                    "DefineGraph", t->zName, t->zSample, t->avLocal[0], t->avLocal[1], t->avLocal[2], (double)t->tLevels.vVolume,
                    (double)t->tLevels.vFalloffBegin, (double)t->tLevels.vFalloffEnd, t->nVolumeChannel, t->nPitchChannel,
                    t->nSoundChannel, t->nPitchOffsetChannel);
    // Both curves follow as plain numbers, first all volume points, then all pitch points. No
    // count is written, so a change of the number of points changes the format.
    for (float v : t->avVolumeEnvelope) SoundSys_Append(ptData, ", %8.08f", (double)v);
    for (float v : t->avPitchEnvelope) SoundSys_Append(ptData, ", %8.08f", (double)v);
    SoundDef_WriteClose(ptQTask, ptData);
}

void SoundDefGraph_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundDefGraph", (int32)sizeof(SoundDefGraph), SoundDefBase_GetType(), 512, 0);
    // The create handler uses eGraph to call its base handler, while eGraphNative can be replaced
    // through SoundDefGraph_SetNativeType without affecting that call or the unregistering.
    sounddefgroup.eGraph = sounddefgroup.eGraphNative = e;
    SoundDefPlaced_Link<SoundDefGraph>(e, SoundDefGraph_Create, SoundDefGraph_Run, SoundDefGraph_Delete,
                                       SoundDefGraph_MicrophoneTrigger,
                                       SoundDefGraph_Save);
}

void SoundDefGraph_UnregisterTaskType(void) { QTaskType_Delete(sounddefgroup.eGraph); }
uint16 SoundDefGraph_GetType(void) { return sounddefgroup.eGraph; }
uint16 SoundDefGraph_GetNativeType(void) { return sounddefgroup.eGraphNative; }
void SoundDefGraph_SetNativeType(uint16 eType) { sounddefgroup.eGraphNative = eType; }
