// AI events: what a computer-controlled human takes in (a heard explosion, a shot nearby, an
// alarm). A sender fills one AIEvent and broadcasts it; every human receives it with the event
// "HumanAISendEvent" and its brain decides what it means. The record lives on the sender's stack
// and is valid only during the call.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct QTask;

#define AIEVENT_EXPLOSION 20
#define AIEVENT_NO_EVENT (-1)

struct AIEvent {
    int32 eType;            // AIEVENT_*
    int32 eSenderTeam;      // team of the sender, 1 for a world event
    int32 nPriority;        // priority and flags
    float vRange;           // world units: humans further away ignore it
    Vector3d tPosition;     // where it happened
    const Vector3* ptDirection;  // null when it has none
    QTask* ptSender;        // null when it has none
    QTask* ptPayload;       // the task it is about (an explosion, a shot), or null
};

// The "HumanAISendEvent" event, made on first use.
uint16 HumanAI_GetSendEvent(void);
// Sends the event to every human of the level, in the human list's order (read anew per human).
void HumanAI_BroadcastEvent(const AIEvent* ptEvent);
