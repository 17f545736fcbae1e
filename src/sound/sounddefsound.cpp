// SoundDefBase, the base of every definition type, and SoundDefSound, one positioned sample. An
// instance follows its owner (the "Attach" answer, then "UpdateAttachment"), recomputes its voice
// parameters every tick, and plays whenever the listener finds it in range; a one-shot instance
// deletes itself once its sample has played.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "task/qtasklist.h"

// Turns a sound definition into something the device can play. Create copies a prototype and
// prepares the voice handle, Run turns the movement gathered since the last tick into a velocity
// and refreshes the handle's parameters, and the microphone trigger passes that handle on to be
// played. Between ticks, other event handlers only change stored levels, positions and flags,
// which the next refresh or trigger picks up. The struct below holds the type and event ids;
// registration fills it, so the base type has to be registered before the sound type derived from
// it.
static struct {
    // Type ids start undefined and event ids start at QTASK_MAX_EVENTS, which stands for "no such
    // event" and is tested before an id is linked or triggered.
    uint16 eBase = QTASK_TYPE_UNDEFINED;
    uint16 eSound = QTASK_TYPE_UNDEFINED;
    // The type that scripts create. It equals eSound after registration until
    // SoundDefSound_SetNativeType puts another one in its place.
    uint16 eNative = QTASK_TYPE_UNDEFINED;
    uint16 eAttach = QTASK_MAX_EVENTS;
    uint16 eUpdateAttachment = QTASK_MAX_EVENTS;
} sounddefsound;

/*
==============================================================================
SHARED HELPERS
==============================================================================
*/
bool SoundDef_GetChannelFloat(const SoundChannelValue* ptChannels, int32 nChannel, float* pvValue) {
    // Entry 0 is a header that carries the count, and channel n lies at entry n + 1. With nCount
    // 3, channels 0 to 2 are entries 1 to 3, while -1 and 3 are refused. On refusal *pvValue is
    // left alone, so callers preset their default.
    if (!ptChannels || nChannel < 0 || nChannel >= ptChannels[0].nCount) return false;
    *pvValue = ptChannels[nChannel + 1].vValue;
    return true;
}

// Uses the same layout and limits as SoundDef_GetChannelFloat. The result points into the channel
// array, so it must be copied if it is to outlive the array.
const char* SoundDef_GetChannelName(const SoundChannelValue* ptChannels, int32 nChannel) {
    if (!ptChannels || nChannel < 0 || nChannel >= ptChannels[0].nCount) return nullptr;
    return ptChannels[nChannel + 1].zName;
}

// Both targets must hold SOUNDSYS_NAME_SIZE bytes. A longer source is cut to fit, and the result
// is terminated either way.
void SoundDef_CopyNames(char* zName, char* zSample, const char* zFromName, const char* zFromSample) {
    snprintf(zName, SOUNDSYS_NAME_SIZE, "%s", zFromName);
    snprintf(zSample, SOUNDSYS_NAME_SIZE, "%s", zFromSample);
}

// The base comes first because derived types pass its id to QTaskType_New. The microphone precedes
// the sound type, whose handler table asks for the microphone's trigger event.
void SoundDef_RegisterTaskTypes(void) {
    SoundDefBase_RegisterTaskType();
    SoundSysMicrophone_RegisterTaskType();
    SoundDefGroup_RegisterTaskType();
    SoundDefSound_RegisterTaskType();
    SoundDefGraph_RegisterTaskType();
    SoundDefTriggerOnce_RegisterTaskType();
}

// Exact reverse of the registration, so the base type is deleted after the types built on it.
void SoundDef_UnregisterTaskTypes(void) {
    SoundDefTriggerOnce_UnregisterTaskType();
    SoundDefGraph_UnregisterTaskType();
    SoundDefSound_UnregisterTaskType();
    SoundDefGroup_UnregisterTaskType();
    SoundSysMicrophone_UnregisterTaskType();
    SoundDefBase_UnregisterTaskType();
}

// At depth 0 the definition is a statement of its own and ends with a semicolon. Deeper down it is
// an argument of its group: a comma follows it unless it is the last sibling, so the saved
// argument list stays well formed.
void SoundDef_WriteClose(QTask* ptQTask, SoundSaveData* ptData) {
    if (ptData->nDepth == 0) SoundSys_Append(ptData, ");\r\n");
    else if (!QTask_GetNextSibling(ptQTask)) SoundSys_Append(ptData, ")");
    else SoundSys_Append(ptData, "),\r\n");
}

static float SoundDef_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Seconds per tick, with 30 ticks per second assumed while the rate is zero or negative, which
// also keeps the division valid.
static float SoundDef_TickSeconds(void) {
    int32 nRate = SoundSys_GetTickRate();
    return nRate > 0 ? 1.0f / (float)nRate : 1.0f / 30.0f;
}

/*
==============================================================================
SOUNDDEFBASE
==============================================================================
*/
static const char sounddefsound_zEmpty[] = "";

// Derived Create handlers call this first and then set their own fields. A distance scale of 1
// leaves the fall-off range as defined, and zName points at a shared empty string until the
// derived type supplies its own buffer.
static void SoundDefBase_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundDefBase* ptBase = reinterpret_cast<SoundDefBase*>(ptQTask);
    ptBase->isListed = 1;
    ptBase->vDistanceScale = 1.0f;
    ptBase->zName = sounddefsound_zEmpty;
    ptBase->nUnused = 0;
}

static void SoundDefBase_Delete(QTask* ptQTask) { (void)ptQTask; }

// The isListed flag makes repeated events harmless: a second one in a row returns before the task
// could be added to the active list twice. SoundDefBase_Remove relies on the same flag in the
// other direction.
static void SoundDefBase_Register(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundDefBase* ptBase = reinterpret_cast<SoundDefBase*>(ptQTask);
    if (ptBase->isListed) return;
    ptBase->isListed = 1;
    SoundSys_AddActiveDef(ptQTask);
}

static void SoundDefBase_Remove(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundDefBase* ptBase = reinterpret_cast<SoundDefBase*>(ptQTask);
    if (!ptBase->isListed) return;
    ptBase->isListed = 0;
    SoundSys_RemoveActiveDef(ptQTask);
}

void SoundDefBase_RegisterTaskType(void) {
    sounddefsound.eBase = QTaskType_New("SoundDefBase", (int32)sizeof(SoundDefBase), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(sounddefsound.eBase, QTASK_EVENT_CREATE, SoundDefBase_Create, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(sounddefsound.eBase, QTASK_EVENT_DELETE, SoundDefBase_Delete, __FILE__, __LINE__);
    // The object module's events, when it is there.
    uint16 eRemove = SoundSys_FindEvent("DynCubeObjRemove", 1);
    uint16 eRegister = SoundSys_FindEvent("DynCubeObjRegister", 1);
    if (eRemove != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(sounddefsound.eBase, eRemove, SoundDefBase_Remove, __FILE__, __LINE__);
    if (eRegister != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(sounddefsound.eBase, eRegister, SoundDefBase_Register, __FILE__, __LINE__);
}

void SoundDefBase_UnregisterTaskType(void) { QTaskType_Delete(sounddefsound.eBase); }
uint16 SoundDefBase_GetType(void) { return sounddefsound.eBase; }

/*
==============================================================================
SOUNDDEFSOUND
==============================================================================
*/
void SoundDefSound_UpdateParameters(SoundDefSound* ptSound) {
    QTask* ptQTask = &ptSound->tBase.tQTask;
    // The parent may fill in a channel array in answer to the event. With no parent or no answer
    // ptChannels stays null, and both channel factors keep their neutral 1.
    SoundParamListData tList{nullptr, nullptr, nullptr};
    if (QTask_GetParent(ptQTask))
        QTask_TriggerOptionalQTaskEvent(QTask_GetParent(ptQTask), SoundSys_GetUpdateParameterListEvent(), &tList);
    SoundParams& tParams = ptSound->tHandle.tParams;
    float vVolume = 1.0f, vPitch = 1.0f;
    if (tList.ptChannels) {
        SoundDef_GetChannelFloat(tList.ptChannels, ptSound->nVolumeChannel, &vVolume);
        SoundDef_GetChannelFloat(tList.ptChannels, ptSound->nPitchChannel, &vPitch);
        // The sound channel chooses the sample by name. The comparison limits the handle's new
        // setup to ticks where the name really changed; the flags are passed back in so that 3-D
        // or relative mode survives the change.
        const char* zName = SoundDef_GetChannelName(tList.ptChannels, ptSound->nSoundChannel);
        if (zName && strcmp(zName, ptSound->zSample) != 0) {
            snprintf(ptSound->zSample, sizeof ptSound->zSample, "%s", zName);
            SoundSys_InitHandle(ptSound->zSample, &ptSound->tHandle, ptSound->tHandle.bFlags);
        }
    }
    // The stored levels themselves are clamped, so a volume of 3 set by an event becomes 1 for
    // good here. The channel factor is not stored: levels 0.5 and 0.8 with a factor of 2 give 0.8,
    // and a larger product is cut to 1.
    ptSound->tLevels.vVolume = SoundDef_Clamp01(ptSound->tLevels.vVolume);
    ptSound->tLevels.vVolume2 = SoundDef_Clamp01(ptSound->tLevels.vVolume2);
    // Run advances vElapsed for one-shot sounds, while for a looped one it stays at the 0 set in
    // Create.
    tParams.vPlayPosition = ptSound->vElapsed;
    tParams.vVolume = SoundDef_Clamp01(ptSound->tLevels.vVolume2 * ptSound->tLevels.vVolume * vVolume);
    tParams.vPitch = ptSound->tLevels.vPitch * vPitch;
    tParams.vMinDistance = (double)(ptSound->tLevels.vFalloffBegin * ptSound->tBase.vDistanceScale);
    tParams.vMaxDistance = (double)(ptSound->tLevels.vFalloffEnd * ptSound->tBase.vDistanceScale);
    // The radius follows the scaled outer fall-off distance. The microphone's range test and
    // SoundDefSound_GetRadius read it, so both depend on this method having run since the levels
    // last changed.
    ptSound->tLevels.vRadius = (float)tParams.vMaxDistance;
}

// Works in a fixed order: defaults, then the prototype, then the handle, then the owner's
// position, and last the parameters, which need all of the others. Without a context or a source
// the task becomes a definition with default values.
static void SoundDefSound_Create(QTask* ptQTask, void* pxContext) {
    SoundDefBase_Create(ptQTask, nullptr);
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    for (int i = 0; i < 3; i++) ptSound->avDisplacement[i] = ptSound->avPosition[i] = ptSound->avDefPosition[i] = 0.0;
    // Channel number -1 means none, since the lookups refuse negative numbers.
    ptSound->nVolumeChannel = ptSound->nPitchChannel = ptSound->nSoundChannel = -1;
    ptSound->tLevels.vVolume = ptSound->tLevels.vVolume2 = ptSound->tLevels.vPitch = 1.0f;
    ptSound->tLevels.vFalloffBegin = 1.0f;
    ptSound->tLevels.vFalloffEnd = 10.0f;
    ptSound->tLevels.vRadius = 1.0f;
    ptSound->isLooped = 0;
    ptSound->zName[0] = ptSound->zSample[0] = '\0';
    ptSound->vMinPlayLength = -1.0f;
    SoundParams_Init(&ptSound->tHandle.tParams);
    const SoundDefCreate* ptCreate = static_cast<const SoundDefCreate*>(pxContext);
    if (ptCreate && ptCreate->pxSource) {
        const SoundDefSound* ptSource = static_cast<const SoundDefSound*>(ptCreate->pxSource);
        ptSound->nVolumeChannel = ptSource->nVolumeChannel;
        ptSound->nPitchChannel = ptSource->nPitchChannel;
        ptSound->nSoundChannel = ptSource->nSoundChannel;
        ptSound->tLevels = ptSource->tLevels;
        ptSound->vMinPlayLength = ptSource->vMinPlayLength;
        ptSound->isLooped = ptSource->isLooped;
        SoundDef_CopyNames(ptSound->zName, ptSound->zSample, ptSource->zName, ptSource->zSample);
        ptSound->isDefinition = (uint8)(ptCreate->isDefinition != 0);
        // A definition keeps the position its script gave; instances take theirs from the owner.
        if (ptSound->isDefinition) memcpy(ptSound->avDefPosition, ptSource->avDefPosition, sizeof ptSound->avDefPosition);
    } else {
        ptSound->isDefinition = 1;
    }
    // The base points into this task's own buffer, so the name is valid exactly as long as the
    // task.
    ptSound->tBase.zName = ptSound->zName;
    ptSound->vElapsed = 0.0f;
    ptSound->ptSector = nullptr;
    // Has to come after the names are copied, because the handle is set up from zSample.
    SoundSys_InitHandle(ptSound->zSample, &ptSound->tHandle, SOUND_FLAG_3D);
    // Instances alone go on the active list here; SoundDefSound_Delete makes the same test, so
    // adding and removing stay paired.
    if (!ptSound->isDefinition) SoundSys_AddActiveDef(ptQTask);
    // Cleared before the event, so that an owner which gives no answer leaves pvParentPosition
    // null and UpdateAttachment then does nothing.
    memset(&ptSound->tAttach, 0, sizeof ptSound->tAttach);
    if (sounddefsound.eAttach != QTASK_MAX_EVENTS)
        QTask_TriggerParentEvent(ptQTask, sounddefsound.eAttach, &ptSound->tAttach);
    // The starting position goes straight into both copies without touching avDisplacement, so the
    // jump from the origin to the owner does not count as movement in the first tick.
    if (const Vector3d* pvFollowed = ptSound->tAttach.pvParentPosition) {
        const double avFollowed[3] = {pvFollowed->vX, pvFollowed->vY, pvFollowed->vZ};
        memcpy(ptSound->avPosition, avFollowed, sizeof ptSound->avPosition);
        memcpy(ptSound->tHandle.tParams.avPosition, avFollowed, sizeof ptSound->avPosition);
    }
    SoundDefSound_UpdateParameters(ptSound);
}

static void SoundDefSound_Run(QTask* ptQTask) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    // The velocity is the distance covered since the last Run, in world units per tick. Two
    // attachment updates of 10 and 5 along x give 15, and clearing the sum makes a resting sound
    // report 0 next time.
    for (int i = 0; i < 3; i++) {
        ptSound->tHandle.tParams.avVelocity[i] = ptSound->avDisplacement[i];
        ptSound->avDisplacement[i] = 0.0;
    }
    // A looped sound has no end of its own, so it never reaches the deletion below.
    if (ptSound->isLooped) {
        SoundDefSound_UpdateParameters(ptSound);
        return;
    }
    // The elapsed time keeps a one-shot alive while no voice is playing, for instance out of
    // range. The playing test keeps it past its nominal length, as at pitch 0.5, where a 2 second
    // sample lasts 4 seconds. A missing sample has length 0, so without a playing voice the task
    // goes at its first Run.
    if (ptSound->vElapsed < SoundDevice_GetSampleLength(ptSound->tHandle.ptSample) ||
        SoundSys_IsHandlePlaying(&ptSound->tHandle)) {
        SoundDefSound_UpdateParameters(ptSound);
        ptSound->vElapsed += SoundDef_TickSeconds();
    } else {
        // Nothing may use ptSound after this call.
        QTask_Delete(ptQTask);
    }
}

static void SoundDefSound_Delete(QTask* ptQTask) {
    SoundDefBase_Delete(ptQTask);
    if (!reinterpret_cast<SoundDefSound*>(ptQTask)->isDefinition) SoundSys_RemoveActiveDef(ptQTask);
}

// Offers the sound to one microphone. Definitions are passed over when nFlag is set, and a sound
// that is not 3-D skips the distance test because its position has no meaning for the listener.
static void SoundDefSound_MicrophoneTrigger(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    const MicrophoneTriggerData* ptData = static_cast<const MicrophoneTriggerData*>(pxContext);
    if (ptSound->isDefinition && ptData->nFlag) return;
    SoundHandle& tHandle = ptSound->tHandle;
    if (tHandle.bFlags & SOUND_FLAG_3D) {
        const double* pvMic = SoundSysMicrophone_GetPosition(ptData->ptMicrophone);
        double d[3] = {pvMic[0] - ptSound->avPosition[0], pvMic[1] - ptSound->avPosition[1],
                       pvMic[2] - ptSound->avPosition[2]};
        // World positions are 4096 times finer than the radius: a radius of 10 reaches 40960
        // position units. The device divides positions by the same 4096.
        if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > (double)ptSound->tLevels.vRadius * 4096.0) return;
    }
    tHandle.tParams.vOcclusion = 0.0f;
    // The repeat flag is derived anew at each trigger, so a change of isLooped reaches the handle
    // without further steps.
    if (ptSound->isLooped) tHandle.bFlags |= SOUND_FLAG_REPEAT;
    else tHandle.bFlags &= ~(uint32)SOUND_FLAG_REPEAT;
    if (SoundSys_IsOff()) return;
    // The key is drawn at the first trigger in range and then kept in the handle, so later
    // triggers name the same voice instead of asking for a new one.
    if (!tHandle.nKey) tHandle.nKey = SoundSys_NewKey();
    SoundSys_PlayVoice(tHandle.nKey, tHandle.ptSample, tHandle.bFlags, &tHandle.tParams);
}

// Writes the 13 arguments in the order SoundDef_DefineSound reads them, so any change to one has
// to be made in both. The position written is the scripted avDefPosition, not the current one.
static void SoundDefSound_Save(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    SoundSaveData* ptData = static_cast<SoundSaveData*>(pxContext);
    for (int32 i = 0; i < ptData->nDepth; i++) SoundSys_Append(ptData, "  ");
    SoundSys_Append(ptData,
                    "%s(\"%s\", \"%s\", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %d, %d, %d, %8.08f, %s",
                    "DefineSound", ptSound->zName, ptSound->zSample, ptSound->avDefPosition[0],
                    ptSound->avDefPosition[1], ptSound->avDefPosition[2], (double)ptSound->tLevels.vVolume,
                    (double)ptSound->tLevels.vFalloffBegin, (double)ptSound->tLevels.vFalloffEnd, ptSound->nVolumeChannel,
                    ptSound->nPitchChannel, ptSound->nSoundChannel, (double)ptSound->vMinPlayLength,
                    ptSound->isLooped ? "TRUE" : "FALSE");
    SoundDef_WriteClose(ptQTask, ptData);
}

// The first match wins, since tasks asked later see a result and leave it. The comparison is
// case-sensitive.
static void SoundDefSound_Find(QTask* ptQTask, void* pxContext) {
    SoundFindData* ptFind = static_cast<SoundFindData*>(pxContext);
    if (!ptFind->ptResult && strcmp(reinterpret_cast<SoundDefSound*>(ptQTask)->zName, ptFind->zName) == 0)
        ptFind->ptResult = ptQTask;
}

static void SoundDefSound_Request(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    if (ptSound->zName[0]) static_cast<SoundRequestData*>(pxContext)->zName = ptSound->zName;
}

// Expects three doubles. Clearing the displacement makes this a placement rather than a movement,
// so a sound that is moved far in one step gets no velocity from it.
static void SoundDefSound_SetPosition(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    memcpy(ptSound->avPosition, pxContext, sizeof ptSound->avPosition);
    memcpy(ptSound->tHandle.tParams.avPosition, pxContext, sizeof ptSound->avPosition);
    for (double& v : ptSound->avDisplacement) v = 0.0;
}

static void SoundDefSound_SetSector(QTask* ptQTask, void* pxContext) {
    reinterpret_cast<SoundDefSound*>(ptQTask)->ptSector = pxContext;
}

// Expects two floats, where a negative one means "leave unchanged": {-1, 0.5} sets vVolume2 alone.
// Values above 1 are cut at the next parameter update.
static void SoundDefSound_SetVolume(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    const float* pv = static_cast<const float*>(pxContext);
    if (pv[0] >= 0.0f) ptSound->tLevels.vVolume = pv[0];
    if (pv[1] >= 0.0f) ptSound->tLevels.vVolume2 = pv[1];
}

static void SoundDefSound_SetPitch(QTask* ptQTask, void* pxContext) {
    reinterpret_cast<SoundDefSound*>(ptQTask)->tLevels.vPitch = *static_cast<const float*>(pxContext);
}

// A nonzero byte makes the sound relative to the listener by dropping the 3-D flag. This also
// lifts the range test in the microphone trigger.
static void SoundDefSound_SetRelative(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    if (*static_cast<const uint8*>(pxContext)) ptSound->tHandle.bFlags &= ~(uint32)SOUND_FLAG_3D;
    else ptSound->tHandle.bFlags |= SOUND_FLAG_3D;
}

static double SoundDef_Length(const double* pv) { return std::sqrt(pv[0] * pv[0] + pv[1] * pv[1] + pv[2] * pv[2]); }

// Raises the caller's value to this sound's reach and never lowers it, so the caller starts with
// its minimum and several sounds can answer in turn. Inside a group the offset counts too: radius
// 10 at offset (3, 4, 0) gives 15.
static void SoundDefSound_GetRadius(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    float vRadius = ptSound->tLevels.vRadius;
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (ptParent && QTask_GetType(ptParent) == SoundDefGroup_GetNativeType())
        vRadius += (float)SoundDef_Length(ptSound->avDefPosition);
    float* pvValue = static_cast<float*>(pxContext);
    if (vRadius > *pvValue) *pvValue = vRadius;
}

// Gives the length in whole ticks, rounded down: 2.5 seconds at 30 ticks per second are 75. As
// with the radius, the caller's value can only grow.
static void SoundDefSound_GetLength(QTask* ptQTask, void* pxContext) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    int32 nTicks = Q_TruncToInt((double)SoundDevice_GetSampleLength(ptSound->tHandle.ptSample) * SoundSys_GetTickRate());
    int32* pnValue = static_cast<int32*>(pxContext);
    if (nTicks > *pnValue) *pnValue = nTicks;
}

static void SoundDefSound_UpdateAttachment(QTask* ptQTask) {
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    const Vector3d* ptFollowed = ptSound->tAttach.pvParentPosition;
    if (!ptFollowed) return;
    const double pvFollowed[3] = {ptFollowed->vX, ptFollowed->vY, ptFollowed->vZ};
    for (int i = 0; i < 3; i++) {
        // The difference must be added before the next line overwrites the old position. It is
        // summed rather than assigned because several updates may arrive before Run consumes it.
        ptSound->avDisplacement[i] += pvFollowed[i] - ptSound->avPosition[i];
        ptSound->avPosition[i] = ptSound->tHandle.tParams.avPosition[i] = pvFollowed[i];
    }
}

void SoundDefSound_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundDefSound", (int32)sizeof(SoundDefSound), sounddefsound.eBase, 512, 0);
    sounddefsound.eSound = sounddefsound.eNative = e;
    // Looked up before any sound can be created, since Create triggers the attach event by this
    // id.
    sounddefsound.eAttach = SoundSys_FindEvent("Attach", 1);
    sounddefsound.eUpdateAttachment = SoundSys_FindEvent("UpdateAttachment", 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, SoundDefSound_Create},
        {QTASK_EVENT_RUN, SoundDefSound_Run},
        {QTASK_EVENT_DELETE, SoundDefSound_Delete},
        {SoundSysMicrophone_GetTriggerEvent(), SoundDefSound_MicrophoneTrigger},
        {SoundSys_GetSaveSoundsEvent(), SoundDefSound_Save},
        {SoundSys_GetFindSoundDefEvent(), SoundDefSound_Find},
        {SoundSys_GetRequestSoundDefEvent(), SoundDefSound_Request},
        {SoundSys_GetSetSoundPositionEvent(), SoundDefSound_SetPosition},
        {SoundSys_GetSetSoundSectorEvent(), SoundDefSound_SetSector},
        {SoundSys_GetSetSoundVolumeEvent(), SoundDefSound_SetVolume},
        {SoundSys_GetSetSoundPitchEvent(), SoundDefSound_SetPitch},
        {SoundSys_GetSetSoundRelativeToMicrophoneEvent(), SoundDefSound_SetRelative},
        {SoundSys_GetGetSoundRadiusEvent(), SoundDefSound_GetRadius},
        {SoundSys_GetGetSoundLengthEvent(), SoundDefSound_GetLength},
    };
    QTASK_LINK_HANDLERS(e, atHandlers);
    // Linked apart from the table because this handler takes no context argument.
    if (sounddefsound.eUpdateAttachment != QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandlerNoContext(e, sounddefsound.eUpdateAttachment, SoundDefSound_UpdateAttachment,
                                             __FILE__, __LINE__);
}

// Both ids go back to undefined, so a native type set from outside is dropped as well.
void SoundDefSound_UnregisterTaskType(void) {
    QTaskType_Delete(sounddefsound.eSound);
    sounddefsound.eSound = sounddefsound.eNative = QTASK_TYPE_UNDEFINED;
}

uint16 SoundDefSound_GetType(void) { return sounddefsound.eSound; }
uint16 SoundDefSound_GetNativeType(void) { return sounddefsound.eNative; }
void SoundDefSound_SetNativeType(uint16 eType) { sounddefsound.eNative = eType; }
