// The push-button type: its draw and its hit box; everything else is the menu item's.
#include "menus/pushbutton.h"

#include "app/tasktypedesc.h"
#include "menus/screen.h"
#include "render/screentext.h"

// Adds drawing and a hit box to the menu item type for buttons that consist of a screen text.
// PushButton_Create initialises the item part and attaches the text, which both handlers then read
// for position and size. Menu items have to be registered first, as their type and hit box event
// are used here.
#define PUSHBUTTON_DRAW_FLAG 0x40000000

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} pushbutton;

uint16 PushButton_GetType(void) { return pushbutton.eType; }

static void PushButton_DrawHandler(QTask* ptQTask, void*) {
    const ScreenText* t = reinterpret_cast<PushButton*>(ptQTask)->ptText;
    // A button without a text or grid draws nothing.
    if (!t || !t->ptGrid) return;
    // The extra flag is added to a copy, so the text's own nFlags stay unchanged.
    TextGrid_Draw(t->ptGrid, t->vX, t->vY, t->vRed, t->vGreen, t->vBlue, t->vScale, t->vZ,
                  t->nFlags | PUSHBUTTON_DRAW_FLAG, t->vAlpha, t->nList);
}

static void PushButton_HitboxHandler(QTask* ptQTask, void* pxContext) {
    PushButton* b = reinterpret_cast<PushButton*>(ptQTask);
    if (!pxContext) return;
    // Without a text the button still registers a hit box, of zero size at the origin.
    ScreenTextRect r{0.0f, 0.0f, 0.0f, 0.0f};
    if (b->ptText) ScreenText_GetRect(b->ptText, &r);
    MenuItem_AddHitBox(static_cast<List*>(pxContext), &b->tHitBox, ptQTask, r.vX, r.vY, r.vWidth, r.vHeight);
}

PushButton* PushButton_Create(QTask* ptHolder, int32 nItemId, int32 nUpId, int32 nDownId, int32 nLeftId,
                              int32 nRightId, int isDisabled, MenuItemCallback pfCallback, ScreenText* ptText) {
    // Callers must handle null: it is returned while the type is unregistered or when no task is
    // made.
    if (pushbutton.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    PushButton* b = reinterpret_cast<PushButton*>(QTask_New(ptHolder, pushbutton.eType, nullptr, __FILE__, __LINE__));
    if (!b) return nullptr;
    MenuItem_Init(&b->tItem.tQTask, nItemId, nUpId, nDownId, nLeftId, nRightId, isDisabled, pfCallback);
    // Only the pointer is stored, so the text must stay valid as long as the button uses it.
    b->ptText = ptText;
    return b;
}

void PushButton_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {MenuItem_GetHitboxEvent(), PushButton_HitboxHandler},
    };
    const TaskTypeDesc tDesc = {"PushButton", (int32)sizeof(PushButton), MenuItem_GetTaskType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED};  // before the task files' events
    pushbutton.eType = TaskTypeDesc_Register(&tDesc);
    // The draw pass's event exists once the screen manager is registered.
    if (QTask_IsQTaskEventDefined(Screen_GetDrawEvent()))
        QTask_LinkQTaskEventHandler(pushbutton.eType, Screen_GetDrawEvent(), PushButton_DrawHandler, __FILE__, __LINE__);
}

void PushButton_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&pushbutton.eType); }
