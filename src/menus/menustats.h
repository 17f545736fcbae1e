// The mission statistics screen: a menu widget that shows the stored results of one mission of
// the active profile. A menu script fills a list box with the missions that have a stored score
// (MenuStatsScreen_FillListBox), chooses one (MenuStatsScreen_SetActiveMissionID), and the widget
// shows that mission's score page inside its rectangle once its screen has faded in.
#pragma once

#include "menus/menuwindow.h"
#include "task/qtask.h"

struct ConfigMissionStats;

struct MenuStatsScreen {
    MenuWindow tWindow;
    char zFontName[32];  // "Font"
    QTaskRef* ptPage;    // the score page
};

// What builds a score page (the mission score screen): mode, parent, the score record, the
// statistics, the rectangle and the two fonts. Null while that screen is not built: no page.
typedef QTask* (*MenuStatsPageMaker)(int32 eMode, QTask* ptParent, ConfigMissionStats* ptRecord,
                                     ConfigMissionStats* ptStats, int32 nX, int32 nY, int32 nWidth, int32 nHeight,
                                     const char* zFont, const char* zSecondFont);
void MenuStatsScreen_SetPageMaker(MenuStatsPageMaker pfMaker);

void MenuStatsScreen_RegisterTaskType(void);
void MenuStatsScreen_UnregisterTaskType(void);
int32 MenuStatsScreen_GetActiveMission(void);
