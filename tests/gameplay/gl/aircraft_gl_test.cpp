// The multiplayer map's helicopter and plane drawn through the gl backend from above, placed by a
// small level file with their physics types and fittings as the map defines them: the rotors draw
// their blade copies (spread over one tick's sweep at full throttle, one drooping blade at rest)
// when the render queue is flushed; the plane's flame shows while its afterburner burns and not
// when it is out. Pictures against references (tests/fixtures/render; ZUL_WRITE_FIXTURES=1 writes
// them anew).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <cstring>

#include "app/datascript.h"
#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "game/gameservices.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/objects/vehicles/aircraftparts.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "gameplay/objects/vehicles/plane.h"
#include "gameplay/objects/vehicles/planeparts.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "support/scratch_folder.h"
#include "world/physics/physicsobjtype.h"
#include "world/gl/hero_scene_gl_fixture.h"

namespace {

class AircraftGlTest : public HeroSceneGlTest {
protected:
    void SetUp() override {
        if (!StartGl("AircraftGlTest")) GTEST_SKIP() << "no offscreen video driver";
        // The aircraft's types as the game registers them after the engine's.
        ObjectEvents_Register();
        AIDetection_Register();
        Explosion_RegisterTaskTypes();
        Heli_RegisterTaskType();
        Rotor_RegisterTaskType();
        Gear_RegisterTaskType();
        Plane_RegisterTaskType();
        Afterburner_RegisterTaskType();
        isRegistered = true;
        // The program sets its display mode once every type is registered: the live methods are
        // then the mode's, with the aircraft's own.
        const int32 nMode = RenderMode_GetCurrent();
        RenderMode_Deselect();
        RenderMode_Select(nMode);
        LoadPackage(ZUL_LEVEL_CONTENT "/common", "new");
        ASSERT_NE(LoadPackage(ZUL_LEVEL_CONTENT "/missions/mp1", "level"), nullptr);
        // The hero scene's light and viewport (and its package, which nothing here shows).
        SetUpHeroScene(ZUL_HUMAN_MODELS);
        ASSERT_NE(MTP_GetVirModel("heli"), nullptr);
    }
    void TearDown() override {
        if (ptRoot) QTask_DeleteChildren(ptRoot);
        ptViewport = nullptr;
        LevelQTaskID_ClearAll();
        if (isRegistered) {
            PhysicsObjType_DeleteAll();
            Afterburner_UnregisterTaskType();
            Plane_UnregisterTaskType();
            Rotor_UnregisterTaskType();
            Heli_UnregisterTaskType();
            Gear_UnregisterTaskType();
            Explosion_UnregisterTaskTypes();
            AIDetection_Unregister();
            ObjectEvents_Unregister();
        }
        ViewportGlTest::TearDown();
    }
    // The map's physics types and the fittings that draw, as its files define them.
    static void Types() {
        std::ifstream tTypes(ZUL_SOURCE "/content/gamedata/physicsobj/aircraft.qsc");
        std::stringstream z;
        z << tTypes.rdbuf();
        z << "DefineMagicObj(\"helirotor\", \"helirotor\", TASKTYPE_ROTOR);\n"
             "DefineMagicObj(\"helitail\", \"helitail\", TASKTYPE_ROTOR);\n"
             "DefineMagicObj(\"planeburner\", \"planeburner\", TASKTYPE_AFTERBURNER);\n";
        ScratchFolder::Put("types.qsc", z.str());
        DataScript_RunOrFail("LOCAL:types.qsc", "aircraft types: %s");
    }
    // The aircraft of the type and model at the origin, unturned, at that throttle, set up as a
    // level's object is.
    template <typename A>
    A* Place(uint16 eType, const char* zModel, float vThrust) {
        A* a = reinterpret_cast<A*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
        strncpy(a->zModel, zModel, sizeof(a->zModel) - 1);
        Matrix3_Identity(&a->tStartOrientation);
        a->vOriginalThrust = vThrust;
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(a), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return a;
    }
    // The camera h metres above (x, y), looking straight down with +y up the screen.
    void Above(double x, double y, double h) {
        Camera_ResetCandidate(&tCamera);
        Matrix3 tLook{{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0};
        Vector3d tAt{x * 4096.0, y * 4096.0, h * 4096.0};
        Camera_OfferCandidate(&tCamera, 1, &tAt, &tLook, 0.6f, 1.0f, 300.0f, nullptr, 12.0f, 0);
    }
    static QTask* Part(void* ptVehicle, uint16 eType) {
        QTask* c = static_cast<Vehicle*>(ptVehicle)->tPhysics.tRigid.tModelObj.ptMagicObjContainer;
        return c ? QTask_GetFirstChildOfType(c, eType) : nullptr;
    }
    // Pixels within 24 of the colour.
    static int Count(const PngImage& p, int r, int g, int b) {
        int n = 0;
        for (size_t i = 0; i + 2 < p.anRgb.size(); i += 3)
            n += std::abs(p.anRgb[i] - r) + std::abs(p.anRgb[i + 1] - g) + std::abs(p.anRgb[i + 2] - b) < 24;
        return n;
    }
    bool isRegistered = false;
};

TEST_F(AircraftGlTest, RotorsDrawTheirBladeCopiesWhenTheQueueIsFlushed) {
    Types();
    Heli* h = Place<Heli>(Heli_GetTaskType(), "heli", 1.0f);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->tVehicle.tPhysics.tRigid.tModelObj.ptModel, nullptr) << "the map's helicopter model";
    ASSERT_NE(Heli_GetPhysicsType(h), nullptr);
    Rotor* r = reinterpret_cast<Rotor*>(Part(h, Rotor_GetTaskType()));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(Rotor_GetPhysicsType(r), nullptr);
    ASSERT_GE(Rotor_GetRenderMethod(), 0);
    EXPECT_STREQ(RenderMode_GetMethodName(Rotor_GetRenderMethod()), "RotorPrimitive");
    Above(0, 0.5, 25);
    h->vThrottle = 1.0f;
    PngImage tSpinning = Frame();
    ExpectReference(tSpinning, "render/heli_rotor_spinning.png");
    h->vThrottle = 0.0f;
    PngImage tStill = Frame();
    ExpectReference(tStill, "render/heli_rotor_still.png");
    // The blades' dark grey: four crossed copies over the sweep cover more than one at rest.
    const int nSpinning = Count(tSpinning, 40, 42, 46), nStill = Count(tStill, 40, 42, 46);
    EXPECT_GT(nStill, 500) << "the blades at rest";
    EXPECT_GT(nSpinning, nStill * 2) << "the copies over the sweep";
    // Out of the world octree the view never visits the rotors: the helicopter's drawing of its
    // parts queues them instead, the same picture.
    for (QTask* q = Part(h, Rotor_GetTaskType()); q; q = QTask_GetNextSiblingOfType(q, Rotor_GetTaskType()))
        World_RemoveObject(ptWorld, &reinterpret_cast<Rotor*>(q)->tMagic.tRigid.tModelObj.tDynCubeObj);
    h->vThrottle = 1.0f;
    ExpectReference(Frame(), "render/heli_rotor_spinning.png");
}

TEST_F(AircraftGlTest, ThePlanesFlameShowsWhileItsAfterburnerBurns) {
    Types();
    Plane* p = Place<Plane>(Plane_GetTaskType(), "plane", 1.0f);
    ASSERT_NE(p, nullptr);
    Afterburner* a = reinterpret_cast<Afterburner*>(Part(p, Afterburner_GetTaskType()));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(RenderMode_GetMethodName(Afterburner_GetRenderMethod()), "AfterburnerPrimitive");
    Above(0, -5, 12);  // near enough that the flame is within its model's cut-off
    a->vIntensity = 0.0f;
    PngImage tOut = Frame();
    EXPECT_LT(Count(tOut, 250, 170, 60), 20) << "no flame";
    a->vIntensity = 1.0f;
    PngImage tBurning = Frame();
    ExpectReference(tBurning, "render/plane_afterburner.png");
    EXPECT_GT(Count(tBurning, 250, 170, 60), 200) << "the flame behind the nozzle";
}

}  // namespace
