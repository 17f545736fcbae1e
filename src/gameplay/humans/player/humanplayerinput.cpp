// The player's input companion: the task type, its live input from port 0 and the keyboard, the
// recording and playback files, and the two mission-computer expressions. Called by the task
// machinery (its handlers) and by the player's own code (the map-computer switch). A playback
// record is read through the record module's checked reader, never used as it lies in the file.
#include "gameplay/humans/player/humanplayerinput.h"

#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appmain.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/options/config.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"

SLOTS_DEFINE(PlayerInputNet, PlayerInputNetSlots, PLAYERINPUTNET_SLOTS)

// Action bits of the key-binding table: the low word.
enum {
    KEY_MOVE_LEFT = 0x1, KEY_MOVE_RIGHT = 0x2, KEY_MOVE_FORWARDS = 0x4, KEY_MOVE_BACKWARDS = 0x8,
    KEY_TURN_LEFT = 0x100, KEY_TURN_RIGHT = 0x200, KEY_CROUCH = 0x400, KEY_JUMP = 0x800,
    KEY_RAISE_STANCE = 0x1000, KEY_LOWER_STANCE = 0x2000, KEY_TOGGLE_WALK_RUN = 0x4000,
    KEY_MODIFY_WALK_RUN = 0x8000, KEY_PEEK = 0x10000, KEY_ACTIVATE = 0x20000, KEY_RELOAD = 0x40000,
    KEY_FIRE = 0x80000, KEY_ALTERNATE_FIRE = 0x100000, KEY_NEXT_WEAPON = 0x200000,
    KEY_PREV_WEAPON = 0x400000, KEY_DROP_WEAPON = 0x800000, KEY_BINOCULARS = 0x1000000,
    KEY_ZOOM_IN = 0x2000000, KEY_ZOOM_OUT = 0x4000000, KEY_THERMAL = 0x8000000,
    KEY_COMPUTER_MAP = 0x10000000, KEY_SAY = 0x40000000, KEY_TEAM_SAY = 0x80000000u,
};
// The high word.
enum {
    KEY2_WEAPON_CATEGORIES = 0x1ff,  // categories 1 to 9 in bits 0 to 8
    KEY2_QUICKLOAD = 0x400, KEY2_COMPUTER_LOG = 0x1000, KEY2_COMPUTER_OBJECTIVES = 0x2000, KEY2_COMPUTER_ZULHQ = 0x4000,
    KEY2_CONSOLE = 0x20000, KEY2_INVENTORY = 0x40000, KEY2_TOGGLE_STAND_LIE = 0x400000,
};
// The arrow keys' key codes: the chat line's movement keys.
enum { KEYCODE_UP = 0xC8, KEYCODE_LEFT = 0xCB, KEYCODE_RIGHT = 0xCD, KEYCODE_DOWN = 0xD0 };

#define HUMANPLAYERINPUT_TURN_KEY_STEP 0.05f
#define HUMANPLAYERINPUT_MIN_SENSITIVITY 0.05f
#define HUMANPLAYERINPUT_MAX_SENSITIVITY 1.0f

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    int isRecordOption = 0, isPlaybackOption = 0;
    char zRecordPrefix[HUMANPLAYERINPUT_NAME_SIZE] = "";
    char zPlaybackPrefix[HUMANPLAYERINPUT_NAME_SIZE] = "";
    int isMapComputerOn = 1;
} humanplayerinput;

uint16 HumanPlayerInput_GetTaskType(void) { return humanplayerinput.eType; }
int HumanPlayerInput_IsMapComputerOn(void) { return humanplayerinput.isMapComputerOn; }

// No channel carries QuickLoad: it is read from port 0's pressed high word of the tick.
int HumanPlayerInput_IsQuickLoadPressed(void) { return (InputPort_Get(0)->tRecord.nPressedBits & KEY2_QUICKLOAD) != 0; }

static HumanPlayerInput* HumanPlayerInput_Of(QTask* ptQTask) { return reinterpret_cast<HumanPlayerInput*>(ptQTask); }

/*
==============================================================================
LIVE INPUT
==============================================================================
*/
static float HumanPlayerInput_Held(uint32 nWord, uint32 nBit) { return (nWord & nBit) ? 1.0f : 0.0f; }

int HumanPlayerInput_FillChannels(float* av, const HumanPlayerInputSource* ptSource, int32* pisSuppressFire) {
    memset(av, 0, sizeof(float) * HUMANINPUT_CHANNELS);
    const InputRecord* r = ptSource->ptPort;
    int32 eMode = ptSource->eSessionMode;
    // A network manager that holds the input lets the game read the devices only in the radio
    // mode; free, or without a manager, in the radio, spectator and play modes.
    int isRead = ptSource->isNetwork && ptSource->nNetInputState != HUMANPLAYERINPUT_NET_INPUT_FREE
                     ? eMode == HUMANPLAYERINPUT_MODE_RADIO
                     : eMode == HUMANPLAYERINPUT_MODE_RADIO || eMode == HUMANPLAYERINPUT_MODE_SPECTATE ||
                           eMode == HUMANPLAYERINPUT_MODE_PLAY;
    if (!isRead) {
        av[HUMANINPUT_SAY] = HumanPlayerInput_Held(r->nFlags, KEY_SAY);
        av[HUMANINPUT_TEAM_SAY] = HumanPlayerInput_Held(r->nFlags, KEY_TEAM_SAY);
        av[HUMANINPUT_CONSOLE] = HumanPlayerInput_Held(r->nBits, KEY2_CONSOLE);
        return 1;
    }
    // The digit keys belong to the radio menu while it may be up.
    if (eMode == HUMANPLAYERINPUT_MODE_RADIO && ptSource->isDigitDown) return 0;

    float vSensitivity = ptSource->vSensitivity;
    if (!(vSensitivity >= HUMANPLAYERINPUT_MIN_SENSITIVITY)) vSensitivity = HUMANPLAYERINPUT_MIN_SENSITIVITY;
    if (vSensitivity > HUMANPLAYERINPUT_MAX_SENSITIVITY) vSensitivity = HUMANPLAYERINPUT_MAX_SENSITIVITY;
    uint32 n = r->nFlags, n2 = r->nBits;
    // The turn keys step after the scaling: their step does not depend on the mouse's sensitivity.
    av[HUMANINPUT_TURN] = r->vX * vSensitivity;
    if (n & KEY_TURN_LEFT) av[HUMANINPUT_TURN] -= HUMANPLAYERINPUT_TURN_KEY_STEP;
    if (n & KEY_TURN_RIGHT) av[HUMANINPUT_TURN] += HUMANPLAYERINPUT_TURN_KEY_STEP;
    av[HUMANINPUT_LOOK] = r->vY * vSensitivity;
    if (ptSource->isInvertLook) av[HUMANINPUT_LOOK] = -av[HUMANINPUT_LOOK];

    static const struct {
        int32 nChannel;
        uint32 nBit;
        int isHigh;
    } atHeld[] = {
        {HUMANINPUT_MOVE_LEFT, KEY_MOVE_LEFT, 0},
        {HUMANINPUT_MOVE_RIGHT, KEY_MOVE_RIGHT, 0},
        {HUMANINPUT_MOVE_FORWARDS, KEY_MOVE_FORWARDS, 0},
        {HUMANINPUT_MOVE_BACKWARDS, KEY_MOVE_BACKWARDS, 0},
        {HUMANINPUT_FIRE, KEY_FIRE, 0},
        {HUMANINPUT_ALTERNATE_FIRE, KEY_ALTERNATE_FIRE, 0},
        {HUMANINPUT_RELOAD, KEY_RELOAD, 0},
        {HUMANINPUT_ACTIVATE, KEY_ACTIVATE, 0},
        {HUMANINPUT_CROUCH, KEY_CROUCH, 0},
        {HUMANINPUT_JUMP, KEY_JUMP, 0},
        {HUMANINPUT_PEEK, KEY_PEEK, 0},
        {HUMANINPUT_ZOOM_IN, KEY_ZOOM_IN, 0},
        {HUMANINPUT_ZOOM_OUT, KEY_ZOOM_OUT, 0},
        {HUMANINPUT_DROP_WEAPON, KEY_DROP_WEAPON, 0},
        {HUMANINPUT_SAY, KEY_SAY, 0},
        {HUMANINPUT_TEAM_SAY, KEY_TEAM_SAY, 0},
        {HUMANINPUT_TOGGLE_WALK_RUN, KEY_TOGGLE_WALK_RUN, 0},
        {HUMANINPUT_NEXT_WEAPON, KEY_NEXT_WEAPON, 0},
        {HUMANINPUT_PREV_WEAPON, KEY_PREV_WEAPON, 0},
        {HUMANINPUT_COMPUTER_MAP, KEY_COMPUTER_MAP, 0},
        {HUMANINPUT_BINOCULARS, KEY_BINOCULARS, 0},
        {HUMANINPUT_LOWER_STANCE, KEY_LOWER_STANCE, 0},
        {HUMANINPUT_RAISE_STANCE, KEY_RAISE_STANCE, 0},
        {HUMANINPUT_MODIFY_WALK_RUN, KEY_MODIFY_WALK_RUN, 0},
        {HUMANINPUT_THERMAL, KEY_THERMAL, 0},
        {HUMANINPUT_COMPUTER_LOG, KEY2_COMPUTER_LOG, 1},
        {HUMANINPUT_COMPUTER_OBJECTIVES, KEY2_COMPUTER_OBJECTIVES, 1},
        {HUMANINPUT_COMPUTER_ZULHQ, KEY2_COMPUTER_ZULHQ, 1},
        {HUMANINPUT_CONSOLE, KEY2_CONSOLE, 1},
        {HUMANINPUT_TOGGLE_STAND_LIE, KEY2_TOGGLE_STAND_LIE, 1},
    };
    for (const auto& t : atHeld) av[t.nChannel] = HumanPlayerInput_Held(t.isHigh ? n2 : n, t.nBit);
    av[HUMANINPUT_WEAPON_SELECT] = HUMANINPUT_NO_WEAPON;
    // The category keys and the inventory count in the tick of their press only.
    for (int32 i = 0; i < 9; i++)
        av[HUMANINPUT_WEAPON_CATEGORY_1 + i] = HumanPlayerInput_Held(r->nPressedBits & KEY2_WEAPON_CATEGORIES, 1u << i);
    av[HUMANINPUT_INVENTORY] = HumanPlayerInput_Held(r->nPressedBits, KEY2_INVENTORY);

    if (ptSource->isNetwork) {
        av[HUMANINPUT_THERMAL] = 0.0f;
        // While a chat line takes the typed keys, the bound movement keys may be letters: only the
        // arrow keys move the player then.
        if (ptSource->isChatLineOpen) {
            const uint8* k = ptSource->anKeys;
            av[HUMANINPUT_MOVE_LEFT] = (k[KEYCODE_LEFT] & 0x80) ? 1.0f : 0.0f;
            av[HUMANINPUT_MOVE_RIGHT] = (k[KEYCODE_RIGHT] & 0x80) ? 1.0f : 0.0f;
            av[HUMANINPUT_MOVE_FORWARDS] = (k[KEYCODE_UP] & 0x80) ? 1.0f : 0.0f;
            av[HUMANINPUT_MOVE_BACKWARDS] = (k[KEYCODE_DOWN] & 0x80) ? 1.0f : 0.0f;
        }
        if (eMode == HUMANPLAYERINPUT_MODE_SPECTATE) av[HUMANINPUT_FIRE] = av[HUMANINPUT_ALTERNATE_FIRE] = 0.0f;
    }
    // A press that closed a menu does not fire: Fire waits until it has been let go once.
    if (*pisSuppressFire) {
        if (av[HUMANINPUT_FIRE] != 0.0f) av[HUMANINPUT_FIRE] = 0.0f;
        else *pisSuppressFire = 0;
    }
    return 1;
}

void HumanplayerInput_ReadChannels(float* avChannels, HumanPlayerInput* ptInput) {
    const PlayerInputNetSlots* ptNet = PlayerInputNet_GetSlots();
    HumanPlayerInputSource tSource{};
    tSource.ptPort = &InputPort_Get(0)->tRecord;
    tSource.anKeys = Keyboard_GetState();
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    tSource.vSensitivity = ptProfile ? ptProfile->vMouseSensitivity : HUMANPLAYERINPUT_MAX_SENSITIVITY;
    tSource.isInvertLook = ptProfile && !ptProfile->isMouseNormal;
    tSource.nNetInputState = ptNet->pfGetNetInputState ? ptNet->pfGetNetInputState() : -1;
    tSource.isNetwork = tSource.nNetInputState >= 0;
    tSource.eSessionMode = ptNet->pfGetSessionMode ? ptNet->pfGetSessionMode() : HUMANPLAYERINPUT_MODE_PLAY;
    tSource.isChatLineOpen = Slots_Call(ptNet->pfIsChatLineOpen);
    tSource.isDigitDown = Keyboard_IsAnyDigitDown();
    if (!HumanPlayerInput_FillChannels(avChannels, &tSource, &ptInput->isSuppressFire))
        Slots_Call(ptNet->pfLog, "HumanplayerInput_ReadChannels: Radio and num active\n");
}

void HumanPlayerInput_SetResetFlag(void) {
    HumanPlayer* ptPlayer = HumanPlayer_GetCurrent();
    if (!ptPlayer || humanplayerinput.eType == QTASK_TYPE_UNDEFINED) return;
    if (QTask* c = QTask_GetFirstChildOfType(reinterpret_cast<QTask*>(ptPlayer), humanplayerinput.eType))
        HumanPlayerInput_Of(c)->isSuppressFire = 1;
}

/*
==============================================================================
RECORDING AND PLAYBACK
==============================================================================
*/
static int HumanPlayerInput_IsWeaponId(int32 nId) { return WeaponType_Get(nId) != nullptr; }

// Appends one record to the recording, flushed at once so that what was played is on disk when
// the program ends abruptly. The file stays open for the recording: opening and closing it every
// tick cost more than the rest of the player's tick. A file that did not open loses the records on
// disk only (the memory copy keeps them).
static void HumanPlayerInput_AppendToFile(File* ptFile, const float* avChannels) {
    if (!ptFile) return;
    uint8 aBytes[HUMANINPUT_FILE_RECORD_SIZE];
    HumanInputRecord_Write(aBytes, avChannels);
    File_Write(ptFile, aBytes, (int32)sizeof(aBytes));
    File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH);
}

static void HumanPlayerInput_FreePlayback(HumanPlayerInput* t) {
    if (!t->ptPlaybackData) return;
    if (t->isPlaybackResource) Resource_UnloadByPointer(t->ptPlaybackData);
    else File_Free(t->ptPlaybackData);
    t->ptPlaybackData = nullptr;
    t->nPlaybackSize = t->nPlaybackCount = 0;
}

// A registered resource of the name is played from the resources; a file is read as plain bytes
// (not through the resource loader, which would take a file that happens to begin like a resource
// pack for one and stop the game at its first damaged entry).
static void HumanPlayerInput_LoadPlayback(HumanPlayerInput* t) {
    Resource* ptResource = nullptr;
    int32 nSize = 0;
    t->isPlaybackResource = Resource_Find(t->zPlaybackFileName, &ptResource);
    t->ptPlaybackData = t->isPlaybackResource ? Resource_Load(t->zPlaybackFileName, &nSize)
                                              : File_Load(t->zPlaybackFileName, &nSize);
    t->nPlaybackSize = nSize;
    int32 nCount = HumanInputRecord_CountInFile(nSize);
    if (!t->ptPlaybackData || nCount < 0) {
        HumanPlayerInput_FreePlayback(t);
        return;
    }
    t->nPlaybackCount = nCount;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void HumanPlayerInput_CreateHandler(QTask* ptQTask, void*) {
    HumanPlayerInput* t = HumanPlayerInput_Of(ptQTask);
    t->ptPlaybackData = nullptr;
    t->ptRecordBuffer = nullptr;
    t->ptRecordFile = nullptr;
    t->nPlaybackCount = t->nPlaybackIndex = t->nRecordCount = t->nRecordIndex = 0;
    t->nPlaybackSize = t->isPlaybackResource = 0;
    t->zRecordFileName[0] = t->zPlaybackFileName[0] = 0;
    t->isRecord = t->isPlayback = t->isSuppressFire = 0;
    t->nTimeSends = t->nDiffSends = 0;
    memset(t->tLastSentVelocity, 0, sizeof(t->tLastSentVelocity));
    t->nLastNetUpdateTime = -1;
    t->tMapComputerOn = t->tMapComputerUnavailable = LevelExpression{};

    QTask* ptPlayer = QTask_GetParent(ptQTask);
    int32 nId = ptPlayer ? LevelQTaskID_Find(ptPlayer) : -1;
    if (nId < 0) return;  // without a level task id no file is used
    int32 nMission = Game_GetMission();
    // A name that does not fit is not used: a cut name would be another file.
    if (humanplayerinput.isPlaybackOption) {
        int nLength = snprintf(t->zPlaybackFileName, sizeof(t->zPlaybackFileName), HUMANPLAYERINPUT_FILE_FORMAT,
                               humanplayerinput.zPlaybackPrefix, nId, nMission);
        Resource* ptResource = nullptr;
        if (nLength > 0 && nLength < (int)sizeof(t->zPlaybackFileName) &&
            (Resource_Find(t->zPlaybackFileName, &ptResource) || File_Exists(t->zPlaybackFileName)))
            t->isPlayback = 1;
        else
            t->zPlaybackFileName[0] = 0;
    }
    if (humanplayerinput.isRecordOption) {
        int nLength = snprintf(t->zRecordFileName, sizeof(t->zRecordFileName), HUMANPLAYERINPUT_FILE_FORMAT,
                               humanplayerinput.zRecordPrefix, nId, nMission);
        if (nLength > 0 && nLength < (int)sizeof(t->zRecordFileName)) t->isRecord = 1;
        else t->zRecordFileName[0] = 0;
    }
    if (t->isPlayback) HumanPlayerInput_LoadPlayback(t);
    if (t->isRecord) {
        t->ptRecordBuffer =
            static_cast<float*>(MEM_ALLOC((int32)sizeof(float) * HUMANINPUT_CHANNELS * HUMANPLAYERINPUT_MAX_RECORDS, 4));
        t->ptRecordFile = File_New(t->zRecordFileName, "w");
    }
}

static void HumanPlayerInput_RunHandler(QTask* ptQTask) {
    HumanPlayerInput* t = HumanPlayerInput_Of(ptQTask);
    float av[HUMANINPUT_CHANNELS];
    if (t->isPlayback && t->nPlaybackCount > 0 && t->nPlaybackIndex < t->nPlaybackCount &&
        HumanInputRecord_Read(static_cast<const uint8*>(t->ptPlaybackData), t->nPlaybackSize, t->nPlaybackIndex, av,
                              HumanPlayerInput_IsWeaponId))
        t->nPlaybackIndex++;
    else
        HumanplayerInput_ReadChannels(av, t);

    if (t->isRecord && t->nRecordCount < HUMANPLAYERINPUT_MAX_RECORDS) {
        if (t->ptRecordBuffer) memcpy(t->ptRecordBuffer + (size_t)t->nRecordCount * HUMANINPUT_CHANNELS, av, sizeof(av));
        t->nRecordCount++;
        t->nRecordIndex = t->nRecordCount;
        HumanPlayerInput_AppendToFile(t->ptRecordFile, av);
    }

    if (LevelExpression_IsSet(&t->tMapComputerUnavailable) &&
        Q_TruncToInt(LevelExpression_Evaluate(&t->tMapComputerUnavailable, ptQTask)) != 0)
        av[HUMANINPUT_COMPUTER_MAP] = av[HUMANINPUT_COMPUTER_LOG] = av[HUMANINPUT_COMPUTER_OBJECTIVES] =
            av[HUMANINPUT_COMPUTER_ZULHQ] = 0.0f;
    humanplayerinput.isMapComputerOn = LevelExpression_IsSet(&t->tMapComputerOn)
                                           ? Q_TruncToInt(LevelExpression_Evaluate(&t->tMapComputerOn, ptQTask))
                                           : 1;

    QTask* ptPlayer = QTask_GetParent(ptQTask);
    HumanUpdateContext tContext = {av};
    if (ptPlayer && Human_GetUpdateEvent() != QTASK_MAX_EVENTS)
        QTask_TriggerOptionalQTaskEvent(ptPlayer, Human_GetUpdateEvent(), &tContext);

    const PlayerInputNetSlots* ptNet = PlayerInputNet_GetSlots();
    if (ptNet->pfGetNetInputState && ptNet->pfGetNetInputState() >= 0) {
        const InputRecord* r = &InputPort_Get(0)->tRecord;
        Slots_Call(ptNet->pfTakePressedKeys, r->nPressedFlags, r->nPressedBits);
    }
}

static void HumanPlayerInput_DeleteHandler(QTask* ptQTask) {
    HumanPlayerInput* t = HumanPlayerInput_Of(ptQTask);
    HumanPlayerInput_FreePlayback(t);
    Mem_Free(t->ptRecordBuffer);
    t->ptRecordBuffer = nullptr;
    if (t->ptRecordFile) File_Delete(t->ptRecordFile);
    t->ptRecordFile = nullptr;
    LevelExpression_Free(&t->tMapComputerOn);
    LevelExpression_Free(&t->tMapComputerUnavailable);
}

static void HumanPlayerInput_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    HumanPlayerInput* t = HumanPlayerInput_Of(ptQTask);
    LevelExpression_Compile(&t->tMapComputerOn, ptQTask);
    LevelExpression_Compile(&t->tMapComputerUnavailable, ptQTask);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
// An option's value is its file prefix; an empty value leaves the option off, and so does one too
// long to keep (a cut prefix would name another file).
static void HumanPlayerInput_SetOption(int* pisOn, char* zPrefix, const char* zValue) {
    *pisOn = zValue[0] != 0 && strlen(zValue) < HUMANPLAYERINPUT_NAME_SIZE;
    snprintf(zPrefix, HUMANPLAYERINPUT_NAME_SIZE, "%s", *pisOn ? zValue : "");
}
static void HumanPlayerInput_OptionRecord(const char* zValue) {
    HumanPlayerInput_SetOption(&humanplayerinput.isRecordOption, humanplayerinput.zRecordPrefix, zValue);
}
static void HumanPlayerInput_OptionPlayback(const char* zValue) {
    HumanPlayerInput_SetOption(&humanplayerinput.isPlaybackOption, humanplayerinput.zPlaybackPrefix, zValue);
}

void HumanPlayerInput_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Mapcomputer on expression", VarString, HumanPlayerInput, tMapComputerOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("Mapcomputer unavailable expression", VarString, HumanPlayerInput, tMapComputerUnavailable,
                    PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, HumanPlayerInput_CreateHandler},
        {QTASK_EVENT_RUN, HumanPlayerInput_RunHandler},
        {QTASK_EVENT_DELETE, HumanPlayerInput_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), HumanPlayerInput_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"HumanPlayerInput", (int32)sizeof(HumanPlayerInput), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows),
                                TASKFILES_SAVE_NO_CHILDREN, &humanplayerinput.ptList};
    humanplayerinput.eType = TaskTypeDesc_Register(&tDesc);
    humanplayerinput.isRecordOption = humanplayerinput.isPlaybackOption = 0;
    humanplayerinput.zRecordPrefix[0] = humanplayerinput.zPlaybackPrefix[0] = 0;
    humanplayerinput.isMapComputerOn = 1;
    AppMain_ParseOption("Record:", HumanPlayerInput_OptionRecord);
    AppMain_ParseOption("Playback:", HumanPlayerInput_OptionPlayback);
}

void HumanPlayerInput_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&humanplayerinput.eType); }
