// Status messages: texts a level shows the player when its "Send" expression becomes true (or
// made at run time with StatusMessage_Show). A text may be a list of language keys, shown one part
// after the other, each part for its share of "Duration"; an optional icon, a voice sound and the
// lip-sync of named characters go with it. The status-message screen (statusmessagescreen.h)
// draws the parts; a message holds one of its slots while a part is up.
//
// Life: idle (waiting for "Send") -> displaying (part after part) -> finished, where a message
// "Is send once" stays; otherwise "Send" may start it again. A force-sent message (from
// StatusMessage_Show) deletes itself after its display. Main thread only.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

enum { STATUSMESSAGE_NAME_SIZE = 256, STATUSMESSAGE_KEY_SIZE = 256 };
// nTickSent while a display waits for its first part.
#define STATUSMESSAGE_NOT_SENT (-10000000)

struct StatusMessage {
    QTask tQTask;
    Vector3d tPosition;   // "Position"
    Matrix3 tOrientation;  // "Orientation"
    LevelExpression tSend;  // "Send"
    char* zText;            // "Text" (heap text or null)
    char zSprite[STATUSMESSAGE_NAME_SIZE];  // "Sprite"
    char zSound[STATUSMESSAGE_NAME_SIZE];   // "Sound"
    uint8 isSendOnce;                       // "Is send once"
    uint8 isCutscene;                       // "Cutscene message"
    float vDuration;                        // "Duration", seconds
    char zMorphIds[STATUSMESSAGE_NAME_SIZE];  // "Morph QTask IDs"
    // Saved state.
    int32 nTickSent;
    int32 nFinishedDisplay;
    int32 nTicksSinceFinishedDisplay;
    uint8 isForceSend, isDisplay, isSent, isFinishedDisplay, isFinishedPrinting;
    int32 nTicks;
    // Kept state.
    uint8 isTextKeys;
    uint8 isSymbolsRegistered;
    int32 nParts;
    int32 nTotalLength;
    int32 nNextPart;             // read offset into zText, -1 when every part has been shown
    const char* pzCurrentPart;   // the part shown now, null for none
    char zCurrentKey[STATUSMESSAGE_KEY_SIZE];  // the key the part was looked up by
    int32 nSlot;                 // the screen's slot, -1 for none
    QTaskRef* ptSoundRef;
};

void StatusMessage_RegisterTaskType(void);
void StatusMessage_UnregisterTaskType(void);
uint16 StatusMessage_GetTaskType(void);
// A force-sent message "Is send once" under ptParent with a copy of the text, the sprite and the
// sound (at most 255 characters each); null in a multiplayer game, where the text goes to the
// status screen's lines at once.
QTask* StatusMessage_Show(QTask* ptParent, const char* zText, const char* zSprite, const char* zSound, int isTextKeys);
// Deletes every message that no level task id refers to (the ones StatusMessage_Show made).
void StatusMessage_ClearAll(void);
// The next part into pzCurrentPart: the whole text without keys, else the next key's text; the read
// position then passes the separators and "//" lines, and becomes -1 when nothing is left.
void StatusMessage_NextPart(StatusMessage* ptMessage);
// Back to the first part: nothing shown, the read position at the start (-1 for an empty text).
void StatusMessage_Rewind(StatusMessage* ptMessage);
// The icon index of a "Sprite" name (case ignored), -1 for none.
int32 StatusMessage_FindIcon(const char* zSprite);
