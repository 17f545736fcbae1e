// Test support: the demo player's aim at a guard, as live input a test's input handler gives: the
// turn and look axes steer the view's forward axis onto the guard's chest, and the trigger is
// pressed once the view is on it and enough ticks have passed since the last press.
#pragma once

#include <algorithm>
#include <cmath>

#include "app/input.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/view/humanview.h"

struct DemoAim {
    double vChest = 1.15;        // metres over the guard's feet
    double vFireYaw = 0.012;     // the largest error in turn and in pitch (radians) he fires at
    double vFirePitch = 0.02;
    int nFireEvery = 6;          // ticks between two presses
    int nTick = 0, nLastPress = -100, nPresses = 0;

    // One tick's axes and trigger for the current player against ptFoe; true when it pressed.
    bool Steer(InputRecord* r, Human* ptFoe) {
        nTick++;
        HumanPlayer* p = HumanPlayer_GetCurrent();
        HumanView* v = p ? HumanView_FromHuman(&p->tHuman) : nullptr;
        if (!v || !ptFoe) return false;
        const Vector3d* E = HumanView_GetPos(v);
        const Vector3 F = HumanView_GetDirection(v);
        const Vector3d* G = Human_GetPosition(ptFoe);
        const double dx = G->vX - E->vX, dy = G->vY - E->vY, dz = G->vZ + vChest * 4096.0 - E->vZ;
        const double vYaw = std::atan2(F.vX * dy - F.vY * dx, F.vX * dx + F.vY * dy);
        const double vPitch = std::atan2(dz, std::hypot(dx, dy)) - std::atan2(F.vZ, std::hypot(F.vX, F.vY));
        r->vX = (float)std::max(-0.4, std::min(0.4, -0.5 * vYaw));
        r->vY = (float)std::max(-0.3, std::min(0.3, 0.5 * vPitch));
        if (std::fabs(vYaw) >= vFireYaw || std::fabs(vPitch) >= vFirePitch || nTick - nLastPress < nFireEvery) return false;
        r->nFlags |= 0x80000;  // fire
        nLastPress = nTick;
        nPresses++;
        return true;
    }
};
