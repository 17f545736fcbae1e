// Mesh drawing benchmark. Prints each figure next to its reference from the same run and their ratio
// (ours / reference):
//  - skinning: 32 bone meshes of 4,000 vertices with four influences each, skinned at level 0 into
//    the dynamic vertex buffer of the null device (Direct3DRender_SkinBoneMesh), against the same
//    blend of four bones (position, normal, colour, uv into 36-byte vertices) as a plain loop with
//    glm into memory of the dynamic buffer's size; ns per vertex; the aim is within 1.2;
//  - rigid drawing: 200 models of two records drawn per frame through "DrawRigidMesh" (frustum test,
//    level choice, world matrix, fog, presets, one indexed draw per record) on the null device, against
//    the world matrix, fog range, stream, indices, texture and indexed draws issued directly; ns per
//    mesh; the aim is within 1.5.
// Each pair runs in turn over rounds; the ratio is printed with its min / median / max.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <glm/glm.hpp>
#include <random>
#include <vector>

#include "render/d3d/d3dbonemesh.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/d3dmodel.h"
#include "render/d3d/d3dstate.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "task/qtask.h"
#include "support/null_display.h"
#include "support/startup_prefix.h"
#include "../bench_process.h"
#include "../bench_turns.h"



#define BENCH_SKINNED 32
#define BENCH_VERTICES 4000
#define BENCH_BONES 32
#define BENCH_RIGID 200

struct Skinned36 {
    glm::vec3 tPosition, tNormal;
    uint32 nColour;
    glm::vec2 tUV;
};

int main(void) {
    // The game's start-up on to the Direct3D model side on the null device, windowed in 640 x 480.
    D3D8_SetBackend("null");
    if (!StartupPrefix::Start("Direct3DRender_Register", "quiet")) {
        fprintf(stderr, "meshdraw_bench: the start-up did not reach the Direct3D model side\n");
        return 1;
    }
    AppContext_SetFullscreen(0);
    NullDisplay_SetMode(640, 480);
    D3D8_SetRecording(0);
    RenderView tView;
    RenderView_Init(&tView, 2);
    RenderViewRect tRect{0, 0, 640, 480};
    RenderView_SetViewport(&tView, &tRect);
    RenderView_Queue(&tView, 0);
    Matrix3 tCamera{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    Vector3d tOrigin{0, 0, 0};
    TransContext tContext{};
    TransContext_Build(&tContext, &tCamera, &tOrigin, 1.0f);
    TransContext_SetActive(&tContext);

    // Skinning: 32 meshes of random vertices, each with four bones of random weights.
    std::mt19937 tRandom(7);
    std::uniform_real_distribution<float> tUnit(-1.0f, 1.0f);
    std::vector<BoneMeshData> atBone(BENCH_SKINNED);
    std::vector<D3DModelData> atData(BENCH_SKINNED);
    for (int m = 0; m < BENCH_SKINNED; m++) {
        BoneMeshData& b = atBone[(size_t)m];
        b.atSkinVertices.resize(BENCH_VERTICES);
        b.anInfluenceCount.assign(BENCH_VERTICES, 3);
        for (int i = 0; i < 3 * BENCH_BONES; i++) b.avBonePosition.push_back(tUnit(tRandom) * 100.0f);
        for (D3DSkinVertex& v : b.atSkinVertices) {
            for (int k = 0; k < 3; k++) v.tPosition[k] = tUnit(tRandom) * 500.0f, v.tNormal[k] = tUnit(tRandom) * 0.001f;
            v.tUV[0] = tUnit(tRandom), v.tUV[1] = tUnit(tRandom);
            for (int s = 0; s < 4; s++) v.anBone[s] = (uint8)(tRandom() % BENCH_BONES), v.anWeight[s] = (uint8)(40 + tRandom() % 40);
        }
        atData[(size_t)m].eType = MODELFILE_MESH_BONE;
        atData[(size_t)m].ptBone = &b;
    }
    std::vector<MeshBoneTransform> atPose(BENCH_BONES);
    for (MeshBoneTransform& p : atPose) {
        float a = tUnit(tRandom) * 3.0f, c = cosf(a), s = sinf(a);
        float R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        memcpy(p.tRotation, R, sizeof(R));
        for (float& t : p.tTranslation) t = tUnit(tRandom) * 100.0f;
    }
    MeshDrawObject tSkinned{};
    tSkinned.atBone = atPose.data();
    tSkinned.nBones = BENCH_BONES;
    tSkinned.anVertexColour.assign(BENCH_VERTICES, 0xFFFFFFFFu);
    auto SkinOurs = [&] {
        for (int m = 0; m < BENCH_SKINNED; m++)
            Direct3DRender_SkinBoneMesh(&atData[(size_t)m], atBone[(size_t)m].atSkinVertices.data(), "bench", &tSkinned, 0);
    };
    std::vector<glm::mat3> atR(BENCH_BONES);
    std::vector<glm::vec3> atT(BENCH_BONES);
    for (int b = 0; b < BENCH_BONES; b++) {
        const float* R = atPose[(size_t)b].tRotation;
        atR[(size_t)b] = glm::mat3(R[0], R[3], R[6], R[1], R[4], R[7], R[2], R[5], R[8]);  // columns
        atT[(size_t)b] = glm::vec3(atPose[(size_t)b].tTranslation[0], atPose[(size_t)b].tTranslation[1], atPose[(size_t)b].tTranslation[2]);
    }
    // The plain loop writes into memory of the dynamic buffer's size, filled round as the buffer is,
    // so that both write the same amount of memory that is not in the cache.
    const size_t nRing = (size_t)Direct3D_GetRingBuffer(4)->nCapacity;
    std::vector<Skinned36> atRing(nRing);
    size_t nCursor = 0;
    auto SkinPlain = [&] {
        for (int m = 0; m < BENCH_SKINNED; m++) {
            if (nCursor + BENCH_VERTICES > nRing) nCursor = 0;
            Skinned36* atOut = &atRing[nCursor];
            nCursor += BENCH_VERTICES;
            const BoneMeshData& b = atBone[(size_t)m];
            const glm::vec3* atRest = reinterpret_cast<const glm::vec3*>(b.avBonePosition.data());
            for (int v = 0; v < BENCH_VERTICES; v++) {
                const D3DSkinVertex& s = b.atSkinVertices[(size_t)v];
                glm::vec3 p(s.tPosition[0], s.tPosition[1], s.tPosition[2]), tSum(0.0f);
                float vRest = 1.0f;
                for (int i = 0; i < 4; i++) {
                    float w = i < 3 ? s.anWeight[i] / 255.0f : vRest;
                    vRest -= i < 3 ? w : 0.0f;
                    tSum += w * (atR[s.anBone[i]] * (p - atRest[s.anBone[i]]) + atT[s.anBone[i]]);
                }
                Skinned36& o = atOut[(size_t)v];
                o.tPosition = tSum;
                o.tNormal = atR[s.anBone[0]] * glm::vec3(s.tNormal[0], s.tNormal[1], s.tNormal[2]);
                o.nColour = tSkinned.anVertexColour[(size_t)v];
                o.tUV = glm::vec2(s.tUV[0], s.tUV[1]);
            }
        }
    };
    double nVertices = (double)BENCH_SKINNED * BENCH_VERTICES;
    // Four passes a round and ten frames a round below, so that one preemption of a loaded machine
    // does not make a round.
    TurnFigures tSkin = InTurn(
        20, 1e9 / (4 * nVertices),
        [&] {
            for (int i = 0; i < 4; i++) SkinOurs();
        },
        [&] {
            for (int i = 0; i < 4; i++) SkinPlain();
        });
    printf("Skinning %d bone meshes of %d vertices, four influences, 20 rounds of 4 passes in turn:\n", BENCH_SKINNED,
           BENCH_VERTICES);
    printf("  Direct3DRender_SkinBoneMesh into the dynamic buffer against a plain loop with glm into memory\n");
    PrintPair("  skinning / plain glm loop", tSkin.avOurs, tSkin.avTheirs, "ns/vertex");
    printf("  aim: 1.2 at most (checksum %g)\n", (double)atRing[7].tPosition.x);

    // Rigid drawing: a box of 24 vertices in two records, 200 objects in a grid ahead.
    MeshHeader tHeader{};
    tHeader.zPath = "LOCAL:models/benchbox.mef";
    tHeader.nRefs = 1;
    ModelFileMesh& f = tHeader.tFile;
    f.eType = MODELFILE_MESH_RIGID;
    f.isRenderData = 1;
    f.nVertices = 24;
    f.nFaces = 12;
    f.vRadius = 0.9f;
    for (int v = 0; v < 24; v++)
        for (int k = 0; k < 8; k++) f.avVertex.push_back(k < 3 ? ((v >> k) & 1 ? 0.5f : -0.5f) : 0.5f);
    for (int t = 0; t < 12; t++)
        for (int k = 0; k < 3; k++) f.anIndex.push_back((uint16)((2 * t + k) % 24));
    f.atRecord.push_back(ModelFileRecord{0, 0, 0, 0, {0, 0, 0}, 0, 6, 0, 12, 0, 0xffff, 0, 0});
    f.atRecord.push_back(ModelFileRecord{0, 0, 0, 0, {0, 0, 0}, 18, 6, 12, 12, 0, 0xffff, 0, 0});
    MTPModelRequest tLoad{&tHeader, "benchbox"};
    Direct3DRender_LoadModel(&tLoad);
    Direct3DRender_InitModels(nullptr);
    MTPMesh tMesh{&tHeader, 1, {}};
    MTPVirModelInstance tInstance{"benchbox", &tMesh, {}, {}, 0};
    LODVirModel tModel{};
    tModel.aptLod[0] = &tInstance;
    tModel.nLod = 1;
    tModel.isExplicitLod = 1;
    for (float& v : tModel.avLodDistance) v = 1e30f;
    std::vector<MeshDrawObject> atObject(BENCH_RIGID);
    for (int i = 0; i < BENCH_RIGID; i++) {
        MeshDrawObject& o = atObject[(size_t)i];
        o.ptModel = &tModel;
        o.tPosition = Vector3d{(i % 20 - 10) * 2048.0, (i / 20 - 5) * 2048.0, 40960.0};
        o.tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        o.tScale[0] = o.tScale[1] = o.tScale[2] = 1024.0f;
        o.isVertexQuery = 1;
    }
    Direct3DRender_SetFog(0.5f, 0.5f, 0.5f, 0.1f, 1);
    int32 nMethod = MeshMethods_GetIds()->nDrawRigidMesh, nMode = RenderMode_GetCurrent();
    auto DrawOurs = [&] {
        for (MeshDrawObject& o : atObject) {
            MeshDrawRequest q{&o, nullptr, 0, nullptr, 0, 0, 1, 0};
            RenderMode_CallMethod(nMode, nMethod, &q);
        }
    };
    IDirect3DDevice8* d = Direct3D_GetDevice();
    const D3DModelData* ptData = Direct3DRender_GetModelData(&tHeader);
    auto DrawDirect = [&] {
        for (const MeshDrawObject& o : atObject) {
            D3DMATRIX m{};
            m.m[0][0] = m.m[1][1] = m.m[2][2] = o.tScale[0] * 0.001f;
            m.m[3][0] = (float)(o.tPosition.vX * 0.001), m.m[3][1] = (float)(o.tPosition.vY * 0.001);
            m.m[3][2] = (float)(o.tPosition.vZ * 0.001), m.m[3][3] = 1.0f;
            d->SetTransform(D3DTS_WORLD, &m);
            float vStart = 30.0f, vEnd = 50.0f;
            DWORD n;
            memcpy(&n, &vStart, 4);
            d->SetRenderState(D3DRS_FOGSTART, n);
            memcpy(&n, &vEnd, 4);
            d->SetRenderState(D3DRS_FOGEND, n);
            d->SetStreamSource(0, ptData->ptSource->ptStaticBuffer->ptVB, 32);
            d->SetIndices(ptData->ptIndexBuffer, ptData->ptSource->nBaseVertex);
            d->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
            for (const ModelFileRecord& r : f.atRecord) {
                d->SetTexture(0, nullptr);
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.nFirstVertex, r.nVertices, r.nFirstIndex, r.nPrimitives);
            }
        }
    };
    TurnFigures tDraw = InTurn(
        50, 1e9 / (10 * BENCH_RIGID),
        [&] {
            for (int i = 0; i < 10; i++) DrawOurs();
        },
        [&] {
            for (int i = 0; i < 10; i++) DrawDirect();
        });
    printf("Drawing %d rigid models of two records on the null device, 50 rounds of 10 frames in turn:\n", BENCH_RIGID);
    PrintPair("  DrawRigidMesh / draw calls directly", tDraw.avOurs, tDraw.avTheirs, "ns/mesh");
    printf("  aim: 1.5 at most\n");

    Direct3DRender_DeinitModels(nullptr);
    Direct3DRender_UnloadModel(&tLoad);
    RenderView_Free(&tView);
    StartupPrefix::Stop();
    return 0;
}
