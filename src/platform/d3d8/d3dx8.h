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

struct D3DXVECTOR3 {
    float x, y, z;
};
// The left-handed view matrix of an eye looking at a point: its rows hold the camera's x (up x
// forward), y (forward x x) and z (towards the point) axes as columns, and the eye's translation.
// An up vector along the direction of view (or a zero one) gives no x axis: the result has zeros
// there rather than numbers that are not.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* ptOut, const D3DXVECTOR3* ptEye, const D3DXVECTOR3* ptAt,
                               const D3DXVECTOR3* ptUp);

#define D3DX_DEFAULT 0xFFFFFFFFu
#define D3DX_FILTER_NONE 1u
#define D3DX_FILTER_POINT 2u
#define D3DX_FILTER_LINEAR 3u
#define D3DX_FILTER_TRIANGLE 4u
#define D3DX_FILTER_BOX 5u
#define D3DXERR_INVALIDDATA D3DERR_CODE(2905)

enum D3DXIMAGE_FILEFORMAT : uint32_t { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_PNG = 3 };

// What an image file holds. Palette and grey images are given in the 32-bit format they are
// decoded to (this layer has no palette or luminance textures): X8R8G8B8, or A8R8G8B8 with alpha.
struct D3DXIMAGE_INFO {
    UINT Width, Height, Depth, MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

// The size and format of a PNG, JPEG or BMP file in memory.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* pSrcData, UINT nSrcDataSize, D3DXIMAGE_INFO* ptSrcInfo);
// Adjusts a texture request to what the device can make: a format it accepts (the one asked, else
// the nearest 32- or 16-bit format with alpha when the asked one had alpha), sizes rounded up to
// powers of two where the device needs them and cut to its largest (block formats of any size:
// the devices here pad the last blocks), and no more levels than the size allows (0 or D3DX_DEFAULT: the full chain). D3D_OK or
// D3DERR_NOTAVAILABLE when no format will do.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* ptDevice, UINT* pnWidth, UINT* pnHeight, UINT* pnMipLevels,
                                     DWORD nUsage, D3DFORMAT* peFormat, D3DPOOL ePool);
// A texture from an image file in memory: sizes and levels D3DX_DEFAULT take the image's (then
// the requirements above), the format D3DFMT_UNKNOWN the file's; the image is scaled to the top
// level by nFilter and each further level is the box-filtered half of the one above. A colour key
// (not 0) makes pixels of that colour transparent black. pSrcInfo, when given, receives the file's
// info; the palette is never written (no palette textures here).
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* ptDevice, const void* pSrcData, UINT nSrcDataSize,
                                            UINT nWidth, UINT nHeight, UINT nMipLevels, DWORD nUsage,
                                            D3DFORMAT eFormat, D3DPOOL ePool, DWORD nFilter, DWORD nMipFilter,
                                            D3DCOLOR nColourKey, D3DXIMAGE_INFO* ptSrcInfo, PALETTEENTRY* ptPalette,
                                            IDirect3DTexture8** pptTexture);
// Loads pixels of eSrcFormat (rows nSrcPitch bytes apart) into the surface, converting the
// format. The source rectangle (null: required, it gives the size) goes to the destination
// rectangle (null: the whole surface); with D3DX_FILTER_NONE it is copied without scaling, the
// destination's part outside it set to transparent black, otherwise scaled to fit. The palettes
// are not read (no palette formats here).
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* ptDestSurface, const PALETTEENTRY* ptDestPalette,
                                  const RECT* ptDestRect, const void* pSrcMemory, D3DFORMAT eSrcFormat,
                                  UINT nSrcPitch, const PALETTEENTRY* ptSrcPalette, const RECT* ptSrcRect,
                                  DWORD nFilter, D3DCOLOR nColourKey);
// A block of bytes that a D3DX call hands out; Release frees it.
struct ID3DXBuffer : IUnknown8 {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// Assembles a vs.1.0 or vs.1.1 shader text (instructions one a line, "//" and ";" comments) into
// the tokens CreateVertexShader takes. D3D_OK with the tokens in *ppCompiledShader, or
// D3DXERR_INVALIDDATA with "(line): error: ..." texts in *ppCompilationErrors (each may be null).
// ppConstants is never written (no constant definitions in these texts); nFlags is not read.
HRESULT D3DXAssembleShader(const void* pSrcData, UINT nSrcDataLen, DWORD nFlags, ID3DXBuffer** ppConstants,
                           ID3DXBuffer** ppCompiledShader, ID3DXBuffer** ppCompilationErrors);

// Writes a rectangle of a lockable surface (null: all of it) as an image file into a new buffer.
// Only D3DXIFF_BMP is written (24 bits, bottom-up, alpha dropped); another file format, a format
// without a conversion rule or a surface that cannot be locked answers D3DERR_INVALIDCALL.
// The palette is not read (no palette formats here).
HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** ppDestBuf, D3DXIMAGE_FILEFORMAT eDestFormat,
                                      IDirect3DSurface8* ptSrcSurface, const PALETTEENTRY* ptSrcPalette,
                                      const RECT* ptSrcRect);

// Why the last image helper refused its input ("" when it did not).
const char* D3DX8_GetImageError(void);
