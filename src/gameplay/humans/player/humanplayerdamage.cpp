// The player's damage (see humanplayerdamage.h): the shared damage step, the handlers of every
// kind of hurt, the damage message of a multiplayer server and the respawn. The handlers are
// events of HumanPlayer; the damage record and the death test are the Human's (humandamage.h).
// Invariant: a player out of the world, or in the waiting session mode, takes no damage.
#include "gameplay/humans/player/humanplayerdamage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/options/config.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanprivate.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/effects/blood.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "world/world.h"
#include "world/worldquery.h"

// Turns hits, blasts, blows, shocks and smoke into amounts in the player's damage record and into
// pain sounds, view shake and screen flashes. In single player the handlers book the amount at
// once. In multiplayer the machine with local id 0 sends weapon hits and explosions as a damage
// message instead, and HumanPlayer_ReceiveDamage books it, tests for death and, on that same
// machine, announces the kill. HumanPlayer_ApplyDamage is the full route with hit signal and push,
// while HumanPlayer_Book adds amounts and leaves the last zone and the feedback to its caller.
// HumanPlayer_Spawn clears what a life has left behind.
SLOTS_DEFINE(PlayerNet, PlayerNetSlots, PLAYERNET_SLOTS)

#define HUMANPLAYER_SHAKE_RANGE 204.8f        // units at full strength
#define HUMANPLAYER_SHAKE_ANGLE 0.01308997f   // radians at full strength
#define HUMANPLAYER_PUSH 163.08148f           // units a tick of the push of a hit
#define HUMANPLAYER_ELECTRIC_TIMEOUT 45       // ticks
#define HUMANPLAYER_FLASH_RAISE 409.6f        // the flash's point of sight above it
#define GAMEMSG_DAMG 0x44414D47u
#define GAMEMSG_KILL 0x4B494C4Cu

static struct {
    // The three ids start as HUMAN_NO_EVENT and are handed by address to Human_FindOrMakeEvent, so
    // the getters below must be used instead of reading these fields directly.
    uint16 eFlashBang = HUMAN_NO_EVENT;
    uint16 eSmokeDamage = HUMAN_NO_EVENT;
    uint16 eGMDamage = HUMAN_NO_EVENT;
} humanplayerdamage;

static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static int HumanPlayer_IsMulti(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
static int32 HumanPlayer_LocalMode(void) { return Slots_Call(PlayerNet_GetSlots()->pfGetLocalMode); }
// An empty slot gives 0, the id that the handlers below treat as the server.
static int32 HumanPlayer_LocalId(void) {
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    return ptNet->pfGetLocalId ? ptNet->pfGetLocalId() : 0;
}
// Gives -1 for a null task, a task that is not a human or an empty slot, so callers may pass a
// damage source without testing it first.
static int32 HumanPlayer_ClientIdOf(QTask* ptHuman) {
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    return ptNet->pfGetHumanClientId && ptHuman && Human_IsHuman(ptHuman) ? ptNet->pfGetHumanClientId(ptHuman) : -1;
}
// A line in the multiplayer log, else on stderr.
static void HumanPlayer_NetLog(const char* zText) {
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    if (ptNet->pfLog) ptNet->pfLog(zText);
    else fputs(zText, stderr);
}

// A value 0..1 of the game's generator (16 bits, as the generator's float is made).
static float HumanPlayer_Random(void) { return Game_GetRandomState() ? (float)(Game_Random() & 0xFFFF) / 65536.0f : 0.5f; }

uint16 HumanPlayer_GetFlashBangEvent(void) { return Human_FindOrMakeEvent(&humanplayerdamage.eFlashBang, "FlashBang"); }
uint16 HumanPlayer_GetSmokeDamageEvent(void) {
    return Human_FindOrMakeEvent(&humanplayerdamage.eSmokeDamage, "SmokeDamage");
}
static uint16 HumanPlayer_GetGMDamageEvent(void) {
    return Human_FindOrMakeEvent(&humanplayerdamage.eGMDamage, "NetManager-GMDamage");
}

// Scales the amount and not the limit: a hit of 0.4 counts as 0.3 at difficulty 0, 0.4 at 1 and
// 0.5 at 2.
float HumanPlayer_GetDifficultyFactor(void) {
    const int32 e = Config_GetDifficulty();
    return e == 0 ? 0.75f : e == 2 ? 1.25f : 1.0f;
}

/*
==============================================================================
THE SHARED PARTS: SHAKE, FLASHES, PAIN
==============================================================================
*/
static void HumanPlayer_Shake(HumanPlayer* p, float vStrength, float vAmount, float vDecay) {
    HumanView* v = HumanView_FromHuman(&p->tHuman);
    if (!v) return;
    v->vShakeFactor = vStrength;
    v->vShakeTime = vDecay;
    v->vShakeRange = vAmount * HUMANPLAYER_SHAKE_RANGE;
    v->vShakeAngle = vAmount * HUMANPLAYER_SHAKE_ANGLE;
}

// t random in 0..1 clamped to 0.25..1.
static float HumanPlayer_RandomShake(void) {
    const float t = HumanPlayer_Random();
    return t < 0.25f ? 0.25f : t;
}

// For hurt without a known direction. Each corner gets its own draw between 0.4 and 0.8, replacing
// what was left of an earlier flash.
static void HumanPlayer_RandomFlashes(HumanPlayer* p) {
    for (float* pv : {&p->avDamageFlash0, &p->avDamageFlash1, &p->avDamageFlash2, &p->avDamageFlash3})
        *pv = (HumanPlayer_Random() + 1.0f) * 0.4f;
}

// The flashes by the hit direction's dominant axis in the view's frame (right, forward, up): a
// flag per flash, set for the strong ones.
static void HumanPlayer_DirectionalFlashes(HumanPlayer* p, const float* d) {
    const HumanView* v = HumanView_FromHuman(&p->tHuman);
    // Without a view the body's orientation stands in for it.
    const float* M = v ? v->tOrientation.avM : Human_GetOrientation(&p->tHuman)->avM;
    float a[3];
    // Multiplies by the transposed matrix, which takes the world direction into the view's frame:
    // a[k] is the direction's dot product with column k.
    for (int32 k = 0; k < 3; k++) a[k] = d[0] * M[k] + d[1] * M[3 + k] + d[2] * M[6 + k];
    const float ax = fabsf(a[0]), ay = fabsf(a[1]), az = fabsf(a[2]);
    int32 nStrong;  // bit n: flash n is strong
    // The direction is the way the shot travels, so the flashes sit on the opposite side. A shot
    // moving to the right came from the left and gives 0x3, flashes 0 and 1, the left corners; one
    // moving to the left gives 0xC, the right corners.
    if (ax > ay && ax > az) nStrong = a[0] > 0.0f ? 0x3 : 0xC;
    else if (ay >= az) nStrong = a[1] > 0.0f ? 0x6 : 0xF;  // ties between the first two go here
    else nStrong = a[2] > 0.0f ? 0x6 : 0x9;
    const float ad = (HumanPlayer_Random() + 1.0f) * 0.4f;
    float* apv[4] = {&p->avDamageFlash0, &p->avDamageFlash1, &p->avDamageFlash2, &p->avDamageFlash3};
    // One draw serves all four corners, so strong ones lie between 0.4 and 0.8 and the others at
    // exactly a quarter of that, 0.1 to 0.2.
    for (int32 n = 0; n < 4; n++) *apv[n] = (nStrong >> n & 1) ? ad : ad * 0.25f;
}

// The count 3 is fixed here, so a name table passed in must have three entries. A dead player
// makes no sound.
static void HumanPlayer_PainSound(HumanPlayer* p, const char* const* az) {
    if (!p->tHuman.isDead) Human_PlayPainSound(&p->tHuman, az, 3);
}
static const char* const humanplayerdamage_azHit[3] = {"player_hit_1", "player_hit_2", "player_hit_3"};
static const char* const humanplayerdamage_azGasp[3] = {"gv_69_03", "gv_70_03", "gv_71_03"};

// Books amount x the zone's multiplier without the last-zone bookkeeping of a hit.
static void HumanPlayer_Book(HumanPlayer* p, int32 eZone, float vAmount) {
    HumanDamage* d = &p->tHuman.Damage;
    const float v = vAmount * d->atZone[eZone].vMultiplier;
    d->atZone[eZone].vDamage += v;
    d->vTotal += v;
}

// The waiting mode counts in multiplayer alone. Handlers that book directly must ask this first,
// because HumanPlayer_Book has no test of its own.
static int HumanPlayer_IsHurtable(HumanPlayer* p) {
    return p->tHuman.isInWorld && !(HumanPlayer_IsMulti() && HumanPlayer_LocalMode() == HUMANPLAYER_MODE_WAITING);
}

void HumanPlayer_ApplyDamage(int32 eZone, HumanPlayer* p, const float* pvDirection, float vAmount) {
    // Tested again here because the weapon hit and smoke handlers, and the received message, check
    // isInWorld but not the waiting mode.
    if (HumanPlayer_IsMulti() && HumanPlayer_LocalMode() == HUMANPLAYER_MODE_WAITING) return;
    // When the record takes no damage, everything after this is skipped: no signal, sound, shake,
    // flash or push.
    if (!Human_AddDamage(&p->tHuman, eZone, vAmount)) return;
    p->tHuman.State.bStateSignal |= HUMANPLAYER_SIGNAL_HIT;
    HumanPlayer_PainSound(p, humanplayerdamage_azHit);
    HumanPlayer_Shake(p, 1.0f, HumanPlayer_RandomShake(), 1.0f / 15.0f);
    // A null or all-zero direction counts as none. This also protects the division by the length
    // below, which would otherwise divide by zero.
    const int isDirection = pvDirection && (pvDirection[0] != 0.0f || pvDirection[1] != 0.0f || pvDirection[2] != 0.0f);
    if (isDirection) HumanPlayer_DirectionalFlashes(p, pvDirection);
    else HumanPlayer_RandomFlashes(p);
    if (isDirection && !p->tHuman.isDisableDeltaTranslationScale) {
        const float* d = pvDirection;
        const float vLength = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The push is horizontal, but the length includes the vertical part, so a steep hit pushes
        // less. A direction of (0.6, 0, -0.8) adds about 97.8 units a tick along X. Pushes of
        // several hits add up.
        p->tHuman.tImpactSpeed.vX += d[0] / vLength * HUMANPLAYER_PUSH;
        p->tHuman.tImpactSpeed.vY += d[1] / vLength * HUMANPLAYER_PUSH;
    }
}

/*
==============================================================================
THE DAMAGE MESSAGE
==============================================================================
*/
void HumanPlayer_EncodeDamage(const HumanPlayerDamageMsg* m, uint8* p) {
    // Clears bytes 28 to 31, which no field fills. They place the three doubles at offset 32, and
    // without the clearing stray stack bytes would be sent.
    memset(p, 0, HUMANPLAYER_DAMAGE_MSG_SIZE);
    Bytes_Put32(p, GAMEMSG_DAMG);
    Bytes_Put32(p + 4, m->nTime);
    Bytes_PutF32(p + 8, m->vDamage);
    Bytes_Put32(p + 12, (uint32)m->nHitZone);
    Bytes_Put32(p + 16, (uint32)m->eKind);
    Bytes_Put32(p + 20, (uint32)m->nVictim);
    Bytes_Put32(p + 24, (uint32)m->nAttacker);
    // The positions take bytes 32 to 55 and the directions bytes 56 to 67.
    // HumanPlayer_DecodeDamage must keep the same offsets.
    for (int32 i = 0; i < 3; i++) {
        Bytes_PutF64(p + 32 + 8 * i, m->avPosition[i]);
        Bytes_PutF32(p + 56 + 4 * i, m->avDirection[i]);
    }
}

// Returns 1 for a usable message. On 0, *pzWhy holds the reason and *m may already be partly or
// wholly filled, so the caller must not use it. On success *pzWhy is left as it was.
int HumanPlayer_DecodeDamage(const uint8* p, int32 nLength, HumanPlayerDamageMsg* m, const char** pzWhy) {
    // The length must match exactly, which makes every fixed-offset read below stay inside the
    // buffer.
    if (!p || nLength != HUMANPLAYER_DAMAGE_MSG_SIZE) return *pzWhy = "bad size", 0;
    if (Bytes_Get32(p) != GAMEMSG_DAMG) return *pzWhy = "not a damage message", 0;
    m->nTime = Bytes_Get32(p + 4);
    m->vDamage = Bytes_GetF32(p + 8);
    m->nHitZone = (int32)Bytes_Get32(p + 12);
    m->eKind = (int32)Bytes_Get32(p + 16);
    m->nVictim = (int32)Bytes_Get32(p + 20);
    m->nAttacker = (int32)Bytes_Get32(p + 24);
    for (int32 i = 0; i < 3; i++) {
        m->avPosition[i] = Bytes_GetF64(p + 32 + 8 * i);
        m->avDirection[i] = Bytes_GetF32(p + 56 + 4 * i);
    }
    // The zone indexes the 17-entry zone table and the amount is added to the total: a zone out of
    // range or an amount that is not a finite number would corrupt the record.
    if (!BodyZone_IsValid(m->nHitZone)) return *pzWhy = "no such body zone", 0;
    if (!std::isfinite(m->vDamage)) return *pzWhy = "amount is not a number", 0;
    return 1;
}

static void HumanPlayer_SendDamage(const HumanPlayerDamageMsg* ptMsg, int32 nAlsoToClient) {
    uint8 a[HUMANPLAYER_DAMAGE_MSG_SIZE];
    HumanPlayer_EncodeDamage(ptMsg, a);
    const PlayerNetSlots* ptNet = PlayerNet_GetSlots();
    if (ptNet->pfSendToAll) ptNet->pfSendToAll(a, (int32)sizeof(a));
    // Id 0 and the -1 of no client get no separate copy.
    if (nAlsoToClient > 0 && ptNet->pfSendToClient) ptNet->pfSendToClient(nAlsoToClient, a, (int32)sizeof(a));
}

// Sends the damage without booking anything here. The player is both victim and attacker, and the
// kind and time stay 0 from the initialisation.
void HumanPlayer_SendFallDamage(HumanPlayer* p, float vAmount) {
    if (HumanPlayer_LocalMode() == HUMANPLAYER_MODE_WAITING) return;
    HumanPlayerDamageMsg m = {};
    m.vDamage = vAmount;
    // A fall has no traced hit, so the last entry of the zone table is used.
    m.nHitZone = BODYZONE_COUNT - 1;
    m.nVictim = m.nAttacker = HumanPlayer_ClientIdOf(T(p));
    const Vector3d* c = Human_GetPosition(&p->tHuman);
    m.avPosition[0] = c->vX, m.avPosition[1] = c->vY, m.avPosition[2] = c->vZ;
    HumanPlayer_SendDamage(&m, -1);
}

// Reads the weapon in the hands at the moment of the call, which need not be the one that did the
// damage if the human has changed weapons since. It is -1 for a null task, a non-human, or one
// without a handler or active weapon.
static int32 HumanPlayer_WeaponIdOf(QTask* ptHuman) {
    Human* h = ptHuman ? Human_From(ptHuman) : nullptr;
    WeaponHandler* ptHandler = h ? reinterpret_cast<WeaponHandler*>(h->ptWeaponHandler) : nullptr;
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    return ptType ? ptType->tId.nIndex : -1;
}

// The server tells everyone who killed whom.
static void HumanPlayer_SendKill(HumanPlayer* p, const HumanPlayerDamageMsg* m) {
    const WeaponNetSlots* ptWeaponNet = WeaponNet_GetSlots();
    // Stays null when the damage has no attacker or the slot is empty. The weapon id in the
    // message is then -1.
    QTask* ptKiller = m->nAttacker >= 0 && ptWeaponNet->pfGetClientHuman ? ptWeaponNet->pfGetClientHuman(m->nAttacker) : nullptr;
    uint8 a[HUMANPLAYER_KILL_MSG_SIZE] = {};
    Bytes_Put32(a, GAMEMSG_KILL);
    Bytes_Put32(a + 4, m->nTime);
    Bytes_Put32(a + 8, (uint32)(m->nAttacker >= 0 ? m->nAttacker : -1));
    Bytes_Put32(a + 12, (uint32)HumanPlayer_ClientIdOf(T(p)));
    Bytes_Put32(a + 16, (uint32)m->nHitZone);
    Bytes_Put32(a + 20, (uint32)m->eKind);
    Bytes_Put32(a + 24, (uint32)HumanPlayer_WeaponIdOf(ptKiller));
    a[28] = 0;  // the spawn-area protection: spawn areas are the session's
    Slots_Call(PlayerNet_GetSlots()->pfSendToAll, (const uint8*)a, (int32)sizeof(a));
}

// Returns 0 only for a message that cannot be decoded. A well-formed one that has no effect still
// returns 1.
int HumanPlayer_ReceiveDamage(HumanPlayer* p, const uint8* pBody, int32 nLength) {
    HumanPlayerDamageMsg m;
    const char* zWhy = "";
    if (!HumanPlayer_DecodeDamage(pBody, nLength, &m, &zWhy)) {
        char z[128];
        snprintf(z, sizeof(z), "HumanPlayer: dropped [DAMG]: %s\n", zWhy);
        HumanPlayer_NetLog(z);
        return 0;
    }
    Human* h = &p->tHuman;
    // A player already dead stops here, so late messages neither add damage nor announce a second
    // kill.
    if (!h->isInWorld || h->isDead) return 1;
    HumanPlayer_CancelZoom(p);
    // The message's direction is not passed on, so a hit received this way gives random flashes
    // and no push.
    HumanPlayer_ApplyDamage(m.nHitZone, p, nullptr, m.vDamage);
    Human_CheckDeath(h);
    // Below the limit the player lives on and the session mode stays. The rest runs on the message
    // that reaches the limit.
    if (h->Damage.vTotal < h->Damage.vLimit) return 1;
    const int32 eMode = HumanPlayer_LocalMode();
    // A player who is leaving the session keeps that mode instead of being marked dead.
    if (eMode != HUMANPLAYER_MODE_LEAVING) Slots_Call(PlayerNet_GetSlots()->pfSetLocalMode, (int32)HUMANPLAYER_MODE_DEAD);
    if (HumanPlayer_LocalId() == 0) HumanPlayer_SendKill(p, &m);
    return 1;
}

static void HumanPlayer_GMDamageHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    const WeaponNetSlots* ptNet = WeaponNet_GetSlots();
    int32 nSender = -1, nLength = 0;
    const uint8* pMessage = nullptr;
    if (!p || !ptNet->pfReadEvent || !ptNet->pfReadEvent(pxContext, &nSender, &pMessage, &nLength)) return;
    // The body starts 8 bytes into the message. A shorter one is dropped here, since the
    // subtraction below would give a negative length and the pointer would pass the end.
    if (!pMessage || nLength < 8) return (void)HumanPlayer_NetLog("HumanPlayer: dropped [DAMG]: bad size\n");
    HumanPlayer_ReceiveDamage(p, pMessage + 8, nLength - 8);
}

/*
==============================================================================
THE HANDLERS
==============================================================================
*/
static void HumanPlayer_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    const WeaponHitRecord* r = static_cast<const WeaponHitRecord*>(pxContext);
    if (!p || !r || !r->ptTrace || !p->tHuman.isInWorld) return;
    Human* h = &p->tHuman;
    const Vector3 tDirection = {r->avDirection[0], r->avDirection[1], r->avDirection[2]};
    const Vector3d tHitPoint = r->ptTrace->tHitPoint;
    if (!HumanPlayer_IsMulti()) {
        HumanPlayer_CancelZoom(p);
        const float vAmount = r->vDamageFactor * HumanPlayer_GetDifficultyFactor();
        // The zone comes from the trace, so the same shot counts differently depending on where on
        // the body it lands.
        const int32 eZone = Human_GetHitZone(h, r->ptTrace, &tDirection);
        HumanPlayer_ApplyDamage(eZone, p, r->avDirection, vAmount);
        // The first owner found once the total has reached the limit is kept as the killer; later
        // hits do not replace it. It must derive from QObj. HumanPlayer_Spawn releases the
        // reference, which makes room for the killer of the next life.
        if (h->Damage.vTotal >= h->Damage.vLimit && !p->ptKillerRef && r->ptOwner &&
            QTask_IsQTaskTypeDerived(QTask_GetType(r->ptOwner), QObj_GetType()))
            p->ptKillerRef = QTaskRef_New(r->ptOwner, __FILE__, __LINE__);
        Blood_CreateHitEffects(&h->Damage, &tDirection, &tHitPoint, ptQTask);
        return;
    }
    if (HumanPlayer_LocalId() != 0) return;  // the server decides every hit
    QTask* ptShooter = r->ptOwner;
    Human* ptShooterHuman = ptShooter ? Human_From(ptShooter) : nullptr;
    // A hit by a human of the same team is dropped before any blood or message unless friendly
    // fire is on. An owner that is not a human has no team and is never filtered out.
    if (ptShooterHuman && ptShooterHuman->eTeam == h->eTeam && !Slots_Call(PlayerNet_GetSlots()->pfIsFriendlyFire)) return;
    Blood_CreateHitEffects(&h->Damage, &tDirection, &tHitPoint, ptQTask);
    HumanPlayerDamageMsg m = {};
    // The factor goes out without the difficulty scale. Nothing is booked in this branch; that
    // happens in HumanPlayer_ReceiveDamage.
    m.vDamage = r->vDamageFactor;
    m.nHitZone = Human_GetHitZone(h, r->ptTrace, &tDirection);
    m.eKind = r->ptAmmoType ? HUMANPLAYER_DAMAGE_AMMO : HUMANPLAYER_DAMAGE_WEAPON;
    m.nVictim = HumanPlayer_ClientIdOf(ptQTask);
    m.nAttacker = ptShooterHuman ? HumanPlayer_ClientIdOf(ptShooter) : -1;
    m.avPosition[0] = tHitPoint.vX, m.avPosition[1] = tHitPoint.vY, m.avPosition[2] = tHitPoint.vZ;
    for (int32 i = 0; i < 3; i++) m.avDirection[i] = r->avDirection[i];
    // A human shooter's client is also addressed directly, besides the message to all.
    HumanPlayer_SendDamage(&m, ptShooterHuman ? m.nAttacker : -1);
}

static void HumanPlayer_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    const ExplosionHitRecord* r = static_cast<const ExplosionHitRecord*>(pxContext);
    if (!p || !r || !r->ptPosition || !HumanPlayer_IsHurtable(p)) return;
    Human* h = &p->tHuman;
    // HumanPlayer_Book does not set the last zone, so it is set here. A blast counts against the
    // chest whatever its direction.
    h->Damage.eLastZone = BODYZONE_CHEST;
    const GameEffect tEffect = {r->ptSource, r->ptPosition, r->vDamage, r->vRadius, r->vFalloff, r->eFalloffType};
    // A third of the bounding radius stands for the body's size in the distance factor.
    const float vRadius = BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj) / 3.0f;
    const float vFactor = Game_ObjectDistanceFactor(&tEffect, Human_GetPosition(h), ptQTask, vRadius);
    if (HumanPlayer_IsMulti()) {
        // Clients skip the message but still run the shake, sound and flashes below, so that this
        // feedback does not wait for the server.
        if (HumanPlayer_LocalId() == 0 && vFactor > 0.0f) {
            const uint16 eMine = QTaskType_Find("Mine"), eMineField = QTaskType_Find("MineField");
            HumanPlayerDamageMsg m = {};
            m.vDamage = vFactor;
            m.nHitZone = BODYZONE_CHEST;
            // An undefined source type is ruled out before each comparison, so it counts as a
            // plain explosion whatever the two lookups return.
            m.eKind = r->eSourceType != QTASK_TYPE_UNDEFINED && r->eSourceType == eMine           ? HUMANPLAYER_DAMAGE_MINE
                      : r->eSourceType != QTASK_TYPE_UNDEFINED && r->eSourceType == eMineField ? HUMANPLAYER_DAMAGE_MINEFIELD
                                                                                               : HUMANPLAYER_DAMAGE_EXPLOSION;
            m.nVictim = HumanPlayer_ClientIdOf(ptQTask);
            m.nAttacker = HumanPlayer_ClientIdOf(r->ptSource);
            const Vector3d* c = r->ptPosition;
            m.avPosition[0] = c->vX, m.avPosition[1] = c->vY, m.avPosition[2] = c->vZ;
            HumanPlayer_SendDamage(&m, -1);
        }
    } else {
        HumanPlayer_Book(p, BODYZONE_CHEST, vFactor * HumanPlayer_GetDifficultyFactor());
    }
    // The shake reaches 9 radii from the centre, full within 3.
    const HumanView* v = HumanView_FromHuman(h);
    const Vector3d tEye = v ? v->tPos : *Human_GetPosition(h);
    const double dx = tEye.vX - r->ptPosition->vX, dy = tEye.vY - r->ptPosition->vY, dz = tEye.vZ - r->ptPosition->vZ;
    const float vDistance = (float)sqrt(dx * dx + dy * dy + dz * dz);
    if (r->vRadius > 0.0f && vDistance < 9.0f * r->vRadius) {
        // Falls in a straight line from 1 at 3 radii to 0 at 9. With a radius of 1000 units, a
        // distance of 6000 gives 1 - 3000/6000 = 0.5. The shake depends on distance alone, so it
        // can occur where the blast does no damage.
        const float o = vDistance <= 3.0f * r->vRadius ? 1.0f : 1.0f - (vDistance - 3.0f * r->vRadius) / (6.0f * r->vRadius);
        // The decay is spread over the explosion's shock ticks, or over 90 when it gives none.
        HumanPlayer_Shake(p, 1.0f, o, r->nShockTicks > 0 ? 1.0f / (float)r->nShockTicks : 1.0f / 90.0f);
    }
    if (vFactor != 0.0f) {
        HumanPlayer_PainSound(p, humanplayerdamage_azGasp);
        HumanPlayer_RandomFlashes(p);
    }
}

static void HumanPlayer_CloseCombatHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    const HumanPlayerCloseCombat* r = static_cast<const HumanPlayerCloseCombat*>(pxContext);
    if (!p || !r || !HumanPlayer_IsHurtable(p)) return;
    if (HumanPlayer_IsMulti() && HumanPlayer_LocalId() == 0) return;
    Human* h = &p->tHuman;
    int32 eZone = BODYZONE_CHEST;
    if (r->ptAttacker && Human_IsHuman(r->ptAttacker)) {
        const Vector3d* a = Human_GetPosition(Human_From(r->ptAttacker));
        const Vector3d* o = Human_GetPosition(h);
        const float* M = Human_GetOrientation(h)->avM;
        // The vector from attacker to player, measured along the body's forward axis, matrix
        // column 1. A player at the origin facing +Y with the attacker at (0, -100, 0) gives +100,
        // so the back is hit. An attacker exactly to the side gives 0 and also counts as behind.
        const double vAlong = (o->vX - a->vX) * M[1] + (o->vY - a->vY) * M[4] + (o->vZ - a->vZ) * M[7];
        if (vAlong >= 0.0) eZone = BODYZONE_BACK;  // the attacker stands behind
    }
    h->Damage.eLastZone = eZone;
    HumanPlayer_Book(p, eZone, r->vDamage * HumanPlayer_GetDifficultyFactor());
    // A dead player makes neither the gasp nor the punch sound, though the shake and flashes below
    // still run.
    if (!h->isDead) {
        HumanPlayer_PainSound(p, humanplayerdamage_azGasp);
        Human_PlaySound(HumanPlayer_Random() < 0.5f ? "punched_01" : "punched_02", h, nullptr);
    }
    HumanPlayer_Shake(p, 1.0f, HumanPlayer_RandomShake(), 1.0f / 15.0f);
    HumanPlayer_RandomFlashes(p);
}

static void HumanPlayer_ElectricDamageHandler(QTask* ptQTask, void*) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    // While the timeout is above 0 further shocks are ignored, so staying in contact does not add
    // damage with every event.
    if (!p || !HumanPlayer_IsHurtable(p) || p->nElectricDamageTimeOut > 0) return;
    if (HumanPlayer_IsMulti() && HumanPlayer_LocalId() == 0) return;
    Human* h = &p->tHuman;
    h->Damage.eLastZone = BODYZONE_CHEST;
    p->nElectricDamageTimeOut = HUMANPLAYER_ELECTRIC_TIMEOUT;
    // The amount comes from the player settings and is not scaled by difficulty.
    HumanPlayer_Book(p, BODYZONE_CHEST, HumanPlayer_GetConfig()->vFenceDamageScale);
    HumanPlayer_Shake(p, 1.0f, 1.0f, 1.0f / 45.0f);
    HumanPlayer_RandomFlashes(p);
    // Tested after the booking, so the shock that brings the total to the limit makes no spark
    // sound.
    if (h->Damage.vTotal < h->Damage.vLimit) Human_PlaySound("elfence_spark1", h, nullptr);
}

// Sets the blinding flash and touches no damage. The strength depends on distance and on how
// directly the player looks at it.
static void HumanPlayer_FlashBangHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    const HumanPlayerFlashBang* r = static_cast<const HumanPlayerFlashBang*>(pxContext);
    if (!p || !r || !r->ptPosition || !p->tHuman.isInWorld || r->vRange <= 0.0f) return;
    Human* h = &p->tHuman;
    const HumanView* v = HumanView_FromHuman(h);
    const Vector3d tEye = v ? v->tPos : HumanView_GetEyeOffset(h);
    const float* M = v ? v->tOrientation.avM : Human_GetOrientation(h)->avM;
    const double d[3] = {r->ptPosition->vX - tEye.vX, r->ptPosition->vY - tEye.vY, r->ptPosition->vZ - tEye.vZ};
    const float vDistance = (float)sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float vForward = (float)(d[0] * M[1] + d[1] * M[4] + d[2] * M[7]);
    // A flash outside its range or not in front of the view does nothing. The last test also keeps
    // the division by the distance below from dividing by zero.
    if (vDistance >= r->vRange || vForward <= 0.0f || vDistance <= 0.0f) return;
    if (World* ptWorld = World_ptCurrentWorld) {
        // The sight line ends above the flash, so low cover or the ground beside it does not block
        // the light.
        const Vector3d tAbove = {r->ptPosition->vX, r->ptPosition->vY, r->ptPosition->vZ + HUMANPLAYER_FLASH_RAISE};
        TraceResult tHit;
        memset(&tHit, 0, sizeof(tHit));
        WorldFilterRecord tFilter{1, ptQTask};
        World_TraceLines(ptWorld, &tEye, &tAbove, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
        // Anything hit on the way hides the flash. Without a current world there is nothing to
        // test and the flash counts as visible.
        if (tHit.isHit) return;
    }
    // Nearness times the cosine of the angle off the view axis, times 5. At a quarter of the range
    // straight ahead this is 0.75 * 1 * 5 = 3.75; at 60 degrees to the side it is 1.875. The value
    // replaces an earlier flash, even a stronger one.
    p->vFlashBangFlash = fabsf(1.0f - vDistance / r->vRange) * (vForward / vDistance) * 5.0f;
}

static void HumanPlayer_SmokeDamageHandler(QTask* ptQTask, void* pxContext) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    const HumanPlayerSmokeDamage* r = static_cast<const HumanPlayerSmokeDamage*>(pxContext);
    if (!p || !r || !p->tHuman.isInWorld) return;
    const Vector3d* o = Human_GetPosition(&p->tHuman);
    const double dx = o->vX - r->tCentre.vX, dy = o->vY - r->tCentre.vY, dz = o->vZ - r->tCentre.vZ;
    // Compares squares to save the root. A player exactly on the edge still counts as inside.
    if (dx * dx + dy * dy + dz * dz > r->vRadius * r->vRadius) return;
    // Smoke takes the full damage step, so it raises the hit signal and the player's hit sounds.
    // With no direction it gives random flashes and no push.
    HumanPlayer_ApplyDamage(BODYZONE_HEAD, p, nullptr, r->vAmount);
}

void HumanPlayer_AddDamageRows(std::vector<QTaskHandlerRow>* ptRows) {
    ptRows->push_back(QTaskHandlerRow(ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), HumanPlayer_WeaponHitHandler));
    ptRows->push_back(QTaskHandlerRow(ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), HumanPlayer_ExplosionHitHandler));
    // The row is left out when the event id is not a valid one.
    if (Human_GetCloseCombatDamageEvent() < QTASK_MAX_EVENTS)
        ptRows->push_back(QTaskHandlerRow(Human_GetCloseCombatDamageEvent(), HumanPlayer_CloseCombatHandler));
    ptRows->push_back(QTaskHandlerRow(ObjectEvents_GetEvent(OBJECTEVENT_ELECTRIC_DAMAGE), HumanPlayer_ElectricDamageHandler));
    ptRows->push_back(QTaskHandlerRow(HumanPlayer_GetFlashBangEvent(), HumanPlayer_FlashBangHandler));
    ptRows->push_back(QTaskHandlerRow(HumanPlayer_GetGMDamageEvent(), HumanPlayer_GMDamageHandler));
    ptRows->push_back(QTaskHandlerRow(HumanPlayer_GetSmokeDamageEvent(), HumanPlayer_SmokeDamageHandler));
}

/*
==============================================================================
THE RESPAWN
==============================================================================
*/
void HumanPlayer_Spawn(int32 nKey, HumanPlayer* p) {
    Human* h = &p->tHuman;
    if (HumanView* v = HumanView_FromHuman(h)) {
        HumanView_ClearAngles(v);
        HumanView_ResetFov(v);
        HumanView_UnlockOrientation(v);
    }
    h->eHumanCameraMode = 1;
    if (QTask* ptCamera = HumanCamera_GetGameCamera())
        HumanCamera_AttachToHuman(reinterpret_cast<HumanCamera*>(ptCamera), T(p));
    // Besides releasing the reference, this clears the pointer that HumanPlayer_WeaponHitHandler
    // tests before it names a new killer.
    if (p->ptKillerRef) QReference_DeleteAndClear(&p->ptKillerRef, &QTask_tQTaskRefMemPool);
    p->isEquipAnswer = 0;  // a weapon granted before the death does not come with the new life
    // Hits add to tImpactSpeed, and the push of the fatal one would otherwise move the new body.
    h->tSpeed = h->tImpactSpeed = h->tTotalSpeed = Vector3{};
    h->tSlidingSpeed = h->tSlidingSpeedTarget = h->tDeadBodyPush = h->tDeltaTranslation = Vector3{};
    h->tLastDisplacement = Vector3{};
    h->isObjectCollision = 1;
    Human_ResetAfterDeath(h);
    h->isBodyAtRest = h->isDeathAnimationDone = 0;
    p->isSwimming = 0;
    h->isRotateUpperBody = 1;
    p->isLockAction = 0;
    h->isLockOrientation = 0;
    p->nWeaponCycle = 0;
    p->nChangeWeaponID = -1;
    Vector3d tPosition;
    float vYaw = 0.0f;
    const PlayerNetSlots* ptNet = PlayerNet_GetSlots();
    // A key that names no spawn point keeps the player where it is and still finishes the spawn.
    if (ptNet->pfFindSpawnPoint && ptNet->pfFindSpawnPoint(nKey, &tPosition, &vYaw)) {
        // Current and ideal yaw are set together, so the body faces the spawn direction at once
        // instead of turning towards it.
        h->vGamma = h->vIdealGamma = vYaw;
        DynCubeObj* ptObj = &h->tBoneDynCubeObj.tModelObj.tDynCubeObj;
        if (World_ptCurrentWorld)
            World_MoveObject(World_ptCurrentWorld, ptObj, &tPosition, BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj));
        else
            ptObj->tQObj.tPosition = tPosition;
    }
    h->ptAttachObject = nullptr;
    Human_SetTimeStamp(h);
    // The body comes back whole: a spawned player at its damage limit would die at the next test.
    HumanDamage_Reset(&h->Damage);
    h->isInWorld = 1;
    const int32 eMode = HumanPlayer_LocalMode();
    // A waiting player stays waiting and so takes no damage even though isInWorld is now set.
    // Every other mode, dead included, becomes play.
    Slots_Call(ptNet->pfSetLocalMode, eMode == HUMANPLAYER_MODE_WAITING ? (int32)HUMANPLAYER_MODE_WAITING
                                                                         : (int32)HUMANPLAYER_MODE_PLAY);
    // Cleared before the body state is set, so that Stand does not begin with the death, fire or
    // animation-end signal of the previous life.
    h->State.bStateSignal &= ~(HUMAN_SIGNAL_DEATH | HUMANPLAYER_SIGNAL_FIRE | HUMANPLAYER_SIGNAL_ANIM_END);
    p->eWeaponStatus = 0;
    p->ptPendingWeaponType = nullptr;
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_STAND);
}
