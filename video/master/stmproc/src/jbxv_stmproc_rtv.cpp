// RTV: frames of 00 00 01 start codes (0x0000010F a sequence header, 0x0000010D a frame) cut
// into chunks of about 1024 bytes behind a 4- or 6-byte RTV header. The send side packs a frame
// record straight to VLCM; the receive side collects the chunks of one timestamp into a frame
// for the decoder, waits for a key frame, and on a loss drops the frame and asks for an I-frame.
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "vyra_video_buffer.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kRtpHeader = 12u;
constexpr uint32_t kTrailerLen = 16u;
constexpr uint32_t kBufRequest = 1024u;
constexpr uint32_t kMaxPacket = 2048u;
constexpr uint32_t kFrameHeaderLen = 40u;
constexpr uint8_t kPayloadType = 121u;
constexpr uint8_t kHeaderBase = 0xCCu;
constexpr uint8_t kFirstStart = 0x01u;
constexpr uint8_t kLongHeader = 0x02u;
constexpr uint8_t kKeyFrame = 0x04u;
constexpr uint8_t kLast = 0x10u;
// A sequence header's first packet: its first 27 bytes, then the bytes from index 17 on.
constexpr uint32_t kSeqHeadKeep = 27u;
constexpr uint32_t kSeqHeadResume = 17u;
const uint8_t kFrameStartCode[4] = {0u, 0u, 1u, 0x0Du};

void PutBe16(uint8_t *at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

uint32_t Be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

bool IsSeqHeader(const uint8_t *d, uint32_t n)
{
    return n >= kSeqHeadKeep && d[0] == 0u && d[1] == 0u && d[2] == 1u && d[3] == 0x0Fu;
}

uint32_t SendChunk(StmProcSendChn *c, const uint8_t *d, uint32_t n, bool first, bool last, uint32_t ts)
{
    const bool seqHead = first && IsSeqHeader(d, n);
    const uint32_t header = seqHead ? 6u : 4u;
    const uint32_t len = kRtpHeader + header + n + (seqHead ? kSeqHeadKeep - kSeqHeadResume : 0u);
    uint32_t size = len + kTrailerLen > kBufRequest ? len + kTrailerLen : kBufRequest;
    auto *buf = static_cast<uint8_t *>(c->pfnGetBuf(&size, JBXV_BUFFER_QSEE));
    if (buf == nullptr) {
        VM_LOG_ERR("udwEncNO %d, fail to get a free buf, size %d!\n", static_cast<int>(c->stEncConfig.udwEncNo),
                   static_cast<int>(size));
        return 1u;
    }
    if (JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSEE) < len + kTrailerLen) {
        VM_LOG_ERR("memcpy_sp fail!\n");
        (void)c->pfnRtnBuf(buf, size, JBXV_BUFFER_QSEE);
        return 1u;
    }
    StmProcSendRawStmInfo &raw = c->stRawStmInfo;
    buf[0] = 0x80u;
    buf[1] = static_cast<uint8_t>((last ? 0x80u : 0u) | kPayloadType);
    PutBe16(buf + 2, raw.SeqNum);
    PutBe16(buf + 4, ts >> 16);
    PutBe16(buf + 6, ts);
    std::memset(buf + 8, 0, 4u);
    // The long-header bit only where the two extra bytes are written: a receiver skips them on
    // its word.
    uint8_t h = kHeaderBase;
    if (first) {
        h = static_cast<uint8_t>(h | kFirstStart | (seqHead ? kLongHeader : 0u));
    }
    if (last) {
        h = static_cast<uint8_t>(h | kLast);
    }
    uint8_t *p = buf + kRtpHeader;
    p[0] = h;
    p[1] = p[2] = p[3] = 0u;
    if (seqHead) {
        p[4] = 0x1Cu;
        p[5] = 0x27u;
        std::memcpy(p + 6, d, kSeqHeadKeep);
        std::memcpy(p + 6 + kSeqHeadKeep, d + kSeqHeadResume, n - kSeqHeadResume);
    } else {
        std::memcpy(p + 4, d, n);
    }
    if (JbxvStmProcSendEncRtp(c, buf, len, 0u) != 0u) {
        VM_LOG_ERR("udwEncNO %d send a h263 rtp packet, but fail to send rtp to app!\n",
                   static_cast<int>(c->stEncConfig.udwEncNo));
        (void)c->pfnRtnBuf(buf, len + kTrailerLen, JBXV_BUFFER_QSEE);
        return 1u;
    }
    raw.SeqNum = (raw.SeqNum + 1u) & 0xFFFFu;
    return 0u;
}

void CloseFrame(StmProcRecvChn *c)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    if (r.pucFrameBuf != nullptr) {
        (void)c->pfnRtnBuf(r.pucFrameBuf, kRtvFrameBufSize, JBXV_BUFFER_QIDE);
        r.pucFrameBuf = nullptr;
    }
    r.udwCurDataSize = 0u;
    r.udwCurDataBits = 0u;
    r.udwWrBitOff = 0u;
    r.udwCurFrmTimeStamp = 0u;
}

void GiveBack(StmProcRecvChn *c, uint8_t *pkt, uint32_t length)
{
    (void)c->pfnRtnBuf(pkt, length, JBXV_BUFFER_QSDE);
}

}  // namespace

uint32_t JbxvStmProcRtvChunkCount(uint32_t length)
{
    uint32_t n = 0u;
    while (length > 0u) {
        length -= length < kRtvLastChunkBelow ? length : kRtvChunk;
        ++n;
    }
    return n;
}

uint32_t JBXVStmProcPackRTVRawStm(StmProcSendChn *c, uint8_t *record, int32_t totalLen)
{
    if (record == nullptr || totalLen < static_cast<int32_t>(VYRA_VIDEO_ENC_FRAME_HEAD_LEN)) {
        VM_LOG_ERR("enc stm buf is NULL! \n");
        return 1u;
    }
    if (c == nullptr) {
        VM_LOG_ERR("pstSendChn is NULL! \n");
        return 1u;
    }
    const uint8_t *data = record + VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
    const auto whole = static_cast<uint32_t>(totalLen) - VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
    const uint32_t ts = reinterpret_cast<const VyraVideoEncFrameHead *>(record)->timeStamp;
    VM_LOG_INFO("pack RTV raw stm!EncNo %d. udwTimeStamp[%d] ulLeftDataLen[%d] ulWholeDataLen[%d] \n",
                static_cast<int>(c->stEncConfig.udwEncNo), static_cast<int>(ts), static_cast<int>(whole),
                static_cast<int>(totalLen));
    uint32_t left = whole;
    uint32_t at = 0u;
    while (left > 0u) {
        const uint32_t n = left < kRtvLastChunkBelow ? left : kRtvChunk;
        if (SendChunk(c, data + at, n, at == 0u, n == left, ts) != 0u) {
            return 1u;
        }
        at += n;
        left -= n;
    }
    return 0u;
}

uint32_t JBXVStmProcUnpackRTVRtp2RawStm(StmProcRecvChn *c, const uint8_t *data, uint32_t length,
                                        uint32_t addStartCode)
{
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    const uint32_t extra = addStartCode != 0u ? sizeof kFrameStartCode : 0u;
    if (r.pucFrameBuf == nullptr || static_cast<uint64_t>(r.udwCurDataSize) + extra + length > kRtvFrameBufSize) {
        // The frame buffer is the bound of one frame: a longer one is refused, not cut.
        VM_LOG_ERR("RecvChnNO(%d), DecNo(%d) RTV frame of %u bytes exceeds %u!\n",
                   static_cast<int>(c->stChnPublic.udwChnID), static_cast<int>(c->stDecConfig[kDecCfgDecNo]),
                   r.udwCurDataSize + extra + length, kRtvFrameBufSize);
        return 1u;
    }
    if (extra != 0u) {
        std::memcpy(r.pucFrameBuf + r.udwCurDataSize, kFrameStartCode, extra);
        r.udwCurDataSize += extra;
    }
    std::memcpy(r.pucFrameBuf + r.udwCurDataSize, data, length);
    r.udwCurDataSize += length;
    r.udwCurDataBits += 8u * (extra + length);
    SP_TRACE(JBXV_TRACE_DEBUG, "add ulRealDataLen=%d!udwCurDataSize=%d!\n", static_cast<int>(length),
             static_cast<int>(r.udwCurDataSize));
    return 0u;
}

uint32_t JBXVStmProcProcessRTVRtp(StmProcRecvChn *c, uint8_t *pkt, uint32_t length)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    const uint32_t decNo = c->stDecConfig[kDecCfgDecNo];
    if (length > kMaxPacket) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) Error! RtpLth(%u) > Max(%u).\n", chn, decNo, length, kMaxPacket);
        GiveBack(c, pkt, length);
        return 1u;
    }
    const uint32_t off = kRtpHeader + (length > 0u ? 4u * (pkt[0] & 0x0Fu) : 0u);
    if (length <= off) {
        VM_LOG_ERR("RecvChnNO(%u), DecNo(%u) RTV packet of %u bytes has no RTV header!\n", chn, decNo, length);
        GiveBack(c, pkt, length);
        return 1u;
    }
    const uint8_t h = pkt[off];
    const uint32_t header = (h & kLongHeader) != 0u ? 6u : 4u;
    const bool addStart = (h & kFirstStart) != 0u && (h & kKeyFrame) == 0u;
    if (length >= 24u) {
        const uint8_t *d = pkt;
        SP_TRACE(JBXV_TRACE_ERROR,
                 "bNeedAddStartCode=%d [0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],"
                 "[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x]\n",
                 addStart ? 1 : 0, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12],
                 d[13], d[14], d[15], d[16], d[17], d[18], d[19], d[20], d[21], d[22], d[23]);
    }
    const uint32_t ts = Be32(pkt + 4);
    StmProcRecvRawStmInfo &r = c->stRawStmInfo;
    StmProcRecvRunInfo &run = c->stRunInfo;
    if ((h & kKeyFrame) != 0u) {
        SP_TRACE(JBXV_TRACE_DEBUG, "packet of IIIIIIIIIIIIIIIIIIIII frame ====> timestamp=[%u].\n", ts);
        c->udwRtvKeyFrameSeen = 1u;
        r.DropStm = 0u;
    }
    if ((pkt[0] & 0x10u) != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "RecvChnNO(%d), DecNo(%d) RTP Header use X, discard this packet.\n",
                 static_cast<int>(chn), static_cast<int>(decNo));
        GiveBack(c, pkt, length);
        return 1u;
    }
    if (c->udwRtvKeyFrameSeen == 0u) {
        SP_TRACE(JBXV_TRACE_DEBUG, "waiting for I frame ====> =[%d].\n", static_cast<int>(decNo));
        GiveBack(c, pkt, length);
        return 1u;
    }
    const uint32_t seq = (static_cast<uint32_t>(pkt[2]) << 8) | pkt[3];
    if (run.udwFirstRtp == 0u) {
        run.udwFirstRtp = 1u;
    } else if (seq != ((run.udwPreRtpSeqNum + 1u) & 0xFFFFu)) {
        run.udwLostPktNum += 1u;
        VM_LOG_ERR("RecvChnNO(%d), DecNo(%d) lost packet, PreSeq(%d), CurSeq(%d).\n", static_cast<int>(chn),
                   static_cast<int>(decNo), static_cast<int>(run.udwPreRtpSeqNum), static_cast<int>(seq));
        r.DropStm = 1u;
        run.udwPreRtpSeqNum = seq;
        GiveBack(c, pkt, length);
        CloseFrame(c);
        const uint32_t rc = JBXVStmProcDecReqIFrame(c);
        if (rc != 0u) {
            return rc;
        }
        VM_LOG_INFO("JBXVStmProcProcessRTVRtp dec %d request i frame ulRet %d.\n", static_cast<int>(decNo), 0);
        return 1u;
    }
    run.udwPreRtpSeqNum = seq;
    if (r.pucFrameBuf != nullptr && ts != r.udwCurFrmTimeStamp) {
        if ((r.udwCurDataBits & 7u) != 0u) {
            VM_LOG_ERR("whole frame raw stm len error! RecvChnNO(%d), DecNo(%d), DataSize(%d, %d).\n",
                       static_cast<int>(chn), static_cast<int>(decNo), static_cast<int>(r.udwCurDataSize),
                       static_cast<int>(r.udwCurDataBits));
        }
        if (JBXVStmProcSendRawStm2Dec(c, 0u) != 0u) {
            VM_LOG_ERR("fail to send raw stm to dec! RecvChnNO(%d), DecNo(%d).\n", static_cast<int>(chn),
                       static_cast<int>(decNo));
        }
        CloseFrame(c);
    }
    if (r.pucFrameBuf == nullptr) {
        uint32_t size = kRtvFrameBufSize;
        r.pucFrameBuf = static_cast<uint8_t *>(c->pfnGetBuf(&size, JBXV_BUFFER_QIDE));
        if (r.pucFrameBuf == nullptr) {
            VM_LOG_ERR("get frm raw stm buf failed! udwDecNo %d.\n", static_cast<int>(decNo));
            GiveBack(c, pkt, length);
            return 1u;
        }
        r.udwCurDataSize = kFrameHeaderLen;
        r.udwCurDataBits = 0u;
    }
    r.udwCurFrmTimeStamp = ts;
    r.udwCurFrmMark = (pkt[1] & 0x80u) != 0u ? 1u : 0u;
    const uint32_t start = off + header;
    const uint32_t n = length > start ? length - start : 0u;
    if (JBXVStmProcUnpackRTVRtp2RawStm(c, pkt + start, n, addStart && !(n >= 3u && pkt[start] == 0u &&
                                                                          pkt[start + 1u] == 0u &&
                                                                          pkt[start + 2u] == 1u)
                                                             ? 1u
                                                             : 0u) != 0u) {
        VM_LOG_ERR("JBXVStmProcUnpackRTVRtp2RawStm failed! RecvChnNO(%d), DecNo(%d).\n", static_cast<int>(chn),
                   static_cast<int>(decNo));
        CloseFrame(c);
        GiveBack(c, pkt, length);
        return 1u;
    }
    GiveBack(c, pkt, length);
    return 0u;
}
