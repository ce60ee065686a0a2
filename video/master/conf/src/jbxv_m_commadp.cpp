// The communication adapter between the local-stream task VLCM and the switch: the switch's
// registered channels with their buffer functions, and one ready ring per channel in which
// packets wait (in order) while the switch has no free buffer. A packet goes out directly only
// while its channel's ring is empty, so that a queued packet is never overtaken; the 10 ms tick
// drains the rings.
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

#include "conf_send_path.h"
#include "jbxv_codec_dec_ctrl.h"
#include "vyra_os_thread.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"

namespace {

// One waiting packet with what is needed to send it later. A slot is zeroed when its packet is
// taken out, so no old buffer pointer stays behind in the ring.
struct ReadySlot {
    uint32_t kind; // always 0 as written here
    uint16_t msgId;
    uint16_t subId;
    void *buffer; // the heap-3 packet buffer the ring owns
    uint32_t length;
};

// A circular queue: read is the oldest packet, write the next free slot. The two are equal both
// when the ring is empty and when it is full, so only count tells these cases apart. Pushes and
// pops change all of it under stJbxvQueueSem; count is atomic so that the empty and full tests can
// read it without the semaphore.
struct ReadyRing {
    uint32_t read;
    uint32_t write;
    std::atomic<uint32_t> count;
    ReadySlot slots[kJbxvReadySlots];
    OsSem stJbxvQueueSem;
};

// A registered channel. Its position in g_vid2Swh is also the index of its ring in
// m_aLocalReadyBuff and of its drop counter in g_ringFullDrops, so entries must not be moved once
// registered.
struct Vid2SwhEntry {
    uint32_t udwOutChnNo;
    JBXV_FXN_RETURN_SWH_BUFF returnFn;
    JBXV_FXN_ALLOC_SWH_BUFF allocFn;
    uint32_t ownerTask;
    char name[5];
    std::atomic<uint32_t> sendFailCnt;
    std::atomic<uint32_t> sentCnt;
};

struct Swh2VidEntry {
    JBXV_FXN_FREE_CLEAR_VID_BUFF fn;
    uint32_t index;
};

// Registration happens once at the switch's start-up; the packet path reads the count with
// acquire so that it sees every entry below it complete.
Vid2SwhEntry g_vid2Swh[kJbxvVid2SwhNum];
std::atomic<uint32_t> g_vid2SwhCount{0u};
Swh2VidEntry g_swh2Vid[kJbxvSwh2VidNum];
std::atomic<uint32_t> g_swh2VidCount{0u};
// Serialises registrations only. Lookups do not take it and rely on the order in which an entry
// and its count are written.
OsSem g_listSem;
std::once_flag g_listSemOnce;

ReadyRing m_aLocalReadyBuff[kJbxvVid2SwhNum];
std::atomic<uint32_t> g_ringFullDrops[kJbxvVid2SwhNum];
// Slots that the flush found with a null buffer or a length of 0.
std::atomic<uint32_t> g_bufferExceptions{0u};
// Over-long packets refused on the direct path. The flush counts its own over-long packets in the
// channel's sendFailCnt instead.
std::atomic<uint32_t> g_overLength{0u};
// Set by a push and cleared by start-up or by the clean-up outside a conference, not by a flush. A
// value of 1 therefore means that something was queued since then, not that a ring holds a packet
// now.
std::atomic<uint32_t> g_ringsHoldData{0u};
std::atomic<uint32_t> m_bVidTaskSynFlag{0u};

void RealSleep(uint32_t ms)
{
    OsSleepMs(ms);
}
std::atomic<JbxvCommAdpSleepFn> g_sleep{RealSleep};

// With a sleep of 1000 ms after each failed check, the wait for start-up gives up after about 3001
// seconds.
constexpr uint32_t kSynChecks = 3001u;

bool IsLocChn(uint32_t chnNo)
{
    return chnNo >= VIDEO_LOC_STREAM_FIRST && chnNo < VIDEO_LOC_STREAM_BUTT;
}

// The list index of a registered channel, or 12.
uint32_t FindIndex(uint32_t chnNo)
{
    // The scan starts at 0, so if a channel number was registered twice, the earlier entry and its
    // ring serve it.
    const uint32_t n = g_vid2SwhCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
        if (g_vid2Swh[i].udwOutChnNo == chnNo) {
            return i;
        }
    }
    return kJbxvVid2SwhNum;
}

void ReturnHeap3(void *buffer, uint32_t length)
{
    // The heap call reports failure with 0, the reverse of the send calls here, where 0 is
    // success.
    if (JBXV_ReturnBuffer_FuncLine(buffer, length, JBXV_BUFFER_QSEE, __func__, __LINE__) == 0) {
        CONF_FAIL("failed to return buff of HeapId[%d].", static_cast<int>(JBXV_BUFFER_QSEE));
    }
}

// Copies a packet into a switch buffer and sends it; false (switch buffer given back) when the
// copy or the send failed.
int SendToSwitch(uint16_t subId, void *swhBuf, const void *packet, uint32_t length)
{
    // The copy has no bound of its own, so both callers compare length with the heap size first.
    // The result is that of the message call, 0 for success. After a failure the switch buffer is
    // still the caller's, and both callers hand it back through returnFn; the packet buffer is not
    // touched in either case.
    std::memcpy(swhBuf, packet, length);
    JbxvSwhvSendRecord rec{TASKIDX_VLCM, TASKIDX_SWHV, kJbxvMsgLocalPacket, subId,
                           reinterpret_cast<uintptr_t>(swhBuf), length};
    return JBXV_SendMessageToSwhv(&rec);
}

// Queues a packet behind those already waiting. On 0 the ring owns the buffer; on 1 nothing was
// stored and the buffer is still the caller's to return. The channel number is the high byte of
// subId: 0x0503 belongs to channel 5.
uint32_t PushRing(uint16_t msgId, uint16_t subId, void *buffer, uint32_t length)
{
    const uint32_t chnNo = static_cast<uint32_t>(subId) >> 8;
    if (!IsLocChn(chnNo)) {
        CONF_FAIL("JBXV_SendToLocalReadyStm() ERROR! udwOutChnNo =%d\r\n", static_cast<int>(chnNo));
        return 1u;
    }
    const uint32_t idx = FindIndex(chnNo);
    if (idx >= kJbxvVid2SwhNum) {
        CONF_FAIL("JBXV_SendToLocalReadyStm() ERROR! udwOutChnNo %d is not registered!\r\n", static_cast<int>(chnNo));
        return 1u;
    }
    ReadyRing &r = m_aLocalReadyBuff[idx];
    JBXV_sm_p(&r.stJbxvQueueSem);
    if (r.count.load(std::memory_order_relaxed) >= kJbxvReadySlots) {
        JBXV_sm_v(&r.stJbxvQueueSem);
        CONF_FAIL("JBXV_SendToLocalReadyStm() ERROR! The Buff of Channel %d is FULL\r\n", static_cast<int>(chnNo));
        return 1u;
    }
    r.slots[r.write] = ReadySlot{0u, msgId, subId, buffer, length};
    // After the last slot, kJbxvReadySlots - 1, the index goes back to 0.
    r.write = (r.write + 1u) % kJbxvReadySlots;
    r.count.fetch_add(1u, std::memory_order_release);
    g_ringsHoldData.store(1u);
    JBXV_sm_v(&r.stJbxvQueueSem);
    // A queued packet leaves for the switch only through a flush, so each successful push signals
    // that the tick is wanted.
    JbxvSendTickWanted();
    return 0u;
}

}  // namespace

// ---- Start-up and registration -------------------------------------------------------------

void JbxvInitCounters(void)
{
    // Only registered entries are covered; a later registration zeroes its own counters.
    const uint32_t n = g_vid2SwhCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) {
        g_vid2Swh[i].sendFailCnt.store(0u);
        g_vid2Swh[i].sentCnt.store(0u);
    }
}

void JbxvInitCommAdpStartConf(void)
{
    JbxvInitCounters();
}

void JbxvInitCommAdp(void)
{
    // A second start-up (the service started again in one process) finds the semaphores made;
    // what a ring still held goes back to its heap before the lists are forgotten.
    static bool s_semsMade = false;
    std::call_once(g_listSemOnce, [] { (void)JbxvSemCreate(&g_listSem, 0, 1u); });
    if (s_semsMade) {
        // This has to run while g_vid2SwhCount still covers the old registrations. FindIndex looks
        // only below that count, so once it is 0 no ring would be found and the queued buffers
        // would never go back to their heap.
        JBXV_ClearLocalReadyStmFull();
    }
    for (auto &d : g_ringFullDrops) {
        d.store(0u);
    }
    g_bufferExceptions.store(0u);
    g_overLength.store(0u);
    g_vid2SwhCount.store(0u, std::memory_order_release);
    g_swh2VidCount.store(0u, std::memory_order_release);
    for (uint32_t i = 0; i < kJbxvVid2SwhNum; ++i) {
        ReadyRing &r = m_aLocalReadyBuff[i];
        r.read = 0u;
        r.write = 0u;
        r.count.store(0u);
        if (!s_semsMade && JbxvSemCreate(&r.stJbxvQueueSem, 0, 1u) != 0) {
            CONF_FAIL("JbxvSemCreate m_aLocalReadyBuff[%u].stJbxvQueueSem failed!", i);
        }
    }
    s_semsMade = true;
    g_ringsHoldData.store(0u);
    JbxvInitCounters();
    VM_TRACE_INFO("\nm_bVidTaskSynFlag = %d\n", 1);
    // Set last, so that a task leaving JBXV_WaitForVIDCTRLTaskSyn finds the lists and rings
    // already reset.
    m_bVidTaskSynFlag.store(1u);
}

uint32_t JBXV_WaitForVIDCTRLTaskSyn(void)
{
    for (uint32_t i = 0; i < kSynChecks; ++i) {
        if (m_bVidTaskSynFlag.load() != 0u) {
            return 1u;
        }
        g_sleep.load()(1000u);
    }
    // One more look, for a flag that was set during the last sleep.
    return m_bVidTaskSynFlag.load() != 0u ? 1u : 0u;
}

uint32_t JBXV_RegistVideoToSwitchQueue(const char *name, uint32_t chnNo, uint32_t ownerTask,
                                       JBXV_FXN_ALLOC_SWH_BUFF allocFn, JBXV_FXN_RETURN_SWH_BUFF returnFn)
{
    // Both buffer functions are required because the packet path calls them without a null test.
    // The upper limit on ownerTask is inclusive: TASKIDX_COMMON itself is accepted.
    if (allocFn == nullptr || returnFn == nullptr || !IsLocChn(chnNo) || ownerTask > TASKIDX_COMMON) {
        return 0u;
    }
    if (name == nullptr) {
        CONF_FAIL("strncpy_s Err.\n");
        return 0u;
    }
    std::call_once(g_listSemOnce, [] { (void)JbxvSemCreate(&g_listSem, 0, 1u); });
    JBXV_sm_p(&g_listSem);
    const uint32_t n = g_vid2SwhCount.load(std::memory_order_relaxed);
    if (n >= kJbxvVid2SwhNum) {
        JBXV_sm_v(&g_listSem);
        return 0u;
    }
    Vid2SwhEntry &e = g_vid2Swh[n];
    std::memset(e.name, 0, sizeof e.name);
    // The field was zeroed and at most four characters are copied into its five bytes, so the name
    // is always terminated. A longer one is cut: "ABCDE" is kept as "ABCD".
    std::strncpy(e.name, name, 4u);
    e.udwOutChnNo = chnNo;
    e.allocFn = allocFn;
    e.returnFn = returnFn;
    e.ownerTask = ownerTask;
    e.sendFailCnt.store(0u);
    e.sentCnt.store(0u);
    g_vid2SwhCount.store(n + 1u, std::memory_order_release);
    JBXV_sm_v(&g_listSem);
    return 1u;
}

// Stores the switch's free function and hands back its position in the list. When the registration
// is refused, for a null argument or a full list, *index is left as it was.
uint32_t JBXV_RegistSwitchToVideoFreeFunc(JBXV_FXN_FREE_CLEAR_VID_BUFF fn, uint8_t *index)
{
    if (fn == nullptr || index == nullptr) {
        return 0u;
    }
    std::call_once(g_listSemOnce, [] { (void)JbxvSemCreate(&g_listSem, 0, 1u); });
    JBXV_sm_p(&g_listSem);
    const uint32_t n = g_swh2VidCount.load(std::memory_order_relaxed);
    if (n >= kJbxvSwh2VidNum) {
        JBXV_sm_v(&g_listSem);
        return 0u;
    }
    g_swh2Vid[n] = Swh2VidEntry{fn, n};
    g_swh2VidCount.store(n + 1u, std::memory_order_release);
    JBXV_sm_v(&g_listSem);
    *index = static_cast<uint8_t>(n);
    return 1u;
}

// Looks a channel up for callers outside this adapter. Except when index is null, a failure also
// writes kJbxvVid2SwhNum, one past the last valid position, so the output alone shows whether the
// channel was found.
uint32_t JbxvGetIndexOfVid2SwhListbyChnNo(uint32_t chnNo, uint32_t *index)
{
    if (index == nullptr) {
        return 0u;
    }
    if (!IsLocChn(chnNo)) {
        CONF_FAIL("JbxvGetIndexOfVid2SwhListbyChnNo() ERROR! udwOutChnNo =%d\r\n", static_cast<int>(chnNo));
        *index = kJbxvVid2SwhNum;
        return 0u;
    }
    *index = FindIndex(chnNo);
    return *index < kJbxvVid2SwhNum ? 1u : 0u;
}

// ---- Rings ---------------------------------------------------------------------------------

uint32_t JBXV_IsLocalReadyStmEmpty(uint32_t chnNo)
{
    // A bad or unregistered channel also gives 0, so 0 is no proof that packets are waiting. The
    // answer is a momentary one, read without the ring's semaphore.
    if (!IsLocChn(chnNo)) {
        CONF_FAIL("JBXV_IsLocalReadyStmEmpty() ERROR! udwOutChnNo =%d\r\n", static_cast<int>(chnNo));
        return 0u;
    }
    const uint32_t idx = FindIndex(chnNo);
    if (idx >= kJbxvVid2SwhNum) {
        CONF_FAIL("JBXV_IsLocalReadyStmEmpty() ERROR! udwOutChnNo %d is not registered!\r\n", static_cast<int>(chnNo));
        return 0u;
    }
    return m_aLocalReadyBuff[idx].count.load(std::memory_order_acquire) == 0u ? 1u : 0u;
}

uint32_t JBXV_IsLocalReadyStmFull(uint32_t chnNo)
{
    if (!IsLocChn(chnNo)) {
        CONF_FAIL("JBXV_IsLocalReadyStmFull() ERROR! udwOutStmNo =%d\r\n", static_cast<int>(chnNo));
        return 0u;
    }
    const uint32_t idx = FindIndex(chnNo);
    if (idx >= kJbxvVid2SwhNum) {
        CONF_FAIL("JBXV_IsLocalReadyStmFull() ERROR! udwOutChnNo %d is not registered!\r\n", static_cast<int>(chnNo));
        return 0u;
    }
    // As with the empty test, 0 is also the answer for a channel that has no ring.
    return m_aLocalReadyBuff[idx].count.load(std::memory_order_acquire) >= kJbxvReadySlots ? 1u : 0u;
}

uint32_t JBXV_GetFromLocalReadyStm(uint32_t chnNo, uint16_t *msgId, uint16_t *subId, void **buffer, uint32_t *length,
                                   uint32_t *kind)
{
    // Only the lower bound is tested here. A number at or above VIDEO_LOC_STREAM_BUTT cannot have
    // been registered, so the lookup below fails for it and the call returns 0 without a log line.
    if (chnNo < VIDEO_LOC_STREAM_FIRST) {
        CONF_FAIL("JBXV_GetFromLocalReadyStm() ERROR! udwOutChnNo =%d\r\n", static_cast<int>(chnNo));
        return 0u;
    }
    if (msgId == nullptr || subId == nullptr || buffer == nullptr || length == nullptr || kind == nullptr) {
        CONF_FAIL("JBXV_GetFromLocalReadyStm() ERROR! Input parameter is NULL\r\n");
        return 0u;
    }
    const uint32_t idx = FindIndex(chnNo);
    if (idx >= kJbxvVid2SwhNum) {
        if (chnNo < VIDEO_LOC_STREAM_BUTT) {
            CONF_FAIL("JBXV_GetFromLocalReadyStm() ERROR! udwOutChnNo %d is not registered!\r\n",
                      static_cast<int>(chnNo));
        }
        return 0u;
    }
    ReadyRing &r = m_aLocalReadyBuff[idx];
    JBXV_sm_p(&r.stJbxvQueueSem);
    if (r.count.load(std::memory_order_relaxed) == 0u) {
        JBXV_sm_v(&r.stJbxvQueueSem);
        CONF_FAIL("JBXV_GetFromLocalReadyStm() ERROR! The Buff of Channel %d is EMPTY\r\n", static_cast<int>(chnNo));
        return 0u;
    }
    // The slot is copied as a whole under the semaphore, so the five outputs describe one packet.
    // It stays at the head, and the ring keeps the buffer, until JBXV_PopLocalReadyStm. The
    // semaphore is free between the two calls, so no one else may consume from the ring meanwhile;
    // FlushHead does both steps under one hold instead.
    const ReadySlot s = r.slots[r.read];
    JBXV_sm_v(&r.stJbxvQueueSem);
    *msgId = s.msgId;
    *subId = s.subId;
    *buffer = s.buffer;
    *length = s.length;
    *kind = s.kind;
    return 1u;
}

void JBXV_PopLocalReadyStm(uint32_t chnNo)
{
    if (!IsLocChn(chnNo)) {
        CONF_FAIL("JBXV_PopLocalReadyStm() ERROR! udwOutStmNo =%d\r\n", static_cast<int>(chnNo));
        return;
    }
    const uint32_t idx = FindIndex(chnNo);
    if (idx >= kJbxvVid2SwhNum) {
        CONF_FAIL("JBXV_PopLocalReadyStm() ERROR! udwChnNo %d is not registered!\r\n", static_cast<int>(chnNo));
        return;
    }
    ReadyRing &r = m_aLocalReadyBuff[idx];
    JBXV_sm_p(&r.stJbxvQueueSem);
    if (r.count.load(std::memory_order_relaxed) == 0u) {
        JBXV_sm_v(&r.stJbxvQueueSem);
        CONF_FAIL("JBXV_PopLocalReadyStm() ERROR! The Buff of Channel %d is EMPTY\r\n", static_cast<int>(chnNo));
        return;
    }
    // Removes the slot without returning its buffer to the heap. The caller must already have the
    // pointer from JBXV_GetFromLocalReadyStm and is the one to give it back.
    r.slots[r.read] = ReadySlot{};
    r.read = (r.read + 1u) % kJbxvReadySlots;
    r.count.fetch_sub(1u, std::memory_order_release);
    JBXV_sm_v(&r.stJbxvQueueSem);
}

void JbxvClearLocalOneReadyStmFull(uint32_t chnNo)
{
    VM_TRACE_INFO(" clear udwOutChnNo = %u  stm start\r\n", chnNo);
    if (chnNo >= VIDEO_LOC_STREAM_BUTT) {
        CONF_FAIL("VIDM_ClearLocalOneReadyStmFull() error udwOutChnNo = %u\r\n", chnNo);
        return;
    }
    const uint32_t idx = FindIndex(chnNo);
    if (idx >= kJbxvVid2SwhNum) {
        CONF_FAIL("VIDM_ClearLocalOneReadyStmFull() ERROR! udwChnNo %d is not registered!\r\n",
                  static_cast<int>(chnNo));
        return;
    }
    // Taken slot by slot under the ring's semaphore, so that a push of VLCM in between lands
    // behind the slots being cleared and is cleared with them or stays whole.
    ReadyRing &r = m_aLocalReadyBuff[idx];
    for (;;) {
        JBXV_sm_p(&r.stJbxvQueueSem);
        if (r.count.load(std::memory_order_relaxed) == 0u) {
            JBXV_sm_v(&r.stJbxvQueueSem);
            return;
        }
        const ReadySlot s = r.slots[r.read];
        r.slots[r.read] = ReadySlot{};
        r.read = (r.read + 1u) % kJbxvReadySlots;
        r.count.fetch_sub(1u, std::memory_order_release);
        JBXV_sm_v(&r.stJbxvQueueSem);
        // The heap call is made after the semaphore is released, so a push to this ring does not
        // wait for it. By then the slot is zeroed and nobody else can find the buffer.
        if (s.buffer != nullptr) {
            ReturnHeap3(s.buffer, s.length != 0u ? s.length : 1u);
        }
    }
}

void JBXV_ClearLocalReadyStmFull(void)
{
    for (uint32_t chn = VIDEO_LOC_STREAM_FIRST; chn < VIDEO_LOC_STREAM_BUTT; ++chn) {
        // Unregistered channels are passed over here because the clear itself would log an error
        // for each of them.
        if (FindIndex(chn) < kJbxvVid2SwhNum) {
            JbxvClearLocalOneReadyStmFull(chn);
        }
    }
}

void JBXV_CommadpReturnRtpBuff(uint32_t, void *buffer, uint32_t length)
{
    if (buffer == nullptr) {
        CONF_FAIL("%s is NULL!", "pRtpBuff");
        return;
    }
    ReturnHeap3(buffer, length != 0u ? length : 1u);
}

// ---- Sends ---------------------------------------------------------------------------------

int JBXV_SendMessageToSwhv(const JbxvSwhvSendRecord *msg)
{
    if (msg == nullptr) {
        return 1;
    }
    // A local packet goes to the switch under the id kJbxvMsgToSwitch; other ids pass unchanged.
    // The id fills the low half of the message word and subId the high half: id 0x0012 with subId
    // 0x0503 becomes 0x05030012.
    const uint16_t id = msg->msgId == kJbxvMsgLocalPacket ? kJbxvMsgToSwitch : msg->msgId;
    VyraVideoSendInfo info{msg->senderIdx, msg->receiverIdx,
                           static_cast<uint32_t>(id) | (static_cast<uint32_t>(msg->subId) << 16), msg->param1,
                           msg->param2, 0u};
    return JBXV_SendMessage(&info);
}

// For a local packet with a non-null buffer, this call takes the buffer over whatever the result:
// it goes back to heap 3 or into the ring, and the caller must not use it again. A return of 0
// means sent or queued, 1 means dropped. For other messages the pointer is only passed on as a
// parameter, and nothing is copied or returned here.
uint32_t JbxvSendMsgtoSWH(uint16_t msgId, uint16_t subId, void *buffer, uint32_t length)
{
    if (msgId != kJbxvMsgLocalPacket) {
        VyraVideoSendInfo info{TASKIDX_VLCM, TASKIDX_SWHV,
                               static_cast<uint32_t>(msgId) | (static_cast<uint32_t>(subId) << 16),
                               reinterpret_cast<uintptr_t>(buffer), length, 0u};
        return static_cast<uint32_t>(JBXV_SendMessage(&info));
    }
    if (buffer == nullptr) {
        CONF_FAIL("JbxvSendMsgtoSWH() ERROR! pLocalBuffer is NULL!\r\n");
        return 1u;
    }
    const uint32_t heapSize = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QSEE);
    if (heapSize == 0u) {
        CONF_FAIL("err to GetQueueSizeByQueueID!");
        ReturnHeap3(buffer, length);
        return 1u;
    }
    const uint32_t chnNo = static_cast<uint32_t>(subId) >> 8;
    const uint32_t idx = FindIndex(chnNo);
    if (!IsLocChn(chnNo) || idx >= kJbxvVid2SwhNum) {
        CONF_FAIL("JbxvSendMsgtoSWH() ERROR! udwChnNo %d is not registered!\r\n", static_cast<int>(chnNo));
        ReturnHeap3(buffer, length);
        return 1u;
    }
    Vid2SwhEntry &e = g_vid2Swh[idx];
    // The direct way needs an empty ring and a free switch buffer. If either is missing, or if the
    // send fails, control falls through to PushRing below.
    if (m_aLocalReadyBuff[idx].count.load(std::memory_order_acquire) == 0u) {
        void *swhBuf = e.allocFn(static_cast<int32_t>(length));
        if (swhBuf != nullptr) {
            // The length is tested only once a switch buffer is in hand. An over-long packet that
            // arrives while none is free is queued, and FlushHead applies the same limit when it
            // reaches the head.
            if (length > heapSize) {
                (void)e.returnFn(swhBuf, 1);
                ReturnHeap3(buffer, heapSize);
                CONF_FAIL("JbxvSendMsgtoSWH() ERROR! sdwLength = %d out of 2k!", static_cast<int>(length));
                g_overLength.fetch_add(1u, std::memory_order_relaxed);
                return 1u;
            }
            if (SendToSwitch(subId, swhBuf, buffer, length) == 0) {
                ReturnHeap3(buffer, length);
                e.sentCnt.fetch_add(1u, std::memory_order_relaxed);
                return 0u;
            }
            (void)e.returnFn(swhBuf, static_cast<int32_t>(length));
            // This is not the end of the packet: it still owns its heap-3 buffer and is queued for
            // the tick to try again. One packet can therefore raise sendFailCnt several times and
            // later sentCnt once.
            e.sendFailCnt.fetch_add(1u, std::memory_order_relaxed);
        }
    }
    // The channel was checked above, so a refusal at this point means that the ring is full. The
    // newest packet is then the one dropped, and those already waiting keep their places.
    if (PushRing(msgId, subId, buffer, length) == 0u) {
        return 0u;
    }
    CONF_FAIL("JbxvSendMsgtoSWH() ERROR!!! m_aLocalReadyBuff[%d] is full!!\r\n", static_cast<int>(idx));
    ReturnHeap3(buffer, length);
    g_ringFullDrops[idx].fetch_add(1u, std::memory_order_relaxed);
    return 1u;
}

// ---- The 10 ms flush -------------------------------------------------------------------------

void JbxvTimerSendStmStateCheck(void)
{
    // Outside a conference waiting packets are thrown away instead of sent. The flag spares the
    // walk over all channels on ticks where nothing has been queued since the last clean-up.
    if (JBXV_IsInConf() == 0u && g_ringsHoldData.load() != 0u) {
        JBXV_ClearLocalReadyStmFull();
        g_ringsHoldData.store(0u);
    }
}

namespace {

// One flush step of a ring: the head slot is read, sent and popped under the ring's semaphore,
// so that a clear from main control in between cannot give the same buffer back twice. False
// when the channel stops for this tick.
bool FlushHead(uint32_t chn, uint32_t idx, uint32_t heapSize)
{
    ReadyRing &r = m_aLocalReadyBuff[idx];
    Vid2SwhEntry &e = g_vid2Swh[idx];
    void *done = nullptr;
    uint32_t doneLen = 0u;
    bool goOn = true;
    JBXV_sm_p(&r.stJbxvQueueSem);
    if (r.count.load(std::memory_order_relaxed) == 0u) {
        JBXV_sm_v(&r.stJbxvQueueSem);
        return false;
    }
    const ReadySlot s = r.slots[r.read];
    // Two marks steer the end of the step: pop removes the head, goOn lets the caller try the next
    // one. A sent or empty head sets both, an over-long head is removed but ends the tick for this
    // channel, and a head that found no switch buffer or failed to send stays and ends it too.
    bool pop = true;
    if (s.buffer == nullptr || s.length == 0u) {
        // A slot with nothing to send is removed so that it cannot block the ring. It raises
        // sentCnt as well as the exception counter.
        g_bufferExceptions.fetch_add(1u, std::memory_order_relaxed);
        e.sentCnt.fetch_add(1u, std::memory_order_relaxed);
        done = s.buffer;
        doneLen = 1u;
    } else if (void *swhBuf = e.allocFn(static_cast<int32_t>(s.length)); swhBuf == nullptr) {
        // No switch buffer is free. The packet stays at the head so that the next tick starts with
        // it and the order is kept.
        pop = false;
        goOn = false;
    } else if (heapSize == 0u || s.length > heapSize) {
        CONF_FAIL("udwLength(%u) exceeds the limit or invail heapSize(%u)", s.length, heapSize);
        e.sendFailCnt.fetch_add(1u, std::memory_order_relaxed);
        (void)e.returnFn(swhBuf, 1);
        // A later try would meet the same limit, so the packet is dropped and its buffer returned;
        // left at the head it would hold up everything behind it.
        done = s.buffer;
        doneLen = heapSize != 0u ? heapSize : 1u;
        goOn = false;
    } else if (SendToSwitch(s.subId, swhBuf, s.buffer, s.length) != 0) {
        e.sendFailCnt.fetch_add(1u, std::memory_order_relaxed);
        (void)e.returnFn(swhBuf, static_cast<int32_t>(s.length));
        pop = false;
        goOn = false;
    } else {
        e.sentCnt.fetch_add(1u, std::memory_order_relaxed);
        done = s.buffer;
        doneLen = s.length;
    }
    if (pop) {
        r.slots[r.read] = ReadySlot{};
        r.read = (r.read + 1u) % kJbxvReadySlots;
        r.count.fetch_sub(1u, std::memory_order_release);
    }
    JBXV_sm_v(&r.stJbxvQueueSem);
    // The slot is already out of the ring here, so returning the buffer after the semaphore is
    // released cannot collide with a clear.
    if (done != nullptr) {
        ReturnHeap3(done, doneLen);
    } else if (pop) {
        CONF_FAIL("%s is NULL!", "pRtpBuff");
    }
    (void)chn;
    return goOn;
}

}  // namespace

void JbxvTimerSendStmToSWH(void)
{
    // Runs before the flush, so that packets left over from a conference that has ended are
    // discarded and not sent.
    JbxvTimerSendStmStateCheck();
    const uint32_t heapSize = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QSEE);
    for (uint32_t chn = VIDEO_LOC_STREAM_FIRST; chn < VIDEO_LOC_STREAM_BUTT; ++chn) {
        const uint32_t idx = FindIndex(chn);
        if (idx >= kJbxvVid2SwhNum) {
            continue;
        }
        // Drains one channel as far as the switch allows. With three packets waiting and two
        // switch buffers free, two are sent, the third fails to get a buffer and stays at the
        // head, and the loop moves to the next channel.
        while (FlushHead(chn, idx, heapSize)) {
        }
    }
    JbxvSendTickSettle();
}

// Looks at the rings themselves, because g_ringsHoldData stays set after a flush has emptied them.
bool JbxvReadyRingsHoldPackets()
{
    const uint32_t n = g_vid2SwhCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n && i < kJbxvVid2SwhNum; ++i) {
        if (m_aLocalReadyBuff[i].count.load(std::memory_order_acquire) != 0u) {
            return true;
        }
    }
    return false;
}

void JBXV_DealTimerSendStmToSWH(void)
{
    JbxvTimerSendStmToSWH();
}

// ---- The debug shell's view ----------------------------------------------------------------

void JbxvCommAdpGetView(JbxvCommAdpView *out)
{
    if (out == nullptr) {
        return;
    }
    *out = JbxvCommAdpView{};
    out->swh2VidCount = g_swh2VidCount.load(std::memory_order_acquire);
    out->vid2SwhCount = g_vid2SwhCount.load(std::memory_order_acquire);
    out->bufferExceptions = g_bufferExceptions.load();
    // Covers the whole table, registered or not. The values are read one after another without a
    // semaphore while packets may be moving, so a ring's read, write and count need not belong to
    // the same moment.
    for (uint32_t i = 0; i < kJbxvVid2SwhNum; ++i) {
        const Vid2SwhEntry &e = g_vid2Swh[i];
        JbxvCommAdpQueueView &q = out->queues[i];
        std::memcpy(q.name, e.name, sizeof e.name);
        q.chnNo = __atomic_load_n(&e.udwOutChnNo, __ATOMIC_RELAXED);
        q.psosQid = __atomic_load_n(&e.ownerTask, __ATOMIC_RELAXED);
        q.fail = e.sendFailCnt.load();
        q.ok = e.sentCnt.load();
        const ReadyRing &r = m_aLocalReadyBuff[i];
        out->rings[i] = {__atomic_load_n(&r.read, __ATOMIC_RELAXED), __atomic_load_n(&r.write, __ATOMIC_RELAXED),
                         r.count.load()};
    }
}

void JbxvCommAdpClearQueueCounters()
{
    // Walks every entry, unlike JbxvInitCounters, which stops at the registered ones.
    for (Vid2SwhEntry &e : g_vid2Swh) {
        e.sendFailCnt.store(0u);
        e.sentCnt.store(0u);
    }
}

// ---- Seams ---------------------------------------------------------------------------------

void JbxvCommAdpSeamSetQueueCounters(uint32_t index, uint32_t ok, uint32_t fail)
{
    if (index < kJbxvVid2SwhNum) {
        g_vid2Swh[index].sentCnt.store(ok);
        g_vid2Swh[index].sendFailCnt.store(fail);
    }
}

JbxvAdapterCounters JbxvCommAdpSeamCounters()
{
    JbxvAdapterCounters c{};
    for (uint32_t i = 0; i < kJbxvVid2SwhNum; ++i) {
        c.ringFullDrops[i] = g_ringFullDrops[i].load();
    }
    c.bufferExceptions = g_bufferExceptions.load();
    c.overLength = g_overLength.load();
    c.ringsHoldData = g_ringsHoldData.load();
    return c;
}

void JbxvCommAdpSeamResetCounters()
{
    for (auto &d : g_ringFullDrops) {
        d.store(0u);
    }
    // g_ringsHoldData is left alone: it is not a statistic but decides whether
    // JbxvTimerSendStmStateCheck clears the rings.
    g_bufferExceptions.store(0u);
    g_overLength.store(0u);
}

uint32_t JbxvCommAdpSeamSent(uint32_t index)
{
    return index < kJbxvVid2SwhNum ? g_vid2Swh[index].sentCnt.load() : 0u;
}

uint32_t JbxvCommAdpSeamSendFailed(uint32_t index)
{
    return index < kJbxvVid2SwhNum ? g_vid2Swh[index].sendFailCnt.load() : 0u;
}

uint32_t JbxvCommAdpSeamRingCount(uint32_t chnNo)
{
    const uint32_t idx = FindIndex(chnNo);
    return idx < kJbxvVid2SwhNum ? m_aLocalReadyBuff[idx].count.load() : 0u;
}

void JbxvCommAdpSeamSetSynFlag(uint32_t value)
{
    m_bVidTaskSynFlag.store(value);
}

void JbxvCommAdpSeamSetSleep(JbxvCommAdpSleepFn fn)
{
    // A null function puts the real sleep back, so the wait loop can call the pointer without
    // testing it.
    g_sleep.store(fn != nullptr ? fn : RealSleep);
}

void JbxvCommAdpSeamClearLists()
{
    // Only the counts go to 0; the rings keep their contents. Packets still queued can no longer
    // be found by channel number, so clear the rings first if their buffers matter.
    g_vid2SwhCount.store(0u, std::memory_order_release);
    g_swh2VidCount.store(0u, std::memory_order_release);
}

// ---- Wallpaper streams ----------------------------------------------------------------------
// VRMS paces the wallpaper decoders from its 10 ms tick: every paced tick each running location
// sends its current frame index to the decoder tasks of its processors, which hold the frames.

namespace {

constexpr uint16_t kMsgDecWpStm = 0x6010u;
constexpr uint32_t kWpMaxNodes = 500u;
constexpr uint64_t kWpMinTickMs = 6u;
constexpr uint32_t kWpPathLen = 256u;

JbxvWallpaperMnt g_wpMnt;
std::atomic<uint32_t> g_wpFrameRate{30u};
uint32_t g_wpTicks = 0u;
uint64_t g_wpLastMs = 0u;
// False until a tick has been accepted, so that the first one is not measured against a
// meaningless g_wpLastMs.
bool g_wpClockTaken = false;
uint32_t g_wpSendCalls = 0u;
uint32_t g_wpSkips = 0u;
uint32_t g_wpSent = 0u;
uint32_t g_wpSendFails = 0u;

uint64_t MonotonicMs()
{
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
std::atomic<uint64_t (*)()> g_wpClock{MonotonicMs};

// No wallpaper loaded, or none of its locations started: nothing for the tick to send.
bool WpIdle()
{
    return g_wpMnt.wallpaperMnt.load() != 1u ||
           (g_wpMnt.buff[0].isStart.load() != 1u && g_wpMnt.buff[1].isStart.load() != 1u);
}

bool WpLocation(uint32_t location)
{
    if (location >= JBX_V_WALLPAPER_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "wallpaperloc", location, "JBX_V_WALLPAPER_BUTT",
                  JBX_V_WALLPAPER_BUTT);
        return false;
    }
    return true;
}

JbxvStmWallpaperInfo *WpStream(uint32_t location)
{
    // The decoder record is the first member of the wallpaper record.
    return reinterpret_cast<JbxvStmWallpaperInfo *>(JBXV_StmWallPaperGetStmInfoPtrByLoc(location));
}

}  // namespace

JbxvWallpaperMnt *JBXV_GetWallpaperMntPtr(void)
{
    return &g_wpMnt;
}

void JbxvConfSeamSetWallpaperClock(uint64_t (*nowMs)())
{
    g_wpClock.store(nowMs != nullptr ? nowMs : MonotonicMs);
    // The next tick is accepted without a comparison, since a time from the old clock says nothing
    // about the new one.
    g_wpClockTaken = false;
    g_wpTicks = 0u;
}

void JbxvConfSeamResetWallpaper()
{
    g_wpMnt.wallpaperMnt.store(0u);
    for (JbxvWallpaperBuff &b : g_wpMnt.buff) {
        b.valid = 0u;
        b.isStart.store(0u);
        b.isDecOk.store(0u);
        b.frameNum = 0u;
        b.nodeIndex.store(0u);
    }
    g_wpFrameRate.store(30u);
    g_wpTicks = 0u;
    g_wpClockTaken = false;
    JbxvStmWallpaperTickIdle(nullptr);
}

uint32_t JbxvSetWallpaperSendStmStart(uint32_t isStart, uint32_t location)
{
    if (!WpLocation(location)) {
        return 1u;
    }
    g_wpMnt.buff[location].isStart.store(static_cast<uint8_t>(isStart));
    // A start or a stop sends the location back to its first frame.
    g_wpMnt.buff[location].nodeIndex.store(0u);
    // Tested after isStart is stored, so that this call's own change counts. If no wallpaper is
    // loaded yet, the tick is requested later by JbxvLoadWallpaper265Stm.
    if (!WpIdle()) {
        JbxvStmWallpaperTickNeeded();
    }
    VM_LOG_INFO("wallpaperloc[%d] isStart[%d]", static_cast<int>(location), static_cast<int>(isStart & 0xFFu));
    return 0u;
}

// Holds or releases a location's progress: while isDecOk is 0, JBXV_SendOneFrameWallpaperStm keeps
// sending the same frame index.
uint32_t JbxvSetWallpaperSendStmStartP(uint32_t isDecOk, uint32_t location)
{
    if (!WpLocation(location)) {
        return 1u;
    }
    g_wpMnt.buff[location].isDecOk.store(static_cast<uint8_t>(isDecOk));
    VM_LOG_INFO("wallpaperloc[%d] isDecOk[%d]", static_cast<int>(location), static_cast<int>(isDecOk & 0xFFu));
    return 0u;
}

uint32_t JBXV_SendOneFrameWallpaperStm(void)
{
    ++g_wpSendCalls;
    if (WpIdle()) {
        ++g_wpSkips;
        return 0u;
    }
    for (uint32_t loc = 0; loc < JBX_V_WALLPAPER_BUTT; ++loc) {
        JbxvStmWallpaperInfo *stm = WpStream(loc);
        if (stm == nullptr) {
            continue;
        }
        const JbxvDecCpuIdArr &cpus = stm->dec.pstDecCpuIdArr;
        if (cpus.actualIndex > JBXV_DEC_CPU_ID_NUM) {
            CONF_FAIL("actualIndex:%u exceed limit!", cpus.actualIndex);
            return 1u;
        }
        // Each location is left out by its own isStop. The isStart marks count only in WpIdle,
        // which looks at both locations together.
        if (stm->isStop == 1u) {
            continue;
        }
        JbxvWallpaperBuff &b = g_wpMnt.buff[loc];
        for (uint32_t i = 0; i < cpus.actualIndex; ++i) {
            const uint32_t index = b.nodeIndex.load();
            if (index >= kWpMaxNodes) {
                CONF_FAIL("nodeindex:%u exceed limit!", index);
                return 1u;
            }
            const TagJbxvSmsg req{0u, 0u, kMsgDecWpStm, static_cast<uint16_t>(loc), index, 0u};
            const int rc = JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpus.cpuId[i], TASKIDX_VDECSTM, req);
            // The first failed send ends the whole call, so later processors and locations get
            // nothing this time. The index has not moved yet, and the next call sends the same
            // frame again.
            if (rc != 0) {
                ++g_wpSendFails;
                CONF_FAIL("fail to send one frame msg , ret[0x%x].", static_cast<uint32_t>(rc));
                return 1u;
            }
            ++g_wpSent;
        }
        if (b.isDecOk.load() != 0u && cpus.actualIndex != 0u) {
            const uint32_t next = b.nodeIndex.load() + 1u;
            // Wraps to the first frame at the end of the stream: a frameNum of 3 gives the indexes
            // 0, 1, 2, 0. With a frameNum of 0 there is no wrap.
            b.nodeIndex.store(b.frameNum != 0u && next >= b.frameNum ? 0u : next);
        }
    }
    return 0u;
}

uint32_t JBXV_DealWallpaperTimerMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CONF_FAIL("%s is NULL!", "userMsg");
        return 1u;
    }
    if (WpIdle()) {
        // Nothing to show: the tick stops until a wallpaper is loaded and started.
        JbxvStmWallpaperTickIdle(WpIdle);
        return 0u;
    }
    const uint64_t now = g_wpClock.load()();
    // The gap is measured from the last accepted tick. With ticks at 100, 103 and 107 ms, the
    // second is ignored and the third accepted, being 7 ms after the first. Ignored ticks do not
    // raise g_wpTicks, so they do not disturb the pattern below.
    if (g_wpClockTaken && now - g_wpLastMs < kWpMinTickMs) {
        return 0u; // a queued burst of ticks does not speed the wallpaper up
    }
    g_wpClockTaken = true;
    g_wpLastMs = now;
    const uint32_t n = ++g_wpTicks;
    const uint32_t rate = g_wpFrameRate.load();
    bool send = false;
    // At 10 ms a tick, 25 frames a second means one frame every 40 ms, so each fourth tick sends.
    // 30 frames a second has no whole number of ticks per frame; three sends in every ten ticks
    // give the right average, with gaps of 3, 3 and 4 ticks.
    if (rate == 25u) {
        send = n % 4u == 0u;
    } else if (rate == 30u) {
        const uint32_t r = n % 10u;
        send = r == 2u || r == 5u || r == 8u;
    } else {
        CONF_FAIL("get wallpaperFrameRate(%u) err!", rate);
        return 1u;
    }
    if (send) {
        const uint32_t rc = JBXV_SendOneFrameWallpaperStm();
        if (rc != 0u) {
            CONF_FAIL("fail to deal wallpaper time msg , ret[0x%x].", rc);
            return 1u;
        }
    }
    return 0u;
}

uint32_t JBXV_DealWallpaperOutputFrameRateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CONF_FAIL("%s is NULL!", "userMsg");
        return 1u;
    }
    // The rate is stored unchecked. Only 25 and 30 have a pattern in JBXV_DealWallpaperTimerMsg;
    // with another value each paced tick logs an error and sends nothing.
    const auto rate = static_cast<uint32_t>(msg->ulParam1);
    if (g_wpFrameRate.exchange(rate) != rate) {
        VM_LOG_INFO("set WallpaperFrameRate[%u]", rate);
    }
    return 0u;
}

uint32_t JBXV_DealSetWallpaperDecStateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CONF_FAIL("%s is NULL!", "userMsg");
        return 1u;
    }
    const auto location = static_cast<uint32_t>(msg->ulParam1);
    if (location >= JBX_V_WALLPAPER_BUTT) {
        return 0u;
    }
    JbxvStmWallpaperInfo *stm = WpStream(location);
    if (stm == nullptr) {
        CONF_FAIL("%s is NULL!", "stmInfo");
        return 1u;
    }
    stm->isStop = msg->ulParam2;
    JbxvStmWallpaperInfo *left = WpStream(0u);
    JbxvStmWallpaperInfo *right = WpStream(1u);
    if (left == nullptr || right == nullptr) {
        CONF_FAIL("%s is NULL!", left == nullptr ? "leftWpStmInfo" : "rightWpStmInfo");
        return 1u;
    }
    // Read after the new state is stored, so the location just changed is included. A message that
    // leaves both running resets both indexes, even if neither had been stopped before.
    if (left->isStop == 0u && right->isStop == 0u) {
        // Both running: the two wallpapers restart together.
        g_wpMnt.buff[0].nodeIndex.store(0u);
        g_wpMnt.buff[1].nodeIndex.store(0u);
    }
    VM_LOG_INFO("Set wallpaper location = %d, isStop = %d", static_cast<int>(location),
                static_cast<int>(msg->ulParam2));
    return 0u;
}

// Reads two full 256-byte slots whatever the string lengths, so paths must point to at least 512
// bytes; JBXV_DealWallpaperMsg checks that. It replaces the loaded wallpaper and returns 0 only if
// the frames of both streams could be counted.
uint32_t JbxvLoadWallpaper265Stm(const char *paths)
{
    if (paths == nullptr) {
        CONF_FAIL("%s is NULL!", "param");
        return 1u;
    }
    // Two 256-byte path strings, left then right, each ended within its slot.
    char path[JBX_V_WALLPAPER_BUTT][kWpPathLen];
    for (uint32_t loc = 0; loc < JBX_V_WALLPAPER_BUTT; ++loc) {
        std::memcpy(path[loc], paths + loc * kWpPathLen, kWpPathLen);
        path[loc][kWpPathLen - 1u] = '\0';
    }
    // The loaded mark is taken away before anything else changes. WpIdle then reports idle and the
    // tick sends nothing while the records are rewritten. If counting fails below, the mark stays
    // 0 and the previous wallpaper is not restored.
    if (g_wpMnt.wallpaperMnt.exchange(0u) == 1u) {
        ++g_wpMnt.stat[0];
    }
    for (JbxvWallpaperBuff &b : g_wpMnt.buff) {
        // Only the start and format marks survive a new load.
        b.valid = 0u;
        b.frameNum = 0u;
        b.nodeIndex.store(0u);
    }
    uint32_t frames[JBX_V_WALLPAPER_BUTT] = {0u, 0u};
    for (uint32_t loc = 0; loc < JBX_V_WALLPAPER_BUTT; ++loc) {
        const int rc = JBXV_CodecCountWallpaperFrames(path[loc], &frames[loc]);
        if (rc != 0) {
            CONF_FAIL("read stm by frame error! ret:%u", static_cast<uint32_t>(rc));
            return 1u;
        }
    }
    // Stored only after both counts have succeeded, so a failure on the second stream does not
    // leave the first marked valid.
    for (uint32_t loc = 0; loc < JBX_V_WALLPAPER_BUTT; ++loc) {
        g_wpMnt.buff[loc].frameNum = frames[loc];
        g_wpMnt.buff[loc].nodeIndex.store(0u);
        g_wpMnt.buff[loc].valid = 1u;
    }
    // Different lengths are logged but accepted. Each location wraps at its own frameNum, so with
    // 100 and 120 frames the two no longer restart at the same time.
    if (frames[0] != frames[1]) {
        CONF_FAIL("mainframe is not equal to slaveframe main:%u slave:%u", frames[0], frames[1]);
    }
    ++g_wpMnt.stat[0];
    g_wpMnt.wallpaperMnt.store(1u);
    // A location may have been started before the load, when there was nothing to send and the
    // tick could stop; it has to be requested again here.
    if (!WpIdle()) {
        JbxvStmWallpaperTickNeeded();
    }
    VM_LOG_INFO("load wall paper success! main frameNum:%u, slave frameNum:%u", frames[0], frames[1]);
    return 0u;
}

uint32_t JBXV_DealWallpaperMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CONF_FAIL("%s is NULL!", "userMsg");
        return 1u;
    }
    VM_LOG_INFO("set wall paper path");
    uint32_t rc = 1u;
    auto *buf = reinterpret_cast<char *>(msg->ulParam1);
    // The buffer must hold both path slots, 2 x 256 = 512 bytes, because the load copies them
    // whole. A shorter one is refused, and rc keeps its initial 1.
    if (buf != nullptr && msg->ulParam2 >= JBX_V_WALLPAPER_BUTT * kWpPathLen) {
        rc = JbxvLoadWallpaper265Stm(buf);
    } else {
        CONF_FAIL("%s is NULL!", "param");
    }
    if (rc != 0u) {
        CONF_FAIL("deal wall paper path msg error ! ret:%u", rc);
    }
    // This handler owns the message's buffer and returns it after success and failure alike. That
    // is possible because the load works on its own copies of the paths.
    if (buf != nullptr) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, msg->ulParam2, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
    return rc;
}
