// The status screen's labels over the world: one line of text centred at a point given as
// fractions of the screen, for the name tags and radio labels over other players. A label's glyphs
// are queued as it is drawn, so its text object lives only for the call.
#include "app/textgrid.h"
#include "menus/hud/statusscreen.h"
#include "render/display.h"
#include "render/screentext.h"

void StatusScreen_DrawLabelInFont(Font* ptFont, const char* zText, float x, float y, float vAlpha) {
    if (!ptFont || !zText || !zText[0] || vAlpha <= 0.0f) return;
    const DisplayMode* ptMode = Display_GetMode();
    const float W = ptMode ? (float)ptMode->nWidth : 640.0f, H = ptMode ? (float)ptMode->nHeight : 480.0f;
    ScreenText* t = ScreenText_Create(ptFont, 0.0f, 0.0f, zText);
    t->nFlags = (t->nFlags & ~TEXTGRID_ALIGN_RIGHT) | TEXTGRID_ALIGN_CENTRE;
    ScreenText_SetScale(t, 1.0f);
    ScreenText_SetColour(t, 128.0f, 128.0f, 128.0f);
    ScreenText_SetAlpha(t, vAlpha > 1.0f ? 1.0f : vAlpha);
    ScreenText_SetPosition(t, (float)(int32)(x * W), (float)(int32)(y * H - ScreenText_GetHeight(t) * 0.5f));
    ScreenText_Draw(t);
    ScreenText_Free(t);
}

void StatusScreen_DrawLabel(const char* zText, float x, float y, float vAlpha) {
    if (StatusScreen* s = StatusScreen_Get()) StatusScreen_DrawLabelInFont(s->ptFont, zText, x, y, vAlpha);
}
