// The sounds of a body: footsteps by the ground's material and a fixed step pattern, wading and
// water steps, ladder and swimming steps, a body hitting the ground, pain cries with a pause, and
// the one placement rule they all go through (the player's own sounds on its view, others' on the
// human or at a point of the level). The step counters of a human are saved with it; the shared
// counters are not.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "base/error.h"
#include "base/qreference.h"
#include "game/data/animtrigger.h"
#include "game/data/material.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanprivate.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"

#define HUMANSOUND_FEET_PATTERN 31
#define HUMANSOUND_LADDER_PATTERN 12
#define HUMANSOUND_SWIM_PATTERN 12
#define HUMANSOUND_WADE_VOLUME_PER_UNIT 0.00017438616f  // full volume at 1.4 m
#define HUMANSOUND_MP_DISTANCE_SCALE 1.5f
#define HUMANSOUND_CROUCH_VOLUME 0.5f
#define HUMANSOUND_PAIN_PAUSE 30  // ticks, plus up to as many again

static const int32 humansound_anFeet[HUMANSOUND_FEET_PATTERN] = {0, 1, 2, 3, 4, 5, 6, 7, 3, 6, 1, 4, 2, 0, 7, 5,
                                                                 1, 3, 5, 7, 0, 2, 4, 6, 0, 2, 4, 7, 5, 1, 3};
static const int32 humansound_anLadder[HUMANSOUND_LADDER_PATTERN] = {0, 1, 2, 3, 1, 2, 1, 2, 3, 2, 1, 0};
static const int32 humansound_anSwim[HUMANSOUND_SWIM_PATTERN] = {1, 2, 3, 4, 2, 3, 1, 4, 2, 1, 4, 3};

// Shared by all humans and not saved; a new game starts them again.
static struct {
    int32 nDeadBody = 0;
    int32 nSwim = 0;
    std::vector<int32> anWarnedTriggers;  // trigger values already reported
} humansound;

// The game's generator; a program part without a game (the tools, some tests) draws from a
// generator of its own in the same way.
static uint32 HumanSound_Random(void) {
    static uint32 anOwn[3] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu};
    return Game_GetRandomState() ? Game_Random() : Game_RandomStep(anOwn);
}
static float HumanSound_RandomFloat(void) { return (float)(HumanSound_Random() & 0xFFFF) / 65536.0f; }

// The root of the level's objects: the game's level task, or without a game the top of the tree
// the human stands in.
static QTask* HumanSound_GetRoot(QTask* ptHuman) {
    if (Game_ptGame && Game_ptGame->ptLevelTask) return Game_ptGame->ptLevelTask;
    QTask* p = ptHuman;
    while (p && QTask_GetParent(p)) p = QTask_GetParent(p);
    return p;
}

QTask* Human_PlaySound(const char* zName, Human* ptHuman, const Vector3d* ptPosition) {
    QTask* ptQTask = &ptHuman->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask;
    if (Human_IsPlayer(ptQTask)) return ptHuman->ptHumanView ? SoundSys_CreateSound(zName, ptHuman->ptHumanView) : nullptr;
    if (!ptPosition) return SoundSys_CreateSound(zName, ptQTask);
    QTask* ptRoot = HumanSound_GetRoot(ptQTask);
    if (!ptRoot) return nullptr;
    QTask* ptSound = SoundSys_CreateSound(zName, ptRoot);
    if (ptSound) Sound_SetPosition(ptSound, &ptPosition->vX);
    return ptSound;
}

// At the view for the game's player, else on the human.
static QTask* HumanSound_PlayOnHuman(const char* zName, Human* ptHuman) { return Human_PlaySound(zName, ptHuman, nullptr); }

static void HumanSound_StopPain(Human* ptHuman) { QTaskRef_DeleteTask(&ptHuman->ptPainSoundRef); }

void Human_PlayPainSound(Human* ptHuman, const char* const* azNames, int32 nCount) {
    const int32 nTick = Level_GetTicks();
    if (nTick < ptHuman->nNextHitTick || nCount <= 0) return;
    HumanSound_StopPain(ptHuman);
    ptHuman->nNextHitTick = nTick + HUMANSOUND_PAIN_PAUSE + (int32)(HumanSound_RandomFloat() * HUMANSOUND_PAIN_PAUSE);
    const char* zName = azNames[HumanSound_Random() % (uint32)nCount];
    QTask* ptSound = HumanSound_PlayOnHuman(zName, ptHuman);
    if (ptSound) ptHuman->ptPainSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
}

void Human_PlayRandomNumberedSound(Human* ptHuman, const char* zPrefix, int32 nCount) {
    HumanSound_StopPain(ptHuman);
    if (nCount <= 0) return;
    char zName[SOUNDSYS_NAME_SIZE];
    snprintf(zName, sizeof(zName), "%s%d", zPrefix, (int32)(HumanSound_Random() % (uint32)nCount));
    HumanSound_PlayOnHuman(zName, ptHuman);
}

void Human_PlayLadderStep(Human* ptHuman) {
    const int32 nStep = humansound_anLadder[ptHuman->nClimbLadderSoundSequence % HUMANSOUND_LADDER_PATTERN];
    ptHuman->nClimbLadderSoundSequence = (ptHuman->nClimbLadderSoundSequence + 1) % HUMANSOUND_LADDER_PATTERN;
    if (ptHuman->State.bStateSignal & HUMAN_SIGNAL_WALKING) return;
    char zName[SOUNDSYS_NAME_SIZE];
    snprintf(zName, sizeof(zName), "walk_ladder_%d", nStep + 1);
    Human_PlaySound(zName, ptHuman, Human_GetPosition(ptHuman));
}

void Human_PlaySwimStroke(Human* ptHuman) {
    humansound.nSwim = humansound.nSwim >= HUMANSOUND_SWIM_PATTERN - 1 ? 0 : humansound.nSwim + 1;
    char zName[SOUNDSYS_NAME_SIZE];
    snprintf(zName, sizeof(zName), "swim_%02d", humansound_anSwim[humansound.nSwim]);
    HumanSound_PlayOnHuman(zName, ptHuman);
}

void Human_ResetSharedSoundCounters(void) {
    humansound.nSwim = 0;
    humansound.nDeadBody = 0;
}

float Human_GetWadeVolume(float vWaterDepth) {
    const float v = vWaterDepth * HUMANSOUND_WADE_VOLUME_PER_UNIT;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

/*
==============================================================================
ANIMATION TRIGGERS
==============================================================================
*/
static int HumanSound_IsSilentPlayerState(Human* ptHuman) {
    const uint16 ePlayer = QTaskType_Find("HumanPlayer");
    QTask* ptQTask = &ptHuman->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask;
    if (ePlayer == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), ePlayer)) return 0;
    return ptHuman->State.nStateState == 1 || ptHuman->State.nStateState == 24;
}

static void HumanSound_Footstep(Human* ptHuman) {
    if (!ptHuman->tCollision.isGroundContact || ptHuman->isDead) return;
    const int32 nStep = humansound_anFeet[ptHuman->nFeetSoundSequence % HUMANSOUND_FEET_PATTERN];
    ptHuman->nFeetSoundSequence = (ptHuman->nFeetSoundSequence + 1) % HUMANSOUND_FEET_PATTERN;
    const Vector3d* ptAt = &ptHuman->tCollision.tTrace.tHitPoint;
    char zName[MATERIAL_NAME_SIZE + 1];
    if (ptHuman->vWaterDepth > 0.0f) {
        snprintf(zName, sizeof(zName), "water_w_%02d", nStep + 1);
        Human_PlaySound(zName, ptHuman, ptAt);
        QTask* ptWade = Human_PlaySound((nStep & 1) ? "wade_02" : "wade_01", ptHuman, ptAt);
        if (ptWade) Sound_SetVolume(ptWade, -1.0f, Human_GetWadeVolume(ptHuman->vWaterDepth));
        return;
    }
    const GameMaterial* ptSet = ptHuman->tCollision.ptSoundSet;
    if (HumanSound_IsSilentPlayerState(ptHuman) || !ptSet) return;
    const char* zStep = ptHuman->isRunning ? ptSet->azRunSound[nStep] : ptSet->azWalkSound[nStep];
    snprintf(zName, sizeof(zName), "%.*s", MATERIAL_NAME_SIZE, zStep);
    QTask* ptSound = Human_PlaySound(zName, ptHuman, ptAt);
    if (!ptSound) return;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && QTask_IsQTaskTypeDerived(QTask_GetType(ptSound), SoundDefBase_GetType()))
        reinterpret_cast<SoundDefBase*>(ptSound)->vDistanceScale = HUMANSOUND_MP_DISTANCE_SCALE;
    if (ptHuman->ePose == HUMAN_POSE_CROUCH) Sound_SetVolume(ptSound, -1.0f, HUMANSOUND_CROUCH_VOLUME);
    Sound_SetSector(ptSound, ptHuman->ptSector);
}

static void HumanSound_DeadBody(Human* ptHuman) {
    const GameMaterial* ptSet = ptHuman->tCollision.ptSoundSet;
    if (!ptHuman->tCollision.isGroundContact || !ptSet) return;
    char zName[MATERIAL_NAME_SIZE + 1];
    snprintf(zName, sizeof(zName), "%.*s", MATERIAL_NAME_SIZE, ptSet->azDeadBodyLandSound[humansound.nDeadBody]);
    humansound.nDeadBody = (humansound.nDeadBody + 1) % 3;
    Human_PlaySound(zName, ptHuman, &ptHuman->tCollision.tTrace.tHitPoint);
}

// Trigger values come with the animation data: one this type does not serve is reported once and
// ignored, so that a wrong animation file cannot end the game.
static void HumanSound_UnknownTrigger(int32 nKey) {
    for (int32 n : humansound.anWarnedTriggers)
        if (n == nKey) return;
    humansound.anWarnedTriggers.push_back(nKey);
    Error_Warning("Unknown animtrigger for human: %d", nKey);
}

void Human_TriggerAnimTriggerHandler(QTask*, void* pxContext) {
    const AnimTriggerRequest* ptRequest = static_cast<const AnimTriggerRequest*>(pxContext);
    Human* h = ptRequest ? Human_From(ptRequest->ptQTask) : nullptr;
    if (!h) return;
    switch (ptRequest->nKey) {
        case HUMANANIM_TRIGGER_FEETSOUND: HumanSound_Footstep(h); break;
        case HUMANANIM_TRIGGER_DEADBODY_SOUND: HumanSound_DeadBody(h); break;
        default: HumanSound_UnknownTrigger(ptRequest->nKey); break;
    }
}

/*
==============================================================================
SMOKE
==============================================================================
*/
void Human_SmokeAreaHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    const HumanSmokeArea* ptSmoke = static_cast<const HumanSmokeArea*>(pxContext);
    if (!ptSmoke) return;
    const Vector3d* p = Human_GetPosition(h);
    const double dx = p->vX - ptSmoke->tCentre.vX, dy = p->vY - ptSmoke->tCentre.vY, dz = p->vZ - ptSmoke->tCentre.vZ;
    if (dx * dx + dy * dy + dz * dz <= ptSmoke->vRadius * ptSmoke->vRadius) h->isInSmoke = 1;
}
