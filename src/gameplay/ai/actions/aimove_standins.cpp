// Stand-ins for perception, the combat actions and the squad (see aimove_standins.h).
#include "gameplay/ai/actions/aimove_standins.h"

#include <cstdio>

static void AIMoveStandIn_Note(int* pisNoted, const char* zWhat) {
    if (*pisNoted) return;
    *pisNoted = 1;
    fprintf(stderr, "%s not built\n", zWhat);
}

#define AIMOVE_STANDIN(what)            \
    do {                                \
        static int isNoted = 0;         \
        AIMoveStandIn_Note(&isNoted, what); \
    } while (0)

QTask* HumanAI_GetTarget(HumanAI*, int) {
    AIMOVE_STANDIN("AI perception");
    return nullptr;
}
Vector3d HumanAI_GetTargetPosition(HumanAI* ptAI) {
    AIMOVE_STANDIN("AI perception");
    return ptAI->tAimPoint;
}
int32 HumanAI_GetReactionTicks(const Vector3d*, HumanAI*) {
    AIMOVE_STANDIN("AI reaction ticks");
    return 0;
}
int HumanAI_IsGroupLeader(HumanAI*) {
    AIMOVE_STANDIN("AISquad");
    return 0;
}
int HumanAI_IsSquadSearching(HumanAI*) {
    AIMOVE_STANDIN("AISquad");
    return 0;
}
int HumanAI_IsSquadPatrolling(HumanAI*) {
    AIMOVE_STANDIN("AISquad");
    return 0;
}
int HumanAI_IsOnVehicleSquad(HumanAI*) {
    AIMOVE_STANDIN("AISquad");
    return 0;
}
void HumanAI_SetSquadRushTimer(HumanAI*, int32) { AIMOVE_STANDIN("AISquad"); }
void HumanAI_PassEventToSquad(HumanAI*, int32, const Vector3d*, const float*) { AIMOVE_STANDIN("AISquad"); }
