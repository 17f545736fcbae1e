// The sound system's per-tick work against its floor, measured in the same run:
//   one tick of 200 sound instances (32 of them in hearing range, so 32 playing 3-D voices):
//   the instances' Run, the listener's triggers and the voice update
//   vs  the same 32 voices' OpenAL source updates made directly: only what changes each tick
//   (the position) and the offset read back; distances, velocity, gain and pitch set once
// Rounds of each run in turn; prints microseconds per tick and the ratio pair by pair (min /
// median / max). OpenAL Soft mixes into its null output.
#include <AL/al.h>
#include <AL/alc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_process.h"
#include "base/file.h"
#include "base/resource.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

namespace {

constexpr int kInstances = 200;
constexpr int kVoices = 32;
constexpr int kTicks = 1000;
constexpr int kRounds = 11;

// The owner of the benchmark's sounds: it moves each tick, so every voice changes.
struct Owner {
    QTask tQTask;
};

double Now() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The game's start-up on to the sound definitions' types, past the files, tasks, the sound device
// and the sound system.
bool StartEngine(void) {
    if (!StartupPrefix::Start("SoundDefTriggerOnce_RegisterTaskType")) return false;
    SoundSys_SetTickRate(30);
    return true;
}

// One second of a mono tone as RGSF data.
std::vector<uint8_t> Tone(void) {
    const uint32_t nFrames = 22050;
    std::vector<uint8_t> an = {'R', 'G', 'S', 'F', 1, 0, 16, 0, 1, 0, 0, 0};
    for (uint32_t n : {22050u, nFrames})
        for (int i = 0; i < 4; i++) an.push_back((uint8_t)(n >> (8 * i)));
    for (uint32_t i = 0; i < nFrames; i++) {
        int16_t v = (int16_t)(std::sin(i * 0.1) * 8000);
        an.push_back((uint8_t)(v & 0xFF));
        an.push_back((uint8_t)((v >> 8) & 0xFF));
    }
    return an;
}

double SoundSystemTick(void) {
    // The resource keeps the data, not a copy: one tone, added once, for every round.
    static std::vector<uint8_t> anTone = Tone();
    static bool isAdded = false;
    if (!isAdded) Resource_AddROM("LOCAL:bench/hum.wav", (int32)anTone.size(), anTone.data());
    isAdded = true;
    SoundDevice_LoadSample("LOCAL:bench/hum.wav", (int32)anTone.size(), 1);
    std::filesystem::create_directories("soundbench");
    std::ofstream("soundbench/sounds.qsc")
        << "DefineSound(\"hum\", \"hum\", 0, 0, 0, 1, 1, 20, -1, -1, -1, -1, TRUE);\r\n";
    QTask* ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    SoundSys_LoadDefinitions(ptRoot, "LOCAL:soundbench");
    uint16 eOwner = QTaskType_New("BenchOwner", (int32)sizeof(Owner), QTask_GetBaseType(), 0, 0);
    QTask* ptOwner = QTask_New(ptRoot, eOwner, nullptr, __FILE__, __LINE__);
    double avListener[3] = {0, 0, 0};
    static const float avIdentity[10] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    QTask* ptMic = SoundSysMicrophone_Create(ptRoot, avListener, avIdentity, nullptr);
    std::vector<QTask*> aptSounds;
    for (int i = 0; i < kInstances; i++) aptSounds.push_back(SoundSys_CreateSound("hum", ptOwner));
    auto Place = [&](int nTick) {
        for (int i = 0; i < kInstances; i++) {
            // The first 32 within 20 m of the listener, the others beyond it.
            double vDistance = (i < kVoices ? 2.0 + i * 0.5 : 100.0 + i) * 4096.0;
            double vAngle = i * 0.7 + nTick * 0.01;
            double av[3] = {std::cos(vAngle) * vDistance, std::sin(vAngle) * vDistance, 0.0};
            Sound_SetPosition(aptSounds[i], av);
        }
    };
    auto Tick = [&](int nTick) {
        Place(nTick);
        QTask_TriggerOptionalEventOnEachChildNoContext(ptOwner, QTASK_EVENT_RUN);
        SoundSysMicrophone_Update(ptMic);
        SoundSys_UpdateVoices();
    };
    for (int i = 0; i < 100; i++) Tick(i);
    if (SoundSys_GetActiveVoiceCount() != kVoices) fprintf(stderr, "sound_bench: %d voices\n", SoundSys_GetActiveVoiceCount());
    double vStart = Now();
    for (int i = 0; i < kTicks; i++) Tick(i);
    double vTick = (Now() - vStart) / kTicks;
    QTask_Delete(ptRoot);
    QTaskType_Delete(eOwner);
    SoundSys_StopAll();
    return vTick;
}

// The floor: 32 sources updated with the calls a voice needs, straight on OpenAL.
double DirectTick(void) {
    std::vector<uint8_t> anTone = Tone();
    ALuint nBuffer = 0;
    alGenBuffers(1, &nBuffer);
    alBufferData(nBuffer, AL_FORMAT_MONO16, anTone.data() + 20, (ALsizei)(anTone.size() - 20), 22050);
    ALuint anSources[kVoices];
    alGenSources(kVoices, anSources);
    for (ALuint n : anSources) {
        alSourcei(n, AL_BUFFER, (ALint)nBuffer);
        alSourcei(n, AL_LOOPING, AL_TRUE);
        alSourcei(n, AL_SOURCE_RELATIVE, AL_TRUE);
        // What stays the same from tick to tick is set once, as a voice leaves it unchanged.
        alSourcef(n, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(n, AL_MAX_DISTANCE, 20.0f);
        alSource3f(n, AL_VELOCITY, 0.1f, 0.0f, 0.1f);
        alSourcef(n, AL_GAIN, 1.0f);
        alSourcef(n, AL_PITCH, 1.0f);
        alSourcePlay(n);
    }
    auto Tick = [&](int nTick) {
        for (int i = 0; i < kVoices; i++) {
            double vDistance = 2.0 + i * 0.5;
            double vAngle = i * 0.7 + nTick * 0.01;
            ALuint n = anSources[i];
            alSource3f(n, AL_POSITION, (float)(std::cos(vAngle) * vDistance), 0.0f, (float)-(std::sin(vAngle) * vDistance));
            ALint nOffset = 0;
            alGetSourcei(n, AL_SAMPLE_OFFSET, &nOffset);
        }
    };
    for (int i = 0; i < 100; i++) Tick(i);
    double vStart = Now();
    for (int i = 0; i < kTicks; i++) Tick(i);
    double vTick = (Now() - vStart) / kTicks;
    alDeleteSources(kVoices, anSources);
    alDeleteBuffers(1, &nBuffer);
    return vTick;
}

}  // namespace

int main() {
    std::string zDir = "/tmp/soundbench." + std::to_string(getpid());
    std::filesystem::create_directories(zDir);
    std::filesystem::current_path(zDir);
    std::ofstream("alsoft.conf") << "drivers = null\n";
    setenv("ALSOFT_CONF", (zDir + "/alsoft.conf").c_str(), 1);
    if (!StartEngine()) {
        fprintf(stderr, "sound_bench: the start-up did not reach the sound definitions\n");
        return 1;
    }
    if (!SoundDevice_IsOpen()) {
        fprintf(stderr, "sound_bench: no OpenAL device\n");
        return 1;
    }
    std::vector<double> avSystem, avDirect;
    for (int nRound = 0; nRound < kRounds; nRound++) {
        avDirect.push_back(DirectTick());
        avSystem.push_back(SoundSystemTick());
    }
    printf("sound tick, %d instances, %d playing 3-D voices: %8.2f us (median of %d rounds of %d ticks)\n", kInstances,
           kVoices, Median(avSystem), kRounds, kTicks);
    printf("direct OpenAL updates of %d sources:              %8.2f us\n", kVoices, Median(avDirect));
    printf("the reference sets only the changed position and reads the offset; ours also runs the instances and triggers\n");
    PrintPair("sound tick / direct OpenAL updates", avSystem, avDirect, "us");
    printf("aim: at most 1\n");
    StartupPrefix::Stop();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(zDir);
    return 0;
}
