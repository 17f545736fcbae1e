// The mission score panel (see missionscorescreen.h). Every text is made and laid out once when
// the panel is built; a frame only draws. A value in red is a category that keeps the player from
// the next rank.
#include "menus/hud/missionscorescreen.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/input.h"
#include "app/textgrid.h"
#include "app/appslots.h"
#include "app/flow.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "menus/menustats.h"
#include "game/savegame.h"
#include "game/game.h"
#include "menus/introscreen.h"
#include "menus/hud/missionscore.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screentext.h"

// The keyboard's Space key (DirectInput code).
enum { MISSIONSCORESCREEN_KEY_SPACE = 0x39 };

// Shows a mission record as a table of texts with the thresholds of the next rank beside it, until
// Space is pressed. MissionScoreScreen_New drives the building: it loads the fonts, fills the
// cells, creates a screen text for each and lays them out. The draw handler then only queues the
// finished pieces, and the delete handler gives back the view, texts and fonts. The game and the
// statistics menu get their panels through two makers that registration hands to them.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} mscreen;

static MissionScoreScreen* MissionScoreScreen_Of(QTask* ptQTask) { return reinterpret_cast<MissionScoreScreen*>(ptQTask); }
uint16 MissionScoreScreen_GetTaskType(void) { return mscreen.eType; }

// Meaningful once the panel is built, since the layout settles the final size.
void MissionScoreScreen_GetSize(const QTask* ptPanel, float* pvWidth, float* pvHeight) {
    const MissionScoreScreen* s = reinterpret_cast<const MissionScoreScreen*>(ptPanel);
    *pvWidth = s->vWidth;
    *pvHeight = s->vHeight;
}

void MissionScoreScreen_GetPosition(const QTask* ptPanel, float* pvX, float* pvY) {
    const MissionScoreScreen* s = reinterpret_cast<const MissionScoreScreen*>(ptPanel);
    *pvX = s->vX;
    *pvY = s->vY;
}

static void MissionScoreScreen_SetCell(MissionScoreScreen* s, int32 nRow, int32 nColumn, const char* zText,
                                       int isRed) {
    MissionScoreCell* c = &s->atCells[nRow][nColumn];
    // Longer text is cut to fit the cell and still ends with a zero.
    snprintf(c->zText, sizeof(c->zText), "%s", zText);
    c->isRed = (uint8)isRed;
}

static void MissionScoreScreen_SetLabel(MissionScoreScreen* s, int32 nRow, const char* zKey, int isColon) {
    char z[MISSIONSCORESCREEN_CELL_SIZE];
    snprintf(z, sizeof(z), "%s%s", Language_GetText(zKey), isColon ? ":" : "");
    MissionScoreScreen_SetCell(s, nRow, 0, z, 0);
}

// The texts of the cells: labels, values achieved (red where not met) and the next rank's targets.
static void MissionScoreScreen_FillCells(MissionScoreScreen* s, const MissionScore* r, const float* avThreshold) {
    // A missing threshold list counts as all zeros and a missing record as an empty one, so the
    // code below needs no null tests.
    static const float avNone[MISSIONSCORE_THRESHOLDS] = {};
    if (!avThreshold) avThreshold = avNone;
    MissionScore tEmpty{};
    if (!r) r = &tEmpty;
    uint8 aisMet[MISSIONSCORE_CATEGORIES];
    // aisMet describes the rank tried just before the one earned, that is, the next better one.
    // Its unmet categories are therefore the ones to show in red.
    s->nRank = MissionScore_GetRank(r, avThreshold, aisMet);
    // With the best rank earned there is no target, and the third column stays empty. An unranked
    // record (-1) aims at rank 0.
    int32 nTarget = s->nRank < MISSIONSCORE_RANKS - 1 ? s->nRank + 1 : -1;
    char z[MISSIONSCORESCREEN_CELL_SIZE];
    MissionScoreScreen_SetLabel(s, 0, "Category", 0);
    MissionScoreScreen_SetCell(s, 0, 1, Language_GetText("Achieved"), 0);
    if (nTarget >= 0) MissionScoreScreen_SetCell(s, 0, 2, Language_GetText("Target"), 0);
    // Row, its category and its label.
    static const struct {
        // The loads category has no row, as it is not rated.
        int32 nRow, eCategory;
        const char* zKey;
    } atRows[] = {{1, MISSIONSCORE_TIME, "Time To Complete Mission"},
                  {2, MISSIONSCORE_SPOTTED, "Times Spotted"},
                  {3, MISSIONSCORE_HEALTH, "Health"},
                  {4, MISSIONSCORE_ACCURACY, "Accuracy"}};
    for (const auto& tRow : atRows) {
        if (avThreshold[tRow.eCategory * 3] < 0.0f) continue;  // switched off: the row stays empty
        MissionScoreScreen_SetLabel(s, tRow.nRow, tRow.zKey, 1);
        // For a record of the best rank every category is met, so nothing turns red.
        int isRed = !aisMet[tRow.eCategory];
        switch (tRow.eCategory) {
            case MISSIONSCORE_TIME: Game_FormatTicks(r->nTicks, z, (int32)sizeof(z)); break;
            case MISSIONSCORE_SPOTTED: snprintf(z, sizeof(z), "%i", (int)r->nSpotted); break;
            case MISSIONSCORE_HEALTH: snprintf(z, sizeof(z), "%i%%", (int)r->nHealth); break;
            default:
                // Without shots there is no percentage to work out, and the division below would
                // fail.
                if (r->nShots == 0) {
                    snprintf(z, sizeof(z), "%s", Language_GetText("Not Available"));
                } else {
                    int32 nAccuracy = r->nHits * 100 / r->nShots;
                    // Only the display is capped: 5 hits from 4 shots give 125 and are shown as
                    // 100%, while the rating uses the uncapped value.
                    snprintf(z, sizeof(z), "%i%%", (int)(nAccuracy > 100 ? 100 : nAccuracy));
                }
                break;
        }
        MissionScoreScreen_SetCell(s, tRow.nRow, 1, z, isRed);
        if (nTarget < 0) continue;
        // Cut to a whole number, as the rating does, so the target shown is the one applied.
        int32 nLimit = (int32)avThreshold[tRow.eCategory * 3 + nTarget];
        // Time thresholds are in seconds and the formatter takes ticks, 30 a second: a limit of 90
        // is passed as 2700.
        if (tRow.eCategory == MISSIONSCORE_TIME)
            Game_FormatTicks(nLimit * 30, z, (int32)sizeof(z));
        else
            snprintf(z, sizeof(z), tRow.eCategory == MISSIONSCORE_SPOTTED ? "%i" : "%i%%", (int)nLimit);
        MissionScoreScreen_SetCell(s, tRow.nRow, 2, z, 0);
    }
    MissionScoreScreen_SetLabel(s, 5, "Rank", 1);
    // z first receives the text key, which the next line looks up in the language texts.
    MissionScore_GetRankName(r->eDifficulty, s->nRank, z, (int32)sizeof(z));
    MissionScoreScreen_SetCell(s, 5, 1, Language_GetText(z), 0);
}

// Columns as wide as their widest cell, 30 pixels apart; the title 16 pixels above the rows.
static void MissionScoreScreen_Layout(MissionScoreScreen* s, int isOwnRect, float vCentreX, float vTop) {
    // Measures the columns, places the title and the rows from vTop downwards, and finally sets
    // the panel's height. It needs the cell texts and fonts in place; a missing font measures as
    // 0.
    float avWidth[MISSIONSCORESCREEN_COLUMNS] = {};
    for (auto& atRow : s->atCells)
        for (int32 c = 0; c < MISSIONSCORESCREEN_COLUMNS; c++) {
            float w = s->ptCellFont ? (float)Font_GetTextWidth(atRow[c].zText, s->ptCellFont) : 0.0f;
            if (w > avWidth[c]) avWidth[c] = w;
        }
    // The 60 are the two gaps of 30 between three columns.
    float vTable = avWidth[0] + avWidth[1] + avWidth[2] + 60.0f;
    // In a given rectangle the table starts 5 pixels from its left edge, otherwise it is centred.
    // Widths of 200, 80 and 60 make 400, so around a centre of 320 the columns start at 120, 350
    // and 460.
    float x = isOwnRect ? s->vX + 5.0f : vCentreX - vTable * 0.5f;
    for (int32 c = 0; c < MISSIONSCORESCREEN_COLUMNS; c++) {
        s->avColumnX[c] = x;
        x += avWidth[c] + 30.0f;
    }
    float vRow = s->ptCellFont ? (float)Font_GetLineHeight(s->ptCellFont) : 0.0f;
    float vTitle = s->ptTitleFont ? (float)Font_GetLineHeight(s->ptTitleFont) : 0.0f;
    float y = vTop;
    // Without a title the rows begin right at vTop.
    if (s->ptTitle && s->zTitle[0]) {
        // Fractions are cut so that texts sit on whole pixels, here and for the cells below.
        ScreenText_SetPosition(s->ptTitle, (float)(int32)vCentreX, (float)(int32)y);
        y += vTitle + 16.0f;
    }
    for (int32 nRow = 0; nRow < MISSIONSCORESCREEN_ROWS; nRow++) {
        // Opens a gap of 6 pixels under the headings with the line in its middle; the last row,
        // the rank, gets the same above it.
        if (nRow == 1) {
            s->vLine1Y = y + 3.0f;
            y += 6.0f;
        }
        if (nRow == MISSIONSCORESCREEN_ROWS - 1) {
            s->vLine2Y = y + 3.0f;
            y += 6.0f;
        }
        for (int32 c = 0; c < MISSIONSCORESCREEN_COLUMNS; c++) {
            ScreenText* ptText = s->atCells[nRow][c].ptText;
            if (ptText) ScreenText_SetPosition(ptText, (float)(int32)s->avColumnX[c], (float)(int32)y);
        }
        // A row whose category is switched off is empty but still takes its height.
        y += vRow;
    }
    s->vLineX0 = s->avColumnX[0];
    s->vLineX1 = s->avColumnX[0] + vTable - 30.0f;
    // Shrinks the panel to the table with 10 pixels on either side: a table of 400 around 320
    // gives vX 110 and width 420. A given rectangle keeps its own left edge and width.
    if (!isOwnRect) {
        s->vX = vCentreX - vTable * 0.5f - 10.0f;
        s->vWidth = vTable + 20.0f;
    }
    // Replaces the height in both cases, also one given by the caller. The 10 pixels below match
    // those the caller leaves above vTop.
    s->vHeight = y - s->vY + 10.0f;
}

// Returns null when both record and thresholds are missing; either one alone is enough. The
// position and size arguments count only with MISSIONSCORESCREEN_OWN_RECT.
QTask* MissionScoreScreen_New(int32 bFlags, QTask* ptParent, const MissionScore* ptRecord, const float* avThreshold,
                              int32 nX, int32 nY, int32 nWidth, int32 nHeight, const char* zTitleFont,
                              const char* zCellFont) {
    if (!ptRecord && !avThreshold) return nullptr;
    QTask* ptQTask = QTask_New(ptParent, mscreen.eType, nullptr, __FILE__, __LINE__);
    MissionScoreScreen* s = MissionScoreScreen_Of(ptQTask);
    const DisplayMode* ptMode = Display_GetMode();
    // Without a display mode 640 by 480 is assumed.
    float W = ptMode ? (float)ptMode->nWidth : 640.0f, H = ptMode ? (float)ptMode->nHeight : 480.0f;
    s->isOwnView = !(bFlags & MISSIONSCORESCREEN_NO_VIEW);
    s->isPanel = !(bFlags & MISSIONSCORESCREEN_NO_PANEL);
    s->isTitle = !(bFlags & MISSIONSCORESCREEN_NO_TITLE);
    int isOwnRect = (bFlags & MISSIONSCORESCREEN_OWN_RECT) != 0;
    float vCentreX = 0.5f * W;
    if (isOwnRect) {
        s->vX = (float)nX;
        s->vY = (float)nY;
        s->vWidth = (float)nWidth;
        s->vHeight = (float)nHeight;
        vCentreX = s->vX + s->vWidth * 0.5f;
    } else {
        // Starting values only: on a height of 480 the panel begins at 216, and the layout then
        // replaces left edge, width and height.
        s->vX = 0.0f;
        s->vY = 0.45f * H;
        s->vWidth = W;
        s->vHeight = 0.5f * H - 36.0f;
    }
    RenderView_Init(&s->tView, 1);
    // The view spans the whole display because all positions are in screen pixels.
    RenderViewRect tRect = {0.0f, 0.0f, W, H};
    RenderView_SetViewport(&s->tView, &tRect);
    // Each font obtained here is released once in the delete handler, also when both names are the
    // same.
    s->ptTitleFont = zTitleFont ? FontCache_Get(zTitleFont) : nullptr;
    s->ptCellFont = zCellFont ? FontCache_Get(zCellFont) : nullptr;
    if (s->isTitle) {
        snprintf(s->zTitle, sizeof(s->zTitle), "%s", Language_GetText("Mission Stats"));
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which accented letters can have.
        for (char* pc = s->zTitle; *pc; pc++) *pc = (char)toupper((unsigned char)*pc);
    }
    // Made even when the title is empty, since the next lines write to it without a test.
    s->ptTitle = ScreenText_Create(s->ptTitleFont, 0.0f, 0.0f, s->zTitle);
    s->ptTitle->nFlags |= SCREENTEXT_HAS_Z | TEXTGRID_ALIGN_CENTRE;
    s->ptTitle->vZ = 0.5f;
    // The cells must be filled before their screen texts are made from them, and the layout comes
    // last because it moves those texts.
    MissionScoreScreen_FillCells(s, ptRecord, avThreshold);
    for (auto& atRow : s->atCells)
        for (MissionScoreCell& c : atRow) {
            c.ptText = ScreenText_Create(s->ptCellFont, 0.0f, 0.0f, c.zText);
            if (c.isRed) ScreenText_SetColour(c.ptText, 128.0f, 0.0f, 0.0f);
        }
    MissionScoreScreen_Layout(s, isOwnRect, vCentreX, s->vY + 10.0f);
    return ptQTask;
}

static void MissionScoreScreen_RunHandler(QTask* ptQTask) {
    const uint8* pnKeys = Keyboard_GetState();
    const uint8* pnBefore = Keyboard_GetPreviousState();
    // Reacts only on the tick in which the key goes down, so a Space still held from before does
    // not close the panel. Bit 0x80 marks a pressed key; a missing previous state counts as not
    // pressed.
    if (pnKeys && (pnKeys[MISSIONSCORESCREEN_KEY_SPACE] & 0x80) &&
        !(pnBefore && (pnBefore[MISSIONSCORESCREEN_KEY_SPACE] & 0x80)))
        QTask_Delete(ptQTask);
}

// Queued top first: the list draws what was queued last first.
static void MissionScoreScreen_DrawHandler(QTask* ptQTask, void* pxContext) {
    MissionScoreScreen* s = MissionScoreScreen_Of(ptQTask);
    // Under an intro's picture the screen's own pass would hide the game's panel: the intro draws
    // it after its picture (and says so by its context).
    if (!pxContext && IntroScreen_IsShown() && ptQTask == Game_GetScoreScreen()) return;
    // Without a view of its own the panel sets up no lists here and relies on those of its caller.
    if (s->isOwnView) {
        RenderQueue_InitLists(s->tView.ptLists, s->tView.nLists);
        RenderView_Queue(&s->tView, 1);
    }
    // The two lines belong to the title option: a panel without a title has none.
    if (s->isTitle) {
        Draw2D_Line(s->vLineX0, s->vLine1Y, 0.0f, s->vLineX1, s->vLine1Y, 0.0f, 64.0f, 64.0f, 64.0f, 64.0f, 64.0f, 64.0f,
                    1.0f, 1.0f, 0, 0);
        Draw2D_Line(s->vLineX0, s->vLine2Y, 0.0f, s->vLineX1, s->vLine2Y, 0.0f, 64.0f, 64.0f, 64.0f, 64.0f, 64.0f, 64.0f,
                    1.0f, 1.0f, 0, 0);
    }
    for (auto& atRow : s->atCells)
        for (MissionScoreCell& c : atRow)
            if (c.ptText && c.zText[0]) ScreenText_Draw(c.ptText);
    if (s->ptTitle && s->zTitle[0]) ScreenText_Draw(s->ptTitle);
    // Comes after the texts so that the background ends up behind them.
    if (s->isPanel) {
        float vHalf = s->vHeight * 0.5f;
        Draw2D_GradientRect(s->vX, s->vY, s->vWidth, s->vHeight, 64.0f, 64.0f, 128.0f, 64.0f, 64.0f, 128.0f, 64.0f, 64.0f,
                            75.0f, 64.0f, 64.0f, 75.0f, 0.5f, 0.5f, 0.3f, 0.3f, 1.0f, 0x10000000u, 0);
        // The two edge lines take up the gradient's colours, the bluer one at the top and the
        // darker one in the last pixel row at the bottom.
        Draw2D_Rect(s->vX, s->vY, s->vWidth, 1.0f, 64.0f, 64.0f, 128.0f, 0, 0);
        Draw2D_Rect(s->vX, s->vY + 2.0f * vHalf - 1.0f, s->vWidth, 1.0f, 64.0f, 64.0f, 75.0f, 0, 0);
    }
}

static void MissionScoreScreen_DeleteHandler(QTask* ptQTask) {
    MissionScoreScreen* s = MissionScoreScreen_Of(ptQTask);
    RenderView_Free(&s->tView);
    // Texts go before the fonts they were made with.
    if (s->ptTitle) ScreenText_Free(s->ptTitle);
    s->ptTitle = nullptr;
    for (auto& atRow : s->atCells)
        for (MissionScoreCell& c : atRow) {
            if (c.ptText) ScreenText_Free(c.ptText);
            c.ptText = nullptr;
        }
    if (s->ptTitleFont) FontCache_Release(s->ptTitleFont);
    if (s->ptCellFont) FontCache_Release(s->ptCellFont);
    s->ptTitleFont = s->ptCellFont = nullptr;
}

/*
==============================================================================
THE GAME'S AND THE MENUS' SCORE PAGES
==============================================================================
*/
// The end of a mission keeps the player's record when it is the best of its mission.
static void MissionScoreScreen_TakeBestScore(QTask* ptPlayer) {
    MissionScore tRecord;
    // The record is filled only when the task is a human, so it must not be used otherwise.
    if (MissionScore_GetPlayerRecord(ptPlayer, &tRecord)) MissionScore_GetBestRecord(&tRecord);
}

// After the mission: the player's record without the panel's background, over the loading screen.
static QTask* MissionScoreScreen_NewForPlayer(QTask* ptPlayer, const char* zFont) {
    MissionScore tRecord;
    if (!MissionScore_GetPlayerRecord(ptPlayer, &tRecord)) return nullptr;
    // A level without a settings task passes null, which the panel treats as thresholds of 0.
    MissionScoreSettings* ptSettings = MissionScoreSettings_Get();
    // The four zeros are unused, as the flags do not ask for a given rectangle.
    return MissionScoreScreen_New(MISSIONSCORESCREEN_NO_PANEL, Flow_GetScreen(), &tRecord,
                                  ptSettings ? ptSettings->avThreshold : nullptr, 0, 0, 0, 0, zFont, zFont);
}

// The statistics screen's page of a stored record.
static QTask* MissionScoreScreen_NewForStats(int32 eMode, QTask* ptParent, ConfigMissionStats* ptRecord,
                                             ConfigMissionStats* ptStats, int32 nX, int32 nY, int32 nWidth,
                                             int32 nHeight, const char* zFont, const char* zSecondFont) {
    if (!ptRecord || !ptStats) return nullptr;
    MissionScore tRecord;
    float avThreshold[MISSIONSCORE_THRESHOLDS];
    // The thresholds stored with the record are skipped, because the panel takes them from
    // ptStats.
    MissionScore_FromStats(ptRecord, &tRecord, nullptr);
    memcpy(avThreshold, ptStats->avSettings, sizeof(avThreshold));
    // eMode is handed on as the panel's flags. The local record and thresholds may end with this
    // call, since the panel turns them into texts while it is built.
    return MissionScoreScreen_New(eMode, ptParent, &tRecord, avThreshold, nX, nY, nWidth, nHeight, zFont, zSecondFont);
}

// Starts from an empty table and sets two members by name, so the others keep their defaults.
static const GameSlots mscreen_tGameSlots = [] {
    GameSlots t{};
    t.pfTakeBestScore = MissionScoreScreen_TakeBestScore;
    t.pfNewScoreScreen = MissionScoreScreen_NewForPlayer;
    return t;
}();

void MissionScoreScreen_RegisterTaskType(void) {
    Game_InstallSlots(&mscreen_tGameSlots);
    MenuStatsScreen_SetPageMaker(MissionScoreScreen_NewForStats);
    mscreen.eType = QTaskType_New("MissionScoreScreen", (int32)sizeof(MissionScoreScreen), QTask_GetBaseType(), 0, 0);
    // Built at run time because the draw event is looked up by a call, so the screen's event has
    // to exist before this type registers.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, MissionScoreScreen_RunHandler},
        {QTASK_EVENT_DELETE, MissionScoreScreen_DeleteHandler},
        {Screen_GetDrawEvent(), MissionScoreScreen_DrawHandler},
    };
    QTASK_LINK_HANDLERS(mscreen.eType, atHandlers);
}

// Withdraws both makers before the type is deleted, so that no panel of a deleted type can be
// requested.
void MissionScoreScreen_UnregisterTaskType(void) {
    MenuStatsScreen_SetPageMaker(nullptr);
    Game_RemoveSlots(&mscreen_tGameSlots);
    QTaskType_Delete(mscreen.eType);
    mscreen.eType = QTASK_TYPE_UNDEFINED;
}
