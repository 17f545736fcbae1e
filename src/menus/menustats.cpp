// The mission statistics screen: its natives (the mission shown, the list box of missions with a
// stored score), the page rebuilt when the mission changes, drawn only once the fade is complete.
#include "menus/menustats.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/appslots.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qreference.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "game/missionlist.h"
#include "menus/listbox.h"
#include "menus/menumanager.h"
#include "menus/menutext.h"
#include "menus/screen.h"
#include "script/script.h"

// Keeps one stored mission result on show as a page task inside the widget's rectangle. The script
// natives only write the mission id and a changed flag into the shared struct. The next run of the
// screen takes the flag, deletes the old page and has the installed page maker build a new one.
// Drawing hands the draw event to that page once the fade is complete. The page maker must
// therefore be installed before a run finds the flag set.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptParams;
    int32 nActiveMission;
    int isMissionChanged;
    MenuStatsPageMaker pfMakePage;
} menustats;

// The page's mode: every part of the score page.
#define MENUSTATS_PAGE_MODE 15

static MenuStatsScreen* MenuStats_Of(QTask* ptQTask) { return reinterpret_cast<MenuStatsScreen*>(ptQTask); }

// Registering the type resets the mission and the flag but leaves this pointer alone, so the maker
// may be installed before or after registration.
void MenuStatsScreen_SetPageMaker(MenuStatsPageMaker pfMaker) { menustats.pfMakePage = pfMaker; }
int32 MenuStatsScreen_GetActiveMission(void) { return menustats.nActiveMission; }

// Yields null when no page is held or when the reference no longer leads to an object, so the
// caller has to test the result.
static QTask* MenuStats_Page(MenuStatsScreen* ptScreen) {
    return ptScreen->ptPage ? (QTask*)QReference_GetObjectOrNull(ptScreen->ptPage) : nullptr;
}

static void MenuStats_DeletePage(MenuStatsScreen* ptScreen) {
    if (ptScreen->ptPage) QTaskRef_DeleteTask(&ptScreen->ptPage);
}

static void MenuStats_Create(QTask* ptQTask, void* pxContext) {
    // The base goes first, then the memset clears just the bytes behind the MenuWindow. This
    // relies on tWindow being the first member, and the defaults have to follow the memset.
    MenuWindow_Create(ptQTask, pxContext);
    MenuStatsScreen* ptScreen = MenuStats_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptScreen) + sizeof(MenuWindow), 0, sizeof(MenuStatsScreen) - sizeof(MenuWindow));
    MenuWindow* w = &ptScreen->tWindow;
    w->nWidth = w->nHeight = 100;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    snprintf(ptScreen->zFontName, sizeof(ptScreen->zFontName), "LOCAL:common/fonts/font4.fnt");
}

// The page is built with a null parent, so the screen deletes it itself.
static void MenuStats_Delete(QTask* ptQTask) { MenuStats_DeletePage(MenuStats_Of(ptQTask)); }

static void MenuStats_InitData(QTask* ptQTask) {
    // After this the screen stays empty until the changed flag is set again and a run rebuilds the
    // page.
    MenuStats_DeletePage(MenuStats_Of(ptQTask));
    MenuWindow_InitData(ptQTask);
}

// The page of the mission shown: only a mission with a stored record has one.
static void MenuStats_Rebuild(MenuStatsScreen* ptScreen) {
    // The old page goes first, so the early returns below leave no page of the previous mission on
    // show.
    MenuStats_DeletePage(ptScreen);
    ConfigMissionStats* ptRecord = Config_GetMissionStats(menustats.nActiveMission);
    if (!ptRecord || !Config_GetMissionStatsData(menustats.nActiveMission)) return;
    if (!menustats.pfMakePage) {
        App_NotBuilt("the mission score screen");
        return;
    }
    MenuWindow* w = &ptScreen->tWindow;
    // The one record serves as both score record and statistics. The first font is fixed, the
    // second is the "Font" parameter.
    QTask* ptPage = menustats.pfMakePage(MENUSTATS_PAGE_MODE, nullptr, ptRecord, ptRecord, w->nX, w->nY, w->nWidth,
                                         w->nHeight, "LOCAL:common/fonts/font3.fnt", ptScreen->zFontName);
    if (ptPage) ptScreen->ptPage = QTaskRef_New(ptPage, __FILE__, __LINE__);
}

static void MenuStats_Run(QTask* ptQTask) {
    MenuWindow_Run(ptQTask);
    if (!menustats.isMissionChanged) return;
    // Cleared before the rebuild, so a mission without a page is not tried again every tick.
    // Several choices between two runs give one rebuild, for the last of them.
    menustats.isMissionChanged = 0;
    MenuStats_Rebuild(MenuStats_Of(ptQTask));
}

static void MenuStats_Draw(QTask* ptQTask, void* pxContext) {
    MenuStatsScreen* ptScreen = MenuStats_Of(ptQTask);
    float a = MenuText_FadeAlpha(&ptScreen->tWindow);
    QTask* ptPage = MenuStats_Page(ptScreen);
    // The alpha moves in steps of 0.125, so fade level 15 (0.875) is refused and level 16 (1.0)
    // accepted. The page is drawn before the window and its highlight.
    if (ptPage && a >= 0.99f) QTask_TriggerOptionalQTaskEvent(ptPage, Screen_GetDrawEvent(), pxContext);
    MenuWindow_Draw(ptQTask, pxContext);
    MenuWindow_DrawHighlight(&ptScreen->tWindow, 0.5f, a, 0);
}

/*
==============================================================================
NATIVES AND REGISTRATION
==============================================================================
*/
static ScriptValue* MenuStats_NativeSetActive(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    // The id is not checked here: one without a stored record simply ends in no page at the
    // rebuild.
    if (Script_GetNumberOfArguments(ptArgs) == 1) {
        menustats.nActiveMission = Script_GetIntArg(ptArgs, 0);
        menustats.isMissionChanged = 1;
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* MenuStats_NativeGetActive(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    return ScriptValue_SetInt(ptResult, menustats.nActiveMission);
}

static void MenuStats_AddMission(ConfigMissionStats* ptStats, void* pxUser) {
    (void)pxUser;
    int32 nMission = ptStats->anResult[1];
    MissionListItem* ptItem = Mission_FindListItem(nMission);
    // Records whose mission is not in the list are left out of the list box and cannot become the
    // active one.
    if (!ptItem || !ptItem->ptMission) return;
    const char* zName = Language_GetString(ptItem->ptMission->zName, Config_GetLanguage(), 1);
    ListBox_AddItem(nMission, zName ? zName : ptItem->ptMission->zName);
    // During the fill the flag also means "one is already chosen", so the first mission added
    // becomes the active one. If records come as 3, 5, 7 and 3 has no list item, 5 is shown.
    if (!menustats.isMissionChanged) {
        menustats.nActiveMission = nMission;
        menustats.isMissionChanged = 1;
    }
}

static ScriptValue* MenuStats_NativeFillListBox(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    (void)ptArgs;
    menustats.nActiveMission = 0;
    // A flag left over from an earlier choice would keep the first listed mission from being
    // chosen.
    menustats.isMissionChanged = 0;
    Config_ForEachMissionStats(MenuStats_AddMission, nullptr);
    return ScriptValue_SetInt(ptResult, 0);
}

void MenuStatsScreen_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Width", Int32, MenuWindow, nWidth, PARAM_FLAG_FILE),
        PARAM_FIELD("Height", Int32, MenuWindow, nHeight, PARAM_FLAG_FILE),
        PARAM_FIELD("Font", String32, MenuStatsScreen, zFontName, PARAM_FLAG_FILE),
    };
    // The event ids come from calls, so this table is built at each registration, unlike the
    // static field table.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, MenuStats_Run},
        {Screen_GetDrawEvent(), MenuStats_Draw},
        {QTASK_EVENT_DELETE, MenuStats_Delete},
        {QTASK_EVENT_CREATE, MenuStats_Create},
        {TaskParams_GetUpdateInternalDataEvent(), MenuWindow_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), MenuStats_InitData},
    };
    const TaskTypeDesc tDesc = {"MenuStatsScreen", (int32)sizeof(MenuStatsScreen), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &menustats.ptParams};
    menustats.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntFunction("MenuStatsScreen_SetActiveMissionID", MenuStats_NativeSetActive, nullptr, 1);
    Script_RegisterIntFunction("MenuStatsScreen_GetActiveMissionID", MenuStats_NativeGetActive, nullptr, 0);
    Script_RegisterIntFunction("MenuStatsScreen_FillListBox", MenuStats_NativeFillListBox, nullptr, 0);
    menustats.nActiveMission = 0;
    menustats.isMissionChanged = 0;
}

void MenuStatsScreen_UnregisterTaskType(void) {
    // These names must match the ones registered above, or a native would remain behind.
    for (const char* zName : {"MenuStatsScreen_SetActiveMissionID", "MenuStatsScreen_GetActiveMissionID",
                              "MenuStatsScreen_FillListBox"})
        Script_UnregisterSymbol(zName);
    TaskTypeDesc_Unregister(&menustats.eType);
}
