// Graph files: the nodes and links of a navigation graph beside the level's object file
// ("MISSION:graphs/graph<id>.dat"), the cover records of an AIGraph ("graphcover<id>.dat", an RGX
// container) and the connectivity report.
//
// Graph file, tagged form (all little-endian): the magic 0xFFEEDDCC, then parameter records. A
// record is the name's hash as a type-4 value (04 h h h h), the parameter's value type as a
// type-0 value (00 t), then the value: a type byte and its payload (0 int8, 1 uint8, 2 int16,
// 3 uint16, 4 uint32, 5 int32, 6 float, 7 double, 8 three doubles, 9 a length byte n and n
// bytes: text and zero; 10, a raw block, is written 00 0A, a type-5 length, the bytes). The file
// holds "nMaxNodes", then per node "nNodeID" .. "nNodeCriteria" (which creates the node), then
// per link "nLinkID1", "nLinkID2", "eLinkType" (which creates the link). Unknown names are
// skipped, so newer writers may add parameters. An older fixed form without the magic is read:
// node count, capacity, link count, the nodes (id, position, gamma, radius, optional light and
// material, criteria) and the links.
//
// Readers take the file's bytes and refuse, with a reason, what does not hold together: a
// capacity above 2000, counts beyond the bytes there, a value whose type is not the parameter's,
// a node id given twice, a record cut short. A refused file leaves the graph empty.
#pragma once

#include <cstddef>
#include <vector>

#include "base/bytes.h"
#include "base/list.h"
#include "base/qtypes.h"

struct Graph;
struct GraphNodeData;

#define GRAPHFILE_MAGIC 0xFFEEDDCCu
#define GRAPHFILE_ERROR_SIZE 160

// The value types of the stream.
enum {
    GRAPHSTREAM_CHAR = 0,
    GRAPHSTREAM_BYTE = 1,
    GRAPHSTREAM_SHORT = 2,
    GRAPHSTREAM_WORD = 3,
    GRAPHSTREAM_UINT = 4,
    GRAPHSTREAM_INT = 5,
    GRAPHSTREAM_FLOAT = 6,
    GRAPHSTREAM_DOUBLE = 7,
    GRAPHSTREAM_VECTOR = 8,
    GRAPHSTREAM_STRING = 9,
    GRAPHSTREAM_BLOCK = 10,
};

// One cover record of an AIGraph: per direction i (angle i x 2pi / 32 from the x axis), bit h set
// when the ray at cover height h meets something within 2 metres.
#define AIGRAPH_COVER_DIRECTIONS 32
struct AIGraphCover {
    Node tNode;         // place in the graph's tCoverList
    int32 nCoverFlags;  // bit 0: taken by a human
    int32 anDirectionMask[AIGRAPH_COVER_DIRECTIONS];
    int32 nNodeID;
};
#define AIGRAPH_COVER_RECORD_SIZE 144

// The reader's state, passed to each parameter handler.
struct GraphStreamState {
    BytesReader tReader;
    Graph* ptGraph;
    GraphNodeData* ptLastNode;
    struct GraphLinkData* ptLastLink;
    int32 eValueType;  // of the parameter being read
    // The node and link being collected.
    int32 nNodeID;
    double avPosition[3];
    float vGamma, vRadius, vLightValue;
    int32 nMaterial, nOnTerrain;
    int32 nLinkID1, nLinkID2;
    char zError[GRAPHFILE_ERROR_SIZE];
};
// A parameter handler: reads its value; 0 refuses the file (the reason in the state).
typedef int (*GraphStreamHandler)(GraphStreamState* ptState);

// The context of "Graph-LoadNode", "Graph-LoadGraph" (ptReader) and "Graph-SaveNode",
// "Graph-SaveGraph" (ptOut); ptNode null for the graph's own events.
struct GraphStreamEvent {
    GraphNodeData* ptNode;
    BytesReader* ptReader;
    std::vector<uint8>* ptOut;
};

// ---- names and handlers ------------------------------------------------------------------------
// The 32-bit sum of the characters (signed, 'a'..'z' upper-cased) times 1, 318, 635, ... (mod 65536).
uint32 GraphStream_Hash(const char* zName);
// Up to 64 entries; a second registration of a name keeps the first.
void GraphStream_RegisterParameter(const char* zName, int32 eValueType, GraphStreamHandler pfHandler);
// The twelve parameters of the graph, and their removal.
void GraphStream_RegisterGraphParameters(void);
void GraphStream_ClearParameters(void);
// The four events the readers and the writer send (0: not sent).
void GraphStream_SetEvents(uint16 eLoadGraph, uint16 eSaveGraph, uint16 eLoadNode, uint16 eSaveNode);

// ---- values ------------------------------------------------------------------------------------
// Reads one value of the state's parameter type into the destination (of that type's size; a
// text at most nLength bytes with its zero). 0 when its own type byte differs, the type is not
// 0..9, or the bytes are not there.
int GraphStream_ReadValue(GraphStreamState* ptState, int32 nLength, void* pxDestination);
// One parameter record: name, type, value (types 0..9 only).
void GraphStream_WriteParameter(const void* pxValue, int32 eValueType, std::vector<uint8>* ptOut, int32 nLength,
                                const char* zName);
// The next byte, left unread (-1 at the end).
int32 GraphStream_PeekByte(const BytesReader* ptReader);

// ---- graph files -------------------------------------------------------------------------------
// Reads either form into the graph (its old nodes and links removed first). 1 when read; 0 with
// the reason in zError, the graph then empty.
int Graph_ReadImage(Graph* ptGraph, const void* pxImage, size_t nSize, char* zError, size_t nErrorSize);
// The tagged form of the graph.
void Graph_WriteImage(Graph* ptGraph, std::vector<uint8>* ptOut);
// Graph_ReadImage of the file; a file that cannot be opened is the fatal "Unable to open %s for
// reading" (a level with a graph must ship its file).
int Graph_LoadFile(const char* zPath, Graph* ptGraph, char* zError, size_t nErrorSize);
// Writes the tagged form through the temporary-file commit; 1 when the file was replaced.
int Graph_SaveFile(const char* zPath, Graph* ptGraph);
// "MISSION:graphs/graph%d.dat" and "MISSION:graphs/graphcover%d.dat" of a level task id.
void Graph_GetFileName(char* zOut, size_t nOutSize, int32 nId);
void AIGraph_GetCoverFileName(char* zOut, size_t nOutSize, int32 nId);

// ---- cover files -------------------------------------------------------------------------------
// The container of the records of the list (type "AICC": "AICH" count and version 1, an "AICN"
// of 144 bytes per record).
void AIGraphCover_WriteImage(List* ptCoverList, std::vector<uint8>* ptOut);
// Appends the records of an image to the list (flags 0). 1 when read; 0 when it is not a cover
// container of version 1 or a record is cut short (nothing appended).
int AIGraphCover_ReadImage(const void* pxImage, size_t nSize, List* ptCoverList);
// Frees every record of the list.
void AIGraphCover_FreeList(List* ptCoverList);
// The graph's cover file, read into its list / written from it. Reading a missing file leaves
// the list as it is; 1 when read or written.
int AIGraph_ReadCoverFile(Graph* ptGraph, List* ptCoverList);
int AIGraph_WriteCoverFile(Graph* ptGraph, List* ptCoverList);

// ---- connectivity report -----------------------------------------------------------------------
// "GraphConnectivity<id>.txt" in the working folder: the ten least connected nodes (view nodes
// and free records left out) and how many nodes each reaches. 1 when written.
int AIGraph_WriteConnectivity(Graph* ptGraph);
// How many other nodes a node reaches, for every node (-1 for free and view nodes).
void AIGraph_CountConnections(Graph* ptGraph, std::vector<int32>* ptCounts);
