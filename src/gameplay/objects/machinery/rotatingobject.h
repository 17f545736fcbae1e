// Turning machinery. A RotatingObject is a placed model (fans, turbines, beacons) that spins about
// its three axes at full speeds set per axis, ramping each speed by its acceleration; once its "On
// expression" yields 0, or once it is shot while "Destructable", it spins down for good. A
// RadarDish is a magic object at a point of a parent model configured "TASKTYPE_RADARDISH"; it
// turns about its vertical axis and winds down when hit. Both run a sound whose one channel, the
// speed factor, follows the rotation (0 at rest, 1 at full speed). Neither is saved.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "sound/soundsys.h"
#include "world/magicobj.h"
#include "world/rigidmodelobj.h"


#define ROTATINGOBJECT_NAME_SIZE 16
#define RADARDISH_SOUND_SIZE 32

struct RotatingObject {
    RigidDynCubeObj tRigid;
    char zRotateSound[ROTATINGOBJECT_NAME_SIZE];  // "Rotate sound"
    char zModel[ROTATINGOBJECT_NAME_SIZE];        // "Model"
    float avFullSpeed[3];     // "Degrees per second X-axis" .. Z, degrees per second
    float avAcceleration[3];  // "Acceleration, degrees per second X-axis" .. Z
    uint8 isDestructable;     // "Destructable"
    uint8 isDestroyed;
    float avTargetSpeed[3];   // the full speeds, or 0 while stopping
    float avSpeed[3];         // moves towards the target
    float avAngle[3];         // degrees, below 360 once positive
    Matrix3 tBaseOrientation;  // "Orientation"
    Matrix3 tRotation;
    Vector3d tPosition;        // "Position"
    QTaskRef* ptSound;
    SoundChannelValue atSoundChannels[2];  // {1, speed factor}
    LevelExpression tOnExpression;         // "On expression"
};

// The magic object's parameter block as the definition gives it (sound, speed, acceleration).
struct RadarDishParameters {
    char zSound[RADARDISH_SOUND_SIZE];
    float vSpeed;          // degrees per second
    float vAcceleration;   // degrees per second per second
};

struct RadarDish {
    MagicObj tMagic;
    RadarDishParameters tParameters;
    float vTargetSpeed, vSpeed, vAngle;
    Matrix3 tBaseOrientation;
    QTaskRef* ptSound;
    SoundChannelValue atSoundChannels[2];
};

void RotatingObject_RegisterTaskType(void);
void RotatingObject_UnregisterTaskType(void);
uint16 RotatingObject_GetTaskType(void);
void RadarDish_RegisterTaskType(void);
void RadarDish_UnregisterTaskType(void);
uint16 RadarDish_GetTaskType(void);

// One tick of a speed towards its target (by acceleration / 30, stopping exactly there) and of the
// angle by the speed / 30, brought below 360.
void Machinery_RampSpeed(float* pvSpeed, float vTarget, float vAcceleration, float* pvAngle);
// The sound's speed factor of a RotatingObject: the sum of speed / full speed over the axes (an
// axis of full speed 0 adds nothing), held within 0..1.
float RotatingObject_SpeedFactor(const RotatingObject* ptObject);
// The tick of each (also the Run handler's work), for tests and benchmarks.
void RotatingObject_Tick(RotatingObject* ptObject);
void RadarDish_Tick(RadarDish* ptDish);
