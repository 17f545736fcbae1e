// Human movement: once per tick the body states of a child type set speeds, tDeltaTranslation, the
// pose and the collision switches of the Human record and then call Human_UpdateOrientation and
// Human_Move (or Human_MoveAttached while attached). A move integrates the own speed, the asked
// translation, the slope slide, the hit impulse and the platform under the feet into a target, and
// runs the enabled collision passes on it (humancollide.h); a dead body settles by its own step
// until it rests. The other operations place, drop or attach the body and keep the platform it
// stands on.
//
// Units: world units (4096 a metre), ticks (30 a second), radians; up is +z. A platform is a ground
// task derived from RigidDynCubeObj: the human keeps its position and yaw relative to it.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

struct Human;
struct QTask;

// One tick of speed in world units: 1 m/s.
#define HUMAN_METRE_PER_SECOND 136.53334f

// Turn input, platform turn, prone turn test and ground tilt; rebuilds the orientation matrix.
void Human_UpdateOrientation(Human* ptHuman);
// One movement step with every enabled collision pass.
void Human_Move(Human* ptHuman);
// Moves an attached human with its attach object.
void Human_MoveAttached(Human* ptHuman);
// Places the human: octree, attachments, shadow, platform bookkeeping; clears the impact speed.
void Human_SetPosition(Human* ptHuman, const Vector3d* ptPosition);
// vGamma and vIdealGamma become the angle, the orientation turns to that yaw; the platform's frame
// is read again.
void Human_SetYaw(Human* ptHuman, float vAngle);
// Puts the human on the ground the ground pass finds under (or, without one, over) its position, at
// any distance the probes reach; without ground it stays where it is.
void Human_DropToGround(Human* ptHuman);
// Clears the on-ground signal, forgets the platform and clears the ground contact.
void Human_LeaveGround(Human* ptHuman);
// Attaches to an object keeping the given world position and orientation.
void Human_Attach(Human* ptHuman, QTask* ptObject, const Vector3d* ptPosition, const Matrix3* ptOrientation);
void Human_Detach(Human* ptHuman);
// References a new ground task (null allowed); a platform kind starts platform following.
void Human_SetGroundTask(Human* ptHuman, QTask* ptTask);
// Moves *ptPosition (with isMove) and turns the human (with isTurn) along with its platform.
void Human_FollowPlatform(Vector3d* ptPosition, Human* ptHuman, int isMove, int isTurn);
// Re-reads the platform's frame: its position with isStore, the relative turn with isTurn.
void Human_UpdatePlatform(Human* ptHuman, int isStore, int isTurn);
void Human_ForgetPlatform(Human* ptHuman);
// tDeltaTranslation = (speed, 0, 0) turned by the angle about z, then into world axes.
void Human_SetWalkVelocity(Human* ptHuman, float vSpeed, float vAngle);
// The local vector times the scale in world axes: added to the position now (isPlace) or put into
// tDeltaTranslation.
void Human_MoveLocal(Human* ptHuman, const Vector3* ptLocal, float vScale, int isPlace);
// The full-body controller's step on a slope: (1 - clamp(ground angle factor, -0.2, 1)) x 160 x
// factor, truncated.
void Human_SetAnimSlopeSpeed(Human* ptHuman, float vFactor);
// Air drag and gravity of a falling body: x and y times 0.99, z (z - 84.74169) x 0.99.
void Human_DampAirSpeed(Human* ptHuman);
// Sends "Notify" to every registered proximity object with the position raised by 1 m and the
// human's radius.
void Human_NotifyProximityObjects(Human* ptHuman);

// True when the task is a platform a human follows (derived from RigidDynCubeObj).
int Human_IsPlatformKind(QTask* ptTask);

// The record "Notify" carries from a human to a proximity object.
struct HumanNotifyRecord {
    Human* ptHuman;
    Vector3d tPosition;  // the human's position raised by 4096
    float vRadius;
};
