// The multiplayer map's aircraft in the built content, driven by their AnimTasks' recorded control
// curves: the helicopter, lifted by its rotors, climbs a little and flies its circuit over the
// map, never leaving it nor coming down to the hills; the plane runs up the strip on its three
// legs, lifts off once it is fast enough, climbs and folds its gear.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/levelqtaskid.h"
#include "environment/terrainquery.h"
#include "gameplay/mpmap_fixture.h"
#include "gameplay/objects/vehicles/aircraftparts.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "gameplay/objects/vehicles/plane.h"
#include "gameplay/objects/vehicles/planeparts.h"
#include "gameplay/objects/vehicles/vehiclezones.h"
#include "render/mtp.h"
#include "sound/sounddefs.h"
#include "world/modelobj.h"

namespace {

// Runs the loaded map frame by frame and judges the two aircraft by where their model objects go.
// Each test finds its aircraft by level id, 400 for the helicopter and 402 for the plane, steps
// the program with Frame, and reads position, ground height and parts through the static helpers.
// Time is the fixture's nNow, moved on by Frame and by the program's own sleeps, not by the
// machine's clock. Positions count 4096 units to the metre, so limits are written as metres times
// 4096.
class MPAircraft : public MPMap {
protected:
    // The cast from void* is unchecked: p must be non-null and point to an object that begins with
    // its Vehicle, as the Heli, the Plane and the tasks found by id are used here.
    static ModelObj* Model(void* p) { return &static_cast<Vehicle*>(p)->tPhysics.tRigid.tModelObj; }
    // Returns a reference to the live position, which changes as frames run; a caller that wants a
    // fixed point, such as tStart, must copy it.
    static const Vector3d& At(void* p) { return Model(p)->tDynCubeObj.tQObj.tPosition; }
    static double Ground(const Vector3d& a) {
        double h = 0.0;
        Terrain_GetHeightAt(&h, a.vX, a.vY);
        return h;
    }
    // Counts only direct children of the model's container that have this type; a model without a
    // container counts as 0.
    static int32 Count(void* p, uint16 eType) {
        int32 n = 0;
        QTask* c = Model(p)->ptMagicObjContainer;
        for (QTask* q = c ? QTask_GetFirstChildOfType(c, eType) : nullptr; q; q = QTask_GetNextSiblingOfType(q, eType)) n++;
        return n;
    }
    // One frame of the program's clock (10 ms).
    static void Frame() {
        // The clock moves before the frame runs, so that the frame sees these 10 ms as elapsed.
        nNow += 10;
        App_Frame();
    }
    static bool IsTrace() { return getenv("ZUL_AIRCRAFT_TRACE") != nullptr; }
    // The helicopter's and the plane's positions every tenth frame over 15 s of a fresh start.
    static std::vector<Vector3d> Track() {
        std::vector<Vector3d> at;
        for (int32 i = 0; i < 1500 && App_IsRunning(); i++) {
            Frame();
            // Samples fall at i = 0, 10, up to 1490, which is 150 of them, so a full track of two
            // aircraft holds 300 positions.
            if (i % 10) continue;
            // The helicopter goes in first, so even indexes are its positions and odd ones the
            // plane's. A task that is not found is skipped, which would upset that order; the
            // check for 300 entries catches it.
            for (int32 nId : {400, 402}) {
                QTask* p = LevelQTaskID_GetTask(nId);
                if (p) at.push_back(At(p));
            }
        }
        return at;
    }
};

TEST_F(MPAircraft, TheHelicopterFliesItsCircuitOverTheMap) {
    ASSERT_TRUE(IsLevelLoaded());
    Heli* h = Heli_From(LevelQTaskID_GetTask(400));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Model(h)->ptModel, MTP_GetVirModel("heli"));
    ASSERT_NE(Heli_GetPhysicsType(h), nullptr);
    EXPECT_EQ(Count(h, Rotor_GetTaskType()), 2) << "the main and the tail rotor";
    EXPECT_EQ(Count(h, HeliWheel_GetTaskType()), 4) << "the skid shoes";
    EXPECT_EQ(Count(h, HeliDoor_GetTaskType()), 1);
    const Vector3d tStart = At(h);
    // Top and low begin at the starting height, so vTop cannot end below it nor vLow above it. The
    // clearance begins at a huge value that the first frame replaces.
    double vTop = tStart.vZ, vLow = tStart.vZ, vPath = 0.0, vMinClearance = 1e30;
    double vMinX = tStart.vX, vMaxX = tStart.vX, vMinY = tStart.vY, vMaxY = tStart.vY;
    Vector3d tLast = tStart;
    // Three minutes: its circuit several times over.
    for (int32 i = 0; i < 18000 && App_IsRunning(); i++) {
        Frame();
        const Vector3d& a = At(h);
        // Sums the straight distance between successive frames, so repeated laps add up, whereas
        // the extents below only show how wide the circuit is.
        vPath += std::sqrt((a.vX - tLast.vX) * (a.vX - tLast.vX) + (a.vY - tLast.vY) * (a.vY - tLast.vY) +
                           (a.vZ - tLast.vZ) * (a.vZ - tLast.vZ));
        tLast = a;
        vTop = std::fmax(vTop, a.vZ);
        vLow = std::fmin(vLow, a.vZ);
        vMinX = std::fmin(vMinX, a.vX), vMaxX = std::fmax(vMaxX, a.vX);
        vMinY = std::fmin(vMinY, a.vY), vMaxY = std::fmax(vMaxY, a.vY);
        vMinClearance = std::fmin(vMinClearance, a.vZ - Ground(a));
        if (IsTrace() && i % 100 == 0)
            printf("heli %5d  %8.2f %8.2f %8.2f  throttle %.3f\n", i, a.vX / 4096.0, a.vY / 4096.0, a.vZ / 4096.0,
                   (double)h->vThrottle);
    }
    const double M = 4096.0;
    EXPECT_GT(vPath, 200.0 * M) << "it flies";
    EXPECT_GT(vMaxX - vMinX, 30.0 * M) << "round its circuit";
    EXPECT_GT(vMaxY - vMinY, 30.0 * M);
    EXPECT_GT(vMinX, -95.0 * M) << "and stays over the map";
    EXPECT_LT(vMaxX, 95.0 * M);
    EXPECT_GT(vMinY, -95.0 * M);
    EXPECT_LT(vMaxY, 95.0 * M);
    EXPECT_GT(vMinClearance, 10.0 * M) << "well above the hills";
    EXPECT_GT(vTop, tStart.vZ + 3.0 * M) << "it climbs first";
    // The lowest point of the whole flight counts here, not the final height: a dip of 5 m below
    // the start at one frame is enough to fail.
    EXPECT_GT(vLow, tStart.vZ - 5.0 * M) << "and holds its height";
    EXPECT_LT(vTop, tStart.vZ + 25.0 * M);
    QTask* ptSound = static_cast<QTask*>(QReference_GetObjectOrNull(h->ptEngineSoundRef));
    ASSERT_NE(ptSound, nullptr) << "the rotor's loop";
    EXPECT_STREQ(reinterpret_cast<SoundDefSound*>(ptSound)->zName, "helicopter_1");
}

TEST_F(MPAircraft, ThePlaneRunsUpTheStripLiftsOffAndClimbs) {
    ASSERT_TRUE(IsLevelLoaded());
    Plane* p = Plane_From(LevelQTaskID_GetTask(402));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Model(p)->ptModel, MTP_GetVirModel("plane"));
    EXPECT_EQ(Count(p, Gear_GetTaskType()), 3) << "the nose leg and the two main legs";
    EXPECT_EQ(Count(p, Hatch_GetTaskType()), 3);
    EXPECT_EQ(Count(p, Rudder_GetTaskType()), 5) << "the elevons, the flaps and the rudder";
    EXPECT_EQ(Count(p, CockpitShield_GetTaskType()), 1);
    EXPECT_EQ(Count(p, Afterburner_GetTaskType()), 1);
    RigidBody* B = &p->tVehicle.tPhysics.tBody;
    const Vector3d tStart = At(p);
    // Half a second with the throttle shut: it stands on its legs.
    for (int32 i = 0; i < 50; i++) Frame();
    EXPECT_GT(p->tVehicle.tPhysics.nContactsLastStep, 0) << "on its legs";
    EXPECT_LT(std::hypot(At(p).vX - tStart.vX, At(p).vY - tStart.vY), 0.5 * 4096.0) << "parked";
    // A negative speed means that no lift-off has been recorded yet; once it is set, later hops
    // cannot overwrite it.
    float vLiftOffSpeed = -1.0f;
    double vLiftOffRun = 0.0, vTopClearance = 0.0;
    int32 nAirborne = 0;
    for (int32 i = 0; i < 2000 && App_IsRunning(); i++) {
        Frame();
        const Vector3d& a = At(p);
        const double vClearance = a.vZ - Ground(a);
        const int isOnGround = p->tVehicle.tPhysics.nContactsLastStep > 0;
        // Any contact sets the count back to 0, so a bounce on the strip does not pass for flight.
        // More than 30 means 31 frames in a row, or 0.31 s, without contact, and the speed and run
        // are read at that moment, not at the instant the wheels leave the ground.
        nAirborne = isOnGround ? 0 : nAirborne + 1;
        if (vLiftOffSpeed < 0.0f && nAirborne > 30) {
            vLiftOffSpeed = B->vSpeed;
            vLiftOffRun = std::hypot(a.vX - tStart.vX, a.vY - tStart.vY);
        }
        vTopClearance = std::fmax(vTopClearance, vClearance);
        if (IsTrace() && i % 20 == 0)
            printf("plane %5d  %8.2f %8.2f %8.2f  clear %6.2f  speed %7.1f km/h  throttle %.2f ground %d gear %d %d %d"
                   "  nose %.2f %.2f %.2f\n",
                   i, a.vX / 4096.0, a.vY / 4096.0, a.vZ / 4096.0, vClearance / 4096.0, (double)B->vSpeed / 37.925926,
                   (double)p->vThrottle, isOnGround, p->isGearDown, p->nGearLegState, p->nGearHatchState,
                   (double)Model(p)->tOrientation.avM[1], (double)Model(p)->tOrientation.avM[4],
                   (double)Model(p)->tOrientation.avM[7]);
    }
    ASSERT_GT(vLiftOffSpeed, 0.0f) << "it leaves the ground";
    // One km/h is 4096 / 3.6 units a second, which at 30 ticks a second gives 37.925926 units a
    // tick; the bound of 40 km/h is thus about 1517 units a tick.
    EXPECT_GT(vLiftOffSpeed, 40.0f * 37.925926f) << "past its lift-off speed (km/h in units a tick)";
    EXPECT_LT(vLiftOffRun, 100.0 * 4096.0) << "within the strip";
    EXPECT_GT(vTopClearance, 15.0 * 4096.0) << "and climbs";
    // The gear is read after the last frame, so the loop's 20 s must cover the run, the climb and
    // the whole folding.
    EXPECT_EQ(p->isGearDown, 0) << "with its gear up";
    EXPECT_EQ(p->nGearLegState, 0) << "the legs folded";
    EXPECT_EQ(p->nGearHatchState, 0) << "the hatches shut";
}

// The flights are the recording's and the level's alone: the map started again flies both
// aircraft along the same track, position for position.
TEST_F(MPAircraft, TwoStartsOfTheMapFlyTheSameTracks) {
    ASSERT_TRUE(IsLevelLoaded());
    // The track holds copies of the positions, so it stays usable after StopGame.
    const std::vector<Vector3d> atFirst = Track();
    ASSERT_EQ(atFirst.size(), 300u);
    StopGame();
    // Puts the clock back to the value SetUp gave it before the first start, so that both runs
    // begin at the same time.
    nNow = 1000;
    StartGame("Level2 Window quiet WinInput");
    for (int i = 0; i < 100000 && App_IsRunning() && !IsLevelLoaded(); i++) App_Frame();
    ASSERT_TRUE(IsLevelLoaded());
    const std::vector<Vector3d> atSecond = Track();
    ASSERT_EQ(atSecond.size(), atFirst.size());
    for (size_t i = 0; i < atFirst.size(); i++) {
        // Compared without a tolerance: even a difference in the last bit means that the two runs
        // did not compute the same flight.
        EXPECT_EQ(atSecond[i].vX, atFirst[i].vX) << i;
        EXPECT_EQ(atSecond[i].vY, atFirst[i].vY) << i;
        EXPECT_EQ(atSecond[i].vZ, atFirst[i].vZ) << i;
        if (::testing::Test::HasFailure()) break;
    }
    // Index 298 is the helicopter's last sample. Without this check, two equal tracks of a
    // helicopter standing still would pass.
    EXPECT_NE(atFirst.front().vX, atFirst[atFirst.size() - 2].vX) << "the helicopter moved";
}

}  // namespace
