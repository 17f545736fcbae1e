// The detection lists of the watchers: the module's type table and detectable list, the per-list
// refresh on one tick in four, the cone and sight tests, and the Human's answers to the info and
// sight events.
// Invariant: an entry is free, or in use and linked in exactly one of its list's two lists.
#include "gameplay/ai/senses/aidetection.h"

#include <cmath>
#include <cstring>

#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "base/error.h"
#include "base/qreference.h"
#include "gameplay/gameplaylevel.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/level/levelflow.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "task/qtasklist.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Keeps for each watcher the detectable tasks near him, in an enemy list and a friend list fed
// from one fixed array of entries. AIDetection_Update drops entries of deleted targets, then on
// the list's own tick puts the candidates through reach, info, filter and visibility tests; those
// that pass get an entry, whose cone and sight-line tests are paced by countdowns. Targets
// describe themselves through task events, and a human also decides through one whether he blocks
// a sight line. AIDetection_Register makes these events and clears the type slots, so it has to
// run before AIDetection_RegisterHuman.
#define AIDETECTION_SIGHT_BITS 0x98000000u
#define AIDETECTION_FEET_RAISE 409.6  // the low sample point: 0.1 m above the feet

static struct {
    // Slot i holds the type whose bit is 1 << i. Slots fill from the front and are emptied all
    // together, so a type's bit holds until the module is registered again or unregistered.
    uint16 aeTypeSlot[AIDETECTION_TYPE_SLOTS];
    QTaskList* ptDetectables = nullptr;
    // The phase the next list takes; set back at every level start (AIDetection_StartLevel), so
    // that the guards of a level look on the same ticks whatever ran before in the program.
    int32 nNextPhase = 0;
    // QTASK_MAX_EVENTS marks an event that has not been made; the functions that use the info
    // event test for it.
    uint16 eLineOfSight = QTASK_MAX_EVENTS;
    uint16 eGetDetectionInfo = QTASK_MAX_EVENTS;
    uint16 eGetAIDetection = QTASK_MAX_EVENTS;
    uint16 eHumanType = QTASK_TYPE_UNDEFINED;
    AIDetectionClock pfRootTick = nullptr;
    AIDetectionClock pfLevelTick = nullptr;
} aidetection;

/*
==============================================================================
CLOCKS
==============================================================================
*/
// The phases follow the root task's tick count; entry times follow the level's.
static int32 AIDetection_RootTick(void) {
    return aidetection.pfRootTick ? aidetection.pfRootTick() : Flow_GetTicks();
}

static int32 AIDetection_LevelTick(void) {
    if (aidetection.pfLevelTick) return aidetection.pfLevelTick();
    if (LevelFlow* ptFlow = LevelFlow_Get()) return ptFlow->nTick;
    return Level_GetTicks();
}

// A null clock brings back the game's own tick count for that role.
void AIDetection_SetClocks(AIDetectionClock pfRootTick, AIDetectionClock pfLevelTick) {
    aidetection.pfRootTick = pfRootTick;
    aidetection.pfLevelTick = pfLevelTick;
}

int32 AIDetection_GetLevelTick(void) { return AIDetection_LevelTick(); }

/*
==============================================================================
MODULE
==============================================================================
*/
// Found by name first: the sight filter of the ladders and glass may have made it already.
static uint16 AIDetection_MakeEvent(const char* zName) {
    const int32 nFound = QTask_FindEvent(zName, 1);
    return nFound >= 0 ? (uint16)nFound : QTask_NewQTaskEvent(0, zName);
}

// Voids the type bits handed out before, so masks built from them have to be built again after the
// types have registered.
void AIDetection_Register(void) {
    for (uint16& e : aidetection.aeTypeSlot) e = QTASK_TYPE_UNDEFINED;
    QTaskList_Free(aidetection.ptDetectables);
    aidetection.ptDetectables = QTaskList_New(AIDETECTION_DETECTABLES);
    aidetection.nNextPhase = 0;
    aidetection.eLineOfSight = AIDetection_MakeEvent("AIDetection_LineOfSight");
    aidetection.eGetDetectionInfo = AIDetection_MakeEvent("AIDetection_GetDetectionInfo");
    aidetection.eGetAIDetection = AIDetection_MakeEvent("AIDetection_eGetAIDetectionEvent");
    GameplayLevel_InstallSlots();
}

// Has to run before the level's lists are initialised, as they take their phases from here. At
// root tick 10 the first list gets 10 % 4 = 2 and is due on that very tick; the next lists get 3,
// 0 and 1.
void AIDetection_StartLevel(void) { aidetection.nNextPhase = AIDetection_RootTick() % 4; }

void AIDetection_Unregister(void) {
    GameplayLevel_RemoveSlots();
    for (uint16* pe : {&aidetection.eGetAIDetection, &aidetection.eGetDetectionInfo, &aidetection.eLineOfSight}) {
        // The event may have been found by name and so be shared with another module that has
        // deleted it already.
        if (*pe != QTASK_MAX_EVENTS && QTask_IsQTaskEventDefined(*pe)) QTask_DeleteEvent(*pe);
        *pe = QTASK_MAX_EVENTS;
    }
    QTaskList_Free(aidetection.ptDetectables);
    aidetection.ptDetectables = nullptr;
    for (uint16& e : aidetection.aeTypeSlot) e = QTASK_TYPE_UNDEFINED;
    aidetection.eHumanType = QTASK_TYPE_UNDEFINED;
}

uint16 AIDetection_GetLineOfSightEvent(void) { return aidetection.eLineOfSight; }
uint16 AIDetection_GetDetectionInfoEvent(void) { return aidetection.eGetDetectionInfo; }
uint16 AIDetection_GetAIDetectionEvent(void) { return aidetection.eGetAIDetection; }

// Registering a type twice returns the same bit. As slots fill from the front, the first empty one
// proves that the type is not further on; the third type gets 1 << 2 = 4.
uint32 AIDetection_RegisterTaskType(uint16 eType) {
    for (int32 i = 0; i < AIDETECTION_TYPE_SLOTS; i++) {
        if (aidetection.aeTypeSlot[i] == eType) return 1u << i;
        if (aidetection.aeTypeSlot[i] != QTASK_TYPE_UNDEFINED) continue;
        aidetection.aeTypeSlot[i] = eType;
        return 1u << i;
    }
    // A type without a bit would match no watcher's mask: its tasks would never be seen.
    Error_FatalExit("AIDetection: all %d detector-type slots are taken; task type %d gets none",
                    AIDETECTION_TYPE_SLOTS, (int)eType);
}

// An unregistered type gets 0, which no mask matches. The second test keeps an undefined type from
// matching an empty slot.
uint32 AIDetection_GetTypeBit(uint16 eType) {
    for (int32 i = 0; i < AIDETECTION_TYPE_SLOTS; i++)
        if (aidetection.aeTypeSlot[i] == eType && eType != QTASK_TYPE_UNDEFINED) return 1u << i;
    return 0;
}

// Without the module (a program or test that does not register it) nothing is detectable.
void AIDetection_AddDetectable(QTask* ptQTask) {
    if (aidetection.ptDetectables && ptQTask) QTaskList_Add(aidetection.ptDetectables, ptQTask);
}

void AIDetection_RemoveDetectable(QTask* ptQTask) {
    if (aidetection.ptDetectables) QTaskList_Remove(aidetection.ptDetectables, ptQTask);
}

int AIDetection_IsDetectable(QTask* ptQTask) {
    return aidetection.ptDetectables && QTaskList_Find(aidetection.ptDetectables, ptQTask, nullptr);
}

int32 AIDetection_GetDetectableCount(void) {
    return aidetection.ptDetectables ? aidetection.ptDetectables->nCount : 0;
}

// The handler is looked up before the event is sent, because without one nothing would fill
// ptInfo; a result of 0 leaves it unwritten.
int AIDetection_GetInfo(QTask* ptQTask, AIDetectionInfo* ptInfo) {
    if (!ptQTask || aidetection.eGetDetectionInfo == QTASK_MAX_EVENTS) return 0;
    if (!QTask_GetQTaskEventHandler(QTask_GetType(ptQTask), aidetection.eGetDetectionInfo)) return 0;
    QTask_TriggerQTaskEvent(ptQTask, aidetection.eGetDetectionInfo, ptInfo);
    return 1;
}

/*
==============================================================================
THE HUMAN'S ANSWER
==============================================================================
*/
static void AIDetection_HumanInfoHandler(QTask* ptQTask, void* pxContext) {
    Human* h = Human_From(ptQTask);
    AIDetectionInfo* ptInfo = static_cast<AIDetectionInfo*>(pxContext);
    if (!h || !ptInfo) return;
    const Vector3d* p = Human_GetPosition(h);
    ptInfo->eTypeBits = AIDetection_GetTypeBit(aidetection.eHumanType);
    ptInfo->atPoint[0] = HumanView_GetEyeOffset(h);
    ptInfo->atPoint[1] = {p->vX, p->vY, p->vZ + AIDETECTION_FEET_RAISE};
    const Vector3d &a = ptInfo->atPoint[0], &b = ptInfo->atPoint[1];
    // The middle point lies halfway between the eye and the low point: with the eye 6553.6 above
    // the human's position it is (6553.6 + 409.6) / 2 = 3481.6 above it.
    ptInfo->atPoint[2] = {(a.vX + b.vX) * 0.5, (a.vY + b.vY) * 0.5, (a.vZ + b.vZ) * 0.5};
    ptInfo->nTeam = h->eTeam;
    ptInfo->isAlive = !h->isDead;
    // A human outside the world still answers, but AIDetection_Consider then drops him.
    ptInfo->isDetectable = h->isInWorld;
}

// A human on a sight line: the looker and the one looked at never hide themselves; anyone else
// standing between them does.
static void AIDetection_HumanSightHandler(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* ptRecord = static_cast<SightFilterRecord*>(pxContext);
    if (!ptRecord) return;
    ptRecord->bResult = ptQTask != ptRecord->aptLeaveOut[0] && ptQTask != ptRecord->aptLeaveOut[1];
}

void AIDetection_RegisterHuman(uint16 eHumanType) {
    if (aidetection.eGetDetectionInfo == QTASK_MAX_EVENTS) return;
    aidetection.eHumanType = eHumanType;
    AIDetection_RegisterTaskType(eHumanType);
    QTask_LinkQTaskEventHandler(eHumanType, aidetection.eGetDetectionInfo, AIDetection_HumanInfoHandler, __FILE__,
                                __LINE__);
    QTask_LinkQTaskEventHandler(eHumanType, aidetection.eLineOfSight, AIDetection_HumanSightHandler, __FILE__,
                                __LINE__);
}

uint32 AIDetection_GetHumanBit(void) { return AIDetection_GetTypeBit(aidetection.eHumanType); }

/*
==============================================================================
ENTRIES
==============================================================================
*/
static AIDetectionEntry* AIDetection_EntryOf(Node* ptNode) { return reinterpret_cast<AIDetectionEntry*>(ptNode); }

// Any value other than AIDETECTION_FRIEND_LIST selects the enemy list.
static List* AIDetection_ListOf(AIDetectionList* ptList, int32 eWhichList) {
    return eWhichList == AIDETECTION_FRIEND_LIST ? &ptList->tFriendList : &ptList->tEnemyList;
}

// Asks the reference, not pxTargetKey, so the result is null once the target has been deleted.
QTask* AIDetection_GetTarget(const AIDetectionEntry* ptEntry) {
    return static_cast<QTask*>(QReference_GetObjectOrNull(ptEntry->ptTarget));
}

AIDetectionEntry* AIDetection_FirstEntry(AIDetectionList* ptList, int32 eWhichList) {
    Node* n = List_First(AIDetection_ListOf(ptList, eWhichList));
    return n ? AIDetection_EntryOf(n) : nullptr;
}

AIDetectionEntry* AIDetection_NextEntry(AIDetectionEntry* ptEntry) {
    Node* n = List_Next(&ptEntry->tNode);
    return n ? AIDetection_EntryOf(n) : nullptr;
}

// Gives the entry back to the array and unlinks it from whichever list holds it. A caller walking
// a list has to fetch the next node first, as AIDetection_Purge does.
static void AIDetection_Release(AIDetectionEntry* e) {
    QReference_DeleteAndClear(&e->ptTarget, &QTask_tQTaskRefMemPool);
    e->isInUse = 0;
    List_Remove(&e->tNode);
}

void AIDetection_InitDetector(AIDetectionList* ptList, int32 nTeam, int32 eFilterFlags, uint32 eTypeMask,
                              int32 nViewInterval, int32 nSightInterval) {
    ptList->eRunFlags = 0;
    ptList->nTeam = nTeam;
    ptList->eFilterFlags = eFilterFlags;
    ptList->eTypeMask = eTypeMask;
    // The intervals come in ticks, but a list refreshes on one tick in four, so they are kept in
    // refreshes: 30 ticks become 7.
    ptList->nViewInterval = nViewInterval / 4;
    ptList->nSightInterval = nSightInterval / 4;
    ptList->nPhase = aidetection.nNextPhase;
    // Successive lists take successive phases, which spreads the cost of the sight lines over four
    // ticks.
    aidetection.nNextPhase = (aidetection.nNextPhase + 1) % 4;
    List_Init(&ptList->tEnemyList);
    List_Init(&ptList->tFriendList);
    // Every entry free; a list initialised again must have been cleared first (references released).
    for (AIDetectionEntry& e : ptList->atEntry) e = AIDetectionEntry{};
}

// Takes the head off until both lists are empty; isKeep does not protect an entry here.
void AIDetection_ClearList(AIDetectionList* ptList) {
    for (List* l : {&ptList->tEnemyList, &ptList->tFriendList})
        while (Node* n = List_First(l)) AIDetection_Release(AIDetection_EntryOf(n));
}

static AIDetectionEntry* AIDetection_FindIn(List* ptList, QTask* ptQTask, int isActiveOnly) {
    for (Node* n = List_First(ptList); n; n = List_Next(n)) {
        AIDetectionEntry* e = AIDetection_EntryOf(n);
        if (isActiveOnly && !e->isInUse) continue;
        // The key first: a deleted target's address may come back, so the reference decides.
        if (e->pxTargetKey == ptQTask && AIDetection_GetTarget(e) == ptQTask) return e;
    }
    return nullptr;
}

// The enemy list is searched first and decides for a target entered in both.
AIDetectionEntry* AIDetection_FindEntry(AIDetectionList* ptList, QTask* ptQTask) {
    AIDetectionEntry* e = AIDetection_FindIn(&ptList->tEnemyList, ptQTask, 0);
    return e ? e : AIDetection_FindIn(&ptList->tFriendList, ptQTask, 0);
}

AIDetectionEntry* AIDetection_FindActiveEntry(AIDetectionList* ptList, QTask* ptQTask) {
    AIDetectionEntry* e = AIDetection_FindIn(&ptList->tEnemyList, ptQTask, 1);
    return e ? e : AIDetection_FindIn(&ptList->tFriendList, ptQTask, 1);
}

// Finds or makes the entry. Its address stays valid while it is in use, since entries live in the
// list's own array; running out of them is fatal.
AIDetectionEntry* AIDetection_GetEntry(AIDetectionList* ptList, QTask* ptQTask, int32 eWhichList) {
    List* l = AIDetection_ListOf(ptList, eWhichList);
    if (AIDetectionEntry* e = AIDetection_FindIn(l, ptQTask, 0)) return e;
    for (AIDetectionEntry& e : ptList->atEntry) {
        if (e.isInUse) continue;
        // Clears the flags, countdowns and sight results that the slot's former target left
        // behind.
        e = AIDetectionEntry{};
        e.ptTarget = QTaskRef_New(ptQTask, __FILE__, __LINE__);
        e.pxTargetKey = ptQTask;
        // Until the first sighting nSightingTime equals the creation time.
        e.nCreationTime = e.nSightingTime = AIDetection_LevelTick();
        e.isInUse = 1;
        List_AddTail(l, &e.tNode);
        return &e;
    }
    Error_FatalExit("Ran out of listitems in AIDetection");
}

// Scans the array instead of the two lists, so the caller need not know which one holds the
// target, and stops at the first match.
void AIDetection_RemoveTarget(AIDetectionList* ptList, QTask* ptQTask) {
    for (AIDetectionEntry& e : ptList->atEntry)
        if (e.isInUse && AIDetection_GetTarget(&e) == ptQTask) {
            AIDetection_Release(&e);
            return;
        }
}

/*
==============================================================================
TESTS
==============================================================================
*/
static int AIDetection_InCone(const AIDetectionCone* c, double r, double vVertical, double vHorizontal) {
    return r <= c->vRange && vVertical < c->vVertical && vHorizontal < c->vHorizontal;
}

int AIDetection_IsPointInView(const Vector3d* ptPoint, const AIDetectionView* ptView) {
    const float* m = ptView->tOrientation.avM;
    const double dx = ptPoint->vX - ptView->tEye.vX, dy = ptPoint->vY - ptView->tEye.vY,
                 dz = ptPoint->vZ - ptView->tEye.vZ;
    // Multiplying by the matrix columns applies the transpose, which turns the world offset into
    // the viewer's frame, with y pointing ahead.
    const double x = m[0] * dx + m[3] * dy + m[6] * dz;
    const double y = m[1] * dx + m[4] * dy + m[7] * dz;
    const double z = m[2] * dx + m[5] * dy + m[8] * dz;
    // Both angles are measured from the y axis, in the y-z and x-y planes, and in radians, so the
    // cone limits must be radians too. The local point (4096, 4096, 0) gives 0 vertically and 45
    // degrees horizontally; a point behind the viewer gives more than 90 degrees in at least one
    // plane that it does not leave through its own axis.
    const double vYZ = std::sqrt(y * y + z * z), vXY = std::sqrt(x * x + y * y);
    // acos of the clamped cosine: rounding must not take a point on the axis outside [-1, 1].
    const double vVertical = vYZ > 0.0 ? std::fabs(std::acos(std::fmax(-1.0, std::fmin(1.0, y / vYZ)))) : 0.0;
    const double vHorizontal = vXY > 0.0 ? std::fabs(std::acos(std::fmax(-1.0, std::fmin(1.0, y / vXY)))) : 0.0;
    const double r = std::sqrt(x * x + y * y + z * z);
    if (AIDetection_InCone(&ptView->atCone[0], r, vVertical, vHorizontal)) return 1;
    return ptView->isSecondCone && AIDetection_InCone(&ptView->atCone[1], r, vVertical, vHorizontal);
}

int AIDetection_LineOfSightToPoint(QTask* ptOwner, const AIDetectionView* ptView, const Vector3d* ptPoint,
                                   QTask* ptTarget, void** ppBlocker) {
    // Cleared first, so a clear line and a fully blocked one both report no blocker.
    if (ppBlocker) *ppBlocker = nullptr;
    World* ptWorld = World_ptCurrentWorld;
    // Without a world nothing can stand in the way and the point counts as seen.
    if (!ptWorld) return 1;
    // An object without its own answer blocks the line (the caller's byte is 1).
    SightFilterRecord tQuery = {1, {ptOwner, ptTarget}};
    LineOfSightResult tResult = {1.0f, nullptr};
    const uint32 nMask = 0xFFFFFFFFu | AIDETECTION_SIGHT_BITS;
    if (World_LineOfSight(ptWorld, &ptView->tEye, ptPoint, aidetection.eLineOfSight, &tQuery, nMask, 0xFFFFFFFFu,
                          &tResult))
        return 1;
    // A line that is not clear still counts as seen from a transmission of 0.5 up. The nearest
    // material then goes out as the blocker, which is the kind of value HumanAI_CanShootThrough
    // compares with a shot's power.
    if (tResult.vTransmission < 0.5f) return 0;
    if (ppBlocker) *ppBlocker = tResult.ptNearestMaterial;
    return 1;
}

/*
==============================================================================
REFRESH
==============================================================================
*/
void AIDetection_UpdateEntry(AIDetectionList* ptList, AIDetectionEntry* e, const Vector3d atPoints[AIDETECTION_POINTS],
                             const AIDetectionView* ptView, QTask* ptOwner) {
    // Read before the sight test changes the flag, so that the first sighting can be told from
    // later ones.
    const uint8 wasSighted = e->isSighted;
    const int isEvery = (ptList->eRunFlags & AIDETECTION_RUN_EVERY_UPDATE) != 0;
    if (e->nViewCountdown == 0 || isEvery) {
        for (int32 i = 0; i < AIDETECTION_POINTS; i++) {
            if (AIDetection_IsPointInView(&atPoints[i], ptView)) {
                e->aisInView[i] = 1;
            } else {
                // Sight results stay between tests, so a point that leaves the view has to lose
                // its result here or it would go on counting as seen.
                e->aisInView[i] = e->aisInSight[i] = 0;
            }
        }
        // The countdown is lowered in this same refresh, so an interval of 7 gives 8, then 7, and
        // reaches 0 eight refreshes later: a test every 32 ticks. An interval of 0 tests at each
        // refresh.
        if (e->nViewCountdown == 0) e->nViewCountdown = ptList->nViewInterval + 1;
    }
    // The sight countdown stands still while no point is in view, so a target coming back into
    // view may wait out the rest of it.
    if (e->aisInView[0] || e->aisInView[1] || e->aisInView[2]) {
        if (e->nSightCountdown == 0 || isEvery) {
            // One sight line is traced per test and the points take turns, so aisInSight mixes
            // this result with those of earlier tests.
            const int32 k = e->nNextPoint;
            void* pBlocker = nullptr;
            const int isSeen =
                AIDetection_LineOfSightToPoint(ptOwner, ptView, &atPoints[k], AIDetection_GetTarget(e), &pBlocker);
            e->aisInSight[k] = (uint8)isSeen;
            e->apSightBlocker[k] = pBlocker;
            // The flag gathers sightings and nothing in this function clears it, so nSightingTime
            // keeps the first sighting while tLastSeen follows the latest.
            e->isSighted |= (uint8)isSeen;
            if (isSeen) {
                e->isReported = 0;
                if (!wasSighted) e->nSightingTime = AIDetection_LevelTick();
                e->tLastSeen = atPoints[k];
            }
            e->nNextPoint = (k + 1) % AIDETECTION_POINTS;
            if (e->nSightCountdown == 0) e->nSightCountdown = ptList->nSightInterval + 1;
        }
        e->nSightCountdown--;
    }
    e->nViewCountdown--;
    // Renewed at each refresh whatever the countdowns say, and measured to point 0.
    e->vDistance = Math_Vec3dDistance(&ptView->tEye, &atPoints[0]);
}

// A candidate that no longer passes: its view is cleared and, unless kept, its entry goes.
static void AIDetection_Drop(AIDetectionList* ptList, QTask* ptCandidate) {
    AIDetectionEntry* e = AIDetection_FindEntry(ptList, ptCandidate);
    if (!e) return;
    for (int32 i = 0; i < AIDETECTION_POINTS; i++) e->aisInView[i] = e->aisInSight[i] = 0;
    if (!e->isKeep) AIDetection_Release(e);
}

static void AIDetection_Purge(AIDetectionList* ptList) {
    for (List* l : {&ptList->tEnemyList, &ptList->tFriendList}) {
        Node* n = List_First(l);
        while (n) {
            // Fetched before the release, which unlinks the node.
            Node* ptNext = List_Next(n);
            AIDetectionEntry* e = AIDetection_EntryOf(n);
            if (!AIDetection_GetTarget(e)) AIDetection_Release(e);
            n = ptNext;
        }
    }
}

static void AIDetection_Consider(AIDetectionList* ptList, const AIDetectionView* ptView, QTask* ptOwner,
                                 int32 nTeam, QTask* c) {
    const AIDetectionCone* ac = ptView->atCone;
    // Reach: the candidate's sphere against the cone ranges, in single precision as the world keeps it.
    const uint16 eType = QTask_GetType(c);
    const int isObject = QTask_IsQTaskTypeDerived(eType, QObj_GetType());
    const QObj* o = isObject ? reinterpret_cast<const QObj*>(c) : nullptr;
    // A candidate that is not a QObj has no position to read; it takes the eye's, so its distance
    // is 0.
    const Vector3d tPos = o ? o->tPosition : ptView->tEye;
    const float fx = (float)(tPos.vX - ptView->tEye.vX), fy = (float)(tPos.vY - ptView->tEye.vY),
                fz = (float)(tPos.vZ - ptView->tEye.vZ);
    const double d = std::sqrt(fx * fx + fy * fy + fz * fz) + (o ? o->vRadius : 0.0f);
    // A target already in the enemy list goes on even when out of range, so its view flags are
    // brought up to date instead of staying as last tested.
    if (!(d <= ac[0].vRange || (ptView->isSecondCone && d <= ac[1].vRange) ||
          AIDetection_FindIn(&ptList->tEnemyList, c, 0)))
        return;

    AIDetectionInfo tInfo;
    if (!AIDetection_GetInfo(c, &tInfo)) return;
    // The team passed by the caller decides here, not the one stored in the list.
    const int isFriend = tInfo.nTeam == nTeam;
    // One filter flag is picked from team and life: a dead man of the watcher's own team needs
    // AIDETECTION_FILTER_FRIENDS_DEAD.
    const int32 eNeeded = isFriend ? (tInfo.isAlive ? AIDETECTION_FILTER_FRIENDS_ALIVE : AIDETECTION_FILTER_FRIENDS_DEAD)
                                   : (tInfo.isAlive ? AIDETECTION_FILTER_ENEMIES_ALIVE : AIDETECTION_FILTER_ENEMIES_DEAD);
    if (!tInfo.isDetectable || !(tInfo.eTypeBits & ptList->eTypeMask) || !(ptList->eFilterFlags & eNeeded)) {
        AIDetection_Drop(ptList, c);
        return;
    }
    // The factor scales the ranges for humans: at 0.5 a range of 81920 reaches 40960, and a man
    // beyond that is dropped even if the reach test let him through.
    if (!(ptList->eRunFlags & AIDETECTION_RUN_IGNORE_VISIBILITY) && Human_IsHuman(c)) {
        // The second range counts here even with the second cone off.
        const double v = Human_From(c)->vVisibilityFactor;
        const double r = Math_Vec3dDistance(&tPos, &ptView->tEye);
        if (!(r <= v * ac[0].vRange || r <= v * ac[1].vRange)) {
            AIDetection_Drop(ptList, c);
            return;
        }
    }
    // An entry means that the candidate is near enough and wanted, not that he has been seen;
    // aisInView and isSighted tell that.
    AIDetectionEntry* e = AIDetection_GetEntry(ptList, c, isFriend ? AIDETECTION_FRIEND_LIST : AIDETECTION_ENEMY_LIST);
    AIDetection_UpdateEntry(ptList, e, tInfo.atPoint, ptView, ptOwner);
}

void AIDetection_Update(AIDetectionList* ptList, const AIDetectionView* ptView, QTask* ptOwner, int32 nTeam) {
    // Runs at each call, ahead of the phase test, so entries of deleted targets do not wait for
    // the list's turn.
    AIDetection_Purge(ptList);
    QTaskList* ptCandidates = aidetection.ptDetectables;
    if (!ptCandidates || ptCandidates->nCount == 0) return;
    // A list of phase 2 works at root ticks 2, 6, 10 and so on; on other ticks its entries and
    // countdowns stay as they are.
    if (AIDetection_RootTick() % 4 != ptList->nPhase) return;
    for (int32 i = 0; i < ptCandidates->nCount; i++) {
        QTask* c = ptCandidates->aptQTask[i];
        // The owner may be detectable himself and must not get an entry in his own list.
        if (c != ptOwner) AIDetection_Consider(ptList, ptView, ptOwner, nTeam, c);
    }
}
