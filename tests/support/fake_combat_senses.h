// Test support: a fake perception and movement state for the combat actions. While it lives, the
// actions read their targets, cover, sight lines, body state, looking and movement from its fields
// instead of the senses and movement modules; channels are written into the brain's input record
// by the body's channel table (channel c to word 23..27, 30..35), so a test reads tInput as the
// body would.
#pragma once

#include <set>

#include "gameplay/ai/actions/aicombat.h"

class FakeCombatSenses {
public:
    bool hasVisible = false, hasNearest = false, isMissile = false;
    AICombatTarget tVisible{}, tNearest{};
    int32 eCoverState = 0, nCoverNode = -1;
    bool isLineFree = true;
    float vVisibility = 1.0f;
    int32 nBodyRow = -1;           // the row the body is in, -1 none
    bool isAligned = true, isArrived = false, isCrowded = false;
    int32 nMoves = 0, nLookAtAimPoint = 0, nCoverSearches = 0;
    std::set<QTask*> tClaimed;

    FakeCombatSenses() {
        Current() = this;
        AICombatNeighbours t{};
        t.pfGetVisibleTarget = [](HumanAI*, AICombatTarget* o) { return Copy(Current()->hasVisible, Current()->tVisible, o); };
        t.pfGetNearestLiving = [](HumanAI*, AICombatTarget* o) { return Nearest(o); };
        t.pfGetFirstSeen = [](HumanAI*, AICombatTarget* o) { return Nearest(o); };
        t.pfHasFlaggedEntry = [](HumanAI*) { return (int)Current()->hasVisible; };
        t.pfIsMissileWeapon = [](HumanAI*) { return (int)Current()->isMissile; };
        t.pfFindCover = [](HumanAI*, const Vector3d*) { Current()->nCoverSearches++; };
        t.pfGetCoverState = [](HumanAI*, int32* pn) {
            *pn = Current()->nCoverNode;
            return Current()->eCoverState;
        };
        t.pfResetCover = [](HumanAI*) { Current()->eCoverState = 0; };
        t.pfLineOfSight = [](HumanAI*, const Vector3d*, const Vector3d*, float* pv) {
            *pv = Current()->vVisibility;
            return (int)Current()->isLineFree;
        };
        t.pfSetChannel = [](HumanAI* ptAI, int32 c, float v) {
            static const int32 anWord[11] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
            if (c >= 0 && c < 11) ptAI->tInput[anWord[c]] = v;
        };
        t.pfIsInBodyState = [](HumanAI*, int32 r) { return (int)(r == Current()->nBodyRow); };
        t.pfLookAt = [](HumanAI*, const Vector3d*, float, int) { return (int)Current()->isAligned; };
        t.pfLookAtAimPoint = [](HumanAI*) { Current()->nLookAtAimPoint++; };
        t.pfMoveToNode = [](HumanAI*) {
            Current()->nMoves++;
            return (int)Current()->isArrived;
        };
        t.pfAvoidCrowd = [](HumanAI*) { return (int)Current()->isCrowded; };
        t.pfClaimObject = [](int isClaim, QTask* p) -> void* {
            if (isClaim) Current()->tClaimed.insert(p);
            return p;
        };
        t.pfIsObjectClaimed = [](QTask* p) { return (int)Current()->tClaimed.count(p); };
        t.pfCancelOtherActivations = [](HumanAI*, int32) {};
        AICombat_SetNeighbours(&t);
    }
    ~FakeCombatSenses() {
        AICombat_SetNeighbours(nullptr);
        Current() = nullptr;
    }
    FakeCombatSenses(const FakeCombatSenses&) = delete;
    FakeCombatSenses& operator=(const FakeCombatSenses&) = delete;

    // A visible human target at the point (world units), tracked for the ticks given.
    void SeeHuman(const Vector3d& tAt, int32 nTracked = -1) {
        hasVisible = true;
        tVisible = AICombatTarget{};
        tVisible.tPosition = tAt;
        tVisible.isHuman = 1;
        tVisible.hasEntry = nTracked >= 0;
        tVisible.nTrackedTicks = nTracked;
    }

private:
    static FakeCombatSenses*& Current() {
        static FakeCombatSenses* p = nullptr;
        return p;
    }
    static int Copy(bool is, const AICombatTarget& t, AICombatTarget* o) {
        if (is) *o = t;
        return is;
    }
    static int Nearest(AICombatTarget* o) {
        FakeCombatSenses* f = Current();
        return f->hasVisible ? Copy(true, f->tVisible, o) : Copy(f->hasNearest, f->tNearest, o);
    }
};
