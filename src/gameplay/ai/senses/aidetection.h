// The sight sense of every computer-controlled watcher (a guard's brain, a security camera, a car, a
// helicopter, a gun holder). Each watcher owns one detection list and fills one eye per tick; the
// module walks a global list of detectable tasks on one tick in four per list, asks each candidate
// where and what it is ("AIDetection_GetDetectionInfo"), tests it against the eye's two cones and the
// world's line of sight, and keeps one entry per candidate that passes the filters, in an enemy list
// or a friend list. The owner reads the entries; this module raises no AI events.
//
// Records. `AIDetectionList` (embedded in its owner, never moved while it holds entries: 192 fixed
// entries, no allocation during play apart from the weak target references), `AIDetectionEntry`,
// `AIDetectionView` (eye and cones), `AIDetectionInfo` (a candidate's answer), the sight query
// (`SightFilterRecord`, sightfilter.h) and `AIDetectionSource` (a gun carrier's list and eye).
//
// Life cycle. AIDetection_Register at start-up before any detectable type; every Human adds itself
// to the detectable list at creation and removes itself at deletion; owners call InitDetector at
// creation (and after ClearList when re-created or loaded), Update once per tick, ClearList on delete.
#pragma once

#include "base/list.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define AIDETECTION_ENTRIES 192
#define AIDETECTION_DETECTABLES 192
#define AIDETECTION_TYPE_SLOTS 32
#define AIDETECTION_POINTS 3

// Run flags (set by the owner between updates).
#define AIDETECTION_RUN_IGNORE_VISIBILITY 1  // any human inside the plain cone ranges is taken
#define AIDETECTION_RUN_EVERY_UPDATE 2       // view and sight tests do not wait for their countdowns

// Filter flags: which candidates become entries.
#define AIDETECTION_FILTER_FRIENDS_ALIVE 1
#define AIDETECTION_FILTER_FRIENDS_DEAD 2
#define AIDETECTION_FILTER_ENEMIES_ALIVE 4
#define AIDETECTION_FILTER_ENEMIES_DEAD 8

// Which list of a detection list.
#define AIDETECTION_ENEMY_LIST 0
#define AIDETECTION_FRIEND_LIST 1

struct AIDetectionEntry {
    Node tNode;                            // place in the enemy or friend list
    QTaskRef* ptTarget;                    // reads null once the target is deleted
    const void* pxTargetKey;               // the target's address when made: a quick search key only
    int32 nViewCountdown;                  // updates left until the next view test
    int32 nSightCountdown;                 // in-view updates left until the next sight test
    int32 nCreationTime;                   // level clock when made
    int32 nSightingTime;                   // level clock of the first sight
    int32 nNextPoint;                      // 0..2: the point the next sight test takes
    double vDistance;                      // eye to point 0, world units
    uint8 aisInView[AIDETECTION_POINTS];
    uint8 aisInSight[AIDETECTION_POINTS];  // cleared with its in-view flag
    uint8 isSighted;                       // set by any successful sight test, never cleared here
    uint8 isInUse;
    uint8 isReported;                      // the owner learnt of it without seeing it
    uint8 isReacted;                       // the owner's flag
    uint8 isKeep;                          // survives leaving the filters or the ranges
    uint8 isIgnore;                        // the owner's flag: its actions take the target for none
    Vector3d tLastSeen;
    // Per point: null for a free line, else what partly blocked it (the world's nearest material).
    void* apSightBlocker[AIDETECTION_POINTS];
};

struct AIDetectionList {
    int32 eRunFlags;       // AIDETECTION_RUN_*
    int32 nTeam;           // stored for the owner, not read here
    int32 nViewInterval;   // the given interval / 4
    int32 nSightInterval;  // the given interval / 4
    int32 nPhase;          // 0..3: refreshed when the root tick count % 4 equals it
    int32 eFilterFlags;    // AIDETECTION_FILTER_*
    uint32 eTypeMask;      // detector-type bits
    List tEnemyList;
    List tFriendList;
    AIDetectionEntry atEntry[AIDETECTION_ENTRIES];
};

// A view cone: half-angles (radians) and range (world units).
struct AIDetectionCone {
    double vVertical;
    double vHorizontal;
    double vRange;
};

struct AIDetectionView {
    Vector3d tEye;
    Matrix3 tOrientation;  // columns: side (local x), forward (local y), up (local z)
    AIDetectionCone atCone[2];
    uint8 isSecondCone;
};

// What a detectable task tells of itself (its handler fills every field).
struct AIDetectionInfo {
    uint32 eTypeBits;
    Vector3d atPoint[AIDETECTION_POINTS];  // a human: eye, feet + 0.1 m, their midpoint
    int32 nTeam;
    uint8 isAlive;
    uint8 isDetectable;
};

// What a gun carrier answers "AIDetection_eGetAIDetectionEvent" with.
struct AIDetectionSource {
    AIDetectionList* ptList;
    AIDetectionView* ptView;
};

/*
==============================================================================
MODULE
==============================================================================
*/
// Creates the detectable list, frees the type slots and makes the three events (in this order:
// "AIDetection_LineOfSight", "AIDetection_GetDetectionInfo", "AIDetection_eGetAIDetectionEvent").
// The start-up row also installs the gameplay layer's level start (gameplay/gameplaylevel.h).
void AIDetection_Register(void);
void AIDetection_Unregister(void);
// A level's objects are about to load: the phases of the lists made from now on are handed out
// from the root tick's phase, so that a level loaded again (the next mission, a restart) gives its
// watchers the same phases, relative to its first tick, as the first load did.
void AIDetection_StartLevel(void);
uint16 AIDetection_GetLineOfSightEvent(void);
uint16 AIDetection_GetDetectionInfoEvent(void);
uint16 AIDetection_GetAIDetectionEvent(void);
// The type's detector bit. A full table is a fatal error naming the type (a type that got no bit
// would match no watcher's mask and stay unseen).
uint32 AIDetection_RegisterTaskType(uint16 eType);
// The bit a registered type holds, 0 for others.
uint32 AIDetection_GetTypeBit(uint16 eType);
// The detectable list (a full list is QTaskList's fatal error).
void AIDetection_AddDetectable(QTask* ptQTask);
void AIDetection_RemoveDetectable(QTask* ptQTask);
int AIDetection_IsDetectable(QTask* ptQTask);
int32 AIDetection_GetDetectableCount(void);
// The Human type's row: its detector bit and its answer to the info event (eye, feet + 0.1 m and
// their midpoint; team; alive; detectable while in the world).
void AIDetection_RegisterHuman(uint16 eHumanType);
uint32 AIDetection_GetHumanBit(void);
// The clocks: the root task's tick count (phases) and the level's (entry times). Null restores the
// game's own; tests and tools that tick without the game set their own.
typedef int32 (*AIDetectionClock)(void);
void AIDetection_SetClocks(AIDetectionClock pfRootTick, AIDetectionClock pfLevelTick);
int32 AIDetection_GetLevelTick(void);

/*
==============================================================================
LISTS
==============================================================================
*/
// Clears the run flags, stores the rest (intervals / 4), takes the next phase, frees every entry.
void AIDetection_InitDetector(AIDetectionList* ptList, int32 nTeam, int32 eFilterFlags, uint32 eTypeMask,
                              int32 nViewInterval, int32 nSightInterval);
// Once per tick with a freshly filled view: purges deleted targets, and on the list's phase
// refreshes every candidate. The owner is never a candidate; nTeam decides friend or enemy.
void AIDetection_Update(AIDetectionList* ptList, const AIDetectionView* ptView, QTask* ptOwner, int32 nTeam);
// Releases every entry of both lists.
void AIDetection_ClearList(AIDetectionList* ptList);
// The task's entry in the enemy list, else the friend list, else null.
AIDetectionEntry* AIDetection_FindEntry(AIDetectionList* ptList, QTask* ptQTask);
// The same among in-use entries only.
AIDetectionEntry* AIDetection_FindActiveEntry(AIDetectionList* ptList, QTask* ptQTask);
// The task's entry in the given list (AIDETECTION_*_LIST), or a fresh one appended to it. No free
// entry is fatal "Ran out of listitems in AIDetection".
AIDetectionEntry* AIDetection_GetEntry(AIDetectionList* ptList, QTask* ptQTask, int32 eWhichList);
// Releases the in-use entry of the task, if any.
void AIDetection_RemoveTarget(AIDetectionList* ptList, QTask* ptQTask);
// The target task of an entry (null once deleted).
QTask* AIDetection_GetTarget(const AIDetectionEntry* ptEntry);
// First / next entry of one of the two lists, null at the end.
AIDetectionEntry* AIDetection_FirstEntry(AIDetectionList* ptList, int32 eWhichList);
AIDetectionEntry* AIDetection_NextEntry(AIDetectionEntry* ptEntry);
// One entry's view and sight tests with the candidate's three points, and its distance.
void AIDetection_UpdateEntry(AIDetectionList* ptList, AIDetectionEntry* ptEntry,
                             const Vector3d atPoints[AIDETECTION_POINTS], const AIDetectionView* ptView,
                             QTask* ptOwner);

/*
==============================================================================
TESTS
==============================================================================
*/
// Inside a cone: range tests include equality, angle tests are strict; the eye itself is in view.
int AIDetection_IsPointInView(const Vector3d* ptPoint, const AIDetectionView* ptView);
// The world's sight line from the eye to the point, ignoring owner and target. A line through
// something that leaves at least half the visibility is still free; *ppBlocker then names it
// (null for a free line).
int AIDetection_LineOfSightToPoint(QTask* ptOwner, const AIDetectionView* ptView, const Vector3d* ptPoint,
                                   QTask* ptTarget, void** ppBlocker);
// What a detectable task answers (false when it does not answer).
int AIDetection_GetInfo(QTask* ptQTask, AIDetectionInfo* ptInfo);
