// Haze layers and their editor object. The render visit empties the frame store (the world's slot
// pfResetHazingFrame); camera-cube and visit events push and pop layers on the active list; drawn
// objects copy the list into the store. Invariant: the stored part of the active list is
// min(depth, 10) entries, so a push refused for want of room is matched by a pop that removes
// nothing stored.
#include "environment/hazinglayers.h"

#include <cmath>
#include <cstring>

#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "render/transcontext.h"
#include "world/world.h"
#include "world/worldslots.h"

// The frame store is filled from the front, nFrame being its next free entry. Both types start as
// undefined until they are registered.
static struct {
    uint16 eHaze, eEdit;
    ParamList* ptEditList;
    Hazinglayers* aptActive[HAZINGLAYERS_MAX_ACTIVE];
    int32 nDepth;  // pushes minus pops; entries beyond the table are not stored
    Hazinglayers* aptFrame[HAZINGLAYERS_FRAME_STORE];
    int32 nFrame;
} haze = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, nullptr, {}, 0, {}, 0};

uint16 Hazinglayers_GetType(void) { return haze.eHaze; }
uint16 EditHazinglayer_GetType(void) { return haze.eEdit; }

/*
==============================================================================
ACTIVE LIST AND FRAME STORE
==============================================================================
*/

static void Hazinglayers_Push(Hazinglayers* p) {
    // The depth goes up even when the table is full. After 12 pushes the last two layers are not
    // stored and the depth is 12; two pops bring it to 10, and all ten stored entries are still in
    // force.
    if (haze.nDepth < HAZINGLAYERS_MAX_ACTIVE) haze.aptActive[haze.nDepth] = p;
    haze.nDepth++;
}

static void Hazinglayers_Pop(void) {
    // A pop names no layer and drops whatever was pushed last, so enter and leave events have to
    // be nested. The test keeps a surplus leave from taking the depth below 0.
    if (haze.nDepth > 0) haze.nDepth--;
}

int32 Hazinglayers_GetActiveCount(void) {
    return haze.nDepth < HAZINGLAYERS_MAX_ACTIVE ? haze.nDepth : HAZINGLAYERS_MAX_ACTIVE;
}
int32 Hazinglayers_GetFrameCount(void) { return haze.nFrame; }

// Gives a drawn object its own copy of the active list, so that later pushes and pops do not
// change what it was drawn with. The returned pointer refers to the shared frame store and holds
// good until Hazinglayers_ResetFrame, after which the next copies overwrite it.
void Hazinglayers_CollectActive(Hazinglayers* const** ppptLayers, int32* pnCount) {
    int32 n = Hazinglayers_GetActiveCount();
    int32 nRoom = HAZINGLAYERS_FRAME_STORE - haze.nFrame;
    // The layers pushed first are the ones kept: with 5 active and room for 3, the object gets
    // entries 0 to 2.
    if (n > nRoom) n = nRoom;  // a full store gives the later objects of the frame less haze, not a crash
    *ppptLayers = &haze.aptFrame[haze.nFrame];
    if (n > 0) memcpy(&haze.aptFrame[haze.nFrame], haze.aptActive, (size_t)n * sizeof(haze.aptActive[0]));
    haze.nFrame += n;
    *pnCount = n;
}

// Only the count is reset. The old pointers remain in the store but are not read again before new
// ones replace them.
void Hazinglayers_ResetFrame(void) { haze.nFrame = 0; }

static void Hazinglayers_EnterCameraCubeHandler(QTask* ptQTask, void*) {
    Hazinglayers* p = reinterpret_cast<Hazinglayers*>(ptQTask);
    Hazinglayers_Push(p);
    // The flag tells the visit events below that the layer is already on the list, so that it is
    // not pushed, and its haze not counted, a second time.
    p->isActive = 1;
}
static void Hazinglayers_LeaveCameraCubeHandler(QTask* ptQTask, void*) {
    Hazinglayers_Pop();
    reinterpret_cast<Hazinglayers*>(ptQTask)->isActive = 0;
}
static void Hazinglayers_EnterHandler(QTask* ptQTask, void*) {
    Hazinglayers* p = reinterpret_cast<Hazinglayers*>(ptQTask);
    // Enter and leave both look at isActive, so the flag must be the same at both events of one
    // visit. If it changed in between, a push would lack its pop or a pop would remove another
    // layer.
    if (!p->isActive) Hazinglayers_Push(p);
}
static void Hazinglayers_LeaveHandler(QTask* ptQTask, void*) {
    if (!reinterpret_cast<Hazinglayers*>(ptQTask)->isActive) Hazinglayers_Pop();
}

/*
==============================================================================
FOG
==============================================================================
*/

// NaN (a slab of no thickness gives 0 x infinity) counts as 0.
static float Hazinglayers_Clamp01(float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Adds up the haze between the eye and a point. Each layer is a horizontal slab without limits in
// x and y; the length of the ray inside it times its density gives its share. The colour is the
// average of the layers' colours weighted by those shares.
void Hazinglayers_AccumulateFog(const Vector3d* ptEye, const Vector3d* ptPoint, Hazinglayers* const* aptLayers,
                                int32 nCount, float* pvAmount, float* avColour) {
    float vAmount = 0.0f, vWeight = 0.0f;
    avColour[0] = avColour[1] = avColour[2] = 0.0f;
    // The subtraction is done in double and only the difference is narrowed, so positions far from
    // the origin keep their precision.
    Vector3 d = {(float)(ptPoint->vX - ptEye->vX), (float)(ptPoint->vY - ptEye->vY), (float)(ptPoint->vZ - ptEye->vZ)};
    float vLength = Math_Vec3fFastLength(&d), dz = d.vZ;
    double ez = ptEye->vZ, pz = ptPoint->vZ;
    for (int32 i = 0; i < nCount; i++) {
        const Hazinglayers* l = aptLayers[i];
        // Null entries are what Hazinglayers_Delete leaves behind. A ray of no length passes
        // through no haze, and skipping it also avoids dividing by a dz of 0.
        if (!l || !(vLength > 0.0f)) continue;
        double lo = l->vMinZ, hi = l->vMaxZ;
        // Soft edge: a ray leaving the slab fades the layer by how deep the eye is inside it.
        float e = 1.0f;
        // The fade covers the 30% of the slab next to the side where the ray leaves. In a slab
        // from 0 to 100, an eye at 85 looking up and out gets (100 - 85) / 30 = 0.5; from 70
        // downwards the factor is 1.
        float k = (float)(1.0 / (0.3 * (hi - lo)));
        if (dz > 0.0f && pz > hi) e = Hazinglayers_Clamp01((float)(hi - ez) * k);
        else if (dz < 0.0f && pz < lo) e = Hazinglayers_Clamp01((float)(ez - lo) * k);
        float p = 0.0f;
        int isEyeIn = ez > lo && ez < hi, isPointIn = pz > lo && pz < hi;
        // Both ends lie on the same side of the slab, or on its edge, so the ray has no length
        // inside it.
        if ((ez <= lo && pz <= lo) || (ez >= hi && pz >= hi)) continue;
        // The part of the ray inside is its length times the share of its height difference that
        // lies in the slab. Length 250 from height 0 to 200 through a slab from 50 to 100 gives
        // 250 * 50 / 200 = 62.5. With one end inside, the height runs from that end to the edge
        // crossed: from 80 up to 180 at length 200 it is 200 * 20 / 100 = 40.
        if ((ez <= lo && pz >= hi) || (ez >= hi && pz <= lo)) p = vLength * (float)std::fabs(hi - lo) / std::fabs(dz);
        else if (isEyeIn && isPointIn) p = vLength;
        else if (isEyeIn) p = vLength * (float)std::fabs((pz > lo ? hi : lo) - ez) / std::fabs(dz);
        else if (isPointIn) p = vLength * (float)std::fabs((ez > lo ? hi : lo) - pz) / std::fabs(dz);
        else Error_Fatal("Fog layer logic error");  // only non-numeric heights get here
        float a = p * l->vDensity;
        // The soft edge weakens the amount only. The colour below is weighted by the unfaded
        // share, so it does not shift as the eye nears an edge.
        vAmount += a * e;
        // A share of 0 in the first layer would make the average 0 / 0 and spoil the colour for
        // good.
        if (a != 0.0f) {
            // A running average: after a red layer with share 30, a blue one with share 10 gives
            // (10 * blue + 30 * red) / 40, three quarters red.
            for (int c = 0; c < 3; c++) avColour[c] = (a * l->avColour[c] + vWeight * avColour[c]) / (vWeight + a);
            vWeight += a;
        }
    }
    *pvAmount = vAmount;
}

float Hazinglayers_ComputeFog(Hazinglayers* const* aptLayers, int32 nCount, const Vector3d* ptPoint, float vDepth,
                              float vFogScale) {
    // A null list means the layers active right now. Each such call uses up room in the frame
    // store, so a caller with several points does better to collect once and pass the list.
    if (!aptLayers) Hazinglayers_CollectActive(&aptLayers, &nCount);
    float vAmount = 0.0f, avColour[3];
    // Without an active view there is no eye position, so the layers add nothing and only the
    // depth term counts.
    const TransContext* ptView = TransContext_IsActive() ? TransContext_GetActive() : nullptr;
    if (ptView) {
        Hazinglayers_AccumulateFog(&ptView->tPosition, ptPoint, aptLayers, nCount, &vAmount, avColour);
        // A narrower view makes the depth count for less: at vTanX 0.5 the factor is 0.415 + 0.17
        // = 0.585. At 1 it is exactly 1, so there is no jump where the rule sets in.
        if (ptView->vTanX < 1.0f) vDepth *= 0.83f * ptView->vTanX + 0.17f;
    }
    // Both terms are in units of 1/65536. An amount of 16384 gives 0.25, and a fog scale of 8192
    // at bucket 134 adds 8192 * 4 / 65536 = 0.5, together 0.75. Buckets below 130 make the second
    // term negative, which the clamp catches.
    return Hazinglayers_Clamp01(vAmount / 65536.0f + vFogScale * (float)(Float_Log2Bucket(vDepth) - 130) / 65536.0f);
}

/*
==============================================================================
LAYERS
==============================================================================
*/

static void Hazinglayers_Set(Hazinglayers* p, const float* avColour, float vDensity, double vMinZ, double vMaxZ) {
    // No colour given means black, which is how the editor object calls it.
    for (int c = 0; c < 3; c++) p->avColour[c] = avColour ? avColour[c] : 0.0f;
    p->vDensity = vDensity;
    p->vMinZ = vMinZ;
    p->vMaxZ = vMaxZ;
}

static Vector3d Hazinglayers_Centre(const Vector3d* ptMin, const Vector3d* ptMax) {
    return {(ptMin->vX + ptMax->vX) * 0.5, (ptMin->vY + ptMax->vY) * 0.5, (ptMin->vZ + ptMax->vZ) * 0.5};
}

// The box decides where the layer's object stands in the world, while vMinZ and vMaxZ alone bound
// the haze in AccumulateFog. Without a current world the layer is still created but is placed
// nowhere.
Hazinglayers* Hazinglayers_New(const Vector3d* ptMin, const Vector3d* ptMax, const float* avColour, float vDensity,
                               double vMinZ, double vMaxZ) {
    Hazinglayers* p = reinterpret_cast<Hazinglayers*>(QTask_New(nullptr, haze.eHaze, nullptr, __FILE__, __LINE__));
    Hazinglayers_Set(p, avColour, vDensity, vMinZ, vMaxZ);
    p->ptWorld = World_ptCurrentWorld;
    Vector3d tCentre = Hazinglayers_Centre(ptMin, ptMax);
    if (p->ptWorld) World_AddObjectBox(p->ptWorld, &p->tObj, &tCentre, ptMin, ptMax);
    return p;
}

void Hazinglayers_Update(Hazinglayers* p, const Vector3d* ptMin, const Vector3d* ptMax, const float* avColour,
                         float vDensity, double vMinZ, double vMaxZ) {
    Hazinglayers_Set(p, avColour, vDensity, vMinZ, vMaxZ);
    Vector3d tCentre = Hazinglayers_Centre(ptMin, ptMax);
    // The layer moves in the world it was created in, whichever world is current now. One created
    // without a world stays outside.
    if (p->ptWorld) World_MoveObjectBox(p->ptWorld, &p->tObj, &tCentre, ptMin, ptMax);
}

// The layer leaves the world first, then every list that may still name it, and is freed last. The
// caller's pointer is invalid afterwards.
void Hazinglayers_Delete(Hazinglayers* p) {
    if (p->ptWorld && DynCubeObj_IsRegistered(&p->tObj)) World_RemoveObject(p->ptWorld, &p->tObj);
    // A layer deleted while it is on the active list would leave a dangling entry there.
    for (int32 i = 0; i < Hazinglayers_GetActiveCount(); i++)
        if (haze.aptActive[i] == p) haze.aptActive[i] = nullptr;
    // Lists already handed out for this frame point into the store, so their entries are blanked
    // in place. Closing the gap would shift the entries of other objects' lists.
    for (int32 i = 0; i < haze.nFrame; i++)
        if (haze.aptFrame[i] == p) haze.aptFrame[i] = nullptr;
    QTask_Delete(&p->tObj.tQObj.tQTask);
}

/*
==============================================================================
EDITHAZINGLAYER
==============================================================================
*/

static void EditHazinglayer_CreateHandler(QTask* ptQTask, void*) {
    EditHazinglayer* p = reinterpret_cast<EditHazinglayer*>(ptQTask);
    // Null tells the update handler that the layer has yet to be made.
    p->ptHaze = nullptr;
    p->tPosition = {0.0, 0.0, 0.0};
    p->nLevel = 0;
    p->vDensity = 100.0f;
    // Equal heights give a slab of no thickness, which adds no haze until the editor sets a range.
    p->vMinZ = p->vMaxZ = 0.0;
}

static void EditHazinglayer_DeleteHandler(QTask* ptQTask) {
    EditHazinglayer* p = reinterpret_cast<EditHazinglayer*>(ptQTask);
    // The editor object owns its layer, so the layer is deleted along with it.
    if (p->ptHaze) Hazinglayers_Delete(p->ptHaze);
    p->ptHaze = nullptr;
}

// One axis of the box: the position truncated and cleared of its low bits. The side 2^(31 - Level)
// does not fit 32 bits at Level 0, so the box is computed in 64 bits; levels outside 0..31 are
// taken as the nearest of them rather than shifted by a negative or too large count.
static double EditHazinglayer_BoxMin(double v, int64 nSide) {
    int64 n = (int64)std::trunc(std::isfinite(v) ? v : 0.0);
    // Since nSide is a power of two, -nSide has just the low bits clear and the result goes down
    // to a multiple of the side, for negative numbers too. With side 1024, 1500.7 gives 1024 and
    // -1.5, truncated to -1, gives -1024.
    return (double)(n & -nSide);
}

static void EditHazinglayer_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    EditHazinglayer* p = reinterpret_cast<EditHazinglayer*>(ptQTask);
    // The clamp works on a copy, so the field keeps the number that was entered. Level 21 gives a
    // side of 2^10 = 1024, and level 31 a side of 1.
    int32 nLevel = p->nLevel < 0 ? 0 : (p->nLevel > 31 ? 31 : p->nLevel);
    int64 nSide = (int64)1 << (31 - nLevel);
    p->tBoxMin = {EditHazinglayer_BoxMin(p->tPosition.vX, nSide), EditHazinglayer_BoxMin(p->tPosition.vY, nSide),
                  EditHazinglayer_BoxMin(p->tPosition.vZ, nSide)};
    p->tBoxMax = {p->tBoxMin.vX + (double)nSide, p->tBoxMin.vY + (double)nSide, p->tBoxMin.vZ + (double)nSide};
    // The two heights are offsets from the position: at height 500, -20 and 80 give a slab from
    // 480 to 580. It is not cut to the box.
    double vMinZ = p->tPosition.vZ + p->vMinZ, vMaxZ = p->tPosition.vZ + p->vMaxZ;
    // The first update makes the layer and later ones change it in place, so one editor object
    // never has more than one.
    if (!p->ptHaze) p->ptHaze = Hazinglayers_New(&p->tBoxMin, &p->tBoxMax, nullptr, p->vDensity, vMinZ, vMaxZ);
    else Hazinglayers_Update(p->ptHaze, &p->tBoxMin, &p->tBoxMax, nullptr, p->vDensity, vMinZ, vMaxZ);
}

static void EditHazinglayer_InGameEvalHandler(QTask*, void* pxContext) {
    // The answer to this event is written through the context as a 32-bit 0; without a context
    // there is nowhere to put it.
    if (pxContext) *static_cast<int32*>(pxContext) = 0;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The world's render visit starts each frame's hazing layers afresh.
static const WorldSlots hazinglayers_tWorldSlots = [] {
    WorldSlots t{};
    t.pfResetHazingFrame = Hazinglayers_ResetFrame;
    return t;
}();

void Hazinglayers_RegisterTaskType(void) {
    World_InstallSlots(&hazinglayers_tWorldSlots);
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_ENTERCAMERACUBE, Hazinglayers_EnterCameraCubeHandler},
        {QTASK_EVENT_LEAVECAMERACUBE, Hazinglayers_LeaveCameraCubeHandler},
        {QTASK_EVENT_ENTER, Hazinglayers_EnterHandler},
        {QTASK_EVENT_LEAVE, Hazinglayers_LeaveHandler},
    };
    const TaskTypeDesc tDesc = {"Hazinglayers", (int32)sizeof(Hazinglayers), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(at)};
    // Hazinglayers_New creates its tasks with this type, so this registration must come before the
    // first update of an EditHazinglayer.
    haze.eHaze = TaskTypeDesc_Register(&tDesc);
    haze.nDepth = haze.nFrame = 0;
}

void Hazinglayers_UnregisterTaskType(void) {
    World_RemoveSlots(&hazinglayers_tWorldSlots);
    TaskTypeDesc_Unregister(&haze.eHaze);
    // With both counts at 0 the pointers left in the two tables are out of reach.
    haze.nDepth = haze.nFrame = 0;
}

void EditHazinglayer_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, EditHazinglayer, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Level", Int32, EditHazinglayer, nLevel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Density", Real32, EditHazinglayer, vDensity, PARAM_FLAGS_ALL),
        PARAM_FIELD("Min Z", Real64, EditHazinglayer, vMinZ, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max Z", Real64, EditHazinglayer, vMaxZ, PARAM_FLAGS_ALL),
    };
    // Two of the event numbers come from function calls, so these rows are built at registration,
    // while the field table above can be static.
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, EditHazinglayer_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditHazinglayer_UpdateInternalDataHandler},
        {QTASK_EVENT_DELETE, EditHazinglayer_DeleteHandler},
        {DynCubeObj_GetInGameEvalEvent(), EditHazinglayer_InGameEvalHandler},
    };
    const TaskTypeDesc tDesc = {"EditHazinglayer", (int32)sizeof(EditHazinglayer), DynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_INHERITED,
                                &haze.ptEditList};
    haze.eEdit = TaskTypeDesc_Register(&tDesc);
}

void EditHazinglayer_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&haze.eEdit); }
