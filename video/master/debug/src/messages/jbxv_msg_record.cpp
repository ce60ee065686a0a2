// The message records and dot counters of the debug shell. The rings are written by the main
// control, the conference media control and the codec task and read by the shell's thread: a
// lock per ring keeps each record whole and every index inside its ring.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "jbxv_msg_record_internal.h"
#include "video_master_internal.h"

JbxvMsgRecord *g_pVidMsgRecord = nullptr;
uint32_t g_udwVidMsgRecordCount = 0u;
uint32_t g_bVidMsgRecordFull = 0u;
JbxvMsgRecord *g_pJbxvCodecMsgRecord = nullptr;
uint32_t g_udwJbxvCodecMsgRecordCount = 0u;
uint32_t g_bJbxvCodecMsgRecordFull = 0u;
uint32_t g_ulJbxvtest[JBXV_CODEC_DOT_NUM];
uint32_t g_ulJbxvMcTest[JBXV_MC_DOT_NUM];

namespace {

std::mutex g_northRingLock;

JbxvNorthMsgRecordEntry g_north[JBXV_NORTH_MSG_RECORD_NUM];
uint32_t g_northNext = 0u;
uint32_t g_northValid = 0u;

// A ring of task messages: its exported storage and indexes, its lock and the ids it never keeps.
struct TaskRing {
    JbxvMsgRecord *&storage;
    uint32_t &next;
    uint32_t &full;
    const char *storageName;
    uint16_t notRecorded[2];
    uint32_t notRecordedNum;
    std::mutex lock;
};

// Decoder format reports and encoder parameter updates come too often to be worth a record.
TaskRing g_taskRing{g_pVidMsgRecord,    g_udwVidMsgRecordCount, g_bVidMsgRecordFull, "g_pVidMsgRecord",
                    {0x200Eu, 0x2014u}, 2u,                     {}};
// FEC encoder parameters change with every loss report.
TaskRing g_codecRing{g_pJbxvCodecMsgRecord, g_udwJbxvCodecMsgRecordCount, g_bJbxvCodecMsgRecordFull,
                     "g_pJbxvCodecMsgRecord", {0x601Eu, 0u}, 1u, {}};

JbxvMsgRecord *InitRing(TaskRing &ring)
{
    std::lock_guard<std::mutex> g(ring.lock);
    if (ring.storage == nullptr) {
        // Lives as long as the process: the shell may print it at any time.
        ring.storage = static_cast<JbxvMsgRecord *>(std::calloc(JBXV_MSG_RECORD_NUM, sizeof(JbxvMsgRecord)));
        if (ring.storage == nullptr) {
            VM_TRACE_ERR("%s is NULL!", ring.storageName);
            return nullptr;
        }
    }
    for (uint32_t i = 0u; i < JBXV_MSG_RECORD_NUM; ++i) {
        std::memset(&ring.storage[i], 0, sizeof ring.storage[i]);
        ring.storage[i].marker = JBXV_MSG_RECORD_MARKER;
    }
    ring.next = 0u;
    ring.full = 0u;
    return ring.storage;
}

void RecordInto(TaskRing &ring, const JBXV_S_MESSAGE *message, uint32_t receiver)
{
    std::lock_guard<std::mutex> g(ring.lock);
    if (ring.storage == nullptr || message == nullptr) {
        VM_TRACE_ERR("%s is NULL!", ring.storage == nullptr ? ring.storageName : "pMsg");
        return;
    }
    for (uint32_t i = 0u; i < ring.notRecordedNum; ++i) {
        if (ring.notRecorded[i] == message->usMsgID) {
            return;
        }
    }
    uint32_t index = ring.next;
    if (index >= JBXV_MSG_RECORD_NUM) {
        index = 0u;
        ring.full = 1u;
    }
    ring.next = index + 1u;
    JbxvMsgRecord &r = ring.storage[index];
    std::memcpy(&r.message, message, sizeof(JBXV_S_MESSAGE));
    JBXV_GetSysTimeEx(&r.time);
    r.receiver = receiver;
    r.marker = JBXV_MSG_RECORD_MARKER;
}

bool ReadRing(TaskRing &ring, uint32_t index, JbxvMsgRecord *out, uint32_t *next, uint32_t *full)
{
    std::lock_guard<std::mutex> g(ring.lock);
    if (ring.storage == nullptr || index >= JBXV_MSG_RECORD_NUM) {
        return false;
    }
    if (out != nullptr) {
        *out = ring.storage[index];
    }
    if (next != nullptr) {
        *next = ring.next;
    }
    if (full != nullptr) {
        *full = ring.full;
    }
    return true;
}

}  // namespace

void JBXV_InitialMsgRecord(void)
{
    (void)InitRing(g_taskRing);
}

void JBXV_RecordMsg(const JBXV_S_MESSAGE *message, uint32_t receiver)
{
    RecordInto(g_taskRing, message, receiver);
}

JbxvMsgRecord *JBXV_CODEC_InitialMsgRecord(void)
{
    return InitRing(g_codecRing);
}

void JBXV_CODEC_RecordMsg(const JBXV_S_MESSAGE *msg, uint32_t receiver)
{
    RecordInto(g_codecRing, msg, receiver);
}

// Counted from many tasks: relaxed increments, none lost.
void JBXV_TestDotAdd(uint32_t index)
{
    if (index < JBXV_CODEC_DOT_NUM) {
        (void)__atomic_fetch_add(&g_ulJbxvtest[index], 1u, __ATOMIC_RELAXED);
    }
}

void JBXV_McTestDotAdd(uint32_t index)
{
    if (index < JBXV_MC_DOT_NUM) {
        (void)__atomic_fetch_add(&g_ulJbxvMcTest[index], 1u, __ATOMIC_RELAXED);
    }
}

int JbxvInitNorthMsgRecord(void)
{
    std::lock_guard<std::mutex> g(g_northRingLock);
    g_northNext = 0u;
    g_northValid = 0u;
    return 0;
}

int JbxvNorthMsgRecord(const VyraVideoNorthMsgHeader *msg, const uint32_t *excluded, uint32_t excludedCount)
{
    if (msg == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> g(g_northRingLock);
    if (g_northNext >= JBXV_NORTH_MSG_RECORD_NUM) {
        g_northNext = 0u;
    }
    for (uint32_t i = 0u; excluded != nullptr && i < excludedCount; ++i) {
        if (excluded[i] == msg->msgId) {
            return 0;
        }
    }
    JbxvNorthMsgRecordEntry &e = g_north[g_northNext];
    e.header = *msg;
    JBXV_GetSysTimeEx(&e.time);
    g_northNext += 1u;
    if (g_northValid < JBXV_NORTH_MSG_RECORD_NUM) {
        g_northValid += 1u;
    }
    return 0;
}

bool JbxvMsgRecordRead(uint32_t index, JbxvMsgRecord *out, uint32_t *next, uint32_t *full)
{
    return ReadRing(g_taskRing, index, out, next, full);
}

bool JbxvCodecMsgRecordRead(uint32_t index, JbxvMsgRecord *out, uint32_t *next, uint32_t *full)
{
    return ReadRing(g_codecRing, index, out, next, full);
}

uint32_t JbxvNorthMsgRecordValid()
{
    std::lock_guard<std::mutex> g(g_northRingLock);
    return g_northValid;
}

bool JbxvNorthMsgRecordRead(uint32_t age, JbxvNorthMsgRecordEntry *out)
{
    std::lock_guard<std::mutex> g(g_northRingLock);
    if (age >= g_northValid || out == nullptr) {
        return false;
    }
    uint32_t newest = g_northNext == 0u ? JBXV_NORTH_MSG_RECORD_NUM - 1u : g_northNext - 1u;
    *out = g_north[(newest + JBXV_NORTH_MSG_RECORD_NUM - age) % JBXV_NORTH_MSG_RECORD_NUM];
    return true;
}

void JbxvMsgRecordSeamDropCodecRing()
{
    std::lock_guard<std::mutex> g(g_codecRing.lock);
    std::free(g_codecRing.storage);
    g_codecRing.storage = nullptr;
    g_codecRing.next = 0u;
    g_codecRing.full = 0u;
}
