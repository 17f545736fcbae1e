// The game-item table as a client keeps it: ids, the tables the server sends (in one body or in
// parts) and what a client makes of them.
#include <gtest/gtest.h>

#include <vector>

#include "base/bytes.h"
#include "net/gamemsg.h"
#include "net/netgameitem.h"
#include "netengine.h"
#include "support/netgame_fake.h"

namespace {

// Drives the client's item table through Create, Find, Free and Apply, with bare tasks for items
// and table bodies built by hand. SetUp starts the engine, registers two task types and installs
// slots whose create hook makes tasks for one of them; Apply reaches that hook for ids the table
// lacks, so tMade shows what a body caused to be made. Both New and the hook pass their tasks
// through Keep, and TearDown deletes the ones still alive before it removes the slots and stops
// the engine.
class GameItemTest : public ::testing::Test {
protected:
    NetGameSlotsFake tGame;
    uint16 ePickup = 0, eDoor = 0;
    std::vector<QTask*> tMade;
    std::vector<QTaskRef*> tKept;  // every task a test makes, deleted at its end if still there
    // Holds a reference beside the plain pointer because a test or the table may delete the task
    // first; TearDown could not tell that from the pointer alone.
    QTask* Keep(QTask* p) {
        tKept.push_back(QTaskRef_New(p, __FILE__, __LINE__));
        return p;
    }
    void SetUp() override {
        NetEngine::Start([](const char*) {}, 3);
        ePickup = QTaskType_New("TestPickup", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
        eDoor = QTaskType_New("Door", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
        tGame.pfCreateItem = [this](uint16 eType, const uint8*, int32, uint16) -> QTask* {
            // Only pickups can be made here, so a door in the table has to come from the test
            // itself.
            if (eType != ePickup) return nullptr;
            QTask* p = Keep(QTask_New(nullptr, ePickup, nullptr, __FILE__, __LINE__));
            tMade.push_back(p);
            return p;
        };
        tGame.Install();
    }
    void TearDown() override {
        for (QTaskRef*& p : tKept) QTaskRef_DeleteTask(&p);
        tGame.Remove();
        NetEngine::Stop();
    }
    QTask* New(uint16 eType) { return Keep(QTask_New(nullptr, eType, nullptr, __FILE__, __LINE__)); }
    // A table body listing (id, type, data size) records; nFlags in the count's top bits.
    static std::vector<uint8> Table(const std::vector<std::vector<uint16>>& tRecords, uint16 nFlags = 0) {
        std::vector<uint8> a(NETGAMEITEM_BODY_HEAD);
        Bytes_Put32(a.data(), GAMEMSG_CODE('G', 'M', 'I', 'M'));
        Bytes_Put16(a.data() + 8, (uint16)(tRecords.size() | nFlags));
        for (const std::vector<uint16>& r : tRecords) {
            // An offset, not a pointer, since resize may move the bytes. The triple's order
            // differs from the body's: {9, ePickup, 3} puts 9 at n, the size 3 at n + 2 and the
            // type at n + 4, then three zero bytes of data after the head.
            size_t n = a.size();
            a.resize(n + NETGAMEITEM_RECORD_HEAD + r[2]);
            Bytes_Put16(a.data() + n, r[0]);
            Bytes_Put16(a.data() + n + 2, r[2]);
            Bytes_Put16(a.data() + n + 4, r[1]);
        }
        return a;
    }
};

TEST_F(GameItemTest, IdsRestartAtOneWhenTheTableEmpties) {
    QTask* a[3] = {New(ePickup), New(ePickup), New(ePickup)};
    // Id 0 asks the table to choose, which gives 1, 2 and 3 here; another id, as in the tests
    // below, is taken as it stands.
    for (int i = 0; i < 3; i++) EXPECT_EQ(NetworkGameItem_Create(0, a[i], 8), i + 1);
    for (int i = 0; i < 3; i++) NetworkGameItem_Free((uint16)(i + 1));
    EXPECT_EQ(NetworkGameItem_Create(0, a[0], 8), 1);
    for (QTask* p : a) QTask_Delete(p);
}

TEST_F(GameItemTest, ATableDropsWhatItNoLongerListsButNotADoorAndMakesWhatItLacks) {
    QTask* ptPickup = New(ePickup);
    QTask* ptDoor = New(eDoor);
    ASSERT_EQ(NetworkGameItem_Create(5, ptPickup, 4), 5);
    ASSERT_EQ(NetworkGameItem_Create(6, ptDoor, 4), 6);
    std::vector<uint8> a = Table({{9, ePickup, 3}});  // an unknown pickup, the others missing
    EXPECT_TRUE(NetworkGameItem_Apply(a.data(), (int32)a.size()));
    EXPECT_EQ(NetworkGameItem_Find(5), nullptr);
    EXPECT_EQ(NetworkGameItem_Find(6), ptDoor);
    ASSERT_EQ(tMade.size(), 1u);
    EXPECT_EQ(NetworkGameItem_Find(9), tMade[0]);
    QTask_Delete(ptDoor);
}

TEST_F(GameItemTest, ATableInPartsDropsOnlyAfterItsLastPart) {
    QTask* ptPickup = New(ePickup);
    ASSERT_EQ(NetworkGameItem_Create(7, ptPickup, 0), 7);
    std::vector<uint8> a = Table({{1, ePickup, 2}}, NETGAMEITEM_MORE);
    std::vector<uint8> b = Table({{7, ePickup, 0}}, NETGAMEITEM_CONTINUED);
    EXPECT_TRUE(NetworkGameItem_Apply(a.data(), (int32)a.size()));
    EXPECT_EQ(NetworkGameItem_Find(7), ptPickup);  // not dropped before the table is whole
    EXPECT_TRUE(NetworkGameItem_Apply(b.data(), (int32)b.size()));
    EXPECT_EQ(NetworkGameItem_Find(7), ptPickup);
    // The second part lists 7 alone, yet 1 stays: what the first part listed still counts when the
    // last part decides what to drop.
    EXPECT_NE(NetworkGameItem_Find(1), nullptr);
    EXPECT_EQ(NetworkGameItem_Count(), 2);
}

TEST_F(GameItemTest, ARecordPastTheBodyStopsTheTable) {
    std::vector<uint8> a = Table({{3, ePickup, 8}});
    // The record still claims 8 bytes of data but 7 are left, so Apply fails and makes no item.
    a.resize(a.size() - 1);
    EXPECT_FALSE(NetworkGameItem_Apply(a.data(), (int32)a.size()));
    EXPECT_EQ(NetworkGameItem_Count(), 0);
    std::vector<uint8> b = Table({});
    Bytes_Put16(b.data() + 8, 300);  // more records than a table holds
    EXPECT_FALSE(NetworkGameItem_Apply(b.data(), (int32)b.size()));
}

TEST_F(GameItemTest, The257thItemIsRefusedNotFatal) {
    std::vector<QTask*> t;
    for (int i = 0; i < NETGAMEITEM_MAX; i++) {
        t.push_back(New(ePickup));
        ASSERT_NE(NetworkGameItem_Create(0, t.back(), 1), 0);
    }
    QTask* ptMore = New(ePickup);
    // 0 is the refusal, which is why the loop above checks that each id differs from it.
    EXPECT_EQ(NetworkGameItem_Create(0, ptMore, 1), 0);
    QTask_Delete(ptMore);
    for (QTask* p : t) QTask_Delete(p);
}

}  // namespace
