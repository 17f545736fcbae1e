// What the flying vehicles (missiles, helicopters, planes) share of their body's life: entering the world
// octree at creation, moving in it, telling the parts of the model where the body is, and leaving
// it with the parts, the physics type and the drawn state at deletion.
#pragma once

#include "app/levelexpression.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/physics/vehicle.h"

// The model part set up in the current world and the body registered at the origin.
void VehicleBody_Enter(Vehicle* ptVehicle);
// The parts' container deleted, the body freed, the octree left, the model dropped.
void VehicleBody_Leave(Vehicle* ptVehicle);
// Moves the body in the octree (or only its position while it is not registered).
void VehicleBody_MoveTo(Vehicle* ptVehicle, const Vector3d* ptAt);
// "UpdateMagicObj" with the body's position and orientation to every part of its model.
void VehicleBody_UpdateParts(Vehicle* ptVehicle);
// The parts' container replaced by a new one with the model's parts (none without a model).
void VehicleBody_NewParts(Vehicle* ptVehicle);

// The body mass: the physics type's, else the body's own.
float VehicleBody_Mass(Vehicle* ptVehicle);
// One force of the tick in the body's axes at a point of its frame.
void VehicleBody_AddForce(Vehicle* ptVehicle, const Vector3& vForce, const Vector3& vAt);
// The throttle one step towards the target without overshooting.
float VehicleBody_StepThrottle(float vThrottle, float vTarget, float vStep);
// The engine loop: off while the "Play sound" expression is set and 0, else made when missing.
void VehicleBody_EngineSound(QTaskRef** pptSound, LevelExpression* ptPlaySound, QTask* ptOwner, const char* zSound);
// The sound parameter record {2, throttle, engine on (throttle above 0.01)}.
void VehicleBody_SetSoundParams(float* pvParams, float vThrottle);

// A control channel as "GetChannelDescription" answers it: the number asked, name, range.
struct VehicleChannelDescription {
    int32 nIndex;
    const char* zName;
    float vMin, vMax;
};
// Answers the request in pxContext from the table of nChannels (no name beyond it).
void VehicleBody_DescribeChannel(void* pxContext, const VehicleChannelDescription* atChannel, int32 nChannels);
