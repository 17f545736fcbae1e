// Vertex shaders in the layer: texts assemble into tokens, the devices take them with a
// declaration, the null backend records the constants, and whatever this layer cannot run is
// refused as the platform refuses it (an assembly error, or D3DERR_INVALIDCALL at creation).
#include <gtest/gtest.h>

#include <string>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "platform/d3d8/d3d8_scenes.h"
#include "platform/d3d8/d3dx8.h"

namespace {

// The tokens of a text, or its error text.
struct Assembled {
    HRESULT hResult;
    std::vector<DWORD> anTokens;
    std::string zErrors;
};
// The text goes in with its length, so its terminating zero is not assembled. Either buffer may
// come back null, so each is copied and released only when it is there, and the result owns its
// data once both are gone.
Assembled Assemble(const std::string& zText) {
    ID3DXBuffer *ptCode = nullptr, *ptErrors = nullptr;
    Assembled t;
    t.hResult = D3DXAssembleShader(zText.data(), (UINT)zText.size(), 0, nullptr, &ptCode, &ptErrors);
    if (ptCode) {
        const DWORD* pn = static_cast<const DWORD*>(ptCode->GetBufferPointer());
        // The buffer's size is in bytes and a token has four of them: the 13 tokens of the first
        // test come as 52 bytes.
        t.anTokens.assign(pn, pn + ptCode->GetBufferSize() / 4);
        ptCode->Release();
    }
    if (ptErrors) {
        t.zErrors = static_cast<const char*>(ptErrors->GetBufferPointer());
        ptErrors->Release();
    }
    return t;
}

// Stream 0 feeds v0 with four floats, stream 1 feeds v4 with a single one. A vertex therefore
// takes 16 bytes in the first and 4 in the second, the strides the draw test sets.
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_STREAM(1),
                              D3DVSD_REG(4, D3DVSDT_FLOAT1), D3DVSD_END()};

}  // namespace

TEST(ShaderAssembler, TextsBecomeTokens) {
    Assembled t = Assemble("vs.1.1\nmov oD0, v4.wwwx\nm3x4 r1, v0, c0 // rows c0-c3\nadd oPos, r1, -c14\n");
    ASSERT_EQ(t.hResult, D3D_OK) << t.zErrors;
    // A parameter token has bit 31 set, the register type from bit 28 and the register number in
    // the low bits. A destination has its write mask from bit 16 (0xF writes all four); a source
    // has two bits per component there, x lowest. So .wwwx is 3 | 3 << 2 | 3 << 4 | 0 = 0x3F, and
    // a source without a swizzle is 0xE4. Bit 24 negates, as in -c14. The comment in the text
    // leaves no token.
    const std::vector<DWORD> anExpected = {
        0xFFFE0101u,
        1, 0x80000000u | (5u << 28) | (0xFu << 16), 0x80000000u | (1u << 28) | (0x3Fu << 16) | 4,  // mov: wwwx
        22, 0x80000000u | (0xFu << 16) | 1, 0x80000000u | (1u << 28) | (0xE4u << 16), 0x80000000u | (2u << 28) | (0xE4u << 16),
        2, 0x80000000u | (4u << 28) | (0xFu << 16), 0x80000000u | (0xE4u << 16) | 1,
        0x80000000u | (2u << 28) | (0xE4u << 16) | (1u << 24) | 14,
        0xFFFF};
    EXPECT_EQ(t.anTokens, anExpected);
}

TEST(ShaderAssembler, WhatItCannotRunIsAnError) {
    struct Case {
        const char* zText;
        const char* zError;
    };
    const Case at[] = {
        {"vs.2.0\nmov oPos, v0\n", "(1): error: the text must begin with vs.1.0 or vs.1.1"},
        {"vs.1.1\nlogp oPos, v0\n", "(2): error: unknown instruction 'logp'"},
        {"vs.1.1\nmov oPos, v16\n", "(2): error: unknown register 'v16'"},
        {"vs.1.1\nmov c0, v0\n", "(2): error: 'c0' cannot be written"},
        {"vs.1.1\nmov r0, oPos\n", "(2): error: 'oPos' cannot be read"},
        {"vs.1.1\nadd r0, v0\n", "(2): error: 'add' takes 3 operands"},
        {"vs.1.1\nmov r0.yx, v0\n", "(2): error: bad write mask '.yx'"},
        {"vs.1.1\nmov r0, v0.q\n", "(2): error: bad swizzle '.q'"},
        {"", "(1): error: empty shader text"},
    };
    for (const Case& c : at) {
        Assembled t = Assemble(c.zText);
        EXPECT_EQ(t.hResult, D3DXERR_INVALIDDATA) << c.zText;
        // Only the first line of the error text is compared. Without a line break find returns
        // npos, and substr then keeps the whole text.
        EXPECT_EQ(t.zErrors.substr(0, t.zErrors.find('\n')), c.zError) << c.zText;
    }
}

class NullShaders : public ::testing::Test {
protected:
    // Recording starts before the device is made, so the record is emptied at the end and a test
    // finds only its own calls there. When the assertion fails, GoogleTest skips the test's body
    // but still runs TearDown.
    void SetUp() override {
        D3D8_SetBackend("null");
        D3D8Null_Configure(D3D8Null_DefaultConfig());
        D3D8_SetRecording(1);  // the record shows the constants set
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS tParams = scenes::Params(nullptr);
        ASSERT_EQ(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                      &ptDevice),
                  D3D_OK);
        D3D8_ClearCalls();
    }
    // The pointers are tested because SetUp may have stopped early. The backend, the recording and
    // the record outlive the fixture, so they are put back for the tests that follow.
    void TearDown() override {
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        D3D8_SetBackend(nullptr);
    }
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
};

TEST_F(NullShaders, CapsReportVs11AndTheDeviceKeepsShadersAndConstants) {
    D3DCAPS8 tCaps{};
    ptDevice->GetDeviceCaps(&tCaps);
    // The low word holds the major version above the minor one: 0x0101 is 1.1.
    EXPECT_EQ(tCaps.VertexShaderVersion & 0xFFFF, 0x0101u);
    EXPECT_EQ(tCaps.MaxVertexShaderConst, 96u);
    Assembled t = Assemble("vs.1.0\nmov oFog, v0.w\nmul oT0.xy, v0.xy, c11\nm3x4 r1, v0, c0\nadd oPos, r1, c14\n");
    ASSERT_EQ(t.hResult, D3D_OK);
    DWORD nHandle = 0;
    ASSERT_EQ(ptDevice->CreateVertexShader(kDeclaration, t.anTokens.data(), &nHandle, 0), D3D_OK);
    // SetVertexShader takes a handle or a vertex format code in the same argument. The codes the
    // scenes pass lie below 0x10000, so a handle from there up cannot be mistaken for one of them.
    EXPECT_GE(nHandle, 0x10000u);
    EXPECT_EQ(ptDevice->SetVertexShader(nHandle), D3D_OK);
    // The translation the gl backend compiles: the matrix reads four rows, c0 to c3.
    std::string zGlsl = D3D8_GetShaderGlsl(ptDevice, nHandle);
    EXPECT_NE(zGlsl.find("attribute vec4 v0;"), std::string::npos);
    EXPECT_NE(zGlsl.find("r1 = vec4(dot((v0).xyz, (c[0]).xyz), dot((v0).xyz, (c[1]).xyz), dot((v0).xyz, "
                         "(c[2]).xyz), dot((v0).xyz, (c[3]).xyz));"),
              std::string::npos)
        << zGlsl;
    // A short swizzle repeats its last component, so .xy reads as .xyyy, and the write mask then
    // keeps two of the four.
    EXPECT_NE(zGlsl.find("oT0.xy = (v0.xyyy * c[11]).xy;"), std::string::npos) << zGlsl;
    EXPECT_NE(zGlsl.find("oFog.x = (v0.wwww).x;"), std::string::npos) << zGlsl;
    const float av[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The count is in registers of four floats: two registers from c11 take all eight values and
    // fill c11 and c12.
    EXPECT_EQ(ptDevice->SetVertexShaderConstant(11, av, 2), D3D_OK);
    float avBack[8] = {};
    EXPECT_EQ(ptDevice->GetVertexShaderConstant(11, avBack, 2), D3D_OK);
    EXPECT_EQ(std::vector<float>(avBack, avBack + 8), std::vector<float>(av, av + 8));
    ASSERT_FALSE(D3D8_GetCalls().empty());
    // The last call on record is the set, although a get came after it: reading constants back is
    // not recorded. The record holds the first register, the register count, and the first and
    // last float.
    const D3D8Call& tCall = D3D8_GetCalls().back();
    EXPECT_EQ(tCall.eOp, D3D8OP_SETVSCONSTANT);
    EXPECT_EQ(tCall.a, 11u);
    EXPECT_EQ(tCall.b, 2u);
    EXPECT_EQ(tCall.f, 1.0f);
    EXPECT_EQ(tCall.g, 8.0f);
    // c95 exists, but two registers from there would need c96, and the whole call is refused.
    EXPECT_EQ(ptDevice->SetVertexShaderConstant(95, av, 2), D3DERR_INVALIDCALL);  // past c95
    // The shader is still the current one when it is deleted. Afterwards its handle can be neither
    // set nor deleted again.
    EXPECT_EQ(ptDevice->DeleteVertexShader(nHandle), D3D_OK);
    EXPECT_EQ(ptDevice->SetVertexShader(nHandle), D3DERR_INVALIDCALL);
    EXPECT_EQ(ptDevice->DeleteVertexShader(nHandle), D3DERR_INVALIDCALL);
}

TEST_F(NullShaders, BadDeclarationsAndTokensAreRefused) {
    Assembled t = Assemble("vs.1.1\nmov oPos, v0\n");
    // Starts at a value other than zero, so that the check below shows the refused call clearing
    // it.
    DWORD nHandle = 7;
    // The input registers are v0 to v15, so 16 is the first one out of range.
    const DWORD anBadRegister[] = {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT4), D3DVSD_END()};
    EXPECT_EQ(ptDevice->CreateVertexShader(anBadRegister, t.anTokens.data(), &nHandle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(nHandle, 0u);
    // The register comes before any stream is named, so it has no source.
    const DWORD anNoStream[] = {D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_END()};
    EXPECT_EQ(ptDevice->CreateVertexShader(anNoStream, t.anTokens.data(), &nHandle, 0), D3DERR_INVALIDCALL);
    std::vector<DWORD> anUnknown = t.anTokens;
    // Token 0 is the version, so token 1 is the first instruction.
    anUnknown[1] = 0x42;  // no such instruction
    EXPECT_EQ(ptDevice->CreateVertexShader(kDeclaration, anUnknown.data(), &nHandle, 0), D3DERR_INVALIDCALL);
    std::vector<DWORD> anPixel = t.anTokens;
    anPixel[0] = 0xFFFF0101u;  // a pixel shader's version
    EXPECT_EQ(ptDevice->CreateVertexShader(kDeclaration, anPixel.data(), &nHandle, 0), D3DERR_INVALIDCALL);
}

TEST_F(NullShaders, ADrawReadsOnlyInsideTheDeclaredStreams) {
    Assembled t = Assemble("vs.1.1\nmov oPos, v0\nmov oD0, v4.x\n");
    DWORD nHandle = 0;
    ASSERT_EQ(ptDevice->CreateVertexShader(kDeclaration, t.anTokens.data(), &nHandle, 0), D3D_OK);
    IDirect3DVertexBuffer8 *ptPositions = nullptr, *ptWeights = nullptr;
    IDirect3DIndexBuffer8* ptIndices = nullptr;
    ASSERT_EQ(ptDevice->CreateVertexBuffer(4 * 16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &ptPositions), D3D_OK);
    ASSERT_EQ(ptDevice->CreateVertexBuffer(3 * 4, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &ptWeights), D3D_OK);
    ASSERT_EQ(ptDevice->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ptIndices), D3D_OK);
    BYTE* pn = nullptr;
    ptIndices->Lock(0, 0, &pn, 0);
    // The first triangle stays within vertices 0 to 2; only the second reaches vertex 3.
    const uint16_t an[6] = {0, 1, 2, 2, 1, 3};
    memcpy(pn, an, sizeof(an));
    ptIndices->Unlock();
    ptDevice->SetVertexShader(nHandle);
    ptDevice->SetStreamSource(0, ptPositions, 16);
    ptDevice->SetStreamSource(1, ptWeights, 4);
    ptDevice->SetIndices(ptIndices, 0);
    // Four vertices in stream 0 but three weights in stream 1: index 3 reads past stream 1.
    EXPECT_EQ(ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // One triangle reads up to index 2, which ends exactly at the 12th and last byte of stream 1.
    EXPECT_EQ(ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
    // The declaration still names stream 1, so the draw that just passed is refused once nothing
    // is bound there.
    ptDevice->SetStreamSource(1, nullptr, 0);
    EXPECT_EQ(ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    ptIndices->Release();
    ptWeights->Release();
    ptPositions->Release();
}
