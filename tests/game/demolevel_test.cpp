// The demo mission of the built content: its placed props (the crates and the lamps) carry the
// models their object file names, standing as they were built; the house is a building of two
// rooms joined by portals; its level flow sets up the listener, and the ambient sounds follow the
// props they are placed under.
#include "demolevel_fixture.h"

#include <chrono>

#include "base/qreference.h"
#include "environment/lightmap.h"
#include "gameplay/objects/level/building.h"
#include "gameplay/objects/level/levelflow.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/modelportal.h"
#include "sound/sounddefs.h"
#include "sound/soundedit.h"
#include "world/editrigidobj.h"
#include "world/rigidmodelobj.h"
#include "world/worldquery.h"

namespace {

// Where a placed model object stands (every prop and building is a model object first).
const Vector3d& PositionOf(QTask* ptQTask) { return reinterpret_cast<ModelObj*>(ptQTask)->tDynCubeObj.tQObj.tPosition; }

TEST_F(DemoLevel, PropsCarryTheirModelsUnturned) {
    ASSERT_TRUE(IsLevelLoaded());
    const struct {
        int32 nId;
        const char* zModel;
    } atProps[] = {{21, "crate"}, {22, "crate"}, {23, "crate"}, {24, "crate"},
                   {30, "lamp"},  {31, "lamp"},  {32, "lamp"}};
    for (const auto& t : atProps) {
        SCOPED_TRACE(t.nId);
        QTask* ptQTask = LevelQTaskID_GetTask(t.nId);
        ASSERT_NE(ptQTask, nullptr);
        ASSERT_EQ(QTask_GetType(ptQTask), EditRigidObj_GetType());
        const EditRigidObj* o = reinterpret_cast<const EditRigidObj*>(ptQTask);
        EXPECT_STREQ(o->zModel, t.zModel);
        const ModelObj* m = &o->tInterior.tRigid.tModelObj;
        ASSERT_NE(m->ptModel, nullptr);
        EXPECT_STREQ(m->ptModel->zName, t.zModel);
        EXPECT_GT(m->ptModel->nLod, 0);
        for (int k = 0; k < 9; k++) EXPECT_FLOAT_EQ(m->tOrientation.avM[k], k % 4 == 0 ? 1.0f : 0.0f) << k;
    }
}

// The house (id 20) is a building: the shell's model in the world octree where the object file puts
// it, and the two rooms its attach points name, standing with it, joined by the door portals of
// their models (the west room's outer door and inner door, the east room's inner door).
TEST_F(DemoLevel, TheHouseIsABuildingOfTwoRoomsJoinedByPortals) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptQTask = LevelQTaskID_GetTask(20);
    ASSERT_NE(ptQTask, nullptr);
    ASSERT_EQ(QTask_GetType(ptQTask), Building_GetType());
    Building* b = reinterpret_cast<Building*>(ptQTask);
    EXPECT_STREQ(b->zModel, "house");
    const ModelObj* m = &b->tSectorObject.tSector.tRigid.tModelObj;
    ASSERT_NE(m->ptModel, nullptr);
    EXPECT_STREQ(m->ptModel->zName, "house");
    EXPECT_TRUE(DynCubeObj_IsRegistered(&m->tDynCubeObj));
    EXPECT_DOUBLE_EQ(PositionOf(ptQTask).vX, 4.0 * 4096.0);
    EXPECT_DOUBLE_EQ(PositionOf(ptQTask).vY, 34.0 * 4096.0);
    ASSERT_NE(b->tSectorObject.ptInteriorContainer, nullptr);
    const struct {
        const char* zModel;
        int32 nPortals;
    } atRooms[] = {{"roomwest", 2}, {"roomeast", 1}};
    QTask* ptRoom = QTask_GetFirstChild(b->tSectorObject.ptInteriorContainer);
    for (const auto& t : atRooms) {
        SCOPED_TRACE(t.zModel);
        ASSERT_NE(ptRoom, nullptr);
        const ModelObj* r = reinterpret_cast<const ModelObj*>(ptRoom);
        ASSERT_NE(r->ptModel, nullptr);
        EXPECT_STREQ(r->ptModel->zName, t.zModel);
        const MeshHeader* H = ModelObj_GetFirstHeader(r->ptModel);
        ASSERT_NE(H, nullptr);
        EXPECT_EQ(ModelPortal_Count(&H->tFile), t.nPortals);
        EXPECT_DOUBLE_EQ(PositionOf(ptRoom).vX, PositionOf(ptQTask).vX);
        EXPECT_DOUBLE_EQ(PositionOf(ptRoom).vY, PositionOf(ptQTask).vY);
        ptRoom = QTask_GetNextSibling(ptRoom);
    }
    EXPECT_EQ(ptRoom, nullptr);
}

// The rooms are lightmapped: the LightmapInfo under the house names their lightmaps after the house
// (id 20) and their order, and loads each from the mission's pack (not the blank white set of a
// missing or refused file): one page of the size the model gives, whose light a hit on the floor
// reads. The draw record carries the page's device texture.
TEST_F(DemoLevel, TheRoomsAreLitByTheBakedLightmapsOfTheMissionsPack) {
    ASSERT_TRUE(IsLevelLoaded());
    Building* b = reinterpret_cast<Building*>(LevelQTaskID_GetTask(20));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->tSectorObject.ptInteriorContainer, nullptr);
    const char* const azName[] = {"0020_0001_1.olm", "0020_0002_1.olm"};
    QTask* ptRoom = QTask_GetFirstChild(b->tSectorObject.ptInteriorContainer);
    for (const char* zName : azName) {
        SCOPED_TRACE(zName);
        ASSERT_NE(ptRoom, nullptr);
        RigidDynCubeObj* r = reinterpret_cast<RigidDynCubeObj*>(ptRoom);
        LightmapItem* ptItem = Lightmap_FindItem(zName);
        ASSERT_NE(ptItem, nullptr);
        EXPECT_EQ(r->aptLightmap[0], ptItem);
        EXPECT_EQ(ptItem->isFile, 1);
        ASSERT_NE(ptItem->ptSet, nullptr);
        ASSERT_EQ(ptItem->ptSet->nPages, 1);
        ASSERT_EQ(ptItem->tDescription.anSize.size(), 2u);
        const Texture* ptPage = Lightmap_GetItemPage(ptItem, 0);
        ASSERT_NE(ptPage, nullptr);
        EXPECT_EQ(ptPage->nWidth, ptItem->tDescription.anSize[0]);
        EXPECT_EQ(ptPage->nHeight, ptItem->tDescription.anSize[1]);
        EXPECT_EQ(Lightmap_GetItemPage(ptItem, 1), nullptr);
        MeshDrawObject* ptDrawn = RigidDynCubeObj_GetDrawObject(r);
        ASSERT_EQ(ptDrawn->aptLightmap[0].size(), 1u);
        EXPECT_EQ((void*)ptDrawn->aptLightmap[0][0], ptPage->ptDeviceTexture);
        EXPECT_TRUE(ptDrawn->aptLightmap[1].empty());
        ptRoom = QTask_GetNextSibling(ptRoom);
    }
    // What the lightmap says is the light of the rooms' surfaces: the floor of the west room, hit
    // on its upper face, is brighter under its lamp than in its south-west corner.
    QTask* ptWest = QTask_GetFirstChild(b->tSectorObject.ptInteriorContainer);
    auto FloorLight = [&](double x, double y) {
        const Vector3d& h = PositionOf(&b->tSectorObject.tSector.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
        Vector3d S{h.vX + x * 4096.0, h.vY + y * 4096.0, 1.5 * 4096.0}, E{S.vX, S.vY, -1.0 * 4096.0};
        TraceResult r{};
        TraceQuery q{&S, &E, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, -1, WORLD_TRACE_MAGIC, &r};
        QTask_TriggerQTaskEvent(ptWest, QTASK_EVENT_TRACELINES, &q);
        EXPECT_TRUE(r.isHit) << x << ", " << y;
        EXPECT_NEAR(r.tHitPoint.vZ, 0.25 * 4096.0, 1.0);
        // The floor's top is its front: the models are not made inside out.
        EXPECT_GT(r.tNormal.vZ, 0.99f);
        return r.vBrightness;
    };
    EXPECT_GT(FloorLight(-2.5, 0.8), 1.5f * FloorLight(-4.7, -2.7));
    // The shell is not lightmapped: its slot stays empty and it is drawn lit. Nothing else is named.
    EXPECT_EQ(b->tSectorObject.tSector.tRigid.aptLightmap[0], nullptr);
    EXPECT_EQ(Lightmap_GetItemCount(), 2);
}

// The building leaves the world and comes back at its editor position, its rooms with it; after an
// attachment update its editor position and orientation are where it stands, so that a saved
// object file keeps the place.
TEST_F(DemoLevel, TheHouseLeavesTheWorldAndComesBackWhereItsParametersSay) {
    ASSERT_TRUE(IsLevelLoaded());
    QTask* ptQTask = LevelQTaskID_GetTask(20);
    ASSERT_NE(ptQTask, nullptr);
    Building* b = reinterpret_cast<Building*>(ptQTask);
    ModelObj* m = &b->tSectorObject.tSector.tRigid.tModelObj;
    DynCubeObjRemoveContext tRemove{m->ptWorld};
    QTask_TriggerQTaskEvent(ptQTask, DynCubeObj_GetRemoveEvent(), &tRemove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&m->tDynCubeObj));
    b->vPositionParam.vX += 4096.0;
    DynCubeObjRegisterContext tContext{0, m->ptWorld, 2};
    QTask_TriggerQTaskEvent(ptQTask, DynCubeObj_GetRegisterEvent(), &tContext);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&m->tDynCubeObj));
    EXPECT_DOUBLE_EQ(PositionOf(ptQTask).vX, 5.0 * 4096.0);
    QTask_TriggerOptionalQTaskEventNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
    EXPECT_DOUBLE_EQ(b->vPositionParam.vX, PositionOf(ptQTask).vX);
    EXPECT_DOUBLE_EQ(b->vPositionParam.vY, PositionOf(ptQTask).vY);
    for (int k = 0; k < 9; k++) EXPECT_FLOAT_EQ(b->tOrientationParam.avM[k], m->tOrientation.avM[k]) << k;
    QTask* ptRoom = QTask_GetFirstChild(b->tSectorObject.ptInteriorContainer);
    ASSERT_NE(ptRoom, nullptr);
    EXPECT_DOUBLE_EQ(PositionOf(ptRoom).vX, PositionOf(ptQTask).vX);
}

// The level flow (id 41, made last) counts the level's ticks and sets up the listener, which
// follows the camera the level is seen through; the wind,
// the birds and the lake are sound instances of the mission's definitions, each at the prop whose
// sound manager keeps it; the music is on.
TEST_F(DemoLevel, TheLevelFlowSetsUpTheListenerAndTheAmbientSoundsStandAtTheirProps) {
    ASSERT_TRUE(IsLevelLoaded());
    LevelFlow* ptFlow = LevelFlow_Get();
    ASSERT_NE(ptFlow, nullptr);
    EXPECT_EQ(&ptFlow->tQTask, LevelQTaskID_GetTask(41));
    EXPECT_FLOAT_EQ(ptFlow->vStartTime, 12.0f);
    ASSERT_NE(Game_ptGame->ptMicrophoneRef, nullptr);
    EXPECT_NE(QReference_GetObjectOrNull(Game_ptGame->ptMicrophoneRef), nullptr);
    const struct {
        int32 nProp;
        const char* zDefinition;
    } atSounds[] = {{20, "ambient_wind"}, {21, "wood_birds"}, {32, "lake_water"}};
    for (const auto& t : atSounds) {
        SCOPED_TRACE(t.zDefinition);
        QTask* ptProp = LevelQTaskID_GetTask(t.nProp);
        ASSERT_NE(ptProp, nullptr);
        QTask* ptManager = QTask_GetFirstChildOfType(ptProp, SoundManager_GetType());
        ASSERT_NE(ptManager, nullptr);
        EXPECT_STREQ(SoundManager_GetSoundDef(ptManager), t.zDefinition);
        const SoundDefSound* ptSound = reinterpret_cast<const SoundDefSound*>(SoundManager_GetInstance(ptManager));
        ASSERT_NE(ptSound, nullptr);
        EXPECT_NE(ptSound->tHandle.ptSample, nullptr);
        EXPECT_TRUE(ptSound->isLooped);
        const Vector3d& tAt = PositionOf(ptProp);
        EXPECT_DOUBLE_EQ(ptSound->avPosition[0], tAt.vX);
        EXPECT_DOUBLE_EQ(ptSound->avPosition[1], tAt.vY);
    }
    EXPECT_TRUE(Game_isMusicEnabled);
    EXPECT_NE(Game_ptGame->tMusic.ptSample, nullptr);
    int32 nTick = ptFlow->nTick;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ptFlow->nTick < nTick + 3 && std::chrono::steady_clock::now() < tEnd) App_Frame();
    EXPECT_GE(ptFlow->nTick, nTick + 3);
    EXPECT_EQ(ptFlow->nTimeOfDayTick, ptFlow->nTick);
    // The listener stands where the camera the level is seen through stands: the scripted one,
    // above the south of the valley floor.
    QTask* ptMicrophone = static_cast<QTask*>(QReference_GetObjectOrNull(Game_ptGame->ptMicrophoneRef));
    ASSERT_NE(ptMicrophone, nullptr);
    const double* pvHeard = SoundSysMicrophone_GetPosition(ptMicrophone);
    const Vector3d& tSeen = Game_ptGame->tCamera.tPosition;
    EXPECT_DOUBLE_EQ(pvHeard[0], tSeen.vX);
    EXPECT_DOUBLE_EQ(pvHeard[1], tSeen.vY);
    EXPECT_DOUBLE_EQ(pvHeard[2], tSeen.vZ);
    EXPECT_LT(tSeen.vY, -40.0 * 4096.0);
    EXPECT_GT(tSeen.vZ, 10.0 * 4096.0);
}

}  // namespace
