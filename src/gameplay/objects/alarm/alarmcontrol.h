// The level's switchable installations: the alarm panel (AlarmControl, a terminal), the power
// generator (Generator) and the radio (Radio), both explodable objects. Level expressions drive
// them; other objects and the AI read their state.
//
// AlarmControl: off <-> on by its "Alarm Expression"; on each switch every AI human hears
// AIEVENT_ALARMON or AIEVENT_ALARMOFF, and the player's statistics count the alarm. A blown-up or
// inactive panel holds both its flags at 0 without telling anyone. The last one created is the
// level's alarm controller; deleting any one leaves none.
// Generator: power on <-> off by its "On expression" or its destruction; with the backup timer the
// power comes back after "Seconds until power backup" and stays on for the rest of the level.
// Radio: while on, plays one of its four sounds at random (an empty name is a silent turn), then
// pauses 150 to 299 ticks; a shutdown sound when it goes off or is blown up.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/objects/interact/terminal.h"
#include "task/qtask.h"

#define ALARM_NAME_SIZE 16
#define RADIO_SOUNDS 4

struct AlarmControl {
    Terminal tTerminal;
    int32 isTrigger;
    int32 isAlarm;
    int32 isLastAlarm;
    int32 nTriggerLastTick;  // -10000 until the trigger held once
    uint8 isSymbolsRegistered;
    LevelExpression tTriggerExpression;
    LevelExpression tAlarmExpression;
};

struct Generator {
    ExplodeObject tExplode;
    QTaskRef* ptRunSound;
    uint8 isOn;
    uint8 isSymbolsRegistered;
    LevelExpression tOnExpression;
    char zRunSound[ALARM_NAME_SIZE];
    char zShutdownSound[ALARM_NAME_SIZE];
    float vBackupSeconds;
    uint8 isUseBackupTimer;
    int32 nBackupTimer;  // -1 while not started
};

struct Radio {
    ExplodeObject tExplode;
    QTaskRef* ptSound;
    int32 nPause;
    uint8 isOn;
    uint8 isSymbolsRegistered;
    LevelExpression tOnExpression;
    char azSound[RADIO_SOUNDS][ALARM_NAME_SIZE];
    char zShutdownSound[ALARM_NAME_SIZE];
};

void AlarmControl_RegisterTaskType(void);
void AlarmControl_UnregisterTaskType(void);
uint16 AlarmControl_GetTaskType(void);
// The level's alarm controller (the last created), null without one.
AlarmControl* AlarmControl_Get(void);
// The alarm control a task is, null for any other task.
AlarmControl* AlarmControl_From(QTask* ptQTask);
int AlarmControl_IsAlarm(void);
int AlarmControl_IsLastAlarm(void);

void Generator_RegisterTaskType(void);
void Generator_UnregisterTaskType(void);
uint16 Generator_GetTaskType(void);

void Radio_RegisterTaskType(void);
void Radio_UnregisterTaskType(void);
uint16 Radio_GetTaskType(void);
