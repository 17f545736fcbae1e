// The PatrolPath and PatrolPathCommand task types, the registry of paths by id and the cursor.
#include "gameplay/ai/nav/patrolpath.h"

#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qmath.h"
#include "script/script.h"

// Keeps patrol paths, whose command children form an ordered list, and steps through them with a
// cursor. A path enters a linked registry when its internal data is updated and it has a level
// task id; it leaves on deletion. PatrolPath_InitCursor looks a path up by id and puts the cursor
// on a starting command, and PatrolPath_NextCommand then follows the siblings. An END command
// splits off the part behind it and becomes the cursor's anchor: coming back to it ends the round,
// while a list without END starts over at its first command.
static struct {
    uint16 eCommandType = QTASK_TYPE_UNDEFINED;
    uint16 ePathType = QTASK_TYPE_UNDEFINED;
    ParamList* ptCommandList = nullptr;
    ParamList* ptPathList = nullptr;  // empty: a path has no parameters of its own
    PatrolPath* ptFirst = nullptr;  // the registry, in order of registration
} patrolpath;

// One table serves both registering and unregistering, so a new command needs one row here. The
// range check in PatrolPathCommand_UpdateInternalDataHandler must cover its value too, or it turns
// into NONE.
static const struct {
    const char* zName;
    int32 nValue;
} patrolpath_atConstants[] = {
    {"PATROLPATHCOMMAND_NONE", PATROLPATHCOMMAND_NONE},
    {"PATROLPATHCOMMAND_ANIMATION", PATROLPATHCOMMAND_ANIMATION},
    {"PATROLPATHCOMMAND_DELAY", PATROLPATHCOMMAND_DELAY},
    {"PATROLPATHCOMMAND_WALKTO", PATROLPATHCOMMAND_WALKTO},
    {"PATROLPATHCOMMAND_RUNTO", PATROLPATHCOMMAND_RUNTO},
    {"PATROLPATHCOMMAND_CROUCH", PATROLPATHCOMMAND_CROUCH},
    {"PATROLPATHCOMMAND_LOOKATNODE", PATROLPATHCOMMAND_LOOKATNODE},
    {"PATROLPATHCOMMAND_END", PATROLPATHCOMMAND_END},
    {"PATROLPATHCOMMAND_QUIT", PATROLPATHCOMMAND_QUIT},
    {"PATROLPATHCOMMAND_SETSPEED", PATROLPATHCOMMAND_SETSPEED},
    {"PATROLPATHCOMMAND_WAIT_FOR_PERSON", PATROLPATHCOMMAND_WAIT_FOR_PERSON},
    {"PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION", PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION},
    {"PATROLPATHCOMMAND_SET_UPPERBODY_ANIM", PATROLPATHCOMMAND_SET_UPPERBODY_ANIM},
};

uint16 PatrolPathCommand_GetTaskType(void) { return patrolpath.eCommandType; }
uint16 PatrolPath_GetTaskType(void) { return patrolpath.ePathType; }

// Checked cast: null for a null task, for another type and before the command type is registered.
PatrolPathCommand* PatrolPathCommand_From(QTask* ptQTask) {
    if (!ptQTask || patrolpath.eCommandType == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), patrolpath.eCommandType))
        return nullptr;
    return reinterpret_cast<PatrolPathCommand*>(ptQTask);
}

PatrolPath* PatrolPath_From(QTask* ptQTask) {
    if (!ptQTask || patrolpath.ePathType == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), patrolpath.ePathType))
        return nullptr;
    return reinterpret_cast<PatrolPath*>(ptQTask);
}

// The path is a DynCubeObj, so its task lies two members down; the child searches need that task.
static QTask* PatrolPath_Task(PatrolPath* p) { return &p->tDynCubeObj.tQObj.tQTask; }

/*
==============================================================================
COMMANDS
==============================================================================
*/
static PatrolPathCommand* PatrolPathCommand_Of(QTask* p) { return reinterpret_cast<PatrolPathCommand*>(p); }

// The empty expression matters most here: the delete handler frees it even if the command was
// never updated.
static void PatrolPathCommand_CreateHandler(QTask* ptQTask, void*) {
    PatrolPathCommand* c = PatrolPathCommand_Of(ptQTask);
    c->eNodeId = -1;
    c->eCommand = PATROLPATHCOMMAND_NONE;
    c->nCommandParameter = -1;
    c->tExpression = LevelExpression{};
    c->zCommandText[0] = 0;
}

static void PatrolPathCommand_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    PatrolPathCommand* c = PatrolPathCommand_Of(ptQTask);
    // The command is a plain integer field, so any number can arrive. One outside the known range
    // becomes NONE, and the cursor still passes over it like any other command.
    if (c->eCommand < PATROLPATHCOMMAND_NONE || c->eCommand > PATROLPATHCOMMAND_SET_UPPERBODY_ANIM)
        c->eCommand = PATROLPATHCOMMAND_NONE;
    LevelExpression_Compile(&c->tExpression, ptQTask);
}

static void PatrolPathCommand_DeleteHandler(QTask* ptQTask) { LevelExpression_Free(&PatrolPathCommand_Of(ptQTask)->tExpression); }

// Rounds to the nearest whole number, halves upwards, and keeps the low byte as a signed value:
// 0.5 gives 1, 1.4 gives 1, -0.5 gives 0 and 200 gives -56. An unset expression gives 0, the same
// as one that evaluates to 0.
int32 PatrolPathCommand_EvaluateExpression(PatrolPathCommand* ptCommand) {
    if (!ptCommand || !LevelExpression_IsSet(&ptCommand->tExpression)) return 0;
    const float v = LevelExpression_Evaluate(&ptCommand->tExpression, &ptCommand->tQTask);
    return (int32)(int8)Q_TruncToInt(std::floor(v + 0.5f));
}

void PatrolPathCommand_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Command", Int32, PatrolPathCommand, eCommand, PARAM_FLAGS_ALL),
        PARAM_FIELD("Command Parameter", Int32, PatrolPathCommand, nCommandParameter, PARAM_FLAGS_ALL),
        PARAM_FIELD("eNodeId", Int32, PatrolPathCommand, eNodeId, PARAM_FLAG_FILE | PARAM_FLAG_SHOWN),
        PARAM_FIELD("Command Expression", VarString, PatrolPathCommand, tExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Command Text", String32, PatrolPathCommand, zCommandText, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, PatrolPathCommand_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), PatrolPathCommand_UpdateInternalDataHandler},
        {QTASK_EVENT_DELETE, PatrolPathCommand_DeleteHandler},
    };
    const TaskTypeDesc tDesc = {"PatrolPathCommand", (int32)sizeof(PatrolPathCommand), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &patrolpath.ptCommandList};
    // Counting and walking a path search its children by this id, so it must be set before any
    // path is updated.
    patrolpath.eCommandType = TaskTypeDesc_Register(&tDesc);
}

void PatrolPathCommand_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&patrolpath.eCommandType); }

/*
==============================================================================
PATHS AND THE REGISTRY
==============================================================================
*/
static PatrolPath* PatrolPath_Of(QTask* p) { return reinterpret_cast<PatrolPath*>(p); }

// Unlinks the path if it is registered and does nothing otherwise, so it can be called at any time
// after creation.
static void PatrolPath_Leave(PatrolPath* p) {
    if (!p->isRegistered) return;
    // Walking the links instead of the paths lets the first entry be removed like any other.
    for (PatrolPath** pp = &patrolpath.ptFirst; *pp; pp = &(*pp)->ptNextPath) {
        if (*pp != p) continue;
        *pp = p->ptNextPath;
        break;
    }
    // The link must be cleared, because the path may be appended again and would then drag its old
    // followers along.
    p->ptNextPath = nullptr;
    p->isRegistered = 0;
}

// An unregistered path has id -1 and count 0, and isRegistered must be 0 before PatrolPath_Leave
// can be called.
static void PatrolPath_CreateHandler(QTask* ptQTask, void*) {
    PatrolPath* p = PatrolPath_Of(ptQTask);
    p->ptNextPath = nullptr;
    p->nPathID = -1;
    p->nCommandCount = 0;
    p->isRegistered = 0;
}

static void PatrolPath_DeleteHandler(QTask* ptQTask) { PatrolPath_Leave(PatrolPath_Of(ptQTask)); }

// Counts direct children of the command type, END commands included, so a path holding a single
// END counts 1.
static int32 PatrolPath_CountCommands(PatrolPath* p) {
    int32 n = 0;
    for (QTask* c = QTask_GetFirstChildOfType(PatrolPath_Task(p), patrolpath.eCommandType); c;
         c = QTask_GetNextSiblingOfType(c, patrolpath.eCommandType))
        n++;
    return n;
}

static void PatrolPath_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    PatrolPath* p = PatrolPath_Of(ptQTask);
    const int32 nId = LevelQTaskID_Find(ptQTask);
    // Without a level task id the path stays as it was: a new one remains unregistered, a
    // registered one keeps its old id and place.
    if (nId < 0) return;
    // Taking the path out first keeps it from being linked twice; appending a path that is already
    // last would make it point to itself.
    PatrolPath_Leave(p);
    p->nPathID = nId;
    // Appends at the tail. A path updated again therefore moves behind the others, which decides
    // who is found first when two share an id.
    PatrolPath** pp = &patrolpath.ptFirst;
    while (*pp) pp = &(*pp)->ptNextPath;
    *pp = p;
    p->isRegistered = 1;
    // The count is taken again after loading; a path made in code counts what it has now.
    p->nCommandCount = PatrolPath_CountCommands(p);
}

// Refreshes the count alone and leaves the registry untouched, so a path without a level task id
// still cannot be found.
static void PatrolPath_AfterLoadHandler(QTask* ptQTask) {
    PatrolPath* p = PatrolPath_Of(ptQTask);
    p->nCommandCount = PatrolPath_CountCommands(p);
}

void PatrolPath_RegisterTaskType(void) {
    // The registry holds plain pointers, so registration starts with an empty list.
    patrolpath.ptFirst = nullptr;
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, PatrolPath_CreateHandler},
        {QTASK_EVENT_DELETE, PatrolPath_DeleteHandler},
        // Never put into the world.
        {DynCubeObj_GetRegisterEvent(), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {DynCubeObj_GetRemoveEvent(), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {TaskParams_GetUpdateInternalDataEvent(), PatrolPath_UpdateInternalDataHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), PatrolPath_AfterLoadHandler},
    };
    // No parameter table: the path's id comes from its level task id and its content from its
    // children, which are saved with it.
    const TaskTypeDesc tDesc = {"PatrolPath", (int32)sizeof(PatrolPath), DynCubeObj_GetType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &patrolpath.ptPathList};
    patrolpath.ePathType = TaskTypeDesc_Register(&tDesc);
    for (const auto& c : patrolpath_atConstants) Script_RegisterIntConstant(c.zName, c.nValue);
}

void PatrolPath_UnregisterTaskType(void) {
    for (const auto& c : patrolpath_atConstants) Script_UnregisterSymbol(c.zName);
    TaskTypeDesc_Unregister(&patrolpath.ePathType);
    patrolpath.ptFirst = nullptr;
}

// The first registered path with this id and a non-zero count wins; an empty one is passed over in
// favour of a later one with the same id. The count is the stored one, so commands added in code
// are not noticed until the path is updated again.
PatrolPath* PatrolPath_Find(int32 nPathID) {
    for (PatrolPath* p = patrolpath.ptFirst; p; p = p->ptNextPath)
        if (p->nPathID == nPathID && p->nCommandCount > 0) return p;
    return nullptr;
}

/*
==============================================================================
CURSOR
==============================================================================
*/
static PatrolPathCommand* PatrolPath_First(PatrolPath* p) {
    // The cast leaves null as null, so a path without commands gives null.
    return PatrolPathCommand_Of(QTask_GetFirstChildOfType(PatrolPath_Task(p), patrolpath.eCommandType));
}

static PatrolPathCommand* PatrolPath_After(PatrolPathCommand* c) {
    QTask* n = c ? QTask_GetNextSiblingOfType(&c->tQTask, patrolpath.eCommandType) : nullptr;
    return n ? PatrolPathCommand_Of(n) : nullptr;
}

static int PatrolPath_IsEnd(const PatrolPathCommand* c) { return c && c->eCommand == PATROLPATHCOMMAND_END; }

// The command is only compared by address and not read, so the test works even for a pointer whose
// task is gone.
int PatrolPath_HasCommand(PatrolPath* ptPath, QTask* ptCommand) {
    if (!ptPath || !ptCommand) return 0;
    for (PatrolPathCommand* c = PatrolPath_First(ptPath); c; c = PatrolPath_After(c))
        if (&c->tQTask == ptCommand) return 1;
    return 0;
}

// Leaves the cursor on the starting command itself, so the first PatrolPath_NextCommand gives the
// one after it. If the path is not found or has no commands, the cursor stays cleared and stepping
// it gives null.
void PatrolPath_InitCursor(PatrolPathCursor* ptCursor, int32 nPathID, int32 nStartIndex) {
    *ptCursor = PatrolPathCursor{};
    PatrolPath* p = PatrolPath_Find(nPathID);
    if (!p || !PatrolPath_First(p)) return;
    ptCursor->ptPath = p;
    ptCursor->isFirst = 1;
    ptCursor->isCrouched = 0;
    for (int32& w : ptCursor->anWord) w = -1;
    PatrolPathCommand* c = PatrolPath_First(p);
    // Steps forward by nStartIndex and stops at the last command if the index is too large; zero
    // or less stays on the first. In A, B, END, C, D index 3 passes END, which becomes the anchor,
    // and arrives at C.
    for (int32 i = 0; i < nStartIndex && c; i++) {
        if (PatrolPath_IsEnd(c)) ptCursor->ptEndAnchor = c;
        PatrolPathCommand* n = PatrolPath_After(c);
        if (!n) break;
        c = n;
    }
    // The cursor should not start on an END: with A, B, END, C, D index 2 lands on END, sets the
    // anchor and moves on to C, the same as index 3. If END is the last command the cursor stays
    // on it.
    if (PatrolPath_IsEnd(c)) {
        ptCursor->ptEndAnchor = c;
        PatrolPathCommand* n = PatrolPath_After(c);
        c = n ? n : ptCursor->ptEndAnchor ? ptCursor->ptEndAnchor : PatrolPath_First(p);
    }
    ptCursor->ptCurrentCommand = c;
}

// The next command of the list, the END anchor at the end, else the first.
static PatrolPathCommand* PatrolPath_Following(const PatrolPathCursor* ptCursor, PatrolPathCommand* c) {
    PatrolPathCommand* n = PatrolPath_After(c);
    // Only reached after the last command. With an anchor this leads back to the END, which the
    // callers take as the end of the round; without one the list wraps around.
    if (!n) n = ptCursor->ptEndAnchor ? ptCursor->ptEndAnchor : PatrolPath_First(ptCursor->ptPath);
    return n;
}

// Moves the cursor and returns the new command, or null at the end of a round. In A, B, END, C, D
// a start at A gives B, C, D and then null; in A, B without END it gives B, A, B and so on.
PatrolPathCommand* PatrolPath_NextCommand(PatrolPathCursor* ptCursor) {
    if (!ptCursor->ptPath || !ptCursor->ptCurrentCommand) return nullptr;
    PatrolPathCommand* n = PatrolPath_Following(ptCursor, ptCursor->ptCurrentCommand);
    if (!n) return nullptr;
    if (PatrolPath_IsEnd(n)) {
        // The cursor is not moved here, so further calls keep giving null until it is set up
        // again.
        if (n == ptCursor->ptEndAnchor) return nullptr;  // the round is over
        // A new END replaces the former anchor, and the cursor goes onto it before looking
        // further. If nothing follows, it stays there, and later calls come back to the anchor and
        // give null as well.
        ptCursor->ptCurrentCommand = n;
        ptCursor->ptEndAnchor = n;
        PatrolPathCommand* a = PatrolPath_After(n);
        if (!a || a == n) return nullptr;
        // An END with nothing between it and the next has no part to play, so this stops the
        // program.
        if (PatrolPath_IsEnd(a)) Error_FatalExit("END command following END command");
        n = a;
    }
    ptCursor->ptCurrentCommand = n;
    return n;
}

// Follows the same steps as PatrolPath_NextCommand on a copy, so cursor and anchor stay unchanged.
// Two ENDs in a row give null here instead of stopping the program.
PatrolPathCommand* PatrolPath_PeekNextCommand(const PatrolPathCursor* ptCursor) {
    PatrolPathCursor tCopy = *ptCursor;
    if (!tCopy.ptPath || !tCopy.ptCurrentCommand) return nullptr;
    PatrolPathCommand* n = PatrolPath_Following(&tCopy, tCopy.ptCurrentCommand);
    if (!n) return nullptr;
    if (PatrolPath_IsEnd(n)) {
        if (n == tCopy.ptEndAnchor) return nullptr;
        PatrolPathCommand* a = PatrolPath_After(n);
        if (!a || PatrolPath_IsEnd(a)) return nullptr;
        return a;
    }
    return n;
}
