// Test support of the environment-map capture: a room of coloured boxes around the origin, each a
// task that answers "EnumerateEnvmap" by adding itself and "DrawEnvmap" by drawing itself
// camera-relative on the device, and the gathering of the room from its root task.
#pragma once

#include <string>
#include <vector>

#include "world/envmapcapture.h"
#include "world/rigidmodelobj.h"
#include "world/scene_fixture.h"

#define ENVTEST_METRE 4096.0

struct EnvBox {
    QTask tQTask;
    Vector3d tCentre;
    Vector3d tHalf;
    D3DCOLOR nColour;
    int32 nKind;
};

// The boxes in the order they drew, by colour.
inline std::vector<D3DCOLOR>& EnvTest_DrawOrder() {
    static std::vector<D3DCOLOR> s_an;
    return s_an;
}

inline void EnvBox_Draw(QTask* ptQTask, void*) {
    const EnvBox* b = reinterpret_cast<const EnvBox*>(ptQTask);
    EnvTest_DrawOrder().push_back(b->nColour);
    const TransContext* ptCamera = TransContext_GetActive();
    struct Vertex {
        float x, y, z;
        D3DCOLOR nColour;
    };
    std::vector<Vertex> at;
    auto put = [&](int sx, int sy, int sz) {
        const Vector3d& c = b->tCentre;
        const Vector3d& h = b->tHalf;
        at.push_back({(float)((c.vX + sx * h.vX - ptCamera->tPosition.vX) * 0.001),
                      (float)((c.vY + sy * h.vY - ptCamera->tPosition.vY) * 0.001),
                      (float)((c.vZ + sz * h.vZ - ptCamera->tPosition.vZ) * 0.001), b->nColour});
    };
    // Two triangles for each side: the axis a fixed at s, the other two running over the corners.
    for (int a = 0; a < 3; a++)
        for (int s : {-1, 1}) {
            const int ac[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
            for (const int* p : ac) {
                int an[3];
                an[a] = s, an[(a + 1) % 3] = p[0], an[(a + 2) % 3] = p[1];
                put(an[0], an[1], an[2]);
            }
        }
    IDirect3DDevice8* d = Direct3D_GetDevice();
    D3DMATRIX tIdentity{};
    tIdentity.m[0][0] = tIdentity.m[1][1] = tIdentity.m[2][2] = tIdentity.m[3][3] = 1.0f;
    d->SetTransform(D3DTS_WORLD, &tIdentity);
    const DWORD anStates[][2] = {{D3DRS_LIGHTING, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ZENABLE, D3DZB_TRUE},
                                 {D3DRS_ZWRITEENABLE, 1}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ALPHABLENDENABLE, 0},
                                 {D3DRS_FOGENABLE, 0}};
    for (const DWORD* an : anStates) d->SetRenderState((D3DRENDERSTATETYPE)an[0], an[1]);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTexture(0, nullptr);
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)(at.size() / 3), at.data(), sizeof(Vertex));
    Direct3D_ForgetState();
}

inline void EnvBox_Enumerate(QTask* ptQTask, void* pxContext) {
    RigidEnvmapEnumeration* ptRecord = static_cast<RigidEnvmapEnumeration*>(pxContext);
    RigidEnvmapEntry* ptEntry = static_cast<RigidEnvmapEntry*>(QObjectVector_Add(ptRecord->ptEntries));
    ptEntry->ptObject = ptQTask;
    ptEntry->nKind = reinterpret_cast<EnvBox*>(ptQTask)->nKind;
}

// The colour of the wall each cube face looks at: +x red, -x green, world up (+z) cyan, down
// magenta, +y blue, -y yellow.
static const D3DCOLOR envtest_anFace[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFF0000FFu, 0xFFFFFF00u};

class EnvMapTest : public SceneTest {
protected:
    void OpenRoom(const char* zBackend) {
        OpenScene(zBackend);
        // The environment-map events the engine hub made before the model types.
        eDrawEnvmap = (uint16)QTask_FindEvent("DrawEnvmap", 1);
        eEnumerate = (uint16)QTask_FindEvent("EnumerateEnvmap", 1);
        eBox = QTaskType_New("EnvBox", (int32)sizeof(EnvBox), QTask_GetBaseType(), 0, 0);
        const QTaskHandlerRow atBox[] = {{eDrawEnvmap, EnvBox_Draw}, {eEnumerate, EnvBox_Enumerate}};
        QTASK_LINK_HANDLERS(eBox, atBox);
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        // Walls 4 m away along each axis, 7 m wide and 0.5 m thick; the -y wall is transparent.
        const double M = ENVTEST_METRE;
        const double aav[6][3] = {{4, 0, 0}, {-4, 0, 0}, {0, 0, 4}, {0, 0, -4}, {0, 4, 0}, {0, -4, 0}};
        for (int f = 0; f < 6; f++) {
            Vector3d tHalf{3.5 * M, 3.5 * M, 3.5 * M};
            double* av = aav[f][0] ? &tHalf.vX : aav[f][1] ? &tHalf.vY : &tHalf.vZ;
            *av = 0.25 * M;
            Box(Vector3d{aav[f][0] * M, aav[f][1] * M, aav[f][2] * M}, tHalf, envtest_anFace[f], f == 5 ? 3 : 2);
        }
        // A white marker in front of the +x wall, above the middle (world up).
        Box(Vector3d{3.5 * M, 0, 1.2 * M}, Vector3d{0.25 * M, 0.25 * M, 0.25 * M}, 0xFFFFFFFFu, 2);
        EnvTest_DrawOrder().clear();
    }
    void CloseRoom() {
        if (!ptRoot) return;
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        QTaskType_Delete(eBox);
        CloseScene();
    }
    EnvBox* Box(const Vector3d& tCentre, const Vector3d& tHalf, D3DCOLOR nColour, int32 nKind) {
        EnvBox* b = reinterpret_cast<EnvBox*>(QTask_New(ptRoot, eBox, nullptr, __FILE__, __LINE__));
        b->tCentre = tCentre;
        b->tHalf = tHalf;
        b->nColour = nColour;
        b->nKind = nKind;
        return b;
    }
    // The room's entries as the world gathers them: every child answers the enumeration.
    QObjectVector* Gather() {
        QObjectVector* ptList = QObjectVector_New((int32)sizeof(RigidEnvmapEntry), 8, 8, 8, 0);
        RigidEnvmapEnumeration tRecord{ptList, 0, 4};
        QTask_TriggerOptionalEventOnEachChild(ptRoot, eEnumerate, &tRecord);
        return ptList;
    }
    QTask* ptRoot = nullptr;
    uint16 eDrawEnvmap = 0, eEnumerate = 0, eBox = QTASK_TYPE_UNDEFINED;
};
