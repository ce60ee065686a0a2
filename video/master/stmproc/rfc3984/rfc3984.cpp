// The payload packer object: its function table and memory, initialisation, control commands,
// the common part of processing, the buffer moves every path counts, the I-frame request of
// the unpack side and the inspection of received packets.
#include "rfc3984.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "rfc3984_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_timer.h"

uint32_t g_ulJbxvDisOneStream = 0u;

// The one table through which a channel is driven. Rfc3984CreateHandle asks it for the memory
// records, allocates them and calls Init; the buffer callbacks must then be set before Process
// accepts data. Free gives the records back and Rfc3984FreeHandle releases them. The entries must
// stand in the order in which Rfc3984IntfcFxns declares its fields.
const Rfc3984IntfcFxns g_rfc3984IntfcFxns = {
    Rfc3984GetAllocNum, Rfc3984Alloc, Rfc3984Init, Rfc3984Free, Rfc3984Control, Rfc3984Process, Rfc3984SetRtpBufFunc,
};

namespace {

// Message id of the I-frame request that Rfc3984IFrameReq sends to TASKIDX_VSPR.
constexpr uint16_t kMsgDecIFrameReq = 0x2017u;
// A replacement clock; null selects JBXV_CLK_getltime.
std::atomic<uint32_t (*)()> g_clock{nullptr};

uint32_t NowMs()
{
    uint32_t (*clock)() = g_clock.load(std::memory_order_relaxed);
    return clock != nullptr ? clock() : JBXV_CLK_getltime();
}

// The gate that Free, SetRtpBufFunc, Control and Process pass first. It tells a null handle, a
// handle without the init mark and a handle without state apart through *rc, and sets *rc to 0
// when it returns the state. The mark is compared before pMgnt is read, because that pointer means
// nothing until Init has run.
Rfc3984Mgnt *MgntOf(void *handle, int32_t *rc)
{
    auto *h = static_cast<Rfc3984Handle *>(handle);
    if (h == nullptr) {
        *rc = static_cast<int32_t>(RFC3984_ERR_NULL_HANDLE);
        return nullptr;
    }
    if (h->udwInitMark != RFC3984_INIT_MARK) {
        *rc = static_cast<int32_t>(RFC3984_ERR_NOT_INIT);
        return nullptr;
    }
    if (h->pMgnt == nullptr) {
        *rc = static_cast<int32_t>(RFC3984_ERR_NO_STATE);
        return nullptr;
    }
    *rc = 0;
    return h->pMgnt;
}

// Compares the ranges from each base address over udwSize bytes, with the end excluded. A block at
// 1000 of 100 bytes overlaps one at 1050 but not one at 1100. Integers are used because comparing
// pointers into unrelated blocks has no defined order.
bool Overlap(const TagVidEcMemRec &a, const TagVidEcMemRec &b)
{
    auto pa = reinterpret_cast<uintptr_t>(a.pBaseAddr);
    auto pb = reinterpret_cast<uintptr_t>(b.pBaseAddr);
    return (pb >= pa && pb < pa + a.udwSize) || (pa >= pb && pa < pb + b.udwSize);
}

void FillStatus(const Rfc3984Mgnt *m, Rfc3984ChnStatus *s)
{
    std::memset(s, 0, sizeof *s);
    s->udwChn = m->udwChn;
    s->udwChnSwitch = m->udwChnSwitch;
    s->eChnType = m->eChnType;
    s->DebugLevel = m->udwDebugLevel;
    // Copies the whole counter array over the fields that begin at udwGetBufNum. The status record
    // must hold the same number of 32-bit counters there in the same order, so a new counter needs
    // a matching field.
    std::memcpy(&s->udwGetBufNum, m->audwCnt, sizeof m->audwCnt);
    s->eInType = m->eInType;
    // The top bit of this header byte is the RTP marker; the lower seven are the payload type.
    s->udwPayload = m->aucRtpHead[1] & 0x7Fu;
    s->udwPackFrmRate = m->stPackParams.udwFrmRate;
    s->udwMaxPackSize = m->udwMaxPackSize;
}

// Allocates align bytes more than asked for, so that a rounded-up start still leaves udwSize
// usable bytes. With align 16 and a base of 1003, (1003 + 15) / 16 * 16 gives 1008. The base is
// kept beside the aligned address because only the base may go to free. An align of 0 counts as 1,
// which also avoids a division by zero.
uint32_t AlignUp(TagVidEcMemRec &r)
{
    const uint32_t align = r.udwAlign == 0u ? 1u : r.udwAlign;
    r.pBaseAddr = std::malloc(static_cast<size_t>(r.udwSize) + align);
    if (r.pBaseAddr == nullptr) {
        r.pAlignAddr = nullptr;
        return 1u;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(r.pBaseAddr);
    r.pAlignAddr = reinterpret_cast<void *>((base + align - 1u) / align * align);
    return 0u;
}

}  // namespace

// Passing null brings the real clock back.
void Rfc3984SeamSetClock(uint32_t (*clock)())
{
    g_clock.store(clock);
}

// ---- Buffer moves -------------------------------------------------------------------------

namespace rfc3984 {

// Takes bytes 8 to 11 of the RTP header, the SSRC field, in the byte order of the host. memcpy is
// used because a packet need not be aligned for a 32-bit read. The caller must have checked that
// the full header is there.
uint32_t FrameWordOf(const uint8_t *rtp)
{
    uint32_t w;
    std::memcpy(&w, rtp + 8, sizeof w);
    return w;
}

// Gives a buffer back unsent and counts it. Null is ignored, so error paths may call it without a
// check of their own. The callbacks must already be set.
void Return(Rfc3984Mgnt *m, uint8_t *buf, int32_t len)
{
    if (buf == nullptr) {
        return;
    }
    m->audwCnt[kCntRtnBuf] += 1u;
    (void)m->rtnStmBuf(m->udwChn, buf, len);
}

// A sent buffer leaves the channel just as a returned one does, so it goes into the same counter.
// A null buffer is still passed to the callback but not counted.
int32_t Send(Rfc3984Mgnt *m, uint8_t *buf, int32_t len, uint32_t frameWord)
{
    if (buf != nullptr) {
        m->audwCnt[kCntRtnBuf] += 1u;
    }
    return m->sndFullRtpBuf(m->udwChn, buf, len, frameWord);
}

// Fetches an output buffer of at least need bytes, or returns null. *size goes in as the size
// wanted and comes back as whatever the callback left there.
uint8_t *GetRtpBuf(Rfc3984Mgnt *m, uint32_t *size, uint32_t need)
{
    uint8_t *buf = nullptr;
    *size = RFC3984_RTP_BUF_SIZE;
    const int32_t rc = m->getFreeRtpBuf(m->udwChn, &buf, size);
    if (buf != nullptr) {
        m->audwCnt[kCntGetBuf] += 1u;
    }
    // A buffer can arrive and still be useless, because of an error code or too little room. It
    // was counted above, so it is returned here, which keeps the counters level and the buffer
    // from being lost.
    if (rc != 0 || buf == nullptr || *size < need) {
        Return(m, buf, static_cast<int32_t>(*size));
        return nullptr;
    }
    return buf;
}

// Gives up a fragmented unit that was being put together. The output sequence number moves on by
// one and wraps at 16 bits, from 0xFFFF to 0. The held buffer goes out through Send with length 0.
void DropPendingFu(Rfc3984Mgnt *m)
{
    m->udwOutSeqNo = (m->udwOutSeqNo + 1u) & 0xFFFFu;
    m->bFuPending = 0u;
    m->bStartFwd = 0u;
    // The pointer is taken out and the state cleared before the send, so the channel no longer
    // refers to the buffer once the callback has it.
    uint8_t *held = m->pucFuBuf;
    m->pucFuBuf = nullptr;
    m->udwFuLen = 0u;
    if (held != nullptr) {
        (void)Send(m, held, 0, 0u);
    }
}

}  // namespace rfc3984

// ---- The function table -------------------------------------------------------------------

int32_t Rfc3984GetAllocNum(void)
{
    // The tables in Rfc3984CreateHandle and Rfc3984FreeHandle have this fixed size, as do the
    // arrays that Init fills in the handle.
    return RFC3984_MEM_NUM;
}

// Record 0 describes the handle and record 1 the channel state. Only size and alignment are set;
// the addresses are filled in by whoever allocates, here Rfc3984MemMalloc.
int32_t Rfc3984Alloc(const Rfc3984ChnParam *params, TagVidEcMemRec *memTab)
{
    if (params == nullptr) {
        return static_cast<int32_t>(RFC3984_ERR_NO_PARAMS);
    }
    if (memTab == nullptr) {
        return static_cast<int32_t>(RFC3984_ERR_NO_MEM_TAB);
    }
    memTab[0].udwSize = sizeof(Rfc3984Handle);
    memTab[0].udwAlign = RFC3984_MEM_ALIGN;
    memTab[1].udwSize = sizeof(Rfc3984Mgnt);
    memTab[1].udwAlign = RFC3984_MEM_ALIGN;
    return 0;
}

// Checks the memory, clears the state, then copies the parameters. The init mark is zeroed before
// the parameter checks and set only at the end, so a handle whose parameters were refused is
// turned away by MgntOf. The buffer callbacks are null afterwards and must be set with
// Rfc3984SetRtpBufFunc before the first Process.
int32_t Rfc3984Init(void *handle, const Rfc3984ChnParam *params, TagVidEcMemRec *memTab)
{
    if (params == nullptr) {
        return static_cast<int32_t>(RFC3984_ERR_NO_PARAMS);
    }
    if (handle == nullptr) {
        VM_LOG_ERR("Rfc3984Init: rfc3984Handle null!\n");
        return static_cast<int32_t>(RFC3984_ERR_NULL_HANDLE);
    }
    if (memTab == nullptr) {
        VM_LOG_ERR("Rfc3984Init: VidMemTab null!\n");
        return static_cast<int32_t>(RFC3984_ERR_NO_MEM_TAB);
    }
    for (int i = 0; i < RFC3984_MEM_NUM; ++i) {
        if (memTab[i].pBaseAddr == nullptr || memTab[i].pAlignAddr == nullptr) {
            VM_LOG_ERR("Rfc3984Init: Allocated buf is empty!\n");
            return static_cast<int32_t>(RFC3984_ERR_NO_MEM);
        }
    }
    if (Overlap(memTab[0], memTab[1])) {
        if (params->pfnPrint != nullptr) {
            params->pfnPrint("Rfc3984Init: Allocated buf is overlapped too!\n");
        } else {
            VM_LOG_ERR("Rfc3984Init: Allocated buf is overlapped!\n");
        }
        return static_cast<int32_t>(RFC3984_ERR_OVERLAP);
    }
    for (int i = 0; i < RFC3984_MEM_NUM; ++i) {
        if (reinterpret_cast<uintptr_t>(memTab[i].pAlignAddr) % RFC3984_MEM_ALIGN != 0u) {
            VM_LOG_ERR("Rfc3984Init: Allocated buf is not aligned!\n");
            return static_cast<int32_t>(RFC3984_ERR_NOT_ALIGNED);
        }
    }
    auto *h = static_cast<Rfc3984Handle *>(handle);
    auto *m = static_cast<Rfc3984Mgnt *>(memTab[1].pAlignAddr);
    std::memset(m, 0, sizeof *m);
    h->udwInitMark = 0u;
    h->pFxns = &g_rfc3984IntfcFxns;
    h->pMgnt = m;
    // The addresses and sizes are kept in the handle because the caller's table may be a local
    // one, as in Rfc3984CreateHandle. Rfc3984Free reads them back from here.
    for (int i = 0; i < RFC3984_MEM_NUM; ++i) {
        h->pRawBuf[i] = memTab[i].pBaseAddr;
        h->pAlignBuf[i] = memTab[i].pAlignAddr;
        h->udwBufSize[i] = memTab[i].udwSize;
    }
    m->pPackParams = &m->stPackParams;
    m->pstLink = &m->stLink;
    m->pfnPrint = params->pfnPrint;
    m->udwDebugLevel = params->DebugLevel;
    // A debug level that is too high is replaced and not refused, unlike the channel and input
    // types below.
    if (m->udwDebugLevel > RFC_DETAIL_LEVEL) {
        VM_LOG_WARN("Rfc3984Init: The DebugLevel %d is out of range! will be set to RFC_ERROR_LEVEL.\n",
                    static_cast<int>(params->DebugLevel));
        m->udwDebugLevel = RFC_ERROR_LEVEL;
    }
    if (params->eChnType < RFC3984_CHN_PACK || params->eChnType > RFC3984_CHN_UNPACK) {
        VM_LOG_ERR("Rfc3984Init: The eChnType %d is out of range! \n", static_cast<int>(params->eChnType));
        return static_cast<int32_t>(RFC3984_ERR_CHN_TYPE);
    }
    if (params->eInType < RFC3984_IN_NALU || params->eInType > RFC3984_IN_RTP) {
        VM_LOG_ERR("Rfc3984Init: The eInType %d is out of range! \n", static_cast<int>(params->eInType));
        return static_cast<int32_t>(RFC3984_ERR_IN_TYPE);
    }
    // An unpack channel may carry any pack size here, since only a pack channel has it checked. A
    // size above RFC3984_GOOD_PACK_SIZE is accepted with a warning.
    if (params->eChnType == RFC3984_CHN_PACK) {
        if (params->udwMaxPackSize < RFC3984_MIN_PACK_SIZE || params->udwMaxPackSize > RFC3984_MAX_PACK_SIZE) {
            VM_LOG_ERR("Rfc3984Init: The udwMaxPackSize %d is invalid, must be large than %d, and small than %d.\n",
                       static_cast<int>(params->udwMaxPackSize), 13, 2048);
            return static_cast<int32_t>(RFC3984_ERR_PACK_SIZE);
        }
        if (params->udwMaxPackSize > RFC3984_GOOD_PACK_SIZE) {
            VM_LOG_WARN("Rfc3984Init: Warning! the udwMaxPackSize %d is too big, max packet size of %d would be good!\n",
                        static_cast<int>(params->udwMaxPackSize), 1456);
        }
    }
    m->udwChn = params->udwChn;
    m->udwDecNo = params->udwDecNo;
    m->udwChnSwitch = params->udwChnSwitch;
    m->eChnType = params->eChnType;
    m->eInType = params->eInType;
    m->udwProtocol = params->udwProtocol;
    m->udwMaxPackSize = params->udwMaxPackSize;
    m->bEnableFuANum = params->bEnableFuANum;
    m->frameSeq = params->frameSeq;
    Rfc3984PackParams &pp = m->stPackParams;
    pp.udwFrmRate = params->udwPackFrmRate;
    // RFC3984_NOT_SEEDED marks a value that no packet has set yet. Zero can't serve for this, as
    // it is a valid timestamp and sequence number.
    pp.udwPreTimeStamp = RFC3984_NOT_SEEDED;
    pp.udwRfcMode = params->udwRfcMode;
    pp.udwPackSeqNo = RFC3984_NOT_SEEDED;
    pp.udwRtpCC = params->udwRtpCC & 0x0Fu;
    pp.udwCurRtpCC = pp.udwRtpCC;
    m->udwOutSeqNo = RFC3984_NOT_SEEDED;
    m->udwPreSeqNo = RFC3984_NOT_SEEDED;
    // 0x80 is an RTP first byte with version 2 and no padding, extension or CSRC entries. The
    // second byte starts with the marker clear, so payload type 96 is stored as 0x60.
    m->aucRtpHead[0] = 0x80u;
    m->aucRtpHead[1] = static_cast<uint8_t>(params->udwPayload & 0x7Fu);
    h->udwInitMark = RFC3984_INIT_MARK;
    return 0;
}

// Hands the memory records back without freeing them; the caller does that, as Rfc3984FreeHandle
// shows. Clearing the mark makes later calls on this handle fail with RFC3984_ERR_NOT_INIT for as
// long as the memory still exists.
int32_t Rfc3984Free(void *handle, TagVidEcMemRec *memTab)
{
    int32_t rc = 0;
    Rfc3984Mgnt *m = MgntOf(handle, &rc);
    if (m == nullptr) {
        return rc;
    }
    if (memTab == nullptr) {
        return static_cast<int32_t>(RFC3984_ERR_NO_MEM_TAB);
    }
    auto *h = static_cast<Rfc3984Handle *>(handle);
    for (int i = 0; i < RFC3984_MEM_NUM; ++i) {
        memTab[i].pBaseAddr = h->pRawBuf[i];
        memTab[i].pAlignAddr = h->pAlignBuf[i];
        memTab[i].udwSize = h->udwBufSize[i];
        memTab[i].udwAlign = RFC3984_MEM_ALIGN;
    }
    // Rfc3984Clear may give buffers out through the callbacks, so it runs only when they are set,
    // and while the state is still valid.
    if (m->rtnStmBuf != nullptr && m->sndFullRtpBuf != nullptr && m->getFreeRtpBuf != nullptr) {
        (void)Rfc3984Clear(m);
    }
    h->udwInitMark = 0u;
    return 0;
}

// Takes all three callbacks or none: one null argument leaves the earlier set in place.
int32_t Rfc3984SetRtpBufFunc(void *handle, Rfc3984GetFreeRtpBufFxn getFreeRtpBuf, Rfc3984RtnStmBufFxn rtnStmBuf,
                             Rfc3984SndFullRtpBufFxn sndFullRtpBuf)
{
    int32_t rc = 0;
    Rfc3984Mgnt *m = MgntOf(handle, &rc);
    if (m == nullptr) {
        return rc;
    }
    if (getFreeRtpBuf == nullptr || rtnStmBuf == nullptr || sndFullRtpBuf == nullptr) {
        return static_cast<int32_t>(RFC3984_ERR_NO_CALLBACK);
    }
    m->getFreeRtpBuf = getFreeRtpBuf;
    m->rtnStmBuf = rtnStmBuf;
    m->sndFullRtpBuf = sndFullRtpBuf;
    return 0;
}

// Drops what the channel has gathered but not finished. A pack channel processes its linked
// packets and resets the aggregation fields; an unpack channel gives up the pending fragment.
// Rfc3984Free calls it, and so does Rfc3984Control when the channel is switched off.
int32_t Rfc3984Clear(Rfc3984Mgnt *m)
{
    if (m->eChnType == RFC3984_CHN_PACK) {
        if (m->stLink.sdwPackNum > 0 && rfc3984::PackLinkBufProc(m) != 0) {
            RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984PackLinkBufProc: Chn %d type %d error!\n",
                      static_cast<int>(m->udwChn), static_cast<int>(m->eChnType));
        }
        m->pucStapBuf = nullptr;
        m->udwStapLen = 0u;
        m->udwStapNalNum = 0u;
        return 0;
    }
    if (m->eChnType == RFC3984_CHN_UNPACK) {
        // Either sign is enough: a fragment can be pending without a buffer, and DropPendingFu
        // copes with a null one.
        if (m->bFuPending != 0u || m->pucFuBuf != nullptr) {
            rfc3984::DropPendingFu(m);
        }
        return 0;
    }
    RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984Clear: Chn %d type %d error!\n", static_cast<int>(m->udwChn),
              static_cast<int>(m->eChnType));
    return static_cast<int32_t>(RFC3984_ERR_CHN_TYPE);
}

// The command decides what record points to: an Rfc3984ChnStatus to be filled for the two status
// commands, an Rfc3984ChnParam to be read for the others. A set command reads just the field it
// concerns, so the rest of the record has no effect.
int32_t Rfc3984Control(void *handle, uint32_t cmd, void *record)
{
    int32_t rc = 0;
    Rfc3984Mgnt *m = MgntOf(handle, &rc);
    if (m == nullptr) {
        return rc;
    }
    if (cmd < RFC3984_CMD_GET_STATUS || cmd > RFC3984_CMD_RECV_GET_FRAME_SEQ) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984Control: Chn %d EcEncCmd 0x%08x is overflow!\n",
                  static_cast<int>(m->udwChn), cmd);
        return static_cast<int32_t>(RFC3984_ERR_CMD);
    }
    if (record == nullptr) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984Control: Chn %d pStructAddr pointer is empty!\n",
                  static_cast<int>(m->udwChn));
        return static_cast<int32_t>(RFC3984_ERR_NULL_RECORD);
    }
    // The cast is harmless for the status commands as long as their cases do not read through p.
    const auto *p = static_cast<const Rfc3984ChnParam *>(record);
    const int chn = static_cast<int>(m->udwChn);
    switch (cmd) {
    case RFC3984_CMD_GET_STATUS:
    case RFC3984_CMD_GET_CONFIGINFO:
        FillStatus(m, static_cast<Rfc3984ChnStatus *>(record));
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set EcEncCmd(ECENC_GET_STATUS or ECENC_GET_CONFIGINFO: %d.\n",
                  chn, static_cast<int>(cmd));
        break;
    case RFC3984_CMD_SET_SWITCH:
        // With the switch off, Process sends packets through SendOneRtp and no longer reaches the
        // pack or unpack code. Whatever that code still holds is therefore cleared at the change
        // from on to off. Testing one callback is enough, because Rfc3984SetRtpBufFunc sets all
        // three together.
        if (p->udwChnSwitch == 0u && m->udwChnSwitch != 0u && m->rtnStmBuf != nullptr) {
            (void)Rfc3984Clear(m);
        }
        m->udwChnSwitch = p->udwChnSwitch;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set channel switch: %d.\n", chn,
                  static_cast<int>(p->udwChnSwitch));
        break;
    case RFC3984_CMD_SET_DEBUG_LEVEL:
        m->udwDebugLevel = p->DebugLevel;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set DebugLevel is %d.\n", chn,
                  static_cast<int>(p->DebugLevel));
        break;
    case RFC3984_CMD_SET_CHN:
        RFC_PRINT(m, RFC_NOTE_LEVEL, "Rfc3984Control: Set channel cmd: %d, now don't support!\n",
                  static_cast<int>(cmd));
        break;
    case RFC3984_CMD_SET_MAX_PACK_SIZE:
        // The same limits as in Init, but applied to unpack channels too. A refused size leaves
        // the old one in force.
        if (p->udwMaxPackSize < RFC3984_MIN_PACK_SIZE || p->udwMaxPackSize > RFC3984_MAX_PACK_SIZE) {
            return static_cast<int32_t>(RFC3984_ERR_PACK_SIZE);
        }
        if (p->udwMaxPackSize > RFC3984_GOOD_PACK_SIZE) {
            RFC_PRINT(m, RFC_ERROR_LEVEL,
                      "Rfc3984Init: Warning! the udwMaxPackSize %d is too big, max packet size of %d would be good!\n",
                      static_cast<int>(p->udwMaxPackSize), 1456);
        }
        m->udwMaxPackSize = p->udwMaxPackSize;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set the udwMaxPackSize: %d.\n", chn,
                  static_cast<int>(p->udwMaxPackSize));
        break;
    case RFC3984_CMD_SET_FRAME_RATE:
        m->stPackParams.udwFrmRate = p->udwPackFrmRate;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set the udwPackFrmRate: %d.\n", chn,
                  static_cast<int>(p->udwPackFrmRate));
        break;
    case RFC3984_CMD_SET_PAYLOAD:
        // Only the seven payload bits change and the marker bit stays: 0xE0 with payload type 97
        // becomes 0xE1.
        m->aucRtpHead[1] = static_cast<uint8_t>((m->aucRtpHead[1] & 0x80u) | (p->udwPayload & 0x7Fu));
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set the payload: %d.\n", chn,
                  static_cast<int>(p->udwPayload));
        break;
    case RFC3984_CMD_SET_RTP_CC:
        // Four bits are kept, so 18 is stored as 2. The running value is set along with it, so it
        // restarts from the new number.
        m->stPackParams.udwRtpCC = p->udwRtpCC & 0x0Fu;
        m->stPackParams.udwCurRtpCC = m->stPackParams.udwRtpCC;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set the rtp cc val: %d.\n", chn,
                  static_cast<int>(p->udwRtpCC));
        break;
    case RFC3984_CMD_SET_PROTOCOL:
        m->udwProtocol = p->udwProtocol;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set the Protocal: %d.\n", chn,
                  static_cast<int>(p->udwProtocol));
        break;
    case RFC3984_CMD_SET_FRAME_SEQ:
        m->frameSeq = p->frameSeq;
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d set the frameSeq: %d", chn,
                  static_cast<int>(p->frameSeq));
        break;
    case RFC3984_CMD_GET_FRAME_SEQ:
        RFC_PRINT(m, RFC_DETAIL_LEVEL, "Rfc3984Control: Chn %d get frameSeq: %d", chn, static_cast<int>(p->frameSeq));
        break;
    default:
        VM_TRACE(JBXV_TRACE_INFO, "recv Rfc3984Control: Chn %d recv get frameSeq: %d", chn,
                 static_cast<int>(p->frameSeq));
        break;
    }
    return 0;
}

// Checks one input buffer, notes its timestamp and marker, and passes it to the path the channel
// is set up for. Errors returned before the buffer is counted, for the handle or the callbacks,
// leave it with the caller. From the count on, it is the channel's to send or return.
int32_t Rfc3984Process(void *handle, uint8_t *data, int32_t len, uint32_t timestamp, uint32_t marker, uint32_t fuaNum)
{
    int32_t rc = 0;
    Rfc3984Mgnt *m = MgntOf(handle, &rc);
    if (m == nullptr) {
        return rc;
    }
    if (m->getFreeRtpBuf == nullptr || m->sndFullRtpBuf == nullptr || m->rtnStmBuf == nullptr) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984Process: Chn %d getFreeRtpBuf or sndFullRtpBuf or rtnStmBuf is null!\n",
                  static_cast<int>(m->udwChn));
        return static_cast<int32_t>(RFC3984_ERR_NO_CALLBACK);
    }
    // On an unpack channel a null input is passed on as a null buffer of length 0. On a pack
    // channel it is only logged. Both return 0.
    if (data == nullptr) {
        if (m->eChnType == RFC3984_CHN_UNPACK) {
            (void)m->sndFullRtpBuf(m->udwChn, nullptr, 0, 0u);
        } else {
            RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984Process: Chn %d RtpData buf pointer is null.\n",
                      static_cast<int>(m->udwChn));
        }
        return 0;
    }
    m->audwCnt[kCntGetBuf] += 1u;
    const uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE);
    // The test for len <= 1 comes first, so a negative length never reaches the unsigned
    // comparison. A heap size of 0 refuses every buffer.
    if (len <= 1 || static_cast<uint32_t>(len) >= heap) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984Process: Chn %d RtpLen %d error or invalid heapSize[%u], return buf!\n",
                  static_cast<int>(m->udwChn), static_cast<int>(len), heap);
        rfc3984::Return(m, data, len);
        return static_cast<int32_t>(RFC3984_ERR_IN_LEN);
    }
    Rfc3984PackParams &pp = m->stPackParams;
    // For RTP input the header decides and the timestamp and marker arguments are replaced. A
    // buffer shorter than the fixed header keeps the arguments, as the header fields can't be read
    // from it.
    if (m->eInType == RFC3984_IN_RTP && len >= static_cast<int32_t>(RFC3984_RTP_HEAD_LEN)) {
        timestamp = rfc3984::Be32(data + 4);
        marker = rfc3984::MarkerOf(data);
    }
    // The first packet is its own predecessor, so it does not look like a change of timestamp.
    if (pp.udwPreTimeStamp == RFC3984_NOT_SEEDED) {
        pp.udwPreTimeStamp = timestamp;
    }
    pp.udwCurTimeStamp = timestamp;
    pp.udwCurMarker = marker != 0u ? 1u : 0u;
    if (m->udwChnSwitch == 0u) {
        rc = rfc3984::SendOneRtp(m, data, len, m->eInType, timestamp, pp.udwCurMarker);
    } else if (m->eChnType == RFC3984_CHN_PACK) {
        rc = rfc3984::PackProcess(m, data, len, fuaNum);
    } else if (m->eChnType == RFC3984_CHN_UNPACK) {
        // Every protocol value other than RFC3984_PROTO_H265 is handled as H.264.
        rc = m->udwProtocol == RFC3984_PROTO_H265 ? rfc3984::UnPackProcessH265(m, data, len)
                                                  : rfc3984::UnPackProcessH264(m, data, len);
    } else {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984Process: Chn %d chn type %d of Chn %d error, rtn stm buf.\n",
                  static_cast<int>(m->udwChn), static_cast<int>(m->eChnType), static_cast<int>(m->udwChn));
        rfc3984::Return(m, data, len);
        rc = 0;
    }
    // Updated only after the handlers have run, so that during a call they can compare the current
    // timestamp with the previous one. It happens even when a handler reports an error.
    pp.udwPreTimeStamp = pp.udwCurTimeStamp;
    return rc;
}

// ---- I-frame request ----------------------------------------------------------------------

uint32_t Rfc3984IFrameReq(Rfc3984Mgnt *m, uint32_t lossFlag)
{
    const uint32_t now = NowMs();
    // At most one request goes out per hold time. A loss within that time is remembered in
    // bIReqPending and sent by the first call after it, even if that call reports no loss. The
    // unsigned difference stays right when the clock wraps: now 5 and last 0xFFFFFFFB give 10.
    if (now - m->udwLastIReqTime < RFC3984_IFRAME_REQ_HOLD_MS) {
        if (lossFlag != 0u) {
            m->bIReqPending = 1u;
        }
        return 0u;
    }
    if (lossFlag == 0u && m->bIReqPending == 0u) {
        return 0u;
    }
    TagJbxvSmsg req{};
    req.ulWithData = 0u;
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = kMsgDecIFrameReq;
    req.usSubMsgID = 0u;
    req.ulParam1 = m->udwDecNo;
    req.ulParam2 = 0u;
    const uint32_t cpu = JBXV_GetLocalCpuId();
    const int rc = JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VSPR, req);
    // On failure neither the time nor the pending flag changes, so the hold time does not start
    // and the next call that reports a loss tries again at once.
    if (rc != 0) {
        RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984IFrameReq: DecNo %d Requst I Frame fail!\r\n",
                  static_cast<int>(m->udwDecNo));
        return 1u;
    }
    VM_TRACE(JBXV_TRACE_ERROR, "RFC3984 Req I Frame Suc!");
    m->bIReqPending = 0u;
    m->udwLastIReqTime = now;
    RFC_PRINT(m, RFC_ERROR_LEVEL, "Rfc3984IFrameReq: Fast Update I Req: DecNo = %d, result = %d!\r\n",
              static_cast<int>(m->udwDecNo), rc);
    return 0u;
}

// ---- Sequence number of a pack channel ----------------------------------------------------

uint32_t Rfc3984GetPackSeqNo(const void *handle)
{
    // The checks of MgntOf are repeated here because the handle is const and no error code is
    // wanted. A bad handle gives 0, which is also a valid sequence number, and a channel not yet
    // seeded gives RFC3984_NOT_SEEDED.
    const auto *h = static_cast<const Rfc3984Handle *>(handle);
    if (h == nullptr || h->udwInitMark != RFC3984_INIT_MARK || h->pMgnt == nullptr) {
        return 0u;
    }
    return h->pMgnt->stPackParams.udwPackSeqNo;
}

void Rfc3984SetPackSeqNo(void *handle, uint32_t seq)
{
    auto *h = static_cast<Rfc3984Handle *>(handle);
    if (h != nullptr && h->udwInitMark == RFC3984_INIT_MARK && h->pMgnt != nullptr) {
        // Cut to the 16 bits of an RTP sequence number, so 65536 becomes 0. A bad handle is
        // ignored without a message.
        h->pMgnt->stPackParams.udwPackSeqNo = seq & 0xFFFFu;
    }
}

// ---- Allocation through a table -----------------------------------------------------------

uint32_t Rfc3984MemMalloc(TagVidEcMemRec *memTab, int32_t num)
{
    if (memTab == nullptr || num <= 0) {
        return 1u;
    }
    for (int32_t i = 0; i < num; ++i) {
        if (AlignUp(memTab[i]) != 0u) {
            (void)Rfc3984MemFree(memTab, i);
            return 1u;
        }
    }
    return 0u;
}

// Frees the base addresses, not the aligned ones. The pointers are set to null afterwards, so
// calling it again on the same table does no harm.
uint32_t Rfc3984MemFree(TagVidEcMemRec *memTab, int32_t num)
{
    if (memTab == nullptr) {
        return 1u;
    }
    for (int32_t i = 0; i < num; ++i) {
        std::free(memTab[i].pBaseAddr);
        memTab[i].pBaseAddr = nullptr;
        memTab[i].pAlignAddr = nullptr;
    }
    return 0u;
}

// Builds a ready channel from a function table, or returns null with nothing left allocated. The
// buffer callbacks are still missing at this point. The handle is to be released with
// Rfc3984FreeHandle.
void *Rfc3984CreateHandle(const Rfc3984IntfcFxns *fxns, const Rfc3984ChnParam *params)
{
    if (fxns == nullptr || params == nullptr || fxns->Rfc3984GetAllocNum == nullptr ||
        fxns->Rfc3984Alloc == nullptr || fxns->Rfc3984Init == nullptr) {
        return nullptr;
    }
    const int32_t num = fxns->Rfc3984GetAllocNum();
    // The local table has exactly RFC3984_MEM_NUM records, so a function table that asks for
    // another number can't be served.
    if (num != RFC3984_MEM_NUM) {
        return nullptr;
    }
    TagVidEcMemRec tab[RFC3984_MEM_NUM] = {};
    if (fxns->Rfc3984Alloc(params, tab) != 0 || Rfc3984MemMalloc(tab, num) != 0u) {
        return nullptr;
    }
    auto *h = static_cast<Rfc3984Handle *>(tab[0].pAlignAddr);
    // malloc leaves the block undefined. Zeroing it makes sure no chance value passes for the init
    // mark if Init returns before it has cleared the mark itself.
    std::memset(h, 0, sizeof *h);
    h->pFxns = fxns;
    if (fxns->Rfc3984Init(h, params, tab) != 0) {
        (void)Rfc3984MemFree(tab, num);
        return nullptr;
    }
    return h;
}

// The handle lies inside the first block it is about to free. Its addresses are therefore copied
// into a local table first, and the blocks are freed from that copy. The handle is invalid after a
// return of 0; after a 1 from the checks or from Rfc3984Free, nothing has been freed.
uint32_t Rfc3984FreeHandle(void *handle)
{
    auto *h = static_cast<Rfc3984Handle *>(handle);
    if (h == nullptr || h->pFxns == nullptr || h->pFxns->Rfc3984Free == nullptr) {
        return 1u;
    }
    TagVidEcMemRec tab[RFC3984_MEM_NUM] = {};
    if (h->pFxns->Rfc3984Free(h, tab) != 0) {
        return 1u;
    }
    return Rfc3984MemFree(tab, RFC3984_MEM_NUM);
}

// ---- Inspection of received packets -------------------------------------------------------

namespace {

// Gives the payload offset: 12 header bytes plus 4 for each CSRC entry, so a count of 2 gives 20.
// Returns -1 if the fixed header is incomplete. The offset may lie past the end of the packet,
// which the callers check.
int32_t PayloadAt(const uint8_t *data, int32_t len)
{
    if (data == nullptr || len < static_cast<int32_t>(RFC3984_RTP_HEAD_LEN)) {
        return -1;
    }
    return static_cast<int32_t>(RFC3984_RTP_HEAD_LEN + 4u * rfc3984::CcOf(data));
}

}  // namespace

// Returns the type of the H.264 unit a packet carries, looking inside aggregates and fragments. 31
// stands for a packet too short to tell.
uint32_t Rfc3894GetH264NalType(const uint8_t *data, int32_t len)
{
    const int32_t at = PayloadAt(data, len);
    if (at < 0 || len <= at) {
        return 31u;
    }
    const uint32_t type = data[at] & 0x1Fu;
    // STAP-A has one header byte and a 16-bit size before its first unit, whose header is thus at
    // offset 3. Only this first unit is looked at.
    if (type == 24u) {
        return len > at + 3 ? (data[at + 3] & 0x1Fu) : 31u;
    }
    // FU-A keeps the type of the original unit in the second byte: 0x7C 0x85 is type 28 carrying
    // type 5.
    if (type == 28u) {
        return len > at + 1 ? (data[at + 1] & 0x1Fu) : 31u;
    }
    return type;
}

// The H.265 counterpart, where the unit header has two bytes and the type sits in bits 1 to 6 of
// the first: 0x40 gives 32. A packet too short to tell gives 0, which is also a valid type.
uint32_t Rfc3894GetH265NalType(const uint8_t *data, int32_t len)
{
    const int32_t at = PayloadAt(data, len);
    // Five payload bytes are asked for at once because the aggregate case reads offset 4; the
    // reads below need no checks of their own.
    if (at < 0 || len < at + 5) {
        return 0u;
    }
    const uint32_t type = (data[at] >> 1) & 0x3Fu;
    // In an aggregate (48) the first unit follows two header bytes and a 16-bit size. In a
    // fragment (49) the byte after the header holds the original type in its low six bits.
    if (type == 48u) {
        return (data[at + 4] >> 1) & 0x3Fu;
    }
    if (type == 49u) {
        return data[at + 2] & 0x3Fu;
    }
    return type;
}

// Type 7 is the sequence parameter set. It is also found as the first unit of a STAP-A or in a
// fragment, while one further back in an aggregate is not.
uint32_t Rfc3894IsSpsPkg(const uint8_t *data, int32_t len)
{
    if (Rfc3894GetH264NalType(data, len) != 7u) {
        return 0u;
    }
    VM_TRACE(JBXV_TRACE_WARN, "this is sps pkg");
    return 1u;
}

// Type 30 is the PACSI unit of the SVC payload format. The 31 given for short packets differs from
// it, so those answer 0.
uint32_t Rfc3894IsPacsiPkg(const uint8_t *data, int32_t len)
{
    if (Rfc3894GetH264NalType(data, len) != 30u) {
        return 0u;
    }
    VM_TRACE(JBXV_TRACE_WARN, "this is pacsi pkg");
    return 1u;
}

// Type 32 is the H.265 video parameter set; packets too short to tell come back as type 0 and so
// answer 0 here.
uint32_t Rfc3894IsH265VpsPkg(const uint8_t *data, int32_t len)
{
    if (Rfc3894GetH265NalType(data, len) != 32u) {
        return 0u;
    }
    VM_TRACE(JBXV_TRACE_WARN, "this is h265 vps pkg");
    return 1u;
}
