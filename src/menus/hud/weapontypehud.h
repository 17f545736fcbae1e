// The weapon type's share of the HUD (see weapontypehud.cpp): crosshairs by sight display type,
// the weapon panel and the ammunition display's rectangle. WeaponType_LinkHudHandlers links the
// type's "StatusDisplay" and "WeaponType-DrawIcon" answers once the weapon types exist.
#pragma once

#include "base/qtypes.h"
#include "game/data/weapontype.h"

struct ScreenText;

// One shape of a crosshair: a polyline about the centre turned by vAngle, with the alpha factor
// and, when not 0, its own thickness.
struct WeaponCrosshairShape {
    int32 nPoints;
    float avPoint[32];
    float vAngle;
    float vAlpha;
    float vThickness;
};
typedef void (*WeaponCrosshairCallback)(const WeaponCrosshairShape* ptShape, void* pxData);

// "WeaponType-DrawIcon": the HUD's panel text (on the HUD's font) and the current fire mode.
struct WeaponTypeIconRequest {
    struct ScreenText* ptText;
    int32 nFireMode;
};

// Where the weapon panel's parts go, bottom right: the text with its widest row right-aligned and
// its bottom 2 pixels above 23/24 of the height, the sprite right-aligned above it, and between
// the two a separator as wide as the wider of them.
struct WeaponTypeIconLayout {
    float vTextX, vTextY;
    float vSpriteX, vSpriteY;
    float vLineX0, vLineX1, vLineY;
};

// The HUD ammunition rectangle: {mode, width, inset} in, {left, top, right, bottom} out.
struct WeaponTypeAmmoRect {
    int32 eMode, nWidth, nInset;
    float vLeft, vTop, vRight, vBottom;
};
void WeaponType_GetAmmoDisplayRect(WeaponTypeAmmoRect* ptRect, float vScreenWidth, float vScreenHeight);

// The panel text: the weapon's name and the fire mode's ("%s : %s"), each by its text key
// "weapons/strings/<name>" in the active language, falling back to the name itself.
void WeaponType_GetIconText(const WeaponType* ptType, int32 nFireMode, char* zOut, int32 nSize);
void WeaponType_LayoutIcon(float vScreenWidth, float vScreenHeight, float vTextWidth, float vTextHeight,
                           float vSpriteWidth, float vSpriteHeight, WeaponTypeIconLayout* ptLayout);

// The crosshair of a sight display type for radius r: each shape to the callback.
void WeaponType_BuildCrosshair(int32 eSightDisplay, float vRadius, int isSight, float vScreenWidth,
                               WeaponCrosshairCallback pfShape, void* pxData);
// The crosshair of the weapon in hand, in the active profile's colour, alpha and thickness.
void WeaponType_StatusDisplay(WeaponType* ptType, WeaponTypeStatusRequest* ptRequest);

// Start-up row after the weapon types' registration: the two HUD answers onto the type (they go
// with the type when it is deleted).
void WeaponType_LinkHudHandlers(void);
