// The small accessors of a human that the child types, the AI and the object code call: reads of
// the record, the lock and enable switches, and the weak references to the ground, activation and
// use objects. They keep no state of their own.
#include <chrono>

#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/weapontypeanim.h"
#include "gameplay/weapons/handler/weaponhandler.h"

// Takes the address of the human's field rather than its value, so that the field itself is
// cleared along with the reference. The setters below depend on this: given a null object they
// store nothing after the release.
static void Human_ReleaseRef(QTaskRef** pptRef) { QReference_DeleteAndClear(pptRef, &QTask_tQTaskRefMemPool); }

// The references are weak, so a target that existed last tick may be gone now. Callers test the
// result for null on each use instead of keeping the pointer.
static QTask* Human_RefTask(const QTaskRef* ptRef) { return static_cast<QTask*>(QReference_GetObjectOrNull(ptRef)); }

// Points into the human's own record, so a write through the result moves the human, and the
// pointer lasts no longer than the human does.
Vector3d* Human_GetPosition(Human* ptHuman) { return &ptHuman->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition; }
Matrix3* Human_GetOrientation(Human* ptHuman) { return &ptHuman->tBoneDynCubeObj.tModelObj.tOrientation; }
int Human_IsDead(const Human* ptHuman) { return ptHuman->isDead != 0; }
int Human_IsInWorld(const Human* ptHuman) { return ptHuman->isInWorld != 0; }
int32 Human_GetTeam(const Human* ptHuman) { return ptHuman->eTeam; }
int32 Human_GetStateState(const Human* ptHuman) { return ptHuman->State.nStateState; }

WeaponTypeAnim* Human_GetActiveWeaponAnim(Human* ptHuman, int* pisIdle) {
    // Cleared before the early return below, so a human without a handler or an active weapon type
    // reports 0 and not the caller's old value.
    if (pisIdle) *pisIdle = 0;
    WeaponHandler* w = reinterpret_cast<WeaponHandler*>(ptHuman->ptWeaponHandler);
    WeaponType* t = w ? Weapon_GetActiveWeaponType(w) : nullptr;
    if (!t) return nullptr;
    const uint8* pSkeleton = ptHuman->tBoneDynCubeObj.ptSkeleton;
    const uint16 eTable = WeaponTypeAnim_GetType();
    WeaponTypeAnim* ptFound = nullptr;
    for (int32 i = 0; i < 2 && !ptFound; i++) {
        QTask* pt = t->aptAnimTable[i];
        // The type is checked before the cast, so an empty slot or a task of another type is
        // passed over. With slot 0 unusable the loop still reaches slot 1.
        if (!pt || QTask_GetType(pt) != eTable) continue;
        WeaponTypeAnim* ptTable = reinterpret_cast<WeaponTypeAnim*>(pt);
        // The key is matched by address against the skeleton, not by content. The null test keeps
        // a table without a key from matching a human without a skeleton. Slot 1 is the fallback
        // and is taken without any comparison.
        if (i == 1 || (ptTable->pModelAnimKey && ptTable->pModelAnimKey == pSkeleton)) ptFound = ptTable;
    }
    if (pisIdle)
        *pisIdle = ptFound && !ptHuman->isDead && ptHuman->ePose == HUMAN_POSE_STAND &&
                   ptHuman->tAnimState.ptFullBody && ptHuman->tAnimState.isUpperBodyEnabled;
    return ptFound;
}

int Human_IsPlayer(const QTask* ptQTask) {
    // The null test comes first because otherwise a null task would equal an absent player and
    // count as one.
    return ptQTask && Game_GetGameTask() && Game_GetPlayer(0) == ptQTask;
}

void Human_SetHumanAI(Human* ptHuman, QTask* ptHumanAI) { ptHuman->ptHumanAI = ptHumanAI; }
int Human_HasHumanAI(QTask* ptQTask) {
    // Human_From gives null for a task that is no human, so any task may be passed here.
    Human* h = Human_From(ptQTask);
    return h && h->ptHumanAI;
}

// Only raises a flag: the human still exists when this returns, and the caller may go on using it.
void Human_RequestDelete(Human* ptHuman) { ptHuman->isDelete = 1; }
void Human_SetCameraMode(Human* ptHuman, int32 eMode) { ptHuman->eHumanCameraMode = eMode; }
void Human_LockOrientation(Human* ptHuman) { ptHuman->isLockOrientation = 1; }
void Human_UnlockOrientation(Human* ptHuman) { ptHuman->isLockOrientation = 0; }
void Human_LockActivate(Human* ptHuman) { ptHuman->isLockActivate = 1; }
void Human_UnlockActivate(Human* ptHuman) {
    ptHuman->isLockActivate = 0;
    // Unlocking is not the plain reverse of locking: it also raises this flag, which
    // Human_LockActivate leaves alone.
    ptHuman->isCheckActivateButton = 1;
}
void Human_DisableCollision(Human* ptHuman) { ptHuman->isDisableCollision = 1; }
void Human_EnableCollision(Human* ptHuman) { ptHuman->isDisableCollision = 0; }
void Human_DisableDeltaTranslation(Human* ptHuman) {
    ptHuman->isDisableDeltaTranslation = 1;
    // Movement already gathered is dropped along with the switch, and enabling again does not
    // bring it back.
    ptHuman->tDeltaTranslation = Vector3{0, 0, 0};
}
void Human_EnableDeltaTranslation(Human* ptHuman) { ptHuman->isDisableDeltaTranslation = 0; }
void Human_DisableDeltaTranslationScale(Human* ptHuman) { ptHuman->isDisableDeltaTranslationScale = 1; }
void Human_EnableDeltaTranslationScale(Human* ptHuman) { ptHuman->isDisableDeltaTranslationScale = 0; }
void Human_LockChannels(Human* ptHuman) {
    // Both ticks' records are zeroed together, so comparing them shows no channel changing at the
    // moment of the lock.
    for (int32 i = 0; i < HUMAN_CHANNELS; i++) ptHuman->avChannel[i] = ptHuman->avLastChannel[i] = 0.0f;
    ptHuman->isLockChannel = 1;
}
void Human_UnlockChannels(Human* ptHuman) { ptHuman->isLockChannel = 0; }
void Human_HideFlatShadow(Human* ptHuman) {
    // The two flags are kept opposite: isShadow is 1 while the flat shadow is hidden.
    // Human_ShowFlatShadow and Human_ResetAfterDeath write the reverse pair.
    ptHuman->isShadow = 1;
    ptHuman->isFlatShadowOn = 0;
}
void Human_ShowFlatShadow(Human* ptHuman) {
    ptHuman->isShadow = 0;
    ptHuman->isFlatShadowOn = 1;
}
void Human_SetLightFlash(Human* ptHuman, int32 nTicks) { ptHuman->nLightFlashTicks = nTicks; }
// Compared with 0 before narrowing, since a plain cast to uint8 would turn a value such as 256
// into 0.
void Human_SetRunning(Human* ptHuman, int isRunning) { ptHuman->isRunning = (uint8)(isRunning != 0); }

// Touches these six flags only. The damage record, body state, pose and isInWorld keep what they
// held at death.
void Human_ResetAfterDeath(Human* ptHuman) {
    ptHuman->isDead = 0;
    ptHuman->isBodyAtRest = 1;
    ptHuman->isBloodPoolDone = 0;
    ptHuman->isFlatShadowOn = 1;
    ptHuman->isShadow = 0;
    ptHuman->isBloodPoolSuppressed = 0;
}

void Human_SetTimeStamp(Human* ptHuman) {
    // The steady clock is the high-resolution counter; its start is the first call's, close enough
    // to the program's start for a stamp that is only compared with later stamps.
    static const std::chrono::steady_clock::time_point tStart = std::chrono::steady_clock::now();
    // Read after the static start is set, so the difference is never negative. Part milliseconds
    // are cut off: 1.9996 seconds gives 1999.
    const auto tNow = std::chrono::steady_clock::now();
    ptHuman->nTimeStamp = (int32)std::chrono::duration_cast<std::chrono::milliseconds>(tNow - tStart).count();
}

QTask* Human_GetGroundTask(const Human* ptHuman) { return Human_RefTask(ptHuman->ptGroundQTaskRef); }
QTask* Human_GetActivateObject(const Human* ptHuman) { return Human_RefTask(ptHuman->ptActivateObjectRef); }
QTask* Human_GetUseObject(const Human* ptHuman) { return Human_RefTask(ptHuman->ptUseObjectRef); }

void Human_SetActivateObject(Human* ptHuman, QTask* ptObject) {
    // The old reference goes first, since the assignment below would overwrite the only pointer to
    // it. Passing the same object again simply makes a new reference.
    Human_ReleaseRef(&ptHuman->ptActivateObjectRef);
    if (ptObject) ptHuman->ptActivateObjectRef = QTaskRef_New(ptObject, __FILE__, __LINE__);
}

void Human_SetUseObject(Human* ptHuman, QTask* ptObject) {
    Human_ReleaseRef(&ptHuman->ptUseObjectRef);
    if (ptObject) ptHuman->ptUseObjectRef = QTaskRef_New(ptObject, __FILE__, __LINE__);
}

int Human_IsOnMovingRigidPlatform(const Human* ptHuman) { return ptHuman->isGroundRigidObj && ptHuman->isPlatformMoving; }

int32 Human_ApplyAmmoLimit(int32 nCount, int32 nLimit) {
    // Tested before the clamp, so with no limit even a negative count comes back unchanged. With a
    // limit of 20, 30 gives 20, -5 gives 0 and 12 stays 12.
    if (nLimit == -1) return nCount;
    if (nCount < 0) return 0;
    return nCount > nLimit ? nLimit : nCount;
}

// The brains of this program have no invulnerability yet.
int Human_IsAIInvulnerable(const Human*) { return 0; }
