// Vehicles: the abstract task type of every driven machine (cars, trains, boats, helicopters,
// missiles). The level objects derive the concrete vehicles and give them Create, Delete and Run;
// Vehicle adds to PhysicsObj the eight control values, a snapshot of its state for keyframes, the
// vehicle part of the physics type (surfaces for flow forces and a few tuning values), the camera
// target and the area criterion "CRITERIA_VEHICLE". Its parts (wheels, seats, hit zones) are the
// magic objects of its model, kept in the model object's container, and follow it into and out of
// the world.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/physics/physicsobj.h"

#define VEHICLE_CONTROLS 8
#define VEHICLE_PARAMS 10
#define VEHICLE_MAX_SURFACES 8
#define VEHICLE_SNAPSHOT_SIZE 112

struct Vehicle {
    PhysicsObj tPhysics;
    int32 anControl[VEHICLE_CONTROLS];  // meaning given by the concrete type
    int32 nUnused;
    uint8 isControlFlag;
};

// The vehicle part of a physics type's block (280 bytes; a concrete type's block continues after it).
struct VehiclePhysicsType {
    float avParam[VEHICLE_PARAMS];
    int32 nSurfaces;                               // 0 to 8
    PhysicsSurface atSurface[VEHICLE_MAX_SURFACES];
    float vLength;                                 // given in metres, stored in world units
    float vHalfAngle1;                             // given in degrees, stored as half the angle in radians
    float vHalfAngle2;
};
static_assert(sizeof(VehiclePhysicsType) == 280, "the vehicle block is 280 bytes");

// The context of "SaveKeyframe" for a vehicle: the snapshot buffer (VEHICLE_SNAPSHOT_SIZE bytes)
// and the position, written as well.
struct VehicleKeyframeContext {
    uint8* pbBuffer;
    Vector3d tPosition;
};

void Vehicle_RegisterTaskType(void);
void Vehicle_UnregisterTaskType(void);
uint16 Vehicle_GetTaskType(void);
uint16 Vehicle_GetHitZoneDestroyedEvent(void);
uint16 Vehicle_GetTraceHitZoneEvent(void);
uint32 Vehicle_GetCriteriaBit(void);

// From the concrete type's Create: the body set up and the controls cleared.
void Vehicle_Setup(Vehicle* ptVehicle);
// Clears the controls and the control flag and puts the vehicle in render list 7.
void Vehicle_ResetControls(Vehicle* ptVehicle);
// Writes the snapshot: velocity at 0, position at 16 (3 doubles), orientation at 40 (9 floats and
// the product count), the controls at 80; all little-endian. The position goes to the context too.
void Vehicle_StoreState(Vehicle* ptVehicle, VehicleKeyframeContext* ptContext);
// Restores velocity, orientation and controls from a snapshot; the position is the caller's.
void Vehicle_LoadState(const uint8* pbBuffer, Vehicle* ptVehicle);
// Reads the vehicle block from the arguments at *pnIndex on and leaves *pnIndex after the last one
// read. More than 8 surfaces are read past (their arguments consumed) with a warning, and only the
// first 8 kept. Returns 0 when the arguments ran out.
int PhysicsObjType_ParseParameters(struct ScriptArgList* ptArgs, VehiclePhysicsType* ptBlock, int32* pnIndex);
// The level's list of vehicles that "CRITERIA_VEHICLE" counts (null: none).
void Vehicle_SetList(struct QTaskList* ptList);
