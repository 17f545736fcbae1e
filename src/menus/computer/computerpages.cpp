// The log and plan pages and the plan objects (see computerpages.h). Both pages step an index with
// the same two arrow buttons; the plan list keeps the plans in creation order, a deleted plan's
// place taken by the last one.
#include "menus/computer/computerpages.h"

#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "base/resource.h"
#include "game/options/language.h"
#include "menus/computer/computerlog.h"
#include "menus/computer/computermenu.h"
#include "menus/computer/computerobjectives.h"
#include "menus/screen.h"
#include "render/draw2d.h"
#include "render/screentext.h"
#include "sound/soundsys.h"

// Draws two pages of the mission computer and lets a pair of arrow buttons step through their
// content. Plan objects put themselves in a shared list when created and take themselves out when
// deleted; the plan page keeps just an index into that list and passes its draw event on to the
// plan found there. The log page keeps a scroll offset and reads its entries from the log at every
// draw. The arrow callback is not told which page it serves, so it finds it through the page
// pointers that the create handlers set and the delete handlers clear.
enum { PAGES_ARROW_UP = 5, PAGES_ARROW_DOWN = 6 };

// The page pointers are null while no such page exists. aptPlans only borrows its plans, so a plan
// has to leave the list before its task is freed.
static struct {
    uint16 eLog = QTASK_TYPE_UNDEFINED;
    uint16 ePlan = QTASK_TYPE_UNDEFINED;
    uint16 ePlanMenu = QTASK_TYPE_UNDEFINED;
    ParamList* ptPlanList = nullptr;
    ComputerLogPage* ptLog = nullptr;
    ComputerPlanMenu* ptPlanMenu = nullptr;
    std::vector<ComputerPlan*> aptPlans;
} pages;

uint16 ComputerLog_GetTaskType(void) { return pages.eLog; }
uint16 ComputerPlan_GetTaskType(void) { return pages.ePlan; }
uint16 ComputerPlanMenu_GetTaskType(void) { return pages.ePlanMenu; }
int32 ComputerPlan_GetCount(void) { return (int32)pages.aptPlans.size(); }
// The casts to unsigned fold both range checks into one: -1 becomes 4294967295 and fails the
// comparison just as an index past the end does. An empty list gives null for any index, and the
// plan page then draws no picture.
ComputerPlan* ComputerPlan_Get(int32 nIndex) {
    return (uint32)nIndex < (uint32)pages.aptPlans.size() ? pages.aptPlans[(size_t)nIndex] : nullptr;
}

/*
==============================================================================
ARROW BUTTONS
==============================================================================
*/
// The index the arrows step and its limit, of the page the item task belongs to.
static int32* Pages_Index(int32* pnLimit) {
    // The limit is the largest index the down arrow may reach: 20 log entries at fifteen lines
    // give 5, and four plans give 3. With fewer entries than lines, or without plans, it is
    // negative, which leaves the down arrow without effect at index 0.
    if (pages.ptLog && ComputerMenu_GetCurrentPage() == COMPUTER_PAGE_LOG) {
        *pnLimit = ComputerLog_GetCount() - COMPUTER_LOG_LINES;
        return &pages.ptLog->nScroll;
    }
    if (pages.ptPlanMenu) {
        *pnLimit = ComputerPlan_GetCount() - 1;
        return &pages.ptPlanMenu->nPlan;
    }
    return nullptr;
}

// An activation meant for another item ends after the highlight sound. The pressed look follows
// ComputerMenu_GetButtons, while a step needs the select bit in ComputerMenu_GetPressed. The click
// sounds even when the index is already at its end.
static void Pages_ArrowCallback(QTask* ptItem, const MenuItemActivation* ptActivation) {
    ComputerButtonItem* b = reinterpret_cast<ComputerButtonItem*>(ptItem);
    Computer_PlayHighlightSound(ptItem);
    if (ptActivation->nItemId != b->tItem.tItem.nItemId) return;
    b->isPressed = (uint8)((ComputerMenu_GetButtons() & MENUITEM_INPUT_SELECT) != 0);
    if (!(ComputerMenu_GetPressed() & MENUITEM_INPUT_SELECT)) return;
    Computer_PlaySound("mapcomp_01");
    int32 nLimit = 0;
    int32* pnIndex = Pages_Index(&nLimit);
    if (!pnIndex) return;
    // Both tests compare before stepping, so the index does not run past 0 or nLimit: with a limit
    // of 5, a down press at 4 gives 5 and the next one changes nothing.
    if (ptActivation->nItemId == PAGES_ARROW_UP && *pnIndex > 0) (*pnIndex)--;
    if (ptActivation->nItemId == PAGES_ARROW_DOWN && *pnIndex < nLimit) (*pnIndex)++;
}

// The position scales with the screen, but the down arrow sits a fixed 36 pixels below the up
// arrow. The ids given here are the ones Pages_ArrowCallback tests to choose the direction.
static void Pages_NewArrows(QTask* ptItems) {
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    const float x = 0.146875f * W, y = 0.14166667f * H;
    ComputerButtonItem_New(ptItems, PAGES_ARROW_UP, 0, 0, 0, 0, 0, x, y, 0, nullptr, nullptr,
                           Computer_GetSprite("COMPUTER:arrowup_1.spr"), Computer_GetSprite("COMPUTER:arrowup_2.spr"),
                           Computer_GetSprite("COMPUTER:arrowup_3.spr"), Pages_ArrowCallback);
    ComputerButtonItem_New(ptItems, PAGES_ARROW_DOWN, 0, 0, 0, 0, 0, x, y + 36.0f, 0, nullptr, nullptr,
                           Computer_GetSprite("COMPUTER:arrowdown_1.spr"),
                           Computer_GetSprite("COMPUTER:arrowdown_2.spr"),
                           Computer_GetSprite("COMPUTER:arrowdown_3.spr"), Pages_ArrowCallback);
}

static void Pages_RunChildren(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

/*
==============================================================================
LOG PAGE
==============================================================================
*/
static ComputerLogPage* Log_Of(QTask* ptQTask) { return reinterpret_cast<ComputerLogPage*>(ptQTask); }

static void Log_CreateHandler(QTask* ptQTask, void*) {
    ComputerLogPage* l = Log_Of(ptQTask);
    pages.ptLog = l;
    QTask* ptItems = Computer_DrawScreenFrame(ptQTask, nullptr, nullptr, COMPUTER_PAGE_LOG);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    l->ptTitle = Computer_NewText(Computer_GetFont(3), 0.0f, 0.078125f * H, Language_GetText("computer/LOG"), 3);
    ScreenText_SetPosition(l->ptTitle, 0.5f * W - (float)ScreenText_GetWidth(l->ptTitle), 0.078125f * H);
    Pages_NewArrows(ptItems);
}

static void Log_DrawHandler(QTask* ptQTask, void* pxContext) {
    ComputerLogPage* l = Log_Of(ptQTask);
    const float W = Computer_ScreenWidth(), H = Computer_ScreenHeight();
    if (l->ptTitle) ScreenText_Draw(l->ptTitle);
    float y = (float)(int32)(0.12083333f * H);
    const float x = (float)(int32)(0.228125f * W);
    const int32 nCount = ComputerLog_GetCount();
    Font* ptFont = Computer_GetFont(1);
    for (int32 i = 0; i < COMPUTER_LOG_LINES && i < nCount; i++) {
        // Counts back from the newest entry, which has the highest index. With 20 entries and a
        // scroll of 5, the first row reads entry 14 and the fifteenth reads entry 0.
        const char* zEntry = ComputerLog_Get(nCount - i - l->nScroll - 1);
        if (!zEntry) break;
        // A wrapped entry pushes the later ones down, since y comes back below its last line. If
        // the text ends at 100, the divider is drawn at 102 and the next entry starts at 104.
        y = Computer_DrawTextPage(1, y, x, COMPUTER_TEXT_DEPTH, 400.0f, zEntry, ptFont);
        Draw2D_Line(x, y + 2.0f, COMPUTER_TEXT_DEPTH, x + 100.0f, y + 2.0f, COMPUTER_TEXT_DEPTH, 48.0f, 96.0f, 48.0f, 0.0f,
                    16.0f, 0.0f, 1.0f, 1.0f, COMPUTER_STRIPS, 0);
        y += 4.0f;
    }
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

static void Log_DeleteHandler(QTask* ptQTask) {
    ComputerLogPage* l = Log_Of(ptQTask);
    QTask_DeleteChildren(ptQTask);
    if (l->ptTitle) ScreenText_Free(l->ptTitle);
    l->ptTitle = nullptr;
    // Cleared only if it still points to this page, so that deleting an old page cannot wipe the
    // pointer of a newer one.
    if (pages.ptLog == l) pages.ptLog = nullptr;
}

void ComputerLog_RegisterTaskType(void) {
    pages.eLog = QTaskType_New("ComputerLog", (int32)sizeof(ComputerLogPage), QTask_GetBaseType(), 0, 0);
    // The draw event's number comes from a call at run time, so the rows are built here during
    // registration.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, Log_CreateHandler},
        {QTASK_EVENT_RUN, Pages_RunChildren},
        {QTASK_EVENT_DELETE, Log_DeleteHandler},
        {Screen_GetDrawEvent(), Log_DrawHandler},
    };
    QTASK_LINK_HANDLERS(pages.eLog, atHandlers);
}

void ComputerLog_UnregisterTaskType(void) {
    // The logged messages are dropped together with the page type.
    ComputerLog_Clear();
    QTaskType_Delete(pages.eLog);
    pages.eLog = QTASK_TYPE_UNDEFINED;
}

QTask* ComputerLog_New(QTask* ptParent) { return QTask_New(ptParent, pages.eLog, nullptr, __FILE__, __LINE__); }

/*
==============================================================================
PLANS
==============================================================================
*/
static ComputerPlan* Plan_Of(QTask* ptQTask) { return reinterpret_cast<ComputerPlan*>(ptQTask); }

// Resets the pointer after freeing, so the update and delete handlers can both call it, in any
// order and with no picture loaded.
static void Plan_FreeImage(ComputerPlan* p) {
    if (p->ptImage) ScreenImage_Free(p->ptImage);
    p->ptImage = nullptr;
}

static void Plan_CreateHandler(QTask* ptQTask, void*) {
    // Room for 32 plans is taken once, when the first plan arrives; the list still grows if a
    // level holds more.
    if (pages.aptPlans.capacity() == 0) pages.aptPlans.reserve(32);
    pages.aptPlans.push_back(Plan_Of(ptQTask));
}

// Loads the picture anew from the current file name. The old image is released first, because this
// event can come again for a plan that already has one. An empty name, or one found neither among
// the resources nor as a file, leaves ptImage null and the plan draws nothing.
static void Plan_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    ComputerPlan* p = Plan_Of(ptQTask);
    Plan_FreeImage(p);
    Resource* ptResource = nullptr;
    if (p->zFileName[0] && (Resource_Find(p->zFileName, &ptResource) || File_Exists(p->zFileName)))
        p->ptImage = ScreenImage_Load(p->zFileName);
}

static void Plan_DrawHandler(QTask* ptQTask, void*) {
    ComputerPlan* p = Plan_Of(ptQTask);
    if (p->ptImage) ScreenImage_DrawStretched(p->ptImage, 0.0f, 0.0f, Computer_ScreenWidth(), Computer_ScreenHeight(), 0);
}

static void Plan_DeleteHandler(QTask* ptQTask) {
    ComputerPlan* p = Plan_Of(ptQTask);
    Plan_FreeImage(p);
    for (size_t i = 0; i < pages.aptPlans.size(); i++) {
        if (pages.aptPlans[i] != p) continue;
        // Filling the gap with the last plan avoids shifting the others but changes their order:
        // deleting A from A, B, C leaves C, B. A plan page that is open keeps its index and may
        // then show another plan.
        pages.aptPlans[i] = pages.aptPlans.back();
        pages.aptPlans.pop_back();
        break;
    }
}

static void Plan_RunHandler(QTask*) {}

void ComputerPlan_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Picture filename", String256, ComputerPlan, zFileName, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Plan_CreateHandler},
        {QTASK_EVENT_RUN, Plan_RunHandler},
        {QTASK_EVENT_DELETE, Plan_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Plan_UpdateInternalDataHandler},
        {Screen_GetDrawEvent(), Plan_DrawHandler},
    };
    const TaskTypeDesc tDesc = {"ComputerPlan", (int32)sizeof(ComputerPlan), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &pages.ptPlanList};
    pages.ePlan = TaskTypeDesc_Register(&tDesc);
}

void ComputerPlan_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&pages.ePlan);
    // Runs after the type is unregistered, so no pointer to a plan outlives its type in the list.
    pages.aptPlans.clear();
}

/*
==============================================================================
PLAN PAGE
==============================================================================
*/
static ComputerPlanMenu* PlanMenu_Of(QTask* ptQTask) { return reinterpret_cast<ComputerPlanMenu*>(ptQTask); }

static void PlanMenu_CreateHandler(QTask* ptQTask, void*) {
    pages.ptPlanMenu = PlanMenu_Of(ptQTask);
    // The plan page stands in for the map, so it gives the frame the map's page number.
    QTask* ptItems = Computer_DrawScreenFrame(ptQTask, nullptr, nullptr, COMPUTER_PAGE_MAP);
    Pages_NewArrows(ptItems);
}

// Plans are not looked up among the page's children, so the chosen one gets its draw event by
// hand. It comes before the children because the picture covers the whole screen and the frame and
// arrows belong on top.
static void PlanMenu_DrawHandler(QTask* ptQTask, void* pxContext) {
    ComputerPlanMenu* m = PlanMenu_Of(ptQTask);
    if (ComputerPlan* p = ComputerPlan_Get(m->nPlan))
        QTask_TriggerOptionalQTaskEvent(&p->tQTask, Screen_GetDrawEvent(), pxContext);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

static void PlanMenu_DeleteHandler(QTask* ptQTask) {
    QTask_DeleteChildren(ptQTask);
    if (pages.ptPlanMenu == PlanMenu_Of(ptQTask)) pages.ptPlanMenu = nullptr;
}

void ComputerPlanMenu_RegisterTaskType(void) {
    pages.ePlanMenu = QTaskType_New("ComputerPlanMenu", (int32)sizeof(ComputerPlanMenu), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, PlanMenu_CreateHandler},
        {QTASK_EVENT_RUN, Pages_RunChildren},
        {QTASK_EVENT_DELETE, PlanMenu_DeleteHandler},
        {Screen_GetDrawEvent(), PlanMenu_DrawHandler},
    };
    QTASK_LINK_HANDLERS(pages.ePlanMenu, atHandlers);
}

void ComputerPlanMenu_UnregisterTaskType(void) {
    QTaskType_Delete(pages.ePlanMenu);
    pages.ePlanMenu = QTASK_TYPE_UNDEFINED;
}

QTask* ComputerPlanMenu_New(QTask* ptParent) {
    return QTask_New(ptParent, pages.ePlanMenu, nullptr, __FILE__, __LINE__);
}
