// Editor markers in a model's magic points: a magic object turned about the point's Z axis by a
// fixed angle, first frame x rotation speed (the marker stands still: no time source moves its
// frame). Its parameter block is read from the point's definition or from the editor's tag items.
#pragma once

#include "base/qtypes.h"
#include "world/magicobj.h"

// The parameter block: 12 bytes.
struct EditorMagicObjParameters {
    float vRotationSpeed;
    int32 nFirstFrame;
    int32 nLastFrame;
};

struct EditorMagicObj {
    MagicObj tMagic;
    EditorMagicObjParameters tParameters;  // a copy of the definition's block
};

void EditorMagicObj_RegisterTaskType(void);
void EditorMagicObj_UnregisterTaskType(void);
uint16 EditorMagicObj_GetType(void);
// The angle the marker stands at: the frame (the first; 0 modulo the frame span) times the speed.
float EditorMagicObj_GetAngle(const EditorMagicObjParameters* ptParameters);
