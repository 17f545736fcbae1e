// The device's states: the platform's defaults, transforms, viewport, material, lights, render
// and texture-stage states, and the state blocks that capture and apply them. Each Set stores the
// value and marks what the backend must apply again; while a block is being recorded, render,
// stage and texture states go into the block instead of the device.
#include <cstring>

#include "platform/d3d8/d3d8_device.h"

namespace d3d8 {

/*
==============================================================================
STATES
==============================================================================
*/
static D3DMATRIX Identity() {
    // The empty braces zero all sixteen elements, so only the diagonal is left to write.
    D3DMATRIX tMatrix{};
    for (int i = 0; i < 4; i++) tMatrix.m[i][i] = 1.0f;
    return tMatrix;
}

// Render states are stored as DWORDs, so a float state keeps its bit pattern, not its rounded
// value: 1.0f becomes 0x3F800000. The copy through memcpy avoids the undefined behaviour of
// reading a float through a DWORD pointer.
static DWORD FloatBits(float v) {
    DWORD n;
    memcpy(&n, &v, 4);
    return n;
}

// The platform's documented defaults, which callers rely on without setting them.
void D3D8Device::SetDefaults() {
    // This has to come first: every state not named below is meant to be 0, and every bound
    // texture, stream and index buffer becomes null. The pointers are dropped without a Release.
    memset(&s, 0, sizeof(s));
    // Depth testing starts on only when the device was asked for its own depth buffer, so tParams
    // must be filled in before this runs.
    s.anRender[D3DRS_ZENABLE] = tParams.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    s.anRender[D3DRS_FILLMODE] = D3DFILL_SOLID;
    s.anRender[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    s.anRender[D3DRS_ZWRITEENABLE] = 1;
    s.anRender[D3DRS_LASTPIXEL] = 1;
    s.anRender[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.anRender[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s.anRender[D3DRS_CULLMODE] = D3DCULL_CCW;
    s.anRender[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s.anRender[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    s.anRender[D3DRS_FOGSTART] = FloatBits(0.0f);
    s.anRender[D3DRS_FOGEND] = FloatBits(1.0f);
    s.anRender[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    s.anRender[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    s.anRender[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    s.anRender[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    s.anRender[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    s.anRender[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    s.anRender[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    s.anRender[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    s.anRender[D3DRS_CLIPPING] = 1;
    s.anRender[D3DRS_LIGHTING] = 1;
    s.anRender[D3DRS_COLORVERTEX] = 1;
    s.anRender[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    s.anRender[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    s.anRender[D3DRS_POINTSIZE] = FloatBits(1.0f);
    s.anRender[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    s.anRender[D3DRS_COLORWRITEENABLE] = 0xF;
    s.anRender[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    // Stage 0 multiplies its texture with the incoming colour and takes alpha from the texture;
    // the later stages start disabled. Each stage reads the coordinate set of its own number, so
    // stage 3 uses set 3 until told otherwise.
    for (DWORD i = 0; i < D3D8_STAGES; i++) {
        DWORD* anStage = s.aanStage[i];
        anStage[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        anStage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        anStage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        anStage[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        anStage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        anStage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        anStage[D3DTSS_TEXCOORDINDEX] = i;
        anStage[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        anStage[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        anStage[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        anStage[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        anStage[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        anStage[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        anStage[D3DTSS_MAXANISOTROPY] = 1;
        anStage[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        anStage[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        anStage[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        s.atTexture[i] = Identity();
    }
    s.tWorld = s.tView = s.tProjection = Identity();
    // The values above were written straight into s, past the Set methods, so the flags those
    // methods would raise are raised here.
    isTransformDirty = isStageDirty = isLightDirty = true;
    // The viewport covers the whole back buffer at full depth range; a 640 x 480 buffer gives {0,
    // 0, 640, 480, 0, 1}.
    s.tViewport = D3DVIEWPORT8{0, 0, tParams.BackBufferWidth, tParams.BackBufferHeight, 0.0f, 1.0f};
    // Each light gets a usable white directional setting along +z, but all stay off, because the
    // memset cleared aisLightOn.
    for (DWORD i = 0; i < D3D8_LIGHTS; i++) {
        s.atLight[i].Type = D3DLIGHT_DIRECTIONAL;
        s.atLight[i].Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        s.atLight[i].Direction = D3DVECTOR{0, 0, 1};
    }
}

// Removes a resource from every place that holds its bare pointer: the current state, the finished
// blocks and the block being recorded. The pointer is only compared, never followed. The stage
// flag is raised even when nothing matches, which costs no more than one needless update.
void D3D8Device::ForgetResource(const void* pxResource) {
    isStageDirty = true;
    for (DWORD i = 0; i < D3D8_STAGES; i++)
        if (s.aptTexture[i] == pxResource) s.aptTexture[i] = nullptr;
    // The cast to the interface comes before the comparison with the untyped pointer, since under
    // multiple inheritance an object and its interface part can have different addresses. The
    // caller must therefore pass the interface's address.
    for (DWORD i = 0; i < D3D8_STREAMS; i++)
        if (static_cast<const IDirect3DVertexBuffer8*>(s.aptStream[i]) == pxResource) s.aptStream[i] = nullptr;
    if (s.ptIndices && static_cast<const IDirect3DIndexBuffer8*>(s.ptIndices) == pxResource) s.ptIndices = nullptr;
    // A block that still names the resource would bind it again after it is gone.
    auto forgetIn = [pxResource](StateBlock& tBlock) {
        for (DWORD i = 0; i < D3D8_STAGES; i++)
            if (tBlock.tState.aptTexture[i] == pxResource) tBlock.tState.aptTexture[i] = nullptr;
        for (DWORD i = 0; i < D3D8_STREAMS; i++)
            if (static_cast<const IDirect3DVertexBuffer8*>(tBlock.tState.aptStream[i]) == pxResource)
                tBlock.tState.aptStream[i] = nullptr;
        if (tBlock.tState.ptIndices && static_cast<const IDirect3DIndexBuffer8*>(tBlock.tState.ptIndices) == pxResource)
            tBlock.tState.ptIndices = nullptr;
        // The entry stays in the list with a null texture, so applying the block later unbinds
        // that stage instead of leaving its texture alone.
        for (auto& tValue : tBlock.atTexture)
            if (tValue.second == pxResource) tValue.second = nullptr;
    };
    for (auto& tEntry : tBlocks) forgetIn(tEntry.second);
    // The block being recorded is not in tBlocks until EndStateBlock moves it there, so it needs
    // its own pass.
    if (ptRecordingBlock) forgetIn(*ptRecordingBlock);
}

// Gives the matrix that a transform state names, or null for one this device does not keep.
// SetTransform and GetTransform both go through it and so accept exactly the same states.
static D3DMATRIX* TransformSlot(DeviceState& s, D3DTRANSFORMSTATETYPE eState) {
    switch (eState) {
        case D3DTS_WORLD: return &s.tWorld;
        case D3DTS_VIEW: return &s.tView;
        case D3DTS_PROJECTION: return &s.tProjection;
        default:
            // The range check keeps the index inside atTexture: D3DTS_TEXTURE0 + 2 gives
            // atTexture[2], and D3DTS_TEXTURE0 + D3D8_STAGES falls through to null.
            if (eState >= D3DTS_TEXTURE0 && eState < D3DTS_TEXTURE0 + D3D8_STAGES)
                return &s.atTexture[eState - D3DTS_TEXTURE0];
            return nullptr;
    }
}

HRESULT D3D8Device::SetTransform(D3DTRANSFORMSTATETYPE eState, const D3DMATRIX* ptMatrix) {
    D3DMATRIX* ptSlot = TransformSlot(s, eState);
    if (!ptSlot || !ptMatrix) return D3DERR_INVALIDCALL;
    *ptSlot = *ptMatrix;
    // ptRecordingBlock is not consulted here, so a transform set between BeginStateBlock and
    // EndStateBlock changes the device at once and does not enter the block.
    isTransformDirty = true;
    if (IsRecording()) {
        D3D8Call tCall = Call(D3D8OP_SETTRANSFORM, eState);
        tCall.tMatrix = *ptMatrix;
        Record(tCall);
    }
    return D3D_OK;
}

HRESULT D3D8Device::GetTransform(D3DTRANSFORMSTATETYPE eState, D3DMATRIX* ptMatrix) {
    D3DMATRIX* ptSlot = TransformSlot(s, eState);
    if (!ptSlot || !ptMatrix) return D3DERR_INVALIDCALL;
    *ptMatrix = *ptSlot;
    return D3D_OK;
}

HRESULT D3D8Device::SetViewport(const D3DVIEWPORT8* ptViewport) {
    if (!ptViewport) return D3DERR_INVALIDCALL;
    // The call is recorded before the range check, so a refused viewport is recorded too. Only a
    // null pointer leaves no record, as there are no fields to read.
    D3D8Call tCall = Call(D3D8OP_SETVIEWPORT, ptViewport->X, ptViewport->Y, ptViewport->Width, ptViewport->Height);
    tCall.f = ptViewport->MinZ;
    tCall.g = ptViewport->MaxZ;
    Record(tCall);
    // The sums are made in 64 bits because in 32 bits X = 0xFFFFFFFF with Width = 2 would wrap to
    // 1 and pass. On a target 640 wide, X = 600 with Width = 40 is accepted and Width = 41 is
    // refused. The bounds are those of the current target, which need not be the back buffer.
    if ((uint64_t)ptViewport->X + ptViewport->Width > TargetWidth() ||
        (uint64_t)ptViewport->Y + ptViewport->Height > TargetHeight() || ptViewport->MinZ < 0.0f ||
        ptViewport->MaxZ > 1.0f || ptViewport->MinZ > ptViewport->MaxZ)
        return D3DERR_INVALIDCALL;
    s.tViewport = *ptViewport;
    OnViewport();
    return D3D_OK;
}

HRESULT D3D8Device::GetViewport(D3DVIEWPORT8* ptViewport) {
    if (!ptViewport) return D3DERR_INVALIDCALL;
    *ptViewport = s.tViewport;
    return D3D_OK;
}

HRESULT D3D8Device::SetMaterial(const D3DMATERIAL8* ptMaterial) {
    if (!ptMaterial) return D3DERR_INVALIDCALL;
    s.tMaterial = *ptMaterial;
    // The material has no flag of its own; it shares the one for the lights.
    isLightDirty = true;
    Record(Call(D3D8OP_SETMATERIAL));
    return D3D_OK;
}

HRESULT D3D8Device::GetMaterial(D3DMATERIAL8* ptMaterial) {
    if (!ptMaterial) return D3DERR_INVALIDCALL;
    *ptMaterial = s.tMaterial;
    return D3D_OK;
}

HRESULT D3D8Device::SetLight(DWORD nIndex, const D3DLIGHT8* ptLight) {
    // The lights live in a fixed array, so an index past its end is refused. Setting a light does
    // not switch it on; that is left to LightEnable.
    if (!ptLight || nIndex >= D3D8_LIGHTS) return D3DERR_INVALIDCALL;
    s.atLight[nIndex] = *ptLight;
    isLightDirty = true;
    Record(Call(D3D8OP_SETLIGHT, nIndex, ptLight->Type));
    return D3D_OK;
}

HRESULT D3D8Device::LightEnable(DWORD nIndex, BOOL isEnable) {
    if (nIndex >= D3D8_LIGHTS) return D3DERR_INVALIDCALL;
    // Any nonzero BOOL is stored as the same true value, so ApplyWholeState does not see 1 and 5
    // as different.
    s.aisLightOn[nIndex] = isEnable != 0;
    isLightDirty = true;
    Record(Call(D3D8OP_LIGHTENABLE, nIndex, isEnable != 0));
    return D3D_OK;
}

HRESULT D3D8Device::SetClipStatus(const D3DCLIPSTATUS8* ptStatus) {
    if (!ptStatus) return D3DERR_INVALIDCALL;
    s.tClipStatus = *ptStatus;
    Record(Call(D3D8OP_SETCLIPSTATUS, ptStatus->ClipUnion, ptStatus->ClipIntersection));
    return D3D_OK;
}

HRESULT D3D8Device::GetClipStatus(D3DCLIPSTATUS8* ptStatus) {
    if (!ptStatus) return D3DERR_INVALIDCALL;
    *ptStatus = s.tClipStatus;
    return D3D_OK;
}

HRESULT D3D8Device::SetRenderState(D3DRENDERSTATETYPE eState, DWORD nValue) {
    Record(Call(D3D8OP_SETRENDERSTATE, eState, nValue));
    // The bound protects the index into anRender and, because it comes before the recording
    // branch, also guarantees that a block holds only valid indices. CaptureStateBlock relies on
    // that.
    if (eState >= D3D8_RENDERSTATES) return D3DERR_INVALIDCALL;
    if (ptRecordingBlock) {
        // A block keeps one entry per state, and the last value wins: setting a state to 1 and
        // then to 0 leaves a single entry of 0, in the place of the first.
        for (auto& tValue : ptRecordingBlock->atRender)
            if (tValue.first == eState) return tValue.second = nValue, D3D_OK;
        ptRecordingBlock->atRender.push_back({eState, nValue});
        return D3D_OK;
    }
    s.anRender[eState] = nValue;
    OnRenderState(eState, nValue);
    return D3D_OK;
}

HRESULT D3D8Device::GetRenderState(D3DRENDERSTATETYPE eState, DWORD* pnValue) {
    // The answer comes from the device even while a block is being recorded, so a value just sent
    // to the block is not visible here.
    if (eState >= D3D8_RENDERSTATES || !pnValue) return D3DERR_INVALIDCALL;
    *pnValue = s.anRender[eState];
    return D3D_OK;
}

HRESULT D3D8Device::SetTexture(DWORD nStage, IDirect3DBaseTexture8* ptTexture) {
    Record(Call(D3D8OP_SETTEXTURE, nStage, 0, 0, 0, 0, ptTexture));
    if (nStage >= D3D8_STAGES) return D3DERR_INVALIDCALL;
    if (ptRecordingBlock) {
        for (auto& tValue : ptRecordingBlock->atTexture)
            if (tValue.first == nStage) return tValue.second = ptTexture, D3D_OK;
        ptRecordingBlock->atTexture.push_back({nStage, ptTexture});
        return D3D_OK;
    }
    // The pointer is stored without an AddRef, so the binding does not keep the texture alive;
    // ForgetResource has to clear it when the texture goes. Null unbinds the stage.
    s.aptTexture[nStage] = ptTexture;
    isStageDirty = true;
    return D3D_OK;
}

HRESULT D3D8Device::GetTexture(DWORD nStage, IDirect3DBaseTexture8** pptTexture) {
    if (nStage >= D3D8_STAGES || !pptTexture) return D3DERR_INVALIDCALL;
    *pptTexture = s.aptTexture[nStage];
    // The caller receives a reference of its own and must Release it.
    if (*pptTexture) (*pptTexture)->AddRef();
    return D3D_OK;
}

HRESULT D3D8Device::SetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD nValue) {
    Record(Call(D3D8OP_SETSTAGESTATE, nStage, eState, nValue));
    if (nStage >= D3D8_STAGES || eState >= D3D8_STAGESTATES) return D3DERR_INVALIDCALL;
    if (ptRecordingBlock) {
        // An entry is identified by stage and state together, so the same state on two stages
        // makes two entries.
        for (StateBlock::StageValue& tValue : ptRecordingBlock->atStage)
            if (tValue.nStage == nStage && tValue.nState == eState) return tValue.nValue = nValue, D3D_OK;
        ptRecordingBlock->atStage.push_back({nStage, (DWORD)eState, nValue});
        return D3D_OK;
    }
    s.aanStage[nStage][eState] = nValue;
    isStageDirty = true;
    return D3D_OK;
}

HRESULT D3D8Device::GetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD* pnValue) {
    if (nStage >= D3D8_STAGES || eState >= D3D8_STAGESTATES || !pnValue) return D3DERR_INVALIDCALL;
    *pnValue = s.aanStage[nStage][eState];
    return D3D_OK;
}

/*
==============================================================================
STATE BLOCKS
==============================================================================
*/
// Handles count up across every device, so that a block of one device is never taken for one of
// another made later at the same address.
static DWORD g_nNextBlock = 1;

StateBlock* D3D8Device::FindBlock(DWORD nHandle) {
    auto itBlock = tBlocks.find(nHandle);
    return itBlock == tBlocks.end() ? nullptr : &itBlock->second;
}

HRESULT D3D8Device::CreateStateBlock(D3DSTATEBLOCKTYPE eType, DWORD* pnHandle) {
    // Only the block type that covers everything is supported. While another block is being
    // recorded, or the device is lost, creation is refused.
    bool isRefused = !pnHandle || eType != D3DSBT_ALL || ptRecordingBlock || isLost;
    // A refused request is recorded with handle 0 and uses up no number; the counter starts at 1.
    DWORD nHandle = isRefused ? 0 : g_nNextBlock++;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_CREATE, nHandle, isRefused));
    if (isRefused) return D3DERR_INVALIDCALL;
    StateBlock& tBlock = tBlocks[nHandle];
    tBlock.isAll = true;
    // The snapshot copies resource pointers without adding references, which is why ForgetResource
    // also searches the blocks.
    tBlock.tState = s;
    *pnHandle = nHandle;
    return D3D_OK;
}

HRESULT D3D8Device::BeginStateBlock() {
    bool isRefused = ptRecordingBlock != nullptr || isLost;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_BEGIN, 0, isRefused));
    if (isRefused) return D3DERR_INVALIDCALL;
    // From here until EndStateBlock, a non-null ptRecordingBlock is what diverts the render, stage
    // and texture setters. Recordings do not nest.
    ptRecordingBlock.reset(new StateBlock());
    return D3D_OK;
}

HRESULT D3D8Device::EndStateBlock(DWORD* pnHandle) {
    // A null pnHandle is refused without ending the recording, so the setters keep writing to the
    // block and the caller can try again.
    bool isRefused = !pnHandle || !ptRecordingBlock;
    DWORD nHandle = isRefused ? 0 : g_nNextBlock++;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_END, nHandle, isRefused));
    if (isRefused) return D3DERR_INVALIDCALL;
    tBlocks[nHandle] = std::move(*ptRecordingBlock);
    // Until this reset the setters would still write to the block that has just been moved from.
    ptRecordingBlock.reset();
    *pnHandle = nHandle;
    return D3D_OK;
}

HRESULT D3D8Device::ApplyStateBlock(DWORD nHandle) {
    // Applying during a recording is refused, because the setters used below would write into the
    // block being recorded and not into the device.
    StateBlock* ptBlock = ptRecordingBlock ? nullptr : FindBlock(nHandle);
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_APPLY, nHandle, ptBlock == nullptr));
    if (!ptBlock) return D3DERR_INVALIDCALL;
    if (ptBlock->isAll) {
        DeviceState tCopy = ptBlock->tState;  // the Set* calls may not touch the block meanwhile
        ApplyWholeState(tCopy);
        return D3D_OK;
    }
    StateBlock tCopy = *ptBlock;
    // The values go through the public setters, so the change flags and OnRenderState work as for
    // direct calls, and each setter adds its own record after the one for the block.
    for (const auto& tValue : tCopy.atRender) SetRenderState((D3DRENDERSTATETYPE)tValue.first, tValue.second);
    for (const StateBlock::StageValue& tValue : tCopy.atStage)
        SetTextureStageState(tValue.nStage, (D3DTEXTURESTAGESTATETYPE)tValue.nState, tValue.nValue);
    for (const auto& tValue : tCopy.atTexture) SetTexture(tValue.first, tValue.second);
    return D3D_OK;
}

HRESULT D3D8Device::CaptureStateBlock(DWORD nHandle) {
    StateBlock* ptBlock = ptRecordingBlock ? nullptr : FindBlock(nHandle);
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_CAPTURE, nHandle, ptBlock == nullptr));
    if (!ptBlock) return D3DERR_INVALIDCALL;
    if (ptBlock->isAll) {
        ptBlock->tState = s;
        return D3D_OK;
    }
    // A recorded block keeps the list of states it was made with; only the values are refreshed
    // from the device. States it never named are not added.
    for (auto& tValue : ptBlock->atRender) tValue.second = s.anRender[tValue.first];
    for (StateBlock::StageValue& tValue : ptBlock->atStage) tValue.nValue = s.aanStage[tValue.nStage][tValue.nState];
    for (auto& tValue : ptBlock->atTexture) tValue.second = s.aptTexture[tValue.first];
    return D3D_OK;
}

HRESULT D3D8Device::DeleteStateBlock(DWORD nHandle) {
    // The erase comes before the record because its count tells whether the handle was known.
    // Deleting is allowed during a recording, since the block being recorded is not in tBlocks
    // yet.
    bool isKnown = tBlocks.erase(nHandle) > 0;
    Record(Call(D3D8OP_STATEBLOCK, D3D8SB_DELETE, nHandle, !isKnown));
    return isKnown ? D3D_OK : D3DERR_INVALIDCALL;
}

// Brings the device to the state t by calling the setters only where t and s differ, which spares
// the backend needless work. It must not run while a block is being recorded, and t must not be s
// itself, which changes along the way.
void D3D8Device::ApplyWholeState(const DeviceState& t) {
    for (DWORD i = 0; i < D3D8_RENDERSTATES; i++)
        if (t.anRender[i] != s.anRender[i]) SetRenderState((D3DRENDERSTATETYPE)i, t.anRender[i]);
    for (DWORD nStage = 0; nStage < D3D8_STAGES; nStage++) {
        for (DWORD i = 0; i < D3D8_STAGESTATES; i++)
            if (t.aanStage[nStage][i] != s.aanStage[nStage][i])
                SetTextureStageState(nStage, (D3DTEXTURESTAGESTATETYPE)i, t.aanStage[nStage][i]);
        if (t.aptTexture[nStage] != s.aptTexture[nStage]) SetTexture(nStage, t.aptTexture[nStage]);
        D3DTRANSFORMSTATETYPE eTexture = (D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + nStage);
        // The comparison is by bits, so 0.0 and -0.0 count as different; that costs only an extra
        // call.
        if (memcmp(&t.atTexture[nStage], &s.atTexture[nStage], sizeof(D3DMATRIX)) != 0)
            SetTransform(eTexture, &t.atTexture[nStage]);
    }
    // A stream is set again when either its buffer or its stride differs, as one call carries
    // both.
    for (UINT i = 0; i < D3D8_STREAMS; i++)
        if (t.aptStream[i] != s.aptStream[i] || t.anStride[i] != s.anStride[i])
            SetStreamSource(i, t.aptStream[i], t.anStride[i]);
    if (t.ptIndices != s.ptIndices || t.nBaseVertex != s.nBaseVertex) SetIndices(t.ptIndices, t.nBaseVertex);
    if (t.nVertexShader != s.nVertexShader) SetVertexShader(t.nVertexShader);
    if (memcmp(&t.tWorld, &s.tWorld, sizeof(D3DMATRIX)) != 0) SetTransform(D3DTS_WORLD, &t.tWorld);
    if (memcmp(&t.tView, &s.tView, sizeof(D3DMATRIX)) != 0) SetTransform(D3DTS_VIEW, &t.tView);
    if (memcmp(&t.tProjection, &s.tProjection, sizeof(D3DMATRIX)) != 0) SetTransform(D3DTS_PROJECTION, &t.tProjection);
    // SetViewport still checks against the current target, so a viewport that does not fit is
    // refused and the present one stays.
    if (memcmp(&t.tViewport, &s.tViewport, sizeof(D3DVIEWPORT8)) != 0) SetViewport(&t.tViewport);
    if (memcmp(&t.tMaterial, &s.tMaterial, sizeof(D3DMATERIAL8)) != 0) SetMaterial(&t.tMaterial);
    // A light's values and its switch are compared apart, so a light that was only toggled causes
    // just a LightEnable.
    for (DWORD i = 0; i < D3D8_LIGHTS; i++) {
        if (memcmp(&t.atLight[i], &s.atLight[i], sizeof(D3DLIGHT8)) != 0) SetLight(i, &t.atLight[i]);
        if (t.aisLightOn[i] != s.aisLightOn[i]) LightEnable(i, t.aisLightOn[i]);
    }
}

}  // namespace d3d8
