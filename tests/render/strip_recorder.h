// Test support of the renderer: a "QVertex:RegisterStrip" that records every strip handed to it
// (mode, flags, list, vertices, and the current strip texture and palette), for tests that check
// what drawing code submits rather than what the device draws.
#pragma once

#include <vector>

#include "render/qvertex.h"
#include "render/rendermode.h"

struct RecordedStrip {
    int32 nMode;
    uint32 nFlags;
    int32 nList;
    std::vector<QVertex> atVertex;
    const Texture* ptTexture;
    const Palette* ptPalette;
};

inline std::vector<RecordedStrip>& RecordedStrips(void) {
    static std::vector<RecordedStrip> at;
    return at;
}

inline int32 StripRecorder_Record(void* pxStrip) {
    const QVertexStrip* pt = static_cast<const QVertexStrip*>(pxStrip);
    RecordedStrips().push_back({pt->nMode, pt->nFlags, pt->nList,
                                std::vector<QVertex>(pt->ptVertices, pt->ptVertices + pt->nVertices),
                                QVertex_GetStripTexture(), QVertex_GetStripPalette()});
    return 1;
}

// Puts the recorder (or another method) in the mode and selects the mode again, so that the live
// table takes it; the record starts empty.
inline void StripRecorder_Install(int32 nMode, RenderMethod pfMethod = StripRecorder_Record) {
    RecordedStrips().clear();
    RenderMode_SetMethod(nMode, QVertex_GetRegisterStripMethod(), pfMethod);
    RenderMode_Deselect();
    RenderMode_Select(nMode);
}
