// The level editor's side of sound: editor variants of the definition types (a parameter list to
// show and change a definition, a placement answer, re-applying changed values, and silence for
// definitions), SoundSysEdit with its "Save SoundDef" button that writes a script's definitions
// back to its "sounds.qsc", the SoundManager that keeps one sound instance running, and the
// unrelated EditRigidObjAttachedToBone. The variants are registered at start-up, always; from then
// on every definition and instance of a running game is of a variant type.
//
// The task-file events ("GetParameterList", "UpdateInternalData", "AllowSaveTask") are found by
// name when the task-file module made them, else made here. Until that module exists the answers
// are the records below.
#pragma once

#include "base/qtypes.h"

struct QTask;

// One parameter of a type's list: label, type name, field offset, flags, editor range.
struct SoundParam {
    const char* zLabel;
    const char* zType;
    int32 nOffset;
    uint8 nFlags;
    double vMin, vMax;  // equal: no range
};

struct SoundParamList {
    int32 nCount;
    const SoundParam* ptParams;
};

// What "AllowSaveTask" fills: the first flag alone writes nothing.
struct SoundAllowSave {
    uint8 nFirstFlag;
    uint8 isTaskWritten;
    uint8 isChildrenWritten;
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

// The task-file events (found or made on first use).
uint16 SoundEdit_GetParameterListEvent(void);
uint16 SoundEdit_GetUpdateInternalDataEvent(void);
uint16 SoundEdit_GetAllowSaveTaskEvent(void);
// The parameter list a task's type answers with, or null.
const SoundParamList* SoundEdit_GetParameterList(QTask* ptQTask);

void SoundManager_RegisterTaskType(void);
void SoundManager_UnregisterTaskType(void);
uint16 SoundManager_GetType(void);
// The manager's "SoundDef" field and its instance (null when none).
char* SoundManager_GetSoundDef(QTask* ptQTask);
QTask* SoundManager_GetInstance(QTask* ptQTask);
