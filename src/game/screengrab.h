// Screen grabs: the displayed frame as an uncompressed Targa file, once on a key press or every
// frame as a numbered sequence. The files go to the task's destination folder, which must lie
// inside the game's working folder.
#pragma once

#include "base/qtypes.h"

struct QTask;

#define SCREENGRAB_BLOCK 100000
// The Targa header of a 24-bit top-left image.
#define SCREENGRAB_HEADER_SIZE 18

void ScreenGrab_RegisterTaskType(void);
void ScreenGrab_UnregisterTaskType(void);
uint16 ScreenGrab_GetTaskType(void);

// Writes the header of a width x height image into pnOut.
void ScreenGrab_WriteHeader(uint8* pnOut, int32 nWidth, int32 nHeight);
// The destination folder without a trailing separator ("LOCAL:grab" when empty) into zOut;
// 0 when the folder would lie outside the working folder (an absolute path, another device or
// drive, a ".." step).
int ScreenGrab_MakeFolder(char* zOut, int32 nSize, const char* zPath);
// The grab of one drawn frame, as after each frame (the screen's "Draw").
void ScreenGrab_AfterDraw(QTask* ptQTask);
