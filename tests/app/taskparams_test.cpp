/*
 * Checks the parameter types that carry a task's fields into script text and back. Write runs a
 * type's write handler on a pointer to a value; a derived type uses the handler of its base. A
 * ParamList joins types with labels and field offsets. The round-trip tests go through Format and
 * RunLevelText and expect equal values, not close ones. Script constants and the origin for object
 * positions are set outside the values and change how these are written.
 */
#include <algorithm>
#include <cstring>

#include "app/levelexpression.h"
#include "app/leveldata_fixture.h"
#include "base/matrix3.h"

using ParamTypesTest = LevelDataTest;

TEST_F(ParamTypesTest, ValuesAreWrittenInTheirTextForm) {
    float vHalf = 1.5f;
    int16 nShort = -2;
    // The 2 shows that a flag is written as TRUE without being exactly 1.
    uint8 bTwo = 2, bZero = 0;
    int32 nInt = -7;
    // 0.1f is not exactly 0.1; its value is written with 20 significant digits. 0.25 and 1 are
    // exact and stay short.
    float avColour[3] = {0.25f, 1.0f, 0.1f};
    double avPos[3] = {1, -2.5, 1e20};
    // A VarString field is itself a pointer, so the case passes the address of the pointer; null
    // is written as an empty text.
    char* zNull = nullptr;
    struct Case {
        int32 eType;
        void* pxValue;
        const char* zText;
    } atCase[] = {
        {ParamType_Real32(), &vHalf, "1.5"},
        {ParamType_Int16(), &nShort, "-2"},
        {ParamType_Bool8(), &bTwo, "TRUE"},
        {ParamType_PushButton(), &bZero, "FALSE"},
        {ParamType_Bitfield(), &nInt, "-7"},
        {ParamType_RGB(), avColour, "0.25, 1, 0.10000000149011611938"},
        {ParamType_Real64x3(), avPos, "1, -2.5, 1E+20"},
        {ParamType_VarString(), &zNull, "\"\""},
    };
    for (const Case& c : atCase) EXPECT_EQ(Write(c.eType, c.pxValue), c.zText) << ParamType_GetName(c.eType);
}

TEST_F(ParamTypesTest, QuotedTextsAreEscapedAndCutIntoPieces) {
    char zText[256] = "a\"b\\c\td\ne\r";
    EXPECT_EQ(Write(ParamType_String256(), zText), "\"a\\\"b\\\\c\\td\\ne\\r\"");
    // With 0 as the last argument the text comes out bare, without quotes or escapes.
    EXPECT_EQ(Write(ParamType_String256(), zText, nullptr, 0), zText);
    std::string zLong(5000, 'x');
    char* zValue = const_cast<char*>(zLong.c_str());
    std::string zOut = Write(ParamType_VarString(), &zValue);
    // Long texts are split into quoted pieces of at most 2043 characters with a blank between
    // them: 2043 + 2043 + 914 = 5000.
    std::string zPiece = "\"" + std::string(2043, 'x') + "\"";
    EXPECT_EQ(zOut, zPiece + " " + zPiece + " \"" + std::string(914, 'x') + "\"");
}

TEST_F(ParamTypesTest, SizesCountsAndCopies) {
    char zName[16] = "abc";
    char* zNull = nullptr;
    // The size of a text is what it uses, three letters and the terminator, not the 16 bytes of
    // its field.
    EXPECT_EQ(ParamType_GetSize(ParamType_String16(), zName), 4);
    EXPECT_EQ(ParamType_GetSize(ParamType_VarString(), &zNull), 1);
    EXPECT_EQ(ParamType_GetSize(ParamType_Quat32(), nullptr), 20);
    // Size and count can differ: the matrix takes 40 bytes, ten floats, but is written as three
    // angles. Only the exact form has a count of ten.
    EXPECT_EQ(ParamType_GetSize(ParamType_Real32x9(), nullptr), 40);
    ParamParseContext tParse = {};
    EXPECT_EQ(ParamType_GetCount(ParamType_Quat32(), &tParse), 5);
    EXPECT_EQ(ParamType_GetCount(ParamType_Real32x9(), &tParse), 3);
    EXPECT_EQ(ParamType_GetCount(ParamType_Real32x9Exact(), &tParse), 10);
    EXPECT_EQ(ParamType_GetCount(ParamType_GraphEnvelope(), &tParse), 11);
    EXPECT_EQ(ParamType_GetCount(ParamType_ObjectPos(), &tParse), 3);
    tParse.zFile = "f.qsc";
    tParse.nLine = 9;
    // The context holds no arguments, so asking for one is fatal, and the message takes file and
    // line from the context.
    EXPECT_THROW(TaskParams_CheckArgs(&tParse, 1), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Too few parameters in line 9 of file 'f.qsc'"), std::string::npos);
    char zCopy[16];
    char* pzDest = zCopy;
    // GET and SET pass the address of a pointer: here to the buffer that receives the text, below
    // to the text to be stored.
    ParamType_CallEvent(ParamType_String16(), zName, PARAM_EVENT_GET, &pzDest);
    EXPECT_STREQ(zCopy, "abc");
    const char* zSource = "";
    char* zVar = nullptr;
    ParamType_CallEvent(ParamType_VarString(), &zVar, PARAM_EVENT_SET, &zSource);
    EXPECT_EQ(zVar, nullptr);  // the empty text is no text
}

TEST_F(ParamTypesTest, DerivedTypesInheritHandlersSetLater) {
    EXPECT_TRUE(ParamType_IsCompatible(ParamType_String16(), ParamType_String256()));
    EXPECT_FALSE(ParamType_IsCompatible(ParamType_Real32(), ParamType_Int32()));
    EXPECT_TRUE(ParamType_IsDerived(ParamType_ObjectPos(), ParamType_Real64x3()));
    static int nCalls;
    // The counter is static so that the lambda needs no capture and can serve as a plain handler
    // function. It is set to 0 here because a static keeps its value if the test runs again.
    nCalls = 0;
    ParamType_SetEvent(ParamType_Real32(), PARAM_EVENT_WRITE, [](void*, void* px) {
        nCalls++;
        snprintf(((ParamWriteContext*)px)->pcOutput, 8, "x");
    });
    float v = 1;
    // Angle has existed since before the handler was set on Real32 and still uses it, so handlers
    // are not fixed when a type is derived.
    EXPECT_EQ(Write(ParamType_Angle(), &v), "x");
    EXPECT_EQ(nCalls, 1);
}

TEST_F(ParamTypesTest, ListsRefuseTooManyEntriesAndNamelessTypes) {
    ParamList* ptList = ParamList_New(1);
    ParamList_Add(ptList, ParamType_Int32(), "A", 0, PARAM_FLAGS_ALL, nullptr);
    EXPECT_THROW(ParamList_Add(ptList, ParamType_Int32(), "B", 0, PARAM_FLAGS_ALL, nullptr), ErrorExit);
    EXPECT_TRUE(ErrorCapture::Fatal().back().find("Too many parameters") != std::string::npos);
    // The 2 is room beyond the copied entries: A is copied, B and the one-element array C fill the
    // list, and D is one too many.
    ParamList* ptCopy = ParamList_Copy(2, ptList);
    ParamList_Add(ptCopy, ParamType_Int32(), "B", 4, PARAM_FLAGS_ALL, nullptr);
    ParamList_AddArray(1, ptCopy, 8, ParamType_Int32(), "C", PARAM_FLAGS_ALL, nullptr, 4);
    EXPECT_THROW(ParamList_Add(ptCopy, ParamType_Int32(), "D", 0, PARAM_FLAGS_ALL, nullptr), ErrorExit);
    // The search for a label ignores case.
    EXPECT_EQ(ParamList_Find(ptCopy, "b"), &ptCopy->ptEntries[1]);
    ParamList* ptArray = ParamList_New(3);
    ParamList_AddExArray(3, ptArray, 0, ParamType_Real32(), "Leg", PARAM_FLAGS_ALL, 0, 1, 4);
    EXPECT_STREQ(ptArray->ptEntries[2].zLabel, "Leg2");
    // Elements lie 4 bytes apart, so the third is at 0 + 2 * 4 = 8.
    EXPECT_EQ(ptArray->ptEntries[2].nOffset, 8);
    EXPECT_THROW(ParamList_Add(ptArray, PARAMTYPE_NONE, "X", 0, PARAM_FLAGS_ALL, nullptr), ErrorExit);
    ParamList_Free(ptArray);
    ParamList_Free(ptCopy);
    ParamList_Free(ptList);
}

TEST_F(ParamTypesTest, EveryTypeReadsBackWhatItWrote) {
    // Values written into a file's Task_New and read back through the script.
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    Door* ptDoor = AsDoor(NewDoor(ptRoot, 5));
    // Values without a short binary form, and a negative and a very small one: the text must carry
    // enough digits for the exact comparisons below.
    ptDoor->avPosition[0] = 1234.5678;
    ptDoor->avPosition[1] = -0.001;
    ptDoor->avPosition[2] = 3e-7;
    ptDoor->vSpeed = 0.1f;
    ptDoor->nCount = -123456;
    ptDoor->nShort = -300;
    ptDoor->isLocked = 1;
    // A quote here, a backslash and a tab in the next text: each has to be escaped for the script
    // to read it back.
    strcpy(ptDoor->zName, "Gate \"A\"");
    strcpy(ptDoor->zText, "back\\slash\ttab");
    ptDoor->zLabel = (char*)Mem_Alloc(4, 1, __FILE__, __LINE__);
    strcpy(ptDoor->zLabel, "lbl");
    ptDoor->avColour[1] = 1.0f / 3.0f;
    std::string zText = Format(ptRoot);
    QTask* ptCopy = NewRoot(Level_GetLevelType());
    ASSERT_TRUE(RunLevelText(zText, ptCopy)) << Level_GetLastError();
    Door* ptRead = AsDoor(QTask_GetFirstChild(ptCopy));
    for (int i = 0; i < 3; i++) EXPECT_EQ(ptRead->avPosition[i], ptDoor->avPosition[i]);
    EXPECT_EQ(ptRead->vSpeed, ptDoor->vSpeed);
    EXPECT_EQ(ptRead->nCount, ptDoor->nCount);
    EXPECT_EQ(ptRead->nShort, ptDoor->nShort);
    EXPECT_EQ(ptRead->isLocked, 1);
    EXPECT_STREQ(ptRead->zName, ptDoor->zName);
    EXPECT_STREQ(ptRead->zText, ptDoor->zText);
    EXPECT_STREQ(ptRead->zLabel, "lbl");
    EXPECT_EQ(ptRead->avColour[1], ptDoor->avColour[1]);
    EXPECT_EQ(Format(ptCopy), zText);  // and writes the same bytes again
}

TEST_F(ParamTypesTest, AFixedTextIsCutToItsField) {
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    ASSERT_TRUE(RunLevelText("Task_DeclareParameters(\"Door\", \"Name\", \"String256\");\n"
                             "Task_New(-1, \"Door\", \"\", \"abcdefghijklmnopqrst\");\n",
                             ptRoot));
    // Declared as String256, but the field has 16 bytes: 15 of the 20 letters and the terminator
    // remain.
    EXPECT_STREQ(AsDoor(QTask_GetFirstChild(ptRoot))->zName, "abcdefghijklmno");
}

TEST_F(ParamTypesTest, EnumeratedValuesAreWrittenByName) {
    // Two constants share the value 3; the Category enumeration has to pick its own.
    Script_RegisterIntConstant("CATEGORY_RIFLE", 3);
    Script_RegisterIntConstant("OTHER_THREE", 3);
    ParamEnum tNone;
    EnumType_Init(&tNone);
    int32 nThree = 3, nFour = 4;
    float vHalf = 2.5f;
    char zQuote[16] = "a\"b\\";
    EXPECT_EQ(Write(ParamType_EnumInt32(), &nThree, &Category()), "CATEGORY_RIFLE");
    // No constant of the enumeration has the value 4, so the number is written instead. An
    // enumeration without names, or none at all, does the same for 3.
    EXPECT_EQ(Write(ParamType_EnumInt32(), &nFour, &Category()), "4");
    EXPECT_EQ(Write(ParamType_EnumInt32(), &nThree, &tNone), "3");
    EXPECT_EQ(Write(ParamType_EnumInt32(), &nThree, nullptr), "3");
    // Reals keep every digit, texts are escaped: both read back as written.
    EXPECT_EQ(Write(ParamType_EnumReal32(), &vHalf, &Category()), "2.5");
    EXPECT_EQ(Write(ParamType_EnumString16(), zQuote, &Category()), "\"a\\\"b\\\\\"");
    EXPECT_EQ(Write(ParamType_EnumString16(), zQuote, nullptr, 0), "a\"b\\");
    // Small, many-digit, large and near-limit floats, each of which must parse back to the same
    // float.
    for (float v : {1.0e-7f, 0.1234567f, 16777215.0f, -3.4e38f})
        EXPECT_EQ(strtof(Write(ParamType_EnumReal32(), &v, &Category()).c_str(), nullptr), v);
    EnumType_FreeList(&tNone);
}

TEST_F(ParamTypesTest, AnEnumeratedValueReadsBackThroughItsName) {
    // Registered before writing and loading, since the text carries the bare name and the script
    // must know it to get 9 back.
    Script_RegisterIntConstant("CATEGORY_PISTOL", 9);
    QTask* ptRoot = NewRoot(Level_GetLevelType());
    AsDoor(NewDoor(ptRoot))->nCategory = 9;
    std::string zText = Format(ptRoot);
    EXPECT_NE(zText.find(", CATEGORY_PISTOL"), std::string::npos);
    QTask* ptCopy = NewRoot(Level_GetLevelType());
    ASSERT_TRUE(RunLevelText(zText, ptCopy));
    EXPECT_EQ(AsDoor(QTask_GetFirstChild(ptCopy))->nCategory, 9);
}

TEST_F(ParamTypesTest, ObjectPositionsAreWrittenFromTheLevelOrigin) {
    double avPos[3] = {1, 2, 3}, avOrigin[3] = {5, 5, 5};
    // This is the shared setting that Write uses for object positions. It gets a pointer to the
    // local avOrigin, so the test puts it back before it ends.
    ParamOrigo* ptOrigo = TaskParams_GetOrigo();
    *ptOrigo = ParamOrigo{{10, 20, -30}, avOrigin};
    EXPECT_EQ(Write(ParamType_ObjectPos(), avPos), "11, 22, -27");
    // The vector that the setting points to is written unshifted; with the offset it would be 15,
    // 25, -25.
    EXPECT_EQ(Write(ParamType_ObjectPos(), avOrigin), "5, 5, 5");
    EXPECT_EQ(Write(ParamType_Real64x3(), avPos), "1, 2, 3");
    *ptOrigo = ParamOrigo{{0, 0, 0}, nullptr};
}

TEST_F(ParamTypesTest, RotationsAreWrittenAsAnglesOrExactly) {
    Matrix3 tMatrix;
    Math_MatrixRotation(&tMatrix, 0.5f, 0, 0);
    std::string zAngles = Write(ParamType_Real32x9(), &tMatrix);
    // Only the first three characters are compared, because the angle is worked out from the
    // matrix again and its last digits may differ.
    EXPECT_EQ(zAngles.substr(0, 3), "0.5");
    EXPECT_EQ(std::count(zAngles.begin(), zAngles.end(), ','), 2);
    std::string zExact = Write(ParamType_Real32x9Exact(), &tMatrix);
    // Nine commas separate ten values, the same ten floats as in the type's count; the last of
    // them is 0.
    EXPECT_EQ(std::count(zExact.begin(), zExact.end(), ','), 9);
    EXPECT_EQ(zExact.substr(zExact.size() - 3), ", 0");
}
