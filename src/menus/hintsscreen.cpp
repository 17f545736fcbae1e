// The level tips block of the loading screen: a heading and up to three tips in the current
// language, built once per load and drawn by the loading screen between its other parts.
#include "menus/hintsscreen.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/textgrid.h"
#include "game/options/language.h"
#include "menus/screen.h"
#include "render/font.h"
#include "render/screentext.h"

// The type number needs its explicit start value because undefined is not assumed to be 0.
// ptCurrent points to the block created last and does not own it.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    HintsScreen* ptCurrent;
} hints;

static float HintsScreen_Height(const ScreenText* ptText) { return (float)ScreenText_GetHeight(ptText); }

// Clears every pointer, so that drawing and deleting also work on a block that is only partly
// filled, then makes the new block the current one.
static void HintsScreen_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    HintsScreen* ptHints = reinterpret_cast<HintsScreen*>(ptQTask);
    ptHints->ptHeading = nullptr;
    for (ScreenText*& ptTip : ptHints->aptTips) ptTip = nullptr;
    ptHints->ptFont = nullptr;
    ptHints->vX = ptHints->vY = ptHints->vWidth = ptHints->vHeight = 0.0f;
    hints.ptCurrent = ptHints;
}

// Frees the texts before releasing the font they were created with. ptCurrent is cleared only if
// it still points here, so deleting an older block leaves a newer one current.
static void HintsScreen_Delete(QTask* ptQTask) {
    HintsScreen* ptHints = reinterpret_cast<HintsScreen*>(ptQTask);
    if (ptHints->ptHeading) ScreenText_Free(ptHints->ptHeading);
    for (ScreenText* ptTip : ptHints->aptTips)
        if (ptTip) ScreenText_Free(ptTip);
    if (ptHints->ptFont) FontCache_Release(ptHints->ptFont);
    if (hints.ptCurrent == ptHints) hints.ptCurrent = nullptr;
}

// The block has no work per run; its texts change only through HintsScreen_SetPosition.
static void HintsScreen_Nothing(QTask* ptQTask) { (void)ptQTask; }

void HintsScreen_Draw(HintsScreen* ptHints) {
    if (ptHints->ptHeading) ScreenText_Draw(ptHints->ptHeading);
    // Slots are null for tips that the language has no text for.
    for (ScreenText* ptTip : ptHints->aptTips)
        if (ptTip) ScreenText_Draw(ptTip);
}

static void HintsScreen_DrawHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    HintsScreen_Draw(reinterpret_cast<HintsScreen*>(ptQTask));
}

// The draw event's number is read here once, so it must have its final value before this call.
void HintsScreen_RegisterTaskType(void) {
    hints.eType = QTaskType_New("HintsScreen", (int32)sizeof(HintsScreen), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, HintsScreen_Create},
        {QTASK_EVENT_RUN, HintsScreen_Nothing},
        {Screen_GetDrawEvent(), HintsScreen_DrawHandler},
        {QTASK_EVENT_DELETE, HintsScreen_Delete},
    };
    QTASK_LINK_HANDLERS(hints.eType, atHandlers);
}

void HintsScreen_UnregisterTaskType(void) {
    QTaskType_Delete(hints.eType);
    hints.eType = QTASK_TYPE_UNDEFINED;
}

uint16 HintsScreen_GetTaskType(void) { return hints.eType; }
HintsScreen* HintsScreen_Get(void) { return hints.ptCurrent; }

// Returns null, with no task created, when the font or the level's heading is missing. Otherwise
// the task takes over the font reference and releases it when deleted.
HintsScreen* HintsScreen_New(const char* zFontName, QTask* ptParent, float vX, float vY, int32 nLevel) {
    Font* ptFont = FontCache_Get(zFontName);
    if (!ptFont) {
        FontCache_ReleaseByName(zFontName);  // the cache counted the miss
        return nullptr;
    }
    char zKey[64];
    snprintf(zKey, sizeof(zKey), "level%dtips/heading", nLevel);
    // The last argument is 0, so a missing text is reported as null instead of falling back to the
    // key.
    const char* zHeading = Language_GetString(zKey, Config_GetLanguage(), 0);
    if (!zHeading) {
        // No task exists yet to own the font reference, so it is given back here.
        FontCache_Release(ptFont);
        return nullptr;
    }
    HintsScreen* ptHints = reinterpret_cast<HintsScreen*>(QTask_New(ptParent, hints.eType, nullptr, __FILE__, __LINE__));
    // Fields are filled after QTask_New, since the create handler clears them.
    ptHints->vX = vX;
    ptHints->vY = vY;
    ptHints->ptFont = ptFont;
    char zUpper[256];
    snprintf(zUpper, sizeof(zUpper), "%s", zHeading);
    // Works on a copy, cut to 255 characters. The unsigned cast matters because toupper is
    // undefined for negative char values, which accented letters can have.
    for (char* pc = zUpper; *pc; pc++) *pc = (char)toupper((unsigned char)*pc);
    ptHints->ptHeading = ScreenText_Create(ptFont, vX, vY, zUpper);
    ptHints->vWidth = (float)ScreenText_GetWidth(ptHints->ptHeading);
    // Leaves one heading's height free below the heading: with vY 100 and a height of 20 the first
    // tip starts at 140.
    float vNext = vY + 2.0f * HintsScreen_Height(ptHints->ptHeading);
    for (int32 i = 1; i <= HINTSSCREEN_TIPS; i++) {
        snprintf(zKey, sizeof(zKey), "level%dtips/tip%d", nLevel, i);
        const char* zTip = Language_GetString(zKey, Config_GetLanguage(), 0);
        // A missing tip leaves its slot null and takes no space, so tip 3 can follow directly
        // below tip 1.
        if (!zTip) continue;
        char zLine[300];
        snprintf(zLine, sizeof(zLine), "- %s", zTip);
        ScreenText* ptText = ScreenText_Create(ptFont, vX, vNext, zLine);
        ptHints->aptTips[i - 1] = ptText;
        vNext += HintsScreen_Height(ptText);
        float vWidth = (float)ScreenText_GetWidth(ptText);
        if (vWidth > ptHints->vWidth) ptHints->vWidth = vWidth;
    }
    // Includes the gap below the heading: a heading of 20 and two tips of 20 give 40 + 40 = 80.
    ptHints->vHeight = vNext - vY;
    return ptHints;
}

// Repeats the layout of HintsScreen_New, so a change to the spacing must be made in both. Without
// a current block it does nothing.
void HintsScreen_SetPosition(float vX, float vY) {
    HintsScreen* ptHints = hints.ptCurrent;
    if (!ptHints) return;
    ptHints->vX = vX;
    ptHints->vY = vY;
    float y = vY;
    if (ptHints->ptHeading) {
        // Each text goes to whole pixels, so 10.7 becomes 10, while the stored position and the
        // running y keep their fractions.
        ScreenText_SetPosition(ptHints->ptHeading, (float)(int32)vX, (float)(int32)y);
        y += 2.0f * HintsScreen_Height(ptHints->ptHeading);
    }
    for (ScreenText* ptTip : ptHints->aptTips) {
        if (!ptTip) continue;
        ScreenText_SetPosition(ptTip, (float)(int32)vX, (float)(int32)y);
        y += HintsScreen_Height(ptTip);
    }
}

int HintsScreen_GetPosition(float* pvX, float* pvY) {
    // The outputs stay untouched when 0 is returned.
    if (!hints.ptCurrent) return 0;
    *pvX = hints.ptCurrent->vX;
    *pvY = hints.ptCurrent->vY;
    return 1;
}

// The size was measured in HintsScreen_New and does not change when the block is moved.
int HintsScreen_GetSize(float* pvWidth, float* pvHeight) {
    if (!hints.ptCurrent) return 0;
    *pvWidth = hints.ptCurrent->vWidth;
    *pvHeight = hints.ptCurrent->vHeight;
    return 1;
}
