// What the vehicles ask of modules not in this tree yet: the AI's mounted gun on a car.
#pragma once

#include "base/matrix3.h"
#include "base/vector3.h"
#include "task/qtask.h"

// The muzzle and orientation of the first mounted gun among the container's children; 0 when
// there is none (the car then looks with its own eye).
int CarGun_GetEye(QTask* ptContainer, Vector3d* ptEye, Matrix3* ptOrientation);
