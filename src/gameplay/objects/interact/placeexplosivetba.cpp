// The place-explosive spot: a GenericTBA with a reach of its own and the charge's level task id.
#include "gameplay/objects/interact/placeexplosivetba.h"

#include <cmath>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "game/gameservices.h"

// Gives a timed activation its own way of being chosen: distance and viewing angle are measured
// here instead of through PlacedModel_OfferFront. Being active, being used and finishing remain
// the GenericTBA's work, through the handlers this type does not replace. The charge's task id is
// only stored here.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} placeexplosivetba;

uint16 PlaceExplosiveTBA_GetTaskType(void) { return placeexplosivetba.eType; }
static PlaceExplosiveTBA* X(QTask* p) { return reinterpret_cast<PlaceExplosiveTBA*>(p); }
PlaceExplosiveTBA* PlaceExplosiveTBA_From(QTask* p) {
    return p && placeexplosivetba.eType != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(p), placeexplosivetba.eType)
               ? X(p)
               : nullptr;
}

static void PlaceExplosiveTBA_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The GenericTBA defaults are set first; the two fields below belong to this type alone.
    QTask_CallBaseHandler(ptQTask, placeexplosivetba.eType, QTASK_EVENT_CREATE, pxContext);
    X(ptQTask)->vActivateRadius = 0.75f;
    X(ptQTask)->nTaskToPlace = -1;
}

// The first active spot in reach ahead of the viewer, within the query's angle, is chosen; a query
// that holds a choice already is left alone.
static void PlaceExplosiveTBA_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    PlaceExplosiveTBA* x = X(ptQTask);
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (!q || !x->tGenericTBA.isActive || q->ptBest) return;
    // Measured from model point 1, while a plain GenericTBA starts from point 0.
    const Vector3d P = Game_GetObjectPointPosition(ptQTask, 1);
    const double d[3] = {P.vX - q->tPosition.vX, P.vY - q->tPosition.vY, P.vZ - q->tPosition.vZ};
    const double vLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The radius is in metres, the distance in units of 1/4096 metre: the default 0.75 reaches
    // 3072 units. A spot at exactly that distance is refused.
    if (!((double)x->vActivateRadius * 4096.0 > vLength)) return;
    // The vector in the view's axes (the columns of the row-major orientation).
    const float* m = q->avOrientation;
    double l[3];
    // Component 1 points ahead of the viewer, 0 to the side and 2 up or down. With an identity
    // orientation l equals d.
    for (int k = 0; k < 3; k++) l[k] = d[0] * m[k] + d[1] * m[3 + k] + d[2] * m[6 + k];
    // Refuses what is beside or behind the viewer, so both angles below stay under a quarter turn.
    if (!(l[1] > 0.0)) return;
    // For l = (1000, 1000, 0) the horizontal angle is pi/4 and the vertical one 0.
    const float vHorizontal = (float)std::fabs(std::atan2(l[0], l[1]));
    const float vVertical = (float)std::fabs(std::atan2(l[2], l[1]));
    if (!(vHorizontal < q->vBestAngle && vVertical < q->vBestAngle)) return;
    // Both angles have to be within the limit, but only the horizontal one becomes the new limit
    // for objects asked later.
    q->vBestAngle = vHorizontal;
    q->ptBest = ptQTask;
    q->nState = 0;
}

void PlaceExplosiveTBA_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Activate radius (meters)", Real32, PlaceExplosiveTBA, vActivateRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Task ID to place", Int32, PlaceExplosiveTBA, nTaskToPlace, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, PlaceExplosiveTBA_CreateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), PlaceExplosiveTBA_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             if (px) *static_cast<int32*>(px) = LEVELOBJECT_ACTIVATE_PLACEEXPLOSIVE;
         })},
    };
    // Reads the GenericTBA's type id, so that type has to be registered first.
    TaskTypeDesc tDesc = {"PlaceExplosiveTBA", (int32)sizeof(PlaceExplosiveTBA), GenericTBA_GetTaskType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &placeexplosivetba.ptList};
    tDesc.isParentList = 1;
    placeexplosivetba.eType = TaskTypeDesc_Register(&tDesc);
}

void PlaceExplosiveTBA_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&placeexplosivetba.eType); }
