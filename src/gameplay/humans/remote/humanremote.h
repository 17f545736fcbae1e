// HumanRemote: another player's body on this machine in a multiplayer game.
//
// Idea. The body is not driven by input or a brain: its position and view direction follow the
// update entries the session receives for that player, glided through two motion splines (the
// position, and pitch / 0 / yaw + pi) over the smoothing time, so that late entries are
// extrapolated by their age. Its full-body animation follows the received movement state and its
// upper body the received weapon state. On the server it is where hits on other players are
// decided: a weapon hit books damage and reports it (and a kill) through the session's slots.
//
// Records. `HumanRemote` (the `Human` record and the fields below); `HumanRemoteEntry`, the
// quantised fields of the 32-byte update entry as they travel; `HumanRemoteState`, the same
// values unpacked.
//
// What it asks of the session, which stands above the gameplay layer, goes through the slot record
// `RemoteNetSlots` below; the network time and the player ids come from the weapon handler's
// slots (weaponnet.h).
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"
#include "base/vector3.h"
#include "gameplay/humans/human.h"
#include "world/motionspline.h"

#define HUMANREMOTE_STATE_NONE (-1)
#define HUMANREMOTE_PITCH_LIMIT 1.4835299f      // 85 degrees: the received pitch never bends further
#define HUMANREMOTE_VELOCITY_RANGE 40960.0f     // world units per second a velocity byte spans
#define HUMANREMOTE_PITCH_RATE_RANGE 20.0f      // rad/s
#define HUMANREMOTE_YAW_RATE_RANGE 30.0f        // rad/s
// The fastest a body may move between two entries (falls included: 20 m/s) and the slack every
// step gets on top; a longer step is clamped and logged.
#define HUMANREMOTE_MAX_SPEED 81920.0
#define HUMANREMOTE_STEP_SLACK 4096.0
// A movement state is a body state id of the player's table, which gives its animation number:
// at most this many states.
#define HUMANREMOTE_MOVE_STATES 109
// The ladder's movement states: climbing, and getting on at the top (played backwards from its
// end). One climbing cycle lifts the body 0.6 m.
#define HUMANREMOTE_MOVE_CLIMB_LADDER 45
#define HUMANREMOTE_MOVE_ENTER_LADDER_TOP 46
#define HUMANREMOTE_LADDER_CYCLE 2457.6

// The quantised fields of one update entry (its network id byte is the session's).
struct HumanRemoteEntry {
    int32 anPosition[3];  // centimetres, the fraction dropped toward zero
    uint8 anVelocity[3];  // 127 = 0, one step = 40960/127 units per second
    uint16 nPitch, nYaw;  // 0x7fff = 0, over +-pi/2 and +-pi
    uint8 nPitchRate, nYawRate;  // 127 = 0, over +-20 and +-30 rad/s
    uint8 nMoveState, nWeaponState;  // 255 = none
    uint8 isInGame;
};

// The values of an entry: position in world units, velocity in units per second, angles in
// radians, rates in radians per second, states -1 for none.
struct HumanRemoteState {
    double avPosition[3];
    double avVelocity[3];
    float vPitch, vYaw, vPitchRate, vYawRate;
    int32 nMoveState, nWeaponState;
    int32 isInGame;
};

struct HumanRemote {
    Human tHuman;
    MotionSpline tPositionSpline;     // world position over local ms; duration -1 while empty
    MotionSpline tOrientationSpline;  // (pitch, 0, yaw + pi) over local ms
    int32 nMoveState, nLastMoveState;
    int32 nWeaponState, nLastWeaponState;
    float vSmoothedPitch;
    uint8 isInGame;
    uint8 isLowStance;                // movement state 19, 20 or 21
    int32 nLastUpdateTime;            // net ms of the last applied entry, -1 before the first
    double atLastPosition[3];         // of the last entry (bounded)
    double atLastOrientation[3];
    float avLastRates[2];             // pitch and yaw rates of the last entry, rad/s
    int32 nLastMoveTime;              // local ms of the last move or turn
    int32 nRadioTicks, nRadioTicksMax;
    int32 nActivationValue, nLadder;  // nLadder: the level task id of the ladder climbed, -1 none
    int32 anQuantStats[6];            // quantisation errors counted by the packer
    int32 nClampedSteps;              // entries whose step was longer than a body can move
    int32 nLastApplyLocal;            // local ms of the last applied entry or placement
    uint8 isStepBound;                // the server bounds the steps (from the last placement on)
};

// SLOT(name, what an empty slot means, function type)
#define REMOTENET_SLOTS(SLOT)                                                                                          \
    /* This machine decides hits (it is the server). */                                                                \
    SLOT(pfIsServer, "no machine decides hits on remote bodies", int(void))                                            \
    /* The player of this body is still protected after his spawn. */                                                  \
    SLOT(pfIsSpawnProtected, "no body is spawn-protected", int(QTask* ptHuman))                                        \
    /* A decided hit: DAMG to the victim's and the shooter's players, and KILL to the server itself when isKill. */    \
    SLOT(pfReportHit, "hits on remote bodies reach no player", void(const struct HumanRemoteHit* ptHit))               \
    SLOT(pfLog, "the remote bodies write nothing to the multiplayer log", void(const char* zText))

// A hit the server decided on a remote body.
struct HumanRemoteHit {
    int32 nVictim, nAttacker;  // network ids; the attacker -1 when no player shot
    float vDamage;
    int32 nZone;
    int32 eKind;               // 0 a projectile, 1 an explosion, 3 a hit without a projectile
    Vector3d tPosition;
    Vector3 tDirection;
    int32 isKill;
    int32 nWeapon;             // the shooter's weapon id, -1 none
    int32 isSpawnKill;
};

struct RemoteNetSlots {
    REMOTENET_SLOTS(SLOT_FIELD)
};
// RemoteNet_GetSlots (never null), RemoteNet_InstallSlots and RemoteNet_RemoveSlots (the session's
// part), RemoteNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(RemoteNet, RemoteNetSlots);

// The registration hub's row.
void HumanRemote_RegisterTaskType(void);
void HumanRemote_UnregisterTaskType(void);
uint16 HumanRemote_GetTaskType(void);
// The task as a remote human, or null.
HumanRemote* HumanRemote_From(QTask* ptQTask);

// A new body under the parent at the position with the model (face) name, team and network id;
// both splines start at the position at rest from local now.
HumanRemote* HumanRemote_New(QTask* ptParent, const Vector3d* ptPosition, const char* zFace, int32 eTeam,
                             int32 nNetworkId);
// A spawn: both splines restart at the position (orientation at the heading) at rest from local
// now, the step bound starts from there.
void HumanRemote_Place(HumanRemote* ptRemote, const Vector3d* ptPosition, float vGamma);

// The smoothing time in ms for an expected interval and the setting "smooth" (0..100).
int32 HumanRemote_GetSmoothTime(int32 nInterval, int32 nSmooth);
// The age in ms of an entry of that net time at net now; never negative.
int32 HumanRemote_GetAge(int32 nNetTime, int32 nNetNow);

// The set number of a remote body's animation number: its animation numbers (of the movement
// states through the player's table, and of the weapon states) are set numbers already (-1 for
// another human or a number past the sets).
int32 HumanRemote_GetSetNumber(QTask* ptHuman, int32 nIndex);

// The frame of the climbing animation of nLastFrame for a body at height vZ on a ladder whose foot
// stands at vFootZ, nearest to the current frame nCurrent (one cycle either way).
int32 HumanRemote_GetLadderFrame(double vZ, double vFootZ, int32 nLastFrame, int32 nCurrent);

// Quantising and unpacking the entry's fields.
void NetState_PackHumanSmall(const HumanRemoteState* ptState, HumanRemoteEntry* ptOut);
void NetState_UnpackHumanSmall(const HumanRemoteEntry* ptEntry, HumanRemoteState* ptOut);

// Applies a received entry of the given net time, at net now and local now (ms), with the expected
// interval between entries and the setting "smooth". The step from the last entry is bounded by
// the fastest movement and the map's limit; a longer one is clamped and logged.
void HumanRemote_ApplyUpdate(HumanRemote* ptRemote, const HumanRemoteEntry* ptEntry, int32 nEntryTime,
                             int32 nNetNow, int32 nLocalNow, int32 nInterval, int32 nSmooth);
// The body's state at local now as an entry (the server forwards it to the other players).
void HumanRemote_PackState(HumanRemote* ptRemote, int32 nLocalNow, HumanRemoteEntry* ptOut);
