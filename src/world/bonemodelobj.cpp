// Bone model objects: the bone records and their lazy transform update, attachment to bones, bone
// and point queries, the animators' services, the draw hand-over and the collision answers against
// the skinned collision mesh. Main thread only; invariant: ptBones holds nBones records exactly
// while the model has bones, and the records are the current pose while isPoseChanged is 0.
#include "world/bonemodelobj.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/tasktypedesc.h"
#include "base/bytes.h"
#include "base/error.h"
#include "render/meshmethods.h"
#include "render/transcontext.h"
#include "world/bonedyncubeobjdraw.h"
#include "world/cameracube.h"
#include "world/magicobj.h"
#include "world/rigidcollision.h"
#include "world/world.h"
#include "world/worldquery.h"

// Module state shared by the type's functions. The type and event numbers hold their "undefined"
// values until registration. The two vectors are scratch space for BoneObj_Skin, kept between
// queries so that their memory is reused; they describe the last object skinned.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eInterpolate = QTASK_MAX_EVENTS;
    uint16 eCollisionEval = QTASK_MAX_EVENTS;
    // Set when registration had to make "Interpolate" itself; unregistering deletes the event only
    // in that case.
    int isOwnInterpolate = 0;
    // Counts the bone updates that got past the early return, not the calls.
    int32 nUpdates = 0;
    std::vector<Vector3> atSkinned;  // the skinned collision vertices of one query
    // Runs parallel to atSkinned: the bone number as stored in the vertex, which may lie outside
    // the object's bones.
    std::vector<int32> anSkinnedBone;
} boneobj;

uint16 BoneDynCubeObj_GetType(void) { return boneobj.eType; }
uint16 BoneDynCubeObj_GetInterpolateEvent(void) { return boneobj.eInterpolate; }
int32 BoneDynCubeObj_GetUpdateCount(void) { return boneobj.nUpdates; }

// The task is nested inside the object, and the handlers cast a QTask pointer straight back to
// BoneDynCubeObj, so it has to stay at the very start of the structure.
static QTask* BoneObj_Task(BoneDynCubeObj* ptObject) { return &ptObject->tModelObj.tDynCubeObj.tQObj.tQTask; }

/*
==============================================================================
MODEL AND BONES
==============================================================================
*/

void BoneDynCubeObj_InitInstance(BoneDynCubeObj* ptObject, World* ptWorld) {
    ModelObj_InitInstance(&ptObject->tModelObj, ptWorld);
    ptObject->vRootOffset = Vector3{0.0f, 0.0f, 0.0f};
    ptObject->ptBones = nullptr;
    // The same radius SetBoneModel gives an object whose model is taken away.
    ptObject->vModelRadius = 1.0f;
    for (float& v : ptObject->avMorphWeight) v = 0.0f;
    ptObject->nSpare = 0;
}

// Frees both arrays and forgets the skeleton key with them. A null key makes
// BoneObj_IsSameSkeleton answer 0, so the next model with bones gets new records. A second call
// does no harm, since deleting null does nothing. nBones is left to the caller.
static void BoneObj_FreeBones(BoneDynCubeObj* ptObject) {
    delete[] ptObject->ptBones;
    delete[] ptObject->atDrawBones;
    ptObject->ptBones = nullptr;
    ptObject->atDrawBones = nullptr;
    ptObject->ptSkeleton = nullptr;
}

// Two models share a skeleton when their hierarchies are the same bytes: their bone records then
// stay as they are (with the rotations the animators wrote).
static int BoneObj_IsSameSkeleton(const uint8* ptKey, int32 nKeyBones, const MeshHeader* H) {
    // The sizes are checked before the bytes: memcmp reads nKeyBones bytes from both sides, so a
    // shorter hierarchy has to be refused first.
    if (!ptKey || !H || (int32)H->tFile.anChildren.size() < nKeyBones || H->tFile.nBones != nKeyBones) return 0;
    return ptKey == H->tFile.anChildren.data() || memcmp(ptKey, H->tFile.anChildren.data(), (size_t)nKeyBones) == 0;
}

// Swaps the model while keeping the pose where it can. The old key is compared with the new
// hierarchy first, because the key is replaced further down. Bone records survive when the
// skeletons match and are rebuilt otherwise; the model itself and the vertex colours come last.
void BoneDynCubeObj_SetBoneModel(BoneDynCubeObj* ptObject, LODVirModel* ptModel) {
    ModelObj* m = &ptObject->tModelObj;
    // Setting the current model again changes nothing, so the pose and the tinted colours stay.
    if (ptModel == m->ptModel) return;
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    int isSame = BoneObj_IsSameSkeleton(ptObject->ptSkeleton, ptObject->nBones, H);
    if (!H || !isSame) BoneObj_FreeBones(ptObject);
    if (H) {
        int32 nBones = H->tFile.nBones > 0 ? H->tFile.nBones : 0;
        // Offsets and hierarchy sized to the bone count; a mesh that lacks them gets no bones.
        if ((int32)H->tFile.avBoneOffset.size() < 3 * nBones || (int32)H->tFile.anChildren.size() < nBones) nBones = 0;
        // Points into the mesh header's own array; the object does not own it and must not free
        // it.
        ptObject->pvBoneOffsets = nBones ? H->tFile.avBoneOffset.data() : nullptr;
        ptObject->vModelRadius = H->tFile.vModelRadius;
        ptObject->nBones = nBones;
        // Set even when the bone records are kept: the new mesh may have other offsets, so the
        // bone positions must be worked out again.
        ptObject->isPoseChanged = 1;
        // Bone 0 has no parent, so its offset is the root's place in the model. Animators can move
        // it later through the pointer BoneObj_GetPose hands out.
        ptObject->vRootOffset = nBones ? Vector3{ptObject->pvBoneOffsets[0], ptObject->pvBoneOffsets[1], ptObject->pvBoneOffsets[2]}
                                       : Vector3{0.0f, 0.0f, 0.0f};
        // With the same skeleton the old arrays already have the right length and hold the
        // animators' rotations, so they are left alone.
        if (nBones && !isSame) {
            ptObject->ptBones = new Bone[(size_t)nBones];
            ptObject->atDrawBones = new MeshBoneTransform[(size_t)nBones];
            for (int32 b = 0; b < nBones; b++) {
                Bone* B = &ptObject->ptBones[b];
                *B = Bone{};
                // At first this is the offset from the parent bone; the first update replaces it
                // with the place in model space.
                B->vPosition = Vector3{ptObject->pvBoneOffsets[3 * b], ptObject->pvBoneOffsets[3 * b + 1],
                                       ptObject->pvBoneOffsets[3 * b + 2]};
                // Elements 0, 4 and 8 are the diagonal of the 3x3 matrix; together with the unit
                // quaternion below, the bone starts unrotated.
                B->tOrientation.avM[0] = B->tOrientation.avM[4] = B->tOrientation.avM[8] = 1.0f;
                B->tRotation = Quaternion{0.0f, 0.0f, 0.0f, 1.0f, 0};
            }
        }
        // The key follows the current model: the animation cache's key of its skeleton, under
        // which its animations and bones are found; the mesh's own hierarchy bytes (transforms
        // only) when it was loaded without the cache running.
        ptObject->ptSkeleton = !nBones ? nullptr : H->ptSkeleton ? H->ptSkeleton : H->tFile.anChildren.data();
    } else {
        ptObject->vModelRadius = 1.0f;
        ptObject->nBones = 0;
        // Without bones there is no pose to bring up to date.
        ptObject->isPoseChanged = 0;
        ptObject->pvBoneOffsets = nullptr;
    }
    ModelObj_SetModel(ptModel, m, 0);
    // The colours follow the model change because their array is sized from the draw object's
    // model. When the model is taken away, an existing draw object has its array freed, and a
    // missing one is not asked for.
    if (ptModel)
        BoneDynCubeObj_AllocVertexColours(ModelObj_GetDrawObject(m));
    else if (m->ptDrawn)
        BoneDynCubeObj_FreeVertexColours(m->ptDrawn);
}

void BoneDynCubeObj_ClearBoneModel(BoneDynCubeObj* ptObject) { BoneDynCubeObj_SetBoneModel(ptObject, nullptr); }

// Row-major matrix of a unit quaternion; the length is not normalised here, so another length
// would give a skewed matrix. Example: x = y = 0 and z = w = 0.7071 gives a[0] = 0, a[1] = -1,
// a[3] = 1, a[4] = 0 and a[8] = 1, a quarter turn about Z.
static void BoneObj_QuatToMatrix(const Quaternion* q, Matrix3* m) {
    float x = q->vX, y = q->vY, z = q->vZ, w = q->vW;
    float* a = m->avM;
    a[0] = 1 - 2 * y * y - 2 * z * z, a[1] = 2 * x * y - 2 * z * w, a[2] = 2 * x * z + 2 * y * w;
    a[3] = 2 * x * y + 2 * z * w, a[4] = 1 - 2 * x * x - 2 * z * z, a[5] = 2 * y * z - 2 * x * w;
    a[6] = 2 * x * z - 2 * y * w, a[7] = 2 * y * z + 2 * x * w, a[8] = 1 - 2 * x * x - 2 * y * y;
}

// The quaternion product p * l, which turns by l first and then by p. The order matters: the
// parent has to be the left operand. Starting from a copy of l keeps its member beyond the four
// components.
static Quaternion BoneObj_QuatMul(const Quaternion* p, const Quaternion* l) {
    Quaternion r = *l;
    r.vX = p->vW * l->vX + p->vX * l->vW + p->vY * l->vZ - p->vZ * l->vY;
    r.vY = p->vW * l->vY - p->vX * l->vZ + p->vY * l->vW + p->vZ * l->vX;
    r.vZ = p->vW * l->vZ + p->vX * l->vY - p->vY * l->vX + p->vZ * l->vW;
    r.vW = p->vW * l->vW - p->vX * l->vX - p->vY * l->vY - p->vZ * l->vZ;
    return r;
}

// Brings the pose up to date on demand. The children get "Interpolate" first, then one pass down
// the hierarchy turns parent-relative rotations and offsets into model space, the result is copied
// for drawing, and attached objects are visited. Queries call this freely, since an unchanged pose
// returns at once.
void BoneDynCubeObj_UpdateBoneTransforms(BoneDynCubeObj* ptObject) {
    if (!ptObject->isPoseChanged || !ptObject->ptSkeleton || !ptObject->ptBones) return;
    boneobj.nUpdates++;
    QTask* ptQTask = BoneObj_Task(ptObject);
    // Has to come before the pass below, which consumes the bones' rotations and the root offset.
    // QTASK_MAX_EVENTS means the event is not registered.
    if (boneobj.eInterpolate != QTASK_MAX_EVENTS) QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, boneobj.eInterpolate);
    Bone* atBone = ptObject->ptBones;
    const uint8* anChildren = ptObject->ptSkeleton;
    int32 n = ptObject->nBones;
    // Taken from vRootOffset rather than the mesh's offsets, so a root moved through the pose is
    // respected.
    atBone[0].vPosition = ptObject->vRootOffset;
    // Breadth-first: every parent is final before its children are placed.
    int32 nCursor = 0, nRemaining = anChildren[0];
    // The parents of a skeleton of the usual size stay on the stack: a pose is placed every tick.
    int32 anLocalParent[64] = {};
    std::vector<int32> anHeapParent;
    // Zero-filled like the stack array, so bone 0 counts as its own parent when its hook is
    // called.
    if (n > 64) anHeapParent.assign((size_t)n, 0);
    int32* anParent = n > 64 ? anHeapParent.data() : anLocalParent;
    for (int32 b = 0; b < n; b++) {
        Bone* B = &atBone[b];
        // The hook sees a bone whose rotation is already combined with its parent's and whose
        // parent is final. It runs before the matrix is built, so a rotation it changes reaches
        // the matrix and the bone's children.
        if (B->pfBoneHook) B->pfBoneHook(ptQTask, &atBone[anParent[(size_t)b]], B);
        int32 nCount = B->tOrientation.nCount;
        BoneObj_QuatToMatrix(&B->tRotation, &B->tOrientation);
        B->tOrientation.nCount = nCount;
        int isEnd = 0;
        // Places bone b + 1 under the bone at nCursor, moving the cursor on past bones whose
        // children are used up. With child counts 2, 1, 0, 0, bones 1 and 2 go under bone 0; then
        // the cursor steps to bone 1, which takes bone 3.
        for (;;) {
            if (nRemaining > 0) {
                int32 c = b + 1;
                // The counts promise more children than there are bones; stop before writing past
                // the array.
                if (c >= n) {
                    isEnd = 1;
                    break;
                }
                // nCursor is at most b here, and bone b's matrix was built just above, so the
                // parent's matrix is ready.
                const Bone* P = &atBone[nCursor];
                Bone* C = &atBone[c];
                // Overwrites the parent-relative rotation with the one in model space. Running the
                // pass again on the same values would apply the parent's turn twice, so a new pose
                // needs parent-relative rotations written first.
                C->tRotation = BoneObj_QuatMul(&P->tRotation, &C->tRotation);
                // The offset is given in the parent's axes, so the parent's matrix turns it before
                // it is added to the parent's position.
                Vector3 o{ptObject->pvBoneOffsets[3 * c], ptObject->pvBoneOffsets[3 * c + 1], ptObject->pvBoneOffsets[3 * c + 2]}, w;
                ModelObj_MulVector(&w, &P->tOrientation, &o);
                C->vPosition = Vector3{P->vPosition.vX + w.vX, P->vPosition.vY + w.vY, P->vPosition.vZ + w.vZ};
                anParent[(size_t)c] = nCursor;
                nRemaining--;
                break;
            }
            // No placed bone is left to act as a parent. This is the normal end after the last
            // bone; in a hierarchy that ends early, the later bones are not placed.
            if (nCursor >= b) {
                isEnd = 1;
                break;
            }
            nCursor++;
            nRemaining = anChildren[nCursor];
        }
        if (isEnd) break;
    }
    // Cleared before the attachments are visited, so a bone query made from there returns at once
    // instead of starting another update. During the pass itself the flag is still set.
    ptObject->isPoseChanged = 0;
    // The drawing side has its own layout: nine matrix floats and a translation. It is filled
    // before the attachments are visited.
    for (int32 b = 0; b < n; b++) {
        memcpy(ptObject->atDrawBones[b].tRotation, atBone[b].tOrientation.avM, sizeof(float) * 9);
        ptObject->atDrawBones[b].tTranslation[0] = atBone[b].vPosition.vX;
        ptObject->atDrawBones[b].tTranslation[1] = atBone[b].vPosition.vY;
        ptObject->atDrawBones[b].tTranslation[2] = atBone[b].vPosition.vZ;
    }
    // Objects attached to bones follow.
    ModelObj_VisitAttachments(ptQTask);
}

// Radius of a sphere about the object's own position, not about the root bone: the root's distance
// plus the model's radius. A root offset of (0, 3, 4) and a model radius of 2 give 5 + 2 = 7.
// Scale is not included.
float BoneDynCubeObj_GetBoundingRadius(const BoneDynCubeObj* ptObject) {
    return Vector3_Length(&ptObject->vRootOffset) + ptObject->vModelRadius;
}

// Turns a model-space vector by the object's orientation and adds the position in double, which
// keeps precision far from the world origin. Scale is left out; ModelObj_GetBonePoint has already
// applied it to its result.
static void BoneObj_ToWorld(const BoneDynCubeObj* ptObject, const Vector3* v, Vector3d* pvOut) {
    Vector3 w;
    ModelObj_MulVector(&w, &ptObject->tModelObj.tOrientation, v);
    const Vector3d* p = &ptObject->tModelObj.tDynCubeObj.tQObj.tPosition;
    *pvOut = Vector3d{p->vX + w.vX, p->vY + w.vY, p->vZ + w.vZ};
}

// Reads the root offset as it stands, without updating the pose. Callers that need the current
// pose must update first, as the two line handlers do.
void BoneDynCubeObj_GetRootBonePosition(const BoneDynCubeObj* ptObject, Vector3d* pvOut) {
    BoneObj_ToWorld(ptObject, &ptObject->vRootOffset, pvOut);
}

void BoneDynCubeObj_GetBonePosition(int32 nBone, BoneDynCubeObj* ptObject, Vector3d* pvOut) {
    BoneDynCubeObj_UpdateBoneTransforms(ptObject);
    // A bone number out of range, such as -1, or an object without bones answers with the object's
    // own position.
    if (nBone < 0 || nBone >= ptObject->nBones || !ptObject->ptBones) {
        *pvOut = ptObject->tModelObj.tDynCubeObj.tQObj.tPosition;
        return;
    }
    BoneObj_ToWorld(ptObject, &ptObject->ptBones[nBone].vPosition, pvOut);
}

// Place of a bone in the unposed model, in model space. It adds the offsets down the chain of
// parents without rotation, so animation has no influence: offsets (0, 1, 0) for the root and (0,
// 2, 0) for its child put the child at (0, 3, 0). On failure it returns 0 and leaves pvOut
// untouched.
int BoneDynCubeObj_GetRestBonePosition(const BoneDynCubeObj* ptObject, int32 nBone, Vector3* pvOut) {
    const int32 n = ptObject->nBones;
    const float* pv = ptObject->pvBoneOffsets;
    const uint8* anChildren = ptObject->ptSkeleton;
    if (!pv || !anChildren || nBone < 0 || nBone >= n) return 0;
    // The hierarchy is breadth-first: bone c's parent is the bone whose children are being counted
    // when c comes, so every parent's rest place is known before its children's.
    std::vector<Vector3> atRest((size_t)n);
    atRest[0] = Vector3{pv[0], pv[1], pv[2]};
    int32 nCursor = 0, nRemaining = anChildren[0];
    // Stops at the wanted bone, since in this order its parents all come before it.
    for (int32 c = 1; c <= nBone; c++) {
        // A loop, not a single step, because several bones in a row may have no children.
        while (nRemaining == 0) {
            if (++nCursor >= c) return 0;  // a hierarchy that ends before the bone
            nRemaining = anChildren[nCursor];
        }
        nRemaining--;
        const Vector3& P = atRest[(size_t)nCursor];
        atRest[(size_t)c] = Vector3{P.vX + pv[3 * c], P.vY + pv[3 * c + 1], P.vZ + pv[3 * c + 2]};
    }
    *pvOut = atRest[(size_t)nBone];
    return 1;
}

void BoneDynCubeObj_GetBoneMatrix(int32 nBone, BoneDynCubeObj* ptObject, Matrix3* ptOut) {
    BoneDynCubeObj_UpdateBoneTransforms(ptObject);
    // The same fallback as for the position: without such a bone, the object's own orientation.
    if (nBone < 0 || nBone >= ptObject->nBones || !ptObject->ptBones) {
        *ptOut = ptObject->tModelObj.tOrientation;
        return;
    }
    // The bone's matrix already includes its parents, so just the object's orientation remains to
    // be combined.
    ModelObj_MulOrientation(ptOut, &ptObject->tModelObj.tOrientation, &ptObject->ptBones[nBone].tOrientation);
}

// Gives a mesh point carried by its bone, posed and scaled per axis but still in model space. The
// result starts as zero and stays so when the model, the point or its bone is missing.
void ModelObj_GetBonePoint(uint32 nPoint, BoneDynCubeObj* ptObject, Vector3* pvOut) {
    *pvOut = Vector3{0.0f, 0.0f, 0.0f};
    const ModelObj* m = &ptObject->tModelObj;
    const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel);
    // Each point takes four floats, so 12 floats hold points 0 to 2, and point 3 is refused.
    if (!H || nPoint >= H->tFile.avMagic.size() / 4 || !ptObject->ptBones) return;
    const float* p = &H->tFile.avMagic[4 * (size_t)nPoint];
    uint32 nBone;
    // The fourth float holds the bone number as raw integer bits; converting the float's value
    // would give a wrong number. The unsigned comparison below also refuses negative numbers.
    memcpy(&nBone, &p[3], 4);
    if (nBone >= (uint32)ptObject->nBones) return;
    if (ptObject->isPoseChanged) BoneDynCubeObj_UpdateBoneTransforms(ptObject);
    const Bone* B = &ptObject->ptBones[nBone];
    Vector3 v{p[0], p[1], p[2]}, w;
    ModelObj_MulVector(&w, &B->tOrientation, &v);
    *pvOut = Vector3{(w.vX + B->vPosition.vX) * m->vScale.vX, (w.vY + B->vPosition.vY) * m->vScale.vY,
                     (w.vZ + B->vPosition.vZ) * m->vScale.vZ};
}

// A point that cannot be found comes back as zero from ModelObj_GetBonePoint, so the answer is
// then the object's own position.
void ModelObj_GetBonePointPosition(uint32 nPoint, BoneDynCubeObj* ptObject, Vector3d* pvOut) {
    Vector3 p;
    ModelObj_GetBonePoint(nPoint, ptObject, &p);
    BoneObj_ToWorld(ptObject, &p, pvOut);
}

// Tests the object's bounding sphere against the active view and passes on the view cache's
// answer. Without an active context it answers 0, not culled. The pose is not updated here, so the
// root offset is the one from the last update or write.
int32 BoneDynCubeObj_IsCulled(const BoneDynCubeObj* ptObject, int32* pxViewData) {
    if (!TransContext_IsActive()) return 0;
    const TransContext* ptContext = TransContext_GetActive();
    const ModelObj* m = &ptObject->tModelObj;
    const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel);
    Vector3 c = ptObject->vRootOffset, w;
    float vRadius = 1.0f;
    if (H) {
        c = Vector3{c.vX + H->tFile.tSphereCentre[0], c.vY + H->tFile.tSphereCentre[1], c.vZ + H->tFile.tSphereCentre[2]};
        // The root's distance is part of this radius although the centre is already moved to the
        // root, so the sphere is larger than the model radius alone requires.
        vRadius = ModelObj_GetLargestScale(m) * BoneDynCubeObj_GetBoundingRadius(ptObject);
    }
    ModelObj_MulVector(&w, &m->tOrientation, &c);
    const Vector3d* p = &m->tDynCubeObj.tQObj.tPosition;
    // The subtraction is done in double and narrowed afterwards; narrowing the two world positions
    // first would lose precision far from the origin.
    Vector3 rel{(float)(p->vX - ptContext->tPosition.vX) + w.vX, (float)(p->vY - ptContext->tPosition.vY) + w.vY,
                (float)(p->vZ - ptContext->tPosition.vZ) + w.vZ};
    float tCentre[3];
    // The rows of afAxes are the camera's axes, so the three dot products give the centre in
    // camera space.
    for (int32 i = 0; i < 3; i++)
        tCentre[i] = ptContext->afAxes[3 * i] * rel.vX + ptContext->afAxes[3 * i + 1] * rel.vY + ptContext->afAxes[3 * i + 2] * rel.vZ;
    int32 isInside = 0;
    // The local word takes the place of the view data when the caller passes none.
    return MeshDraw_RefreshViewCache(tCentre, vRadius, pxViewData ? pxViewData : &isInside);
}

// Fills the renderer's draw object from the current pose. The pose update comes first because it
// is what writes atDrawBones.
MeshDrawObject* BoneDynCubeObj_GetDrawObject(BoneDynCubeObj* ptObject) {
    BoneDynCubeObj_UpdateBoneTransforms(ptObject);
    MeshDrawObject* ptDrawn = ModelObj_GetDrawObject(&ptObject->tModelObj);
    // The draw object borrows this array. The pointer is set again on each call, since a model
    // with another skeleton replaces the array.
    ptDrawn->atBone = ptObject->atDrawBones;
    ptDrawn->nBones = ptObject->atDrawBones ? ptObject->nBones : 0;
    memcpy(ptDrawn->avMorphWeight, ptObject->avMorphWeight, sizeof(ptDrawn->avMorphWeight));
    return ptDrawn;
}

/*
==============================================================================
COLLISION
==============================================================================
*/

int BoneDynCubeObj_SegmentTouchesBounds(const BoneDynCubeObj* ptObject, const Vector3d* S, const Vector3d* E) {
    // A cheap test before skinning, against the sphere of the model's radius about the root bone.
    // It compares the centre's distance to the endless line first, then the segment's extent on
    // each axis. It may let a near miss through near the ends, so a 1 still needs the polygon
    // test.
    Vector3d c;
    BoneDynCubeObj_GetRootBonePosition(ptObject, &c);
    double r = ptObject->vModelRadius;
    double dx = E->vX - S->vX, dy = E->vY - S->vY, dz = E->vZ - S->vZ;
    double cx = c.vX - S->vX, cy = c.vY - S->vY, cz = c.vZ - S->vZ;
    double d2 = dx * dx + dy * dy + dz * dz, c2 = cx * cx + cy * cy + cz * cz, k = cx * dx + cy * dy + cz * dz;
    // Squared distance from centre to line, by Pythagoras. For a segment from (0, 0, 0) to (10, 0,
    // 0) and a centre at (5, 3, 0): 34 - 50 * 50 / 100 = 9, so a radius of 2 is missed (9 > 4). A
    // segment of no length uses the distance to its start, avoiding a division by zero.
    double vLine2 = d2 > 0.0 ? c2 - k * k / d2 : c2;
    if (vLine2 > r * r) return 0;
    // The line test ignores where the segment ends; this refuses a sphere lying wholly before the
    // start or beyond the end along an axis.
    return !(std::fmax(S->vX, E->vX) < c.vX - r || std::fmin(S->vX, E->vX) > c.vX + r || std::fmax(S->vY, E->vY) < c.vY - r ||
             std::fmin(S->vY, E->vY) > c.vY + r || std::fmax(S->vZ, E->vZ) < c.vZ - r || std::fmin(S->vZ, E->vZ) > c.vZ + r);
}

// Every collision vertex of the set placed by its bone, in world axes relative to tPosition.
static void BoneObj_Skin(BoneDynCubeObj* ptObject, const CollisionSetView* ptSet) {
    // Overwrites the shared buffers, so the result is good until the next call. The pose has to be
    // updated beforehand, as this reads the bone matrices as they are.
    boneobj.atSkinned.resize(ptSet->nVertices);
    boneobj.anSkinnedBone.resize(ptSet->nVertices);
    const Matrix3* O = &ptObject->tModelObj.tOrientation;
    for (uint32 i = 0; i < ptSet->nVertices; i++) {
        Vector3 v, b, w;
        RigidCollision_GetVertex(ptSet, i, &v);
        // Vertex records are 20 bytes apart with the bone number at byte 12, so the number of
        // vertex 2 is read at byte 52.
        const uint8* pn = ptSet->pnVertices + 20 * (size_t)i + 12;
        int32 nBone = (int32)Bytes_Get32(pn);
        if (nBone >= 0 && nBone < ptObject->nBones && ptObject->ptBones) {
            const Bone* B = &ptObject->ptBones[nBone];
            ModelObj_MulVector(&b, &B->tOrientation, &v);
            b = Vector3{b.vX + B->vPosition.vX, b.vY + B->vPosition.vY, b.vZ + B->vPosition.vZ};
        } else {
            // A vertex without a valid bone stays where the mesh has it and follows just the
            // object's orientation.
            b = v;
        }
        ModelObj_MulVector(&w, O, &b);
        boneobj.atSkinned[i] = w;
        boneobj.anSkinnedBone[i] = nBone;
    }
}

// Polygon p of the set against the segment, with the skinned vertices.
static int BoneObj_TestPolygon(const CollisionSetView* ptSet, uint32 p, const Vector3* s, const Vector3* d,
                               const CollisionBox* ptBox, PolygonHit* ptHit, uint16* pnMaterial) {
    // The corners index boneobj.atSkinned, so BoneObj_Skin must have run for this same object and
    // set. The material is written before the test and is therefore set even on a miss.
    uint16 anCorner[3], nMaterial;
    RigidCollision_GetPolygon(ptSet, p, anCorner, &nMaterial);
    if (pnMaterial) *pnMaterial = nMaterial;
    return RigidCollision_TestPolygon(&boneobj.atSkinned[anCorner[0]], &boneobj.atSkinned[anCorner[1]],
                                      &boneobj.atSkinned[anCorner[2]], s, d, ptBox, ptHit);
}

// Succeeds only for a set that has polygons; on 0 the caller must not use ptSet.
static int BoneObj_GetSet(BoneDynCubeObj* ptObject, int32 k, CollisionSetView* ptSet) {
    if (!ptObject->tModelObj.ptModel) return 0;
    return RigidCollision_GetSet(ModelObj_GetFirstHeader(ptObject->tModelObj.ptModel), k, ptSet) && ptSet->nPolygons;
}

// Answers a batch of segments against the posed collision mesh. Results are shared with objects
// asked earlier: a hit already stored limits the search, and it is replaced only by a strictly
// nearer one.
static void BoneDynCubeObj_TraceLinesHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    TraceQuery* ptQuery = static_cast<TraceQuery*>(pxContext);
    CollisionSetView tSet;
    if (!BoneObj_GetSet(ptObject, ptQuery->nCollisionSet, &tSet)) return;
    // Comes before the bounds test and the skinning, which both depend on the updated root offset
    // or bones.
    BoneDynCubeObj_UpdateBoneTransforms(ptObject);
    if (!World_PassesFilter(ptQTask, ptQuery->eFilterEvent, ptQuery->pxFilterContext)) return;
    const Vector3d* o = &ptObject->tModelObj.tDynCubeObj.tQObj.tPosition;
    int isSkinned = 0;
    for (int32 i = 0; i < ptQuery->nSegments; i++) {
        TraceResult* r = &ptQuery->patResults[i];
        const Vector3d *S = &ptQuery->patStarts[i], *E = &ptQuery->patEnds[i];
        if (!BoneDynCubeObj_SegmentTouchesBounds(ptObject, S, E)) continue;
        // Skinning is put off until a segment comes near the object, then done once and used for
        // the remaining segments.
        if (!isSkinned) BoneObj_Skin(ptObject, &tSet), isSkinned = 1;
        // Segments are taken relative to the object's position, along world axes: the same space
        // in which BoneObj_Skin leaves the vertices.
        Vector3 s{(float)(S->vX - o->vX), (float)(S->vY - o->vY), (float)(S->vZ - o->vZ)};
        Vector3 e{(float)(E->vX - o->vX), (float)(E->vY - o->vY), (float)(E->vZ - o->vZ)};
        Vector3 d{e.vX - s.vX, e.vY - s.vY, e.vZ - s.vZ};
        float vLength = Vector3_Length(&d);
        CollisionBox tBox;
        // hasHit counts a hit from an earlier object too, while hasOwn records that this object
        // supplied one. The side of the earlier hit is read from which material pointer is set.
        int hasHit = r->isHit, isBestFront = r->ptBackMaterial == nullptr, hasOwn = 0;
        float vBest = 0.0f;
        int32 isTie = r->isNearTie;
        if (hasHit) {
            Vector3 h{(float)(r->tHitPoint.vX - o->vX), (float)(r->tHitPoint.vY - o->vY), (float)(r->tHitPoint.vZ - o->vZ)};
            vBest = Vector3_Distance(&h, &s);
            // With a hit already known, the box reaches just to that hit plus the tie distance, so
            // polygons farther off drop out early.
            CollisionBox_Span(&tBox, &s, &h, RIGIDCOLLISION_TIE_DISTANCE);
        } else {
            CollisionBox_Span(&tBox, &s, &e, RIGIDCOLLISION_TIE_DISTANCE);
        }
        PolygonHit tBest{};
        uint32 nBestPolygon = 0;
        for (uint32 p = 0; p < tSet.nPolygons; p++) {
            PolygonHit tHit;
            if (!BoneObj_TestPolygon(&tSet, p, &s, &d, &tBox, &tHit, nullptr)) continue;
            float vDelta = tHit.t * vLength;
            // Weighs the candidate against the best so far by distance and facing, and keeps the
            // near-tie flag current.
            if (!RigidCollision_Choose(hasHit, vBest, isBestFront, vDelta, tHit.isFront, &isTie)) continue;
            hasHit = hasOwn = 1;
            vBest = vDelta;
            isBestFront = tHit.isFront;
            tBest = tHit;
            nBestPolygon = p;
            Vector3 P{s.vX + tHit.t * d.vX, s.vY + tHit.t * d.vY, s.vZ + tHit.t * d.vZ};
            // Shrinks the box to the new best hit, so the remaining polygons are tested against a
            // shorter stretch.
            CollisionBox_Span(&tBox, &s, &P, RIGIDCOLLISION_TIE_DISTANCE);
        }
        // A candidate can win a near tie without being nearer. An earlier object's result at
        // distance 5 therefore stays when this one also measures 5, and no part of it is changed.
        if (!hasOwn || (r->isHit && !(vBest < r->vDistance))) continue;
        Vector3 P{s.vX + tBest.t * d.vX, s.vY + tBest.t * d.vY, s.vZ + tBest.t * d.vZ};
        uint16 anCorner[3], nMaterial;
        RigidCollision_GetPolygon(&tSet, nBestPolygon, anCorner, &nMaterial);
        r->ptHitTask = ptQTask;
        r->vDistance = vBest;
        r->tHitPoint = Vector3d{o->vX + P.vX, o->vY + P.vY, o->vZ + P.vZ};
        // Relative to the object's position but still along world axes, unlike the local normal,
        // which is turned into the object's axes.
        r->tLocalHitPoint = P;
        Vector3 n = tBest.n;
        // A zero normal stays zero; normalising it would divide by zero.
        if (!Vector3_IsZero(&n)) Vector3_Normalize(&n);
        r->tNormal = n;
        // The transpose of a rotation is its inverse, so this takes the normal from world axes
        // back to the object's.
        ModelObj_MulVectorTransposed(&r->tLocalNormal, &ptObject->tModelObj.tOrientation, &n);
        r->isHit = 1;
        void* ptMaterial = RigidCollision_WorldMaterial(World_ptCurrentWorld ? World_ptCurrentWorld->apQMaterial : nullptr,
                                                        RigidCollision_GetWorldMaterial(&tSet, nMaterial));
        // The material goes to the side that was hit and the other pointer is cleared; the next
        // object's handler reads the side from this.
        r->ptFrontMaterial = isBestFront ? ptMaterial : nullptr;
        r->ptBackMaterial = isBestFront ? nullptr : ptMaterial;
        r->isNearTie = isTie;
        r->nPolygon = (int32)nBestPolygon;
        r->vBrightness = 1.0f;
        int32 a = boneobj.anSkinnedBone[anCorner[0]], b = boneobj.anSkinnedBone[anCorner[1]], c = boneobj.anSkinnedBone[anCorner[2]];
        // The bone shared by at least two corners, or the first corner's when all three differ: 4,
        // 7, 7 gives 7, while 4, 7, 4 and 4, 5, 6 give 4.
        r->nBone = (b == c && b != a) ? b : a;
    }
}

// Reduces the query's transmission by the polygons the line crosses. Unlike the trace it uses
// collision set 0 and needs no nearest hit, so the polygons are taken in stored order until one
// lets nothing through.
static void BoneDynCubeObj_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    LineOfSightQuery* q = static_cast<LineOfSightQuery*>(pxContext);
    CollisionSetView tSet;
    if (!BoneObj_GetSet(ptObject, 0, &tSet)) return;
    BoneDynCubeObj_UpdateBoneTransforms(ptObject);
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    if (!BoneDynCubeObj_SegmentTouchesBounds(ptObject, q->ptFrom, q->ptTo)) return;
    BoneObj_Skin(ptObject, &tSet);
    const Vector3d* o = &ptObject->tModelObj.tDynCubeObj.tQObj.tPosition;
    Vector3 s{(float)(q->ptFrom->vX - o->vX), (float)(q->ptFrom->vY - o->vY), (float)(q->ptFrom->vZ - o->vZ)};
    Vector3 e{(float)(q->ptTo->vX - o->vX), (float)(q->ptTo->vY - o->vY), (float)(q->ptTo->vZ - o->vZ)};
    Vector3 d{e.vX - s.vX, e.vY - s.vY, e.vZ - s.vZ};
    CollisionBox tBox;
    CollisionBox_Span(&tBox, &s, &e, RIGIDCOLLISION_TIE_DISTANCE);
    // The query's own world decides the materials; the current world is used when it names none.
    void* const* apSlots = q->ptWorld ? q->ptWorld->apQMaterial : (World_ptCurrentWorld ? World_ptCurrentWorld->apQMaterial : nullptr);
    for (uint32 p = 0; p < tSet.nPolygons; p++) {
        uint16 nMaterial;
        PolygonHit tHit;
        if (!BoneObj_TestPolygon(&tSet, p, &s, &d, &tBox, &tHit, &nMaterial)) continue;
        // Set for a hit of any kind, even when the material lets light through; how much passes is
        // told by vTransmission.
        q->isBlocked = 1;
        uint16 nId = RigidCollision_GetWorldMaterial(&tSet, nMaterial);
        void* ptMaterial = nId == RIGIDCOLLISION_NO_MATERIAL ? nullptr : RigidCollision_WorldMaterial(apSlots, nId);
        // The factor is the first float of the material record. Without a material it is 0, which
        // blocks the line completely.
        float vFactor = ptMaterial ? *static_cast<const float*>(ptMaterial) : 0.0f;
        // Back faces are skipped, so a line entering through a front and leaving through a back of
        // factor 0.5 keeps 0.5, not 0.25.
        if (tHit.isFront) q->vTransmission *= vFactor;
        // A factor of 0 ends the search from either side, as further polygons could not change the
        // result.
        if (vFactor == 0.0f) {
            q->vTransmission = 0.0f;
            return;
        }
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void BoneDynCubeObj_RunHandler(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

// Takes the object out of its world while its data is still whole. The model goes before the draw
// object, because clearing it frees the colour array held there.
static void BoneDynCubeObj_DeleteHandler(QTask* ptQTask) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    DynCubeObj* ptDyn = &ptObject->tModelObj.tDynCubeObj;
    if (DynCubeObj_IsRegistered(ptDyn)) World_RemoveObject(ptObject->tModelObj.ptWorld ? ptObject->tModelObj.ptWorld : World_ptCurrentWorld, ptDyn);
    BoneDynCubeObj_SetBoneModel(ptObject, nullptr);
    // SetBoneModel returns early when the model is already null, so the bones are released here as
    // well; after a full clear this finds null pointers.
    BoneObj_FreeBones(ptObject);
    ModelObj_FreeDrawn(&ptObject->tModelObj);
}

static void BoneDynCubeObj_EnterHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    // Fetching the draw object also updates the pose, so the bones are current before the draw and
    // before the magic objects are entered.
    BoneDynCubeObj_Enter(BoneDynCubeObj_GetDrawObject(ptObject), static_cast<const int32*>(pxContext));
    ModelObj_EnterMagicObjs(&ptObject->tModelObj);
}

static void BoneDynCubeObj_GetClosestVertexHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    // Takes the plain draw object without a pose update: the depth is worked out from position,
    // scale and model radius, not from bones.
    BoneDynCubeObj_GetClosestVertex(ModelObj_GetDrawObject(&ptObject->tModelObj), static_cast<BoneClosestVertexRecord*>(pxContext));
}

// Hands out pointers to the live position, orientation and bone, not copies, so the attached
// object sees later changes. The bone pointers end with the bone array, which a model of another
// skeleton replaces.
static void BoneDynCubeObj_AttachHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    ModelAttachment* ptRecord = static_cast<ModelAttachment*>(pxContext);
    ptRecord->pvParentPosition = &ptObject->tModelObj.tDynCubeObj.tQObj.tPosition;
    ptRecord->ptParentOrientation = &ptObject->tModelObj.tOrientation;
    int32 nBone = ptRecord->nAttachSubIndex;
    if (nBone >= 0 && nBone < ptObject->nBones && ptObject->ptBones) {
        ptRecord->pvPointOffset = &ptObject->ptBones[nBone].vPosition;
        ptRecord->ptPointOrientation = &ptObject->ptBones[nBone].tOrientation;
    } else {
        // A sub-index outside the bones attaches to the object itself, with no point offset or
        // orientation.
        ptRecord->pvPointOffset = nullptr;
        ptRecord->ptPointOrientation = nullptr;
    }
}

static void BoneDynCubeObj_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    ModelObj* m = &ptObject->tModelObj;
    // A second registration is ignored, so the object is not added twice and its children do not
    // get the event again.
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj)) return;
    const DynCubeObjRegisterContext* ptContext = static_cast<const DynCubeObjRegisterContext*>(pxContext);
    // Remembered because the delete handler removes the object from this world, falling back to
    // the current one.
    m->ptWorld = ptContext->ptWorld;
    World_AddObject(m->ptWorld, &m->tDynCubeObj, &m->tDynCubeObj.tQObj.tPosition, BoneDynCubeObj_GetBoundingRadius(ptObject),
                    ptContext->nRegisterKind);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
    // The magic objects hang under their own container, so the event sent to the object's children
    // is sent there separately.
    if (m->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(m->ptMagicObjContainer, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void BoneDynCubeObj_SetPositionHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    const ModelPlacement* ptPlacement = static_cast<const ModelPlacement*>(pxContext);
    ModelObj* m = &ptObject->tModelObj;
    // A registered object goes through the world with its bounding radius, so the world learns of
    // the move; an unregistered one just stores the position.
    if (World_ptCurrentWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(World_ptCurrentWorld, &m->tDynCubeObj, &ptPlacement->tPosition, BoneDynCubeObj_GetBoundingRadius(ptObject));
    else
        m->tDynCubeObj.tQObj.tPosition = ptPlacement->tPosition;
    // Set before the event below, so attached objects find both the new position and the new
    // orientation. The pose stays valid, since bones are kept in model space.
    m->tOrientation = ptPlacement->tOrientation;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}

static void BoneDynCubeObj_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    CameraTargetRecord* ptRecord = static_cast<CameraTargetRecord*>(pxContext);
    ptRecord->tPosition = ptObject->tModelObj.tDynCubeObj.tQObj.tPosition;
    for (float& v : ptRecord->avCleared) v = 0.0f;
    ptRecord->tOrientation = ptObject->tModelObj.tOrientation;
    ptRecord->vRadius = ptObject->vModelRadius;
    static const char zText[] = "Bone Object";
    // Copies 12 bytes, the 11 characters and the closing zero, so the caller's buffer must hold at
    // least that many.
    if (ptRecord->zName) memcpy(ptRecord->zName, zText, sizeof(zText));
}

static void BoneDynCubeObj_CollisionEvalHandler(QTask* ptQTask, void* pxContext) { RigidDynCubeObj_CollisionEvalHandler(ptQTask, pxContext); }

/*
==============================================================================
ANIMATION SLOTS
==============================================================================
*/

static int BoneObj_IsBone(QTask* ptQTask) {
    // Guards the slots below, which may be called with a null task or one of another type. Derived
    // types pass; while the type is unregistered no task does.
    return ptQTask && boneobj.eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), boneobj.eType);
}

// Gives the animators direct access to the pose. Whoever writes rotations or the root offset must
// also set the flag behind pisPoseChanged, or the next update returns without using them. For a
// task that is not a bone object the pose is left untouched.
static void BoneObj_GetPose(QTask* ptQTask, AnimPose* ptPose) {
    if (!BoneObj_IsBone(ptQTask)) return;
    BoneDynCubeObj* ptObject = reinterpret_cast<BoneDynCubeObj*>(ptQTask);
    ptPose->ptBones = ptObject->ptBones;
    ptPose->nBones = ptObject->ptBones ? ptObject->nBones : 0;
    ptPose->pvRootOffset = &ptObject->vRootOffset;
    ptPose->pisPoseChanged = &ptObject->isPoseChanged;
}

static void BoneObj_UpdatePose(QTask* ptQTask) {
    if (BoneObj_IsBone(ptQTask)) BoneDynCubeObj_UpdateBoneTransforms(reinterpret_cast<BoneDynCubeObj*>(ptQTask));
}

// Leaves ptOut unwritten when the task is not a bone object, so the caller has to give it a value
// beforehand.
static void BoneObj_GetBonePosition(int32 nBone, QTask* ptQTask, Vector3d* ptOut) {
    if (BoneObj_IsBone(ptQTask)) BoneDynCubeObj_GetBonePosition(nBone, reinterpret_cast<BoneDynCubeObj*>(ptQTask), ptOut);
}

static void BoneObj_GetBoneMatrix(int32 nBone, QTask* ptQTask, Matrix3* ptOut) {
    if (BoneObj_IsBone(ptQTask)) BoneDynCubeObj_GetBoneMatrix(nBone, reinterpret_cast<BoneDynCubeObj*>(ptQTask), ptOut);
}

static void BoneObj_GetOrientation(QTask* ptQTask, Matrix3* ptOut) {
    // Needs no bones, so any object derived from ModelObj is accepted here.
    if (ptQTask && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), ModelObj_GetType()))
        *ptOut = reinterpret_cast<ModelObj*>(ptQTask)->tOrientation;
}

// Static because installing and removing pass the address of this same table. Starting from an
// empty structure leaves the slots not named here at their empty value.
static const AnimModelSlots boneobj_tAnimSlots = [] {
    AnimModelSlots t{};
    t.pfGetPose = BoneObj_GetPose;
    t.pfUpdatePose = BoneObj_UpdatePose;
    t.pfGetBonePosition = BoneObj_GetBonePosition;
    t.pfGetBoneMatrix = BoneObj_GetBoneMatrix;
    t.pfGetOrientation = BoneObj_GetOrientation;
    t.pfCreateAttachedObject = MagicObj_CreateAttachedObject;
    return t;
}();

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void BoneDynCubeObj_RegisterTaskType(void) {
    AnimController_InstallSlots(&boneobj_tAnimSlots);
    // The animators may have made "Interpolate" first; both sides use the one event.
    boneobj.eInterpolate = AnimController_FindEvent("Interpolate", 0);
    // QTASK_MAX_EVENTS from the lookup means that no such event exists yet, so it is made here and
    // belongs to this module.
    boneobj.isOwnInterpolate = boneobj.eInterpolate == QTASK_MAX_EVENTS;
    if (boneobj.isOwnInterpolate) boneobj.eInterpolate = QTask_NewQTaskEventNoContext(QTask_GetBaseType(), "Interpolate");
    static const TaskTypeEvent atEvents[] = {
        {&boneobj.eCollisionEval, "CollisionEval", 1, BoneDynCubeObj_CollisionEvalHandler},
    };
    // Built at run time because two event numbers come from the DynCubeObj and ModelObj types;
    // those must be registered before this one.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, BoneDynCubeObj_RunHandler},
        {QTASK_EVENT_DELETE, BoneDynCubeObj_DeleteHandler},
        {QTASK_EVENT_ENTER, BoneDynCubeObj_EnterHandler},
        {QTASK_EVENT_GETCAMERATARGET, BoneDynCubeObj_GetCameraTargetHandler},
        {QTASK_EVENT_TRACELINES, BoneDynCubeObj_TraceLinesHandler},
        {QTASK_EVENT_LINEOFSIGHT, BoneDynCubeObj_LineOfSightHandler},
        {DynCubeObj_GetRegisterEvent(), BoneDynCubeObj_DynCubeObjRegisterHandler},
        {QTASK_EVENT_SETPOSITION, BoneDynCubeObj_SetPositionHandler},
        {ModelObj_GetAttachEvent(), BoneDynCubeObj_AttachHandler},
    };
    const TaskTypeDesc tDesc = {"BoneDynCubeObj", (int32)sizeof(BoneDynCubeObj), ModelObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, nullptr,
                                TASKTYPEDESC_TABLE(atEvents)};
    boneobj.eType = TaskTypeDesc_Register(&tDesc);
}

// The render hub's row: the closest-vertex answer of bone objects.
void BoneDynCubeObj_LinkClosestVertex(void) {
    // Needs the type number, so it has to run after BoneDynCubeObj_RegisterTaskType, and the
    // camera's event must exist by then.
    QTask_LinkQTaskEventHandler(boneobj.eType, CameraCube_GetClosestVertexEvent(), BoneDynCubeObj_GetClosestVertexHandler,
                                __FILE__, __LINE__);
}

// Withdraws the animators' slots before the type goes, then deletes "Interpolate" if it was made
// here. An event found at registration is left to its maker.
void BoneDynCubeObj_UnregisterTaskType(void) {
    AnimController_RemoveSlots(&boneobj_tAnimSlots);
    TaskTypeDesc_Unregister(&boneobj.eType);
    if (boneobj.isOwnInterpolate) QTask_DeleteEventNoContext(boneobj.eInterpolate);
    boneobj.isOwnInterpolate = 0;
    // Back to the unregistered value, so a later pose update does not trigger a deleted event.
    boneobj.eInterpolate = QTASK_MAX_EVENTS;
}
