// D3DX's vertex-shader assembler, our own: a vs.1.x text into the tokens of d3d8_shader.h. One
// instruction a line: the opcode, then the destination and the sources separated by commas; a
// register is r#, v#, c#, oPos, oFog, oD#, oT#, with an optional ".mask" (destination) or
// ".swizzle" (source, a short one repeats its last letter) and a "-" before a source.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8_shader.h"
#include "platform/d3d8/d3dx8.h"

namespace {

// Assembly runs line by line in D3DXAssembleShader: it cuts comments, takes the version from the
// first non-blank line, looks up each opcode and hands each operand to ParseOperand, which returns
// one packed token or a reason. Tokens and error messages gather side by side, so one call reports
// the errors of many lines. Either the tokens or the error text then leaves in a Buffer, a
// reference-counted byte copy that the receiver must Release. A single error means that no shader
// comes back.
class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(const void* pxData, size_t nSize) : an(static_cast<const BYTE*>(pxData), static_cast<const BYTE*>(pxData) + nSize) {}
    unsigned AddRef() override { return ++nRefs; }
    // The count is copied to a local because the object no longer exists after the delete. The
    // pointer from GetBufferPointer dies with the last reference.
    unsigned Release() override {
        unsigned n = --nRefs;
        if (!n) delete this;
        return n;
    }
    void* GetBufferPointer() override { return an.data(); }
    DWORD GetBufferSize() override { return (DWORD)an.size(); }

private:
    std::vector<BYTE> an;
    // A new buffer starts with the creator's reference, so one Release without an AddRef destroys
    // it.
    unsigned nRefs = 1;
};

}  // namespace

namespace d3d8 {
// Buffer has internal linkage, so this is how code outside this file makes one. The bytes are
// copied; the caller may free its own at once and owns the returned reference.
ID3DXBuffer* NewD3DXBuffer(const void* pxData, size_t nSize) { return new Buffer(pxData, nSize); }
}  // namespace d3d8

namespace {

std::string Trim(const std::string& z) {
    // The casts below keep bytes above 127 from reaching isspace as negative values, which is
    // undefined. Text of blanks only ends with a equal to b and gives an empty string.
    size_t a = 0, b = z.size();
    while (a < b && isspace((unsigned char)z[a])) a++;
    while (b > a && isspace((unsigned char)z[b - 1])) b--;
    return z.substr(a, b - a);
}

// One register operand; false with the reason for anything this layer does not know.
bool ParseOperand(const std::string& zIn, bool isDest, DWORD* pnToken, std::string* pzError) {
    std::string z = Trim(zIn);
    bool isNegated = false;
    if (!z.empty() && z[0] == '-') {
        if (isDest) return *pzError = "a destination cannot be negated", false;
        isNegated = true;
        z = Trim(z.substr(1));
    }
    std::string zSuffix;
    size_t nDot = z.find('.');
    // The suffix is cut off before the register is matched, so the comparisons below see the bare
    // name. A dot with nothing after it counts as no suffix.
    if (nDot != std::string::npos) zSuffix = z.substr(nDot + 1), z = z.substr(0, nDot);
    DWORD nType = 0, nNumber = 0, nLimit = 0;
    // Accepts only digits from nAt to the end of the name, and a number below nMax. "oT7" passes
    // with nMax 8, "oT8" and a bare "oT" do not.
    auto number = [&](size_t nAt, DWORD nMax) {
        if (nAt >= z.size()) return false;
        for (size_t k = nAt; k < z.size(); k++)
            if (!isdigit((unsigned char)z[k])) return false;
        // Three digits at most, checked before the conversion so that atoi cannot overflow.
        if (z.size() - nAt > 3) return false;
        nNumber = (DWORD)atoi(z.c_str() + nAt);
        nLimit = nMax;
        return nNumber < nMax;
    };
    bool isKnown = false;
    // The two-letter output names are tried before the single letters. An empty operand matches
    // none of them, since z[0] is then the terminating zero, and ends as an unknown register.
    if (z == "oPos") nType = d3d8::D3DSPR_RASTOUT, nNumber = 0, isKnown = true;
    else if (z == "oFog") nType = d3d8::D3DSPR_RASTOUT, nNumber = 1, isKnown = true;
    else if (z.rfind("oD", 0) == 0) nType = d3d8::D3DSPR_ATTROUT, isKnown = number(2, 2);
    else if (z.rfind("oT", 0) == 0) nType = d3d8::D3DSPR_TEXCRDOUT, isKnown = number(2, 8);
    else if (z[0] == 'r') nType = d3d8::D3DSPR_TEMP, isKnown = number(1, D3D8_VS_TEMPS);
    else if (z[0] == 'v') nType = d3d8::D3DSPR_INPUT, isKnown = number(1, D3D8_VS_INPUTS);
    else if (z[0] == 'c') nType = d3d8::D3DSPR_CONST, isKnown = number(1, D3D8_VS_CONSTANTS);
    (void)nLimit;
    if (!isKnown) return *pzError = "unknown register '" + Trim(zIn) + "'", false;
    bool isOutput = nType == d3d8::D3DSPR_RASTOUT || nType == d3d8::D3DSPR_ATTROUT || nType == d3d8::D3DSPR_TEXCRDOUT;
    if (isDest && (nType == d3d8::D3DSPR_INPUT || nType == d3d8::D3DSPR_CONST))
        return *pzError = "'" + z + "' cannot be written", false;
    if (!isDest && isOutput) return *pzError = "'" + z + "' cannot be read", false;
    // Bit 31 marks a parameter token, the type starts at bit 28 and the number fills the low bits.
    // Source c12 without a suffix gives 0x80E4000C plus its type bits.
    DWORD nToken = 0x80000000u | (nType << 28) | nNumber;
    if (isDest) {
        DWORD nMask = 0;
        int nLast = -1;
        for (char c : zSuffix) {
            const char* pc = strchr("xyzw", c);
            if (!c || !pc || (int)(pc - "xyzw") <= nLast) return *pzError = "bad write mask '." + zSuffix + "'", false;
            nLast = (int)(pc - "xyzw");
            nMask |= 1u << nLast;
        }
        // No mask means that all four components are written.
        nToken |= (zSuffix.empty() ? 0xFu : nMask) << 16;
    } else {
        if (zSuffix.size() > 4) return *pzError = "bad swizzle '." + zSuffix + "'", false;
        // The identity swizzle, two bits a component with x lowest: 0 | 1 << 2 | 2 << 4 | 3 << 6
        // is 0xE4.
        DWORD nSwizzle = 0xE4;
        if (!zSuffix.empty()) {
            nSwizzle = 0;
            int nLast = 0;
            // It runs over all four components even for a short suffix; past its end nLast keeps
            // the last letter. ".xy" selects x, y, y, y, which is 0x54.
            for (int k = 0; k < 4; k++) {
                if (k < (int)zSuffix.size()) {
                    const char* pc = strchr("xyzw", zSuffix[k]);
                    if (!zSuffix[k] || !pc) return *pzError = "bad swizzle '." + zSuffix + "'", false;
                    nLast = (int)(pc - "xyzw");
                }
                nSwizzle |= (DWORD)nLast << (2 * k);
            }
        }
        nToken |= nSwizzle << 16;
        if (isNegated) nToken |= 1u << 24;
    }
    *pnToken = nToken;
    return true;
}

}  // namespace

HRESULT D3DXAssembleShader(const void* pSrcData, UINT nSrcDataLen, DWORD nFlags, ID3DXBuffer** ppConstants,
                           ID3DXBuffer** ppCompiledShader, ID3DXBuffer** ppCompilationErrors) {
    (void)nFlags;
    // Outputs are cleared before any check, so a caller never sees a stale pointer after a
    // failure. No path fills ppConstants.
    if (ppConstants) *ppConstants = nullptr;
    if (ppCompiledShader) *ppCompiledShader = nullptr;
    if (ppCompilationErrors) *ppCompilationErrors = nullptr;
    if (!pSrcData) return D3DERR_INVALIDCALL;
    std::string zText(static_cast<const char*>(pSrcData), nSrcDataLen);
    std::vector<DWORD> anTokens;
    std::string zErrors;
    int nLine = 0;
    bool isVersion = false;
    size_t nAt = 0;
    // The <= lets the last line through without a newline. nAt then becomes size + 1, which ends
    // the loop.
    while (nAt <= zText.size()) {
        size_t nEnd = zText.find('\n', nAt);
        if (nEnd == std::string::npos) nEnd = zText.size();
        std::string zLine = zText.substr(nAt, nEnd - nAt);
        nAt = nEnd + 1;
        nLine++;
        for (const char* zComment : {"//", ";"}) {
            size_t n = zLine.find(zComment);
            if (n != std::string::npos) zLine = zLine.substr(0, n);
        }
        zLine = Trim(zLine);
        if (zLine.empty()) continue;
        char zWhere[32];
        snprintf(zWhere, sizeof(zWhere), "(%d): error: ", nLine);
        if (!isVersion) {
            if (zLine == "vs.1.0") anTokens.push_back(D3DVS_VERSION(1, 0));
            else if (zLine == "vs.1.1") anTokens.push_back(D3DVS_VERSION(1, 1));
            else zErrors += std::string(zWhere) + "the text must begin with vs.1.0 or vs.1.1\n";
            // Set even when the version is wrong, so that error appears once and the remaining
            // lines are still checked.
            isVersion = true;
            continue;
        }
        size_t nSpace = zLine.find_first_of(" \t");
        std::string zOp = zLine.substr(0, nSpace);
        const d3d8::ShaderInstructionInfo* ptInfo = d3d8::ShaderInstruction_Find(zOp.c_str());
        if (!ptInfo) {
            zErrors += std::string(zWhere) + "unknown instruction '" + zOp + "'\n";
            continue;
        }
        std::vector<std::string> azOperands;
        std::string zRest = nSpace == std::string::npos ? "" : zLine.substr(nSpace);
        // The <= keeps an empty operand after a trailing comma: "mov r0, c1," counts three and is
        // refused. An opcode alone yields none.
        for (size_t nFrom = 0; !Trim(zRest).empty() && nFrom <= zRest.size();) {
            size_t nComma = zRest.find(',', nFrom);
            if (nComma == std::string::npos) nComma = zRest.size();
            azOperands.push_back(zRest.substr(nFrom, nComma - nFrom));
            nFrom = nComma + 1;
        }
        // Each instruction but nop takes one destination, which comes first, plus its sources.
        int nWanted = ptInfo->nOpcode == d3d8::D3DSIO_NOP ? 0 : ptInfo->nSources + 1;
        if ((int)azOperands.size() != nWanted) {
            zErrors += std::string(zWhere) + "'" + zOp + "' takes " + std::to_string(nWanted) + " operands\n";
            continue;
        }
        // The tokens gather apart from anTokens, so a line with a bad operand adds nothing.
        std::vector<DWORD> anInstruction = {ptInfo->nOpcode};
        std::string zError;
        for (int k = 0; k < nWanted; k++) {
            DWORD nToken = 0;
            if (!ParseOperand(azOperands[(size_t)k], k == 0, &nToken, &zError)) break;
            anInstruction.push_back(nToken);
        }
        if (!zError.empty()) {
            zErrors += std::string(zWhere) + zError + "\n";
            continue;
        }
        anTokens.insert(anTokens.end(), anInstruction.begin(), anInstruction.end());
    }
    if (!isVersion) zErrors += "(1): error: empty shader text\n";
    anTokens.push_back(d3d8::D3DSIO_END);
    if (!zErrors.empty()) {
        // The size includes the terminating zero, so the buffer can be read as a C string.
        if (ppCompilationErrors) *ppCompilationErrors = new Buffer(zErrors.c_str(), zErrors.size() + 1);
        return D3DXERR_INVALIDDATA;
    }
    if (ppCompiledShader) *ppCompiledShader = new Buffer(anTokens.data(), anTokens.size() * sizeof(DWORD));
    return D3D_OK;
}
