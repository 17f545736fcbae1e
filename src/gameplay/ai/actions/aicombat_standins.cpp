// Stand-ins for the AI senses functions the combat actions call: each says once on
// stderr that its part is not built and answers "nothing". They go when those modules are in.
#include <cstdio>

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"

static void AICombatStandIn_Note(int* pisNoted, const char* zWhat) {
    if (!*pisNoted) fprintf(stderr, "%s not built\n", zWhat);
    *pisNoted = 1;
}

#define AICOMBAT_STANDIN(zWhat)                   \
    do {                                          \
        static int isNoted = 0;                   \
        AICombatStandIn_Note(&isNoted, zWhat);    \
    } while (0)

int HumanAI_IsMissileWeapon(HumanAI*) {
    AICOMBAT_STANDIN("AI weapon checks");
    return 0;
}
int HumanAI_FindCover(HumanAI*, const Vector3d*) {
    AICOMBAT_STANDIN("AI cover search");
    return 0;
}
void HumanAI_ResetCoverSearch(HumanAI*) { AICOMBAT_STANDIN("AI cover search"); }
