// The environment sound type: the rain sound of a level and the echo probe beside the listener.
// The listener record is module data that the game sets through its slot when a level's view is
// set up and clears when the view goes, so the probe never reads a view that no longer exists.
#include "gameplay/objects/level/environmentsound.h"

#include <cmath>
#include <cstdio>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "sound/soundsys.h"
#include "world/world.h"
#include "world/worldquery.h"

// Keeps a level's rain sound and, for each side of the listener, echo levels sorted by wall
// distance. Creation and the update event share one restart, which makes the sound again and
// zeroes the echo levels. On a tick with the echo switch set, the levels first drop a step, then
// two horizontal traces lift the band of a wall they hit. The listener pointers are shared module
// state, set through a game slot and read afresh by the probe each time it runs.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    const double* pvListenerPosition = nullptr;
    const float* pvListenerOrientation = nullptr;
} environmentsound;

uint16 EnvironmentSound_GetTypeId(void) { return environmentsound.eType; }

// Keeps the two pointers, not copies of the values, so the probe follows a moving listener without
// another call. Both arrays must stay alive until this is called again with others or with null.
void EnvironmentSound_SetListener(const double* pvPosition, const float* pvOrientation) {
    environmentsound.pvListenerPosition = pvPosition;
    environmentsound.pvListenerOrientation = pvOrientation;
}

// The cast relies on tQTask being the first field of EnvironmentSound.
static EnvironmentSound* EnvironmentSound_Of(QTask* ptQTask) { return reinterpret_cast<EnvironmentSound*>(ptQTask); }

// Expects metres already truncated: a wall at 2.9 m arrives as 2 and gives band 1, one at 4.9 m
// arrives as 4 and gives band 2.
int32 EnvironmentSound_GetBand(int32 nMetres) {
    if (nMetres <= 1) return 0;
    if (nMetres == 2) return 1;
    if (nMetres <= 4) return 2;
    return 3;
}

/*
==============================================================================
RAIN
==============================================================================
*/
// The rain sound made anew at the rain level 0, and the echo forgotten.
static void EnvironmentSound_StartRain(EnvironmentSound* e) {
    e->vRainLevel = 0.0f;
    // The old sound goes before the new one is made, so a restart does not leave two of them.
    if (e->ptRainSoundRef) QTaskRef_DeleteTask(&e->ptRainSoundRef);
    QTask* ptSound = SoundSys_CreateSound(e->zRainSound, &e->tQTask);
    // Without a sound the task carries on, and the echo levels below are still cleared.
    if (ptSound) {
        e->ptRainSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
        Sound_SetVolume(ptSound, -1.0f, e->vRainLevel);
    }
    for (auto& avSide : e->avEcho)
        for (float& v : avSide) v = 0.0f;
}

/*
==============================================================================
ECHO PROBE
==============================================================================
*/
// The listener's right laid level: perpendicular to its view (the orientation's second column)
// in the horizontal plane; for a view straight up or down, its first column laid level. False
// when neither gives a direction.
static bool EnvironmentSound_ListenerRight(const float* M, double* pvX, double* pvY) {
    // The view's horizontal part (x, y) turned a quarter clockwise is (y, -x). A view along +y has
    // M[1] = 0 and M[4] = 1, which gives (1, 0) as the right.
    double vX = M[4], vY = -M[1];
    double vLength = std::sqrt(vX * vX + vY * vY);
    // A nearly vertical view has almost no horizontal part, and dividing by so small a length
    // would give no usable direction.
    if (vLength < 1e-6) {
        vX = M[0];
        vY = M[3];
        vLength = std::sqrt(vX * vX + vY * vY);
        if (vLength < 1e-6) return false;
    }
    *pvX = vX / vLength;
    *pvY = vY / vLength;
    return true;
}

// The fall comes before the early return, so the levels also fade without a listener or a world.
// It comes before the traces too, so a wall found on this tick leaves its band at exactly 1.0, not
// one step lower.
static void EnvironmentSound_Probe(EnvironmentSound* e) {
    for (auto& avSide : e->avEcho)
        for (float& v : avSide) v = v > ENVIRONMENTSOUND_ECHO_FALL ? v - ENVIRONMENTSOUND_ECHO_FALL : 0.0f;
    const double* pvAt = environmentsound.pvListenerPosition;
    const float* pvOrientation = environmentsound.pvListenerOrientation;
    World* ptWorld = Game_GetWorld() ? Game_GetWorld() : World_ptCurrentWorld;
    double vRightX, vRightY;
    // The null tests must stay ahead of the last call, which reads the orientation.
    if (!pvAt || !pvOrientation || !ptWorld || !EnvironmentSound_ListenerRight(pvOrientation, &vRightX, &vRightY))
        return;
    const Vector3d tFrom = {pvAt[0], pvAt[1], pvAt[2]};
    const Vector3d atStarts[ENVIRONMENTSOUND_SIDES] = {tFrom, tFrom};
    const double L = ENVIRONMENTSOUND_PROBE_LENGTH;
    // Side 0 subtracts the right vector and side 1 adds it, matching the rows of avEcho. Z stays
    // the listener's, so both lines are horizontal whatever the pitch of the view.
    const Vector3d atEnds[ENVIRONMENTSOUND_SIDES] = {
        {tFrom.vX - vRightX * L, tFrom.vY - vRightY * L, tFrom.vZ},
        {tFrom.vX + vRightX * L, tFrom.vY + vRightY * L, tFrom.vZ},
    };
    TraceResult atResults[ENVIRONMENTSOUND_SIDES] = {};
    // The world's own collision answer, with the player (when there is one) left out: the
    // listener walks inside the player.
    WorldFilterRecord tFilter{0, Game_GetPlayer(0)};
    World_TraceLines(ptWorld, atStarts, atEnds, atResults, ENVIRONMENTSOUND_SIDES, QTASK_EVENT_COLLISIONEVAL, &tFilter,
                     0xFFFFFFFFu);
    for (int32 nSide = 0; nSide < ENVIRONMENTSOUND_SIDES; nSide++) {
        const TraceResult* r = &atResults[nSide];
        if (!r->isHit) continue;
        const double dx = r->tHitPoint.vX - tFrom.vX, dy = r->tHitPoint.vY - tFrom.vY, dz = r->tHitPoint.vZ - tFrom.vZ;
        const double vDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (vDistance > L) continue;
        // There are 4096 units to the metre: a hit 14000 units away is 3.41 m, truncated to 3, so
        // band 2 is lifted. The side's other bands are left to go on falling.
        e->avEcho[nSide][EnvironmentSound_GetBand(Q_TruncToInt(vDistance / 4096.0))] = 1.0f;
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void EnvironmentSound_CreateHandler(QTask* ptQTask, void*) {
    EnvironmentSound* e = EnvironmentSound_Of(ptQTask);
    e->isEccoOn = e->isRainOn = e->isSeaOn = e->isWindOn = 0;
    // The name and the null reference must be in place before StartRain, which reads both.
    snprintf(e->zRainSound, sizeof(e->zRainSound), "%s", "rain_2");
    e->ptRainSoundRef = nullptr;
    EnvironmentSound_StartRain(e);
}

static void EnvironmentSound_RunHandler(QTask* ptQTask) {
    EnvironmentSound* e = EnvironmentSound_Of(ptQTask);
    // The fall of the levels is part of the probe, so with the switch off they stay as they are.
    if (e->isEccoOn) EnvironmentSound_Probe(e);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void EnvironmentSound_DeleteHandler(QTask* ptQTask) {
    EnvironmentSound* e = EnvironmentSound_Of(ptQTask);
    if (e->ptRainSoundRef) QTaskRef_DeleteTask(&e->ptRainSoundRef);
}

// Makes the sound again from the name zRainSound holds now, so a changed parameter takes effect.
static void EnvironmentSound_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    EnvironmentSound_StartRain(EnvironmentSound_Of(ptQTask));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
static const GameSlots environmentsound_tGameSlots = [] {
    GameSlots t{};
    t.pfSetEnvironmentListener = EnvironmentSound_SetListener;
    return t;
}();

void EnvironmentSound_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Ecco on", Bool8, EnvironmentSound, isEccoOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("Rain on", Bool8, EnvironmentSound, isRainOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("Sea on", Bool8, EnvironmentSound, isSeaOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("Wind on", Bool8, EnvironmentSound, isWindOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("Ambient rain sound", String16, EnvironmentSound, zRainSound, PARAM_FLAGS_ALL),
    };
    // The update event's id is asked for at run time, so the rows are filled in at registration.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EnvironmentSound_CreateHandler},
        {QTASK_EVENT_RUN, EnvironmentSound_RunHandler},
        {QTASK_EVENT_DELETE, EnvironmentSound_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EnvironmentSound_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"EnvironmentSound", (int32)sizeof(EnvironmentSound), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &environmentsound.ptList};
    environmentsound.eType = TaskTypeDesc_Register(&tDesc);
    Game_InstallSlots(&environmentsound_tGameSlots);
}

void EnvironmentSound_UnregisterTaskType(void) {
    // The slot goes first, so the game cannot hand over a listener through it after the pointers
    // are cleared.
    Game_RemoveSlots(&environmentsound_tGameSlots);
    EnvironmentSound_SetListener(nullptr, nullptr);
    TaskTypeDesc_Unregister(&environmentsound.eType);
}
