// The game-item table (see netgameitem.h). Main thread only.
#include "net/netgameitem.h"

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/qreference.h"
#include "net/gamemsg.h"
#include "net/netgameslots.h"
#include "net/netlog.h"
#include "net/netmanager.h"

// Ties 16-bit ids to tasks in a fixed table, writes that table into GMIM bodies and merges
// received bodies back into it. SendAll has each live task fill in its record through the data
// event; Apply passes a record to the matching task through the update event, or has the item made
// through a slot. Items are dropped by mark and sweep: a table's first part marks entries stale,
// records clear the marks, and the last part deletes what is still marked. Everything shares one
// static state, whose type and events RegisterTaskType must set up first.
struct NetGameItemEntry {
    uint16 nId;  // 0 free
    // A reference, not a bare pointer: the task can go while the entry stays, and Entry_Task then
    // gives null.
    QTaskRef* ptTask;
    uint16 nDataSize;
    int isStale;
};

struct NetGameItemState {
    uint16 eType, eDataEvent, eUpdateEvent, eMessageEvent;
    uint8 isDataEventMade, isUpdateEventMade;  // by this module (else an item type made it first)
    uint16 nNextItemId, nItemCount;
    int32 nTotalDataSize;
    NetGameItemEntry atItems[NETGAMEITEM_MAX];
};
static NetGameItemState netgameitem;

uint16 NetworkGameItem_GetTaskType(void) { return netgameitem.eType; }
uint16 NetworkGameItem_GetDataEvent(void) { return netgameitem.eDataEvent; }
uint16 NetworkGameItem_GetUpdateEvent(void) { return netgameitem.eUpdateEvent; }

static QTask* Entry_Task(const NetGameItemEntry& e) {
    return e.ptTask ? (QTask*)QReference_GetObjectOrNull(e.ptTask) : nullptr;
}

// Leaves the item count and size total alone, so the caller must adjust them.
static void Entry_Clear(NetGameItemEntry& e) {
    if (e.ptTask) QReference_Delete(e.ptTask, &QTask_tQTaskRefMemPool);
    e = NetGameItemEntry{};
}

// Releases the references only; the tasks themselves are not deleted.
static void NetworkGameItem_ClearAll(void) {
    for (NetGameItemEntry& e : netgameitem.atItems) Entry_Clear(e);
    netgameitem.nNextItemId = 1;
    netgameitem.nItemCount = 0;
    netgameitem.nTotalDataSize = 0;
}

// Reserves nothing: the entry stays free until Create writes its id, so a second call before that
// gives the same index.
int32 NetworkGameItem_Alloc(void) {
    for (int32 i = 0; i < NETGAMEITEM_MAX; i++)
        if (netgameitem.atItems[i].nId == 0) return i;
    NetManager_Log("Too many game items!\n");
    return -1;
}

// Ids wrap from 65535 to 1, because 0 marks a free entry.
uint16 NetworkGameItem_NextId(void) {
    uint16 n = netgameitem.nNextItemId++;
    if (netgameitem.nNextItemId == 0) netgameitem.nNextItemId = 1;
    return n;
}

uint16 NetworkGameItem_Create(uint16 nId, QTask* ptTask, int32 nDataSize) {
    // The size limit guarantees that a record with its head fits a body of its own, which SendAll
    // relies on when it starts a new part.
    if (!ptTask || nDataSize < 0 || nDataSize > GAMEMSG_MAX_BODY - NETGAMEITEM_BODY_HEAD - NETGAMEITEM_RECORD_HEAD) return 0;
    int32 i = NetworkGameItem_Alloc();
    if (i < 0) return 0;
    if (nId == 0) {
        // The next id that no used entry holds.
        do nId = NetworkGameItem_NextId();
        while (NetworkGameItem_Find(nId));
    }
    NetGameItemEntry& e = netgameitem.atItems[i];
    e.nId = nId;
    e.ptTask = QTaskRef_New(ptTask, __FILE__, __LINE__);
    e.nDataSize = (uint16)nDataSize;
    e.isStale = 0;
    netgameitem.nItemCount++;
    netgameitem.nTotalDataSize += nDataSize + NETGAMEITEM_RECORD_HEAD;
    return nId;
}

static NetGameItemEntry* NetworkGameItem_Entry(uint16 nId) {
    // Free entries hold id 0, so without this test a search for 0 would return one of them.
    if (nId == 0) return nullptr;
    for (NetGameItemEntry& e : netgameitem.atItems)
        if (e.nId == nId) return &e;
    return nullptr;
}

void NetworkGameItem_Free(uint16 nId) {
    NetGameItemEntry* e = NetworkGameItem_Entry(nId);
    if (!e) return;
    // Must come before Entry_Clear, which wipes the size.
    netgameitem.nTotalDataSize -= e->nDataSize + NETGAMEITEM_RECORD_HEAD;
    Entry_Clear(*e);
    // Once the table is empty, numbering starts again at 1.
    if (--netgameitem.nItemCount == 0) netgameitem.nNextItemId = 1;
}

// Null means either an unknown id or an entry whose task is gone.
QTask* NetworkGameItem_Find(uint16 nId) {
    NetGameItemEntry* e = NetworkGameItem_Entry(nId);
    return e ? Entry_Task(*e) : nullptr;
}

int32 NetworkGameItem_Count(void) { return netgameitem.nItemCount; }

/*
==============================================================================
SENDING AND RECEIVING
==============================================================================
*/
static void NetworkGameItem_SendPart(std::vector<uint8>& tBody, int32 nRecords, uint16 nFlags, int32 nDestination) {
    // The count is written last, when it is known. At most 256 records leave bits 14 and 15 free
    // for the flags: 20 records in a middle part give 0xC014.
    Bytes_Put16(tBody.data() + 8, (uint16)(nRecords | nFlags));
    NetManager_SendMessage(0, tBody.data(), (int32)tBody.size(), nDestination, 1);
}

// An empty table still sends one body with count 0, and that makes the receiver drop its items
// other than doors.
void NetworkGameItem_SendAll(int32 nDestination) {
    std::vector<uint8> tBody(NETGAMEITEM_BODY_HEAD);
    Bytes_Put32(tBody.data(), GAMEMSG_CODE('G', 'M', 'I', 'M'));
    Bytes_Put32(tBody.data() + 4, (uint32)NetManager_GetNetTime());
    int32 nRecords = 0;
    uint16 nContinued = 0;
    for (NetGameItemEntry& e : netgameitem.atItems) {
        QTask* ptTask = e.nId ? Entry_Task(e) : nullptr;
        if (!ptTask) continue;
        int32 nRecord = NETGAMEITEM_RECORD_HEAD + e.nDataSize;
        // A body full: this part goes, the next one continues the table.
        if ((int32)tBody.size() + nRecord > GAMEMSG_MAX_BODY && nRecords > 0) {
            NetworkGameItem_SendPart(tBody, nRecords, (uint16)(nContinued | NETGAMEITEM_MORE), nDestination);
            // Cutting back to the head keeps the code and net time, so all parts carry the same
            // time.
            tBody.resize(NETGAMEITEM_BODY_HEAD);
            nRecords = 0;
            nContinued = NETGAMEITEM_CONTINUED;
        }
        size_t nAt = tBody.size();
        // The new bytes are zero, so data a task does not write goes out as zeros. Resizing may
        // move the buffer, so the record pointer is taken afterwards.
        tBody.resize(nAt + (size_t)nRecord);
        uint8* p = tBody.data() + nAt;
        Bytes_Put16(p, e.nId);
        Bytes_Put16(p + 2, e.nDataSize);
        Bytes_Put16(p + 4, QTask_GetType(ptTask));
        NetGameItemData tData{p + NETGAMEITEM_RECORD_HEAD, e.nDataSize};
        QTask_TriggerOptionalQTaskEvent(ptTask, netgameitem.eDataEvent, &tData);
        nRecords++;
    }
    NetworkGameItem_SendPart(tBody, nRecords, nContinued, nDestination);
}

bool NetworkGameItem_Apply(const uint8* pBody, int32 nLength) {
    if (nLength < NETGAMEITEM_BODY_HEAD) return false;
    uint16 nCount = Bytes_Get16(pBody + 8);
    uint16 nFlags = nCount & (NETGAMEITEM_MORE | NETGAMEITEM_CONTINUED);
    nCount &= (uint16)~(NETGAMEITEM_MORE | NETGAMEITEM_CONTINUED);
    if (nCount > NETGAMEITEM_MAX) {
        NetManager_Logf("GMIM: %d records are more than a table holds\n", nCount);
        return false;
    }
    uint16 eDoor = QTaskType_Find("Door");
    // Only a first part marks entries; the marks then last across calls until the final part.
    // Doors are left unmarked and so survive the sweep, but a door entry whose task is gone is
    // marked.
    if (!(nFlags & NETGAMEITEM_CONTINUED))
        for (NetGameItemEntry& e : netgameitem.atItems) {
            QTask* ptTask = e.nId ? Entry_Task(e) : nullptr;
            e.isStale = e.nId && !(ptTask && eDoor && QTask_IsQTaskTypeDerived(QTask_GetType(ptTask), eDoor));
        }
    int32 nAt = NETGAMEITEM_BODY_HEAD;
    bool isOk = true;
    for (int32 i = 0; i < nCount; i++) {
        // The head must lie inside the body before its three fields are read.
        if (nAt + NETGAMEITEM_RECORD_HEAD > nLength) {
            isOk = false;
            break;
        }
        uint16 nId = Bytes_Get16(pBody + nAt), nSize = Bytes_Get16(pBody + nAt + 2), eType = Bytes_Get16(pBody + nAt + 4);
        // With 40 bytes, a record at 30 with data size 6 would end at 42 and is refused. Id 0 is
        // refused as the mark of a free entry.
        if (nAt + NETGAMEITEM_RECORD_HEAD + nSize > nLength || nId == 0) {
            isOk = false;
            break;
        }
        const uint8* pData = pBody + nAt + NETGAMEITEM_RECORD_HEAD;
        NetGameItemEntry* e = NetworkGameItem_Entry(nId);
        QTask* ptTask = e ? Entry_Task(*e) : nullptr;
        if (ptTask) {
            // The same struct serves writing and reading, hence the cast; an update handler must
            // only read the data.
            NetGameItemData tData{const_cast<uint8*>(pData), nSize};
            QTask_TriggerOptionalQTaskEvent(ptTask, netgameitem.eUpdateEvent, &tData);
            e->isStale = 0;
        } else {
            // If the dead entry stayed, the check after creation would find its id and the new
            // task would not be registered.
            if (e) NetworkGameItem_Free(nId);  // its task is gone: the entry goes with it
            QTask* ptNew = Slots_Call(NetGame_GetSlots()->pfCreateItem, eType, pData, (int32)nSize, nId);
            // The slot may have registered the item already, and Create does not look for
            // duplicates. A null result just skips the record.
            if (ptNew && !NetworkGameItem_Entry(nId)) NetworkGameItem_Create(nId, ptNew, nSize);
        }
        nAt += NETGAMEITEM_RECORD_HEAD + nSize;
    }
    // Records before the bad one stay applied, but returning here skips the sweep, so a cut-off
    // body deletes nothing.
    if (!isOk) {
        NetManager_Log("GMIM: a record does not fit the body, the rest is dropped\n");
        return false;
    }
    if (nFlags & NETGAMEITEM_MORE) return true;
    for (NetGameItemEntry& e : netgameitem.atItems) {
        if (!e.nId || !e.isStale) continue;
        // Copied first, because deleting the task may free the entry and reset its id to 0; Free
        // then finds nothing and does no harm.
        uint16 nId = e.nId;
        QTask* ptTask = Entry_Task(e);
        if (ptTask) QTask_Delete(ptTask);
        NetworkGameItem_Free(nId);  // when its Delete handler did not
    }
    return true;
}

// GMIM comes from the server alone: a client's table is never applied or passed on.
static void NetworkGameItem_MessageHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    // Id 0 is the sender id SendAll uses.
    if (NetManager_IsServer() || ptMessage->nSenderId != 0) {
        NetManager_Logf("GMIM from [%d] dropped: game items come from the server\n", ptMessage->nSenderId);
        return;
    }
    NetworkGameItem_Apply(NetMessage_Body(ptMessage), NetMessage_BodyLength(ptMessage));
}

// Clearing on both create and delete means no entries carry over from one NetworkGameItem task to
// the next.
static void NetworkGameItem_CreateHandler(QTask*, void*) { NetworkGameItem_ClearAll(); }
static void NetworkGameItem_DeleteHandler(QTask*) { NetworkGameItem_ClearAll(); }

// The items' events by name: the item types that registered before the session made them for it,
// and they answer the events of that name, so the one of that name is taken.
static uint16 NetworkGameItem_Event(const char* zName, uint8* pisMade) {
    int32 n = QTask_FindEvent(zName, 1);
    *pisMade = n < 0;
    // A new event belongs to this module's type; the flag remembers that, so unregistering deletes
    // only events made here.
    return n >= 0 ? (uint16)n : QTask_NewQTaskEvent(netgameitem.eType, zName);
}

void NetworkGameItem_RegisterTaskType(void) {
    NetworkGameItem_ClearAll();
    // The type comes first, since the handlers and new events are attached to it.
    netgameitem.eType = QTaskType_New("NetworkGameItem", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(netgameitem.eType, QTASK_EVENT_CREATE, NetworkGameItem_CreateHandler, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(netgameitem.eType, QTASK_EVENT_DELETE, NetworkGameItem_DeleteHandler, __FILE__,
                                         __LINE__);
    netgameitem.eDataEvent = NetworkGameItem_Event("NetworkGI-GetItemData", &netgameitem.isDataEventMade);
    netgameitem.eUpdateEvent = NetworkGameItem_Event("NetworkGI-Update", &netgameitem.isUpdateEventMade);
    netgameitem.eMessageEvent = QTask_NewQTaskEvent(netgameitem.eType, "NetworkGM-GameItem");
    QTask_LinkQTaskEventHandler(netgameitem.eType, netgameitem.eMessageEvent, NetworkGameItem_MessageHandler, __FILE__,
                                __LINE__);
    // Done last, when the event and its handler are already in place for an arriving GMIM.
    NetManager_RegisterGameMessage(GAMEMSG_CODE('G', 'M', 'I', 'M'), netgameitem.eMessageEvent);
}

void NetworkGameItem_UnregisterTaskType(void) {
    // Undone in reverse: the message goes first so that no GMIM is routed to a deleted event, and
    // the type goes after its events.
    NetManager_UnregisterGameMessage(GAMEMSG_CODE('G', 'M', 'I', 'M'));
    NetworkGameItem_ClearAll();
    QTask_DeleteEvent(netgameitem.eMessageEvent);
    if (netgameitem.isUpdateEventMade) QTask_DeleteEvent(netgameitem.eUpdateEvent);
    if (netgameitem.isDataEventMade) QTask_DeleteEvent(netgameitem.eDataEvent);
    QTaskType_Delete(netgameitem.eType);
    netgameitem.eType = 0;
}
