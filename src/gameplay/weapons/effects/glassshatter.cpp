// The glass shatter effect (see glassshatter.h): the cut of a pane's triangles into shards around
// a point, the shards' flight for 30 ticks, and the crush sound. Only one break is cut at a time
// (main thread); the recursion reads the break being made from the module's state.
#include "gameplay/weapons/effects/glassshatter.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/traversalslots.h"
#include "render/mtp.h"
#include "sound/soundsys.h"
#include "world/modelobj.h"
#include "world/world.h"

// The state the generator starts from, and its state once the spin table is made from it.
static const uint32 glassshatter_anSeed[3] = {0xC8FB1A07u, 0x39EA7756u, 0x7FF13CCDu};

// The break pointers are set only while GlassShatter_Break walks the mesh. The generator's state
// and the spin table outlive a break, so the order of draws in one break decides what the next one
// gets.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint32 anRandom[3] = {0, 0, 0};
    // The generator's state right after the spin table was drawn; GlassShatter_ResetRandom goes
    // back to it without making the table again.
    uint32 anAfterSpins[3] = {0, 0, 0};
    Matrix3 atSpin[GLASSSHATTER_SPINS];
    // The break being cut.
    GlassShatter* ptTask = nullptr;
    // Borrowed from the caller of GlassShatter_Break, often a record on its stack, hence cleared
    // before that call returns.
    const GlassBreak* ptBreak = nullptr;
    float avColour[3] = {0.7f, 0.7f, 0.7f};
} shatter;

uint16 GlassShatter_GetTaskType(void) { return shatter.eType; }
// A negative index gives entry 0 and one past the end wraps round. The pointer leads into the
// module's own table.
const Matrix3* GlassShatter_GetSpin(int32 n) { return &shatter.atSpin[n < 0 ? 0 : n % GLASSSHATTER_SPINS]; }

// One step of the module's generator: z ^= x >> 7; y ^= z; x += y; the value is the new x.
static uint32 GlassShatter_Step(void) {
    uint32* s = shatter.anRandom;
    // The order matters: each line uses the word the line before has just changed. Three zero
    // words would step to zeros for ever, so the state must have been seeded by the registration.
    s[2] ^= s[0] >> 7;
    s[1] ^= s[2];
    s[0] += s[1];
    return s[0];
}
// Only the low 16 bits count, so the result runs from 0 up to 65535/65536 and never reaches 1.
static float GlassShatter_Draw(void) { return (float)(GlassShatter_Step() & 0xFFFF) / 65536.0f; }

void GlassShatter_ResetRandom(void) { memcpy(shatter.anRandom, shatter.anAfterSpins, sizeof(shatter.anRandom)); }
// anState needs room for three words.
void GlassShatter_GetRandomState(uint32* anState) { memcpy(anState, shatter.anRandom, sizeof(shatter.anRandom)); }

/*
==============================================================================
GEOMETRY
==============================================================================
*/
static Vector3 V3(float x, float y, float z) { return Vector3{x, y, z}; }
static Vector3 Sub(const Vector3& a, const Vector3& b) { return V3(a.vX - b.vX, a.vY - b.vY, a.vZ - b.vZ); }
static float Len(const Vector3& a) { return std::sqrt(a.vX * a.vX + a.vY * a.vY + a.vZ * a.vZ); }
static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return V3(a.vY * b.vZ - a.vZ * b.vY, a.vZ * b.vX - a.vX * b.vZ, a.vX * b.vY - a.vY * b.vX);
}
static float Dot(const Vector3& a, const Vector3& b) { return a.vX * b.vX + a.vY * b.vY + a.vZ * b.vZ; }
// M * v and M^T * v of a row-major matrix.
static Vector3 Mul(const Matrix3* m, const Vector3& v) {
    const float* a = m->avM;
    return V3(a[0] * v.vX + a[1] * v.vY + a[2] * v.vZ, a[3] * v.vX + a[4] * v.vY + a[5] * v.vZ,
              a[6] * v.vX + a[7] * v.vY + a[8] * v.vZ);
}
// For a rotation the transpose is the inverse: where Mul turns a pane direction into the world,
// this brings a world direction into the pane's frame.
static Vector3 MulT(const Matrix3* m, const Vector3& v) {
    const float* a = m->avM;
    return V3(a[0] * v.vX + a[3] * v.vY + a[6] * v.vZ, a[1] * v.vX + a[4] * v.vY + a[7] * v.vZ,
              a[2] * v.vX + a[5] * v.vY + a[8] * v.vZ);
}
// A world point in the pane's frame.
static Vector3 ToPane(const Vector3d* ptPoint, const Vector3d* ptPosition, const Matrix3* ptOrientation) {
    // The difference is taken before the cast to float, so a pane far from the world's origin
    // keeps its small offsets.
    const Vector3 d = V3((float)(ptPoint->vX - ptPosition->vX), (float)(ptPoint->vY - ptPosition->vY),
                         (float)(ptPoint->vZ - ptPosition->vZ));
    return MulT(ptOrientation, d);
}

// Distance from P to the segment XY as a share of GLASSSHATTER_FACTOR_DISTANCE, held within 0 and
// 1: 0 on the edge, 0.5 at half that distance, 1 from there outwards.
float GlassShatter_EdgeFactor(const Vector3* P, const Vector3* X, const Vector3* Y) {
    const Vector3 e = Sub(*Y, *X), p = Sub(*P, *X);
    const float vLen2 = Dot(e, e);
    // The nearer end is the answer unless the foot of the perpendicular falls between the ends. An
    // edge of no length keeps this value and so avoids the division by zero.
    float vDistance = std::fmin(Len(p), Len(Sub(*P, *Y)));
    if (vLen2 > 0.0f) {
        // With X (0,0,0), Y (4,0,0) and P (1,3,0) this is 4/16 = 0.25; the foot is (1,0,0) and the
        // distance 3.
        const float t = Dot(p, e) / vLen2;
        if (t > 0.0f && t < 1.0f) {
            const Vector3 f = V3(X->vX + e.vX * t, X->vY + e.vY * t, X->vZ + e.vZ * t);
            vDistance = Len(Sub(*P, f));
        }
    }
    float f = vDistance / GLASSSHATTER_FACTOR_DISTANCE;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Whether the fracture centre lies in the triangle, solved in the two coordinates that remain when
// the axis of the plane direction's largest component is dropped.
static int GlassShatter_IsInside(const Vector3& P, const Vector3& A, const Vector3& B, const Vector3& C,
                                 const Vector3& D) {
    const float ax = std::fabs(D.vX), ay = std::fabs(D.vY), az = std::fabs(D.vZ);
    int u = 0, v = 1;  // drop z
    // A plane direction of (0,-10,0) drops y and leaves x and z. The dropped axis is the one along
    // which the triangle is seen most nearly face on, so its projection keeps the most area.
    if (ay > ax && ay > az)
        u = 0, v = 2;  // drop y
    else if (az > ax)
        u = 0, v = 1;
    else
        u = 1, v = 2;  // drop x
    const Vector3 e1 = Sub(B, A), e2 = Sub(C, A), p = Sub(P, A);
    // Indexing from vX relies on the three coordinates lying one after another in Vector3.
    const float* E1 = &e1.vX;
    const float* E2 = &e2.vX;
    const float* Q = &p.vX;
    const float vDet = E1[u] * E2[v] - E1[v] * E2[u];
    // A triangle that projects to a line contains nothing; the cut then goes by the distances to
    // its edges.
    if (vDet == 0.0f) return 0;
    const float s = (Q[u] * E2[v] - Q[v] * E2[u]) / vDet;
    float t;
    // Solves p = s*e1 + t*e2. Dividing by the larger component of e2 avoids a zero divisor, since
    // a determinant other than zero means that e2 has at least one component left.
    if (std::fabs(E2[u]) > std::fabs(E2[v]))
        t = (Q[u] - s * E1[u]) / E2[u];
    else
        t = (Q[v] - s * E1[v]) / E2[v];
    // Points on the border count as inside. With A (0,0), B (4,0), C (0,4), the point (1,1) gives
    // s = t = 0.25 and is inside; (3,3) gives 0.75 each, a sum of 1.5, and is outside.
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && s + t <= 1.0f;
}

/*
==============================================================================
THE CUT
==============================================================================
*/
static void GlassShatter_Emit(const Vector3& A, const Vector3& B, const Vector3& C, float vSmallestFactor) {
    // Writes the next free shard and its polygon. The caller must have checked that nShards is
    // below GLASSSHATTER_MAX_SHARDS, as there is no check here.
    GlassShatter* g = shatter.ptTask;
    const GlassBreak* k = shatter.ptBreak;
    GlassShard* s = &g->atShard[g->nShards];
    PolyListPolygon* p = &g->atPolygon[g->nShards];
    s->atVertex[0] = A, s->atVertex[1] = B, s->atVertex[2] = C;
    s->tCentroid = V3((A.vX + B.vX + C.vX) / 3.0f, (A.vY + B.vY + C.vY) / 3.0f, (A.vZ + B.vZ + C.vZ) / 3.0f);
    memcpy(s->avColour, shatter.avColour, sizeof(s->avColour));
    memcpy(s->avDrawn, shatter.avColour, sizeof(s->avDrawn));
    // A factor of 0, near the centre, picks from the upper half of the spin table, and a factor of
    // 1 from the lower half. Higher entries were made with wider angles, so shards near the centre
    // tend to tumble faster.
    s->nSpin = (int32)((1.0f - vSmallestFactor + GlassShatter_Draw()) * 0.5f * (float)GLASSSHATTER_SPINS);
    // Keeps the index inside the table should the product round up to its size.
    if (s->nSpin >= GLASSSHATTER_SPINS) s->nSpin = GLASSSHATTER_SPINS - 1;
    s->tVelocity = V3(0.0f, 0.0f, 0.0f);
    // The shard flies from the velocity origin through its centroid, at vSpeed units a tick.
    const Vector3 d = Sub(s->tCentroid, k->tOrigin);
    const float vLen = Len(d);
    // A shard on the velocity origin has no direction: it gets only the random part.
    if (k->vSpeed > 0.0f && vLen > 0.0f) s->tVelocity = V3(d.vX * k->vSpeed / vLen, d.vY * k->vSpeed / vLen, d.vZ * k->vSpeed / vLen);
    // Adds up to about 68.3 units a tick either way on each axis: a draw of 0.75 gives (3072 -
    // 2048) / 30 = 34.1. With the spin that makes four draws a shard, and their order is part of
    // what a reset generator repeats.
    s->tVelocity.vX += (GlassShatter_Draw() * 4096.0f - 2048.0f) / 30.0f;
    s->tVelocity.vY += (GlassShatter_Draw() * 4096.0f - 2048.0f) / 30.0f;
    s->tVelocity.vZ += (GlassShatter_Draw() * 4096.0f - 2048.0f) / 30.0f;
    s->isActive = 1;
    // The same order of the cross product as in the facing test of GlassShatter_Break. A triangle
    // without area keeps a zero normal instead of dividing by zero.
    Vector3 n = Cross(Sub(C, A), Sub(B, A));
    const float vN = Len(n);
    if (vN > 0.0f) n = V3(n.vX / vN, n.vY / vN, n.vZ / vN);
    s->tNormal = n;
    memset(p, 0, sizeof(*p));
    for (int32 i = 0; i < 3; i++) {
        // The polygon points into the shard itself, so moving the vertices in Run moves what is
        // drawn. The task's record must therefore stay where it is in memory while the polygon
        // list lives.
        p->apvVertex[i] = &s->atVertex[i].vX;
        p->apvColour[i] = s->avDrawn;
        p->avAlpha[i] = 1.0f;
    }
    g->nShards++;
}

// Cuts the triangle until each edge is within the limit of the edge before it (CA bounds AB, AB
// bounds BC, BC bounds CA); the cut pieces keep the winding of (A, B, C).
static void GlassShatter_Cut(const Vector3& A, const Vector3& B, const Vector3& C) {
    const GlassBreak* k = shatter.ptBreak;
    // Zero factors stay when the centre lies inside the triangle: all three edges then get the
    // tightest limit, which makes the finest shards around the hit.
    float fCA = 0.0f, fAB = 0.0f, fBC = 0.0f;
    if (!GlassShatter_IsInside(k->tCentre, A, B, C, k->tPlane)) {
        fCA = GlassShatter_EdgeFactor(&k->tCentre, &C, &A);
        fAB = GlassShatter_EdgeFactor(&k->tCentre, &A, &B);
        fBC = GlassShatter_EdgeFactor(&k->tCentre, &B, &C);
    }
    const float lAB = Len(Sub(B, A)), lBC = Len(Sub(C, B)), lCA = Len(Sub(A, C));
    // The limit grows in a straight line from GLASSSHATTER_NEAR_EDGE at factor 0 to that plus
    // GLASSSHATTER_EDGE_RANGE at factor 1, so pieces get coarser away from the centre.
    const float LCA = fCA * GLASSSHATTER_EDGE_RANGE + GLASSSHATTER_NEAR_EDGE;
    const float LAB = fAB * GLASSSHATTER_EDGE_RANGE + GLASSSHATTER_NEAR_EDGE;
    const float LBC = fBC * GLASSSHATTER_EDGE_RANGE + GLASSSHATTER_NEAR_EDGE;
    if (lAB > LCA || lBC > LAB || lCA > LBC) {
        GlassShatter_Step();  // the value is dropped
        const Vector3 *X, *Y, *Z;
        // XY becomes the longest edge and Z the corner opposite; equal lengths favour AB, then BC.
        // The three choices are rotations of (A, B, C), which is what keeps the winding.
        if (lAB >= lBC && lAB >= lCA)
            X = &A, Y = &B, Z = &C;
        else if (lBC >= lAB && lBC >= lCA)
            X = &B, Y = &C, Z = &A;
        else
            X = &C, Y = &A, Z = &B;
        const float r = GlassShatter_Draw();
        const float lXY = Len(Sub(*Y, *X)), lZX = Len(Sub(*X, *Z)), lYZ = Len(Sub(*Z, *Y));
        float t;
        // The cut lies about as far from the corner with the shorter side as that side is long,
        // but not beyond the middle before the random shift. With XY = 10, ZX = 3, YZ = 8, t runs
        // from 0.3 towards 0.4; with ZX = 8, YZ = 3 it runs from 0.7 down towards 0.6.
        if (lZX < lYZ)
            t = std::fmin(lZX / lXY, 0.5f) + 0.1f * r;
        else
            t = std::fmax(1.0f - lYZ / lXY, 0.5f) - 0.1f * r;
        const Vector3 M = V3(X->vX + t * (Y->vX - X->vX), X->vY + t * (Y->vY - X->vY), X->vZ + t * (Y->vZ - X->vZ));
        const Vector3 tY = *Y, tZ = *Z, tX = *X;
        // Both pieces share the new edge from M to Z. The first is cut to the end before the
        // second starts, so swapping the calls would change which draws each piece gets.
        GlassShatter_Cut(tY, tZ, M);
        GlassShatter_Cut(M, tZ, tX);
        return;
    }
    // At 1000 shards the piece is dropped; the cut above still runs on the limits alone.
    if (shatter.ptTask->nShards >= GLASSSHATTER_MAX_SHARDS) return;
    GlassShatter_Emit(A, B, C, std::fmin(fCA, std::fmin(fAB, fBC)));
}

// Makes the shatter task, cuts the mesh into it and hands the polygons to a polygon list for
// drawing. Mesh and break are in the pane's frame and are read only during the call. Null comes
// back without a parent, a break or a registered type.
GlassShatter* GlassShatter_Break(QTask* ptParent, const GlassMesh* ptMesh, const GlassBreak* ptBreak, QTask* ptModel) {
    if (!ptParent || !ptBreak || shatter.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    GlassShatter* g = reinterpret_cast<GlassShatter*>(QTask_New(ptParent, shatter.eType, nullptr, __FILE__, __LINE__));
    g->ptModel = ptModel;
    g->tHitDirection = ptBreak->tHitDirection;
    g->tPosition = ptBreak->tPosition;
    g->tOrientation = ptBreak->tOrientation;
    g->nTicksLeft = GLASSSHATTER_TICKS;
    g->nShards = 0;
    g->ptPolyList = nullptr;
    if (!ptMesh || ptMesh->nFaces <= 0) {
        // Nothing to cut: the task goes at its first Run.
        g->nTicksLeft = 1;
        return g;
    }
    shatter.ptTask = g;
    shatter.ptBreak = ptBreak;
    for (int32 f = 0; f < ptMesh->nFaces; f++) {
        const uint16* i = &ptMesh->pnIndex[3 * f];
        // A face that names a vertex outside the mesh is skipped, the others are still cut.
        if (i[0] >= ptMesh->nVertices || i[1] >= ptMesh->nVertices || i[2] >= ptMesh->nVertices) continue;
        // The stride counts floats, not bytes, and the position is the first three floats of a
        // vertex.
        const float* a = &ptMesh->pvVertex[i[0] * ptMesh->nStride];
        const float* b = &ptMesh->pvVertex[i[1] * ptMesh->nStride];
        const float* c = &ptMesh->pvVertex[i[2] * ptMesh->nStride];
        const Vector3 A = V3(a[0], a[1], a[2]), B = V3(b[0], b[1], b[2]), C = V3(c[0], c[1], c[2]);
        const Vector3 N = Cross(Sub(C, A), Sub(B, A));
        // Only faces whose normal N points against the hit are cut, so a pane modelled with two
        // sides shatters once. With N (0,0,-1) a hit along (0,0,10) gives -10 and cuts; along
        // (0,0,-10) it does not. A zero direction cuts nothing.
        if (Dot(N, ptBreak->tHitDirection) < 0.0f) GlassShatter_Cut(A, B, C);
    }
    shatter.ptTask = nullptr;
    shatter.ptBreak = nullptr;
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    // Without a parent: the shatter's Delete deletes it (a child would be gone by then).
    g->ptPolyList = PolyListDynCubeObj_Create(nullptr, ptWorld, &g->tPosition, &g->tOrientation, g->atPolygon,
                                              g->nShards, 0, 1, 0, ptBreak->isCull, 0, 0);
    return g;
}

// The pane's first mesh as the cut reads it; false when the model has none.
static int GlassShatter_GetMesh(QTask* ptModel, GlassMesh* ptMesh) {
    // Cleared first, so a failure leaves an empty mesh. On success the pointers lead into the
    // model's own data, which must stay in place while the cut runs.
    memset(ptMesh, 0, sizeof(*ptMesh));
    const ModelObj* m = reinterpret_cast<const ModelObj*>(ptModel);
    const MeshHeader* h = m && m->ptModel ? ModelObj_GetFirstHeader(m->ptModel) : nullptr;
    if (!h) return 0;
    const ModelFileMesh& f = h->tFile;
    // Eight floats a vertex and three indices a face must really be there, since the cut reads by
    // the counts alone.
    if (f.nVertices == 0 || f.avVertex.size() < (size_t)f.nVertices * 8 || f.anIndex.size() < (size_t)f.nFaces * 3) return 0;
    ptMesh->pvVertex = f.avVertex.data();
    ptMesh->nStride = 8;
    ptMesh->nVertices = (int32)f.nVertices;
    ptMesh->pnIndex = f.anIndex.data();
    ptMesh->nFaces = (int32)f.nFaces;
    return 1;
}

// The break by a shot: the hit point is both the centre of the fracture and the origin of the
// shards' flight.
GlassShatter* GlassShatter_BreakPane(const Matrix3* ptOrientation, QTask* ptModel, const Vector3* ptShot,
                                     const Vector3d* ptPosition, const Vector3d* ptHitPoint, const Vector3* ptNormal) {
    GlassBreak k{};
    k.tPosition = *ptPosition;
    k.tOrientation = *ptOrientation;
    Vector3 s = *ptShot;
    const float vLen = Len(s);
    // Only the shot's direction survives, at length 10: (0,30,40) has length 50 and becomes
    // (0,6,8). A zero shot stays zero, and then no face passes the facing test.
    if (vLen > 0.0f) s = V3(s.vX * 10.0f / vLen, s.vY * 10.0f / vLen, s.vZ * 10.0f / vLen);
    k.tHitDirection = MulT(ptOrientation, s);
    k.tCentre = k.tOrigin = ToPane(ptHitPoint, ptPosition, ptOrientation);
    // Used only to choose the axis that the inside test drops; without a normal the shot's
    // direction stands in.
    k.tPlane = ptNormal ? MulT(ptOrientation, *ptNormal) : k.tHitDirection;
    k.vSpeed = 10.0f;
    k.isCull = 1;
    GlassMesh tMesh;
    const int isMesh = GlassShatter_GetMesh(ptModel, &tMesh);
    GlassShatter* g = GlassShatter_Break(Level_GetCurrentDynamic(), isMesh ? &tMesh : nullptr, &k, ptModel);
    // The sound depends on the task, not on shards: a model without a mesh is still heard, while a
    // missing parent gives neither.
    if (g) GlassShatter_PlayBreakSound(ptPosition);
    return g;
}

// The break by a push from a point, such as an explosion: the shards fly away from the source,
// which also serves as the centre of the fracture.
GlassShatter* GlassShatter_HitPane(const Matrix3* ptOrientation, QTask* ptModel, const Vector3d* ptPosition,
                                   const Vector3d* ptSource, float vForce) {
    GlassBreak k{};
    k.tPosition = *ptPosition;
    k.tOrientation = *ptOrientation;
    const Vector3 d = V3((float)(ptPosition->vX - ptSource->vX), (float)(ptPosition->vY - ptSource->vY),
                         (float)(ptPosition->vZ - ptSource->vZ));
    const float l = Len(d);
    // Full force from a distance of 1 on, less below it: at 0.5 the push is half of vForce. At 0
    // the push is zero, so no face is cut and the division by l is avoided.
    const float g = l < 0.0f ? 0.0f : (l > 1.0f ? 1.0f : l);
    const Vector3 tPush = l > 0.0f ? V3(d.vX * g * vForce / l, d.vY * g * vForce / l, d.vZ * g * vForce / l) : V3(0, 0, 0);
    k.tHitDirection = MulT(ptOrientation, tPush);
    k.tCentre = k.tOrigin = ToPane(ptSource, ptPosition, ptOrientation);
    k.tPlane = k.tHitDirection;
    k.vSpeed = g * vForce;
    k.isCull = 0;
    GlassMesh tMesh;
    const int isMesh = GlassShatter_GetMesh(ptModel, &tMesh);
    GlassShatter* t = GlassShatter_Break(Level_GetCurrentDynamic(), isMesh ? &tMesh : nullptr, &k, ptModel);
    if (t) GlassShatter_PlayBreakSound(ptPosition);
    return t;
}

void GlassShatter_PlayBreakSound(const Vector3d* ptPosition) {
    static const char* const azSound[3] = {"glass_crush_1", "glass_crush_2", "glass_crush_3"};
    // Drawn from the game's generator and not from the module's, so the choice of sound does not
    // disturb the sequence of the shards.
    const uint32 k = Game_Random() % 3u;
    QTask* ptSound = SoundSys_CreateSound(azSound[k], Level_GetCurrentDynamic());
    if (ptSound) Sound_SetPosition(ptSound, &ptPosition->vX);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void GlassShatter_RunHandler(QTask* ptQTask) {
    GlassShatter* g = reinterpret_cast<GlassShatter*>(ptQTask);
    // Read before the count goes down: of 30 ticks the first draws at 1, the one with 15 left at
    // 0.5 and the last at 1/30.
    const float vFade = (float)g->nTicksLeft / (float)GLASSSHATTER_TICKS;
    // The shards live in the pane's frame, so the world's downward pull is turned into it;
    // otherwise the shards of a tilted pane would fall askew.
    const Vector3 tGravity = MulT(&g->tOrientation, V3(0.0f, 0.0f, -44.600887f));
    for (int32 i = 0; i < g->nShards; i++) {
        GlassShard* s = &g->atShard[i];
        PolyListPolygon* p = &g->atPolygon[i];
        p->avAlpha[0] = p->avAlpha[1] = p->avAlpha[2] = vFade;
        if (!s->isActive) continue;
        const Matrix3* R = &shatter.atSpin[s->nSpin];
        s->tNormal = Mul(R, s->tNormal);
        memcpy(s->avDrawn, s->avColour, sizeof(s->avDrawn));
        const Vector3 c0 = s->tCentroid;
        const Vector3 c1 = V3(c0.vX + s->tVelocity.vX, c0.vY + s->tVelocity.vY, c0.vZ + s->tVelocity.vZ);
        for (Vector3& v : s->atVertex) {
            // Each corner turns about the old centroid and is set down around the new one, so the
            // shard tumbles about its own middle and keeps its shape.
            const Vector3 r = Mul(R, Sub(v, c0));
            v = V3(c1.vX + r.vX, c1.vY + r.vY, c1.vZ + r.vZ);
        }
        s->tCentroid = c1;
        // Gravity comes after the move, so the first tick flies with the launch velocity alone.
        s->tVelocity = V3(s->tVelocity.vX + tGravity.vX, s->tVelocity.vY + tGravity.vY, s->tVelocity.vZ + tGravity.vZ);
    }
    // Must stay last, because the record may not be touched once the task is deleted. A task with
    // nothing to cut starts at 1 and ends here on its first tick.
    if (--g->nTicksLeft <= 0) QTask_Delete(ptQTask);
}

static void GlassShatter_DeleteHandler(QTask* ptQTask) {
    GlassShatter* g = reinterpret_cast<GlassShatter*>(ptQTask);
    // The polygon list has no parent to delete it and its polygons point into this record, so it
    // has to go while the record still exists.
    if (g->ptPolyList) QTask_Delete(&g->ptPolyList->tObj.tQObj.tQTask);
    g->ptPolyList = nullptr;
}

/*
==============================================================================
THE PANES' SLOTS
==============================================================================
*/
static ModelObj* GlassShatter_PaneModel(QTask* ptPane) { return &reinterpret_cast<Glass*>(ptPane)->tMagic.tRigid.tModelObj; }

static void GlassShatter_BreakPaneSlot(QTask* ptPane, const Vector3* ptVelocity, const Vector3d* ptPosition,
                                       const Vector3d* ptHitPoint) {
    ModelObj* m = GlassShatter_PaneModel(ptPane);
    // The pane itself is passed as the model, which GlassShatter_GetMesh reads as a ModelObj; this
    // relies on the model object lying at the start of Glass.
    GlassShatter_BreakPane(&m->tOrientation, ptPane, ptVelocity, ptPosition, ptHitPoint, nullptr);
}

static void GlassShatter_HitPaneSlot(QTask* ptPane, const Vector3d* ptPoint) {
    ModelObj* m = GlassShatter_PaneModel(ptPane);
    // Distance and direction are measured from the pane's own position, not from the nearest point
    // of the glass.
    GlassShatter_HitPane(&m->tOrientation, ptPane, &m->tDynCubeObj.tQObj.tPosition, ptPoint, GLASSSHATTER_EXPLOSION_FORCE);
}

// Fills only the two breaking slots and leaves the others empty. The same address is given to
// install and to remove.
static const TraversalSlots glassshatter_tSlots = [] {
    TraversalSlots t{};
    t.pfBreakPane = GlassShatter_BreakPaneSlot;
    t.pfHitPane = GlassShatter_HitPaneSlot;
    return t;
}();

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void GlassShatter_RegisterTaskType(void) {
    // Seed, spin table and snapshot must come in this order: the table takes three draws an entry,
    // and the snapshot has to follow the last of them.
    memcpy(shatter.anRandom, glassshatter_anSeed, sizeof(shatter.anRandom));
    for (int32 n = 0; n < GLASSSHATTER_SPINS; n++) {
        float av[3];
        // The range of the angles grows with n, so entry 0 does not turn at all. For n = 45 a draw
        // of 0.75 gives 45 * (30 - 20) / 900 = 0.5.
        for (float& a : av) a = (float)n * ((float)(GlassShatter_Step() & 0xFFFF) / 65536.0f * 40.0f - 20.0f) / 900.0f;
        Math_MatrixRotation(&shatter.atSpin[n], av[0], av[1], av[2]);
    }
    memcpy(shatter.anAfterSpins, shatter.anRandom, sizeof(shatter.anRandom));
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, GlassShatter_RunHandler},
        {QTASK_EVENT_DELETE, GlassShatter_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"GlassShatter", (int32)sizeof(GlassShatter), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    shatter.eType = TaskTypeDesc_Register(&tDesc);
    // Installed last, so that a pane broken through the slots finds the type registered.
    Traversal_InstallSlots(&glassshatter_tSlots);
}

void GlassShatter_UnregisterTaskType(void) {
    // The reverse of the registration: the panes lose the way in before the type goes.
    Traversal_RemoveSlots(&glassshatter_tSlots);
    TaskTypeDesc_Unregister(&shatter.eType);
}
