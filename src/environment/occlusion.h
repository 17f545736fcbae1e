// Occlusion coverage buffer: a coarse 64 x 48 screen-space mask of what solid occluders already
// cover in this frame, for culling octree cells hidden behind them. The render visit resets it at
// the start of every frame through the world's occluder slot (`Occlusion_Update`), which also takes
// the projection of the active view; cells are tested against it and their solid faces covered
// into it by `Occlusion_TestCell`. Objects may draw themselves as occluders through the named event
// "OcclusionDraw" (created here, answered by none yet).
//
// Grid projection of a camera-space point (x, y, z), z > 0: column = x/z * sx + 32, row =
// y/z * sy + 24, truncated; sx = 32 / (1.2 * tan x), sy = 24 / (1.2 * tan y), so the grid spans
// the view and a fifth more. Every operation clamps to the grid: nothing is written outside it.
#pragma once

#include "base/qtypes.h"

#define OCCLUSION_COLUMNS 64
#define OCCLUSION_ROWS 48

// Start-up: creates "OcclusionDraw", clears the mask and builds the lookup tables.
void Occlusion_Init(void);
// Deletes "OcclusionDraw".
void Occlusion_Exit(void);
// Once per frame before the octree walk: clears the mask and takes the grid scales and the cell
// extents from the active transformation context (none active: the scales stay as they were).
void Occlusion_Update(void);
uint16 Occlusion_GetDrawEvent(void);

// 1 when the cell (octree level, view octant 0..7, 6-bit mask of its solid faces, camera-space
// centre in world units) may be visible, 0 when the mask hides it; a cell found visible covers
// its solid faces into the mask.
int32 Occlusion_TestCell(int32 nLevel, int32 nOctant, uint32 nFaceMask, const double* avCentre);
// 1 when some bit of columns x0 .. x1-1 in rows y0 .. y1-1 (clamped to the grid) is clear; an
// empty rectangle gives 0.
int32 Occlusion_TestRect(int32 x0, int32 x1, int32 y0, int32 y1);
// Sets the bits of the bounding rectangle of four projected corners (columns min .. max-1, rows
// min .. max-1, clamped to the grid). avColumns and avRows hold four values each.
void Occlusion_CoverBox(const int32* anColumns, const int32* anRows);
// Sets the bits whose centres lie inside or on the triangle of three projected points (grid
// coordinates: column, row pairs). Degenerate and coincident triangles are safe.
void Occlusion_FillTriangle(const float* avA, const float* avB, const float* avC);

// The mask bit of column x, row y (0 outside the grid).
int32 Occlusion_IsCovered(int32 x, int32 y);
// Projects a camera-space point to grid coordinates (the point must lie in front, z > 0).
void Occlusion_Project(const double* avPoint, int32* pnColumn, int32* pnRow);
