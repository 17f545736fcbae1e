// Human collision passes: a movement step (Human_Move, humanmove.h) moves its target through up to
// three passes in this order - the object pass against walls and objects, the ground pass that
// finds the floor and the roof, and the human pass that keeps bodies apart - and a dead body that
// is not at rest is settled by its own step. The passes keep no state between steps: they leave
// the moved target, the correction vector, the signal bits 0x2 (on ground), 0x4 (a wall blocked
// the move) and 0x8 (roof close), the permission mask nCollisionSides, tCollision and the ground,
// roof and shadow fields of the Human record.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct Human;
struct HumanCollision;

// Segments of one object pass: three rings of eight footprint points and a move segment, and the
// head-room segment.
#define HUMANCOLLIDE_OBJECT_SEGMENTS 28
// Segments of the bone test of a dead body.
#define HUMANCOLLIDE_BONE_SEGMENTS 14

// The object pass: the target's x and y slide along the walls met between start and target and are
// pushed out of walls the body is pressed into; a ceiling keeps the target from rising. Rebuilds
// nCollisionSides; sets signal 0x4 when a wall blocked the move. *ptCorrection = target - start.
void Human_CollideObjects(Human* ptHuman, const Vector3d* ptStart, Vector3d* ptTarget, Vector3* ptCorrection,
                          int32* pbSignal);
// The ground pass at the target: ground within the step height below it puts the feet on it
// (signal 0x2, ground task), a roof closer than 1.8 m sets signal 0x8; fills *ptResult, the ground
// distance, angle and light and the shadow's place.
void Human_CollideGround(Human* ptHuman, const Vector3d* ptStart, Vector3d* ptTarget, HumanCollision* ptResult,
                         int32* pbSignal, float vStepHeight);
// The human pass: a target within 0.75 m of another living human in the world (heights less than
// 1.8 m apart) that comes nearer to it than the start returns to the start's x and y.
void Human_CollideHumans(Human* ptHuman, Vector3d* ptTarget, const Vector3d* ptStart, Vector3* ptCorrection);
// The dead-body step after the passes: gravity, the bones' push out of walls and floors, friction
// near the ground, and the rest test (more than 150 near-ground ticks and the death animation done).
void Human_UpdateDeadBody(Human* ptHuman, const Vector3d* ptStart, Vector3d* ptTarget);
// The bone test of a dead body: fills tDeadBodyPush from traces to its bones.
void Human_PushDeadBodyBones(Human* ptHuman);
// tGroundNormalSmooth moves 1/30 of the way to the ground normal under the body's front.
void Human_UpdateGroundNormal(Human* ptHuman);
