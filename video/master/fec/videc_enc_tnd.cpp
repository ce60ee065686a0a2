// TND for H.264 and H.265: the packets of a frame are held, up to six check packets are computed
// from a sparse XOR matrix and sent first, then the frame's data packets, all renumbered.
#include <cstring>

#include "videc_enc_internal.h"

namespace videc {

namespace {

constexpr uint32_t kTndMaxChk = 8;

void Print(const EcEncMgnt *m, const char *fmt, int a, int b)
{
    if (m->pfnPrint != nullptr) {
        m->pfnPrint(fmt, a, b);
    } else {
        VIDEC_TRACE_ERR("%s", fmt);
    }
}

// Sums the last four bytes modulo 256, so len must be at least 4. Bytes 0xF0, 0x20, 0x01 and 0x02
// add up to 0x113 and give 0x13.
uint8_t PktChecksum(const uint8_t *pkt, uint32_t len)
{
    return static_cast<uint8_t>(pkt[len - 1] + pkt[len - 2] + pkt[len - 3] + pkt[len - 4]);
}

// The TND matrix for the held packet count when the index chooses by frame size.
uint8_t TndIdxBySize(uint32_t k)
{
    // Larger frames get a higher index: 10 packets give 2, 11 to 15 give 3, 16 to 20 give 4, and
    // 21 or more give 6.
    return k >= 21 ? 6 : k >= 16 ? 4 : k >= 11 ? 3 : 2;
}

// Adds the held packet at store position `pos` to the check packets covering its node.
int32_t EcEncH264TndCheckPacket(EcEncMgnt *m, unsigned pos)
{
    const uint8_t *pkt = m->astPkt[pos].pBuf;
    const uint32_t len = m->astPkt[pos].udwLen;
    if (len < VIDEC_RTP_MIN_LEN || len > VIDEC_RTP_BUF_SIZE) {
        Print(m, "EcEncH264TndCheckPacket: The Pkt length %d error.\n", static_cast<int>(len), 0);
        return VIDEC_ENC_ERR_RTP_LEN;
    }
    if (m->ucTndMatIdx >= kTndH264MatNum) {
        Print(m, "EcEncH264TndCheckPacket: The ucTndMatNo %d error.\n", m->ucTndMatIdx, 0);
        return VIDEC_ENC_ERR_TND_MAT;
    }
    const Matrix &mat = *kTndH264[m->ucTndMatIdx];
    // The node is the packet's column within its group, not its store position. When pairs are
    // protected, store positions 4 and 5 are nodes 0 and 1 of the third pair.
    const unsigned node = m->ucTndNode;
    if (mat.chkNum > kTndMaxChk || node >= kStoreSlots) {
        Print(m, "EcEncH264TndCheckPacket: ucCNodes(%d) or ucDNodeNo(%d) error\n", mat.chkNum, static_cast<int>(node));
        return VIDEC_ENC_ERR_MEM_EMPTY;
    }
    // Advanced before the rows are worked through, so the packet uses up its node even when a
    // check buffer cannot be had.
    ++m->ucTndNode;
    const uint32_t plen = len - kRtpHdrLen;
    // The check buffer holds the block from byte 22 to its end; longer packets cannot make a check
    // packet within the EBSP limit anyway.
    const uint32_t room = VIDEC_RTP_BUF_SIZE - kTndXorOff;
    // Only the copied bytes are limited to the room; the lengths recorded below use the full plen.
    const uint32_t n = plen < room ? plen : room;
    for (unsigned i = 0; i < mat.chkNum; ++i) {
        if (!Covers(mat, i, node)) {
            continue;
        }
        ChkSlot &s = m->astChk[i];
        // The first packet a row covers is copied in and the rest of the block zeroed, which
        // equals an exclusive-or into an empty block. Later packets take the exclusive-or path
        // below.
        if (s.pBuf == nullptr) {
            int32_t r = 0;
            s.pBuf = EcEncGetBuf(m, &r);
            if (s.pBuf == nullptr) {
                Print(m, r == -1 ? "EcEncH264TndCheckPacket: get verify buffer length error\n"
                                 : "EcEncH264TndCheckPacket: get verify buffer error\n",
                      0, 0);
                continue;
            }
            ++m->udwH264TndBufGet;
            EcEncFillChk(s, kTndXorOff, VIDEC_RTP_BUF_SIZE, pkt + kRtpHdrLen, n, plen);
            continue;
        }
        EcEncXorIntoChk(s, kTndXorOff, pkt + kRtpHdrLen, n, plen);
    }
    return 0;
}

// Builds check node D + i of the group in the staging area and converts it into its buffer.
// Returns the EBSP length or -1.
int32_t BuildTndCheck(EcEncMgnt *m, ChkSlot &s, const Matrix &mat, unsigned i, unsigned first, unsigned count)
{
    // Keeps the top byte of the previous word and rebuilds the rest. With top byte 0xAB, group 3,
    // matrix 2, ten data nodes and i = 1, the word is 0xAB3F204B; check nodes are numbered after
    // the data nodes, here 11.
    const uint32_t word = (m->udwH264TndWord & 0xFF000000u) | ((m->ucGrpNo & 0xFu) << 20) | (0xFu << 16) |
                          (uint32_t{m->ucTndMatIdx} << 12) | 0x40u | ((mat.dataNum + i) & 0x3Fu);
    const int32_t p = TndComposeCheck(m->aucStaging, s.pBuf + kTndXorOff, s.udwLen, m->aucChkSum + first, count,
                                      s.udwLenField, word, m->aucH264Tndo);
    if (p < 0) {
        return -1;
    }
    // The output starts at kRtpHdrLen, ahead of the parity block in the same buffer, and may
    // overwrite it. That works because the block has already been composed into the staging area.
    const int32_t e = EcEncH264TndRbspToEbsp(s.pBuf + kRtpHdrLen, m->aucStaging, static_cast<uint32_t>(p), kTndEbspLimit);
    if (e < 0) {
        return -1;
    }
    TndPutEbspLen(s.pBuf + kRtpHdrLen, e);
    // Stored only after both steps succeed, so a failed check packet leaves the word as it was.
    m->udwH264TndWord = word;
    return e;
}

// Sends the check packets of the group (protected groups only), then its `count` data packets
// from store position `first`.
int32_t EcEncH264TndSendGroupPkts(EcEncMgnt *m, unsigned first, unsigned count)
{
    int32_t ret = 0;
    if (m->ucTndMatIdx >= kTndH264MatNum) {
        VIDEC_TRACE_ERR("EcEncH264TndSendGroupPkts: input params error, matNo=%d\r\n", m->ucTndMatIdx);
        ret = VIDEC_ENC_ERR_TND_MAT;
    } else if (m->ucTndProtect != 0) {
        const Matrix &mat = *kTndH264[m->ucTndMatIdx];
        for (unsigned i = 0; i < mat.chkNum; ++i) {
            ChkSlot &s = m->astChk[i];
            // No held packet filled this row. A zeroed block with zero lengths stands in, so the
            // row is still sent.
            if (s.pBuf == nullptr) {
                s.pBuf = EcEncGetBuf(m, nullptr);
                if (s.pBuf == nullptr) {
                    VIDEC_TRACE_ERR("EcEncH264TndSendGroupPkts: get verify buffer error.\r\n");
                    continue; // the node number is used up all the same
                }
                ++m->udwH264TndBufGet;
                std::memset(s.pBuf, 0, VIDEC_RTP_BUF_SIZE);
                s.udwLen = 0;
                s.udwLenField = 0;
            }
            const int32_t e = BuildTndCheck(m, s, mat, i, first, count);
            if (e < 0) {
                // Nothing of this slot may reach the next group.
                EcEncRtnBuf(m, s.pBuf);
                s = ChkSlot{};
                continue;
            }
            // Check packets borrow the header of the latest held packet. The marker is cleared
            // because they go out ahead of the data, where a set marker would announce the end of
            // the frame too early.
            std::memcpy(s.pBuf, m->aucRtpHdr, kRtpHdrLen);
            s.pBuf[1] = static_cast<uint8_t>(s.pBuf[1] & 0x7F);
            ++m->udwH264TndBufSnd;
            m->udwCurCByts += static_cast<uint32_t>(e);
            EcEncSend(m, s.pBuf, static_cast<uint32_t>(e) + kRtpHdrLen);
            // The buffer has gone with the send, so the slot forgets it before EcEncRtnChkSlots
            // goes over the slots below.
            s = ChkSlot{};
        }
    }
    EcEncRtnChkSlots(m);
    // The data packets go out even when the matrix index was bad or check packets failed; such
    // errors cost protection, not video.
    for (unsigned j = first; j < first + count; ++j) {
        PktSlot &p = m->astPkt[j];
        if (p.pBuf != nullptr) {
            EcEncSendPlain(m, p.pBuf, p.udwLen, &m->udwH264TndBufSnd);
        }
        p = PktSlot{};
    }
    // Counts unprotected groups as well; the check word takes just the low four bits. The node
    // restarts so that the next group begins at column 0.
    ++m->ucGrpNo;
    m->ucTndNode = 0;
    return ret;
}

int32_t TndFlush(EcEncHandle *h, const char *fn)
{
    if (h->udwCheckData != VIDEC_ENC_CHECK_DATA) {
        VIDEC_TRACE_ERR("%s: sdwCheckData error.\r\n", fn);
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    EcEncMgnt *m = h->pMgnt;
    // Parity of an unfinished group is given up, while the held packets are still sent below, in
    // store order and unprotected.
    EcEncRtnChkSlots(m);
    for (PktSlot &p : m->astPkt) {
        if (p.pBuf != nullptr) {
            // A packet with nothing beyond the fixed header is not worth sending, so its buffer is
            // simply given back.
            if (p.udwLen > kRtpHdrLen) {
                EcEncSendPlain(m, p.pBuf, p.udwLen, &m->udwH264TndBufSnd);
            } else {
                EcEncRtnBuf(m, p.pBuf);
            }
        }
        p = PktSlot{};
    }
    // The next frame starts a fresh group.
    m->udwDataPktNum = 0;
    m->ucTndNode = 0;
    m->udwTndSkipCnt = 0;
    return 0;
}

} // namespace

// Starts a check block from its first packet. n must not exceed zeroEnd - xorOff, or the unsigned
// size of the zero fill would wrap.
void EcEncFillChk(ChkSlot &s, uint32_t xorOff, uint32_t zeroEnd, const uint8_t *data, uint32_t n, uint32_t plen)
{
    std::memcpy(s.pBuf + xorOff, data, n);
    std::memset(s.pBuf + xorOff + n, 0, zeroEnd - xorOff - n);
    s.udwLen = plen;
    s.udwLenField = plen;
}

void EcEncXorIntoChk(ChkSlot &s, uint32_t xorOff, const uint8_t *data, uint32_t n, uint32_t plen)
{
    uint8_t *x = s.pBuf + xorOff;
    for (uint32_t j = 0; j < n; ++j) {
        x[j] ^= data[j];
    }
    s.udwLen = plen > s.udwLen ? plen : s.udwLen;
    // The length field is a plain sum here, not an exclusive-or: packets of 100 and 140 bytes give
    // 240, while udwLen keeps the larger, 140.
    s.udwLenField += plen;
}

int32_t EcEncH264TndPktsInitClear(EcEncHandle *h) { return TndFlush(h, "EcEncH264TndPktsInitClear"); }

int32_t EcEncH264TndPktsClear(EcEncHandle *h)
{
    const int32_t ret = TndFlush(h, "EcEncH264TndPktsClear");
    // New parameters are applied after the flush, so no held packet is left under a matrix it was
    // not collected for. The init variant above skips this step.
    if (ret == 0 && h->pMgnt->udwParamsChange >= 1 && h->pMgnt->udwParamsChange <= kPendingMax) {
        (void)EcEncConfigParams(h, 0);
    }
    return ret;
}

int32_t EcEncH264TndProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len)
{
    const int32_t chk = EcEncCheckProcessArgs(h, pkt, "EcEncH264Process");
    if (chk != 0) {
        return chk;
    }
    EcEncMgnt *m = h->pMgnt;
    int32_t ret = 0;
    const uint32_t marker = RtpMarker(pkt);
    const uint32_t ts = RtpTs(pkt);
    m->ucPayloadType = static_cast<uint8_t>(pkt[1] & 0x7F);
    m->udwCurTs = ts;
    ++m->udwH264TndBufGet;
    // The open flag is read again only after a packet with a marker, so switching protection in
    // mid-frame waits for the next frame.
    if (m->udwPreMarker != 0) {
        m->ucCurOpen = m->udwOpenFlag != 0 ? 1 : 0;
    } else if (ts != m->udwPreTs) {
        VIDEC_TRACE_WARN("err: has no marker in pre-frame packets,TS(0x%08X-0x%08X)\r\n", m->udwPreTs, ts);
        ret |= EcEncH264TndPktsClear(h);
        // The clear may have applied parameters that select another scheme; the new packet is not
        // stored yet and can be dispatched again.
        if (m->ucEcType != EcType::Tnd) {
            return kRedispatch;
        }
    }
    m->udwPreMarker = marker;
    m->udwPreTs = ts;
    if (m->ucCurOpen == 0) {
        EcEncSendPlain(m, pkt, len, &m->udwH264TndBufSnd);
        return ret;
    }

    const unsigned pos = m->udwDataPktNum;
    m->aucChkSum[pos] = PktChecksum(pkt, len);
    m->astPkt[pos] = PktSlot{pkt, len};
    std::memcpy(m->aucRtpHdr, pkt, kRtpHdrLen);
    const uint32_t held = ++m->udwDataPktNum;
    // Holds at most one matrix width of packets. An index that names no matrix gives 1, so each
    // packet is passed on at once.
    const uint32_t holdMax = m->ucTndMatIdx == kTndMatBySize ? kTndHoldBySize
                             : m->ucTndMatIdx < kTndH264MatNum ? kTndH264[m->ucTndMatIdx]->dataNum
                                                               : 1;
    if (marker == 0 && held < holdMax) {
        return ret;
    }
    if (m->ucTndMatIdx == kTndMatBySize) {
        m->ucTndMatIdx = TndIdxBySize(held);
        VIDEC_TRACE_INFO("EcEncH264TndProcess: Chn %d %u packets, matrix %s chosen.\n", static_cast<int>(m->udwChanNo),
                         held, TndH264MatName(m->ucTndMatIdx));
    }
    ++m->udwTndSkipCnt;
    // With udwTndSkipGroup at 2 the counter reaches 1, 2, 3 and only the third round is protected;
    // it then starts again from zero.
    const bool protect = m->udwTndSkipCnt >= m->udwTndSkipGroup + 1;
    m->ucTndProtect = protect ? 1 : 0;
    const unsigned step = m->ucTndMatIdx == 0 ? 2 : held; // TND_2_1 protects pairs
    for (unsigned first = 0; first < held; first += step) {
        // The last group may be short: five packets in pairs start at 0, 2 and 4, with counts 2, 2
        // and 1.
        const unsigned count = held - first < step ? held - first : step;
        for (unsigned j = first; protect && j < first + count; ++j) {
            ret |= EcEncH264TndCheckPacket(m, j);
        }
        // Must follow the check computation for the same group, since it sends that parity and
        // resets the node. Results are combined bitwise, so a nonzero ret tells that something
        // failed but may not be one single error code.
        ret |= EcEncH264TndSendGroupPkts(m, first, count);
    }
    m->udwDataPktNum = 0;
    if (protect) {
        m->udwTndSkipCnt = 0;
    }
    if (m->udwParamsChange >= 1 && m->udwParamsChange <= kPendingMax) {
        ret |= EcEncConfigParams(h, 0);
    }
    return ret;
}

const char *TndH264MatName(unsigned idx)
{
    return idx < kTndH264MatNum ? kTndH264[idx]->name : "TND_BUTT";
}

} // namespace videc
