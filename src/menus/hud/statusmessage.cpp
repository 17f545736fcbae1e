// Status messages (see statusmessage.h): the task type, its parts and its tick. The module keeps
// the list of every message so that a game load can delete the ones made at run time. A message
// reaches its display slot through the status-message screen; in a multiplayer game its text goes
// to the status screen's centre lines instead and it only counts its ticks.
#include "menus/hud/statusmessage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "menus/computer/computerlog.h"
#include "game/options/language.h"
#include "gameplay/objects/frame/levelobject.h"
#include "menus/hud/statusmessagescreen.h"
#include "menus/hud/statusscreen.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "world/bonemodelobj.h"
#include "world/editorrigidobj.h"

// Carries a message task from its trigger to its end: the run handler starts a display when "Send"
// holds or the message is force-sent, and StatusMessage_Display then puts up one part after the
// other in a slot of the status-message screen. The reading state (nNextPart, pzCurrentPart) tells
// what comes next, nTickSent when it is due. StatusMessage_CountParts must run after the text is
// set, because its total length fixes how long each part stays. This struct is shared by the
// module: the registered type, its two parameter lists and the list of messages that
// StatusMessage_ClearAll walks.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    std::vector<QTask*>* patMessages = nullptr;  // every message, in creation order
} statusmessage;

// The quoted names are what gets registered, and the first two differ from their fields; an
// expression that uses "isSendt" stops matching if the string is changed to the field's spelling.
static const LevelObjectSymbol statusmessage_atSymbols[] = {
    LEVELOBJECT_SYMBOL_AS("isSendt", StatusMessage, isSent),
    LEVELOBJECT_SYMBOL_AS("nTickSendt", StatusMessage, nTickSent),
    LEVELOBJECT_SYMBOL(StatusMessage, isFinishedDisplay),
    LEVELOBJECT_SYMBOL(StatusMessage, nFinishedDisplay),
    LEVELOBJECT_SYMBOL(StatusMessage, nTicksSinceFinishedDisplay),
};

// The cast relies on tQTask being the first member of StatusMessage, so both pointers hold the
// same address.
static StatusMessage* StatusMessage_Of(QTask* ptQTask) { return reinterpret_cast<StatusMessage*>(ptQTask); }

uint16 StatusMessage_GetTaskType(void) { return statusmessage.eType; }

int32 StatusMessage_FindIcon(const char* zSprite) {
    if (!zSprite || !zSprite[0]) return -1;
    for (int32 i = 0; i < STATUSSCREEN_ICONS; i++)
        if (strcasecmp(zSprite, StatusScreen_azIcons[i]) == 0) return i;
    return -1;
}

/*
==============================================================================
PARTS
==============================================================================
*/
void StatusMessage_Rewind(StatusMessage* m) {
    // Only the reading state is reset. Slot, sound and tick counters keep their values, so a
    // caller that ends a display has to release those itself.
    m->pzCurrentPart = nullptr;
    m->nNextPart = m->zText && m->zText[0] ? 0 : -1;
}

static int StatusMessage_IsSeparator(char c) { return c == ',' || c == '\t' || c == '\n' || c == ' ' || c == '\r'; }

void StatusMessage_NextPart(StatusMessage* m) {
    // Past the end the last part stays in pzCurrentPart; the read offset alone tells that nothing
    // follows.
    if (m->nNextPart < 0 || !m->zText) {
        m->nNextPart = -1;
        return;
    }
    const char* z = m->zText;
    int32 i = m->nNextPart;
    if (!m->isTextKeys) {
        // Without keys the part points straight into zText, so it is valid only as long as that
        // buffer is.
        m->pzCurrentPart = z;
        m->nNextPart = -1;
        return;
    }
    // The key: up to ",", tab, a line end or a "//", at most 255 characters.
    int32 n = 0;
    // Spaces do not end a key, they are trimmed from its end afterwards. With "msg_a, msg_b // x"
    // and "msg_c" on the next line, the first call reads "msg_a" and leaves the offset at 7, the
    // second stops at the "//" and trims "msg_b " to "msg_b", and the third reads "msg_c" from
    // offset 18. Characters beyond the buffer are passed over but not stored.
    while (z[i] && z[i] != ',' && z[i] != '\t' && z[i] != '\n' && z[i] != '\r' && !(z[i] == '/' && z[i + 1] == '/')) {
        if (n < STATUSMESSAGE_KEY_SIZE - 1) m->zCurrentKey[n++] = z[i];
        i++;
    }
    while (n > 0 && m->zCurrentKey[n - 1] == ' ') n--;
    m->zCurrentKey[n] = 0;
    m->pzCurrentPart = Language_GetString(m->zCurrentKey, Config_GetLanguage(), 1);
    // Past the separators and the comment lines that follow the key.
    for (;;) {
        while (z[i] && StatusMessage_IsSeparator(z[i])) i++;
        // Separators may follow a comment and comments may follow separators, so the loop repeats
        // until neither is found.
        if (z[i] == '/' && z[i + 1] == '/') {
            while (z[i] && z[i] != '\n') i++;
            continue;
        }
        break;
    }
    // Deciding here whether a further key exists lets StatusMessage_Display test nNextPart >= 0
    // without reading the text again.
    m->nNextPart = z[i] ? i : -1;
}

// Counts the parts and their length once over the whole text, then starts again at the first.
static void StatusMessage_CountParts(StatusMessage* m) {
    StatusMessage_Rewind(m);
    m->nParts = 0;
    m->nTotalLength = 0;
    // The loop ends because each call either moves the offset forward or sets it to -1. A part
    // without a text counts as a part but adds no length.
    while (m->nNextPart >= 0) {
        StatusMessage_NextPart(m);
        m->nParts++;
        m->nTotalLength += m->pzCurrentPart ? (int32)strlen(m->pzCurrentPart) : 0;
    }
    // The count has used up the reading state, so it is put back for the display that follows.
    StatusMessage_Rewind(m);
}

/*
==============================================================================
DISPLAY
==============================================================================
*/
static void StatusMessage_FreeSlot(StatusMessage* m) {
    // Setting nSlot to -1 afterwards makes a second call do nothing, which matters because the
    // slot may by then belong to another message.
    if (m->nSlot >= 0) StatusMessageScreen_RemoveMessage(m->nSlot, StatusMessageScreen_Get());
    m->nSlot = -1;
}

static void StatusMessage_StopSound(StatusMessage* m) {
    if (m->ptSoundRef) QTaskRef_DeleteTask(&m->ptSoundRef);
}

static void StatusMessage_StartSound(StatusMessage* m) {
    // An earlier sound is ended first, since ptSoundRef holds one reference and is about to be
    // overwritten.
    StatusMessage_StopSound(m);
    if (!m->zSound[0]) return;
    QTask* ptSound = SoundSys_CreateSound(m->zSound, &m->tQTask);
    if (ptSound) m->ptSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
}

// The characters named by "Morph QTask IDs" move their mouths by the sound's lip-sync curve: one
// value from 0 to 1 per tick, 0 past its end.
static void StatusMessage_LipSync(StatusMessage* m) {
    if (!m->zMorphIds[0]) return;
    int32* pnValues = nullptr;
    int32 nValues = m->zSound[0] ? SoundSys_FindData(m->zSound, &pnValues) : 0;
    float vValue = 0.0f;
    // The curve is handed over as int32 but its bits are floats, hence the copy instead of a
    // conversion. The unsigned comparison also turns down a negative nTicks.
    if (pnValues && (uint32)m->nTicks < (uint32)nValues) memcpy(&vValue, &pnValues[m->nTicks], sizeof(vValue));
    uint16 eBone = BoneDynCubeObj_GetType();
    const char* pc = m->zMorphIds;
    // Everything that is not a digit separates ids, so "12, 15;100" gives 12, 15 and 100.
    while (*pc) {
        while (*pc && !isdigit((unsigned char)*pc)) pc++;
        if (!*pc) break;
        char* pcEnd = nullptr;
        long nId = strtol(pc, &pcEnd, 10);
        pc = pcEnd;
        // strtol stops at the largest long when a number overflows, so an overlong id is skipped
        // here too.
        if (nId < 0 || nId > 4095) continue;
        QTask* ptTask = LevelQTaskID_GetTask((int32)nId);
        // The type check guards the cast below: an id may belong to a task that has no morph
        // weights.
        if (!ptTask || eBone == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), eBone)) continue;
        reinterpret_cast<BoneDynCubeObj*>(ptTask)->avMorphWeight[0] = vValue;
    }
}

static int StatusMessage_IsMultiplayer(void) { return Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER; }

// The tick's display step; 1 when the message deleted itself.
static int StatusMessage_Display(StatusMessage* m, int32 t) {
    StatusMessage_LipSync(m);
    // Counted after the lip-sync, so the first displayed tick uses the curve's value 0.
    m->nTicks++;
    int32 R = Flow_GetTickRate() > 0 ? Flow_GetTickRate() : 30;
    // The full "Duration" in ticks holds while there is no current part, for example for a message
    // that has a sound but no text.
    int32 D = (int32)((float)R * m->vDuration);
    if (m->pzCurrentPart && m->nTotalLength > 0)
        D = (int32)((float)strlen(m->pzCurrentPart) * (float)R * m->vDuration / (float)m->nTotalLength);
    // A display that has just started has nTickSent at STATUSMESSAGE_NOT_SENT, far below t, so
    // this test fails and the first part goes up in the same tick. Later a part's share applies:
    // at 30 ticks a second, 5 seconds and parts of 20 and 30 characters, D is 20 * 30 * 5 / 50 =
    // 60 ticks and then 90.
    if (t <= m->nTickSent + D) return 0;
    if (m->nNextPart >= 0) {
        // The order counts: StatusMessageScreen_AddMessage copies pzCurrentPart, so the part is
        // advanced first, and the old slot is given up before a new one is asked for, so that it
        // can be taken again.
        StatusMessage_NextPart(m);
        StatusMessage_FreeSlot(m);
        m->nSlot = StatusMessageScreen_AddMessage(StatusMessageScreen_Get(), &m->tQTask);
        m->nTickSent = t;
        return 0;
    }
    // A message without a slot (all were taken) has nobody to finish its printing: its time alone
    // ends it.
    if (m->nTickSent != STATUSMESSAGE_NOT_SENT && (m->isFinishedPrinting || m->nSlot < 0)) {
        // The screen sets isFinishedPrinting once the last part has been typed and held; the slot
        // must stay until then.
        StatusMessage_FreeSlot(m);
        StatusMessage_StopSound(m);
        if (m->isForceSend) {
            // Nothing may touch m after this. The 1 makes the run handler return at once, without
            // running the children.
            QTask_Delete(&m->tQTask);
            return 1;
        }
        // These resets prepare another display: lip-sync starts again at value 0 and the run
        // handler looks at "Send" again. With "Is send once" the run handler instead returns early
        // from the next tick on.
        m->nTicks = 0;
        m->isDisplay = 0;
        m->isFinishedDisplay = 1;
        m->nFinishedDisplay++;
        StatusMessage_Rewind(m);
    }
    // Also reached when the time is up but the last part is still being typed; the wait of D ticks
    // then starts over before the next check.
    m->nTickSent = t;
    return 0;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void StatusMessage_CreateHandler(QTask* ptQTask, void*) {
    StatusMessage* m = StatusMessage_Of(ptQTask);
    Matrix3_Identity(&m->tOrientation);
    // Defaults for a message. isTextKeys has no parameter below, so it stays 1 unless
    // StatusMessage_Show replaces it.
    m->vDuration = 5.0f;
    m->isTextKeys = 1;
    // 0 is a valid slot, so a message without one must hold -1, or its deletion would empty
    // somebody else's.
    m->nSlot = -1;
    m->nNextPart = -1;
    m->nTickSent = STATUSMESSAGE_NOT_SENT;
    if (!statusmessage.patMessages) {
        statusmessage.patMessages = new std::vector<QTask*>;
        statusmessage.patMessages->reserve(128);
    }
    statusmessage.patMessages->push_back(ptQTask);
}

static void StatusMessage_DeleteHandler(QTask* ptQTask) {
    StatusMessage* m = StatusMessage_Of(ptQTask);
    // The symbols name fields of this message, so they are withdrawn while those fields still
    // exist.
    LevelObject_SendRemoveSymbols(ptQTask);
    StatusMessage_FreeSlot(m);
    StatusMessage_StopSound(m);
    LevelExpression_Free(&m->tSend);
    Mem_Free(m->zText);
    m->zText = nullptr;
    if (statusmessage.patMessages) {
        std::vector<QTask*>& at = *statusmessage.patMessages;
        for (size_t i = 0; i < at.size(); i++)
            if (at[i] == ptQTask) {
                // Each message is entered once, by its create handler, so the search can stop
                // here. Erasing keeps the others in creation order.
                at.erase(at.begin() + (long)i);
                break;
            }
    }
}

static void StatusMessage_RunHandler(QTask* ptQTask) {
    StatusMessage* m = StatusMessage_Of(ptQTask);
    int32 t = Flow_GetTicks();
    // A finished message that is sent once goes no further than its counter: neither "Send" nor
    // its children are run again.
    if (m->isFinishedDisplay) {
        m->nTicksSinceFinishedDisplay++;
        if (m->isSendOnce) return;
    }
    int isMultiplayer = StatusMessage_IsMultiplayer();
    // An unset "Send" never starts a message. The test is for a true value, not for a change to
    // true, so a repeatable message whose "Send" stays true starts again on the tick after it
    // finished.
    if (!m->isDisplay &&
        (m->isForceSend || (LevelExpression_IsSet(&m->tSend) && LevelExpression_Evaluate(&m->tSend, ptQTask) != 0.0f))) {
        // isDisplay is not set on this path, so "Send" is looked at again each tick and isSent
        // keeps the text from being posted twice. With a list of keys the first part is what gets
        // posted.
        if (isMultiplayer) {
            if (!m->isSent) {
                if (!m->pzCurrentPart) StatusMessage_NextPart(m);
                if (m->pzCurrentPart) StatusScreen_AddMessage(m->pzCurrentPart, 0);
                m->nFinishedDisplay = 0;
            }
            m->isFinishedPrinting = 1;
            m->isSent = 1;
        } else {
            // Makes StatusMessage_Display, called further down in this same tick, fetch the first
            // part without waiting.
            m->nTickSent = STATUSMESSAGE_NOT_SENT;
            m->isDisplay = 1;
            m->isSent = 1;
            m->isFinishedDisplay = 0;
            StatusMessage_StartSound(m);
        }
    }
    if (isMultiplayer) {
        if (m->isSent) m->nFinishedDisplay++;
    } else if (m->isDisplay) {
        if (StatusMessage_Display(m, t)) return;
    }
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void StatusMessage_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    StatusMessage* m = StatusMessage_Of(ptQTask);
    // Parameters may have changed, so the expression and the part lengths are both derived again.
    LevelExpression_Compile(&m->tSend, ptQTask);
    StatusMessage_CountParts(m);
}

// A loaded game holds no display slot: the message starts its text again from the first part.
static void StatusMessage_DeSerializeDoneHandler(QTask* ptQTask, void*) {
    StatusMessage* m = StatusMessage_Of(ptQTask);
    // The slot number is overwritten, not released, as it could name a slot now used by another
    // message. A message saved while displaying keeps isDisplay and nTickSent; having no current
    // part, it waits the full "Duration" from that tick before its first part goes up again.
    m->nSlot = -1;
    StatusMessage_Rewind(m);
}

static void StatusMessage_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &StatusMessage_Of(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(statusmessage_atSymbols));
}
static void StatusMessage_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &StatusMessage_Of(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(statusmessage_atSymbols));
}

static void StatusMessage_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = statusmessage.ptSaveList;
}

/*
==============================================================================
INTERFACE
==============================================================================
*/
QTask* StatusMessage_Show(QTask* ptParent, const char* zText, const char* zSprite, const char* zSound, int isTextKeys) {
    if (StatusMessage_IsMultiplayer()) {
        StatusScreen_AddMessage(zText ? zText : "", 0);
        return nullptr;
    }
    // The create handler has run its defaults by the time the fields below are filled in, so these
    // values win.
    QTask* ptQTask = QTask_New(ptParent, statusmessage.eType, nullptr, __FILE__, __LINE__);
    StatusMessage* m = StatusMessage_Of(ptQTask);
    if (zText && zText[0]) {
        size_t n = strlen(zText);
        m->zText = (char*)MEM_ALLOC((int32)n + 1, 1);
        memcpy(m->zText, zText, n + 1);
    }
    snprintf(m->zSprite, sizeof(m->zSprite), "%s", zSprite ? zSprite : "");
    snprintf(m->zSound, sizeof(m->zSound), "%s", zSound ? zSound : "");
    m->isTextKeys = (uint8)(isTextKeys != 0);
    m->isSendOnce = 1;
    // Starts the message on its next run without a "Send" expression and marks it for deletion
    // after its display.
    m->isForceSend = 1;
    LevelExpression_Compile(&m->tSend, ptQTask);
    // Has to follow the text and isTextKeys, because it reads both.
    StatusMessage_CountParts(m);
    return ptQTask;
}

void StatusMessage_ClearAll(void) {
    if (!statusmessage.patMessages) return;
    // Deleting edits the list: walk a copy.
    std::vector<QTask*> atCopy = *statusmessage.patMessages;
    for (QTask* ptQTask : atCopy)
        if (LevelQTaskID_Find(ptQTask) < 0) QTask_Delete(ptQTask);
}

// A save game's own messages ("Game saved.") and what a load or a level's end takes down: every
// slot in use, then the messages made at run time.
static void StatusMessage_ShowSaveGameText(const char* zText) {
    // The message hangs under the status screen; while there is none, the text is dropped.
    StatusScreen* ptScreen = StatusScreen_Get();
    if (ptScreen) StatusMessage_Show(&ptScreen->tQTask, zText, "", "", 0);
}

static void StatusMessage_RemoveEverySlot(void) {
    // Emptying the slots first sets nSlot to -1 in their messages, so the deletions that follow
    // have no slot to give back. Messages placed in the level survive and carry on by time alone.
    StatusMessageScreen_RemoveAll();
    StatusMessage_ClearAll();
}

static const GameSlots statusmessage_tGameSlots = [] {
    // The braces null the entries that are not set here. The table is static because the same
    // address is passed when installing and removing it.
    GameSlots t{};
    t.pfRemoveStatusMessages = StatusMessage_RemoveEverySlot;
    t.pfShowStatusMessage = StatusMessage_ShowSaveGameText;
    t.pfClearComputerLog = ComputerLog_Clear;
    return t;
}();

void StatusMessage_RegisterTaskType(void) {
    Game_InstallSlots(&statusmessage_tGameSlots);
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, StatusMessage, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, StatusMessage, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Send", VarString, StatusMessage, tSend, PARAM_FLAGS_ALL),
        PARAM_FIELD("Text", VarString, StatusMessage, zText, PARAM_FLAGS_ALL),
        PARAM_FIELD("Sprite", String256, StatusMessage, zSprite, PARAM_FLAGS_ALL),
        PARAM_FIELD("Sound", String256, StatusMessage, zSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Is send once", Bool8, StatusMessage, isSendOnce, PARAM_FLAGS_ALL),
        PARAM_FIELD("Cutscene message", Bool8, StatusMessage, isCutscene, PARAM_FLAGS_ALL),
        PARAM_FIELD("Duration", Real32, StatusMessage, vDuration, PARAM_FLAGS_ALL),
        PARAM_FIELD("Morph QTask IDs", String256, StatusMessage, zMorphIds, PARAM_FLAGS_ALL),
    };
    // Built at run time because several event numbers come from function calls.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, StatusMessage_CreateHandler},
        {QTASK_EVENT_RUN, StatusMessage_RunHandler},
        {QTASK_EVENT_DELETE, StatusMessage_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), StatusMessage_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), StatusMessage_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), StatusMessage_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), StatusMessage_GetSaveListHandler},
        {Serialize_GetDeSerializeDoneEvent(), StatusMessage_DeSerializeDoneHandler},
    };
    // EditorRigidObj has to be registered earlier to become the parent type; otherwise the base
    // type is used.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"StatusMessage", (int32)sizeof(StatusMessage), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &statusmessage.ptList};
    statusmessage.eType = TaskTypeDesc_Register(&tDesc);
    // The slot, the current part and the read offset are left out, since they mean nothing in
    // another session; the handler for a finished load sets them anew.
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("TickSent", Int32, StatusMessage, nTickSent, PARAM_FLAGS_ALL),
        PARAM_FIELD("FinishedDisplay", Int32, StatusMessage, nFinishedDisplay, PARAM_FLAGS_ALL),
        PARAM_FIELD("TicksSinceFinishedDisplay", Int32, StatusMessage, nTicksSinceFinishedDisplay, PARAM_FLAGS_ALL),
        PARAM_FIELD("isForceSend", Bool8, StatusMessage, isForceSend, PARAM_FLAGS_ALL),
        PARAM_FIELD("isDisplay", Bool8, StatusMessage, isDisplay, PARAM_FLAGS_ALL),
        PARAM_FIELD("isSent", Bool8, StatusMessage, isSent, PARAM_FLAGS_ALL),
        PARAM_FIELD("isFinishedDisplay", Bool8, StatusMessage, isFinishedDisplay, PARAM_FLAGS_ALL),
        PARAM_FIELD("isFinishedPrinting", Bool8, StatusMessage, isFinishedPrinting, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTicks", Int32, StatusMessage, nTicks, PARAM_FLAGS_ALL),
    };
    statusmessage.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSaveFields));
}

void StatusMessage_UnregisterTaskType(void) {
    ParamList_Free(statusmessage.ptSaveList);
    statusmessage.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&statusmessage.eType);
    // The delete handler tests this pointer, so it is nulled as well as freed.
    delete statusmessage.patMessages;
    statusmessage.patMessages = nullptr;
    ComputerLog_Clear();
    Game_RemoveSlots(&statusmessage_tGameSlots);
}
