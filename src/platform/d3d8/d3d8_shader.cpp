// vs.1.x vertex shaders in the Direct3D-8-shaped layer: declarations, the checks every backend
// makes at CreateVertexShader, and the translation into GLSL 1.20 for the gl backend. The
// translation keeps the platform's conventions: clip-space depth 0..w becomes GL's -w..w and y is
// turned over (as the fixed-function path does), and the fog register holds the fog factor.
#include "platform/d3d8/d3d8_shader.h"

#include <cstdio>
#include <cstring>

namespace d3d8 {

// Turns vertex shader tokens into GLSL source text, and vertex declarations into a list of input
// registers with their stream, offset and type. The translator walks the tokens one instruction at
// a time: this table tells how many sources follow the destination, Decode splits each operand,
// and RegisterName and Source turn it into text. The resulting assignments gather in a body, which
// is wrapped at the end in declarations and the copies to GL's outputs. The declaration has to be
// parsed first, because its inputs decide which registers become attributes. Nothing is kept
// between calls.
static const ShaderInstructionInfo g_atInstructions[] = {
    {"nop", D3DSIO_NOP, 0},   {"mov", D3DSIO_MOV, 1},   {"add", D3DSIO_ADD, 2},   {"sub", D3DSIO_SUB, 2},
    {"mad", D3DSIO_MAD, 3},   {"mul", D3DSIO_MUL, 2},   {"rcp", D3DSIO_RCP, 1},   {"rsq", D3DSIO_RSQ, 1},
    {"dp3", D3DSIO_DP3, 2},   {"dp4", D3DSIO_DP4, 2},   {"min", D3DSIO_MIN, 2},   {"max", D3DSIO_MAX, 2},
    {"slt", D3DSIO_SLT, 2},   {"sge", D3DSIO_SGE, 2},   {"m4x4", D3DSIO_M4x4, 2}, {"m4x3", D3DSIO_M4x3, 2},
    {"m3x4", D3DSIO_M3x4, 2}, {"m3x3", D3DSIO_M3x3, 2}, {"m3x2", D3DSIO_M3x2, 2},
    {"exp", D3DSIO_EXP, 1},   {"expp", D3DSIO_EXPP, 1}, {"frc", D3DSIO_FRC, 1},
};

const ShaderInstructionInfo* ShaderInstruction_Find(const char* zName) {
    for (const ShaderInstructionInfo& t : g_atInstructions)
        if (strcmp(t.zName, zName) == 0) return &t;
    return nullptr;
}

// The translator depends on nSources of the entry found to know how many tokens to read, so a
// wrong count would put every later instruction out of step. A matrix counts as one source, as
// only its first register is named.
const ShaderInstructionInfo* ShaderInstruction_ByOpcode(DWORD nOpcode) {
    for (const ShaderInstructionInfo& t : g_atInstructions)
        if (t.nOpcode == nOpcode) return &t;
    return nullptr;
}

UINT Shader_TypeBytes(DWORD nType) {
    switch (nType) {
        case D3DVSDT_FLOAT1: return 4;
        case D3DVSDT_FLOAT2: return 8;
        case D3DVSDT_FLOAT3: return 12;
        case D3DVSDT_FLOAT4: return 16;
        case D3DVSDT_D3DCOLOR: return 4;
        // Zero marks an unknown type, which Shader_ParseDeclaration refuses.
        default: return 0;
    }
}

bool Shader_ParseDeclaration(const DWORD* pnDeclaration, std::vector<ShaderInput>* patInputs) {
    // Cleared first so that no inputs of an earlier parse survive. After a failure the list may
    // still hold the inputs read before the bad token.
    patInputs->clear();
    if (!pnDeclaration) return false;
    DWORD nStream = 0, nOffset = 0;
    bool isStream = false;
    // The array comes without a length, so the search for the end token stops after 64 tokens and
    // the declaration is refused.
    for (int i = 0; i < 64; i++) {
        DWORD n = pnDeclaration[i];
        // Tested before the token kinds, since the end token has all its bits set and would fall
        // to the refusal below. A declaration that never chose a stream is refused here.
        if (n == D3DVSD_END()) return isStream;
        // The top three bits hold the token's kind. Choosing a stream starts its offsets again at
        // 0.
        if ((n & 0xE0000000u) == 0x20000000u) {
            nStream = n & 0xFFFF;
            nOffset = 0;
            isStream = nStream < D3D8_STREAMS;
            if (!isStream) return false;
        } else if ((n & 0xE0000000u) == 0x40000000u) {
            DWORD nRegister = n & 0xFFFF, nType = (n >> 16) & 0xFFF;
            UINT nBytes = Shader_TypeBytes(nType);
            if (!isStream || nRegister >= D3D8_VS_INPUTS || !nBytes) return false;
            // Elements lie packed in the order they are declared: a FLOAT3, a D3DCOLOR and a
            // FLOAT2 get offsets 0, 12 and 16.
            patInputs->push_back({nRegister, nStream, nOffset, nType});
            nOffset += nBytes;
        } else {
            return false;
        }
    }
    return false;
}

/*
==============================================================================
TRANSLATION
==============================================================================
*/

namespace {

struct Param {
    DWORD nType, nNumber, nMask, nSwizzle;
    bool isNegated;
};

Param Decode(DWORD n) {
    // Mask and swizzle overlap because a destination uses bits 16 to 19 as its write mask and a
    // source uses bits 16 to 23 as its swizzle; only the one that fits the operand has meaning.
    // The token 0xA1E40005 gives type 2 (a constant), number 5, swizzle 0xE4 and negated, which
    // ends up as (-c[5]).
    return {(n >> 28) & 7, n & 0x7FF, (n >> 16) & 0xF, (n >> 16) & 0xFF, ((n >> 24) & 0xF) == 1};
}

const char kComponents[] = "xyzw";

// Returns false so that a caller can report and leave in one statement. Messages without a number
// use %.0d with 0, which takes the argument and prints nothing. The text must fit in 128
// characters or it is cut.
bool Fail(std::string* pzError, const char* zFormat, int n) {
    char z[128];
    snprintf(z, sizeof(z), zFormat, n);
    *pzError = z;
    return false;
}

// The GLSL name of a register, or empty for one that cannot be read (or written).
std::string RegisterName(const Param& p, bool isDest) {
    char z[32];
    switch (p.nType) {
        case D3DSPR_TEMP:
            // The bounds match the variables Shader_Translate declares, so a name that passes here
            // exists in the generated source.
            if (p.nNumber >= D3D8_VS_TEMPS) return "";
            snprintf(z, sizeof(z), "r%u", (unsigned)p.nNumber);
            return z;
        case D3DSPR_INPUT:
            if (isDest || p.nNumber >= D3D8_VS_INPUTS) return "";
            snprintf(z, sizeof(z), "v%u", (unsigned)p.nNumber);
            return z;
        case D3DSPR_CONST:
            if (isDest || p.nNumber >= D3D8_VS_CONSTANTS) return "";
            snprintf(z, sizeof(z), "c[%u]", (unsigned)p.nNumber);
            return z;
        case D3DSPR_RASTOUT:
            // Outputs can only be written and inputs and constants only read; temporaries allow
            // both.
            if (!isDest || p.nNumber > 1) return "";
            return p.nNumber == 0 ? "oPos" : "oFog";
        case D3DSPR_ATTROUT:
            if (!isDest || p.nNumber > 1) return "";
            snprintf(z, sizeof(z), "oD%u", (unsigned)p.nNumber);
            return z;
        case D3DSPR_TEXCRDOUT:
            if (!isDest || p.nNumber > 7) return "";
            snprintf(z, sizeof(z), "oT%u", (unsigned)p.nNumber);
            return z;
        default: return "";
    }
}

std::string Source(const Param& p, const std::string& zName) {
    std::string z = zName;
    if (p.nSwizzle != 0xE4) {  // xyzw needs no swizzle
        z += '.';
        // Two bits choose each component, the lowest pair for x: 0x00 gives .xxxx, 0xFF gives
        // .wwww and 0x1B gives .wzyx.
        for (int i = 0; i < 4; i++) z += kComponents[(p.nSwizzle >> (2 * i)) & 3];
    }
    return p.isNegated ? "(-" + z + ")" : z;
}

// Row k of a matrix operand: the register k above the one named.
std::string Row(const Param& p, int k) {
    // Swizzle and negation of the named register carry over to each row. A row beyond the register
    // file comes back empty, which the caller reports.
    Param t = p;
    t.nNumber += (DWORD)k;
    std::string zName = RegisterName(t, false);
    return zName.empty() ? "" : Source(t, zName);
}

}  // namespace

bool Shader_Translate(const DWORD* pnFunction, size_t nTokens, const std::vector<ShaderInput>& atInputs,
                      std::string* pzGlsl, std::string* pzError) {
    if (!pnFunction || nTokens == 0) return Fail(pzError, "no shader tokens%.0d", 0);
    DWORD nVersion = pnFunction[0];
    if (nVersion != D3DVS_VERSION(1, 0) && nVersion != D3DVS_VERSION(1, 1))
        return Fail(pzError, "not a vs.1.0 or vs.1.1 shader%.0d", 0);
    std::string zBody;
    size_t i = 1;
    int nInstructions = 0;
    bool isEnded = false;
    while (i < nTokens) {
        // Only the low 16 bits are the opcode. The end token is tested before the lookup because
        // the table has no entry for it.
        DWORD nOpcode = pnFunction[i++] & 0xFFFF;
        if (nOpcode == D3DSIO_END) {
            isEnded = true;
            break;
        }
        const ShaderInstructionInfo* ptInfo = ShaderInstruction_ByOpcode(nOpcode);
        if (!ptInfo) return Fail(pzError, "unknown instruction %d", (int)nOpcode);
        // Counted before nop is skipped, so a nop uses up one of the allowed instructions.
        if (++nInstructions > D3D8_VS_MAX_INSTRUCTIONS) return Fail(pzError, "more than %d instructions", D3D8_VS_MAX_INSTRUCTIONS);
        if (nOpcode == D3DSIO_NOP) continue;
        // Checks the destination and all sources at once, so the reads below need no bounds
        // checks. For a mov in a stream of 4 tokens, i is 2 here and 2 + 1 + 1 = 4 just fits.
        if (i + 1 + (size_t)ptInfo->nSources > nTokens) return Fail(pzError, "instruction %d is cut short", nInstructions);
        Param tDest = Decode(pnFunction[i++]);
        std::string zDest = RegisterName(tDest, true);
        // Operand tokens have the top bit set; one without it means the stream is out of step.
        if (zDest.empty() || !(pnFunction[i - 1] & 0x80000000u))
            return Fail(pzError, "instruction %d writes a register it may not", nInstructions);
        Param at[3];
        std::string az[3];
        for (int k = 0; k < ptInfo->nSources; k++) {
            if (!(pnFunction[i] & 0x80000000u)) return Fail(pzError, "instruction %d has a bad source", nInstructions);
            at[k] = Decode(pnFunction[i++]);
            std::string zName = RegisterName(at[k], false);
            if (zName.empty()) return Fail(pzError, "instruction %d reads a register it may not", nInstructions);
            az[k] = Source(at[k], zName);
        }
        std::string zExpr;
        int nRows = 0;
        bool isDot3 = false;
        switch (nOpcode) {
            case D3DSIO_MOV: zExpr = az[0]; break;
            case D3DSIO_ADD: zExpr = az[0] + " + " + az[1]; break;
            case D3DSIO_SUB: zExpr = az[0] + " - " + az[1]; break;
            case D3DSIO_MUL: zExpr = az[0] + " * " + az[1]; break;
            case D3DSIO_MAD: zExpr = az[0] + " * " + az[1] + " + " + az[2]; break;
            // Scalar instructions read w after the swizzle, so a source written as .x, which is
            // .xxxx, delivers its x. The result is spread over all components for the write mask
            // to choose from.
            case D3DSIO_RCP: zExpr = "vec4(1.0 / (" + az[0] + ").w)"; break;
            case D3DSIO_RSQ: zExpr = "vec4(inversesqrt(abs((" + az[0] + ").w)))"; break;
            case D3DSIO_DP3: zExpr = "vec4(dot((" + az[0] + ").xyz, (" + az[1] + ").xyz))"; break;
            case D3DSIO_DP4: zExpr = "vec4(dot(" + az[0] + ", " + az[1] + "))"; break;
            case D3DSIO_MIN: zExpr = "min(" + az[0] + ", " + az[1] + ")"; break;
            case D3DSIO_MAX: zExpr = "max(" + az[0] + ", " + az[1] + ")"; break;
            // The comparison gives booleans, which vec4 turns into 1.0 and 0.0.
            case D3DSIO_SLT: zExpr = "vec4(lessThan(" + az[0] + ", " + az[1] + "))"; break;
            case D3DSIO_SGE: zExpr = "vec4(greaterThanEqual(" + az[0] + ", " + az[1] + "))"; break;
            // exp: 2 to the power of the source's w, full precision, in every component. expp (the
            // partial form): x = 2 ^ floor(w), y = the fraction of w, z = 2 ^ w, w = 1.
            case D3DSIO_EXP: zExpr = "vec4(exp2((" + az[0] + ").w))"; break;
            case D3DSIO_EXPP:
                zExpr = "vec4(exp2(floor((" + az[0] + ").w)), fract((" + az[0] + ").w), exp2((" + az[0] +
                        ").w), 1.0)";
                break;
            case D3DSIO_FRC: zExpr = "fract(" + az[0] + ")"; break;
            case D3DSIO_M4x4: nRows = 4; break;
            case D3DSIO_M4x3: nRows = 3; break;
            case D3DSIO_M3x4: nRows = 4, isDot3 = true; break;
            case D3DSIO_M3x3: nRows = 3, isDot3 = true; break;
            case D3DSIO_M3x2: nRows = 2, isDot3 = true; break;
            default: return Fail(pzError, "unknown instruction %d", (int)nOpcode);
        }
        if (nRows) {
            // The matrix is the named register and the ones above it.
            if (at[1].nType != D3DSPR_CONST && at[1].nType != D3DSPR_TEMP)
                return Fail(pzError, "instruction %d needs a matrix of registers", nInstructions);
            // All rows are computed inside one expression, so the destination may also be the
            // source vector or a matrix row without spoiling later rows. Rows the instruction
            // lacks are 0.0: m3x2 gives two dot products and two zeros.
            zExpr = "vec4(";
            for (int k = 0; k < 4; k++) {
                std::string zRow = k < nRows ? Row(at[1], k) : "";
                if (k < nRows && zRow.empty()) return Fail(pzError, "instruction %d reads past the registers", nInstructions);
                if (k) zExpr += ", ";
                if (k >= nRows) zExpr += "0.0";
                else if (isDot3) zExpr += "dot((" + az[0] + ").xyz, (" + zRow + ").xyz)";
                else zExpr += "dot(" + az[0] + ", " + zRow + ")";
            }
            zExpr += ")";
        }
        // An empty mask is taken as a write to all components.
        DWORD nMask = tDest.nMask ? tDest.nMask : 0xF;
        if (tDest.nType == D3DSPR_RASTOUT && tDest.nNumber == 1) nMask &= 1;  // oFog is one value
        if (nMask == 0xF) {
            zBody += "    " + zDest + " = " + zExpr + ";\n";
        } else {
            std::string zMask;
            // The same mask goes on both sides to keep the sizes equal: mask 5 on r0 gives r0.xz =
            // (...).xz. The brackets are needed because the expression may be a sum.
            for (int k = 0; k < 4; k++)
                if (nMask & (1u << k)) zMask += kComponents[k];
            zBody += "    " + zDest + "." + zMask + " = (" + zExpr + ")." + zMask + ";\n";
        }
    }
    if (!isEnded) return Fail(pzError, "no end token%.0d", 0);
    std::string z = "#version 120\n";
    bool abInput[D3D8_VS_INPUTS] = {};
    // Only inputs the declaration feeds become attributes. The others become locals of main with
    // 0, 0, 0, 1, so a shader that reads them still compiles; that is why one loop runs before
    // main opens and the other after.
    for (const ShaderInput& t : atInputs)
        if (t.nRegister < D3D8_VS_INPUTS) abInput[t.nRegister] = true;
    for (int k = 0; k < D3D8_VS_INPUTS; k++)
        z += abInput[k] ? "attribute vec4 v" + std::to_string(k) + ";\n" : "";
    // The array size has to agree with D3D8_VS_CONSTANTS, the bound RegisterName checks constants
    // against.
    z += "uniform vec4 c[96];\nvoid main() {\n";
    for (int k = 0; k < D3D8_VS_INPUTS; k++)
        if (!abInput[k]) z += "    vec4 v" + std::to_string(k) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // Registers get starting values because a shader may write only some components, or none, and
    // GLSL leaves an unset variable undefined.
    for (int k = 0; k < D3D8_VS_TEMPS; k++) z += "    vec4 r" + std::to_string(k) + " = vec4(0.0);\n";
    z += "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n    vec4 oFog = vec4(1.0);\n";
    z += "    vec4 oD0 = vec4(1.0);\n    vec4 oD1 = vec4(0.0);\n";
    for (int k = 0; k < 8; k++) z += "    vec4 oT" + std::to_string(k) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    z += zBody;
    // Clip-space depth 0..w to -w..w and y turned over, as the fixed-function path does; the fog
    // register's factor (1 clear, 0 fogged) becomes the coordinate of GL's linear fog over 0..1.
    z += "    gl_Position = vec4(oPos.x, -oPos.y, 2.0 * oPos.z - oPos.w, oPos.w);\n";
    z += "    gl_FrontColor = clamp(oD0, 0.0, 1.0);\n    gl_FrontSecondaryColor = clamp(oD1, 0.0, 1.0);\n";
    z += "    gl_FogFragCoord = 1.0 - clamp(oFog.x, 0.0, 1.0);\n";
    // All eight sets are copied whether the shader wrote them or not; an unwritten one carries 0,
    // 0, 0, 1.
    for (int k = 0; k < 8; k++) z += "    gl_TexCoord[" + std::to_string(k) + "] = oT" + std::to_string(k) + ";\n";
    z += "}\n";
    *pzGlsl = z;
    // The result is stored only on success, so after a failure the caller's GLSL string is
    // unchanged and the error string tells the reason.
    return true;
}

}  // namespace d3d8
