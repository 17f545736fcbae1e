// The weapon requests as docs/protocol.md writes them down are the bytes the encoder sends: the
// page's sizes are the encoder's, and every field read at the page's offset and width holds the
// value the sender put in; the bytes the page calls unused are zero. An outside program that fires
// from the page alone speaks what our machines read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "gameplay/weapons/handler/weaponmsg.h"

namespace {

struct DocField {
    int32 nOffset;
    int32 nCount;     // values of the type in a row
    std::string zType;  // u8, u16, i32, u32, f32, f64, char, unused
    int32 nWidth;     // bytes of one value (char and unused: the whole field)
};

std::string ReadPage(void) {
    std::ifstream tFile(std::string(ZUL_SOURCE) + "/docs/protocol.md");
    std::stringstream t;
    t << tFile.rdbuf();
    return t.str();
}

// "20 u8 weapon id, 24 3 i32 shot origin ..., 26 6 unused": one field per item.
std::vector<DocField> ParseFields(const std::string& zCell) {
    std::vector<DocField> atFields;
    static const std::regex tItem(R"(^\s*(\d+) (?:(\d+) )?(u8|u16|u32|i32|f32|f64|char\[(\d+)\]|unused)(?=\s|$))");
    std::stringstream tIn(zCell);
    std::string zItem;
    while (std::getline(tIn, zItem, ',')) {
        std::smatch m;
        if (!std::regex_search(zItem, m, tItem)) continue;  // a continuation of the text before
        DocField t{std::stoi(m[1]), m[2].matched ? std::stoi(m[2]) : 1, m[3], 0};
        if (t.zType.rfind("char", 0) == 0) t.zType = "char", t.nWidth = std::stoi(m[4]);
        else if (t.zType == "unused") t.nWidth = t.nCount, t.nCount = 1;
        else t.nWidth = t.zType == "u8" ? 1 : t.zType == "u16" ? 2 : t.zType == "f64" ? 8 : 4;
        atFields.push_back(t);
    }
    return atFields;
}

// The page's weapon request section: the head rows and each code's size and fields.
struct DocWeaponRequests {
    std::vector<DocField> atHead;
    std::map<std::string, std::pair<int32, std::vector<DocField>>> tCodes;
};

DocWeaponRequests ParsePage(const std::string& zPage) {
    DocWeaponRequests t;
    size_t nAt = zPage.find("### Weapon requests");
    size_t nEnd = zPage.find("\n## ", nAt);
    std::stringstream tIn(zPage.substr(nAt, nEnd - nAt));
    std::string zLine;
    static const std::regex tHeadRow(R"(^\| (\d+) \| (?:(\d+) )?(u8|u16|u32|i32|unused|\d+) \|)");
    static const std::regex tCodeRow(R"(^\| (WS[A-Z]{2}) \([a-z]+\) \| (\d+) \| (.*) \|$)");
    while (std::getline(tIn, zLine)) {
        std::smatch m;
        if (std::regex_search(zLine, m, tCodeRow)) {
            t.tCodes[m[1]] = {std::stoi(m[2]), ParseFields(m[3])};
        } else if (std::regex_search(zLine, m, tHeadRow)) {
            // "| 17 | 3 | unused |" names its width as a count.
            std::string zType = m[3];
            if (std::isdigit((unsigned char)zType[0])) {
                t.atHead.push_back({std::stoi(m[1]), 1, "unused", std::stoi(zType)});
                continue;
            }
            int32 nWidth = zType == "u8" ? 1 : zType == "u16" ? 2 : 4;
            t.atHead.push_back({std::stoi(m[1]), m[2].matched ? std::stoi(m[2]) : 1, zType, nWidth});
        }
    }
    return t;
}

double ReadValue(const uint8* p, const DocField& t, int32 k) {
    const uint8* q = p + t.nOffset + k * t.nWidth;
    if (t.zType == "u8") return q[0];
    if (t.zType == "u16") return Bytes_Get16(q);
    if (t.zType == "u32") return Bytes_Get32(q);
    if (t.zType == "i32") return (int32)Bytes_Get32(q);
    if (t.zType == "f32") return Bytes_GetF32(q);
    return Bytes_GetF64(q);
}

// Reads every typed field of the page from the body in order and compares it with the values the
// sender put in; checks that unused bytes are zero and that every field lies inside the body.
void ExpectFields(const char* zCode, const uint8* pBody, int32 nSize, const std::vector<DocField>& atFields,
                  const std::vector<std::vector<double>>& atValues, const char* zName = nullptr) {
    size_t nValue = 0;
    for (const DocField& t : atFields) {
        ASSERT_LE(t.nOffset + t.nCount * t.nWidth, nSize) << zCode << " field at " << t.nOffset;
        if (t.zType == "unused") {
            for (int32 i = 0; i < t.nWidth; i++) EXPECT_EQ(pBody[t.nOffset + i], 0) << zCode << " at " << t.nOffset + i;
            continue;
        }
        if (t.zType == "char") {
            ASSERT_TRUE(zName) << zCode;
            EXPECT_EQ(std::string((const char*)pBody + t.nOffset), zName) << zCode;
            continue;
        }
        ASSERT_LT(nValue, atValues.size()) << zCode << ": the page has more fields than the test";
        const std::vector<double>& av = atValues[nValue++];
        ASSERT_EQ((size_t)t.nCount, av.size()) << zCode << " field at " << t.nOffset;
        for (int32 k = 0; k < t.nCount; k++)
            EXPECT_EQ(ReadValue(pBody, t, k), av[(size_t)k]) << zCode << " field at " << t.nOffset << " value " << k;
    }
    EXPECT_EQ(nValue, atValues.size()) << zCode << ": the page has fewer fields than the test";
}

WeaponMsgHeader Header(uint32 nCode) {
    WeaponMsgHeader t{};
    t.nCode = nCode;
    t.nNetTime = 0x01020304;
    t.nOwnerClientId = 7;
    t.nOwnerLevelId = 123;
    t.hasWeaponObject = 1;
    return t;
}

const std::vector<std::vector<double>> kHeadValues = {{0}, {0x01020304}, {7}, {123}, {1}};

TEST(ProtocolPage, WeaponRequestsStandAtThePagesOffsets) {
    const std::string zPage = ReadPage();
    ASSERT_FALSE(zPage.empty()) << "docs/protocol.md not found";
    DocWeaponRequests tDoc = ParsePage(zPage);
    ASSERT_EQ(tDoc.atHead.size(), 6u);
    ASSERT_EQ(tDoc.tCodes.size(), 5u);

    uint8 a[WEAPONMSG_MAX_SIZE];
    struct Case {
        const char* zCode;
        uint32 nCode;
        std::vector<std::vector<double>> atValues;
        const char* zName;
    };
    const Case atCases[] = {
        {"WSFR", WEAPONMSG_FIRE, {{0x21}, {1}, {0x33}, {0x44}, {1001, -2002, 3003}, {0.5, -1.25, 2.0}}, nullptr},
        {"WSRS", WEAPONMSG_RELEASE, {{5}, {1}, {2}, {1.5, -2.5, 4096.25}, {0.25, -0.75, 3.0}, {77}}, nullptr},
        {"WSRL", WEAPONMSG_RELOAD, {}, nullptr},
        {"WSZM", WEAPONMSG_ZOOM, {{-3}}, nullptr},
        {"WSAT", WEAPONMSG_ACTIVATE, {}, "Grenade"},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zCode);
        ASSERT_TRUE(tDoc.tCodes.count(c.zCode));
        const auto& tRow = tDoc.tCodes[c.zCode];
        memset(a, 0, sizeof(a));
        int32 nSize = 0;
        WeaponMsgHeader tHead = Header(c.nCode);
        if (c.nCode == WEAPONMSG_FIRE) {
            WeaponMsgFire t{};
            t.tHeader = tHead, t.nWeaponId = 0x21, t.nFireType = 1, t.nTicksHeld = 0x33, t.nItemId = 0x44;
            t.anOrigin[0] = 1001, t.anOrigin[1] = -2002, t.anOrigin[2] = 3003;
            t.avAngles[0] = 0.5f, t.avAngles[1] = -1.25f, t.avAngles[2] = 2.0f;
            nSize = WeaponMsg_WriteFire(a, &t);
        } else if (c.nCode == WEAPONMSG_RELEASE) {
            WeaponMsgRelease t{};
            t.tHeader = tHead, t.nWeaponId = 5, t.nFireType = 1, t.nFireMode = 2;
            t.avPosition[0] = 1.5, t.avPosition[1] = -2.5, t.avPosition[2] = 4096.25;
            t.avAngles[0] = 0.25f, t.avAngles[1] = -0.75f, t.avAngles[2] = 3.0f;
            t.nTicksHeld = 77;
            nSize = WeaponMsg_WriteRelease(a, &t);
        } else if (c.nCode == WEAPONMSG_RELOAD) {
            nSize = WeaponMsg_WriteReload(a, &tHead);
        } else if (c.nCode == WEAPONMSG_ZOOM) {
            WeaponMsgZoom t{};
            t.tHeader = tHead, t.nZoom = -3;
            nSize = WeaponMsg_WriteZoom(a, &t);
        } else {
            WeaponMsgActivate t{};
            t.tHeader = tHead;
            snprintf(t.zWeaponId, sizeof(t.zWeaponId), "%s", c.zName);
            nSize = WeaponMsg_WriteActivate(a, &t);
        }
        EXPECT_EQ(nSize, tRow.first);
        EXPECT_EQ(WeaponMsg_Size(c.nCode), tRow.first);
        // The code: four characters, the first the most significant byte of a little-endian word.
        EXPECT_EQ(Bytes_Get32(a), c.nCode);
        EXPECT_EQ(std::string((const char*)a, 4), (std::string{c.zCode[3], c.zCode[2], c.zCode[1], c.zCode[0]}));
        std::vector<DocField> atHead(tDoc.atHead.begin() + 1, tDoc.atHead.end());  // the code checked above
        std::vector<std::vector<double>> atHeadValues(kHeadValues.begin() + 1, kHeadValues.end());
        ExpectFields(c.zCode, a, nSize, atHead, atHeadValues);
        ExpectFields(c.zCode, a, nSize, tRow.second, c.atValues, c.zName);
        // The head and the fields cover the body: no byte is left that the page does not name.
        std::vector<bool> aisNamed((size_t)nSize, false);
        for (const std::vector<DocField>* ptList : std::initializer_list<const std::vector<DocField>*>{&tDoc.atHead, &tRow.second})
            for (const DocField& t : *ptList)
                for (int32 i = 0; i < t.nCount * t.nWidth && t.nOffset + i < nSize; i++) aisNamed[(size_t)(t.nOffset + i)] = true;
        for (int32 i = 0; i < nSize; i++) EXPECT_TRUE(aisNamed[(size_t)i]) << c.zCode << " byte " << i << " is not on the page";
    }
}

}  // namespace
