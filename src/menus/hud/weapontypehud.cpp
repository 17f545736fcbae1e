// The weapon type's share of the HUD: the crosshair of the weapon in hand, drawn by its sight
// display type in the active profile's colour, alpha and thickness, the weapon panel at the bottom
// right and the ammunition display's rectangle. The weapon types are game data; this module
// answers their "StatusDisplay" and "WeaponType-DrawIcon" events, linked onto the type by the
// start-up row right after the weapon types are registered.
#include "menus/hud/weapontypehud.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/options/config.h"
#include "game/options/language.h"
#include "menus/hud/statusscreen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screentext.h"
#include "task/qtask.h"

// Draws the part of the HUD that depends on the weapon. A status display event first makes the
// weapon type draw its name panel through a second event, then draws the crosshair and the
// ammunition texts. The geometry is worked out apart from the drawing: the layout, rectangle and
// crosshair builders take sizes as arguments, and the crosshair builder hands its shapes to a
// callback that draws them with a pen. The text objects are borrowed from the status screen, so
// each one gets its string before it is measured and its position before it is drawn.
static WeaponType* AsWeapon(QTask* ptQTask) { return reinterpret_cast<WeaponType*>(ptQTask); }

// The weapon handler's HUD pass for the weapon shown: the weapon panel on the status screen's
// text, then the crosshair and the ammunition.
static void WeaponType_OnStatusDisplay(QTask* ptQTask, void* pxContext) {
    WeaponTypeStatusRequest* ptRequest = static_cast<WeaponTypeStatusRequest*>(pxContext);
    const StatusScreen* s = StatusScreen_Get();
    // The panel does not depend on isWeaponInHand, which is tested only in
    // WeaponType_StatusDisplay, so a weapon that is shown but not in hand can still have its
    // panel.
    if (ptRequest && ptRequest->ptHandler && s && s->aptWeaponTexts[STATUSSCREEN_WEAPON_PANEL]) {
        WeaponTypeIconRequest tIcon = {s->aptWeaponTexts[STATUSSCREEN_WEAPON_PANEL], ptRequest->nFireMode};
        // The request lives on this stack frame, so whoever answers the event may use it only
        // during the call.
        QTask_TriggerOptionalQTaskEvent(ptQTask, WeaponType_GetDrawIconEvent(), &tIcon);
    }
    WeaponType_StatusDisplay(AsWeapon(ptQTask), ptRequest);
}

/*
==============================================================================
WEAPON PANEL
==============================================================================
*/
// The text of a key under "weapons/strings/", or the name itself.
static const char* WeaponType_PanelString(const char* zName) {
    // An empty name stays empty instead of being looked up as the bare prefix.
    // WeaponType_GetIconText relies on this to leave out the " : " part.
    if (!zName[0]) return zName;
    char zKey[320];
    snprintf(zKey, sizeof(zKey), "weapons/strings/%s", zName);
    const char* zText = Language_FindString(zKey);
    return zText ? zText : zName;
}

void WeaponType_GetIconText(const WeaponType* ptType, int32 nFireMode, char* zOut, int32 nSize) {
    const char* zName = WeaponType_PanelString(ptType->zName);
    // The cast turns a negative mode into a huge number, so one comparison rejects both ends: -1
    // becomes 4294967295 and gives the name alone, as 3 does.
    const char* zMode = (uint32)nFireMode < 3 ? WeaponType_PanelString(ptType->azFireModeName[nFireMode]) : "";
    if (zMode[0])
        snprintf(zOut, (size_t)nSize, "%s : %s", zName, zMode);
    else
        snprintf(zOut, (size_t)nSize, "%s", zName);
}

// The separator keeps 2 pixels to the text and 2 to the sprite.
void WeaponType_LayoutIcon(float vScreenWidth, float vScreenHeight, float vTextWidth, float vTextHeight,
                           float vSpriteWidth, float vSpriteHeight, WeaponTypeIconLayout* ptLayout) {
    float vRight = vScreenWidth * 0.984375f;
    ptLayout->vTextX = vRight - vTextWidth;
    ptLayout->vTextY = vScreenHeight * 0.9583333f - 2.0f - vTextHeight;
    ptLayout->vLineY = ptLayout->vTextY - 2.0f;
    ptLayout->vSpriteX = vRight - vSpriteWidth;
    ptLayout->vSpriteY = ptLayout->vLineY - 2.0f - vSpriteHeight;
    // The wider part decides where the separator starts. A missing sprite comes in with width 0,
    // so the line then spans the text.
    ptLayout->vLineX0 = vRight - (vTextWidth > vSpriteWidth ? vTextWidth : vSpriteWidth);
    ptLayout->vLineX1 = vRight;
}

static void WeaponType_OnDrawIcon(QTask* ptQTask, void* pxContext) {
    WeaponType* ptType = AsWeapon(ptQTask);
    const WeaponTypeIconRequest* ptRequest = static_cast<const WeaponTypeIconRequest*>(pxContext);
    const DisplayMode* ptMode = Display_GetMode();
    if (!ptRequest || !ptRequest->ptText || !ptMode) return;
    char zText[600];
    WeaponType_GetIconText(ptType, ptRequest->nFireMode, zText, (int32)sizeof(zText));
    ScreenText* ptText = ptRequest->ptText;
    // The string goes in before the layout because the row width and height measured below must
    // belong to the new text.
    ScreenText_SetString(ptText, zText);
    ScreenText_SetColour(ptText, 1.0f, 0.4f, 0.6f, 1.0f);
    // The sprite is held as a font and its size comes from glyph 1. When it is not loaded the
    // glyph is null, its size counts as 0 and only the text and the separator are drawn.
    const FontGlyph* ptGlyph = ptType->tSprite.isLoaded ? Font_GetGlyph(&ptType->tSprite.tFont, 1) : nullptr;
    WeaponTypeIconLayout tLayout;
    WeaponType_LayoutIcon((float)ptMode->nWidth, (float)ptMode->nHeight, (float)ScreenText_GetMaxRowWidth(ptText),
                          (float)ScreenText_GetHeight(ptText), ptGlyph ? (float)ptGlyph->nWidth : 0.0f,
                          ptGlyph ? (float)ptGlyph->nHeight : 0.0f, &tLayout);
    ScreenText_SetPosition(ptText, tLayout.vTextX, tLayout.vTextY);
    ScreenText_Draw(ptText);
    if (ptGlyph)
        Draw2D_Sprite(0, &ptType->tSprite.tFont, tLayout.vSpriteX, tLayout.vSpriteY, 128.0f, 128.0f, 128.0f, 0, -1);
    // The line has the text's 0.4, 0.6, 1.0 mix, scaled by 128 for this call, at both ends.
    Draw2D_Line(tLayout.vLineX0, tLayout.vLineY, 0.0f, tLayout.vLineX1, tLayout.vLineY, 0.0f, 0.4f * 128.0f,
                0.6f * 128.0f, 128.0f, 0.4f * 128.0f, 0.6f * 128.0f, 128.0f, 0.5f, 1.0f, 0, -1);
}

/*
==============================================================================
AMMUNITION DISPLAY
==============================================================================
*/
void WeaponType_GetAmmoDisplayRect(WeaponTypeAmmoRect* ptRect, float vScreenWidth, float vScreenHeight) {
    // On 640 by 480 the right edge is 620 and the top 464, so mode 0 with width 50 and inset 0
    // gives left 570, right 620, bottom 474. Mode 1 ignores the width and puts both edges at 620.
    float vX = vScreenWidth * 0.984375f - 10.0f;
    float vY = vScreenHeight * 0.9583333f + 4.0f;
    if (ptRect->eMode == 0) {
        ptRect->vLeft = vX - (float)ptRect->nWidth;
        ptRect->vRight = vX - (float)ptRect->nInset;
    } else if (ptRect->eMode == 1) {
        ptRect->vLeft = ptRect->vRight = vX;
    } else {
        // For another mode the four output edges keep whatever the caller had in them.
        return;
    }
    ptRect->vTop = vY;
    ptRect->vBottom = vY + 10.0f;
}

// The texts the fire types wrote into the request's display blocks, on the status screen's
// ammunition texts: the first fire type's right-aligned in the ammunition rectangle, the second's
// a line above it.
static void WeaponType_DrawAmmoTexts(const WeaponTypeStatusRequest* ptRequest) {
    const StatusScreen* s = StatusScreen_Get();
    const DisplayMode* ptMode = Display_GetMode();
    if (!s || !ptMode) return;
    for (int32 nSlot = 0; nSlot < 2; nSlot++) {
        // One byte more than the block, because a completely filled block carries no terminator of
        // its own. The last byte is set to 0 after the copy.
        char zText[sizeof(ptRequest->aanAmmoDisplay[nSlot]) + 1];
        memcpy(zText, ptRequest->aanAmmoDisplay[nSlot], sizeof(ptRequest->aanAmmoDisplay[nSlot]));
        zText[sizeof(zText) - 1] = 0;
        // The texts of the two slots must stand next to each other in the status screen's array,
        // the first at STATUSSCREEN_WEAPON_AMMO.
        ScreenText* ptText = s->aptWeaponTexts[STATUSSCREEN_WEAPON_AMMO + nSlot];
        if (!zText[0] || !ptText) continue;
        ScreenText_SetString(ptText, zText);
        ScreenText_SetColour(ptText, 1.0f, 0.4f, 0.6f, 1.0f);
        // Mode 0 with the measured width and no inset puts the text's right edge on the
        // rectangle's right edge. The width is valid only after ScreenText_SetString.
        WeaponTypeAmmoRect tRect = {0, ScreenText_GetMaxRowWidth(ptText), 0, 0.0f, 0.0f, 0.0f, 0.0f};
        WeaponType_GetAmmoDisplayRect(&tRect, (float)ptMode->nWidth, (float)ptMode->nHeight);
        // Slot 0 stays at the rectangle's top and slot 1 moves up by its own height: with a top of
        // 464 and a height of 12 it lands at 452.
        const float vTop = tRect.vTop - (float)(nSlot * ScreenText_GetHeight(ptText));
        ScreenText_SetPosition(ptText, (float)Q_TruncToInt(tRect.vLeft), (float)Q_TruncToInt(vTop));
        ScreenText_Draw(ptText);
    }
}

/*
==============================================================================
CROSSHAIR
==============================================================================
*/
static const float weapontypehud_vPi = 3.14159265358979f;

// A shape turned by each quarter, starting at vFirst.
static void WeaponType_FourTimes(WeaponCrosshairShape* ptShape, float vFirst, WeaponCrosshairCallback pfShape,
                                 void* pxData) {
    // The same shape object is passed four times with only its angle changed, so a callback must
    // use it before returning. Afterwards the angle is left at three quarters past vFirst.
    for (int32 i = 0; i < 4; i++) {
        ptShape->vAngle = vFirst + (float)i * weapontypehud_vPi * 0.5f;
        pfShape(ptShape, pxData);
    }
}

// Resets the whole shape, so nothing of an earlier one, such as its angle or thickness, carries
// over. avPoint holds 32 floats, so a list may have at most 16 points.
static void WeaponType_SetPoints(WeaponCrosshairShape* ptShape, std::initializer_list<float> avXY, float vAlpha) {
    ptShape->nPoints = 0;
    for (float v : avXY) ptShape->avPoint[ptShape->nPoints++] = v;
    // The loop counted single floats. Six values make three points.
    ptShape->nPoints /= 2;
    ptShape->vAngle = 0.0f;
    ptShape->vAlpha = vAlpha;
    ptShape->vThickness = 0.0f;
}

// Works in two stages: the switch emits the shapes special to a type, then the ticks are added for
// the types that have them. The SMG gets both. The radius must be above 0, since the shotgun and
// SMG cases divide by it.
void WeaponType_BuildCrosshair(int32 eSightDisplay, float vRadius, int isSight, float vScreenWidth,
                               WeaponCrosshairCallback pfShape, void* pxData) {
    float r = vRadius;
    WeaponCrosshairShape tShape{};
    switch (eSightDisplay) {
        case SIGHTDISPLAYTYPE_SHOTGUN: {
            // One dash for about every 6 pixels of the circumference: radius 30 gives 31.4, so 31
            // dashes. Each spans 2 / r radians, which is an arc of 2 pixels at any radius.
            int32 n = (int32)lroundf(2.0f * weapontypehud_vPi * r / 6.0f);
            if (n < 1) n = 1;
            for (int32 i = 0; i < n; i++) {
                float a = (float)i * 2.0f * weapontypehud_vPi / (float)n, b = a + 2.0f / r;
                WeaponType_SetPoints(&tShape, {r * cosf(a), r * sinf(a), r * cosf(b), r * sinf(b)}, 0.5f);
                pfShape(&tShape, pxData);
            }
            break;
        }
        case SIGHTDISPLAYTYPE_SMG: {
            // The arc is 11 pixels long on a screen 640 wide, so radius 44 gives 0.25 radians.
            // Below a radius of about 14 the cap of 45 degrees takes over, and the four arcs never
            // cover more than half the circle.
            float vSpan = fminf(vScreenWidth * 0.0171875f / r, weapontypehud_vPi / 4.0f);
            WeaponType_SetPoints(&tShape, {}, 0.2f);
            // The empty list above only resets the shape. The count is set by hand because the
            // points are written straight into avPoint, and 16 of them fill it exactly.
            tShape.nPoints = 16;
            Draw2D_SpreadAngles(16, tShape.avPoint, -vSpan * 0.5f, vSpan * 0.5f, r);
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        }
        case SIGHTDISPLAYTYPE_MINIMI:
            // Three points make a corner with arms 8 pixels long, and the four turns place it at
            // the corners of a square.
            WeaponType_SetPoints(&tShape, {r, r + 8, r + 8, r + 8, r + 8, r}, 0.8f);
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        case SIGHTDISPLAYTYPE_RPG: {
            // The factor is the cosine of 45 degrees, so (k, k) lies r from the centre on the
            // diagonal. The stroke crosses the diagonal there at a right angle.
            float k = r * 0.707106f;
            WeaponType_SetPoints(&tShape, {k - 4, k + 4, k + 4, k - 4}, 0.8f);
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        }
        case SIGHTDISPLAYTYPE_GRENADE:
            // Both points lie on the centre, so the radius plays no part. The shape brings its own
            // thickness, which overrides the profile's.
            WeaponType_SetPoints(&tShape, {0, 0, 0, 0}, 0.8f);
            tShape.vThickness = 2.0f;
            WeaponType_FourTimes(&tShape, 0.0f, pfShape, pxData);
            break;
        default: break;
    }
    // The sniper rifle has ticks only while isSight is set. Types absent from both this test and
    // the switch produce no shape at all.
    int isTicks = eSightDisplay == SIGHTDISPLAYTYPE_PISTOL || eSightDisplay == SIGHTDISPLAYTYPE_SMG ||
                  eSightDisplay == SIGHTDISPLAYTYPE_ASSAULTRIFLE || (eSightDisplay == SIGHTDISPLAYTYPE_SNIPERRIFLE && isSight);
    if (!isTicks) return;
    // A tick runs outwards from the radius for 8 pixels. Starting at 0 the four form an upright
    // cross, starting at 45 degrees a diagonal one for the assault rifle.
    WeaponType_SetPoints(&tShape, {0, r + 8, 0, r}, 0.8f);
    WeaponType_FourTimes(&tShape, eSightDisplay == SIGHTDISPLAYTYPE_ASSAULTRIFLE ? weapontypehud_vPi / 4.0f : 0.0f,
                         pfShape, pxData);
}

// What stays the same for all shapes of one crosshair, passed through the callback's data pointer.
// The colour is already scaled by 128.
struct WeaponTypeCrosshairPen {
    float vX, vY;
    float avColour[3];
    float vAlpha;
    float vThickness;
};

static void WeaponType_DrawShape(const WeaponCrosshairShape* ptShape, void* pxData) {
    const WeaponTypeCrosshairPen* ptPen = static_cast<const WeaponTypeCrosshairPen*>(pxData);
    // A shape thickness of 0 stands for the profile's. The alphas multiply: a profile alpha of 0.5
    // and a shape alpha of 0.8 draw at 0.4.
    float vThickness = ptShape->vThickness != 0.0f ? ptShape->vThickness : ptPen->vThickness;
    Draw2D_Polyline(ptShape->nPoints, ptShape->avPoint, ptPen->vX, ptPen->vY, 0.0f, ptPen->avColour[0],
                    ptPen->avColour[1], ptPen->avColour[2], ptPen->vAlpha * ptShape->vAlpha, vThickness,
                    ptShape->vAngle, 1.0f, 1.0f, 0, -1);
}

void WeaponType_StatusDisplay(WeaponType* ptType, WeaponTypeStatusRequest* ptRequest) {
    if (!ptRequest->isWeaponInHand) return;
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    const DisplayMode* ptMode = Display_GetMode();
    // Without a profile or display mode just the crosshair is left out, and the slots below still
    // run.
    if (ptProfile && ptMode) {
        float W = (float)ptMode->nWidth, H = (float)ptMode->nHeight;
        // A zoom of 0 counts as no zoom, which keeps the division below defined.
        float vZoom = ptRequest->vZoom != 0.0f ? ptRequest->vZoom : 1.0f;
        // The radius grows with the screen height and shrinks with the zoom: height 480 and
        // precision 5 give 31.4, and zoom 2 halves that to 15.7. The floor of 1 protects the
        // divisions by the radius in WeaponType_BuildCrosshair.
        float r = fmaxf(1.0f, H * ptRequest->vPrecision * weapontypehud_vPi / 240.0f / vZoom);
        // Half the line thickness, rounded, moves the centre up and left. On a width of 640,
        // thickness 2 gives x 320 and thickness 3 gives 319.
        float t = roundf(ptProfile->vCrossHairThickness * 0.5f);
        WeaponTypeCrosshairPen tPen = {W * 0.5f + 1.0f - t,
                                       H * 0.5f + 1.0f - t,
                                       {ptProfile->avCrossHairColour[0] * 128.0f, ptProfile->avCrossHairColour[1] * 128.0f,
                                        ptProfile->avCrossHairColour[2] * 128.0f},
                                       ptProfile->vCrossHairAlpha,
                                       ptProfile->vCrossHairThickness};
        WeaponType_BuildCrosshair(ptType->eSightDisplay, r, ptRequest->isSight, W, WeaponType_DrawShape, &tPen);
    }
    // The slots come first because the next call reads the request's display blocks, which have to
    // be filled by then.
    WeaponType_StatusDisplaySlots(ptType, ptRequest);
    WeaponType_DrawAmmoTexts(ptRequest);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void WeaponType_LinkHudHandlers(void) {
    uint16 eType = WeaponType_GetType();
    // The two links belong together: WeaponType_OnStatusDisplay triggers the icon event itself,
    // and its panel is drawn by the handler linked on the next line.
    QTask_LinkQTaskEventHandler(eType, WeaponType_GetStatusDisplayEvent(), WeaponType_OnStatusDisplay, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eType, WeaponType_GetDrawIconEvent(), WeaponType_OnDrawIcon, __FILE__, __LINE__);
}
