// What the receive-channel fuzz targets share: a channel taken from freshly initialised tables,
// a depacketiser for it, and the walk over a run of length-prefixed packets.
#ifndef VIDEO_MASTER_STMPROC_RECV_FUZZ_SUPPORT_H
#define VIDEO_MASTER_STMPROC_RECV_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"

namespace stmproc_fuzz {

// The channel tables initialised (frame buffers of the memory file's size, which the
// depacketiser bounds by) and one idle receive channel marked up for decoder `decNo`.
inline StmProcRecvChn *OpenRecvChn(uint32_t decNo)
{
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1536000u;
    JbxvStmProcInitChnTables();
    int32_t idx = -1;
    StmProcRecvChn *chn = JBXVStmProcGetOneIdleRecvChnMgnt(&idx);
    chn->stChnPublic.udwChnID = static_cast<uint32_t>(idx) + JBXV_STMPROC_RECV_CHN_BASE;
    chn->stChnPublic.udwChnIsOk = 1u;
    chn->stChnPublic.udwChnCdcNo = decNo;
    return chn;
}

// An unpacking handle on the stream buffers; a target cannot go on without one.
inline void *Depacketiser(uint32_t chn, uint32_t decNo, uint32_t proto, uint32_t payload)
{
    Rfc3984ChnParam p{};
    p.udwChn = chn;
    p.udwDecNo = decNo;
    p.udwChnSwitch = 1u;
    p.eChnType = RFC3984_CHN_UNPACK;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = proto;
    p.udwPackFrmRate = 30u;
    p.udwMaxPackSize = 1212u;
    p.udwPayload = payload;
    p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
    void *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    if (h == nullptr ||
        g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(h, RFC3984GetFreeRTPBuf, RFC3984RtnFreeRTPBuf, RFC3984SendFullRTPBuf) !=
            0) {
        std::abort();
    }
    return h;
}

// Each packet of data[at..size) (a 2-byte big-endian length, masked by `lenMask`, then its
// bytes) copied into a 2048-byte stream buffer and handed to `process`; a zero or overrunning
// length ends the run. A length beyond the buffer copies only what fits: the handler must
// refuse it on its length before reading a byte.
template <typename Process>
void FeedPackets(const uint8_t *data, size_t size, size_t at, size_t lenMask, Process process)
{
    while (at + 2u <= size) {
        const size_t len = (static_cast<size_t>(data[at]) << 8 | data[at + 1u]) & lenMask;
        at += 2u;
        if (len == 0u || at + len > size) {
            break;
        }
        auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, 2048u, __func__, __LINE__));
        if (buf == nullptr) {
            break;
        }
        std::memcpy(buf, data + at, len < 2048u ? len : 2048u);
        process(buf, static_cast<uint32_t>(len));
        at += len;
    }
}

// The frame a legacy channel holds in collection goes back between inputs.
inline void ReturnLegacyFrame(StmProcRecvChn *chn)
{
    StmProcRecvRawStmInfo &r = chn->stRawStmInfo;
    if (r.pucFrameBuf != nullptr) {
        (void)JBXVStmProcAdaptRtnBuf(r.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
        r.pucFrameBuf = nullptr;
        r.udwCurDataSize = 0u;
    }
}

}  // namespace stmproc_fuzz

#endif
