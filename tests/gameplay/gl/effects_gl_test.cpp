// The weapons' effects drawn through the gl backend, 4 m in front of the camera of the hero's
// scene: a muzzle flash seen from the side, a tracer's streak crossing the view, a bullet hole in
// a wall and a blast's fireball (the model of the levels' common package), each against its
// reference picture (tests/fixtures/gameplay) and probed where it must show.
#include <cstring>
#include <filesystem>
#include <string>

#include "app/levelqtaskid.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/weapons/effects/bullethole.h"
#include "gameplay/weapons/effects/laserdot.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/tracerbullet.h"
#include "render/texture.h"
#include "support/scratch_folder.h"
#include "support/targa_file.h"
#include "support/test_wall.h"
#include "world/gl/hero_scene_gl_fixture.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"

namespace {

// The owner of the effects: an always-drawn object whose draw passes its placement to its
// children as a model object does, and that names its weapon object when asked.
struct TestShooter {
    DynCubeObj tObj;
    ModelObj* ptWeapon;
};

class EffectsGlTest : public HeroSceneGlTest {
protected:
    Game tGame{};
    GameTexture tFront{}, tSide{}, tStreak{}, tHole{};
    uint16 eShooter = QTASK_TYPE_UNDEFINED, eWall = QTASK_TYPE_UNDEFINED;
    QTaskList* ptWalls = nullptr;
    GameMaterial tStone{};
    bool isRegistered = false;

    void SetUp() override {
        if (!StartGl("EffectsGlTest")) GTEST_SKIP() << "no offscreen video driver";
        ObjectEvents_Register();
        Weapon_RegisterTaskType();
        Tracerbullet_RegisterTaskType();
        MuzzleFlash_RegisterTaskType();
        BulletHole_RegisterTaskType();
        Explosion_RegisterTaskTypes();
        // The levels' own picture of the dot where the game looks for it when the type registers.
        std::filesystem::create_directories("common/textures");
        std::filesystem::copy_file(ZUL_LEVEL_CONTENT "/common/textures/laserdot.tga", "common/textures/laserdot.tga",
                                   std::filesystem::copy_options::overwrite_existing);
        LaserDot_RegisterTaskType();
        isRegistered = true;
        LoadPackage(ZUL_LEVEL_CONTENT "/common", "new");
        SetUpHeroScene(ZUL_HUMAN_MODELS);
        tGame.ptWorld = ptWorld;
        tGame.anRandom[0] = 0x12345678u, tGame.anRandom[1] = 0x9ABCDEF0u, tGame.anRandom[2] = 0x0F1E2D3Cu;
        Game_ptGame = &tGame;
        eShooter = QTaskType_New("TestShooter", (int32)sizeof(TestShooter), DynCubeObj_GetType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_ENTER, Shooter_Enter},
            {Weapon_GetWeaponObjectEvent(), Shooter_WeaponObject},
        };
        QTASK_LINK_HANDLERS(eShooter, atRows);
        eWall = TestWall_NewType(nullptr, 0);
        ptWalls = QTaskList_New(4);
        ptWorld->ptOutOfTreeObjects = ptWalls;
        Picture(&tFront, "front.tga", 255, 220, 80);
        Picture(&tSide, "side.tga", 255, 130, 30);
        Picture(&tStreak, "streak.tga", 150, 230, 255);
        Picture(&tHole, "hole.tga", 20, 20, 20);
    }
    void TearDown() override {
        if (ptRoot) QTask_Delete(ptRoot), ptRoot = nullptr;
        if (ptWorld) ptWorld->ptOutOfTreeObjects = nullptr;
        if (ptWalls) QTaskList_Free(ptWalls);
        for (GameTexture* t : {&tFront, &tSide, &tStreak, &tHole}) Texture_Free(&t->tTexture);
        if (eWall != QTASK_TYPE_UNDEFINED) QTaskType_Delete(eWall);
        if (eShooter != QTASK_TYPE_UNDEFINED) QTaskType_Delete(eShooter);
        Game_ptGame = nullptr;
        if (isRegistered) {
            Texture_Free(&GameTexture_Request("laserdot.tga")->tTexture);
            LaserDot_UnregisterTaskType();
            Explosion_UnregisterTaskTypes();
            BulletHole_UnregisterTaskType();
            MuzzleFlash_UnregisterTaskType();
            Tracerbullet_UnregisterTaskType();
            Weapon_UnregisterTaskType();
            ObjectEvents_Unregister();
        }
        ViewportGlTest::TearDown();
    }
    // An 8 x 8 picture of one opaque colour, loaded as the texture.
    static void Picture(GameTexture* t, const char* zName, int r, int g, int b) {
        std::string z = TargaFileHeader(2, 0, 0, 0, 0, 8, 8, 32, 8);
        for (int i = 0; i < 64; i++) z += std::string{(char)b, (char)g, (char)r, (char)255};
        ScratchFolder::Put(zName, z);
        strncpy(t->zName, zName, sizeof(t->zName) - 1);
        ASSERT_TRUE(Texture_Load((std::string("LOCAL:") + zName).c_str(), &t->tTexture, nullptr)) << zName;
    }
    static void Shooter_Enter(QTask* ptQTask, void*) {
        TestShooter* s = reinterpret_cast<TestShooter*>(ptQTask);
        MagicObjEnterInfo tInfo{s->tObj.tQObj.tPosition, {}, 1};
        Matrix3_Identity(&tInfo.tOrientation);
        QTask_TriggerOptionalEventOnEachChild(ptQTask, MagicObj_GetEnterEvent(), &tInfo);
    }
    static void Shooter_WeaponObject(QTask* ptQTask, void* px) {
        static_cast<WeaponObjectRequest*>(px)->ptObject = reinterpret_cast<TestShooter*>(ptQTask)->ptWeapon;
    }
    // A shooter at (x, y, z) metres holding a bare weapon object there, barrel along +y.
    TestShooter* Shooter(double x, double y, double z) {
        TestShooter* s = reinterpret_cast<TestShooter*>(QTask_New(ptRoot, eShooter, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&s->tObj);
        s->tObj.tQObj.tPosition = {x * 4096.0, y * 4096.0, z * 4096.0};
        World_AddAlwaysDrawn(ptWorld, &s->tObj);
        s->ptWeapon = reinterpret_cast<ModelObj*>(QTask_New(ptRoot, RigidDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
        Matrix3_Identity(&s->ptWeapon->tOrientation);
        s->ptWeapon->tDynCubeObj.tQObj.tPosition = s->tObj.tQObj.tPosition;
        return s;
    }
    void Unlink(TestShooter* s) { World_RemoveAlwaysDrawn(&s->tObj, ptWorld); }
    // The picture's colour at the middle of the screen (the point 4 m ahead).
    static const unsigned char* Middle(const PngImage& t) { return &t.anRgb[((size_t)240 * t.nWidth + 320) * 3]; }
    static int Sum(const unsigned char* c) { return c[0] + c[1] + c[2]; }
};

TEST_F(EffectsGlTest, MuzzleFlashFromTheSideShowsItsStrip) {
    TestShooter* s = Shooter(0.0, 0.0, 1.0);
    MuzzleFlash* f = MuzzleFlash_Create(&tFront, &tSide, &s->tObj.tQObj.tQTask, 0.25f, 0);
    ASSERT_NE(f, nullptr);
    PngImage tImage = Frame();
    ExpectReference(tImage, "gameplay/effects_muzzleflash.png");
    EXPECT_EQ(f->tPolyList.nPolygons, 2) << "side-on: the strip alone";
    EXPECT_GT(Middle(tImage)[0], 200) << "the orange strip lights the muzzle";
    Unlink(s);
}

TEST_F(EffectsGlTest, TracerStreakCrossesTheView) {
    const Vector3d tFrom = {0.0, -30.0 * 4096.0, 4096.0}, tTo = {0.0, 30.0 * 4096.0, 4096.0};
    Tracerbullet* t = Tracerbullet_Create(&tTo, ptRoot, &tFrom, &tStreak, 300.0f);
    ASSERT_NE(t, nullptr);
    PngImage tHidden = Frame();
    EXPECT_LT(Sum(Middle(tHidden)), 200) << "not drawn in its first 10 m";
    for (int i = 0; i < 2; i++) QTask_TriggerQTaskEventNoContext(&t->tObj.tQObj.tQTask, QTASK_EVENT_RUN);
    PngImage tImage = Frame();
    ExpectReference(tImage, "gameplay/effects_tracer.png");
    EXPECT_GT(Middle(tImage)[2], 200) << "the streak 20 m on its way crosses the middle";
}

TEST_F(EffectsGlTest, BulletHoleSitsOnTheWall) {
    TestWall_New(ptRoot, eWall, ptWalls, 0.0, &tStone, 0);
    TestShooter* s = Shooter(0.0, 0.0, 0.0);  // the wall's object, its frame at the world's origin
    TraceResult h;
    memset(&h, 0, sizeof(h));
    h.ptHitTask = &s->tObj.tQObj.tQTask;
    h.tHitPoint = {0.0, 0.0, 4096.0};
    h.tNormal = {-1.0f, 0.0f, 0.0f};
    h.vBrightness = 0.4f;
    const BulletHoleRecord r = {&h, 0, &tHole, 409.6f};
    Matrix3 M;
    Matrix3_Identity(&M);
    BulletHole_Add(&s->tObj.tQObj.tQTask, &r, &s->tObj.tQObj.tPosition, &M);
    BulletHole* ptSet = BulletHole_Find(&s->tObj.tQObj.tQTask);
    ASSERT_NE(ptSet, nullptr);
    ASSERT_EQ(ptSet->atDecal[0].eState, 0) << "the wall is behind every corner";
    PngImage tImage = Frame();
    ExpectReference(tImage, "gameplay/effects_bullethole.png");
    EXPECT_EQ(ptSet->ptPolyList->nPolygons, 2);
    EXPECT_LT(Sum(Middle(tImage)), 60) << "the dark hole at the hit";
    EXPECT_GT(Sum(&tImage.anRgb[((size_t)240 * tImage.nWidth + 420) * 3]), 100) << "the background beside it";
    Unlink(s);
}

TEST_F(EffectsGlTest, BlastShowsItsFireball) {
    QTask* ptDynamic = QTask_New(ptRoot, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    ASSERT_EQ(Level_GetCurrentDynamic(), ptDynamic);
    const Vector3d tAt = {0.0, 0.0, 4096.0};
    ExplosionParams p{};
    p.ptPosition = &tAt;
    p.nExplosions = 1;
    p.vRadius = 1024.0f;
    p.vFalloff = 1024.0f;  // 0.5 m in all: a fireball 1 m across
    p.nFireballs = 1;
    p.zFragmentModel = "";
    p.zSound = "";
    p.eAIEvent = -1;
    ASSERT_NE(Explosion_Create(&p), nullptr);
    for (int i = 0; i < 15; i++) QTask_TriggerOptionalEventOnEachChildNoContext(ptDynamic, QTASK_EVENT_RUN);
    FireBall* f = reinterpret_cast<FireBall*>(QTask_GetFirstChildOfType(ptDynamic, FireBall_GetTaskType()));
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->tRigid.tModelObj.ptModel, nullptr) << "the fireball's model is in the common package";
    PngImage tImage = Frame();
    ExpectReference(tImage, "gameplay/effects_fireball.png");
    const unsigned char* c = Middle(tImage);
    EXPECT_GT(c[0], 180) << "a hot core";
    EXPECT_GT(c[0], c[2] + 60) << "yellow to orange, not blue";
    // Half a metre off its middle the disc has ended.
    EXPECT_LT(Sum(&tImage.anRgb[((size_t)240 * tImage.nWidth + 320 + 140) * 3]), 200);
}

// The laser dot on a wall 4 m ahead, with the levels' own picture: a red spot at the middle of
// the screen, 10 cm across (a few pixels), and nothing once the HUD disables it.
TEST_F(EffectsGlTest, LaserDotShowsWhereTheBeamMeetsTheWall) {
    GameTexture* t = GameTexture_Request("laserdot.tga");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(Texture_Load(ZUL_LEVEL_CONTENT "/common/textures/laserdot.tga", &t->tTexture, nullptr));
    LaserDot* d = LaserDot_New();
    ASSERT_NE(d, nullptr);
    const Vector3d tAt = {0.0, 0.0, 4096.0};
    const Vector3 tNormal = {-1.0f, 0.0f, 0.0f};
    LaserDot_Place(d, &tAt, &tNormal);
    LaserDot_SetVisible(d, 1);
    PngImage tImage = Frame();
    ExpectReference(tImage, "gameplay/effects_laserdot.png");
    const unsigned char* c = Middle(tImage);
    EXPECT_GT(c[0], 200) << "the spot";
    const unsigned char* e = &tImage.anRgb[((size_t)240 * tImage.nWidth + 320 + 30) * 3];
    EXPECT_LT(e[0], c[0] - 60) << "30 pixels aside the wall's own colour";
    LaserDot_SetEnabled(d, 0);
    PngImage tOff = Frame();
    EXPECT_EQ(Middle(tOff)[0], e[0]) << "disabled: the background where the spot was";
    QTask_Delete(&d->tObj.tQObj.tQTask);
}

}  // namespace
