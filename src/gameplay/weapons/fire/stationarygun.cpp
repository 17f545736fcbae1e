// The mounted gun: its parameters, its handler and ammunition, the aim from its user's input with
// the limits, the kick and the droop, the activation offer from behind, and where its shots start.
#include "gameplay/weapons/fire/stationarygun.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/matrix3.h"
#include "base/qreference.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"
#include "world/world.h"

// Turns a user's turn, look and fire input into the pose of a mounted gun and into shots from a
// weapon handler that the gun creates for itself. Each run settles precision and kick, moves the
// aim within its limits or lets an unmanned barrel sink, asks the handler to fire, then poses the
// barrel and the user's view. The user pointer set on activation decides between the manned and
// the unmanned path, while a separate in-use mark decides whether the gun is offered to others.
// The level's parameters must be applied after creation, since that step selects the models and
// loads the weapon.
#define STATIONARYGUN_DEG (float)(M_PI / 180.0)
#define STATIONARYGUN_DROOP_STEP 0.08726647f  // 5 degrees a tick

// The type id stays undefined until registration, and StationaryGun_From relies on that to answer
// null before the type exists.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} stationarygun;

uint16 StationaryGun_GetTaskType(void) { return stationarygun.eType; }
// The cast is unchecked: it holds because the task is the first thing inside the gun's nested base
// structs. T goes the other way through the named members.
static StationaryGun* G(QTask* p) { return reinterpret_cast<StationaryGun*>(p); }
static QTask* T(StationaryGun* g) { return &g->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
// Accepts types derived from the gun as well. A null task, or a call before registration, gives
// null.
StationaryGun* StationaryGun_From(QTask* p) {
    return p && stationarygun.eType != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(p), stationarygun.eType)
               ? G(p)
               : nullptr;
}

// Lets go of a trigger the user was still holding when he leaves. It reads the fire channel
// through ptUser, so callers must run it before they clear that pointer. With no human user, no
// handler or a fire channel last seen at 0, nothing changes.
static void StationaryGun_ReleaseTrigger(StationaryGun* g) {
    Human* h = g->ptUser ? Human_From(g->ptUser) : nullptr;
    if (!h || !g->ptHandler || h->avLastChannel[HUMANINPUT_FIRE] == 0.0f) return;
    g->ptHandler->atTrigger[0].isReleaseDue = 1;
    g->ptHandler->eStatus = 0;
    g->ptHandler->isAutoFire = 0;
}

// Ends the use completely. The trigger and the view override both need the user, so they are dealt
// with before ptUser is cleared; afterwards the handler loses its weapon object and goes back to
// team -1, the value it was created with.
void StationaryGun_Release(StationaryGun* g) {
    if (!g) return;
    StationaryGun_ReleaseTrigger(g);
    if (Human* h = g->ptUser ? Human_From(g->ptUser) : nullptr)
        if (h->ptHumanView) HumanView_ClearOverride(reinterpret_cast<HumanView*>(h->ptHumanView));
    g->ptUser = nullptr;
    g->isInUse = 0;
    if (g->ptHandler) {
        Weapon_SetWeaponObject(g->ptHandler, nullptr);
        Weapon_SetOwnerTeam(g->ptHandler, -1);
    }
}

// Unlike StationaryGun_Release, this keeps isInUse, the view override and the handler's owner
// data, so the gun is still refused to others and StationaryGun_SetUser is enough to hand it back.
void StationaryGun_ClearUser(StationaryGun* g) {
    if (!g) return;
    StationaryGun_ReleaseTrigger(g);
    g->ptUser = nullptr;
}

void StationaryGun_SetUser(StationaryGun* g, QTask* ptUser) {
    if (g) g->ptUser = ptUser;
}

Vector3d StationaryGun_GetPivot(StationaryGun* g) {
    const MeshHeader* h = ModelObj_GetFirstHeader(g->tInterior.tRigid.tModelObj.ptModel);
    // A missing header or a point array with fewer than eight entries falls back to point 0, so
    // point 1 is not asked of a mount too small to have it.
    const uint32 nPoint = h && h->tFile.avMagic.size() >= 8 ? 1 : 0;
    Vector3d t;
    ModelObj_GetPointPosition(&g->tInterior.tRigid.tModelObj, nPoint, &t);
    return t;
}

// The barrel: the live orientation turned by the applied yaw, the barrel by pitch and yaw, the
// barrel's model at the pivot, and the user's view behind it.
static void StationaryGun_UpdateBarrel(StationaryGun* g) {
    Matrix3 tYaw, tPitch, tTurn;
    Math_MatrixRotationZ(&tYaw, g->vAppliedYaw);
    Math_MatrixRotationX(&tPitch, g->vAppliedPitch);
    // The mount itself takes the yaw but no pitch: its live orientation is base times yaw, while
    // the barrel is base times yaw times pitch. tOrientation stays untouched as the fixed frame,
    // otherwise the yaw would add up from tick to tick.
    Matrix3_Mul(&g->tInterior.tRigid.tModelObj.tOrientation, &g->tOrientation, &tYaw);
    Matrix3_Mul(&tTurn, &tYaw, &tPitch);
    Matrix3_Mul(&g->tBarrelOrientation, &g->tOrientation, &tTurn);
    // Read after the yaw has been written to the model object, because the pivot is a point of
    // that same object.
    g->tBarrelPosition = StationaryGun_GetPivot(g);
    RigidDynCubeObj* w = g->ptWeaponModel;
    // A gun without a barrel model stops here, so its user's view is not overridden either.
    if (!w) return;
    w->tModelObj.tOrientation = g->tBarrelOrientation;
    PlacedModel_Place(w, &g->tBarrelPosition, 0);
    Human* h = g->ptUser ? Human_From(g->ptUser) : nullptr;
    if (!h || !h->ptHumanView) return;
    // 0.5 m behind the pivot and 0.2 m above it, in the barrel's frame.
    const float* M = g->tBarrelOrientation.avM;
    const double y = -2048.0, z = 819.2;
    // Elements 1, 4, 7 are the barrel's forward axis and 2, 5, 8 its up axis. With an identity
    // orientation the eye is the pivot plus (0, -2048, 819.2).
    const Vector3d tEye{g->tBarrelPosition.vX + M[1] * y + M[2] * z, g->tBarrelPosition.vY + M[4] * y + M[5] * z,
                        g->tBarrelPosition.vZ + M[7] * y + M[8] * z};
    HumanView_SetOverride(reinterpret_cast<HumanView*>(h->ptHumanView), &tEye, &g->tBarrelOrientation);
}

// The barrel's model: the weapon type's world model under the gun at the pivot; the old one goes.
static void StationaryGun_NewWeaponModel(StationaryGun* g, const WeaponType* ptType) {
    if (g->ptWeaponModel) QTask_Delete(&g->ptWeaponModel->tModelObj.tDynCubeObj.tQObj.tQTask);
    // Cleared before the early return below, so a weapon type with no usable model leaves null and
    // not a pointer to the deleted barrel.
    g->ptWeaponModel = nullptr;
    // One byte longer than the field, so a name that fills the field completely is still
    // terminated.
    char zModel[sizeof(ptType->zFixedModel) + 1] = {};
    memcpy(zModel, ptType->zFixedModel, sizeof(ptType->zFixedModel));
    if (!zModel[0] || !MTP_GetVirModel(zModel)) return;
    RigidCreateInfo tInfo{};
    tInfo.pzModel = zModel;
    tInfo.ptWorld = g->tInterior.tRigid.tModelObj.ptWorld ? g->tInterior.tRigid.tModelObj.ptWorld : World_ptCurrentWorld;
    // The pose comes from the last StationaryGun_UpdateBarrel, which therefore has to run before
    // this function.
    tInfo.vWorldPosition = g->tBarrelPosition;
    tInfo.tWorldOrientation = tInfo.tLocalOrientation = g->tBarrelOrientation;
    tInfo.nParentBone = -1;
    tInfo.isNoCollision = 1;
    g->ptWeaponModel = reinterpret_cast<RigidDynCubeObj*>(
        QTask_New(T(g), RigidDynCubeObj_GetType(), &tInfo, __FILE__, __LINE__));
}

// Adds its bit to the mask when it cuts the value and leaves the mask alone otherwise, so the
// pitch and yaw results can share one mask. The caller clears the mask first. With limits of -25
// and 25 degrees, 30 comes back as 25 with the bit set.
static float StationaryGun_Clamp(float v, float vLow, float vHigh, uint32 bBit, uint32* pbClamp) {
    if (v < vLow) { *pbClamp |= bBit; return vLow; }
    if (v > vHigh) { *pbClamp |= bBit; return vHigh; }
    return v;
}

static void StationaryGun_RunHandler(QTask* ptQTask) {
    StationaryGun* g = G(ptQTask);
    WeaponType* ptType = g->ptHandler ? Weapon_GetActiveWeaponType(g->ptHandler) : nullptr;
    // Without an active weapon type the spread settles towards 0.
    g->vBasePrecision = ptType ? ptType->avPrecision[0] : 0.0f;
    // Closes 40 % of the gap to the base value per run: with a base of 0, a spread of 1.0 becomes
    // 0.6 and then 0.36.
    g->vPrecision += (g->vBasePrecision - g->vPrecision) * 0.4f;
    // The recovery is the share of the kick lost per run. A value of 0.25 leaves three quarters of
    // it, and the initial 1 removes it at once.
    g->vKickPitch -= g->vKickPitch * g->vKickRecovery;
    g->vKickYaw -= g->vKickYaw * g->vKickRecovery;
    g->vDecayKickPitch = g->vKickPitch;
    g->vDecayKickYaw = g->vKickYaw;
    g->bClamp = 0;
    Human* h = g->ptUser ? Human_From(g->ptUser) : nullptr;
    if (h) {
        // A channel value is a fraction of half a turn: 0.01 moves the aim by 1.8 degrees. The yaw
        // takes the opposite sign of the turn channel.
        g->vPitch += h->avChannel[HUMANINPUT_LOOK] * (float)M_PI;
        g->vYaw += h->avChannel[HUMANINPUT_TURN] * -(float)M_PI;
        // The down limit is itself negative, so it serves directly as the lower bound.
        g->vPitch = StationaryGun_Clamp(g->vPitch, g->vMaxDown * STATIONARYGUN_DEG, g->vMaxUp * STATIONARYGUN_DEG,
                                        STATIONARYGUN_CLAMP_PITCH, &g->bClamp);
        // The remainder keeps its sign and stays inside one full turn, so a sideways limit above
        // 360 degrees never cuts the yaw and such a gun can go round freely.
        g->vYaw = std::fmod(g->vYaw, 2.0f * (float)M_PI);
        g->vYaw = StationaryGun_Clamp(g->vYaw, -g->vMaxSideways * STATIONARYGUN_DEG, g->vMaxSideways * STATIONARYGUN_DEG,
                                      STATIONARYGUN_CLAMP_YAW, &g->bClamp);
        const int isFire = h->avChannel[HUMANINPUT_FIRE] != 0.0f;
        // The trigger is released on the one tick where fire is up now but was down before;
        // clearing eStatus also stops an old shot from being counted as a new one.
        if (!isFire && h->avLastChannel[HUMANINPUT_FIRE] != 0.0f && g->ptHandler) {
            g->ptHandler->atTrigger[0].isReleaseDue = 1;
            g->ptHandler->eStatus = 0;
        }
        g->vAppliedPitch = g->vPitch;
        g->vAppliedYaw = g->vYaw;
        // The kick moves the barrel for players but not for other humans. It is added to the
        // applied angles and never to vPitch or vYaw, so the barrel comes back to the user's own
        // aim as the kick fades.
        if (HumanPlayer_From(g->ptUser)) {
            g->vAppliedPitch += g->vDecayKickPitch;
            g->vAppliedYaw += g->vDecayKickYaw;
        }
        g->vDecayKickPitch *= 0.9f;
        g->vDecayKickYaw *= 0.9f;
        if (isFire && g->ptHandler) {
            Weapon_RequestFire(0, g->ptHandler);
            // Status 1 after the request is taken as a shot. Its kick is stored for the next run,
            // which first applies the recovery: 2 degrees with a recovery of 0.25 show as 1.5.
            if (g->ptHandler->eStatus == 1) {
                // The handler's kick values are in degrees, like the spread, and are converted to
                // radians for the angles only. Kicks of 2 and 1 widen the spread by 1.2 degrees.
                g->vPrecision += 0.4f * (g->ptHandler->vKickAlpha + g->ptHandler->vKickGamma);
                g->vKickPitch += g->ptHandler->vKickAlpha * STATIONARYGUN_DEG;
                g->vKickYaw += g->ptHandler->vKickGamma * STATIONARYGUN_DEG;
                g->vKickRecovery = g->ptHandler->vKickC;
            }
        }
    } else {
        // The aim is zeroed so the next user starts from the centre, but the applied yaw is kept
        // and an abandoned gun goes on pointing where it was left.
        g->vPitch = g->vYaw = 0.0f;
        const float vDroop = 0.9f * g->vMaxDown * STATIONARYGUN_DEG;
        // Steps towards the droop angle without passing it. With a down limit of -25 the target is
        // -22.5, so a level barrel takes four steps of 5 degrees and a last one of 2.5.
        const float d = vDroop - g->vAppliedPitch;
        g->vAppliedPitch += d > STATIONARYGUN_DROOP_STEP ? STATIONARYGUN_DROOP_STEP
                            : d < -STATIONARYGUN_DROOP_STEP ? -STATIONARYGUN_DROOP_STEP
                                                            : d;
    }
    StationaryGun_UpdateBarrel(g);
    if (g->ptHandler) Weapon_RequestRelease(g->ptHandler);
    // The children run last, when the barrel model among them already has this tick's pose.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void StationaryGun_CreateHandler(QTask* ptQTask, void* pxContext) {
    StationaryGun* g = G(ptQTask);
    // The base type creates its part first, since the placed-model setup and the fields below
    // build on it.
    QTask_CallBaseHandler(ptQTask, stationarygun.eType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(&g->tInterior.tRigid, pxContext);
    g->tPosition = g->tBarrelPosition = Vector3d{0, 0, 0};
    g->tOrientation = g->tBarrelOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    memset(g->zHolderModel, 0, sizeof(g->zHolderModel));
    memset(g->zWeaponId, 0, sizeof(g->zWeaponId));
    // Copying one byte less than the cleared buffer keeps the name terminated.
    strncpy(g->zWeaponId, "WEAPON_ID_M2HB", sizeof(g->zWeaponId) - 1);
    g->vMaxUp = 25.0f;
    g->vMaxDown = -25.0f;
    g->vMaxSideways = 90.0f;
    g->nAmmo = -1;
    g->vBasePrecision = g->vPrecision = 0.0f;
    g->vKickRecovery = 1.0f;
    g->vKickPitch = g->vKickYaw = g->vDecayKickPitch = g->vDecayKickYaw = 0.0f;
    g->vPitch = g->vYaw = g->vAppliedPitch = g->vAppliedYaw = 0.0f;
    g->ptUser = nullptr;
    g->bClamp = 0;
    g->isInUse = 0;
    g->ptWeaponModel = nullptr;
    const int32 nId = LevelQTaskID_Find(ptQTask);
    g->ptHandler = Weapon_NewHandler(ptQTask, nId);
    if (g->ptHandler) {
        Weapon_SetAimFactor(g->ptHandler, 0.3f);
        // Team -1 stands for nobody at the gun; activation replaces it with the user's team.
        Weapon_SetOwnerTeam(g->ptHandler, -1);
    }
}

static void StationaryGun_DeleteHandler(QTask* ptQTask) {
    StationaryGun* g = G(ptQTask);
    // The model is dropped and the object removed while the base parts still exist; the base
    // handler runs last, the reverse of creation.
    RigidDynCubeObj_SelectModel(&g->tInterior.tRigid, nullptr);
    PlacedModel_Remove(&g->tInterior.tRigid, 1);
    QTask_CallBaseHandlerNoContext(ptQTask, stationarygun.eType, QTASK_EVENT_DELETE);
}

static void StationaryGun_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    StationaryGun* g = G(ptQTask);
    char zName[STATIONARYGUN_NAME_SIZE + 1] = {};
    memcpy(zName, g->zHolderModel, STATIONARYGUN_NAME_SIZE);
    // An empty or unknown name keeps the present model. The copy with one extra byte covers a name
    // that fills all 32 characters.
    LODVirModel* ptModel = zName[0] ? MTP_GetVirModel(zName) : nullptr;
    if (ptModel && ptModel != g->tInterior.tRigid.tModelObj.ptModel) RigidDynCubeObj_SelectModel(&g->tInterior.tRigid, ptModel);
    g->tInterior.tRigid.tModelObj.tOrientation = g->tOrientation;
    PlacedModel_Place(&g->tInterior.tRigid, &g->tPosition, 1);
    g->vPitch = g->vYaw = g->vKickPitch = g->vKickYaw = 0.0f;
    g->ptUser = nullptr;
    WeaponHandler* w = g->ptHandler;
    char zWeapon[STATIONARYGUN_NAME_SIZE + 1] = {};
    memcpy(zWeapon, g->zWeaponId, STATIONARYGUN_NAME_SIZE);
    // An unknown weapon name adds nothing to the handler, and the code further down then leaves
    // the barrel model as it is too.
    if (w && WeaponType_GetByName(zWeapon)) {
        // Added first so that the fire type info, and through it the ammunition type, can be
        // looked up from the weapon item. For limited ammunition the inventory is then emptied and
        // the weapon added again with 0, so the gun's own number decides the stock.
        Weapon_Add(w, zWeapon, 1);
        if (g->nAmmo == -1) {
            Weapon_SetUnlimitedAmmo(w, 1);
        } else {
            Weapon_SetUnlimitedAmmo(w, 0);
            WeaponFireTypeInfo tInfo{};
            Weapon_GetFireTypeInfo(0, w, Weapon_FindWeaponItem(zWeapon, w), &tInfo);
            if (tInfo.ptAmmoType) {
                Weapon_ClearInventory(w);
                Weapon_Add(w, zWeapon, 0);
                const char* zAmmo = tInfo.ptAmmoType->tId.zId;
                // The limit is set before any rounds are added. With nAmmo at 200, an existing
                // count of 500 is cut to 200 and one of -1 is raised to 0.
                Weapon_SetAmmoLimit(zAmmo, w, g->nAmmo);
                if (AmmoItem* a = Weapon_FindAmmoItem(zAmmo, w))
                    a->nAmmoCount = a->nAmmoCount < 0 ? 0 : (a->nAmmoCount > g->nAmmo ? g->nAmmo : a->nAmmoCount);
                Weapon_AddAmmo(zAmmo, w, g->nAmmo);
                Weapon_RequestReload(w);
            }
        }
        Weapon_RequestActivate(zWeapon, w, 1);
    }
    // This first pass computes the pose at which the new barrel model is created; the second pass
    // below places that model through the usual path.
    StationaryGun_UpdateBarrel(g);
    const WeaponType* ptType = WeaponType_GetByName(zWeapon);
    if (ptType) StationaryGun_NewWeaponModel(g, ptType);
    StationaryGun_UpdateBarrel(g);
}

// Offered only from behind: the asker on the negative side of the gun's second axis.
static void StationaryGun_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    StationaryGun* g = G(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    // A gun in use makes no offer, even while its user pointer is null after
    // StationaryGun_ClearUser.
    if (!q || g->isInUse) return;
    const Vector3d P = Game_GetObjectPointPosition(ptQTask, 0);
    const float* m = g->tOrientation.avM;
    // The offset from point 0 projected on the base's forward axis, which ignores how far the gun
    // is currently turned. With an identity orientation an asker at +4096 on the second axis is
    // refused and one at -4096 accepted; exactly beside it, at 0, also passes.
    const double vSide = (q->tPosition.vX - P.vX) * m[1] + (q->tPosition.vY - P.vY) * m[4] + (q->tPosition.vZ - P.vZ) * m[7];
    if (vSide > 0.0) return;
    Math_VectorOp(&P, q, ptQTask);
}

static void StationaryGun_ActivateHandler(QTask* ptQTask, void* pxContext) {
    StationaryGun* g = G(ptQTask);
    const StationaryGunActivation* a = static_cast<const StationaryGunActivation*>(pxContext);
    // A context with the flag set, or with no human, skips the takeover and leaves any present
    // user in place. The in-use mark below is set in all these cases.
    if (a && !a->isFlag && a->ptHuman) {
        g->ptUser = a->ptHuman;
        if (g->ptHandler) {
            Weapon_SetWeaponObject(g->ptHandler, a->ptHuman);
            if (Human* h = Human_From(a->ptHuman)) Weapon_SetOwnerTeam(g->ptHandler, h->eTeam);
        }
    }
    g->isInUse = 1;
}

// Where the shots start: 2 m ahead of a player's view, turned by up to the gun's precision.
static void StationaryGun_ParentParametersHandler(QTask* ptQTask, void* pxContext) {
    StationaryGun* g = G(ptQTask);
    WeaponParentParameters* r = static_cast<WeaponParentParameters*>(pxContext);
    HumanPlayer* p = HumanPlayer_From(g->ptUser);
    if (!r || !g->ptUser) return;
    Vector3d E;
    Matrix3 M;
    // The view comes first because StationaryGun_UpdateBarrel has placed it behind the barrel. A
    // player without one is served from his eye offset and body orientation.
    if (p && p->tHuman.ptHumanView) {
        const HumanView* v = reinterpret_cast<const HumanView*>(p->tHuman.ptHumanView);
        E = *HumanView_GetPos(v);
        M = *HumanView_GetOrientation(v);
    } else if (p) {
        E = HumanView_GetEyeOffset(&p->tHuman);
        M = *Human_GetOrientation(&p->tHuman);
    } else {
        // A crew of the AI: 1 m ahead of the barrel along the barrel.
        const float* b = g->tBarrelOrientation.avM;
        // This branch returns before the spread is computed, so the orientation handed back is
        // exactly the barrel's.
        r->avPosition[0] = g->tBarrelPosition.vX + 4096.0 * b[1];
        r->avPosition[1] = g->tBarrelPosition.vY + 4096.0 * b[4];
        r->avPosition[2] = g->tBarrelPosition.vZ + 4096.0 * b[7];
        r->tOrientation = g->tBarrelOrientation;
        return;
    }
    const float vAngle = Weapon_RandomFloat() * g->vPrecision * STATIONARYGUN_DEG;
    const float vAround = Weapon_RandomFloat() * 2.0f * (float)M_PI;
    Matrix3 tTurn, tSpin, tDeviation;
    // The tilt about X opens the angle and the spin about the forward axis Y chooses its
    // direction, so shots spread in a cone around the line of sight. With a precision of 2, a
    // random value of 0.5 tilts the shot by 1 degree.
    Math_MatrixRotationY(&tSpin, vAround);
    Math_MatrixRotationX(&tTurn, vAngle);
    Matrix3_Mul(&tDeviation, &tSpin, &tTurn);
    Matrix3_Mul(&r->tOrientation, &M, &tDeviation);
    const float* f = M.avM;
    // The start lies on the undeviated line of sight; the spread changes the direction of the shot
    // and not its origin.
    r->avPosition[0] = E.vX + 8192.0 * f[1];
    r->avPosition[1] = E.vY + 8192.0 * f[4];
    r->avPosition[2] = E.vZ + 8192.0 * f[7];
}

void StationaryGun_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, StationaryGun, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, StationaryGun, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Holder model", String32, StationaryGun, zHolderModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Weapon ID", String32, StationaryGun, zWeaponId, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max up angle", Real32, StationaryGun, vMaxUp, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max down angle", Real32, StationaryGun, vMaxDown, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max sideways angle", Real32, StationaryGun, vMaxSideways, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Ammo", Int32, StationaryGun, nAmmo, PARAM_FLAGS_ALL, -1, 100000),
    };
    // Built at run time because most event ids come from function calls; those events and the
    // parent type must be registered before this.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, StationaryGun_CreateHandler},
        {QTASK_EVENT_RUN, StationaryGun_RunHandler},
        {QTASK_EVENT_DELETE, StationaryGun_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), StationaryGun_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), StationaryGun_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             if (px) *static_cast<int32*>(px) = LEVELOBJECT_ACTIVATE_STATIONARYGUN;
         })},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE), StationaryGun_ActivateHandler},
        {Weapon_GetParentParametersEvent(), StationaryGun_ParentParametersHandler},
        {Weapon_GetPrecisionEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             if (px) static_cast<WeaponPrecisionRequest*>(px)->vPrecision = G(p)->vPrecision;
         })},
        // The barrel carries the muzzle flashes and the cases.
        {Weapon_GetWeaponObjectEvent(), static_cast<QTaskEventHandler>([](QTask* p, void* px) {
             if (px && G(p)->ptWeaponModel) static_cast<WeaponObjectRequest*>(px)->ptObject = &G(p)->ptWeaponModel->tModelObj;
         })},
    };
    TaskTypeDesc tDesc = {"StationaryGun", (int32)sizeof(StationaryGun), SectorInteriorObject_GetTypeId(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                          &stationarygun.ptList};
    stationarygun.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("TASKTYPE_STATIONARYGUN", stationarygun.eType);
}

void StationaryGun_UnregisterTaskType(void) {
    // The script name goes first, while the type it stands for is still registered.
    Script_UnregisterSymbol("TASKTYPE_STATIONARYGUN");
    TaskTypeDesc_Unregister(&stationarygun.eType);
}
