// The texts the hook library catches and draws: the dialogue text that the game adds to its
// status-message list, the text of the multiplayer status screen and the objective text of the
// mission computer's objectives page. A text that the translation table knows is kept as a
// pending text (a copy of its own size); the drawing worker draws the pending texts' replacements
// with the glyph font once a frame, at the end of the game's 2-D pass.
#pragma once

#include <string>

struct GlyphFont;

// Who handed a text to GetTextDialog.
enum TextCaller {
    TEXTCALLER_OTHER,
    TEXTCALLER_STATUS_MESSAGE_LIST,    // the status-message list's add
    TEXTCALLER_MULTIPLAYER_STATUS,     // the multiplayer status screen
    TEXTCALLER_OBJECTIVES_PAGE,        // the mission computer's objectives page
};

// A text the game copies: a known status-message text that differs from the pending dialogue
// becomes the pending dialogue, new; the multiplayer status screen sets its draw flag, and a known
// text of it becomes the pending multiplayer text. Null texts and other callers change nothing.
void GetTextDialog(TextCaller eCaller, const char* zText);
// A page of text the mission computer draws at x, y: a known text of the objectives page becomes
// the pending objective text with its position, to be drawn.
void GetTextObjective(TextCaller eCaller, float vX, float vY, const char* zText);

// The clock of the dialogue's 8 seconds: whole seconds (tests give their own; null: the system's).
typedef long long (*TextCaptureClock)(void);
void TextCapture_SetClock(TextCaptureClock pfClock);
// Forgets every pending text.
void TextCapture_Clear(void);
// The pending texts, for tests.
const std::string& TextCapture_GetDialogue(void);
const std::string& TextCapture_GetMultiplayer(void);
const std::string& TextCapture_GetObjective(void);

// Draws the pending texts with the font (its device must be set): the dialogue while it is new
// or younger than 8 seconds, the objective once a time it is set, the multiplayer text once a
// time its flag is set while both texture coordinates of the draw are below 100.
void TextCapture_DrawPending(GlyphFont* ptFont, float vU, float vV);
