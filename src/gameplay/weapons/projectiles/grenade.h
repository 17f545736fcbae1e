// Thrown grenades and flash-bangs. A thrown grenade is a physics object of task type `Grenade`
// that flies, bounces and counts down its fuse; at 0 it goes off by the kind its physics object
// type names: a normal grenade makes an explosion, a flash-bang a `FlashBang` that blinds the
// humans around it, a smoke grenade a smoke cloud for 36 seconds. The projectile launcher fire
// type throws one by sending "Weapon_CreateProjectile" to the type `Grenade` (with the weapon
// type's `GrenadeParameters`); a soldier's or the player's throw calls Grenade_CreateProjectile.
//
// In a multiplayer game the server simulates every grenade and sends its clients the message
// 'UPGR' (grenadeupdate.h) about every 150 ms and at once after a bounce; a client moves its copy
// along a 150 ms spline towards the position the update predicts.
//
// Limits: 255 grenades (the grenade list) and 128 live explosives (the explosives list, which a
// cut scene empties). A throw beyond either is refused with a log line: the throw makes nothing.
//
// Life cycle: registration (start-up row "Grenade_RegisterTaskTypes") after the launcher fire
// type; a grenade lives from the throw to its detonation (a smoke grenade 1080 ticks longer), to a
// cut scene, or to the load of a save game (which deletes it).
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/slots.h"
#include "task/qtask.h"
#include "world/motionspline.h"
#include "world/physics/physicsobj.h"

struct WeaponType;
struct QReference;
struct GrenadeUpdate;

#define GRENADE_MAX 255
#define GRENADE_NET_IDS 255
#define GRENADE_UPDATE_MS 150
#define GRENADE_FLASH_RANGE 122880.0f  // 30 metres
#define GRENADE_SMOKE_STOP_TICKS 900
#define GRENADE_SMOKE_END_TICKS 1080

enum {
    GRENADE_EXPLOSIONTYPE_NORMAL = 0,
    GRENADE_EXPLOSIONTYPE_FLASHBANG = 1,
    GRENADE_EXPLOSIONTYPE_SMOKE = 2,
};

// The weapon type's grenade values, made from its tagged values ("WeaponType-CreateParameters").
struct GrenadeParameters {
    QTask tQTask;
    int32 eExplosionType;  // kept; the detonation kind comes from the physics object type
    float vIdealAngle;     // "Throw Ideal Angle (degrees)", 120
    float vGamma;          // "Throw Gamma Exponent", 1.0
    float vDamage;         // "Explosion Damage Factor", 1.0
    float vRadius;         // "Explosion Radius (meters)", 5.0
    float vFalloff;        // "Explosion Falloff (meters)", 0
};

// The grenade values of a physics object type (its type block, 8 bytes).
struct GrenadePhysicsType {
    float vUnused;
    int32 eKind;  // GRENADE_EXPLOSIONTYPE_*
};

struct Grenade {
    PhysicsObj tPhysics;
    int32 nFuse;            // ticks until it goes off
    int32 nSmokeTicks;      // ticks since the smoke started
    int32 nBounceTick;      // the root task's tick count at the last bounce sound
    uint8 isBounceSounded;  // a bounce sound has played for the current contact
    QTaskRef* ptThrowerRef;
    QTaskRef* ptSmokeRef;
    WeaponType* ptWeaponType;
    MotionSpline tSpline;   // the client's path, milliseconds
    double avSplinePos[3];
    double avSplineVelocity[3];  // per second
    double avUpdatePos[3];       // predicted from the last update
    double avPrevVelocity[3];
    double avUpdateVelocity[3];
    int32 nNetId;           // 0..254
    int32 nUpdateTime;      // the sender's time of the last update received, -1 when none
    int32 nNextUpdateTime;  // the server's next send, milliseconds since start
    int32 nContactTime;     // milliseconds since start of the last contact that forced an update
};

// The flash-bang effect: one tick of sparks and a sound; its "FlashBang" event blinds humans.
struct FlashBang {
    QTask tQTask;
    double avPosition[3];
    QTask* ptSparks;  // its particle system (lives on after the task)
    float vRange2;    // stored, not read
    float vRange;     // world units, sent to the humans
    int32 eTeam;      // the thrower's team, -1 at creation
};

// The context of "FlashBang", sent to every task of the human list.
struct FlashBangRecord {
    const double* pvPosition;
    float vRange;   // world units
    int32 eTeam;    // the thrower's, -1 when the thrower is not a human
};

// What a multiplayer game asks of the session (which stands above the gameplay layer) for its
// grenades: whether this machine is a client, and the sending of an update to every player. The
// message registry, the network time and the log are the weapon messages' (weaponnet.h).
#define GRENADENET_SLOTS(SLOT)                                                                                         \
    SLOT(pfIsClient, "this machine simulates its grenades as a server does", int(void))                               \
    /* The body to every connected player, not guaranteed. */                                                         \
    SLOT(pfSendToClients, "no grenade update reaches the clients", void(const uint8* pBody, int32 nSize))
struct GrenadeNetSlots {
    GRENADENET_SLOTS(SLOT_FIELD)
};
SLOTS_DECLARE(GrenadeNet, GrenadeNetSlots);

// ---- registration (start-up rows) -------------------------------------------------------------
// The grenade list, `Grenade` and `GrenadeParameters`, the events "GetGrenadeHeldTime" and
// "SmokeArea", the 'UPGR' message and the constants; the save slot pfFlushDeletedMissiles.
void Grenade_RegisterTaskTypes(void);
void Grenade_UnregisterTaskTypes(void);
uint16 Grenade_GetTaskType(void);
uint16 GrenadeParameters_GetTaskType(void);
uint16 Grenade_GetHeldTimeEvent(void);
uint16 Grenade_GetSmokeAreaEvent(void);
// `FlashBang` and its event "FlashBang".
void FlashBang_RegisterTaskType(void);
void FlashBang_UnregisterTaskType(void);
uint16 FlashBang_GetTaskType(void);
uint16 FlashBang_GetEvent(void);

// ---- throwing ---------------------------------------------------------------------------------
// A grenade under ptParent (the level's Dynamic container): the network id, the thrower (or
// null), the origin (3 doubles, world units), the thrower's orientation, the velocity (3 floats,
// world units a tick), the weapon type and the fuse in ticks (a negative fuse counts as 0). Null
// when the grenade list or the explosives list is full (said once a throw on the log) or
// without a parent.
Grenade* Grenade_CreateProjectile(QTask* ptParent, uint8 nNetId, QTask* ptThrower, const double* pvOrigin,
                                  const Matrix3* ptOrientation, const float* pvVelocity, WeaponType* ptWeaponType,
                                  int32 nFuse);
// The throw speed factor of an aim: 1 at and above the ideal angle (degrees from straight down),
// (angle / ideal) ^ gamma below it.
float Grenade_ThrowFactor(const Matrix3* ptAim, float vIdealAngle, float vGamma);
// The next network id: 0, 1, ..., 254, 0, ... (never 255).
uint8 Grenade_NextNetId(void);
void Grenade_ResetNetId(void);
// The live grenade of that network id, or null.
Grenade* Grenade_FindByNetId(int32 nNetId);
int32 Grenade_GetCount(void);
// Deletes every live grenade and impact grenade (before a save game loads).
void Grenade_FlushAll(void);

// ---- network ----------------------------------------------------------------------------------
// The server's update of a grenade now (milliseconds since start): fills the message record.
void Grenade_MakeUpdate(const Grenade* ptGrenade, const Vector3d* ptPositionChange, GrenadeUpdate* ptUpdate);
// A client applies an update body (nSize bytes) at the time nNow (milliseconds since start): 0
// when the body is not an update or names no live grenade (logged and dropped).
int Grenade_ReceiveUpdate(const uint8* pBody, int32 nSize, int32 nNow);

// ---- flash-bangs ------------------------------------------------------------------------------
// A flash-bang at the position: the "FlashBang" event to every human, then a scorch on the
// ground the hit record names (when it takes one). The task, or null without a Dynamic container.
FlashBang* FlashBang_Create(const double* pvPosition, const struct TraceResult* ptGround, float vRange, float vRange2,
                            int32 eTeam);
// How much a flash-bang blinds a human at a distance (world units) within the range: 1 at the
// centre falling linearly to 0 at the range, 0 beyond it or for the thrower's own team.
float FlashBang_GetBlindFactor(const FlashBangRecord* ptRecord, const double* pvHumanPosition, int32 eHumanTeam);
