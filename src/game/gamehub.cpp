// The game's registration hub over the program's blocks of rows: registration in table order, the
// hub's own steps, and the removal in the mirror order with the AI and network blocks moved.
// Invariant: after Game_UnregisterAllTaskTypes nothing the hub registered is left (no type, event,
// native, list or alias), so the program's leak report stays empty.
#include "game/gamehub.h"

#include "base/error.h"
#include "game/savegame.h"
#include "render/mtp.h"
#include "script/script.h"
#include "task/qtask.h"

static struct {
    const GameHub* ptHub;
    uint16 eWeaponTypeParameters = QTASK_TYPE_UNDEFINED;
} gamehub;

void Game_SetRegistrationHub(const GameHub* ptHub) { gamehub.ptHub = ptHub; }

void GameHub_NewWeaponTypeParameters(void) {
    gamehub.eWeaponTypeParameters =
        QTaskType_New("WeaponTypeParameters", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
}

void GameHub_DeleteWeaponTypeParameters(void) {
    if (gamehub.eWeaponTypeParameters == QTASK_TYPE_UNDEFINED) return;
    QTaskType_Delete(gamehub.eWeaponTypeParameters);
    gamehub.eWeaponTypeParameters = QTASK_TYPE_UNDEFINED;
}

void Game_RegisterAllTaskTypes(void) {
    QASSERT(gamehub.ptHub);
    for (const EngineHub* ptBlock : gamehub.ptHub->aptBlocks)
        if (ptBlock) EngineHub_Start(ptBlock);
    Script_RegisterIntFunction(SAVEGAME_INFO_NATIVE, SaveGame_NativeInfo, nullptr, -1);
    // The models declared so far are the program's: every level load drops those declared after.
    MTP_MarkVirModels();
}

void Game_UnregisterAllTaskTypes(void) {
    QASSERT(gamehub.ptHub);
    Script_UnregisterSymbol(SAVEGAME_INFO_NATIVE);
    // The human types go before the AI that refers to them, and the game's own rows (Flow, Game)
    // before the network block whose types the game's tasks may still name.
    static const GameHubBlock aeMirror[] = {GAMEHUB_OBJECTS, GAMEHUB_HUMANS, GAMEHUB_AI,      GAMEHUB_WEAPONS,
                                            GAMEHUB_GAME,    GAMEHUB_NETWORK, GAMEHUB_SCREENS, GAMEHUB_ENGINE};
    for (GameHubBlock eBlock : aeMirror)
        if (const EngineHub* ptBlock = gamehub.ptHub->aptBlocks[eBlock]) EngineHub_Stop(ptBlock);
}
