// Stand-ins for the smoke cloud a smoke grenade makes (the `Smoke` task type is another module's
// and is not built yet): each reports "Smoke not built" once on standard error and does nothing.
// The grenade calls only these, so the real calls replace them here.
#pragma once

#include "base/vector3.h"

struct QTask;

// The cloud of a smoke grenade as a child of the grenade at the position; null while not built.
QTask* Smoke_Create(QTask* ptParent, const Vector3d* ptPosition);
// The cloud stops making new particles (its generate factor becomes 0).
void Smoke_StopGenerating(QTask* ptSmoke);
void Smoke_SetPosition(QTask* ptSmoke, const Vector3d* ptPosition);
