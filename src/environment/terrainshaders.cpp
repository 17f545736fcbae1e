// The terrain's device side: buffers in the default pool (released on a lost device and made again
// after the reset), the seven vertex shaders, the states of the passes and the drawing of a batch.
// Each batch uploads the vertices and indices it uses, so a batch drawn early (the batch table
// full) sees exactly the vertices written so far.
#include "environment/terrainshaders.h"

#include <cstring>

#include "base/error.h"
#include "environment/terrainmap.h"
#include "platform/d3d8/d3dx8.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"

// Turns the CPU-built terrain mesh into Direct3D 8 draw calls, one per batch.
// TerrainShaders_CreateOn makes the buffers and shaders and remembers the device in one static
// struct that the other functions share. A frame then runs as TerrainRender_BeginDeviceFrame,
// TerrainRender_DrawBatchOnDevice for each batch, and TerrainRender_EndDeviceFrame; these do
// nothing while the buffers are absent. Data goes into the buffers at the same offsets it has in
// the CPU pools, so indices need no rebasing. Material layers are blended by a per-vertex weight
// from a second stream, and the light-map pass multiplies the result.
const char* const TerrainShaders_azText[TERRAINSHADERS_SHADERS] = {
    "vs.1.0\nmov oD0, v4.wwwx\nmov oFog, v0.w\nmul oT0.xy, v0.xy, c11\nmul oT1.xy, v0.xy, c12\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n",
    "vs.1.0\nmov oD0, v4.wwwx\nmov oFog, v0.w\nmul oT0.xy, v0.xz, c11\nmul oT1.xy, v0.xz, c12\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n",
    "vs.1.0\nmov oD0, v4.wwwx\nmov oFog, v0.w\nmul oT0.xy, v0.yz, c11\nmul oT1.xy, v0.yz, c12\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n",
    "vs.1.0\nmov oD0, v4.wwwx\nmov oFog, v0.w\nmul oT0.xy, v0, c11\nmul oT1.xy, v0, c12\nsub r0, v0, c13\nmul oT2.xy, r0, "
    "c14\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n",
    "vs.1.0\nmov oD0.w, v4.wwwx\nmov oFog, v0.w\nmul oT0.xy, v0.xz, c11\nmul oT1.xy, v0.xz, c12\nsub r0, v0, c13\nmul "
    "oT2.xy, r0, c14\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n",
    "vs.1.0\nmov oD0.w, v4.wwwx\nmov oFog, v0.w\nmul oT0.xy, v0.yz, c11\nmul oT1.xy, v0.yz, c12\nsub r0, v0, c13\nmul "
    "oT2.xy, r0, c14\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n",
    "vs.1.0\nmov oFog, v0.w\nsub r0, v0, c11\nmul oT0.xy, r0, c12\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n",
};
// Shader slots: layer (mapping style 0-2), lit layer (3-5), light map (6).
#define TERRAINSHADERS_LIGHTMAP 6

// The device pointer is borrowed: no reference is taken or dropped here. The buffers and shader
// handles are owned and go in TerrainShaders_Release.
static struct {
    IDirect3DDevice8* ptDevice;
    IDirect3DVertexBuffer8* ptVertices;
    IDirect3DIndexBuffer8* ptIndices;
    DWORD anShader[TERRAINSHADERS_SHADERS];
    // Indexed by the material's place in the record's child order, not by its ID;
    // TerrainRender_DrawBatchOnDevice does the mapping.
    IDirect3DVertexBuffer8* aptWeights[TERRAIN_MAX_MATERIALS];
    // Cleared at the start of a frame and set by a slot's first upload, which decides between a
    // discarding and a non-overwriting lock.
    uint8 aisWeightsWritten[TERRAIN_MAX_MATERIALS];
    // The count last asked for, after clamping; TerrainRender_BeginDeviceFrame compares it with
    // the record's materials to see whether the streams must be remade.
    int32 nWeights;
    int isWireframe;
} terrainshaders;

// Both buffers must be there: this is the test that lets the frame functions use the device, and
// it turns false again after TerrainShaders_Release.
int TerrainShaders_Exist(void) { return terrainshaders.ptVertices && terrainshaders.ptIndices; }
DWORD TerrainShaders_GetShader(int32 n) { return terrainshaders.anShader[n]; }
int32 TerrainAlphaStreams_GetCount(void) { return terrainshaders.nWeights; }
void TerrainRender_SetWireframe(int isOn) { terrainshaders.isWireframe = isOn; }

void TerrainShaders_Create(void) { TerrainShaders_CreateOn(Direct3D_GetDevice()); }

// A mixed device without hardware vertex shaders runs the terrain's in software: its buffers and
// shaders are made, and its frames drawn, with software vertex processing on.
static int TerrainShaders_IsSoftware(IDirect3DDevice8* ptDevice) {
    // A device other than the renderer's own takes the hardware path, whatever the renderer's
    // settings say.
    return ptDevice == Direct3D_GetDevice() && Direct3D_IsMixedProcessing() && !Direct3D_IsVertexShaders();
}

// Does nothing for a null device or while buffers exist, so moving to another device needs
// TerrainShaders_Release first. The weight streams are not made here, because their number depends
// on the record; the first frame makes them.
void TerrainShaders_CreateOn(IDirect3DDevice8* ptDevice) {
    if (!ptDevice || TerrainShaders_Exist()) return;
    terrainshaders.ptDevice = ptDevice;
    int isSoftware = TerrainShaders_IsSoftware(ptDevice);
    const DWORD nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | (isSoftware ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    if (isSoftware) ptDevice->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    if (ptDevice->CreateVertexBuffer(TERRAINSHADERS_VB_BYTES, nUsage, 0, D3DPOOL_DEFAULT, &terrainshaders.ptVertices) !=
            D3D_OK ||
        ptDevice->CreateIndexBuffer(TERRAINSHADERS_IB_BYTES, nUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                    &terrainshaders.ptIndices) != D3D_OK) {
        // Without buffers the terrain is not drawn until the next reset makes them.
        TerrainShaders_Release();
        return;
    }
    // Register v0 packs position and fog from stream 0, and v4 takes the weight from stream 1. A
    // one-float register reads as (x, 0, 0, 1), so the shaders' v4.wwwx gives white with the
    // weight in alpha: a weight of 0.25 becomes (1, 1, 1, 0.25).
    static const DWORD anWeighted[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_STREAM(1),
                                       D3DVSD_REG(4, D3DVSDT_FLOAT1), D3DVSD_END()};
    // The light-map shader reads no weight, so its declaration leaves stream 1 out and the batch
    // can be drawn with that stream unbound.
    static const DWORD anPlain[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()};
    for (int32 n = 0; n < TERRAINSHADERS_SHADERS; n++) {
        const char* zText = TerrainShaders_azText[n];
        ID3DXBuffer *ptCode = nullptr, *ptErrors = nullptr;
        if (D3DXAssembleShader(zText, (UINT)strlen(zText), 0, nullptr, &ptCode, &ptErrors) != D3D_OK) {
            const char* zError = ptErrors ? static_cast<const char*>(ptErrors->GetBufferPointer()) : "";
            Error_Fatal("Fatal error in vertex shader:\n%s", zError);
        }
        DWORD nHandle = 0;
        ptDevice->CreateVertexShader(n == TERRAINSHADERS_LIGHTMAP ? anPlain : anWeighted,
                                     static_cast<const DWORD*>(ptCode->GetBufferPointer()), &nHandle, 0);
        ptCode->Release();
        // The handle starts at 0 and the call's result is not looked at, so a handle still 0 is
        // what marks a failure.
        if (!nHandle) Error_Fatal("Failed to create vertex shader");
        terrainshaders.anShader[n] = nHandle;
    }
    if (isSoftware) ptDevice->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
}

// Leaves null pointers and a zero count, so it can be called again at no cost, and the next frame
// sees a count mismatch and makes new streams.
void TerrainAlphaStreams_Release(void) {
    for (int32 j = 0; j < TERRAIN_MAX_MATERIALS; j++) {
        if (terrainshaders.aptWeights[j]) terrainshaders.aptWeights[j]->Release();
        terrainshaders.aptWeights[j] = nullptr;
    }
    terrainshaders.nWeights = 0;
}

// Replaces the whole set instead of growing it. One stream per material lets the layers share the
// position buffer and differ in stream 1 alone.
void TerrainAlphaStreams_Create(int32 nCount) {
    TerrainAlphaStreams_Release();
    if (!terrainshaders.ptDevice || !TerrainShaders_Exist()) return;
    if (nCount > TERRAIN_MAX_MATERIALS) nCount = TERRAIN_MAX_MATERIALS;
    DWORD nUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC |
                   (TerrainShaders_IsSoftware(terrainshaders.ptDevice) ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    // On a failure the later slots stay null. TerrainAlphaStreams_Upload reports such a slot with
    // 0, and the batch that needs it is skipped.
    for (int32 j = 0; j < nCount; j++)
        if (terrainshaders.ptDevice->CreateVertexBuffer(TERRAINSHADERS_WEIGHT_BYTES, nUsage, 0, D3DPOOL_DEFAULT,
                                                        &terrainshaders.aptWeights[j]) != D3D_OK)
            break;
    terrainshaders.nWeights = nCount;
}

// Also cleans up after a half-finished TerrainShaders_CreateOn, so each member is tested before
// use. The shaders must be deleted before the device pointer is cleared, since the deletion goes
// through it.
void TerrainShaders_Release(void) {
    TerrainAlphaStreams_Release();
    IDirect3DDevice8* ptDevice = terrainshaders.ptDevice;
    for (DWORD& nHandle : terrainshaders.anShader) {
        if (nHandle && ptDevice) ptDevice->DeleteVertexShader(nHandle);
        nHandle = 0;
    }
    if (terrainshaders.ptVertices) terrainshaders.ptVertices->Release();
    if (terrainshaders.ptIndices) terrainshaders.ptIndices->Release();
    terrainshaders.ptVertices = nullptr;
    terrainshaders.ptIndices = nullptr;
    // The device may be going (the released chain): nothing here touches it again.
    terrainshaders.ptDevice = nullptr;
}

/*
==============================================================================
STATES
==============================================================================
*/

// The stage states every pass starts from.
static void TerrainRender_SetStageStates(IDirect3DDevice8* d) {
    // Stage 0 multiplies the layer texture by the white diffuse colour, and stage 1 multiplies
    // that by the detail texture. Alpha takes its second argument in both stages, so the vertex
    // weight arrives at the blender unchanged by texture alpha.
    for (DWORD nStage = 0; nStage < 2; nStage++) {
        d->SetTextureStageState(nStage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(nStage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(nStage, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(nStage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(nStage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetTextureStageState(nStage, D3DTSS_TEXCOORDINDEX, nStage);
        d->SetTextureStageState(nStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(nStage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(nStage, D3DTSS_COLORARG2, nStage ? D3DTA_CURRENT : D3DTA_DIFFUSE);
        d->SetTextureStageState(nStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        d->SetTextureStageState(nStage, D3DTSS_ALPHAARG2, nStage ? D3DTA_CURRENT : D3DTA_DIFFUSE);
        d->SetTextureStageState(nStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
}

static void TerrainRender_SetFrameStates(IDirect3DDevice8* d, const TerrainDrawRecord* ptRecord) {
    D3DMATERIAL8 tMaterial{};
    tMaterial.Diffuse = {1, 1, 1, 1};
    tMaterial.Ambient = {1, 1, 1, 1};
    d->SetMaterial(&tMaterial);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
    d->SetRenderState(D3DRS_CLIPPING, 1);
    d->SetRenderState(D3DRS_FOGCOLOR, ptRecord->nFogColour);
    // With table and vertex fog both off, the fog factor is the one the vertex shader writes to
    // oFog, which is the vertex's vFog.
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGENABLE, ptRecord->isFog ? 1 : 0);
    d->SetRenderState(D3DRS_SPECULARENABLE, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetRenderState(D3DRS_DITHERENABLE, 1);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    // The renderer's depth setting is asked for only when the renderer has a device; otherwise a
    // plain z-buffer is assumed.
    d->SetRenderState(D3DRS_ZENABLE, Direct3D_GetDevice() ? Direct3D_GetDepthBufferSetting() : D3DZB_TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    // Later passes draw the same ground again at equal depth, so the test has to accept equality;
    // a strict "less" would reject them.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_LIGHTING, 0);
}

// A channel of the fog colour scaled (127/255 for the layers, which the light-map pass doubles).
static uint32 TerrainRender_ScaleColour(uint32 n, uint32 nNumerator) {
    // Alpha is kept, and the three colour bytes are scaled with the fraction cut off. With 127,
    // 0xFF80C0FF becomes 0xFF3F5F7F: 128 * 127 / 255 gives 63, 192 gives 95 and 255 gives 127.
    uint32 nOut = n & 0xFF000000u;
    for (int32 s = 0; s < 24; s += 8) nOut |= ((((n >> s) & 0xFF) * nNumerator / 255) & 0xFF) << s;
    return nOut;
}

// Must set whatever another pass may have changed, because batches of different passes can follow
// one another: the light-map branch changes addressing, depth writes, fog colour and stage
// operations, and the layer branch sets them back.
static void TerrainRender_SetPassStates(IDirect3DDevice8* d, int32 nPass, const TerrainDrawRecord* ptRecord) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    if (nPass == 3) {
        // Source times destination plus destination times source is twice their product, so a
        // light-map value near one half leaves the ground as it is and brighter ones lighten it.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // Full fog turns the light map white, which doubles the ground beneath. The layers were
        // fogged with 127/255 of the colour, so a fog channel of 200 is drawn as 99 and comes out
        // as 198, close to the wanted value.
        d->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        // Clamping keeps the map from repeating over ground beyond its edge.
        d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        return;
    }
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // Pass 1 replaces what is in the target with its weighted colour and writes depth. The other
    // layer passes add their weighted share on top and leave depth alone.
    d->SetRenderState(D3DRS_DESTBLEND, nPass == 1 ? D3DBLEND_ZERO : D3DBLEND_ONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRS_FOGCOLOR, TerrainRender_ScaleColour(ptRecord->nFogColour, 127));
    d->SetRenderState(D3DRS_ZWRITEENABLE, nPass == 1 ? 1 : 0);
    for (DWORD nStage = 0; nStage < 2; nStage++) {
        d->SetTextureStageState(nStage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(nStage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
}

void TerrainRender_BeginDeviceFrame(const TerrainDrawRecord* ptRecord) {
    IDirect3DDevice8* d = terrainshaders.ptDevice;
    if (!d || !TerrainShaders_Exist()) return;
    // Must come before the frame's first batch: a flag left from the last frame would make the
    // first upload skip the discard and write into a buffer the device may still be reading.
    memset(terrainshaders.aisWeightsWritten, 0, sizeof(terrainshaders.aisWeightsWritten));
    // A record without materials still counts as one, so the stream count never drops to 0 here.
    int32 nMaterials = ptRecord->nMaterials > 0 ? ptRecord->nMaterials : 1;
    if (nMaterials != terrainshaders.nWeights) TerrainAlphaStreams_Create(nMaterials);
    TerrainRender_SetStageStates(d);
    TerrainRender_SetFrameStates(d, ptRecord);
    // c0-c3: the columns of the transform as rows (m3x4 reads four); c14 its translation.
    float aav[4][4];
    // Positions are row vectors, so clip x is x*M[0][0] + y*M[1][0] + z*M[2][0] + M[3][0]. The
    // first three factors form c0, and the last is c14.x, which the shader adds after the m3x4.
    for (int32 k = 0; k < 4; k++)
        for (int32 r = 0; r < 4; r++) aav[k][r] = r < 3 ? ptRecord->aavClip[r][k] : 0.0f;
    d->SetVertexShaderConstant(0, aav, 4);
    d->SetVertexShaderConstant(14, ptRecord->aavClip[3], 1);
    d->SetStreamSource(0, terrainshaders.ptVertices, TERRAINSHADERS_VERTEX_BYTES);
    d->SetIndices(terrainshaders.ptIndices, 0);
    // Stays on for the frame's batches; TerrainRender_EndDeviceFrame must follow to turn it off
    // for whatever is drawn next.
    if (TerrainShaders_IsSoftware(d)) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
}

void TerrainRender_EndDeviceFrame(void) {
    IDirect3DDevice8* d = terrainshaders.ptDevice;
    if (!d || !TerrainShaders_Exist()) return;
    d->SetStreamSource(1, nullptr, 0);
    if (TerrainShaders_IsSoftware(d)) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    // The terrain set streams, indices, shader, textures and states on the device itself: what the
    // renderer's cache and state groups remember is stale now (the next mesh would keep the terrain's
    // depth writes off, or its buffers), so they are forgotten.
    Direct3D_ForgetState();
}

/*
==============================================================================
ONE BATCH
==============================================================================
*/

// Copies the batch's vertex range of one material's weights into its stream: the first upload of
// the frame discards the stream, later ones keep what earlier batches wrote.
static int TerrainAlphaStreams_Upload(const TerrainBatch* ptBatch, int32 nSlot, const float* pvWeights) {
    IDirect3DVertexBuffer8* pt = terrainshaders.aptWeights[nSlot];
    if (!pt) return 0;
    BYTE* pb = nullptr;
    // nHighest is included in the range, hence the extra 4 bytes: vertices 10 to 13 take 16 bytes
    // from offset 40.
    UINT nBytes = (UINT)(ptBatch->nHighest - ptBatch->nLowest) * 4 + 4;
    DWORD nFlags = terrainshaders.aisWeightsWritten[nSlot] ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
    if (pt->Lock((UINT)ptBatch->nLowest * 4, nBytes, &pb, nFlags) != D3D_OK) Error_Fatal("Lost vertexbuffer");
    memcpy(pb, pvWeights + ptBatch->nLowest, nBytes);
    pt->Unlock();
    terrainshaders.aisWeightsWritten[nSlot] = 1;
    return 1;
}

static void TerrainRender_SetTexture(IDirect3DDevice8* d, DWORD nStage, const Texture* ptTexture, int isLoaded) {
    d->SetTexture(nStage, isLoaded ? static_cast<IDirect3DBaseTexture8*>(ptTexture->ptDeviceTexture) : nullptr);
}

void TerrainRender_DrawBatchOnDevice(const TerrainBatch* ptBatch, const uint16* pnIndices,
                                     const TerrainDrawRecord* ptRecord) {
    IDirect3DDevice8* d = terrainshaders.ptDevice;
    if (!d || !TerrainShaders_Exist() || ptBatch->nIndices <= 0) return;
    const TerrainMesh* ptMesh = TerrainRender_GetMesh();
    const TerrainMaterial* ptMaterial = ptBatch->bKey < TERRAIN_MAX_MATERIALS ? ptRecord->aptMaterial[ptBatch->bKey] : nullptr;
    // In pass 3 bKey is a map index, so the material looked up above means nothing there; in the
    // other passes a batch without its material is dropped.
    if (ptBatch->nPass != 3 && !ptMaterial) return;
    // The vertices and indices the batch uses.
    UINT nLowest = ptBatch->nLowest, nCount = (UINT)(ptBatch->nHighest - ptBatch->nLowest) + 1;
    BYTE* pb = nullptr;
    if (terrainshaders.ptVertices->Lock(nLowest * TERRAINSHADERS_VERTEX_BYTES, nCount * TERRAINSHADERS_VERTEX_BYTES, &pb,
                                        D3DLOCK_NOOVERWRITE) != D3D_OK)
        Error_Fatal("Lost vertexbuffer");
    // The morphed height in vZ is what is drawn; vTrueZ, the grid position and the material bits
    // stay on the CPU. The four floats fill the v0 register of the shaders.
    for (UINT v = 0; v < nCount; v++) {
        const TerrainVertex& t = ptMesh->ptVertices[nLowest + v];
        const float av[4] = {t.vX, t.vY, t.vZ, t.vFog};
        memcpy(pb + v * TERRAINSHADERS_VERTEX_BYTES, av, sizeof(av));
    }
    terrainshaders.ptVertices->Unlock();
    // Indices go to the batch's own region, so nFirstIndex serves both as the lock offset, at 2
    // bytes an index, and as the start index of the draw call.
    if (terrainshaders.ptIndices->Lock((UINT)ptBatch->nFirstIndex * 2, (UINT)ptBatch->nIndices * 2, &pb,
                                       D3DLOCK_NOOVERWRITE) != D3D_OK)
        Error_Fatal("Lost indexbuffer");
    memcpy(pb, pnIndices, (size_t)ptBatch->nIndices * 2);
    terrainshaders.ptIndices->Unlock();
    TerrainRender_SetPassStates(d, ptBatch->nPass, ptRecord);
    if (ptBatch->nPass == 3) {
        d->SetStreamSource(1, nullptr, 0);
        const TerrainMap* ptMap = ptBatch->bKey < Terrain_tMaps.nCount ? Terrain_tMaps.aptMap[ptBatch->bKey] : nullptr;
        // The shader computes (position - c11) * c12. With the scale left at 0, a missing map or
        // one without a positive size gives coordinate 0 everywhere and avoids a division by zero.
        float avOffset[4] = {0, 0, 0, 0}, avScale[4] = {0, 0, 0, 1};
        if (ptMap && ptMap->vCurWorldWidth > 0.0f && ptMap->vCurWorldHeight > 0.0f) {
            const Vector3d& o = ptRecord->ptTerrain->tPosition;
            // Vertices are relative to the terrain, so the map's corner is made relative too. The
            // subtraction comes before the narrowing to float.
            avOffset[0] = (float)(ptMap->tCentre.vX - o.vX - ptMap->vCurWorldWidth * 2048.0);
            avOffset[1] = (float)(ptMap->tCentre.vY - o.vY - ptMap->vCurWorldHeight * 2048.0);
            avScale[0] = (float)(1.0 / (ptMap->vCurWorldWidth * TERRAIN_METRE));
            avScale[1] = (float)(1.0 / (ptMap->vCurWorldHeight * TERRAIN_METRE));
        }
        d->SetVertexShaderConstant(11, avOffset, 1);
        d->SetVertexShaderConstant(12, avScale, 1);
        d->SetTexture(0, ptMap && ptMap->isLightTexture
                             ? static_cast<IDirect3DBaseTexture8*>(ptMap->tLightTexture.ptDeviceTexture)
                             : nullptr);
        d->SetTexture(1, nullptr);
        d->SetVertexShader(terrainshaders.anShader[TERRAINSHADERS_LIGHTMAP]);
    } else {
        int32 nSlot = 0;
        // Turns the material ID into its stream slot. With the order 5, 2, 7, a batch of material
        // 2 uses slot 1, while its weights are still read from apvWeights[2].
        for (int32 m = 0; m < ptRecord->nMaterials; m++)
            if (ptRecord->abMaterialOrder[m] == ptBatch->bKey) nSlot = m;
        if (!TerrainAlphaStreams_Upload(ptBatch, nSlot, ptMesh->apvWeights[ptBatch->bKey])) return;
        d->SetStreamSource(1, terrainshaders.aptWeights[nSlot], 4);
        // One texture repeat every "Texture scale" metres.
        const float avLayer[4] = {(float)(1.0 / (ptMaterial->vTextureScale * TERRAIN_METRE)),
                                  (float)(1.0 / (ptMaterial->vTextureScale * TERRAIN_METRE)), 0, 1};
        const float avDetail[4] = {(float)(1.0 / (ptMaterial->vDetailScale * TERRAIN_METRE)),
                                   (float)(1.0 / (ptMaterial->vDetailScale * TERRAIN_METRE)), 0, 1};
        d->SetVertexShaderConstant(11, avLayer, 1);
        d->SetVertexShaderConstant(12, avDetail, 1);
        TerrainRender_SetTexture(d, 0, &ptMaterial->tTexture, ptMaterial->isTextureLoaded);
        TerrainRender_SetTexture(d, 1, &ptMaterial->tDetail, ptMaterial->isDetailLoaded);
        // The style picks the plane the texture is projected on: 0 uses x and y, 1 uses x and z, 2
        // uses y and z. An out-of-range style falls back to 0.
        int32 nStyle = ptMaterial->nMappingStyle >= 0 && ptMaterial->nMappingStyle <= 2 ? ptMaterial->nMappingStyle : 0;
        d->SetVertexShader(terrainshaders.anShader[nStyle]);
    }
    if (terrainshaders.isWireframe) d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // The lowest vertex and the count tell the device which vertices the indices may touch, which
    // matches the range uploaded above. Three indices make a triangle, so 300 indices draw 100.
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, nLowest, nCount, (UINT)ptBatch->nFirstIndex, (UINT)ptBatch->nIndices / 3);
    // Solid fill is restored after the draw so that wireframe stays confined to the terrain.
    if (terrainshaders.isWireframe) d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}
