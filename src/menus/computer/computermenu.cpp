// The mission computer's menu task, its two item types, the tab buttons every page makes and the
// device's resources (see computermenu.h). The menu runs its page once a tick after turning the
// devices into menu-item input; at most one menu exists, and the page number is 0 without one.
#include "menus/computer/computermenu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "app/input.h"
#include "app/textgrid.h"
#include "base/error.h"
#include "base/file.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "menus/computer/computermap.h"
#include "menus/computer/computerobjectives.h"
#include "menus/computer/computerpages.h"
#include "menus/computer/computersave.h"
#include "menus/gamescreen.h"
#include "menus/screen.h"
#include "render/computerfilter.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/screentext.h"
#include "sound/soundsys.h"

// ComputerMenu_RegisterTaskType maps this prefix to LOCAL:computer/, so names that start with it
// resolve only between registering and unregistering the menu type.
#define COMPUTER_ALIAS "COMPUTER:"
#define COMPUTER_PACK "COMPUTER:computer.res"
#define COMPUTER_TEXT_PACK "LANGUAGE:computer.res"
#define COMPUTER_OBJECTIVES_PACK "LANGUAGE:objectives.res"
#define COMPUTER_MISSION_BROKEN 17  // the mission whose device has a cracked screen

// The device's sprites in their load order; the 20 map symbols come last, in the marker order.
static const char* const computer_azSprites[] = {
    "COMPUTER:battery.spr", "COMPUTER:glowsprite.spr", "COMPUTER:pointer.spr", "COMPUTER:pointer_hand.spr",
    "COMPUTER:arrow1_1.spr", "COMPUTER:arrow1_2.spr", "COMPUTER:arrow1_3.spr", "COMPUTER:arrow2_1.spr",
    "COMPUTER:arrow2_2.spr", "COMPUTER:arrow2_3.spr", "COMPUTER:arrow3_1.spr", "COMPUTER:arrow3_2.spr",
    "COMPUTER:arrow3_3.spr", "COMPUTER:arrow4_1.spr", "COMPUTER:arrow4_2.spr", "COMPUTER:arrow4_3.spr",
    "COMPUTER:arrowup_1.spr", "COMPUTER:arrowup_2.spr", "COMPUTER:arrowup_3.spr", "COMPUTER:arrowdown_1.spr",
    "COMPUTER:arrowdown_2.spr", "COMPUTER:arrowdown_3.spr", "COMPUTER:plus_1.spr", "COMPUTER:plus_2.spr",
    "COMPUTER:plus_3.spr", "COMPUTER:minus_1.spr", "COMPUTER:minus_2.spr", "COMPUTER:minus_3.spr",
    "COMPUTER:sphere_1.spr", "COMPUTER:sphere_2.spr", "COMPUTER:sphere_3.spr", "COMPUTER:objective_1.spr",
    "COMPUTER:objective_2.spr", "COMPUTER:hud_1.spr", "COMPUTER:hud_2.spr", "COMPUTER:compass.spr",
    "COMPUTER:h_player.spr", "COMPUTER:h_guard.spr", "COMPUTER:h_camera.spr", "COMPUTER:h_computer.spr",
    "COMPUTER:h_cabinet.spr", "COMPUTER:h_mine.spr", "COMPUTER:h_0.spr", "COMPUTER:h_1.spr", "COMPUTER:h_2.spr",
    "COMPUTER:h_3.spr", "COMPUTER:h_4.spr", "COMPUTER:h_5.spr", "COMPUTER:h_6.spr", "COMPUTER:h_7.spr",
    "COMPUTER:h_8.spr", "COMPUTER:h_9.spr", "COMPUTER:h_sentrygun.spr", "COMPUTER:h_scamera1.spr",
    "COMPUTER:h_scamera2.spr", "COMPUTER:h_b.spr"};
// Counted from the table, so the sprite array and its loaded flags in the state below grow with
// it.
enum { COMPUTER_SPRITES = (int32)(sizeof(computer_azSprites) / sizeof(computer_azSprites[0])) };
// Counted back from the end of the table: 56 sprites less 20 symbols gives 36, the entry
// h_player.spr. A sprite appended after the symbols would shift every symbol number by one, so new
// sprites belong before h_player.spr.
static const int32 COMPUTER_FIRST_SYMBOL = COMPUTER_SPRITES - COMPUTER_MAP_SYMBOLS;

// Red, green and blue for each colour number. The tabs use row 1 normally and row 2 when
// highlighted, and row 3 is also what Computer_GetColour gives for a number out of range.
static const float computer_aavColour[COMPUTER_COLOURS][3] = {
    {128.0f, 16.0f, 16.0f}, {51.2f, 76.8f, 128.0f}, {115.2f, 115.2f, 128.0f}, {128.0f, 128.0f, 128.0f},
    {89.6f, 89.6f, 89.6f}};

// One state for the whole device, which outlives the menu task. The parent, the reader, the player
// and the sound trace are overrides: while one is null, the code uses the game's own source or
// does nothing.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eTextItem = QTASK_TYPE_UNDEFINED;
    uint16 eButtonItem = QTASK_TYPE_UNDEFINED;
    ComputerMenu* ptCurrent = nullptr;
    int32 nPage = 0;
    int isMapAvailable = 1;
    // The pointer's move of this tick, doubled and with the vertical sign chosen by the profile.
    // It is updated during a drag too, when the cursor itself stands still.
    float vMoveX = 0.0f, vMoveY = 0.0f;
    QTask* ptParent = nullptr;
    ComputerMenuInputReader pfReader = nullptr;
    HumanPlayer* ptPlayer = nullptr;
    void (*pfSoundTrace)(const char* zName) = nullptr;
    ComputerMenuInput tInput{};
    // Resources.
    int isLoaded = 0;
    // Kept only to be handed out by ComputerMenu_GetSpriteResource. The pack itself is unloaded by
    // name, and this pointer is cleared along with it.
    void* pxObjectivesPack = nullptr;
    Font* aptFont[4] = {};
    Font tOverlay{};
    int isOverlay = 0;
    Font atSprite[COMPUTER_SPRITES]{};
    // Says which entries of atSprite really loaded. Lookups and the release go by these flags, so
    // a missing sprite file leaves a gap and not a failure.
    uint8 aisSprite[COMPUTER_SPRITES] = {};
    int32 isBroken = 0;  // the cracked screen: set by the mission, switched by the filter
    int isBrokenSoundTwo = 0;  // the next broken-screen sound is the second
    // The generator's state for when the game offers none. It must not become all zeros, since the
    // step in Computer_Random would then return 0 for ever.
    uint32 anRandom[3] = {0x1234567u, 0x89ABCDEu, 0xFEDCBA9u};
} computer;

// These casts hold only while the task is the first member of each struct, so no field may be put
// in front of it.
static ComputerMenu* ComputerMenu_Of(QTask* ptQTask) { return reinterpret_cast<ComputerMenu*>(ptQTask); }
static ComputerTextItem* ComputerTextItem_Of(QTask* ptQTask) { return reinterpret_cast<ComputerTextItem*>(ptQTask); }
static ComputerButtonItem* ComputerButtonItem_Of(QTask* ptQTask) {
    return reinterpret_cast<ComputerButtonItem*>(ptQTask);
}

uint16 ComputerMenu_GetTaskType(void) { return computer.eType; }
uint16 ComputerTextItem_GetTaskType(void) { return computer.eTextItem; }
uint16 ComputerButtonItem_GetTaskType(void) { return computer.eButtonItem; }
ComputerMenu* ComputerMenu_Get(void) { return computer.ptCurrent; }
int32 ComputerMenu_GetCurrentPage(void) { return computer.nPage; }
int ComputerMenu_IsMapAvailable(void) { return computer.isMapAvailable; }
void ComputerMenu_SetMapAvailable(int isAvailable) { computer.isMapAvailable = isAvailable != 0; }
void ComputerMenu_SetParent(QTask* ptParent) { computer.ptParent = ptParent; }
void ComputerMenu_SetInputReader(ComputerMenuInputReader pfReader) { computer.pfReader = pfReader; }
void ComputerMenu_SetPlayer(HumanPlayer* ptPlayer) { computer.ptPlayer = ptPlayer; }
// A player set by ComputerMenu_SetPlayer wins over the game's current one until it is set back to
// null.
HumanPlayer* ComputerMenu_GetPlayer(void) { return computer.ptPlayer ? computer.ptPlayer : HumanPlayer_GetCurrent(); }
const ComputerMenuInput* ComputerMenu_GetInput(void) { return &computer.tInput; }
float ComputerMenu_GetMoveX(void) { return computer.vMoveX; }
float ComputerMenu_GetMoveY(void) { return computer.vMoveY; }
int32 ComputerMenu_GetButtons(void) { return computer.ptCurrent ? computer.ptCurrent->nButtons : 0; }
// The edges are worked out late in the run handler, after the items got their input but before the
// pages run. Pages therefore read this tick's edges, while code called from within
// MenuItem_SendInput still reads those of the tick before.
int32 ComputerMenu_GetPressed(void) { return computer.ptCurrent ? computer.ptCurrent->nPressed : 0; }
int32 ComputerMenu_GetReleased(void) { return computer.ptCurrent ? computer.ptCurrent->nReleased : 0; }
// Clears only the edges. The held buttons stay in nButtons, so a button that is still down does
// not count as a new press in the next tick.
void ComputerMenu_ClearPressed(void) {
    if (computer.ptCurrent) computer.ptCurrent->nPressed = computer.ptCurrent->nReleased = 0;
}
// Only notes the page: the run handler makes the switch at the start of its next tick. The value 0
// means no request, and without a menu the call does nothing.
void ComputerMenu_SetRequestedPage(int32 nPage) {
    if (computer.ptCurrent) computer.ptCurrent->nRequestedPage = nPage;
}

const float* Computer_GetColour(int32 n) {
    // The unsigned compare catches negative numbers as well: -1 becomes 4294967295, fails the test
    // and yields row 3.
    return computer_aavColour[(uint32)n < (uint32)COMPUTER_COLOURS ? n : 3];
}

float Computer_ScreenWidth(void) {
    const DisplayMode* ptMode = Display_GetMode();
    // With no display mode, or a width of 0, layout falls back to 640 by 480, so sizes taken from
    // here are never 0.
    return ptMode && ptMode->nWidth > 0 ? (float)ptMode->nWidth : 640.0f;
}
float Computer_ScreenHeight(void) {
    const DisplayMode* ptMode = Display_GetMode();
    return ptMode && ptMode->nHeight > 0 ? (float)ptMode->nHeight : 480.0f;
}

// The same step as the game's generator, on the game's second state (the device's drawing) so
// that the lamp's flicker does not move the gameplay's sequence.
uint32 Computer_Random(void) {
    uint32* a = Game_GetRandomState2();
    if (!a) a = computer.anRandom;
    // The order matters, as each step uses the value the one before has just changed, and all
    // three words must be written back for the sequence to go on.
    a[2] ^= a[0] >> 7;
    a[1] ^= a[2];
    a[0] += a[1];
    return a[0];
}

// The caller owns the text and must free it with ScreenText_Free, as the delete handlers of both
// item types do. A null string becomes an empty one, and the flags are added to those
// ScreenText_Create has set.
ScreenText* Computer_NewText(Font* ptFont, float vX, float vY, const char* zText, int32 nColour) {
    ScreenText* ptText = ScreenText_Create(ptFont, vX, vY, zText ? zText : "");
    ptText->nFlags |= COMPUTER_TEXT_FLAGS;
    ptText->vZ = COMPUTER_TEXT_DEPTH;
    const float* c = Computer_GetColour(nColour);
    ptText->vRed = c[0];
    ptText->vGreen = c[1];
    ptText->vBlue = c[2];
    return ptText;
}

void Computer_DrawBlackPage(void) {
    Draw2D_RectZ(0.0f, 0.0f, Computer_ScreenWidth(), Computer_ScreenHeight(), 0.0f, 0.0f, 0.0f, COMPUTER_STRIPS, 0,
                 COMPUTER_PAGE_DEPTH);
}

int Computer_IsItemUnderPointer(void) {
    ComputerMenu* m = computer.ptCurrent;
    QTask* ptItems = ComputerMenu_GetItemTask();
    // Without a menu, or once its item task is gone, nothing can be under the pointer.
    if (!m || !ptItems) return 0;
    const int32 x = (int32)m->vCursorX, y = (int32)m->vCursorY;
    MenuItemTask* ptHolder = reinterpret_cast<MenuItemTask*>(ptItems);
    for (Node* ptNode = List_First(&ptHolder->tHitBoxes); ptNode; ptNode = List_Next(ptNode)) {
        const MenuItemHitBox* b = reinterpret_cast<const MenuItemHitBox*>(ptNode);
        // Compares whole pixels with both edges included. A box at x 10.5 with width 20 covers
        // pixels 10 to 30, since its right edge 30.5 is cut to 30.
        if (x >= (int32)b->vX && x <= (int32)(b->vX + b->vWidth) && y >= (int32)b->vY && y <= (int32)(b->vY + b->vHeight)) {
            return 1;
        }
    }
    return 0;
}

void Computer_SetSoundTrace(void (*pfTrace)(const char* zName)) { computer.pfSoundTrace = pfTrace; }

void Computer_PlaySound(const char* zName) {
    // The trace hears each name before the sound system does, whether or not a sample comes of it.
    if (computer.pfSoundTrace) computer.pfSoundTrace(zName);
    SoundSys_PlaySample(zName, 0, nullptr);
}

void Computer_PlayHighlightSound(QTask* ptItem) {
    const MenuItemFields* f = &reinterpret_cast<MenuItem*>(ptItem)->tItem;
    // Sounds only while the item is marked activated but is not yet active, so an item that stays
    // highlighted does not repeat it.
    if (f->isActivated && !f->isActive) Computer_PlaySound("mapcomp_05");
}

int Computer_IsSelected(QTask* ptItem, const MenuItemActivation* ptActivation) {
    const MenuItemFields* f = &reinterpret_cast<MenuItem*>(ptItem)->tItem;
    // Both halves are needed: the press is shared by the whole menu, and the item id ties it to
    // this one item.
    return ptActivation->nItemId == f->nItemId && (ComputerMenu_GetPressed() & MENUITEM_INPUT_SELECT);
}

/*
==============================================================================
RESOURCES
==============================================================================
*/
// A pack taken when it is loaded already, else read whole with the network kept alive.
static void* Computer_LoadPack(const char* zName) {
    Resource* ptResource = nullptr;
    if (Resource_IsLoaded(zName) && Resource_Find(zName, &ptResource)) return ptResource;
    Game_PumpNetworkWhileLoading("Resource_Load...");
    int32 nSize = 0;
    void* pxData = File_Exists(zName) ? File_Load(zName, &nSize) : nullptr;
    // A missing pack ends the game here, which is why ComputerMenu_LoadResources uses the results
    // without testing them.
    if (!pxData) Error_FatalExit("Failed to load resource: '%s'", zName);
    return Resource_ParseFile(zName, pxData, nSize);
}

void ComputerMenu_LoadResources(void) {
    // A second call does nothing until ComputerMenu_FreeResources has run, so nothing is loaded
    // twice.
    if (computer.isLoaded) return;
    Computer_LoadPack(COMPUTER_PACK);
    Computer_LoadPack(COMPUTER_TEXT_PACK);
    computer.pxObjectivesPack = Computer_LoadPack(COMPUTER_OBJECTIVES_PACK);
    // Chosen before the overlay is loaded because it selects the overlay's file. The overlay then
    // stays the same for the whole level, while the flag itself may later be switched by the
    // screen filter.
    computer.isBroken = Game_GetMission() == COMPUTER_MISSION_BROKEN;
    computer.isOverlay =
        Font_LoadFile(&computer.tOverlay, computer.isBroken ? "COMPUTER:overlay_broken.spr" : "COMPUTER:overlay.spr") !=
        nullptr;
    static const char* const azFonts[4] = {"LOCAL:common/fonts/font1.fnt", "LOCAL:common/fonts/font2.fnt",
                                           "LOCAL:common/fonts/font3.fnt", "LOCAL:common/fonts/font4.fnt"};
    // A font file that does not exist leaves null in its place, and Computer_GetFont passes that
    // null on to its caller.
    for (int32 i = 0; i < 4; i++) computer.aptFont[i] = File_Exists(azFonts[i]) ? FontCache_Get(azFonts[i]) : nullptr;
    for (int32 i = 0; i < COMPUTER_SPRITES; i++)
        computer.aisSprite[i] = Font_LoadFile(&computer.atSprite[i], computer_azSprites[i]) != nullptr;
    computer.isBrokenSoundTwo = 0;
    // The map and the filter keep state of their own between openings, so both are reset here to
    // start afresh with the newly loaded resources.
    ComputerMap_Reset();
    ComputerFilter_Reset();
    computer.isLoaded = 1;
}

void ComputerMenu_FreeResources(void) {
    // Makes a second call harmless, and also a call made when nothing was ever loaded.
    if (!computer.isLoaded) return;
    for (int32 i = COMPUTER_SPRITES - 1; i >= 0; i--)
        if (computer.aisSprite[i]) Font_Release(&computer.atSprite[i]);
    memset(computer.aisSprite, 0, sizeof(computer.aisSprite));
    // Taken by reference so that the null written below reaches the array. Otherwise
    // Computer_GetFont would go on giving out released fonts.
    for (Font*& ptFont : computer.aptFont) {
        if (ptFont) FontCache_Release(ptFont);
        ptFont = nullptr;
    }
    if (computer.isOverlay) Font_Release(&computer.tOverlay);
    computer.isOverlay = 0;
    Resource_Unload(COMPUTER_PACK);
    Resource_Unload(COMPUTER_TEXT_PACK);
    Resource_Unload(COMPUTER_OBJECTIVES_PACK);
    computer.pxObjectivesPack = nullptr;
    computer.isLoaded = 0;
}

// Despite its name this gives the pack with the objectives, and null while the resources are not
// loaded.
void* ComputerMenu_GetSpriteResource(void) { return computer.pxObjectivesPack; }

Font* Computer_GetFont(int32 nFont) {
    // Fonts are numbered from 1, so font 3 is entry 2. For number 0 the subtraction gives -1,
    // which turns into a huge unsigned value and yields null, as any number above 4 does.
    return (uint32)(nFont - 1) < 4u ? computer.aptFont[nFont - 1] : nullptr;
}

Font* Computer_GetSprite(const char* zName) {
    // The name must match the table's entry in full, with its COMPUTER: prefix. An unknown name
    // and a sprite that failed to load both give null, so callers have to test the result.
    for (int32 i = 0; i < COMPUTER_SPRITES; i++)
        if (computer.aisSprite[i] && strcmp(computer_azSprites[i], zName) == 0) return &computer.atSprite[i];
    return nullptr;
}

Font* Computer_GetMapSymbol(int32 n) {
    if ((uint32)n >= (uint32)COMPUTER_MAP_SYMBOLS) return nullptr;
    // Symbol 0 is entry 36, h_player.spr, and symbol 19 is entry 55, h_b.spr, the last one.
    int32 i = COMPUTER_FIRST_SYMBOL + n;
    return computer.aisSprite[i] ? &computer.atSprite[i] : nullptr;
}

/*
==============================================================================
ITEMS
==============================================================================
*/
static void ComputerTextItem_UpdateBox(ComputerTextItem* t) {
    // The box is stored and not worked out when it is asked for, so this must run after each
    // change of the text or the position. Otherwise the pointer would hit the item at its old
    // size.
    t->tBox.vX = t->vX;
    t->tBox.vY = t->vY;
    t->tBox.vWidth = t->ptText ? (float)ScreenText_GetMaxRowWidth(t->ptText) : 0.0f;
    t->tBox.vHeight = t->ptText ? (float)ScreenText_GetHeight(t->ptText) : 0.0f;
}

// May be called again on an item that is already set up: the old text is freed before the new one
// is made. On a fresh item this relies on ptText being null.
void ComputerTextItem_Setup(QTask* ptItem, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId, int32 nRightId,
                            int isDisabled, float vX, float vY, Font* ptFont, const char* zText, int32 nColour,
                            int32 nHighlightColour, MenuItemCallback pfCallback) {
    ComputerTextItem* t = ComputerTextItem_Of(ptItem);
    MenuItem_Init(ptItem, nItemId, nUpId, nDownId, nLeftId, nRightId, isDisabled, pfCallback);
    if (t->ptText) ScreenText_Free(t->ptText);
    t->vX = vX;
    t->vY = vY;
    t->nColour = nColour;
    t->nHighlightColour = nHighlightColour;
    t->ptText = Computer_NewText(ptFont, vX, vY, zText, nColour);
    ComputerTextItem_UpdateBox(t);
}

QTask* ComputerTextItem_New(QTask* ptParent, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId,
                            int32 nRightId, int isDisabled, float vX, float vY, Font* ptFont, const char* zText,
                            int32 nColour, int32 nHighlightColour, MenuItemCallback pfCallback) {
    QTask* ptItem = QTask_New(ptParent, computer.eTextItem, nullptr, __FILE__, __LINE__);
    ComputerTextItem_Setup(ptItem, nItemId, nUpId, nDownId, nLeftId, nRightId, isDisabled, vX, vY, ptFont, zText,
                           nColour, nHighlightColour, pfCallback);
    return ptItem;
}

// Changes only the string. Position, colours and links stay, and the box is measured anew because
// the new text may be wider or have more rows. An item without a text is left alone.
void ComputerTextItem_SetText(QTask* ptItem, const char* zText) {
    ComputerTextItem* t = ComputerTextItem_Of(ptItem);
    if (!t->ptText) return;
    ScreenText_SetString(t->ptText, zText ? zText : "");
    ComputerTextItem_UpdateBox(t);
}

static void ComputerTextItem_DrawHandler(QTask* ptQTask, void*) {
    ComputerTextItem* t = ComputerTextItem_Of(ptQTask);
    if (!t->ptText) return;
    // The colour is picked at each draw from the item's state and handed to TextGrid_Draw
    // directly, so the colour stored in the text when it was made has no part here.
    const float* c = Computer_GetColour(t->tItem.tItem.isActive ? t->nHighlightColour : t->nColour);
    TextGrid_Draw(t->ptText->ptGrid, t->ptText->vX, t->ptText->vY, c[0], c[1], c[2], 1.0f, t->ptText->vZ,
                  t->ptText->nFlags | 0x40000000, 1.0f, 0);
}

static void ComputerTextItem_DeleteHandler(QTask* ptQTask) {
    ComputerTextItem* t = ComputerTextItem_Of(ptQTask);
    if (t->ptText) ScreenText_Free(t->ptText);
    // Cleared so that nothing that looks at the item afterwards finds the freed text.
    t->ptText = nullptr;
}

static void ComputerTextItem_HitboxHandler(QTask* ptQTask, void* pxContext) {
    ComputerTextItem* t = ComputerTextItem_Of(ptQTask);
    // The context is the list that is being filled. The box goes in under this task, which ties a
    // hit to the item, and it is added whether or not the item is disabled.
    MenuItem_AddHitBox(static_cast<List*>(pxContext), &t->tBox, ptQTask, t->tBox.vX, t->tBox.vY, t->tBox.vWidth,
                       t->tBox.vHeight);
}

static void ComputerButtonItem_UpdateBox(ComputerButtonItem* b) {
    float vLabelW = b->ptText ? (float)ScreenText_GetMaxRowWidth(b->ptText) : 0.0f;
    float vLabelH = b->ptText ? (float)ScreenText_GetHeight(b->ptText) : 0.0f;
    // Measured on the normal sprite, whichever one is showing, so the box does not change its size
    // when the button lights up.
    float vFrameH = Font_GetSpriteHeight(b->aptSprite[0]);
    b->tBox.vX = b->vX;
    b->tBox.vY = b->vY;
    // The label stands to the right of the sprite, so the widths add up while the height is the
    // larger of the two. A 32 by 16 sprite with a 50 by 12 label gives a box of 82 by 16.
    b->tBox.vWidth = Font_GetSpriteWidth(b->aptSprite[0]) + vLabelW;
    b->tBox.vHeight = vFrameH > vLabelH ? vFrameH : vLabelH;
}

QTask* ComputerButtonItem_New(QTask* ptParent, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId,
                              int32 nRightId, int isDisabled, float vX, float vY, int isPressed, Font* ptFont,
                              const char* zLabel, Font* ptNormal, Font* ptHighlighted, Font* ptPressed,
                              MenuItemCallback pfCallback) {
    QTask* ptItem = QTask_New(ptParent, computer.eButtonItem, nullptr, __FILE__, __LINE__);
    ComputerButtonItem* b = ComputerButtonItem_Of(ptItem);
    MenuItem_Init(ptItem, nItemId, nUpId, nDownId, nLeftId, nRightId, isDisabled, pfCallback);
    b->isPressed = (uint8)(isPressed != 0);
    // The button only borrows its sprites: its delete handler frees the label and leaves these
    // alone, so they must stay loaded for as long as the button lives.
    b->aptSprite[0] = ptNormal;
    b->aptSprite[1] = ptHighlighted;
    b->aptSprite[2] = ptPressed;
    b->vX = vX;
    b->vY = vY;
    // A null or empty label makes a button of the sprite alone. The drawing, the box and the
    // delete handler all allow for the missing text.
    b->ptText = zLabel && zLabel[0] ? Computer_NewText(ptFont, vX + Font_GetSpriteWidth(ptNormal), vY, zLabel, 1)
                                    : nullptr;
    ComputerButtonItem_UpdateBox(b);
    return ptItem;
}

void ComputerButtonItem_SetPosition(QTask* ptItem, float vX, float vY) {
    ComputerButtonItem* b = ComputerButtonItem_Of(ptItem);
    b->vX = vX;
    b->vY = vY;
    // The label has a position of its own and must be moved along, again by the width of the
    // normal sprite as when the button was made.
    if (b->ptText) ScreenText_SetPosition(b->ptText, vX + Font_GetSpriteWidth(b->aptSprite[0]), vY);
    ComputerButtonItem_UpdateBox(b);
}

static void ComputerButtonItem_DrawHandler(QTask* ptQTask, void*) {
    ComputerButtonItem* b = ComputerButtonItem_Of(ptQTask);
    // The pressed sprite shows only while the item is active. A button with isPressed set that is
    // not active is drawn with the normal one.
    const Font* ptSprite = !b->tItem.tItem.isActive ? b->aptSprite[0] : b->isPressed ? b->aptSprite[2] : b->aptSprite[1];
    if (ptSprite) Draw2D_SpriteZ(0, ptSprite, b->vX, b->vY, 128.0f, 128.0f, 128.0f, 0x400c0000u, 0, COMPUTER_TEXT_DEPTH);
    if (b->ptText) ScreenText_Draw(b->ptText);
}

static void ComputerButtonItem_DeleteHandler(QTask* ptQTask) {
    ComputerButtonItem* b = ComputerButtonItem_Of(ptQTask);
    if (b->ptText) ScreenText_Free(b->ptText);
    b->ptText = nullptr;
}

static void ComputerButtonItem_HitboxHandler(QTask* ptQTask, void* pxContext) {
    ComputerButtonItem* b = ComputerButtonItem_Of(ptQTask);
    MenuItem_AddHitBox(static_cast<List*>(pxContext), &b->tBox, ptQTask, b->tBox.vX, b->tBox.vY, b->tBox.vWidth,
                       b->tBox.vHeight);
}

/*
==============================================================================
TAB BUTTONS
==============================================================================
*/
void Computer_TabButtonCallback(QTask* ptItem, const MenuItemActivation* ptActivation) {
    MenuItemFields* f = &reinterpret_cast<MenuItem*>(ptItem)->tItem;
    Computer_PlayHighlightSound(ptItem);
    ComputerMenu* m = computer.ptCurrent;
    // During a drag the tabs are switched off, so that passing over one or letting go there does
    // not change the page. The first callback after the drag enables the tab again below.
    if (m && m->isDragging) {
        f->isActive = 0;
        f->isDisabled = 1;
        return;
    }
    f->isDisabled = 0;
    if (!(ComputerMenu_GetPressed() & MENUITEM_INPUT_SELECT) || ptActivation->nItemId != f->nItemId) return;
    Computer_PlaySound("mapcomp_01");
    // A tab's item id is its page number, so the id can be used as the request. Ids outside the
    // page range only make the sound.
    if (ptActivation->nItemId >= COMPUTER_PAGE_MAP && ptActivation->nItemId <= COMPUTER_PAGE_HQ)
        ComputerMenu_SetRequestedPage(ptActivation->nItemId);
}

// In spite of its name this draws nothing: it makes the tab buttons under the menu's item task,
// links them for the arrow keys and returns that task so the page can add its own items. The last
// and first button come back through the two pointers, each of which may be null.
QTask* Computer_DrawScreenFrame(QTask* ptPage, QTask** pptLast, QTask** pptFirst, int32 nPage) {
    // Drops the press that led to this page, so that the same click does not also act on the new
    // page's items.
    ComputerMenu_ClearPressed();
    QTask* ptItemTask = ComputerMenu_GetItemTask();
    // An item task that is still alive is used again, and only when there is none is one made as a
    // child of the page.
    if (!ptItemTask) ptItemTask = MenuItemTask_New(ptPage);
    ComputerMenu_SetItemTask(ptItemTask);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    Font* ptFont = Computer_GetFont(3);
    const int32 eLanguage = Config_GetLanguage();
    // The height of the lowest tab as a share of the screen. Tabs stack upwards from it: at 480
    // rows the first stands at 364, the next at 348 and the third at 332.
    float f = 0.7583333f;
    QTask* ptFirst = nullptr;
    QTask* ptPrevious = nullptr;
    struct Tab {
        int32 nId;
        const char* zKey;
        int isOffered;
    };
    // A page leaves out its own tab. The HQ tab is also missing in multiplayer and the map tab
    // while the map is not available, and the tabs that remain close up without a gap.
    const Tab atTabs[4] = {
        {COMPUTER_PAGE_HQ, "computer/ZUL HQ", nPage != COMPUTER_PAGE_HQ && Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER},
        {COMPUTER_PAGE_MAP, "computer/MAP", nPage != COMPUTER_PAGE_MAP && computer.isMapAvailable},
        {COMPUTER_PAGE_OBJECTIVES, "computer/OBJECTIVES", nPage != COMPUTER_PAGE_OBJECTIVES},
        {COMPUTER_PAGE_LOG, "computer/LOG", nPage != COMPUTER_PAGE_LOG},
    };
    for (const Tab& t : atTabs) {
        if (!t.isOffered) continue;
        // Down and right lead to the tab made before, which lies one row lower. The first tab has
        // none and gets 0 for now, until the ring is closed after the loop.
        int32 nPrevId = ptPrevious ? MenuItem_GetFields(ptPrevious)->nItemId : 0;
        QTask* ptButton = ComputerTextItem_New(ptItemTask, t.nId, 0, nPrevId, 0, nPrevId, 0, 0.15625f * W, f * H,
                                               ptFont, Language_GetString(t.zKey, eLanguage, 1), 1, 2,
                                               Computer_TabButtonCallback);
        if (ptPrevious) {
            MenuItemFields* p = MenuItem_GetFields(ptPrevious);
            // The opposite link can only be set now, since the id of the tab above was not known
            // when the lower one was made.
            p->nUpId = p->nLeftId = t.nId;
        }
        if (!ptFirst) ptFirst = ptButton;
        ptPrevious = ptButton;
        f = t.nId == COMPUTER_PAGE_HQ ? 0.72499996f : f - 0.033333335f;
    }
    QTask* ptLast = ptPrevious;
    if (ptFirst) {
        MenuItemFields* a = MenuItem_GetFields(ptFirst);
        MenuItemFields* z = MenuItem_GetFields(ptLast);
        // Joins the two ends into a ring. With HQ, OBJECTIVES and LOG made in that order, down
        // from HQ goes to LOG and up from LOG goes to HQ. A single tab is linked to itself.
        a->nDownId = a->nRightId = z->nItemId;
        z->nUpId = z->nLeftId = a->nItemId;
        // The remembered item is the first tab, the lowest on screen, while the menu event goes to
        // the last one made, the topmost. The run handler uses the remembered one when an arrow is
        // pressed and no item is active.
        if (computer.ptCurrent) computer.ptCurrent->nHotItem = a->nItemId;
        MenuItem_SendMenuEvent(ptItemTask, z->nItemId);
    }
    if (pptLast) *pptLast = ptLast;
    if (pptFirst) *pptFirst = ptFirst;
    return ptItemTask;
}

/*
==============================================================================
THE MENU
==============================================================================
*/
QTask* ComputerMenu_GetItemTask(void) {
    ComputerMenu* m = computer.ptCurrent;
    // The menu holds its item task through a reference, not a plain pointer, because the task is
    // deleted with its page. After that the lookup gives null, which callers must expect.
    if (!m || !m->ptItemTaskRef) return nullptr;
    return static_cast<QTask*>(QReference_GetObjectOrNull(m->ptItemTaskRef));
}

void ComputerMenu_SetItemTask(QTask* ptItemTask) {
    ComputerMenu* m = computer.ptCurrent;
    if (!m) return;
    // The old reference has to go back to its pool before a new one takes its place, or it would
    // be lost. Passing null only drops the old one.
    if (m->ptItemTaskRef) QReference_DeleteAndClear(&m->ptItemTaskRef, &QTask_tQTaskRefMemPool);
    if (ptItemTask) m->ptItemTaskRef = QTaskRef_New(ptItemTask, __FILE__, __LINE__);
}

// The menu's parent: the game viewport, else the game screen, else the Flow's screen.
static QTask* ComputerMenu_Parent(void) {
    if (computer.ptParent) return computer.ptParent;
    QTask* ptScreen = Game_GetGameScreen();
    if (ptScreen) {
        ViewportQTask* ptViewport = GameScreen_GetViewport(reinterpret_cast<GameScreen*>(ptScreen));
        // A game screen that has no viewport becomes the parent itself.
        return ptViewport ? &ptViewport->tQTask : ptScreen;
    }
    return Flow_GetScreen();
}

QTask* ComputerMenu_Open(int32 nPage) {
    // Any other page number ends the game. This also catches 0, the value that stands for no page.
    if (nPage < COMPUTER_PAGE_MAP || nPage > COMPUTER_PAGE_HQ) Error_FatalExit("No New function for menu!!");
    computer.nPage = nPage;
    // QTask_New runs the create handler, which sets ptCurrent, and the next line depends on that.
    // A menu that already exists is used again, and its old page is not removed here: the run
    // handler does that before it calls this.
    if (!computer.ptCurrent) QTask_New(ComputerMenu_Parent(), computer.eType, nullptr, __FILE__, __LINE__);
    QTask* ptMenu = &computer.ptCurrent->tQTask;
    switch (nPage) {
        case COMPUTER_PAGE_MAP:
            // A level with plans shows them on page 1 in place of the map.
            if (ComputerPlan_GetCount() > 0) return ComputerPlanMenu_New(ptMenu);
            return ComputerMap_New(ptMenu);
        case COMPUTER_PAGE_OBJECTIVES: return ComputerObjectives_New(ptMenu);
        case COMPUTER_PAGE_LOG: return ComputerLog_New(ptMenu);
        default: return ComputerSaveMenu_New(ptMenu);
    }
}

// Returns 1 when there is nothing left to wait for and 0 otherwise. The first call for another
// page gives 0 and notes the request, and a call after the switch gives 1.
int32 ComputerMenu_RequestPage(int32 nPage) {
    if (nPage == computer.nPage) return 1;
    // An unavailable map is never requested. The answer is 1 only on the objectives page, which so
    // stands in for the map, and 0 on any other page.
    if (nPage == COMPUTER_PAGE_MAP && !computer.isMapAvailable) return computer.nPage == COMPUTER_PAGE_OBJECTIVES;
    ComputerMenu_SetRequestedPage(nPage);
    return 0;
}

// The devices and the current player as the menu's input of one tick.
static void ComputerMenu_ReadDevices(ComputerMenuInput* ptInput) {
    *ptInput = ComputerMenuInput{};
    // The pointer is moved by the player's turn and look channels and not by the mouse position.
    // Without a player both stay 0 and the pointer rests.
    if (HumanPlayer* p = ComputerMenu_GetPlayer()) {
        ptInput->vLookX = p->tHuman.avChannel[HUMANINPUT_TURN];
        ptInput->vLookY = p->tHuman.avChannel[HUMANINPUT_LOOK];
        uint32 nBits = 0;
        if (p->tHuman.avChannel[HUMANINPUT_ZOOM_IN] != 0.0f) nBits |= 0x2000000;
        if (p->tHuman.avChannel[HUMANINPUT_ZOOM_OUT] != 0.0f) nBits |= 0x4000000;
        ptInput->nPlayerButtons = nBits;
    }
    const MouseState* ptMouse = Mouse_GetState();
    if (ptMouse) {
        ptInput->isLeftHeld = ptMouse->anDown[0] != 0;
        ptInput->isRightHeld = ptMouse->anDown[1] != 0;
        ptInput->nMouseButtons = ptMouse->nButtonMask;
    }
    const uint8* k = Keyboard_GetState();
    const uint8* l = Keyboard_GetPreviousState();
    // Both the current and the previous key state are needed to tell a new press from a held key.
    // If either is missing, all keys count as up.
    if (k && l) {
        auto Down = [&](int n) { return (k[n] & 0x80) != 0; };
        // True only in the tick a key goes down. With 0 before and 0x80 now both tests hold, and a
        // tick later, with 0x80 in both, only Down does.
        auto Went = [&](int n) { return (k[n] & 0x80) && !(l[n] & 0x80); };
        // Enter has two key codes, and so has Ctrl further down: either key of the pair will do.
        ptInput->isEnterPressed = Went(0x1C) || Went(0x9C);
        ptInput->isUpPressed = Went(0xC8);
        ptInput->isDownPressed = Went(0xD0);
        ptInput->isLeftPressed = Went(0xCB);
        ptInput->isRightPressed = Went(0xCD);
        ptInput->isUpHeld = Down(0xC8);
        ptInput->isDownHeld = Down(0xD0);
        ptInput->isLeftKeyHeld = Down(0xCB);
        ptInput->isRightKeyHeld = Down(0xCD);
        ptInput->isCtrlHeld = Down(0x1D) || Down(0x9D);
        ptInput->isHomePressed = Went(0xC7);
    }
}

static void ComputerMenu_CreateHandler(QTask* ptQTask, void*) {
    ComputerMenu* m = ComputerMenu_Of(ptQTask);
    // Published first, because ComputerMenu_Open and the page constructors find the menu only
    // through this pointer.
    computer.ptCurrent = m;
    m->ptItemTaskRef = nullptr;
    m->isDragging = 0;
    m->nButtons = m->nPressed = m->nReleased = m->nRequestedPage = m->nHotItem = 0;
    m->vCursorX = 0.5f * Computer_ScreenWidth();
    m->vCursorY = 0.5f * Computer_ScreenHeight();
    computer.vMoveX = computer.vMoveY = 0.0f;
    RenderView_Init(&m->tView, 1);
}

static void ComputerMenu_RunHandler(QTask* ptQTask) {
    ComputerMenu* m = ComputerMenu_Of(ptQTask);
    // In a paused game only the map page keeps running. No input is read and no page is switched,
    // so a request made earlier waits until the game goes on.
    if (Game_IsPaused()) {
        for (QTask* c = QTask_GetFirstChild(ptQTask); c; c = QTask_GetNextSibling(c))
            if (QTask_GetType(c) == ComputerMap_GetTaskType()) QTask_TriggerOptionalQTaskEventNoContext(c, QTASK_EVENT_RUN);
        return;
    }
    // The switch is made here, before any child runs, because the request may come from a tab's
    // own callback. Deleting the page there would remove the item whose code is still running.
    if (m->nRequestedPage) {
        int32 nPage = m->nRequestedPage;
        QTask_DeleteChildren(ptQTask);
        ComputerMenu_SetItemTask(nullptr);
        // Cleared before the new page is made, so that a request the page makes while it is being
        // built is kept for the next tick.
        m->nRequestedPage = 0;
        ComputerMenu_Open(nPage);
    }
    ComputerMenuInput& in = computer.tInput;
    (computer.pfReader ? computer.pfReader : ComputerMenu_ReadDevices)(&in);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    computer.vMoveX = 2.0f * in.vLookX;
    computer.vMoveY = 2.0f * in.vLookY;
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    if (ptProfile && !ptProfile->isMouseNormal) computer.vMoveY = -computer.vMoveY;
    // In a drag the cursor holds still and only vMoveX and vMoveY carry the motion. Otherwise a
    // look value of 0.01 moves the cursor 6.4 pixels on a screen 640 wide.
    if (!m->isDragging) {
        m->vCursorX += computer.vMoveX * 0.5f * W;
        m->vCursorY += computer.vMoveY * 0.5f * H;
        // Keeps the cursor on the device's glass. At 640 by 480 it can go from 80 to 570 across
        // and from 40 to 380 down.
        const float vX0 = W * 0.125f, vX1 = W - W * 0.109375f;
        const float vY0 = H * 0.083333336f, vY1 = H - H * 0.20833333f;
        m->vCursorX = m->vCursorX < vX0 ? vX0 : m->vCursorX > vX1 ? vX1 : m->vCursorX;
        m->vCursorY = m->vCursorY < vY0 ? vY0 : m->vCursorY > vY1 ? vY1 : m->vCursorY;
    }
    QTask* ptItems = ComputerMenu_GetItemTask();
    if ((computer.vMoveX != 0.0f || computer.vMoveY != 0.0f) && ptItems) {
        // Remembers the item last lit while the pointer moved, so the arrow keys can take up from
        // there once the pointer has left it.
        if (QTask* ptActive = MenuItem_FindActive(ptItems)) m->nHotItem = MenuItem_GetFields(ptActive)->nItemId;
    }
    int32 nBits = 0;
    // The mouse button counts for as long as it is held, but Enter only in the tick it goes down.
    // An Enter press is therefore released again one tick later, however long the key is held.
    if (in.isLeftHeld || in.isEnterPressed) nBits |= MENUITEM_INPUT_SELECT;
    if (in.isRightHeld) nBits |= MENUITEM_INPUT_SECOND;
    if (in.isUpPressed) nBits |= MENUITEM_INPUT_UP;
    if (in.isDownPressed) nBits |= MENUITEM_INPUT_DOWN;
    if (in.isLeftPressed) nBits |= MENUITEM_INPUT_LEFT;
    if (in.isRightPressed) nBits |= MENUITEM_INPUT_RIGHT;
    // With Ctrl the arrows scroll the map, so they must not move between the items as well.
    if (in.isCtrlHeld) nBits &= ~(MENUITEM_INPUT_UP | MENUITEM_INPUT_DOWN | MENUITEM_INPUT_LEFT | MENUITEM_INPUT_RIGHT);
    const int isArrow = in.isUpPressed || in.isDownPressed || in.isLeftPressed || in.isRightPressed;
    if (ptItems) {
        // Has to come before the input is sent, so that the arrow starts out from the remembered
        // item and not from none.
        if (isArrow && m->nHotItem && !MenuItem_FindActive(ptItems)) MenuItem_SendMenuEvent(ptItems, m->nHotItem);
        if (in.isLeftHeld) {
            // While the left button is held, the items first get an input at 0, 0 with no buttons,
            // then the real one. The real one must come last, as it carries the true cursor
            // position.
            MenuItemInput tMoved = {0, 0, 0};
            MenuItem_SendInput(ptItems, &tMoved);
        }
        MenuItemInput tInput = {(int32)m->vCursorX, (int32)m->vCursorY, nBits};
        MenuItem_SendInput(ptItems, &tInput);
    }
    // Both edges compare with the buttons of the last tick, so nButtons may only be overwritten
    // after them. If SELECT was held and now SELECT and UP are, pressed holds UP alone and
    // released is empty.
    m->nPressed = nBits & ~m->nButtons;
    m->nReleased = m->nButtons & ~nBits;
    m->nButtons = nBits;
    // The pages run last, so they see this tick's cursor and edges.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void ComputerMenu_DrawHandler(QTask* ptQTask, void* pxContext) {
    ComputerMenu* m = ComputerMenu_Of(ptQTask);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    RenderViewRect tRect = {0.0f, 0.0f, W, H};
    RenderView_SetViewport(&m->tView, &tRect);
    // The lists are emptied on each draw before anything is added, since everything below is made
    // anew every time.
    RenderQueue_InitLists(m->tView.ptLists, m->tView.nLists);
    RenderView_Queue(&m->tView, 1);
    // A list draws its strips last made first: what must lie on top is made first. From the top
    // down: the pointer, the lamp, the device's frame, the screen filter, the page with its
    // items, the tabs' box, and under the text pages their black (the map and the plan show the
    // level or the picture there instead).
    const Font* ptPointer = Computer_GetSprite(m->isDragging ? "COMPUTER:pointer_hand.spr" : "COMPUTER:pointer.spr");
    if (ptPointer)
        Draw2D_SpriteZ(0, ptPointer, m->vCursorX - 0.5f * Font_GetSpriteWidth(ptPointer),
                       m->vCursorY - 0.5f * Font_GetSpriteHeight(ptPointer), 128.0f, 128.0f, 128.0f,
                       0x80000 | COMPUTER_STRIPS, 0, 600.0f);
    const uint32 k = Computer_Random() % 12u;
    // The value climbs from 0 to 6 and falls back to 1 over the twelve draws of k. That gives a
    // brightness from 38.4 to 48.64: for k 8 the step is 4 and the lamp gets about 45.2.
    const float vLamp = ((float)(k < 6 ? k : 12 - k) * 0.013333333f + 0.3f) * 128.0f;
    if (const Font* ptGlow = Computer_GetSprite("COMPUTER:glowsprite.spr"))
        Draw2D_SpriteQuadZW(ptGlow, 0.21875f * W, 0.8f * H, 0.31875f * W, 0.8f * H, 0.21875f * W, 0.93333334f * H,
                            0.31875f * W, 0.93333334f * H, vLamp, vLamp, vLamp, 1.0f, 602.0f, 0,
                            0x80000 | COMPUTER_STRIPS, 0);
    if (computer.isOverlay)
        Draw2D_SpriteQuadZW(&computer.tOverlay, 0.0f, 0.0f, W, 0.0f, 0.0f, H, W, H, 128.0f, 128.0f, 128.0f, 1.0f,
                            601.0f, 0, 0x80000 | COMPUTER_STRIPS, 0);
    // The filter gets a copy it may change. Comparing the copy with the stored flag shows the
    // moment the crack flips, and only then is one of the two sounds played, in turn.
    int32 isBroken = computer.isBroken;
    Display_DrawComputerFilter(&isBroken);
    if (isBroken != computer.isBroken) {
        Computer_PlaySound(computer.isBrokenSoundTwo ? "mcbroken_02" : "mcbroken_01");
        computer.isBrokenSoundTwo = !computer.isBrokenSoundTwo;
        computer.isBroken = isBroken;
    }
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
    // At 640 by 480 this box starts at 92, 324 and is 100 wide and 60 high, so it lies behind the
    // tabs, whose texts start at x 100 and at y 332, 348 and 364.
    Draw2D_RectZ(0.14375f * W, 0.675f * H, 0.15625f * W, 0.125f * H, 80.0f, 80.0f, 80.0f, COMPUTER_STRIPS, 0,
                 COMPUTER_PAGE_DEPTH);
    // Takes the first child to be the page, so nothing else may be made under the menu before it.
    QTask* ptPage = QTask_GetFirstChild(ptQTask);
    const uint16 ePage = ptPage ? QTask_GetType(ptPage) : QTASK_TYPE_UNDEFINED;
    if (ptPage && ePage != ComputerMap_GetTaskType() && ePage != ComputerPlanMenu_GetTaskType()) Computer_DrawBlackPage();
}

static void ComputerMenu_DeleteHandler(QTask* ptQTask) {
    ComputerMenu* m = ComputerMenu_Of(ptQTask);
    // The children go first, while ptCurrent and the item task reference are still valid, because
    // their delete handlers may ask for them.
    QTask_DeleteChildren(ptQTask);
    if (m->ptItemTaskRef) QReference_DeleteAndClear(&m->ptItemTaskRef, &QTask_tQTaskRefMemPool);
    RenderView_Free(&m->tView);
    // Cleared only if it still points to this menu, so that a newer one would not be lost.
    if (computer.ptCurrent == m) computer.ptCurrent = nullptr;
    computer.nPage = 0;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
// The level load takes the device's resources and the game's deletion frees them.
static const GameSlots computer_tGameSlots = [] {
    // The slots not named here stay null. The table is static because its address is given to the
    // game on registering and again on removing, so it must last and be the same both times.
    GameSlots t{};
    t.pfLoadComputerMenu = ComputerMenu_LoadResources;
    t.pfFreeComputerMenu = ComputerMenu_FreeResources;
    return t;
}();

// The screen and the menu item types must be registered before the computer's, as their events go
// into the handler tables and MenuItem is the base of both item types.
void ComputerMenu_RegisterTaskType(void) {
    Game_InstallSlots(&computer_tGameSlots);
    File_RegisterAlias(COMPUTER_ALIAS, "LOCAL:computer/");
    computer.eType = QTaskType_New("ComputerMenu", (int32)sizeof(ComputerMenu), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, ComputerMenu_CreateHandler},
        {QTASK_EVENT_RUN, ComputerMenu_RunHandler},
        {QTASK_EVENT_DELETE, ComputerMenu_DeleteHandler},
        {Screen_GetDrawEvent(), ComputerMenu_DrawHandler},
    };
    QTASK_LINK_HANDLERS(computer.eType, atHandlers);
    computer.isMapAvailable = 1;
}

// Undoes the registration. The map and item types are taken down by functions of their own, and no
// computer task may be alive by then.
void ComputerMenu_UnregisterTaskType(void) {
    QTaskType_Delete(computer.eType);
    computer.eType = QTASK_TYPE_UNDEFINED;
    File_UnregisterAlias(COMPUTER_ALIAS);
    Game_RemoveSlots(&computer_tGameSlots);
}

void ComputerTextItem_RegisterTaskType(void) {
    computer.eTextItem =
        QTaskType_New("ComputerTextItem", (int32)sizeof(ComputerTextItem), MenuItem_GetTaskType(), 0, 0);
    // There is no create handler here: ComputerTextItem_Setup fills in the item after it is made.
    // The table is built at run time because the draw and hit box events are numbers asked from
    // other modules.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_DELETE, ComputerTextItem_DeleteHandler},
        {Screen_GetDrawEvent(), ComputerTextItem_DrawHandler},
        {MenuItem_GetHitboxEvent(), ComputerTextItem_HitboxHandler},
    };
    QTASK_LINK_HANDLERS(computer.eTextItem, atHandlers);
}

void ComputerTextItem_UnregisterTaskType(void) {
    QTaskType_Delete(computer.eTextItem);
    computer.eTextItem = QTASK_TYPE_UNDEFINED;
}

void ComputerButtonItem_RegisterTaskType(void) {
    computer.eButtonItem =
        QTaskType_New("ComputerButtonItem", (int32)sizeof(ComputerButtonItem), MenuItem_GetTaskType(), 0, 0);
    // As with the text items, the constructor fills in the fields, so only deleting, drawing and
    // reporting the hit box need handlers.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_DELETE, ComputerButtonItem_DeleteHandler},
        {Screen_GetDrawEvent(), ComputerButtonItem_DrawHandler},
        {MenuItem_GetHitboxEvent(), ComputerButtonItem_HitboxHandler},
    };
    QTASK_LINK_HANDLERS(computer.eButtonItem, atHandlers);
}

void ComputerButtonItem_UnregisterTaskType(void) {
    QTaskType_Delete(computer.eButtonItem);
    computer.eButtonItem = QTASK_TYPE_UNDEFINED;
}
