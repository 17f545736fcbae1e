// The map computer task. See computer.h.
#include "menus/computer/computer.h"

#include <cmath>

#include "app/tasktypedesc.h"
#include "base/matrix3.h"
#include "base/vector3.h"
#include "game/game.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "menus/computer/computermap.h"
#include "menus/computer/computermenu.h"
#include "render/display.h"
#include "render/mtp.h"
#include "world/viewport.h"

namespace {

// Keeps at most one computer task and ties the mission computer's menu to it: creating the task
// opens the menu, deleting the task deletes the menu. One static record holds the current task,
// the preview flag and the page for the next opening, so the last two have to be set before
// Computer_New. The player reaches the same functions through a table of function pointers that is
// installed while the task type is registered. Closing the menu sits in the delete handler, not in
// Computer_Close, so it does not depend on who deletes the task.
struct ComputerModule {
    uint16 eType;
    QTask* ptComputer;
    int isPreview;
    int32 nPage;
};
ComputerModule computer;

void Computer_Create(QTask* ptQTask, void*) {
    // The old task goes while ptComputer still names it; were the new one stored first,
    // Computer_Delete would return early and leave the old menu open.
    if (computer.ptComputer && computer.ptComputer != ptQTask) QTask_Delete(computer.ptComputer);
    computer.ptComputer = ptQTask;
    if (computer.isPreview) MTP_GetVirModel("mapcomputer");
    if (Game_ptGame) {
        const Vector3d tOrigin = {0.0, 0.0, 0.0};
        Matrix3 tAxes;
        Matrix3_Identity(&tAxes);
        Camera_OfferCandidate(&Game_ptGame->tCamera, (int32)Display_GetFrameCount(), &tOrigin, &tAxes,
                              (float)tan(M_PI / 4.0), 1.0f, 2000.0f, ptQTask, -1.0f, 0);
    }
    ComputerMap_SetCentreOn(QTask_GetParent(ptQTask));
    const int32 nPage = computer.nPage;
    // Outside a preview the page counts as asked from the objectives up to headquarters. A preview
    // turns an out-of-range page into the map: page 0 opens the map there, but the objectives
    // otherwise. The page is not cleared, so the next computer sees it again.
    const int isAsked = nPage >= COMPUTER_PAGE_OBJECTIVES && nPage <= COMPUTER_PAGE_HQ;
    if (isAsked || computer.isPreview)
        ComputerMenu_Open(nPage >= COMPUTER_PAGE_MAP && nPage <= COMPUTER_PAGE_HQ ? nPage : COMPUTER_PAGE_MAP);
    else
        ComputerMenu_Open(COMPUTER_PAGE_OBJECTIVES);
}

void Computer_Delete(QTask* ptQTask) {
    // A task that is no longer the current one must not take down its successor's menu.
    if (computer.ptComputer != ptQTask) return;
    computer.ptComputer = nullptr;
    if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
}

// The player's computer keys: a key sets the page the computer opens on, his computer state makes
// the computer as his child; while it is up a key asks for its page (1: shown already, so the
// player puts the computer away); putting it away closes it.
void Computer_SetPageForPlayer(int32 nPage) { computer.nPage = nPage; }
void Computer_NewForPlayer(QTask* ptPlayer) { Computer_New(ptPlayer); }
int Computer_RequestPageForPlayer(int32 nPage) { return ComputerMenu_Get() ? ComputerMenu_RequestPage(nPage) : 1; }
void Computer_CloseForPlayer(void) { Computer_Close(); }

const PlayerHandsSlots computer_tHands = [] {
    PlayerHandsSlots t{};
    t.pfSetComputerPage = Computer_SetPageForPlayer;
    t.pfNewComputer = Computer_NewForPlayer;
    t.pfRequestComputerPage = Computer_RequestPageForPlayer;
    t.pfCloseComputer = Computer_CloseForPlayer;
    return t;
}();

}  // namespace

void Computer_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, static_cast<QTaskEventHandler>(Computer_Create)},
        {QTASK_EVENT_DELETE, static_cast<QTaskEventHandlerNoContext>(Computer_Delete)},
    };
    const TaskTypeDesc tDesc = {"Computer", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows)};
    computer.eType = TaskTypeDesc_Register(&tDesc);
    PlayerHands_InstallSlots(&computer_tHands);
}

void Computer_UnregisterTaskType(void) {
    PlayerHands_RemoveSlots(&computer_tHands);
    // Comes before the type is unregistered, because deleting the task runs the type's own
    // handler, which also closes the menu.
    if (computer.ptComputer) QTask_Delete(computer.ptComputer);
    computer.ptComputer = nullptr;
    TaskTypeDesc_Unregister(&computer.eType);
}

uint16 Computer_GetTaskType(void) { return computer.eType; }
QTask* Computer_New(QTask* ptParent) { return QTask_New(ptParent, computer.eType, nullptr, __FILE__, __LINE__); }
void Computer_Close(void) {
    if (computer.ptComputer) QTask_Delete(computer.ptComputer);
}
QTask* Computer_Get(void) { return computer.ptComputer; }
void Computer_SetPreview(int isPreview) { computer.isPreview = isPreview; }
int Computer_GetPreview(void) { return computer.isPreview; }
void Computer_SetPage(int32 nPage) { computer.nPage = nPage; }
