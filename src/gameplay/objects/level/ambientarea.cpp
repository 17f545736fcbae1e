// The ambient sound area type: volume by the listener's place in the box and its margin, the fade,
// the random pauses between sounds, and the noise list the AI's hearing asks. The noise list holds
// exactly the areas whose "Noise level" is above 0 (kept so by UpdateInternalData and Delete).
#include "gameplay/objects/level/ambientarea.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "sound/sounddefs.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"
#include "world/editorrigidobj.h"
#include "world/qobj.h"

// World units per metre. Positions are in world units, while sizes and falloff are in metres.
#define AMBIENTAREA_METRE 4096.0
// Ticks per second, used to turn pauses and fade times given in seconds into ticks.
#define AMBIENTAREA_TICK_RATE 30.0

// State shared by all areas. The microphone is a plain pointer without a reference, so whoever
// sets it must reset it to null before that task goes away.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    QTaskList* ptNoiseList = nullptr;
    QTask* ptMicrophone = nullptr;  // given by AmbientArea_SetMicrophone, else the game's
    uint32 anRandom[3] = {0x2545F491u, 0x9E3779B9u, 0x6A09E667u};  // without a game
} ambientarea;

uint16 AmbientArea_GetType(void) { return ambientarea.eType; }

static AmbientArea* AmbientArea_Of(QTask* ptQTask) { return reinterpret_cast<AmbientArea*>(ptQTask); }

void AmbientArea_SetMicrophone(QTask* ptMicrophone) { ambientarea.ptMicrophone = ptMicrophone; }

// The game's generator while a game runs, else the module's own.
static uint32 AmbientArea_Random(void) {
    return Game_GetRandomState() ? Game_Random() : Game_RandomStep(ambientarea.anRandom);
}

// The microphone that was set wins over the game's. The result can be null, with no game or when
// the game's reference no longer leads to a task, and Run then treats the area as having no
// listener.
static QTask* AmbientArea_GetMicrophone(void) {
    if (ambientarea.ptMicrophone) return ambientarea.ptMicrophone;
    if (Game_ptGame && Game_ptGame->ptMicrophoneRef)
        return static_cast<QTask*>(QReference_GetObjectOrNull(Game_ptGame->ptMicrophoneRef));
    return nullptr;
}

// The point in the box's frame, as absolute metres along its three axes.
static void AmbientArea_ToBox(const AmbientArea* a, const Vector3d* p, double* av) {
    // The difference is taken in doubles before the float matrix is applied, which keeps precision
    // far from the world origin.
    const double d[3] = {p->vX - a->tPosition.vX, p->vY - a->tPosition.vY, p->vZ - a->tPosition.vZ};
    const float* M = a->tOrientation.avM;
    // Each row of the sum uses one column of the matrix, which is the transpose and so the inverse
    // of a pure rotation. The absolute value folds the box onto one corner, so a single comparison
    // with the half-extent covers both sides. With no rotation, a point 8192 units away along x
    // gives av[0] = 2.
    for (int i = 0; i < 3; i++)
        av[i] = std::fabs(M[i] * d[0] + M[3 + i] * d[1] + M[6 + i] * d[2]) / AMBIENTAREA_METRE;
}

// A new pause: (u x "Random wait" + "Min delay") seconds, truncated to ticks.
static void AmbientArea_DrawWait(AmbientArea* a) {
    // u lies in 0..1 with 1 excluded. With "Min delay" 2, "Random wait" 4 and u = 0.5 the pause is
    // (2 + 2) x 30 = 120 ticks.
    const double u = (double)(AmbientArea_Random() & 0xFFFF) / 65536.0;
    a->nWait = Q_TruncToInt((u * a->vRandomWait + a->vMinDelay) * AMBIENTAREA_TICK_RATE);
}

// Deletes the sound task itself, so the sound is cut off. AmbientArea_DeleteHandler drops only the
// reference instead.
static void AmbientArea_StopSound(AmbientArea* a) {
    if (a->ptSoundRef) QTaskRef_DeleteTask(&a->ptSoundRef);
}

/*
==============================================================================
NOISE
==============================================================================
*/
float AmbientArea_GetNoiseLevel(const Vector3d* ptPosition) {
    // Overlapping areas do not add up; the loudest one counts. The margin here is a larger box
    // with square corners and no fading: with size 1 and falloff 10 on each axis, a point at
    // (10.9, 10.9, 0) gets the full noise level although its sound volume in AmbientArea_Measure
    // is 0.
    float vLevel = 0.0f;
    const QTaskList* ptList = ambientarea.ptNoiseList;
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        const AmbientArea* a = AmbientArea_Of(ptList->aptQTask[i]);
        double av[3];
        AmbientArea_ToBox(a, ptPosition, av);
        // Strictly inside: a point on the outer margin is heard at full range.
        if (av[0] < a->tSize.vX + a->vFalloff && av[1] < a->tSize.vY + a->vFalloff &&
            av[2] < a->tSize.vZ + a->vFalloff && a->vNoiseLevel > vLevel)
            vLevel = a->vNoiseLevel;
    }
    return vLevel > 1.0f ? 1.0f : vLevel;
}

/*
==============================================================================
VOLUME AND SOUND
==============================================================================
*/
// Target volume and whether the listener is within the margin.
static void AmbientArea_Measure(AmbientArea* a, const Vector3d* ptListener) {
    double av[3];
    AmbientArea_ToBox(a, ptListener, av);
    const double s[3] = {a->tSize.vX, a->tSize.vY, a->tSize.vZ};
    if (av[0] > s[0] + a->vFalloff || av[1] > s[1] + a->vFalloff || av[2] > s[2] + a->vFalloff) return;
    a->isInRange = 1;
    double vSum = 0.0;
    for (int i = 0; i < 3; i++) {
        // Only the part beyond the box counts on each axis, so vSum is the squared distance to the
        // nearest point of the box and is exactly 0 inside it. With size 1 and falloff 10, a
        // listener 6 m out along x is 5 m from the box and gets 1 - 5 / 10 = 0.5.
        const double e = av[i] > s[i] ? av[i] - s[i] : 0.0;
        vSum += e * e;
    }
    if (vSum == 0.0) {
        a->vTargetVolume = 1.0;
    } else {
        // A falloff of 0 leaves no margin to fade over: only the box itself is heard.
        const double v = a->vFalloff > 0.0 ? 1.0 - std::sqrt(vSum) / a->vFalloff : 0.0;
        // Near a corner of the margin the distance can exceed the falloff, which would make the
        // volume negative.
        a->vTargetVolume = v > 0.0 ? v : 0.0;
    }
}

static void AmbientArea_StartSound(AmbientArea* a) {
    // Drawn before the pause is checked, so a waiting area also advances the generator every tick
    // it gets here. Moving this line would change the numbers that other users of the game's
    // generator receive.
    const uint32 r = AmbientArea_Random() & 0xFFFF;
    if (a->nWait != 0) return;
    // r / 65536 stays below 1, so the index stays below nSoundNames. With 3 names and r = 40000 it
    // is 0.61 x 3 = 1.83, truncated to 1.
    const int32 n = a->nSoundNames > 0 ? (int32)((double)r / 65536.0 * a->nSoundNames) : 0;
    QTask* ptSound = SoundSys_CreateSound(a->nSoundNames > 0 ? a->azSoundName[n] : "", &a->tQTask);
    if (!ptSound) return;  // no such definition: tried again next tick
    Sound_SetRelativeToMicrophone(ptSound, 1);
    // The music-volume flag lives in the played sound's handle; groups and scripts have none.
    if (a->isMusicVolume && QTask_GetType(ptSound) == QTaskType_Find("SoundDefSound"))
        reinterpret_cast<SoundDefSound*>(ptSound)->tHandle.bFlags |= SOUND_FLAG_MUSIC;
    // A reference is kept rather than a pointer because a one-shot ends by itself; Run notices
    // this when the reference no longer leads to a task.
    a->ptSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
    Sound_SetVolume(ptSound, -1.0f, (float)a->vVolume);
}

// Each tick measures the listener, moves the volume, then starts, updates or drops the sound
// according to that volume, and counts the pause down last.
static void AmbientArea_RunHandler(QTask* ptQTask) {
    AmbientArea* a = AmbientArea_Of(ptQTask);
    a->vTargetVolume = 0.0;
    a->isInRange = 0;
    QTask* ptMicrophone = AmbientArea_GetMicrophone();
    // No expression means on. Otherwise the result is truncated to a whole number first, so 0.5
    // counts as off.
    const int isOn = !LevelExpression_IsSet(&a->tOn) ||
                     (Q_TruncToInt(LevelExpression_Evaluate(&a->tOn, ptQTask)) & 0xFF) != 0;
    // When off or without a listener the target stays 0, and the clamp below silences the area at
    // once instead of fading it.
    if (isOn && ptMicrophone) {
        const double* pv = SoundSysMicrophone_GetPosition(ptMicrophone);
        const Vector3d tListener = {pv[0], pv[1], pv[2]};
        AmbientArea_Measure(a, &tListener);
    }
    const int isInside = ptMicrophone && SoundSysMicrophone_GetZone(ptMicrophone) != 0;
    // The added 1 avoids a division by zero: a fade time of 0 gives a step of 1, full volume in
    // one tick, and 1 second gives 1/31 per tick.
    const double vStep = 1.0 / (AMBIENTAREA_TICK_RATE * a->vFadeTime + 1.0);
    // A listener in range but on the wrong side of the inside or outside setting keeps a positive
    // target, so here the volume does fade out step by step.
    const int isHeard = a->isInRange && (isInside ? a->isInsideBuildings : a->isOutsideBuildings);
    a->vVolume += isHeard ? vStep : -vStep;
    // Going away from the box follows the target directly, whatever the fade time; only the rise
    // and the fade between inside and outside are slowed by vStep.
    if (a->vVolume > a->vTargetVolume) a->vVolume = a->vTargetVolume;
    if (a->vVolume < 0.0) a->vVolume = 0.0;

    QTask* ptSound = a->ptSoundRef ? static_cast<QTask*>(QReference_GetObjectOrNull(a->ptSoundRef)) : nullptr;
    // The exact comparison works because the clamps above store 0.0 itself. The pause is drawn
    // anew on every silent tick, so an area that becomes audible again first waits out a fresh
    // pause.
    if (a->vVolume == 0.0) {
        AmbientArea_DrawWait(a);
        AmbientArea_StopSound(a);
    } else if (ptSound) {
        Sound_SetVolume(ptSound, -1.0f, (float)a->vVolume);
    } else if (a->ptSoundRef) {
        // A one-shot that has ended: the pause counts from now.
        AmbientArea_DrawWait(a);
        QReference_DeleteAndClear(&a->ptSoundRef, &QTask_tQTaskRefMemPool);
    } else if (a->isInRange) {
        AmbientArea_StartSound(a);
    }
    // Counting down after the start check makes a pause of 3, drawn when a one-shot ends at tick
    // 100, allow the next sound at tick 103.
    if (a->nWait != 0) a->nWait--;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

/*
==============================================================================
PARAMETERS
==============================================================================
*/
// Splits "SoundDef" at blanks, commas and semicolons. The table keeps 8 names of 31 characters:
// further names are left out and a longer name is cut, each with a warning that names the area.
static void AmbientArea_ParseSoundDef(AmbientArea* a) {
    a->nSoundNames = 0;
    // Clearing the whole table also supplies the terminators, since the memcpy below copies only
    // the characters.
    memset(a->azSoundName, 0, sizeof(a->azSoundName));
    const char* p = a->zSoundDef;
    // The bounded length copes with a field filled to its last byte. Stopping at zEnd also keeps
    // the terminator away from strchr, which would find it in any separator string.
    const char* zEnd = a->zSoundDef + strnlen(a->zSoundDef, sizeof(a->zSoundDef));
    int isDropped = 0;
    while (p < zEnd) {
        while (p < zEnd && strchr(" \t,;", *p)) p++;
        const char* zStart = p;
        while (p < zEnd && !strchr(" \t,;", *p)) p++;
        const size_t nLength = (size_t)(p - zStart);
        // Separators at the end of the text leave an empty name; p is then at zEnd and the loop
        // ends.
        if (nLength == 0) continue;
        if (a->nSoundNames == AMBIENTAREA_NAMES) {
            // Remembered rather than reported here, so any number of extra names gives a single
            // warning after the loop.
            isDropped = 1;
            continue;
        }
        size_t nKept = nLength;
        if (nKept > AMBIENTAREA_NAME_SIZE - 1) {
            nKept = AMBIENTAREA_NAME_SIZE - 1;
            Error_Warning("AmbientArea: sound name '%.*s' is longer than %d characters and was cut", (int)nLength,
                          zStart, AMBIENTAREA_NAME_SIZE - 1);
        }
        memcpy(a->azSoundName[a->nSoundNames++], zStart, nKept);
    }
    if (isDropped)
        Error_Warning("AmbientArea: 'SoundDef' names more than %d sounds; the further names are ignored",
                      AMBIENTAREA_NAMES);
}

// Can be sent repeatedly: names and pause are rebuilt, and the membership test keeps an area from
// being listed twice. The type must be registered first, as that creates the noise list.
static void AmbientArea_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    AmbientArea* a = AmbientArea_Of(ptQTask);
    AmbientArea_ParseSoundDef(a);
    AmbientArea_DrawWait(a);
    LevelExpression_Compile(&a->tOn, ptQTask);
    const int isListed = QTaskList_Find(ambientarea.ptNoiseList, ptQTask, nullptr);
    if (a->vNoiseLevel > 0.0f && !isListed) QTaskList_Add(ambientarea.ptNoiseList, ptQTask);
    // Written as a negated comparison so that a level that is not a number also takes the area off
    // the list.
    if (!(a->vNoiseLevel > 0.0f) && isListed) QTaskList_Remove(ambientarea.ptNoiseList, ptQTask);
}

// Sets the defaults that hold until parameters are given: a box reaching 1 m each way from its
// centre, 10 m of falloff, and no pauses. The area joins the noise list only at
// UpdateInternalData.
static void AmbientArea_CreateHandler(QTask* ptQTask, void*) {
    AmbientArea* a = AmbientArea_Of(ptQTask);
    a->tPosition = {0.0, 0.0, 0.0};
    a->tSize = {1.0, 1.0, 1.0};
    a->tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    a->vVolume = a->vTargetVolume = 0.0;
    a->vMinDelay = a->vRandomWait = 0.0;
    a->vFalloff = 10.0;
    a->vFadeTime = 2.0 / 3.0;
    a->vNoiseLevel = 0.0f;
    a->nWait = 0;
    a->isMusicVolume = 0;
    a->isInsideBuildings = a->isOutsideBuildings = 1;
    a->zSoundDef[0] = 0;
    memset(a->azSoundName, 0, sizeof(a->azSoundName));
    a->nSoundNames = 0;
    a->ptSoundRef = nullptr;
    a->tOn = LevelExpression{};
    a->isInRange = 0;
}

static void AmbientArea_DeleteHandler(QTask* ptQTask) {
    AmbientArea* a = AmbientArea_Of(ptQTask);
    // AmbientArea_GetNoiseLevel reads every listed area, so a deleted one must not remain there.
    // The list itself is null once the type has been unregistered.
    if (ambientarea.ptNoiseList) QTaskList_RemoveIfPresent(ambientarea.ptNoiseList, ptQTask);
    // The reference goes, the sound plays out by itself.
    if (a->ptSoundRef) QReference_DeleteAndClear(&a->ptSoundRef, &QTask_tQTaskRefMemPool);
    LevelExpression_Free(&a->tOn);
}

// Entering the world needs no work here, because Run starts the sound when the listener can hear
// it.
static void AmbientArea_RegisterInWorldHandler(QTask*, void*) {}

// Leaving the world silences the area; the pause starts again when it is heard next.
static void AmbientArea_RemoveFromWorldHandler(QTask* ptQTask, void*) {
    AmbientArea* a = AmbientArea_Of(ptQTask);
    AmbientArea_DrawWait(a);
    AmbientArea_StopSound(a);
}

AmbientArea* AmbientArea_New(QTask* ptParent) {
    return AmbientArea_Of(QTask_New(ptParent, ambientarea.eType, nullptr, __FILE__, __LINE__));
}

// Only copies the values: the names are not parsed until UpdateInternalData. Text beyond 255
// characters is cut, a null name becomes empty text, and the delays, fade time and noise level
// keep what they had.
void AmbientArea_Setup(AmbientArea* ptArea, const Vector3d* ptPosition, const Vector3d* ptSize,
                       const Matrix3* ptOrientation, double vFalloff, const char* zSoundDef) {
    ptArea->tPosition = *ptPosition;
    ptArea->tSize = *ptSize;
    ptArea->tOrientation = *ptOrientation;
    ptArea->vFalloff = vFalloff;
    snprintf(ptArea->zSoundDef, sizeof(ptArea->zSoundDef), "%s", zSoundDef ? zSoundDef : "");
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void AmbientArea_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, AmbientArea, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, AmbientArea, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Size", Real64x3, AmbientArea, tSize, PARAM_FLAGS_ALL),
        PARAM_FIELD("Falloff", Real64, AmbientArea, vFalloff, PARAM_FLAGS_ALL),
        PARAM_FIELD("Min delay", Real64, AmbientArea, vMinDelay, PARAM_FLAGS_ALL),
        PARAM_FIELD("Random wait", Real64, AmbientArea, vRandomWait, PARAM_FLAGS_ALL),
        PARAM_FIELD("SoundDef", String256, AmbientArea, zSoundDef, PARAM_FLAGS_ALL),
        PARAM_FIELD("Inside Buildings", Bool8, AmbientArea, isInsideBuildings, PARAM_FLAGS_ALL),
        PARAM_FIELD("Outside Buildings", Bool8, AmbientArea, isOutsideBuildings, PARAM_FLAGS_ALL),
        PARAM_FIELD("On expression", VarString, AmbientArea, tOn, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Fade time", Real64, AmbientArea, vFadeTime, PARAM_FLAGS_ALL, 0.0, 10.0),
        PARAM_FIELD("Controlled By Music Volume Setting", Bool8, AmbientArea, isMusicVolume, PARAM_FLAGS_ALL),
        PARAM_FIELD("Noise level", Real32, AmbientArea, vNoiseLevel, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AmbientArea_CreateHandler},
        {QTASK_EVENT_RUN, AmbientArea_RunHandler},
        {QTASK_EVENT_DELETE, AmbientArea_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AmbientArea_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), AmbientArea_RegisterInWorldHandler},
        {DynCubeObj_GetRemoveEvent(), AmbientArea_RemoveFromWorldHandler},
    };
    // EditorRigidObj must be registered earlier to become the parent; otherwise the plain task
    // type is used, which fits the same struct because EditorRigidObj adds no fields.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"AmbientArea", (int32)sizeof(AmbientArea), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &ambientarea.ptList};
    ambientarea.eType = TaskTypeDesc_Register(&tDesc);
    ambientarea.ptNoiseList = QTaskList_New(AMBIENTAREA_NOISE_LIST);
}

// With the list gone, AmbientArea_GetNoiseLevel returns 0. The microphone is forgotten too, so a
// later registration starts with the game's.
void AmbientArea_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&ambientarea.eType);
    QTaskList_Free(ambientarea.ptNoiseList);
    ambientarea.ptNoiseList = nullptr;
    ambientarea.ptMicrophone = nullptr;
}
