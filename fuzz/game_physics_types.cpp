// The physics-object type definitions of the game data on arbitrary text: the common part, the
// vehicle part and the car's and the wheel's own parts of "DefinePhysicsObjType",
// as a modder's physicsobj script could give them. The first byte picks the simulating type; the
// rest becomes the argument list after it (numbers, names and strings; no calls, no assignments).
// No list may be read past its block: a type taken holds at most 16 contact points, a car at most
// 16 wheels, 8 air surfaces and 10 explosion points, and its names are terminated within their
// fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "game/gameservices.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/objects/vehicles/car.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "script/script.h"
#include "world/physics/physicsobjtype.h"
#include "../tests/support/startup_prefix.h"

static void Fuzz_Quiet(const char*, void*) {}

static void Fuzz_Setup(void) {
    if (!StartupPrefix::Start("TelnetDaemon_RegisterTaskType", "quiet")) abort();
    FuzzInstallErrorHandlers();
    ObjectEvents_Register();
    AIDetection_Register();
    Wheel_RegisterTaskType();
    Wheel_ParsePhysicsObjType();
    Car_RegisterTaskType();
    Car_ParsePhysicsObjType();
    Script_SetErrorCallback(Fuzz_Quiet, nullptr);
    Script_SetMessageCallback(Fuzz_Quiet, nullptr);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.physicstypes.XXXXXX", Fuzz_Setup)

// The argument text: letters, digits, '_', '.', '-', ',', '"' and blanks; nothing that calls,
// assigns or counts ("--" is split).
static std::string Fuzz_Arguments(const uint8_t* p, size_t n) {
    std::string z;
    for (size_t i = 0; i < n; i++) {
        const char c = (char)p[i];
        const bool isKept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                            c == '.' || c == '-' || c == ',' || c == '"' || c == ' ' || c == '\n';
        if (!isKept) continue;
        if (c == '-' && !z.empty() && z.back() == '-') z += ' ';
        z += c;
    }
    // An open string would swallow the closing parenthesis.
    size_t nQuotes = 0;
    for (char c : z) nQuotes += c == '"';
    if (nQuotes & 1) z += '"';
    return z;
}

static bool Fuzz_IsTerminated(const char* z, size_t nSize) { return memchr(z, 0, nSize) != nullptr; }

static void Fuzz_CheckType(const PhysicsObjType* t) {
    if (t->nPoints < 0 || t->nPoints > PHYSICSOBJTYPE_MAX_POINTS) abort();
    if (!Fuzz_IsTerminated(t->zModel, sizeof(t->zModel)) || !Fuzz_IsTerminated(t->zName, sizeof(t->zName)) ||
        !Fuzz_IsTerminated(t->zText, sizeof(t->zText)))
        abort();
    if (t->eType == Car_GetTaskType()) {
        const CarPhysicsType* c = static_cast<const CarPhysicsType*>(t->pxTypeBlock);
        if (!c) abort();
        if (c->tVehicle.nSurfaces < 0 || c->tVehicle.nSurfaces > VEHICLE_MAX_SURFACES) abort();
        if (c->nWheels < 0 || c->nWheels > CAR_MAX_WHEELS) abort();
        if (c->nExplosionPoints < 0 || c->nExplosionPoints > CAR_MAX_EXPLOSION_POINTS) abort();
        if (!Fuzz_IsTerminated(c->zDestroyedModel, sizeof(c->zDestroyedModel))) abort();
    } else if (t->eType == Wheel_GetTaskType()) {
        const WheelPhysicsType* w = static_cast<const WheelPhysicsType*>(t->pxTypeBlock);
        if (!w || !Fuzz_IsTerminated(w->zName, sizeof(w->zName))) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 4096) return 0;
    static const char* const azType[] = {"TASKTYPE_CAR", "TASKTYPE_WHEEL", "TASKTYPE_CAR", "0"};
    const std::string zCall = std::string("DefinePhysicsObjType(") + azType[pData[0] & 3] + ", " +
                              Fuzz_Arguments(pData + 1, nSize - 1) + ")";
    try {
        Script_EvaluateInt(zCall.c_str());
    } catch (const FuzzErrorExit&) {
        // A refused definition (a model defined twice) ends the program: nothing was taken.
    }
    for (int32 i = 0; i < PhysicsObjType_GetCount(); i++) Fuzz_CheckType(PhysicsObjType_Get(i));
    PhysicsObjType_DeleteAll();
    return 0;
}
