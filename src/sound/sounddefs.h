// The sound definition types. Each serves twice: as a definition (created by its script native
// under a SoundSysDef, definition flag 1) and as a sound instance (created by SoundSys_CreateSound
// under the task that owns the sound, definition flag 0). SoundDefSound is one positioned sample;
// SoundDefGroup bundles definitions; SoundDefTriggerOnce plays while a trigger channel of its owner
// is on (and a minimum time after); SoundDefGraph loops a sample whose volume and pitch follow two
// envelopes over channels of its owner. Instances replay their voices when the listener's
// "MicrophoneTrigger" finds them in range; the editor variants (soundedit.h) stay silent as
// definitions.
#pragma once

#include "sound/soundsys.h"
#include "task/qtask.h"
#include "world/modelobj.h"

struct QReference;
typedef QReference QTaskRef;

#define SOUNDGRAPH_POINTS 11

// A definition script's task: the definitions of its script are its children.
struct SoundSysDef {
    QTask tQTask;
    char zPath[SOUNDSYS_PATH_SIZE];
};

// The levels every sound kind keeps: its volume factors, pitch factor and fall-off range (metres).
struct SoundDefLevels {
    float vVolume;
    float vVolume2;
    float vPitch;
    float vFalloffBegin;
    float vFalloffEnd;
    float vRadius;  // after every update equal to the maximum distance
};

struct SoundDefBase {
    QTask tQTask;
    int32 isListed;
    float vDistanceScale;
    const char* zName;
    int32 nUnused;
};

struct SoundDefSound {
    SoundDefBase tBase;
    SoundHandle tHandle;
    double avDisplacement[3];
    double avPosition[3];
    double avDefPosition[3];
    int32 nVolumeChannel, nPitchChannel, nSoundChannel;
    SoundDefLevels tLevels;
    uint8 isLooped;
    uint8 isDefinition;
    char zName[SOUNDSYS_NAME_SIZE];
    char zSample[SOUNDSYS_NAME_SIZE];
    float vElapsed;
    float vMinPlayLength;
    ModelAttachment tAttach;  // the "Attach" answer of the owner: the position it follows
    void* ptSector;
};

struct SoundDefGroup {
    QTask tQTask;
    uint8 isDefinition;
    char zName[SOUNDSYS_NAME_SIZE];
    double avPosition[3];
};

struct SoundDefTriggerOnce {
    SoundDefBase tBase;
    SoundHandle tHandle;
    double avWorld[3];
    double avLocal[3];
    SoundDefLevels tLevels;
    int32 nTriggerChannel, nVolumeChannel, nPitchChannel, nSoundChannel;
    uint8 isLooped, isReversed, isDefinition;
    char zName[SOUNDSYS_NAME_SIZE];
    char zSample[SOUNDSYS_NAME_SIZE];
    uint8 isTriggered;
    float vTime;
    float vMinPlayLength;
};

struct SoundDefGraph {
    SoundDefBase tBase;
    SoundHandle tHandle;
    double avWorld[3];
    double avLocal[3];
    SoundDefLevels tLevels;
    uint8 isDefinition;
    int32 nVolumeChannel, nPitchChannel, nPitchOffsetChannel, nSoundChannel;
    float avVolumeEnvelope[SOUNDGRAPH_POINTS];
    float avPitchEnvelope[SOUNDGRAPH_POINTS];
    char zName[SOUNDSYS_NAME_SIZE];
    char zSample[SOUNDSYS_NAME_SIZE];
};

// ---- registration (the engine's hubs) and type ids ----------------------------------------------
void SoundDefBase_RegisterTaskType(void);
void SoundDefBase_UnregisterTaskType(void);
void SoundDefSound_RegisterTaskType(void);
void SoundDefSound_UnregisterTaskType(void);
void SoundDefGroup_RegisterTaskType(void);
void SoundDefGroup_UnregisterTaskType(void);
void SoundDefTriggerOnce_RegisterTaskType(void);
void SoundDefTriggerOnce_UnregisterTaskType(void);
void SoundDefGraph_RegisterTaskType(void);
void SoundDefGraph_UnregisterTaskType(void);
uint16 SoundDefBase_GetType(void);
uint16 SoundDefSound_GetType(void);
uint16 SoundDefGroup_GetType(void);
uint16 SoundDefTriggerOnce_GetType(void);
uint16 SoundDefGraph_GetType(void);
// The types the natives create now (the base types, or the editor variants once registered).
uint16 SoundDefSound_GetNativeType(void);
void SoundDefSound_SetNativeType(uint16 eType);
uint16 SoundDefGroup_GetNativeType(void);
void SoundDefGroup_SetNativeType(uint16 eType);
uint16 SoundDefTriggerOnce_GetNativeType(void);
void SoundDefTriggerOnce_SetNativeType(uint16 eType);
uint16 SoundDefGraph_GetNativeType(void);
void SoundDefGraph_SetNativeType(uint16 eType);

// ---- shared steps (the editor variants call them) -----------------------------------------------
void SoundDefSound_UpdateParameters(SoundDefSound* ptSound);
void SoundDefTriggerOnce_Update(SoundDefTriggerOnce* ptSound);
void SoundDefGraph_Update(SoundDefGraph* ptSound);
// The envelope at x (0..1): points 0..10 stand at 0.0, 0.1, ..., 1.0, linear between.
void SoundGraph_Interpolate(const float* pvPoints, float vInput, float* pvValue);
// A name value of a channel array, or null (index out of range or no name).
const char* SoundDef_GetChannelName(const SoundChannelValue* ptChannels, int32 nChannel);
// True with the float value of a channel when the index is inside the array.
bool SoundDef_GetChannelFloat(const SoundChannelValue* ptChannels, int32 nChannel, float* pvValue);
// Copies a definition's two names (cut to their fields).
void SoundDef_CopyNames(char* zName, char* zSample, const char* zFromName, const char* zFromSample);
// The sound rows of the engine's system hub, in their order, and their undoing: for programs that
// start sound without the hubs (tests, tools).
void SoundDef_RegisterTaskTypes(void);
void SoundDef_UnregisterTaskTypes(void);
// Writes the close of one written definition: ");\r\n" at depth 0, else ")" for the last child
// and "),\r\n" for the others.
void SoundDef_WriteClose(QTask* ptQTask, SoundSaveData* ptData);

// ---- the script natives (registered by SoundSys_Init) -------------------------------------------
struct ScriptValue;
struct ScriptArgList;
ScriptValue* SoundDef_DefineSound(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs);
ScriptValue* SoundDef_DefineTriggerOnce(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs);
ScriptValue* SoundDef_DefineGraph(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs);
ScriptValue* SoundDef_DefineGroup(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs);

// ---- the listener -------------------------------------------------------------------------------
struct SoundSysMicrophone {
    QTask tQTask;
    float avOrientation[10];
    double avPosition[3];
    double avVelocity[3];
    QTask* ptCreator;
    int32 nZone;
    int32 isFrozen;
    const float* pvOrientationSource;
    const double* pvPositionSource;
    const int32* pnZoneSource;
    QTaskRef* ptSourceTask;
};

void SoundSysMicrophone_RegisterTaskType(void);
void SoundSysMicrophone_UnregisterTaskType(void);
// A listener following the three sources (3 doubles; 10 floats: a 3 x 3 matrix and its change
// counter; the zone), read again at every update.
QTask* SoundSysMicrophone_Create(QTask* ptParent, const double* pvPosition, const float* pvOrientation,
                                 const int32* pnZone);
uint16 SoundSysMicrophone_GetType(void);
uint16 SoundSysMicrophone_GetTriggerEvent(void);
const double* SoundSysMicrophone_GetPosition(QTask* ptMicrophone);
int32 SoundSysMicrophone_GetZone(QTask* ptMicrophone);
void SoundSysMicrophone_SetFrozen(QTask* ptMicrophone, int32 isFrozen);
int32 SoundSysMicrophone_IsFrozen(QTask* ptMicrophone);
void SoundSysMicrophone_SetSourceTask(QTask* ptMicrophone, QTask* ptSource);
QTask* SoundSysMicrophone_GetSourceTask(QTask* ptMicrophone);
int32 SoundSysMicrophone_ReadZoneSource(QTask* ptMicrophone);
// Where a source task stands: filled by the object module that knows task placements; without one
// a source task is not followed and the source pointers are used.
typedef int (*SoundSysMicrophonePlacement)(QTask* ptSource, double* pvPosition, float* pvOrientation);
void SoundSysMicrophone_SetPlacementReader(SoundSysMicrophonePlacement pfReader);
void SoundSysMicrophone_Update(QTask* ptQTask);
