// What a soldier asks of its brain (the AI's HumanAI task, its child) and of the AI around it: one
// slot record, declared once below, that the AI fills and installs at its start-up row. The
// soldier passes its brain task (Human field ptHumanAI) to every slot that takes one; a soldier
// without a brain never calls those. An empty slot gives the answer written beside it: the
// soldier behaves as a soldier without a brain would.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"

struct QTask;
struct AIEvent;

// SLOT(name, what an empty slot means, function type)
#define SOLDIERBRAIN_SLOTS(SLOT)                                                                                       \
    /* The brain's AI type, 0 (normal soldier, first class) to 5 (tough soldier, third class). */                      \
    SLOT(pfGetAIType, "no brain: every soldier is of AI type 0", int32(QTask * ptBrain))                               \
    SLOT(pfIsInvulnerable, "no brain is invulnerable", int(QTask * ptBrain))                                           \
    /* Instant death: head and groin hits count unmultiplied. */                                                      \
    SLOT(pfIsInstantDeath, "no brain is set to instant death", int(QTask * ptBrain))                                   \
    /* The target point (the target, else the nearest detected human) and its distance; 0: none. */                   \
    SLOT(pfGetTargetPoint, "no brain has a target: the soldier aims and throws straight ahead",                        \
         int(QTask * ptBrain, Vector3d * ptPoint, float* pvDistance))                                                  \
    /* The head-turn angle of the neck bone (radians). */                                                              \
    SLOT(pfGetHeadTurn, "the neck does not turn", float(QTask * ptBrain))                                              \
    /* The sector of the graph node the brain stands on (on a link: of the nearer end node). */                        \
    SLOT(pfGetSector, "no brain has a graph: the soldier stands in no sector",                                         \
         QTask*(QTask * ptBrain, const Vector3d* ptSoldierPosition))                                                   \
    /* The graph node the brain stands on carries the graph's crouch flag. */                                         \
    SLOT(pfIsCrouchNode, "no node is a crouch node: every stationary gun is manned standing", int(QTask * ptBrain))   \
    /* The brain's copies of the soldier's eye point and orientation; 0 when it has none. */                          \
    SLOT(pfGetEyeCopy, "no copies: the muzzle frame is the soldier's own eye and orientation",                         \
         int(QTask * ptBrain, Vector3d * ptEye, Matrix3 * ptOrientation))                                              \
    /* The brain's aim target point (the fire direction of the muzzle frame); 0 when it has none. */                  \
    SLOT(pfGetAimPoint, "no aim point: the soldier fires along its orientation",                                       \
         int(QTask * ptBrain, Vector3d * ptPoint))                                                                     \
    /* The grenade the brain carries: its weapon id, -1 when it carries none. */                                      \
    SLOT(pfGetGrenade, "no brain carries a grenade", int32(QTask * ptBrain))                                           \
    /* The brain has sent its first update (the first Stand blends only after it). */                                  \
    SLOT(pfHasSentFirstUpdate, "the first animations do not blend in", int(QTask * ptBrain))                           \
    /* The name of the brain's custom animation (channel 26); null or "" for none. */                              \
    SLOT(pfGetCustomAnimation, "no custom animation: the soldier stands", const char*(QTask * ptBrain))               \
    /* The flag that the brain's body is dead. */                                                                     \
    SLOT(pfSetBodyDead, "the brain is not told that its body died", void(QTask * ptBrain, int isDead))                \
    /* A free throw from the start point toward the brain's target: orientation, velocity, flight ticks. */            \
    SLOT(pfFindFireDirection, "no throw is found: the grenade stays in the hand",                                      \
         int(QTask * ptBrain, const Vector3d* ptStart, Matrix3* ptOrientation, Vector3* ptVelocity, int32* pnTicks))   \
    /* A voice line at the soldier (with a 60-tick repeat guard); one of several names. */                             \
    SLOT(pfPlayVoice, "the soldier says nothing", void(QTask * ptBrain, const char* zName, int isRepeat))             \
    SLOT(pfPlayRandomVoice, "the soldier says nothing",                                                                \
         void(QTask * ptBrain, const char* const* azNames, int32 nNames))                                              \
    /* An AI event to this brain alone ("HumanAISendEvent"). */                                                        \
    SLOT(pfSendEvent, "the brain hears nothing of its body", void(QTask * ptBrain, const AIEvent* ptEvent))            \
    /* An AI event to every brain of the level. */                                                                     \
    SLOT(pfBroadcastEvent, "no brain hears the soldier's events", void(const AIEvent* ptEvent))                        \
    /* The soldier joins (1) or leaves (0) the detection's list of detectable objects. */                             \
    SLOT(pfSetDetectable, "the detection's list is not changed: other brains do not find dead bodies",                \
         void(QTask * ptSoldier, int isDetectable))

struct SoldierBrainSlots {
    SOLDIERBRAIN_SLOTS(SLOT_FIELD)
};
// SoldierBrain_GetSlots (never null), SoldierBrain_InstallSlots and SoldierBrain_RemoveSlots (the
// AI's part), SoldierBrain_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(SoldierBrain, SoldierBrainSlots);
