// Planes: a Vehicle body that flies by ten recorded channels (pitch, roll, yaw, thrust, fire,
// cockpit, gear, brake, catapult, force Z). Aerodynamic points of its physics type lift and drag it
// with the square of its speed; two of them, made from the wing, are the control surfaces. It has
// thrust with thrust vectoring, an air brake, a catapult push and a landing gear whose legs (Gear)
// and hatches (Hatch) coordinate through the plane's gear-down flag and its two state values,
// which it hands them with "GetGearState".
//
// Physics type: the plain vehicle block. Real 0 the cruise speed (km/h), 1 the pitch surface
// factor and largest deflection, 2, 4, 6 the smoothing of pitch, roll and yaw, 3 the roll surface
// factor, 5 thrust vectoring, 7 the speed (km/h) of full control authority, 8 and 9 the throttle
// steps; surface 2 the air brake's drag point, 3 the wing, 4 and 5 the control surfaces.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/physics/vehicle.h"

struct World;

#define PLANE_CHANNELS 10
#define PLANE_KEYFRAME_SIZE 120
#define PLANE_MODEL_SIZE 16
#define PLANE_MAX_GEARS 4

struct Plane {
    Vehicle tVehicle;
    float* pvSoundParams;  // {2, throttle, engine on}
    QTaskRef* ptEngineSoundRef;
    uint8 isCanopyOpen;
    uint8 isGearDown;
    uint8 isCatapult;
    uint8 isForceZToggle;
    uint8 isBrake;
    uint8 isCanopy;  // "Canopy"
    uint8 isGear;    // "Gear"
    int32 nGearLegState;    // written by the legs: 1 down, 0 up, -1 moving
    int32 nGearHatchState;  // written by the hatches: 1 open, 0 shut, -1 moving
    LevelExpression tPlaySoundExpression;
    PhysicsSurface atPoint[VEHICLE_MAX_SURFACES];
    int32 nPoints;
    float vThrottle, vWantedThrottle, vOriginalThrust;
    float vPitch, vRoll, vYaw;
    float vSmoothPitch, vSmoothRoll, vSmoothYaw;
    Vector3d tStartPosition;
    Matrix3 tStartOrientation;
    float avSpeed[3];
    char zModel[PLANE_MODEL_SIZE];
    uint8 isCollision;
    uint8 isForceZ;
    uint8 isNoTypeSaid;
    int32 nLastTick;
};

void Plane_RegisterTaskType(void);
void Plane_UnregisterTaskType(void);
uint16 Plane_GetTaskType(void);
Plane* Plane_From(QTask* ptQTask);
// The vehicle block of the plane's physics type, or null.
const VehiclePhysicsType* Plane_GetPhysicsType(const Plane* ptPlane);
// One flight step of a played tick (nothing without a physics type).
void Plane_FlightStep(Plane* ptPlane, World* ptWorld);
