// The Human task type: registration, the type's shared tables (HumanList, the follow-camera
// table, the criteria bits, the shadow textures) and its Create, Run, Delete, editor, world and
// statistics handlers. Called by the registration hub and by the task system; the child types
// build on the record of human.h. Invariant: a human is in HumanList exactly while it exists and
// is registered in the world (or was created in single player and not yet removed).
#include "gameplay/humans/human.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/data/ammotype.h"
#include "game/data/animtrigger.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/humans/humanareanet.h"
#include "gameplay/humans/humanpickups.h"
#include "gameplay/humans/humanprivate.h"
#include "gameplay/humans/view/humananswers.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/mission/netmission.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "render/mtp.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"
#include "world/areaactivate.h"
#include "world/interiorpos.h"
#include "world/magicobj.h"
#include "world/shadow.h"
#include "world/shadowvolume.h"
#include "world/world.h"
#include "world/worldslots.h"

// Raising this needs matching entries in human_apfTeamCriteria: the array would otherwise be
// filled up with null functions, and Human_RegisterCriteria would register them.
#define HUMAN_CRITERIA_TEAMS 8
// In the scale of the eye heights below, where 4096 units are one metre, this is 10 m, and the
// shadow size of 1843.2 is 0.45 m.
#define HUMAN_SHADOW_DRAW_DISTANCE 40960.0f
#define HUMAN_SHADOW_SIZE 1843.2f
#define HUMAN_BLOOD_POOL_SECONDS 5.0f  // growth of 1/150 of the size a tick
#define HUMAN_REGISTER_KIND 2
// Eye heights over the feet by pose, where the weapon aims from while the human has no view.
#define HUMAN_EYE_STAND 6922.24f   // 1.69 m
#define HUMAN_EYE_CROUCH 4096.0f   // 1.0 m

// One slot of the follow-camera table: the follow camera shows the humans listed here.
struct HumanFollowSlot {
    // The reference lets the slot notice that its human is gone, in which case looking it up gives
    // null instead of a stale pointer.
    QTaskRef* ptRef;
    uint8 isInUse;
};

// State shared by all humans, filled by Human_RegisterTaskTypes and taken down by
// Human_UnregisterTaskTypes. The defaults mean "not registered": with eType undefined,
// Human_IsHuman answers 0 for every task, and with no list the join and leave functions do
// nothing.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eShadowType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    uint16 eUpdate = QTASK_MAX_EVENTS, eEvaluateGunShot = QTASK_MAX_EVENTS, eCloseCombatDamage = QTASK_MAX_EVENTS;
    uint16 eKilledByYou = QTASK_MAX_EVENTS, eHitByYou = QTASK_MAX_EVENTS, eUpdateAfterCarryover = QTASK_MAX_EVENTS;
    // These two are not made at registration. They are looked up or created on first request
    // through Human_FindOrMakeEvent, hence the separate "none" value.
    uint16 eWeaponFire = HUMAN_NO_EVENT, eWeaponReload = HUMAN_NO_EVENT;
    QTaskList* ptHumanList = nullptr;
    // Grows as humans are created: a level may hold more humans than the first 128 slots.
    std::vector<HumanFollowSlot> atFollow;
    // Bits handed out by AreaActivate_RegisterCriteria; 0 means not registered, and
    // Human_UnregisterCriteria skips such entries.
    uint32 bCriteriaHuman = 0;
    uint32 abCriteriaTeam[HUMAN_CRITERIA_TEAMS] = {};
    GameTexture* ptShadowTexture = nullptr;
    GameTexture* ptBloodPoolTexture = nullptr;
} human;

uint16 Human_GetTaskType(void) { return human.eType; }
uint16 HumanShadow_GetTaskType(void) { return human.eShadowType; }

// True for the Human type and for types derived from it. A null task, or a call before the type is
// registered, gives 0.
int Human_IsHuman(const QTask* ptQTask) {
    return ptQTask && human.eType != QTASK_TYPE_UNDEFINED &&
           QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), human.eType);
}

// The checked way from a task to its record. The handlers below cast without this check because
// they are linked to the human type; both forms rest on the task sitting at the very start of the
// record.
Human* Human_From(QTask* ptQTask) { return Human_IsHuman(ptQTask) ? reinterpret_cast<Human*>(ptQTask) : nullptr; }

uint16 Human_GetUpdateEvent(void) { return human.eUpdate; }
uint16 Human_GetEvaluateGunShotEvent(void) { return human.eEvaluateGunShot; }
uint16 Human_GetCloseCombatDamageEvent(void) { return human.eCloseCombatDamage; }
uint16 Human_GetKilledByYouEvent(void) { return human.eKilledByYou; }
uint16 Human_GetHitByYouEvent(void) { return human.eHitByYou; }
uint16 Human_GetUpdateAfterCarryoverEvent(void) { return human.eUpdateAfterCarryover; }

// Returns the event of that name and remembers its number in *peEvent. The remembered number
// counts only while it is still defined and still bears zName, since after a re-registration it
// could belong to a different event.
uint16 Human_FindOrMakeEvent(uint16* peEvent, const char* zName) {
    if (*peEvent != HUMAN_NO_EVENT && QTask_IsQTaskEventDefined(*peEvent) &&
        strcmp(QTask_GetEventName(*peEvent), zName) == 0)
        return *peEvent;
    // Looks for an existing event before making one, so that whichever module asks first creates
    // it and later ones share the same number.
    int32 nFound = QTask_FindEvent(zName, 1);
    *peEvent = nFound >= 0 ? (uint16)nFound : QTask_NewQTaskEvent(QTask_GetBaseType(), zName);
    return *peEvent;
}

uint16 Human_GetWeaponFireEvent(void) { return Human_FindOrMakeEvent(&human.eWeaponFire, "HumanWeaponFire"); }
uint16 Human_GetWeaponReloadEvent(void) { return Human_FindOrMakeEvent(&human.eWeaponReload, "HumanWeaponReload"); }

ParamList* Human_GetParameterList(void) { return human.ptList; }
QTaskList* Human_GetHumanList(void) { return human.ptHumanList; }
// No AI detection table exists in this program yet: the bit is 0, as with a full table.
uint32 Human_GetDetectionBit(void) { return 0; }

static int Human_IsMultiplayer(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// M and D step into the nested model and object parts of the record without a cast or a null
// check, so h must be a real human.
static ModelObj* M(Human* h) { return &h->tBoneDynCubeObj.tModelObj; }
static DynCubeObj* D(Human* h) { return &h->tBoneDynCubeObj.tModelObj.tDynCubeObj; }

/*
==============================================================================
HUMAN LIST AND FOLLOW-CAMERA TABLE
==============================================================================
*/
// Adds the human once. A full list is doubled rather than refused: every list user takes the list
// anew from Human_GetHumanList, and no walk over it adds a human.
static void Human_JoinHumanList(QTask* ptQTask) {
    QTaskList* ptList = human.ptHumanList;
    // The create handler and the world register handler both come here, so an entry already
    // present must be left alone; a second one would make every walk over the list count the human
    // twice.
    if (!ptList || QTaskList_Find(ptList, ptQTask, nullptr)) return;
    // With a capacity of 128, the 129th human causes a list of 256 to be built, the old entries
    // copied in order and the old list freed. A list pointer fetched before this call must not be
    // used after it.
    if (ptList->nCount >= ptList->nCapacity) {
        QTaskList* ptGrown = QTaskList_New(ptList->nCapacity * 2);
        for (int32 i = 0; i < ptList->nCount; i++) QTaskList_Add(ptGrown, ptList->aptQTask[i]);
        QTaskList_Free(ptList);
        human.ptHumanList = ptList = ptGrown;
    }
    QTaskList_Add(ptList, ptQTask);
}

static void Human_LeaveHumanList(QTask* ptQTask) {
    // Removal from the world and deletion both end here, in either combination, so the human may
    // already be off the list.
    if (human.ptHumanList) QTaskList_RemoveIfPresent(human.ptHumanList, ptQTask);
}

// The first free slot, the table growing by one when none is free.
static void Human_TakeFollowSlot(QTask* ptQTask) {
    for (HumanFollowSlot& s : human.atFollow)
        if (!s.isInUse) {
            // There is no check for a slot already held: the create handler calls this once per
            // human, and a second call would list the human twice.
            s.ptRef = QTaskRef_New(ptQTask, __FILE__, __LINE__);
            s.isInUse = 1;
            return;
        }
    // Growing may move the whole table in memory, so callers should keep slot numbers, which stay
    // valid, and not pointers to slots.
    human.atFollow.push_back(HumanFollowSlot{QTaskRef_New(ptQTask, __FILE__, __LINE__), 1});
}

static void Human_FreeFollowSlot(QTask* ptQTask) {
    // The slot is found through what its reference resolves to, so this has to run while the
    // reference still leads to the human.
    for (HumanFollowSlot& s : human.atFollow)
        if (s.isInUse && QReference_GetObjectOrNull(s.ptRef) == ptQTask) {
            QReference_DeleteAndClear(&s.ptRef, &QTask_tQTaskRefMemPool);
            // The slot stays in the table for the next human. Erasing it would shift the numbers
            // of all slots behind it, and those numbers are what Human_GetFollowCameraHuman takes.
            s.isInUse = 0;
        }
}

static void Human_FreeFollowTable(void) {
    // Slots out of use are passed over without harm, since Human_FreeFollowSlot has already
    // cleared their reference.
    for (HumanFollowSlot& s : human.atFollow) QReference_DeleteAndClear(&s.ptRef, &QTask_tQTaskRefMemPool);
    human.atFollow.clear();
}

// Counts free slots as well: this is the bound for a walk over slot numbers, not the number of
// humans, and any slot below it may answer null.
int32 Human_GetFollowCameraCount(void) { return (int32)human.atFollow.size(); }

QTask* Human_GetFollowCameraHuman(int32 nSlot) {
    // The unsigned comparison turns a negative slot number into one far past the end, so it gets
    // null like any other number out of range.
    if ((uint32)nSlot >= (uint32)human.atFollow.size() || !human.atFollow[nSlot].isInUse) return nullptr;
    return static_cast<QTask*>(QReference_GetObjectOrNull(human.atFollow[nSlot].ptRef));
}

/*
==============================================================================
MODEL AND PLACEMENT
==============================================================================
*/
static float Human_Radius(Human* h) { return BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj); }

// The model of the Model parameter; a name that loads no bone model leaves the human without one.
static void Human_LoadModel(Human* h) {
    // The parameter may fill all its characters and leave no terminator; the extra zeroed byte
    // ends the string in any case.
    char zName[HUMAN_MODEL_SIZE + 1] = {};
    memcpy(zName, h->Model, HUMAN_MODEL_SIZE);
    // The slot works on the local copy, so a variant changes which model is loaded while h->Model
    // keeps the name it was given.
    if (World_GetSlots()->pfPickModelVariant) World_GetSlots()->pfPickModelVariant(zName, (int32)sizeof(zName));
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    // A model without bones counts as no model. Human_RunHandler then marks a human whose model
    // pointer is null for deletion, so a wrong name makes the human disappear on its next run.
    if (!H || H->tFile.nBones <= 0) ptModel = nullptr;
    BoneDynCubeObj_SetBoneModel(&h->tBoneDynCubeObj, ptModel);
}

static void Human_PlaceInWorld(Human* h, const Vector3d* ptPosition) {
    World* ptWorld = M(h)->ptWorld;
    // A registered object has to be moved by the world, together with its radius; before
    // registration the position is simply stored. Human_Radius depends on the bone model, so the
    // model should be loaded first.
    if (ptWorld && DynCubeObj_IsRegistered(D(h)))
        World_MoveObject(ptWorld, D(h), ptPosition, Human_Radius(h));
    else
        D(h)->tQObj.tPosition = *ptPosition;
}

static void Human_Reattach(Human* h) {
    ModelObj* m = M(h);
    // The old attachment is cleared before the parent is asked, so if the parent does not answer,
    // the index stays -1 instead of keeping a stale point. The relative placement is worked out
    // last, from whatever the parent filled in.
    m->tAttachment.nAttachIndex = -1;
    m->tAttachment.nAttachSubIndex = 0;
    QTask_TriggerParentEvent(&D(h)->tQObj.tQTask, ModelObj_GetAttachEvent(), &m->tAttachment);
    ModelObj_UpdateRelativePlacement(m);
}

/*
==============================================================================
WEAPON HANDLER
==============================================================================
*/
// The handler child that carries the human's weapons: it fires from the human itself, and every
// pool of the game's limit table takes its limit.
static void Human_CreateWeaponHandler(Human* h) {
    const uint16 eHandler = Weapon_GetTaskTypeID();
    // When the weapon handler type is not registered the human simply has no handler:
    // ptWeaponHandler stays null, and its users here test for that.
    if (eHandler == QTASK_TYPE_UNDEFINED || !QTaskType_IsUsed(eHandler)) return;
    QTask* ptQTask = &D(h)->tQObj.tQTask;
    WeaponHandler* ptHandler = Weapon_NewHandler(ptQTask, LevelQTaskID_Find(ptQTask));
    if (!ptHandler) return;
    h->ptWeaponHandler = &ptHandler->tQTask;
    Weapon_SetWeaponObject(ptHandler, ptQTask);
    int32 nAmmoTypeId, nLimit;
    // Runs until the game's table reports no further entry. An ammunition type for which the
    // handler has no pool is skipped, and the rest still get their limits.
    for (int32 i = 0; Game_GetAmmoLimit(i, &nAmmoTypeId, &nLimit); i++) {
        AmmoItem* ptPool = Weapon_FindAmmoItemOfType(AmmoType_Get(nAmmoTypeId), ptHandler);
        if (!ptPool) continue;
        ptPool->nAmmoLimit = nLimit;
        // The limit is set first, and then the rounds already in the pool are put through it as
        // well, so that count and limit agree from the start.
        ptPool->nAmmoCount = Human_ApplyAmmoLimit(ptPool->nAmmoCount, nLimit);
    }
}

// A level file gives the human its level task id and its team only after Create: the handler
// takes both again once the parameters are set, so that its messages name the right owner.
static void Human_UpdateWeaponHandlerOwner(Human* h) {
    // Called again after each change of team or parameters. A human without a handler is left as
    // it is.
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler);
    if (!ptHandler) return;
    ptHandler->nOwnerLevelID = LevelQTaskID_Find(&D(h)->tQObj.tQTask);
    Weapon_SetOwnerTeam(ptHandler, h->eTeam);
}

// "Weapon_GetParentParameters": where the human's weapon aims from - its view's eye and
// orientation; a human without a view from the eyes over the feet, along the body's forward axis.
static void Human_WeaponParentParametersHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    WeaponParentParameters* ptOut = static_cast<WeaponParentParameters*>(pxContext);
    // The view wins whenever there is one, so shots leave from where the view looks, and pose and
    // body orientation play no part.
    if (const HumanView* v = HumanView_From(h->ptHumanView)) {
        ptOut->avPosition[0] = v->tPos.vX;
        ptOut->avPosition[1] = v->tPos.vY;
        ptOut->avPosition[2] = v->tPos.vZ;
        ptOut->tOrientation = v->tOrientation;
        return;
    }
    const Vector3d* ptPos = Human_GetPosition(h);
    // A standing human whose feet are at height 1000 aims from 7922.24, a crouching one from 5096.
    // Any other pose adds nothing, so the aim starts at the feet position itself.
    const float vEye = h->ePose == HUMAN_POSE_STAND ? HUMAN_EYE_STAND : h->ePose == HUMAN_POSE_CROUCH ? HUMAN_EYE_CROUCH : 0.0f;
    ptOut->avPosition[0] = ptPos->vX;
    ptOut->avPosition[1] = ptPos->vY;
    ptOut->avPosition[2] = ptPos->vZ + vEye;
    ptOut->tOrientation = *Human_GetOrientation(h);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Human_CreateHandler(QTask* ptQTask, void*) {
    // Sets up a human from zeroed memory: base object, shared lists, defaults, then the weapon
    // handler, the view, the world and the shadow. Level parameters have not arrived yet;
    // Human_UpdateInternalDataHandler applies them later.
    Human* h = reinterpret_cast<Human*>(ptQTask);
    BoneDynCubeObj_InitInstance(&h->tBoneDynCubeObj, World_ptCurrentWorld);
    D(h)->nRenderList = 9;
    M(h)->nRenderWord = 2;

    // This and the next three calls enter the human in shared tables, and Human_DeleteHandler
    // undoes each of them. A new table joined here needs its counterpart there, or it keeps
    // pointing at a deleted human.
    Human_JoinHumanList(ptQTask);
    AIDetection_AddDetectable(ptQTask);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    Human_TakeFollowSlot(ptQTask);

    // The task memory is zeroed: only the fields with other defaults are set.
    Matrix3_Identity(&h->tDeadOrientation);
    Matrix3_Identity(&h->tAttachOrientation);
    Matrix3_Identity(&h->tGroundInverseOriginalOrientation);
    Matrix3_Identity(&h->tGroundRelativeOrientation);
    Math_QuatIdentity(&h->tUpperBodyOrientation);
    // -1 keeps "no state yet" and "no sequence completed" apart from state and sequence number 0,
    // which the zeroed memory would suggest.
    h->State.nStatePreviousState = -1;
    h->State.nStateCompletedSequence = -1;
    h->vAnimTimeScale = 1.0f;
    h->isRotateUpperBody = 1;
    h->isGroundCollision = 1;
    h->vDistanceToGround = HUMAN_NO_DISTANCE;
    h->vDistanceToRoof = HUMAN_NO_DISTANCE;
    h->eHumanCameraMode = 1;
    h->nLastDrawTick = -1;
    h->nNextHitTick = -1;
    h->nNextGunShotMissTick = -1;
    // No team until the parameters or Human_SetModel give one. The team criteria compare with 0 to
    // 7, so such a human counts for none of them.
    h->eTeam = -1;
    // Has to be in place before HumanView_New further down, which takes the name from this field.
    snprintf(h->zViewModel, sizeof(h->zViewModel), "%s", HUMAN_VIEW_MODEL);
    h->vVisibilityFactor = 1.0f;
    h->vGroundLight = 1.0f;
    h->vStepHeight = HUMAN_STEP_HEIGHT;
    h->isHandsFree = 1;
    h->nCollisionSides = HUMAN_SIDE_STAND | HUMAN_SIDE_CROUCH | HUMAN_SIDE_PRONE | HUMAN_SIDE_JUMP;
    h->isWeaponReady = 1;
    h->vWeaponHitProbability = 1.0f;
    h->isFlatShadowOn = 1;
    HumanDamage_Init(&h->Damage, nullptr, 1.0f);
    // Comes after the defaults, and before the parameters bring the team and the level id;
    // Human_UpdateWeaponHandlerOwner fills in those two later.
    Human_CreateWeaponHandler(h);
    HumanView* ptView = HumanView_New(ptQTask, h->zViewModel);
    // The pointer kept is the view's task, at the depth of its nested records. It is null when no
    // view could be made, and users such as the weapon aim then fall back to the body.
    h->ptHumanView = ptView ? &ptView->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask : nullptr;
    // A multiplayer body exists before it spawns: dead and out of the world until registered.
    if (Human_IsMultiplayer()) {
        h->isDead = 1;
        h->isInWorld = 0;
    } else {
        h->isDead = 0;
        h->isInWorld = 1;
        // Adds the human at the position it has now; Human_UpdateInternalDataHandler moves it to
        // the level's Position through the world once that is known. With no current world it is
        // not added to one.
        if (M(h)->ptWorld) World_AddObject(M(h)->ptWorld, D(h), &D(h)->tQObj.tPosition, Human_Radius(h), HUMAN_REGISTER_KIND);
    }

    // The shadow is handed the addresses of the human's own fields, not their values, so those
    // fields must stay valid where they are for as long as the shadow uses them. A missing texture
    // is passed as null.
    Shadow* ptShadow = Shadow_Create(ptQTask, &h->tShadowPos, &h->isFlatShadowOn, &h->isShadowPosValid,
                                     &h->vShadowDistance, &h->tShadowNormal, HUMAN_SHADOW_DRAW_DISTANCE,
                                     HUMAN_SHADOW_SIZE, human.ptShadowTexture ? &human.ptShadowTexture->tTexture : nullptr);
    h->ptShadow = ptShadow ? &ptShadow->tQTask : nullptr;

    // Difficulty and mission are noted once at creation and are among the saved fields, so they
    // are not read afresh from the settings on each run.
    h->eGameDifficulty = Config_GetDifficulty();
    h->iMissionID = Game_GetMission();
}

// Applies the level file's parameters. The order matters: the model comes first, because placing
// the human needs its radius and attaching and updating need its bones.
static void Human_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    Human_LoadModel(h);
    // Current and wanted angle start out equal, so the human does not begin by turning towards its
    // starting direction.
    h->vGamma = h->vIdealGamma = h->Gamma;
    const float c = cosf(h->Gamma), s = sinf(h->Gamma);
    // A turn by Gamma about the vertical axis: 0 gives the identity, and a quarter turn gives the
    // rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
    M(h)->tOrientation = Matrix3{{c, -s, 0, s, c, 0, 0, 0, 1}, 0};
    Human_PlaceInWorld(h, &h->Position);
    Human_Reattach(h);
    ModelObj_Update(M(h));
    // Fills the whole history with the start, so a lookup of a tick before the first recorded one
    // gives the starting point and not the world's origin.
    for (Vector3d& p : h->atPositionHistory) p = h->Position;
    Human_UpdateWeaponHandlerOwner(h);
}

// Changes model and team of an existing human, leaving its position and angle alone. It repeats
// the model part of the parameter handler, then tells the weapon handler about the new team.
void Human_SetModel(Human* h, const char* zModel, int32 eTeam) {
    // A null name becomes an empty one, which loads no model, and a longer name is cut to the
    // field. zModel must not point into h->Model itself, as snprintf does not allow its source and
    // target to overlap.
    snprintf(h->Model, sizeof(h->Model), "%s", zModel ? zModel : "");
    h->eTeam = eTeam;
    Human_LoadModel(h);
    Human_Reattach(h);
    ModelObj_Update(M(h));
    Human_UpdateWeaponHandlerOwner(h);
}

static int Human_IsBloodAllowed(void) {
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // With no active profile, blood is allowed.
    return !ptProfile || ptProfile->isBlood;
}

// The blood pool replaces the flat shadow once the body lies still.
static void Human_StartBloodPool(Human* h) {
    Shadow* ptShadow = h->ptShadow ? reinterpret_cast<Shadow*>(h->ptShadow) : nullptr;
    // All three must hold: the profile allows blood, this body is not exempt, and there is a
    // shadow to turn into a pool. Otherwise the flat shadow stays as it was.
    if (Human_IsBloodAllowed() && !h->isBloodPoolSuppressed && ptShadow) {
        h->isShadow = 1;
        h->isFlatShadowOn = 1;
        // If the pool texture is missing, the shadow keeps its old texture but still takes the
        // grey value and the growth.
        if (human.ptBloodPoolTexture) Shadow_SetTexture(ptShadow, &human.ptBloodPoolTexture->tTexture);
        Shadow_SetGrey(ptShadow, h->vGroundLight);
        Shadow_StartGrowth(ptShadow, HUMAN_BLOOD_POOL_SECONDS);
    }
    // Set whether or not a pool was started, so Human_RunHandler calls this only once per body.
    // Setting it only on success would repeat the test on every tick for bodies without a pool.
    h->isBloodPoolDone = 1;
}

// The per-tick work of a human. Deletion is decided before the counters, the blood pool and the
// cough, and the base type's run comes last, so it sees the values set here.
static void Human_RunHandler(QTask* ptQTask) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    if (Human_IsMultiplayer()) {
        // A ring indexed by the level tick, each new entry replacing the one
        // HUMAN_POSITION_HISTORY ticks old. It is kept up only in multiplayer; in single player it
        // holds the starting position.
        h->atPositionHistory[Level_GetTicks() % HUMAN_POSITION_HISTORY] = *Human_GetPosition(h);
        // The C4 charge's marker goes with its carrier.
        if (NetMission_GetBombMarker() && h->ptWeaponHandler &&
            Weapon_HasAmmo("WEAPON_ID_C4BOMB", reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler)))
            NetMission_PlaceBombMarker(Human_GetPosition(h));
    }
    // The flash fades to 0.8 of its strength each tick. A brightness of 1.0 with three ticks left
    // goes to 0.8, then 0.64, and is set to zero on the third.
    if (h->nLightFlashTicks > 0) {
        h->nLightFlashTicks--;
        Vector3_Scale(&h->tLightFlashColour, 0.8f);
        // Scaling alone only approaches zero, so the last tick clears what is left.
        if (h->nLightFlashTicks == 0) h->tLightFlashColour = Vector3{0, 0, 0};
    }
    // Runs on each tick, so a human that loses its model later goes the same way as one that never
    // had any.
    if (!M(h)->ptModel) h->isDelete = 1;
    if (h->isDelete) {
        QTask_Delete(ptQTask);
        // Nothing may touch the record after the deletion request, and the base run is skipped for
        // this tick.
        return;
    }
    // Time out of the world is not counted, so a multiplayer body waiting to spawn gathers none.
    if (h->isInWorld) {
        h->nTicksInWorld++;
        h->nTime++;
    }
    if (h->isDead && h->isBodyAtRest && !h->isBloodPoolDone) Human_StartBloodPool(h);
    // One cough at a time: a new one starts only when the last sound is gone. Its spent reference
    // is dropped first, since the pointer is about to be overwritten.
    if (h->isInSmoke && !QReference_GetObjectOrNull(h->ptCoughSoundRef)) {
        QReference_DeleteAndClear(&h->ptCoughSoundRef, &QTask_tQTaskRefMemPool);
        // The cough belongs to the view when there is one, otherwise to the human itself. If no
        // sound can be made, the reference stays null and the next run in smoke tries again.
        QTask* ptCough = SoundSys_CreateSound("cough", h->ptHumanView ? h->ptHumanView : ptQTask);
        if (ptCough) h->ptCoughSoundRef = QTaskRef_New(ptCough, __FILE__, __LINE__);
    }
    // The flag lasts for one run: it must be set again before the next one for the coughing to go
    // on, and leaving the smoke needs no event of its own.
    h->isInSmoke = 0;
    QTask_CallBaseHandlerNoContext(ptQTask, human.eType, QTASK_EVENT_RUN);
}

// Declared early because Human_DeleteHandler calls it, while the handler itself stands beside its
// register counterpart further down.
static void Human_RemoveSymbolsHandler(QTask* ptQTask);

// Before the children go: the animation state's controllers and blenders are children.
static void Human_PrepareDeleteHandler(QTask* ptQTask) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    // The release needs the state as it is, so it comes before the state is blanked. A human whose
    // full-body animation was never set up has nothing to release.
    if (h->tAnimState.ptFullBody) HumanAnim_Release(ptQTask);
    h->tAnimState = HumanAnimState{};
    // The shadow and the view go with the human's children, so the pointers are cleared now and
    // nothing later in the deletion can follow them.
    h->ptShadow = nullptr;
    h->ptHumanView = nullptr;
}

// Undoes the create handler and frees what the record owns. The base handler runs last, because
// the lines before it still use the record.
static void Human_DeleteHandler(QTask* ptQTask) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    // The cough is ended together with its human, whereas for the pain sound below only the
    // reference is given up and the sound itself is not asked to stop.
    QTaskRef_DeleteTask(&h->ptCoughSoundRef);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_EXPLOSION));
    Human_LeaveHumanList(ptQTask);
    AIDetection_RemoveDetectable(ptQTask);
    Human_FreeFollowSlot(ptQTask);
    // The weapon text is a variable-length string in memory of its own, owned by this record; the
    // pointer is cleared so that it cannot be freed twice.
    Mem_Free(h->Weapon);
    h->Weapon = nullptr;
    QReference_DeleteAndClear(&h->ptGroundQTaskRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&h->ptActivateObjectRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&h->ptUseObjectRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&h->ptPainSoundRef, &QTask_tQTaskRefMemPool);
    HumanDamage_Release(&h->Damage);
    // Only a human with a level task id is asked to take back its script symbols here. The flag
    // passed by the handler tells whether there are any to remove.
    if (LevelQTaskID_Find(ptQTask) >= 0) Human_RemoveSymbolsHandler(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, human.eType, QTASK_EVENT_DELETE);
}

static void Human_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    // The flag is raised before the base handler, so code that runs during registration already
    // finds the human in the world. Joining the list afterwards changes nothing if the human is
    // already on it.
    h->isInWorld = 1;
    QTask_CallBaseHandler(ptQTask, human.eType, DynCubeObj_GetRegisterEvent(), pxContext);
    Human_JoinHumanList(ptQTask);
}

static void Human_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    // The mirror of registering: the flag drops first, then the base handler runs, then the human
    // leaves the list. The record lives on and may be registered again.
    h->isInWorld = 0;
    QTask_CallBaseHandler(ptQTask, human.eType, DynCubeObj_GetRemoveEvent(), pxContext);
    Human_LeaveHumanList(ptQTask);
}

// "HumanKilledByYou" / "HumanHitByYou": the data's first word is the victim.
static QTask* Human_Victim(void* pxContext) { return pxContext ? *static_cast<QTask**>(pxContext) : nullptr; }

static void Human_KilledByYouHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    Human* ptVictim = Human_From(Human_Victim(pxContext));
    // Only a human victim of another team counts; killing a teammate, or anything that is not a
    // human, leaves the score alone.
    if (ptVictim && ptVictim->eTeam != h->eTeam) h->nKills++;
}

static void Human_HitByYouHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    Human* ptVictim = Human_From(Human_Victim(pxContext));
    // Wider than the rule for kills: a victim that is missing or not a human counts as a hit too,
    // and only hits on the human's own team are left out.
    if (!ptVictim || ptVictim->eTeam != h->eTeam) h->nHits++;
}

// The level file's weapon text runs with the weapon natives once the carry-over is applied.
static void Human_UpdateAfterCarryoverHandler(QTask* ptQTask) { Human_ApplyWeaponText(reinterpret_cast<Human*>(ptQTask)); }

// The fields level scripts can see for each human. Registering and removing must go through this
// same table, or symbols would be left behind when a human goes.
static const LevelObjectSymbol human_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Human, isDead),
    LEVELOBJECT_SYMBOL(Human, eTeam),
    LEVELOBJECT_SYMBOL(Human, nSpotted),
};

static void Human_RegisterSymbolsHandler(QTask* ptQTask) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    LevelObject_RegisterSymbols(ptQTask, &h->isSymbolsCreated, TASKTYPEDESC_TABLE(human_atSymbols));
}

static void Human_RemoveSymbolsHandler(QTask* ptQTask) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    LevelObject_RemoveSymbols(ptQTask, &h->isSymbolsCreated, TASKTYPEDESC_TABLE(human_atSymbols));
}

// Answers of "no collision" and "nothing": the collision and grenade questions a human declines.
// An AI event reaches the human's children (its brain) in child order; one that this human both
// sent and carries is its own and goes nowhere.
static void Human_AIEventHandler(QTask* ptQTask, void* pxContext) {
    const AIEvent* ptEvent = static_cast<const AIEvent*>(pxContext);
    if (!ptEvent || (ptEvent->ptSender == ptQTask && ptEvent->ptPayload == ptQTask)) return;
    QTask_TriggerOptionalEventOnEachChild(ptQTask, HumanAI_GetSendEvent(), pxContext);
}

static void Human_AnswerZeroHandler(QTask*, void* pxContext) {
    // Writes one byte, so this handler suits only events whose data begins with their yes-or-no
    // answer. It serves collision, grenade and graph questions alike.
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}

// Ground probes meet every human but the one that probes.
static void Human_GetNextZEvaluateHandler(QTask* ptQTask, void* pxContext) {
    WorldFilterRecord* ptRecord = static_cast<WorldFilterRecord*>(pxContext);
    // The probing human has to be left out, or its ground probe would find its own body as the
    // floor.
    ptRecord->bResult = (uint8)(ptRecord->ptAsking != ptQTask);
}

// Takes the event and does nothing, without calling the base type's handler.
static void Human_NothingHandler(QTask*, void*) {}

/*
==============================================================================
CRITERIA
==============================================================================
*/
static int Human_IsRootInArea(Human* h, const AreaActivate* ptArea) {
    Vector3d tRoot;
    // The test uses the root bone and not the object's position, so a body that an animation has
    // carried away from its origin counts where it is seen.
    BoneDynCubeObj_GetRootBonePosition(&h->tBoneDynCubeObj, &tRoot);
    return AreaActivate_IsPointInside(&tRoot, ptArea);
}

SLOTS_DEFINE(HumanAreaNet, HumanAreaNetSlots, HUMANAREANET_SLOTS)

// With nTeam -1: every human in the world. Criterion n counts the humans of team n, in the world
// or not, but not the dead with a brain. (Counting every team whose bit the area holds in each of
// the area's team criteria would count a human once per team bit of the area.) Multiplayer areas
// are counted by the server alone: the last counted human's player becomes the area's client id,
// and a count that differs from the area's last one goes to the clients, which keep the count the
// server sent instead of counting.
static void Human_CountInArea(AreaActivateCount* ptCount, int32 nTeam) {
    const QTaskList* ptList = human.ptHumanList;
    if (!ptList) return;
    const HumanAreaNetSlots* ptNet = HumanAreaNet_GetSlots();
    const int isMultiplayer = Human_IsMultiplayer();
    // A client never counts: it keeps the area active and returns with nCount untouched, leaving
    // the number to the server.
    if (isMultiplayer && !Slots_Call(ptNet->pfIsServer)) {
        AreaActivate_SetKeepActive(ptCount->ptArea, 1);
        return;
    }
    for (int32 i = 0; i < ptList->nCount; i++) {
        Human* h = reinterpret_cast<Human*>(ptList->aptQTask[i]);
        // For a team, a dead human that has a brain is left out, while a dead one without a brain
        // still counts. For nTeam -1 only isInWorld matters, so there the dead are counted too.
        const int isCounted = nTeam < 0 ? h->isInWorld : h->eTeam == nTeam && !(h->isDead && h->ptHumanAI);
        if (!isCounted || !Human_IsRootInArea(h, ptCount->ptArea)) continue;
        ptCount->nCount++;
        // Overwritten for each human counted, so with several in the area the one furthest down
        // the human list decides the id.
        if (isMultiplayer) ptCount->nClientID = Slots_Call(ptNet->pfNetworkIdOf, reinterpret_cast<QTask*>(h));
    }
    // Sent only on a change: if the area's last count was 2 and 2 are found again, no message goes
    // out, even when they are different humans.
    if (isMultiplayer && ptCount->nCount != AreaActivate_GetActive(ptCount->ptArea))
        Slots_Call(ptNet->pfSendAreaCount, &ptCount->ptArea->tQTask, ptCount->nCount, ptCount->nClientID);
}

static void Human_CountCriteriaHuman(AreaActivateCount* ptCount) { Human_CountInArea(ptCount, -1); }

// A criterion function receives nothing but the count record, so the team has to be part of the
// function itself; each team gets its own instance.
template <int N>
static void Human_CountCriteriaTeam(AreaActivateCount* ptCount) {
    Human_CountInArea(ptCount, N);
}
// Entry n must count team n, because Human_RegisterCriteria pairs the entries by position with the
// names CRITERIA_HUMAN0 to CRITERIA_HUMAN7.
static const AreaActivateCriteriaFunction human_apfTeamCriteria[HUMAN_CRITERIA_TEAMS] = {
    Human_CountCriteriaTeam<0>, Human_CountCriteriaTeam<1>, Human_CountCriteriaTeam<2>, Human_CountCriteriaTeam<3>,
    Human_CountCriteriaTeam<4>, Human_CountCriteriaTeam<5>, Human_CountCriteriaTeam<6>, Human_CountCriteriaTeam<7>,
};

static void Human_RegisterCriteria(void) {
    // The bit returned here is needed again for unregistering, so each one is kept, the teams'
    // bits by team number.
    human.bCriteriaHuman = AreaActivate_RegisterCriteria("CRITERIA_HUMAN", Human_CountCriteriaHuman);
    char zName[32];
    for (int32 n = 0; n < HUMAN_CRITERIA_TEAMS; n++) {
        snprintf(zName, sizeof(zName), "CRITERIA_HUMAN%d", n);
        human.abCriteriaTeam[n] = AreaActivate_RegisterCriteria(zName, human_apfTeamCriteria[n]);
    }
}

static void Human_UnregisterCriteria(void) {
    // Goes through the teams backwards and takes the general criterion last, the reverse of
    // registration. Each bit is cleared once given back, so a second call does nothing.
    for (int32 n = HUMAN_CRITERIA_TEAMS - 1; n >= 0; n--)
        if (human.abCriteriaTeam[n]) AreaActivate_UnregisterCriteria(human.abCriteriaTeam[n]), human.abCriteriaTeam[n] = 0;
    if (human.bCriteriaHuman) AreaActivate_UnregisterCriteria(human.bCriteriaHuman), human.bCriteriaHuman = 0;
}

/*
==============================================================================
HUMAN SHADOW
==============================================================================
*/
// The player's shadow volume is the finer one.
static void HumanShadow_CreateHandler(QTask* ptQTask, void* pxContext) {
    ShadowVolumeCreateInfo* ptInfo = static_cast<ShadowVolumeCreateInfo*>(pxContext);
    QTask* p = QTask_GetParent(ptQTask);
    const uint16 eContainer = MagicObjContainer_GetType();
    // Climbs from the shadow to the nearest human. A magic-object container is left through its
    // owner and not its parent, since that is the link by which the search goes on to the human
    // carrying it.
    while (p && !Human_IsHuman(p))
        p = (eContainer != QTASK_TYPE_UNDEFINED && QTask_GetType(p) == eContainer)
                ? reinterpret_cast<MagicObjContainer*>(p)->ptOwner
                : QTask_GetParent(p);
    // Looked up by name each time, so this module does not depend on the player type; if it is not
    // registered, every human gets the ordinary volume.
    const uint16 ePlayer = QTaskType_Find("HumanPlayer");
    if (p && ptInfo && ePlayer != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), ePlayer))
        ptInfo->zResource = "shadowhi_1";
    // The base handler creates the volume from ptInfo, so the finer resource has to be chosen
    // before this call.
    QTask_CallBaseHandler(ptQTask, human.eShadowType, QTASK_EVENT_CREATE, pxContext);
}

/*
==============================================================================
SAVE GAMES
==============================================================================
*/
// What a save game keeps of a human, after the placement of every object. The platform under the
// human is found again by the first ground probe after loading, so its reference is not saved.
static const ParamField human_atSaveFields[] = {
    PARAM_FIELD_ARRAY(HUMAN_CHANNELS, "avLastChannel", Real32, Human, avLastChannel, PARAM_FLAGS_ALL),
    PARAM_FIELD_ARRAY(HUMAN_CHANNELS, "avChannel", Real32, Human, avChannel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Damage", Real32, Human, Damage.vTotal, PARAM_FLAGS_ALL),
    PARAM_FIELD("isLockChannel", Bool8, Human, isLockChannel, PARAM_FLAGS_ALL),
    PARAM_FIELD("isDeathAnimationDone", Bool8, Human, isDeathAnimationDone, PARAM_FLAGS_ALL),
    PARAM_FIELD("isWeaponReady", Bool8, Human, isWeaponReady, PARAM_FLAGS_ALL),
    PARAM_FIELD("isWeaponFire", Bool8, Human, isWeaponFire, PARAM_FLAGS_ALL),
    PARAM_FIELD("isWeaponAlternateFire", Bool8, Human, isWeaponAlternateFire, PARAM_FLAGS_ALL),
    PARAM_FIELD("isWeaponFired", Bool8, Human, isWeaponFired, PARAM_FLAGS_ALL),
    PARAM_FIELD("isThirdPerson", Bool8, Human, isThirdPerson, PARAM_FLAGS_ALL),
    PARAM_FIELD("isLockOrientation", Bool8, Human, isLockOrientation, PARAM_FLAGS_ALL),
    PARAM_FIELD("isDisableDeltaTranslation", Bool8, Human, isDisableDeltaTranslation, PARAM_FLAGS_ALL),
    PARAM_FIELD("isDisableDeltaTranslationScale", Bool8, Human, isDisableDeltaTranslationScale, PARAM_FLAGS_ALL),
    PARAM_FIELD("isRotateUpperBody", Bool8, Human, isRotateUpperBody, PARAM_FLAGS_ALL),
    PARAM_FIELD("isDisableCollision", Bool8, Human, isDisableCollision, PARAM_FLAGS_ALL),
    PARAM_FIELD("isGroundCollision", Bool8, Human, isGroundCollision, PARAM_FLAGS_ALL),
    PARAM_FIELD("isObjectCollision", Bool8, Human, isObjectCollision, PARAM_FLAGS_ALL),
    PARAM_FIELD("isRoofCollision", Bool8, Human, isRoofCollision, PARAM_FLAGS_ALL),
    PARAM_FIELD("isHumanCollision", Bool8, Human, isHumanCollision, PARAM_FLAGS_ALL),
    PARAM_FIELD("isLockActivate", Bool8, Human, isLockActivate, PARAM_FLAGS_ALL),
    PARAM_FIELD("isCheckActivateButton", Bool8, Human, isCheckActivateButton, PARAM_FLAGS_ALL),
    PARAM_FIELD("isDelete", Bool8, Human, isDelete, PARAM_FLAGS_ALL),
    PARAM_FIELD("isShadow", Int32, Human, isShadow, PARAM_FLAGS_ALL),
    PARAM_FIELD("isShadowPosValid", Int32, Human, isShadowPosValid, PARAM_FLAGS_ALL),
    PARAM_FIELD("isSymbolsCreated", Bool8, Human, isSymbolsCreated, PARAM_FLAGS_ALL),
    PARAM_FIELD("isDead", Bool8, Human, isDead, PARAM_FLAGS_ALL),
    PARAM_FIELD("ePose", Int32, Human, ePose, PARAM_FLAGS_ALL),
    PARAM_FIELD("eHumanCameraMode", Int32, Human, eHumanCameraMode, PARAM_FLAGS_ALL),
    PARAM_FIELD("nActivateTime", Int32, Human, nActivateTime, PARAM_FLAGS_ALL),
    PARAM_FIELD("nLastDrawTick", Int32, Human, nLastDrawTick, PARAM_FLAGS_ALL),
    PARAM_FIELD("nNextHitTick", Int32, Human, nNextHitTick, PARAM_FLAGS_ALL),
    PARAM_FIELD("nNextGunShotMissTick", Int32, Human, nNextGunShotMissTick, PARAM_FLAGS_ALL),
    PARAM_FIELD("nFeetSoundSequence", Int32, Human, nFeetSoundSequence, PARAM_FLAGS_ALL),
    PARAM_FIELD("vWeaponHitProbability", Real32, Human, vWeaponHitProbability, PARAM_FLAGS_ALL),
    PARAM_FIELD("vAlpha", Real32, Human, vAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vIdealAlpha", Real32, Human, vIdealAlpha, PARAM_FLAGS_ALL),
    PARAM_FIELD("vBeta", Real32, Human, vBeta, PARAM_FLAGS_ALL),
    PARAM_FIELD("vIdealBeta", Real32, Human, vIdealBeta, PARAM_FLAGS_ALL),
    PARAM_FIELD("vGamma", Real32, Human, vGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("vIdealGamma", Real32, Human, vIdealGamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("vAnimTimeScale", Real32, Human, vAnimTimeScale, PARAM_FLAGS_ALL),
    PARAM_FIELD("vGroundAngle", Real32, Human, vGroundAngle, PARAM_FLAGS_ALL),
    PARAM_FIELD("vGroundAngleFactor", Real32, Human, vGroundAngleFactor, PARAM_FLAGS_ALL),
    PARAM_FIELD("vShadowDistance", Real32, Human, vShadowDistance, PARAM_FLAGS_ALL),
    PARAM_FIELD("vVisibilityFactor", Real32, Human, vVisibilityFactor, PARAM_FLAGS_ALL),
    PARAM_FIELD("tDeltaTranslation", Real32x3, Human, tDeltaTranslation, PARAM_FLAGS_ALL),
    PARAM_FIELD("tSpeed", Real32x3, Human, tSpeed, PARAM_FLAGS_ALL),
    PARAM_FIELD("tImpactSpeed", Real32x3, Human, tImpactSpeed, PARAM_FLAGS_ALL),
    PARAM_FIELD("tTotalSpeed", Real32x3, Human, tTotalSpeed, PARAM_FLAGS_ALL),
    PARAM_FIELD("tShadowNormal", Real32x3, Human, tShadowNormal, PARAM_FLAGS_ALL),
    PARAM_FIELD("tUpperBodyOrientation", Quat32, Human, tUpperBodyOrientation, PARAM_FLAGS_ALL),
    PARAM_FIELD("vDistanceToGround", Real64, Human, vDistanceToGround, PARAM_FLAGS_ALL),
    PARAM_FIELD("vDistanceToRoof", Real64, Human, vDistanceToRoof, PARAM_FLAGS_ALL),
    PARAM_FIELD("tAttachPos", Real64x3, Human, tAttachPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("tShadowPos", Real64x3, Human, tShadowPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("tAttachOrientation", Real32x9, Human, tAttachOrientation, PARAM_FLAGS_ALL),
    PARAM_FIELD("eGameDifficulty", Int32, Human, eGameDifficulty, PARAM_FLAGS_ALL),
    PARAM_FIELD("iMissionID", Int32, Human, iMissionID, PARAM_FLAGS_ALL),
    PARAM_FIELD("nSpotted", Int32, Human, nSpotted, PARAM_FLAGS_ALL),
    PARAM_FIELD("nShots", Int32, Human, nShots, PARAM_FLAGS_ALL),
    PARAM_FIELD("nKills", Int32, Human, nKills, PARAM_FLAGS_ALL),
    PARAM_FIELD("nHits", Int32, Human, nHits, PARAM_FLAGS_ALL),
    PARAM_FIELD("nGameLoads", Int32, Human, nGameLoads, PARAM_FLAGS_ALL),
    PARAM_FIELD("nTime", Int32, Human, nTime, PARAM_FLAGS_ALL),
    PARAM_FIELD("nTimesAlarmTriggered", Int32, Human, nTimesAlarmTriggered, PARAM_FLAGS_ALL),
    PARAM_FIELD("nHealth", Int32, Human, nHealth, PARAM_FLAGS_ALL),
    PARAM_FIELD("nClimbLadderSoundSequence", Int32, Human, nClimbLadderSoundSequence, PARAM_FLAGS_ALL),
    PARAM_FIELD("bStateSignal", Int32, Human, State.bStateSignal, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStateCompletedSequence", Int32, Human, State.nStateCompletedSequence, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStatePreviousState", Int32, Human, State.nStatePreviousState, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStateSequence", Int32, Human, State.nStateSequence, PARAM_FLAGS_ALL),
    PARAM_FIELD("nStateState", Int32, Human, State.nStateState, PARAM_FLAGS_ALL),
    PARAM_FIELD_ARRAY(STATEMACHINE_MAX_SEQUENCES, "atStateSequenceWork", Int16, Human, State.atStateSequenceWork, PARAM_FLAGS_ALL),
    PARAM_FIELD("tGroundRelativePos", Real64x3, Human, tGroundRelativePos, PARAM_FLAGS_ALL),
    PARAM_FIELD("tGroundPrevPos", Real64x3, Human, tGroundPrevPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("tGroundOriginalPos", Real64x3, Human, tGroundOriginalPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("tGroundSpeed", Real32x3, Human, tGroundSpeed, PARAM_FLAGS_ALL),
    PARAM_FIELD("tGroundInverseOriginalOrientation", Real32x9, Human, tGroundInverseOriginalOrientation, PARAM_FLAGS_ALL),
    PARAM_FIELD("tGroundRelativeOrientation", Real32x9, Human, tGroundRelativeOrientation, PARAM_FLAGS_ALL),
    PARAM_FIELD("isUpdatePlatformPos", Bool8, Human, isUpdatePlatformPos, PARAM_FLAGS_ALL),
    PARAM_FIELD("isPlatformMoving", Bool8, Human, isPlatformMoving, PARAM_FLAGS_ALL),
    PARAM_FIELD("isGroundRigidObj", Bool8, Human, isGroundRigidObj, PARAM_FLAGS_ALL),
    PARAM_FIELD("isProtectedFromFallDamage", Bool8, Human, isProtectedFromFallDamage, PARAM_FLAGS_ALL),
    PARAM_FIELD("tGroundNormal", Real32x3, Human, tCollision.tGroundNormal, PARAM_FLAGS_ALL),
    PARAM_FIELD("tSlidingSpeed", Real32x3, Human, tSlidingSpeed, PARAM_FLAGS_ALL),
    PARAM_FIELD("tDeadOrientation", Real32x9, Human, tDeadOrientation, PARAM_FLAGS_ALL),
};

// Built at registration from the placement fields followed by human_atSaveFields; null before that
// and after unregistering.
static ParamList* human_ptSaveList = nullptr;
ParamList* Human_GetSaveFieldList(void) { return human_ptSaveList; }

// Answers the save system's question by writing the list pointer into the caller's variable, so
// pxContext must point to one.
static void Human_GetSerializeListHandler(QTask*, void* pxContext) { *static_cast<ParamList**>(pxContext) = human_ptSaveList; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const char* const human_azTriggerNames[] = {
    "HUMANANIM_TRIGGER_OPENDRAWER",          "HUMANANIM_TRIGGER_CLOSEDRAWER",
    "HUMANANIM_TRIGGER_DROPWEAPON",          "HUMANANIM_TRIGGER_THROWGRENADE",
    "HUMANANIM_TRIGGER_TIMEGRENADE",         "HUMANANIM_TRIGGER_EMPTYBARREL",
    "HUMANANIM_TRIGGER_LOADBARREL",          "HUMANANIM_TRIGGER_STOPANIMATION",
    "HUMANANIM_TRIGGER_THROWGRENADE_CREATE", "HUMANANIM_TRIGGER_THROWGRENADE_ACTIVATE",
    "HUMANANIM_TRIGGER_THROWGRENADE_RELEASE", "HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE",
    "HUMANANIM_TRIGGER_DEADBODY_SOUND",      "HUMANANIM_TRIGGER_FEETSOUND",
};
// Paired by position with the names above. The numbers skip 7 and jump from 13 to 1010, so the
// position in the array cannot stand in for the value; a new trigger needs an entry in both
// arrays.
static const int32 human_anTriggerValues[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 1010};
static_assert(Q_ARRAYSIZE(human_azTriggerNames) == Q_ARRAYSIZE(human_anTriggerValues), "one value per name");

static const ParamField human_atFields[] = {
    PARAM_FIELD("Position", ObjectPos, Human, Position, PARAM_FLAGS_ALL),
    PARAM_FIELD("Gamma", Angle, Human, Gamma, PARAM_FLAGS_ALL),
    PARAM_FIELD("Model", String16, Human, Model, PARAM_FLAGS_ALL),
    PARAM_FIELD("Team", Int32, Human, eTeam, PARAM_FLAGS_ALL),
    PARAM_FIELD("Weapon", VarString, Human, Weapon, PARAM_FLAGS_ALL),
};

// An event of another module when it exists, else one of ours; *pisOwn says which.
static uint16 Human_FindEvent(const char* zName, int isContext) {
    // Only looks up: when no event of that name exists the answer is QTASK_MAX_EVENTS, which the
    // caller must check before using it as an event number.
    int32 n = QTask_FindEvent(zName, isContext);
    return n >= 0 ? (uint16)n : QTASK_MAX_EVENTS;
}

void Human_RegisterTaskTypes(void) {
    // Each row points at the member of human that receives the event's number. The last row is the
    // one without context data, so its handler stands in the column for handlers without data.
    static const TaskTypeEvent atEvents[] = {
        {&human.eUpdate, "HumanUpdate", 1},
        {&human.eEvaluateGunShot, "HumanEvaluateGunShot", 1},
        {&human.eCloseCombatDamage, "HumanCloseCombatDamage", 1},
        {&human.eKilledByYou, "HumanKilledByYou", 1, Human_KilledByYouHandler},
        {&human.eHitByYou, "HumanHitByYou", 1, Human_HitByYouHandler},
        {&human.eUpdateAfterCarryover, "HumanUpdateAfterCarryover", 0, nullptr, Human_UpdateAfterCarryoverHandler},
    };
    // A vector and not a fixed array, because the number of rows depends on which optional events
    // exist and on what HumanAnswers_AddRows adds.
    std::vector<QTaskHandlerRow> atRows = {
        {QTASK_EVENT_CREATE, Human_CreateHandler},
        {QTASK_EVENT_RUN, Human_RunHandler},
        {QTASK_EVENT_PREPAREDELETE, Human_PrepareDeleteHandler},
        {QTASK_EVENT_DELETE, Human_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Human_UpdateInternalDataHandler},
        {HumanAI_GetSendEvent(), Human_AIEventHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), Human_AnswerZeroHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), Human_ExplosionHitHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), Human_GetNextZEvaluateHandler},
        {QTASK_EVENT_COLLISIONEVAL, Human_AnswerZeroHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), Human_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), Human_RemoveSymbolsHandler},
        {DynCubeObj_GetRegisterEvent(), Human_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), Human_DynCubeObjRemoveHandler},
        {AnimTrigger_GetTriggerEvent(), Human_TriggerAnimTriggerHandler},
    };
    // The events of modules that may not be in this program: answered when they exist.
    const struct {
        const char* zName;
        QTaskEventHandler pfHandler;
    } atOptional[] = {
        {"Particle2DCollisionEvaluate", Human_AnswerZeroHandler},
        {"PhysicsObjMove", Human_NothingHandler},
        {"StatusDisplay", Human_NothingHandler},
        {"GetGrenadeHeldTime", Human_AnswerZeroHandler},
        {"AIGraph_NodeLinkCheck", Human_AnswerZeroHandler},
        {"SmokeArea", Human_SmokeAreaHandler},
        {"DeathZoneHitTestEvent", Human_DeathZoneHitHandler},
        {"Weapon_GetParentParameters", Human_WeaponParentParametersHandler},
    };
    // The lookup happens once, during registration. An event that another module creates
    // afterwards gets no handler here, so modules with events in this list have to register before
    // the humans do.
    for (const auto& o : atOptional) {
        uint16 e = Human_FindEvent(o.zName, 1);
        if (e != QTASK_MAX_EVENTS) atRows.push_back(QTaskHandlerRow(e, o.pfHandler));
    }
    HumanAnswers_AddRows(&atRows);
    // Must follow the last addition to atRows, since growing a vector may move its storage and
    // leave an earlier data pointer dangling.
    const TaskTypeDesc tDesc = {"Human", (int32)sizeof(Human), BoneDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(human_atFields), atRows.data(), (int32)atRows.size(),
                                TASKFILES_SAVE_ALL, &human.ptList, TASKTYPEDESC_TABLE(atEvents), 1};
    // Everything below that uses human.eType, such as the event link, the script constant and the
    // detection module, depends on this having run.
    human.eType = TaskTypeDesc_Register(&tDesc);
    human.ptHumanList = QTaskList_New(HUMAN_LIST_CAPACITY);
    // The placement fields come first in the list, ahead of the human's own.
    human_ptSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(human_atSaveFields));
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE)
        QTask_LinkQTaskEventHandler(human.eType, Serialize_GetSerializeParameterListEvent(), Human_GetSerializeListHandler,
                                    __FILE__, __LINE__);
    Human_RegisterCriteria();
    Script_RegisterIntConstant("HUMAN_TEAM_GOOD", HUMAN_TEAM_GOOD);
    Script_RegisterIntConstant("HUMAN_TEAM_BAD", HUMAN_TEAM_BAD);
    // Either texture may be null: the create handler then passes no texture, and the blood pool
    // leaves the shadow's texture as it is.
    human.ptShadowTexture = GameTexture_Request("shadow1.tex");
    human.ptBloodPoolTexture = GameTexture_Request("bloodpool.tex");
    Script_RegisterIntConstant("TASKTYPE_HUMAN", human.eType);
    for (size_t i = 0; i < Q_ARRAYSIZE(human_azTriggerNames); i++)
        Script_RegisterIntConstant(human_azTriggerNames[i], human_anTriggerValues[i]);

    const QTaskHandlerRow atShadowRows[] = {{QTASK_EVENT_CREATE, HumanShadow_CreateHandler}};
    const TaskTypeDesc tShadow = {"HumanShadow", (int32)sizeof(ShadowVolume), ShadowVolume_GetType(),
                                  TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atShadowRows)};
    human.eShadowType = TaskTypeDesc_Register(&tShadow);
    Script_RegisterIntConstant("TASKTYPE_HUMANSHADOW", human.eShadowType);
    // Installed once the types exist, because from here on the game can ask for the human type and
    // for whether a human is dead.
    Human_InstallGameSlots();
    AIDetection_RegisterHuman(human.eType);
    HumanPickups_Register();
    Human_ResetSharedSoundCounters();
}

// Largely the reverse of registration: what depends on the human type goes first and the type
// itself nearly last. A step added to Human_RegisterTaskTypes needs its counterpart here.
void Human_UnregisterTaskTypes(void) {
    HumanPickups_Unregister();
    // Taken out early, so that the game and the animation module no longer call into this one
    // while its tables are being freed.
    Human_RemoveGameSlots();
    Script_UnregisterSymbol("TASKTYPE_HUMANSHADOW");
    TaskTypeDesc_Unregister(&human.eShadowType);
    for (size_t i = Q_ARRAYSIZE(human_azTriggerNames); i-- > 0;) Script_UnregisterSymbol(human_azTriggerNames[i]);
    Script_UnregisterSymbol("TASKTYPE_HUMAN");
    Script_UnregisterSymbol("HUMAN_TEAM_BAD");
    Script_UnregisterSymbol("HUMAN_TEAM_GOOD");
    Human_UnregisterCriteria();
    // Gives back the references still held by slots, then empties the table, so a later
    // registration starts again at slot 0.
    Human_FreeFollowTable();
    QTaskList_Free(human.ptHumanList);
    ParamList_Free(human_ptSaveList);
    human_ptSaveList = nullptr;
    // Clearing the pointer matters: the join, leave and count functions test it, and would
    // otherwise work on the freed list.
    human.ptHumanList = nullptr;
    // Only the pointers are dropped; the textures themselves are not released here.
    human.ptShadowTexture = human.ptBloodPoolTexture = nullptr;
    TaskTypeDesc_Unregister(&human.eType);
    // Forgets the cached numbers, so the next request looks the events up by name again.
    human.eWeaponFire = human.eWeaponReload = HUMAN_NO_EVENT;
}

/*
==============================================================================
GAME SLOTS
==============================================================================
*/
static int Human_IsDeadTask(QTask* ptQTask) {
    // The game may pass any task, even null: what is not a human answers 0, the same as a living
    // one.
    Human* h = Human_From(ptQTask);
    return h && h->isDead;
}

// Built once at program start and kept for the whole run, so the same address serves for
// installing and for removing. Slots not named here keep their defaults.
static const GameSlots human_tGameSlots = [] {
    GameSlots t = {};
    t.pfGetHumanType = Human_GetTaskType;
    t.pfIsHumanDead = Human_IsDeadTask;
    t.pfGetHumanUpdateAfterCarryoverEvent = Human_GetUpdateAfterCarryoverEvent;
    return t;
}();

// The human animation module finds its state and the skeleton in the human record.
static HumanAnimState* Human_GetAnimState(QTask* ptHuman) { return &reinterpret_cast<Human*>(ptHuman)->tAnimState; }
// Casts without a check, like its neighbour, so the animation module must pass only humans to
// these two functions.
static const uint8* Human_GetAnimSkeleton(QTask* ptHuman) {
    return reinterpret_cast<Human*>(ptHuman)->tBoneDynCubeObj.ptSkeleton;
}

// Through these two functions the animation code reaches the state and skeleton without knowing
// the layout of the human record.
static const HumanAnimSlots human_tAnimSlots = [] {
    HumanAnimSlots t = {};
    t.pfGetState = Human_GetAnimState;
    t.pfGetSkeleton = Human_GetAnimSkeleton;
    return t;
}();

void Human_InstallGameSlots(void) {
    Game_InstallSlots(&human_tGameSlots);
    HumanAnim_InstallSlots(&human_tAnimSlots);
}
void Human_RemoveGameSlots(void) {
    // Removed in the reverse order of installing, each with the same table it was installed with.
    HumanAnim_RemoveSlots(&human_tAnimSlots);
    Game_RemoveSlots(&human_tGameSlots);
}
