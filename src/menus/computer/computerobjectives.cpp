// The objective definitions, the objectives page and the word-wrapped text drawing of the computer's
// pages (see computerobjectives.h). The active and the other definition are plain pointers: any
// definition's deletion clears both, and the next tick of the one left sets them again.
#include "menus/computer/computerobjectives.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "game/game.h"
#include "game/options/language.h"
#include "menus/computer/computermap.h"
#include "menus/computer/computermenu.h"
#include "menus/screen.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screentext.h"
#include "sound/soundsys.h"

// Button item ids run from OBJECTIVES_FIRST_BUTTON upwards, one per objective, and the button
// callback subtracts it again to get the index: item 7 is index 2, shown to the player as
// objective 3.
enum { OBJECTIVES_FIRST_BUTTON = 5, OBJECTIVES_TEXT_CACHE = 4 };

static struct {
    uint16 eDefine = QTASK_TYPE_UNDEFINED;
    uint16 ePage = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    DefineComputerObjective* ptActive = nullptr;
    DefineComputerObjective* ptOther = nullptr;
    ComputerObjectivesNetState tNet = {0, 0, 7, -1};
    // One screen text per font for the word-by-word drawing, made on first use.
    Font* aptTextFont[OBJECTIVES_TEXT_CACHE] = {};
    // Runs parallel to aptTextFont. A null text marks a free place. Places fill from the front and
    // are emptied all together, so there are no gaps.
    ScreenText* aptText[OBJECTIVES_TEXT_CACHE] = {};
    int32 nTextAllocations = 0;
    // Row n * 4 + k names part k of objective n, both counted from 0. Index 5 is n 1, k 1, and
    // reads "Objective 2 Link To Position".
    char azLabels[COMPUTER_OBJECTIVES * 4][48] = {};
} objectives;

static DefineComputerObjective* Define_Of(QTask* ptQTask) { return reinterpret_cast<DefineComputerObjective*>(ptQTask); }
static ComputerObjectivesPage* Page_Of(QTask* ptQTask) { return reinterpret_cast<ComputerObjectivesPage*>(ptQTask); }

uint16 DefineComputerObjective_GetTaskType(void) { return objectives.eDefine; }
uint16 ComputerObjectives_GetTaskType(void) { return objectives.ePage; }
void ComputerObjectives_SetNetState(const ComputerObjectivesNetState* ptState) { objectives.tNet = *ptState; }
const ComputerObjectivesNetState* ComputerObjectives_GetNetState(void) { return &objectives.tNet; }
int32 Computer_GetTextAllocations(void) { return objectives.nTextAllocations; }

// Null when no definition is active, so callers must test the result. The cast to unsigned lets
// one comparison reject both ends, because -1 becomes 4294967295. The pointer leads into the
// definition task's own record and must not be kept past that task's life.
ComputerObjective* DefineComputerObjective_GetObjective(int32 n) {
    if (!objectives.ptActive || (uint32)n >= (uint32)COMPUTER_OBJECTIVES) return nullptr;
    return &objectives.ptActive->atObjective[n];
}

ComputerObjective* DefineComputerObjective_GetOtherObjective(int32 n) {
    if (!objectives.ptOther || (uint32)n >= (uint32)COMPUTER_OBJECTIVES) return nullptr;
    return &objectives.ptOther->atObjective[n];
}

/*
==============================================================================
TEXT PAGES
==============================================================================
*/
static ScreenText* Computer_WordText(Font* ptFont) {
    // Looks for the font first, so a text is created only the first time a font is met.
    // nTextAllocations counts the creations and stays still while pages are redrawn with cached
    // fonts.
    for (int32 i = 0; i < OBJECTIVES_TEXT_CACHE; i++)
        if (objectives.aptText[i] && objectives.aptTextFont[i] == ptFont) return objectives.aptText[i];
    for (int32 i = 0; i < OBJECTIVES_TEXT_CACHE; i++) {
        if (objectives.aptText[i]) continue;
        objectives.aptText[i] = ScreenText_Create(ptFont, 0.0f, 0.0f, "");
        objectives.aptTextFont[i] = ptFont;
        objectives.nTextAllocations++;
        return objectives.aptText[i];
    }
    // More fonts than places: the last place changes font (a text page uses two at most).
    ScreenText_Free(objectives.aptText[OBJECTIVES_TEXT_CACHE - 1]);
    objectives.aptText[OBJECTIVES_TEXT_CACHE - 1] = ScreenText_Create(ptFont, 0.0f, 0.0f, "");
    objectives.aptTextFont[OBJECTIVES_TEXT_CACHE - 1] = ptFont;
    objectives.nTextAllocations++;
    return objectives.aptText[OBJECTIVES_TEXT_CACHE - 1];
}

// Clearing the pointers makes every place free again, so a second call does nothing and later
// drawing simply creates new texts.
static void Computer_FreeWordTexts(void) {
    for (int32 i = 0; i < OBJECTIVES_TEXT_CACHE; i++) {
        if (objectives.aptText[i]) ScreenText_Free(objectives.aptText[i]);
        objectives.aptText[i] = nullptr;
        objectives.aptTextFont[i] = nullptr;
    }
}

// Draws word by word with one shared screen text and returns the y just below the last row, ready
// for the next block. Mind the argument order: vY comes before vX. An empty string draws nothing
// but still takes one row.
float Computer_DrawTextPage(int32 nColour, float vY, float vX, float vZ, float vWidth, const char* zText,
                            Font* ptFont) {
    const float vRow = ptFont ? (float)Font_GetLineHeight(ptFont) : 16.0f;
    // Without a font or a text nothing is drawn, yet y still advances by one row (16 when there is
    // no font), so the caller's layout keeps moving down.
    if (!ptFont || !zText) return vY + vRow;
    ScreenText* ptText = Computer_WordText(ptFont);
    const float* c = Computer_GetColour(nColour);
    // The cached text is shared by all callers using this font, so depth and colour must be set
    // again on each call; they still hold the previous caller's values.
    ptText->nFlags |= COMPUTER_TEXT_FLAGS;
    ptText->vZ = vZ;
    ptText->vRed = c[0];
    ptText->vGreen = c[1];
    ptText->vBlue = c[2];
    float x = vX, y = vY, vRoom = vWidth;
    char zWord[256];
    const char* p = zText;
    // Only spaces separate words. Each pass takes at least one character, since a run of leading
    // spaces becomes a word of its own, so the loop always ends.
    while (*p) {
        // A word keeps its trailing space.
        const char* q = p;
        while (*q && *q != ' ') q++;
        while (*q == ' ') q++;
        size_t n = (size_t)(q - p);
        // A word over 255 bytes is cut to fit zWord with its terminator. p still steps over the
        // whole word, so the cut part isn't drawn as a new word.
        if (n >= sizeof(zWord)) n = sizeof(zWord) - 1;
        memcpy(zWord, p, n);
        zWord[n] = 0;
        p = q;
        ScreenText_SetString(ptText, zWord);
        const float w = (float)ScreenText_GetWidth(ptText);
        // The width includes the trailing space, and the test is strict: a word exactly as wide as
        // the room left goes to the next row. With vWidth 400 and words of 150, 150 and 120, the
        // room falls to 250, then 100; the third word wraps and leaves 280.
        if (w < vRoom) {
            vRoom -= w;
        } else {
            x = vX;
            y += vRow;
            // May go negative when one word is wider than the row; the next word then fails the
            // test above and starts a new row.
            vRoom = vWidth - w;
        }
        ScreenText_SetPosition(ptText, x, y);
        ScreenText_Draw(ptText);
        x += w;
    }
    return y + vRow;
}

/*
==============================================================================
DEFINITION
==============================================================================
*/
static int Define_IsTrue(LevelExpression* ptExpression, QTask* ptOwner) {
    // An expression that isn't set counts as false, so an objective without a failed expression
    // can never fail.
    if (!LevelExpression_IsSet(ptExpression)) return 0;
    return (int32)LevelExpression_Evaluate(ptExpression, ptOwner) != 0;
}

// -1 means no link, which is what the button callback tests for. Left at 0, an objective without a
// link would be taken as linked to task id 0.
static void Define_CreateHandler(QTask* ptQTask, void*) {
    DefineComputerObjective* d = Define_Of(ptQTask);
    for (ComputerObjective& o : d->atObjective) o.nLinkId = -1;
}

// Each tick the definition files itself as the active or the other one. When several are valid,
// the last to run holds the active place.
static void Define_RunHandler(QTask* ptQTask) {
    DefineComputerObjective* d = Define_Of(ptQTask);
    // Here an unset expression counts as valid, the opposite of Define_IsTrue, so a level with a
    // single definition needs no validity expression.
    if (LevelExpression_IsSet(&d->tValid) && (int32)LevelExpression_Evaluate(&d->tValid, ptQTask) == 0) {
        objectives.ptOther = d;
        // Cleared only when it is this definition, so that an invalid one doesn't push out a valid
        // one that ran before it.
        if (objectives.ptActive == d) objectives.ptActive = nullptr;
        // The objectives of an invalid definition aren't evaluated; their flags keep the values of
        // its last valid tick.
        return;
    }
    objectives.ptActive = d;
    if (objectives.ptOther == d) objectives.ptOther = nullptr;
    // Both flags are worked out afresh each tick and nothing is latched. If an expression turns
    // false again, the objective goes back to incomplete.
    for (ComputerObjective& o : d->atObjective) {
        o.isComplete = (uint8)Define_IsTrue(&o.tComplete, ptQTask);
        o.isFailed = (uint8)Define_IsTrue(&o.tFailed, ptQTask);
    }
}

// The expressions are compiled with this task as owner, the same owner the run handler passes when
// it evaluates them.
static void Define_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    DefineComputerObjective* d = Define_Of(ptQTask);
    LevelExpression_Compile(&d->tValid, ptQTask);
    for (ComputerObjective& o : d->atObjective) {
        LevelExpression_Compile(&o.tComplete, ptQTask);
        LevelExpression_Compile(&o.tFailed, ptQTask);
    }
}

static void Define_DeleteHandler(QTask* ptQTask) {
    DefineComputerObjective* d = Define_Of(ptQTask);
    LevelExpression_Free(&d->tValid);
    for (ComputerObjective& o : d->atObjective) {
        LevelExpression_Free(&o.tComplete);
        LevelExpression_Free(&o.tFailed);
    }
    // Until a remaining definition runs again, DefineComputerObjective_GetObjective returns null
    // and the page lists no objectives.
    objectives.ptActive = objectives.ptOther = nullptr;
}

// Builds the parameter table in a loop, because the objectives are an array inside the record and
// each row needs a name and an offset of its own.
void DefineComputerObjective_RegisterTaskType(void) {
    // "Objectives Valid", then four rows per objective, objective by objective.
    static ParamField atFields[1 + 4 * COMPUTER_OBJECTIVES];
    atFields[0] = PARAM_FIELD("Objectives Valid", VarString, DefineComputerObjective, tValid, PARAM_FLAGS_ALL);
    static const char* const azParts[4] = {"Text Resource", "Link To Position", "Complete Expression",
                                           "Failed Expression"};
    for (int32 n = 0; n < COMPUTER_OBJECTIVES; n++) {
        // Byte offset of objective n within the definition; the four rows below add the offset of
        // their field inside ComputerObjective.
        const int32 nBase = (int32)offsetof(DefineComputerObjective, atObjective) + n * (int32)sizeof(ComputerObjective);
        for (int32 k = 0; k < 4; k++)
            snprintf(objectives.azLabels[n * 4 + k], sizeof(objectives.azLabels[0]), "Objective %d %s", (int)(n + 1),
                     azParts[k]);
        // Row 0 is the validity expression, so objective n takes rows 1 + n * 4 to 4 + n * 4: n 2
        // fills rows 9 to 12. A fifth part would need changes to the array size, the label table
        // and this stride together.
        atFields[1 + n * 4] = PARAM_FIELD_AT(objectives.azLabels[n * 4], String32,
                                             nBase + (int32)offsetof(ComputerObjective, zTextKey), PARAM_FLAGS_ALL);
        atFields[2 + n * 4] = PARAM_FIELD_AT(objectives.azLabels[n * 4 + 1], Int32,
                                             nBase + (int32)offsetof(ComputerObjective, nLinkId), PARAM_FLAGS_ALL);
        atFields[3 + n * 4] = PARAM_FIELD_AT(objectives.azLabels[n * 4 + 2], VarString,
                                             nBase + (int32)offsetof(ComputerObjective, tComplete), PARAM_FLAGS_ALL);
        atFields[4 + n * 4] = PARAM_FIELD_AT(objectives.azLabels[n * 4 + 3], VarString,
                                             nBase + (int32)offsetof(ComputerObjective, tFailed), PARAM_FLAGS_ALL);
    }
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Define_CreateHandler},
        {QTASK_EVENT_RUN, Define_RunHandler},
        {QTASK_EVENT_DELETE, Define_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Define_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"DefineComputerObjective", (int32)sizeof(DefineComputerObjective), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &objectives.ptList};
    objectives.eDefine = TaskTypeDesc_Register(&tDesc);
}

void DefineComputerObjective_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&objectives.eDefine);
    objectives.ptActive = objectives.ptOther = nullptr;
}

/*
==============================================================================
MULTIPLAYER PREFIX
==============================================================================
*/
static void Computer_Append(char* zOut, int32 nSize, const char* zText) {
    // zOut must already hold a terminated string. Text that doesn't fit is cut: with nSize 8, a
    // first "[CON] " takes 6 characters and a second adds only "[".
    if (!zOut || nSize <= 0) return;
    size_t n = strlen(zOut);
    if (n + 1 >= (size_t)nSize) return;
    snprintf(zOut + n, (size_t)nSize - n, "%s", zText);
}

// Writes one tag per objective that has a text, in order, to zTags, and the text of the first open
// objective that is due to zCurrent. nSize is the size of both buffers, and either may be null.
// Both are emptied first, so they come back empty outside multiplayer or without an active
// definition.
void ComputerObjectives_GetMessagePrefix(char* zTags, int32 nSize, char* zCurrent) {
    if (zTags && nSize > 0) zTags[0] = 0;
    if (zCurrent && nSize > 0) zCurrent[0] = 0;
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER || !objectives.ptActive) return;
    const ComputerObjectivesNetState& net = objectives.tNet;
    const ComputerObjective* ptPrevious = nullptr;
    for (int32 n = 0; n < COMPUTER_OBJECTIVES; n++) {
        const ComputerObjective& o = objectives.ptActive->atObjective[n];
        // An objective without a text key gets no tag and doesn't become ptPrevious, so the one
        // after it depends on the last listed objective.
        if (!o.zTextKey[0]) continue;
        // Failed is tested before complete and wins when both are set. For local team 1, failed
        // gives "[ZUL] " and complete "[CON] "; for team 0 it is the other way round.
        if (o.isFailed) Computer_Append(zTags, nSize, net.nLocalTeam == 1 ? "[ZUL] " : "[CON] ");
        else if (o.isComplete) Computer_Append(zTags, nSize, net.nLocalTeam != 0 ? "[CON] " : "[ZUL] ");
        else {
            Computer_Append(zTags, nSize, "[ - ] ");
            // An open objective is due when it is the first listed or the one before it is
            // finished. With complete, open, failed, open, both the second and the fourth are due;
            // the test for an empty zCurrent keeps the second.
            const int isDue = !ptPrevious || ptPrevious->isComplete || ptPrevious->isFailed;
            if (isDue && zCurrent && nSize > 0 && !zCurrent[0] && (net.eSessionMode == 7 || net.eSessionMode == 5))
                snprintf(zCurrent, (size_t)nSize, "%s", Language_GetText(o.zTextKey));
        }
        ptPrevious = &o;
    }
}

/*
==============================================================================
PAGE
==============================================================================
*/
static void ComputerObjectives_ButtonCallback(QTask* ptItem, const MenuItemActivation* ptActivation) {
    // Runs on every event of the item, before the select test, since highlighting alone must also
    // be heard.
    Computer_PlayHighlightSound(ptItem);
    if (!Computer_IsSelected(ptItem, ptActivation)) return;
    Computer_PlaySound("mapcomp_01");
    const ComputerObjective* o = DefineComputerObjective_GetObjective(ptActivation->nItemId - OBJECTIVES_FIRST_BUTTON);
    // A button without a link still clicks, but the page stays.
    if (!o || o->nLinkId == -1) return;
    // The centre is set before the map page exists. The page switch is only requested and happens
    // at the next tick, so this button isn't deleted while its own callback is running.
    ComputerMap_SetCentreOn(LevelQTaskID_GetTask(o->nLinkId));
    ComputerMenu_SetRequestedPage(COMPUTER_PAGE_MAP);
}

static void ComputerObjectives_CreateHandler(QTask* ptQTask, void*) {
    ComputerObjectivesPage* p = Page_Of(ptQTask);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    // Comes before the buttons, because it returns the item task they are created under.
    QTask* ptItems = Computer_DrawScreenFrame(ptQTask, nullptr, nullptr, COMPUTER_PAGE_OBJECTIVES);
    Font* ptFont = Computer_GetFont(3);
    p->ptTitle = Computer_NewText(ptFont, 0.0f, 0.078125f * H, Language_GetText("computer/OBJECTIVES"), 3);
    // The position depends on the title's width, which can only be measured once the text exists;
    // hence the creation at x 0 and the move.
    ScreenText_SetPosition(p->ptTitle, 0.5f * W - (float)ScreenText_GetWidth(p->ptTitle), 0.078125f * H);
    // The buttons lead only to the map, so none are made without one. The draw handler makes the
    // same check before it moves them.
    if (!ComputerMenu_IsMapAvailable()) return;
    Font* ptNormal = Computer_GetSprite("COMPUTER:objective_1.spr");
    Font* ptHigh = Computer_GetSprite("COMPUTER:objective_2.spr");
    // All buttons start off the screen at -1000. The draw handler moves a button to its row only
    // when its objective is listed, so the rest stay out of sight and out of the pointer's reach.
    for (int32 n = 0; n < COMPUTER_OBJECTIVES; n++)
        p->aptButton[n] = ComputerButtonItem_New(ptItems, OBJECTIVES_FIRST_BUTTON + n, 0, 0, 0, 0, 0, -1000.0f,
                                                 -1000.0f, 0, ptFont, nullptr, ptNormal, ptHigh, ptHigh,
                                                 ComputerObjectives_ButtonCallback);
}

// The state word of an objective, its colour, and whether the page goes on (no local player in a
// multiplayer game stops it).
static int ComputerObjectives_State(const ComputerObjective& o, const char** pzKey, int32* pnColour) {
    // In multiplayer isFailed isn't read. A completed objective shows as complete when the local
    // team equals nObjectiveTeam and as failed for the other side.
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
        const ComputerObjectivesNetState& net = objectives.tNet;
        // The outputs are left untouched here, so the caller must not use the key after a 0.
        if (!net.isLocalPlayer) return 0;
        if (!o.isComplete) *pzKey = "INCOMPLETE", *pnColour = 4;
        else if (net.nLocalTeam == net.nObjectiveTeam) *pzKey = "COMPLETE", *pnColour = 2;
        else *pzKey = "FAILED", *pnColour = 0;
        return 1;
    }
    // Failed wins over complete, the same order as in the message prefix.
    if (o.isFailed) *pzKey = "FAILED", *pnColour = 0;
    else if (o.isComplete) *pzKey = "COMPLETE", *pnColour = 2;
    else *pzKey = "INCOMPLETE", *pnColour = 4;
    return 1;
}

static void ComputerObjectives_DrawHandler(QTask* ptQTask, void* pxContext) {
    ComputerObjectivesPage* p = Page_Of(ptQTask);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    if (p->ptTitle) ScreenText_Draw(p->ptTitle);
    const int isMap = ComputerMenu_IsMapAvailable();
    // Cut to whole pixels. With the map, a width of 640 gives 200, which leaves room for the
    // buttons on the left; without it the texts start further left.
    const float x0 = (float)(int32)((isMap ? 0.3125f : 0.153125f) * W);
    float y = (float)(int32)(0.12083333f * H);
    Font* ptLabelFont = Computer_GetFont(3);
    Font* ptTextFont = Computer_GetFont(4);
    const char* zObjective = Language_GetText("OBJECTIVE");
    for (int32 n = 0; n < COMPUTER_OBJECTIVES; n++) {
        const ComputerObjective* o = DefineComputerObjective_GetObjective(n);
        // A skipped objective takes no row but keeps its number: if the second has no text, the
        // list reads 1, 3.
        if (!o || !o->zTextKey[0]) continue;
        // Set anew on each draw, because y depends on how many rows the texts above wrapped into.
        // With x0 at 200 the button stands at 166.
        if (isMap && p->aptButton[n]) ComputerButtonItem_SetPosition(p->aptButton[n], x0 - 34.0f, y + 2.0f);
        char zLabel[LANGUAGE_TEXT_SIZE + 16];
        snprintf(zLabel, sizeof(zLabel), "%s %d: ", zObjective, (int)(n + 1));
        const char* zState = nullptr;
        int32 nColour = 4;
        // Leaves the loop, not the handler: the items below are still drawn.
        if (!ComputerObjectives_State(*o, &zState, &nColour)) break;
        // The returned y is dropped on purpose, since the state word goes on the same row, just
        // after the label's measured width.
        Computer_DrawTextPage(3, y, x0, COMPUTER_TEXT_DEPTH, 400.0f, zLabel, ptLabelFont);
        const float vLabelW = ptLabelFont ? (float)Font_GetTextWidth(zLabel, ptLabelFont) : 0.0f;
        y = Computer_DrawTextPage(nColour, y, x0 + vLabelW, COMPUTER_TEXT_DEPTH, 400.0f, Language_GetText(zState),
                                  ptLabelFont);
        // The text starts under the label, with 8 pixels before the next objective. With both line
        // heights 16 and a text of two rows, y 58 becomes 74 after the state word, 106 after the
        // text and 114 for the next label.
        y = Computer_DrawTextPage(1, y, x0, COMPUTER_TEXT_DEPTH, 400.0f, Language_GetText(o->zTextKey), ptTextFont) +
            8.0f;
    }
    // Drawn last, so that the buttons appear at the positions just given to them in this pass.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

// The page has no work of its own per tick; it passes the tick on to the item task below it.
static void ComputerObjectives_RunHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void ComputerObjectives_DeleteHandler(QTask* ptQTask) {
    ComputerObjectivesPage* p = Page_Of(ptQTask);
    QTask_DeleteChildren(ptQTask);
    // The title is a plain screen text and not a child task, so deleting the children doesn't free
    // it.
    if (p->ptTitle) ScreenText_Free(p->ptTitle);
    p->ptTitle = nullptr;
}

void ComputerObjectives_RegisterTaskType(void) {
    // The type must exist before the handlers can be linked to it.
    objectives.ePage =
        QTaskType_New("ComputerObjectives", (int32)sizeof(ComputerObjectivesPage), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, ComputerObjectives_CreateHandler},
        {QTASK_EVENT_RUN, ComputerObjectives_RunHandler},
        {QTASK_EVENT_DELETE, ComputerObjectives_DeleteHandler},
        {Screen_GetDrawEvent(), ComputerObjectives_DrawHandler},
    };
    QTASK_LINK_HANDLERS(objectives.ePage, atHandlers);
}

void ComputerObjectives_UnregisterTaskType(void) {
    // The word texts are shared and outlive any single page: deleting a page leaves them cached
    // for the next one, and they are freed here.
    Computer_FreeWordTexts();
    QTaskType_Delete(objectives.ePage);
    objectives.ePage = QTASK_TYPE_UNDEFINED;
}

// Needs ComputerObjectives_RegisterTaskType first; until then ePage is QTASK_TYPE_UNDEFINED.
QTask* ComputerObjectives_New(QTask* ptParent) {
    return QTask_New(ptParent, objectives.ePage, nullptr, __FILE__, __LINE__);
}
