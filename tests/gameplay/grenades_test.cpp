// Grenades: the pin and the launcher (a cooked grenade keeps its time, "Create On Release" with an
// empty pool makes nothing), the throw speed by the aim's angle, the fuse, the network ids, the
// flash-bang's record to every human, the limits of 255 grenades and 128 live explosives; the
// 'UPGR' update byte for byte and a client on 127.0.0.1 following the server's copy; impact
// grenades; the rocket pod's choice of targets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/timer.h"
#include "world/physics/physicsobjtype.h"
#include "base/bytes.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/weapons/fire/projectilelauncher.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/grenade.h"
#include "gameplay/weapons/projectiles/grenadeupdate.h"
#include "gameplay/weapons/projectiles/impactgrenade.h"
#include "gameplay/weapons/projectiles/rocketpod.h"
#include "support/error_capture.h"
#include "support/flat_floor.h"
#include "task/qtasklist.h"
#include "weapons_fixture.h"

SLOTS_FAKE(GrenadeNet, GrenadeNetSlots, GRENADENET_SLOTS);
SLOTS_FAKE(WeaponNet, WeaponNetSlots, WEAPONNET_SLOTS);

namespace {

constexpr float kPi = 3.14159265f;

// An aim whose forward (second) column points vDegrees from straight down, in the y-z plane.
Matrix3 AimFromDown(float vDegrees) {
    float a = (vDegrees - 90.0f) * kPi / 180.0f;
    if (a < 0.0f) a += 2.0f * kPi;
    Matrix3 m;
    Math_MatrixRotation(&m, a, 0.0f, 0.0f);
    return m;
}

class GrenadeTest : public WeaponsTest {
protected:
    std::unique_ptr<Game> ptGame{new Game()};
    QTask* ptDynamic = nullptr;
    QTask* ptFloor = nullptr;
    uint16 eFloor = QTASK_TYPE_UNDEFINED;
    std::vector<std::string> azLog;
    WeaponNetSlotsFake tNet;
    void RegisterAfterWeapons() override {
        Human_RegisterTaskTypes();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
        ptGame->anRandom[0] = 0x12345678u, ptGame->anRandom[1] = 0x9ABCDEF0u, ptGame->anRandom[2] = 0x0F1E2D3Cu;
        ptGame->ptWorld = World_ptCurrentWorld;
        Game_ptGame = ptGame.get();
        Explosion_RegisterTaskTypes();
        FlashBang_RegisterTaskType();
        PullPin_RegisterTaskType();
        ProjectileLauncher_RegisterTaskType();
        Grenade_RegisterTaskTypes();
        ImpactGrenade_RegisterTaskTypes();
        RocketPod_RegisterTaskType();
        ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
        tNet.pfLog = [this](const char* z) { azLog.push_back(z); };
        tNet.pfGetNetTime = [] { return (uint32)1000; };
        tNet.Install();
    }
    void UnregisterAfterWeapons() override {
        tNet.Remove();
        QTask_Delete(ptDynamic);
        if (ptFloor) QTask_Delete(ptFloor);
        if (eFloor != QTASK_TYPE_UNDEFINED) QTaskType_Delete(eFloor);
        RocketPod_UnregisterTaskType();
        ImpactGrenade_UnregisterTaskTypes();
        Grenade_UnregisterTaskTypes();
        ProjectileLauncher_UnregisterTaskType();
        PullPin_UnregisterTaskType();
        FlashBang_UnregisterTaskType();
        Explosion_UnregisterTaskTypes();
        Game_ptGame = nullptr;
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Human_UnregisterTaskTypes();
    }
    void RunDynamic(int n) {
        for (int i = 0; i < n; i++) QTask_TriggerOptionalEventOnEachChildNoContext(ptDynamic, QTASK_EVENT_RUN);
    }
    int Count(uint16 eType) {
        int n = 0;
        for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, eType); p; p = QTask_GetNextSiblingOfType(p, eType)) n++;
        return n;
    }
    Explosion0* FirstExplosion() {
        return reinterpret_cast<Explosion0*>(QTask_GetFirstChildOfType(ptDynamic, Explosion_GetTaskType()));
    }
    // A launcher of the projectile type, as a weapon script would make it.
    ProjectileLauncher* NewLauncher(uint16 eProjectile, int isOnRelease = 0) {
        ProjectileLauncher* l = reinterpret_cast<ProjectileLauncher*>(
            QTask_New(ptRoot, ProjectileLauncher_GetTaskType(), nullptr, __FILE__, __LINE__));
        l->isCreateOnRelease = (uint8)isOnRelease;
        l->vSpeed = 15.0f;
        l->nRoundsPerMinute = 60;
        l->eProjectileType = eProjectile;
        QTask_TriggerOptionalQTaskEventNoContext(&l->tQTask, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
        return l;
    }
    WeaponFireRecord FireRecord(ProjectileLauncher* l, const Matrix3& tAim) {
        WeaponFireRecord r{};
        r.ptHandler = ptHandler;
        r.ptOwner = ptHuman;
        r.ptWeaponObject = ptHuman;
        r.avOrigin[2] = 4096.0;
        r.tOrientation = tAim;
        r.nItemId = 7;
        r.ptParameters = &l->tQTask;
        return r;
    }
    Grenade* Throw(int32 nFuse, uint8 nId = 0) {
        const double av[3] = {0.0, 0.0, 40960.0};
        const float avVelocity[3] = {100.0f, 0.0f, 0.0f};
        Matrix3 m;
        Matrix3_Identity(&m);
        return Grenade_CreateProjectile(ptDynamic, nId, nullptr, av, &m, avVelocity, nullptr, nFuse);
    }
    // The plane z = 0 across the world, met by segments crossing it either way.
    static void Slab_Trace(QTask* ptQTask, void* pxContext) {
        TraceQuery* q = static_cast<TraceQuery*>(pxContext);
        if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
        for (int32 s = 0; s < q->nSegments; s++) {
            const Vector3d &a = q->patStarts[s], &b = q->patEnds[s];
            if (a.vZ * b.vZ > 0.0 || a.vZ == b.vZ) continue;
            const double t = a.vZ / (a.vZ - b.vZ);
            TraceResult* r = &q->patResults[s];
            r->isHit = 1;
            r->ptHitTask = ptQTask;
            r->tHitPoint = {a.vX + (b.vX - a.vX) * t, a.vY + (b.vY - a.vY) * t, 0.0};
            r->tNormal = {0.0f, 0.0f, 1.0f};
        }
    }
    void AddFloor() {
        eFloor = QTaskType_New("TestSlab", (int32)sizeof(FlatFloor), DynCubeObj_GetType(), 0, 0);
        const QTaskHandlerRow atRows[] = {{QTASK_EVENT_TRACELINES, Slab_Trace}};
        QTASK_LINK_HANDLERS(eFloor, atRows);
        ptFloor = QTask_New(nullptr, eFloor, nullptr, __FILE__, __LINE__);
        FlatFloor* f = reinterpret_cast<FlatFloor*>(ptFloor);
        DynCubeObj_ResetWorldLinks(&f->tObj);
        const Vector3d tAt = {0.0, 0.0, 0.0};
        World_AddObject(World_ptCurrentWorld, &f->tObj, &tAt, 1.0e6f, 1);
    }
};

// A cooked grenade thrown with 40 ticks left goes off 40 ticks after the throw, not after the
// launcher's "Explode Time"; the handler's timer is cleared by the throw.
TEST_F(GrenadeTest, ACookedGrenadeKeepsTheTimeLeftOnItsTimer) {
    ProjectileLauncher* l = NewLauncher(Grenade_GetTaskType());
    ASSERT_NE(ProjectileLauncher_GetProjectileParameters(l), nullptr);
    ptHandler->isGrenadeTimerOn = 1;
    ptHandler->nGrenadeTicksLeft = 40;
    WeaponFireRecord r = FireRecord(l, AimFromDown(120.0f));
    QTaskType_TriggerEvent(nullptr, ProjectileLauncher_GetTaskType(), Weapon_GetFireEvent(), &r);
    EXPECT_EQ(r.nRoundsFired, 1);
    EXPECT_EQ(r.nFireDelay, 30);
    EXPECT_EQ(ptHandler->isGrenadeTimerOn, 0);
    EXPECT_EQ(ptHandler->nGrenadeTicksLeft, 0);
    ASSERT_EQ(Grenade_GetCount(), 1);
    Grenade* g = Grenade_FindByNetId(7);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nFuse, 40);
    RunDynamic(40);
    EXPECT_EQ(Grenade_GetCount(), 1);
    EXPECT_EQ(Count(Explosion_GetTaskType()), 0);
    RunDynamic(1);
    EXPECT_EQ(Grenade_GetCount(), 0);
    EXPECT_EQ(Count(Explosion_GetTaskType()), 1);
    // Without the timer the launcher's own time: 4 s.
    WeaponFireRecord s = FireRecord(l, AimFromDown(120.0f));
    QTaskType_TriggerEvent(nullptr, ProjectileLauncher_GetTaskType(), Weapon_GetFireEvent(), &s);
    ASSERT_NE(Grenade_FindByNetId(7), nullptr);
    EXPECT_EQ(Grenade_FindByNetId(7)->nFuse, 120);
}

// The pin only starts the handler's timer: "Explode Time" in ticks, no round.
TEST_F(GrenadeTest, ThePinStartsTheTimer) {
    PullPin* p = reinterpret_cast<PullPin*>(QTask_New(ptRoot, PullPin_GetTaskType(), nullptr, __FILE__, __LINE__));
    p->vExplodeTime = 2.5f;
    WeaponFireRecord r{};
    r.ptHandler = ptHandler;
    r.ptParameters = &p->tQTask;
    QTaskType_TriggerEvent(nullptr, PullPin_GetTaskType(), Weapon_GetFireEvent(), &r);
    EXPECT_EQ(ptHandler->isGrenadeTimerOn, 1);
    EXPECT_EQ(ptHandler->nGrenadeTicksLeft, 75);
    EXPECT_EQ(r.nRoundsFired, 0);
    EXPECT_FLOAT_EQ(r.vKickC, 0.1f);
}

// At or above the ideal angle the full speed; below it (angle / ideal) ^ gamma.
TEST_F(GrenadeTest, TheThrowSpeedFollowsTheAimsAngle) {
    struct Case {
        float vFromDown, vIdeal, vGamma, vFactor;
    } at[] = {
        {120.0f, 120.0f, 1.0f, 1.0f}, {150.0f, 120.0f, 1.0f, 1.0f}, {60.0f, 120.0f, 1.0f, 0.5f},
        {60.0f, 120.0f, 2.0f, 0.25f}, {120.0f, 120.0f, 2.0f, 1.0f}, {90.0f, 180.0f, 1.0f, 0.5f},
    };
    for (const Case& c : at) {
        const Matrix3 m = AimFromDown(c.vFromDown);
        EXPECT_NEAR(Grenade_ThrowFactor(&m, c.vIdeal, c.vGamma), c.vFactor, 1e-4f) << c.vFromDown << " " << c.vGamma;
    }
    // Through the launcher: speed x factor in world units a tick along the aim.
    ProjectileLauncher* l = NewLauncher(Grenade_GetTaskType());
    GrenadeParameters* p = reinterpret_cast<GrenadeParameters*>(ProjectileLauncher_GetProjectileParameters(l));
    ASSERT_NE(p, nullptr);
    p->vGamma = 2.0f;
    WeaponFireRecord r = FireRecord(l, AimFromDown(60.0f));
    QTaskType_TriggerEvent(nullptr, ProjectileLauncher_GetTaskType(), Weapon_GetFireEvent(), &r);
    Grenade* g = Grenade_FindByNetId(7);
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(Vector3_Length(&g->tPhysics.tBody.vVelocity), 0.25f * 15.0f * 4096.0f / 30.0f, 0.01f);
}

// A fuse of 0 goes off on the first tick, and so does a negative one.
TEST_F(GrenadeTest, AFuseOfZeroOrLessGoesOffOnTheFirstTick) {
    for (int32 nFuse : {0, -5}) {
        SCOPED_TRACE(nFuse);
        Grenade* g = Throw(nFuse);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nFuse, 0);
        RunDynamic(1);
        EXPECT_EQ(Grenade_GetCount(), 0);
        ASSERT_EQ(Count(Explosion_GetTaskType()), 1);
        EXPECT_FLOAT_EQ(FirstExplosion()->vRadius, 20480.0f);
        QTask_Delete(reinterpret_cast<QTask*>(FirstExplosion()));
    }
}

// The ids run 0 to 254 and start again: 255 is never one.
TEST_F(GrenadeTest, NetworkIdsNeverIncludeTwoFiftyFive) {
    Grenade_ResetNetId();
    for (int i = 0; i < 3 * 255; i++) {
        const uint8 n = Grenade_NextNetId();
        ASSERT_NE(n, 255);
        ASSERT_EQ(n, i % 255);
    }
}

// A flash-bang tells every human where it is, its range (30 m) and the thrower's team, and lives
// one tick.
TEST_F(GrenadeTest, AFlashBangTellsEveryHumanItsPlaceRangeAndTeam) {
    static std::vector<FlashBangRecord> atSeen;
    static std::vector<double> avSeenX;
    atSeen.clear(), avSeenX.clear();
    QTask_LinkQTaskEventHandler(tOwner.eHuman, FlashBang_GetEvent(), [](QTask*, void* px) {
        atSeen.push_back(*static_cast<FlashBangRecord*>(px));
        avSeenX.push_back(static_cast<FlashBangRecord*>(px)->pvPosition[0]);
    }, __FILE__, __LINE__);
    QTaskList* ptHumans = Human_GetHumanList();
    ASSERT_NE(ptHumans, nullptr);
    QTask* ptOther = tOwner.NewHuman(ptRoot, 6);
    QTaskList_Add(ptHumans, ptHuman);
    QTaskList_Add(ptHumans, ptOther);
    // A grenade of the flash-bang kind goes off at once.
    PhysicsObjType tType{};
    GrenadePhysicsType tKind = {0.0f, GRENADE_EXPLOSIONTYPE_FLASHBANG};
    tType.pxTypeBlock = &tKind;
    Grenade* g = Throw(0);
    g->tPhysics.ptPhysicsType = &tType;
    RunDynamic(1);
    EXPECT_EQ(Grenade_GetCount(), 0);
    ASSERT_EQ(atSeen.size(), 2u);
    EXPECT_FLOAT_EQ(atSeen[0].vRange, GRENADE_FLASH_RANGE);
    EXPECT_EQ(atSeen[0].eTeam, -1);  // the thrower is no human
    EXPECT_DOUBLE_EQ(avSeenX[0], 0.0);
    ASSERT_EQ(Count(FlashBang_GetTaskType()), 1);
    RunDynamic(1);
    EXPECT_EQ(Count(FlashBang_GetTaskType()), 0);
    // A flash of another thrower's team carries that team.
    const double avAt[3] = {1.0, 2.0, 3.0};
    FlashBang_Create(avAt, nullptr, 100.0f, 100.0f, 2);
    EXPECT_EQ(atSeen.back().eTeam, 2);
    QTaskList_Remove(ptHumans, ptHuman);
    QTaskList_Remove(ptHumans, ptOther);
}

// "Create On Release" with an empty pool creates nothing and answers no rounds.
TEST_F(GrenadeTest, ALauncherOnReleaseWithAnEmptyPoolMakesNothing) {
    ProjectileLauncher* l = NewLauncher(Grenade_GetTaskType(), 1);
    l->ptAmmoType = AmmoType_Get(0);
    ASSERT_NE(l->ptAmmoType, nullptr);
    WeaponReleaseRecord r{};
    r.ptHandler = ptHandler;
    r.ptOwner = ptHuman;
    r.tOrientation = AimFromDown(120.0f);
    r.ptParameters = &l->tQTask;
    r.nRoundsFired = 5;
    QTaskType_TriggerEvent(nullptr, ProjectileLauncher_GetTaskType(), Weapon_GetReleaseEvent(), &r);
    EXPECT_EQ(r.nRoundsFired, 0);
    EXPECT_EQ(r.nFireDelay, 0);
    EXPECT_EQ(Grenade_GetCount(), 0);
    // The trigger alone throws nothing either: the launcher acts on release.
    WeaponFireRecord f = FireRecord(l, AimFromDown(120.0f));
    QTaskType_TriggerEvent(nullptr, ProjectileLauncher_GetTaskType(), Weapon_GetFireEvent(), &f);
    EXPECT_EQ(f.nRoundsFired, 0);
    EXPECT_EQ(Grenade_GetCount(), 0);
    // With a round in the pool the release throws.
    AmmoItem* ptPool = Weapon_FindAmmoItemOfType(l->ptAmmoType, ptHandler);
    ASSERT_NE(ptPool, nullptr);
    ptPool->nAmmoCount = 1;
    QTaskType_TriggerEvent(nullptr, ProjectileLauncher_GetTaskType(), Weapon_GetReleaseEvent(), &r);
    EXPECT_EQ(r.nRoundsFired, 1);
    EXPECT_EQ(Grenade_GetCount(), 1);
}

// The 256th grenade and the 129th live explosive are refused with a log line, not the end of the
// program; the 255th and the 128th are thrown.
TEST_F(GrenadeTest, TheLimitsRefuseTheNextGrenadeWithALogLine) {
    for (int i = 0; i < 128; i++) ASSERT_NE(Throw(100, (uint8)i), nullptr) << i;
    EXPECT_EQ(ObjectEvents_GetExplosivesList()->nCount, 128);
    EXPECT_EQ(Throw(100), nullptr);
    ASSERT_EQ(azLog.size(), 1u);
    EXPECT_NE(azLog[0].find("128 explosives"), std::string::npos);
    // The grenade list's own limit, with the explosives list emptied as a cut scene does.
    QTaskList* ptExplosives = ObjectEvents_GetExplosivesList();
    for (int i = 128; i < 255; i++) {
        ptExplosives->nCount = 0;
        ASSERT_NE(Throw(100, (uint8)i), nullptr) << i;
    }
    EXPECT_EQ(Grenade_GetCount(), 255);
    ptExplosives->nCount = 0;
    EXPECT_EQ(Throw(100), nullptr);
    ASSERT_EQ(azLog.size(), 2u);
    EXPECT_NE(azLog[1].find("255 grenades"), std::string::npos);
    // The flush before a save loads takes them all.
    Grenade_FlushAll();
    EXPECT_EQ(Grenade_GetCount(), 0);
}

// The server's body: 56 bytes, field by field, little-endian.
TEST_F(GrenadeTest, TheUpdateBodyIsFiftySixBytesFieldByField) {
    Grenade* g = Throw(77, 42);
    ASSERT_NE(g, nullptr);
    g->tPhysics.nContactsLastStep = 1;
    const Vector3d tChange = {10.0, -2.0, 0.5};
    GrenadeUpdate u;
    Grenade_MakeUpdate(g, &tChange, &u);
    uint8 a[GRENADEUPDATE_SIZE];
    memset(a, 0xEE, sizeof(a));
    GrenadeUpdate_Write(&u, a);
    const uint8 aHead[4] = {'R', 'G', 'P', 'U'};
    EXPECT_EQ(memcmp(a, aHead, 4), 0);
    EXPECT_EQ(Bytes_Get32(a + 4), 1000u);
    EXPECT_DOUBLE_EQ(Bytes_GetF64(a + 8), 0.0);
    EXPECT_DOUBLE_EQ(Bytes_GetF64(a + 24), 40960.0);
    EXPECT_FLOAT_EQ(Bytes_GetF32(a + 32), 300.0f);
    EXPECT_FLOAT_EQ(Bytes_GetF32(a + 36), -60.0f);
    EXPECT_FLOAT_EQ(Bytes_GetF32(a + 40), 15.0f);
    EXPECT_EQ(a[44], 42);
    EXPECT_EQ(a[45], 0);
    EXPECT_EQ(Bytes_Get16(a + 46), 77u);
    EXPECT_EQ(a[48], 1);
    for (int i = 49; i < 56; i++) EXPECT_EQ(a[i], 0) << i;
    GrenadeUpdate v;
    EXPECT_EQ(GrenadeUpdate_Read(a, 56, &v), 1);
    EXPECT_EQ(v.nFuse, 77);
    EXPECT_EQ(GrenadeUpdate_Read(a, 55, &v), 0);
    a[0] = 'X';
    EXPECT_EQ(GrenadeUpdate_Read(a, 56, &v), 0);
}

// An update naming no live grenade is logged and changes nothing.
TEST_F(GrenadeTest, AnUpdateWithAnUnknownIdIsLoggedAndIgnored) {
    Grenade* g = Throw(50, 3);
    GrenadeUpdate u{};
    u.nNetId = 9;
    u.nFuse = 1;
    uint8 a[GRENADEUPDATE_SIZE];
    GrenadeUpdate_Write(&u, a);
    EXPECT_EQ(Grenade_ReceiveUpdate(a, sizeof(a), 0), 0);
    ASSERT_EQ(azLog.size(), 1u);
    EXPECT_EQ(azLog[0], "Received GrenadeUpdatePacket with unknown TaskID, throwing it...\n");
    EXPECT_EQ(g->nFuse, 50);
    EXPECT_EQ(g->nUpdateTime, -1);
}

// A server's grenade sends its updates over UDP on 127.0.0.1; the client's copy of the same id,
// which stays where it was made until an update comes, follows the server's positions.
TEST_F(GrenadeTest, AClientOnLoopbackFollowsTheServersGrenade) {
    const int nServer = socket(AF_INET, SOCK_DGRAM, 0), nClient = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(nServer, 0);
    ASSERT_GE(nClient, 0);
    sockaddr_in tAddr{};
    tAddr.sin_family = AF_INET;
    tAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(nClient, reinterpret_cast<sockaddr*>(&tAddr), sizeof(tAddr)), 0);
    socklen_t nLen = sizeof(tAddr);
    ASSERT_EQ(getsockname(nClient, reinterpret_cast<sockaddr*>(&tAddr), &nLen), 0);
    timeval tWait = {2, 0};
    setsockopt(nClient, SOL_SOCKET, SO_RCVTIMEO, &tWait, sizeof(tWait));

    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    GrenadeNetSlotsFake tSlots;
    int isClient = 0;
    tSlots.pfIsClient = [&] { return isClient; };
    tSlots.pfSendToClients = [&](const uint8* p, int32 n) {
        sendto(nServer, p, (size_t)n, 0, reinterpret_cast<sockaddr*>(&tAddr), sizeof(tAddr));
    };
    tSlots.Install();
    // The server: a grenade flying along +x, an update forced on every tick.
    Grenade* g = Throw(200, 5);
    std::vector<std::vector<uint8>> aBodies;
    std::vector<double> avServerX;
    for (int i = 0; i < 6; i++) {
        g->nNextUpdateTime = 0;
        RunDynamic(1);
        avServerX.push_back(g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX);
        uint8 a[128];
        const ssize_t n = recv(nClient, a, sizeof(a), 0);
        ASSERT_EQ(n, GRENADEUPDATE_SIZE);
        aBodies.emplace_back(a, a + n);
    }
    EXPECT_GT(avServerX.back(), avServerX.front());
    QTask_Delete(reinterpret_cast<QTask*>(g));

    // The client's copy of id 5.
    isClient = 1;
    Grenade* c = Throw(200, 5);
    const Vector3d tMade = c->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    RunDynamic(3);
    EXPECT_EQ(c->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, tMade.vX);
    double vLastGap = 1e30;
    for (size_t i = 0; i < aBodies.size(); i++) {
        ASSERT_EQ(Grenade_ReceiveUpdate(aBodies[i].data(), (int32)aBodies[i].size(), (int32)Timer_GetTime()), 1);
        // Once the spline's 150 ms have passed the copy is at the predicted position.
        usleep(160 * 1000);
        RunDynamic(1);
        const double vGap = std::fabs(c->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX - c->avUpdatePos[0]);
        EXPECT_LT(vGap, 200.0) << i;
        vLastGap = vGap;
    }
    EXPECT_LT(vLastGap, 200.0);
    EXPECT_GT(c->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, avServerX.front());
    EXPECT_EQ(c->nUpdateTime, 1000);
    close(nServer);
    close(nClient);
}

// Impact grenades: launched straight down at a floor within one tick's travel, they go off on
// the first tick; "Explosion Radius" 2 gives radius and falloff of 4096 each; without a hit they
// keep flying and falling.
TEST_F(GrenadeTest, ImpactGrenadesGoOffAtTheFirstThingTheyMeet) {
    AddFloor();
    ImpactGrenadeParameters tParameters{};
    tParameters.vDamage = 0.5f;
    tParameters.vRadius = 2.0f;
    const double avAt[3] = {0.0, 0.0, 1000.0};
    const Matrix3 tDown = AimFromDown(0.0f);
    ImpactGrenade* g = ImpactGrenade_Launch(&ptHandler->tQTask, ptHuman, ptHuman, avAt, &tDown, 10.0f, &tParameters);
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(g->tVelocity.vZ, -1365.3334f, 0.01f);
    // Its own tick (the blast it makes is not run here: its fireball has no model).
    QTask_TriggerOptionalQTaskEventNoContext(reinterpret_cast<QTask*>(g), QTASK_EVENT_RUN);
    EXPECT_EQ(ImpactGrenade_GetCount(), 0);
    ASSERT_EQ(Count(Explosion_GetTaskType()), 1);
    EXPECT_FLOAT_EQ(FirstExplosion()->vRadius, 4096.0f);
    EXPECT_FLOAT_EQ(FirstExplosion()->vFalloff, 4096.0f);
    EXPECT_NEAR(FirstExplosion()->tPosition.vZ, 0.0, 1e-6);
    QTask_Delete(reinterpret_cast<QTask*>(FirstExplosion()));

    // Level, high above the floor: it flies on, slower and lower each tick.
    const double avHigh[3] = {0.0, 0.0, 4096.0 * 500};
    const Matrix3 tLevel = AimFromDown(90.0f);
    ImpactGrenade* h = ImpactGrenade_Launch(nullptr, nullptr, nullptr, avHigh, &tLevel, 30.0f, nullptr);
    ASSERT_NE(h, nullptr);
    float vVy = h->tVelocity.vY, vVz = h->tVelocity.vZ;
    for (int i = 0; i < 30; i++) {
        RunDynamic(1);
        vVy *= 0.995f;
        vVz = (vVz - 35.68071f) * 0.995f;
    }
    EXPECT_EQ(ImpactGrenade_GetCount(), 1);
    EXPECT_NEAR(h->tVelocity.vY, vVy, 0.01f);
    EXPECT_NEAR(h->tVelocity.vZ, vVz, 0.01f);
    EXPECT_LT(h->tPosition.vZ, avHigh[2]);
    EXPECT_GT(h->tPosition.vY, 0.0);
}

// The rocket pod: a pod facing away from every target never fires; two clear targets in front
// each get a missile in the same tick.
TEST_F(GrenadeTest, TheRocketPodFiresOnlyAtClearTargetsInFront) {
    static std::vector<QTask*> aptAimedAt;
    aptAimedAt.clear();
    RocketPodServices tServices{};
    tServices.pfLaunchMissile = [](const char* zModel, const Vector3d*, QTask* ptTarget, float vSpeed, QTask*) {
        EXPECT_STREQ(zModel, "700_10_1");
        EXPECT_NEAR(vSpeed, 5.0f * 4096.0f / 30.0f, 1e-3f);
        aptAimedAt.push_back(ptTarget);
    };
    RocketPod_SetServices(&tServices);
    RocketPod* p = reinterpret_cast<RocketPod*>(QTask_New(ptRoot, RocketPod_GetTaskType(), nullptr, __FILE__, __LINE__));
    Matrix3_Identity(&p->tMagic.tRigid.tModelObj.tOrientation);  // forward is +y
    auto target = [&](double x, double y) {
        QObj* o = reinterpret_cast<QObj*>(QTask_New(ptRoot, DynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
        o->tPosition = {x, y, 0.0};
        return &o->tQTask;
    };
    const RocketPodTarget atBehind[] = {{target(0, -40960), {1, 0, 0}}, {target(40960, -100), {0, 1, 0}}};
    for (int i = 0; i < 50; i++) {
        p->nCountdown = -1;
        EXPECT_EQ(RocketPod_Tick(p, atBehind, 2), 0);
    }
    const RocketPodTarget atFront[] = {
        {target(1000, 40960), {1, 0, 0}}, {target(-20000, 30000), {0, 0, 1}}, {target(0, 40960), {0, 0, 0}}};
    p->nCountdown = -1;
    EXPECT_EQ(RocketPod_Tick(p, atFront, 3), 2);
    ASSERT_EQ(aptAimedAt.size(), 2u);
    EXPECT_EQ(aptAimedAt[0], atFront[0].ptTask);
    EXPECT_EQ(aptAimedAt[1], atFront[1].ptTask);
    const int32 nDelay = RocketPod_GetFireDelay(p);
    EXPECT_GE(p->nCountdown, nDelay - 1);
    EXPECT_LT(p->nCountdown, 2 * nDelay - 1);
    // Until the countdown runs out, nothing more.
    EXPECT_EQ(RocketPod_Tick(p, atFront, 3), 0);
    RocketPod_SetServices(nullptr);
}

}  // namespace
