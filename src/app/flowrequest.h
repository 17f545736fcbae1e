// What the flow requests do when the Flow takes them: intro, menus, the single-player game, the
// multiplayer connect-and-load sequence, joining the server of the command line, restart.
#pragma once

#include "app/flow.h"

// Deletes the Game task when there is one.
void FlowRequest_DeleteGame(void);
// Creates an IntroScreen task under the screen task with {count, names, keep-display-mode}.
void FlowRequest_Intro(Flow* ptFlow, int32 nPictures, const char* const* pzPictures, int32 isKeepMode);
// Requests 3, 6 and 7.
void FlowRequest_MainMenu(Flow* ptFlow, int32 eRequest);
// Request 4: single player, or the multiplayer connect-and-load sequence.
void FlowRequest_Game(Flow* ptFlow);
// Request 5.
void FlowRequest_Restart(Flow* ptFlow);
// Request 10: find the server given by "IP" and "Port", then start the game as a client.
void FlowRequest_Join(Flow* ptFlow);

// The text of a refusal reason of the server: "[n] " and the localised reason, at most 255
// characters. Reasons 0-6 keep their number; 8 (no response) is shown as 7; 7 and anything
// above 8 as 8 (unknown).
void FlowRequest_FormatRefusal(int32 nReason, char* zOut, int32 nSize);
