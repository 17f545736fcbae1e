// The D3DX8 helpers the renderer calls, our own: matrix inverse and vector transform in the
// platform's row-vector convention (v' = v * M). The image-file helpers (image info, texture and
// surface loading) come with the texture formats' conversion.
#pragma once

#include "platform/d3d8/d3d8.h"

typedef D3DMATRIX D3DXMATRIX;
struct D3DXVECTOR4 {
    float x, y, z, w;
};

// The inverse of a 4 x 4 matrix; *pvDeterminant (when given) receives the determinant. Null, and
// ptOut unchanged, for a singular matrix.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* ptOut, float* pvDeterminant, const D3DXMATRIX* ptMatrix);
// v * M as a row vector.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* ptOut, const D3DXVECTOR4* ptVector, const D3DXMATRIX* ptMatrix);
