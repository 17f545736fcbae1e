// Animation triggers: a table of 256 entries that binds an integer key, which animations fire at
// given frames, to the task type that reacts to it with its own parameter block. Every script of
// the animation-trigger folder fills it through DefineAnimTrigger at start-up; the animation
// controller calls AnimTrigger_Fire when an animation reaches a trigger.
#pragma once

#include "base/qtypes.h"

#define ANIMTRIGGER_MAX 256

struct QTask;

struct AnimTriggerEntry {
    int32 nKey;
    uint16 eType;        // the reacting task type
    void* pxParameters;  // its block, null when it keeps none
};

// "TriggerAnimTrigger": the key, the entry's block, the task whose animation fired, the caller's
// data (the animators give the world position where it fired, three doubles).
struct AnimTriggerRequest {
    int32 nKey;
    void* pxParameters;
    QTask* ptQTask;
    const void* pxData;
};

// Engine hub row: the native, the three events and the animators' trigger slot; and at shutdown
// every block freed, the events deleted, the slot removed.
void AnimTrigger_RegisterNatives(void);
void AnimTrigger_FreeAll(void);

// Loads, runs and frees one script; one that cannot be loaded is fatal.
void AnimTrigger_ParseConfigFile(const char* zFile);
// Every script of a folder and its subfolders.
void AnimTrigger_LoadFolder(const char* zPath);
// The first entry with the key gets "TriggerAnimTrigger"; an unknown key does nothing.
void AnimTrigger_Fire(int32 nKey, QTask* ptQTask, const void* pxData);

int32 AnimTrigger_GetCount(void);
const AnimTriggerEntry* AnimTrigger_GetEntry(int32 nIndex);
uint16 AnimTrigger_GetTriggerEvent(void);
uint16 AnimTrigger_GetParameterSizeEvent(void);
uint16 AnimTrigger_GetParseEvent(void);
