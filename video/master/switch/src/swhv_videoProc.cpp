// The empty queues of the switch's data channels: each channel's share of its direction's
// 2048-byte pool, its balances for buffers still out with the video side when the allotment
// shrinks, and the per-channel callbacks the video side reaches them through. Every touch of a
// channel's queue, statistics and balances happens under that channel's semaphore; a pool's
// semaphore may be taken inside it, never the other way round.
#include <atomic>
#include <cstring>

#include "swhv_internal.h"
#include "vyra_video_conf.h"

namespace {

BiDirQueue g_emptyQue[SWHV_CHAN_NUM];
SwhvHandle g_emptySlots[SWHV_CHAN_NUM][SWHV_EMPTY_QUE_SLOTS];

SWHV_S2V_DATA_CHAN_S g_s2vRec[SWHV_REM_CHAN_NUM];
SWHV_V2S_DATA_CHAN_S g_v2sRec[SWHV_LOC_CHAN_NUM];
std::atomic<SWHV_S2V_DATA_CHAN_S *> g_pstS2VDataChan[SWHV_REM_CHAN_NUM];
std::atomic<SWHV_V2S_DATA_CHAN_S *> g_pstV2SDataChan[SWHV_LOC_CHAN_NUM];
bool g_chanSemCreated[SWHV_REM_CHAN_NUM + SWHV_LOC_CHAN_NUM];
// Whether channel n's full-buffer message queue exists (its id may be 0).
bool g_fullQueMade[SWHV_LOC_CHAN_NUM];

constexpr uint16_t kSwhvVrmsTaskIdx = 13;
constexpr uint32_t kSwhvTaskIdx = 17;
// The full-buffer message queue of a video-to-switch data channel: 200 messages.
constexpr uint32_t kSwhvFullQueueBytes = 6400;


SWHV_S2V_DATA_CHAN_S *S2VChan(uint32_t chanNo)
{
    return chanNo < SWHV_REM_CHAN_NUM ? g_pstS2VDataChan[chanNo].load(std::memory_order_acquire) : nullptr;
}

SWHV_V2S_DATA_CHAN_S *V2SChan(uint32_t index)
{
    return index < SWHV_LOC_CHAN_NUM ? g_pstV2SDataChan[index].load(std::memory_order_acquire) : nullptr;
}

BiDirQueue *Ring(SwhvHandle h)
{
    return reinterpret_cast<BiDirQueue *>(h);
}

// What a switch channel number names: the channel's lock, its statistics and balances.
struct ChanView {
    OsSem *sem;
    const char *semName;
    SwhQueInfo *info;
    uint32_t *chanBalance;
    SwhvHandle pool;
    bool s2v;
};

bool ViewOf(uint32_t chanNo, ChanView *v)
{
    if (chanNo < SWHV_REM_CHAN_NUM) {
        SWHV_S2V_DATA_CHAN_S *c = S2VChan(chanNo);
        if (c == nullptr) {
            return false;
        }
        *v = {&m_audwSwhSemID[chanNo], kSwhvS2VSemName, &c->stEmptyQueInfo, &c->udwBalanceBetweenChanAndQue,
              SwhGetSwhToVidBufPoolHandle(), true};
        return true;
    }
    SWHV_V2S_DATA_CHAN_S *c = chanNo < SWHV_CHAN_NUM ? V2SChan(chanNo - SWHV_REM_CHAN_NUM) : nullptr;
    if (c == nullptr) {
        return false;
    }
    *v = {&m_audwSwhSemID[chanNo], kSwhvV2SSemName, &c->stEmptyQueInfo, &c->udwBalanceBetweenChanAndQue,
          SwhGetVidToSwhBufPoolHandle(), false};
    return true;
}

uint32_t InitEmptyQueue(SwhvHandle *queOut, uint32_t count, uint32_t chanNo, bool s2v)
{
    if (queOut == nullptr) {
        SWHV_TRACE_ERR("Input params error");
        return SWHV_ERR_NULL_OUT;
    }
    if (count == 0u || count > SWHV_EMPTY_QUE_SLOTS) {
        // More than the ring's slots could never be held; the pool has no more buffers either.
        SWHV_TRACE_ERR("Input params error");
        return SWHV_ERR_NULL_PARAM;
    }
    BiDirQueue *q = Ring(*queOut);
    if (q == nullptr) {
        const bool inRange = s2v ? chanNo < SWHV_REM_CHAN_NUM : chanNo >= SWHV_REM_CHAN_NUM && chanNo < SWHV_CHAN_NUM;
        if (!inRange) {
            if (s2v) {
                SWHV_TRACE_ERR("channel number is illegal(%d)!", static_cast<int>(chanNo));
            } else {
                SWHV_TRACE_ERR("channel number is invalid(%d)!", static_cast<int>(chanNo));
            }
            return SWHV_ERR_CHAN_NO;
        }
        q = &g_emptyQue[chanNo];
        q->slots = g_emptySlots[chanNo];
        q->slotCount = SWHV_EMPTY_QUE_SLOTS;
    }
    q->head = 0;
    q->tail = 0;
    q->count = 0;
    q->capacity = count;
    const SwhvHandle pool = s2v ? SwhGetSwhToVidBufPoolHandle() : SwhGetVidToSwhBufPoolHandle();
    for (uint32_t i = 0; i < count; ++i) {
        void *buf = SwhGetEmptyBufFromBufPool(pool);
        if (buf == nullptr) {
            SWHV_TRACE_ERR("Can not get Empty Buffer");
            q->capacity = i;
            *queOut = i == 0u ? 0u : reinterpret_cast<SwhvHandle>(q);
            if (i == 0u) {
                SWHV_TRACE_ERR(s2v ? "InitSwh2VidEmptyQueue fail" : "InitVid2SwhEmptyQueue fail");
                return SWHV_ERR_NO_BUFFER;
            }
            return i;
        }
        if (BqSendToTail(reinterpret_cast<SwhvHandle>(q), reinterpret_cast<SwhvHandle>(buf),
                         static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) != 0) {
            SWHV_TRACE_ERR(s2v ? "send to tail fail." : "Send to tail fail.");
            (void)SwhReturnBufToBufPool(pool, buf);
        }
    }
    *queOut = reinterpret_cast<SwhvHandle>(q);
    return count;
}

// Takes a buffer from a channel's empty queue under its lock.
void *GetEmpty(const ChanView &v, uint32_t chanNo, uint32_t *length)
{
    if (!SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        return nullptr;
    }
    void *result = nullptr;
    SwhQueInfo *info = v.info;
    if (*length > SWHV_PACKET_BUF_SIZE) {
        if (v.s2v) {
            SWHV_TRACE_ERR("data lenth error, chanNo[%d], datalth: %d!", static_cast<int>(chanNo),
                           static_cast<int>(*length));
        } else {
            SWHV_TRACE_ERR("data lenth error, chanNO[%d], datalth: %d!", static_cast<int>(chanNo),
                           static_cast<int>(*length));
        }
        ++info->udwGetErr;
    } else if (info->QueHandle == 0u) {
        if (v.s2v) {
            SWHV_TRACE_INFO("Queue not create, chanNo[%d]!", static_cast<int>(chanNo));
        }
        ++info->udwGetErr;
    } else {
        SwhvHandle value = 0;
        if (BqRecvFromHead(info->QueHandle, &value, static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) != 0) {
            ++info->udwGetEmpty;
        } else {
            ++info->udwGetOk;
            --info->udwQueLen;
            *length = SWHV_PACKET_BUF_SIZE;
            result = reinterpret_cast<void *>(value);
        }
    }
    SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
    return result;
}

void ToPool(SwhvHandle pool, void *buffer)
{
    if (SwhReturnBufToBufPool(pool, buffer) != 0u) {
        SWHV_TRACE_ERR("set rtp buf fail.");
    }
}

// Gives a buffer back to a channel's empty queue under its lock: 0 taken over, 1 kept by the
// caller.
uint32_t ReturnEmpty(const ChanView &v, uint32_t chanNo, void *buffer)
{
    if (!SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        return 1;
    }
    uint32_t rc = 0;
    SwhQueInfo *info = v.info;
    const uint32_t index = v.s2v ? chanNo : chanNo - SWHV_REM_CHAN_NUM;
    if (info->QueHandle == 0u) {
        ++info->udwRtnAfterDel;
        if (v.s2v) {
            SWHV_TRACE_ERR("Queue has be delete, chanNo{%d}!", static_cast<int>(index));
        } else {
            SWHV_TRACE_ERR("Chan[%d] Return Buf To Vid->Swh Pool, Queue has been deleted!", static_cast<int>(index));
        }
        ToPool(v.pool, buffer);
    } else if (*v.chanBalance > info->udwQueueBalance) {
        // The allotment shrank while this buffer was out: it belongs to the pool now.
        const uint32_t diff = *v.chanBalance - info->udwQueueBalance;
        if (v.s2v) {
            SWHV_TRACE_ERR("Remove SWH->VID Empty Queue[%u]'s Buff By MSC,Remove Count[%u - %u] = %u.", index,
                           *v.chanBalance, info->udwQueueBalance, diff);
        } else {
            SWHV_TRACE_ERR("Return VID->SWH Empty Queue[%d]'s Buff to Pool! udwBalanceBetweenChanAndQue = %d.",
                           static_cast<int>(index), static_cast<int>(diff));
        }
        ToPool(v.pool, buffer);
    } else if (BqSendToTail(info->QueHandle, reinterpret_cast<SwhvHandle>(buffer),
                            static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) != 0) {
        ++info->udwRtnFull;
        if (v.s2v) {
            SWHV_TRACE_ERR("Queue is full!");
        }
        rc = 1;
    } else {
        ++info->udwRtnOk;
        ++info->udwQueLen;
    }
    SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
    return rc;
}

// Lowers a data channel's balances after one of its buffers came back.
void ReduceBalance(uint32_t chanNo, bool reportExcess)
{
    ChanView v{};
    if (!ViewOf(chanNo, &v) || !SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        return;
    }
    uint32_t &chan = *v.chanBalance;
    uint32_t &que = v.info->udwQueueBalance;
    if (que < chan) {
        --chan;
    } else if (que == chan && chan != 0u) {
        --chan;
        --que;
    } else if (que > chan && reportExcess) {
        SWHV_TRACE_ERR("Fetal Error,Que = %u, Chan = %u.", que, chan);
    }
    SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
}

// The switch channel behind a video-to-switch data channel, with the messages of the callbacks.
SWHV_CHAN_INFO_S *V2SChanState(uint32_t index, SWHV_V2S_DATA_CHAN_S **chanOut)
{
    SWHV_V2S_DATA_CHAN_S *chan = V2SChan(index);
    if (chan == nullptr) {
        SWHV_TRACE_ERR("pstV2SChan[%d] is nullptr.", static_cast<int>(index));
        return nullptr;
    }
    const uint32_t swhvChanNo = SwhvLoad(chan->udwSwhvChanNo);
    SWHV_CHAN_INFO_S *st = swhvChanNo < JBXV_GetMaxSwhvChanNum() ? SWHV_GetSwhvChanInfoByChanNo(swhvChanNo) : nullptr;
    if (st == nullptr) {
        SWHV_TRACE_ERR("pstSwhvChan[%d] is nullptr.", static_cast<int>(index));
        return nullptr;
    }
    *chanOut = chan;
    return st;
}

// One entry of a callback table, its function bound to its own position.
template <uint32_t I>
int S2VFreeEntry(void *buffer, int32_t flag)
{
    return SwhFreeClearBufToSwhtoVidEmptyQueue(I, buffer, flag);
}
template <uint32_t I>
void *V2SAllocEntry(int32_t length)
{
    return SwhAllocEmptyBufFromVidtoSwhEmptyQueue(I, length);
}
template <uint32_t I>
int V2SReturnEntry(void *buffer, int32_t flag)
{
    return SwhFreeFullBufToVidtoSwhEmptyQueue(I, buffer, flag);
}

}  // namespace

// The exported names of the entries, each the instance of its index.
#define SWHV_DEFINE_S2V_FUNC(i)                              \
    int SwhFreeClearVideoBuf##i(void *buffer, int32_t flag) \
    {                                                        \
        return S2VFreeEntry<i>(buffer, flag);                \
    }
#define SWHV_DEFINE_V2S_FUNC(i)                               \
    void *SwhAllocEmptyVideoBuf##i(int32_t length)           \
    {                                                         \
        return V2SAllocEntry<i>(length);                      \
    }                                                         \
    int SwhReturnFullVideoBuf##i(void *buffer, int32_t flag) \
    {                                                         \
        return V2SReturnEntry<i>(buffer, flag);               \
    }
SWHV_FOR_EACH_S2V_FUNC(SWHV_DEFINE_S2V_FUNC)
SWHV_FOR_EACH_V2S_FUNC(SWHV_DEFINE_V2S_FUNC)

#define SWHV_S2V_ENTRY(i) {i, SwhFreeClearVideoBuf##i},
#define SWHV_V2S_ALLOC_ENTRY(i) {i, SwhAllocEmptyVideoBuf##i},
#define SWHV_V2S_RETURN_ENTRY(i) {i, SwhReturnFullVideoBuf##i},
const SwhvFreeFuncEntry g_swhS2VFreeClearVideoBufTbl[SWHV_S2V_FUNC_NUM] = {SWHV_FOR_EACH_S2V_FUNC(SWHV_S2V_ENTRY)};
const SwhvAllocFuncEntry g_swhV2SAllocEmptyVideoBufTbl[SWHV_V2S_FUNC_NUM] = {
    SWHV_FOR_EACH_V2S_FUNC(SWHV_V2S_ALLOC_ENTRY)};
const SwhvFreeFuncEntry g_swhV2SReturnFullVideoBufTbl[SWHV_V2S_FUNC_NUM] = {
    SWHV_FOR_EACH_V2S_FUNC(SWHV_V2S_RETURN_ENTRY)};

SwhvFreeBufFunc SwhGetS2VFreeClearVideoBufFunc(uint32_t index)
{
    return g_swhS2VFreeClearVideoBufTbl[index < SWHV_S2V_FUNC_NUM ? index : SWHV_S2V_FUNC_NUM - 1u].pfn;
}

SwhvAllocBufFunc SwhGetV2SAllocEmptyVideoBufFunc(uint32_t index)
{
    return g_swhV2SAllocEmptyVideoBufTbl[index < SWHV_V2S_FUNC_NUM ? index : SWHV_V2S_FUNC_NUM - 1u].pfn;
}

SwhvFreeBufFunc SwhGetV2SReturnFullVideoBufFunc(uint32_t index)
{
    return g_swhV2SReturnFullVideoBufTbl[index < SWHV_V2S_FUNC_NUM ? index : SWHV_V2S_FUNC_NUM - 1u].pfn;
}

// ---- Data channel records --------------------------------------------------------------------

namespace {

void CreateChanSems()
{
    for (uint32_t n = 0; n < SWHV_REM_CHAN_NUM + SWHV_LOC_CHAN_NUM; ++n) {
        if (!g_chanSemCreated[n]) {
            if (OsSemInit(&m_audwSwhSemID[n], 0, 1u) != 0) {
                SWHV_TRACE_ERR("err to create %s.", n < SWHV_REM_CHAN_NUM ? kSwhvS2VSemName : kSwhvV2SSemName);
            } else {
                g_chanSemCreated[n] = true;
            }
        }
    }
}

void SetUpS2VRecords()
{
    for (uint32_t n = 0; n < SWHV_REM_CHAN_NUM; ++n) {
        SWHV_S2V_DATA_CHAN_S &c = g_s2vRec[n];
        std::memset(&c, 0, sizeof(c));
        c.udwDataChanNo = n;
        c.udwSwhvChanNo = n;
        c.pSem = &m_audwSwhSemID[n];
        c.uwDstTaskIdx = kSwhvVrmsTaskIdx;
        g_pstS2VDataChan[n].store(&c, std::memory_order_release);
    }
}

// Sets up the video-to-switch records; a full-buffer message queue made earlier is kept.
void SetUpV2SRecords()
{
    for (uint32_t n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        SWHV_V2S_DATA_CHAN_S &c = g_v2sRec[n];
        const SwhvHandle fullQueue = g_fullQueMade[n] ? c.stFullQueInfo.QueHandle : 0u;
        std::memset(&c, 0, sizeof(c));
        c.udwDataChanNo = n;
        c.udwSwhvChanNo = SWHV_REM_CHAN_NUM + n;
        c.pSem = &m_audwSwhSemID[SWHV_REM_CHAN_NUM + n];
        c.pfnAllocEmpty = SwhGetV2SAllocEmptyVideoBufFunc(n);
        c.pfnReturnFull = SwhGetV2SReturnFullVideoBufFunc(n);
        c.stFullQueInfo.QueHandle = fullQueue;
        g_pstV2SDataChan[n].store(&c, std::memory_order_release);
    }
}

char HexDigit(uint32_t n)
{
    return static_cast<char>(n < 10u ? '0' + n : 'A' + (n - 10u));
}

}  // namespace

int SwhvInitDataChanRecords()
{
    CreateChanSems();
    SetUpS2VRecords();
    SetUpV2SRecords();
    return 0;
}

uint32_t SWHV_CreateAllVidToSwhvDataChan(void)
{
    if (JBXV_WaitForVIDCTRLTaskSyn() != 1u) {
        SWHV_TRACE_ERR("WaitForMscTaskSyn error!");
        return SWHV_ERR_SYNC;
    }
    CreateChanSems();
    SetUpV2SRecords();
    for (uint32_t n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        SwhQueInfo &full = g_v2sRec[n].stFullQueInfo;
        if (g_fullQueMade[n]) {
            continue;  // made by an earlier start-up: kept, not made twice
        }
        VyraVideoQCreateInfo info{};
        info.name[0] = 'S';
        info.name[1] = 'R';
        info.name[2] = 'P';
        info.name[3] = HexDigit(n);
        uint32_t id = 0;
        if (JBXV_q_create(&info, &id, 0u, kSwhvFullQueueBytes) != 0) {
            full.QueHandle = 0;
            SWHV_TRACE_ERR("Init rev pSOS queue failed!");
            SWHV_TRACE_ERR("CreateAllVidToSwhvDataChan error!!!");
            return SWHV_ERR_FULL_QUEUE;
        }
        full.QueHandle = id;
        g_fullQueMade[n] = true;
    }
    for (uint32_t n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        const char name[5] = {'S', 'R', 'V', HexDigit(n), '\0'};
        const SWHV_V2S_DATA_CHAN_S &c = g_v2sRec[n];
        if (JBXV_RegistVideoToSwitchQueue(name, SWHV_FIRST_LOC_STREAM + n, kSwhvTaskIdx, c.pfnAllocEmpty,
                                          c.pfnReturnFull) == 0u) {
            SWHV_TRACE_ERR("CreatMscQueue[%d] for rcv video data fail!", static_cast<int>(n));
            return SWHV_ERR_SYNC;
        }
    }
    SWHV_TRACE_INFO("SWHV_CreateAllVidToSwhvDataChan Successful!!!");
    return 0;
}

uint32_t SWHV_CreateAllSwhvToVidDataChan(void)
{
    if (JBXV_WaitForVIDCTRLTaskSyn() != 1u) {
        SWHV_TRACE_ERR("WaitForMscTaskSyn error!");
        return SWHV_ERR_SYNC;
    }
    CreateChanSems();
    SetUpS2VRecords();
    for (uint32_t n = 0; n < SWHV_REM_CHAN_NUM; ++n) {
        uint8_t id = 0;
        if (JBXV_RegistSwitchToVideoFreeFunc(SwhGetS2VFreeClearVideoBufFunc(n), &id) == 0u) {
            SWHV_TRACE_ERR("Install FreeClearVideoBuf failed!");
            return SWHV_ERR_SYNC;
        }
        g_s2vRec[n].uwFreeFuncId = id;
    }
    SWHV_TRACE_INFO("SWHV_CreateAllSwhvToVidDataChan is Successful");
    return 0;
}

SWHV_S2V_DATA_CHAN_S *SwhvGetS2VDataChan(uint32_t n)
{
    return S2VChan(n);
}

SWHV_V2S_DATA_CHAN_S *SwhvGetV2SDataChan(uint32_t n)
{
    return V2SChan(n);
}

void SwhvSeamResetDataChans()
{
    for (auto &p : g_pstS2VDataChan) {
        p.store(nullptr, std::memory_order_release);
    }
    for (auto &p : g_pstV2SDataChan) {
        p.store(nullptr, std::memory_order_release);
    }
    for (uint32_t n = 0; n < SWHV_LOC_CHAN_NUM; ++n) {
        if (g_fullQueMade[n]) {
            (void)JBXV_q_Delete(static_cast<uint32_t>(g_v2sRec[n].stFullQueInfo.QueHandle));
            g_fullQueMade[n] = false;
        }
    }
    for (uint32_t n = 0; n < SWHV_REM_CHAN_NUM + SWHV_LOC_CHAN_NUM; ++n) {
        if (g_chanSemCreated[n]) {
            (void)OsSemDestroy(&m_audwSwhSemID[n]);
            g_chanSemCreated[n] = false;
        }
    }
    std::memset(g_emptyQue, 0, sizeof(g_emptyQue));
}

// ---- Queue creation --------------------------------------------------------------------------

uint32_t SwhInitSwh2VidEmptyQueue(SwhvHandle *queOut, uint32_t count, uint32_t chanNo)
{
    return InitEmptyQueue(queOut, count, chanNo, true);
}

uint32_t SwhInitVid2SwhEmptyQueue(SwhvHandle *queOut, uint32_t count, uint32_t chanNo)
{
    return InitEmptyQueue(queOut, count, chanNo, false);
}

// ---- Taking and giving back ------------------------------------------------------------------

void *SwhGetEmptyBufFromSwhToVidEmptyQueue(uint32_t chanNo, uint32_t *length)
{
    if (length == nullptr) {
        return nullptr;
    }
    ChanView v{};
    if (chanNo >= SWHV_REM_CHAN_NUM || !ViewOf(chanNo, &v)) {
        SWHV_TRACE_ERR("Chanl number error, chanNo[%d]!", static_cast<int>(chanNo));
        return nullptr;
    }
    return GetEmpty(v, chanNo, length);
}

void *SwhGetEmptyBufFromVidToSwhEmptyQueue(uint32_t index, uint32_t *length)
{
    if (length == nullptr) {
        SWHV_TRACE_ERR("pudwDataLth is null!");
        return nullptr;
    }
    ChanView v{};
    if (index >= SWHV_LOC_CHAN_NUM || !ViewOf(SWHV_REM_CHAN_NUM + index, &v)) {
        SWHV_TRACE_ERR("ChnNo %d is error", static_cast<int>(index));
        return nullptr;
    }
    return GetEmpty(v, index, length);
}

uint32_t SwhReturnBufToSwhtoVidEmptyQueue(uint32_t chanNo, void *buffer)
{
    if (buffer == nullptr) {
        SWHV_TRACE_ERR("Queue not create, chanNo[%d]!", static_cast<int>(chanNo));
        return 1;
    }
    ChanView v{};
    if (chanNo >= SWHV_REM_CHAN_NUM || !ViewOf(chanNo, &v)) {
        SWHV_TRACE_ERR("Chanl number error, chanNo[%d]!", static_cast<int>(chanNo));
        return 1;
    }
    return ReturnEmpty(v, chanNo, buffer);
}

uint32_t SwhReturnBufToVidtoSwhEmptyQueue(uint32_t index, void *buffer)
{
    if (buffer == nullptr) {
        SWHV_TRACE_ERR("Queue not create, chanNo[%d]!", static_cast<int>(index));
        return 1;
    }
    if (buffer == SWHV_GetVidToSwhDirtyBuf()) {
        SWHV_TRACE_ERR("this is dirty buffer!");
        return 1;
    }
    ChanView v{};
    if (index >= SWHV_LOC_CHAN_NUM || !ViewOf(SWHV_REM_CHAN_NUM + index, &v)) {
        SWHV_TRACE_ERR("Chanl number error, chanNo[%d]!", static_cast<int>(index));
        return 1;
    }
    return ReturnEmpty(v, SWHV_REM_CHAN_NUM + index, buffer);
}

// ---- Allotment changes -----------------------------------------------------------------------

uint32_t SwhAddBuffToEmptyQueue(uint32_t chanNo, uint32_t count)
{
    if (chanNo >= SWHV_CHAN_NUM) {
        SWHV_TRACE_ERR("Add buffer channel[%d] error", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_NO;
    }
    if (count >= SWHV_EMPTY_QUE_SLOTS) {
        SWHV_TRACE_ERR("Add buffer[%d] error", static_cast<int>(count));
        return SWHV_ERR_NULL_PARAM;
    }
    ChanView v{};
    if (!ViewOf(chanNo, &v)) {
        SWHV_TRACE_ERR("Add buffer QUE error, que is NULL.");
        return SWHV_ERR_RECORD_MISSING;
    }
    if (!SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        return 0;
    }
    BiDirQueue *q = Ring(v.info->QueHandle);
    if (q == nullptr) {
        SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
        SWHV_TRACE_ERR("Add buffer QUE error, handle is NULL.");
        return SWHV_ERR_RECORD_MISSING;
    }
    q->capacity += count;
    uint32_t missing = 0;
    for (uint32_t i = 0; i < count; ++i) {
        void *buf = SwhGetEmptyBufFromBufPool(v.pool);
        if (buf == nullptr) {
            SWHV_TRACE_ERR("Can not get Empty Buffer");
            ++missing;
            continue;
        }
        if (BqSendToTail(v.info->QueHandle, reinterpret_cast<SwhvHandle>(buf), static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) !=
            0) {
            // A buffer the ring cannot hold goes straight back rather than being lost.
            SWHV_TRACE_ERR("set to tailfail.");
            ToPool(v.pool, buf);
            ++missing;
        }
    }
    q->capacity -= missing;
    SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
    return count - missing;
}

uint32_t SwhRemoveBuffFromEmptyQueue(uint32_t chanNo, uint32_t keep)
{
    if (chanNo >= SWHV_CHAN_NUM) {
        SWHV_TRACE_ERR("wrong buffer channel[%d]", static_cast<int>(chanNo));
        return SWHV_ERR_CHAN_NO;
    }
    if (keep >= SWHV_EMPTY_QUE_SLOTS) {
        SWHV_TRACE_ERR("wrong removeBufCnt[%d]", static_cast<int>(keep));
        return SWHV_ERR_NULL_PARAM;
    }
    ChanView v{};
    if (!ViewOf(chanNo, &v)) {
        SWHV_TRACE_ERR("Remove chn[%d] Buf error:nullptr", static_cast<int>(chanNo));
        return SWHV_ERR_RECORD_MISSING;
    }
    if (!SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        return 0;
    }
    BiDirQueue *q = Ring(v.info->QueHandle);
    const uint32_t capacity = q != nullptr ? q->capacity : 0u;
    SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
    if (q == nullptr) {
        SWHV_TRACE_ERR("chan[%d] Handle NULL", static_cast<int>(chanNo));
        return SWHV_ERR_RECORD_MISSING;
    }
    const uint32_t least = v.s2v ? SWHV_S2V_MIN_KEEP : SWHV_V2S_MIN_KEEP;
    const uint32_t kept = keep > least ? keep : least;
    uint32_t n = capacity > kept ? capacity - kept : 0u;
    uint32_t done = 0;
    // One buffer per lock hold: the video side keeps its pace during a large removal.
    while (done < n) {
        uint32_t len = SWHV_PACKET_BUF_SIZE;
        void *buf = v.s2v ? SwhGetEmptyBufFromSwhToVidEmptyQueue(chanNo, &len)
                          : SwhGetEmptyBufFromVidToSwhEmptyQueue(chanNo - SWHV_REM_CHAN_NUM, &len);
        if (buf == nullptr) {
            break;
        }
        ToPool(v.pool, buf);
        ++done;
    }
    if (done < n) {
        n = SwhFlowCtrlReduceQueBlc(chanNo, n, done);
    }
    if (SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        if (v.info->QueHandle != 0u) {
            BiDirQueue *ring = Ring(v.info->QueHandle);
            ring->capacity -= n;
            // Buffers come back while the surplus is taken out one lock hold at a time, and a
            // give-back is itself two lock holds (the queue, then the balances): one split by a
            // charge to the outstanding buffers leaves the balances owing a buffer the queue
            // already holds. Whatever came back beyond the new allotment goes to the pool here,
            // so no queue ever holds more than its allotment.
            uint32_t over = 0;
            SwhvHandle value = 0;
            while (static_cast<uint32_t>(ring->count) > ring->capacity &&
                   BqRecvFromHead(v.info->QueHandle, &value, static_cast<int>(SWHV_EMPTY_QUE_SLOTS)) == 0) {
                --v.info->udwQueLen;
                ToPool(v.pool, reinterpret_cast<void *>(value));
                ++over;
            }
            if (over != 0u) {
                SWHV_TRACE_ERR("chan[%d] held %u buffers above its allotment of %u: given to the pool",
                               static_cast<int>(chanNo), over, ring->capacity);
            }
        }
        SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
    }
    return n;
}

uint32_t SwhFlowCtrlReduceQueBlc(uint32_t chanNo, uint32_t total, uint32_t done)
{
    if (done >= total || chanNo >= SWHV_CHAN_NUM) {
        return done;
    }
    ChanView v{};
    if (!ViewOf(chanNo, &v)) {
        SWHV_TRACE_ERR("QueInfo is NULL!");
        return done;
    }
    if (!SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        return done;
    }
    uint32_t &balance = v.info->udwQueueBalance;
    SWHV_TRACE_INFO("udwQueueBalance =%d", static_cast<int>(balance));
    const uint32_t rest = total - done;
    uint32_t result = total;
    if (balance < rest) {
        // Only the buffers still out can be charged.
        result = done + balance;
        balance = 0;
    } else {
        balance -= rest;
    }
    SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
    return result;
}

// ---- Per-channel callbacks -------------------------------------------------------------------

int SwhFreeClearBufToSwhtoVidEmptyQueue(uint32_t chanNo, void *buffer, int32_t flag)
{
    if (buffer == nullptr || flag == 0) {
        SWHV_TRACE_ERR("Input params error!");
        return 1;
    }
    if (SwhReturnBufToSwhtoVidEmptyQueue(chanNo, buffer) != 0u) {
        SWHV_TRACE_ERR("Rtn clear buf failed!");
        return 1;
    }
    SWHV_ReduceSwhToVidBalance(chanNo);
    return 0;
}

void *SwhAllocEmptyBufFromVidtoSwhEmptyQueue(uint32_t index, int32_t length)
{
    SWHV_V2S_DATA_CHAN_S *chan = nullptr;
    SWHV_CHAN_INFO_S *st = V2SChanState(index, &chan);
    if (st == nullptr) {
        return nullptr;
    }
    // A length that fits no buffer is refused here too, so nothing writes past the shared
    // dirty buffer of a channel that is not sending.
    const uint32_t wanted = length < 0 ? UINT32_MAX : static_cast<uint32_t>(length);
    if (SwhvLoad(st->udwSndChanStatus) == 0u && wanted <= SWHV_PACKET_BUF_SIZE) {
        void *dirty = SWHV_GetVidToSwhDirtyBuf();
        if (dirty == nullptr) {
            SWHV_TRACE_ERR("pstSwhvChan[%d]'s Dirty buffer is not created", static_cast<int>(index));
        }
        return dirty;
    }
    uint32_t len = wanted;
    void *buf = SwhGetEmptyBufFromVidToSwhEmptyQueue(index, &len);
    if (buf == nullptr) {
        SwhvCount(st->stStat.udwGetEmpyBufForRevVidFail);
        return nullptr;
    }
    SWHV_AddVidToSwhBalance(index);
    SwhvCount(st->stStat.udwGetEmpyBufForRevVidOk);
    return buf;
}

int SwhFreeFullBufToVidtoSwhEmptyQueue(uint32_t index, void *buffer, int32_t flag)
{
    if (buffer == nullptr || flag == 0) {
        SWHV_TRACE_ERR("Input params error!");
        return 1;
    }
    SWHV_V2S_DATA_CHAN_S *chan = nullptr;
    SWHV_CHAN_INFO_S *st = V2SChanState(index, &chan);
    if (st == nullptr) {
        return 1;
    }
    if (SwhReturnBufToVidtoSwhEmptyQueue(index, buffer) != 0u) {
        SwhvCount(st->stStat.udwRtnClearBufFail);
        return 1;
    }
    SWHV_ReduceVidToSwhBalance(index);
    SwhvCount(st->stStat.udwRtnClearBufOk);
    return 0;
}

// ---- Balances --------------------------------------------------------------------------------

void SWHV_AddVidToSwhBalance(uint32_t n)
{
    ChanView v{};
    if (n >= SWHV_LOC_CHAN_NUM || !ViewOf(SWHV_REM_CHAN_NUM + n, &v)) {
        SWHV_TRACE_ERR("Invlid param.");
        return;
    }
    if (!SwhvSemTake(v.sem, v.semName, __func__, __LINE__)) {
        return;
    }
    ++*v.chanBalance;
    ++v.info->udwQueueBalance;
    SwhvSemGive(v.sem, v.semName, __func__, __LINE__);
}

void SWHV_ReduceVidToSwhBalance(uint32_t n)
{
    if (n < SWHV_LOC_CHAN_NUM) {
        ReduceBalance(SWHV_REM_CHAN_NUM + n, false);
    }
}

void SWHV_ReduceSwhToVidBalance(uint32_t n)
{
    if (n < SWHV_REM_CHAN_NUM) {
        ReduceBalance(n, true);
    }
}
