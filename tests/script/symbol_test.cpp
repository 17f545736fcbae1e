/*
 * Checks the table that maps names to script symbols, and the pool of counted references to those
 * symbols. Each test runs between Symbol_Init and Symbol_Exit, so it starts with an empty table.
 * Tests that call Symbol_Exit themselves, to see what it reports, call Symbol_Init again so that
 * TearDown has a table to close. Fatal errors arrive as ErrorExit exceptions, while warnings are
 * read back through ErrorCapture.
 */
#include "script/symbol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_capture.h"

namespace {

// Dummy and Other are not called here; they serve as two distinct addresses to store and look up.
ScriptValue* Dummy(ScriptValue* ptResult, void*, ScriptArgList*) { return ptResult; }
ScriptValue* Other(ScriptValue* ptResult, void*, ScriptArgList*) { return ptResult; }

class SymbolTest : public ::testing::Test {
protected:
    void SetUp() override { Symbol_Init(); }
    void TearDown() override { Symbol_Exit(); }
    ErrorCapture tCapture;
};

std::vector<std::string> Names() {
    std::vector<std::string> a;
    // The lambda captures nothing, so that it can be passed as a plain function pointer; the
    // vector travels through the context argument instead.
    Symbol_Enumerate([](const char* zName, ScriptSymbol*, void* pxContext) {
        static_cast<std::vector<std::string>*>(pxContext)->push_back(zName);
    }, &a);
    return a;
}

}  // namespace

TEST_F(SymbolTest, RegisterFillsEveryFieldAndFindReturnsTheStoredName) {
    int nData = 0;
    std::string zName = "Alpha";
    Symbol_Register(zName.c_str(), Dummy, &nData, 4, SCRIPTSYMBOL_KIND_VARIABLE, SCRIPTSYMBOL_TYPE_INT, 1);
    zName[0] = 'X';  // the table keeps its own copy
    ScriptSymbol* ptSymbol = nullptr;
    const char* zFound = Symbol_Find("Alpha", &ptSymbol);
    ASSERT_NE(zFound, nullptr);
    EXPECT_STREQ(zFound, "Alpha");
    ASSERT_NE(ptSymbol, nullptr);
    // Compares addresses, not text: the name returned is the one held in the record.
    EXPECT_EQ(zFound, ptSymbol->zName);
    EXPECT_EQ(ptSymbol->eKind, SCRIPTSYMBOL_KIND_VARIABLE);
    EXPECT_EQ(ptSymbol->eType, SCRIPTSYMBOL_TYPE_INT);
    EXPECT_EQ(ptSymbol->nFlag, 1);
    EXPECT_EQ(ptSymbol->nSize, 4);
    EXPECT_EQ(ptSymbol->pfFunction, &Dummy);
    EXPECT_EQ(ptSymbol->pxData, &nData);
    // Case matters; a null second argument only returns the name.
    EXPECT_EQ(Symbol_Find("alpha", &ptSymbol), nullptr);
    // The pointer still held Alpha's record from the earlier lookup, so null here shows that a
    // failed lookup overwrites it.
    EXPECT_EQ(ptSymbol, nullptr);
    EXPECT_STREQ(Symbol_Find("Alpha", nullptr), "Alpha");
}

TEST_F(SymbolTest, UnregisteringTheFirstMovesTheLastIntoItsPlace) {
    for (const char* z : {"first", "second", "third"}) Symbol_Register(z, Dummy, nullptr, 0, 1, 0, 0);
    Symbol_Unregister("first");
    // Removal fills the gap with the last entry: first, second, third becomes third, second.
    // Closing the gap by shifting would give second, third, so code that walks the table cannot
    // count on registration order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"third", "second"}));
    EXPECT_EQ(Symbol_Find("first", nullptr), nullptr);
    EXPECT_EQ(Symbol_GetCount(), 2);
}

TEST_F(SymbolTest, LookupsByFunctionAndDataTakeTheFirstInVectorOrder) {
    int a = 0, b = 0;
    Symbol_Register("one", Dummy, &a, 0, 1, 0, 0);
    Symbol_Register("two", Other, &b, 0, 1, 0, 0);
    Symbol_Register("three", Other, &a, 0, 1, 0, 0);
    // Two symbols share Other, and two share &a; each lookup yields the one registered earlier.
    EXPECT_STREQ(Symbol_GetNameByFunction(Other), "two");
    EXPECT_STREQ(Symbol_GetNameByData(&a), "one");
    EXPECT_EQ(Symbol_GetNameByData(&tCapture), nullptr);
}

TEST_F(SymbolTest, UnknownNameOnUnregistrationIsFatal) {
    try {
        Symbol_Unregister("nothing");
        // Reached only if nothing was thrown; without it the test would pass silently when the
        // error is missing.
        FAIL() << "no fatal error";
    } catch (const ErrorExit& e) {
        EXPECT_NE(e.zLast.find("Undefined symbol: 'nothing'"), std::string::npos) << e.zLast;
    }
}

TEST_F(SymbolTest, ReferenceTurnsNullOnUnregistrationAndAFreshOneFindsTheNewRecord) {
    Symbol_Register("obj.x", Dummy, nullptr, 4, 0, 1, 1);
    ScriptSymbolReference* ptReference = Symbol_GetReference("obj.x");
    ASSERT_NE(ptReference, nullptr);
    EXPECT_NE(ptReference->ptScriptSymbol, nullptr);
    EXPECT_EQ(Symbol_GetReferenceCount(), 1);
    Symbol_Unregister("obj.x");
    // The reference outlives its symbol: it stays readable with a null symbol, still counts as
    // held, and has to be released like a live one.
    EXPECT_EQ(ptReference->ptScriptSymbol, nullptr);
    ScriptSymbol* ptNew = Symbol_Register("obj.x", Other, nullptr, 4, 0, 1, 1);
    Symbol_ReleaseReference(ptReference);
    ScriptSymbolReference* ptFresh = Symbol_GetReference("obj.x");
    ASSERT_NE(ptFresh, nullptr);
    EXPECT_EQ(ptFresh->ptScriptSymbol, ptNew);
    Symbol_ReleaseReference(ptFresh);
    EXPECT_EQ(Symbol_GetReferenceCount(), 0);
}

TEST_F(SymbolTest, ReferenceToUnknownNameIsNullAndNotCounted) {
    EXPECT_EQ(Symbol_GetReference("ghost"), nullptr);
    EXPECT_EQ(Symbol_GetReferenceCount(), 0);
    // A failed lookup does not even allocate the pool's first block.
    EXPECT_EQ(Symbol_GetReferenceBlockCount(), 0);
}

TEST_F(SymbolTest, PoolGrowsByBlocksAndExitIsQuietWhenAllReleased) {
    Symbol_Register("n", Dummy, nullptr, 4, 0, 1, 0);
    std::vector<ScriptSymbolReference*> a;
    // One more than a block holds, all to the same symbol: the first block fills up and the last
    // reference opens a second.
    for (int i = 0; i < SYMBOL_REFERENCE_BLOCK + 1; i++) a.push_back(Symbol_GetReference("n"));
    EXPECT_EQ(Symbol_GetReferenceBlockCount(), 2);
    EXPECT_EQ(Symbol_GetReferenceCount(), SYMBOL_REFERENCE_BLOCK + 1);
    for (ScriptSymbolReference* p : a) Symbol_ReleaseReference(p);
    EXPECT_EQ(Symbol_GetReferenceCount(), 0);
    // Released references are reused: no new block.
    Symbol_ReleaseReference(Symbol_GetReference("n"));
    EXPECT_EQ(Symbol_GetReferenceBlockCount(), 2);
    // Called here rather than left to TearDown, so that the warnings can be checked inside the
    // test.
    Symbol_Exit();
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
    Symbol_Init();
}

TEST_F(SymbolTest, ExitReportsReferencesStillHeld) {
    Symbol_Register("n", Dummy, nullptr, 4, 0, 1, 0);
    // Both results are dropped on purpose, leaving two references held for Symbol_Exit to report
    // in a single warning.
    Symbol_GetReference("n");
    Symbol_GetReference("n");
    Symbol_Exit();
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_NE(ErrorCapture::Warnings()[0].find("2 script symbol references not deallocated."), std::string::npos);
    EXPECT_EQ(Symbol_GetCount(), 0);
    Symbol_Init();
}

TEST_F(SymbolTest, TableHoldsAtMostItsSizeAndRefusesTheNext) {
    char zName[16];
    for (int i = 0; i < SYMBOL_MAX; i++) {
        // zName is reused on each pass, which works because the table copies the name.
        snprintf(zName, sizeof(zName), "s%d", i);
        Symbol_Register(zName, Dummy, nullptr, 4, 2, 1, 0);
    }
    EXPECT_EQ(Symbol_GetCount(), SYMBOL_MAX);
    EXPECT_THROW(Symbol_Register("one.too.many", Dummy, nullptr, 4, 2, 1, 0), ErrorExit);
    // The refused registration must leave the count as it was.
    EXPECT_EQ(Symbol_GetCount(), SYMBOL_MAX);
#if Q_CHECKING
    // Known as the assertion of the vector that cannot grow.
    EXPECT_EQ(ErrorCapture::Fatal().back().rfind("Assertion failed:\n\nExpression 'ptVector->tPrivate.nReallocSize > 0' (", 0),
              0u)
        << ErrorCapture::Fatal().back();
#endif
}

TEST_F(SymbolTest, RegisteringANameTwiceIsRefused) {
    Symbol_Register("twice", Dummy, nullptr, 4, 2, 1, 0);
    EXPECT_THROW(Symbol_Register("twice", Dummy, nullptr, 4, 2, 1, 0), ErrorExit);
    EXPECT_EQ(Symbol_GetCount(), 1);
#if Q_CHECKING
    // Known as the hash table's assertion that the key is absent.
    EXPECT_EQ(ErrorCapture::Fatal().back().rfind(
                  "Assertion failed:\n\nExpression 'QHashTable_GetElement(ptHashTable, pxKey) == ((void*)0)' (", 0),
              0u)
        << ErrorCapture::Fatal().back();
#endif
}
