// The pending texts of the hook library and their drawing. Each pending text is a copy of the
// game's text of the text's own size: the game's texts are read, never changed, and may be as long
// as the game's own buffers. Runs on the game's main thread only.
#include "texthook/textcapture.h"

#include "platform/win32/win32_system.h"
#include "texthook/glyphfont.h"
#include "texthook/texttable.h"

// The colour and glyph scale of every replacement text.
#define TEXTCAPTURE_COLOUR 0xFFFFFFFFu
#define TEXTCAPTURE_SCALE 0.6f
// A dialogue replacement longer than this is cut into lines this long, 18 pixels apart.
#define TEXTCAPTURE_LINE_BYTES 70
#define TEXTCAPTURE_LINE_HEIGHT 18
// Seconds a dialogue text stays on screen after the drawing first saw it.
#define TEXTCAPTURE_DIALOGUE_SECONDS 8

static struct {
    std::string zDialogue;
    bool isDialogueNew;
    long long nDialogueTime;
    std::string zMultiplayer;
    bool isMultiplayerDrawn;
    std::string zObjective;
    float vObjectiveX, vObjectiveY;
    bool isObjectiveDrawn;
    TextCaptureClock pfClock;
} textcapture;

static long long TextCapture_Now(void) {
    return textcapture.pfClock ? textcapture.pfClock() : (long long)(GetTickCount64() / 1000);
}

void TextCapture_SetClock(TextCaptureClock pfClock) { textcapture.pfClock = pfClock; }

void TextCapture_Clear(void) {
    TextCaptureClock pfClock = textcapture.pfClock;
    textcapture = {};
    textcapture.pfClock = pfClock;
}

const std::string& TextCapture_GetDialogue(void) { return textcapture.zDialogue; }
const std::string& TextCapture_GetMultiplayer(void) { return textcapture.zMultiplayer; }
const std::string& TextCapture_GetObjective(void) { return textcapture.zObjective; }

/*
==============================================================================
CAPTURE
==============================================================================
*/
void GetTextDialog(TextCaller eCaller, const char* zText) {
    if (!zText) return;
    if (eCaller == TEXTCALLER_STATUS_MESSAGE_LIST) {
        if (TextTable_IsKnown(zText) && textcapture.zDialogue != zText) {
            textcapture.zDialogue = zText;
            textcapture.isDialogueNew = true;
        }
    } else if (eCaller == TEXTCALLER_MULTIPLAYER_STATUS) {
        textcapture.isMultiplayerDrawn = true;
        if (TextTable_IsKnown(zText)) textcapture.zMultiplayer = zText;
    }
}

void GetTextObjective(TextCaller eCaller, float vX, float vY, const char* zText) {
    if (eCaller != TEXTCALLER_OBJECTIVES_PAGE || !zText || !TextTable_IsKnown(zText)) return;
    textcapture.zObjective = zText;
    textcapture.vObjectiveX = vX;
    textcapture.vObjectiveY = vY;
    textcapture.isObjectiveDrawn = true;
}

/*
==============================================================================
DRAWING
==============================================================================
*/
enum TextPendingKind { TEXTPENDING_DIALOGUE, TEXTPENDING_MULTIPLAYER, TEXTPENDING_OBJECTIVE };

// Where the multiplayer status text goes on a display of this width (narrower than 640: as 640).
static void TextCapture_MultiplayerPosition(int nWidth, float* pvX, float* pvY) {
    if (nWidth >= 1280) *pvX = 400, *pvY = 140;
    else if (nWidth >= 1024) *pvX = 250, *pvY = 140;
    else if (nWidth >= 800) *pvX = 140, *pvY = 120;
    else *pvX = 100, *pvY = 110;
}

static void TextCapture_DrawOne(GlyphFont* ptFont, TextPendingKind eKind, const std::string& zText) {
    D3DDISPLAYMODE tMode{};
    ptFont->ptDevice->GetDisplayMode(&tMode);
    // The texture the game has on stage 0 is bound again afterwards. Drawing does not wait for
    // one: the site is the end of the 2-D pass, whatever the pass happened to draw last.
    IDirect3DBaseTexture8* ptGameTexture = nullptr;
    ptFont->ptDevice->GetTexture(0, &ptGameTexture);
    std::string zReplacement = TextTable_GetReplacement(zText.c_str());
    if (eKind == TEXTPENDING_OBJECTIVE) {
        GlyphFont_DrawText(ptFont, textcapture.vObjectiveX, textcapture.vObjectiveY, zReplacement, TEXTCAPTURE_COLOUR,
                           TEXTCAPTURE_SCALE);
    } else {
        float vX = 20, vY = (float)((int)tMode.Height - (int)tMode.Height / 10);
        if (eKind == TEXTPENDING_MULTIPLAYER) TextCapture_MultiplayerPosition((int)tMode.Width, &vX, &vY);
        std::vector<std::string> azLines;
        if (zReplacement.size() <= TEXTCAPTURE_LINE_BYTES) azLines.push_back(zReplacement);
        else azLines = TextTable_SplitLines(zReplacement, TEXTCAPTURE_LINE_BYTES);
        for (const std::string& zLine : azLines) {
            GlyphFont_DrawText(ptFont, vX, vY, zLine, TEXTCAPTURE_COLOUR, TEXTCAPTURE_SCALE);
            vY += TEXTCAPTURE_LINE_HEIGHT;
        }
    }
    ptFont->ptDevice->SetTexture(0, ptGameTexture);
    if (ptGameTexture) ptGameTexture->Release();
}

void TextCapture_DrawPending(GlyphFont* ptFont, float vU, float vV) {
    long long nNow = TextCapture_Now();
    if (textcapture.isDialogueNew) {
        textcapture.nDialogueTime = nNow;
        if (!textcapture.zDialogue.empty()) TextCapture_DrawOne(ptFont, TEXTPENDING_DIALOGUE, textcapture.zDialogue);
    } else if (!textcapture.zDialogue.empty() && nNow - textcapture.nDialogueTime < TEXTCAPTURE_DIALOGUE_SECONDS) {
        TextCapture_DrawOne(ptFont, TEXTPENDING_DIALOGUE, textcapture.zDialogue);
    }
    textcapture.isDialogueNew = false;
    if (textcapture.isObjectiveDrawn && !textcapture.zObjective.empty()) {
        TextCapture_DrawOne(ptFont, TEXTPENDING_OBJECTIVE, textcapture.zObjective);
        textcapture.isObjectiveDrawn = false;
    }
    if (textcapture.isMultiplayerDrawn && vU < 100 && vV < 100) {
        TextCapture_DrawOne(ptFont, TEXTPENDING_MULTIPLAYER, textcapture.zMultiplayer);
        textcapture.isMultiplayerDrawn = false;
    }
}
