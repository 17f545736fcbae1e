// Stand-ins for the squad (see aimove_standins.h).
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
