// The editor's BSP object: a `BspTreeEdit` is a `BspTree` placed in a level that holds the tree
// saved in "LOCAL:<FileName>". Each update empties the tree and loads the file again; a file that
// is not there (or is refused) leaves the tree empty. The box ("Pos", "Size") and the "Generate"
// button are stored and edited only.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "environment/bsptree.h"

#define BSPTREEEDIT_NAME_SIZE 32
#define BSPTREEEDIT_DEFAULT_NAME "ChangeThis.bsp"

struct BspTreeEdit {
    BspTree tTree;
    Vector3d tPos;
    float avSize[3];
    uint8 isGenerate;  // push button
    char zFileName[BSPTREEEDIT_NAME_SIZE];
};

// Registers the type (a child of `BspTree`, which must be registered first) and its editor list.
void BspTreeEdit_RegisterTaskType(void);
void BspTreeEdit_UnregisterTaskType(void);
uint16 BspTreeEdit_GetType(void);
