// The terrain's task types: a level file with a terrain, two maps and two materials loads; the
// parameter lists are the level files' keys; sizes and settings are clamped; IDs are checked; a
// missing texture reads "File not found".
#include <vector>

#include "terrain_fixture.h"

namespace {

// Flattens a type's parameter list into one string per entry, so a whole list can be compared in a
// single step. The first entry of the terrain map comes out as "ID:Int32:1", for example. A type
// without a list gives an empty vector, which shows up as a failed comparison instead of a null
// access.
std::vector<std::string> Entries(uint16 eType) {
    std::vector<std::string> az;
    const ParamList* ptList = TaskParams_GetList(eType);
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        const ParamListEntry& t = ptList->ptEntries[i];
        az.push_back(std::string(t.zLabel) + ":" + ParamType_GetName(t.eType) + ":" + std::to_string(t.bFlags));
    }
    return az;
}

}  // namespace

// Makes the tasks directly under the root instead of through a level file, so a test can fill in
// the fields before the first update checks and clamps them.
class TerrainTypesTest : public TerrainTest {
protected:
    Terrain* NewTerrain() {
        return reinterpret_cast<Terrain*>(QTask_New(ptRoot, Terrain_GetType(), nullptr, __FILE__, __LINE__));
    }
    // The ID is set after the task exists and takes effect only when the test calls Update. The 4
    // x 4 size is already a power of two, so an update leaves it as it is.
    TerrainMap* NewMap(Terrain* ptTerrain, int32 nID) {
        TerrainMap* p = reinterpret_cast<TerrainMap*>(
            QTask_New(&ptTerrain->tObj.tQObj.tQTask, TerrainMap_GetType(), nullptr, __FILE__, __LINE__));
        p->nID = nID;
        p->nMapWidth = p->nMapHeight = 4;
        return p;
    }
    TerrainMaterial* NewMaterial(Terrain* ptTerrain, int32 nID) {
        TerrainMaterial* p = reinterpret_cast<TerrainMaterial*>(
            QTask_New(&ptTerrain->tObj.tQObj.tQTask, TerrainMaterial_GetType(), nullptr, __FILE__, __LINE__));
        p->nID = nID;
        return p;
    }
    // Takes an untyped pointer so that terrains, maps and materials can all be passed. This works
    // only while each of them begins with its QTask.
    static void Update(void* p) {
        QTask_TriggerQTaskEvent(static_cast<QTask*>(p), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
};

TEST_F(TerrainTypesTest, ALevelWithTwoMapsAndTwoMaterialsLoads) {
    // Map 1 is centred at 20 m and 40 m wide, so it spans 0 to 40 m on both axes, inside the 160 m
    // of the terrain and map 0.
    Terrain* ptTerrain = Load(TerrainLevel(0, 0, 0, 160,
                                           MapLine(0, 16, 16, 0, 0, 160, 160) + ",\n  " +
                                               MapLine(1, 8, 8, 20, 20, 40, 40) + ",\n  " +
                                               MaterialLine(0, 3, "", 50) + ",\n  " + MaterialLine(1, 4, "", 25)));
    ASSERT_NE(ptTerrain, nullptr);
    EXPECT_EQ(Terrain_tMaps.ptTerrain, ptTerrain);
    EXPECT_EQ(Terrain_tMaps.nCount, 2);
    EXPECT_EQ(Map(1)->nWidth, 8);
    EXPECT_EQ(Terrain_FindMaterial(ptTerrain, 1)->nGameMaterial, 4);
    EXPECT_EQ(Terrain_FindMaterial(ptTerrain, 1)->vTextureScale, 25.0f);
    // The world's traces ask the terrain list, which holds the terrain.
    ASSERT_EQ(ptWorld->ptOutOfTreeObjects, Terrain_GetTerrainList());
    EXPECT_EQ(ptWorld->ptOutOfTreeObjects->nCount, 1);
    EXPECT_EQ(ptTerrain->tObj.tQObj.tQTask.eQTaskType, Terrain_GetType());
    EXPECT_EQ(QTaskType_GetGroup(Terrain_GetType()) & 0x80000000u, 0x80000000u);
    // Deleting the level leaves no map in the list and no terrain in the world's list.
    QTask_Delete(&ptTerrain->tObj.tQObj.tQTask);
    // Only the terrain was deleted, so the count falling from 2 to 0 shows that its maps went with
    // it. The world is still alive, which keeps its list readable here.
    EXPECT_EQ(Terrain_tMaps.nCount, 0);
    EXPECT_EQ(Terrain_tMaps.ptTerrain, nullptr);
    EXPECT_EQ(ptWorld->ptOutOfTreeObjects->nCount, 0);
}

TEST_F(TerrainTypesTest, ParameterListsAreTheLevelFilesKeys) {
    // Order, spelling, type and flags must all match, "Syncronize maps" and "Adaption" included.
    // TerrainDeclarations in the fixture uses some of the same labels, so a renamed label has to
    // change there too.
    EXPECT_EQ(Entries(Terrain_GetType()),
              (std::vector<std::string>{"Position:ObjectPos:7", "World width:Real32:7", "World height:Real32:7",
                                        "Detail:Real32:7", "Adaption:Real32:7", "Brush size:Real32:7",
                                        "Brush power:Real32:7", "Syncronize maps:PushButton:6",
                                        "Update submaps:PushButton:6", "Calculate lightmaps:PushButton:6",
                                        "Calculate preview lightmaps:PushButton:6", "Shadow samples:Int32:7",
                                        "Shadow spread:Real32:7", "Clear:PushButton:6", "Generate:PushButton:6",
                                        "Minimum brush size:Real32:7", "Maximum brush size:Real32:7",
                                        "Minimum brush power:Real32:7", "Maximum brush power:Real32:7",
                                        "Number of brushes:Int32:7"}));
    EXPECT_EQ(Entries(TerrainMap_GetType()),
              (std::vector<std::string>{"ID:Int32:1", "Map width:Int32:7", "Map height:Int32:7",
                                        "Position:ObjectPos:7", "World width:Real32:7", "World height:Real32:7",
                                        "Apply:PushButton:6", "Sample:PushButton:6",
                                        "Soften heightmap edges:PushButton:6", "Soften edge size:Real32:7",
                                        "DEM File name:String256:7", "Import DEM:PushButton:6"}));
    EXPECT_EQ(Entries(TerrainMaterial_GetType()),
              (std::vector<std::string>{"ID:Int32:1", "Game material:Int32:7", "Texture:String256:7",
                                        "Detail texture:String256:7", "Texture scale:Real32:7",
                                        "Detail texture scale:Real32:7", "Mapping style:Int32:7"}));
    // The strings above don't show an entry's limits, so one of them is read through the untyped
    // pxExtra. It must be non-null before the cast is followed.
    const ParamListEntry* pt = ParamList_Find(TaskParams_GetList(Terrain_GetType()), "Adaption");
    ASSERT_NE(pt->pxExtra, nullptr);
    EXPECT_EQ(static_cast<const ParamRange*>(pt->pxExtra)->vHighest, 50.0);
}

TEST_F(TerrainTypesTest, SizesAndSettingsAreClamped) {
    Terrain* ptTerrain = NewTerrain();
    struct Case {
        int32 nAsked, nExpected;
    };
    // Sizes go up to the next power of two and are held within 1 to 1024: 3 becomes 4, 129 becomes
    // 256, 5000 stops at 1024, and 0 and -7 become 1. Exact powers stay.
    const Case at[] = {{600, 1024}, {0, 1}, {3, 4}, {-7, 1}, {1024, 1024}, {5000, 1024}, {1, 1}, {129, 256}};
    int32 nID = 0;
    for (const Case& c : at) {
        // Each case takes a fresh ID. IDs end at 9, so the table has room for ten cases; an
        // eleventh would be refused for its ID, not its size.
        TerrainMap* p = NewMap(ptTerrain, nID++);
        p->nMapWidth = c.nAsked;
        p->nMapHeight = 2;
        p->vSoftenEdgeSize = 3.0f;
        Update(p);
        // The clamped value is written back to the field that was set, and the map's real width
        // follows it.
        EXPECT_EQ(p->nMapWidth, c.nExpected) << c.nAsked;
        EXPECT_EQ(p->nWidth, c.nExpected);
        EXPECT_EQ(p->vSoftenEdgeSize, 0.5f);
        QTask_Delete(&p->tQTask);
    }
    ptTerrain->nShadowSamples = 0;
    ptTerrain->vShadowSpread = 11.0f;
    Update(ptTerrain);
    EXPECT_EQ(ptTerrain->nShadowSamples, 1);
    EXPECT_EQ(ptTerrain->vShadowSpread, 10.0f);
    TerrainMaterial* ptMaterial = NewMaterial(ptTerrain, 0);
    ptMaterial->nMappingStyle = 5;
    ptMaterial->vTextureScale = 0.25f;
    ptMaterial->vDetailScale = -3.0f;
    Update(ptMaterial);
    EXPECT_EQ(ptMaterial->nMappingStyle, 2);
    EXPECT_EQ(ptMaterial->vTextureScale, 1.0f);
    EXPECT_EQ(ptMaterial->vDetailScale, 1.0f);
}

TEST_F(TerrainTypesTest, IdsAreCheckedAtTheFirstUpdate) {
    Terrain* ptTerrain = NewTerrain();
    Update(NewMap(ptTerrain, 3));
    EXPECT_THROW(Update(NewMap(ptTerrain, 3)), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nDuplicate heightmap IDs");
    Update(NewMaterial(ptTerrain, 2));
    EXPECT_THROW(Update(NewMaterial(ptTerrain, 2)), ErrorExit);
    // Duplicate materials raise the same text as duplicate maps.
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nDuplicate heightmap IDs");
    // IDs index ten slots: 10 and above, and negative ones, are refused rather than used.
    for (int32 nID : {10, 999, -1}) {
        // 10 is the first value past the last slot, and -1 lies just before the first.
        EXPECT_THROW(Update(NewMap(ptTerrain, nID)), ErrorExit) << nID;
        EXPECT_THROW(Update(NewMaterial(ptTerrain, nID)), ErrorExit) << nID;
    }
}

TEST_F(TerrainTypesTest, ElevenMapsOrMaterialsAreTooMany) {
    Terrain* ptTerrain = NewTerrain();
    for (int32 i = 0; i < TERRAIN_MAX_MAPS; i++) {
        TerrainMap* p = NewMap(ptTerrain, i);
        Update(p);
        // Maps and materials have separate slots, so the same ID can serve one of each.
        Update(NewMaterial(ptTerrain, i));
    }
    // The throw comes from creating the task, before NewMap sets the ID, so reusing 0 plays no
    // part in it.
    EXPECT_THROW(NewMap(ptTerrain, 0), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nToo many heightmaps");
    EXPECT_THROW(NewMaterial(ptTerrain, 0), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nToo many materials");
    EXPECT_EQ(Terrain_tMaps.nCount, TERRAIN_MAX_MAPS);
}

TEST_F(TerrainTypesTest, TexturesAreLookedForUnderTheMissionTexturesByTheirBareName) {
    std::filesystem::create_directory("textures");
    // A Targa picture of one pixel: uncompressed true colour, 24 bits.
    const char acTga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
    // The length is passed explicitly because the picture begins with a zero byte, which would
    // otherwise end the string at once.
    ScratchFolder::Put("textures/grass.tga", std::string(acTga, sizeof(acTga)));
    Terrain* ptTerrain = NewTerrain();
    TerrainMaterial* p = NewMaterial(ptTerrain, 0);
    // The path mixes both kinds of separator; the bare name is what follows the last one, here
    // grass.tga.
    snprintf(p->zTexture, sizeof(p->zTexture), "%s", "C:\\art\\ground/grass.tga");
    snprintf(p->zDetailTexture, sizeof(p->zDetailTexture), "%s", "missing.tga");
    Update(p);
    EXPECT_STREQ(p->zTexture, "MISSION:textures/grass.tga");
    EXPECT_STREQ(p->zLoadedTexture, "MISSION:textures/grass.tga");
    EXPECT_STREQ(p->zDetailTexture, "File not found");
    // The loaded name stays empty for the missing texture, while the name field carries the
    // message.
    EXPECT_STREQ(p->zLoadedDetail, "");
    // The same name again changes nothing; "File not found" stays what it is.
    Update(p);
    EXPECT_STREQ(p->zTexture, "MISSION:textures/grass.tga");
    EXPECT_STREQ(p->zDetailTexture, "File not found");
}

TEST_F(TerrainTypesTest, AMapCreatedAndDeletedBeforeItsFirstUpdateFreesNoSlot) {
    Terrain* ptTerrain = NewTerrain();
    TerrainMap* p = NewMap(ptTerrain, 0);
    // The ID is already 0, but only a first update claims a slot, so this deletion has none to
    // give back.
    QTask_Delete(&p->tQTask);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    Update(NewMap(ptTerrain, 0));  // the slot is still free
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}
