// The sound system: turns game events into sound. It owns four things: the sound definitions that
// per-location scripts ("sounds.qsc") create, the sound instances the game creates from them by
// name (tasks that follow their owners), the pool of voices (one per device channel) through
// which every audible sound plays, and the loaded sound data (samples, banks, .SYN arrays).
//
// Records. SoundParams says how a voice sounds; a SoundHandle is a sound its owner replays every
// tick; a voice is identified by (sample id, key). Definitions are tasks under a SoundSysDef (one
// per script) under a SoundSysDefParent; instances are tasks of the same types under their owners,
// listed on the active list, replayed each tick by the listener's "MicrophoneTrigger".
//
// Life cycle. SoundSys_Init once after SoundDevice_Init; per level the banks, folders and
// definitions are loaded and later freed; SoundSys_UpdateVoices (the SoundSysController's Run)
// stops every continuous voice that was not replayed since the previous update; SoundSys_Exit
// last. With the device closed the system is off: nothing starts, definitions still exist.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

struct QTask;
struct QTaskList;
struct SoundSample;
struct SoundChannel;
struct FileDirEntry;

// Voice flags.
#define SOUND_FLAG_ONESHOT 0x01
#define SOUND_FLAG_3D 0x02
#define SOUND_FLAG_REPEAT 0x10
#define SOUND_FLAG_MUSIC 0x20
#define SOUND_FLAG_SETPOSITION 0x40

#define SOUNDSYS_NAME_SIZE 32
#define SOUNDSYS_PATH_SIZE 260
#define SOUNDSYS_MAX_INSTANCES 1024
#define SOUNDSYS_MAX_SCRIPTS 8
#define SOUNDSYS_NO_EVENT 512

struct SoundParams {
    float vVolume;
    float vPitch;
    float vPan;
    double vMinDistance;
    double vMaxDistance;
    float vOcclusion;
    double avPosition[3];
    double avVelocity[3];
    float vPlayPosition;
};

struct SoundHandle {
    SoundSample* ptSample;  // the sample id: the device's record, null = none
    uint32 nKey;
    uint32 bFlags;
    SoundParams tParams;
};

struct SoundVoice {
    Node tNode;  // on the active or the free list
    SoundSample* ptSample;
    uint32 bFlags;
    uint32 nKey;
    int32 nStale;
    SoundChannel* ptChannel;
    SoundParams tParams;
};

// The two lists SoundSys_GetDefLists gives.
struct SoundSysDefLists {
    QTaskList* ptActive;
    QTaskList* ptScripts;
};

// The channel values a sound source passes down to its sounds: element 0 holds the count n,
// elements 1..n the values (a float for volume, pitch, trigger and envelope channels, a sample
// name for a sound channel). Elements are pointer-sized so that a name fits.
union SoundChannelValue {
    int64 nCount;
    float vValue;
    const char* zName;
};

// Event data records.
struct SoundSaveData {
    char** pzBuffer;    // the text, grown as needed (Mem_Alloc)
    int32* pnCapacity;
    int32 nDepth;
};
struct SoundParamListData {
    double* pvPosition;
    float* pvOrientation;
    SoundChannelValue* ptChannels;  // channel array or null
};
struct SoundFindData {
    const char* zName;
    QTask* ptResult;
};
struct SoundRequestData {
    const char* zName;
};
struct MicrophoneTriggerData {
    QTask* ptMicrophone;
    uint8 nFlag;
};
// What a definition's creation data is: {source record, definition flag}.
struct SoundDefCreate {
    const void* pxSource;
    int32 isDefinition;
};

// ---- start and end ------------------------------------------------------------------------------
void SoundSys_Init(void);
void SoundSys_Exit(void);

// ---- definitions and instances ------------------------------------------------------------------
QTask* SoundSys_LoadDefinitions(QTask* ptParent, const char* zDirectory);
QTask* SoundSys_FindDef(const char* zName);
QTask* SoundSys_CreateSound(const char* zName, QTask* ptParent);
SoundSysDefLists* SoundSys_GetDefLists(void);
void SoundSys_AddActiveDef(QTask* ptQTask);
void SoundSys_RemoveActiveDef(QTask* ptQTask);

// ---- sound instance operations ------------------------------------------------------------------
void Sound_SetPosition(QTask* ptQTask, const double* pvPosition);
void Sound_SetSector(QTask* ptQTask, void* ptSector);
void Sound_SetVolume(QTask* ptQTask, float vVolume, float vSecond);
void Sound_SetPitch(QTask* ptQTask, float vPitch);
void Sound_SetRelativeToMicrophone(QTask* ptQTask, uint8 isRelative);
float Sound_GetRadius(QTask* ptQTask);
int32 Sound_GetLength(QTask* ptQTask);

// ---- events and types ---------------------------------------------------------------------------
uint16 SoundSys_GetSaveSoundsEvent(void);
uint16 SoundSys_GetUpdateParameterListEvent(void);
uint16 SoundSys_GetFindSoundDefEvent(void);
uint16 SoundSys_GetRequestSoundDefEvent(void);
uint16 SoundSys_GetSetSoundPositionEvent(void);
uint16 SoundSys_GetSetSoundSectorEvent(void);
uint16 SoundSys_GetSetSoundVolumeEvent(void);
uint16 SoundSys_GetSetSoundPitchEvent(void);
uint16 SoundSys_GetSetSoundRelativeToMicrophoneEvent(void);
uint16 SoundSys_GetGetSoundRadiusEvent(void);
uint16 SoundSys_GetGetSoundLengthEvent(void);
uint16 SoundSys_GetDefScriptType(void);
void SoundSys_SetDefScriptType(uint16 eType);
uint16 SoundSys_GetControllerType(void);
uint16 SoundSys_GetDefType(void);
uint16 SoundSys_GetDefParentType(void);
void SoundSys_SetTickRate(int32 nRate);
int32 SoundSys_GetTickRate(void);
void SoundSys_SwitchOff(void);
void SoundSys_SwitchOn(void);
int32 SoundSys_IsOff(void);
int32 SoundSys_IsMuted(void);
QTask* SoundSys_NewController(QTask* ptParent);
QTask* SoundSys_NewDefScript(QTask* ptParent, const char* zPath);
// An event of the engine by its name (events other modules create), QTASK_MAX_EVENTS when none.
uint16 SoundSys_FindEvent(const char* zName, int isContext);

// ---- voices -------------------------------------------------------------------------------------
void SoundSys_PlayVoice(uint32 nKey, SoundSample* ptSample, uint32 bFlags, SoundParams* ptParams);
void SoundSys_PlaySample(const char* zName, uint32 bFlags, const SoundParams* ptParams);
void SoundSys_PlayDef(const char* zName, const SoundParams* ptParams, uint32 bFlags);
void SoundSys_InitHandle(const char* zName, SoundHandle* ptHandle, uint32 bFlags);
void SoundSys_PlayHandle(SoundHandle* ptHandle);
uint8 SoundSys_IsHandlePlaying(const SoundHandle* ptHandle);
void SoundSys_StopHandle(SoundHandle* ptHandle);
void SoundSys_StopAll(void);
void SoundSys_UpdateVoices(void);
void SoundSys_SetMute(int32 isMuted);
uint32 SoundSys_NewKey(void);
// Voices on the active list now (tests, statistics).
int32 SoundSys_GetActiveVoiceCount(void);

// ---- sound data and banks -----------------------------------------------------------------------
int32 SoundSys_LoadSoundDirectory(const char* zDirectory);
int32 SoundSys_FreeSoundDirectory(const char* zDirectory);
void SoundSys_LoadFileCallback(const FileDirEntry* ptEntry, void* pxContext);
void SoundSys_FreeFileCallback(const FileDirEntry* ptEntry, void* pxContext);
void SoundSys_LoadSoundFile(const FileDirEntry* ptEntry, void* pxContext);
void SoundSys_UnloadSoundFile(const FileDirEntry* ptEntry, void* pxContext);
int32 SoundSys_LoadResBank(const char* zPath);
int32 SoundSys_FreeResBank(const char* zPath);
void SoundSys_LoadSynBank(const char* zPath, int32 nSize);
void SoundSys_FreeSynBank(const char* zPath);
int32 SoundSys_FindData(const char* zName, int32** ppnValues);
SoundChannelValue* SoundSys_NewChannelArray(int32 nCount);
void SoundSys_FreeChannelArray(SoundChannelValue* ptArray);

// ---- text helper of the writers -----------------------------------------------------------------
// Appends formatted text to a save buffer, growing it.
void SoundSys_Append(SoundSaveData* ptData, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
