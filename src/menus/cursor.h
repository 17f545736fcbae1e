// The menus' mouse cursor: a task that the menu manager creates, which follows the pointer (the
// last mouse-move message in a window, the mouse axes in full screen), keeps the left button of
// this and the previous tick and draws its sprite at the position plus the hot spot.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct Font;
struct MenuManager;

struct Cursor {
    QTask tQTask;
    MenuManager* ptManager;
    int32 nX, nY;                // screen pixels; 320, 240 at creation
    int32 nHotX, nHotY;          // -2, 0: added when drawing
    Font* ptSprite;              // none until the manager sets "pointer.spr"
    uint8 isPrevDown, isDown;    // left button at the previous tick and this one
    uint8 isMoved;
};

void Cursor_RegisterTaskType(void);
void Cursor_UnregisterTaskType(void);
Cursor* Cursor_New(QTask* ptParent, MenuManager* ptManager);
void Cursor_Delete(Cursor* ptCursor);
void Cursor_SetSprite(Cursor* ptCursor, Font* ptSprite);
void Cursor_Run(Cursor* ptCursor);
// Puts the cursor at a point of the display (screen pixels, kept on the display); in a window the
// system's pointer moves there too.
void Cursor_MoveTo(Cursor* ptCursor, int32 x, int32 y);
void Cursor_Draw(Cursor* ptCursor);
int Cursor_IsMoved(const Cursor* ptCursor);
void Cursor_ClearMoved(Cursor* ptCursor);
// The last recorded pointer position of a window (tests move it through window messages).
void Cursor_GetRecordedPosition(int32* pnX, int32* pnY);
