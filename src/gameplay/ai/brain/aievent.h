// AI events: what a computer-controlled human takes in (a heard explosion, a shot nearby, an
// alarm, a squad order, its own idleness). A sender fills one AIEvent on its stack and raises
// "HumanAISendEvent" on every human (HumanAI_BroadcastEvent) or on one task (HumanAI_SendEvent);
// a human passes it to its brain, which filters it by the filter bits, copies what it keeps into
// one of its own records and handles it at its next dispatch (humanai.h). The record is valid only
// during the call; the brain keeps weak references to the tasks named in it.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct QTask;

// The event types; the value is the index of the brain's queue for the type.
#define AIEVENT_NO_EVENT (-1)
#define AIEVENT_CREATE 0
#define AIEVENT_DELETE 1
#define AIEVENT_DEAD 2
#define AIEVENT_ANIMATION 3
#define AIEVENT_IDLE 4
#define AIEVENT_ALERT 5
#define AIEVENT_ALERT_RESPONSE 6
#define AIEVENT_ALARMON 7
#define AIEVENT_ALARMOFF 8
#define AIEVENT_WALK 9
#define AIEVENT_GROUNDIMPACT 10
#define AIEVENT_DOOR 11
#define AIEVENT_FENCE 12
#define AIEVENT_LADDER 13
#define AIEVENT_TAKINGDAMAGE 14
#define AIEVENT_GUNSHOT 15
#define AIEVENT_GRENADETHROWN 16
#define AIEVENT_GRENADELAND 17
#define AIEVENT_FLASHBANG 18
#define AIEVENT_GUNSHOTMISS 19
#define AIEVENT_EXPLOSION 20
#define AIEVENT_ENEMYDETECTION 21
#define AIEVENT_FRIENDLYDETECTION 22
#define AIEVENT_FRIENDLY_GUNSHOT 23
#define AIEVENT_DEATH_CRY 24
#define AIEVENT_BACKUP_REQUEST 25
#define AIEVENT_SEENSOMETHING 26
#define AIEVENT_LOSTSIGHTOFENEMY 27
#define AIEVENT_SQUADCOMMAND 28
#define AIEVENT_INQUIRETIMEOUT 29
#define AIEVENT_SQUADCOMBATIDLE 30
#define AIEVENT_WOUNDED_CRY 31
#define AIEVENT_PATROLCOMMANDPROCESSED 32
#define AIEVENT_ENEMYDETECTION_NO_LOF 33
#define AIEVENT_FRIENDLY_DYING 34
#define AIEVENT_DESTROYED_CAMERA 35
#define AIEVENT_FRIENDLY_DAMAGE_SEEN 36
#define AIEVENT_GRENADESHOUT 37
#define AIEVENT_DANGERSTATETIMEOUT 38
#define AIEVENT_VISUAL_GUNSHOT 39
#define AIEVENT_DONELOOKING 40
#define AIEVENT_DISTRESSCALL 41
#define AIEVENT_BULLETIMPACT 42
#define AIEVENT_SEARCHOVER 43
#define AIEVENT_HANDLEWEAPON 44
#define AIEVENT_CAMERAALARMUPDATE 45
#define AIEVENT_REACTTOSUSPICION 46
#define AIEVENT_TYPES 47

// The names of the types in value order ("AIEVENT_CREATE" ...), the script constants.
extern const char* const AIEvent_azNames[AIEVENT_TYPES];

// Filter bits of eFlags, tested by the receiver in the order below; the first failing test drops
// the event.
#define AIEVENT_FLAG_NOT_SELF 0x100       // not for the subject's own brain
#define AIEVENT_FLAG_RANGE 0x2            // within vRange of the receiver's eye
#define AIEVENT_FLAG_HEARING 0x400        // with 0x2: the range shrunk by the ambient noise
#define AIEVENT_FLAG_VIEW 0x1             // inside the receiver's view cones, lengths included
#define AIEVENT_FLAG_VIEW_ANGLES 0x200    // within the cones' angles, at any distance
#define AIEVENT_FLAG_SUBJECT_HUMAN 0x4    // the subject is a human
#define AIEVENT_FLAG_SUBJECT_ALIVE 0x8    // the subject is alive
#define AIEVENT_FLAG_SUBJECT_DEAD 0x10    // the subject is dead
#define AIEVENT_FLAG_SAME_TEAM 0x20       // nTeam is the receiver's team
#define AIEVENT_FLAG_OTHER_TEAM 0x40      // nTeam is not the receiver's team
#define AIEVENT_FLAG_LINE_OF_SIGHT 0x80   // the receiver's head sees the position
#define AIEVENT_PAYLOAD_SIZE 24

// The record a sender fills. The older names of a field (kept for the senders written before the
// brain) share its storage: eSenderTeam is nTeam, nPriority is eFlags, ptSender is ptSubject and
// ptPayload is ptObject.
struct AIEvent {
    int32 eType;  // AIEVENT_*
    union {
        int32 nTeam;        // the sender's team, -1 for none
        int32 eSenderTeam;
    };
    union {
        uint32 eFlags;      // AIEVENT_FLAG_* filter bits
        int32 nPriority;
    };
    float vRange;           // world units, for the range and hearing tests
    Vector3d tPosition;     // where it happened (unless hasNoPosition)
    const Vector3* ptDirection;  // the direction that goes with it, or null (a zero vector)
    union {
        QTask* ptSubject;   // the human the event is about or comes from, or null
        QTask* ptSender;
    };
    union {
        QTask* ptObject;    // the object of the event (an explosion, the enemy of a backup call), or null
        QTask* ptPayload;
    };
    uint8 hasNoPosition;    // 1: the event has no place (tPosition is not read)
    uint8 abPayload[AIEVENT_PAYLOAD_SIZE];  // handed unchanged to the script and the actions
};

// The "HumanAISendEvent" event, made on first use.
uint16 HumanAI_GetSendEvent(void);
// Set by the brain's type while it answers the event (from its registration to its removal):
// the id is then kept instead of being checked by name on every send.
void HumanAI_HoldSendEvent(int isHeld);
// Sends the event to every human of the level, in the human list's order (read anew per human).
void HumanAI_BroadcastEvent(const AIEvent* ptEvent);
// Raises "HumanAISendEvent" on one task (a brain, or a body that passes it on to its brain).
void HumanAI_SendEvent(QTask* ptQTask, const AIEvent* ptEvent);
// The same with a record of only type and filter bits: no team, position or tasks.
void HumanAI_SendSimpleEvent(int32 eType, uint32 eFlags, QTask* ptQTask);
