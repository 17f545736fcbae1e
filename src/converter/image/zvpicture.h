// Pictures: a large image cut into tiles of a fixed size (SetTileSize), each converted like a
// texture and stored as a frame of a sprite file whose table holds each tile's position;
// identical tiles are stored once.
#pragma once

#include "base/qtypes.h"

// The tile size for later pictures (64 by 64 at start).
extern int32 Picture_nTileWidth;
extern int32 Picture_nTileHeight;

// Registers MakePicture and SetTileSize.
void Picture_Register(void);
void Picture_Exit(void);
