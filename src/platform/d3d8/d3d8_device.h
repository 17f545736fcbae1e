// Inside the Direct3D-8-shaped layer: the device that both backends share. D3D8Device keeps the
// whole state, checks the arguments, keeps the call record and counts the default-pool resources
// (a reset is refused while one lives, as the platform does); a backend overrides the hooks that
// turn the state into pixels. The null backend is this class with no hooks overridden.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "platform/d3d8/d3d8_resources.h"
#include "platform/d3d8/d3d8_shader.h"

namespace d3d8 {

// The device state that both backends keep.
struct DeviceState {
    DWORD anRender[D3D8_RENDERSTATES];
    DWORD aanStage[D3D8_STAGES][D3D8_STAGESTATES];
    IDirect3DBaseTexture8* aptTexture[D3D8_STAGES];
    VertexBuffer* aptStream[D3D8_STREAMS];
    UINT anStride[D3D8_STREAMS];
    IndexBuffer* ptIndices;
    UINT nBaseVertex;
    DWORD nVertexShader;
    D3DMATRIX tWorld, tView, tProjection, atTexture[D3D8_STAGES];
    D3DVIEWPORT8 tViewport;
    D3DMATERIAL8 tMaterial;
    D3DLIGHT8 atLight[D3D8_LIGHTS];
    bool aisLightOn[D3D8_LIGHTS];
    D3DCLIPSTATUS8 tClipStatus;
};

// A vertex shader: where its inputs come from, its tokens, its GLSL text and the backend's
// program (0 for none).
struct VertexShaderRecord {
    std::vector<ShaderInput> atInputs;
    std::vector<DWORD> anFunction;
    std::string zGlsl;
    unsigned nProgram = 0;
};

// A state block: the whole state (D3DSBT_ALL), or what was set while it was recorded.
struct StateBlock {
    bool isAll = false;
    DeviceState tState{};
    std::vector<std::pair<DWORD, DWORD>> atRender;  // state, value
    struct StageValue {
        DWORD nStage, nState, nValue;
    };
    std::vector<StageValue> atStage;
    std::vector<std::pair<DWORD, IDirect3DBaseTexture8*>> atTexture;  // stage, texture
};

class D3D8Device : public IDirect3DDevice8 {
public:
    D3D8Device(IDirect3D8* ptD3D, const D3DPRESENT_PARAMETERS& tParams, const D3DCAPS8& tCaps, bool isNull);
    ~D3D8Device() override;

    // The hooks of a backend. Each runs after the state has been stored; the defaults draw nothing.
    virtual HRESULT OnReset() { return D3D_OK; }
    virtual HRESULT OnPresent() { return D3D_OK; }
    virtual void OnClear(DWORD nFlags, D3DCOLOR nColour, float vZ, DWORD nStencil) {
        (void)nFlags, (void)nColour, (void)vZ, (void)nStencil;
    }
    virtual void OnRenderState(D3DRENDERSTATETYPE eState, DWORD nValue) { (void)eState, (void)nValue; }
    virtual void OnViewport() {}
    // Draws nCount primitives from the bound streams (pVertices null) or from user memory.
    virtual void OnDraw(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nVertices, UINT nCount, const void* pIndices,
                        D3DFORMAT eIndexFormat, const void* pVertices, UINT nStride) {
        (void)eType, (void)nStartVertex, (void)nVertices, (void)nCount, (void)pIndices, (void)eIndexFormat,
            (void)pVertices, (void)nStride;
    }
    // Fills an A8R8G8B8 level of back-buffer size with the picture presented last.
    virtual void OnReadFront(Level* ptLevel) { (void)ptLevel; }
    // The current render target or depth surface changed (ptTarget, ptDepth).
    virtual void OnTargetChanged() {}
    // Brings the CPU copy of a render target (its level, allocated) up to the pixels drawn into
    // it, or sends the CPU copy to the pixels after a write. The null backend draws no pixels:
    // its CPU copy is the target.
    virtual void OnReadTarget(Surface* ptSurface) { (void)ptSurface; }
    virtual void OnWriteTarget(Surface* ptSurface) { (void)ptSurface; }
    virtual void OnResourceGone(Resource* ptResource) { (void)ptResource; }
    // Every state went back to its default (a reset).
    virtual void OnDefaults() {}
    // A vertex shader was made (false refuses it) or is going.
    virtual bool OnCreateShader(VertexShaderRecord* ptShader) { (void)ptShader; return true; }
    virtual void OnDeleteShader(VertexShaderRecord* ptShader) { (void)ptShader; }
    // The shader of a handle, or null.
    VertexShaderRecord* FindShader(DWORD nHandle);

    // Resources call back here.
    void ForgetResource(const void* pxResource);
    void CountDefaultPool(int nDelta) { nDefaultPool += nDelta; }
    void Record(const D3D8Call& tCall);
    bool IsRecording() const;

    unsigned AddRef() override { return ++nRefs; }
    unsigned Release() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D8** pptD3D) override;
    HRESULT GetDeviceCaps(D3DCAPS8* ptCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* ptMode) override;
    HRESULT ResourceManagerDiscardBytes(DWORD nBytes) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* ptParams) override;
    HRESULT Present(const RECT* ptSource, const RECT* ptDest, HWND hOverride, const void* ptDirty) override;
    HRESULT CreateTexture(UINT nWidth, UINT nHeight, UINT nLevels, DWORD nUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                          IDirect3DTexture8** pptTexture) override;
    HRESULT CreateVertexBuffer(UINT nLength, DWORD nUsage, DWORD nFVF, D3DPOOL ePool,
                               IDirect3DVertexBuffer8** pptBuffer) override;
    HRESULT CreateIndexBuffer(UINT nLength, DWORD nUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                              IDirect3DIndexBuffer8** pptBuffer) override;
    HRESULT CreateImageSurface(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, IDirect3DSurface8** ppt) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* ptDest) override;
    HRESULT CreateRenderTarget(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, D3DMULTISAMPLE_TYPE eMultiSample,
                               BOOL isLockable, IDirect3DSurface8** pptSurface) override;
    HRESULT CreateDepthStencilSurface(UINT nWidth, UINT nHeight, D3DFORMAT eFormat, D3DMULTISAMPLE_TYPE eMultiSample,
                                      IDirect3DSurface8** pptSurface) override;
    HRESULT CreateCubeTexture(UINT nEdge, UINT nLevels, DWORD nUsage, D3DFORMAT eFormat, D3DPOOL ePool,
                              IDirect3DCubeTexture8** pptCube) override;
    HRESULT CopyRects(IDirect3DSurface8* ptSource, const RECT* ptRects, UINT nRects, IDirect3DSurface8* ptDest,
                      const POINT* ptPoints) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* ptTarget, IDirect3DSurface8* ptDepth) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** pptTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** pptDepth) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD nRects, const void* ptRects, DWORD nFlags, D3DCOLOR nColour, float vZ,
                  DWORD nStencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE eState, const D3DMATRIX* ptMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE eState, D3DMATRIX* ptMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* ptViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* ptViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* ptMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* ptMaterial) override;
    HRESULT SetLight(DWORD nIndex, const D3DLIGHT8* ptLight) override;
    HRESULT LightEnable(DWORD nIndex, BOOL isEnable) override;
    HRESULT SetClipStatus(const D3DCLIPSTATUS8* ptStatus) override;
    HRESULT GetClipStatus(D3DCLIPSTATUS8* ptStatus) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE eState, DWORD nValue) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE eState, DWORD* pnValue) override;
    HRESULT SetTexture(DWORD nStage, IDirect3DBaseTexture8* ptTexture) override;
    HRESULT GetTexture(DWORD nStage, IDirect3DBaseTexture8** pptTexture) override;
    HRESULT SetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD nValue) override;
    HRESULT GetTextureStageState(DWORD nStage, D3DTEXTURESTAGESTATETYPE eState, DWORD* pnValue) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE eType, UINT nStartVertex, UINT nCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nStartIndex,
                                 UINT nCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nCount, const void* pVertices, UINT nStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE eType, UINT nMinIndex, UINT nVertices, UINT nCount,
                                   const void* pIndices, D3DFORMAT eIndexFormat, const void* pVertices,
                                   UINT nStride) override;
    HRESULT CreateVertexShader(const DWORD* pnDeclaration, const DWORD* pnFunction, DWORD* pnHandle,
                               DWORD nUsage) override;
    HRESULT SetVertexShader(DWORD nHandle) override;
    HRESULT GetVertexShader(DWORD* pnHandle) override;
    HRESULT DeleteVertexShader(DWORD nHandle) override;
    HRESULT SetVertexShaderConstant(DWORD nRegister, const void* pxData, DWORD nCount) override;
    HRESULT GetVertexShaderConstant(DWORD nRegister, void* pxData, DWORD nCount) override;
    HRESULT SetStreamSource(UINT nStream, IDirect3DVertexBuffer8* ptBuffer, UINT nStride) override;
    HRESULT GetStreamSource(UINT nStream, IDirect3DVertexBuffer8** pptBuffer, UINT* pnStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* ptBuffer, UINT nBaseVertex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** pptBuffer, UINT* pnBaseVertex) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE eType, DWORD* pnHandle) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* pnHandle) override;
    HRESULT ApplyStateBlock(DWORD nHandle) override;
    HRESULT CaptureStateBlock(DWORD nHandle) override;
    HRESULT DeleteStateBlock(DWORD nHandle) override;

protected:
    IDirect3D8* ptD3D;
    D3DPRESENT_PARAMETERS tParams;
    D3DCAPS8 tCaps;
    DeviceState s;
    bool isNull;
    bool isLost = false;      // Present reported the loss; only Reset ends it
    bool isInScene = false;
    // What changed since the backend last drew: transforms, stage states or textures, lights,
    // materials and fixed-function switches. A backend clears them when it has applied them.
    bool isTransformDirty = true, isStageDirty = true, isLightDirty = true;
    unsigned nRefs = 1;
    int nDefaultPool = 0;      // live default-pool resources: a reset is refused while any lives
    std::shared_ptr<DeviceLink> ptLink;
    // The back buffer and its depth surface (null without one), and what is drawn into now; the
    // device holds a reference to each.
    Surface* ptBackColour = nullptr;
    Surface* ptBackDepth = nullptr;
    Surface* ptTarget = nullptr;
    Surface* ptDepth = nullptr;
    // The size of the current target, which bounds the viewport.
    UINT TargetWidth() const { return ptTarget->tOwn.nWidth; }
    UINT TargetHeight() const { return ptTarget->tOwn.nHeight; }
    // Makes the back-buffer surfaces of the present parameters and draws into them again.
    void MakeBackSurfaces();
    // Draws into (ptNewTarget, ptNewDepth), taking references and dropping the old ones.
    void UseTargets(Surface* ptNewTarget, Surface* ptNewDepth);
    // Lets go of every surface the device holds (before its backend goes).
    void ReleaseTargets();
    bool TakesMultiSample(D3DMULTISAMPLE_TYPE eMultiSample) const;
    // Within the largest texture size of the caps (neither side 0).
    bool FitsTexture(UINT nWidth, UINT nHeight) const;
    HRESULT NewPoolSurface(SurfaceKind eKind, UINT nWidth, UINT nHeight, D3DFORMAT eFormat, bool isFormatKnown,
                           D3DMULTISAMPLE_TYPE eMultiSample, bool isLockable, IDirect3DSurface8** pptSurface);
    std::map<DWORD, StateBlock> tBlocks;
    std::map<DWORD, VertexShaderRecord> tShaders;
    float aavConstant[D3D8_VS_CONSTANTS][4] = {};
    // True when every input of the current shader lies inside its stream for vertices up to nLast.
    bool ShaderStreamsHold(uint64_t nLast) const;
    std::unique_ptr<StateBlock> ptRecordingBlock;  // between BeginStateBlock and EndStateBlock
    void SetDefaults();
    // Sets, through the Set* methods, every value of t that differs from the device's.
    void ApplyWholeState(const DeviceState& t);
    StateBlock* FindBlock(DWORD nHandle);
    // The number of vertices nCount primitives of eType use.
    static UINT VertexCount(D3DPRIMITIVETYPE eType, UINT nCount);
};

// Appends to the call record when recording is on.
void RecordCall(const D3D8Call& tCall);
// An entry of the call record: the operation, its arguments and the object it concerns.
inline D3D8Call Call(D3D8Op eOp, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0,
                       const void* p = nullptr) {
    D3D8Call tCall{};
    tCall.eOp = eOp;
    tCall.a = a;
    tCall.b = b;
    tCall.c = c;
    tCall.d = d;
    tCall.e = e;
    tCall.p = p;
    return tCall;
}
// A Direct3D object listing the one adapter.
IDirect3D8* NewDirect3D(const D3D8NullConfig& tAdapter, bool isGl);

// The lost-device and failure switches of the null backend (d3d8_null.cpp).
bool NullTakeLost(void);
bool NullTakeResetFailure(void);
bool NullTakeBufferFailure(void);
bool NullTakeSurfaceFailure(void);

// The backends' devices.
IDirect3DDevice8* NewNullDevice(IDirect3D8* ptD3D, const D3DPRESENT_PARAMETERS& tParams, const D3DCAPS8& tCaps);
// Null when the window has no display or OpenGL cannot be had in it.
D3D8Device* NewGlDevice(IDirect3D8* ptD3D, HWND hWnd, const D3DPRESENT_PARAMETERS& tParams, const D3DCAPS8& tCaps);
// The Direct3D object of the gl backend (d3d8_gl.cpp) and of the null backend (d3d8_null.cpp).
IDirect3D8* NewGlDirect3D(void);
IDirect3D8* NewNullDirect3D(void);

}  // namespace d3d8
