// The action menu (see actionmenu.h): six item slots, the visible order, the rotation and hide
// counters, the blink of the selection box, and the standard icons.
#include "menus/hud/actionmenu.h"

#include <cmath>

#include "app/flow.h"
#include "base/qreference.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/interact/cabinet.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/objects/traversal/wire.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"

// Gathers the actions that nearby things offer during a tick, turns them into an ordered row and
// draws it. SetItem marks a slot as offered and holds references to the offering and drawing
// tasks. Update has to run after the tick's offers: it rebuilds anVisible and then clears the
// marks, so an offer lapses unless it is repeated. Selection tests and drawing read the row Update
// left behind. The static block shares the current menu, the draw event and the blink counter, and
// registration installs the two slot tables through which the gameplay code reaches them.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eDrawEvent = QTASK_MAX_EVENTS;
    uint8 isOwnDrawEvent = 0;  // made here (else another type made it first and keeps it)
    ActionMenuScreen* ptCurrent = nullptr;
    int32 nBlink = 0;
} actionmenu;

uint16 ActionMenuScreen_GetTaskType(void) { return actionmenu.eType; }
uint16 ActionMenuScreen_GetDrawEvent(void) { return actionmenu.eDrawEvent; }
int32 ActionMenuScreen_GetBlink(void) { return actionmenu.nBlink; }
void ActionMenuScreen_SetBlink(int32 n) { actionmenu.nBlink = n; }

// The type or one of its bases is eBase.
static int IsOfType(uint16 eType, uint16 eBase) {
    // An unregistered base matches nothing, not even an undefined type.
    if (eBase == QTASK_TYPE_UNDEFINED) return 0;
    // Climbs from the type itself through its bases, so a derived type counts as its base. The
    // chain ends at QTASK_TYPE_UNDEFINED.
    for (uint16 t = eType; t != QTASK_TYPE_UNDEFINED; t = QTaskType_GetBase(t))
        if (t == eBase) return 1;
    return 0;
}

// Compares the type with each row in turn and returns the first match, or -1. The table is filled
// anew on every call because type ids exist only after registration; a static table would keep the
// ids of the first call.
int32 ActionMenuScreen_GetIconOfType(uint16 eType) {
    // The standard pictures' items: searching a cabinet, a computer, a gun, a fence, a ladder, a wire.
    const struct {
        uint16 eType;
        int32 nItem;
    } atIcons[] = {{Cabinet_GetTaskType(), 0},    {Terminal_GetTaskType(), 1}, {StationaryGun_GetTaskType(), 3},
                   {Fence_GetTypeId(), 6},        {Ladder_GetTypeId(), 7},    {Wire_GetTypeId(), 8}};
    for (const auto& t : atIcons)
        if (IsOfType(eType, t.eType)) return t.nItem;
    return -1;
}

/*
==============================================================================
SLOTS AND ORDER
==============================================================================
*/
static QTask* RefTask(const QTaskRef* ptRef) {
    // Null both when there is no reference and when the referenced task can no longer be had, so
    // callers need a single test.
    return ptRef ? static_cast<QTask*>(QReference_GetObjectOrNull(ptRef)) : nullptr;
}

// Gives both references back to the pool and clears the pointers. It has to run before a slot is
// overwritten or reused, otherwise the references would be lost.
static void ActionMenuScreen_DropRefs(ActionMenuItem* ptItem) {
    if (ptItem->ptObjectRef) QReference_DeleteAndClear(&ptItem->ptObjectRef, &QTask_tQTaskRefMemPool);
    if (ptItem->ptDrawerRef) QReference_DeleteAndClear(&ptItem->ptDrawerRef, &QTask_tQTaskRefMemPool);
}

// Points the reference at the task (a new reference when there is none yet).
static void SetRef(QTaskRef** pptRef, QTask* ptQTask) {
    if (*pptRef) QTaskRef_Set(*pptRef, ptQTask);
    else *pptRef = QTaskRef_New(ptQTask, __FILE__, __LINE__);
}

// Empties all slots, the row and the pending rotation and hiding. The create handler calls it on a
// new task, so the reference pointers must already be null or valid by then.
void ActionMenuScreen_Clear(ActionMenuScreen* m) {
    if (!m) return;
    for (ActionMenuItem& t : m->atItem) {
        ActionMenuScreen_DropRefs(&t);
        // Comes after the references are dropped, since it overwrites the pointers to them.
        t = ActionMenuItem{};
    }
    m->nVisible = m->nOrder = m->nRotate = m->nHideTicks = 0;
    for (int32 i = 0; i < ACTIONMENU_SLOTS_COUNT; i++) m->anVisible[i] = m->anOrder[i] = 0;
}

// Works in two passes: an offer already held is refreshed, and only then is a slot sought for a
// new one. An offer must be repeated before every update to stay in the row, and a new one shows
// up in the row only after the next update.
void ActionMenuScreen_SetItem(ActionMenuScreen* m, QTask* ptObject, QTask* ptDrawer, ActionMenuAction nAction) {
    if (!m || !ptObject) return;
    // Without a drawer the menu draws the entry itself, so the draw event comes back to its own
    // handler.
    QTask* ptDraws = ptDrawer ? ptDrawer : &m->tQTask;
    for (ActionMenuItem& t : m->atItem) {
        // Object and action together identify an offer, so one object can fill two slots with two
        // different actions.
        if (t.isInUse && t.nAction == nAction && RefTask(t.ptObjectRef) == ptObject) {
            SetRef(&t.ptDrawerRef, ptDraws);
            t.isOffered = 1;
            return;
        }
    }
    for (ActionMenuItem& t : m->atItem) {
        // A slot whose object is gone counts as free even while marked in use; its leftover
        // references are dropped on the next line.
        if (t.isInUse && RefTask(t.ptObjectRef)) continue;
        ActionMenuScreen_DropRefs(&t);
        t.isOffered = 1;
        t.isInUse = 1;
        t.isShown = 0;
        t.ptObjectRef = QTaskRef_New(ptObject, __FILE__, __LINE__);
        t.ptDrawerRef = QTaskRef_New(ptDraws, __FILE__, __LINE__);
        const FlowClock* ptClock = Flow_GetClock();
        // Without a flow clock the tick is recorded as 0.
        t.nTickAdded = ptClock ? ptClock->nTicks : 0;
        t.nAction = nAction;
        return;
    }
    // All six slots hold live offers: this one is ignored.
}

// Rotates the old row, keeps what is still offered, appends new offers by slot number and frees
// the rest. For example, row {2, 0, 5} with nRotate 1 becomes {0, 5, 2}; if slot 0 is no longer
// offered and slot 1 is new, the result is {5, 2, 1}.
void ActionMenuScreen_Update(ActionMenuScreen* m) {
    if (!m) return;
    m->nOrder = m->nVisible;
    for (int32 i = 0; i < m->nVisible; i++) m->anOrder[i] = m->anVisible[i];
    // A positive step moves the first entry to the end, so the second becomes the selected one.
    // Turning comes before dropping, so the steps apply to the row as it last stood.
    for (; m->nRotate > 0 && m->nOrder > 1; m->nRotate--) {
        const int32 nFirst = m->anOrder[0];
        for (int32 i = 1; i < m->nOrder; i++) m->anOrder[i - 1] = m->anOrder[i];
        m->anOrder[m->nOrder - 1] = nFirst;
    }
    // A negative step brings the last entry to the front. The shift runs from the end so that no
    // entry is overwritten before it is copied.
    for (; m->nRotate < 0 && m->nOrder > 1; m->nRotate++) {
        const int32 nLast = m->anOrder[m->nOrder - 1];
        for (int32 i = m->nOrder - 1; i > 0; i--) m->anOrder[i] = m->anOrder[i - 1];
        m->anOrder[0] = nLast;
    }
    // With fewer than two entries neither loop runs; clearing the count keeps leftover steps from
    // turning a later row.
    m->nRotate = 0;
    m->nVisible = 0;
    for (int32 i = 0; i < m->nOrder; i++) {
        ActionMenuItem& t = m->atItem[m->anOrder[i]];
        // isShown lets each slot enter the row once, which keeps nVisible within the array's six
        // places.
        if (!t.isOffered || t.isShown) continue;
        t.isShown = 1;
        m->anVisible[m->nVisible++] = m->anOrder[i];
    }
    for (int32 s = 0; s < ACTIONMENU_SLOTS_COUNT; s++) {
        ActionMenuItem& t = m->atItem[s];
        if (t.isOffered && !t.isShown) {
            t.isShown = 1;
            m->anVisible[m->nVisible++] = s;
        }
    }
    // Uses up the offers: a slot that got none since the last update loses its references and
    // becomes free, and both marks are reset for the next round.
    for (ActionMenuItem& t : m->atItem) {
        if (!t.isOffered && t.isInUse) {
            ActionMenuScreen_DropRefs(&t);
            t.isInUse = 0;
        }
        t.isOffered = 0;
        t.isShown = 0;
    }
    // Counted in updates: SetHidden(3) keeps the row hidden until the third update after it.
    if (m->nHideTicks > 0) m->nHideTicks--;
}

// True only for the first entry of the row, matched by object and action. While the row is hidden
// nothing is selected.
int ActionMenuScreen_IsSelected(ActionMenuScreen* m, QTask* ptObject, ActionMenuAction nAction) {
    // The count must be checked before anVisible[0] is read, because an empty row still has an old
    // or zero index there.
    if (!m || m->nVisible <= 0 || m->nHideTicks > 0) return 0;
    const ActionMenuItem& t = m->atItem[m->anVisible[0]];
    return t.isInUse && t.nAction == nAction && ptObject && RefTask(t.ptObjectRef) == ptObject;
}

// Answers only for a slot offered since the last update, as the update clears isOffered. Each
// output may be null when it is not wanted.
int ActionMenuScreen_GetItem(int32 nSlot, QTask** pptObject, QTask** pptDrawer, ActionMenuAction* pnAction) {
    ActionMenuScreen* m = actionmenu.ptCurrent;
    if (!m || nSlot < 0 || nSlot >= ACTIONMENU_SLOTS_COUNT) return 0;
    const ActionMenuItem& t = m->atItem[nSlot];
    if (!t.isInUse || !t.isOffered) return 0;
    // The task may come out null although the function returns 1, if it has gone since the offer.
    if (pptObject) *pptObject = RefTask(t.ptObjectRef);
    if (pptDrawer) *pptDrawer = RefTask(t.ptDrawerRef);
    if (pnAction) *pnAction = t.nAction;
    return 1;
}

// Replaces any steps still waiting instead of adding to them, and creates the menu if there is
// none yet.
void ActionMenuScreen_SetRotation(int32 nSteps) {
    if (ActionMenuScreen* m = ActionMenuScreen_Get()) m->nRotate = nSteps;
}

void ActionMenuScreen_SetHidden(int32 nTicks) {
    if (ActionMenuScreen* m = ActionMenuScreen_Get()) m->nHideTicks = nTicks;
}

/*
==============================================================================
DRAWING
==============================================================================
*/
void ActionMenuScreen_DrawItem(const Font* ptIcon, ActionMenuDrawRecord* r) {
    if (!r) return;
    // The record's vX is the middle of the icon and vY its top edge.
    const float vLeft = r->vX - Font_GetSpriteWidth(ptIcon) / 2.0f;
    if (r->ptBackground)
        Draw2D_SpriteZW(0, r->ptBackground, vLeft, r->vY, 128.0f, 128.0f, 128.0f, 1.0f, 1.0f, ACTIONMENU_BLEND,
                        ACTIONMENU_LAYER);
    if (ptIcon)
        Draw2D_SpriteZW(0, ptIcon, vLeft, r->vY, 128.0f, 128.0f, 128.0f, 1.0f, 1.0f, ACTIONMENU_BLEND, ACTIONMENU_LAYER);
    // Reports the size back, which ActionMenuScreen_Draw needs for the height of the selection
    // box.
    r->vWidth = Font_GetSpriteWidth(ptIcon);
    r->vHeight = Font_GetSpriteHeight(ptIcon);
}

void ActionMenuScreen_Draw(ActionMenuScreen* m) {
    if (!m || m->nHideTicks > 0 || m->nVisible <= 0) return;
    const DisplayMode* ptMode = Display_GetMode();
    // Without a display mode a height of 480 is assumed, which puts the row at y = 390.
    const float H = ptMode ? (float)ptMode->nHeight : 480.0f;
    float x = 175.0f;
    const float y = H - 90.0f;
    for (int32 i = 0; i < m->nVisible; i++) {
        const ActionMenuItem& t = m->atItem[m->anVisible[i]];
        QTask* ptDrawer = RefTask(t.ptDrawerRef);
        // A vanished drawer leaves no gap, since x is not advanced.
        if (!ptDrawer) continue;
        ActionMenuDrawRecord tRecord = {m->anVisible[i], x, y, 0.0f, 0.0f, nullptr};
        // The drawer fills in tRecord.vHeight, so the event must come before the box below is
        // sized.
        QTask_TriggerOptionalQTaskEvent(ptDrawer, actionmenu.eDrawEvent, &tRecord);
        if (i == 0) {
            // Maps the counter to 0..1 regardless of sign: 4 and -4 both give 0.5, hence the
            // colour 7.68, 17.92, 49.28.
            const float b = (float)std::abs(actionmenu.nBlink) / 8.0f;
            // The box is centred on x, 68 wide, and reaches 2 pixels above and below the icon.
            Draw2D_RectW(x - 34.0f, y - 2.0f, 68.0f, tRecord.vHeight + 4.0f, 15.36f * b, 35.84f * b, 98.56f * b, b,
                         ACTIONMENU_BLEND, ACTIONMENU_LAYER);
        }
        x += 64.0f;
    }
}

// The menu's own "DrawActionItem": the standard icon of the offering object's type, or the event
// passed on to the object for any other type.
static void ActionMenuScreen_DrawActionItemHandler(QTask* ptQTask, void* pxContext) {
    ActionMenuDrawRecord* r = static_cast<ActionMenuDrawRecord*>(pxContext);
    // The cast relies on tQTask being the first member.
    ActionMenuScreen* m = reinterpret_cast<ActionMenuScreen*>(ptQTask);
    if (!r || r->nSlot < 0 || r->nSlot >= ACTIONMENU_SLOTS_COUNT) return;
    QTask* ptObject = RefTask(m->atItem[r->nSlot].ptObjectRef);
    if (!ptObject) return;
    const int32 nItem = ActionMenuScreen_GetIconOfType(QTask_GetType(ptObject));
    // An object without a standard icon draws itself. The comparison with ptQTask stops the menu
    // from sending the event to itself without end when it is the offering object.
    if (nItem >= 0) LevelObject_DrawActionItem(nItem, r);
    else if (ptObject != ptQTask) QTask_TriggerOptionalQTaskEvent(ptObject, actionmenu.eDrawEvent, r);
}

/*
==============================================================================
TYPE
==============================================================================
*/
static void ActionMenuScreen_CreateHandler(QTask* ptQTask, void*) {
    ActionMenuScreen* m = reinterpret_cast<ActionMenuScreen*>(ptQTask);
    ActionMenuScreen_Clear(m);
    // The first menu made stays current; a later one does not replace it.
    if (!actionmenu.ptCurrent) actionmenu.ptCurrent = m;
}

static void ActionMenuScreen_RunHandler(QTask*) {
    // Up by one a tick; reaching 9 it jumps to -8 (the box fades out and in again).
    actionmenu.nBlink++;
    // 8 and -8 give the same brightness, so the jump does not show. A full cycle takes 17 ticks.
    if (actionmenu.nBlink >= 9) actionmenu.nBlink = -8;
}

static void ActionMenuScreen_DeleteHandler(QTask* ptQTask) {
    ActionMenuScreen* m = reinterpret_cast<ActionMenuScreen*>(ptQTask);
    ActionMenuScreen_Clear(m);
    // Deleting another menu leaves the current one in place.
    if (actionmenu.ptCurrent == m) actionmenu.ptCurrent = nullptr;
}

ActionMenuScreen* ActionMenuScreen_Get(void) {
    if (!actionmenu.ptCurrent && actionmenu.eType != QTASK_TYPE_UNDEFINED) {
        QTask* ptScreen = Flow_GetScreen();
        // The result is not needed here, because the create handler stores the new menu in
        // ptCurrent, which is returned below.
        if (ptScreen) QTask_New(ptScreen, actionmenu.eType, nullptr, __FILE__, __LINE__);
    }
    return actionmenu.ptCurrent;
}

// The slots of the gameplay layer, on the current menu.
static void Slot_SetItem(QTask* o, QTask* d, ActionMenuAction a) { ActionMenuScreen_SetItem(ActionMenuScreen_Get(), o, d, a); }
// This and the wrappers below use ptCurrent directly, so they do nothing without a menu, whereas
// Slot_SetItem creates one.
static void Slot_Update(void) { ActionMenuScreen_Update(actionmenu.ptCurrent); }
static int Slot_IsSelected(QTask* o, ActionMenuAction a) { return ActionMenuScreen_IsSelected(actionmenu.ptCurrent, o, a); }
static void Slot_Draw(void) { ActionMenuScreen_Draw(actionmenu.ptCurrent); }
static void Slot_Clear(void) { ActionMenuScreen_Clear(actionmenu.ptCurrent); }

// Filled by position, so the order must follow the members of ActionMenuSlots.
static const ActionMenuSlots actionmenu_tSlots = {
    Slot_SetItem, Slot_Update, Slot_IsSelected, ActionMenuScreen_GetItem, ActionMenuScreen_SetRotation,
    ActionMenuScreen_SetHidden, Slot_Draw, ActionMenuScreen_DrawItem, Slot_Clear,
};

// The player's hands: the activation object's selection (action 0), the swap offers {pickup,
// player, carried weapon} and the entries shown in the row.
static int Hands_IsMenuSelected(QTask* o) { return ActionMenuScreen_IsSelected(actionmenu.ptCurrent, o, 0); }
// n is a slot number, not a place in the row. The row is searched for it, and the entry counts as
// selected when found at place 0 with the menu not hidden. A hidden menu still reports its
// entries.
static int Hands_GetMenuEntry(int32 n, QTask** pptPickup, WeaponType** pptWeapon, int* pisSelected) {
    ActionMenuScreen* m = actionmenu.ptCurrent;
    if (!m || n < 0 || n >= ACTIONMENU_SLOTS_COUNT || !m->atItem[n].isInUse) return 0;
    int32 nAt = -1;
    for (int32 i = 0; i < m->nVisible; i++)
        if (m->anVisible[i] == n) nAt = i;
    if (nAt < 0) return 0;
    if (pptPickup) *pptPickup = RefTask(m->atItem[n].ptObjectRef);
    // The weapon pointer travels as the action, as Hands_SetMenuItem stored it.
    if (pptWeapon) *pptWeapon = reinterpret_cast<WeaponType*>(m->atItem[n].nAction);
    if (pisSelected) *pisSelected = nAt == 0 && m->nHideTicks <= 0;
    return 1;
}
static void Hands_SetMenuItem(QTask* ptPickup, QTask* ptPlayer, WeaponType* ptWeapon) {
    // The weapon serves as the action, so one pickup offered against two weapons takes two slots.
    // The player is the drawer.
    ActionMenuScreen_SetItem(ActionMenuScreen_Get(), ptPickup, ptPlayer, reinterpret_cast<ActionMenuAction>(ptWeapon));
}

static PlayerHandsSlots ActionMenuScreen_HandsSlots(void) {
    PlayerHandsSlots t = {};
    t.pfIsMenuSelected = Hands_IsMenuSelected;
    t.pfGetMenuEntry = Hands_GetMenuEntry;
    t.pfSetMenuItem = Hands_SetMenuItem;
    return t;
}
static const PlayerHandsSlots actionmenu_tHands = ActionMenuScreen_HandsSlots();

void ActionMenuScreen_RegisterTaskType(void) {
    actionmenu.eType = QTaskType_New("ActionMenuScreen", (int32)sizeof(ActionMenuScreen), QTask_GetBaseType(), 0, 0);
    // Must be asked before the next line, which can bring the event into being; afterwards the
    // answer would no longer tell whose it is.
    actionmenu.isOwnDrawEvent = QTask_FindEvent("DrawActionItem", 1) < 0;
    actionmenu.eDrawEvent = LevelObject_GetDrawActionItemEvent();
    // Not static, because the draw event's number is known only at run time.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ActionMenuScreen_CreateHandler},
        {QTASK_EVENT_RUN, ActionMenuScreen_RunHandler},
        {QTASK_EVENT_DELETE, ActionMenuScreen_DeleteHandler},
        {actionmenu.eDrawEvent, ActionMenuScreen_DrawActionItemHandler},
    };
    QTASK_LINK_HANDLERS(actionmenu.eType, atRows);
    actionmenu.nBlink = 0;
    ActionMenu_InstallSlots(&actionmenu_tSlots);
    PlayerHands_InstallSlots(&actionmenu_tHands);
}

// Takes things down in dependency order: first the slot tables, so no new calls arrive, then the
// menu while its type and delete handler still exist, then the event and the type.
void ActionMenuScreen_UnregisterTaskType(void) {
    PlayerHands_RemoveSlots(&actionmenu_tHands);
    ActionMenu_RemoveSlots(&actionmenu_tSlots);
    if (actionmenu.ptCurrent) QTask_Delete(&actionmenu.ptCurrent->tQTask);
    actionmenu.ptCurrent = nullptr;
    LevelObject_FreeActionItemPictures();
    // An event that existed before this type registered is left to its owner.
    if (actionmenu.isOwnDrawEvent && actionmenu.eDrawEvent < QTASK_MAX_EVENTS) QTask_DeleteEvent(actionmenu.eDrawEvent);
    actionmenu.isOwnDrawEvent = 0;
    actionmenu.eDrawEvent = QTASK_MAX_EVENTS;
    QTaskType_Delete(actionmenu.eType);
    actionmenu.eType = QTASK_TYPE_UNDEFINED;
}
