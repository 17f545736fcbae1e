// The player's damage and its states: the screen-edge flashes follow the hit's direction, a fence
// hurts once per 45 ticks, a flash bang behind the player does not blind, an explosion shakes the
// view within 9 radii, a punch from behind lands in the back, a damage message with a zone outside
// the body or an amount that is no number is dropped with a line in the log; the hit and death
// reactions by pose and previous state, the spectator's flight and a multiplayer respawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/data/humanplayerconfig.h"
#include "game/gameservices.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/humans/player/states/humanplayerhit.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "weapons_fixture.h"

// Runs a real player task against faked network slots and reads back its fields after each
// stimulus. The fixture registers the task types, a world and a neutral damage config, and the
// player then hangs under the root as the weapons' owner. Tests reach it by three routes: direct
// calls such as HumanPlayer_ApplyDamage, task events, and RunBody, which steps the body's state
// function without any input. Damage adds up in Damage.vTotal for the whole of a test, so later
// expectations build on earlier hits.
SLOTS_FAKE(PlayerStep, PlayerStepSlots, PLAYERSTEP_SLOTS);
SLOTS_FAKE(PlayerNet, PlayerNetSlots, PLAYERNET_SLOTS);
SLOTS_FAKE(WeaponNet, WeaponNetSlots, WEAPONNET_SLOTS);

namespace {

class HumanPlayerDamageTest : public WeaponsTest {
protected:
    PlayerNetSlotsFake tNet;
    WeaponNetSlotsFake tWeaponNet;
    std::vector<std::string> azLog;
    // Read once in RegisterAfterWeapons to choose the game mode, so a derived fixture must set it
    // before calling the base version.
    bool isMulti = false;
    Game tGame{};

    void RegisterAfterWeapons() override {
        HumanView_RegisterTaskType();
        Human_RegisterTaskTypes();
        HumanPlayer_RegisterTaskType();
        Game_SetGameMode(isMulti ? GAME_GAMEMODE_MULTIPLAYER : GAME_GAMEMODE_SINGLEPLAYER);
        World_ptCurrentWorld = World_Create(64);
        // Fixed values here start every test from the same random state, so the random part of a
        // result does not vary from run to run.
        tGame.anRandom[0] = 0x12345678u, tGame.anRandom[1] = 0x9ABCDEF0u, tGame.anRandom[2] = 0x0F1E2D3Cu;
        Game_ptGame = &tGame;
        HumanPlayerConfigItem tItem{};
        tItem.vMaxDamageScale = 100.0f;
        tItem.vFenceDamageScale = 10.0f;
        // With a factor of 1 for every zone in both modes, a booked amount reaches the total
        // unscaled by zone: eight hits of 1.0 add up to 8.0.
        for (int i = 0; i < HUMANPLAYER_ZONES; i++) tItem.avSingleDamage[i] = tItem.avMultiDamage[i] = 1.0f;
        HumanPlayer_SetConfig(&tItem);
        // The log slot writes into this fixture's azLog, which is how the message test counts
        // dropped messages; it captures this, so teardown has to remove it.
        tWeaponNet.pfLog = [this](const char* z) { azLog.push_back(z); };
        tWeaponNet.Install();
    }
    // Takes the slots out first, then undoes the setup: world, then task types in the reverse
    // order of their registration. The mode goes back to single player so that a multiplayer
    // fixture does not leave its mode to the next test.
    void UnregisterAfterWeapons() override {
        tWeaponNet.Remove();
        tNet.Remove();
        Game_ptGame = nullptr;
        World_Delete(World_ptCurrentWorld);
        World_ptCurrentWorld = nullptr;
        HumanPlayer_UnregisterTaskType();
        Human_UnregisterTaskTypes();
        HumanView_UnregisterTaskType();
        Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    }
    // Makes the weapons' owner a full player instead of a plain human. The slot that names the
    // human type is installed before the task is created.
    QTask* NewOwner() override {
        tSlots.pfGetHumanType = Human_GetTaskType;
        tSlots.Install();
        return QTask_New(ptRoot, HumanPlayer_GetTaskType(), nullptr, __FILE__, __LINE__);
    }
    HumanPlayer* P() { return HumanPlayer_From(ptHuman); }
    // The human is embedded in the player, so H() and P() look at the same object and a write
    // through one shows through the other.
    Human* H() { return &P()->tHuman; }
    // Treats the four flash fields as one array starting at the first, so they must stay adjacent,
    // in order and of type float.
    float* Flashes() { return &P()->avDamageFlash0; }
    // One game tick with no keys pressed: all channels are zero except the weapon selection, which
    // needs its own value for "none". Timers that run on the update event, such as the fence's
    // pause, advance only through this and not through RunBody.
    void Tick() {
        float av[HUMANINPUT_CHANNELS] = {};
        av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
        HumanUpdateContext tContext = {av};
        QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetUpdateEvent(), &tContext);
    }
    // One update of the body's current state with the signal word of this tick.
    void RunBody(int32 bSignal) {
        // Assigns the word instead of adding to it, so signals left from an earlier step or set by
        // a hit cannot leak into this one.
        H()->State.bStateSignal = bSignal;
        // The function pointer is read at the call, so after a state change the next RunBody runs
        // the new state.
        H()->State.pfCurrent(&H()->State, ptHuman);
    }
    // Writes the position straight into the body's model object, without any movement or collision
    // step.
    void Put(QTask* ptQTask, double x, double y, double z) {
        Human_From(ptQTask)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{x, y, z};
    }
};

/*
==============================================================================
DAMAGE
==============================================================================
*/
TEST_F(HumanPlayerDamageTest, TheFourFlashesFollowTheDominantAxisOfTheHit) {
    ASSERT_NE(P(), nullptr);
    HumanView* v = HumanView_FromHuman(H());
    if (v) Matrix3_Identity(&v->tOrientation);  // the view looks along +y with +x to its right
    // The sign and axis of the largest component pick the pattern: {-0.2, 0.1, -0.9} is mostly -z
    // and so gives the same "1001" as {0, 0, -1}.
    const struct {
        float avDirection[3];
        const char* zStrong;  // '1' for a strong flash 0..3, '0' for a weak one
    } atCases[] = {
        {{1, 0, 0}, "1100"},     {{-1, 0, 0}, "0011"}, {{0, 1, 0}, "0110"}, {{0, -1, 0}, "1111"},
        {{0, 0, 1}, "0110"},     {{0, 0, -1}, "1001"}, {{1, 1, 0}, "0110"},  // a tie goes to the second axis
        {{-0.2f, 0.1f, -0.9f}, "1001"},
    };
    for (const auto& c : atCases) {
        // The flashes are not reset between cases, so a hit has to overwrite all four: after
        // "1100", the "0011" case needs flashes 0 and 1 to drop to the weak value.
        HumanPlayer_ApplyDamage(BODYZONE_CHEST, P(), c.avDirection, 1.0f);
        float vStrong = 0.0f;
        // The strong value is only known to lie in 0.4 up to 0.8, so it is taken from the largest
        // flash and the weak ones are checked against a quarter of it: 0.6 would go with 0.15.
        for (int n = 0; n < 4; n++) vStrong = std::max(vStrong, Flashes()[n]);
        EXPECT_GE(vStrong, 0.4f);
        EXPECT_LT(vStrong, 0.8f);
        for (int n = 0; n < 4; n++)
            EXPECT_FLOAT_EQ(Flashes()[n], c.zStrong[n] == '1' ? vStrong : vStrong / 4) << c.zStrong << " flash " << n;
    }
    EXPECT_EQ(H()->State.bStateSignal & HUMANPLAYER_SIGNAL_HIT, HUMANPLAYER_SIGNAL_HIT);
    EXPECT_FLOAT_EQ(H()->Damage.vTotal, 8.0f);
    // The hit pushes the body along its horizontal direction.
    EXPECT_NE(H()->tImpactSpeed.vX, 0.0f);
}

TEST_F(HumanPlayerDamageTest, AFenceHurtsOncePer45Ticks) {
    const uint16 eElectric = ObjectEvents_GetEvent(OBJECTEVENT_ELECTRIC_DAMAGE);
    QTask_TriggerOptionalQTaskEvent(ptHuman, eElectric, nullptr);
    // The config's fence scale of 10 times the chest factor of 1.
    EXPECT_FLOAT_EQ(H()->Damage.vTotal, 10.0f);
    EXPECT_EQ(H()->Damage.eLastZone, BODYZONE_CHEST);
    QTask_TriggerOptionalQTaskEvent(ptHuman, eElectric, nullptr);
    EXPECT_FLOAT_EQ(H()->Damage.vTotal, 10.0f) << "a second contact within 45 ticks does nothing";
    // These 45 updates run the pause down, so the third contact counts again and brings the total
    // from 10 to 20.
    for (int i = 0; i < 45; i++) Tick();
    QTask_TriggerOptionalQTaskEvent(ptHuman, eElectric, nullptr);
    EXPECT_FLOAT_EQ(H()->Damage.vTotal, 20.0f);
}

TEST_F(HumanPlayerDamageTest, AFlashBangBlindsOnlyInFrontWithinItsRange) {
    HumanView* v = HumanView_FromHuman(H());
    if (v) Matrix3_Identity(&v->tOrientation);
    // Distances are measured from the eye; without a view the eye offset stands in for its
    // position.
    const Vector3d tEye = v ? v->tPos : HumanView_GetEyeOffset(H());
    const struct {
        double vAhead;
        float vExpected;  // 0: no white-out
    } atCases[] = {
        {-4096.0, 0.0f},               // 1 m behind
        {4096.0 * 10, 5.0f * (1.0f - 10.0f / 30.0f)},  // 10 m ahead of a 30 m flash
        {4096.0 * 31, 0.0f},           // beyond the range
    };
    for (const auto& c : atCases) {
        // Cleared before each case, or the white-out of the 10 m case would still be there when
        // the 31 m case expects none.
        P()->vFlashBangFlash = 0.0f;
        const Vector3d tFlash = {tEye.vX, tEye.vY + c.vAhead, tEye.vZ};
        // The range of 122880 is 30 m at 4096 units to the metre. At 10 m the expected white-out
        // is 5 * (1 - 10/30), about 3.33.
        HumanPlayerFlashBang r = {&tFlash, 122880.0f, 1};
        QTask_TriggerOptionalQTaskEvent(ptHuman, HumanPlayer_GetFlashBangEvent(), &r);
        EXPECT_NEAR(P()->vFlashBangFlash, c.vExpected, 1e-3) << c.vAhead;
    }
}

TEST_F(HumanPlayerDamageTest, AnExplosionShakesTheViewWithinNineRadii) {
    HumanView* v = HumanView_FromHuman(H());
    ASSERT_NE(v, nullptr);
    const float vRadius = 4096.0f;
    // At 2 radii the amplitude is the full 204.8, a twentieth of the radius; at 6 radii it is
    // half, 102.4; at 9.5 the explosion is out of reach and the view must stay still.
    const struct {
        double vDistance;  // from the eye, in radii
        float vRange;      // the shake's amplitude, 0 for none
    } atCases[] = {{2.0, 204.8f}, {6.0, 204.8f * 0.5f}, {9.5, 0.0f}};
    for (const auto& c : atCases) {
        // Reset so that the last case cannot pass or fail on the shake left by the one before.
        v->vShakeRange = 0.0f;
        const Vector3d tCentre = {v->tPos.vX + c.vDistance * vRadius, v->tPos.vY, v->tPos.vZ};
        ExplosionHitRecord r = {};
        r.ptPosition = &tCentre;
        r.vRadius = vRadius;
        r.eSourceType = QTASK_TYPE_UNDEFINED;
        r.nShockTicks = 90;
        QTask_TriggerOptionalQTaskEvent(ptHuman, ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), &r);
        EXPECT_NEAR(v->vShakeRange, c.vRange, 0.01f) << c.vDistance;
    }
}

TEST_F(HumanPlayerDamageTest, APunchFromBehindLandsInTheBack) {
    QTask* ptAttacker = QTask_New(ptRoot, Human_GetTaskType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(ptAttacker, nullptr);
    // With the identity orientation the player's forward axis is world +y, so an attacker at y -
    // 4096 stands one metre behind and one at y + 4096 one metre in front.
    Matrix3_Identity(Human_GetOrientation(H()));  // facing +y
    const Vector3d o = *Human_GetPosition(H());
    const struct {
        double vY;  // the attacker's offset along the player's forward axis
        int32 eZone;
    } atCases[] = {{-4096.0, BODYZONE_BACK}, {4096.0, BODYZONE_CHEST}};
    for (const auto& c : atCases) {
        Put(ptAttacker, o.vX, o.vY + c.vY, o.vZ);
        HumanPlayerCloseCombat r = {5.0f, ptAttacker};
        QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetCloseCombatDamageEvent(), &r);
        EXPECT_EQ(H()->Damage.eLastZone, c.eZone) << c.vY;
    }
    // Only the first of the two punches went to the back, so this zone holds one punch of 5,
    // scaled by the difficulty factor.
    EXPECT_FLOAT_EQ(H()->Damage.atZone[BODYZONE_BACK].vDamage, 5.0f * HumanPlayer_GetDifficultyFactor());
}

TEST_F(HumanPlayerDamageTest, ADamageMessageOutsideTheBodyOrWithoutANumberIsDroppedWithALogLine) {
    // Zones 17 and -1 lie past either end of the body; NaN and infinity come with a valid zone, so
    // those rows test the amount alone. The last row is the control that must be booked.
    const struct {
        int32 nZone;
        float vAmount;
        int isBooked;
    } atCases[] = {
        {17, 10.0f, 0}, {-1, 10.0f, 0}, {BODYZONE_HEAD, std::numeric_limits<float>::quiet_NaN(), 0},
        {BODYZONE_HEAD, std::numeric_limits<float>::infinity(), 0}, {BODYZONE_HEAD, 10.0f, 1},
    };
    for (const auto& c : atCases) {
        azLog.clear();
        // Taken afresh for each message, because the total must stay exactly as it was when a
        // message is dropped. One NaN added to it would make every later sum NaN.
        const float vBefore = H()->Damage.vTotal;
        HumanPlayerDamageMsg m = {};
        m.vDamage = c.vAmount;
        m.nHitZone = c.nZone;
        uint8 a[HUMANPLAYER_DAMAGE_MSG_SIZE];
        // Goes through the real encoder, so the bad values reach the receiver in the same byte
        // layout as a good message.
        HumanPlayer_EncodeDamage(&m, a);
        EXPECT_EQ(HumanPlayer_ReceiveDamage(P(), a, (int32)sizeof(a)), c.isBooked) << c.nZone;
        EXPECT_EQ(azLog.size(), c.isBooked ? 0u : 1u);
        EXPECT_EQ(H()->Damage.vTotal, c.isBooked ? vBefore + 10.0f : vBefore) << c.nZone;
        EXPECT_TRUE(std::isfinite(H()->Damage.vTotal));
    }
    // A buffer shorter than a whole message must be refused by its length.
    uint8 aShort[10] = {};
    EXPECT_EQ(HumanPlayer_ReceiveDamage(P(), aShort, (int32)sizeof(aShort)), 0);
}

/*
==============================================================================
STATES
==============================================================================
*/
TEST_F(HumanPlayerDamageTest, AHitPlaysThePosesReactionAndReturnsToThePoseState) {
    HumanZoneConfig atZones[BODYZONE_COUNT] = {};
    // Standing reactions come from the hit zone's own entries 1 to 3, picked by the random number:
    // 0 gives 40, 1 gives 41, 2 gives 42. Crouching and prone use fixed entries, 34 and 81,
    // whatever the zone.
    for (HumanZoneConfig& z : atZones) z.vMultiplier = 1.0f, z.anOwner[1] = 40, z.anOwner[2] = 41, z.anOwner[3] = 42;
    H()->Damage.ptZoneConfig = atZones;
    H()->Damage.eLastZone = BODYZONE_HEAD;
    H()->ePose = HUMAN_POSE_STAND;
    for (uint32 r = 0; r < 3; r++) EXPECT_EQ(HumanPlayer_GetHitEntry(P(), r), 40 + (int32)r);
    H()->ePose = HUMAN_POSE_CROUCH;
    for (uint32 r = 0; r < 3; r++) EXPECT_EQ(HumanPlayer_GetHitEntry(P(), r), 34);
    H()->ePose = HUMAN_POSE_PRONE;
    EXPECT_EQ(HumanPlayer_GetHitEntry(P(), 0), 81);
    // The hit state stays until its animation ends, then returns to the pose's state.
    H()->ePose = HUMAN_POSE_CROUCH;
    ASSERT_TRUE(HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_HIT));
    RunBody(0);
    EXPECT_EQ(H()->State.nStateState, HUMANPLAYER_STATE_HIT);
    RunBody(HUMANPLAYER_SIGNAL_ANIM_END);
    EXPECT_EQ(H()->State.nStateState, HUMANPLAYER_STATE_CROUCH);
    ASSERT_TRUE(HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_HIT));
    // Death takes precedence over the running reaction: the state changes to death at once,
    // without waiting for the animation's end or passing through the crouch.
    RunBody(HUMAN_SIGNAL_DEATH);
    EXPECT_EQ(H()->State.nStateState, HUMANPLAYER_STATE_DEATH);
}

TEST_F(HumanPlayerDamageTest, DeathClearsTheWeaponsOnlyOnceTheBodyHasSettled) {
    const struct {
        int32 nBefore;     // the state the player dies in
        int32 nEntry;      // the death animation
        int32 bSettles;    // the signal that ends the first phase
    } atCases[] = {
        {HUMANPLAYER_STATE_SWIM, 22, HUMANPLAYER_SIGNAL_ANIM_END},   // the swim death ends
        {HUMANPLAYER_STATE_FALL, 106, HUMAN_SIGNAL_ON_GROUND},       // the falling body lands
    };
    for (const auto& c : atCases) {
        // Given again for each case, since the previous death has taken the weapons away.
        Weapon_Add(ptHandler, "WEAPON_ID_RIFLE", 1);
        ASSERT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler));
        // Also brings the body out of the previous case's death state, which only an explicit
        // change can do.
        ASSERT_TRUE(HumanPlayer_SetBodyState(P(), c.nBefore));
        EXPECT_EQ(HumanPlayer_GetDeathEntry(P(), c.nBefore), c.nEntry);
        // Dying in the water has a state of its own; the fall uses the general one.
        const int32 nDeath = c.nBefore == HUMANPLAYER_STATE_SWIM ? HUMANPLAYER_STATE_SWIM_DEATH : HUMANPLAYER_STATE_DEATH;
        ASSERT_TRUE(HumanPlayer_SetBodyState(P(), nDeath));
        EXPECT_EQ(P()->isLockAction, 1);
        EXPECT_EQ(H()->eHumanCameraMode, 5);
        // Three updates without a signal show that time alone does not clear the weapons; only the
        // settling signal does.
        for (int i = 0; i < 3; i++) RunBody(0);
        EXPECT_TRUE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler)) << c.nBefore;
        RunBody(c.bSettles);
        EXPECT_FALSE(Weapon_IsCarried("WEAPON_ID_RIFLE", ptHandler)) << c.nBefore;
        EXPECT_EQ(H()->State.nStateState, nDeath) << "death never leaves by itself";
    }
}

TEST_F(HumanPlayerDamageTest, TheSpectatorFliesThroughWallsAtFourMetresATickWhenFast) {
    ASSERT_TRUE(HumanPlayer_SetBodyState(P(), HUMANPLAYER_STATE_SPECTATE));
    HumanView* v = HumanView_FromHuman(H());
    if (v) Matrix3_Identity(&v->tOrientation);
    else Matrix3_Identity(Human_GetOrientation(H()));
    // In metres at 4096 units: 0.4 m a tick normally, 4 m with jump or crouch held. Either key
    // gives the tenfold speed, and neither changes the direction.
    const struct {
        int32 bSignal;
        double vStep;
    } atCases[] = {
        {0, 0.0},
        {HUMANPLAYER_SIGNAL_MOVE_FORWARDS, 1638.4},
        {HUMANPLAYER_SIGNAL_MOVE_FORWARDS | HUMANPLAYER_SIGNAL_JUMP, 16384.0},
        {HUMANPLAYER_SIGNAL_MOVE_BACKWARDS | HUMANPLAYER_SIGNAL_CROUCH, -16384.0},
    };
    for (const auto& c : atCases) {
        // A copy, because Human_GetPosition returns a pointer to the live position, which RunBody
        // is about to move.
        const Vector3d o = *Human_GetPosition(H());
        RunBody(c.bSignal);
        EXPECT_NEAR(Human_GetPosition(H())->vY - o.vY, c.vStep, 0.1) << c.bSignal;
        EXPECT_NEAR(Human_GetPosition(H())->vX, o.vX, 0.1);
    }
}

class HumanPlayerSpawnTest : public HumanPlayerDamageTest {
protected:
    void RegisterAfterWeapons() override {
        isMulti = true;
        HumanPlayerDamageTest::RegisterAfterWeapons();
    }
};

TEST_F(HumanPlayerSpawnTest, AGrantedSpawnPlacesTheDeadPlayerAtItsPointAlive) {
    // In multiplayer a new player has no place in the world yet and waits for a spawn to be
    // granted.
    EXPECT_EQ(H()->State.nStateState, HUMANPLAYER_STATE_WAIT_FOR_SPAWN);
    int32 eMode = HUMANPLAYER_MODE_DEAD;
    // Getter and setter share eMode, so the change from dead to playing that the spawn makes can
    // be read at the end.
    tNet.pfGetLocalMode = [&] { return eMode; };
    tNet.pfSetLocalMode = [&](int32 e) { eMode = e; };
    // Only key 3 has a point. For any other key it returns 0 and leaves the outputs untouched,
    // which the last part of the test relies on.
    tNet.pfFindSpawnPoint = [](int32 nKey, Vector3d* p, float* pv) {
        if (nKey != 3) return 0;
        *p = Vector3d{8192.0, -4096.0, 0.0};
        *pv = 1.5f;
        return 1;
    };
    tNet.Install();
    H()->isDead = 1;
    H()->Damage.vTotal = H()->Damage.vLimit;
    // The signal must be cleared along with isDead: left set, it would send the revived body back
    // to the death state, as the hit state's test shows.
    H()->State.bStateSignal |= HUMAN_SIGNAL_DEATH;
    HumanPlayer_Spawn(3, P());
    EXPECT_EQ(H()->isDead, 0);
    EXPECT_EQ(H()->State.bStateSignal & HUMAN_SIGNAL_DEATH, 0);
    EXPECT_EQ(H()->State.nStateState, HUMANPLAYER_STATE_STAND);
    EXPECT_DOUBLE_EQ(Human_GetPosition(H())->vX, 8192.0);
    EXPECT_DOUBLE_EQ(Human_GetPosition(H())->vY, -4096.0);
    EXPECT_FLOAT_EQ(H()->vGamma, 1.5f);
    EXPECT_EQ(eMode, HUMANPLAYER_MODE_PLAY);
    EXPECT_EQ(H()->eHumanCameraMode, 1);
    // A key of no spawn point keeps the position and still brings the player back.
    H()->isDead = 1;
    HumanPlayer_Spawn(99, P());
    EXPECT_EQ(H()->isDead, 0);
    EXPECT_DOUBLE_EQ(Human_GetPosition(H())->vX, 8192.0);
}

}  // namespace
