// Inside the Direct3D-8-shaped layer: pixels of the texture formats to and from B,G,R,A bytes,
// the one rule the gl backend's uploads and the D3DX image helpers share. The block formats
// (DXT1..DXT5) are decoded and encoded here too: the gl backend decodes them where the GL has no
// S3TC, and the D3DX surface loading compresses into them.
#pragma once

#include "platform/d3d8/d3d8.h"

struct ID3DXBuffer;

namespace d3d8 {

// A D3DX buffer holding a copy of nSize bytes (the D3DX helpers' results).
ID3DXBuffer* NewD3DXBuffer(const void* pxData, size_t nSize);

// nWidth x nHeight pixels of eFormat, rows nPitch bytes apart (block rows for block formats),
// into B,G,R,A bytes packed row after row. False (nothing written) for a format without a rule.
bool PixelsToBgra(D3DFORMAT eFormat, const BYTE* pnSource, UINT nPitch, UINT nWidth, UINT nHeight, BYTE* pnOut);
// The reverse: B,G,R,A bytes into eFormat. Channels are rounded to their bits; block formats are
// compressed block by block (DXT1 keeps alpha below 128 as its transparent colour).
bool PixelsFromBgra(D3DFORMAT eFormat, const BYTE* pnBgra, UINT nWidth, UINT nHeight, BYTE* pnDest, UINT nPitch);
// Whether the format has alpha of its own (the D3DX requirements keep it when they must choose).
bool FormatHasAlpha(D3DFORMAT eFormat);

}  // namespace d3d8
