// What the flying vehicles (missiles, helicopters) share of their body's life: entering the world
// octree at creation, moving in it, telling the parts of the model where the body is, and leaving
// it with the parts, the physics type and the drawn state at deletion.
#pragma once

#include "base/vector3.h"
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
