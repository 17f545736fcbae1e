// The viewer's one answer: the module's text buffer, filled by the render mode on each ask. A mode
// without the method leaves the text empty.
#include "gameplay/objects/editor/gfxcapsviewer.h"

#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "render/display.h"
#include "render/rendermode.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    char zText[DISPLAY_GFXCAPS_SIZE] = {};
} gfxcapsviewer;

uint16 GFXCapsViewer_GetType(void) { return gfxcapsviewer.eType; }

static void GFXCapsViewer_PrintInfoHandler(QTask*, void* pxContext) {
    gfxcapsviewer.zText[0] = 0;
    RenderMode_CallMethod(RenderMode_GetCurrent(), Display_GetGFXCapsMethod(), gfxcapsviewer.zText);
    gfxcapsviewer.zText[DISPLAY_GFXCAPS_SIZE - 1] = 0;
    if (pxContext) *static_cast<const char**>(pxContext) = gfxcapsviewer.zText;
}

void GFXCapsViewer_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {TaskFiles_GetPrintQTaskInfoEvent(), GFXCapsViewer_PrintInfoHandler},
    };
    const TaskTypeDesc tDesc = {"GFXCapsViewer", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL};
    gfxcapsviewer.eType = TaskTypeDesc_Register(&tDesc);
}

void GFXCapsViewer_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&gfxcapsviewer.eType); }
