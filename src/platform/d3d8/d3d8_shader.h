// Inside the Direct3D-8-shaped layer: vs.1.x vertex shaders. The token form that the assembler
// (D3DXAssembleShader) writes and CreateVertexShader reads, the declaration that feeds input
// registers from streams, and the translation of a token program into a GLSL 1.20 vertex shader
// for the gl backend. Tokens:
//   version      0xFFFE0100 | minor (vs.1.0, vs.1.1)
//   instruction  the opcode (D3DSIO_*), followed by its destination and source parameters
//   parameter    bit 31 set; register number in bits 0-10; register type in bits 28-30;
//                destination: write mask in bits 16-19 (x, y, z, w);
//                source: swizzle in bits 16-23 (two bits per component), bit 24 negation
//   end          0x0000FFFF
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

enum ShaderOpcode : DWORD {
    D3DSIO_NOP = 0,
    D3DSIO_MOV = 1,
    D3DSIO_ADD = 2,
    D3DSIO_SUB = 3,
    D3DSIO_MAD = 4,
    D3DSIO_MUL = 5,
    D3DSIO_RCP = 6,
    D3DSIO_RSQ = 7,
    D3DSIO_DP3 = 8,
    D3DSIO_DP4 = 9,
    D3DSIO_MIN = 10,
    D3DSIO_MAX = 11,
    D3DSIO_SLT = 12,
    D3DSIO_SGE = 13,
    D3DSIO_EXP = 14,
    D3DSIO_FRC = 19,
    D3DSIO_M4x4 = 20,
    D3DSIO_M4x3 = 21,
    D3DSIO_M3x4 = 22,
    D3DSIO_M3x3 = 23,
    D3DSIO_M3x2 = 24,
    D3DSIO_EXPP = 78,
    D3DSIO_END = 0xFFFF,
};

enum ShaderRegister : DWORD {
    D3DSPR_TEMP = 0,       // r0 ... r11
    D3DSPR_INPUT = 1,      // v0 ... v15
    D3DSPR_CONST = 2,      // c0 ... c95
    D3DSPR_RASTOUT = 4,    // oPos (0), oFog (1), oPts (2)
    D3DSPR_ATTROUT = 5,    // oD0, oD1
    D3DSPR_TEXCRDOUT = 6,  // oT0 ... oT7
};

#define D3D8_VS_TEMPS 12
#define D3D8_VS_INPUTS 16
#define D3D8_VS_MAX_INSTRUCTIONS 128

// One instruction's name, opcode and number of sources; the table the assembler and the
// translation share.
struct ShaderInstructionInfo {
    const char* zName;
    DWORD nOpcode;
    int nSources;
};
const ShaderInstructionInfo* ShaderInstruction_Find(const char* zName);
const ShaderInstructionInfo* ShaderInstruction_ByOpcode(DWORD nOpcode);

// One element of a declaration: an input register fed from a stream.
struct ShaderInput {
    DWORD nRegister, nStream, nOffset, nType;
};
// The elements of a declaration (at most 64 tokens read); false for a damaged one.
bool Shader_ParseDeclaration(const DWORD* pnDeclaration, std::vector<ShaderInput>* patInputs);
// Bytes and float components of an element type.
UINT Shader_TypeBytes(DWORD nType);

// Checks a token program and writes its GLSL 1.20 vertex shader (inputs named v0 ... v15,
// constants the uniform array c[96]). False, with the reason, for a program this layer cannot
// run; nTokens bounds the read.
bool Shader_Translate(const DWORD* pnFunction, size_t nTokens, const std::vector<ShaderInput>& atInputs,
                      std::string* pzGlsl, std::string* pzError);

}  // namespace d3d8
