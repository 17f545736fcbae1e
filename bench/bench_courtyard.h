// The AI benchmarks' courtyard: eight walls 2 m high across a 60 m square, each with a gap, and
// humans on an 8 m grid over it that walk up and down along x (0.05 m a tick, turning every two
// seconds). With isMixedPoses every third human crouches and is harder to see.
#pragma once

#include <vector>

#include "gameplay/humans/human.h"
#include "support/sight_room.h"
#include "task/qtask.h"
#include "world/world.h"

inline void BenchCourtyard_Build(SightRoom* ptRoom, QTask* ptWalls, QTask* ptPeople, int nHumans, bool isMixedPoses,
                                 std::vector<Human*>* paptHuman) {
    const double kMetre = 4096.0;
    for (int i = 0; i < 8; i++) {
        const double y = -24.0 + 7.0 * i, x0 = -30.0 + (i % 3) * 8.0;
        ptRoom->Add(ptWalls, World_ptCurrentWorld, {x0, y, 0.0}, {x0 + 22.0, y + 0.3, 2.0});
    }
    for (int i = 0; i < nHumans; i++) {
        Human* h = reinterpret_cast<Human*>(QTask_New(ptPeople, Human_GetTaskType(), nullptr, __FILE__, __LINE__));
        *Human_GetPosition(h) = {(-28.0 + (i % 8) * 8.0) * kMetre, (-28.0 + (i / 8) * 8.0) * kMetre, 0.0};
        h->isInWorld = 1;
        h->eTeam = HUMAN_TEAM_GOOD;
        const bool isLow = isMixedPoses && i % 3 == 0;
        h->ePose = isLow ? HUMAN_POSE_CROUCH : HUMAN_POSE_STAND;
        if (isMixedPoses) h->vVisibilityFactor = isLow ? 0.6f : 1.0f;
        paptHuman->push_back(h);
    }
}

inline void BenchCourtyard_Walk(const std::vector<Human*>& aptHuman, int nTick) {
    for (size_t i = 0; i < aptHuman.size(); i++)
        Human_GetPosition(aptHuman[i])->vX += ((nTick / 60 + (int)i) % 2 ? 1.0 : -1.0) * 0.05 * 4096.0;
}
