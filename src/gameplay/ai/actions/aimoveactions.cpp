// The action channels, the body-state rows, the view switches and look-around table, and the
// movement, looking, waiting and reaction actions.
#include "gameplay/ai/actions/aimoveactions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "base/qmath.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimovequeries.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "sound/soundsys.h"

#define AIACT_DEGREE 0.017453292f
#define AIACT_TICKS 30.0

static struct {
    // One row for all six body types.
    int32 anChannelWord[HUMANAI_CHANNELS] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
    int32 anBodyState[HUMANAI_BODY_ROWS] = {0, 1, 27, 36, 84, 85, 100};
    AILookAroundPattern atPattern[HUMANAI_LOOKAROUND_PATTERNS];
    int isLookAroundLeft = 0;  // the goal of consecutive look-arounds alternates
} aiact;

/*
==============================================================================
CHANNELS, BODY STATES, VIEWS
==============================================================================
*/
int32 HumanAI_GetChannelWord(int32 eBodyType, int32 nChannel) {
    if (eBodyType < 0 || eBodyType >= HUMANAI_BODY_TYPES || nChannel < 0 || nChannel >= HUMANAI_CHANNELS) return -1;
    return aiact.anChannelWord[nChannel];
}

int32 HumanAI_MapChannel(int32 nChannel, int32 nWord) {
    if (nChannel < 0 || nChannel >= HUMANAI_CHANNELS) return -1;
    const int32 nOld = aiact.anChannelWord[nChannel];
    aiact.anChannelWord[nChannel] = nWord;
    return nOld;
}

void HumanAI_SetChannel(HumanAI* ptAI, int32 nChannel, float vValue) {
    const int32 n = HumanAI_GetChannelWord(0, nChannel);
    if (n >= 0 && n < HUMANAI_INPUT_WORDS) ptAI->tInput[n] = vValue;
}

int HumanAI_IsInBodyState(HumanAI* ptAI, int32 nRow) {
    if (nRow < 0 || nRow >= HUMANAI_BODY_ROWS) return 0;
    const int32 s = aiact.anBodyState[nRow];
    return s != -1 && s == ptAI->tBody.nBodyState;
}

void HumanAI_UseInvestigateView(HumanAI* ptAI) { HumanAI_SetViewCones(ptAI, AISETTINGS_INV_VIEW1_ALPHA, 1); }

void HumanAI_InitLookAroundPatterns(void) {
    static const struct {
        float avAngle[4];
        int32 nTicks;
        float vSpeed;
    } atRow[HUMANAI_LOOKAROUND_PATTERNS] = {
        {{-90, -90, 90, 90}, 150, 3}, {{-45, 45, 45, -45}, 30, 6}, {{45, -45, -45, 45}, 30, 6},
        {{90, 90, -90, -90}, 150, 3}, {{90, 90, 90, 90}, 150, 3},  {{90, 90, 90, 90}, 15, 9},
    };
    for (int32 p = 0; p < HUMANAI_LOOKAROUND_PATTERNS; p++) {
        AILookAroundPattern* t = &aiact.atPattern[p];
        *t = AILookAroundPattern{};
        for (int32 i = 0; i < 4; i++) t->atStep[i] = {atRow[p].avAngle[i] * AIACT_DEGREE, atRow[p].nTicks};
        t->nSteps = 4;
        t->vSpeed = atRow[p].vSpeed * AIACT_DEGREE;
    }
    // A new game starts the alternation again, so that a level's guards look the same way whatever
    // game ran before in the program (a recorded run plays back the same).
    aiact.isLookAroundLeft = 0;
}

const AILookAroundPattern* HumanAI_GetLookAroundPattern(int32 nPattern) {
    return nPattern >= 0 && nPattern < HUMANAI_LOOKAROUND_PATTERNS ? &aiact.atPattern[nPattern] : nullptr;
}

/*
==============================================================================
HELPERS
==============================================================================
*/
static void AIAct_End(HumanAI* ptAI, AIAction* a) { HumanAI_EndAction(a, ptAI); }

// A soldier presses the gait channel until its gait is the one wanted.
static void AIAct_PressGait(HumanAI* ptAI, int isRun) {
    const HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman);
    if (s && (isRun ? s->isWalkMode != 0 : s->isWalkMode == 0)) HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_GAIT, 1.0f);
}

static void AIAct_AlertLimits(HumanAI* ptAI) {
    const bool isAlert = (ptAI->Flags & HUMANAI_FLAG_ALERTED) != 0;
    ptAI->vPitchTurnLimit = (isAlert ? 24.0f : 12.0f) * AIACT_DEGREE;
    ptAI->vYawTurnLimit = (isAlert ? 12.0f : 6.0f) * AIACT_DEGREE;
}

static void AIAct_SendSelf(HumanAI* ptAI, int32 eType) {
    AIEvent e{};
    e.eType = eType;
    e.nTeam = -1;
    e.hasNoPosition = 1;
    HumanAI_SendEvent(&ptAI->tQTask, &e);
}

static int32 AIAct_NearestNode(HumanAI* ptAI, const Vector3d* ptAt) {
    GraphNodeData* n = nullptr;
    if (!ptAI->ptGraph || AIGraph_FindNearestNode(ptAI->ptGraph, &n, ptAt, 0) == 0 || !n) return -1;
    return n->nNodeID;
}

static int AIAct_IsNode(HumanAI* ptAI, int32 nNode) {
    return ptAI->ptGraph && Graph_GetNode(nNode, ptAI->ptGraph) != nullptr;
}

/*
==============================================================================
DEAD, WAIT, STUNNED, FALL FLAT
==============================================================================
*/
static void AIAction_UpdateDead(HumanAI* ptAI, AIAction*) { HumanAI_LevelView(ptAI); }
void AIAction_StartDead(HumanAI*, AIAction* a) { a->pfUpdate = AIAction_UpdateDead; }

static void AIAction_UpdateWait(HumanAI* ptAI, AIAction* a) {
    if (a->ptData->anWord[0] == 0) AIAct_End(ptAI, a);
    else a->ptData->anWord[0]--;
}
void AIAction_StartWait(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    a->pfUpdate = AIAction_UpdateWait;
}

// Words after the start: 0 the duration in ticks, 1 the last tick (-1 until the first update).
static void AIAct_StartTimed(HumanAI* ptAI, AIAction* a, AIActionCallback pfUpdate) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    const double vSeconds = AIActionData_GetReal(a->ptData, 0);
    a->ptData->anWord[0] = Q_TruncToInt(AIACT_TICKS * vSeconds);
    a->ptData->anWord[1] = -1;
    a->pfUpdate = pfUpdate;
}

// 1 while the timed action still runs this tick.
static int AIAct_TimedRuns(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    if (w[1] < 0) w[1] = ptAI->nTick + w[0];
    if (w[1] >= ptAI->nTick) return 1;
    AIAct_End(ptAI, a);
    return 0;
}

static void AIAction_UpdateStunned(HumanAI* ptAI, AIAction* a) {
    if (AIAct_TimedRuns(ptAI, a) && !HumanAI_IsInBodyState(ptAI, HUMANAI_BODYROW_SPECIAL))
        HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_SPECIAL, 1.0f);
}
void AIAction_StartStunned(HumanAI* ptAI, AIAction* a) { AIAct_StartTimed(ptAI, a, AIAction_UpdateStunned); }

static void AIAction_UpdateFallFlat(HumanAI* ptAI, AIAction* a) {
    HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_PRONE, 1.0f);
    AIAct_TimedRuns(ptAI, a);
}
void AIAction_StartFallFlat(HumanAI* ptAI, AIAction* a) { AIAct_StartTimed(ptAI, a, AIAction_UpdateFallFlat); }

/*
==============================================================================
ANIMATION AND SOUND
==============================================================================
*/
// Words: 0 the animation number, 1 the started flag.
static void AIAction_UpdatePlayAnimation(HumanAI* ptAI, AIAction* a) {
    if (HumanAI_IsInBodyState(ptAI, HUMANAI_BODYROW_SPECIAL)) return;
    if (a->ptData->anWord[1]) return AIAct_End(ptAI, a);
    if (HumanAI_IsInBodyState(ptAI, HUMANAI_BODYROW_STAND)) {
        HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_SPECIAL, 1.0f);
        a->ptData->anWord[1] = 1;
    }
}
void AIAction_StartPlayAnimation(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    // The animation number stays in word 0: the soldier has no animation selector to take it yet.
    a->ptData->anWord[1] = 0;
    a->pfUpdate = AIAction_UpdatePlayAnimation;
}

// Words 0-7 the name (up to 32 characters), word 8 the attach byte.
static void AIAction_UpdatePlaySound(HumanAI* ptAI, AIAction* a) {
    char zName[33];
    memcpy(zName, a->ptData->anWord, 32);
    zName[32] = 0;
    if (a->ptData->anWord[8] && ptAI->tBody.ptHuman) {
        SoundSys_CreateSound(zName, ptAI->tBody.ptHuman);
    } else if (QTask* s = SoundSys_CreateSound(zName, Level_GetCurrentDynamic())) {
        Sound_SetPosition(s, &ptAI->atEye[0].vX);
    }
    AIAct_End(ptAI, a);
}
void AIAction_StartPlaySound(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    a->pfUpdate = AIAction_UpdatePlaySound;
}

/*
==============================================================================
DELAYED EVENT PASS-ON
==============================================================================
*/
// Words: 0 the event type, 1 the countdown, 2-7 the position, 8-10 the vector.
static void AIAction_UpdateDelayedEventPassOn(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    if (w[1] > 0 && !HumanAI_HasVisibleTarget(ptAI)) {
        const Vector3d t = AIActionData_GetVector(a->ptData, 2);
        HumanAI_LookAt(ptAI, &t, 5.0f * AIACT_DEGREE, 0);
        w[1]--;
        return;
    }
    AIAct_End(ptAI, a);
}
static void AIAction_EndDelayedEventPassOn(HumanAI* ptAI, AIAction* a) {
    if (ptAI->isDeathHandled || !a->ptData) return;
    const Vector3d t = AIActionData_GetVector(a->ptData, 2);
    float av[3];
    memcpy(av, &a->ptData->anWord[8], sizeof(av));
    HumanAI_PassEventToSquad(ptAI, a->ptData->anWord[0], &t, av);
}
void AIAction_StartDelayedEventPassOn(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    const Vector3d t = AIActionData_GetVector(a->ptData, 2);
    const int32 n = 10 * HumanAI_GetReactionTicks(&t, ptAI);
    a->ptData->anWord[1] = n < 9 ? 9 : n > 45 ? 45 : n;
    a->pfUpdate = AIAction_UpdateDelayedEventPassOn;
    a->pfEnd = AIAction_EndDelayedEventPassOn;
}

/*
==============================================================================
WALK, RUN, MOVE TO EVENT, RUN PANICKING
==============================================================================
*/
static void AIAct_MoveOn(HumanAI* ptAI, AIAction* a, int32 nNode, int isRun) {
    AIAct_PressGait(ptAI, isRun);
    ptAI->nDestinationNode = nNode;
    ptAI->vPitchTurnLimit = ptAI->vYawTurnLimit = 18.0f * AIACT_DEGREE;
    if (HumanAI_MoveToNode(ptAI, nNode)) AIAct_End(ptAI, a);
}

static void AIAction_UpdateWalkToNode(HumanAI* ptAI, AIAction* a) { AIAct_MoveOn(ptAI, a, a->ptData->anWord[0], 0); }
static void AIAction_UpdateRunToNode(HumanAI* ptAI, AIAction* a) { AIAct_MoveOn(ptAI, a, a->ptData->anWord[0], 1); }

void AIAction_StartWalkToNode(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData || !AIAct_IsNode(ptAI, a->ptData->anWord[0])) return AIAct_End(ptAI, a);
    a->pfUpdate = AIAction_UpdateWalkToNode;
}
void AIAction_StartRunToNode(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData || !AIAct_IsNode(ptAI, a->ptData->anWord[0])) return AIAct_End(ptAI, a);
    a->pfUpdate = AIAction_UpdateRunToNode;
}

// Words: 0-5 the event position, 6 its nearest node, 7 the run byte.
static void AIAction_UpdateMoveToEvent(HumanAI* ptAI, AIAction* a) {
    AIAct_MoveOn(ptAI, a, a->ptData->anWord[6], a->ptData->anWord[7] != 0);
}
void AIAction_StartMoveToEvent(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    const Vector3d t = AIActionData_GetVector(a->ptData, 0);
    a->ptData->anWord[6] = AIAct_NearestNode(ptAI, &t);
    if (a->ptData->anWord[6] < 0) return AIAct_End(ptAI, a);
    a->pfUpdate = AIAction_UpdateMoveToEvent;
}

// Words: 0-5 the event position, 8 the flee node, 9 the tick counter.
static void AIAction_UpdateRunPanicking(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    if (w[8] == -1 || ++w[9] > 150) return AIAct_End(ptAI, a);
    AIAct_MoveOn(ptAI, a, w[8], 1);
}
void AIAction_StartRunPanicking(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    int32* w = a->ptData->anWord;
    w[9] = 0;
    w[8] = -1;
    const Vector3d e = AIActionData_GetVector(a->ptData, 0);
    const Vector3d& eye = ptAI->atEye[0];
    const double ex = eye.vX - e.vX, ey = eye.vY - e.vY, ez = eye.vZ - e.vZ;
    if (ex * ex + ey * ey + ez * ez > 122880.0 * 122880.0 || HumanAI_IsOnVehicleSquad(ptAI)) return AIAct_End(ptAI, a);
    const Vector3d& h = ptAI->tBody.tPosition;
    double dx = h.vX - e.vX, dy = h.vY - e.vY, dz = h.vZ - e.vZ;
    const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (l > 0.0) dx /= l, dy /= l, dz /= l;
    const Vector3d tFlee = {h.vX + 122880.0 * dx, h.vY + 122880.0 * dy, h.vZ + 122880.0 * dz};
    w[8] = AIAct_NearestNode(ptAI, &tFlee);
    if (w[8] < 0) return AIAct_End(ptAI, a);
    a->pfUpdate = AIAction_UpdateRunPanicking;
}

/*
==============================================================================
LOOKING
==============================================================================
*/
// Words: 0-5 the look position, 6 the seconds as ticks, 7 the countdown (-1 until aligned).
static void AIAction_UpdateLookAtEvent(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_ALERT, 1.0f);
    Vector3d t = AIActionData_GetVector(a->ptData, 0);
    const int isTarget = HumanAI_GetVisibleTargetPosition(ptAI, &t);
    if (isTarget) {
        AIActionData_SetVector(a->ptData, 0, &t);
    } else {
        ptAI->tAimPoint = t;
        ptAI->tFireTarget = t;
    }
    AIAct_AlertLimits(ptAI);
    if (!HumanAI_TurnTowards(&t, ptAI, 2.0f * AIACT_DEGREE, 0) && !isTarget) return;
    if (w[7] < 0) w[7] = w[6];
    if (w[7] > 0 && !isTarget) {
        w[7]--;
        return;
    }
    if (w[7] == 0 && !isTarget) AIAct_SendSelf(ptAI, AIEVENT_DONELOOKING);
    AIAct_End(ptAI, a);
}
void AIAction_StartLookAtEvent(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    a->ptData->anWord[6] = Q_TruncToInt(AIACT_TICKS * AIActionData_GetReal(a->ptData, 6));
    a->ptData->anWord[7] = -1;
    a->pfUpdate = AIAction_UpdateLookAtEvent;
}

static void AIAct_AimAtLook(HumanAI* ptAI, AIAction* a, const Vector3d* t) {
    if (a->nPriority == HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_IDLE)) return;
    ptAI->tAimPoint = *t;
    ptAI->tFireTarget = *t;
    HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_ALERT, 1.0f);
}

// Words: 0-5 the look position, 6 the counter.
static void AIAction_UpdateLookAtNode(HumanAI* ptAI, AIAction* a) {
    Vector3d t = AIActionData_GetVector(a->ptData, 0);
    AIAct_AimAtLook(ptAI, a, &t);
    AIAct_AlertLimits(ptAI);
    if (!HumanAI_TurnTowards(&t, ptAI, 2.0f * AIACT_DEGREE, 1)) return;
    const int isTarget = HumanAI_GetVisibleTargetPosition(ptAI, &t);
    if (isTarget) AIActionData_SetVector(a->ptData, 0, &t);
    if (a->ptData->anWord[6] >= 150 || isTarget) return AIAct_End(ptAI, a);
    a->ptData->anWord[6]++;
}
void AIAction_StartLookAtNode(HumanAI* ptAI, AIAction* a) {
    a->pfKind = AIAction_StartLookAtNode;
    if (!a->ptData) return AIAct_End(ptAI, a);
    a->ptData->anWord[6] = 0;
    a->pfUpdate = AIAction_UpdateLookAtNode;
}

static float AIAct_RandomFraction(void) { return (float)(HumanAI_Random() & 0xFFFFu) / 65536.0f; }

// Words: 0-5 the look position, 6 the countdown, 7 its start, 8 the sector count.
static void AIAction_UpdateLookInDirection(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    const Vector3d t = AIActionData_GetVector(a->ptData, 0);
    AIAct_AimAtLook(ptAI, a, &t);
    AIAct_AlertLimits(ptAI);
    if (!HumanAI_TurnTowards(&t, ptAI, 2.0f * AIACT_DEGREE, 1)) return;
    const int isTarget = HumanAI_HasVisibleTarget(ptAI);
    if (w[6] <= 0 || isTarget) {
        if (!isTarget) AIAct_SendSelf(ptAI, AIEVENT_DONELOOKING);
        return AIAct_End(ptAI, a);
    }
    w[6]--;
    if (w[7] - w[6] > 30) {
        snprintf(ptAI->zStandAnimation, sizeof(ptAI->zStandAnimation), "stand_alert");
        HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_SPECIAL, 1.0f);
        HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_ALERT, 0.0f);
    }
}
static void AIAction_EndLookInDirection(HumanAI* ptAI, AIAction*) {
    if (HumanAI_HasVisibleTarget(ptAI)) return;
    ptAI->tInput[29] = ptAI->tInput[30] = 0.0f;
    ptAI->tAimPoint = {0.0, 0.0, 0.0};
}
void AIAction_StartLookInApproximateEventDirection(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AIAct_End(ptAI, a);
    const int32 n = a->ptData->anWord[8] < 1 ? 1 : a->ptData->anWord[8];
    const Vector3d e = AIActionData_GetVector(a->ptData, 0);
    const Vector3d& h = ptAI->tBody.tPosition;
    const double dx = e.vX - h.vX, dy = e.vY - h.vY;
    // Headings from +y towards -x.
    double vA = dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(-dx, dy);
    if (vA < 0.0) vA += 2.0 * M_PI;
    const double vSector = 2.0 * M_PI / n;
    const double vH = (Q_TruncToInt(n * vA / (2.0 * M_PI)) + AIAct_RandomFraction()) * vSector;
    const Vector3d t = {h.vX - 20480.0 * std::sin(vH), h.vY + 20480.0 * std::cos(vH), e.vZ};
    AIActionData_SetVector(a->ptData, 0, &t);
    a->pfUpdate = AIAction_UpdateLookInDirection;
    a->pfEnd = AIAction_EndLookInDirection;
}

// Words: 0 the sweep angle, 1 the goal (floats, radians), 2 the sweep count, 3 the pause, 4 the
// crouch byte.
static void AIAction_UpdateLookAround(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_ALERT, 1.0f);
    if (w[4] & 0xFF) HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_CROUCH, 1.0f);
    if (w[3] > 0) {
        w[3]--;
        return;
    }
    float vAngle = AIActionData_GetFloat(a->ptData, 0), vGoal = AIActionData_GetFloat(a->ptData, 1);
    const float vStep = 3.0f * AIACT_DEGREE;
    const float d = vGoal - vAngle;
    if (std::fabs(d) < vStep) {
        vGoal = -vGoal;
        w[2]++;
        w[3] = Q_TruncToInt(AIAct_RandomFraction() * 9.0f);
    } else {
        vAngle += d > vStep ? vStep : d < -vStep ? -vStep : d;
    }
    AIActionData_SetFloat(a->ptData, 0, vAngle);
    AIActionData_SetFloat(a->ptData, 1, vGoal);
    const float* M = ptAI->tBody.tOrientation.avM;
    const double x = 40960.0 * std::sin(vAngle), y = 40960.0 * std::cos(vAngle), z = 4096.0;
    const Vector3d& h = ptAI->tBody.tPosition;
    ptAI->tAimPoint = {h.vX + M[0] * x + M[1] * y + M[2] * z, h.vY + M[3] * x + M[4] * y + M[5] * z,
                       h.vZ + M[6] * x + M[7] * y + M[8] * z};
    if (w[2] > 6 || HumanAI_HasVisibleTarget(ptAI)) AIAct_End(ptAI, a);
}
void AIAction_StartLookAround(HumanAI* ptAI, AIAction* a) {
    a->pfKind = AIAction_StartLookAround;
    if (!a->ptData) return AIAct_End(ptAI, a);
    aiact.isLookAroundLeft = !aiact.isLookAroundLeft;
    AIActionData_SetFloat(a->ptData, 0, 0.0f);
    AIActionData_SetFloat(a->ptData, 1, (aiact.isLookAroundLeft ? -45.0f : 45.0f) * AIACT_DEGREE);
    a->ptData->anWord[2] = 0;
    a->ptData->anWord[3] = Q_TruncToInt(AIAct_RandomFraction() * 15.0f);
    a->pfUpdate = AIAction_UpdateLookAround;
}

/*
==============================================================================
IDLE, KICK GRENADE
==============================================================================
*/
// Words: 0 the ticks left, 1 the ticks passed, 2 the animation flag.
static void AIAction_UpdateIdle(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    const Vector3d& h = ptAI->tBody.tPosition;
    const Vector3 f = ptAI->tHomeFacing;
    if (!w[2] && w[1] > 30 && HumanAI_PlayIdleAnimation(ptAI) >= 0) w[2] = 1;
    const Vector3d tLook = {h.vX + f.vX * 4096.0, h.vY + f.vY * 4096.0, h.vZ + f.vZ * 4096.0};
    AIAct_PressGait(ptAI, 0);
    if (ptAI->nHomeNode >= 0 && !HumanAI_MoveToNode(ptAI, ptAI->nHomeNode)) return;
    AIAct_AlertLimits(ptAI);
    if (!HumanAI_TurnTowards(&tLook, ptAI, 5.0f * AIACT_DEGREE, 1)) return;
    w[1]++;
    if (--w[0] <= 0) AIAct_End(ptAI, a);
}
void AIAction_StartIdle(HumanAI* ptAI, AIAction* a) {
    a->pfKind = AIAction_StartIdle;
    if (!a->ptData) return AIAct_End(ptAI, a);
    a->ptData->anWord[0] = (int32)(HumanAI_Random() % 10u) * 30 + 300;
    a->ptData->anWord[1] = a->ptData->anWord[2] = 0;
    ptAI->nDestinationNode = ptAI->CurrentNode;
    a->pfUpdate = AIAction_UpdateIdle;
}

// Words: 0-5 the grenade's position, 6 its nearest node, 7 0, 8-9 the grenade reference.
void AIAction_StartKickGrenade(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return;
    const Vector3d t = AIActionData_GetVector(a->ptData, 0);
    a->ptData->anWord[6] = AIAct_NearestNode(ptAI, &t);
    a->ptData->anWord[7] = 0;
}
