// The placed AI gun position: its editor parameters (the gun's block among them), the on and team
// expressions, the eye at the gun's barrel and the detection list the gun reads, and the gun it
// carries.
#include "gameplay/ai/guns/aistationarygun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/levelexpression.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/traversal/sightfilter.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/world.h"

// Runs a placed gun position: it places the model, keeps a detection list for the gun on it and
// answers the gun's events with pointers to its own data. The internal-data update rebuilds the
// working state from the editor fields, then finds or makes the gun and has it update too. Each
// run takes the team and the on switch from their expressions, refreshes the sight from the gun's
// barrel and then runs the children, so the gun sees this tick's list. Holders enter a shared
// array on creation and leave it on deletion.
#define AIGUNHOLDER_DEGREE 0.017453292
// World units in a metre: the default view length of 10 m becomes a range of 40960.
#define AIGUNHOLDER_METRE 4096.0
#define AIGUNHOLDER_VIEW_INTERVAL 4
#define AIGUNHOLDER_SIGHT_INTERVAL 8

// State shared by all holders. The type id stays undefined until registration, and the checked
// cast gives null as long as it is.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    std::vector<QTask*> aptHolders;  // every holder, for the map computer's pass
} aigunholder;

int32 AIStationaryGunHolder_GetCount(void) { return (int32)aigunholder.aptHolders.size(); }
// Indices shift down when a holder is deleted, so an index holds for one pass over the array and
// is no lasting handle. Out of range gives null.
QTask* AIStationaryGunHolder_Get(int32 nIndex) {
    return nIndex >= 0 && nIndex < AIStationaryGunHolder_GetCount() ? aigunholder.aptHolders[(size_t)nIndex] : nullptr;
}

// Unchecked cast for handlers, which get tasks of this type. It relies on the task being the very
// first member down the chain that T() follows; for a task of unknown type use
// AIStationaryGunHolder_From.
static AIStationaryGunHolder* H(QTask* p) { return reinterpret_cast<AIStationaryGunHolder*>(p); }
static QTask* T(AIStationaryGunHolder* h) { return &h->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
static ModelObj* M(AIStationaryGunHolder* h) { return &h->tInterior.tRigid.tModelObj; }

uint16 AIStationaryGunHolder_GetType(void) { return aigunholder.eType; }

AIStationaryGunHolder* AIStationaryGunHolder_From(QTask* p) {
    return p && aigunholder.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), aigunholder.eType)
               ? H(p)
               : nullptr;
}

// Goes through the task reference instead of a raw pointer. No reference yet and a reference
// without an object both give null, so callers need one test.
QTask* AIStationaryGunHolder_GetGun(QTask* ptHolder) {
    AIStationaryGunHolder* h = AIStationaryGunHolder_From(ptHolder);
    return h && h->ptGunRef ? static_cast<QTask*>(QReference_GetObjectOrNull(h->ptGunRef)) : nullptr;
}

// Team 1 here matches the default nTeam; the run handler writes the current team into the list
// before each detection update. Also called after AIDetection_ClearList to set the list up again.
static void AIGunHolder_InitDetection(AIStationaryGunHolder* h) {
    AIDetection_InitDetector(&h->tDetection, 1, AIDETECTION_FILTER_ENEMIES_ALIVE, AIDetection_GetHumanBit(),
                             AIGUNHOLDER_VIEW_INTERVAL, AIGUNHOLDER_SIGHT_INTERVAL);
}

// Swaps the reference, not the gun: the old reference is released first, and a null gun just
// releases it. ptGunRef must be null or valid on entry.
static void AIGunHolder_SetGun(AIStationaryGunHolder* h, QTask* ptGun) {
    if (h->ptGunRef) QReference_DeleteAndClear(&h->ptGunRef, &QTask_tQTaskRefMemPool);
    if (ptGun) h->ptGunRef = QTaskRef_New(ptGun, __FILE__, __LINE__);
}

// The gun on the holder's model: a gun among its children (the model's objects are made under it).
static QTask* AIGunHolder_FindGun(AIStationaryGunHolder* h) {
    // Without a registered gun type there is nothing to search for, and the undefined id must not
    // reach the child search.
    return AIStationaryGun_GetType() != QTASK_TYPE_UNDEFINED ? QTask_GetFirstChildOfType(T(h), AIStationaryGun_GetType())
                                                              : nullptr;
}

// A holder model without a gun point still carries one: at model point 1 (or 1 m above the holder)
// with the holder's orientation.
static QTask* AIGunHolder_NewGun(AIStationaryGunHolder* h) {
    // With no gun type the holder stays without a gun, and its run handler looks from the holder
    // itself.
    if (AIStationaryGun_GetType() == QTASK_TYPE_UNDEFINED) return nullptr;
    RigidCreateInfo tInfo{};
    tInfo.pzModel = "";
    // The holder's own world comes first; the current world stands in while the holder has none.
    tInfo.ptWorld = M(h)->ptWorld ? M(h)->ptWorld : World_ptCurrentWorld;
    // The point is read from the placed model, so the caller has to place the holder first.
    // Without a model a holder at height 8192 gets its gun at 8192 + 4096 = 12288.
    if (M(h)->ptModel) ModelObj_GetPointPosition(M(h), 1, &tInfo.vWorldPosition);
    else tInfo.vWorldPosition = {h->tPosition.vX, h->tPosition.vY, h->tPosition.vZ + AIGUNHOLDER_METRE};
    tInfo.tWorldOrientation = tInfo.tLocalOrientation = h->tOrientation;
    tInfo.ptOwner = T(h);
    tInfo.nParentBone = -1;
    tInfo.isNoCollision = 1;
    // The new gun is made under the holder, so the next AIGunHolder_FindGun finds it and a
    // repeated update makes no second one.
    return QTask_New(T(h), AIStationaryGun_GetType(), &tInfo, __FILE__, __LINE__);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void AIGunHolder_CreateHandler(QTask* ptQTask, void* pxContext) {
    AIStationaryGunHolder* h = H(ptQTask);
    QTask_CallBaseHandler(ptQTask, aigunholder.eType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(&h->tInterior.tRigid, pxContext);
    h->tPosition = {0.0, 0.0, 0.0};
    Matrix3_Identity(&h->tOrientation);
    memset(h->zHolderModel, 0, sizeof(h->zHolderModel));
    h->vViewAlpha = h->vViewGamma = 30.0f;
    h->vViewLength = 10.0f;
    // Both expressions must start out empty: the run handler tests them and the delete handler
    // frees them, even if no update ever compiled them.
    h->tOnExpression = LevelExpression{};
    h->tTeamExpression = LevelExpression{};
    AIStationaryGunParams* p = &h->tParams;
    *p = AIStationaryGunParams{};
    // At most 31 characters are copied into a block that was just zeroed, so the name keeps its
    // terminating zero. The weapon ID below relies on the same.
    strncpy(p->zBarrelModel, "700_02_1", sizeof(p->zBarrelModel) - 1);
    // Equal limits give a vertical range of zero width until the editor values widen it.
    p->vMinAlpha = p->vMaxAlpha = -90.0f;
    p->vMaxGamma = 360.0f;
    p->nAmmo = 10000;
    p->vAlphaSpeed = p->vGammaSpeed = 360.0f;
    strncpy(p->zWeaponID, "WEAPON_ID_M2HB", sizeof(p->zWeaponID) - 1);
    p->vBetaSpeed = 1000.0f;
    p->vAccuracy = 0.3f;
    // The run handler changes isOn and nTeam only if the matching expression is set, so these
    // values last for a holder with empty expressions.
    h->isOn = 0;
    h->nTeam = 1;
    h->tView = AIDetectionView{};
    // AIGunHolder_SetGun releases whatever this field holds, so it has to be null before the first
    // call.
    h->ptGunRef = nullptr;
    AIGunHolder_InitDetection(h);
    aigunholder.aptHolders.push_back(ptQTask);
}

// The holder's own resources go first and the base handler comes last, as the steps before it
// still use the holder's fields. The gun's reference is dropped here, not the gun.
static void AIGunHolder_DeleteHandler(QTask* ptQTask) {
    AIStationaryGunHolder* h = H(ptQTask);
    LevelExpression_Free(&h->tOnExpression);
    LevelExpression_Free(&h->tTeamExpression);
    AIDetection_ClearList(&h->tDetection);
    AIGunHolder_SetGun(h, nullptr);
    RigidDynCubeObj_SelectModel(&h->tInterior.tRigid, nullptr);
    PlacedModel_Remove(&h->tInterior.tRigid, 1);
    auto& a = aigunholder.aptHolders;
    // Keeps the order of the remaining holders.
    a.erase(std::remove(a.begin(), a.end(), ptQTask), a.end());
    QTask_CallBaseHandlerNoContext(ptQTask, aigunholder.eType, QTASK_EVENT_DELETE);
}

// Its marker on the map computer: the sentry-gun sprite (or the one a highlight gives it) at its
// position, sized by its bounding radius, with the highlight's shape and label.
static void AIGunHolder_DrawComputerObjectHandler(QTask* ptQTask, void* pxContext) {
    ComputerDrawRecord* r = static_cast<ComputerDrawRecord*>(pxContext);
    AIStationaryGunHolder* h = H(ptQTask);
    // The record gets pointers into the live object, not copies, so they hold only as long as the
    // holder does.
    r->ptPosition = &M(h)->tDynCubeObj.tQObj.tPosition;
    r->ptOrientation = &M(h)->tOrientation;
    r->vSize = RigidDynCubeObj_GetRadius(&h->tInterior.tRigid);
    if (!r->ptSprite) r->ptSprite = ComputerObject_GetMarkerSprite("h_sentrygun");
    ComputerObject_DrawMarker(r);
    ComputerObject_DrawCameraCone(r);
    ComputerObject_DrawLabel(r);
}

// Can run again after any edit: what it sets up is derived anew from the editor fields. The order
// matters, since the gun search and the making of a gun need the selected model in its final
// place.
static void AIGunHolder_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    AIStationaryGunHolder* h = H(ptQTask);
    LODVirModel* ptModel = PlacedModel_Find(h->zHolderModel, AISTATIONARYGUN_NAME_SIZE);
    // An unknown model name keeps the present model, and an unchanged one is not selected again.
    if (ptModel && ptModel != M(h)->ptModel) RigidDynCubeObj_SelectModel(&h->tInterior.tRigid, ptModel);
    // PlacedModel_Place is handed only the position, so the orientation is set on the model before
    // it.
    M(h)->tOrientation = h->tOrientation;
    PlacedModel_Place(&h->tInterior.tRigid, &h->tPosition, 1);
    LevelExpression_Compile(&h->tOnExpression, ptQTask);
    LevelExpression_Compile(&h->tTeamExpression, ptQTask);
    // Editor units become radians and world units here: 30 degrees give about 0.524. Changing the
    // view fields has no effect on the sight until this handler runs.
    AIDetectionCone* c = &h->tView.atCone[0];
    c->vVertical = h->vViewAlpha * AIGUNHOLDER_DEGREE;
    c->vHorizontal = h->vViewGamma * AIGUNHOLDER_DEGREE;
    c->vRange = h->vViewLength * AIGUNHOLDER_METRE;
    h->tView.isSecondCone = 0;
    // Whatever was detected under the old settings is dropped, then the emptied list is set up
    // afresh.
    AIDetection_ClearList(&h->tDetection);
    AIGunHolder_InitDetection(h);
    QTask* ptGun = AIGunHolder_FindGun(h);
    if (!ptGun) ptGun = AIGunHolder_NewGun(h);
    AIGunHolder_SetGun(h, ptGun);
    // Sent after the block has its new values, so that the gun converts its limits from them.
    if (ptGun) QTask_TriggerQTaskEvent(ptGun, TaskParams_GetUpdateInternalDataEvent(), pxContext);
}

static void AIGunHolder_RunHandler(QTask* ptQTask) {
    AIStationaryGunHolder* h = H(ptQTask);
    // The result is cut to a whole number, so 2.9 means team 2. The team is settled before the
    // sight is updated below, which uses it in the same tick.
    if (LevelExpression_IsSet(&h->tTeamExpression))
        h->nTeam = Q_TruncToInt(LevelExpression_Evaluate(&h->tTeamExpression, ptQTask));
    // Kept from before the expression is evaluated, to notice the tick in which the holder goes
    // off.
    const uint8 wasOn = h->isOn;
    if (LevelExpression_IsSet(&h->tOnExpression))
        h->isOn = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&h->tOnExpression, ptQTask));
    if (h->isOn) {
        // The eye sits at the muzzle and looks along the barrel, so the view cone turns with the
        // gun. Without a gun the holder's own position and orientation serve.
        QTask* ptGun = AIStationaryGunHolder_GetGun(ptQTask);
        if (ptGun) {
            AIStationaryGun_GetMuzzlePosition(&h->tView.tEye, ptGun);
            AIStationaryGun_GetAimOrientation(&h->tView.tOrientation, ptGun);
        } else {
            h->tView.tEye = M(h)->tDynCubeObj.tQObj.tPosition;
            h->tView.tOrientation = M(h)->tOrientation;
        }
        h->tView.isSecondCone = 0;
        // Setting up the list puts team 1 into it, so the current team has to be written before
        // the update.
        h->tDetection.nTeam = h->nTeam;
        AIDetection_Update(&h->tDetection, &h->tView, ptQTask, h->nTeam);
    } else if (wasOn) {
        // Done once, on the change from on to off, so the gun loses its target at once; later idle
        // ticks find the list already empty.
        AIDetection_ClearList(&h->tDetection);
        AIGunHolder_InitDetection(h);
    }
    // The children run after the sight update, and also while the holder is off, as the gun still
    // has to turn back to rest.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

// The gun reads the holder's sight only while it is on: an idle holder's list stays empty.
static void AIGunHolder_DetectionSourceHandler(QTask* ptQTask, void* pxContext) {
    AIStationaryGunHolder* h = H(ptQTask);
    AIDetectionSource* s = static_cast<AIDetectionSource*>(pxContext);
    if (!s) return;
    // Pointers to the holder's own list and view: the gun reads their present state, and both go
    // when the holder goes.
    s->ptList = &h->tDetection;
    s->ptView = &h->tView;
}

// The holder blocks sight lines except its own and those to itself.
static void AIGunHolder_SightHandler(QTask* ptQTask, void* pxContext) {
    SightFilterRecord* r = static_cast<SightFilterRecord*>(pxContext);
    // A holder in either slot gives 0 and lets the line pass; one in neither slot gives 1 and
    // blocks it.
    if (r) r->bResult = ptQTask != r->aptLeaveOut[0] && ptQTask != r->aptLeaveOut[1];
}

// After the base handler has moved the model, the new placement is copied back into the editor
// fields. Without that the next internal-data update would put the holder back at its old place.
static void AIGunHolder_UpdateAttachmentHandler(QTask* ptQTask, void* pxContext) {
    AIStationaryGunHolder* h = H(ptQTask);
    PlacedModel_CallTypeHandler(SectorInteriorObject_GetTypeId(), MagicObj_GetUpdateEvent(), ptQTask, pxContext);
    h->tPosition = M(h)->tDynCubeObj.tQObj.tPosition;
    h->tOrientation = M(h)->tOrientation;
}

// Only looks the gun up and makes none. If no gun is among the children, the reference is cleared.
static void AIGunHolder_AfterLoadHandler(QTask* ptQTask, void*) {
    AIStationaryGunHolder* h = H(ptQTask);
    AIGunHolder_SetGun(h, AIGunHolder_FindGun(h));
}

static void AIGunHolder_DeSerializeDoneHandler(QTask* ptQTask, void* pxContext) {
    if (QTask* ptGun = AIStationaryGunHolder_GetGun(ptQTask))
        QTask_TriggerOptionalQTaskEvent(ptGun, Serialize_GetDeSerializeDoneEvent(), pxContext);
    PlacedModel_CallTypeHandler(SectorInteriorObject_GetTypeId(), Serialize_GetDeSerializeDoneEvent(), ptQTask, pxContext);
}

void AIStationaryGunHolder_RegisterTaskType(void) {
    typedef AIStationaryGunHolder R;
    // The fields are written straight into the holder in editor units; conversion waits for the
    // internal-data update.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, R, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, R, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Holder model", String32, R, zHolderModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Viewcone Alpha", Degrees, R, vViewAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("Viewcone Gamma", Degrees, R, vViewGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Viewcone Length", Real32, R, vViewLength, PARAM_FLAGS_ALL, 0.0, 500.0),
        PARAM_FIELD("On expression", VarString, R, tOnExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Team expression", VarString, R, tTeamExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Barrel model", String32, R, tParams.zBarrelModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rotationsound", String32, R, tParams.zRotationSound, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Min Alpha (deg)", Real32, R, tParams.vMinAlpha, PARAM_FLAGS_ALL, -360.0, 360.0),
        PARAM_FIELD_RANGE("Max Alpha (deg)", Real32, R, tParams.vMaxAlpha, PARAM_FLAGS_ALL, -360.0, 360.0),
        PARAM_FIELD_RANGE("Max Gamma (deg)", Real32, R, tParams.vMaxGamma, PARAM_FLAGS_ALL, -360.0, 360.0),
        PARAM_FIELD_RANGE("Ammo", Int32, R, tParams.nAmmo, PARAM_FLAGS_ALL, 0.0, 500.0),
        PARAM_FIELD("Alpha speed (deg/sec)", Real32, R, tParams.vAlphaSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma speed (deg/sec)", Real32, R, tParams.vGammaSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Beta speed (deg/sec)", Real32, R, tParams.vBetaSpeed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Accuracy (0..1)", Real32, R, tParams.vAccuracy, PARAM_FLAGS_ALL),
        PARAM_FIELD("WeaponID", String32, R, tParams.zWeaponID, PARAM_FLAGS_ALL),
    };
    // The event ids are read while this table is built, so each getter must return its final id by
    // the time this function runs.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AIGunHolder_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AIGunHolder_UpdateInternalDataHandler},
        {AIDetection_GetAIDetectionEvent(), AIGunHolder_DetectionSourceHandler},
        {AIDetection_GetLineOfSightEvent(), AIGunHolder_SightHandler},
        {AIStationaryGun_GetGunParamsEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             // Hands out the address of the holder's block, so the gun sees later edits but must
             // not keep the pointer beyond the holder's life.
             if (px) *static_cast<AIStationaryGunParams**>(px) = &H(p)->tParams;
         })},
        {ComputerObject_GetDrawEvent(), AIGunHolder_DrawComputerObjectHandler},
        {QTASK_EVENT_RUN, AIGunHolder_RunHandler},
        {QTASK_EVENT_DELETE, AIGunHolder_DeleteHandler},
        {MagicObj_GetUpdateEvent(), AIGunHolder_UpdateAttachmentHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), AIGunHolder_AfterLoadHandler},
        {Serialize_GetDeSerializeDoneEvent(), AIGunHolder_DeSerializeDoneHandler},
    };
    // Children are left out of saving, so the gun is not stored with its holder; the internal-data
    // update finds or makes it again.
    const TaskTypeDesc tDesc = {"AIStationaryGunHolder", (int32)sizeof(AIStationaryGunHolder),
                                SectorInteriorObject_GetTypeId(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &aigunholder.ptList};
    aigunholder.eType = TaskTypeDesc_Register(&tDesc);
    // The script constant needs the id that the registration has just returned.
    Script_RegisterIntConstant("TASKTYPE_AISTATIONARYGUNHOLDER", aigunholder.eType);
}

void AIStationaryGunHolder_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_AISTATIONARYGUNHOLDER");
    TaskTypeDesc_Unregister(&aigunholder.eType);
}
