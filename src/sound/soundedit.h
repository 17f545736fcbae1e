// The level editor's side of sound: editor variants of the definition types (a parameter list to
// show and change a definition, a placement answer, re-applying changed values, and silence for
// definitions), SoundSysEdit with its "Save SoundDef" button that writes a script's definitions
// back to its "sounds.qsc", the SoundManager that keeps one sound instance running, and the
// unrelated EditRigidObjAttachedToBone. The variants are registered at start-up, always; from then
// on every definition and instance of a running game is of a variant type.
//
// Each type publishes its fields as a ParamList (taskparams.h) through "GetParameterList", built
// at registration and freed at unregistration; "UpdateInternalData" re-applies changed values, and
// the "AllowSaveTask" links (taskfiles.h) keep definitions out of level object files while a
// SoundManager is written without its instance.
#pragma once

#include "base/qtypes.h"

struct QTask;
struct ParamList;

// The preview values an editor may show beside a definition's parameters; nothing acts on them.
struct SoundEditPreview {
    float vDistance;  // "Meter"
    uint8 isPlay;     // "PushButton"
    uint8 isStop;     // "PushButton"
};

// The placement query's answer (the fixed task event 8).
struct SoundPlacement {
    double avPosition[3];
    float avVector[3];
    float avOrientation[9];
    float vUnused;
    float vRadius;
};

void SoundSysEdit_RegisterTaskType(void);
void SoundSysEdit_UnregisterTaskType(void);
void SoundDefGroupEdit_RegisterTaskType(void);
void SoundDefGroupEdit_UnregisterTaskType(void);
void SoundDefSoundEdit_RegisterTaskType(void);
void SoundDefSoundEdit_UnregisterTaskType(void);
void SoundDefTriggerOnceEdit_RegisterTaskType(void);
void SoundDefTriggerOnceEdit_UnregisterTaskType(void);
void SoundDefGraphEdit_RegisterTaskType(void);
void SoundDefGraphEdit_UnregisterTaskType(void);
uint16 SoundSysEdit_GetType(void);
uint16 SoundDefGroupEdit_GetType(void);
uint16 SoundDefSoundEdit_GetType(void);
uint16 SoundDefTriggerOnceEdit_GetType(void);
uint16 SoundDefGraphEdit_GetType(void);
uint16 SoundSysEdit_GetPlaySoundEvent(void);
// The save button of a SoundSysEdit task.
void SoundSysEdit_SetSaveButton(QTask* ptQTask, int32 isPressed);

// The parameter type "Meter" (a "Real32"), registered with SoundSysEdit.
int32 SoundSysEdit_GetMeterType(void);
// Appends "Distance to microphone", "Play" and "Stop" (PARAM_FLAGS_EDITOR: shown, not written) for
// the SoundEditPreview record at nOffset of the list's record; returns the list.
ParamList* SoundSysEdit_AddPreviewParameters(ParamList* ptList, int32 nOffset);

void SoundManager_RegisterTaskType(void);
void SoundManager_UnregisterTaskType(void);
uint16 SoundManager_GetType(void);
// The manager's "SoundDef" field and its instance (null when none).
char* SoundManager_GetSoundDef(QTask* ptQTask);
QTask* SoundManager_GetInstance(QTask* ptQTask);
