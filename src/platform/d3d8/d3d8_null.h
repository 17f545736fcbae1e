// The null backend of the Direct3D-8-shaped layer, and the call record that every device keeps.
// The null backend draws nothing: it lists one adapter with the configured display modes and
// caps, keeps the full device state (read back through the Get* methods) and records every call
// while a test asks for the record.
// Tests and the dedicated server use it; tests also inject the failures that a real device shows
// (a lost device, a failing reset, a failing buffer or device creation).
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

// What one recorded call was. The fields of D3D8Call that each kind fills are named beside it.
enum D3D8Op : uint32_t {
    D3D8OP_CREATEDEVICE,     // a = behaviour flags, b = back-buffer width, c = height, d = format
    D3D8OP_RESET,            // a = result, b = windowed, c = width, d = height
    D3D8OP_PRESENT,          // a = result
    D3D8OP_BEGINSCENE,
    D3D8OP_ENDSCENE,
    D3D8OP_CLEAR,            // a = flags, b = colour, c = stencil, f = depth
    D3D8OP_SETTRANSFORM,     // a = state, matrix
    D3D8OP_SETVIEWPORT,      // a = x, b = y, c = width, d = height, f = min z, g = max z
    D3D8OP_SETRENDERSTATE,   // a = state, b = value
    D3D8OP_SETSTAGESTATE,    // a = stage, b = state, c = value
    D3D8OP_SETTEXTURE,       // a = stage, p = texture
    D3D8OP_SETSTREAMSOURCE,  // a = stream, b = stride, p = buffer
    D3D8OP_SETINDICES,       // a = base vertex, p = buffer
    D3D8OP_SETVERTEXSHADER,  // a = handle (a vertex format)
    D3D8OP_DRAW,             // a = primitive, b = start vertex, c = count
    D3D8OP_DRAWINDEXED,      // a = primitive, b = min index, c = vertices, d = start index, e = count
    D3D8OP_DRAWUP,           // a = primitive, c = count, b = stride
    D3D8OP_DRAWINDEXEDUP,    // a = primitive, b = min index, c = vertices, e = count, d = stride
    D3D8OP_LOCKVB,           // a = offset, b = size, c = flags, p = buffer
    D3D8OP_UNLOCKVB,         // p = buffer
    D3D8OP_LOCKIB,           // a = offset, b = size, c = flags, p = buffer
    D3D8OP_UNLOCKIB,         // p = buffer
    D3D8OP_LOCKRECT,         // a = level, c = flags, p = texture or surface
    D3D8OP_CREATEVB,         // a = length, b = usage, c = format, d = pool, p = buffer (null when refused)
    D3D8OP_CREATEIB,         // a = length, b = usage, c = format, d = pool, p = buffer
    D3D8OP_CREATETEXTURE,    // a = width, b = height, c = format, d = pool, p = texture
    D3D8OP_SETMATERIAL,
    D3D8OP_SETLIGHT,         // a = index, b = type
    D3D8OP_LIGHTENABLE,      // a = index, b = on
    D3D8OP_SETCLIPSTATUS,    // a = union, b = intersection
    D3D8OP_DISCARDRESOURCES,
    D3D8OP_GETFRONTBUFFER,
    D3D8OP_SETRENDERTARGET,  // p = target (null: the default one)
    D3D8OP_STATEBLOCK,       // a = D3D8StateBlockCall, b = handle, c = 1 when refused
    D3D8OP_CREATEVS,         // a = handle (0 when refused), b = usage
    D3D8OP_DELETEVS,         // a = handle
    D3D8OP_SETVSCONSTANT,    // a = first register, b = count, f = the first value, g = the last value
    D3D8OP_CREATETARGET,     // a = width, b = height, c = format, d = 1 for a depth surface
    D3D8OP_COPYRECTS,        // a = result, p = source
};

// The state block calls in the record.
enum D3D8StateBlockCall : uint32_t {
    D3D8SB_CREATE = 1,
    D3D8SB_BEGIN,
    D3D8SB_END,
    D3D8SB_APPLY,
    D3D8SB_CAPTURE,
    D3D8SB_DELETE,
};

struct D3D8Call {
    D3D8Op eOp;
    uint32_t a, b, c, d, e;
    float f, g;
    const void* p;
    D3DMATRIX tMatrix;  // SETTRANSFORM only
};

// The adapter that the null backend lists, and the failures it is told to show.
struct D3D8NullConfig {
    std::vector<D3DDISPLAYMODE> atModes;  // its display modes (empty: none)
    D3DCAPS8 tCaps;
    D3DADAPTER_IDENTIFIER8 tIdentifier;
    std::vector<D3DFORMAT> aeDepthFormats;  // depth-stencil formats it accepts (D16 always)
    int nMaxMultiSample;                    // highest multisample type it accepts (0: none)
    bool isMixedRefused;                    // device creation with mixed vertex processing fails
    int nCreateFailures;                    // this many device creations fail first
    std::vector<D3DFORMAT> aeRefusedTextureFormats;  // texture formats it does not make (e.g. DXT1)
};

// The defaults: modes 640x480, 800x600, 1024x768 at X8R8G8B8 and R5G6B5, caps of a two-stage
// fixed-function card with MODULATE2X, textures of any size up to 2048 in every format (the block
// formats included), every depth format, multisample up to 4, no failures.
D3D8NullConfig D3D8Null_DefaultConfig(void);
// Replaces the adapter of Direct3D objects created afterwards.
void D3D8Null_Configure(const D3D8NullConfig& tConfig);
// The next Present of every device reports D3DERR_DEVICELOST (and the device stays lost until a
// successful Reset).
void D3D8Null_InjectLostDevice(void);
// The next n resets fail.
void D3D8Null_FailResets(int n);
// The next n vertex or index buffer creations fail (D3DERR_OUTOFVIDEOMEMORY).
void D3D8Null_FailBufferCreations(int n);

// The call record of every device (both backends). Recording is off until a test switches it on:
// a device drawn on for long (a dedicated server, a fuzz run) would grow the record without bound.
const std::vector<D3D8Call>& D3D8_GetCalls(void);
void D3D8_ClearCalls(void);
void D3D8_SetRecording(int isOn);
// Calls of one kind in the record.
int D3D8_CountCalls(D3D8Op eOp);
// The GLSL text the device made of a vertex shader handle (both backends translate, so tests of
// the null backend see it too); empty for an unknown handle.
std::string D3D8_GetShaderGlsl(IDirect3DDevice8* ptDevice, DWORD nHandle);
