// The player's head-up display (see humanplayerhud.h). Called from the draw pass only; it reads
// the player's record and changes nothing in it but the weapon handler's shown item.
// Colours are on the 2-D calls' 0..128 scale; HUD blue is (0.4, 0.6, 1.0) of full intensity.
#include "gameplay/humans/player/humanplayerhud.h"

#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humancamera.h"
#include "gameplay/weapons/effects/laserdot.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screentext.h"

#define HUD_FULL 128.0f
#define HUD_BLUE 0.4f * HUD_FULL, 0.6f * HUD_FULL, 1.0f * HUD_FULL

static const char* const humanplayerhud_azSprite[HUDSPRITE_COUNT] = {
    "STATUSSCREEN:stance_crouching.spr",   "STATUSSCREEN:stance_flying.spr",       "STATUSSCREEN:stance_lying.spr",
    "STATUSSCREEN:stance_running.spr",     "STATUSSCREEN:stance_standing.spr",     "STATUSSCREEN:powerbarbackground.spr",
    "STATUSSCREEN:powerbar.spr",           "STATUSSCREEN:visibilitymeter.spr",     "STATUSSCREEN:visibilitybar.spr",
    "STATUSSCREEN:visibilityalert.spr",
};

static struct {
    const Font* aptSprite[HUDSPRITE_COUNT];
    Font* aptLoaded[HUDSPRITE_COUNT];  // the ones this module loaded and frees
    uint8 aisTried[HUDSPRITE_COUNT];
} humanplayerhud;

const char* HumanPlayer_GetHudSpriteName(int32 e) {
    return (uint32)e < HUDSPRITE_COUNT ? humanplayerhud_azSprite[e] : "";
}

void HumanPlayer_SetHudSprites(const Font* const* apt) {
    for (int32 i = 0; i < HUDSPRITE_COUNT; i++) {
        humanplayerhud.aptSprite[i] = apt ? apt[i] : humanplayerhud.aptLoaded[i];
        humanplayerhud.aisTried[i] = apt || humanplayerhud.aptSprite[i];
    }
}

void HumanPlayer_ReleaseHudSprites(void) {
    HumanPlayer_SetHudFont(nullptr);
    for (int32 i = 0; i < HUDSPRITE_COUNT; i++) {
        if (humanplayerhud.aptLoaded[i]) Font_Free(humanplayerhud.aptLoaded[i]);
        humanplayerhud.aptLoaded[i] = nullptr;
        humanplayerhud.aptSprite[i] = nullptr;
        humanplayerhud.aisTried[i] = 0;
    }
}

// The sprite, loaded on first use; one try per file until the sprites are set again.
static const Font* Sprite(int32 e) {
    if (!humanplayerhud.aptSprite[e] && !humanplayerhud.aisTried[e]) {
        humanplayerhud.aisTried[e] = 1;
        humanplayerhud.aptLoaded[e] = Font_Load(humanplayerhud_azSprite[e]);
        humanplayerhud.aptSprite[e] = humanplayerhud.aptLoaded[e];
    }
    return humanplayerhud.aptSprite[e];
}


/*
==============================================================================
THE TEXTS
==============================================================================
*/
// The HUD's texts on the status screen's font: the inventory's counts and labels, its names, the
// visibility scale. Made on the first drawing that finds the font; none without it.
enum { HUDTEXT_COUNT, HUDTEXT_NAME, HUDTEXT_SCALE, HUDTEXT_TEXTS };
static struct {
    Font* ptFont;
    int isFontTried;
    ScreenText* aptText[HUDTEXT_TEXTS];
} humanplayerhud_text;

static void HumanPlayer_FreeHudTexts(void) {
    for (ScreenText*& t : humanplayerhud_text.aptText) {
        if (t) ScreenText_Free(t);
        t = nullptr;
    }
}

void HumanPlayer_SetHudFont(Font* ptFont) {
    HumanPlayer_FreeHudTexts();
    humanplayerhud_text.ptFont = ptFont;
    humanplayerhud_text.isFontTried = ptFont != nullptr;
}

// The text set to the string; null without a font.
static ScreenText* HudText(int32 e, const char* zText) {
    if (!humanplayerhud_text.ptFont && !humanplayerhud_text.isFontTried) {
        humanplayerhud_text.isFontTried = 1;
        humanplayerhud_text.ptFont = FontCache_Get(HUMANPLAYER_HUD_FONT);
    }
    if (!humanplayerhud_text.ptFont) return nullptr;
    ScreenText*& t = humanplayerhud_text.aptText[e];
    if (!t) t = ScreenText_Create(humanplayerhud_text.ptFont, 0, 0, "");
    if (t) ScreenText_SetString(t, zText);
    return t;
}
static float TextWidth(const ScreenText* t) { return t ? (float)ScreenText_GetMaxRowWidth(t) : 0.0f; }
static float TextHeight(const ScreenText* t) { return t ? (float)ScreenText_GetHeight(t) : 0.0f; }

// Drawn at whole pixels (the truncation of every float-to-integer conversion), with the text flag.
static void DrawText(const ScreenText* t, float x, float y, float r, float g, float b) {
    if (!t) return;
    TextGrid_Draw(t->ptGrid, (float)Q_TruncToInt(x), (float)Q_TruncToInt(y), r, g, b, t->vScale, t->vZ,
                  t->nFlags | 0x40000000, 1.0f, HUMANPLAYER_HUD_LAYER);
}

static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }

// The game camera's mode; without a camera the player's own eyes (1).
static int32 HumanPlayer_CameraMode(void) {
    QTask* ptCamera = HumanCamera_GetGameCamera();
    return ptCamera ? reinterpret_cast<HumanCamera*>(ptCamera)->eLastMode : 1;
}

/*
==============================================================================
THE PANELS
==============================================================================
*/
static void HumanPlayer_DrawHealthPanel(HumanPlayer* p, float H) {
    const Human* h = &p->tHuman;
    const Font* ptFrame = Sprite(HUDSPRITE_HEALTH_FRAME);
    const Font* ptFill = Sprite(HUDSPRITE_HEALTH_FILL);
    const float f = h->Damage.vLimit > 0.0f ? h->Damage.vTotal / h->Damage.vLimit : 0.0f;
    float v = 1.0f - f;
    if (v < 0.0f) v = 0.0f;
    const float x0 = 40.0f - Font_GetSpriteWidth(ptFrame) * 0.5f, y0 = H - 50.0f - Font_GetSpriteHeight(ptFrame) * 0.5f;
    if (ptFrame) Draw2D_Sprite(0, ptFrame, x0, y0, HUD_BLUE, 0, HUMANPLAYER_HUD_LAYER);
    if (ptFill && v != 0.0f) {
        const float w = Font_GetSpriteWidth(ptFill), ht = Font_GetSpriteHeight(ptFill);
        const float xl = 38.0f - w * 0.5f, xr = 38.0f + w * 0.5f;
        const float yt = (H - 52.0f) - ht * 0.5f + ht * (1.0f - v), yb = (H - 52.0f) + ht * 0.5f;
        // Red when nearly dead, blue at full health.
        const float r = (0.8f - 0.52f * v) * HUD_FULL, g = (0.2f + 0.22f * v) * HUD_FULL, b = (0.2f + 0.7f * v) * HUD_FULL;
        Draw2D_SpriteQuadUV(ptFill, xl, yt, xr, yt, xl, yb, xr, yb, 0, 1.0f - v, 1, 1.0f - v, 0, 1, 1, 1, r, g, b, 1.0f,
                            1.0f, 0, HUMANPLAYER_HUD_BLEND, HUMANPLAYER_HUD_LAYER);
    }
    const float x1 = x0 + Font_GetSpriteWidth(ptFrame) + 5.0f;
    if (const Font* ptLamp = Sprite(HUDSPRITE_VISIBILITY_ALERT)) {
        if (h->nSpotted == 0) Draw2D_Sprite(0, ptLamp, x1 + 10.0f, y0, HUD_BLUE, 0, HUMANPLAYER_HUD_LAYER);
        else Draw2D_Sprite(0, ptLamp, x1 + 10.0f, y0, 0.8f * HUD_FULL, 0.4f * HUD_FULL, 0.5f * HUD_FULL, 0, HUMANPLAYER_HUD_LAYER);
    }
    const float y1 = y0 + 10.0f, xv = x1 + 7.0f;
    if (const Font* ptMeter = Sprite(HUDSPRITE_VISIBILITY_FRAME)) Draw2D_Sprite(0, ptMeter, x1, y1, HUD_BLUE, 0, HUMANPLAYER_HUD_LAYER);
    if (const Font* ptBar = Sprite(HUDSPRITE_VISIBILITY_FILL)) {
        const float vVisible = h->vVisibilityFactor < 0.0f ? 0.0f : h->vVisibilityFactor > 1.0f ? 1.0f : h->vVisibilityFactor;
        float t = (vVisible - 0.5f) * 2.0f;
        t = t < 0.0f ? 0.0f : t;
        const float w = Font_GetSpriteWidth(ptBar), ht = Font_GetSpriteHeight(ptBar);
        const float yt = y1 + ht * (1.0f - vVisible), yb = y1 + ht;
        Draw2D_SpriteQuadUV(ptBar, xv, yt, xv + w, yt, xv, yb, xv + w, yb, 0, 1.0f - vVisible, 1, 1.0f - vVisible, 0, 1, 1,
                            1, (t + 1.0f) * 0.4f * HUD_FULL, (0.6f - 0.4f * t) * HUD_FULL, (1.0f - 0.8f * t) * HUD_FULL, 1.0f,
                            1.0f, 0, 0, HUMANPLAYER_HUD_LAYER);
    }
    // The scale: "50m" level with the meter's top, "0m" with its bottom, both left of it.
    if (ScreenText* t = HudText(HUDTEXT_SCALE, "50m")) {
        const float x = xv - TextWidth(t) - 7.0f;
        const float ht = Font_GetSpriteHeight(Sprite(HUDSPRITE_VISIBILITY_FILL));
        DrawText(t, x, y1 - TextHeight(t) * 0.5f, HUD_BLUE);
        t = HudText(HUDTEXT_SCALE, "0m");
        DrawText(t, x, y1 + ht - TextHeight(t) * 0.5f, HUD_BLUE);
    }
    int32 eStance;
    if (h->State.nStateState == HUMANPLAYER_STATE_SPECTATE) eStance = HUDSPRITE_STANCE_FLYING;
    else if (h->ePose == HUMAN_POSE_CROUCH) eStance = HUDSPRITE_STANCE_CROUCHING;
    else if (h->ePose == HUMAN_POSE_PRONE) eStance = HUDSPRITE_STANCE_LYING;
    else eStance = h->isRunning ? HUDSPRITE_STANCE_RUNNING : HUDSPRITE_STANCE_STANDING;
    if (const Font* ptIcon = Sprite(eStance))
        Draw2D_Sprite(0, ptIcon, xv + 4.0f, H - 50.0f + 29.0f - Font_GetSpriteHeight(ptIcon), HUD_BLUE, 0, HUMANPLAYER_HUD_LAYER);
}

static void HumanPlayer_DrawProgressBar(HumanPlayer* p, float W, float H) {
    const float x0 = 0.3125f * W, y0 = 0.8333333f * H, x1 = x0 + 0.375f * W, y1 = y0 + 0.01875f * H;
    const float vDone = p->nHumanPlayerActivateTime > 0
                            ? (float)p->nHumanPlayerActivateTimer / (float)p->nHumanPlayerActivateTime
                            : 0.0f;
    Draw2D_RectW(0.315625f * W, 0.8375f * H, vDone * 0.36875f * W, H / 96.0f, HUD_FULL, HUD_FULL, HUD_FULL, 1.0f, 0,
                 HUMANPLAYER_HUD_LAYER);
    Draw2D_RectW(x0, y0, 0.375f * W, 0.01875f * H, 0.2f * HUD_FULL, 0.5f * HUD_FULL, HUD_FULL, 0.5f, HUMANPLAYER_HUD_BLEND,
                 HUMANPLAYER_HUD_LAYER);
    const float r = 0.51f * HUD_FULL, g = 0.63f * HUD_FULL, b = 0.98f * HUD_FULL;
    const float avLine[4][4] = {{x0, y0, x1, y0}, {x0, y1, x1, y1}, {x0, y0, x0, y1}, {x1, y0, x1, y1 + 1.0f}};
    for (const auto& l : avLine)
        Draw2D_Line(l[0], l[1], 0.001f, l[2], l[3], 0.001f, r, g, b, r, g, b, 1.0f, 1.0f, 0, HUMANPLAYER_HUD_LAYER);
}

void HumanPlayer_DrawDamageFlash(HumanPlayer* p, float W, float H) {
    if (HumanPlayer_CameraMode() != 1) return;
    if (p->avDamageFlash0 == 0.0f && p->avDamageFlash1 == 0.0f && p->avDamageFlash2 == 0.0f && p->avDamageFlash3 == 0.0f)
        return;
    const float r = 255.0f / 128.0f * HUD_FULL;
    // Corner alphas: top-left 0, top-right 3, bottom-left 1, bottom-right 2.
    Draw2D_GradientRect(0, 0, W, H, r, 0, 0, r, 0, 0, r, 0, 0, r, 0, 0, p->avDamageFlash0, p->avDamageFlash3,
                        p->avDamageFlash1, p->avDamageFlash2, 1.0f, HUMANPLAYER_HUD_BLEND, HUMANPLAYER_HUD_LAYER);
}

void HumanPlayer_DrawFlashBang(HumanPlayer* p, float W, float H, int32 nLayer) {
    if (HumanPlayer_CameraMode() != 1 || p->vFlashBangFlash == 0.0f) return;
    // Never fully opaque: the player always sees a trace of the world.
    float a = p->vFlashBangFlash;
    a = a < 0.0f ? 0.0f : a > 0.99f ? 0.99f : a;
    const float c = 255.0f / 128.0f * HUD_FULL;
    Draw2D_RectW(0, 0, W, H, c, c, c, a, HUMANPLAYER_HUD_BLEND, nLayer);
}

// The weapon inventory: one column per category entry from the left edge, the grenade family
// (categories 4, 6, 7) sharing one column that starts with the shown weapon's member. Each
// column has a 56-pixel header with its count (when the entry shows one) at the bottom right, the
// weapon's icon centred under the text's height and the entry's digit in the top-left corner, and
// a shaded row of the weapon's short name below it for each weapon of the column.
static const struct {
    int32 eCategory;
    float vWidth;
    const char* zLabel;
    int32 eCount;  // 0 none, 1 loaded + spare of the first fire type, 2 spare
} humanplayerhud_atColumn[] = {{3, 120, "1", 1}, {2, 72, "2", 1}, {1, 64, "3", 0}, {4, 64, "4", 2}, {6, 64, "4", 2},
                               {7, 64, "4", 2},  {9, 64, "5", 0},  {5, 64, "6", 2}, {10, 64, "7", 0}, {8, 64, "9", 2}};
#define HUD_FAMILY_FIRST 3  // index of the grenade family's first entry
#define HUD_INVENTORY_LAYER 5

static WeaponItem* HumanPlayer_FirstCarried(WeaponHandler* ptHandler, int32 eCategory) {
    for (int32 i = 0;; i++) {
        WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, i);
        if (!ptItem) return nullptr;
        if (ptItem->isActive && ptItem->ptWeaponType && ptItem->ptWeaponType->eCategory == eCategory) return ptItem;
    }
}

// The count of the header: "%d" of the table's count, the rifle with a launcher "%d/%d".
static void HumanPlayer_FormatCount(WeaponHandler* ptHandler, WeaponItem* ptItem, int32 eCount, char* z, size_t nSize) {
    WeaponFireTypeInfo t0{}, t1{};
    Weapon_GetFireTypeInfo(0, ptHandler, ptItem, &t0);
    if (strcmp(ptItem->ptWeaponType->tId.zId, "WEAPON_ID_M16A2") == 0) {
        Weapon_GetFireTypeInfo(1, ptHandler, ptItem, &t1);
        snprintf(z, nSize, "%d/%d", t0.nLoaded + t0.nSpare, t1.nSpare);
    } else {
        snprintf(z, nSize, "%d", eCount == 1 ? t0.nLoaded + t0.nSpare : t0.nSpare);
    }
}

// The weapon's short name in the profile's language: "weapons/strings/short/<name>", else
// "weapons/strings/<name>", else the name itself.
static const char* HumanPlayer_ShortName(const WeaponType* ptType) {
    char zKey[300];
    snprintf(zKey, sizeof(zKey), "weapons/strings/short/%s", ptType->zName);
    const char* z = Language_GetString(zKey, Config_GetLanguage(), 0);
    if (z) return z;
    snprintf(zKey, sizeof(zKey), "weapons/strings/%s", ptType->zName);
    z = Language_GetString(zKey, Config_GetLanguage(), 0);
    return z ? z : ptType->zName;
}

void HumanPlayer_DrawInventory(WeaponHandler* ptHandler) {
    int32 aiOrder[10];
    for (int32 i = 0; i < 10; i++) aiOrder[i] = i;
    const int32 eShown = ptHandler->ptShownItem && ptHandler->ptShownItem->ptWeaponType
                             ? ptHandler->ptShownItem->ptWeaponType->eCategory
                             : 0;
    // Rotate the family (keeping 4, 6, 7 in cyclic order) until the shown member leads.
    for (int32 n = 0; n < 3 && (eShown == 4 || eShown == 6 || eShown == 7) &&
                      humanplayerhud_atColumn[aiOrder[HUD_FAMILY_FIRST]].eCategory != eShown;
         n++) {
        const int32 e = aiOrder[HUD_FAMILY_FIRST];
        aiOrder[HUD_FAMILY_FIRST] = aiOrder[HUD_FAMILY_FIRST + 1];
        aiOrder[HUD_FAMILY_FIRST + 1] = aiOrder[HUD_FAMILY_FIRST + 2];
        aiOrder[HUD_FAMILY_FIRST + 2] = e;
    }
    float x = 5.0f, y = 5.0f, vPrevWidth = 0.0f;
    int isFamilySeen = 0, isFirst = 1;
    for (int32 i = 0; i < 10; i++) {
        const auto& tColumn = humanplayerhud_atColumn[aiOrder[i]];
        const int isFamily = i >= HUD_FAMILY_FIRST && i < HUD_FAMILY_FIRST + 3;
        // The family's members after the first one shown stay in its column.
        const int isNewColumn = !isFamily || !isFamilySeen;
        WeaponItem* ptItem = HumanPlayer_FirstCarried(ptHandler, tColumn.eCategory);
        if (!ptItem) continue;
        const float w = tColumn.vWidth;
        if (isNewColumn) {
            if (!isFirst) x += vPrevWidth + 1.0f;
            y = 5.0f;
            ScreenText* t = HudText(HUDTEXT_COUNT, "");
            if (t && tColumn.eCount) {
                char zCount[32];
                HumanPlayer_FormatCount(ptHandler, ptItem, tColumn.eCount, zCount, sizeof(zCount));
                ScreenText_SetString(t, zCount);
                DrawText(t, x + w - TextWidth(t) - 1.0f, y + 56.0f - 1.0f - TextHeight(t), HUD_BLUE);
            }
            const WeaponTypeSprite* ptIcon = &ptItem->ptWeaponType->tSprite;
            if (ptIcon->isLoaded) {
                const float vIconWidth = Font_GetSpriteWidth(&ptIcon->tFont);
                Draw2D_Sprite(0, &ptIcon->tFont, x + (w - vIconWidth) * 0.5f, y + TextHeight(t), HUD_FULL, HUD_FULL, HUD_FULL,
                              0, HUMANPLAYER_HUD_LAYER);
            }
            if ((t = HudText(HUDTEXT_COUNT, tColumn.zLabel)) != nullptr) DrawText(t, x + 1.0f, y + 1.0f, HUD_BLUE);
            Draw2D_RectW(x, 5.0f, w, 56.0f, 0, 0, 0, 0.5f, HUMANPLAYER_HUD_BLEND, HUD_INVENTORY_LAYER);
            y += 57.0f;
            vPrevWidth = w;
        }
        // The name row: the shown weapon's lighter than the others.
        if (ScreenText* t = HudText(HUDTEXT_NAME, HumanPlayer_ShortName(ptItem->ptWeaponType))) {
            if (ptItem == ptHandler->ptShownItem) DrawText(t, x + 1.0f, y + 1.0f, 0.9f * HUD_FULL, 0.9f * HUD_FULL, HUD_FULL);
            else DrawText(t, x + 1.0f, y + 1.0f, HUD_BLUE);
            Draw2D_RectW(x, y, w, TextHeight(t), 0, 0, 0, 0.5f, HUMANPLAYER_HUD_BLEND, HUD_INVENTORY_LAYER);
            y += TextHeight(t) + 1.0f;
        }
        isFamilySeen |= isFamily;
        isFirst = 0;
    }
}

/*
==============================================================================
THE DISPLAY
==============================================================================
*/
static int HumanPlayer_IsPanelShown(HumanPlayer* p) {
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER) return 1;
    const int32 eMode = Slots_Call(PlayerNet_GetSlots()->pfGetLocalMode);
    return eMode == 7 || eMode == 4 || (eMode == 3 && !p->tHuman.isDead);
}

void HumanPlayer_StatusDisplay(HumanPlayer* p, float W, float H) {
    Human* h = &p->tHuman;
    WeaponHandler* ptHandler = Handler(p);
    // The HUD shows the weapon being changed to at once.
    if (ptHandler && p->nChangeWeaponID != -1) {
        for (int32 i = 0;; i++) {
            WeaponItem* ptItem = Weapon_GetItemByIndex(ptHandler, i);
            if (!ptItem) break;
            if (ptItem->nWeaponTypeID == p->nChangeWeaponID) {
                ptHandler->ptShownItem = ptItem;
                break;
            }
        }
    }
    const int32 eCamera = HumanPlayer_CameraMode();
    // The laser dot shows only through the player's own eyes, never during a reload or a swim.
    if (LaserDot* ptDot = Weapon_GetLaserDot(ptHandler)) {
        const int32 eBody = h->State.nStateState;
        const int isSwimming = eBody == HUMANPLAYER_STATE_SWIM || eBody == HUMANPLAYER_STATE_SWIM_BACKWARD ||
                               eBody == HUMANPLAYER_STATE_SWIM_TREAD_WATER;
        LaserDot_SetEnabled(ptDot, eCamera == 1 && p->Action.nStateState != HUMANPLAYER_ACTION_RELOAD && !isSwimming);
    }
    const int isSight = ptHandler && Weapon_GetZoomMode(ptHandler) == 2;
    if (ptHandler && h->isHandsFree && (eCamera == 1 || eCamera == 6)) {
        if (isSight) HumanPlayer_DrawFlashBang(p, W, H, HUMANPLAYER_HUD_OVERLAY_LAYER);
        if (WeaponType_GetStatusDisplayEvent() < QTASK_MAX_EVENTS)
            QTask_TriggerOptionalQTaskEvent(&ptHandler->tQTask, WeaponType_GetStatusDisplayEvent(), nullptr);
        if (isSight) return;
    }
    const int isPanel = HumanPlayer_IsPanelShown(p);
    if (isPanel) {
        HumanPlayer_DrawHealthPanel(p, H);
        if (eCamera == 1) Slots_Call(ActionMenu_GetSlots()->pfDraw);
    }
    if (eCamera == 4 && h->ptAttachObject && WeaponType_GetStatusDisplayEvent() < QTASK_MAX_EVENTS)
        QTask_TriggerOptionalQTaskEvent(h->ptAttachObject, WeaponType_GetStatusDisplayEvent(), nullptr);
    if (isSight) {
        HumanPlayer_DrawFlashBang(p, W, H, HUMANPLAYER_HUD_OVERLAY_LAYER);
        return;
    }
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    if (isPanel && !(ptProfile && ptProfile->isHideInventory) && ptHandler && ptHandler->ptShownItem &&
        ptHandler->ptShownItem->ptWeaponType)
        HumanPlayer_DrawInventory(ptHandler);
    if (p->isProgressBar) HumanPlayer_DrawProgressBar(p, W, H);
    HumanPlayer_DrawDamageFlash(p, W, H);
    HumanPlayer_DrawFlashBang(p, W, H, HUMANPLAYER_HUD_LAYER);
}

// The frame's display: the weapon being changed to shows at once, but only for the drawing; the
// handler's shown item is the game's and stays as the tick left it.
static void HumanPlayer_StatusDisplayHandler(QTask* ptQTask, void*) {
    HumanPlayer* p = HumanPlayer_From(ptQTask);
    const DisplayMode* ptMode = Display_GetMode();
    if (!p || !ptMode) return;
    WeaponHandler* ptHandler = Handler(p);
    WeaponItem* ptShown = ptHandler ? ptHandler->ptShownItem : nullptr;
    HumanPlayer_StatusDisplay(p, (float)ptMode->nWidth, (float)ptMode->nHeight);
    if (ptHandler) ptHandler->ptShownItem = ptShown;
}

// "DrawActionItem" for the offers the player draws (the gun-pickup swaps): the pickup's weapon
// icon, 10 pixels right of the slot's place; another object offered draws its own picture.
#define HUMANPLAYERHUD_PICKUP_SHIFT 10.0f
static void HumanPlayer_DrawActionItemHandler(QTask* ptQTask, void* pxContext) {
    ActionMenuDrawRecord* r = static_cast<ActionMenuDrawRecord*>(pxContext);
    const ActionMenuSlots* s = ActionMenu_GetSlots();
    QTask* ptObject = nullptr;
    if (!r || !s->pfGetItem || !s->pfGetItem(r->nSlot, &ptObject, nullptr, nullptr) || !ptObject) return;
    if (GunPickup* g = GunPickup_From(ptObject)) {
        const WeaponType* w = GunPickup_GetWeaponType(g);
        r->vX += HUMANPLAYERHUD_PICKUP_SHIFT;
        Slots_Call(s->pfDrawItem, w && w->tSprite.isLoaded ? &w->tSprite.tFont : (const Font*)nullptr, r);
    } else if (ptObject != ptQTask) {
        QTask_TriggerOptionalQTaskEvent(ptObject, LevelObject_GetDrawActionItemEvent(), r);
    }
}

void HumanPlayer_AddHudRows(std::vector<QTaskHandlerRow>* ptRows) {
    if (WeaponType_GetStatusDisplayEvent() < QTASK_MAX_EVENTS)
        ptRows->push_back(QTaskHandlerRow(WeaponType_GetStatusDisplayEvent(), HumanPlayer_StatusDisplayHandler));
    ptRows->push_back(QTaskHandlerRow(LevelObject_GetDrawActionItemEvent(), HumanPlayer_DrawActionItemHandler));
}
