// What the human modules share among themselves and nobody else: the handlers that the type's
// registration links from the damage and sound modules, the game slots, and the events made on
// first use.
#pragma once

#include "base/qtypes.h"

struct QTask;

// The id of an event that does not exist yet.
#define HUMAN_NO_EVENT 512

// The id kept in *peEvent when it still names zName, else the event found or made by that name.
uint16 Human_FindOrMakeEvent(uint16* peEvent, const char* zName);

// humandamage.cpp
void Human_ExplosionHitHandler(QTask* ptQTask, void* pxContext);
void Human_DeathZoneHitHandler(QTask* ptQTask, void* pxContext);

// humansound.cpp
void Human_TriggerAnimTriggerHandler(QTask* ptQTask, void* pxContext);
void Human_SmokeAreaHandler(QTask* ptQTask, void* pxContext);

// human.cpp
void Human_InstallGameSlots(void);
void Human_RemoveGameSlots(void);
