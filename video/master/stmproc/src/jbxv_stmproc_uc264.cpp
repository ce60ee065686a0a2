// UC264: H.264 in single NAL unit and STAP-A packets whose frames are introduced by PACSI units
// carrying SEI messages, the RTP header written here with a fixed SSRC. The send side packs a
// frame record straight to VLCM; the receive side tells the two temporal layers apart by the
// PACSI units, counts losses per layer and drops packets until an I-frame after a loss.
#include <cstring>

#include "jbxv_stmproc_internal.h"
#include "jbxv_stmproc_legacy.h"
#include "rfc3984.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kRtpHeader = 12u;
constexpr uint32_t kTrailerLen = 16u;
constexpr uint32_t kBufRequest = 1024u;
constexpr uint16_t kMsgDecReqIFrame = 0x2017u;
constexpr uint8_t kPayloadType = 122u;
constexpr uint8_t kIgnoredPayloadType = 123u;
constexpr uint8_t kStapA = 24u;
constexpr uint8_t kPacsi = 30u;
constexpr uint32_t kMaxParamSet = 255u;
constexpr uint32_t kPacsiPacketPayload = kUc264PacsiLen + kUc264LayoutSeiLen + kUc264StreamSeiLen;
constexpr uint32_t kFirstSliceUnit = 0x1Eu;

const uint8_t kSsrc[4] = {0xF8u, 0x90u, 0x99u, 0xAEu};
const uint8_t kSeiUuid[16] = {0x13u, 0x9Fu, 0xB1u, 0xA9u, 0x44u, 0x6Au, 0x4Du, 0xECu,
                              0x8Cu, 0xBFu, 0x65u, 0xB1u, 0xE1u, 0x2Du, 0x2Cu, 0xFDu};
const uint8_t kIFramePacsi[kUc264PacsiLen] = {0x7Eu, 0xD8u, 0x80u, 0x07u, 0x22u, 0x00u, 0x01u};
const uint8_t kFramePacsi[5] = {0x5Eu, 0x98u, 0x80u, 0x07u, 0x22u};
const uint8_t kLayerDesc[2][16] = {
    {0x05u, 0x00u, 0x02u, 0xD0u, 0x05u, 0x00u, 0x02u, 0xD0u, 0x00u, 0x1Eu, 0x84u, 0x80u, 0x10u, 0x60u, 0x00u, 0x00u},
    {0x05u, 0x00u, 0x02u, 0xD0u, 0x05u, 0x00u, 0x02u, 0xD0u, 0x00u, 0x07u, 0xA1u, 0x20u, 0x21u, 0x64u, 0x00u, 0x00u}};

// Service-wide, touched by the send task only: the bytes written after the header byte of the
// parameter-set STAP-A in work, and the counter byte of the stream-info SEI.
uint32_t g_ulCurWritePos = 0u;
uint8_t g_seiCounter = 0u;

// Per receive channel, touched by the receive task only: the loss state of temporal layers 0
// and 1 and whether an I-frame is being asked for.
struct Uc264Layer {
    int32_t lastSeq;
    uint32_t lost;
    uint32_t pending;
};
struct Uc264Recv {
    Uc264Layer layer[2];
    uint32_t requesting;
};
Uc264Recv g_recv[JBXV_STMPROC_RECV_CHN_NUM];
const bool g_recvReady = [] {
    for (Uc264Recv &r : g_recv) {
        r = Uc264Recv{{{-1, 0u, 0u}, {-1, 0u, 0u}}, 0u};
    }
    return true;
}();

void PutBe16(uint8_t *at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
}

void PutBe32(uint8_t *at, uint32_t v)
{
    PutBe16(at, v >> 16);
    PutBe16(at + 2, v);
}

uint32_t FrameTimeStamp(const uint8_t *record)
{
    return reinterpret_cast<const VyraVideoEncFrameHead *>(record)->timeStamp;
}

// A packet buffer of type 3 large enough for `need` bytes and the trailer, or null.
uint8_t *TakeBuf(StmProcSendChn *c, uint32_t need)
{
    uint32_t size = need + kTrailerLen > kBufRequest ? need + kTrailerLen : kBufRequest;
    auto *buf = static_cast<uint8_t *>(c->pfnGetBuf(&size, JBXV_BUFFER_QSEE));
    if (buf == nullptr) {
        VM_LOG_ERR("udwEncNO %d, fail to get a free buf, size %d!\n", static_cast<int>(c->stEncConfig.udwEncNo),
                   static_cast<int>(size));
        return nullptr;
    }
    if (JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSEE) < need + kTrailerLen) {
        VM_LOG_ERR("memcpy_sp ERR!\n");
        (void)c->pfnRtnBuf(buf, size, JBXV_BUFFER_QSEE);
        return nullptr;
    }
    return buf;
}

// The RTP header, the send trailer and the packet to VLCM; after a send the buffer is VLCM's and
// the sequence advances. A failed send gives the buffer back.
uint32_t SendPacket(StmProcSendChn *c, uint8_t *buf, uint32_t len, bool marker, uint32_t ts, bool paramSet)
{
    StmProcSendRawStmInfo &raw = c->stRawStmInfo;
    buf[0] = 0x80u;
    buf[1] = static_cast<uint8_t>((marker ? 0x80u : 0u) | kPayloadType);
    PutBe16(buf + 2, raw.SeqNum);
    PutBe32(buf + 4, ts);
    std::memcpy(buf + 8, kSsrc, sizeof kSsrc);
    SP_TRACE(JBXV_TRACE_DEBUG, "bit1M %d bit16Seq=%d udwTimeStamp=%d!", marker ? 1 : 0,
             static_cast<int>(raw.SeqNum & 0xFFFFu), static_cast<int>(ts));
    if (JbxvStmProcSendEncRtp(c, buf, len, 0u) != 0u) {
        if (paramSet) {
            VM_LOG_ERR("udwEncNO %d send a uc264 rtp packet, but fail to send rtp to app!\n",
                       static_cast<int>(c->stEncConfig.udwEncNo));
        } else {
            VM_LOG_ERR("udwEncNO %d send a h263 rtp packet, but fail to send rtp to app!\n",
                       static_cast<int>(c->stEncConfig.udwEncNo));
        }
        (void)c->pfnRtnBuf(buf, len + kTrailerLen, JBXV_BUFFER_QSEE);
        return 1u;
    }
    raw.SeqNum = (raw.SeqNum + 1u) & 0xFFFFu;
    return 0u;
}

// The STAP-A with the parameter sets in work goes back to its pool (a frame that failed or
// ended before its PPS).
void DropWork(StmProcSendChn *c)
{
    if (c->stRawStmInfo.pucRawStmBuf != nullptr) {
        (void)c->pfnRtnBuf(c->stRawStmInfo.pucRawStmBuf, kBufRequest, JBXV_BUFFER_QSEE);
        c->stRawStmInfo.pucRawStmBuf = nullptr;
    }
    g_ulCurWritePos = 0u;
}

uint32_t SendIFramePacsi(StmProcSendChn *c, uint32_t ts)
{
    SP_TRACE(JBXV_TRACE_DEBUG, "i frame============>insert PASCI first! sizeof(PACSI)=%llu, ulDONC %d.",
             static_cast<unsigned long long>(kUc264PacsiLen), 1);
    uint8_t *buf = TakeBuf(c, kRtpHeader + kPacsiPacketPayload);
    if (buf == nullptr) {
        return 1u;
    }
    JBXVStmProcSetPACSI(buf + kRtpHeader);
    JBXVStmProcSetLayoutSEI(buf + kRtpHeader + kUc264PacsiLen);
    JBXVStmProcSetStreamInfoSEI(buf + kRtpHeader + kUc264PacsiLen + kUc264LayoutSeiLen);
    const uint32_t len = kRtpHeader + kPacsiPacketPayload;
    SP_TRACE(JBXV_TRACE_DEBUG, "i frame============>insert PASCI first! ulRTPLen(PACSI)=%d\n", static_cast<int>(len));
    return SendPacket(c, buf, len, false, ts, true);
}

uint32_t StartParamStap(StmProcSendChn *c, const uint8_t *nal, uint32_t size, uint32_t offset)
{
    DropWork(c);
    uint8_t *buf = TakeBuf(c, kBufRequest - kTrailerLen);
    if (buf == nullptr) {
        return 1u;
    }
    buf[kRtpHeader] = kStapA;
    buf[kRtpHeader + 1u] = 0u;
    buf[kRtpHeader + 2u] = static_cast<uint8_t>(size);
    std::memcpy(buf + kRtpHeader + 3u, nal, size);
    g_ulCurWritePos = 2u + size;
    c->stRawStmInfo.pucRawStmBuf = buf;
    SP_TRACE(JBXV_TRACE_DEBUG,
             "i frame==sps====g_ulCurWritePos===>SPS PPS! g_ulCurWritePos=%d,ulNalSize=%d ulNalOffset=%d\n",
             static_cast<int>(g_ulCurWritePos), static_cast<int>(size), static_cast<int>(offset));
    return 0u;
}

uint32_t FinishParamStap(StmProcSendChn *c, const uint8_t *nal, uint32_t size, uint32_t offset, uint32_t ts)
{
    uint8_t *buf = c->stRawStmInfo.pucRawStmBuf;
    if (buf == nullptr) {
        VM_LOG_ERR("udwEncNO %d, pRtpData or pRtpHead is NULL!\n", static_cast<int>(c->stEncConfig.udwEncNo));
        return 1u;
    }
    uint8_t *at = buf + kRtpHeader + 1u + g_ulCurWritePos;
    at[0] = 0u;
    at[1] = static_cast<uint8_t>(size);
    std::memcpy(at + 2, nal, size);
    g_ulCurWritePos += 2u + size;
    const uint32_t len = kRtpHeader + 1u + g_ulCurWritePos;
    SP_TRACE(JBXV_TRACE_DEBUG, "i frame============>SPS PPS! ulRTPLen(PACSI)=%d\n", static_cast<int>(len));
    SP_TRACE(JBXV_TRACE_DEBUG,
             "i frame==pps====g_ulCurWritePos===>SPS PPS! g_ulCurWritePos=%d,ulNalSize=%d ulNalOffset=%d",
             static_cast<int>(g_ulCurWritePos), static_cast<int>(size), static_cast<int>(offset));
    c->stRawStmInfo.pucRawStmBuf = nullptr;
    g_ulCurWritePos = 0u;
    return SendPacket(c, buf, len, false, ts, true);
}

uint32_t SendSlice(StmProcSendChn *c, const uint8_t *nal, uint32_t size, bool first, bool marker, uint32_t ts)
{
    const uint32_t extra = first ? kUc264FirstSliceExtra : 0u;
    if (kRtpHeader + extra + size + kTrailerLen > JBXVStmProcAdaptGetHeapSize(JBXV_BUFFER_QSEE)) {
        // No fragmentation in this form: a slice larger than a packet cannot be sent whole.
        VM_LOG_ERR("udwEncNO %d slice of %u bytes does not fit a packet!\n", c->stEncConfig.udwEncNo, size);
        return 1u;
    }
    uint8_t *buf = TakeBuf(c, kRtpHeader + extra + size);
    if (buf == nullptr) {
        return 1u;
    }
    uint8_t *p = buf + kRtpHeader;
    if (first) {
        p[0] = kStapA;
        PutBe16(p + 1, kFirstSliceUnit);
        std::memcpy(p + 3, kFramePacsi, sizeof kFramePacsi);
        PutBe16(p + 8, (c->stRawStmInfo.SeqNum * 2u) & 0xFFFFu);
        JBXVStmProcSetStreamInfoSEI(p + 10);
        PutBe16(p + 33, size);
        p += extra;
    }
    std::memcpy(p, nal, size);
    const uint32_t len = kRtpHeader + extra + size;
    SP_TRACE(JBXV_TRACE_DEBUG, "p frame============>frame data! ulRTPLen(PACSI)=%d bMarked=%d", static_cast<int>(len),
             marker ? 1 : 0);
    return SendPacket(c, buf, len, marker, ts, false);
}

// The payload start of a received packet (behind the CSRC list and a header extension), or 0
// when nothing of the payload is there.
uint32_t PayloadOffset(const uint8_t *pkt, uint32_t length)
{
    if (length <= kRtpHeader) {
        return 0u;
    }
    uint32_t off = kRtpHeader + 4u * (pkt[0] & 0x0Fu);
    if ((pkt[0] & 0x10u) != 0u) {
        if (off + 4u > length) {
            return 0u;
        }
        off += 4u + 4u * ((static_cast<uint32_t>(pkt[off + 2u]) << 8) | pkt[off + 3u]);
    }
    return off < length ? off : 0u;
}

// The PACSI header length of a PACSI unit starting at `p` with `avail` bytes (T flag: DONC).
uint32_t PacsiHeaderLen(const uint8_t *p, uint32_t avail)
{
    return avail > 4u && (p[4] & 0x20u) != 0u ? 7u : 5u;
}

void GiveBack(StmProcRecvChn *c, uint8_t *pkt, uint32_t length)
{
    (void)c->pfnRtnBuf(pkt, length, JBXV_BUFFER_QSDE);
}

}  // namespace

void JBXVStmProcSetPACSI(uint8_t *pacsi)
{
    if (pacsi == nullptr) {
        VM_LOG_ERR("pstPACSI NULL\r\n");
        return;
    }
    std::memcpy(pacsi, kIFramePacsi, sizeof kIFramePacsi);
}

void JBXVStmProcSetLayoutSEI(uint8_t *sei)
{
    if (sei == nullptr) {
        VM_LOG_ERR("pstLayoutSEI NULL\r\n");
        return;
    }
    PutBe16(sei, kUc264LayoutSeiLen - 2u);
    uint8_t *p = sei + 2;
    p[0] = 0x06u;
    p[1] = 0x05u;
    p[2] = 0x3Au;
    std::memcpy(p + 3, kSeiUuid, sizeof kSeiUuid);
    const uint8_t presence[10] = {0u, 0u, 0u, 3u, 0u, 0u, 0u, 0u, 0x01u, 0x10u};
    std::memcpy(p + 19, presence, sizeof presence);
    std::memcpy(p + 29, kLayerDesc, sizeof kLayerDesc);
}

void JBXVStmProcSetStreamInfoSEI(uint8_t *sei)
{
    if (sei == nullptr) {
        VM_LOG_ERR("pstBitStreamInfoSEI NULL\r\n");
        return;
    }
    PutBe16(sei, kUc264StreamSeiLen - 2u);
    uint8_t *p = sei + 2;
    p[0] = 0x06u;
    p[1] = 0x05u;
    p[2] = 0x12u;
    std::memcpy(p + 3, kSeiUuid, sizeof kSeiUuid);
    p[19] = g_seiCounter++;
    p[20] = 0x2Du;
}

uint32_t JBXVStmFindNalStartCode(const uint8_t *data, uint32_t from, uint32_t length, uint8_t *type)
{
    if (data == nullptr) {
        return length;
    }
    for (uint32_t i = from; i + 4u <= length; ++i) {
        if (data[i] == 0u && data[i + 1u] == 0u && data[i + 2u] == 0u && data[i + 3u] == 1u) {
            if (type != nullptr && i + 4u < length) {
                *type = data[i + 4u];
            }
            return i;
        }
    }
    return length;
}

void JBXVStmPrintSomeBytes(const uint8_t *d, uint32_t length)
{
    if (d == nullptr || length < 24u) {
        return;
    }
    SP_TRACE(JBXV_TRACE_DEBUG,
             "=======a8=====ulDataLen=%d===>fist 24 bytes----- [0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],"
             "[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x]\n",
             static_cast<int>(length), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12],
             d[13], d[14], d[15], d[16], d[17], d[18], d[19], d[20], d[21], d[22], d[23]);
    const uint8_t *e = d + length - 24u;
    SP_TRACE(JBXV_TRACE_DEBUG,
             "=======a8=====ulDataLen=%d===>last 24 bytes----- [0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],"
             "[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x],[0x%x,0x%x,0x%x,0x%x]\n",
             static_cast<int>(length), e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12],
             e[13], e[14], e[15], e[16], e[17], e[18], e[19], e[20], e[21], e[22], e[23]);
}

uint32_t JBXVStmProcPackUC264RawStm(StmProcSendChn *c, uint8_t *record, int32_t totalLen)
{
    if (c == nullptr || record == nullptr || totalLen < static_cast<int32_t>(VYRA_VIDEO_ENC_FRAME_HEAD_LEN)) {
        VM_LOG_ERR("enc stm buf is NULL! \n");
        return 1u;
    }
    const uint8_t *data = record + VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
    const auto len = static_cast<uint32_t>(totalLen) - VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
    const uint32_t ts = FrameTimeStamp(record);
    SP_TRACE(JBXV_TRACE_DEBUG,
             "start to pack RTV raw stm! EncNo %d. udwTimeStamp[%d] ulLeftDataLen[%d]ulWholeDataLen[%d]",
             static_cast<int>(c->stEncConfig.udwEncNo), static_cast<int>(ts), static_cast<int>(len),
             static_cast<int>(totalLen));
    uint8_t first = 0u;
    uint32_t pos = JBXVStmFindNalStartCode(data, 0u, len, &first);
    bool firstSlice = true;
    for (uint32_t index = 0u; pos < len; ++index) {
        if (index >= kUc264MaxNalUnits) {
            DropWork(c);
            return 0u;
        }
        const uint32_t offset = pos + 4u;
        const uint32_t next = JBXVStmFindNalStartCode(data, offset, len, nullptr);
        const uint32_t size = next - offset;
        pos = next;
        if (size == 0u) {
            continue;
        }
        const uint8_t type = data[offset] & 0x1Fu;
        SP_TRACE(JBXV_TRACE_DEBUG, "ulNalOffset%d ulNalSize%d, index[%d] ucType1[%#x]", static_cast<int>(offset),
                 static_cast<int>(size), static_cast<int>(index), data[offset]);
        uint32_t rc;
        if ((type == 7u || type == 8u) && size > kMaxParamSet) {
            // The parameter-set STAP-A has a one-byte size field for each set.
            VM_LOG_ERR("udwEncNO %d parameter set of %u bytes does not fit the STAP-A!\n", c->stEncConfig.udwEncNo,
                       size);
            rc = 1u;
        } else if (type == 7u) {
            rc = SendIFramePacsi(c, ts);
            if (rc == 0u) {
                rc = StartParamStap(c, data + offset, size, offset);
            }
        } else if (type == 8u) {
            rc = FinishParamStap(c, data + offset, size, offset, ts);
        } else {
            rc = SendSlice(c, data + offset, size, firstSlice, next >= len, ts);
            firstSlice = false;
        }
        if (rc != 0u) {
            DropWork(c);
            return 1u;
        }
    }
    DropWork(c);
    SP_TRACE(JBXV_TRACE_DEBUG, "frame end!!!!\r\n");
    return 0u;
}

bool JBXVStmProcIsUC264IFrame(const uint8_t *pkt, uint32_t length)
{
    if (pkt == nullptr) {
        return false;
    }
    const uint32_t off = PayloadOffset(pkt, length);
    if (off == 0u) {
        return false;
    }
    const uint8_t *p = pkt + off;
    const uint32_t avail = length - off;
    uint32_t at = 0u;
    uint32_t type = p[0] & 0x1Fu;
    if (type == kStapA) {
        if (avail < 4u) {
            return false;
        }
        at = 3u;
        type = p[at] & 0x1Fu;
        if (type == kPacsi) {
            const uint32_t unit = (static_cast<uint32_t>(p[1]) << 8) | p[2];
            at = 3u + unit + 2u;
            if (at >= avail) {
                return false;
            }
            type = p[at] & 0x1Fu;
        }
    } else if (type == kPacsi) {
        at = PacsiHeaderLen(p, avail) + 2u;
        if (at >= avail) {
            return false;
        }
        type = p[at] & 0x1Fu;
    }
    return type == 5u || type == 7u || type == 8u;
}

uint32_t JBXVStmProcDecReqIFrame(StmProcRecvChn *c)
{
    const uint32_t decNo = c->stDecConfig[kDecCfgDecNo];
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = kMsgDecReqIFrame;
    req.ulParam1 = decNo;
    req.ulParam2 = 0u;
    const int rc = JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCODEC, JBXV_GetLocalCpuId(), TASKIDX_VSPR, req);
    if (rc != 0) {
        SP_TRACE(JBXV_TRACE_ERROR, "DecNo %d Requst I Frame fail!", static_cast<int>(decNo));
        return static_cast<uint32_t>(rc);
    }
    SP_TRACE(JBXV_TRACE_INFO, "dec %d request i frame ulRet %d.\n", static_cast<int>(decNo), rc);
    return 0u;
}

void JbxvStmProcUc264ResetRecv(const StmProcRecvChn *c)
{
    const uint32_t idx = c->stChnPublic.udwChnID - JBXV_STMPROC_RECV_CHN_BASE;
    if (g_recvReady && idx < JBXV_STMPROC_RECV_CHN_NUM) {
        g_recv[idx] = Uc264Recv{{{-1, 0u, 0u}, {-1, 0u, 0u}}, 0u};
    }
}

uint32_t JbxvStmProcUc264WritePos()
{
    return g_ulCurWritePos;
}

uint32_t JbxvStmProcUc264SeiCounter()
{
    return g_seiCounter;
}

uint32_t JBXVStmProcUnPackUC264Stm(StmProcRecvChn *c, uint8_t *pkt, uint32_t length)
{
    const uint32_t chn = c->stChnPublic.udwChnID;
    const uint32_t decNo = c->stDecConfig[kDecCfgDecNo];
    const uint32_t idx = chn - JBXV_STMPROC_RECV_CHN_BASE;
    const uint32_t off = PayloadOffset(pkt, length);
    if (off == 0u || idx >= JBXV_STMPROC_RECV_CHN_NUM) {
        VM_LOG_ERR("Chn %d Dec %d UC264 packet of %u bytes has no payload!\n", static_cast<int>(chn),
                   static_cast<int>(decNo), length);
        GiveBack(c, pkt, length);
        return 1u;
    }
    const uint8_t *p = pkt + off;
    const uint32_t avail = length - off;
    if ((pkt[1] & 0x7Fu) == kIgnoredPayloadType || (p[0] & 0x80u) != 0u) {
        GiveBack(c, pkt, length);
        return 0u;
    }
    uint32_t type = p[0] & 0x1Fu;
    uint32_t pacsiAt = 0u;
    if (type == kStapA) {
        type = avail > 3u ? p[3] & 0x1Fu : 0u;
        pacsiAt = 3u;
    }
    StmProcRecvRunInfo &run = c->stRunInfo;
    if (type == kPacsi) {
        if (pacsiAt + 3u >= avail) {
            VM_LOG_ERR("Chn %d Dec %d PACSI unit cut short!\n", static_cast<int>(chn), static_cast<int>(decNo));
            GiveBack(c, pkt, length);
            return 1u;
        }
        run.udwTID = p[pacsiAt + 3u] >> 5;
    }
    const uint32_t tid = run.udwTID;
    if (tid >= 2u) {
        VM_LOG_ERR("Chn %d Dec %d TID %d eror!\n", static_cast<int>(chn), static_cast<int>(decNo),
                   static_cast<int>(tid));
        GiveBack(c, pkt, length);
        return 1u;
    }
    const uint32_t seq = (static_cast<uint32_t>(pkt[2]) << 8) | pkt[3];
    SP_TRACE(JBXV_TRACE_DEBUG, "Chn %d Dec %d receive RTP: Seq %d, TS %d, SSRC %d, PT %d, M %d, TID %d !\n",
             static_cast<int>(chn), static_cast<int>(decNo), static_cast<int>(seq),
             static_cast<int>((static_cast<uint32_t>(pkt[4]) << 24) | (pkt[5] << 16) | (pkt[6] << 8) | pkt[7]),
             static_cast<int>((static_cast<uint32_t>(pkt[8]) << 24) | (pkt[9] << 16) | (pkt[10] << 8) | pkt[11]),
             pkt[1] & 0x7F, pkt[1] >> 7, static_cast<int>(tid));
    Uc264Recv &st = g_recv[idx];
    Uc264Layer &layer = st.layer[tid];
    if (layer.lastSeq >= 0) {
        const uint32_t gap = (seq - static_cast<uint32_t>(layer.lastSeq) - 1u) & 0xFFFFu;
        layer.lost += gap;
        if (gap != 0u) {
            layer.pending += gap;
            VM_LOG_WARN("Chn %d Dec %d preTID %d curTID %d lost packet: %d!\n", static_cast<int>(chn),
                        static_cast<int>(decNo), layer.lastSeq, static_cast<int>(tid), static_cast<int>(gap));
        }
    }
    layer.lastSeq = static_cast<int32_t>(seq);
    bool drop = false;
    if (st.layer[0].pending != 0u) {
        st.requesting = 1u;
        drop = true;
    } else if (st.layer[1].pending != 0u) {
        drop = tid == 1u;
    }
    bool ended = false;
    if ((st.layer[0].pending != 0u || st.layer[1].pending != 0u) && JBXVStmProcIsUC264IFrame(pkt, length)) {
        st.layer[0].pending = 0u;
        st.layer[1].pending = 0u;
        st.requesting = 0u;
        drop = false;
        ended = true;
    }
    if (st.requesting != 0u && !ended && JBXVStmProcDecReqIFrame(c) != 0u) {
        VM_LOG_ERR("Chn %d Dec %d failed to request I frame!\n", static_cast<int>(chn), static_cast<int>(decNo));
    }
    const bool barePacsi = (p[0] & 0x1Fu) == kPacsi;
    if (drop || barePacsi) {
        GiveBack(c, pkt, length);
        return 0u;
    }
    auto *handle = static_cast<Rfc3984Handle *>(c->pRfc3984Handle);
    if (handle == nullptr || handle->pFxns == nullptr) {
        VM_LOG_ERR("Chn%d Dec %d pRfc3984Handle is NULL!!\n", static_cast<int>(chn), static_cast<int>(decNo));
        GiveBack(c, pkt, length);
        return 1u;
    }
    // The depacketiser owns the packet from here on.
    return static_cast<uint32_t>(handle->pFxns->Rfc3984Process(handle, pkt, static_cast<int32_t>(length), 0u, 0u, 0u));
}
