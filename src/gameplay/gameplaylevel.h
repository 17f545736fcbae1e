// The gameplay layer's level start: the game calls it (its slot pfStartLevel) right before a level's
// objects load, in a new game, for the next mission and for a restart, so that a level loaded
// again in the same program starts from the same module state as the first time. Each module that
// keeps something for one level sets it back here.
#pragma once

void GameplayLevel_Start(void);
// The slot, installed by the detection module's start-up row (the first of the gameplay layer).
void GameplayLevel_InstallSlots(void);
void GameplayLevel_RemoveSlots(void);
