// Stand-ins for the AI senses and movement functions the combat actions call: each says once on
// stderr that its part is not built and answers "nothing". They go when those modules are in.
#include <cstdio>

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"

struct HumanAIClaim;

static void AICombatStandIn_Note(int* pisNoted, const char* zWhat) {
    if (!*pisNoted) fprintf(stderr, "%s not built\n", zWhat);
    *pisNoted = 1;
}

#define AICOMBAT_STANDIN(zWhat)                   \
    do {                                          \
        static int isNoted = 0;                   \
        AICombatStandIn_Note(&isNoted, zWhat);    \
    } while (0)

QTask* HumanAI_GetTarget(HumanAI*, int) {
    AICOMBAT_STANDIN("AI perception");
    return nullptr;
}
int HumanAI_IsMissileWeapon(HumanAI*) {
    AICOMBAT_STANDIN("AI weapon checks");
    return 0;
}
int HumanAI_FindCover(HumanAI*, const Vector3d*) {
    AICOMBAT_STANDIN("AI cover search");
    return 0;
}
void HumanAI_ResetCoverSearch(HumanAI*) { AICOMBAT_STANDIN("AI cover search"); }
void HumanAI_SetChannel(HumanAI*, int32, float) { AICOMBAT_STANDIN("AI action channels"); }
int HumanAI_IsInBodyState(HumanAI*, int32) {
    AICOMBAT_STANDIN("AI body-state rows");
    return 0;
}
int HumanAI_LookAt(HumanAI*, const Vector3d*, float, int) {
    AICOMBAT_STANDIN("AI looking");
    return 0;
}
void HumanAI_LookAtAimPoint(HumanAI*) { AICOMBAT_STANDIN("AI looking"); }
int HumanAI_MoveToNode(HumanAI*, int32) {
    AICOMBAT_STANDIN("AI movement");
    return 0;
}
int HumanAI_AvoidCrowding(HumanAI*) {
    AICOMBAT_STANDIN("AI crowd avoidance");
    return 0;
}
HumanAIClaim* HumanAI_ClaimObject(int, QTask*) {
    AICOMBAT_STANDIN("AI object claims");
    return nullptr;
}
int HumanAI_IsObjectClaimed(QTask*) {
    AICOMBAT_STANDIN("AI object claims");
    return 0;
}
void HumanAI_ReleaseClaim(HumanAIClaim*) { AICOMBAT_STANDIN("AI object claims"); }
void HumanAI_CancelOtherActivations(HumanAI*, int32) { AICOMBAT_STANDIN("AI object claims"); }
