/*
 * Checks the hash table in its two storage forms, open addressing (isChained 0) and chained
 * buckets (isChained 1), on tables small enough to work out the slot layout by hand. The string
 * hashes are compared with a slow reference function, and the table as a whole with a
 * std::unordered_map driven by the same random steps. Weak hash functions passed to QHashTable_New
 * force collisions, full tables and out-of-range indexes. Tests that expect a fatal error first
 * create an ErrorCapture, then catch ErrorExit and search the last recorded text.
 */
#include "base/hashtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/error_capture.h"

// Reference form of the string hash: a division after every character.
static uint32 SlowHashString(uint32 n, const char* z) {
    uint32 h = 0;
    // Going through signed char makes byte 0xFF add 0xFFFFFFFF, that is -1. Sum and product wrap
    // at 32 bits before the remainder is taken, so the wrap is part of the result. For "a" and n =
    // 1023, 97 * 26099587 = 2531659939, whose remainder is 919.
    for (; *z; z++) h = ((h + (uint32)(int32)(signed char)*z) * 26099587u) % n;
    return h;
}

// Sends all keys to slot 0, so where a key lands depends on probing alone.
static uint32 HashZero(uint32, const void*) { return 0; }
// Returns the first index past the valid range 0 to n - 1, to set off the range check.
static uint32 HashBeyond(uint32 n, const void*) { return n; }
// The unsigned char cast keeps the index non-negative for high bytes. With n = 3, 'a' (97) gives 1
// and 'b' (98) gives 2.
static uint32 HashFirstChar(uint32 n, const void* p) { return (uint32)(unsigned char)*(const char*)p % n; }

// Stores a small integer as the value pointer, so there is nothing to free. The tests number from
// 1 because Value(0) could not be told from the nullptr of a missing key.
static void* Value(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(HashTable, StringHashesGiveTheDocumentedValues) {
    EXPECT_EQ(QHashTable_HashString(1023, ""), 0u);
    EXPECT_EQ(QHashTable_HashString(1023, "a"), 919u);
    EXPECT_EQ(QHashTable_HashString(1023, "a"), 97u * 26099587u % 1023u);
    EXPECT_EQ(QHashTable_HashStringNoCase(1023, "A"), 919u);
    EXPECT_EQ(QHashTable_HashString31(1023, ""), 0u);
    // The multiplication comes after each addition, so the last character is multiplied too: (97 *
    // 31 + 98) * 31 = 96255, which leaves 93.
    EXPECT_EQ(QHashTable_HashString31(1023, "ab"), ((97u * 31u + 98u) * 31u) % 1023u);

    // Sizes of both evaluation paths, more sizes than are cached at once, and every byte (high
    // bytes read as negative) against the division form.
    std::mt19937 tRandom(7);
    std::vector<uint32> anSize = {1u, 2u, 5u, 1023u, 4999u, 10000u, 77003u, 262144u, 262145u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint32 n = 20; n < 40; n++) anSize.push_back(n);
    for (uint32 n : anSize) {
        for (int k = 0; k < 200; k++) {
            std::string z;
            // Bytes run from 1 to 255, because a zero would end the C string early. Lengths run
            // from 0 to 23, so empty strings are drawn too.
            for (int i = 0, len = (int)(tRandom() % 24); i < len; i++) z += (char)(1 + tRandom() % 255);
            ASSERT_EQ(QHashTable_HashString(n, z.c_str()), SlowHashString(n, z.c_str())) << n << " " << z;
            std::string zLower = z;
            // Folds only the ASCII letters by hand, so the expected value does not depend on a
            // locale and high bytes stay as they are.
            for (char& c : zLower) c = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
            ASSERT_EQ(QHashTable_HashStringNoCase(n, z.c_str()), SlowHashString(n, zLower.c_str())) << n << " " << z;
        }
    }
}

TEST(HashTable, StepTablesFreedAtALibraryEndAreMadeAgain) {
    uint32 nBefore = QHashTable_HashString(4999, "Symbol_Register");
    // Freed between two equal calls, so the second call has to build its table anew and reach the
    // same value.
    QHashTable_FreeStepTables();
    EXPECT_EQ(QHashTable_HashString(4999, "Symbol_Register"), nBefore);
    EXPECT_EQ(QHashTable_HashString(4999, "Symbol_Register"), SlowHashString(4999, "Symbol_Register"));
    QHashTable_FreeStepTables();
}

TEST(HashTable, LetterCaseMattersUnlessTheNoCaseFunctionsAreUsed) {
    for (int isChained : {0, 1}) {
        QHashTable* ptPlain = QHashTable_NewStringTable(1023, 0, isChained);
        QHashTable_AddElement(ptPlain, "A", Value(1));
        EXPECT_EQ(QHashTable_GetElement(ptPlain, "a"), nullptr);
        EXPECT_EQ(QHashTable_GetElement(ptPlain, "A"), Value(1));
        QHashTable_Delete(ptPlain);

        QHashTable* ptNoCase = QHashTable_New(1023, QHashTable_HashStringNoCase, QHashTable_CompareStringNoCase,
                                              nullptr, isChained);
        QHashTable_AddElement(ptNoCase, "Alpha", Value(2));
        EXPECT_EQ(QHashTable_GetElement(ptNoCase, "aLPHA"), Value(2));
        // A key that is only a prefix of a stored one must not match.
        EXPECT_EQ(QHashTable_GetElement(ptNoCase, "alph"), nullptr);
        QHashTable_Delete(ptNoCase);
    }
    EXPECT_EQ(QHashTable_CompareStringNoCase("abc", "ABC"), 0);
    // Without folding, 'c' (99) would sort after 'D' (68) and the sign would be reversed.
    EXPECT_LT(QHashTable_CompareStringNoCase("abc", "ABD"), 0);
}

TEST(HashTable, DeletedSlotsKeepTheProbeChain) {
    // With HashZero the three keys take slots 0, 1 and 2 in the order they are added.
    QHashTable* ptTable = QHashTable_New(5, HashZero, QHashTable_CompareString, nullptr, 0);
    QHashTable_AddElement(ptTable, "k0", Value(10));
    QHashTable_AddElement(ptTable, "k1", Value(11));
    QHashTable_AddElement(ptTable, "k2", Value(12));
    // Slot 0 must be marked deleted and not empty, or the searches for k1 and k2, which start
    // there, would stop at once.
    QHashTable_RemoveElement(ptTable, "k0");
    EXPECT_EQ(QHashTable_GetElement(ptTable, "k1"), Value(11));
    EXPECT_EQ(QHashTable_GetElement(ptTable, "k2"), Value(12));
    EXPECT_EQ(QHashTable_GetElement(ptTable, "k0"), nullptr);
    // The deleted slot is reused by the next add.
    QHashTable_AddElement(ptTable, "k3", Value(13));
    // Without a copy function the table keeps the caller's key pointer, so the slot is checked by
    // address.
    EXPECT_EQ(static_cast<QHashTableSlot*>(ptTable->tPrivate.papxElement)[0].pxKey, (const void*)"k3");
    EXPECT_EQ(QHashTable_GetNumEntries(ptTable), 3u);
    QHashTable_Delete(ptTable);
}

TEST(HashTable, SearchesEndOnATableWithNoEmptySlot) {
    QHashTable* ptTable = QHashTable_New(5, HashZero, QHashTable_CompareString, nullptr, 0);
    const char* azKey[] = {"a", "b", "c", "d", "e"};
    // Five keys fill the five slots. A search for a missing key then meets no empty slot and has
    // to stop after one round.
    for (int i = 0; i < 5; i++) QHashTable_AddElement(ptTable, azKey[i], Value(i + 1));
    EXPECT_EQ(QHashTable_GetElement(ptTable, "absent"), nullptr);
    QHashTable_RemoveElement(ptTable, "c");  // every slot now used or deleted
    EXPECT_EQ(QHashTable_GetElement(ptTable, "absent"), nullptr);
    EXPECT_EQ(QHashTable_GetElement(ptTable, "e"), Value(5));
    {
        ErrorCapture tCapture;
#if Q_CHECKING
        // In a checking build, removing a missing key is fatal. Otherwise the call returns and the
        // four entries left after "c" went are still counted.
        EXPECT_THROW(QHashTable_RemoveElement(ptTable, "absent"), ErrorExit);
#else
        QHashTable_RemoveElement(ptTable, "absent");  // nothing to corrupt: nothing happens
        EXPECT_EQ(QHashTable_GetNumEntries(ptTable), 4u);
#endif
    }
    QHashTable_Delete(ptTable);
}

TEST(HashTable, LimitsThatWouldCorruptMemoryAreFatalInBothFlavours) {
    ErrorCapture tCapture;
    QHashTable* ptFull = QHashTable_New(2, HashZero, QHashTable_CompareString, nullptr, 0);
    QHashTable_AddElement(ptFull, "a", Value(1));
    QHashTable_AddElement(ptFull, "b", Value(2));
    // Both slots are taken, so a third key has nowhere to go, and probing on would never find a
    // place.
    EXPECT_THROW(QHashTable_AddElement(ptFull, "c", Value(3)), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("full"), std::string::npos);
    QHashTable_Delete(ptFull);

    QHashTable* ptBad = QHashTable_New(7, HashBeyond, QHashTable_CompareString, nullptr, 1);
    // The hash gives 7 where only buckets 0 to 6 exist. Lookup and add must both refuse it before
    // it is used as an index.
    EXPECT_THROW(QHashTable_GetElement(ptBad, "x"), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Error in hash function."), std::string::npos);
    EXPECT_THROW(QHashTable_AddElement(ptBad, "x", nullptr), ErrorExit);
    QHashTable_Delete(ptBad);
}

#if Q_CHECKING
// The assertions of the hash table read as the table's own checks, whatever form the code tests.
TEST(HashTable, AssertionsShowTheirOwnExpressionTexts) {
    ErrorCapture tCapture;
    QHashTable* ptBad = QHashTable_New(7, HashBeyond, QHashTable_CompareString, nullptr, 0);
    EXPECT_THROW(QHashTable_GetElement(ptBad, "x"), ErrorExit);
    const std::string& zText = ErrorCapture::Fatal().back();
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(zText.rfind("Assertion failed:\n\nExpression 'ptHashTable->tPrivate.pfHashFunction(ptHashTable->tPrivate."
                          "nHashTableSize, pxKey) < ptHashTable->tPrivate.nHashTableSize' (",
                          0),
              0u)
        << zText;
    EXPECT_NE(zText.find(").\n\nError in hash function."), std::string::npos) << zText;
    QHashTable_Delete(ptBad);

    // A missing key is its expression alone, with no text behind it.
    for (bool isFirst : {true, false}) {
        // One null key per call, so each parameter's own check has to fire.
        EXPECT_THROW(isFirst ? QHashTable_CompareString(nullptr, "a") : QHashTable_CompareString("a", nullptr), ErrorExit);
        const std::string& zKey = ErrorCapture::Fatal().back();
        EXPECT_EQ(zKey.rfind(isFirst ? "Assertion failed:\n\nExpression 'pxKey1' (" : "Assertion failed:\n\nExpression 'pxKey2' (", 0),
                  0u)
            << zKey;
        EXPECT_EQ(zKey.substr(zKey.size() - 3), ").\n") << zKey;
    }
}
#endif

// Map callback that notes the value, then removes the element being visited. Map must therefore
// not need that element once the callback returns.
static void RemoveVisited(QHashTable* ptTable, const void* pxKey, void* pxValue, void* pxContext) {
    static_cast<std::vector<intptr_t>*>(pxContext)->push_back(reinterpret_cast<intptr_t>(pxValue));
    QHashTable_RemoveElement(ptTable, pxKey);
}

TEST(HashTable, MapMayRemoveTheElementItVisits) {
    for (int isChained : {0, 1}) {
        QHashTable* ptTable = QHashTable_New(3, HashFirstChar, QHashTable_CompareString, nullptr, isChained);
        // 'a' and 'd' share bucket 1 ('a' = 97, 97 % 3 == 1; 'd' = 100 % 3 == 1); 'b' is in 2.
        const char* azKey[] = {"a1", "d1", "b1"};
        // In the open table a1 takes slot 1, d1 finds 1 taken and goes to 2, and b1 finds 2 taken
        // and wraps to 0.
        for (int i = 0; i < 3; i++) QHashTable_AddElement(ptTable, azKey[i], Value(i + 1));
        std::vector<intptr_t> anSeen;
        QHashTable_Map(ptTable, RemoveVisited, &anSeen);
        // Chained: bucket order, then chain order. Open: slot order ("b1" wrapped round to slot 0).
        EXPECT_EQ(anSeen, isChained ? (std::vector<intptr_t>{1, 2, 3}) : (std::vector<intptr_t>{3, 1, 2}));
        EXPECT_EQ(QHashTable_GetNumEntries(ptTable), 0u);
        QHashTable_Map(ptTable, RemoveVisited, &anSeen);  // an empty table visits nothing
        EXPECT_EQ(anSeen.size(), 3u);
        QHashTable_Delete(ptTable);
    }
}

TEST(HashTable, CopiedKeysOutliveTheCallersBuffer) {
    for (int isChained : {0, 1}) {
        QHashTable* ptTable = QHashTable_NewStringTable(31, 1, isChained);
        char zBuffer[16];
        for (int i = 0; i < 20; i++) {
            snprintf(zBuffer, sizeof(zBuffer), "key%d", i);
            // The same buffer is passed for all twenty keys, so a table that kept the pointer
            // would hold twenty equal keys.
            QHashTable_AddElement(ptTable, zBuffer, Value(i + 1));
        }
        strcpy(zBuffer, "garbage");
        EXPECT_EQ(QHashTable_GetElement(ptTable, "key7"), Value(8));
        QHashTable_RemoveElement(ptTable, "key7");
        EXPECT_EQ(QHashTable_GetElement(ptTable, "key7"), nullptr);
        QHashTable_RemoveAll(ptTable);
        EXPECT_EQ(QHashTable_GetNumEntries(ptTable), 0u);
        QHashTable_AddElement(ptTable, "again", Value(1));  // still usable after RemoveAll
        EXPECT_EQ(QHashTable_GetElement(ptTable, "again"), Value(1));
        QHashTable_Delete(ptTable);  // frees the copies (ASan checks)
    }
}

TEST(HashTable, ChurnAgreesWithAStandardMap) {
    // Few buckets and a weak hash make long probe chains, runs of deleted slots and wrap-around.
    for (int isChained : {0, 1}) {
        // Keys are copied because zKey lives for one step only. First letters a to h give just
        // eight home slots, 4 to 11.
        QHashTable* ptTable = QHashTable_New(31, HashFirstChar, QHashTable_CompareString, QHashTable_CopyString, isChained);
        std::unordered_map<std::string, intptr_t> tModel;
        std::mt19937 tRandom(11 + isChained);
        for (int nStep = 0; nStep < 20000; nStep++) {
            std::string zKey = std::string(1, (char)('a' + tRandom() % 8)) + std::to_string(tRandom() % 12);
            bool isPresent = tModel.count(zKey) != 0;
            // isPresent is tested first because tModel[zKey] would insert a missing key and spoil
            // the model.
            ASSERT_EQ(QHashTable_GetElement(ptTable, zKey.c_str()), isPresent ? Value(tModel[zKey]) : nullptr);
            if (isPresent && tRandom() % 2) {
                QHashTable_RemoveElement(ptTable, zKey.c_str());
                tModel.erase(zKey);
            } else if (!isPresent && tModel.size() < 30) {
                QHashTable_AddElement(ptTable, zKey.c_str(), Value(nStep + 1));
                tModel[zKey] = nStep + 1;
            }
            ASSERT_EQ(QHashTable_GetNumEntries(ptTable), tModel.size());
        }
        // Each step looks up only the key it drew, so this last pass checks all surviving entries
        // together.
        for (auto& [zKey, nValue] : tModel) EXPECT_EQ(QHashTable_GetElement(ptTable, zKey.c_str()), Value(nValue));
        QHashTable_Delete(ptTable);
    }
}
