// The screen of a running level: the game viewport, the in-game menu and the fades around the
// viewport's drawing; the camera criterion of area activation.
#include "menus/gamescreen.h"

#include "game/game.h"
#include "game/gameslots.h"
#include "menus/hud/statusscreen.h"
#include "menus/menumanager.h"
#include "menus/screen.h"
#include "render/fadeout.h"
#include "world/areaactivate.h"
#include "world/viewport.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint32 nCameraBit = 0;
} gamescreen;

static GameScreen* GameScreen_Of(QTask* ptQTask) { return reinterpret_cast<GameScreen*>(ptQTask); }

uint16 GameScreen_GetTaskType(void) { return gamescreen.eType; }
ViewportQTask* GameScreen_GetViewport(const GameScreen* ptScreen) { return ptScreen->ptViewport; }

MenuManager* GameScreen_GetMenu(const GameScreen* ptScreen) {
    if (!ptScreen->ptMenuRef) return nullptr;
    return reinterpret_cast<MenuManager*>(QReference_GetObjectOrNull(ptScreen->ptMenuRef));
}

void GameScreen_GetListenerSources(const double** ppvPosition, const float** ppvOrientation, const int32** ppnZone) {
    (void)ppnZone;
    QTask* ptScreen = Game_GetGameScreen();
    if (!ptScreen || QTask_GetType(ptScreen) != gamescreen.eType) return;
    const ViewportQTask* ptViewport = GameScreen_GetViewport(reinterpret_cast<GameScreen*>(ptScreen));
    if (!ptViewport || !ptViewport->ptCamera) return;
    const CameraChoice* ptCamera = ptViewport->ptCamera;
    *ppvPosition = reinterpret_cast<const double*>(&ptCamera->tPosition);
    *ppvOrientation = reinterpret_cast<const float*>(&ptCamera->tOrientation);
}

// Areas count the game's camera while it stands inside them.
static void GameScreen_CameraCriterion(AreaActivateCount* ptCount) {
    ptCount->nCount = 0;
    if (Game_ptGame && AreaActivate_IsPointInside(&Game_ptGame->tCamera.tPosition, ptCount->ptArea)) ptCount->nCount++;
}

static void GameScreen_CreateHandler(QTask* ptQTask, void*) {
    GameScreen* s = GameScreen_Of(ptQTask);
    s->ptStatusScreen = nullptr;
    s->ptViewport = nullptr;
    s->ptMenuRef = nullptr;
    // The whole display, showing the game's camera over its world; without a running game there
    // is no camera record to show.
    if (Game_ptGame)
        s->ptViewport = Viewport_Create(ptQTask, 0.0f, 0.0f, 1.0f, 1.0f, Game_ptGame->ptWorld, &Game_ptGame->tCamera,
                                        nullptr, 1.0f);
    // The HUD: a type that is not registered (a program without it) makes none.
    if (StatusScreen_GetTaskType() != QTASK_TYPE_UNDEFINED) s->ptStatusScreen = StatusScreen_New(ptQTask);
    MenuManager* ptMenu = MenuManager_Load(ptQTask, GAMESCREEN_MENU_SCRIPT, 0, 0, 0);
    s->ptMenuRef = QTaskRef_New(reinterpret_cast<QTask*>(ptMenu), __FILE__, __LINE__);
    if (s->ptViewport) {
        QTask* ptViewport = reinterpret_cast<QTask*>(s->ptViewport);
        FadeOutStart_New(ptViewport);
        FadeOutEnd_New(ptViewport);
    }
}

static void GameScreen_RunHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void GameScreen_DrawHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

static void GameScreen_DeleteHandler(QTask* ptQTask) {
    GameScreen* s = GameScreen_Of(ptQTask);
    if (s->ptMenuRef) QTaskRef_DeleteTask(&s->ptMenuRef);
    s->ptViewport = nullptr;
    s->ptStatusScreen = nullptr;  // a child: it goes with the screen
}

// The game's slots of the game screen: the screen of a level and the camera the listener follows.
static const GameSlots gamescreen_tGameSlots = [] {
    GameSlots t{};
    t.pfNewGameScreen = GameScreen_New;
    t.pfGetListenerSources = GameScreen_GetListenerSources;
    return t;
}();

void GameScreen_RegisterTaskType(void) {
    Game_InstallSlots(&gamescreen_tGameSlots);
    gamescreen.eType = QTaskType_New("GameScreen", (int32)sizeof(GameScreen), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, GameScreen_CreateHandler},
        {QTASK_EVENT_RUN, GameScreen_RunHandler},
        {QTASK_EVENT_DELETE, GameScreen_DeleteHandler},
        {Screen_GetDrawEvent(), GameScreen_DrawHandler},
    };
    QTASK_LINK_HANDLERS(gamescreen.eType, atHandlers);
    gamescreen.nCameraBit = AreaActivate_RegisterCriteria("CRITERIA_CAMERA", GameScreen_CameraCriterion);
}

void GameScreen_UnregisterTaskType(void) {
    if (gamescreen.nCameraBit) AreaActivate_UnregisterCriteria(gamescreen.nCameraBit);
    gamescreen.nCameraBit = 0;
    QTaskType_Delete(gamescreen.eType);
    gamescreen.eType = QTASK_TYPE_UNDEFINED;
    Game_RemoveSlots(&gamescreen_tGameSlots);
}

QTask* GameScreen_New(QTask* ptParent) {
    return QTask_New(ptParent, gamescreen.eType, nullptr, __FILE__, __LINE__);
}
