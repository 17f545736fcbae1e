// Lightmap models: static geometry drawn with a second texture of precomputed light. The writer
// cuts the textured faces into charts, turns each chart to fill its rectangle best, sizes the
// rectangle from the chart's extent in the world, packs the rectangles onto pages of 1024 x 1024
// texels and writes a render mesh grouped by texture, page and material values, each group's faces
// reordered for a small vertex cache. The light itself is not computed here: the file carries the
// page sizes and the coordinates on them (chunks RD3D, FACE, REND, VRTX, LTMP).
//
// Every step gives the results of the plain search it stands for (first free position in shell
// order, first face with the fewest cache misses, first equal vertex); indexes only shorten the
// search, so that a model of tens of thousands of faces converts in well under a second.
#pragma once

#include <deque>
#include <vector>

#include "base/qtypes.h"
#include "converter/mesh/convert.h"
#include "converter/mesh/rendermesh.h"

#define LIGHTMAP_PAGE_SIZE 1024
#define LIGHTMAP_MAX_SIZE 256
#define LIGHTMAP_MAX_CHARTS 20000
#define LIGHTMAP_MAX_PAGES 100
#define LIGHTMAP_MAX_GROUPS 100
#define LIGHTMAP_UNITS_PER_METRE 4096.0f
#define VERTEXCACHE_SIZE 10

// One page of lightmaps (the file record LTMP): the part of the page in use.
struct LightmapPage {
    int32 nUsedWidth, nUsedHeight;
};

// The lightmap output of a lightmap model: charts of every task the model task enumerates, the
// pages, and the chunks RD3D, FACE, REND, VRTX and LTMP, whose data lives in ptBlocks until the
// container has been written. Fatal (Error_FatalExit) beyond 20000 charts, 100 pages, 100 render
// groups or 65536 vertices.
void Lightmap_Write(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                    RenderMeshStats* ptStats);
// The charts of one task: iLightmap of every visible face, atLightmap[0 .. nLightmaps - 1] with
// their sizes, and atLightmapUV of every corner in 0 .. 1 across its chart's rectangle.
void Lightmap_MapCharts(Convert* ptConvert);
// 1 when G joins the chart of F across an edge they share (the flood's test of one pair).
int Lightmap_FacesJoin(const Convert* ptConvert, const InternalFace* F, const InternalFace* G);
// 1 when a has the larger area (nWidth x nHeight): the packing order.
int Lightmap_CompareArea(const Lightmap* a, const Lightmap* b);
// Places the lightmaps on pages in the order given: nX, nY of each, aiPage[i] the page of the
// i-th, and the used size of every page. Fatal beyond 100 pages.
void Lightmap_Pack(Lightmap* const* aptLightmap, int32 nLightmaps, std::vector<int32>* aiPage,
                   std::vector<LightmapPage>* ptPages, const char* zModel);
// Reorders nFaces faces (3 indices each, every index in iFirstVertex .. iFirstVertex + nVertices - 1)
// for a first-in-first-out vertex cache of 10 entries: each next face is the first in the given
// order of those with the fewest corners not in the cache. Prints the efficiency; returns the misses.
int32 VertexCache_Optimise(int32* aiIndex, int32 nFaces, int32 iFirstVertex, int32 nVertices);
