// The player's head-up display, drawn once a drawn frame by the player's "StatusDisplay" handler:
// the health meter, the visibility meter with its scale and its alert lamp, the stance icon, the
// inventory's columns with their counts and names, the activation progress bar, the red damage
// flash and the white-out of a flash bang; the weapon panel and the
// sight overlays are the weapon handler's, to which the event is passed on.
//
// The sprites live in the status screen's folder ("STATUSSCREEN:") and are loaded at the first
// drawing that finds them; a sprite that is missing leaves its element out.
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "task/qtask.h"

struct Font;
struct HumanPlayer;
struct WeaponHandler;

enum HumanPlayerHudSprite {
    HUDSPRITE_STANCE_CROUCHING,
    HUDSPRITE_STANCE_FLYING,
    HUDSPRITE_STANCE_LYING,
    HUDSPRITE_STANCE_RUNNING,
    HUDSPRITE_STANCE_STANDING,
    HUDSPRITE_HEALTH_FRAME,
    HUDSPRITE_HEALTH_FILL,
    HUDSPRITE_VISIBILITY_FRAME,
    HUDSPRITE_VISIBILITY_FILL,
    HUDSPRITE_VISIBILITY_ALERT,
    HUDSPRITE_COUNT
};

#define HUMANPLAYER_HUD_LAYER 3
#define HUMANPLAYER_HUD_OVERLAY_LAYER 1
#define HUMANPLAYER_HUD_BLEND 0x80000u

// The "StatusDisplay" row of the player type.
void HumanPlayer_AddHudRows(std::vector<QTaskHandlerRow>* ptRows);
// The sprites' files, by HumanPlayerHudSprite.
const char* HumanPlayer_GetHudSpriteName(int32 eSprite);
// Tests and benchmarks: the sprites to draw with (a null entry leaves its element out; a null
// array loads from the files again), and the release of the loaded ones (the registration's end).
void HumanPlayer_SetHudSprites(const Font* const* aptSprite);
void HumanPlayer_ReleaseHudSprites(void);
// The texts' font, the status screen's ("LOCAL:common/fonts/fontmp.fnt" from the font cache at the
// first drawing); tests set their own, null frees the texts and looks the font up again.
#define HUMANPLAYER_HUD_FONT "LOCAL:common/fonts/fontmp.fnt"
void HumanPlayer_SetHudFont(Font* ptFont);

// The whole display of one frame for the screen of W x H pixels.
void HumanPlayer_StatusDisplay(HumanPlayer* ptPlayer, float W, float H);
// The red corner flash and the white-out, each only in the first-person camera.
void HumanPlayer_DrawDamageFlash(HumanPlayer* ptPlayer, float W, float H);
void HumanPlayer_DrawFlashBang(HumanPlayer* ptPlayer, float W, float H, int32 nLayer);
// The weapon inventory columns in the top-left corner (the shown item set).
void HumanPlayer_DrawInventory(WeaponHandler* ptHandler);
