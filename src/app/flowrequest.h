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

// Steps the requests share with the multiplayer session's sequence (src/net).
// The loading screen of the Flow (10 steps, the map's text, white text) and its end.
void FlowRequest_ShowLoadingScreen(Flow* ptFlow);
void FlowRequest_FreeLoadingScreen(Flow* ptFlow);
// A language text with up to two texts put in ("/1", "/2"), at most nSize characters with its end;
// the key itself while the game cannot word it.
void FlowRequest_FormatText(char* zOut, int32 nSize, const char* zKey, const char* zText1 = nullptr,
                            const char* zText2 = nullptr);
// Prints a language text (with up to two texts put in) on the loading screen.
void FlowRequest_PrintText(const char* zKey, const char* zText1 = nullptr, const char* zText2 = nullptr);
// Five seconds to read a failure on the loading screen, then back to the multiplayer menu.
void FlowRequest_FailToMenu(Flow* ptFlow);
// "GameStarted false" of a multiplayer game that ends or restarts.
void FlowRequest_ClearGameStarted(void);
