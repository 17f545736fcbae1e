// Graph and cover files: the tagged parameter stream with its handler table, the older fixed
// layout, the writer, the cover container and the connectivity report. Called by the graph task
// types (the "Graphdata" parameter, the level's after-load step, the editor's save). Every size,
// count and type read is checked against the bytes there before it is used.
#include "gameplay/ai/graph/graphfile.h"

#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/rgx.h"
#include "gameplay/ai/graph/graph.h"
#include "world/world.h"

#define GRAPHSTREAM_MAX_HANDLERS 64
// The smallest node and link of the older layout: id, position, gamma, radius, an empty text;
// two ids and a type.
#define GRAPHFILE_OLD_NODE_MIN (5 + 25 + 5 + 5 + 3)
// Three typed values of 5 bytes each, one type byte and four data bytes: 3 * 5 = 15.
#define GRAPHFILE_OLD_LINK_SIZE 15

// One known parameter. Only the hash of its name is kept, so two names that hash alike count as
// the same parameter.
struct GraphStreamEntry {
    uint32 nHash;
    int32 eValueType;
    GraphStreamHandler pfHandler;
};

// Shared by the readers and the writer. It is static and so starts zeroed: no handlers are known
// and no events are sent until the registration calls have run.
static struct {
    GraphStreamEntry atEntry[GRAPHSTREAM_MAX_HANDLERS];
    int32 nEntries;
    // Event numbers sent through GraphFile_Send; 0 means that nothing is sent.
    uint16 eLoadGraph, eSaveGraph, eLoadNode, eSaveNode;
} graphfile;

/*
==============================================================================
NAMES AND VALUES
==============================================================================
*/

uint32 GraphStream_Hash(const char* zName) {
    // Each character is multiplied by a factor that starts at 1 and grows by 317 modulo 65536, so
    // the order of the letters counts. "ab" gives 65 * 1 + 66 * 318 = 21053. The sum wraps as
    // unsigned 32-bit arithmetic. These sums are stored in the files, so any change here makes
    // existing files unreadable by name.
    uint32 nSum = 0, nFactor = 1;
    for (const char* p = zName; *p; p++) {
        // The cast to int8 makes characters above 127 negative on every platform, whatever the
        // sign of plain char, so a name hashes the same everywhere.
        int32 c = (int8)*p;
        // Folds a-z to upper case, so "nNodeID" and "NNODEID" name the same parameter. Only ASCII
        // letters are folded, without regard to the locale.
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        nSum += (uint32)c * nFactor;
        nFactor = (nFactor + 317) % 65536;
    }
    return nSum;
}

// The first registration of a name wins. A repeated one is ignored without a message, which makes
// it harmless to register the same set again; so is one that comes when the table is full.
void GraphStream_RegisterParameter(const char* zName, int32 eValueType, GraphStreamHandler pfHandler) {
    uint32 nHash = GraphStream_Hash(zName);
    for (int32 i = 0; i < graphfile.nEntries; i++)
        if (graphfile.atEntry[i].nHash == nHash) return;
    if (graphfile.nEntries >= GRAPHSTREAM_MAX_HANDLERS) return;
    graphfile.atEntry[graphfile.nEntries++] = {nHash, eValueType, pfHandler};
}

// Forgets the handlers but leaves the event numbers as they are. With an empty table the tagged
// reader skips each parameter as unknown.
void GraphStream_ClearParameters(void) { graphfile.nEntries = 0; }

void GraphStream_SetEvents(uint16 eLoadGraph, uint16 eSaveGraph, uint16 eLoadNode, uint16 eSaveNode) {
    graphfile.eLoadGraph = eLoadGraph;
    graphfile.eSaveGraph = eSaveGraph;
    graphfile.eLoadNode = eLoadNode;
    graphfile.eSaveNode = eSaveNode;
}

// Looks at the next byte without consuming it. At the end of the data it gives -1, which equals no
// type byte, so callers can compare the result directly.
int32 GraphStream_PeekByte(const BytesReader* ptReader) {
    return Bytes_Has(ptReader, 1) ? ptReader->pn[ptReader->nAt] : -1;
}

// Keeps only the first reason, as that is the one nearest the cause. It returns 0 so that a reader
// can refuse and leave in one statement. The offset is where the reader stands now, which may lie
// behind the start of the damaged value.
static int GraphStream_Refuse(GraphStreamState* ptState, const char* zWhy) {
    if (!ptState->zError[0]) snprintf(ptState->zError, sizeof(ptState->zError), "%s at byte %zu", zWhy, ptState->tReader.nAt);
    return 0;
}

// Payload sizes of types 0..8 (9 and 10 carry their own length).
static const int32 graphstream_anSize[9] = {1, 1, 2, 2, 4, 4, 4, 8, 24};

// One value of the given type, its type byte first, into the destination.
static int GraphStream_ReadTyped(GraphStreamState* ptState, int32 eType, int32 nLength, void* pxDestination) {
    // The range check comes first because eType later indexes graphstream_anSize. Raw blocks are
    // outside this range and cannot be read as a value here.
    BytesReader* r = &ptState->tReader;
    if (eType < 0 || eType > GRAPHSTREAM_STRING) return GraphStream_Refuse(ptState, "unknown value type");
    int32 eOwn = Bytes_Read8(r);
    if (r->isBad) return GraphStream_Refuse(ptState, "value cut short");
    // The value's own type byte must agree: read by the parameter's type alone, a longer value
    // would be taken for a shorter one and the rest read as the next record.
    if (eOwn != eType) return GraphStream_Refuse(ptState, "value of another type than its parameter");
    // nLength is the size of the destination, used for text only, and must be at least 1 because a
    // closing zero is written in any case. All n bytes are consumed even when fewer are copied,
    // which keeps the reader at the next record: a 20-byte text into a 16-byte buffer consumes 20,
    // copies 15 and ends with a zero.
    if (eType == GRAPHSTREAM_STRING) {
        int32 n = Bytes_Read8(r);
        const uint8* pn = Bytes_Take(r, (size_t)n);
        if (!pn) return GraphStream_Refuse(ptState, "text cut short");
        char* z = (char*)pxDestination;
        int32 nCopy = n < nLength - 1 ? n : nLength - 1;
        memcpy(z, pn, (size_t)(nCopy > 0 ? nCopy : 0));
        z[nCopy > 0 ? nCopy : 0] = 0;
        return 1;
    }
    // The size comes from the table and not from nLength, so the destination has to be as large as
    // the type demands: 8 bytes for a double, 24 for a vector.
    const uint8* pn = Bytes_Take(r, (size_t)graphstream_anSize[eType]);
    if (!pn) return GraphStream_Refuse(ptState, "value cut short");
    switch (eType) {
        case GRAPHSTREAM_CHAR: *(int8*)pxDestination = (int8)pn[0]; break;
        case GRAPHSTREAM_BYTE: *(uint8*)pxDestination = pn[0]; break;
        case GRAPHSTREAM_SHORT: *(int16*)pxDestination = (int16)Bytes_Get16(pn); break;
        case GRAPHSTREAM_WORD: *(uint16*)pxDestination = Bytes_Get16(pn); break;
        case GRAPHSTREAM_UINT: *(uint32*)pxDestination = Bytes_Get32(pn); break;
        case GRAPHSTREAM_INT: *(int32*)pxDestination = (int32)Bytes_Get32(pn); break;
        case GRAPHSTREAM_FLOAT: *(float*)pxDestination = Bytes_GetF32(pn); break;
        case GRAPHSTREAM_DOUBLE: *(double*)pxDestination = Bytes_GetF64(pn); break;
        case GRAPHSTREAM_VECTOR:
            for (int i = 0; i < 3; i++) ((double*)pxDestination)[i] = Bytes_GetF64(pn + 8 * i);
            break;
    }
    return 1;
}

// The entry point for handlers. It reads by the type in ptState->eValueType, which the tagged
// reader takes from the record and the older reader has to set by hand before each change of type.
int GraphStream_ReadValue(GraphStreamState* ptState, int32 nLength, void* pxDestination) {
    return GraphStream_ReadTyped(ptState, ptState->eValueType, nLength, pxDestination);
}

// Skips the value of an unknown parameter whose record named the type. A raw block is skipped by
// the form it is written in (00 0A, a type-5 length, the bytes), not by a length word right
// behind its type byte, which no writer puts there.
static int GraphStream_SkipValue(GraphStreamState* ptState, int32 eType) {
    BytesReader* r = &ptState->tReader;
    if (eType == GRAPHSTREAM_BLOCK) {
        // Seven bytes stand before the block's data: the two bytes 00 0A, the type byte of the
        // length and its four bytes. They are taken together so that a block cut off inside them
        // is refused before any is looked at.
        const uint8* pn = Bytes_Take(r, 7);
        if (!pn || pn[0] != 0 || pn[1] != GRAPHSTREAM_BLOCK || pn[2] != GRAPHSTREAM_INT)
            return GraphStream_Refuse(ptState, "raw block damaged");
        uint32 n = Bytes_Get32(pn + 3);
        if (!Bytes_Take(r, n)) return GraphStream_Refuse(ptState, "raw block cut short");
        return 1;
    }
    if (eType < 0 || eType > GRAPHSTREAM_STRING) return GraphStream_Refuse(ptState, "unknown value type");
    int32 eOwn = Bytes_Read8(r);
    if (r->isBad || eOwn != eType) return GraphStream_Refuse(ptState, "value of another type than its parameter");
    // Text carries its length in one byte after the type; the other types have a fixed size.
    // Skipping exactly the value matters, since the next record is found only by where this one
    // ends.
    size_t n = eType == GRAPHSTREAM_STRING ? Bytes_Read8(r) : (size_t)graphstream_anSize[eType];
    if (!Bytes_Take(r, n)) return GraphStream_Refuse(ptState, "value cut short");
    return 1;
}

// Writes one type byte and then the value, the form that GraphStream_ReadTyped expects. nLength
// matters for text only, where it bounds the search for the closing zero.
static void GraphStream_AppendRaw(std::vector<uint8>* ptOut, const void* pxValue, int32 eType, int32 nLength) {
    const uint8* pn = (const uint8*)pxValue;
    Bytes_Append8(ptOut, (uint32)eType);
    switch (eType) {
        case GRAPHSTREAM_CHAR:
        case GRAPHSTREAM_BYTE: Bytes_Append8(ptOut, pn[0]); break;
        // Signed and unsigned values of the same width have the same bytes in the file and can
        // share a branch; only the type byte tells them apart.
        case GRAPHSTREAM_SHORT:
        case GRAPHSTREAM_WORD: Bytes_Append16(ptOut, *(const uint16*)pxValue); break;
        case GRAPHSTREAM_UINT:
        case GRAPHSTREAM_INT: Bytes_Append32(ptOut, *(const uint32*)pxValue); break;
        case GRAPHSTREAM_FLOAT: Bytes_AppendF32(ptOut, *(const float*)pxValue); break;
        case GRAPHSTREAM_DOUBLE:
        case GRAPHSTREAM_VECTOR:
            // A double is written as one element and a vector as three, so pxValue must point to
            // that many doubles in a row.
            for (int i = 0; i < (eType == GRAPHSTREAM_DOUBLE ? 1 : 3); i++) {
                uint8 an[8];
                Bytes_PutF64(an, ((const double*)pxValue)[i]);
                ptOut->insert(ptOut->end(), an, an + 8);
            }
            break;
        case GRAPHSTREAM_STRING: {
            // The text and its zero, at most 255 bytes together (the length is one byte).
            size_t n = strnlen((const char*)pxValue, nLength > 0 ? (size_t)nLength : 0);
            if (n > 254) n = 254;
            Bytes_Append8(ptOut, (uint32)(n + 1));
            ptOut->insert(ptOut->end(), pn, pn + n);
            Bytes_Append8(ptOut, 0);
            break;
        }
    }
}

void GraphStream_WriteParameter(const void* pxValue, int32 eValueType, std::vector<uint8>* ptOut, int32 nLength,
                                const char* zName) {
    // Raw blocks cannot be written through here, as GraphStream_AppendRaw has no branch for them.
    QASSERT(eValueType >= 0 && eValueType <= GRAPHSTREAM_STRING);
    uint32 nHash = GraphStream_Hash(zName);
    uint8 bType = (uint8)eValueType;
    // A record is three typed values in a row: the name's hash (5 bytes), the value type (2 bytes)
    // and the value itself. An integer parameter therefore takes 5 + 2 + 5 = 12 bytes.
    // GraphFile_ReadTagged takes the first two by these fixed sizes.
    GraphStream_AppendRaw(ptOut, &nHash, GRAPHSTREAM_UINT, 0);
    GraphStream_AppendRaw(ptOut, &bType, GRAPHSTREAM_CHAR, 0);
    GraphStream_AppendRaw(ptOut, pxValue, eValueType, nLength);
}

/*
==============================================================================
THE GRAPH'S PARAMETERS
==============================================================================
*/

static int GraphFile_MaxNodes(GraphStreamState* s) {
    int32 n = 0;
    if (!GraphStream_ReadValue(s, 4, &n)) return 0;
    // The table is made at once from this value: a file must not decide how much is allocated.
    if (n < 0 || n > GRAPH_MAX_NODES) return GraphStream_Refuse(s, "node capacity outside 0..2000");
    // Drops what the graph held before the new table is made. The parameter must therefore come
    // ahead of the nodes and links, as Graph_WriteImage writes it; nodes read earlier would be
    // lost.
    Graph_Clear(s->ptGraph);
    Graph_NewNodeTable(s->ptGraph, n);
    return 1;
}

static int GraphFile_NodeID(GraphStreamState* s) {
    // Begins a new node: all collected values go back to their defaults, so that a parameter
    // absent from this node does not inherit the previous node's value. The node is only made once
    // its criteria arrive, so nNodeID has to be the first of its parameters.
    s->nNodeID = 0;
    s->avPosition[0] = s->avPosition[1] = s->avPosition[2] = 0.0;
    s->vGamma = s->vRadius = s->vLightValue = 0.0f;
    s->nMaterial = s->nOnTerrain = 0;
    s->ptLastNode = nullptr;
    return GraphStream_ReadValue(s, 4, &s->nNodeID);
}

static int GraphFile_NodePosition(GraphStreamState* s) {
    if (!GraphStream_ReadValue(s, 24, s->avPosition)) return 0;
    Graph* g = s->ptGraph;
    if (!g->isRelative) {
        // For a graph that is not relative, the file holds an offset from the graph's position
        // along the world's axes. It is turned into a world point first and then into the graph's
        // local space. For a relative graph the stored numbers are used as they are.
        Vector3d w = {s->avPosition[0] + g->tGraphPosition.vX, s->avPosition[1] + g->tGraphPosition.vY,
                      s->avPosition[2] + g->tGraphPosition.vZ};
        Vector3d l;
        Graph_WorldToLocal(g, &l, &w);
        s->avPosition[0] = l.vX, s->avPosition[1] = l.vY, s->avPosition[2] = l.vZ;
    }
    return 1;
}

static int GraphFile_NodeGamma(GraphStreamState* s) { return GraphStream_ReadValue(s, 4, &s->vGamma); }
static int GraphFile_NodeRadius(GraphStreamState* s) { return GraphStream_ReadValue(s, 4, &s->vRadius); }

static int GraphFile_NodeMaterial(GraphStreamState* s) {
    s->nMaterial = -1;
    if (!GraphStream_ReadValue(s, 4, &s->nMaterial)) return 0;
    // -1 stands for no material and is the only negative index allowed.
    if (s->nMaterial < -1 || s->nMaterial >= WORLD_MAX_MATERIALS) return GraphStream_Refuse(s, "material index outside the table");
    return 1;
}

static int GraphFile_NodeLight(GraphStreamState* s) {
    s->vLightValue = -1.0f;
    if (!GraphStream_ReadValue(s, 4, &s->vLightValue)) return 0;
    // Written as a negated comparison so that a NaN from the file also becomes 0; "<= 0" would let
    // it through.
    if (!(s->vLightValue > 0.0f)) s->vLightValue = 0.0f;
    return 1;
}

static int GraphFile_NodeOnTerrain(GraphStreamState* s) {
    if (!GraphStream_ReadValue(s, 4, &s->nOnTerrain)) return 0;
    // A stored -1 is taken as 0, the same as a node without the flag.
    if (s->nOnTerrain == -1) s->nOnTerrain = 0;
    return 1;
}

static void* GraphFile_Material(int32 nIndex) {
    // Gives null for -1 and also when no world is current, so a graph can be read without a world;
    // its nodes then have no material.
    if (nIndex < 0 || nIndex >= WORLD_MAX_MATERIALS || !World_ptCurrentWorld) return nullptr;
    return World_ptCurrentWorld->apQMaterial[nIndex];
}

// Adds the collected node; an id outside 0..1999 is dropped, an id given twice refuses the file.
static int GraphFile_AddCollected(GraphStreamState* s, const char* zCriteria) {
    // The cast turns negative ids into large numbers, so one comparison covers both ends: -1
    // becomes 4294967295 and is dropped. Dropping returns 1 because reading goes on, and leaves
    // ptLastNode as it was, which is null if the caller reset it.
    if ((uint32)s->nNodeID >= GRAPH_MAX_NODES) return 1;
    if (Graph_GetNode(s->nNodeID, s->ptGraph)) return GraphStream_Refuse(s, "node id used twice");
    Vector3d p = {s->avPosition[0], s->avPosition[1], s->avPosition[2]};
    s->ptLastNode = Graph_AddNode(s->ptGraph, s->nNodeID, &p, s->vGamma, s->vRadius, GraphFile_Material(s->nMaterial),
                                  s->vLightValue, s->nOnTerrain, zCriteria);
    return 1;
}

// The criteria close a node: this is where the collected values become a node of the graph. Any
// node parameter that follows in the file comes too late for it, so the writer must keep
// nNodeCriteria last.
static int GraphFile_NodeCriteria(GraphStreamState* s) {
    char zCriteria[GRAPHNODE_CRITERIA_SIZE];
    if (!GraphStream_ReadValue(s, (int32)sizeof(zCriteria), zCriteria)) return 0;
    return GraphFile_AddCollected(s, zCriteria);
}

static int GraphFile_LinkID1(GraphStreamState* s) {
    // Begins a new link. Both ids are reset so that a link without a second id does not pick up
    // that of the link before.
    s->nLinkID1 = s->nLinkID2 = -1;
    s->ptLastLink = nullptr;
    return GraphStream_ReadValue(s, 4, &s->nLinkID1);
}
static int GraphFile_LinkID2(GraphStreamState* s) { return GraphStream_ReadValue(s, 4, &s->nLinkID2); }

static int GraphFile_LinkType(GraphStreamState* s) {
    int32 eType = 0;
    if (!GraphStream_ReadValue(s, 4, &eType)) return 0;
    // The type closes a link, as the criteria close a node, so both ids must have been read by
    // now.
    s->ptLastLink = Graph_AddLink(s->ptGraph, s->nLinkID1, s->nLinkID2, eType);
    return 1;
}

// The value types given here are checked against each record before its handler runs, and must
// match the size of the destination in that handler. The names must be the same as those in
// Graph_WriteImage, since they are matched by hash.
void GraphStream_RegisterGraphParameters(void) {
    GraphStream_RegisterParameter("nMaxNodes", GRAPHSTREAM_INT, GraphFile_MaxNodes);
    GraphStream_RegisterParameter("nNodeID", GRAPHSTREAM_INT, GraphFile_NodeID);
    GraphStream_RegisterParameter("tNodePosition", GRAPHSTREAM_VECTOR, GraphFile_NodePosition);
    GraphStream_RegisterParameter("vNodeGamma", GRAPHSTREAM_FLOAT, GraphFile_NodeGamma);
    GraphStream_RegisterParameter("vNodeRadius", GRAPHSTREAM_FLOAT, GraphFile_NodeRadius);
    GraphStream_RegisterParameter("nNodeMaterial", GRAPHSTREAM_INT, GraphFile_NodeMaterial);
    GraphStream_RegisterParameter("vNodeLightValue", GRAPHSTREAM_FLOAT, GraphFile_NodeLight);
    GraphStream_RegisterParameter("nNodeOnTerrain", GRAPHSTREAM_INT, GraphFile_NodeOnTerrain);
    GraphStream_RegisterParameter("nNodeCriteria", GRAPHSTREAM_STRING, GraphFile_NodeCriteria);
    GraphStream_RegisterParameter("nLinkID1", GRAPHSTREAM_INT, GraphFile_LinkID1);
    GraphStream_RegisterParameter("nLinkID2", GRAPHSTREAM_INT, GraphFile_LinkID2);
    GraphStream_RegisterParameter("eLinkType", GRAPHSTREAM_INT, GraphFile_LinkType);
}

/*
==============================================================================
READERS
==============================================================================
*/

static void GraphFile_Send(Graph* ptGraph, uint16 eEvent, GraphNodeData* ptNode, BytesReader* ptReader,
                           std::vector<uint8>* ptOut) {
    if (!eEvent) return;
    // The receiver gets either a reader or an output buffer, depending on the direction, and a
    // null node when the event concerns the whole graph.
    GraphStreamEvent tEvent = {ptNode, ptReader, ptOut};
    QTask_TriggerOptionalQTaskEvent(&ptGraph->tQTask, eEvent, &tEvent);
}

// Reads records until the bytes run out; there is no count and no end mark. Unknown names are
// skipped, so a file with additional parameters still loads, while damage of any kind ends the
// read with 0.
static int GraphFile_ReadTagged(GraphStreamState* s) {
    BytesReader* r = &s->tReader;
    while (Bytes_Left(r) > 0) {
        const uint8* pnName = Bytes_Take(r, 5);
        if (!pnName) return GraphStream_Refuse(s, "parameter name cut short");
        uint32 nHash = Bytes_Get32(pnName + 1);
        const uint8* pnType = Bytes_Take(r, 2);
        if (!pnType || pnType[0] != GRAPHSTREAM_CHAR) return GraphStream_Refuse(s, "parameter type record damaged");
        // Set before the handler is called, because GraphStream_ReadValue reads by this type.
        s->eValueType = pnType[1];
        const GraphStreamEntry* ptEntry = nullptr;
        for (int32 i = 0; i < graphfile.nEntries && !ptEntry; i++)
            if (graphfile.atEntry[i].nHash == nHash) ptEntry = &graphfile.atEntry[i];
        if (!ptEntry) {
            if (!GraphStream_SkipValue(s, s->eValueType)) return 0;
            continue;
        }
        // A known parameter carries the type its handler reads, or its value would be read into
        // a destination of another size.
        if (s->eValueType != ptEntry->eValueType) return GraphStream_Refuse(s, "parameter of another type than its name's");
        if (!ptEntry->pfHandler(s)) return 0;
    }
    return 1;
}

// The older layout has no names: the values come in a fixed order, each still led by its type
// byte. It starts with three integers, the node count, the table's capacity and the link count,
// followed by the nodes and then the links.
static int GraphFile_ReadOld(GraphStreamState* s) {
    BytesReader* r = &s->tReader;
    Graph* g = s->ptGraph;
    int32 nNodes = 0, nCapacity = 0, nLinks = 0;
    s->eValueType = GRAPHSTREAM_INT;
    if (!GraphStream_ReadValue(s, 4, &nNodes) || !GraphStream_ReadValue(s, 4, &nCapacity) ||
        !GraphStream_ReadValue(s, 4, &nLinks))
        return 0;
    if (nCapacity < 0 || nCapacity > GRAPH_MAX_NODES) return GraphStream_Refuse(s, "node capacity outside 0..2000");
    // The counts decide how many records are read: they must fit the bytes there.
    if (nNodes < 0 || nLinks < 0 ||
        (uint64)nNodes * GRAPHFILE_OLD_NODE_MIN + (uint64)nLinks * GRAPHFILE_OLD_LINK_SIZE > Bytes_Left(r))
        return GraphStream_Refuse(s, "node or link count beyond the bytes there");
    Graph_NewNodeTable(g, nCapacity);
    if (Graph_GetInitDataEvent()) QTask_TriggerOptionalQTaskEvent(&g->tQTask, Graph_GetInitDataEvent(), nullptr);
    for (int32 i = 0; i < nNodes; i++) {
        // These defaults hold for a node whose optional values are absent. Here the material
        // defaults to -1, none, whereas GraphFile_NodeID starts from index 0.
        s->nMaterial = -1;
        s->vLightValue = 0.0f;
        s->nOnTerrain = 0;
        s->eValueType = GRAPHSTREAM_INT;
        if (!GraphStream_ReadValue(s, 4, &s->nNodeID)) return 0;
        s->eValueType = GRAPHSTREAM_VECTOR;
        if (!GraphFile_NodePosition(s)) return 0;
        s->eValueType = GRAPHSTREAM_FLOAT;
        if (!GraphStream_ReadValue(s, 4, &s->vGamma) || !GraphStream_ReadValue(s, 4, &s->vRadius)) return 0;
        // The two optional values are told by their type bytes.
        if (GraphStream_PeekByte(r) == GRAPHSTREAM_FLOAT) {
            float vUnused;
            if (!GraphStream_ReadValue(s, 4, &vUnused)) return 0;
        }
        if (GraphStream_PeekByte(r) == GRAPHSTREAM_INT) {
            s->eValueType = GRAPHSTREAM_INT;
            if (!GraphFile_NodeMaterial(s)) return 0;
        }
        char zCriteria[GRAPHNODE_CRITERIA_SIZE];
        s->eValueType = GRAPHSTREAM_STRING;
        if (!GraphStream_ReadValue(s, (int32)sizeof(zCriteria), zCriteria)) return 0;
        // Cleared because GraphFile_AddCollected leaves it alone for a dropped id. Without this
        // the event below would be sent again for the previous node.
        s->ptLastNode = nullptr;
        if (!GraphFile_AddCollected(s, zCriteria)) return 0;
        // The receiver is given the live reader, so it can take data of its own that follows the
        // node; whatever it consumes is gone for the loop.
        if (s->ptLastNode) GraphFile_Send(g, graphfile.eLoadNode, s->ptLastNode, r, nullptr);
    }
    s->eValueType = GRAPHSTREAM_INT;
    for (int32 i = 0; i < nLinks; i++) {
        int32 an[3];
        for (int32& n : an)
            if (!GraphStream_ReadValue(s, 4, &n)) return 0;
        Graph_AddLink(g, an[0], an[1], an[2]);
    }
    // The counts are those of the records made: a dropped id is not counted.
    GraphFile_Send(g, graphfile.eLoadGraph, nullptr, r, nullptr);
    return 1;
}

// Reads either layout, told apart by the first four bytes. The graph is emptied at the start and
// again after a failure, so the caller never keeps a half-read graph. zError is written only on
// failure and may be null.
int Graph_ReadImage(Graph* ptGraph, const void* pxImage, size_t nSize, char* zError, size_t nErrorSize) {
    GraphStreamState tState;
    // Zeroing also empties zError, which GraphStream_Refuse relies on to recognise the first
    // reason.
    memset(&tState, 0, sizeof(tState));
    tState.tReader = Bytes_Reader(pxImage, nSize);
    tState.ptGraph = ptGraph;
    Graph_Clear(ptGraph);
    int isRead;
    // The size is tested first, so that an image shorter than four bytes is not read past its end;
    // it goes to the older reader, which refuses it as cut short.
    if (nSize >= 4 && Bytes_Get32((const uint8*)pxImage) == GRAPHFILE_MAGIC) {
        Bytes_Take(&tState.tReader, 4);
        isRead = GraphFile_ReadTagged(&tState);
    } else {
        isRead = GraphFile_ReadOld(&tState);
    }
    if (!isRead) {
        Graph_Clear(ptGraph);
        if (zError && nErrorSize) snprintf(zError, nErrorSize, "%s", tState.zError);
    }
    return isRead;
}

// A file that cannot be opened is reported through Error_Fatal, and zError stays untouched in that
// case. A file that opens but is damaged only yields 0 and the reason in zError.
int Graph_LoadFile(const char* zPath, Graph* ptGraph, char* zError, size_t nErrorSize) {
    int32 nSize = 0;
    void* pxImage = File_Load(zPath, &nSize);
    if (!pxImage) {
        Error_Fatal("Unable to open %s for reading", zPath);
        return 0;
    }
    int isRead = Graph_ReadImage(ptGraph, pxImage, (size_t)nSize, zError, nErrorSize);
    File_Free(pxImage);
    return isRead;
}

/*
==============================================================================
WRITER
==============================================================================
*/

static int32 GraphFile_MaterialIndex(void* ptMaterial) {
    if (!ptMaterial) return -1;
    for (int32 i = 0; World_ptCurrentWorld && i < WORLD_MAX_MATERIALS; i++)
        if (World_ptCurrentWorld->apQMaterial[i] == ptMaterial) return i;
    Error_Fatal("QMaterial not found");
    return -1;
}

void Graph_WriteImage(Graph* ptGraph, std::vector<uint8>* ptOut) {
    // The output is replaced, not extended. The order of what follows matters to the reader: the
    // magic, the capacity, then each node from its id to its criteria, then the links, whose two
    // end nodes have been read by that time.
    ptOut->clear();
    Bytes_Append32(ptOut, GRAPHFILE_MAGIC);
    GraphStream_WriteParameter(&ptGraph->nMaxNodes, GRAPHSTREAM_INT, ptOut, 4, "nMaxNodes");
    GraphFile_Send(ptGraph, graphfile.eSaveGraph, nullptr, nullptr, ptOut);
    for (int32 i = 0; i < ptGraph->nMaxNodes; i++) {
        GraphNodeData* p = Graph_GetNode(i, ptGraph);
        // Unused slots are left out of the file; ids keep their values, so gaps in the numbering
        // survive a save.
        if (!p) continue;
        int32 nMaterial = GraphFile_MaterialIndex(p->ptMaterial);
        GraphStream_WriteParameter(&p->nNodeID, GRAPHSTREAM_INT, ptOut, 4, "nNodeID");
        GraphStream_WriteParameter(&p->tNodePosition, GRAPHSTREAM_VECTOR, ptOut, 24, "tNodePosition");
        GraphStream_WriteParameter(&p->vNodeGamma, GRAPHSTREAM_FLOAT, ptOut, 4, "vNodeGamma");
        GraphStream_WriteParameter(&p->vNodeRadius, GRAPHSTREAM_FLOAT, ptOut, 4, "vNodeRadius");
        GraphStream_WriteParameter(&nMaterial, GRAPHSTREAM_INT, ptOut, 4, "nNodeMaterial");
        GraphStream_WriteParameter(&p->vNodeLightValue, GRAPHSTREAM_FLOAT, ptOut, 4, "vNodeLightValue");
        GraphStream_WriteParameter(&p->nNodeOnTerrain, GRAPHSTREAM_INT, ptOut, 4, "nNodeOnTerrain");
        GraphStream_WriteParameter(p->zCriteria, GRAPHSTREAM_STRING, ptOut, GRAPHNODE_CRITERIA_SIZE, "nNodeCriteria");
        // Sent after the criteria, when the node's own record is complete, so a receiver's
        // additional parameters land between this node and the next.
        GraphFile_Send(ptGraph, graphfile.eSaveNode, p, nullptr, ptOut);
    }
    for (Node* n = List_First(&ptGraph->tLinkList); n; n = List_Next(n)) {
        GraphLinkData* l = (GraphLinkData*)n;
        GraphStream_WriteParameter(&l->nLinkID1, GRAPHSTREAM_INT, ptOut, 4, "nLinkID1");
        GraphStream_WriteParameter(&l->nLinkID2, GRAPHSTREAM_INT, ptOut, 4, "nLinkID2");
        GraphStream_WriteParameter(&l->eLinkType, GRAPHSTREAM_INT, ptOut, 4, "eLinkType");
    }
}

// The whole image is built in memory first, and the file is written in one go from it.
int Graph_SaveFile(const char* zPath, Graph* ptGraph) {
    std::vector<uint8> anImage;
    Graph_WriteImage(ptGraph, &anImage);
    return TaskFiles_WriteWhole(zPath, anImage.data(), (int32)anImage.size());
}

// Id 3 gives "MISSION:graphs/graph3.dat". The cover file of the same graph is named by the
// function below, "MISSION:graphs/graphcover3.dat".
void Graph_GetFileName(char* zOut, size_t nOutSize, int32 nId) {
    snprintf(zOut, nOutSize, "MISSION:graphs/graph%d.dat", nId);
}
void AIGraph_GetCoverFileName(char* zOut, size_t nOutSize, int32 nId) {
    snprintf(zOut, nOutSize, "MISSION:graphs/graphcover%d.dat", nId);
}

/*
==============================================================================
COVER FILES
==============================================================================
*/

#define AIGRAPH_COVER_CONTAINER RGX_ID('A', 'I', 'C', 'C')
#define AIGRAPH_COVER_HEADER RGX_ID('A', 'I', 'C', 'H')
#define AIGRAPH_COVER_NODE RGX_ID('A', 'I', 'C', 'N')
#define AIGRAPH_COVER_VERSION 1

static void AIGraphCover_Pack(const AIGraphCover* p, uint8* pn) {
    // The first two words stood for the record's list links: no meaning in the file.
    Bytes_Put32(pn, 0);
    Bytes_Put32(pn + 4, 0);
    Bytes_Put32(pn + 8, (uint32)p->nCoverFlags);
    // Mask i lies at byte 12 + 4 * i and the node id at byte 140, which leaves room for 32 masks,
    // (140 - 12) / 4. AIGraphCover_ReadImage uses the same offsets, so the two must change
    // together.
    for (int i = 0; i < AIGRAPH_COVER_DIRECTIONS; i++) Bytes_Put32(pn + 12 + 4 * i, (uint32)p->anDirectionMask[i]);
    Bytes_Put32(pn + 140, (uint32)p->nNodeID);
}

// The container laid out as the RGX builder lays it out with every alignment 4: the container's
// header, then each chunk's 16-byte header right before its data, the next-sibling distances
// from header to header (0 for the last).
void AIGraphCover_WriteImage(List* ptCoverList, std::vector<uint8>* ptOut) {
    int32 nCount = List_Count(ptCoverList);
    const uint32 nHeaderChunk = RGX_CHUNK_HEADER_SIZE + 8, nNodeChunk = RGX_CHUNK_HEADER_SIZE + AIGRAPH_COVER_RECORD_SIZE;
    uint32 nSize = RGX_CONTAINER_HEADER_SIZE + nHeaderChunk + (uint32)nCount * nNodeChunk;
    // Sized once and filled with zeros, so the pointer into it stays valid throughout; nothing may
    // be appended while the chunks are being filled in.
    ptOut->assign(nSize, 0);
    uint8* pn = ptOut->data();
    const uint32 anContainer[5] = {RGX_ID_RGXF, nSize, 4, 0, AIGRAPH_COVER_CONTAINER};
    for (int i = 0; i < 5; i++) Bytes_Put32(pn + 4 * i, anContainer[i]);
    pn += RGX_CONTAINER_HEADER_SIZE;
    // The distance to the next chunk is 0 when the list is empty, as the header is then the last
    // chunk. With two records the header points 16 + 8 = 24 bytes ahead, the first record one node
    // chunk ahead, and the second holds 0.
    const uint32 anHeader[4] = {AIGRAPH_COVER_HEADER, 8, 4, nCount ? nHeaderChunk : 0};
    for (int i = 0; i < 4; i++) Bytes_Put32(pn + 4 * i, anHeader[i]);
    Bytes_Put32(pn + 16, (uint32)nCount);
    Bytes_Put32(pn + 20, AIGRAPH_COVER_VERSION);
    pn += nHeaderChunk;
    int32 i = 0;
    for (Node* n = List_First(ptCoverList); n; n = List_Next(n), i++, pn += nNodeChunk) {
        const uint32 anChunk[4] = {AIGRAPH_COVER_NODE, AIGRAPH_COVER_RECORD_SIZE, 4, i + 1 < nCount ? nNodeChunk : 0};
        for (int k = 0; k < 4; k++) Bytes_Put32(pn + 4 * k, anChunk[k]);
        // The cast from the list node requires the link to be the first member of AIGraphCover.
        AIGraphCover_Pack((const AIGraphCover*)n, pn + RGX_CHUNK_HEADER_SIZE);
    }
}

int AIGraphCover_ReadImage(const void* pxImage, size_t nSize, List* ptCoverList) {
    // The image check takes a signed 32-bit size, so anything larger is refused before the cast.
    if (nSize > 0x7FFFFFFF) return 0;
    RGX_ClearError();
    if (nSize < RGX_CONTAINER_HEADER_SIZE || !RGX_CheckImage(pxImage, (int32)nSize)) return 0;
    if (RGX_GetChunkId(pxImage) != RGX_ID_RGXF || RGX_GetContainerType(pxImage) != AIGRAPH_COVER_CONTAINER) return 0;
    const void* ptChunk = RGX_GetFirstChunk(pxImage);
    uint32 nChunkSize = 0;
    if (!ptChunk) return 0;
    RGX_GetChunkSize(&nChunkSize, nullptr, ptChunk);
    const uint8* pnHeader = (const uint8*)RGX_GetChunkData(ptChunk, pxImage);
    // The header chunk holds two words, the record count and the version. Both must be present
    // before the version at byte 4 is read.
    if (!pnHeader || nChunkSize < 8 || Bytes_Get32(pnHeader + 4) != AIGRAPH_COVER_VERSION) return 0;
    // Records are collected in a local list and handed over only when all of them were good. On
    // failure they are freed and the caller's list is as it was.
    List tRead;
    List_Init(&tRead);
    for (ptChunk = RGX_GetNextChunk(ptChunk); ptChunk; ptChunk = RGX_GetNextChunk(ptChunk)) {
        RGX_GetChunkSize(&nChunkSize, nullptr, ptChunk);
        const uint8* pn = (const uint8*)RGX_GetChunkData(ptChunk, pxImage);
        // A chunk of another kind or one shorter than a record refuses the whole image. A longer
        // one is accepted and its remaining bytes are ignored.
        if (RGX_GetChunkId(ptChunk) != AIGRAPH_COVER_NODE || !pn || nChunkSize < AIGRAPH_COVER_RECORD_SIZE) {
            AIGraphCover_FreeList(&tRead);
            return 0;
        }
        AIGraphCover* p = (AIGraphCover*)MEM_ALLOC((int32)sizeof(AIGraphCover), 8);
        memset((void*)p, 0, sizeof(*p));
        for (int i = 0; i < AIGRAPH_COVER_DIRECTIONS; i++) p->anDirectionMask[i] = (int32)Bytes_Get32(pn + 12 + 4 * i);
        p->nNodeID = (int32)Bytes_Get32(pn + 140);
        List_AddTail(&tRead, &p->tNode);
    }
    // Adds to what the caller's list already holds; a caller that wants a replacement has to empty
    // the list itself, as AIGraph_ReadCoverFile does.
    List_AppendList(ptCoverList, &tRead);
    return 1;
}

// Frees the records through their list nodes, which works because the node sits at the start of
// each allocation. Each one is taken off the list before it is freed, and the list is empty
// afterwards.
void AIGraphCover_FreeList(List* ptCoverList) {
    while (Node* n = List_RemoveHead(ptCoverList)) Mem_Free(n);
}

int AIGraph_ReadCoverFile(Graph* ptGraph, List* ptCoverList) {
    char zPath[FILE_MAXPATH];
    AIGraph_GetCoverFileName(zPath, sizeof(zPath), Graph_GetLevelTaskID(ptGraph));
    int32 nSize = 0;
    // Existence is tested first because a graph may have no cover file; that gives 0 without an
    // attempt to load it.
    void* pxImage = File_Exists(zPath) ? File_Load(zPath, &nSize) : nullptr;
    if (!pxImage) return 0;
    List tRead;
    List_Init(&tRead);
    int isRead = AIGraphCover_ReadImage(pxImage, (size_t)nSize, &tRead);
    File_Free(pxImage);
    if (!isRead) return 0;
    // The old cover is freed only now, after the new one has been read in full, so a missing or
    // damaged file leaves the present cover in place.
    AIGraphCover_FreeList(ptCoverList);
    List_AppendList(ptCoverList, &tRead);
    return 1;
}

int AIGraph_WriteCoverFile(Graph* ptGraph, List* ptCoverList) {
    char zPath[FILE_MAXPATH];
    AIGraph_GetCoverFileName(zPath, sizeof(zPath), Graph_GetLevelTaskID(ptGraph));
    std::vector<uint8> anImage;
    AIGraphCover_WriteImage(ptCoverList, &anImage);
    if (anImage.empty()) return 0;
    return TaskFiles_WriteWhole(zPath, anImage.data(), (int32)anImage.size());
}

/*
==============================================================================
CONNECTIVITY REPORT
==============================================================================
*/

// Links are undirected and no cost bars a way, so a route search from i to j succeeds exactly
// when j lies in i's part of the graph: one walk over each part counts what a search between
// every pair would.
void AIGraph_CountConnections(Graph* ptGraph, std::vector<int32>* ptCounts) {
    int32 n = ptGraph->nMaxNodes;
    // -1 stays for empty slots and for nodes with the view criteria, which tells them from a real
    // node without connections, whose count is 0.
    ptCounts->assign((size_t)n, -1);
    // anPart gives each node the number of its part, with -1 for not yet reached, and anSize the
    // number of nodes in each part.
    std::vector<int32> anPart((size_t)n, -1), anSize, anStack;
    int32 nView = AIGraph_GetViewCriteria();
    for (int32 i = 0; i < n; i++) {
        GraphNodeData* p = Graph_GetNode(i, ptGraph);
        // View nodes neither start a walk nor are passed through, so two groups joined only by
        // such a node count as separate parts.
        if (!p || GraphNodeData_HasCriteria(p, nView) || anPart[(size_t)i] >= 0) continue;
        int32 nPart = (int32)anSize.size(), nMembers = 0;
        anSize.push_back(0);
        anStack.assign(1, i);
        anPart[(size_t)i] = nPart;
        while (!anStack.empty()) {
            GraphNodeData* q = Graph_GetNode(anStack.back(), ptGraph);
            anStack.pop_back();
            nMembers++;
            for (int32 k = 0; k < q->nLinkEnd; k++) {
                if (!q->aptLink[k]) continue;
                int32 nNext = GraphLinkData_Other(q->aptLink[k], q->nNodeID);
                GraphNodeData* r = Graph_GetNode(nNext, ptGraph);
                if (!r || GraphNodeData_HasCriteria(r, nView) || anPart[(size_t)nNext] >= 0) continue;
                // Marked when pushed and not when popped, so a node reachable over several links
                // is put on the stack once and counted once.
                anPart[(size_t)nNext] = nPart;
                anStack.push_back(nNext);
            }
        }
        anSize[(size_t)nPart] = nMembers;
    }
    for (int32 i = 0; i < n; i++)
        if (anPart[(size_t)i] >= 0) (*ptCounts)[(size_t)i] = anSize[(size_t)anPart[(size_t)i]] - 1;
}

int AIGraph_WriteConnectivity(Graph* ptGraph) {
    std::vector<int32> anCount;
    AIGraph_CountConnections(ptGraph, &anCount);
    int32 anSlot[10];
    for (int32& n : anSlot) n = -1;
    for (int32 i = 0; i < (int32)anCount.size(); i++) {
        // Leaves out empty slots and view nodes, which AIGraph_CountConnections marks with -1.
        if (anCount[(size_t)i] < 0) continue;
        for (int32& n : anSlot) {
            if (n < 0 || anCount[(size_t)n] > anCount[(size_t)i]) {
                n = i;
                break;
            }
        }
    }
    char zName[64];
    // The name has no folder, so the report goes to the process's current directory and replaces
    // an earlier one for the same graph.
    snprintf(zName, sizeof(zName), "GraphConnectivity%i.txt", Graph_GetLevelTaskID(ptGraph));
    FILE* f = fopen(zName, "w");
    if (!f) return 0;
    fprintf(f, "\n 10 least connected nodes for Graph: %d \n", Graph_GetLevelTaskID(ptGraph));
    for (int32 n : anSlot)
        if (n >= 0) fprintf(f, "%i (%i), ", n, anCount[(size_t)n]);
    // Buffered text may only reach the disk on closing, so the result of fclose decides whether
    // the report counts as written.
    return fclose(f) == 0;
}
