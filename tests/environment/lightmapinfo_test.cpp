// LightmapInfo over the converter's lightmapped room: the walk after load names a building by its
// level id and the objects below it by the next counters, loads the files that fit and gives the
// rest white sets, counts the texels; a nested LightmapInfo owns its subtree; "Calculate
// lightmaps" replaces every set by a blank one and "Update lightmaps" keeps them.
#include "environment/lightmapinfo.h"

#include <filesystem>

#include "app/appslots.h"
#include "app/infochannel.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "olm_file.h"
#include "render/d3d/direct3d.h"
#include "world/cameracube.h"
#include "world/modelobj_fixture.h"
#include "world/sector.h"
#include "support/slot_fake.h"

SLOTS_FAKE(App, AppSlots, APP_SLOTS);

namespace {

int32 GetNoMission() { return 0; }

class LightmapInfoTest : public ModelObjTest {
protected:
    AppSlotsFake tApp;
    std::vector<QTask*> aptInfo;
    LightmapDescription tRoom;
    int32 nRoomTexels = 0;

    // The game's start-up on to the lightmap descriptions' type, past the channels, the sector
    // types and the parameter and task-file modules.
    LightmapInfoTest() { zLastRow = "LightmapInfo_RegisterTaskType"; }
    void SetUp() override {
        ModelObjTest::SetUp();
        if (IsSkipped()) return;
        tApp.pfGetMapId = GetNoMission;
        tApp.InstallAlone();
        std::filesystem::create_directories("lightmaps");
        Lightmaps_Load();
        const ModelFileMesh& m = ModelObj_GetFirstHeader(MTP_GetVirModel("room"))->tFile;
        ASSERT_EQ(m.eType, MODELFILE_MESH_LIGHTMAP);
        tRoom.anSize = m.anLightmapSize;
        for (size_t i = 0; i + 1 < m.anLightmapSize.size(); i += 2)
            nRoomTexels += m.anLightmapSize[i] * m.anLightmapSize[i + 1];
    }
    void TearDown() override {
        if (ptWorld) {
            for (auto it = aptInfo.rbegin(); it != aptInfo.rend(); ++it) QTask_Delete(*it);
            Lightmaps_Free();
            LevelQTaskID_ClearAll();
            tApp.Remove();
        }
        ModelObjTest::TearDown();
    }
    LightmapInfo* Info(QTask* ptParent, const char* zFilename = "") {
        QTask* p = QTask_New(ptParent, LightmapInfo_GetType(), nullptr, __FILE__, __LINE__);
        aptInfo.push_back(p);
        LightmapInfo* ptInfo = reinterpret_cast<LightmapInfo*>(p);
        snprintf(ptInfo->zFilename, sizeof(ptInfo->zFilename), "%s", zFilename);
        return ptInfo;
    }
    static void AfterLoad(LightmapInfo* p) {
        QTask_TriggerQTaskEventNoContext(&p->tQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    }
    static void Press(LightmapInfo* p, uint8 LightmapInfo::*pnButton) {
        p->*pnButton = 1;
        QTask_TriggerQTaskEvent(&p->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    // A set for the room that the room accepts: its layout version and a date after its conversion.
    void PutRoomFile(const char* zName) {
        const ModelFileMesh& m = ModelObj_GetFirstHeader(MTP_GetVirModel("room"))->tFile;
        OlmSpec s;
        s.vVersion = m.vVersion;
        s.tDate = {2100, 1, 1, 0, 0, 0, 0};
        s.atSize.clear();
        for (size_t i = 0; i + 1 < m.anLightmapSize.size(); i += 2)
            s.atSize.push_back({m.anLightmapSize[i], m.anLightmapSize[i + 1]});
        ScratchFolder::Put(std::string("lightmaps/") + zName, MakeOlm(s));
    }
    static LightmapItem* ItemOf(RigidDynCubeObj* p) { return static_cast<LightmapItem*>(p->aptLightmap[0]); }
};

TEST_F(LightmapInfoTest, WalkAfterLoadNamesByLevelIdAndCounterAndCountsTexels) {
    if (IsSkipped()) return;
    RigidDynCubeObj* ptBuilding = Rigid("room", 0, 0, 10);
    RigidDynCubeObj* ptInside = Rigid("room", 1, 0, 10, 0.0f, T(ptBuilding));
    RigidDynCubeObj* ptAlone = Rigid("room", 5, 0, 10);
    LevelQTaskID_Set(12, T(ptBuilding));
    PutRoomFile("0012_0001_1.olm");
    LightmapInfo* p = Info(ptRoot);
    AfterLoad(p);
    ASSERT_NE(ItemOf(ptBuilding), nullptr);
    ASSERT_NE(ItemOf(ptInside), nullptr);
    ASSERT_NE(ItemOf(ptAlone), nullptr);
    EXPECT_STREQ(ItemOf(ptBuilding)->zName, "0012_0000_1.olm");
    EXPECT_STREQ(ItemOf(ptInside)->zName, "0012_0001_1.olm");
    EXPECT_STREQ(ItemOf(ptAlone)->zName, "-001_-001_1.olm");  // no id of its own or above it
    EXPECT_EQ(ItemOf(ptBuilding)->isFile, 0);
    EXPECT_EQ(ItemOf(ptInside)->isFile, 1);
    EXPECT_EQ(ItemOf(ptBuilding)->ptOwner, T(ptBuilding));
    EXPECT_EQ(ItemOf(ptBuilding)->ptPosition, &ptBuilding->tModelObj.tDynCubeObj.tQObj.tPosition);
    EXPECT_EQ(p->nTexelsAllocated, 3 * nRoomTexels);
    // A second walk finds the items by name and keeps their sets.
    LightmapSet* ptSet = ItemOf(ptInside)->ptSet;
    AfterLoad(p);
    EXPECT_EQ(ItemOf(ptInside)->ptSet, ptSet);
    EXPECT_EQ(Lightmap_GetItemCount(), 3);
}

TEST_F(LightmapInfoTest, NestedLightmapInfoOwnsItsSubtree) {
    if (IsSkipped()) return;
    RigidDynCubeObj* ptBuilding = Rigid("room", 0, 0, 10);
    RigidDynCubeObj* ptInside = Rigid("room", 1, 0, 10, 0.0f, T(ptBuilding));
    LevelQTaskID_Set(7, T(ptBuilding));
    LightmapInfo* ptOuter = Info(ptRoot);
    LightmapInfo* ptInner = Info(T(ptBuilding));
    AfterLoad(ptOuter);
    EXPECT_EQ(ItemOf(ptBuilding), nullptr);
    EXPECT_EQ(ptOuter->nTexelsAllocated, 0);
    // The inner one walks from its parent: the building and everything below it.
    AfterLoad(ptInner);
    ASSERT_NE(ItemOf(ptBuilding), nullptr);
    ASSERT_NE(ItemOf(ptInside), nullptr);
    EXPECT_STREQ(ItemOf(ptBuilding)->zName, "0007_0000_1.olm");
    EXPECT_STREQ(ItemOf(ptInside)->zName, "0007_0001_1.olm");
    EXPECT_EQ(ptInner->nTexelsAllocated, 2 * nRoomTexels);
}

// A building's rooms live in its interior container, not among its children: the walk reaches them
// there, after the building's own name, and they count for the numbered fallback files after load
// ("<Filename>_<index>.olm") as objects of the level table do; a plain object of no level id has
// no fallback. The indoor ambient light of the editor goes to the building.
TEST_F(LightmapInfoTest, RoomsAreNamedThroughTheInteriorContainerAndUseTheNumberedFallback) {
    if (IsSkipped()) return;
    {
        SectorObject* b = reinterpret_cast<SectorObject*>(QTask_New(ptRoot, SectorObject_GetType(), nullptr, __FILE__, __LINE__));
        b->ptInteriorContainer = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        RigidCreateInfo tInfo{};
        tInfo.pzModel = "room";
        tInfo.ptWorld = ptWorld;
        tInfo.tWorldOrientation = TurnY(0.0f);
        tInfo.tLocalOrientation = TurnY(0.0f);
        tInfo.nParentBone = -1;
        RigidDynCubeObj* ptRoom = reinterpret_cast<RigidDynCubeObj*>(
            QTask_New(b->ptInteriorContainer, Sector_GetType(), &tInfo, __FILE__, __LINE__));
        RigidDynCubeObj* ptPlain = Rigid("room", 5, 0, 10);
        PutRoomFile("hall_00000.olm");
        PutRoomFile("hall_00001.olm");
        LightmapInfo* p = Info(T(b), "hall");
        AfterLoad(p);
        ASSERT_NE(ItemOf(ptRoom), nullptr);
        EXPECT_STREQ(ItemOf(ptRoom)->zName, "-001_0000_1.olm");  // the walk's counter, past the building
        EXPECT_EQ(ItemOf(ptRoom)->isFile, 1);                    // from "hall_00000.olm"
        EXPECT_EQ(ItemOf(ptPlain), nullptr);                     // not below the LightmapInfo's parent
        LightmapInfo* ptRoot2 = Info(ptRoot, "hall");
        AfterLoad(ptRoot2);
        ASSERT_NE(ItemOf(ptPlain), nullptr);
        EXPECT_EQ(ItemOf(ptPlain)->isFile, 0);  // index -1: "hall_00001.olm" is not tried
        p->avIndoorsAmbient[0] = 0.25f, p->avIndoorsAmbient[1] = 0.5f, p->avIndoorsAmbient[2] = 0.75f;
        QTask_TriggerQTaskEvent(&p->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_FLOAT_EQ(b->avColour[0], 0.25f);
        EXPECT_FLOAT_EQ(b->avColour[2], 0.75f);
        for (auto it = aptInfo.rbegin(); it != aptInfo.rend(); ++it) QTask_Delete(*it);
        aptInfo.clear();
        QTask_Delete(T(b));
        QTask_Delete(T(ptPlain));
    }
}

TEST_F(LightmapInfoTest, CalculateGivesBlankSetsAndUpdateKeepsThem) {
    if (IsSkipped()) return;
    RigidDynCubeObj* ptBuilding = Rigid("room", 0, 0, 10);
    LevelQTaskID_Set(3, T(ptBuilding));
    PutRoomFile("0003_0000_1.olm");
    LightmapInfo* p = Info(ptRoot);
    Press(p, &LightmapInfo::isUpdate);
    EXPECT_EQ(ItemOf(ptBuilding)->isFile, 1);
    EXPECT_EQ(p->isUpdate, 0);  // the button springs back
    for (int i = 0; i < 2; i++) {
        Press(p, &LightmapInfo::isCalculate);
        EXPECT_EQ(ItemOf(ptBuilding)->isFile, 0);
        EXPECT_EQ(p->isCalculate, 0);
        for (const LightmapPage& t : ItemOf(ptBuilding)->ptSet->atPage)
            for (uint32 n : t.anTexel) ASSERT_EQ(n, LIGHTMAP_WHITE);
    }
    Press(p, &LightmapInfo::isUpdate);
    EXPECT_EQ(ItemOf(ptBuilding)->isFile, 0);
    EXPECT_EQ(p->nTexelsAllocated, nRoomTexels);
}

// Sampling reads the device texture of a page: 16-bit pages widen their channels to 8 bits.
TEST_F(LightmapInfoTest, SampleTexelWidensSixteenBitChannels) {
    if (IsSkipped()) return;
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ASSERT_NE(ptDevice, nullptr);
    const struct {
        D3DFORMAT eFormat;
        uint32 nPixel, nWant;
    } at[] = {
        {D3DFMT_R5G6B5, (0x1Bu << 11) | (0x2Au << 5) | 0x05u, 0xD8A828u},
        {D3DFMT_R5G6B5, 0xFFFFu, 0xF8FCF8u},
        {D3DFMT_A8R8G8B8, 0x80123456u, 0x123456u},
    };
    for (const auto& c : at) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(ptDevice->CreateTexture(4, 2, 1, 0, c.eFormat, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT r;
        ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        uint8* p = static_cast<uint8*>(r.pBits) + r.Pitch;  // row 1
        if (c.eFormat == D3DFMT_R5G6B5) {
            p[4] = (uint8)(c.nPixel & 0xFF), p[5] = (uint8)(c.nPixel >> 8);  // column 2
        } else {
            for (int k = 0; k < 4; k++) p[8 + k] = (uint8)(c.nPixel >> (8 * k));
        }
        t->UnlockRect(0);
        Texture tTexture{};
        tTexture.nWidth = 4, tTexture.nHeight = 2;
        tTexture.vScaleU = tTexture.vScaleV = 1.0f;
        tTexture.ptDeviceTexture = t;
        EXPECT_EQ(Lightmap_SampleTexel(&tTexture, 2.5f / 4, 1.5f / 2), c.nWant);
        EXPECT_EQ(Lightmap_SampleTexel(&tTexture, 0.1f, 0.1f), 0u);   // an empty texel
        EXPECT_EQ(Lightmap_SampleTexel(&tTexture, 1.5f, 0.5f), 0u);   // outside the page
        EXPECT_EQ(Lightmap_SampleTexel(&tTexture, -0.5f, 0.5f), 0u);
        t->Release();
    }
}

}  // namespace
