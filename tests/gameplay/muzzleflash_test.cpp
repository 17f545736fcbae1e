// Muzzle flashes and cartridge cases: the flash's quads by the view along or across the barrel,
// its fade over four drawn ticks, the weapon object it follows; a case's 19 ticks of flight; and
// the gun making both on a shot, but neither through a scope.
#include "gameplay/weapons/effects/muzzleflash.h"

#include <cmath>
#include <cstring>

#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/weapons/effects/guncasing.h"
#include "gameplay/weapons/effects/gunshoteffect.h"
#include "gameplay/weapons/fire/gun.h"
#include "weapons_fixture.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"

namespace {

// Sets up a small world and a bare Game around the weapons fixture, so that flashes, cases and
// shots can be made and stepped by hand. A flash is a child of the weapon handler and takes its
// place from a weapon object, which the owner supplies through an event; OnWeaponObject answers
// that event with one of the two objects in aptWeapon. The tests then send the draw event (ENTER)
// and the tick event (RUN) themselves, which lets them check each stage of a fade or a fall.
class MuzzleFlashTest : public WeaponsTest {
protected:
    Game tGame{};
    GameTexture tFront{}, tSide{};
    ModelObj* aptWeapon[2] = {nullptr, nullptr};
    // The event handler is a static function that is handed no fixture, so it reaches the running
    // test's weapon objects through this pointer.
    static MuzzleFlashTest* ptCurrent;

    void RegisterAfterWeapons() override {
        MuzzleFlash_RegisterTaskType();
        GunCasing_RegisterTaskType();
        World_ptCurrentWorld = World_Create(64);
        tGame.ptWorld = World_ptCurrentWorld;
        // Fixed random state, so that whatever draws on it gets the same numbers in every run.
        tGame.anRandom[0] = 0x12345678u, tGame.anRandom[1] = 0x9ABCDEF0u, tGame.anRandom[2] = 0x0F1E2D3Cu;
        Game_ptGame = &tGame;
        strcpy(tFront.zName, "front.tex");
        strcpy(tSide.zName, "side.tex");
        ptCurrent = this;
        // The owner's weapon objects: two bare model objects, 1 m apart, barrels along +y.
        QTask_LinkQTaskEventHandler(tOwner.eHuman, Weapon_GetWeaponObjectEvent(), OnWeaponObject, __FILE__, __LINE__);
    }
    void UnregisterAfterWeapons() override {
        // The game is detached first because tGame.ptWorld still points to the world deleted next.
        Game_ptGame = nullptr;
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        GunCasing_UnregisterTaskType();
        MuzzleFlash_UnregisterTaskType();
        ptCurrent = nullptr;
    }
    void SetUp() override {
        // The base must be set up first, since the weapon objects are created under its ptRoot.
        WeaponsTest::SetUp();
        for (int i = 0; i < 2; i++) {
            aptWeapon[i] = reinterpret_cast<ModelObj*>(QTask_New(ptRoot, RigidDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
            Matrix3_Identity(&aptWeapon[i]->tOrientation);
            // Object 0 stands at x = 0 and object 1 at x = 4096, so a flash's x tells which of
            // them it took.
            aptWeapon[i]->tDynCubeObj.tQObj.tPosition = {4096.0 * i, 100.0, 200.0};
        }
    }
    static void OnWeaponObject(QTask*, void* px) {
        WeaponObjectRequest* r = static_cast<WeaponObjectRequest*>(px);
        // The cast turns a negative index into a huge one, so one comparison rejects both ends of
        // the range; ptObject is then left as the caller set it.
        if ((uint32)r->nIndex < 2) r->ptObject = ptCurrent->aptWeapon[r->nIndex];
    }
    // Returns the handler's first flash, or null when it has none, which is how the tests see that
    // a flash has gone or was never made.
    MuzzleFlash* Flash() {
        return reinterpret_cast<MuzzleFlash*>(QTask_GetFirstChildOfType(&ptHandler->tQTask, MuzzleFlash_GetTaskType()));
    }
    Gun* PistolGun() {
        // These are the parameters held by the weapon type itself, not a copy, so a change made
        // through the returned Gun applies to the pistol's next shots.
        QReference* ptRef = WeaponType_GetByName("WEAPON_ID_PISTOL")->atSlot[0].ptParameters;
        return ptRef ? static_cast<Gun*>(ptRef->pxObject) : nullptr;
    }
};
MuzzleFlashTest* MuzzleFlashTest::ptCurrent = nullptr;

TEST_F(MuzzleFlashTest, ViewAlongTheBarrelShowsTheFrontAcrossItTheStrip) {
    struct Case {
        const char* zView;
        float avView[3];
        bool hasSide;
        int32 nTriangles;
        const GameTexture* ptFirst;
        float vFirstBrightness;
    };
    const float r = sqrtf(0.5f);
    const Case at[] = {
        {"along the barrel", {0, 1, 0}, true, 2, &tFront, 1.0f},
        {"side-on", {1, 0, 0}, true, 2, &tSide, 1.0f},
        {"from above", {0, 0, -1}, true, 2, &tSide, 1.0f},
        {"at 45 degrees", {r, r, 0}, true, 4, &tFront, 0.5f},  // 1.5 * 0.5 - 0.25 on both
        {"side-on without a side texture", {1, 0, 0}, false, 2, &tFront, 1.0f},
    };
    for (const Case& t : at) {
        MuzzleFlash* f = MuzzleFlash_Create(&tFront, t.hasSide ? &tSide : nullptr, &ptHandler->tQTask, 0.25f, 0);
        ASSERT_NE(f, nullptr);
        // Each visible quad is two triangles. At 45 degrees both quads show, the front in
        // triangles 0 and 1 and the strip from triangle 2. Along the barrel the formula 1.5 * 1 -
        // 0.25 gives 1.25, expected here as 1, while the other quad's -0.25 leaves it out. Without
        // a side texture the front shows at full brightness even side-on.
        EXPECT_EQ(MuzzleFlash_Build(f, t.avView), t.nTriangles) << t.zView;
        EXPECT_EQ(f->atTriangle[0].ptTexture, &t.ptFirst->tTexture) << t.zView;
        EXPECT_NEAR(f->atTriangle[0].avAlpha[0], t.vFirstBrightness, 1e-5f) << t.zView;
        if (t.nTriangles == 4) {
            EXPECT_EQ(f->atTriangle[2].ptTexture, &tSide.tTexture) << t.zView;
        }
        QTask_Delete(&f->tPolyList.tObj.tQObj.tQTask);
    }
    // The front square lies across the barrel, 0.25 x 4096 units either side of the muzzle; the
    // strip runs along it from half a size-metre behind to three and a half ahead.
    MuzzleFlash* f = MuzzleFlash_Create(&tFront, &tSide, &ptHandler->tQTask, 0.25f, 0);
    MuzzleFlash_Build(f, at[0].avView);
    EXPECT_FLOAT_EQ(f->atVertex[3][0], 1024.0f);
    EXPECT_FLOAT_EQ(f->atVertex[3][1], 0.0f);
    EXPECT_FLOAT_EQ(f->atVertex[3][2], 1024.0f);
    MuzzleFlash_Build(f, at[1].avView);
    // The size in units is 0.25 * 4096 = 1024, so the strip runs from -0.5 * 1024 = -512 to 3.5 *
    // 1024 = 3584 along the barrel.
    EXPECT_FLOAT_EQ(f->atVertex[4][1], -512.0f);
    EXPECT_FLOAT_EQ(f->atVertex[5][1], 3584.0f);
    EXPECT_EQ(MuzzleFlash_Create(nullptr, nullptr, &ptHandler->tQTask, 0.25f, 0), nullptr) << "no texture, no flash";
}

TEST_F(MuzzleFlashTest, FlashFadesOverFourDrawnTicksThenGoes) {
    MuzzleFlash* f = MuzzleFlash_Create(&tFront, &tSide, &ptHandler->tQTask, 0.25f, 0);
    QTask* t = &f->tPolyList.tObj.tQObj.tQTask;
    QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(f->tColour[3], 1.0f) << "a flash not yet drawn does not fade";
    // The opacity drops by 0.3 on each run after the first draw. The fourth run would take 0.1 to
    // -0.2, and by then the flash is gone.
    const float avAlpha[] = {1.0f, 0.7f, 0.4f, 0.1f};
    for (float vAlpha : avAlpha) {
        QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
        // Checked before f is read, and with ASSERT, so that a flash deleted too early ends the
        // test instead of being read after its deletion.
        ASSERT_EQ(Flash(), f);
        EXPECT_NEAR(f->tColour[3], vAlpha, 1e-5f);
        QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    }
    EXPECT_EQ(Flash(), nullptr) << "deleted on the fourth run after its first draw";
}

TEST_F(MuzzleFlashTest, FlashFollowsTheWeaponObjectItWasMadeFor) {
    // The last argument picks the weapon object, here the second one, hence the starting x of
    // 4096.
    MuzzleFlash* f = MuzzleFlash_Create(&tFront, nullptr, &ptHandler->tQTask, 0.25f, 1);
    EXPECT_DOUBLE_EQ(f->tPolyList.tObj.tQObj.tPosition.vX, 4096.0);
    // Both objects move, and to different places, so following the wrong one or keeping the old
    // position would each give a wrong x.
    aptWeapon[0]->tDynCubeObj.tQObj.tPosition.vX = -100.0;
    aptWeapon[1]->tDynCubeObj.tQObj.tPosition.vX = 8192.0;
    QTask_TriggerQTaskEvent(&f->tPolyList.tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_DOUBLE_EQ(f->tPolyList.tObj.tQObj.tPosition.vX, 8192.0);
}

TEST_F(MuzzleFlashTest, CasingFallsFor19TicksAndGoesOnThe20th) {
    const Vector3d tAt = {0.0, 0.0, 4096.0};
    const float avVelocity[3] = {100.0f, 0.0f, 0.0f};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    GunCasing* c = GunCasing_Create(ptRoot, &tAt, avVelocity, &tIdentity, "", 1);
    ASSERT_NE(c, nullptr);
    QTask* t = &c->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
    double vZ = 4096.0, vVz = 0.0;
    for (int i = 0; i < GUNCASING_TICKS; i++) {
        ASSERT_EQ(QTask_GetFirstChildOfType(ptRoot, GunCasing_GetTaskType()), t) << "tick " << i;
        QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
        // Speed changes before position, in the same order as the case is expected to move. After
        // 19 ticks the drop is 1 + 2 + ... + 19 = 190 times the gravity step; the other order
        // would give 171.
        vVz -= GUNCASING_GRAVITY;
        vZ += vVz;
    }
    EXPECT_NEAR(c->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ, vZ, 0.5) << "it never stops on the ground";
    // The sideways speed is not slowed: 19 ticks at 100 units make 1900.
    EXPECT_NEAR(c->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, 1900.0, 1e-3);
    EXPECT_GT(c->tRigid.tModelObj.tOrientation.nCount, 0) << "it spins";
    QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    // The case has been deleted by this run, so it is looked up under the root and c and t are not
    // touched again.
    EXPECT_EQ(QTask_GetFirstChildOfType(ptRoot, GunCasing_GetTaskType()), nullptr);
}

TEST_F(MuzzleFlashTest, GunFlashesButNotThroughAScope) {
    Gun* g = PistolGun();
    ASSERT_NE(g, nullptr);
    // A flash needs at least one texture, so the gun is given one; otherwise the first shot would
    // make none either.
    g->ptFlashFrontTexture = &tFront;
    Arm("WEAPON_ID_PISTOL");
    Weapon_RequestFire(0, ptHandler);
    MuzzleFlash* f = Flash();
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->vStartSize, g->vMuzzleFlashSize);
    QTask_Delete(&f->tPolyList.tObj.tQObj.tQTask);
    // The first flash is removed and time is left for the gun to be ready again, so that a missing
    // flash after the second request points to the scope.
    Ticks(60);
    Weapon_SetZoomMode(1, ptHandler);
    Weapon_RequestFire(0, ptHandler);
    EXPECT_EQ(Flash(), nullptr);
}

TEST_F(MuzzleFlashTest, CasingLeavesThePortAtTwoMetresASecond) {
    Matrix3 tWeapon;
    Matrix3_Identity(&tWeapon);
    float av[3];
    // With an identity weapon matrix, x is right, y along the barrel and z up. The angle splits
    // the speed into cos 30 = 0.866 to the right and sin 30 = 0.5 up, and the full speed is added
    // forward.
    Gun_CasingVelocity(&tWeapon, 30.0f, 0, av);  // a gun: up and right, and forward along the barrel
    EXPECT_NEAR(av[0], GUN_CASING_SPEED * 0.8660254f, 1e-2f);
    EXPECT_NEAR(av[1], GUN_CASING_SPEED, 1e-2f);
    EXPECT_NEAR(av[2], GUN_CASING_SPEED * 0.5f, 1e-2f);
    Gun_CasingVelocity(&tWeapon, 60.0f, 1, av);  // a pistol: nothing along the barrel
    EXPECT_NEAR(av[1], 0.0f, 1e-3f);
    EXPECT_NEAR(av[2], GUN_CASING_SPEED * 0.8660254f, 1e-2f);
}

}  // namespace
