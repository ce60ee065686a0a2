// TND for H.263: the packets of a frame are held (up to 24), each data packet gets an 8-byte
// trailer (a word naming matrix, group and node, and "TNDO") and its RFC 2190 reserved bits
// marked; in a protected frame the data packets are exclusive-ored into the matrix's check
// ("verify") packets, which follow the frame's data packets and take over its marker bit.
#include <cstring>

#include "videc_enc_internal.h"

namespace videc {

namespace {

constexpr uint32_t kH263HoldMax = 24;
constexpr uint32_t kH263Trailer = 8;
constexpr uint32_t kH263ChkMax = 8;
constexpr uint32_t kH263NodeMax = 35;
constexpr uint32_t kH263XorOff = 16;      // the exclusive-or block of a check packet
constexpr uint32_t kH263ChkZeroEnd = 1616;
constexpr uint32_t kH263CheckLenLimit = 1613;
constexpr uint32_t kH263ChkOverhead = 27; // header 16, sum 2, count 1, word 4, "TNDO" 4

void Print(const EcEncMgnt *m, const char *fmt, int a = 0, int b = 0)
{
    if (m->pfnPrint != nullptr) {
        m->pfnPrint(fmt, a, b);
    } else {
        VIDEC_TRACE_ERR("%s", fmt);
    }
}

// The matrix for the number of packets held: TND_10_4, TND_15_5, TND_20_5 or TND_29_6.
uint8_t H263MatBySize(uint32_t k)
{
    return k <= 10u ? 5u : k <= 15u ? 7u : k <= 20u ? 8u : 9u;
}

// RFC 2190 reserved bits to 0011: mode A's R field 3, mode B's two R bits 11, mode C unchanged.
void MarkReserved(uint8_t *pkt, uint32_t len)
{
    const unsigned off = RtpPayloadOff(pkt);
    if (off + 4u > len) {
        return;
    }
    uint8_t *h = pkt + off;
    if ((h[0] & 0x80u) == 0u) {
        h[1] = static_cast<uint8_t>(h[1] & ~1u);
        h[2] = static_cast<uint8_t>((h[2] & 0x1Fu) | 0x60u);
    } else if ((h[0] & 0x40u) == 0u) {
        h[3] = static_cast<uint8_t>(h[3] | 0x03u);
    }
}

uint16_t Counter(const EcEncMgnt *m)
{
    return static_cast<uint16_t>(m->udwH263Word >> 16);
}

// The word with "TNDO" behind it: matrix and group in the first byte (bit 7 for a check
// packet), the node, the protected-packet counter big-endian.
void PutWord(const EcEncMgnt *m, uint8_t *at, bool check, unsigned node)
{
    at[0] = static_cast<uint8_t>((m->ucTndMatIdx & 0xFu) | ((m->ucGrpNo & 7u) << 4) | (check ? 0x80u : 0u));
    at[1] = static_cast<uint8_t>(node & 0x3Fu);
    at[2] = static_cast<uint8_t>(Counter(m) >> 8);
    at[3] = static_cast<uint8_t>(Counter(m));
    std::memcpy(at + 4, m->aucH263Tndo, 4);
}

void SendData(EcEncMgnt *m, uint8_t *buf, uint32_t len)
{
    ++m->udwH263TndBufSnd;
    EcEncSendPlain(m, buf, len, nullptr);
}

// Every held packet goes out as it is (no trailer, no marker); partial check packets are given
// back; the next frame starts with an empty store and node 0.
int32_t Flush(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    for (uint32_t i = 0; i < m->uwH263PktCnt && i < kStoreSlots; ++i) {
        PktSlot &p = m->astPkt[i];
        if (p.pBuf != nullptr) {
            p.pBuf[1] = static_cast<uint8_t>(p.pBuf[1] & 0x7Fu);
            SendData(m, p.pBuf, p.udwLen);
        }
        p = PktSlot{};
    }
    EcEncRtnChkSlots(m);
    m->uwH263PktCnt = 0;
    m->ucH263Node = 0;
    m->udwTndSkipCnt = 0;
    return 0;
}

}  // namespace

int32_t EcEncH263TndCheckPacket(EcEncMgnt *m, uint8_t *pkt, uint32_t len)
{
    if (len < VIDEC_RTP_MIN_LEN || len > VIDEC_RTP_BUF_SIZE) {
        Print(m, "EcEncH263TndCheckPacket: the Pktlen(%d) is out of range\n", static_cast<int>(len));
        return VIDEC_ENC_ERR_RTP_LEN;
    }
    if (m->ucTndMatIdx >= kTndH263MatNum) {
        Print(m, "EcEncH263TndCheckPacket: the TndMatNo(%d) is out of range\n", m->ucTndMatIdx);
        return VIDEC_ENC_ERR_TND_MAT;
    }
    const unsigned node = m->ucH263Node++;
    m->udwH263Word = (m->udwH263Word & 0xFFFFu) | (uint32_t{static_cast<uint16_t>(Counter(m) + 1u)} << 16);
    PutWord(m, pkt + len, false, node);
    if (len >= kH263CheckLenLimit) {
        Print(m, "EcEncH263TndCheckPacket: the sdwCheckLen(%d) is out of range\n", static_cast<int>(len));
        return VIDEC_ENC_ERR_RTP_LEN;
    }
    const Matrix &mat = *kTndH263[m->ucTndMatIdx];
    if (mat.chkNum > kH263ChkMax || node > kH263NodeMax) {
        Print(m, "EcEncH263TndCheckPacket: ucCNodes(%d) or ucDNodeNo(%d) error\n", mat.chkNum, static_cast<int>(node));
        return VIDEC_ENC_ERR_MEM_EMPTY;
    }
    const uint32_t plen = len - kRtpHdrLen;
    for (unsigned i = 0; i < mat.chkNum; ++i) {
        if (!Covers(mat, i, node)) {
            continue;
        }
        ChkSlot &s = m->astChk[i];
        if (s.pBuf == nullptr) {
            int32_t r = 0;
            s.pBuf = EcEncGetBuf(m, &r);
            if (s.pBuf == nullptr) {
                if (r == -1) {
                    Print(m, "EcEncH263TndCheckPacket: the verify length(%d) error\n", 0);
                } else {
                    Print(m, "EcEncH263TndCheckPacket: get verify buffer error\n");
                }
                continue;
            }
            EcEncFillChk(s, kH263XorOff, kH263ChkZeroEnd, pkt + kRtpHdrLen, plen, plen);
            continue;
        }
        EcEncXorIntoChk(s, kH263XorOff, pkt + kRtpHdrLen, plen, plen);
    }
    return 0;
}

int32_t EcEncH263TndSendVryPacket(EcEncMgnt *m, uint32_t ts, uint32_t marker, uint32_t dataCount)
{
    if (m->ucTndMatIdx >= kTndH263MatNum) {
        Print(m, "EcEncH263TndSendVryPacket: ucTndMatNo is out of range.\n");
        return VIDEC_ENC_ERR_TND_MAT;
    }
    const Matrix &mat = *kTndH263[m->ucTndMatIdx];
    unsigned node = mat.dataNum;
    for (unsigned i = 0; i < mat.chkNum && i < kH263ChkMax; ++i) {
        ChkSlot &s = m->astChk[i];
        if (s.pBuf == nullptr) {
            s.pBuf = EcEncGetBuf(m, nullptr);
            if (s.pBuf == nullptr) {
                Print(m, "EcEncH263TndSendVryPacket: get verify buffer error.\n");
                continue;
            }
            std::memset(s.pBuf, 0, kH263ChkZeroEnd);
            s.udwLen = 0;
            s.udwLenField = 0;
        }
        uint8_t *b = s.pBuf;
        const uint32_t l = s.udwLen;
        b[0] = 0x80u;
        b[1] = marker != 0u && i + 1u == mat.chkNum ? 0xA2u : 0x22u;
        b[4] = static_cast<uint8_t>(ts >> 24);
        b[5] = static_cast<uint8_t>(ts >> 16);
        b[6] = static_cast<uint8_t>(ts >> 8);
        b[7] = static_cast<uint8_t>(ts);
        std::memset(b + 8, 0, 4);
        b[12] = 0x00u;
        b[13] = 0x00u;
        b[14] = 0x60u;
        b[15] = 0x00u;
        uint8_t *tail = b + kH263XorOff + l;
        tail[0] = static_cast<uint8_t>(s.udwLenField >> 8);
        tail[1] = static_cast<uint8_t>(s.udwLenField);
        tail[2] = static_cast<uint8_t>(dataCount);
        PutWord(m, tail + 3, true, node);
        const uint32_t total = l + kH263ChkOverhead;
        ++m->udwH263TndBufSnd;
        m->udwCurCByts += total - kRtpHdrLen;
        EcEncSend(m, b, total);
        s = ChkSlot{};
        ++node;
    }
    m->ucGrpNo = static_cast<uint8_t>(m->ucGrpNo + 1u);
    m->ucH263Node = 0;
    return 0;
}

int32_t EcEncH263TndPktsInitClear(EcEncHandle *h)
{
    return Flush(h);
}

int32_t EcEncH263TndPktsClear(EcEncHandle *h)
{
    const int32_t ret = Flush(h);
    if (h->pMgnt->udwParamsChange >= 1 && h->pMgnt->udwParamsChange <= kPendingMax) {
        (void)EcEncConfigParams(h, 0);
    }
    return ret;
}

int32_t EcEncH263Process(EcEncHandle *h, uint8_t *pkt, uint32_t len)
{
    if (h == nullptr) {
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    EcEncMgnt *m = h->pMgnt;
    if (m == nullptr) {
        return VIDEC_ENC_ERR_MGNT_NULL;
    }
    if (h->udwCheckData != VIDEC_ENC_CHECK_DATA) {
        VIDEC_TRACE_ERR("EcEncH263Process: CheckData is error.\n");
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    if (pkt == nullptr) {
        VIDEC_TRACE_ERR("EcEncH263Process: pucRtpData is null.\n");
        return VIDEC_ENC_ERR_RTP_NULL;
    }
    if (len > VIDEC_RTP_BUF_SIZE || len <= RtpPayloadOff(pkt)) {
        VIDEC_TRACE_ERR("EcEncH263Process: Rtp packet lenght[%d] error!", static_cast<int>(len));
        m->pfnSndFullRtpBuf(m->udwChanNo, pkt, 0);
        return VIDEC_ENC_ERR_RTP_LEN;
    }
    ++m->udwH263TndBufGet;
    const uint32_t ts = RtpTs(pkt);
    const uint32_t marker = RtpMarker(pkt);
    if (m->udwPreMarker != 0u) {
        // Switching takes effect only at a frame start.
        m->ucCurOpen = m->udwOpenFlag != 0u ? 1u : 0u;
    } else if (ts != m->udwPreTs) {
        VIDEC_TRACE_ERR("err: has no marker in pre-frame packets,TS(0x%08X-0x%08X)\r\n", m->udwPreTs, ts);
        (void)EcEncH263TndPktsClear(h);
    }
    m->udwPreMarker = marker;
    m->udwPreTs = ts;
    m->ucPayloadType = static_cast<uint8_t>(pkt[1] & 0x7Fu);
    if (m->udwH263Plus != 0u || m->ucCurOpen == 0u) {
        SendData(m, pkt, len);
        return 0;
    }
    MarkReserved(pkt, len);
    m->astPkt[m->uwH263PktCnt] = PktSlot{pkt, len};
    ++m->uwH263PktCnt;
    if (marker == 0u && m->uwH263PktCnt < kH263HoldMax) {
        return 0;
    }
    const uint32_t k = m->uwH263PktCnt;
    m->ucTndMatIdx = H263MatBySize(k);
    ++m->udwTndSkipCnt;
    const bool protect = m->udwTndSkipCnt >= m->udwTndSkipGroup + 1u;
    int32_t ret = 0;
    uint32_t lastMarker = 0u;
    for (uint32_t i = 0; i < k; ++i) {
        PktSlot &p = m->astPkt[i];
        if (p.pBuf == nullptr) {
            VIDEC_TRACE_ERR("EcEncH263Process: pucBuf is NULL\r\n");
            continue;
        }
        // The trailer goes behind the packet in its own buffer: a packet with no room for it
        // goes out as it is, unprotected.
        const bool room = p.udwLen + kH263Trailer <= VIDEC_RTP_BUF_SIZE;
        if (room && protect) {
            ret |= EcEncH263TndCheckPacket(m, p.pBuf, p.udwLen);
        } else if (room) {
            // An unprotected frame's trailer carries nothing: zeros, no "TNDO".
            std::memset(p.pBuf + p.udwLen, 0, kH263Trailer);
        }
        if (i + 1u == k) {
            lastMarker = RtpMarker(p.pBuf);
            if (protect) {
                p.pBuf[1] = static_cast<uint8_t>(p.pBuf[1] & 0x7Fu);
            }
        }
        SendData(m, p.pBuf, p.udwLen + (room ? kH263Trailer : 0u));
        p = PktSlot{};
    }
    if (protect) {
        ret |= EcEncH263TndSendVryPacket(m, ts, lastMarker, k);
        m->udwTndSkipCnt = 0;
    } else {
        m->ucGrpNo = static_cast<uint8_t>(m->ucGrpNo + 1u);
        m->ucH263Node = 0;
    }
    m->uwH263PktCnt = 0;
    if (m->udwParamsChange >= 1 && m->udwParamsChange <= kPendingMax) {
        ret |= EcEncConfigParams(h, 0);
    }
    return ret;
}

}  // namespace videc
