// Cabinets and drawers: a piece of furniture the player searches, and the sliding drawer at a magic
// point of its model. The search takes "Search Time (s)"; the search animation opens and closes the
// drawer through the cabinet; afterwards the cabinet counts as searched for good. The drawer is a
// magic object that slides out 0.2 m and back as its cabinet's flags say, and runs only while the
// cabinet says it moves.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/objects/frame/levelobject.h"
#include "world/magicobj.h"
#include "world/sector.h"

#define CABINET_NAME_SIZE 16
#define CABINET_SOUND_SIZE 32
// The drawer's travel: 0.2 m.
#define DRAWER_TRAVEL 819.2f

struct Cabinet {
    SectorInteriorObject tInterior;
    Vector3d tPositionParam;
    float vOrientation;  // turn about the vertical axis, radians
    char zModel[CABINET_NAME_SIZE];
    char zActivateSound[CABINET_SOUND_SIZE];
    uint8 isSymbolsRegistered;
    float vSearchTime;
    uint8 isOpenNow, isCloseNow, isDrawerMoving;
    uint8 isOpenDrawer, isCloseDrawer;
    LevelObjectInUse tInUse;
    uint8 isSearched;
};

struct Drawer {
    MagicObj tMagic;
    Vector3d tBasePosition;
    Vector3 tOffset;  // only the second component is used: 0 shut .. DRAWER_TRAVEL open
};

// Registers both types.
void Drawer_RegisterTaskType(void);
void Drawer_UnregisterTaskType(void);
uint16 Cabinet_GetTaskType(void);
uint16 Drawer_GetTaskType(void);
Cabinet* Cabinet_From(QTask* ptQTask);
// The player's search: the ticks it takes, the end, and the drawer's three moves.
int32 Cabinet_GetSearchTicks(const Cabinet* ptCabinet);
void Cabinet_SetSearched(Cabinet* ptCabinet);
void Cabinet_CloseNow(Cabinet* ptCabinet);
void Cabinet_OpenDrawer(Cabinet* ptCabinet);
void Cabinet_CloseDrawer(Cabinet* ptCabinet);
