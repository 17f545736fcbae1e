// The multiplayer mission and its objectives (see netmission.h): the two task types, their
// parameters, the stage and the teams it makes attack and defend.
#include "gameplay/objects/mission/netmission.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "game/options/language.h"
#include "game/options/netconfig.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/mission/netlobby.h"
#include "gameplay/objects/mission/spawnarea.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "script/script.h"

SLOTS_DEFINE(MissionNet, MissionNetSlots, MISSIONNET_SLOTS)

static const MissionNetSlots* Net() { return MissionNet_GetSlots(); }

// State shared by both task types and kept outside the tasks, because a map load deletes and
// remakes the tasks while parts of this must survive. Objectives and mission meet here: an
// objective's result moves nCurrentObjective, and the mission's next tick acts on what it finds
// there.
static struct {
    int isWarmup = 0;  // lives across map loads: the warm-up load and the round's load alternate
    uint16 eMissionType = QTASK_TYPE_UNDEFINED;
    uint16 eObjectiveType = QTASK_TYPE_UNDEFINED;
    NetMission* ptMission = nullptr;
    // The order number of the objective being played, or 0 once the round is over. Zero is what
    // makes NetMission_RunHandler score the round, and no objective runs while it stands unless
    // its own order is 0.
    int32 nCurrentObjective = 1;  // "NetMission_eCurrentObjective"
    int32 nNextOrder = 1;
    int32 nAllStagesTeam = -1;
    int32 nAttackingTeam = 0;
} netmission;

uint16 NetMission_GetTaskType(void) { return netmission.eMissionType; }
uint16 NetObjective_GetTaskType(void) { return netmission.eObjectiveType; }

// A checked cast: the type id is compared before the pointer is reinterpreted, so other children
// of the mission, such as the bomb marker, give null. The test for an unregistered type comes
// first so that an undefined id can't match.
NetObjective* NetObjective_From(QTask* ptQTask) {
    if (!ptQTask || netmission.eObjectiveType == QTASK_TYPE_UNDEFINED) return nullptr;
    return QTask_GetType(ptQTask) == netmission.eObjectiveType ? reinterpret_cast<NetObjective*>(ptQTask) : nullptr;
}

NetMission* NetMission_Get(void) { return netmission.ptMission; }

// Walks the mission's direct children only. With duplicate order numbers the first child wins; the
// result is null without a mission or when no child has the number.
NetObjective* NetMission_FindObjective(int32 nOrder) {
    if (!netmission.ptMission) return nullptr;
    for (QTask* c = QTask_GetFirstChild(&netmission.ptMission->tQTask); c; c = QTask_GetNextSibling(c)) {
        NetObjective* o = NetObjective_From(c);
        if (o && o->nOrder == nOrder) return o;
    }
    return nullptr;
}

int32 NetMission_GetCurrentObjective(void) { return netmission.nCurrentObjective; }
// Sets the bare number: it neither checks that such an objective exists nor changes the attacking
// team, which NetObjective_SetResult does when it steps on.
void NetMission_SetCurrentObjective(int32 nOrder) { netmission.nCurrentObjective = nOrder; }
int32 NetMission_GetAllStagesTeam(void) { return netmission.nAllStagesTeam; }
void NetMission_SetAllStagesTeam(int32 nTeam) { netmission.nAllStagesTeam = nTeam; }
int32 NetMission_GetAttackingTeam(void) { return netmission.nAttackingTeam; }
int32 NetMission_GetDefendingTeam(void) { return netmission.nAttackingTeam == 0 ? 1 : 0; }
int NetMission_IsWarmup(void) { return netmission.isWarmup; }
static int32 Other(int32 nTeam) { return nTeam == 0 ? 1 : 0; }
static int32 Now(void) { return Slots_Call(Net()->pfGetNetTime); }

// Order numbers restart here and also in the mission's create handler. The all-stages team, the
// attacking team and the warm-up flag are left as they are.
void NetMission_ResetForMap(void) {
    netmission.nNextOrder = 1;
    netmission.nCurrentObjective = 1;
}

/*
==============================================================================
RESULTS
==============================================================================
*/
void NetObjective_SetResult(NetObjective* o, int32 nWho, int isComplete) {
    // Either result moves the round on: a failed stage is followed by the next one just as a
    // completed one is, and only the flags remember the difference for NetMission_ScoreRound.
    if (isComplete) o->isObjectiveComplete = 1;
    else o->isObjectiveFailed = 1;
    if (nWho >= 0) Slots_Call(Net()->pfCountObjective, nWho);
    // The next stage is sought by number, not by position among the children, so the numbers must
    // run without gaps. With objectives 1 and 3, a result for 1 finds no 2 and ends the round.
    NetObjective* ptNext = NetMission_FindObjective(o->nOrder + 1);
    if (ptNext) {
        netmission.nCurrentObjective = ptNext->nOrder;
        // A stage may change sides. A team of -1 means none was given, and then the present
        // attackers carry on.
        if (ptNext->nTeam >= 0) netmission.nAttackingTeam = ptNext->nTeam;
        return;
    }
    // No stage is left. Zero lets the mission's run handler score the round, and the countdown set
    // below gives it the ticks to do so before the server reloads or changes the map.
    netmission.nCurrentObjective = 0;
    Slots_Call(Net()->pfSetIntermission, (int32)240);
    if (netmission.ptMission) netmission.ptMission->nOverCountdown = NETMISSION_OVER_TICKS;
    if (Slots_Call(Net()->pfIsServer)) Slots_Call(Net()->pfNextRound);
}

// Writes the result of one stage into zOut and shows the scoreboard. For example, when team 1
// fails objective 2, the winner is Other(1) = 0, and a player of team 0 reads "ZUL WON OBJECTIVE
// #2: YOUR DEFENCE SUCCEEDED". Whoever is not on nTeam is addressed as a defender.
void NetMission_AnnounceObjective(int32 nTeam, int32 nOrder, int isComplete, int32 nLocalTeam, char* zOut, int32 nSize) {
    Slots_Call(Net()->pfShowScoreboard, (int32)(isComplete ? 150 : 300));
    // The winner: the objective's team when it was done, the other team when it failed.
    const int32 nWinner = isComplete ? nTeam : Other(nTeam);
    const char* zName = nWinner == 1 ? "DEVIRADIZA" : "ZUL";
    const char* zHow;
    if (isComplete) zHow = nLocalTeam == nTeam ? "YOUR ATTACK SUCCEEDED" : "YOUR DEFENCE FAILED";
    else zHow = nLocalTeam == nTeam ? "YOUR ATTACK FAILED" : "YOUR DEFENCE SUCCEEDED";
    // A negative local team asks for the log's wording: a shorter line that ends in a newline and
    // goes straight to the log, with no word on whose attack or defence it was.
    if (nLocalTeam < 0) {
        snprintf(zOut, (size_t)nSize, "%s won objective\n", nWinner == 1 ? "Deviradiza" : "ZUL");
        Slots_Call(Net()->pfLog, (const char*)zOut);
        return;
    }
    snprintf(zOut, (size_t)nSize, "%s WON OBJECTIVE #%d: %s", zName, nOrder, zHow);
}

/*
==============================================================================
OBJECTIVES
==============================================================================
*/
static void NetObjective_CreateHandler(QTask* ptQTask, void*) {
    NetObjective* o = reinterpret_cast<NetObjective*>(ptQTask);
    // Clears everything behind the QTask base, which must stay the first member and is left
    // untouched. Fields whose empty value isn't zero have to be set after this.
    memset(reinterpret_cast<uint8*>(o) + sizeof(QTask), 0, sizeof(NetObjective) - sizeof(QTask));
    // A default by order of creation, which the "Order number for objective" parameter can
    // replace. The mission's create handler resets the counter, so the mission has to be created
    // before its objectives or their numbers would not start at 1.
    o->nOrder = netmission.nNextOrder++;
    o->nTeam = -1;
    o->nWhoDidIt = -1;
    SpawnArea_ResetNumbers();
}

static void NetObjective_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    NetObjective* o = reinterpret_cast<NetObjective*>(ptQTask);
    // The first stage decides who attacks at the start of the round. The create handler can't do
    // this, as the team is still -1 there.
    if (o->nOrder == 1 && o->nTeam >= 0) netmission.nAttackingTeam = o->nTeam;
    // Only ever raised, so a single stage that needs the charge is enough for the whole mission.
    // NetMission_UpdateBombMarker reads it, and the mission's create handler clears it.
    if (netmission.ptMission && o->isBombRequired) netmission.ptMission->isBombRequired = 1;
    LevelExpression_Compile(&o->tExpression, ptQTask);
    LevelExpression_Compile(&o->tFailedExpression, ptQTask);
}

// An objective that asks for the bomb hands it to one of its team's players, drawn by the game's
// generator, once the warm-up is over; a draw that falls on a player who may not take it (dead, or
// the server's own player out of play) is drawn again next tick, so the round is never left
// without a bomb.
static void NetObjective_HandOutBomb(NetObjective* o) {
    if (!o->isBombRequired || o->isBombHandedOut || netmission.isWarmup) return;
    const int32 nPlayers = Slots_Call(Net()->pfCountTeamPlayers, o->nTeam);
    if (nPlayers <= 0) return;
    // The count was checked above zero, so the remainder is defined; five players give a pick from
    // 0 to 4. The pick is a position within the team, not a player's number.
    const int32 nPick = (int32)(Game_Random() % (uint32)nPlayers);
    if (Slots_Call(Net()->pfGiveBomb, o->nTeam, nPick)) o->isBombHandedOut = 1;
}

// The server plays the current objective: its expressions decide it, the teams are paid and the
// radio tells it, and the result goes to every machine.
static void NetObjective_RunHandler(QTask* ptQTask) {
    NetObjective* o = reinterpret_cast<NetObjective*>(ptQTask);
    // Clients stop here and don't evaluate the expressions. On the server just the current stage
    // goes on, so a later stage whose expression already holds is not decided before its turn.
    if (!Slots_Call(Net()->pfIsServer) || o->nOrder != netmission.nCurrentObjective) return;
    if (o->isObjectiveComplete || o->isObjectiveFailed) return;
    NetObjective_HandOutBomb(o);
    // An expression that isn't set counts as not fulfilled and is not evaluated. A stage without a
    // failed expression can therefore only be completed, or run out of time with the round.
    const int isDone = LevelExpression_IsSet(&o->tExpression) && LevelExpression_Evaluate(&o->tExpression, ptQTask) != 0.0f;
    const int isFailed =
        LevelExpression_IsSet(&o->tFailedExpression) && LevelExpression_Evaluate(&o->tFailedExpression, ptQTask) != 0.0f;
    if (isDone == isFailed) return;  // neither, or both at once: undecided
    const NetConfig& c = NetConfig_tSettings;
    const int32 nTeam = o->nTeam, nOther = Other(o->nTeam);
    // The last stage gets no radio call of its own, because NetMission_ScoreRound makes the
    // mission's call once the round is scored.
    const int isLast = o->nOrder == NETMISSION_OBJECTIVES;
    if (isDone) {
        // A stage can be fulfilled without anyone to credit, in which case nWhoDidIt is still -1
        // and just the teams are paid.
        if (o->nWhoDidIt >= 0) Slots_Call(Net()->pfPayPlayer, o->nWhoDidIt, c.nMoneyPlayerObjWin);
        Slots_Call(Net()->pfPayTeam, nTeam, c.nMoneyTeamObjWin);
        if (!isLast) Slots_Call(Net()->pfRadio, (int32)NETMISSION_RADIO_OBJECTIVE, nTeam, o->nWhoDidIt);
        Slots_Call(Net()->pfPayTeam, nOther, c.nMoneyTeamObjLost);
    } else {
        Slots_Call(Net()->pfPayTeam, nTeam, c.nMoneyTeamObjLost);
        if (!isLast) Slots_Call(Net()->pfRadio, (int32)NETMISSION_RADIO_OBJECTIVE, nOther, (int32)-1);
        Slots_Call(Net()->pfPayTeam, nOther, c.nMoneyTeamObjWin);
    }
    const int32 nOrder = o->nOrder, nWho = o->nWhoDidIt;
    // From here the current objective, and perhaps the attacking team, belong to the next stage.
    // The lines below use the team, order and player taken before this call.
    NetObjective_SetResult(o, nWho, isDone);
    char z[96];
    // Local team -1 selects the log form, so the text in z serves the log and is not needed
    // afterwards.
    NetMission_AnnounceObjective(nTeam, nOrder, isDone, -1, z, sizeof(z));
    // The stage travels as its level task ID, since a pointer would mean nothing on another
    // machine.
    Slots_Call(Net()->pfSendObjective, LevelQTaskID_Find(ptQTask), isDone, nWho);
}

// What level expressions read of the stages and the round: "<name>.isObjectiveComplete" and
// "<name>.isObjectiveFailed" of an objective, "<name>.isMissionComplete" and "<name>.isMissionFailed"
// of the mission (the map computer's objectives are told by them).
static const LevelObjectSymbol netobjective_atSymbols[] = {
    LEVELOBJECT_SYMBOL(NetObjective, isObjectiveComplete),
    LEVELOBJECT_SYMBOL(NetObjective, isObjectiveFailed),
};
static const LevelObjectSymbol netmission_atSymbols[] = {
    LEVELOBJECT_SYMBOL(NetMission, isMissionComplete),
    LEVELOBJECT_SYMBOL(NetMission, isMissionFailed),
};
// Registering and removing must use the same flag and the same table for a task type. The flag
// lives in the task itself, so each objective keeps its own state.
static void NetObjective_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &reinterpret_cast<NetObjective*>(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(netobjective_atSymbols));
}
static void NetObjective_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &reinterpret_cast<NetObjective*>(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(netobjective_atSymbols));
}
static void NetMission_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &reinterpret_cast<NetMission*>(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(netmission_atSymbols));
}
static void NetMission_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &reinterpret_cast<NetMission*>(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(netmission_atSymbols));
}

static void NetObjective_DeleteHandler(QTask* ptQTask) {
    NetObjective* o = reinterpret_cast<NetObjective*>(ptQTask);
    // The symbols name fields of this task, so they are withdrawn first, while the task and its
    // expressions still exist.
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&o->tExpression);
    LevelExpression_Free(&o->tFailedExpression);
}

/*
==============================================================================
THE MISSION
==============================================================================
*/
static void NetMission_CreateHandler(QTask* ptQTask, void*) {
    NetMission* m = reinterpret_cast<NetMission*>(ptQTask);
    memset(reinterpret_cast<uint8*>(m) + sizeof(QTask), 0, sizeof(NetMission) - sizeof(QTask));
    // The identity matrix stands until the "Start Camera Orientation" parameter replaces it; the
    // zeros left by the memset would be no orientation at all.
    m->tStartCameraOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    netmission.nCurrentObjective = 1;
    netmission.nNextOrder = 1;
    netmission.ptMission = m;
    NetLobby_MissionCreated(ptQTask);
    const int32 nWarmup = Slots_Call(Net()->pfGetWarmupSeconds);
    // Without a warm-up time the flag is cleared rather than toggled, so a warm-up left over from
    // an earlier load can't hold back the bomb.
    if (nWarmup <= 0) {
        netmission.isWarmup = 0;
        return;
    }
    // Each load with a warm-up time flips the flag. From 0 the first load is the warm-up; when its
    // time is up the server restarts the map, and that load flips the flag back to 0 and plays the
    // round. With 30 seconds, nWarmupEnd lies 30000 ms ahead.
    netmission.isWarmup = !netmission.isWarmup;
    if (netmission.isWarmup) m->nWarmupEnd = Now() + nWarmup * 1000;
}

// The round's end: scored when every objective is done (the attackers) or when time ran out (the
// defenders).
static void NetMission_ScoreRound(NetMission* m) {
    const NetConfig& c = NetConfig_tSettings;
    // The attackers are taken from stage 1, because netmission.nAttackingTeam follows the stages
    // and may have changed sides by the end of the round.
    NetObjective* ptFirst = NetMission_FindObjective(1);
    const int32 nAttackers = ptFirst && ptFirst->nTeam >= 0 ? ptFirst->nTeam : netmission.nAttackingTeam;
    const int32 nDefenders = Other(nAttackers);
    int isAllDone = 1;
    NetObjective* ptLast = nullptr;
    for (int32 i = 1; i <= NETMISSION_OBJECTIVES; i++) {
        NetObjective* o = NetMission_FindObjective(i);
        // A map may have fewer stages than the maximum. Numbers without an objective are skipped,
        // and ptLast ends on the highest one found.
        if (!o) continue;
        ptLast = o;
        isAllDone &= o->isObjectiveComplete != 0;
    }
    // With no stages the loop leaves isAllDone at 1, which would hand the attackers the round and
    // read ptLast through null below.
    if (!ptLast) isAllDone = 0;
    // Money, scores and the radio are the server's: the clients learn them from it.
    if (!Slots_Call(Net()->pfIsServer)) {
        (isAllDone ? m->isMissionFailed : m->isMissionComplete) = 1;
        return;
    }
    // The flags speak for the defenders: the attackers' win sets isMissionFailed, the defenders'
    // win isMissionComplete. Either one also keeps the run handler from scoring the round again.
    if (isAllDone) {
        Slots_Call(Net()->pfPayTeam, nAttackers, c.nMoneyMissionWin);
        Slots_Call(Net()->pfPayTeam, nDefenders, c.nMoneyMissionLost);
        Slots_Call(Net()->pfAddTeamScore, nAttackers);
        m->isMissionFailed = 1;
        Slots_Call(Net()->pfRadio, (int32)NETMISSION_RADIO_MISSION, nAttackers, ptLast->nWhoDidIt);
    } else {
        Slots_Call(Net()->pfPayTeam, nAttackers, c.nMoneyMissionLost);
        Slots_Call(Net()->pfPayTeam, nDefenders, c.nMoneyMissionWin);
        Slots_Call(Net()->pfAddTeamScore, nDefenders);
        m->isMissionComplete = 1;
        Slots_Call(Net()->pfRadio, (int32)NETMISSION_RADIO_MISSION, nDefenders, (int32)-1);
    }
}

/*
==============================================================================
THE C4 CHARGE'S MARKER
==============================================================================
*/
#define NETMISSION_BOMB_MARKER 19  // the bomb's sprite in the map's marker table

// Null without a mission, without a reference, or when the reference no longer holds an object.
// Callers must allow for all three.
QTask* NetMission_GetBombMarker(void) {
    const NetMission* m = netmission.ptMission;
    return m && m->ptBombMarker ? static_cast<QTask*>(m->ptBombMarker->pxObject) : nullptr;
}

void NetMission_PlaceBombMarker(const Vector3d* ptCharge) {
    if (QTask* t = NetMission_GetBombMarker()) ComputerHilight_PlaceAbove(&reinterpret_cast<ComputerHilight*>(t)->tPosition, ptCharge);
}

static void NetMission_RemoveBombMarker(NetMission* m) {
    // The task goes before the reference, since the reference is the only way to reach it.
    if (QTask* t = NetMission_GetBombMarker()) QTask_Delete(t);
    if (m->ptBombMarker) QReference_DeleteAndClear(&m->ptBombMarker, &QTask_tQTaskRefMemPool);
}

// A defender has no marker of the charge; an attacker has one while the mission needs the charge.
static void NetMission_UpdateBombMarker(NetMission* m) {
    int32 nTeam = -1;
    if (!Slots_Call(Net()->pfGetLocalTeam, &nTeam)) return;
    // Sides can change between stages, so a player who attacked a moment ago may still have the
    // marker and loses it on the next tick.
    if (nTeam == NetMission_GetDefendingTeam()) {
        NetMission_RemoveBombMarker(m);
        return;
    }
    // The last test keeps an attacker from getting a second marker each tick.
    if (nTeam != netmission.nAttackingTeam || !m->isBombRequired || NetMission_GetBombMarker()) return;
    if (ComputerHilight_GetTypeId() == QTASK_TYPE_UNDEFINED) return;
    QTask* t = QTask_New(&m->tQTask, ComputerHilight_GetTypeId(), nullptr, __FILE__, __LINE__);
    if (!t) return;
    ComputerHilight_SetMarkerName(reinterpret_cast<ComputerHilight*>(t), NETMISSION_BOMB_MARKER);
    reinterpret_cast<ComputerHilight*>(t)->isHilight = 1;
    // Getting here with a reference means its object is gone, so the stale reference is released
    // before the new one takes its place.
    if (m->ptBombMarker) QReference_DeleteAndClear(&m->ptBombMarker, &QTask_tQTaskRefMemPool);
    m->ptBombMarker = QTaskRef_New(t, __FILE__, __LINE__);
}

static void NetMission_RunHandler(QTask* ptQTask) {
    NetMission* m = reinterpret_cast<NetMission*>(ptQTask);
    const int isServer = Slots_Call(Net()->pfIsServer);
    const int32 nNow = Now();
    NetLobby_MissionRun();
    // The deadline is fixed on the first tick, not at creation; 10 minutes give a deadline 600000
    // ms after it. Until then isStarted is 0 and the time texts say so.
    if (!m->isStarted) {
        m->nRoundDeadline = nNow + Slots_Call(Net()->pfGetObjectiveMinutes) * 60000;
        m->isStarted = 1;
    }
    if (LevelExpression_IsSet(&m->tViolated) && LevelExpression_Evaluate(&m->tViolated, ptQTask) != 0.0f)
        Slots_Call(Net()->pfSuicide);
    // Time ends the round unless a charge is planted, which holds it open past the deadline. The
    // other two tests keep a round that is already over from ending twice.
    if (nNow - m->nRoundDeadline > 0 && m->nOverCountdown == 0 && !C4Bomb_GetPlantedBomb() &&
        netmission.nCurrentObjective != 0) {
        netmission.nCurrentObjective = 0;
        Slots_Call(Net()->pfSetIntermission, (int32)150);
        if (isServer) Slots_Call(Net()->pfNextRound);
        m->nOverCountdown = NETMISSION_OVER_TICKS;
    }
    if (isServer) {
        if (m->nOverCountdown > 0) {
            // Only the server counts down: from 3, the third counted tick reaches 0 and changes or
            // restarts the map. The handler then returns at once, doing nothing more for a mission
            // about to be replaced.
            if (--m->nOverCountdown == 0) {
                if (Slots_Call(Net()->pfIsMapOver)) Slots_Call(Net()->pfGotoNextMap);
                else Slots_Call(Net()->pfRestartMap);
                return;
            }
        } else if (Slots_Call(Net()->pfIsMapOver)) {
            m->nOverCountdown = NETMISSION_OVER_TICKS;
            // Set by hand so that the zero below doesn't lead to NetMission_ScoreRound: a map that
            // is over pays no team and adds no score.
            m->isMissionFailed = 1;
            netmission.nCurrentObjective = 0;
        }
        if (netmission.isWarmup && nNow - m->nWarmupEnd > 0) {
            Slots_Call(Net()->pfRestartMap);
            return;
        }
    }
    NetMission_UpdateBombMarker(m);
    // Last in the tick, so a round ended by the deadline above is scored in the same tick. One
    // ended by a stage's result is scored when this handler next gets here.
    if (netmission.nCurrentObjective == 0 && !m->isMissionComplete && !m->isMissionFailed) NetMission_ScoreRound(m);
}

static void NetMission_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    NetMission* m = reinterpret_cast<NetMission*>(ptQTask);
    LevelExpression_Compile(&m->tViolated, ptQTask);
}

static void NetMission_DeleteHandler(QTask* ptQTask) {
    NetMission* m = reinterpret_cast<NetMission*>(ptQTask);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&m->tViolated);
    // Only the reference is given back; the marker itself was made as a child of this mission.
    if (m->ptBombMarker) QReference_DeleteAndClear(&m->ptBombMarker, &QTask_tQTaskRefMemPool);
    // A newer mission may already have put itself here in its create handler, and deleting the old
    // one must not wipe it out.
    if (netmission.ptMission == m) netmission.ptMission = nullptr;
    NetLobby_MissionDeleted(ptQTask);
}

/*
==============================================================================
THE ROUND'S TIME IN WORDS
==============================================================================
*/
static int32 NetMission_SecondsUntil(int32 nEnd) {
    // Widened to 64 bits so that the difference can't overflow. Part seconds are dropped: 59999 ms
    // left gives 59, and a time already past gives 0.
    const int64 nLeft = (int64)nEnd - Now();
    return nLeft > 0 ? (int32)(nLeft / 1000) : 0;
}

int32 NetMission_GetRoundSecondsLeft(void) {
    const NetMission* m = netmission.ptMission;
    // A deadline of 0 means none is set yet, not a time that has passed.
    return m && m->nRoundDeadline ? NetMission_SecondsUntil(m->nRoundDeadline) : 0;
}

int32 NetMission_GetWarmupSecondsLeft(void) {
    const NetMission* m = netmission.ptMission;
    return m && netmission.isWarmup ? NetMission_SecondsUntil(m->nWarmupEnd) : 0;
}

static int NetMission_IsTimeLeft(const NetMission* m) { return (int64)m->nRoundDeadline - Now() > 0; }

// The cases are tried in order, and the planted charge comes before the clock because it keeps the
// round going after time has run out. With 754 seconds left the text is "12 : 34". A size of zero
// or less leaves zOut untouched.
void NetMission_GetTimeText(int32 nSize, char* zOut) {
    if (nSize <= 0) return;
    const NetMission* m = netmission.ptMission;
    const char* z = nullptr;
    if (!m) z = "No mission set";
    else if (!m->isStarted) z = "Mission not started";
    else if (!m->nRoundDeadline) z = Language_GetText("mp/WaitingforData");
    else if (netmission.nCurrentObjective && C4Bomb_GetPlantedBomb()) z = Language_GetText("mp/BOMB_PLACED");
    else if (netmission.nCurrentObjective && NetMission_IsTimeLeft(m)) {
        const int32 n = NetMission_GetRoundSecondsLeft();
        snprintf(zOut, (size_t)nSize, "%02d : %02d", n / 60, n % 60);
        return;
    } else z = Language_GetText("mp/Mission Over");
    snprintf(zOut, (size_t)nSize, "%s", z);
}

// Unlike NetMission_GetTimeText it looks at neither the current stage nor a planted charge, so the
// clock runs on until the deadline even when the stages are finished, and says "MISSION OVER" at
// the deadline whatever is planted.
void NetMission_GetStateText(int32 nSize, char* zOut) {
    if (nSize <= 0) return;
    const NetMission* m = netmission.ptMission;
    const char* z = !m ? "LOADING" : !m->isStarted ? "NOT STARTED" : !m->nRoundDeadline ? "NO DATA"
                  : !NetMission_IsTimeLeft(m) ? "MISSION OVER" : nullptr;
    if (z) {
        snprintf(zOut, (size_t)nSize, "%s", z);
        return;
    }
    const int32 n = NetMission_GetRoundSecondsLeft();
    snprintf(zOut, (size_t)nSize, "%02d:%02d", n / 60, n % 60);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void NetMission_RegisterTaskType(void) {
    static const ParamField atMissionFields[] = {
        PARAM_FIELD("Start Camera Position", Real64x3, NetMission, tStartCameraPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Start Camera Orientation", Real32x9, NetMission, tStartCameraOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Mission Violated Expression", VarString, NetMission, tViolated, PARAM_FLAGS_ALL),
    };
    // Not static, as the event numbers for parameters and level scripts are asked for at run time
    // and are looked up afresh with each registration.
    const QTaskHandlerRow atMissionRows[] = {
        {QTASK_EVENT_CREATE, NetMission_CreateHandler},
        {QTASK_EVENT_RUN, NetMission_RunHandler},
        {QTASK_EVENT_DELETE, NetMission_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), NetMission_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), NetMission_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), NetMission_RemoveSymbolsHandler},
    };
    const TaskTypeDesc tMission = {"Network_Mission", (int32)sizeof(NetMission), QTask_GetBaseType(),
                                   TASKTYPEDESC_TABLE(atMissionFields), TASKTYPEDESC_TABLE(atMissionRows)};
    netmission.eMissionType = TaskTypeDesc_Register(&tMission);

    static const ParamField atObjectiveFields[] = {
        PARAM_FIELD("Objective Expression", VarString, NetObjective, tExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Objective Failed Expression", VarString, NetObjective, tFailedExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Order number for objective", Int32, NetObjective, nOrder, PARAM_FLAGS_ALL),
        PARAM_FIELD("Team this objective is for", Int32, NetObjective, nTeam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time for objective", Int32, NetObjective, nTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Is the c4 bomb required for this objective", Bool8, NetObjective, isBombRequired, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atObjectiveRows[] = {
        {QTASK_EVENT_CREATE, NetObjective_CreateHandler},
        {QTASK_EVENT_RUN, NetObjective_RunHandler},
        {QTASK_EVENT_DELETE, NetObjective_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), NetObjective_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), NetObjective_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), NetObjective_RemoveSymbolsHandler},
    };
    const TaskTypeDesc tObjective = {"Network_Objective", (int32)sizeof(NetObjective), QTask_GetBaseType(),
                                     TASKTYPEDESC_TABLE(atObjectiveFields), TASKTYPEDESC_TABLE(atObjectiveRows)};
    // NetObjective_From compares against this id; until it is set, no task is recognised as an
    // objective and NetMission_FindObjective finds none.
    netmission.eObjectiveType = TaskTypeDesc_Register(&tObjective);
    // The script system is given the address of the variable itself, so the field must stay in
    // static storage and keep its type.
    Script_RegisterIntVariable("NetMission_eCurrentObjective", &netmission.nCurrentObjective);
    NetLobby_Register();
}

void NetMission_UnregisterTaskType(void) {
    // Taken down in the reverse order of registration: lobby, objective, mission.
    NetLobby_Unregister();
    TaskTypeDesc_Unregister(&netmission.eObjectiveType);
    TaskTypeDesc_Unregister(&netmission.eMissionType);
    netmission.ptMission = nullptr;
    netmission.nCurrentObjective = 1;
    netmission.nAllStagesTeam = -1;
    // Besides a mission created without a warm-up time, this is the only place that clears the
    // flag outright, so the next session begins its alternation with a warm-up again.
    netmission.isWarmup = 0;
}
