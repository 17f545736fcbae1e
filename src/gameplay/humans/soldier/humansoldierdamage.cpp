// Soldier damage: the hit table, the four damage handlers, the weapon drop at death and the turn
// toward the killing hit. Called by the task machinery (the handlers), the game's level load and
// the AI settings (the table), and the death states (drop and turn). Every zone index comes from
// Human_GetHitZone or a constant and every animation number written to the table is one of the
// 153 the body machine knows.
#include "gameplay/humans/soldier/humansoldierdamage.h"

#include <cmath>
#include <cstring>

#include "game/data/aisettings.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/humans/soldier/humansoldierstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/effects/blood.h"
#include "gameplay/weapons/effects/bulletholerequest.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "gameplay/weapons/projectiles/grenade.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "game/options/config.h"
#include "app/levelqtaskid.h"
#include "world/anim/humananim.h"
#include "world/physics/physicsobjtype.h"

// One block of 17 rows per AI type; words 1..14 of a row are anOwner[0..13].
static HumanZoneConfig humansoldierdamage_atTable[HUMANSOLDIER_AI_TYPES][BODYZONE_COUNT];

// The weapon hit handler sends 14, 36 and 31 for a wound, and 34 and perhaps 24 for a kill. The
// close combat handler sends 31 and the flashbang handler 18. The explosion handler sends no AI
// event.
#define AIEVENT_TAKINGDAMAGE 14
#define AIEVENT_FLASHBANG 18
#define AIEVENT_DEATH_CRY 24
#define AIEVENT_WOUNDED_CRY 31
#define AIEVENT_FRIENDLY_DYING 34
#define AIEVENT_FRIENDLY_DAMAGE_SEEN 36

// Both lists are passed on with a literal count of 4, so a change of their length must be made at
// the calls too.
static const char* const humansoldierdamage_azPain[4] = {"GV_69_03", "GV_70_03", "GV_71_03", "GV_72_03"};
static const char* const humansoldierdamage_azDeath[4] = {"ai_death_1", "ai_death_2", "ai_death_3", "ai_death_4"};

// Null for a soldier without a brain; callers test it before they ask the AI anything.
static QTask* Brain(HumanSoldier* s) { return s->tHuman.ptHumanAI; }
static int HumanSoldier_IsInvulnerable(HumanSoldier* s) { return Brain(s) && HumanAI_IsInvulnerable(Brain(s)); }

/*
==============================================================================
THE HIT TABLE
==============================================================================
*/
// The reaction words of a zone, the same for every AI type: heavy, three light, heavy kneeling.
static void HumanSoldier_FillReactionWords(HumanZoneConfig* ptRow, int32 eZone) {
    // The columns stand in the order in which they are written below; -1 means that the row has no
    // animation for that word.
    static const int32 anWords[5][5] = {
        {87, 121, 122, 123, 149},  // right leg
        {88, 127, 128, 129, -1},   // right arm
        {89, 118, 119, 120, 145},  // left leg
        {90, 124, 125, 126, -1},   // left arm
        {91, 115, 116, 117, -1},   // body and head
    };
    // Zones come in groups of three per limb, and everything from 12 up shares the last row. Zone
    // 7, for example, gives row 2: heavy 89, light 118 to 120, kneeling 145.
    const int32 nGroup = eZone <= 2 ? 0 : eZone <= 5 ? 1 : eZone <= 8 ? 2 : eZone <= 11 ? 3 : 4;
    const int32* w = anWords[nGroup];
    // Clear first, so that words not written below read -1 instead of zero, which would pass for
    // an animation number.
    for (int32& n : ptRow->anOwner) n = -1;
    // The HUMANSOLDIER_HIT_ numbers count a row's words from 1 while anOwner counts from 0, hence
    // the -1 here and below.
    ptRow->anOwner[HUMANSOLDIER_HIT_HEAVY - 1] = w[0];
    for (int32 i = 0; i < 3; i++) ptRow->anOwner[HUMANSOLDIER_HIT_LIGHT - 1 + i] = w[1 + i];
    // The groin uses the heavy animation 91 for the kneeling hit as well. Other zones take the
    // last column, for example 149 for the right leg and -1 for an arm.
    ptRow->anOwner[HUMANSOLDIER_HIT_HEAVY_KNEEL - 1] = eZone == BODYZONE_GROIN ? 91 : w[4];
}

void HumanSoldier_SetDamageTable(int32 eAIType, const float* avMultipliers) {
    // The unsigned cast turns a negative type into a huge number, so one comparison rejects both
    // ends. The array must hold BODYZONE_COUNT floats. Reaction words are not touched, so
    // multipliers can be replaced at any time after the build.
    if ((uint32)eAIType >= HUMANSOLDIER_AI_TYPES || !avMultipliers) return;
    for (int32 z = 0; z < BODYZONE_COUNT; z++) humansoldierdamage_atTable[eAIType][z].vMultiplier = avMultipliers[z];
}

void HumanSoldier_BuildHitTables(void) {
    static_assert(AISETTINGS_ZONES == BODYZONE_COUNT, "one multiplier per body zone");
    for (int32 t = 0; t < HUMANSOLDIER_AI_TYPES; t++) {
        for (int32 z = 0; z < BODYZONE_COUNT; z++) HumanSoldier_FillReactionWords(&humansoldierdamage_atTable[t][z], z);
        // A type without a configuration item keeps what it had (zero at start).
        if (const HumanAIConfigItem* ptItem = AISettings_GetBaseItem(t)) HumanSoldier_SetDamageTable(t, ptItem->avDamage);
    }
}

// Never null: a type out of range gets the rows of type 0. The pointer leads into the shared
// table, so later changes by HumanSoldier_SetDamageTable show through it.
const HumanZoneConfig* HumanSoldier_GetHitTable(int32 eAIType) {
    return humansoldierdamage_atTable[(uint32)eAIType < HUMANSOLDIER_AI_TYPES ? eAIType : 0];
}

void HumanSoldier_SetUpDamage(HumanSoldier* s) {
    HumanDamage* d = &s->tHuman.Damage;
    // Release what the record held before it is set up anew. The AI type is read at this moment,
    // so a brain must be in place before the call for its own row block to be chosen.
    HumanDamage_Release(d);
    const int32 eType = Brain(s) ? HumanAI_GetAIType(Brain(s)) : 0;
    HumanDamage_Init(d, HumanSoldier_GetHitTable(eType), 1.0f);
}

/*
==============================================================================
AI EVENTS
==============================================================================
*/
static void HumanSoldier_Broadcast(HumanSoldier* s, int32 eType, int32 eTeam, int32 nFlags, float vRange,
                                   const Vector3d* ptPosition, const Vector3* ptDirection, QTask* ptPayload) {
    AIEvent tEvent{};
    tEvent.eType = eType;
    tEvent.eSenderTeam = eTeam;
    tEvent.nPriority = nFlags;
    tEvent.vRange = vRange;
    tEvent.tPosition = *ptPosition;
    // Only the pointer is stored, and the callers pass the address of a local vector, so the
    // direction is valid no longer than the broadcast call.
    tEvent.ptDirection = ptDirection;
    tEvent.ptPayload = ptPayload;
    // The calls in the handlers below pass no payload, so the soldier itself is the sender.
    tEvent.ptSender = ptPayload ? ptPayload : HumanSoldier_Task(s);
    HumanAI_BroadcastEvent(&tEvent);
}

// Sends the shooter an event about this soldier; a null shooter or an event number outside the
// task's event range is dropped without a word. The handler receives the address of a local task
// pointer, not the task itself, and must not keep that address.
static void HumanSoldier_Tell(QTask* ptShooter, uint16 eEvent, HumanSoldier* s) {
    if (!ptShooter || eEvent >= QTASK_MAX_EVENTS) return;
    QTask* ptVictim = HumanSoldier_Task(s);
    QTask_TriggerOptionalQTaskEvent(ptShooter, eEvent, &ptVictim);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
void HumanSoldier_WeaponHitHandler(QTask* ptQTask, void* pxContext) {
    // The order matters: first the shooter's score, then the tests that stop the hit (dead,
    // invulnerable, same team, no valid zone), then the damage sums and marks, and last the branch
    // into wound or kill, which needs the new total.
    HumanSoldier* s = HumanSoldier_From(ptQTask);
    const WeaponHitRecord* r = static_cast<const WeaponHitRecord*>(pxContext);
    // The trace is required because zone and hit point come from it. Shooter, weapon type and ammo
    // type may be null and are tested where they are used.
    if (!s || !r || !r->ptTrace) return;
    Human* h = &s->tHuman;
    QTask* ptShooter = r->ptOwner;
    // The shooter counts the hit for the accuracy score even where it does no harm.
    if (ptShooter && r->ptAmmoType && r->ptAmmoType->isAccuracyScore && !h->isDeathAnimationDone)
        HumanSoldier_Tell(ptShooter, Human_GetHitByYouEvent(), s);
    // Stands after the score on purpose: a shot into a dead soldier whose death animation still
    // runs counts for accuracy but books no damage and cannot kill twice.
    if (h->isDead) return;
    const Human* ptShooterHuman = Human_From(ptShooter);
    // Friendly fire is ignored only for a soldier with a brain and a shooter that is a Human; a
    // shooter of another kind has no team to compare and does harm.
    if (Brain(s) && (HumanSoldier_IsInvulnerable(s) || (ptShooterHuman && ptShooterHuman->eTeam == h->eTeam))) return;

    const Vector3 tShot{r->avDirection[0], r->avDirection[1], r->avDirection[2]};
    const int32 eZone = Human_GetHitZone(h, r->ptTrace, &tShot);
    // The zone indexes atZone below, so an invalid one ends the hit before any damage, mark or
    // event.
    if (!BodyZone_IsValid(eZone)) return;
    h->Damage.eLastZone = eZone;
    const int isKnife = r->ptWeaponType && r->ptWeaponType->eWeaponType == 3;
    const int isInstant = Brain(s) && HumanAI_IsInstantDeath(Brain(s)) &&
                          (eZone == BODYZONE_GROIN || eZone == BODYZONE_HEAD);
    // A knife or an instant-death zone takes the record's factor as it is. Otherwise a factor of
    // 0.5 on a zone with multiplier 2 books 1.0, where a knife would book 0.5.
    const float d = isKnife || isInstant ? r->vDamageFactor : r->vDamageFactor * h->Damage.atZone[eZone].vMultiplier;
    // Each hit is booked three times: per zone, in vTotal, which decides death, and further down
    // in vDamageTaken, which is held against the heavy reaction's threshold. Keep the three in
    // step.
    h->Damage.atZone[eZone].vDamage += d;
    h->Damage.vTotal += d;
    // A gun shot marks the body through its own impact effect; a stab is marked here, on the
    // bone it struck, while the profile shows hits (the body's decal answer checks it again).
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // Without an active profile the mark is made, as if blood were switched on.
    if (isKnife && (!ptProfile || ptProfile->isBlood)) {
        const BulletHoleRequest tHole = {r->ptTrace, 0, nullptr, 0.0f};
        BulletHole_Request(&tHole);
    }
    Blood_CreateHitEffects(&h->Damage, &tShot, &r->ptTrace->tHitPoint, ptQTask);
    s->vDamageTaken += d;

    const Vector3d* ptPosition = Human_GetPosition(h);
    Vector3 tToShooter{0, 0, 0};
    const Vector3d* ptFrom = ptShooter ? &reinterpret_cast<QObj*>(ptShooter)->tPosition : &r->ptTrace->tHitPoint;
    if (ptShooter && !ptShooterHuman && !QTask_IsQTaskTypeDerived(QTask_GetType(ptShooter), QObj_GetType()))
        ptFrom = &r->ptTrace->tHitPoint;  // a shooter without a place: toward the hit point
    // Points from the body to the shooter and is not normalised. Subtracting in double before
    // narrowing to float keeps the precision that large world coordinates would lose in float.
    tToShooter = Vector3{(float)(ptFrom->vX - ptPosition->vX), (float)(ptFrom->vY - ptPosition->vY),
                         (float)(ptFrom->vZ - ptPosition->vZ)};
    // Reaching the limit exactly already kills.
    const int isKilled = h->Damage.vTotal >= h->Damage.vLimit;
    if (!isKilled) {
        Human_PlayPainSound(h, humansoldierdamage_azPain, 4);
        // Only a signal is set; the body machine plays the reaction later. The OR keeps signals
        // that are already waiting.
        h->State.bStateSignal |= HUMANSOLDIER_SIGNAL_HIT;
        const Vector3d* ptHit = &r->ptTrace->tHitPoint;
        // At 4096 units to the metre the three ranges are 5 m, 30 m and 15 m. Wound events are
        // placed at the hit point, those of a kill at the soldier's position.
        HumanSoldier_Broadcast(s, AIEVENT_TAKINGDAMAGE, h->eTeam, 34, 20480.0f, ptHit, &tToShooter, nullptr);
        HumanSoldier_Broadcast(s, AIEVENT_FRIENDLY_DAMAGE_SEEN, h->eTeam, 419, 122880.0f, ptHit, &tToShooter, nullptr);
        HumanSoldier_Broadcast(s, AIEVENT_WOUNDED_CRY, h->eTeam, 1314, 61440.0f, ptHit, &tToShooter, nullptr);
    } else {
        HumanSoldier_Tell(ptShooter, Human_GetKilledByYouEvent(), s);
        // Without a shooter the kill events carry a zero direction, while the wound events above
        // would point toward the hit point.
        const Vector3 tDirection = ptShooter ? tToShooter : Vector3{0, 0, 0};
        HumanSoldier_Broadcast(s, AIEVENT_FRIENDLY_DYING, h->eTeam, 419, 122880.0f, ptPosition, &tDirection, nullptr);
        // Compares this hit alone, not the total. With a limit of 1.0 and 0.6 already taken, a hit
        // of 0.5 kills and sends the cry; a single hit of 1.2 sends none. The cry carries team -1
        // instead of the soldier's own.
        if (d < h->Damage.vLimit)
            HumanSoldier_Broadcast(s, AIEVENT_DEATH_CRY, -1, 1314, 20480.0f, ptPosition, &tDirection, nullptr);
        // The direction in which the shot flew, not the one toward the shooter;
        // HumanSoldier_TurnToHit depends on that sense to tell front from back.
        h->tLastHitDirection = tShot;
        // The record's raw factor, without the zone multiplier that went into the damage.
        s->vDeathImpact = r->vDamageFactor;
        const int32 eKind = r->ptWeaponType ? r->ptWeaponType->eWeaponType : -1;
        // Weapon types and death kinds are numbered differently, so the value cannot be copied. A
        // knife (3) and a missing weapon type (-1) both end as OTHER.
        s->eDeathKind = eKind == 0   ? HUMANSOLDIER_DEATH_RIFLE
                        : eKind == 1 ? HUMANSOLDIER_DEATH_PISTOL
                        : eKind == 2 ? HUMANSOLDIER_DEATH_SHOTGUN
                                     : HUMANSOLDIER_DEATH_OTHER;
        h->State.bStateSignal |= HUMAN_SIGNAL_DEATH;
        h->isDead = 1;
    }
    // A wounded soldier cries out too; one killed by a single hit at the limit dies silently.
    if (!(isKilled && d >= h->Damage.vLimit) && Brain(s))
        HumanAI_PlayRandomBodyVoice(Brain(s), humansoldierdamage_azDeath, 4);
}

// Does two separate things with separate distance rules: it shakes the view of the soldier, if it
// has one, and books damage on the chest zone. A blast can therefore shake the view and still do
// no damage.
void HumanSoldier_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = HumanSoldier_From(ptQTask);
    const ExplosionHitRecord* r = static_cast<const ExplosionHitRecord*>(pxContext);
    if (!s || !r || !r->ptPosition) return;
    Human* h = &s->tHuman;
    if (!h->isInWorld || HumanSoldier_IsInvulnerable(s)) return;
    // Blasts of the own team are ignored only when their source is a Human; a blast without a
    // source, or from another kind of object, hurts whatever its team.
    if (r->ptSource && Human_From(r->ptSource) && r->eSourceTeam == h->eTeam) return;
    HumanView* v = HumanView_FromHuman(h);
    const Vector3d tCamera = v ? *HumanView_GetPos(v) : *Human_GetPosition(h);
    const double dx = tCamera.vX - r->ptPosition->vX, dy = tCamera.vY - r->ptPosition->vY, dz = tCamera.vZ - r->ptPosition->vZ;
    const float vD = (float)sqrt(dx * dx + dy * dy + dz * dz) - 3.0f * r->vRadius;
    // Full strength up to 3 radii from the blast, then falling in a line to 0 at 9 radii. At 6
    // radii vD is 3 radii, so f is 1 - 3/6 = 0.5. The radius test keeps a zero radius from
    // dividing by zero.
    const float f = vD < 0.0f ? 1.0f : r->vRadius > 0.0f ? 1.0f - vD / (6.0f * r->vRadius) : 0.0f;
    // The shake lasts at least one tick. At full strength the angle is 1.5 degrees.
    if (f > 0.0f && v) HumanView_StartShake(v, f * 204.8f, f * 0.02617994f, (float)(r->nShockTicks > 0 ? r->nShockTicks : 1));
    h->Damage.eLastZone = BODYZONE_CHEST;
    const GameEffect tEffect = {r->ptSource, r->ptPosition, r->vDamage, r->vRadius, r->vFalloff, r->eFalloffType};
    // A third of the model's bounding radius stands for the body's size in the distance factor.
    const float vRadius = BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj) * 0.33333334f;
    const float vFactor = Game_ObjectDistanceFactor(&tEffect, &tCamera, ptQTask, vRadius);
    if (vFactor == 0.0f) return;
    HumanDamageZone* z = &h->Damage.atZone[BODYZONE_CHEST];
    const float d = vFactor * z->vMultiplier;
    z->vDamage += d;
    h->Damage.vTotal += d;
    s->vDamageTaken += d;
    if (h->Damage.vTotal >= h->Damage.vLimit) {
        if (r->ptSource) HumanSoldier_Tell(r->ptSource, Human_GetKilledByYouEvent(), s);
        s->eDeathKind = HUMANSOLDIER_DEATH_EXPLOSION;
        const Vector3d* p = Human_GetPosition(h);
        // Points away from the blast, the same sense as a shot's flight. It needs no normalising
        // here because HumanSoldier_TurnToHit does that.
        h->tLastHitDirection = Vector3{(float)(p->vX - r->ptPosition->vX), (float)(p->vY - r->ptPosition->vY),
                                       (float)(p->vZ - r->ptPosition->vZ)};
        // The blast's full damage, not the share that reached the soldier.
        s->vDeathImpact = r->vDamage;
        h->isDead = 1;
        h->State.bStateSignal |= HUMAN_SIGNAL_DEATH;
    } else {
        Human_PlayPainSound(h, humansoldierdamage_azPain, 4);
        h->State.bStateSignal |= HUMANSOLDIER_SIGNAL_HIT;
    }
}

void HumanSoldier_CloseCombatDamageHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = HumanSoldier_From(ptQTask);
    const HumanSoldierCloseCombat* r = static_cast<const HumanSoldierCloseCombat*>(pxContext);
    if (!s || !r) return;
    Human* h = &s->tHuman;
    const Vector3d* p = Human_GetPosition(h);
    Vector3 d{0, 0, 0};
    // Only a QObj has a position to read. For any other attacker, or none, d stays zero and the
    // blow counts as one to the back.
    if (r->ptAttacker && QTask_IsQTaskTypeDerived(QTask_GetType(r->ptAttacker), QObj_GetType())) {
        const Vector3d& a = reinterpret_cast<QObj*>(r->ptAttacker)->tPosition;
        d = Vector3{(float)(p->vX - a.vX), (float)(p->vY - a.vY), (float)(p->vZ - a.vZ)};
        const float vLength = sqrtf(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
        // An attacker at the very same spot gives length zero; d then stays zero instead of being
        // divided by it.
        if (vLength > 0.0f) d = Vector3{d.vX / vLength, d.vY / vLength, d.vZ / vLength};
    }
    if (!HumanSoldier_IsInvulnerable(s) && !h->isDead) {
        const Matrix3* R = Human_GetOrientation(h);
        // Elements 1, 4 and 7 are the soldier's forward axis. d runs from attacker to soldier, so
        // a positive value means a blow from behind: facing +Y with the attacker at lower Y gives
        // d = (0, 1, 0), vAlong 1 and the back zone.
        const float vAlong = d.vX * R->avM[1] + d.vY * R->avM[4] + d.vZ * R->avM[7];
        const int32 eZone = vAlong >= 0.0f ? BODYZONE_BACK : BODYZONE_CHEST;
        h->Damage.eLastZone = eZone;
        const float vBooked = r->vDamage * h->Damage.atZone[eZone].vMultiplier;
        h->Damage.atZone[eZone].vDamage += vBooked;
        h->Damage.vTotal += vBooked;
        s->vDamageTaken += vBooked;
        if (h->Damage.vTotal >= h->Damage.vLimit) {
            s->eDeathKind = HUMANSOLDIER_DEATH_OTHER;
            h->tLastHitDirection = d;
            s->vDeathImpact = r->vDamage;
            h->isDead = 1;
            h->State.bStateSignal |= HUMAN_SIGNAL_DEATH;
        } else {
            Human_PlayPainSound(h, humansoldierdamage_azPain, 4);
            h->State.bStateSignal |= HUMANSOLDIER_SIGNAL_HIT;
        }
    }
    // Sent even when the soldier was dead or invulnerable and took no damage. Sender and payload
    // are the attacker, the team is fixed at 1, and the direction stays null.
    AIEvent tEvent{};
    tEvent.eType = AIEVENT_WOUNDED_CRY;
    tEvent.eSenderTeam = 1;
    tEvent.nPriority = 1314;
    tEvent.vRange = 61440.0f;
    tEvent.tPosition = *p;
    tEvent.ptPayload = tEvent.ptSender = r->ptAttacker;
    HumanAI_BroadcastEvent(&tEvent);
    // The soldier's own brain is also told directly, besides the broadcast.
    if (Brain(s)) HumanAI_SendEvent(Brain(s), &tEvent);
}

void HumanSoldier_FlashBangHandler(QTask* ptQTask, void* pxContext) {
    HumanSoldier* s = HumanSoldier_From(ptQTask);
    const HumanSoldierFlashBang* r = static_cast<const HumanSoldierFlashBang*>(pxContext);
    // The handler's whole effect is one event to the brain, so without a brain there is nothing to
    // do.
    if (!s || !r || !r->ptPosition || !Brain(s)) return;
    const Vector3d* p = Human_GetPosition(&s->tHuman);
    const double dx = r->ptPosition->vX - p->vX, dy = r->ptPosition->vY - p->vY, dz = r->ptPosition->vZ - p->vZ;
    // Compares squares to spare the root; a flash exactly at the range still counts.
    if (dx * dx + dy * dy + dz * dz > (double)r->vRange * r->vRange) return;
    const Matrix3* R = Human_GetOrientation(&s->tHuman);
    // The vector runs from soldier to flash, so a negative share along the forward axis lies
    // behind. A flash exactly to the side counts as seen.
    if (dx * R->avM[1] + dy * R->avM[4] + dz * R->avM[7] < 0.0) return;  // behind the soldier
    AIEvent tEvent{};
    tEvent.eType = AIEVENT_FLASHBANG;
    tEvent.eSenderTeam = r->eTeam;
    tEvent.nPriority = 67;
    tEvent.vRange = r->vRange;
    tEvent.tPosition = *r->ptPosition;
    HumanAI_SendEvent(Brain(s), &tEvent);
}

/*
==============================================================================
DROPPING THE WEAPONS AND TURNING TOWARD THE HIT
==============================================================================
*/
void HumanSoldier_DropWeapons(HumanSoldier* s) {
    WeaponHandler* ptHandler = reinterpret_cast<WeaponHandler*>(s->tHuman.ptWeaponHandler);
    // Without a weapon handler nothing is dropped, the grenade included.
    if (!ptHandler) return;
    WeaponItem* ptActive = Weapon_GetActiveItem(ptHandler);
    WeaponType* ptActiveType = ptActive ? ptActive->ptWeaponType : nullptr;
    if (ptActiveType && strcmp(ptActiveType->zName, "IR SAM") == 0) {
        // The launcher is the RPG-7's: it is the one that lies on the ground.
        WeaponItem* ptRpg = Weapon_FindWeaponItem("WEAPON_ID_RPG7", ptHandler);
        WeaponItem* ptIr = Weapon_FindWeaponItem("WEAPON_ID_RPG_IR", ptHandler);
        // Both items' active flags and the handler's active pointer change together, so that they
        // agree on which launcher is in use. Without an RPG-7 item no launcher is dropped.
        if (ptIr) ptIr->isActive = 0;
        if (ptRpg) {
            ptRpg->isActive = 1;
            ptHandler->ptActiveItem = ptRpg;
            HumanSoldier_DropWeaponPickup(s, ptRpg->ptWeaponType);
        }
    } else if (ptActiveType) {
        HumanSoldier_DropWeaponPickup(s, ptActiveType);
    }
    const int32 nGrenade = Brain(s) ? HumanAI_GetGrenade(Brain(s)) : -1;
    // Testing the id first means that a soldier without a grenade draws no random number. With
    // one, about half the draws go on to the drop.
    if (nGrenade < 0 || HumanSoldier_RandomFloat() > 0.5f) return;
    WeaponType* ptGrenade = WeaponType_Get(nGrenade);
    // Flashbangs are never left behind; the test goes by the registered id, not the display name.
    if (ptGrenade && strcmp(ptGrenade->tId.zRegistered, "WEAPON_ID_FLASHBANG") != 0) HumanSoldier_DropWeaponPickup(s, ptGrenade);
}

// Writes the turn for the death into channel 0 and returns 1 for a hit from the front, 0 for one
// from behind. With no hit direction it returns 1 and leaves the channel as it was.
int HumanSoldier_TurnToHit(HumanSoldier* s) {
    Human* h = &s->tHuman;
    Vector3 v = h->tLastHitDirection;
    const float vLength = sqrtf(v.vX * v.vX + v.vY * v.vY + v.vZ * v.vZ);
    if (vLength == 0.0f) return 1;  // a hit from the front, no turn
    v = Vector3{v.vX / vLength, v.vY / vLength, v.vZ / vLength};
    const Matrix3* R = Human_GetOrientation(h);
    // x and y are the hit direction along the soldier's own side and forward axes.
    const float x = v.vX * R->avM[0] + v.vY * R->avM[3] + v.vZ * R->avM[6];
    const float y = v.vX * R->avM[1] + v.vY * R->avM[4] + v.vZ * R->avM[7];
    float a = Math_AngleFromVectorYX(x, y);
    int isFront = 0;
    // The direction is one of flight, so y at or below zero means that the hit came against the
    // soldier's facing. Half a turn is then added to face its origin; a hit from behind keeps the
    // angle of flight.
    if (y <= 0.0f) {
        a += 3.14159265f;
        isFront = 1;
    }
    // Scales radians to half turns with the sign reversed: an angle of pi/2 becomes -0.5.
    h->avChannel[0] = a * -0.31830987f;
    return isFront;
}

/*
==============================================================================
THE DROPPED WEAPON AND THE THROWN GRENADE
==============================================================================
*/
static HumanSoldierStandInObserver humansoldierdamage_pfObserver;

void HumanSoldier_SetStandInObserver(HumanSoldierStandInObserver pfObserver) { humansoldierdamage_pfObserver = pfObserver; }

void HumanSoldier_DropWeaponPickup(HumanSoldier* s, WeaponType* ptWeaponType) {
    // The observer is called before the null test, so it also learns of drops that create nothing.
    // Its first argument is 0 for a dropped weapon and 1 for a thrown grenade.
    if (humansoldierdamage_pfObserver) humansoldierdamage_pfObserver(0, s, ptWeaponType);
    if (!ptWeaponType) return;
    // The harder the profile, the fewer rounds a fallen soldier leaves.
    const int32 eDifficulty = Config_GetDifficulty();
    // Difficulties 0, 1 and 2 give 1.0, 0.9 and 0.8; any other value gives 0.
    const float vFactor = eDifficulty == 0 ? 1.0f : eDifficulty == 1 ? 0.9f : eDifficulty == 2 ? 0.8f : 0.0f;
    int32 anAmount[2] = {1, 1};
    WeaponType_GetScaledAmmoInfo(ptWeaponType, anAmount, vFactor);
    Vector3d tAt = *Human_GetPosition(&s->tHuman);
    Matrix3 tOrientation;
    Matrix3_Identity(&tOrientation);
    // The weapon's place comes from the posed skeleton. Without one the pickup appears at the
    // soldier's position, one unit higher and unrotated.
    if (s->tHuman.tBoneDynCubeObj.ptSkeleton) {
        HumanAnim_GetWeaponPoint(HumanSoldier_Task(s), &tAt, &tOrientation);
    } else {
        tAt.vZ += 1.0;
    }
    const int32 anSpare[2] = {ptWeaponType->eCategory == 4 ? 1 : 0, 1};
    GunPickup_Create(ptWeaponType, &tAt, &tOrientation, s->tHuman.vGamma, 1, 1, anAmount[0], anSpare);
}

QTask* HumanSoldier_CreateGrenade(HumanSoldier* s, const Vector3d* ptHand, const Matrix3* ptOrientation,
                                  const Vector3* ptVelocity, WeaponType* ptWeaponType, int32 nFuse,
                                  int32* peDetonation) {
    // Set before any test, so the caller reads 0 on each path that returns null.
    if (peDetonation) *peDetonation = 0;
    if (humansoldierdamage_pfObserver) humansoldierdamage_pfObserver(1, s, ptWeaponType);
    if (!ptWeaponType || !ptHand || !ptOrientation || !ptVelocity) return nullptr;
    const double avOrigin[3] = {ptHand->vX, ptHand->vY, ptHand->vZ};
    const float avVelocity[3] = {ptVelocity->vX, ptVelocity->vY, ptVelocity->vZ};
    // The soldier is passed as the thrower, and each grenade takes the next network id.
    Grenade* ptGrenade = Grenade_CreateProjectile(Level_GetCurrentDynamic(), Grenade_NextNetId(), HumanSoldier_Task(s),
                                                  avOrigin, ptOrientation, avVelocity, ptWeaponType, nFuse);
    if (!ptGrenade) return nullptr;
    // The detonation kind is the grenade physics type's (an ordinary grenade without one).
    const PhysicsObjType* ptType = ptGrenade->tPhysics.ptPhysicsType;
    if (peDetonation && ptType && ptType->pxTypeBlock)
        *peDetonation = static_cast<const GrenadePhysicsType*>(ptType->pxTypeBlock)->eKind;
    // A Grenade holds its task as the innermost of nested base records; this hands that base to
    // the caller.
    return &ptGrenade->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
}
