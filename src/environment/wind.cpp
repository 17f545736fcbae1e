// The wind field. Create makes the first wind task the wind in force; Delete clears it whichever
// task is deleted (so a second wind is never promoted). The second frequencies are drawn once from
// the wind's own random generator, seeded at registration, so a level's trees sway the same way in
// every run.
#include "environment/wind.h"

#include <cmath>
#include <cstddef>

#include "app/random.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "world/qobj.h"

// Models one wind as a sum of sines over a clock and bends trees by it. Task events keep the
// shared state: which wind is in force, its parameters and the clock. For drawing, Wind_Prepare
// samples the field at the two ends of one tree and stores a line between them, and
// Wind_Displacement then reads that line for each vertex. Prepare must therefore run before the
// vertices of each tree, and the update handler before Prepare, since it alone sets the
// direction's cosine and sine.
#define WIND_SKY_SCALE 0.001f  // the renderer's sky scale
#define WIND_TWO_PI 6.2831855f

static struct {
    uint16 eType;
    ParamList* ptList;
    Wind* ptInForce;
    float vClock;
    // Samples at the two ends of the last prepared tree, indexed by channel; the next Wind_Prepare
    // overwrites them.
    float avNear[2], avFar[2];
    float vNear;
    RandomState tRandom;  // the second frequencies' own sequence
} wind = {QTASK_TYPE_UNDEFINED, nullptr, nullptr, 0.0f, {0, 0}, {0, 0}, 0.0f, {}};

uint16 Wind_GetType(void) { return wind.eType; }
Wind* Wind_GetInForce(void) { return wind.ptInForce; }
float Wind_GetClock(void) { return wind.vClock; }
void Wind_SetClock(float vSeconds) { wind.vClock = vSeconds; }

static uint32 Wind_Random(void) { return Random_Next(&wind.tRandom) & 0xFFFFu; }

// Also runs on the register event, where the early return keeps a wind already in force from being
// reset to these defaults.
static void Wind_CreateHandler(QTask* ptQTask, void*) {
    Wind* p = reinterpret_cast<Wind*>(ptQTask);
    if (wind.ptInForce) return;  // a second wind keeps only what its parameters give it
    wind.ptInForce = p;
    p->isPreview = 0;
    p->vConstantStrength = 0.0f;
    p->vMainAmplitude = 0.2f;
    p->vMainFrequency = 0.3f;
    p->vGustAmplitude = 1.5f;
    p->vGustFrequency = 0.1f;
    p->vGustLowerClamp = 0.0f;
    p->vGustUpperClamp = 1.0f;
    p->vPhaseShift = 0.2f;
    p->vWavelength = 1.0f;
    p->vDirection = 1.0f;
    // Zero marks the second frequencies as not yet drawn; the update handler fills them in.
    p->vSecondMainFrequency = p->vSecondGustFrequency = 0.0f;
}

static void Wind_DeleteHandler(QTask*) { wind.ptInForce = nullptr; }
static void Wind_RemoveHandler(QTask*, void*) { wind.ptInForce = nullptr; }
// One thirtieth of a second per run event, so the clock counts steps, not measured time.
static void Wind_RunHandler(QTask*) { wind.vClock += 0.033333335f; }

static void Wind_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Wind* p = reinterpret_cast<Wind*>(ptQTask);
    // The gust amplitude takes precedence: 1.5 gives 1.5 * 0.001 * 81920 = 122.88. With both
    // amplitudes zero the old wavelength stays.
    if (p->vGustAmplitude != 0.0f) p->vWavelength = p->vGustAmplitude * WIND_SKY_SCALE * 81920.0f;
    else if (p->vMainAmplitude != 0.0f) p->vWavelength = p->vMainAmplitude * WIND_SKY_SCALE * 81920.0f;
    // Wind_Prepare divides by the wavelength, so it must not be zero.
    if (p->vWavelength == 0.0f) p->vWavelength = 1.0f;
    // The factor lies from 0.4 to just under 0.8, so a main frequency of 0.3 gets a second one
    // between 0.12 and 0.24. A value already drawn is kept when the main frequency changes later.
    if (p->vSecondMainFrequency == 0.0f)
        p->vSecondMainFrequency = ((float)Wind_Random() / 65536.0f + 1.0f) * 0.4f * p->vMainFrequency;
    if (p->vSecondGustFrequency == 0.0f)
        p->vSecondGustFrequency = ((float)Wind_Random() / 65536.0f + 1.0f) * 0.4f * p->vGustFrequency;
    p->vCos = std::cos(p->vDirection);
    p->vSin = std::sin(p->vDirection);
}

// The second term of channel 0 multiplies the main frequency by the second one (not a frequency
// of its own): kept as the wind has always been computed, since levels are tuned to its look.
void Wind_Sample(float* avOut, float t) {
    const Wind* p = wind.ptInForce;
    if (!p) {
        avOut[0] = avOut[1] = 0.0f;
        return;
    }
    // Half the sum of two sines keeps the gust within plus or minus its amplitude. With amplitude
    // 1.5 and both sines at 0.8 it is 1.2, which the default clamps cut to 1; negative values
    // become 0.
    float vGust = (std::sin(WIND_TWO_PI * t * p->vSecondGustFrequency) + std::sin(WIND_TWO_PI * t * p->vGustFrequency)) *
                  p->vGustAmplitude * 0.5f;
    if (vGust < p->vGustLowerClamp) vGust = p->vGustLowerClamp;
    // Applied last, so the upper clamp wins if the two limits cross.
    if (vGust > p->vGustUpperClamp) vGust = p->vGustUpperClamp;
    avOut[1] = vGust +
               (std::sin(WIND_TWO_PI * t * p->vMainFrequency) + std::sin(WIND_TWO_PI * t * p->vSecondMainFrequency)) *
                   p->vMainAmplitude * 0.5f +
               p->vConstantStrength;
    avOut[0] = vGust +
               (std::sin(WIND_TWO_PI * t * p->vMainFrequency + p->vPhaseShift) +
                std::sin(WIND_TWO_PI * t * p->vMainFrequency * p->vSecondMainFrequency)) *
                   p->vMainAmplitude * 0.5f +
               p->vConstantStrength;
}

// The time passed to Wind_Sample is the clock plus the distance in wavelengths, which makes the
// wind travel across the level. With half length 4 and end samples 0.2 and 0.6, the gradient is
// 0.4 * 0.5 / 4 = 0.05 per unit.
void Wind_Prepare(const Vector3d* ptPosition, float vHalfLength) {
    Wind* p = wind.ptInForce;
    if (!p) return;
    float vAlong = (float)ptPosition->vX * p->vCos + (float)ptPosition->vY * p->vSin;
    wind.vNear = vAlong - vHalfLength;
    Wind_Sample(wind.avNear, wind.vNear / p->vWavelength + wind.vClock);
    Wind_Sample(wind.avFar, (vAlong + vHalfLength) / p->vWavelength + wind.vClock);
    // A tree without extent along the wind sways as one piece.
    for (int c = 0; c < 2; c++)
        p->avGradient[c] = vHalfLength != 0.0f ? (wind.avFar[c] - wind.avNear[c]) * 0.5f / vHalfLength : 0.0f;
}

void Wind_Displacement(Vector3* ptOut, const Vector3* ptVertex, int32 nChannel) {
    const Wind* p = wind.ptInForce;
    // The unsigned cast rejects negative channels as well as those above 1.
    if (!p || (uint32)nChannel > 1u) {
        *ptOut = {0.0f, 0.0f, 0.0f};
        return;
    }
    // Vertices must be in the same coordinates as the position given to Wind_Prepare. In its
    // example, a vertex at the tree's middle gets 4 * 0.05 + 0.2 = 0.4, applied horizontally along
    // the wind.
    float v = (ptVertex->vX * p->vCos + ptVertex->vY * p->vSin - wind.vNear) * p->avGradient[nChannel] +
              wind.avNear[nChannel];
    *ptOut = {v * p->vCos, v * p->vSin, 0.0f};
}

// The wavelength and second frequencies are not listed, being derived in the update handler.
static const ParamField wind_atFields[] = {
    PARAM_FIELD("Main Frequency", Real32, Wind, vMainFrequency, PARAM_FLAGS_ALL),
    PARAM_FIELD("Gust Frequency", Real32, Wind, vGustFrequency, PARAM_FLAGS_ALL),
    PARAM_FIELD("Main Amplitude", Real32, Wind, vMainAmplitude, PARAM_FLAGS_ALL),
    PARAM_FIELD("Gust Amplitude", Real32, Wind, vGustAmplitude, PARAM_FLAGS_ALL),
    PARAM_FIELD("Constant Strength", Real32, Wind, vConstantStrength, PARAM_FLAGS_ALL),
    PARAM_FIELD("Gust Lower Clamp", Real32, Wind, vGustLowerClamp, PARAM_FLAGS_ALL),
    PARAM_FIELD("Gust Upper Clamp", Real32, Wind, vGustUpperClamp, PARAM_FLAGS_ALL),
    PARAM_FIELD("Phase shift between morph channels", Real32, Wind, vPhaseShift, PARAM_FLAGS_ALL),
    PARAM_FIELD("Wind direction", Angle, Wind, vDirection, PARAM_FLAGS_ALL),
    PARAM_FIELD("Preview", Bool8, Wind, isPreview, PARAM_FLAGS_ALL),
};

void Wind_RegisterTaskType(void) {
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, Wind_CreateHandler},
        {QTASK_EVENT_DELETE, Wind_DeleteHandler},
        {QTASK_EVENT_RUN, Wind_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Wind_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), Wind_CreateHandler},
        {DynCubeObj_GetRemoveEvent(), Wind_RemoveHandler},
    };
    const TaskTypeDesc tDesc = {"Wind", (int32)sizeof(Wind), QTask_GetBaseType(), TASKTYPEDESC_TABLE(wind_atFields),
                                TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_ALL, &wind.ptList};
    wind.eType = TaskTypeDesc_Register(&tDesc);
    wind.tRandom = RandomState{3371702302u, 3136747350u, 2045577933u};
    wind.ptInForce = nullptr;
    wind.vClock = 0.0f;
}

void Wind_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&wind.eType);
    // With no wind in force, sampling and displacement return zero.
    wind.ptInForce = nullptr;
}
