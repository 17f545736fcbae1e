// The key focus with its queue of typed keys, and the text-input queue of the text fields. Both
// are fed by window-message callbacks; neither consumes a message except the text-input queue
// while the debug console has the keyboard.
#include <cstring>

#include "app/app.h"
#include "app/appslots.h"
#include "app/input.h"
#include "base/error.h"

/*
==============================================================================
KEY FOCUS
==============================================================================
*/
static struct {
    // Also the ID of the focus that owns the keys. The slot at nDepth is never -1, because
    // KeyFocus_Pop steps down over released ones.
    int32 nDepth;  // 0: no focus
    int32 anSlots[KEYFOCUS_SLOTS];  // slot i holds focus i, or -1 when released out of order
    int32 nCount;
    int32 nCapacity;
    // A typed character sits in the low byte; a key has its code shifted up by 8 with the modifier
    // flags added.
    uint32 anQueue[KEYFOCUS_QUEUE];
    uint8 isShift, isCtrl, isRightCtrl, isAlt;
    uint8 isLeftButton, isRightButton, isMiddleButton;
    uint8 isNothingHeld;  // Ctrl, Alt and the three buttons all up
} keyfocus;

static void KeyFocus_UpdateNothingHeld(void) {
    keyfocus.isNothingHeld = !(keyfocus.isCtrl || keyfocus.isRightCtrl || keyfocus.isAlt || keyfocus.isLeftButton ||
                               keyfocus.isRightButton || keyfocus.isMiddleButton);
}

// Drops the entry when the queue is full. Entries are taken in even without a focus, so the queue
// can be full of old keys until KeyFocus_Push empties it.
static void KeyFocus_Append(uint32 xEntry) {
    if (keyfocus.nCount < keyfocus.nCapacity) keyfocus.anQueue[keyfocus.nCount++] = xEntry;
}

static int KeyFocus_WinProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    (void)hWnd;
    switch (nMessage) {
        case WM_ACTIVATE:
            // The key-up or button-up may go to another window during a switch, and a modifier
            // left set would block the characters below for good.
            keyfocus.isCtrl = keyfocus.isRightCtrl = keyfocus.isAlt = 0;
            keyfocus.isLeftButton = keyfocus.isRightButton = keyfocus.isMiddleButton = 0;
            keyfocus.isNothingHeld = 1;
            return 1;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wParam == VK_SHIFT) {
                keyfocus.isShift = 1;
            } else if (wParam == VK_CONTROL) {
                keyfocus.isCtrl = 1;
                // Windows sends VK_CONTROL for both Ctrl keys; the extended bit tells the right
                // one.
                if ((lParam >> 24) & 1) keyfocus.isRightCtrl = 1;
            } else if (wParam == VK_MENU) {
                keyfocus.isAlt = 1;
            } else {
                int32 nKey = Input_KeyCodeOfMessage(lParam);
                if (nKey < 255) {
                    // The A key, code 0x1E, gives 0x1E00 before the flags. Without Ctrl or Alt a
                    // WM_CHAR follows and queues 0x61 for "a", so one keystroke can make two
                    // entries.
                    uint32 xEntry = (uint32)nKey << 8;
                    if (keyfocus.isShift) xEntry |= KEYFOCUS_SHIFT;
                    if (keyfocus.isCtrl) xEntry |= KEYFOCUS_CTRL;
                    if (keyfocus.isAlt) xEntry |= KEYFOCUS_ALT;
                    KeyFocus_Append(xEntry);
                }
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam == VK_SHIFT) keyfocus.isShift = 0;
            if (wParam == VK_CONTROL) keyfocus.isCtrl = keyfocus.isRightCtrl = 0;
            if (wParam == VK_MENU) keyfocus.isAlt = 0;
            break;
        case WM_CHAR:
            // Shift is not among the held keys tested, so capitals pass, while characters made
            // with Ctrl, Alt or a mouse button down are dropped.
            if (keyfocus.isNothingHeld) KeyFocus_Append((uint32)(wParam & 0xFF));
            return 1;
        case WM_LBUTTONDOWN: keyfocus.isLeftButton = 1; break;
        case WM_LBUTTONUP: keyfocus.isLeftButton = 0; break;
        case WM_RBUTTONDOWN: keyfocus.isRightButton = 1; break;
        case WM_RBUTTONUP: keyfocus.isRightButton = 0; break;
        case WM_MBUTTONDOWN: keyfocus.isMiddleButton = 1; break;
        case WM_MBUTTONUP: keyfocus.isMiddleButton = 0; break;
        default: return 1;
    }
    KeyFocus_UpdateNothingHeld();
    return 1;
}

void KeyFocus_Init(void) {
    std::memset(&keyfocus, 0, sizeof(keyfocus));
    keyfocus.nCapacity = KEYFOCUS_QUEUE;
    keyfocus.isNothingHeld = 1;
    App_AddWinProcCallback(KeyFocus_WinProc);
}

void KeyFocus_Exit(void) {
    App_RemoveWinProcCallback(KeyFocus_WinProc);
    keyfocus.nDepth = 0;
    keyfocus.nCount = 0;
}

// Returns the ID that the caller must hand to KeyFocus_PopKey and KeyFocus_Pop. The new focus
// takes the keys from the one below it, and the game's keyboard goes quiet.
int32 KeyFocus_Push(void) {
    // Slot 0 is never used: focus IDs start at 1.
    QCHECK(keyfocus.nDepth + 1 < KEYFOCUS_SLOTS, "KeyFocus_Push: more than %d key focuses", KEYFOCUS_SLOTS - 1);
    keyfocus.nDepth++;
    keyfocus.anSlots[keyfocus.nDepth] = keyfocus.nDepth;
    Keyboard_SetBlocked(1);
    // Keys typed before belong to an earlier focus or to none, so the new one must not see them.
    keyfocus.nCount = 0;
    return keyfocus.nDepth;
}

// Focuses may be released in another order than they were taken. With depth 3, releasing 2 just
// marks its slot; releasing 3 then steps over the mark down to 1. An ID of 0 or above the depth is
// ignored.
void KeyFocus_Pop(int32 nFocus) {
    if (nFocus <= 0 || nFocus > keyfocus.nDepth) return;
    if (nFocus == keyfocus.nDepth) {
        keyfocus.nDepth--;
        while (keyfocus.nDepth > 0 && keyfocus.anSlots[keyfocus.nDepth] == -1) keyfocus.nDepth--;
    } else {
        keyfocus.anSlots[nFocus] = -1;
    }
    // The keyboard stays blocked while a lower focus remains.
    if (keyfocus.nDepth == 0) Keyboard_SetBlocked(0);
}

int KeyFocus_IsActive(void) { return keyfocus.nDepth > 0; }
int32 KeyFocus_GetDepth(void) { return keyfocus.nDepth; }

void KeyFocus_PushKey(int32 nOwner, uint32 xEntry) {
    // Owner 0 stands for whoever has the focus; another owner must be the top one, or the entry is
    // dropped.
    if (nOwner != 0 && nOwner != keyfocus.nDepth) return;
    KeyFocus_Append(xEntry);
}

uint32 KeyFocus_PopKey(int32 nOwner) {
    // The depth test is needed on its own: with no focus, owner 0 would equal the depth and read
    // the queue. 0 means there is nothing to read.
    if (nOwner != keyfocus.nDepth || keyfocus.nDepth == 0 || keyfocus.nCount == 0) return 0;
    uint32 xEntry = keyfocus.anQueue[0];
    keyfocus.nCount--;
    std::memmove(keyfocus.anQueue, keyfocus.anQueue + 1, (size_t)keyfocus.nCount * sizeof(uint32));
    return xEntry;
}

/*
==============================================================================
TEXT-INPUT QUEUE
==============================================================================
*/
static struct {
    int32 anCodes[KEYQUEUE_SLOTS];
    int32 nRead;
    int32 nCount;  // at most KEYQUEUE_SLOTS - 1
    int isInstalled;
    int isEscapeConsumed;
} keyqueue;

// Adds at the end of the ring and drops the code when full. With nRead on the last slot and 2
// codes waiting, the next goes to slot 1.
static void KeyQueue_Push(int32 nCode) {
    if (keyqueue.nCount >= KEYQUEUE_SLOTS - 1) return;
    keyqueue.anCodes[(keyqueue.nRead + keyqueue.nCount) % KEYQUEUE_SLOTS] = nCode;
    keyqueue.nCount++;
}

static int KeyQueue_WinProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    (void)hWnd;
    (void)lParam;
    // Returning 0 consumes the message while the console is active, so nothing typed there reaches
    // a text field.
    if (Slots_Call(App_GetSlots()->pfIsConsoleActive)) return 0;
    if (nMessage == WM_KEYDOWN) {
        switch (wParam) {
            case VK_LEFT: KeyQueue_Push(KEYQUEUE_LEFT); break;
            case VK_RIGHT: KeyQueue_Push(KEYQUEUE_RIGHT); break;
            case VK_UP: KeyQueue_Push(KEYQUEUE_UP); break;
            case VK_DOWN: KeyQueue_Push(KEYQUEUE_DOWN); break;
            case VK_BACK: KeyQueue_Push(KEYQUEUE_BACKSPACE); break;
            case VK_DELETE: KeyQueue_Push(KEYQUEUE_DELETE); break;
            case VK_HOME: KeyQueue_Push(KEYQUEUE_HOME); break;
            case VK_END: KeyQueue_Push(KEYQUEUE_END); break;
            case VK_TAB: KeyQueue_Push(KEYQUEUE_TAB); break;
            default: break;
        }
    } else if (nMessage == WM_KEYUP) {
        // Enter and Escape act on the key-up, unlike the editing keys above, so a held key does
        // not repeat them.
        if (wParam == VK_RETURN) KeyQueue_Push(KEYQUEUE_ENTER);
        if (wParam == VK_ESCAPE) {
            if (!keyqueue.isEscapeConsumed) KeyQueue_Push(KEYQUEUE_ESCAPE);
            // The mark covers one Escape; the next one is queued again.
            keyqueue.isEscapeConsumed = 0;
        }
    } else if (nMessage == WM_CHAR) {
        // 8, 13 and 27 are the characters of Backspace, Enter and Escape, which are queued above
        // under codes of their own and would otherwise come twice.
        if (wParam != 8 && wParam != 13 && wParam != 27) KeyQueue_Push((int32)wParam);
    }
    return 1;
}

void KeyQueue_Install(void) {
    // The flag keeps a second call from registering the callback twice. Codes left from an earlier
    // use stay queued until KeyQueue_Clear.
    if (keyqueue.isInstalled) return;
    App_AddWinProcCallback(KeyQueue_WinProc);
    keyqueue.isInstalled = 1;
}

void KeyQueue_Remove(void) {
    if (!keyqueue.isInstalled) return;
    App_RemoveWinProcCallback(KeyQueue_WinProc);
    keyqueue.isInstalled = 0;
}

void KeyQueue_Clear(void) {
    keyqueue.nRead = 0;
    keyqueue.nCount = 0;
}

int32 KeyQueue_Pop(void) {
    if (keyqueue.nCount == 0) return 0;
    int32 nCode = keyqueue.anCodes[keyqueue.nRead];
    keyqueue.nRead = (keyqueue.nRead + 1) % KEYQUEUE_SLOTS;
    keyqueue.nCount--;
    return nCode;
}

int KeyQueue_Any(void) { return keyqueue.nCount > 0; }
// For a caller that has handled Escape on its key-down: the key-up that follows is then not
// queued. KeyQueue_Clear does not undo this.
void KeyQueue_ConsumeEscape(void) { keyqueue.isEscapeConsumed = 1; }
