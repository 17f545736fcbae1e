// Times the human animation's pose: 32 humans of 60 bones, each a tree of 4 controllers and 3
// blenders with every blend in progress, run and interpolated once per tick, in ns per bone;
// against a plain loop doing the same 7 slerps per bone (4 keys, 3 blends) with glm in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "../bench_process.h"
#include "base/error.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/anim/humananim.h"
#include "world/qobj.h"

// Measures what one bone of a blended human pose costs, by giving the engine's animators and a
// plain glm loop equal amounts of work. main brings up the engine and overrides the slots so that
// the animation code works on BenchHuman, then makes four synthetic animations and the humans that
// play them. The Engine and Plain lambdas share vSink, and both carry their tick position from one
// round to the next. Slots and task type are set up before the first human is made; teardown goes
// from the humans back to the start-up.
static const int32 kHumans = 32;
static const int32 kBones = 60;
static const int32 kTicks = 300;
// Keep kTicks a multiple of kRounds: the integer division gives 300 / 10 = 30 ticks a round, and a
// remainder would be dropped without notice.
static const int32 kRounds = 10;

static const char* const kNames[] = {"center", "lower body", "upper body", "shoulders", "head", "upper left arm",
                                     "lower left arm", "left hand", "upper right arm", "lower right arm", "right hand",
                                     "upper left leg", "lower left leg", "left foot", "upper right leg",
                                     "lower right leg", "right foot"};

// The slot functions cast a QTask pointer straight to this type, so tObj has to stay the first
// member.
struct BenchHuman {
    QObj tObj;
    // Room for the engine's maximum, of which the first kBones are used; kBones must not exceed
    // ANIMRES_MAX_BONES.
    Bone atBone[ANIMRES_MAX_BONES];
    Vector3 vRoot;
    int32 isPoseChanged;
    HumanAnimState tState;
    const uint8* ptSkeleton;
};

static HumanAnimState* GetState(QTask* p) { return &((BenchHuman*)p)->tState; }
static const uint8* GetSkeleton(QTask* p) { return ((BenchHuman*)p)->ptSkeleton; }
// Hands out pointers into the human itself rather than a copy, so whatever is written through the
// pose lands in atBone, where Engine reads its checksum.
static void GetPose(QTask* p, AnimPose* ptPose) {
    BenchHuman* ptHuman = (BenchHuman*)p;
    *ptPose = AnimPose{ptHuman->atBone, kBones, &ptHuman->vRoot, &ptHuman->isPoseChanged};
}

// An animation of kBones bones turning about z: a key at 0 and at the end for every bone.
static AnimHeader* MakeAnimation(const std::vector<uint8>& aHier, float vTurn, const char* zName) {
    AnimHeader* ptAnim = new AnimHeader();
    ptAnim->zName = zName;
    ptAnim->isRepeating = 1;
    ptAnim->nLastFrame = 4800;
    ptAnim->nBones = kBones;
    ptAnim->axHierarchy = aHier;
    std::vector<AnimEvent>& atEvents = ptAnim->atEvents;
    // Two groups of one root key and 60 bone keys, then the end event: 123 entries, with the
    // groups starting at 0 and 61 and the end at 122.
    atEvents.resize(2 + 2 * kBones + 1);
    size_t n = 0;
    for (int32 nTime : {0, 4800}) {
        AnimEvent& tRoot = atEvents[n++];
        tRoot = AnimEvent{};
        tRoot.nType = ANIMEVENT_TYPE_ROOTKEY;
        tRoot.nTime = nTime;
        for (int32 b = 0; b < kBones; b++) {
            AnimEvent& t = atEvents[n++];
            t = AnimEvent{};
            t.nType = ANIMEVENT_TYPE_BONEKEY;
            t.nArg = (uint8)b;
            t.nTime = nTime;
            // A quaternion holds half the turn's angle, and the turn grows with the bone's number
            // so that the bones differ. With vTurn 0.5 the last bone gets 0.5 * 0.5 * 60 / 60 =
            // 0.25, the first about 0.004; at time 0 all are identity.
            float vHalf = nTime ? vTurn * 0.5f * (float)(b + 1) / kBones : 0.0f;
            t.tValue = Quaternion{0.0f, 0.0f, std::sin(vHalf), std::cos(vHalf), 0};
            t.tIn = t.tOut = t.tValue;
        }
    }
    atEvents[n] = AnimEvent{};
    atEvents[n].nType = ANIMEVENT_TYPE_END;
    atEvents[n].nTime = 4800;
    ptAnim->nEvents = (int32)atEvents.size();
    // Links each key of the first group to the same bone's key in the second, 61 entries on: bone
    // 0 goes from entry 1 to entry 62. These are raw pointers into the vector, so atEvents must
    // not grow or be reallocated from here on.
    for (int32 i = 0; i < kBones + 1; i++) atEvents[(size_t)i].ptNext = &atEvents[(size_t)(i + kBones + 1)];
    ptAnim->ptEvents = atEvents.data();
    return ptAnim;
}

static double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

int main() {
    // The game's start-up on to the blenders' type, past the object types and the animation
    // resources; the benchmark's model and human slots stand alone over the providers' below.
    if (!StartupPrefix::Start("AnimBlender_RegisterTaskType")) {
        fprintf(stderr, "anim_bench: the start-up did not reach the blenders\n");
        return 1;
    }
    static const AnimModelSlots tModel = [] {
        AnimModelSlots t{};
        t.pfGetPose = GetPose;
        return t;
    }();
    static const HumanAnimSlots tHuman = [] {
        HumanAnimSlots t{};
        t.pfGetState = GetState;
        t.pfGetSkeleton = GetSkeleton;
        return t;
    }();
    Slots_Override(AnimController_GetSlotTable(), &tModel, 1);
    Slots_Override(HumanAnim_GetSlotTable(), &tHuman, 1);
    // The size given here is that of the whole BenchHuman, not of its QTask part, because
    // QTask_New's result is used as a BenchHuman.
    uint16 eHuman = QTaskType_New("BenchHuman", (int32)sizeof(BenchHuman), QTask_GetBaseType(), 0, 0);

    std::vector<uint8> aHier((size_t)kBones, 0);
    aHier[0] = kBones - 1;
    std::vector<char> axNames(16 * (size_t)kBones, 0);
    // Names sit in 16-byte cells. The longest, such as "upper right arm", has 15 characters, which
    // leaves one zero byte as its end; a longer name would run into the next cell. The 43 bones
    // past the 17 names keep empty ones.
    for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); i++) memcpy(&axNames[16 * i], kNames[i], strlen(kNames[i]));
    const uint8* ptSkeleton = AnimRes_Acquire(nullptr, aHier.data(), axNames.data());
    AnimHeader* aptAnim[4];
    for (int32 i = 0; i < 4; i++) aptAnim[i] = MakeAnimation(aHier, 0.5f + 0.3f * (float)i, "bench");

    // Every channel mid-blend over a long time, every mask all bones, so that each animator works
    // on every bone each tick.
    std::vector<BenchHuman*> aptHumans;
    for (int32 h = 0; h < kHumans; h++) {
        BenchHuman* p = (BenchHuman*)QTask_New(nullptr, eHuman, nullptr, __FILE__, __LINE__);
        p->ptSkeleton = ptSkeleton;
        for (Bone& t : p->atBone) Math_QuatIdentity(&t.tRotation);
        QTask* ptTask = &p->tObj.tQTask;
        HumanAnim_Init(ptTask, 1);
        // Each channel is played twice: first with no blend time, then with a very long one, so
        // that both controllers of its pair stay in use throughout the measurement.
        HumanAnim_PlayFullBody(ptTask, aptAnim[0], 0, 0.0f);
        HumanAnim_PlayFullBody(ptTask, aptAnim[1], 0, 1000.0f);
        HumanAnim_PlayUpperBody(ptTask, aptAnim[2], 0, 0.0f);
        HumanAnim_PlayUpperBody(ptTask, aptAnim[3], 0, 1000.0f);
        HumanAnimState* s = &p->tState;
        // The overlay blender joins the outputs of the two channel blenders, which makes it the
        // root of the tree: 4 controllers, 2 channel blenders, 1 overlay.
        AnimBlender_Start(s->ptOverlayBlender, &s->ptFullBodyBlender->tAnimator, &s->ptUpperBodyBlender->tAnimator, 4800000);
        const uint8* pxAll = AnimController_GetDefaultMask();
        for (AnimController* c : {s->aptFullBodyPair[0], s->aptFullBodyPair[1], s->aptUpperBodyPair[0], s->aptUpperBodyPair[1]}) {
            AnimController_SetBoneMask(c, pxAll);
            AnimController_SetAutoRun(c, 1);
        }
        for (AnimBlender* b : {s->ptFullBodyBlender, s->ptUpperBodyBlender, s->ptOverlayBlender}) AnimBlender_SetBoneMask(b, pxAll);
        aptHumans.push_back(p);
    }

    double vSink = 0.0;
    // Ours: kTicks / kRounds ticks of every human, the ticks counted on from round to round.
    auto Engine = [&] {
        for (int32 nTick = 0; nTick < kTicks / kRounds; nTick++)
            for (BenchHuman* p : aptHumans) {
                // Run goes to the animators before interpolation, the same order for every human
                // and tick.
                QTask_TriggerEventOnEachChildNoContext(&p->tObj.tQTask, QTASK_EVENT_RUN);
                QTask_TriggerEventOnEachChildNoContext(&p->tObj.tQTask, AnimController_GetInterpolateEvent());
                // Reading a bone back gives the run a result that is printed at the end, a check
                // that the pose was really worked out.
                vSink += p->atBone[kBones - 1].tRotation.vZ;
            }
    };

    // The same work as a plain loop: per bone, 4 key slerps and 3 blend slerps.
    std::vector<glm::quat> atKey0((size_t)kBones * 4), atKey1((size_t)kBones * 4);
    for (int32 i = 0; i < 4; i++)
        for (int32 b = 0; b < kBones; b++) {
            // Entry 0 is the root key, so bone b's first key is entry 1 + b, and ptNext leads to
            // its end key. glm::quat's constructor takes w first, whereas Quaternion lists it
            // after x, y and z.
            const AnimEvent& t0 = aptAnim[i]->atEvents[(size_t)(1 + b)];
            const AnimEvent& t1 = *t0.ptNext;
            atKey0[(size_t)(i * kBones + b)] = glm::quat(t0.tValue.vW, t0.tValue.vX, t0.tValue.vY, t0.tValue.vZ);
            atKey1[(size_t)(i * kBones + b)] = glm::quat(t1.tValue.vW, t1.tValue.vX, t1.tValue.vY, t1.tValue.vZ);
        }
    std::vector<glm::quat> atPose((size_t)kHumans * kBones);
    int32 nPlainTick = 0;
    auto Plain = [&] {
        for (int32 n = 0; n < kTicks / kRounds; n++, nPlainTick++) {
            int32 nTick = nPlainTick;
            // The key position t wraps every 4800 / 160 = 30 ticks, so one round covers the
            // animation once, while the blend weight w climbs slowly over all 300 ticks. Tick 45
            // gives t = 2400 / 4800 = 0.5 and w = 0.15.
            float t = (float)((nTick * 160) % 4800) / 4800.0f, w = (float)nTick / (float)kTicks;
            for (int32 h = 0; h < kHumans; h++)
                for (int32 b = 0; b < kBones; b++) {
                    glm::quat q[4];
                    for (int32 i = 0; i < 4; i++) q[i] = glm::slerp(atKey0[(size_t)(i * kBones + b)], atKey1[(size_t)(i * kBones + b)], t);
                    glm::quat tFull = glm::slerp(q[0], q[1], w), tUpper = glm::slerp(q[2], q[3], w);
                    // Stored for every human, though all humans get the same values, so that the
                    // loop writes as many poses as the engine does.
                    atPose[(size_t)(h * kBones + b)] = glm::slerp(tFull, tUpper, w);
                }
            vSink += atPose[(size_t)nTick % atPose.size()].z;
        }
    };

    // The two in turn over kRounds rounds, the side that goes first alternating, ns per bone.
    auto BoneNs = [&](auto&& pfRun) {
        auto tStart = std::chrono::steady_clock::now();
        pfRun();
        // One round handles 30 * 32 * 60 = 57,600 bones, so a round of 1.152 ms comes out as 20 ns
        // per bone.
        return Seconds(tStart, std::chrono::steady_clock::now()) * 1e9 / ((double)(kTicks / kRounds) * kHumans * kBones);
    };
    std::vector<double> avEngine, avPlain;
    for (int32 nRound = 0; nRound < kRounds; nRound++) {
        // Both vectors gain one figure per round whichever side goes first, so equal indices stay
        // a pair for PrintPair.
        if (nRound % 2 == 0) {
            avEngine.push_back(BoneNs(Engine));
            avPlain.push_back(BoneNs(Plain));
        } else {
            avPlain.push_back(BoneNs(Plain));
            avEngine.push_back(BoneNs(Engine));
        }
    }

    std::printf("human animation, %d humans x 7 animators x %d bones, %d ticks in %d rounds (checksum %.3f)\n", kHumans, kBones,
                kTicks, kRounds, vSink);
    std::printf("  %-44s %8.1f ns/bone\n", "controllers and blenders (Run + Interpolate)", Median(avEngine));
    std::printf("  %-44s %8.1f ns/bone\n", "plain loop, 7 glm slerps per bone", Median(avPlain));
    std::printf("  aim: within 1.3\n");
    PrintPair("  animators / plain loop", avEngine, avPlain, "ns/bone");

    for (BenchHuman* p : aptHumans) {
        // The animation state is released while its task still exists. The headers and the
        // skeleton go after the last human that uses them, and the type after its last task.
        HumanAnim_Release(&p->tObj.tQTask);
        QTask_Delete(&p->tObj.tQTask);
    }
    for (AnimHeader* p : aptAnim) AnimRes_FreeHeader(p);
    AnimRes_ReleaseEntry(ptSkeleton);
    QTaskType_Delete(eHuman);
    Slots_ClearOverride(HumanAnim_GetSlotTable());
    Slots_ClearOverride(AnimController_GetSlotTable());
    StartupPrefix::Stop();
    return 0;
}
