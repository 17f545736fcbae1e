// The gun fire type (see gun.h): its parameter list, its answers of the weapon-type events and the
// shot. The random draws of one shot come in a fixed order (per bullet angle then radius, then the
// alpha kick, then the gamma kick): saves and replays rely on it.
#include "gameplay/weapons/fire/gun.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/enumtype.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qreference.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "base/appcontext.h"
#include "gameplay/ai/brain/aievent.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/effects/guncasing.h"
#include "gameplay/weapons/effects/gunshoteffect.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "world/modelobj.h"
#include "script/script.h"

// A weapon slot of this type keeps a gun's settings in a parameter task, and a shot is worked out
// from them in one call. A fire request first brings the projectile type's own parameters up to
// date, then sends that type one create request per bullet, and writes the rounds, delay and kick
// into the record the handler passed in. AI alerts, visual effects and sounds follow, reading the
// restored aim and the rounds just written, so they must stay after those steps. The active fire
// mode and the loaded rounds belong to the handler's item, not to the gun.
#define GUN_SILENCED_RANGE 20480.0f  // 5 m: heard no further is a silenced gun
#define GUN_VISUAL_RANGE 614400.0f   // 150 m: how far a loud gun's flash is seen

// The type number stays undefined until registration. It is what Gun_CreateParameters uses to
// create parameter tasks, so no gun can be created before then.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList;
} gun;

static Gun* AsGun(QTask* ptQTask) { return reinterpret_cast<Gun*>(ptQTask); }
static const float gun_vDegree = 3.14159265358979f / 180.0f;

// The delay between shots, rounded to the nearest whole step by adding one half before truncating.
// 600 rounds a minute gives 0.1 * 30 + 0.5 = 3.5, so 3; 700 gives about 3.07, also 3, so nearby
// rates can fire equally fast. The lowest rate, 1, gives 1800. Rates below 1 are raised to 1 here
// as well, so the division holds even for a value Gun_CheckRate has not seen.
int32 Gun_FireDelay(int32 nRoundsPerMinute) {
    if (nRoundsPerMinute < 1) nRoundsPerMinute = 1;
    return Q_TruncToInt(60.0f / (float)nRoundsPerMinute * 30.0f + 0.5f);
}

/*
==============================================================================
PARAMETERS
==============================================================================
*/
static void Gun_Create(QTask* ptQTask, void*) {
    Gun* ptGun = AsGun(ptQTask);
    // Clears only what follows the task header, which belongs to the task system and is already in
    // use when this event arrives. Fields not set below therefore start as zero, empty names and
    // null pointers.
    memset(reinterpret_cast<uint8*>(ptGun) + sizeof(QTask), 0, sizeof(Gun) - sizeof(QTask));
    ptGun->nAmmoTypeID = -1;
    ptGun->eAmmoDisplayType = 1;
    ptGun->nBulletsPerRound = 1;
    ptGun->nRoundsPerClip = 1;
    ptGun->nRoundsPerMinute = 1;
    ptGun->vMuzzleFlashSize = 0.25f;
    ptGun->vKickbackDamping = 0.2f;
    ptGun->vCrosshairDamping = 0.2f;
    ptGun->vEffectiveRange = 100.0f;
    ptGun->vReloadTime = 1.0f;
    ptGun->vMuzzleVelocity = 1.0f;
    // A floor of 1 gives every round the full kick whatever the attack and acceleration are, since
    // Gun_Kick clamps the sum to 1.
    ptGun->vKickFactorFloor = 1.0f;
    ptGun->vKickFactorAttack = 5.0f;
    ptGun->vKickFactorAcceleration = 2.0f;
    ptGun->eProjectileType = TASKTYPE_NONE;
    // Must start equal to the projectile type above: Gun_BindProjectile compares the two, and
    // equal values mean that no parameter task exists yet and none is wanted.
    ptGun->eProjectileTypeInUse = TASKTYPE_NONE;
    // In world units, unlike the effective range, which is in metres: 409600 / 4096 = 100 m.
    ptGun->vAIDetectionRange = 409600.0f;
}

// The projectile type's own parameter task follows "Projectile TaskType" whenever it changed.
static void Gun_BindProjectile(Gun* ptGun) {
    // Makes the call cheap enough to repeat before each shot. When the type did change, the old
    // parameter task is deleted before its pointer is overwritten, or it would be left without an
    // owner. The type in use is noted last.
    if (ptGun->eProjectileTypeInUse == ptGun->eProjectileType) return;
    WeaponType_DeleteParameters(&ptGun->ptProjectileParameters);
    ptGun->ptProjectileParameters = WeaponType_CreateParameters(&ptGun->tQTask, ptGun->eProjectileType);
    ptGun->eProjectileTypeInUse = ptGun->eProjectileType;
}

// A rate of 0 rounds a minute or less would divide the fire delay by nothing: it is refused and
// the gun keeps firing once a minute, as a new gun does.
static void Gun_CheckRate(Gun* ptGun) {
    if (ptGun->nRoundsPerMinute > 0) return;
    // Warns before the value is replaced, so the message shows the refused number.
    Error_Warning("Gun: \"Rounds Per Minute\" of %d refused, 1 kept\n", ptGun->nRoundsPerMinute);
    ptGun->nRoundsPerMinute = 1;
}

// The flash textures by their sprite names, through the game's texture cache (loaded with the level).
static void Gun_RequestFlashTextures(Gun* ptGun) {
    // An empty sprite name gives a null texture without asking the cache. Both pointers are set on
    // each call, so a name that has been emptied also drops its old texture.
    ptGun->ptFlashFrontTexture = ptGun->zFlashFrontSprite[0] ? GameTexture_Request(ptGun->zFlashFrontSprite) : nullptr;
    ptGun->ptFlashSideTexture = ptGun->zFlashSideSprite[0] ? GameTexture_Request(ptGun->zFlashSideSprite) : nullptr;
}

// Runs after parameters were edited. The projectile binding is not renewed here: a changed
// projectile type is picked up by Gun_Fire before the next shot.
static void Gun_UpdateInternalData(QTask* ptQTask, void*) {
    Gun_CheckRate(AsGun(ptQTask));
    Gun_RequestFlashTextures(AsGun(ptQTask));
}

// As for an edit, but the projectile's parameters are bound at once, so that they exist before the
// first shot after loading.
static void Gun_AfterLoad(QTask* ptQTask) {
    Gun_CheckRate(AsGun(ptQTask));
    Gun_RequestFlashTextures(AsGun(ptQTask));
    Gun_BindProjectile(AsGun(ptQTask));
}

// The projectile's parameter task is created by this gun in Gun_BindProjectile, so the gun must
// also release it.
static void Gun_Delete(QTask* ptQTask) { WeaponType_DeleteParameters(&AsGun(ptQTask)->ptProjectileParameters); }

static void Gun_CreateParameters(QTask*, void* pxContext) {
    FireType_AnswerCreate(gun.eType, pxContext);
    // The answer is read back from the same request that FireType_AnswerCreate filled. It can be
    // null, in which case there is nothing to bind.
    QTask* ptGun = static_cast<WeaponTypeParametersRequest*>(pxContext)->ptResult;
    if (ptGun) Gun_BindProjectile(AsGun(ptGun));
}

static void Gun_GetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponTypeAmmoSlot* ptSlot = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    // Serves both ways of calling: sent to a gun task, that task is used; sent to the type with a
    // null task, the gun is the slot's parameter task. Without either, the slot is left untouched.
    Gun* ptGun = AsGun(ptQTask ? ptQTask : ptSlot->ptParameters);
    if (!ptGun) return;
    ptSlot->pxAmmoType = AmmoType_Get(ptGun->nAmmoTypeID);
    ptSlot->anWord[0] = 1;
    // Bullets per shot and rounds used are separate: a shot of eight pellets answers 1 round and 8
    // bullets.
    ptSlot->anWord[1] = ptGun->nBulletsPerRound;
    ptSlot->nAmount = ptGun->nRoundsPerClip;
}

// The HUD's ammunition of the weapon shown: its loaded rounds and the spare rounds of its
// ammunition type's pool, "%4d/%4d", written into the slot's display block for the HUD to draw at
// its ammunition rectangle; nothing without a pool of that type.
static void Gun_StatusDisplay(QTask* ptQTask, void* pxContext) {
    WeaponTypeSlotStatusRequest* ptRequest = static_cast<WeaponTypeSlotStatusRequest*>(pxContext);
    if (!ptRequest || !ptRequest->pnAmmoDisplay || !ptRequest->ptHandler) return;
    Gun* ptGun = AsGun(ptQTask ? ptQTask : ptRequest->ptParameters);
    if (!ptGun) return;
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(ptRequest->ptHandler);
    const AmmoItem* ptPool = Weapon_FindAmmoItemOfType(AmmoType_Get(ptGun->nAmmoTypeID), ptHandler);
    if (!ptPool) return;
    // 28 bytes are enough for any pair of 32-bit numbers: at most 11 characters each, the slash
    // and the final zero make 24. nShownRounds comes from the request, the spare count from the
    // pool.
    snprintf(reinterpret_cast<char*>(ptRequest->pnAmmoDisplay), 28, "%4d/%4d", (int)ptRequest->nShownRounds,
             (int)ptPool->nAmmoCount);
}

/*
==============================================================================
FIRING
==============================================================================
*/
static void Gun_Normalise(Vector3* v) {
    float vLength = sqrtf(v->vX * v->vX + v->vY * v->vY + v->vZ * v->vZ);
    // Dividing by a zero length would spread NaN into the whole pellet frame.
    if (vLength == 0.0f) return;  // a zero axis is left as it is
    v->vX /= vLength, v->vY /= vLength, v->vZ /= vLength;
}

static Vector3 Gun_Cross(const Vector3& a, const Vector3& b) {
    return Vector3{a.vY * b.vZ - a.vZ * b.vY, a.vZ * b.vX - a.vX * b.vZ, a.vX * b.vY - a.vY * b.vX};
}

// One pellet's frame: the aim direction moved by a random offset within the spread cone, and the
// right and up axes built around it again.
static void Gun_SpreadFrame(const Matrix3* ptAim, float vSpread, Matrix3* ptOut) {
    // Two statements' worth of draws whose order matters: the first sets the angle around the aim,
    // the second the distance from it. Swapping them would change the pellets produced by the same
    // random sequence.
    float u1 = Weapon_RandomFloat(), u2 = Weapon_RandomFloat();
    float vPhi = 2.0f * 3.14159265358979f * u1;
    // The offset is measured on a plane one unit ahead, so its tangent gives the angle: for a
    // spread of 5 degrees, tan is about 0.087 and a draw of 0.5 puts the pellet about 2.5 degrees
    // off the aim. The distance is linear in the draw, not in the area, so pellets gather towards
    // the middle.
    float r = tanf(vSpread * gun_vDegree) * u2;
    Vector3 tRight, tForward, tUp;
    Matrix3_GetColumnX(&tRight, ptAim);
    Matrix3_GetColumnY(&tForward, ptAim);
    Matrix3_GetColumnZ(&tUp, ptAim);
    float a = r * sinf(vPhi), c = r * cosf(vPhi);
    Vector3 tDir = {a * tRight.vX + tForward.vX + c * tUp.vX, a * tRight.vY + tForward.vY + c * tUp.vY,
                    a * tRight.vZ + tForward.vZ + c * tUp.vZ};
    Gun_Normalise(&tDir);
    // Forward crossed with the old up gives the new right, and right crossed with forward the new
    // up. With forward (0, 1, 0) and up (0, 0, 1) this yields (1, 0, 0) and (0, 0, 1), the same
    // handedness as the aim. The order of the operands must be kept, or an axis flips.
    Vector3 tNewRight = Gun_Cross(tDir, tUp);
    Gun_Normalise(&tNewRight);
    Vector3 tNewUp = Gun_Cross(tNewRight, tDir);
    Gun_Normalise(&tNewUp);
    *ptOut = *ptAim;
    Matrix3_SetColumnX(ptOut, &tNewRight);
    Matrix3_SetColumnY(ptOut, &tDir);
    Matrix3_SetColumnZ(ptOut, &tNewUp);
}

static float Gun_Clamp(float v, float vLow, float vHigh) { return v < vLow ? vLow : (v > vHigh ? vHigh : v); }

// Draws the two kicks, scales them by how long the trigger has been held and answers both damping
// factors. The draws are made even when the limits are zero, which keeps the random sequence the
// same for all guns.
static void Gun_Kick(Gun* ptGun, WeaponFireRecord* ptRecord) {
    // With limits of -1 and 2, a draw of 0.5 gives 0.5 * 3 - 1 = 0.5 degrees, and the draws cover
    // the span from -1 to 2. The clamp further down holds the result within the limits.
    float a = Weapon_RandomFloat() * (ptGun->vMaxAlphaKick - ptGun->vMinAlphaKick) - fabsf(ptGun->vMinAlphaKick);
    float g = Weapon_RandomFloat() * (ptGun->vMaxGammaKick - ptGun->vMinGammaKick) - fabsf(ptGun->vMinGammaKick);
    float vAttack = ptGun->vKickFactorAttack > 0.0f ? (float)ptRecord->nRoundsInPull / ptGun->vKickFactorAttack : 1.0f;
    // The kick grows over the pull. With attack 5, acceleration 2 and floor 0.2, a round count of
    // 3 gives 0.6 squared + 0.2 = 0.56 of the kick; from 5 on the ratio stops at 1 and the sum is
    // clamped to 1.
    float k = powf(vAttack < 1.0f ? vAttack : 1.0f, ptGun->vKickFactorAcceleration) + ptGun->vKickFactorFloor;
    k = Gun_Clamp(k, 0.0f, 1.0f);
    ptRecord->vKickAlpha = Gun_Clamp(a, ptGun->vMinAlphaKick, ptGun->vMaxAlphaKick) * k;
    ptRecord->vKickGamma = Gun_Clamp(g, ptGun->vMinGammaKick, ptGun->vMaxGammaKick) * k;
    ptRecord->vKickC = ptGun->vKickbackDamping;
    ptRecord->vKickFactor = ptGun->vCrosshairDamping;
}

// The first shot of a pull sounds: a plain sound once, or a looped one with its tail queued after.
static void Gun_FireSounds(Gun* ptGun, WeaponFireRecord* ptRecord) {
    WeaponItem* ptItem = Weapon_GetActiveItem(ptRecord->ptHandler);
    if (ptRecord->nTicksHeld != 0 || !ptItem || !ptItem->ptWeaponType) return;
    // The cast turns a negative mode into a large number, so one comparison covers both ends. A
    // mode outside the three sound slots uses the first.
    int32 m = (uint32)ptItem->nFireMode < 3 ? ptItem->nFireMode : 0;
    // Even a looped sound is played plainly when the mode's round count equals the whole clip. Its
    // tail then comes from Gun_Release, which tests the same equality; the two conditions must be
    // changed together or the tail is lost or heard twice.
    if (!ptGun->aisFireSoundLooped[m] || ptItem->ptWeaponType->anRounds[m] == ptGun->nRoundsPerClip) {
        Weapon_PlaySound(ptGun->azFireSound1[m], 0, ptRecord->ptHandler);
        return;
    }
    // Empties the queue first so that sounds left from an earlier pull do not play before this
    // one.
    Weapon_ClearSoundQueue(ptRecord->ptHandler);
    Weapon_QueueSound(ptGun->azFireSound1[m], ptRecord->ptHandler, ptItem->ptWeaponType->avFireSoundStop[m]);
    Weapon_QueueSound(ptGun->zFireSound2, ptRecord->ptHandler, -1.0f);
}

// Builds the velocity in the weapon's own axes (right, forward, up) and turns it into world axes.
// At 30 degrees a weapon of type 0 throws the case at 0.87 of the speed to the right, the full
// speed forward and 0.5 upward; other types get no forward part.
void Gun_CasingVelocity(const Matrix3* ptWeapon, float vAngle, int32 eWeaponType, float* avOut) {
    const float a = vAngle * gun_vDegree;
    const float avLocal[3] = {GUN_CASING_SPEED * cosf(a), eWeaponType == 0 ? GUN_CASING_SPEED : 0.0f,
                              GUN_CASING_SPEED * sinf(a)};
    const float* M = ptWeapon->avM;
    // The matrix is stored by rows with the weapon's axes as columns, so each world component is
    // one row times the local vector.
    for (int r = 0; r < 3; r++) avOut[r] = M[r * 3] * avLocal[0] + M[r * 3 + 1] * avLocal[1] + M[r * 3 + 2] * avLocal[2];
}

// The flash at the muzzle and the case out of the port of the weapon model that fired (the
// parity of the rounds fired picks one of two), neither while the owner looks through a scope.
// A dedicated server shows nothing.
static void Gun_Effects(Gun* ptGun, WeaponFireRecord* ptRecord) {
    // An event number equal to QTASK_MAX_EVENTS means the weapon-object event is not registered,
    // so there is nobody to ask for the model.
    if (AppContext_IsDedicatedServer() || Weapon_GetWeaponObjectEvent() == QTASK_MAX_EVENTS) return;
    WeaponHandler* ptHandler = ptRecord->ptHandler;
    if (Weapon_GetZoomMode(ptHandler) != 0) return;
    // Uses the count Gun_Fire has just written, so this must run after it. The unsigned cast keeps
    // the result at 0 or 1 even for a negative count.
    const int32 nParity = (int32)((uint32)ptRecord->nRoundsFired % 2u);
    WeaponObjectRequest tRequest = {nullptr, nParity, 0};
    // The owner answers with the weapon model; without an owner the handler is asked instead. If
    // the answer stays null, neither flash nor case is made.
    QTask_TriggerOptionalQTaskEvent(ptRecord->ptOwner ? ptRecord->ptOwner : &ptHandler->tQTask, Weapon_GetWeaponObjectEvent(),
                            &tRequest);
    ModelObj* w = tRequest.ptObject;
    if (!w) return;
    Human* ptShooter = ptRecord->ptWeaponObject ? Human_From(ptRecord->ptWeaponObject) : nullptr;
    // Sets only the colour of the light on the shooter; its duration is set by Gun_AlertAI, and
    // only for a loud gun.
    if (ptShooter) ptShooter->tLightFlashColour = Vector3{1.0f, 0.8f, 0.5f};
    MuzzleFlash_Create(ptGun->ptFlashFrontTexture, ptGun->ptFlashSideTexture, &ptHandler->tQTask,
                       ptGun->vMuzzleFlashSize, nParity);
    if (!ptGun->zCasingModel[0] || !ptRecord->ptWeaponObject) return;
    QTask* ptContainer = EffectContainer_Get();
    if (!ptContainer) return;
    const int32 eWeaponType = ptRecord->ptWeaponType ? ptRecord->ptWeaponType->eWeaponType : 0;
    // The draw is cut to whole degrees and centred on 30 for weapon type 0, on 60 for others: a
    // draw of 0.5 gives 10 - 10 + 30 = 30. It is taken after the spread and kick draws, because
    // Gun_Fire runs Gun_Kick first.
    const float vAngle = (float)Q_TruncToInt(Weapon_RandomFloat() * 20.0f) - 10.0f + (eWeaponType == 0 ? 30.0f : 60.0f);
    float avVelocity[3];
    Gun_CasingVelocity(&w->tOrientation, vAngle, eWeaponType, avVelocity);
    // Adds the weapon object's own movement, so that a case thrown by a running shooter does not
    // seem to lag behind him.
    for (int k = 0; k < 3; k++) avVelocity[k] += ptRecord->avMotion[k];
    Vector3d tPort;
    ModelObj_GetPointPosition(w, 3, &tPort);
    GunCasing_Create(ptContainer, &tPort, avVelocity, &w->tOrientation, ptGun->zCasingModel, 1);
}

// The brains that hear the shot: from the shot's origin along the aim, as far as the gun reaches.
// A loud gun (heard beyond 5 m) is also seen by those who look that way, and lights its shooter up;
// a silenced one neither.
static void Gun_AlertAI(Gun* ptGun, WeaponFireRecord* ptRecord) {
    if (!ptRecord->ptHandler) return;
    Vector3 tAim;
    Matrix3_GetColumnY(&tAim, &ptRecord->tOrientation);
    // Metres to world units, 4096 to the metre: a range of 100 m becomes a vector 409600 units
    // long. The event holds only a pointer to this local vector, which must therefore live until
    // the last broadcast.
    const float vReach = ptGun->vEffectiveRange * 4096.0f;
    const Vector3 tDirection = {tAim.vX * vReach, tAim.vY * vReach, tAim.vZ * vReach};
    AIEvent tEvent{};
    tEvent.eSenderTeam = ptRecord->ptHandler->eOwnerTeam;
    tEvent.tPosition = {ptRecord->avOrigin[0], ptRecord->avOrigin[1], ptRecord->avOrigin[2]};
    tEvent.ptDirection = &tDirection;
    tEvent.ptPayload = &ptRecord->ptHandler->tQTask;
    tEvent.ptSender = ptRecord->ptWeaponObject;
    // The comparison is strict, so a gun heard at exactly 5 m still counts as silenced.
    const bool isLoud = ptGun->vAIDetectionRange > GUN_SILENCED_RANGE;
    if (isLoud) {
        tEvent.eType = AIEVENT_VISUAL_GUNSHOT;
        tEvent.eFlags = 0x2c2;
        tEvent.vRange = GUN_VISUAL_RANGE;
        HumanAI_BroadcastEvent(&tEvent);
    }
    // The record is reused for all broadcasts. The range has to be set again here because the
    // visual event may have left its own 150 m in it.
    tEvent.vRange = ptGun->vAIDetectionRange;
    tEvent.eType = AIEVENT_GUNSHOT;
    tEvent.eFlags = 0x442;
    HumanAI_BroadcastEvent(&tEvent);
    tEvent.eType = AIEVENT_FRIENDLY_GUNSHOT;
    tEvent.eFlags = 0x522;
    HumanAI_BroadcastEvent(&tEvent);
    Human* ptShooter = ptRecord->ptWeaponObject ? Human_From(ptRecord->ptWeaponObject) : nullptr;
    if (isLoud && ptShooter) ptShooter->nLightFlashTicks = 15;
}

static void Gun_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* ptRecord = static_cast<WeaponFireRecord*>(pxContext);
    Gun* ptGun = AsGun(ptRecord->ptParameters);
    if (!ptGun) return;
    // Catches a projectile type changed since the last shot, before its handler and parameters are
    // used below.
    Gun_BindProjectile(ptGun);
    int32 eProjectile = ptGun->eProjectileTypeInUse;
    // The number is checked before it is narrowed to 16 bits. On return no answer has been
    // written, and no kick, alert or sound follows.
    if (eProjectile == TASKTYPE_NONE || (uint32)eProjectile >= QTASK_MAX_QTASK_TYPES ||
        !QTaskType_IsUsed((uint16)eProjectile) ||
        !QTask_GetQTaskEventHandler((uint16)eProjectile, Weapon_GetCreateProjectileEvent()))
        return;
    WeaponHandler* ptHandler = ptRecord->ptHandler;
    int32 n = ptGun->nBulletsPerRound;
    if (ptGun->isCountBulletsAsRounds) {
        WeaponItem* ptItem = Weapon_GetActiveItem(ptHandler);
        int32 nLoaded = ptItem ? ptItem->anLoaded[ptHandler->nLastFireType & 1] : 0;
        // Never fires more bullets than are loaded when each one costs a round: with 2 bullets per
        // round and 1 left, a single bullet goes out. Without an active item the count is 0.
        if (nLoaded < n) n = nLoaded;
    }
    WeaponProjectileRequest tRequest;
    // Zeroes the target and the fields a gun does not fill, so the projectile type reads null or 0
    // there.
    memset(&tRequest, 0, sizeof(tRequest));
    tRequest.ptWeaponObject = ptRecord->ptWeaponObject;
    tRequest.ptHandler = ptHandler;
    tRequest.ptOwner = ptRecord->ptOwner;
    tRequest.pvOrigin = ptRecord->avOrigin;
    tRequest.ptAim = tRequest.ptAim2 = &ptRecord->tOrientation;
    tRequest.vSpeed = ptGun->vMuzzleVelocity;
    tRequest.vRange = ptGun->vEffectiveRange;
    tRequest.nTicksHeld = ptRecord->nTicksHeld;
    tRequest.ptWeaponType = ptRecord->ptWeaponType;
    tRequest.ptAmmoType = AmmoType_Get(ptGun->nAmmoTypeID);
    tRequest.ptParameters = ptGun->ptProjectileParameters ? static_cast<QTask*>(ptGun->ptProjectileParameters->pxObject) : nullptr;
    // The loop overwrites the record's orientation, so the spread starts from this copy for each
    // pellet. Starting from the record instead would let the pellets drift away from the aim one
    // after another.
    const Matrix3 tAim = ptRecord->tOrientation;
    for (int32 i = 0; i < n; i++) {
        // Each pellet's direction travels in the record's orientation, which the request points to.
        if (n > 1) Gun_SpreadFrame(&tAim, ptGun->vSpread, &ptRecord->tOrientation);
        QTaskType_TriggerOptionalEvent((uint16)eProjectile, Weapon_GetCreateProjectileEvent(), &tRequest);
    }
    // Put back before the alert, which reads the aim from the record; otherwise it would follow
    // the last pellet.
    ptRecord->tOrientation = tAim;
    // A shotgun with 8 pellets answers 1 round, while a gun that counts bullets as rounds answers
    // the number really sent, after the limit by loaded rounds.
    ptRecord->nRoundsFired = ptGun->isCountBulletsAsRounds ? (n > 0 ? n : 0) : 1;
    ptRecord->nFireDelay = Gun_FireDelay(ptGun->nRoundsPerMinute);
    Gun_Kick(ptGun, ptRecord);
    Gun_AlertAI(ptGun, ptRecord);
    Gun_Effects(ptGun, ptRecord);
    Gun_FireSounds(ptGun, ptRecord);
}

// Plays the tail of a looped sound when the trigger is let go, only in the case where
// Gun_FireSounds did not queue it. The record's answers are left as the handler set them.
static void Gun_Release(QTask*, void* pxContext) {
    WeaponReleaseRecord* ptRecord = static_cast<WeaponReleaseRecord*>(pxContext);
    Gun* ptGun = AsGun(ptRecord->ptParameters);
    WeaponItem* ptItem = Weapon_GetActiveItem(ptRecord->ptHandler);
    if (!ptGun || !ptItem || !ptItem->ptWeaponType) return;
    int32 m = (uint32)ptItem->nFireMode < 3 ? ptItem->nFireMode : 0;
    if (ptGun->aisFireSoundLooped[m] && ptItem->ptWeaponType->anRounds[m] == ptGun->nRoundsPerClip)
        Weapon_PlaySound(ptGun->zFireSound2, 0, ptRecord->ptHandler);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
#define GUN_FIELD(zLabel, Type, field) PARAM_FIELD(zLabel, Type, Gun, field, PARAM_FLAGS_ALL)
#define GUN_RANGE(zLabel, Type, field, lo, hi) PARAM_FIELD_RANGE(zLabel, Type, Gun, field, PARAM_FLAGS_ALL, lo, hi)

// The parent type and the event numbers are read while the tables are built, so the base fire type
// and the weapon and weapon-type events must be registered before this is called.
void Gun_RegisterTaskType(void) {
    const ParamField atFields[] = {
        PARAM_FIELD_EXTRA("AmmoType ID", EnumInt32, Gun, nAmmoTypeID, PARAM_FLAGS_ALL, AmmoType_GetIdChoices()),
        GUN_FIELD("Ammo Display Type", Int32, eAmmoDisplayType),
        GUN_FIELD("Bullets Per Round", Int32, nBulletsPerRound),
        GUN_FIELD("Rounds Per Clip", Int32, nRoundsPerClip),
        GUN_RANGE("Rounds Per Minute", Int32, nRoundsPerMinute, 1, 100000),
        GUN_FIELD("Effective Range (Meters)", Real32, vEffectiveRange),
        GUN_FIELD("Reload Time (In Seconds)", Real32, vReloadTime),
        GUN_FIELD("Muzzle Velocity (m/s)", Real32, vMuzzleVelocity),
        GUN_FIELD("Muzzle flash front sprite", String32, zFlashFrontSprite),
        GUN_FIELD("Muzzle flash side sprite", String32, zFlashSideSprite),
        GUN_RANGE("Muzzle flash size", Real32, vMuzzleFlashSize, 0.1, 1.0),
        GUN_FIELD("Min Alpha Kickback (In Degress)", Real32, vMinAlphaKick),
        GUN_FIELD("Max Alpha Kickback (In Degress)", Real32, vMaxAlphaKick),
        GUN_FIELD("Min Gamma Kickback (In Degress)", Real32, vMinGammaKick),
        GUN_FIELD("Max Gamma Kickback (In Degress)", Real32, vMaxGammaKick),
        GUN_RANGE("Kickback factor floor", Real32, vKickFactorFloor, 0, 1),
        GUN_RANGE("Kickback factor attack time", Real32, vKickFactorAttack, 1, 100),
        GUN_RANGE("Kickback factor acceleration", Real32, vKickFactorAcceleration, 1, 20),
        GUN_RANGE("Kickback damping factor", Real32, vKickbackDamping, 0, 1),
        GUN_RANGE("Crosshair damping factor", Real32, vCrosshairDamping, 0, 1),
        GUN_FIELD("Projectile TaskType", Int32, eProjectileType),
        GUN_FIELD("Bullet casing model", String32, zCasingModel),
        GUN_FIELD("1st Person Fire Anim", String32, azAnim[0]),
        GUN_FIELD("1st Person Fire Hold Anim", String32, azAnim[1]),
        GUN_FIELD("1st Person Fire Release Anim", String32, azAnim[2]),
        GUN_FIELD("1st Person Reload Start Anim", String32, azAnim[3]),
        GUN_FIELD("1st Person Reload Hold Anim", String32, azAnim[4]),
        GUN_FIELD("1st Person Reload End Anim", String32, azAnim[5]),
        GUN_FIELD("3rd Person Fire Anim", String32, azAnim[6]),
        GUN_FIELD("3rd Person Fire Hold Anim", String32, azAnim[7]),
        GUN_FIELD("3rd Person Fire Release Anim", String32, azAnim[8]),
        GUN_FIELD("3rd Person Reload Start Anim", String32, azAnim[9]),
        GUN_FIELD("3rd Person Reload Hold Anim", String32, azAnim[10]),
        GUN_FIELD("3rd Person Reload End Anim", String32, azAnim[11]),
        PARAM_FIELD_ARRAY(3, "Fire Sound 1", String32, Gun, azFireSound1, PARAM_FLAGS_ALL),
        PARAM_FIELD_ARRAY(3, "Play Fire Sound Looped", Bool8, Gun, aisFireSoundLooped, PARAM_FLAGS_ALL),
        GUN_FIELD("Fire Sound 2", String32, zFireSound2),
        GUN_FIELD("AI Detection Range", Real32, vAIDetectionRange),
        GUN_FIELD("Count bullets per round as rounds", Bool8, isCountBulletsAsRounds),
        GUN_FIELD("Bullets per round Spread (In Degrees)", Real32, vSpread),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Gun_Create},
        {QTASK_EVENT_DELETE, Gun_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), Gun_UpdateInternalData},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Gun_AfterLoad},
        {WeaponType_GetCreateParametersEvent(), Gun_CreateParameters},
        {WeaponType_GetAmmoInfoEvent(), Gun_GetAmmoInfo},
        {Weapon_GetFireEvent(), Gun_Fire},
        {Weapon_GetReleaseEvent(), Gun_Release},
        {WeaponType_GetStatusDisplayEvent(), Gun_StatusDisplay},
    };
    const TaskTypeDesc tType = {"Gun", (int32)sizeof(Gun), FireType_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &gun.ptList};
    gun.eType = TaskTypeDesc_Register(&tType);
    // Publishes the number under which scripts name this type for a fire slot, so it can only
    // follow the registration above.
    Script_RegisterIntConstant("TASKTYPE_GUN", gun.eType);
}

// Undoes registration in reverse, removing the script constant while the type number it stands for
// is still valid.
void Gun_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_GUN");
    TaskTypeDesc_Unregister(&gun.eType);
}

uint16 Gun_GetTaskType(void) { return gun.eType; }
