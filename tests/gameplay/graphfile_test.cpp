// Graph and cover files: the bytes the writer makes, what the readers take back (both layouts)
// and what they refuse.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/taskfiles.h"
#include "base/bytes.h"
#include "base/mem.h"
#include "base/rgx.h"
#include "navgraph_fixture.h"

namespace {

// A parameter record as the writer lays it out, for files put together by hand.
void Param(std::vector<uint8>* an, const char* zName, int32 eType, const void* pxValue, int32 nLength = 0) {
    // Only the argument order changes here. nLength stays 0 for the fixed-size types and is passed
    // for text, as with the 64 given for zNodeNote below.
    GraphStream_WriteParameter(pxValue, eType, an, nLength, zName);
}
void IntParam(std::vector<uint8>* an, const char* zName, int32 n) { Param(an, zName, GRAPHSTREAM_INT, &n); }
// A value of the older layout: its type byte and payload.
void Value(std::vector<uint8>* an, int32 eType, uint32 n) {
    // A value takes five bytes, one for the type and four for the payload, so the payload of the
    // first value in a file sits at offset 1. OldCountsBeyondTheBytes relies on that offset.
    Bytes_Append8(an, (uint32)eType);
    Bytes_Append32(an, n);
}
// Value takes its payload as a uint32, so a float goes in by its bit pattern and not by
// conversion: 0.5f becomes 0x3F000000, where a cast would give 0.
uint32 FloatBits(float v) {
    uint32 n;
    memcpy(&n, &v, 4);
    return n;
}

// The 12 bytes of the capacity are a type byte and the name's hash (5), two more bytes, the
// value's own type byte and the value (4). With the magic in front, the first node of any image
// starts at offset 16; the tests below count on that.
TEST_F(NavGraphTest, AnEmptyGraphIsTheMagicAndItsCapacity) {
    AIGraph* a = NewGraph();
    std::vector<uint8> an = Image(&a->tGraph);
    ASSERT_EQ(an.size(), 4u + 12u);
    EXPECT_EQ(Bytes_Get32(an.data()), GRAPHFILE_MAGIC);
    EXPECT_EQ(an[4], GRAPHSTREAM_UINT);
    EXPECT_EQ(Bytes_Get32(an.data() + 5), GraphStream_Hash("nMaxNodes"));
    // Names are hashed without regard to case, so the spelling of a parameter's name may change
    // its capitals and old files still match.
    EXPECT_EQ(GraphStream_Hash("nmaxnodes"), GraphStream_Hash("NMAXNODES"));
}

// Sizes are checked before the round trip, so a change of layout shows even if writer and reader
// change together. Here the image is 16 + 131 + 114 + 36 = 297 bytes.
TEST_F(NavGraphTest, ANodeTakesItsEightParametersAndRoundTrips) {
    AIGraph* a = NewGraph();
    Build(&a->tGraph, {{1, 2, 3, "NODECRITERIA_DOOR"}, {4, 5, 6, nullptr}}, {{0, 1}});
    a->tGraph.isRelative = 1;
    std::vector<uint8> an = Image(&a->tGraph);
    size_t nText = strlen("NODECRITERIA_DOOR") + 1;
    // Per node: the id (12), the position with its three doubles (8 + 24 = 32), five plain values
    // of 12, and the criteria text, which takes 9 bytes and its characters with the terminator. An
    // empty text still costs one byte. The link adds three values of 12.
    EXPECT_EQ(an.size(), 16u + (12 + 32 + 12 * 5 + 9 + nText) + (12 + 32 + 12 * 5 + 9 + 1) + 3 * 12);
    AIGraph* b = NewGraph(8);
    b->tGraph.isRelative = 1;
    char zError[GRAPHFILE_ERROR_SIZE] = "";
    ASSERT_TRUE(Graph_ReadImage(&b->tGraph, an.data(), an.size(), zError, sizeof(zError))) << zError;
    EXPECT_EQ(b->tGraph.nNodeCount, 2);
    EXPECT_EQ(b->tGraph.nLinkCount, 1);
    EXPECT_EQ(Graph_GetNode(0, &b->tGraph)->nCriteriaBits, 2);
    EXPECT_EQ(Graph_GetNode(1, &b->tGraph)->tNodePosition.vZ, 6 * 4096.0);
    // Writing the loaded graph again must give the same bytes, which also covers the fields not
    // compared one by one above.
    EXPECT_EQ(Image(&b->tGraph), an);
}

// A text's length is stored in one byte and counts the terminator, so 254 characters make 255, the
// largest length that byte can hold.
TEST_F(NavGraphTest, ACriteriaTextOf254CharactersSurvives) {
    AIGraph* a = NewGraph();
    a->tGraph.isRelative = 1;
    // The padding is spaces, so the criteria name is still recognised and gives bit value 8, while
    // the text itself must come back with all its spaces.
    std::string zText = "NODECRITERIA_STAIR" + std::string(236, ' ');
    ASSERT_EQ(zText.size(), 254u);
    Vector3d p = {0, 0, 0};
    Graph_AddNode(&a->tGraph, 0, &p, 0, 1, nullptr, 0, 0, zText.c_str());
    std::vector<uint8> an = Image(&a->tGraph);
    AIGraph* b = NewGraph(8);
    b->tGraph.isRelative = 1;
    ASSERT_TRUE(Graph_ReadImage(&b->tGraph, an.data(), an.size(), nullptr, 0));
    EXPECT_EQ(std::string(Graph_GetNode(0, &b->tGraph)->zCriteria), zText);
    EXPECT_EQ(Graph_GetNode(0, &b->tGraph)->nCriteriaBits, 8);
}

TEST_F(NavGraphTest, UnknownParametersBetweenNodesAreSkipped) {
    AIGraph* a = NewGraph();
    a->tGraph.isRelative = 1;
    Build(&a->tGraph, {{1, 0, 0, nullptr}, {2, 0, 0, nullptr}}, {{0, 1}});
    std::vector<uint8> an = Image(&a->tGraph);
    // After the first node's criteria: a text, a vector and a raw block of names no reader knows.
    std::vector<uint8> anFirst;
    IntParam(&anFirst, "nMaxNodes", a->tGraph.nMaxNodes);
    // Both nodes have an empty criteria text and so the same size. Taking the magic, the capacity
    // and the link's 36 bytes from the 280 of the image leaves 228, or 114 a node.
    size_t nNode = (an.size() - 4 - anFirst.size() - 36) / 2;
    std::vector<uint8> anExtra;
    Param(&anExtra, "zNodeNote", GRAPHSTREAM_STRING, "by the window", 64);
    double av[3] = {1, 2, 3};
    Param(&anExtra, "tNodeLook", GRAPHSTREAM_VECTOR, av);
    GraphStream_WriteParameter(&av[0], GRAPHSTREAM_DOUBLE, &anExtra, 0, "vNodeWeight");
    // The raw block is put together byte by byte: the usual type byte and hash, four bytes of
    // types, then its length of 3 as an INT value and the three bytes themselves. A reader that
    // skips it must use that length, or it would take the 7 for the start of the next record.
    uint32 nHash = GraphStream_Hash("aNodeBlock");
    Bytes_Append8(&anExtra, GRAPHSTREAM_UINT), Bytes_Append32(&anExtra, nHash);
    Bytes_Append8(&anExtra, 0), Bytes_Append8(&anExtra, GRAPHSTREAM_BLOCK);
    Bytes_Append8(&anExtra, 0), Bytes_Append8(&anExtra, GRAPHSTREAM_BLOCK);
    Value(&anExtra, GRAPHSTREAM_INT, 3);
    Bytes_Append8(&anExtra, 7), Bytes_Append8(&anExtra, 8), Bytes_Append8(&anExtra, 9);
    // The cut falls at 4 + 12 + 114 = 130, exactly between the two nodes. Anywhere else it would
    // split a record and the test would fail for another reason.
    std::vector<uint8> anMixed(an.begin(), an.begin() + (long)(4 + anFirst.size() + nNode));
    anMixed.insert(anMixed.end(), anExtra.begin(), anExtra.end());
    anMixed.insert(anMixed.end(), an.begin() + (long)(4 + anFirst.size() + nNode), an.end());
    AIGraph* b = NewGraph(8);
    b->tGraph.isRelative = 1;
    char zError[GRAPHFILE_ERROR_SIZE] = "";
    ASSERT_TRUE(Graph_ReadImage(&b->tGraph, anMixed.data(), anMixed.size(), zError, sizeof(zError))) << zError;
    // Equal images show that the extra records left no trace and that the second node and the link
    // were still read.
    EXPECT_EQ(Image(&b->tGraph), an);
}

TEST_F(NavGraphTest, AGraphPositionIsAddedToPositionsThatAreNotRelative) {
    AIGraph* a = NewGraph();
    // The position is written as it stands, 0, so whatever the second graph holds after reading
    // comes from its own graph position.
    a->tGraph.isRelative = 1;
    Build(&a->tGraph, {{0, 0, 0, nullptr}}, {});
    std::vector<uint8> an = Image(&a->tGraph);
    AIGraph* b = NewGraph(8);
    b->tGraph.tGraphPosition = {4096.0, 0, 0};
    ASSERT_TRUE(Graph_ReadImage(&b->tGraph, an.data(), an.size(), nullptr, 0));
    EXPECT_EQ(Graph_GetNode(0, &b->tGraph)->tNodePosition.vX, 4096.0);
}

// The older layout: counts, then each node with or without its light value and material.
std::vector<uint8> OldFile(int32 nNodes, int32 nCapacity, int isOptional) {
    std::vector<uint8> an;
    // There is no magic in front: the file opens with the node count, the capacity and the link
    // count, five bytes each.
    Value(&an, GRAPHSTREAM_INT, (uint32)nNodes);
    Value(&an, GRAPHSTREAM_INT, (uint32)nCapacity);
    Value(&an, GRAPHSTREAM_INT, nNodes > 1 ? 1u : 0u);
    for (int32 i = 0; i < nNodes; i++) {
        Value(&an, GRAPHSTREAM_INT, (uint32)i);
        Bytes_Append8(&an, GRAPHSTREAM_VECTOR);
        for (double v : {i * 4096.0, 0.0, 0.0}) {
            uint8 ab[8];
            Bytes_PutF64(ab, v);
            an.insert(an.end(), ab, ab + 8);
        }
        // The second of these two floats is the radius, which the test below expects back as 2.0.
        Value(&an, GRAPHSTREAM_FLOAT, FloatBits(0.5f));
        Value(&an, GRAPHSTREAM_FLOAT, FloatBits(2.0f));
        // Without the optional pair the next type byte is STRING, with it FLOAT, so the two forms
        // differ right after the radius.
        if (isOptional) {
            Value(&an, GRAPHSTREAM_FLOAT, FloatBits(0.7f));
            Value(&an, GRAPHSTREAM_INT, 0xFFFFFFFFu);
        }
        // An empty text: length 1, for the terminator alone.
        Bytes_Append8(&an, GRAPHSTREAM_STRING);
        Bytes_Append8(&an, 1);
        Bytes_Append8(&an, 0);
    }
    if (nNodes > 1) Value(&an, GRAPHSTREAM_INT, 0), Value(&an, GRAPHSTREAM_INT, 1), Value(&an, GRAPHSTREAM_INT, 0);
    return an;
}

// The light value 0.7 and the material are read past but not kept: in both rounds the node ends
// with light 0 and no material. The position and radius of the second node show that the reader
// stayed in step.
TEST_F(NavGraphTest, TheOlderLayoutIsReadWithAndWithoutItsOptionalValues) {
    for (int isOptional : {0, 1}) {
        AIGraph* a = NewGraph(10 + isOptional);
        a->tGraph.isRelative = 1;
        std::vector<uint8> an = OldFile(2, 100, isOptional);
        char zError[GRAPHFILE_ERROR_SIZE] = "";
        ASSERT_TRUE(Graph_ReadImage(&a->tGraph, an.data(), an.size(), zError, sizeof(zError))) << zError;
        EXPECT_EQ(a->tGraph.nMaxNodes, 100);
        EXPECT_EQ(a->tGraph.nNodeCount, 2);
        EXPECT_EQ(a->tGraph.nLinkCount, 1);
        GraphNodeData* n = Graph_GetNode(1, &a->tGraph);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->ptMaterial, nullptr);
        EXPECT_EQ(n->vNodeLightValue, 0.0f);
        EXPECT_EQ(n->vNodeRadius, 2.0f);
        EXPECT_EQ(n->tNodePosition.vX, 4096.0);
    }
}

struct Refusal {
    const char* zName;
    // The graph is handed in so that Tagged can build a good image with it; the makers that need
    // none ignore it. A plain function pointer is enough because the lambdas capture nothing.
    std::vector<uint8> (*pfMake)(AIGraph*);
};

std::vector<uint8> Tagged(AIGraph* a) {
    a->tGraph.isRelative = 1;
    NavGraphTest::Build(&a->tGraph, {{1, 0, 0, nullptr}, {2, 0, 0, nullptr}}, {{0, 1}});
    std::vector<uint8> an;
    Graph_WriteImage(&a->tGraph, &an);
    // The graph is emptied again, so the nodes and links counted after the refused read can only
    // come from that read.
    Graph_Clear(&a->tGraph);
    return an;
}

const Refusal kRefusals[] = {
    {"CapacityAbove2000",
     [](AIGraph*) {
         std::vector<uint8> an;
         Bytes_Append32(&an, GRAPHFILE_MAGIC);
         // One above the highest capacity allowed.
         IntParam(&an, "nMaxNodes", 2001);
         return an;
     }},
    {"OldCapacityAbove2000", [](AIGraph*) { return OldFile(1, 5000, 0); }},
    {"OldCountsBeyondTheBytes",
     [](AIGraph*) {
         std::vector<uint8> an = OldFile(2, 100, 0);
         // Offset 1 skips the type byte of the node count. The file then claims 100000 nodes but
         // holds the bytes of two.
         Bytes_Set32(&an, 1, 100000);
         return an;
     }},
    {"ValueOfAnotherType",
     [](AIGraph* a) {
         // The capacity record starts at 4; its type byte and hash take five bytes, so its
         // parameter type is at 10 and its value's type at 11. This case changes only the second
         // of them, the next case only the first.
         std::vector<uint8> an = Tagged(a);
         an[4 + 5 + 2] = GRAPHSTREAM_VECTOR;  // the capacity's own type byte
         return an;
     }},
    {"ParameterOfAnotherType",
     [](AIGraph* a) {
         std::vector<uint8> an = Tagged(a);
         an[4 + 5 + 1] = GRAPHSTREAM_VECTOR;  // the capacity's parameter type
         return an;
     }},
    {"NodeIdTwice",
     [](AIGraph* a) {
         std::vector<uint8> an = Tagged(a);
         // The first node is copied out before it is inserted, because a vector's insert may not
         // take a range from the vector itself. The image then holds node 0, node 0 and node 1.
         std::vector<uint8> anNode(an.begin() + 16, an.begin() + 16 + (long)((an.size() - 16 - 36) / 2));
         an.insert(an.begin() + 16, anNode.begin(), anNode.end());
         return an;
     }},
    {"CutShort",
     [](AIGraph* a) {
         std::vector<uint8> an = Tagged(a);
         // The last link value loses three of its four bytes. Both nodes are complete by then, so
         // this case shows that a late failure also takes back what was already read.
         an.resize(an.size() - 3);
         return an;
     }},
};

class RefusalTable : public NavGraphTest, public ::testing::WithParamInterface<Refusal> {};

// A refusal must return false, give a message and leave neither nodes nor links, wherever in the
// file the fault lies.
TEST_P(RefusalTable, IsRefusedAndLeavesTheGraphEmpty) {
    AIGraph* a = NewGraph();
    std::vector<uint8> an = GetParam().pfMake(a);
    char zError[GRAPHFILE_ERROR_SIZE] = "";
    EXPECT_FALSE(Graph_ReadImage(&a->tGraph, an.data(), an.size(), zError, sizeof(zError)));
    EXPECT_NE(zError[0], 0);
    EXPECT_EQ(a->tGraph.nNodeCount, 0);
    EXPECT_EQ(a->tGraph.nLinkCount, 0);
    EXPECT_TRUE(List_IsEmpty(&a->tGraph.tLinkList));
}

// The names become part of the test names, so gtest needs them unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Files, RefusalTable, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.zName); });

TEST_F(NavGraphTest, TheCoverFileHoldsItsHeaderAndOneChunkPerRecord) {
    AIGraph* a = NewGraph(12);
    for (int32 i = 0; i < 3; i++) {
        AIGraphCover* p = (AIGraphCover*)MEM_ALLOC((int32)sizeof(AIGraphCover), 8);
        memset((void*)p, 0, sizeof(*p));
        p->nNodeID = 40 + i;
        // Entry 31 is the last direction; its return shows that the whole mask is stored.
        p->anDirectionMask[31] = 7;
        p->nCoverFlags = 1;
        List_AddTail(&a->tCoverList, &p->tNode);
    }
    std::filesystem::create_directory("graphs");
    ASSERT_TRUE(AIGraph_WriteCoverFile(&a->tGraph, &a->tCoverList));
    std::string z = ScratchFolder::Get("graphs/graphcover12.dat");
    const uint8* pn = (const uint8*)z.data();
    ASSERT_TRUE(RGX_CheckImage(pn, (int32)z.size()));
    const void* c = RGX_GetFirstChunk(pn);
    ASSERT_EQ(RGX_GetChunkId(c), RGX_ID('A', 'I', 'C', 'H'));
    EXPECT_EQ(Bytes_Get32((const uint8*)RGX_GetChunkData(c, pn)), 3u);
    int32 nRecords = 0;
    // The first chunk is the header with the count, so the walk starts at the second and must meet
    // as many records as the header says.
    for (c = RGX_GetNextChunk(c); c; c = RGX_GetNextChunk(c), nRecords++) {
        uint32 nSize = 0;
        RGX_GetChunkSize(&nSize, nullptr, c);
        EXPECT_EQ(RGX_GetChunkId(c), RGX_ID('A', 'I', 'C', 'N'));
        EXPECT_EQ(nSize, 144u);
    }
    EXPECT_EQ(nRecords, 3);
    // The first graph goes before another with the same id 12 is made; the id also picks the
    // file's name.
    QTask_Delete(&a->tGraph.tQTask);
    AIGraph* b = NewGraph(12);
    ASSERT_TRUE(AIGraph_ReadCoverFile(&b->tGraph, &b->tCoverList));
    ASSERT_EQ(List_Count(&b->tCoverList), 3);
    AIGraphCover* p = (AIGraphCover*)List_Last(&b->tCoverList);
    EXPECT_EQ(p->nNodeID, 42);
    EXPECT_EQ(p->anDirectionMask[31], 7);
    // The flags were 1 when written. They come back as 0, so a reloaded record is never taken.
    EXPECT_EQ(p->nCoverFlags, 0);
}

// The editor's level save: an object file whose graph cannot be written is still written, and
// the save says which file it lost.
TEST_F(NavGraphTest, TheSaveReportsAGraphFileItCannotWrite) {
    AIGraph* a = NewGraph(14);
    a->tGraph.isRelative = 1;
    Build(&a->tGraph, {{1, 0, 0, nullptr}}, {});
    // A plain file with the folder's name makes the graph file impossible to create, while
    // objects.qsc beside it can still be written.
    ScratchFolder::Put("graphs", "a file where the folder should be");
    EXPECT_FALSE(ObjectFile_Save("LOCAL:objects.qsc", ptRoot, 0, 0));
    EXPECT_NE(std::string(ObjectFile_GetLastError()).find("graphs/graph14.dat"), std::string::npos)
        << ObjectFile_GetLastError();
    EXPECT_NE(ScratchFolder::Get("objects.qsc").find("\"AIGraph\""), std::string::npos);
    // The file has to go first, since a folder cannot be made under a name that is in use.
    std::filesystem::remove("graphs");
    std::filesystem::create_directory("graphs");
    EXPECT_TRUE(ObjectFile_Save("LOCAL:objects.qsc", ptRoot, 0, 0)) << ObjectFile_GetLastError();
    std::string zSaved = ScratchFolder::Get("graphs/graph14.dat");
    EXPECT_EQ(std::vector<uint8>(zSaved.begin(), zSaved.end()), Image(&a->tGraph));
}

// The graphs the content build makes load in the game with the node and link counts the
// generator wrote into the level's object file.
TEST_F(NavGraphTest, TheGeneratedGraphsLoadWithTheirCounts) {
    for (const char* zMission : {"missions/level1", "missions/mp1"}) {
        std::string zFolder = std::string(ZUL_LEVEL_CONTENT) + "/" + zMission;
        // The match results point into this string, so it must live as long as m is read.
        std::string zObjects = ScratchFolder::Get(zFolder + "/objects.qsc");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(zObjects, m, std::regex("Task_New\\((\\d+), \"AIGraph\", \"[^\"]*\", [^,]+, [^,]+, [^,]+, \\d+, (\\d+), (\\d+), (\\d+)\\)")))
            << zMission;
        // Groups 2, 3 and 4 are the node count, the capacity and the link count; the capacity is
        // not compared. Only the first AIGraph line of a level is looked at.
        int32 nId = std::stoi(m[1]), nNodes = std::stoi(m[2]), nLinks = std::stoi(m[4]);
        std::string z = ScratchFolder::Get(zFolder + "/graphs/graph" + std::to_string(nId) + ".dat");
        ASSERT_FALSE(z.empty()) << zMission;
        AIGraph* a = NewGraph(nId);
        char zError[GRAPHFILE_ERROR_SIZE] = "";
        ASSERT_TRUE(Graph_ReadImage(&a->tGraph, z.data(), z.size(), zError, sizeof(zError))) << zError;
        EXPECT_EQ(a->tGraph.nNodeCount, nNodes) << zMission;
        EXPECT_EQ(a->tGraph.nLinkCount, nLinks) << zMission;
        EXPECT_GT(nNodes, 10) << zMission;
        std::vector<int32> anCount;
        AIGraph_CountConnections(&a->tGraph, &anCount);
        // Entries below zero are passed over. The others must count all nodes but their own: in a
        // graph of 12 nodes, 11 each.
        for (int32 i = 0; i < (int32)anCount.size(); i++)
            if (anCount[(size_t)i] >= 0) {
                ASSERT_EQ(anCount[(size_t)i], nNodes - 1) << zMission << " node " << i;
            }
        // Deleted in each round, so that the next level's graph may have the same id.
        QTask_Delete(&a->tGraph.tQTask);
    }
}

}  // namespace
