// Stand-ins for the mission computer (see computer_standins.h).
#include "menus/computer/computer_standins.h"

#include <cstdio>

void ComputerStandIns_SetInputResetFlag(HumanPlayer*) {
    static int isReported = 0;
    if (!isReported) fprintf(stderr, "HumanPlayerInput_SetResetFlag not built\n");
    isReported = 1;
}
