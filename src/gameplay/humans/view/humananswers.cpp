// The answers of a human to the cameras, the shots and the shadow (see humananswers.h). The
// camera answer of a drawn frame changes nothing: the third-person toggle and every random draw
// belong to the tick.
#include "gameplay/humans/view/humananswers.h"

#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/pickups/weaponmagicobj.h"
#include "app/levelqtaskid.h"
#include "render/display.h"
#include "world/shadowvolume.h"
#include "world/world.h"
#include "world/worldquery.h"

#define HUMANANSWERS_FLYBY_PAUSE 15  // ticks
#define HUMANANSWERS_SHADOW_RAISE 7372.8f
#define HUMANANSWERS_SHADOW_LIMIT 204800.0f

static struct {
    uint32 nTraceTime = 0;
    int32 nLastFlyByTick = -1000;
    uint16 eShadowInfo = QTASK_MAX_EVENTS;
} humananswers;

void Human_SetTraceTime(uint32 nShotTime) { humananswers.nTraceTime = nShotTime; }

static HumanView* HumanAnswers_View(Human* h) { return HumanView_From(h->ptHumanView); }

/*
==============================================================================
CAMERA INFORMATION
==============================================================================
*/
static void HumanAnswers_CameraInfo(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    HumanCameraInfo* I = static_cast<HumanCameraInfo*>(pxContext);
    HumanView* v = HumanAnswers_View(h);
    const Matrix3& B = h->tBoneDynCubeObj.tModelObj.tOrientation;
    if (v) {
        // A frame reads the tick's picture; only the tick computes it.
        HumanView_GetFramePicture(v, h, nullptr, &I->tEyePos, &I->tViewOrientation);
        I->vViewFOV = v->vFOV;
        I->vModelFOV = v->vObjectFOV;
    } else {
        I->tEyePos = HumanView_GetEyeOffset(h);
        I->tViewOrientation = B;
        I->vViewFOV = 1.0f;
        I->vModelFOV = HUMANVIEW_OBJECT_FOV;
    }
    I->tBodyOrientation = B;
    I->eMode = h->eHumanCameraMode;
    // Toggled once per press, and only by the tick's question.
    if (!I->isFramePass && h->avChannel[HUMAN_CHANNEL_THIRD_PERSON] != 0.0f &&
        h->avLastChannel[HUMAN_CHANNEL_THIRD_PERSON] == 0.0f)
        h->isThirdPerson = (uint8)!h->isThirdPerson;
    if (I->eMode == HUMANCAMERA_MODE_STEERED_ORBIT || I->eMode == HUMANCAMERA_MODE_DEATH_ORBIT)
        BoneDynCubeObj_GetRootBonePosition(&h->tBoneDynCubeObj, &I->tEyePos);
    if (h->isThirdPerson) {
        I->eMode = HUMANCAMERA_MODE_FIXED_ORBIT;
    } else if (v && v->isOverride) {
        I->tEyePos = v->tOverridePos;
        I->tViewOrientation = v->tOverrideOrientation;
        I->eMode = HUMANCAMERA_MODE_EYES_NO_MODEL;
    }
}

/*
==============================================================================
DRAWING
==============================================================================
*/
// Seen through its own eyes, a human shows only its view's first-person model (a world object
// of its own, which decides for itself whether it is drawn); else the body is drawn.
static void HumanAnswers_Enter(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    QTask* ptCamera = HumanCamera_GetGameCamera();
    const int32 eMode = ptCamera ? HumanCamera_GetMode(ptCamera) : 0;
    if (ptCamera && HumanCamera_GetTarget(ptCamera) == ptQTask && !h->isThirdPerson &&
        (eMode == HUMANCAMERA_MODE_EYES || eMode == HUMANCAMERA_MODE_EYES_NO_MODEL))
        return;
    h->nLastDrawTick = (int32)Display_GetFrameCount();
    QTask_CallBaseHandler(ptQTask, Human_GetTaskType(), QTASK_EVENT_ENTER, pxContext);
}

/*
==============================================================================
TRACES
==============================================================================
*/
static int HumanAnswers_IsServer(void) {
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) return 0;
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    return !ptNet->pfGetLocalId || ptNet->pfGetLocalId() == 0;
}

int32 Human_GetTraceHistoryIndex(int32 nTicks, int32 nAge) {
    int32 n = nTicks % HUMAN_POSITION_HISTORY - nAge;
    if (n < 0) n += HUMAN_POSITION_HISTORY;
    return n >= 0 && n < HUMAN_POSITION_HISTORY ? n : -1;
}

static void HumanAnswers_TraceLines(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    const uint16 eHuman = Human_GetTaskType();
    if (!HumanAnswers_IsServer() || humananswers.nTraceTime == 0) {
        QTask_CallBaseHandler(ptQTask, eHuman, QTASK_EVENT_TRACELINES, pxContext);
        return;
    }
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    if (q && !World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    const uint32 nNow = ptNet->pfGetNetTime ? ptNet->pfGetNetTime() : 0;
    const int32 nAge = (int32)(nNow - humananswers.nTraceTime) / 30;
    const int32 n = Human_GetTraceHistoryIndex(Level_GetTicks(), nAge);
    DynCubeObj* o = &h->tBoneDynCubeObj.tModelObj.tDynCubeObj;
    World* ptWorld = h->tBoneDynCubeObj.tModelObj.ptWorld;
    if (n < 0 || !ptWorld || !DynCubeObj_IsRegistered(o)) {
        QTask_CallBaseHandler(ptQTask, eHuman, QTASK_EVENT_TRACELINES, pxContext);
        return;
    }
    const Vector3d tNow = o->tQObj.tPosition;
    const float r = BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj);
    World_MoveObject(ptWorld, o, &h->atPositionHistory[n], r);
    QTask_CallBaseHandler(ptQTask, eHuman, QTASK_EVENT_TRACELINES, pxContext);
    World_MoveObject(ptWorld, o, &tNow, r);
}

/*
==============================================================================
SHOT TEST
==============================================================================
*/
// The data starts as every collision filter's (answer byte, asking task): the asker is the task
// that fires (the shooter human, or its weapon object). A shooter that is a human shoots with its
// own hit probability.
static void HumanAnswers_ShotTest(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    WorldFilterRecord* r = static_cast<WorldFilterRecord*>(pxContext);
    if (!r) return;
    QTask* ptShooter = r->ptAsking;
    if (ptShooter == ptQTask) {
        r->bResult = 0;
        return;
    }
    Human* ptShooterHuman = Human_From(ptShooter);
    const float vProbability = ptShooterHuman ? ptShooterHuman->vWeaponHitProbability : 1.0f;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        r->bResult = ptShooterHuman ? 1 : (uint8)(Weapon_RandomFloat() <= vProbability);
    else if (Human_IsPlayer(ptQTask))
        r->bResult = (uint8)(Weapon_RandomFloat() <= vProbability);
    else
        r->bResult = (uint8)!(ptShooterHuman && ptShooterHuman->eTeam == h->eTeam);
    if (!Human_IsPlayer(ptQTask) || !ptShooter) return;
    // The fly-by: at most one in 15 ticks, unless the coin says otherwise.
    const int32 nTick = Level_GetTicks();
    if (nTick - humananswers.nLastFlyByTick < HUMANANSWERS_FLYBY_PAUSE && Weapon_RandomFloat() < 0.5f) return;
    humananswers.nLastFlyByTick = nTick;
    char zName[16];
    snprintf(zName, sizeof(zName), "whizzby_%02i", (int)(Weapon_RandomFloat() * 12.0f) % 12);
    Human_PlaySound(zName, h, nullptr);
}

/*
==============================================================================
SHADOW
==============================================================================
*/
void Human_AnswerShadowInfo(Human* h, ShadowInfo* I, int isInside, int isProneShadowless) {
    I->ptBoneModel = &h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask;
    const int isPool = h->isBloodPoolDone && !h->isBloodPoolSuppressed;
    if (isProneShadowless && h->ePose == HUMAN_POSE_PRONE) {
        I->isCasting = 0;
        h->isFlatShadowOn = 0;
        return;
    }
    if (isInside) {
        I->isCasting = 0;
        h->isFlatShadowOn = !h->isShadow || isPool;
        return;
    }
    I->isCasting = 1;
    h->isFlatShadowOn = isPool;
    if (!I->isUpdateRequested) return;
    const Vector3d& p = h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition;
    const Vector3d tRaised = {p.vX, p.vY, p.vZ + HUMANANSWERS_SHADOW_RAISE};
    h->vShadowExtrusion = ShadowVolume_GetExtrusionLength(&tRaised, h->tBoneDynCubeObj.tModelObj.ptWorld,
                                                          HUMANANSWERS_SHADOW_LIMIT) + 6144.0f;
    I->vExtrusion = h->vShadowExtrusion;
}

// A human is inside when it stands in a sector; lying, it casts no shadow at all.
static void HumanAnswers_ShadowInfo(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    Human_AnswerShadowInfo(h, static_cast<ShadowInfo*>(pxContext), h->ptSector != nullptr, 1);
}

// "GetWeaponObject": the weapon magic object in the hands the human is seen with.
static void HumanAnswers_WeaponObject(QTask* ptQTask, void* pxContext) {
    WeaponMagicObj_AnswerWeaponObject(ptQTask, static_cast<WeaponObjectRequest*>(pxContext));
}

void HumanAnswers_MapFollow(QTask* ptQTask, void* pxContext) {
    Human* h = Human_From(ptQTask);
    if (h && pxContext) *static_cast<uint8*>(pxContext) = h->eTeam == 1;
}

void HumanAnswers_AddRows(std::vector<QTaskHandlerRow>* patRows) {
    if (HumanCamera_GetInfoEvent() != QTASK_MAX_EVENTS)
        patRows->push_back(QTaskHandlerRow(HumanCamera_GetInfoEvent(), HumanAnswers_CameraInfo));
    patRows->push_back(QTaskHandlerRow(QTASK_EVENT_ENTER, HumanAnswers_Enter));
    patRows->push_back(QTaskHandlerRow(QTASK_EVENT_TRACELINES, HumanAnswers_TraceLines));
    patRows->push_back(
        QTaskHandlerRow(ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE), HumanAnswers_ShotTest));
    const int32 eShadow = QTask_FindEvent("GetShadowInfoEvent", 1);
    if (eShadow >= 0) patRows->push_back(QTaskHandlerRow((uint16)eShadow, HumanAnswers_ShadowInfo));
    // The weapon handler's event, when the weapons are registered.
    const int32 eWeaponObject = QTask_FindEvent("GetWeaponObject", 1);
    if (eWeaponObject >= 0) patRows->push_back(QTaskHandlerRow((uint16)eWeaponObject, HumanAnswers_WeaponObject));
    // The map computer's question, when its page is registered (else it links this when it is).
    const int32 eMapFollow = QTask_FindEvent("ComputerMapFollowQTask", 1);
    if (eMapFollow >= 0) patRows->push_back(QTaskHandlerRow((uint16)eMapFollow, HumanAnswers_MapFollow));
}
