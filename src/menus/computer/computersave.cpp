// The headquarters save page and its slot items (see computersave.h). The states are one table of
// {state, enter, tick}; the items' callbacks only request states, so every change of the page's
// items happens at the start of a tick, never inside the item task's own walk.
//
// A finished upload asks for its save once: the page stays open after the countdown, and asking
// again on every later tick would write the slot anew each tick.
#include "menus/computer/computersave.h"

#include <cstdio>

#include "game/game.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "game/savegame.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "menus/screen.h"
#include "render/draw2d.h"
#include "render/screentext.h"
#include "sound/soundsys.h"

// Runs the page where the player stores the mission in a slot or picks a stored one to load. From
// the main choice, control goes to a slot list, through an overwrite question if the slot is in
// use, then to a progress bar and a closing message. Item callbacks and ticks leave the next state
// in eRequest, and the run handler alone moves it to eState and builds the new items. The page
// writes and reads no save itself: it leaves slot numbers in the player's request fields. The
// callbacks reach the page through ptCurrent, which is null while none is open.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eSlot = QTASK_TYPE_UNDEFINED;
    ComputerSaveMenu* ptCurrent = nullptr;
} computersave;

static ComputerSaveMenu* Save_Of(QTask* ptQTask) { return reinterpret_cast<ComputerSaveMenu*>(ptQTask); }
static SaveSlot* Slot_Of(QTask* ptQTask) { return reinterpret_cast<SaveSlot*>(ptQTask); }

uint16 ComputerSaveMenu_GetTaskType(void) { return computersave.eType; }
uint16 SaveSlot_GetTaskType(void) { return computersave.eSlot; }
ComputerSaveMenu* ComputerSaveMenu_Get(void) { return computersave.ptCurrent; }

static int ComputerSave_IsMultiplayer(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
static const char* ComputerSave_Text(const char* zKey) { return Language_GetText(zKey); }

// Gives the top left corner of a slot's row as fractions of the screen. At 640 by 480, slot 0 lies
// at (100, 120) and each further slot 35 pixels lower. The overwrite question uses the same
// position to line up with its slot.
void SaveSlot_GetPosition(int32 nSlot, float* pvX, float* pvY) {
    *pvX = 0.15625f * Computer_ScreenWidth();
    *pvY = ((float)nSlot * 0.072916664f + 0.25f) * Computer_ScreenHeight();
}

static void ComputerSave_SetColour(ScreenText* ptText, int32 nColour) {
    const float* c = Computer_GetColour(nColour);
    ptText->vRed = c[0];
    ptText->vGreen = c[1];
    ptText->vBlue = c[2];
}

/*
==============================================================================
ITEM CALLBACKS
==============================================================================
*/
static void ComputerSave_Request(int32 eState) {
    // There is room for one request, so a later one in the same tick replaces the earlier. It
    // takes effect when the run handler reaches its request check.
    if (computersave.ptCurrent) computersave.ptCurrent->eRequest = eState;
}

static void ComputerSave_ItemCallback(QTask* ptItem, const MenuItemActivation* ptActivation) {
    Computer_PlayHighlightSound(ptItem);
    if (!Computer_IsSelected(ptItem, ptActivation)) return;
    ComputerSaveMenu* s = computersave.ptCurrent;
    if (!s) return;
    switch (ptActivation->nItemId) {
        case COMPUTERSAVE_ID_UPLOAD:
            // An empty battery refuses the upload here, with a different sound and no change of
            // state.
            if (s->vBattery > 0.0f) {
                Computer_PlaySound("mapcomp_01");
                ComputerSave_Request(COMPUTERSAVE_UPLOAD);
            } else {
                Computer_PlaySound("mapcomp_06");
            }
            break;
        case COMPUTERSAVE_ID_DOWNLOAD:
            Computer_PlaySound("mapcomp_01");
            ComputerSave_Request(COMPUTERSAVE_DOWNLOAD);
            break;
        case COMPUTERSAVE_ID_CANCEL:
            Computer_PlaySound("mapcomp_02");
            ComputerSave_Request(COMPUTERSAVE_MAIN);
            break;
        case COMPUTERSAVE_ID_YES:
            Computer_PlaySound("mapcomp_01");
            ComputerSave_Request(COMPUTERSAVE_UPLOADING);
            break;
        case COMPUTERSAVE_ID_NO:
            Computer_PlaySound("mapcomp_02");
            // No leads back to the upload list rather than to the main choice, which Cancel leads
            // to.
            ComputerSave_Request(COMPUTERSAVE_UPLOAD);
            break;
        default: break;
    }
}

// What a chosen slot does depends on the page's state: in the upload list it becomes the target,
// in the download list it is handed to the player for loading. In any other state the choice has
// no effect beyond the sound and the input reset.
static void ComputerSave_SlotCallback(QTask* ptItem, const MenuItemActivation* ptActivation) {
    Computer_PlayHighlightSound(ptItem);
    if (!Computer_IsSelected(ptItem, ptActivation)) return;
    ComputerSaveMenu* s = computersave.ptCurrent;
    SaveSlot* ptSlot = Slot_Of(ptItem);
    if (!s) return;
    HumanPlayer* p = ComputerMenu_GetPlayer();
    HumanPlayerInput_SetResetFlag();
    if (s->eState == COMPUTERSAVE_UPLOAD) {
        Computer_PlaySound("mapcomp_01");
        s->nSlot = ptSlot->nSlot;
        // An empty slot has nothing to lose, so it skips the overwrite question.
        ComputerSave_Request(ptSlot->isEmpty ? COMPUTERSAVE_UPLOADING : COMPUTERSAVE_CONFIRM);
    } else if (s->eState == COMPUTERSAVE_DOWNLOAD) {
        if (ptSlot->isEmpty) {
            Computer_PlaySound("mapcomp_06");
            return;
        }
        Computer_PlaySound("mapcomp_01");
        if (p) {
            // Slot numbers are stored in the player one higher than the index, so slot 0 is kept
            // as 1 and 0 is left to mean no slot. Multiplayer stores that 0 as the quick load
            // slot.
            p->nLoadSlotRequest = ptSlot->nSlot + 1;
            p->nQuickLoadSlot = ComputerSave_IsMultiplayer() ? 0 : ptSlot->nSlot + 1;
        }
    }
}

/*
==============================================================================
SLOTS
==============================================================================
*/
QTask* SaveSlot_New(ComputerSaveMenu* ptPage, int32 nSlot, int isSelectable) {
    // The slot is made under the item task, so the run handler's deletion of that task's children
    // removes it at the next change of state.
    QTask* ptItem = QTask_New(ptPage->ptItemTask, computersave.eSlot, nullptr, __FILE__, __LINE__);
    SaveSlot* t = Slot_Of(ptItem);
    t->nSlot = nSlot;
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    (void)ptProfile;
    // The file name is built from profile, difficulty and mission as well as the slot, so the same
    // slot number refers to another file when one of these changes.
    SaveGame_MakeFileName(t->zFileName, (int32)sizeof(t->zFileName), Config_GetActiveProfileIndex(),
                          Config_GetDifficulty(), Game_GetMission(), nSlot);
    char zDate[128] = "", zMain[128] = "";
    SaveGameHeader tHeader{};
    // A slot counts as used only if a time stamp can be had from its file. Otherwise it shows the
    // unused text with an empty second line.
    if (SaveGame_GetTimeStampText(zDate, t->zFileName, &tHeader, (int32)sizeof(zDate))) {
        SaveGame_FormatMissionTime(&tHeader, zMain, (int32)sizeof(zMain));
        t->isEmpty = 0;
    } else {
        snprintf(zMain, sizeof(zMain), "%s", ComputerSave_Text("computer/Unused"));
        zDate[0] = 0;
        t->isEmpty = 1;
    }
    float x = 0.0f, y = 0.0f;
    SaveSlot_GetPosition(nSlot, &x, &y);
    Font* ptFont = Computer_GetFont(4);
    // Slot rows link up and down to each other, and the first and last lead to Cancel. Slot 2, for
    // example, has neighbours 11 and 13. The literal 9 and 11 fit the ids only while
    // COMPUTERSAVE_ID_SLOT is 10, so they must change along with it.
    ComputerTextItem_Setup(ptItem, COMPUTERSAVE_ID_SLOT + nSlot, nSlot == 0 ? COMPUTERSAVE_ID_CANCEL : nSlot + 9,
                           nSlot == COMPUTERSAVE_SLOTS - 1 ? COMPUTERSAVE_ID_CANCEL : nSlot + 11,
                           nSlot == 0 ? COMPUTERSAVE_ID_CANCEL : nSlot + 9,
                           nSlot == COMPUTERSAVE_SLOTS - 1 ? COMPUTERSAVE_ID_CANCEL : nSlot + 11, !isSelectable, x, y,
                           ptFont, zMain, 1, 2, ComputerSave_SlotCallback);
    // The date goes one text height below the first line, or 16 pixels below if that line has no
    // text object.
    const float vRow = t->tItem.ptText ? (float)ScreenText_GetHeight(t->tItem.ptText) : 16.0f;
    t->ptSecond = Computer_NewText(ptFont, x, y + vRow, zDate, 1);
    return ptItem;
}

// Both lines take the same colour, so the slot lights up as a whole. A disabled slot keeps the
// plain colour even while it is active, as in the overwrite question.
static void SaveSlot_DrawHandler(QTask* ptQTask, void*) {
    SaveSlot* t = Slot_Of(ptQTask);
    const MenuItemFields& f = t->tItem.tItem.tItem;
    const int32 nColour = f.isActive && !f.isDisabled ? t->tItem.nHighlightColour : t->tItem.nColour;
    for (ScreenText* ptText : {t->tItem.ptText, t->ptSecond}) {
        if (!ptText) continue;
        ComputerSave_SetColour(ptText, nColour);
        ScreenText_Draw(ptText);
    }
}

static void SaveSlot_DeleteHandler(QTask* ptQTask) {
    SaveSlot* t = Slot_Of(ptQTask);
    if (t->ptSecond) ScreenText_Free(t->ptSecond);
    t->ptSecond = nullptr;
    // The second line is known to this type alone and is freed first; the base handler must still
    // be called for what the text item itself holds.
    QTask_CallBaseHandlerNoContext(ptQTask, computersave.eSlot, QTASK_EVENT_DELETE);
}

/*
==============================================================================
STATES
==============================================================================
*/
static void ComputerSave_Link(QTask* ptItem, int32 nUpLeft, int32 nDownRight) {
    // Up and left share one target, as do down and right, so a vertical list can be walked with
    // either pair of keys.
    MenuItemFields* f = MenuItem_GetFields(ptItem);
    f->nUpId = f->nLeftId = nUpLeft;
    f->nDownId = f->nRightId = nDownRight;
}

static int32 ComputerSave_ItemId(QTask* ptItem) { return ptItem ? MenuItem_GetFields(ptItem)->nItemId : 0; }

// Builds the main choice and fits it between the frame's tabs. The frame is requested again
// because the run handler has just emptied the item task, and the item and tab pointers must be
// fresh before they are linked.
static void ComputerSave_EnterMain(ComputerSaveMenu* s) {
    QTask* ptPage = &s->tQTask;
    s->ptItemTask = Computer_DrawScreenFrame(ptPage, &s->ptLastTab, &s->ptFirstTab, COMPUTER_PAGE_HQ);
    HumanPlayer* p = ComputerMenu_GetPlayer();
    // Uploading is offered only in single player, with a player present whose action is unlocked.
    // Without it the page holds the download choice alone.
    const int isAllowed = !ComputerSave_IsMultiplayer() && p && HumanPlayer_IsActionUnlocked(p);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    Font* ptFont = Computer_GetFont(3);
    QTask* ptDownload = ComputerTextItem_New(s->ptItemTask, COMPUTERSAVE_ID_DOWNLOAD, 0, 0, 0, 0, 0, 0.15625f * W,
                                             0.1875f * H, ptFont,
                                             ComputerSave_Text("computer/Download mission data from ZUL H.Q"), 1, 2,
                                             ComputerSave_ItemCallback);
    QTask* ptUpload = isAllowed ? ComputerTextItem_New(s->ptItemTask, COMPUTERSAVE_ID_UPLOAD, 0, 0, 0, 0, 0,
                                                       0.15625f * W, 0.22291666f * H, ptFont,
                                                       ComputerSave_Text("computer/Upload mission data to ZUL H.Q"), 1,
                                                       2, ComputerSave_ItemCallback)
                                : nullptr;
    // The links are set after creation because they depend on whether the upload item exists. With
    // it the chain runs first tab, download, upload, last tab; without it download leads straight
    // to the last tab. A missing tab counts as id 0.
    const int32 nFirst = ComputerSave_ItemId(s->ptFirstTab), nLast = ComputerSave_ItemId(s->ptLastTab);
    if (s->ptFirstTab) {
        MenuItemFields* f = MenuItem_GetFields(s->ptFirstTab);
        f->nDownId = f->nRightId = COMPUTERSAVE_ID_DOWNLOAD;
    }
    if (s->ptLastTab) {
        MenuItemFields* f = MenuItem_GetFields(s->ptLastTab);
        f->nUpId = f->nLeftId = ptUpload ? COMPUTERSAVE_ID_UPLOAD : COMPUTERSAVE_ID_DOWNLOAD;
    }
    ComputerSave_Link(ptDownload, nFirst, ptUpload ? COMPUTERSAVE_ID_UPLOAD : nLast);
    if (ptUpload) ComputerSave_Link(ptUpload, COMPUTERSAVE_ID_DOWNLOAD, nLast);
    // The headline shares its position with the download item, so it is emptied to keep the two
    // texts from overlapping.
    ScreenText_SetString(s->ptHeadline, "");
    MenuItem_SendMenuEvent(s->ptItemTask, COMPUTERSAVE_ID_UPLOAD);
}

// Serves both the upload and the download list and tells them apart by eState, which the run
// handler therefore sets before calling it.
static void ComputerSave_EnterList(ComputerSaveMenu* s) {
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    // Cancel closes the ring of slots: up leads to the last slot, down to the first. The offset 4
    // is the last slot only while COMPUTERSAVE_SLOTS is 5.
    ComputerTextItem_New(s->ptItemTask, COMPUTERSAVE_ID_CANCEL, COMPUTERSAVE_ID_SLOT + 4, COMPUTERSAVE_ID_SLOT,
                         COMPUTERSAVE_ID_SLOT + 4, COMPUTERSAVE_ID_SLOT, 0, 0.15625f * W, 0.6145833f * H,
                         Computer_GetFont(3), ComputerSave_Text("computer/Cancel"), 1, 2, ComputerSave_ItemCallback);
    const int isUpload = s->eState == COMPUTERSAVE_UPLOAD;
    ScreenText_SetString(s->ptHeadline, ComputerSave_Text(isUpload ? "computer/Upload mission data to ZUL H.Q"
                                                                   : "computer/Download mission data from ZUL H.Q"));
    int32 nEmpty = -1;
    for (int32 n = 0; n < COMPUTERSAVE_SLOTS; n++) {
        QTask* ptSlot = SaveSlot_New(s, n, 1);
        if (nEmpty < 0 && Slot_Of(ptSlot)->isEmpty) nEmpty = n;
    }
    // An upload takes the first empty slot without asking: with slots 0 and 1 in use and 2 empty,
    // nSlot becomes 2. The request set here is handled on the next tick, and it survives because
    // the run handler clears eRequest before entering a state. The list thus waits for a choice
    // only when no slot is empty.
    if (isUpload && nEmpty >= 0) {
        s->nSlot = nEmpty;
        s->eRequest = COMPUTERSAVE_UPLOADING;
    }
    HumanPlayer* p = ComputerMenu_GetPlayer();
    const int32 nLastUsed = p ? p->nQuickLoadSlot : 0;
    // The stored number is one-based, so 3 selects item 12, which is slot 2. Zero or a number out
    // of range puts the selection on Cancel.
    const int isSlot = nLastUsed >= 1 && nLastUsed <= COMPUTERSAVE_SLOTS;
    MenuItem_SendMenuEvent(s->ptItemTask, isSlot ? nLastUsed + 9 : COMPUTERSAVE_ID_CANCEL);
}

// Lays out the question from right to left on the slot's own row, since the widths depend on the
// language. Each step subtracts a text's width to get its left edge. On a screen 640 wide the
// right edge is 560; a No of 20 pixels starts at 540, a slash of 10 at 530 and a Yes of 30 at 500.
static void ComputerSave_EnterConfirm(ComputerSaveMenu* s) {
    float x = 0.0f, y = 0.0f;
    SaveSlot_GetPosition(s->nSlot, &x, &y);
    Font* ptFont = Computer_GetFont(4);
    float vRight = 0.875f * Computer_ScreenWidth();
    const char* zNo = ComputerSave_Text("computer/No");
    const char* zYes = ComputerSave_Text("computer/Yes");
    const float vNoW = ptFont ? (float)Font_GetTextWidth(zNo, ptFont) : 0.0f;
    vRight -= vNoW;
    // Yes and No name each other in all four directions, so the selection cannot leave the
    // question.
    ComputerTextItem_New(s->ptItemTask, COMPUTERSAVE_ID_NO, COMPUTERSAVE_ID_YES, COMPUTERSAVE_ID_YES,
                         COMPUTERSAVE_ID_YES, COMPUTERSAVE_ID_YES, 0, vRight, y, ptFont, zNo, 1, 2,
                         ComputerSave_ItemCallback);
    vRight -= (float)ScreenText_GetWidth(s->ptSlash);
    ScreenText_SetPosition(s->ptSlash, vRight, y);
    vRight -= ptFont ? (float)Font_GetTextWidth(zYes, ptFont) : 0.0f;
    ComputerTextItem_New(s->ptItemTask, COMPUTERSAVE_ID_YES, COMPUTERSAVE_ID_NO, COMPUTERSAVE_ID_NO,
                         COMPUTERSAVE_ID_NO, COMPUTERSAVE_ID_NO, 0, vRight, y, ptFont, zYes, 1, 2,
                         ComputerSave_ItemCallback);
    vRight -= (float)ScreenText_GetWidth(s->ptOverwrite);
    ScreenText_SetPosition(s->ptOverwrite, vRight, y);
    // The slot is shown again but disabled, as a reminder of what would be overwritten.
    SaveSlot_New(s, s->nSlot, 0);
    MenuItem_SendMenuEvent(s->ptItemTask, COMPUTERSAVE_ID_YES);
}

// The page can upload more than once while open, so the bar has to be set back to zero each time.
static void ComputerSave_EnterUploading(ComputerSaveMenu* s) { s->vProgress = 0.0f; }

// Marks the save as pending at once, while the request itself waits for the countdown in
// ComputerSave_TickComplete. Clearing isSaveRequested lets a second upload on the same page ask
// for its own save.
static void ComputerSave_EnterComplete(ComputerSaveMenu* s) {
    ScreenText_SetString(s->ptPercent, ComputerSave_Text("computer/Complete"));
    s->nCountdown = COMPUTERSAVE_COMPLETE_TICKS;
    s->isSaveRequested = 0;
    if (HumanPlayer* p = ComputerMenu_GetPlayer()) {
        p->nSaveSlotPending = s->nSlot + 1;
        // The count goes up before the battery level is read, so the level is fetched with this
        // save already counted.
        p->nSavesUsed++;
        s->vBattery = HumanPlayer_GetSaveBatteryLevel(p);
    }
}

static void ComputerSave_TickUploading(ComputerSaveMenu* s) {
    // The two extra bytes hold the colon and the terminating zero.
    char zLabel[LANGUAGE_TEXT_SIZE + 2];
    snprintf(zLabel, sizeof(zLabel), "%s:", ComputerSave_Text("computer/Uploading"));
    ScreenText_SetString(s->ptProgress, zLabel);
    char zPercent[16];
    snprintf(zPercent, sizeof(zPercent), "%d%%", (int)(s->vProgress * 100.0f));
    ScreenText_SetString(s->ptPercent, zPercent);
    // The percentage follows the label, whose width depends on the language, so its position is
    // worked out after the label is set.
    ScreenText_SetPosition(s->ptPercent, s->ptProgress->vX + (float)ScreenText_GetWidth(s->ptProgress),
                           s->ptProgress->vY);
    // The bar fills in about a hundred ticks. The text was written before this step, so the first
    // tick shows 0%.
    s->vProgress += 0.01f;
    if (s->vProgress >= 1.0f) {
        // Rounding can carry the sum past 1, and the bar is still drawn from this value in the
        // complete state, so it is cut to exactly 1.
        s->vProgress = 1.0f;
        s->eRequest = COMPUTERSAVE_COMPLETE;
    }
}

// A countdown of 3 uses three ticks to reach zero, and the fourth asks for the save. If there is
// no player then, the request is dropped and not tried again.
static void ComputerSave_TickComplete(ComputerSaveMenu* s) {
    if (s->nCountdown > 0) {
        s->nCountdown--;
        return;
    }
    if (s->isSaveRequested) return;
    s->isSaveRequested = 1;
    if (HumanPlayer* p = ComputerMenu_GetPlayer()) {
        p->nSaveSlotRequest = s->nSlot + 1;
        p->nQuickLoadSlot = ComputerSave_IsMultiplayer() ? 0 : s->nSlot + 1;
    }
}

// Pairs a state with the function that builds its items and an optional one called on every tick;
// a null pfTick means the state just waits for the player.
struct ComputerSaveStateRow {
    int32 eState;
    void (*pfEnter)(ComputerSaveMenu* s);
    void (*pfTick)(ComputerSaveMenu* s);
};

// The main choice must stay in the first row, because ComputerSave_Row falls back on it.
static const ComputerSaveStateRow computersave_atStates[] = {
    {COMPUTERSAVE_MAIN, ComputerSave_EnterMain, nullptr},
    {COMPUTERSAVE_UPLOAD, ComputerSave_EnterList, nullptr},
    {COMPUTERSAVE_DOWNLOAD, ComputerSave_EnterList, nullptr},
    {COMPUTERSAVE_CONFIRM, ComputerSave_EnterConfirm, nullptr},
    {COMPUTERSAVE_UPLOADING, ComputerSave_EnterUploading, ComputerSave_TickUploading},
    {COMPUTERSAVE_COMPLETE, ComputerSave_EnterComplete, ComputerSave_TickComplete},
};

// The row of a state; any value outside the table is the main choice.
static const ComputerSaveStateRow& ComputerSave_Row(int32 eState) {
    for (const ComputerSaveStateRow& r : computersave_atStates)
        if (r.eState == eState) return r;
    return computersave_atStates[0];
}

/*
==============================================================================
PAGE
==============================================================================
*/
static void ComputerSave_CreateHandler(QTask* ptQTask, void*) {
    ComputerSaveMenu* s = Save_Of(ptQTask);
    computersave.ptCurrent = s;
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    s->ptItemTask = Computer_DrawScreenFrame(ptQTask, &s->ptLastTab, &s->ptFirstTab, COMPUTER_PAGE_HQ);
    // State 0 with a request for the main choice makes the first tick build the items by the same
    // route as later changes. Since 0 in eRequest means no request, no state may have that value.
    s->eState = 0;
    s->eRequest = COMPUTERSAVE_MAIN;
    Font* ptFont3 = Computer_GetFont(3);
    Font* ptFont4 = Computer_GetFont(4);
    s->ptTitle = Computer_NewText(ptFont3, 0.0f, 0.0f, ComputerSave_Text("computer/ZUL HQ"), 3);
    ScreenText_SetPosition(s->ptTitle, 0.5f * W - 0.5f * (float)ScreenText_GetWidth(s->ptTitle),
                           (float)(int32)(0.104166664f * H));
    s->ptHeadline = Computer_NewText(ptFont3, 0.15625f * W, 0.1875f * H, "", 3);
    s->ptOverwrite = Computer_NewText(ptFont4, 0.0f, 0.0f, ComputerSave_Text("computer/Overwrite?"), 0);
    s->ptSlash = Computer_NewText(ptFont4, 0.0f, 0.0f, " / ", 1);
    HumanPlayer* p = ComputerMenu_GetPlayer();
    s->vBattery = p ? HumanPlayer_GetSaveBatteryLevel(p) : 0.0f;
    // The wording is chosen once, when the page opens: a level of zero or less, or no player,
    // gives the low battery text.
    const int isLow = s->vBattery <= 0.0f;
    s->ptBattery = Computer_NewText(ptFont3, 0.0f, 0.0f,
                                    ComputerSave_Text(isLow ? "computer/BATTERY LOW" : "computer/Battery Level"),
                                    isLow ? 0 : 1);
    // The text ends where the battery picture begins and shares its bottom edge, 64 pixels below
    // the picture's top.
    ScreenText_SetPosition(s->ptBattery, 0.78125f * W - (float)ScreenText_GetWidth(s->ptBattery),
                           0.6458333f * H + 64.0f - (float)ScreenText_GetHeight(s->ptBattery));
    s->ptProgress = Computer_NewText(ptFont3, 0.0f, 0.0f, "", 1);
    // The label sits one line height and 2 pixels above the bar. On a screen 480 high the bar
    // starts at 380, so a line of 16 puts the label at 362.
    ScreenText_SetPosition(s->ptProgress, 0.15625f * W,
                           0.7916667f * H - 2.0f - (float)Font_GetLineHeight(ptFont3 ? ptFont3 : ptFont4));
    s->ptPercent = Computer_NewText(ptFont3, s->ptProgress->vX, s->ptProgress->vY, "", 2);
}

// The children run first so that their callbacks can place a request, then the state ticks, and
// the request is handled last. A request from either is thus carried out in the same tick.
static void ComputerSave_RunHandler(QTask* ptQTask) {
    ComputerSaveMenu* s = Save_Of(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    const ComputerSaveStateRow& tRow = ComputerSave_Row(s->eState);
    // The comparison keeps the fallback row from ticking for a state that is not in the table,
    // such as the initial 0.
    if (s->eState == tRow.eState && tRow.pfTick) tRow.pfTick(s);
    if (!s->eRequest) return;
    // Without this, the press that caused the change could also activate an item of the new state.
    ComputerMenu_ClearPressed();
    QTask_DeleteChildren(s->ptItemTask);
    // The request is cleared before the state is entered, because ComputerSave_EnterList may place
    // a new one.
    s->eState = s->eRequest;
    s->eRequest = 0;
    const ComputerSaveStateRow& tNew = ComputerSave_Row(s->eState);
    if (tNew.eState == COMPUTERSAVE_MAIN || tNew.eState != s->eState) {
        ComputerSave_EnterMain(s);
        return;
    }
    tNew.pfEnter(s);
}

static void ComputerSave_DrawHandler(QTask* ptQTask, void* pxContext) {
    ComputerSaveMenu* s = Save_Of(ptQTask);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    for (ScreenText* ptText : {s->ptTitle, s->ptHeadline, s->ptBattery})
        if (ptText) ScreenText_Draw(ptText);
    // These two texts are not items, so deleting the items does not remove them; the state decides
    // whether they are drawn.
    if (s->eState == COMPUTERSAVE_CONFIRM) {
        ScreenText_Draw(s->ptOverwrite);
        ScreenText_Draw(s->ptSlash);
    }
    const float x = 0.78125f * W, y0 = 0.6458333f * H, b = s->vBattery;
    // The charge is filled from the bottom of a 64 pixel square: a level of 0.25 gives a bar 16
    // high that starts 48 below the top. The level has to lie between 0 and 1 to stay inside the
    // battery picture drawn over it.
    const float vTop = y0 + (1.0f - b) * 64.0f;
    Draw2D_GradientRect(x, vTop, 64.0f, b * 64.0f, 128.0f, 128.0f, 0.0f, 128.0f, 128.0f, 0.0f, 128.0f, b * 128.0f, 0.0f,
                        128.0f, b * 128.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, COMPUTER_STRIPS, 0);
    if (const Font* ptBattery = Computer_GetSprite("COMPUTER:battery.spr")) {
        const float* c = Computer_GetColour(1);
        Draw2D_SpriteQuadZW(ptBattery, x, y0, x + 64.0f, y0, x, y0 + 64.0f, x + 64.0f, y0 + 64.0f, c[0], c[1], c[2],
                            1.0f, COMPUTER_TEXT_DEPTH, 0, 0x80000 | COMPUTER_STRIPS, 0);
    }
    if (s->eState == COMPUTERSAVE_UPLOADING || s->eState == COMPUTERSAVE_COMPLETE) {
        const float p = s->vProgress;
        // The full bar takes 0.65625 of the screen width: at 640 that is 420 pixels, and half way
        // it is 210.
        Draw2D_GradientRect(0.15625f * W, 0.7916667f * H, p * 0.65625f * W, 0.016666668f * H, 0.0f, p * 128.0f, 128.0f,
                            0.0f, 128.0f, 128.0f, 0.0f, p * 128.0f, 128.0f, 0.0f, 128.0f, 128.0f, 1.0f, 1.0f, 1.0f,
                            1.0f, 3.0f, COMPUTER_STRIPS, 0);
        ScreenText_Draw(s->ptProgress);
        ScreenText_Draw(s->ptPercent);
    }
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

static void ComputerSave_DeleteHandler(QTask* ptQTask) {
    ComputerSaveMenu* s = Save_Of(ptQTask);
    QTask_DeleteChildren(ptQTask);
    // The loop goes over the addresses of the pointers, so that each can be set to null after its
    // text is freed.
    for (ScreenText** pp : {&s->ptTitle, &s->ptHeadline, &s->ptBattery, &s->ptOverwrite, &s->ptSlash, &s->ptProgress,
                            &s->ptPercent}) {
        if (*pp) ScreenText_Free(*pp);
        *pp = nullptr;
    }
    if (computersave.ptCurrent == s) computersave.ptCurrent = nullptr;
}

void ComputerSaveMenu_RegisterTaskTypes(void) {
    computersave.eType =
        QTaskType_New("ComputerSaveMenu", (int32)sizeof(ComputerSaveMenu), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, ComputerSave_CreateHandler},
        {QTASK_EVENT_RUN, ComputerSave_RunHandler},
        {QTASK_EVENT_DELETE, ComputerSave_DeleteHandler},
        {Screen_GetDrawEvent(), ComputerSave_DrawHandler},
    };
    QTASK_LINK_HANDLERS(computersave.eType, atHandlers);
    // The slot type builds on the text item type, which must be registered before this call. Only
    // delete and draw are given rows here, as a slot adds just its second line.
    computersave.eSlot = QTaskType_New("SaveSlot", (int32)sizeof(SaveSlot), ComputerTextItem_GetTaskType(), 0, 0);
    const QTaskHandlerRow atSlot[] = {
        {QTASK_EVENT_DELETE, SaveSlot_DeleteHandler},
        {Screen_GetDrawEvent(), SaveSlot_DrawHandler},
    };
    QTASK_LINK_HANDLERS(computersave.eSlot, atSlot);
}

void ComputerSaveMenu_UnregisterTaskTypes(void) {
    // The types are deleted in reverse order of their creation.
    QTaskType_Delete(computersave.eSlot);
    computersave.eSlot = QTASK_TYPE_UNDEFINED;
    QTaskType_Delete(computersave.eType);
    computersave.eType = QTASK_TYPE_UNDEFINED;
}

QTask* ComputerSaveMenu_New(QTask* ptParent) {
    return QTask_New(ptParent, computersave.eType, nullptr, __FILE__, __LINE__);
}
