// Code-built menu items and their holder: the neighbour moves of the arrow keys, the two-step
// activation, and the holder's tick that collects the hit boxes and picks the active item by keys
// or by the mouse. The computer's items and the level's push button derive from MenuItem.
#include "menus/menuitem.h"

#include <cstring>

#include "base/error.h"
#include "menus/screen.h"
#include "task/qtask.h"

// Lets one of a holder's child tasks be the active item and moves that role by keys, mouse or
// direct request. Input events store the latest input in the holder; its Run then sends an
// activation record to the children, and each child compares the record's item id with its own. A
// winner is first marked isActivated and becomes isActive at the next UpdateActive event, while a
// loser drops isActive at once. The event and type ids are shared by the whole file, so
// MenuItem_RegisterTaskType has to run before MenuItemTask_RegisterTaskType, and both before a
// task is made.
#define MENUITEM_EVENT_UNDEFINED 512

// The ids are filled in by the register functions, except eInput and eHitbox, which are made on
// first request. MENUITEM_EVENT_UNDEFINED marks an event that has not been made or found.
static struct {
    uint16 eItem = QTASK_TYPE_UNDEFINED, eHolder = QTASK_TYPE_UNDEFINED;
    uint16 eGetMenuItem = MENUITEM_EVENT_UNDEFINED, eActivate = MENUITEM_EVENT_UNDEFINED;
    uint16 eUpdateActive = MENUITEM_EVENT_UNDEFINED;
    uint16 eInput = MENUITEM_EVENT_UNDEFINED, eHitbox = MENUITEM_EVENT_UNDEFINED;
    uint16 eRegisterDirty = MENUITEM_EVENT_UNDEFINED, eRedrawDirty = MENUITEM_EVENT_UNDEFINED;
} menuitem;

// Made on first use on the base type, so whichever code asks first creates it and all later
// callers get the same id. After MenuItem_UnregisterTaskType the next call makes a new one.
uint16 MenuItem_GetInputEvent(void) {
    if (menuitem.eInput == MENUITEM_EVENT_UNDEFINED)
        menuitem.eInput = QTask_NewQTaskEvent(QTask_GetBaseType(), "MenuItem Input");
    return menuitem.eInput;
}

uint16 MenuItem_GetHitboxEvent(void) {
    if (menuitem.eHitbox == MENUITEM_EVENT_UNDEFINED)
        menuitem.eHitbox = QTask_NewQTaskEvent(QTask_GetBaseType(), "Register Hitbox");
    return menuitem.eHitbox;
}

uint16 MenuItem_GetTaskType(void) { return menuitem.eItem; }
uint16 MenuItemTask_GetTaskType(void) { return menuitem.eHolder; }
uint16 MenuItem_GetMenuItemEvent(void) { return menuitem.eGetMenuItem; }
uint16 MenuItem_GetActivateEvent(void) { return menuitem.eActivate; }
uint16 MenuItem_GetUpdateActiveEvent(void) { return menuitem.eUpdateActive; }

// Asks the task itself whether it is an item: one that does not answer leaves ptAnswer null, and
// so does a null ptItem, so callers must expect null. A type that answers has to start with the
// MenuItem layout, because the answer is cast to it.
MenuItemFields* MenuItem_GetFields(QTask* ptItem) {
    QTask* ptAnswer = nullptr;
    if (ptItem) QTask_TriggerOptionalQTaskEvent(ptItem, menuitem.eGetMenuItem, &ptAnswer);
    return ptAnswer ? &reinterpret_cast<MenuItem*>(ptAnswer)->tItem : nullptr;
}

// Neighbours are given as item ids, with 0 for no neighbour. Ids should be above 0, since
// MenuItem_Move reads anything below 1 as a direction. Calling this again on a live item also
// takes away its active state.
void MenuItem_Init(QTask* ptItem, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId, int32 nRightId,
                   int isDisabled, MenuItemCallback pfCallback) {
    MenuItemFields* ptFields = &reinterpret_cast<MenuItem*>(ptItem)->tItem;
    ptFields->nItemId = nItemId;
    ptFields->nUpId = nUpId;
    ptFields->nDownId = nDownId;
    ptFields->nLeftId = nLeftId;
    ptFields->nRightId = nRightId;
    ptFields->isDisabled = (uint8)(isDisabled != 0);
    ptFields->pfCallback = pfCallback;
    ptFields->isActivated = 0;
    ptFields->isActive = 0;
}

// The box is linked into the list, not copied, so it must outlive the holder's Run that reads the
// list; keep it in the item, not on the stack.
void MenuItem_AddHitBox(List* ptList, MenuItemHitBox* ptBox, QTask* ptOwner, float vX, float vY, float vWidth,
                        float vHeight) {
    ptBox->vX = vX;
    ptBox->vY = vY;
    ptBox->vWidth = vWidth;
    ptBox->vHeight = vHeight;
    ptBox->ptOwner = ptOwner;
    List_AddTail(ptList, &ptBox->tNode);
}

/*
==============================================================================
SEARCHES
==============================================================================
*/
void MenuItem_ForEachChild(QTask* ptHolder, void* pxContext, void (*pfVisit)(QTask* ptItem, void* pxContext)) {
    for (QTask* ptChild = QTask_GetFirstChild(ptHolder); ptChild;) {
        // Taken before the visit, so the walk can go on even if the visitor deletes the child.
        QTask* ptNext = QTask_GetNextSibling(ptChild);
        QTask* ptAnswer = nullptr;
        QTask_TriggerOptionalQTaskEvent(ptChild, menuitem.eGetMenuItem, &ptAnswer);
        if (ptAnswer) pfVisit(ptAnswer, pxContext);
        ptChild = ptNext;
    }
}

struct MenuItemSearch {
    int32 nItemId;
    QTask* ptFound;
};

QTask* MenuItem_FindFirst(QTask* ptHolder) {
    MenuItemSearch tSearch = {0, nullptr};
    MenuItem_ForEachChild(ptHolder, &tSearch, [](QTask* ptItem, void* px) {
        MenuItemSearch* p = static_cast<MenuItemSearch*>(px);
        // The walk cannot be stopped early, so the test keeps the first item from being replaced
        // by later ones.
        if (!p->ptFound) p->ptFound = ptItem;
    });
    return tSearch.ptFound;
}

QTask* MenuItem_FindById(QTask* ptHolder, int32 nItemId) {
    MenuItemSearch tSearch = {nItemId, nullptr};
    MenuItem_ForEachChild(ptHolder, &tSearch, [](QTask* ptItem, void* px) {
        MenuItemSearch* p = static_cast<MenuItemSearch*>(px);
        if (!p->ptFound && reinterpret_cast<MenuItem*>(ptItem)->tItem.nItemId == p->nItemId) p->ptFound = ptItem;
    });
    return tSearch.ptFound;
}

// Looks at isActive only: an item that is merely isActivated is not found until the next
// UpdateActive. Should several be active, the last child wins.
QTask* MenuItem_FindActive(QTask* ptHolder) {
    MenuItemSearch tSearch = {0, nullptr};
    MenuItem_ForEachChild(ptHolder, &tSearch, [](QTask* ptItem, void* px) {
        if (reinterpret_cast<MenuItem*>(ptItem)->tItem.isActive) static_cast<MenuItemSearch*>(px)->ptFound = ptItem;
    });
    return tSearch.ptFound;
}

// Only the flag changes. An active item that is disabled stays active until its next activation
// record, which it then refuses by clearing isActive.
void MenuItem_SetDisabled(QTask* ptHolder, int32 nItemId, int isDisabled) {
    QTask* ptItem = MenuItem_FindById(ptHolder, nItemId);
    if (ptItem) reinterpret_cast<MenuItem*>(ptItem)->tItem.isDisabled = (uint8)(isDisabled != 0);
}

/*
==============================================================================
MOVES AND EVENTS
==============================================================================
*/
void MenuItem_SendMenuEvent(QTask* ptItem, int32 nItemId) {
    // All fields but the id are zero. With no key in nPressed, the receiver cannot start another
    // move, so a move does not set off a further one.
    MenuItemActivation tRecord{};
    tRecord.nItemId = nItemId;
    QTask_TriggerOptionalQTaskEvent(ptItem, menuitem.eActivate, &tRecord);
}

// The cast only fits the event's untyped context; the input handlers here read the record and do
// not write to it.
void MenuItem_SendInput(QTask* ptQTask, const MenuItemInput* ptInput) {
    QTask_TriggerOptionalQTaskEvent(ptQTask, MenuItem_GetInputEvent(), const_cast<MenuItemInput*>(ptInput));
}

static int32 MenuItem_NeighbourId(const MenuItemFields* ptFields, int32 nDirection) {
    switch (nDirection) {
        case MENUITEM_UP: return ptFields->nUpId;
        case MENUITEM_DOWN: return ptFields->nDownId;
        case MENUITEM_LEFT: return ptFields->nLeftId;
        case MENUITEM_RIGHT: return ptFields->nRightId;
        default: Error_FatalExit("MenuItem_Move() called with illegal direction parameter.");
    }
}

// Values below 1 are directions and the rest are item ids, so the MENUITEM_ direction constants
// must stay below 1. With no active item, a direction goes to the first item. Returns 0 and leaves
// the active item as it is when there is no target, for example when the neighbour id is 0 or the
// wanted item is disabled.
int32 MenuItem_Move(int32 nDirection, QTask* ptHolder) {
    QTask* ptActive = MenuItem_FindActive(ptHolder);
    QTask* ptTarget = nullptr;
    if (nDirection < 1) {
        if (ptActive) {
            int32 nId = MenuItem_NeighbourId(&reinterpret_cast<MenuItem*>(ptActive)->tItem, nDirection);
            // A chain of disabled items is stepped over; a ring of them would never end, so the
            // walk stops after as many steps as there are items.
            int32 nSteps = 0;
            // With items 1, 2 and 3 in a column and 2 disabled, Down from 1 finds 2, reads its
            // nDownId and ends at 3. ptTarget is cleared at each disabled item, so a chain that
            // ends in id 0 gives no target.
            while (nId != 0 && nSteps++ <= QTASK_MAX_QTASKS) {
                ptTarget = MenuItem_FindById(ptHolder, nId);
                if (!ptTarget) break;
                MenuItemFields* ptFields = &reinterpret_cast<MenuItem*>(ptTarget)->tItem;
                if (!ptFields->isDisabled) break;
                nId = MenuItem_NeighbourId(ptFields, nDirection);
                ptTarget = nullptr;
            }
        } else {
            ptTarget = MenuItem_FindFirst(ptHolder);
        }
    } else {
        ptTarget = MenuItem_FindById(ptHolder, nDirection);
        if (ptTarget && reinterpret_cast<MenuItem*>(ptTarget)->tItem.isDisabled) ptTarget = nullptr;
    }
    if (!ptTarget) return 0;
    int32 nId = reinterpret_cast<MenuItem*>(ptTarget)->tItem.nItemId;
    MenuItem_SendMenuEvent(ptTarget, nId);
    // The old item gets the new item's id, sees that it is not its own and drops isActive. If both
    // are the same item the ids match and it stays active.
    if (ptActive) MenuItem_SendMenuEvent(ptActive, nId);
    return 1;
}

/*
==============================================================================
MENUITEM HANDLERS
==============================================================================
*/
static void MenuItem_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MenuItem_Init(ptQTask, 0, 0, 0, 0, 0, 0, nullptr);
}

static void MenuItem_Run(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

static void MenuItem_Draw(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, Screen_GetDrawEvent(), pxContext);
}

// Being able to answer is what makes a task an item for the searches; it writes its own address
// into the caller's pointer.
static void MenuItem_GetMenuItem(QTask* ptQTask, void* pxContext) { *static_cast<QTask**>(pxContext) = ptQTask; }

static void MenuItem_Input(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MenuItem_GetInputEvent(), pxContext);
}

// Second step of an activation. isActive is only ever set here and stays set until an activation
// record takes it away, while isActivated lasts for one update.
static void MenuItem_UpdateActive(QTask* ptQTask, void* pxContext) {
    MenuItemFields* ptFields = &reinterpret_cast<MenuItem*>(ptQTask)->tItem;
    if (ptFields->isActivated) ptFields->isActive = 1;
    QTask_TriggerOptionalEventOnEachChild(ptQTask, menuitem.eUpdateActive, pxContext);
    ptFields->isActivated = 0;
}

static void MenuItem_Activate(QTask* ptQTask, void* pxContext) {
    MenuItemFields* ptFields = &reinterpret_cast<MenuItem*>(ptQTask)->tItem;
    const MenuItemActivation* ptRecord = static_cast<const MenuItemActivation*>(pxContext);
    // Only isActive is cleared, and isActivated is left alone on purpose. When Down moves from
    // item 1 to item 2 in the middle of a broadcast for id 1, item 2 may still receive that same
    // record afterwards; its pending mark survives and makes it active at the next update.
    if (ptRecord->nItemId != ptFields->nItemId || ptFields->isDisabled) {
        ptFields->isActive = 0;
    } else {
        static const int32 anMoves[][2] = {{MENUITEM_INPUT_UP, MENUITEM_UP},
                                           {MENUITEM_INPUT_DOWN, MENUITEM_DOWN},
                                           {MENUITEM_INPUT_LEFT, MENUITEM_LEFT},
                                           {MENUITEM_INPUT_RIGHT, MENUITEM_RIGHT}};
        // Only the first match in the order up, down, left, right is used, so two arrows pressed
        // at once make one move. The callback is skipped for that record, even when the move found
        // no target.
        for (const auto& anMove : anMoves) {
            if (ptRecord->nPressed & anMove[0]) {
                MenuItem_Move(anMove[1], QTask_GetParent(ptQTask));
                return;
            }
        }
        ptFields->isActivated = 1;
    }
    // Called for items that lost as well as for the one that won, so a callback must compare the
    // record's id with its own and look at isDisabled before it acts.
    if (ptFields->pfCallback) ptFields->pfCallback(ptQTask, ptRecord);
}

/*
==============================================================================
MENUITEMTASK
==============================================================================
*/
static MenuItemTask* MenuItemTask_Of(QTask* ptQTask) { return reinterpret_cast<MenuItemTask*>(ptQTask); }

static void MenuItemTask_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MenuItemTask* ptHolder = MenuItemTask_Of(ptQTask);
    List_Init(&ptHolder->tHitBoxes);
    ptHolder->nInputX = ptHolder->nInputY = ptHolder->nInputFlags = 0;
    ptHolder->nPrevX = ptHolder->nPrevY = ptHolder->nPrevFlags = 0;
    ptHolder->isChanged = 0;
}

// Stores the input without passing it to the children. Run works on the difference between the
// last two events, so one event is expected before each Run; without a new one, the same movement
// and key presses would be counted again.
static void MenuItemTask_Input(QTask* ptQTask, void* pxContext) {
    MenuItemTask* ptHolder = MenuItemTask_Of(ptQTask);
    const MenuItemInput* ptInput = static_cast<const MenuItemInput*>(pxContext);
    ptHolder->nPrevX = ptHolder->nInputX;
    ptHolder->nPrevY = ptHolder->nInputY;
    ptHolder->nPrevFlags = ptHolder->nInputFlags;
    ptHolder->nInputX = ptInput->nX;
    ptHolder->nInputY = ptInput->nY;
    ptHolder->nInputFlags = ptInput->nFlags;
}

// For requests sent to the holder from outside. The update comes first so that an item still
// waiting as isActivated becomes active and is then cleared by the new record; otherwise it would
// become active next to the requested one.
static void MenuItemTask_Activate(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, menuitem.eUpdateActive, nullptr);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, menuitem.eActivate, pxContext);
    // Makes the next Run stay with the requested item, even if the mouse is moving over another
    // one.
    MenuItemTask_Of(ptQTask)->isChanged = 1;
}

static void MenuItemTask_PassOn(QTask* ptQTask, void* pxContext, uint16 eEvent) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, eEvent, pxContext);
}
static void MenuItemTask_Draw(QTask* ptQTask, void* pxContext) {
    MenuItemTask_PassOn(ptQTask, pxContext, Screen_GetDrawEvent());
}
static void MenuItemTask_Hitbox(QTask* ptQTask, void* pxContext) {
    MenuItemTask_PassOn(ptQTask, pxContext, MenuItem_GetHitboxEvent());
}
static void MenuItemTask_RegisterDirty(QTask* ptQTask, void* pxContext) {
    MenuItemTask_PassOn(ptQTask, pxContext, menuitem.eRegisterDirty);
}
static void MenuItemTask_RedrawDirty(QTask* ptQTask, void* pxContext) {
    MenuItemTask_PassOn(ptQTask, pxContext, menuitem.eRedrawDirty);
}

// Goes to the children of the item's parent, the item included, and not through the holder's own
// activate handler, which would set isChanged. The owner of a hit box need not be a direct child
// of this holder, as a nested holder passes the hit box event on.
static void MenuItemTask_SendToSiblingsOf(QTask* ptItem, MenuItemActivation* ptRecord) {
    QTask_TriggerOptionalEventOnEachChild(QTask_GetParent(ptItem), menuitem.eActivate, ptRecord);
}

// One tick: pending activations take effect, children run, hit boxes are collected, and then
// either the active item gets the input or the mouse position picks an item. The children run
// before the boxes are collected, so the boxes match where the items are now.
static void MenuItemTask_Run(QTask* ptQTask) {
    MenuItemTask* ptHolder = MenuItemTask_Of(ptQTask);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, menuitem.eUpdateActive, nullptr);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // The list is started afresh each tick because the same boxes are linked in again; keeping the
    // old links would corrupt it.
    List_Init(&ptHolder->tHitBoxes);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MenuItem_GetHitboxEvent(), &ptHolder->tHitBoxes);
    MenuItemActivation tRecord{};
    tRecord.nDX = ptHolder->nInputX - ptHolder->nPrevX;
    tRecord.nDY = ptHolder->nInputY - ptHolder->nPrevY;
    tRecord.nX = ptHolder->nInputX;
    tRecord.nY = ptHolder->nInputY;
    tRecord.nFlags = ptHolder->nInputFlags;
    // Flags that are set now and were not set before: 5 after 1 gives 4. A key held down therefore
    // counts once.
    tRecord.nPressed = ptHolder->nInputFlags & ~ptHolder->nPrevFlags;
    int isStill = tRecord.nDX == 0 && tRecord.nDY == 0;
    QTask* ptActive = MenuItem_FindActive(ptQTask);
    // The active item keeps the input after an outside request, when the input did not move and
    // has no mouse flag, or when it did not move and an item is active. The hit test is left for a
    // moving pointer, or for a resting mouse while nothing is active.
    if (ptHolder->isChanged || (isStill && !(tRecord.nFlags & MENUITEM_INPUT_MOUSE)) || (isStill && ptActive)) {
        ptHolder->isChanged = 0;
        if (ptActive) {
            tRecord.nItemId = reinterpret_cast<MenuItem*>(ptActive)->tItem.nItemId;
            MenuItemTask_SendToSiblingsOf(ptActive, &tRecord);
        }
        return;
    }
    int isHit = 0;
    for (Node* ptNode = List_First(&ptHolder->tHitBoxes); ptNode; ptNode = List_Next(ptNode)) {
        // This cast requires tNode to be the first member of MenuItemHitBox.
        MenuItemHitBox* ptBox = reinterpret_cast<MenuItemHitBox*>(ptNode);
        int32 nLeft = (int32)ptBox->vX, nTop = (int32)ptBox->vY;
        // The edges are cut to whole pixels and count as inside: x 10.5 with width 20 covers 10 to
        // 30, both included.
        int32 nRight = (int32)(ptBox->vX + ptBox->vWidth), nBottom = (int32)(ptBox->vY + ptBox->vHeight);
        if (tRecord.nX < nLeft || tRecord.nX > nRight || tRecord.nY < nTop || tRecord.nY > nBottom) continue;
        tRecord.nItemId = reinterpret_cast<MenuItem*>(ptBox->ptOwner)->tItem.nItemId;
        MenuItemTask_SendToSiblingsOf(ptBox->ptOwner, &tRecord);
        isHit = 1;
    }
    if (!isHit) {
        // Id 0 matches no item with a real id, so leaving all the boxes clears the active item.
        tRecord.nItemId = 0;
        QTask_TriggerOptionalEventOnEachChild(ptQTask, menuitem.eActivate, &tRecord);
    }
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
// The dirty-rectangle events belong to the Sync type; the holder passes them on when they exist.
static uint16 MenuItem_FindEvent(const char* zName) {
    struct Finder {
        const char* zName;
        int32 eEvent;
        static void Visit(const QTaskEventInfo* ptInfo, void* pxUser) {
            Finder* p = static_cast<Finder*>(pxUser);
            // Only events that carry a context are accepted, because the handlers linked to them
            // take one. The search result starts at -1, so that event id 0 still counts as found.
            if (ptInfo->zName && strcmp(ptInfo->zName, p->zName) == 0 && QTask_IsQTaskEventContext(ptInfo->eQTaskEvent))
                p->eEvent = ptInfo->eQTaskEvent;
        }
    } tFinder = {zName, -1};
    QTask_EnumerateQTaskEvents(Finder::Visit, &tFinder);
    return tFinder.eEvent < 0 ? (uint16)MENUITEM_EVENT_UNDEFINED : (uint16)tFinder.eEvent;
}

// The type has to exist before the events, which are created on it, and the events before the
// handler table, which reads their ids.
void MenuItem_RegisterTaskType(void) {
    menuitem.eItem = QTaskType_New("MenuItem", (int32)sizeof(MenuItem), QTask_GetBaseType(), 0, 0);
    menuitem.eGetMenuItem = QTask_NewQTaskEvent(menuitem.eItem, "GetMenuItem");
    menuitem.eActivate = QTask_NewQTaskEvent(menuitem.eItem, "ActivateMenuItem");
    menuitem.eUpdateActive = QTask_NewQTaskEvent(menuitem.eItem, "UpdateActiveMenuItem");
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, MenuItem_Create},
        {QTASK_EVENT_RUN, MenuItem_Run},
        {Screen_GetDrawEvent(), MenuItem_Draw},
        {menuitem.eGetMenuItem, MenuItem_GetMenuItem},
        {menuitem.eActivate, MenuItem_Activate},
        {MenuItem_GetInputEvent(), MenuItem_Input},
        {menuitem.eUpdateActive, MenuItem_UpdateActive},
    };
    QTASK_LINK_HANDLERS(menuitem.eItem, atHandlers);
}

void MenuItem_UnregisterTaskType(void) {
    QTask_DeleteEvent(menuitem.eUpdateActive);
    QTask_DeleteEvent(menuitem.eActivate);
    QTask_DeleteEvent(menuitem.eGetMenuItem);
    // These two exist only if somebody asked for them, hence the tests. Setting them back to
    // undefined lets the getters make new ones after another registration.
    if (menuitem.eInput != MENUITEM_EVENT_UNDEFINED) QTask_DeleteEvent(menuitem.eInput);
    if (menuitem.eHitbox != MENUITEM_EVENT_UNDEFINED) QTask_DeleteEvent(menuitem.eHitbox);
    menuitem.eUpdateActive = menuitem.eActivate = menuitem.eGetMenuItem = MENUITEM_EVENT_UNDEFINED;
    menuitem.eInput = menuitem.eHitbox = MENUITEM_EVENT_UNDEFINED;
    QTaskType_Delete(menuitem.eItem);
    menuitem.eItem = QTASK_TYPE_UNDEFINED;
}

void MenuItemTask_RegisterTaskType(void) {
    menuitem.eHolder = QTaskType_New("MenuItemTask", (int32)sizeof(MenuItemTask), QTask_GetBaseType(), 0, 0);
    // Looked up once, here, so the type that owns these events has to be registered earlier;
    // otherwise the holder gets no handlers for them.
    menuitem.eRegisterDirty = MenuItem_FindEvent("RegisterDirtyRectangle");
    menuitem.eRedrawDirty = MenuItem_FindEvent("RedrawDirtyRectangle");
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, MenuItemTask_Create},
        {QTASK_EVENT_RUN, MenuItemTask_Run},
        {Screen_GetDrawEvent(), MenuItemTask_Draw},
        {MenuItem_GetHitboxEvent(), MenuItemTask_Hitbox},
        {MenuItem_GetInputEvent(), MenuItemTask_Input},
        {menuitem.eActivate, MenuItemTask_Activate},
    };
    QTASK_LINK_HANDLERS(menuitem.eHolder, atHandlers);
    if (menuitem.eRedrawDirty != MENUITEM_EVENT_UNDEFINED)
        QTask_LinkQTaskEventHandler(menuitem.eHolder, menuitem.eRedrawDirty, MenuItemTask_RedrawDirty, __FILE__, __LINE__);
    if (menuitem.eRegisterDirty != MENUITEM_EVENT_UNDEFINED)
        QTask_LinkQTaskEventHandler(menuitem.eHolder, menuitem.eRegisterDirty, MenuItemTask_RegisterDirty, __FILE__,
                                    __LINE__);
}

void MenuItemTask_UnregisterTaskType(void) {
    QTaskType_Delete(menuitem.eHolder);
    menuitem.eHolder = QTASK_TYPE_UNDEFINED;
}

// A new item starts with id 0, no neighbours and no callback, so MenuItem_Init has to follow
// before it can be reached by id.
QTask* MenuItem_New(QTask* ptHolder) { return QTask_New(ptHolder, menuitem.eItem, nullptr, __FILE__, __LINE__); }
QTask* MenuItemTask_New(QTask* ptParent) { return QTask_New(ptParent, menuitem.eHolder, nullptr, __FILE__, __LINE__); }
