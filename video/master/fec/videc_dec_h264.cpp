// The H.264/H.265 packet dispatch of the decoder: sequence tracking, classification of data and
// check packets, the scheme the sender follows (closing the old scheme's group at every change),
// the STND/RS group limits, and the HD scheme of one parity packet per frame.
#include <cstring>

#include "videc_dec_internal.h"

namespace videc {

namespace {

// These values are compared with the byte right after the NAL unit header, which SeiDispatch reads
// as the payload type. The two HD values share one branch there, and so do the two RS values.
constexpr uint8_t kSeiHdStart = 167;
constexpr uint8_t kSeiHdCheck = 168;
constexpr uint8_t kSeiTnd = 169;
constexpr uint8_t kSeiStnd = 170;
constexpr uint8_t kSeiNewMat = 171;
constexpr uint8_t kSeiRsH264 = 172;
constexpr uint8_t kSeiRsH265 = 173;
constexpr uint8_t kHdMark[4] = {'V', 'E', 'L', 'D'};
// In an HD check payload the parity follows four mark bytes, one packet count byte and a four-byte
// total length: 4 + 1 + 4 = 9.
constexpr uint32_t kHdParityOff = 9;
// This bounds the offset in the packet at which the check payload ends, not the payload's own
// length.
constexpr uint32_t kHdCheckWithin = 2000;

int Chn(const EcDecMgnt *m) { return static_cast<int>(m->udwChanNo); }

// udwGrpWord packs several group fields: bits 0-3 hold the group number, bits 8-11 the checks
// seen, bits 12-15 the losses seen and bits 16-23 the data packets in the ring. For example
// 0x00051203 is group 3 with 2 checks, 1 loss and 5 data packets.
uint32_t GroupCheckSeen(const EcDecMgnt *m) { return (m->udwGrpWord >> 8) & 0xFu; }
uint32_t GroupLossSeen(const EcDecMgnt *m) { return (m->udwGrpWord >> 12) & 0xFu; }

// The item points into the caller's packet and copies no bytes, so the buffer must outlive it. The
// caller must have made sure that off lies inside the packet, because the NAL type is read from
// pkt[off]. A first byte of 0x4E gives type 39 for H.265, and 0x06 gives type 6 for H.264.
EcDecTndPktItem MakeItem(uint8_t *pkt, uint32_t len, unsigned off, uint32_t gap, const EcDecMgnt *m)
{
    EcDecTndPktItem it{};
    it.pucRtp = pkt;
    it.sdwRtpLth = static_cast<int32_t>(len);
    it.pucNalu = pkt + off;
    it.sdwNaluLth = static_cast<int32_t>(len - off);
    it.ucValid = 1;
    it.ucRecv = 1;
    it.ucMarker = static_cast<uint8_t>(RtpMarker(pkt));
    it.ucNalType = static_cast<uint8_t>(m->udwVidPtl == VIDEC_PTL_H265 ? (pkt[off] >> 1) & 0x3F : pkt[off] & 0x1F);
    it.uwSeq = RtpSeq(pkt);
    it.sdwIdx = 0;
    it.udwTs = RtpTs(pkt);
    it.udwGap = gap;
    return it;
}

// Packets that go out without being held by a scheme pass through here, so that they are counted
// in udwOtherBufSnd and not in a scheme's own counter.
void DeliverNow(EcDecMgnt *m, uint8_t *pkt, uint32_t len, uint32_t gap, uint32_t flag)
{
    ++m->udwOtherBufSnd;
    DecDeliver(m, pkt, len, gap, flag);
}

// The old scheme's group ends before a packet of scheme `to` is taken.
void CloseScheme(EcDecHandle *h, uint16_t to, const char *tndText, const char *stndText, const char *rsText)
{
    // uwEcType is not assigned here: the caller sets the new scheme after this returns. The
    // closing calls therefore start while the old scheme is still current, which matters for
    // EcDecH264ClearHDPkt, as it derives its delivery flag from uwEcType.
    EcDecMgnt *m = h->pMgnt;
    switch (m->uwEcType) {
    case H264_EC_TYPE_HD:
        // The frame's own check closes it; any other scheme delivers what it holds.
        if (to != H264_EC_TYPE_HD) {
            VIDEC_TRACE_INFO("EcDecH264Process: chn %d change ec type from HD to %s.\n", Chn(m),
                             to == H264_EC_TYPE_TND ? "TND" : "STND");
            (void)EcDecH264ClearHDPkt(m);
        }
        break;
    case H264_EC_TYPE_TND:
        if (to == H264_EC_TYPE_TND) {
            break;
        }
        // A null text means that the caller has no message for this change of scheme; the group is
        // closed all the same.
        if (tndText != nullptr) {
            VIDEC_TRACE_INFO(tndText, Chn(m));
        }
        (void)EcDecH264TNDRecover(h);
        (void)EcDecH264TNDClear(h, 1);
        (void)EcDecH264TNDInit(h);
        break;
    case H264_EC_TYPE_STND:
        if (to == H264_EC_TYPE_STND) {
            break;
        }
        if (stndText != nullptr) {
            VIDEC_TRACE_INFO(stndText, Chn(m));
        }
        // Recovery must come before the clear and the init, since it needs the group's state. It
        // is skipped when the group word records no loss.
        if (GroupLossSeen(m) != 0) {
            (void)EcDecH264STNDRecover(h);
        }
        (void)EcDecH264STNDClear(h, 1);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_STND);
        // The matrix is dropped only when the stream leaves STND. The group changes in GroupPath
        // clear and re-init the group without this call.
        DecStndForgetMatrix(m);
        break;
    case H264_EC_TYPE_RS:
        if (to == H264_EC_TYPE_RS) {
            break;
        }
        if (rsText != nullptr) {
            VIDEC_TRACE_INFO(rsText, Chn(m));
        }
        if (GroupLossSeen(m) != 0) {
            (void)EcDecH264RsRecover(h);
        }
        (void)EcDecH264RsClear(h, 1);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_RS);
        break;
    default:
        break;
    }
}

// Delivers the held frame in order with the recovered packet at the resume index.
void HdDeliverRecovered(EcDecMgnt *m, uint8_t *rec, uint32_t recLen)
{
    // The resume index says how many held packets precede the lost one. With 3 held and an index
    // of 1 the order is held 0, recovered, held 1, held 2, and only held 2 gets the marker. All go
    // out with a gap of 0, because the recovered packet fills the hole.
    const unsigned cnt = m->uwHdCnt;
    unsigned resume = m->uwResumeIdx;
    if (resume >= kHdMaxPkts) {
        VIDEC_TRACE_ERR("EcDecH264CheckHDPkt: Chn %d uwResumePktIdx(%d) error!\n", Chn(m), static_cast<int>(resume));
        resume = kHdMaxPkts;
    }
    // An index past the held packets means that the lost one was the last of the frame, so it goes
    // after all of them.
    if (resume > cnt) {
        resume = cnt;
    }
    for (unsigned i = 0; i < resume; ++i) {
        HdEntry &e = m->astHd[i];
        ++m->udwH264HdBufSnd;
        DecDeliver(m, e.pucRtp, e.udwRtpLth, 0, 1);
        e = HdEntry{};
    }
    // The buffer began as the check packet, so its marker bit says nothing about the recovered
    // data. The bit is rebuilt from the position and the payload type in the low seven bits is
    // kept.
    rec[1] = static_cast<uint8_t>((rec[1] & 0x7F) | (resume == cnt ? 0x80 : 0));
    ++m->udwH264HdBufSnd;
    DecDeliver(m, rec, recLen, 0, 1);
    for (unsigned i = resume; i < cnt; ++i) {
        HdEntry &e = m->astHd[i];
        e.pucRtp[1] = static_cast<uint8_t>((e.pucRtp[1] & 0x7F) | (i + 1 == cnt ? 0x80 : 0));
        ++m->udwH264HdBufSnd;
        DecDeliver(m, e.pucRtp, e.udwRtpLth, 0, 1);
        e = HdEntry{};
    }
    m->uwHdCnt = 0;
    m->uwResumeIdx = 0;
}

// Common exit for a check that cannot repair its frame: the held packets are flushed unrepaired,
// and the check's buffer goes back through DecReturn instead of being delivered as video. The site
// argument selects the error counter.
int32_t HdCheckFail(EcDecMgnt *m, uint8_t *pkt, uint32_t len, unsigned site)
{
    DecCountErr(m, site);
    (void)EcDecH264ClearHDPkt(m);
    ++m->udwH264HdBufSnd;
    DecReturn(m, pkt, len);
    return VIDEC_DEC_ERR_CHK_PKT;
}

int32_t EcDecH264CheckHDPkt(EcDecMgnt *m, uint8_t *pkt, uint32_t len, unsigned off, unsigned hdr)
{
    // Skips the NAL header and the payload type byte to reach the coded payload size. DecSeiSize
    // yields the number of size bytes used, or a negative value, and ps becomes the offset of the
    // payload itself.
    const unsigned sizeAt = off + hdr + 1;
    uint32_t size = 0;
    const int32_t nSize = sizeAt < len ? DecSeiSize(pkt + sizeAt, len - sizeAt, &size) : -1;
    const uint32_t ps = sizeAt + static_cast<uint32_t>(nSize < 0 ? 0 : nSize);
    // The order of the tests matters: ps is meaningful only if the size was parsed, and the mark
    // may be compared only once its four bytes are known to lie inside the packet.
    if (nSize < 0 || ps + 4 > len || std::memcmp(pkt + ps, kHdMark, 4) != 0) {
        VIDEC_TRACE_ERR("EcDecH264CheckHDPkt: Chn %d verify mark error!\n", Chn(m));
        return HdCheckFail(m, pkt, len, kErrHdMark);
    }
    unsigned cnt = m->uwHdCnt;
    if (cnt >= kHdMaxPkts) {
        VIDEC_TRACE_ERR("EcDecH264CheckHDPkt: Chn %d udwPktCnt(%d) error!\n", Chn(m), static_cast<int>(cnt));
        cnt = kHdMaxPkts;
    }
    const uint32_t end = ps + size;
    // One parity packet can restore exactly one loss, so the count in the check must be one more
    // than the packets held. With 5 sent, 4 held matches. With 5 held nothing is missing, with 3
    // held too much is, and both flush the frame as it is. The size must cover the 9 leading bytes
    // and at least one parity byte. The count is a single byte, hence the mask.
    if (size < 10 || end > len || end > kHdCheckWithin || pkt[ps + 4] != ((cnt + 1) & 0xFFu)) {
        VIDEC_TRACE_WARN("EcDecH264CheckHDPkt: Chn %d frame of %d packets not repairable by this check.\n", Chn(m),
                         static_cast<int>(cnt));
        return HdCheckFail(m, pkt, len, kErrHdCount);
    }
    const uint32_t parLen = size - kHdParityOff;
    uint8_t *par = pkt + ps + kHdParityOff;
    // A held unit longer than the parity area was not covered by this check: nothing can be
    // repaired from it, and the exclusive-or must not run past the check's bytes.
    for (unsigned i = 0; i < cnt; ++i) {
        if (m->astHd[i].udwNaluLth > parLen) {
            VIDEC_TRACE_ERR("EcDecH264CheckHDPkt: Chn %d held nalu %d longer (%u) than the parity (%u).\n", Chn(m),
                            static_cast<int>(i), m->astHd[i].udwNaluLth, parLen);
            return HdCheckFail(m, pkt, len, kErrHdTooLong);
        }
    }
    // The exclusive-or is done in place, so afterwards the parity area holds the lost unit. Units
    // shorter than the area act as if padded with zeros, which is why the true length has to come
    // from the sum of lengths.
    uint32_t sum = 0;
    for (unsigned i = 0; i < cnt; ++i) {
        const HdEntry &e = m->astHd[i];
        for (uint32_t j = 0; j < e.udwNaluLth; ++j) {
            par[j] ^= e.pucNalu[j];
        }
        sum += e.udwNaluLth;
    }
    // The check carries the summed length of all the frame's units, high byte first. With a total
    // of 2500 and held units of 900 and 1000 bytes, the lost one has 600.
    const uint32_t total = (uint32_t{pkt[ps + 5]} << 24) | (uint32_t{pkt[ps + 6]} << 16) |
                           (uint32_t{pkt[ps + 7]} << 8) | pkt[ps + 8];
    const uint32_t recLen = total - sum;
    // The subtraction above is unsigned and wraps if the held units exceed the total, so total <
    // sum has to be tested as well as the range of the result.
    if (total < sum || recLen < 2 || recLen > parLen) {
        VIDEC_TRACE_ERR("EcDecH264CheckHDPkt: Chn%d lost pkt's nalu lth(%d) err", Chn(m), static_cast<int>(recLen));
        return HdCheckFail(m, pkt, len, kErrHdLength);
    }
    // The recovered packet is built in the check's own buffer, where source and destination can
    // overlap, hence memmove. The rest of the check's RTP header, with its timestamp, is kept.
    std::memmove(pkt + kRtpHdrLen, par, recLen);
    // A first byte of 0x80 means RTP version 2 with no padding, extension or contributing sources,
    // so the payload starts right after the fixed header where the unit was just moved.
    pkt[0] = 0x80;
    HdDeliverRecovered(m, pkt, recLen + kRtpHdrLen);
    return 0;
}

// HD data is held, not delivered, until the frame's check arrives, a packet with the marker is
// taken or the timestamp changes. Only pointers are stored, so the buffers must stay valid until
// then.
int32_t HdDataPath(EcDecMgnt *m, uint8_t *pkt, uint32_t len, unsigned off, uint32_t gap)
{
    ++m->udwH264HdBufGet;
    m->udwGrpStarted = 0;
    // A new timestamp flushes whatever the previous frame still holds. The index restarts at 0,
    // which is also the right place if the first packet of the new frame is the one lost.
    if (m->udwCurTs != m->udwPreTs) {
        (void)EcDecH264ClearHDPkt(m);
        m->uwResumeIdx = 0;
        gap = 0;
    } else if (gap != 0) {
        // The lost packet belongs after those held so far: a hole noticed with 2 packets held
        // gives index 2. A later hole in the same frame overwrites the index, but then the count
        // in the check no longer matches and no repair is made.
        m->uwResumeIdx = m->uwHdCnt;
    }
    // A full table leaves the held packets where they are and sends this one straight out.
    if (m->uwHdCnt >= kHdMaxPkts) {
        VIDEC_TRACE_ERR("EcDecH264Process: uwEcPktCnt(%d) error.\n", static_cast<int>(m->uwHdCnt));
        DecCountErr(m, kErrHdOverflow);
        ++m->udwH264HdBufSnd;
        DecDeliver(m, pkt, len, gap, 1);
        return VIDEC_DEC_ERR_RTP_LEN;
    }
    m->astHd[m->uwHdCnt++] = HdEntry{pkt, len, pkt + off, len - off, gap};
    // A marker on a data packet ends the frame without waiting for a check. The flush runs before
    // the scheme is dropped so that the held packets are still delivered with the flag of an
    // active scheme.
    if (RtpMarker(pkt) != 0) {
        (void)EcDecH264ClearHDPkt(m);
        m->uwEcType = H264_EC_TYPE_NONE;
    }
    return 0;
}

bool IsFragment(const EcDecMgnt *m, uint8_t type)
{
    return m->udwVidPtl == VIDEC_PTL_H265 ? type == 49 : type == 28;
}

// The FU header's end bit of a fragment.
bool FuEnd(const EcDecMgnt *m, const EcDecTndPktItem &it)
{
    const unsigned hdr = m->udwVidPtl == VIDEC_PTL_H265 ? 2 : 1;
    // The FU header follows the NAL header, which has one byte in H.264 and two in H.265. The
    // length test keeps the read inside the unit.
    return IsFragment(m, it.ucNalType) && it.sdwNaluLth > static_cast<int32_t>(hdr) && (it.pucNalu[hdr] & 0x40) != 0;
}

// Takes one data packet of an STND or RS stream in three steps: it closes the previous group if
// this packet starts a new one, tests the group limits, and then either hands the packet to the
// group or clears the group and sends the packet directly. Along the way the gap is reduced by the
// lost check packets, so that it counts lost data only.
int32_t GroupPath(EcDecHandle *h, EcDecTndPktItem &it, uint32_t gap)
{
    EcDecMgnt *m = h->pMgnt;
    const bool stnd = m->uwEcType == H264_EC_TYPE_STND;
    const uint32_t scheme = m->uwEcType;
    if (stnd) {
        ++m->udwStndBufGet;
    } else {
        ++m->udwRsBufGet;
    }
    // The frame step is learnt from any two packets in a row of different frames: inside a group
    // or across a group change (a check packet carries the time of its group's last data packet),
    // since with one frame per group no frame changes inside a group.
    if (gap == 0 && m->udwCurTs != m->udwPreTs) {
        m->udwFrmStep = m->udwCurTs - m->udwPreTs;
    }
    m->udwGrpStarted = 1;
    // Data that follows a check opens a new group, provided the open group has seen a check.
    if (m->udwPreIsChk != 0 && GroupCheckSeen(m) != 0) {
        const int preGrp = static_cast<int>(m->udwGrpWord & 0xF);
        if (stnd) {
            VIDEC_TRACE_WARN("EcDecH264Process: chn %d group change occurs, chk_pkt -> data_pkt, pre_grp_no %d.\n",
                             Chn(m), preGrp);
        } else {
            VIDEC_TRACE_WARN("EcDecH264Process: Rs chn %d group change occurs, chk_pkt -> data_pkt, pre_grp_no %d.\n",
                             Chn(m), preGrp);
        }
        const uint32_t missing = stnd ? DecStndMissingTailChecks(m) : DecRsMissingTailChecks(m);
        // Checks still due at the end of the old group are part of the sequence hole but are not
        // data. A gap of 3 with 2 such checks missing leaves 1 lost data packet; the result never
        // drops below 0.
        gap = gap > missing ? gap - missing : 0;
        if (stnd) {
            if (GroupLossSeen(m) != 0) {
                (void)EcDecH264STNDRecover(h);
            }
            (void)EcDecH264STNDClear(h, 0);
        } else {
            // In output mode 1 the RS recovery runs even if the group word records no loss.
            if (GroupLossSeen(m) != 0 || m->udwEcOutMode == 1) {
                (void)EcDecH264RsRecover(h);
            }
            (void)EcDecH264RsClear(h, 0);
        }
        (void)EcDecH264StndRsInit(h, scheme);
    } else if (m->udwGrpEndSeen != 0) {
        const int preGrp = static_cast<int>(m->udwGrpWord & 0xF);
        uint32_t sent = 0;
        if (stnd) {
            VIDEC_TRACE_WARN("EcDecH264Process: stnd chn %d group change occurs, data_pkt -> data_pkt, pre_grp_no %d",
                             Chn(m), preGrp);
            sent = static_cast<uint32_t>(__builtin_popcount(m->udwSndMask));
        } else {
            VIDEC_TRACE_WARN("EcDecH264Process: RS chn %d group change occurs, data_pkt -> data_pkt, pre_grp_no %d.\n",
                             Chn(m), preGrp);
            sent = m->udwPlanChk;
        }
        gap = gap > sent ? gap - sent : 0;
        // Its checks would have told whether it ended a frame; a new timestamp tells the same.
        m->udwFrmEnd = m->udwCurTs != m->udwPreTs ? 1 : 0;
        // These counts run over consecutive groups until an SEI packet resets them, so they are
        // carried across the clear and init. The branch above need not do this, because
        // SeiDispatch had already zeroed them when the check came in.
        const uint32_t whole = m->udwWholeCnt;
        const uint32_t frmEnds = m->udwFrmEndCnt;
        if (stnd) {
            (void)EcDecH264STNDClear(h, 0);
        } else {
            (void)EcDecH264RsClear(h, 0);
        }
        (void)EcDecH264StndRsInit(h, scheme);
        m->udwWholeCnt = whole;
        m->udwFrmEndCnt = frmEnds;
        m->udwGrpStarted = 1;
    }
    const bool frag = stnd ? it.ucNalType == 28 : (it.ucNalType == 28 || it.ucNalType == 49);
    // Counts packets that are not fragments. The current packet is included before the limits are
    // tested, and so is its marker in the frame count below.
    if (!frag) {
        ++m->udwWholeCnt;
    }
    m->udwFrmEndCnt += it.ucMarker;
    // Read before the packet is added, so unlike the two counts above it does not include the
    // current packet.
    const uint32_t inRing = (m->udwGrpWord >> 16) & 0xFF;
    bool join = false;
    if (stnd) {
        join = m->udwWholeCnt < 49 && inRing < 86;
    } else {
        // The ring takes a whole group of the largest size the sender may choose (40).
        join = m->udwWholeCnt <= 48 && inRing < kRsMaxData && m->udwFrmEndCnt < (m->udwIsSvc != 0 ? 3u : 9u);
    }
    if (join) {
        it.udwGap = gap;
        // The end bit and the marker are read before the item is handed over by pointer, so the
        // test below does not depend on what the callee does with it.
        const bool fuEnd = FuEnd(m, it);
        const uint32_t marker = it.ucMarker;
        const int32_t r = EcDecH264StndRsDealDataPkt(h, &it, scheme);
        const uint32_t nowInRing = (m->udwGrpWord >> 16) & 0xFF;
        // Closes an STND group that has grown too long at a natural boundary: at the end of a
        // fragmented unit once 69 packets are in the ring, or at a ninth frame end. The gap up to
        // the limit of 86 above lets a unit that is still being fragmented finish first.
        if (stnd && r == 0 && ((fuEnd && nowInRing >= 69) || (marker != 0 && m->udwFrmEndCnt >= 9))) {
            VIDEC_TRACE_ERR("EcDecH264Process: chn %d 3984 data_pkt buf is too large or other: wIdx %d, "
                            "numDataPackets %d, udwContFrmNum %d.\n",
                            Chn(m), static_cast<int>(m->sdwWrIdx), static_cast<int>(nowInRing),
                            static_cast<int>(m->udwFrmEndCnt));
            (void)EcDecH264STNDClear(h, 1);
            (void)EcDecH264StndRsInit(h, scheme);
            m->udwWholeCnt = 0;
            m->udwFrmEndCnt = 0;
            m->udwGrpStarted = 0;
            m->uwEcType = H264_EC_TYPE_NONE;
        }
        return r;
    }
    // The packet does not fit. The group is cleared first and the packet sent after it, and only
    // then is the scheme dropped. Later data takes the path without a scheme until a scheme is
    // chosen again.
    if (stnd) {
        VIDEC_TRACE_ERR("EcDecH264Process: chn %d data_pkt num is too large ContDataPktNum(%d), numDataPackets(%d), "
                        "ContFrmNum(%d).\n",
                        Chn(m), static_cast<int>(m->udwWholeCnt), static_cast<int>(inRing),
                        static_cast<int>(m->udwFrmEndCnt));
        (void)EcDecH264STNDClear(h, 1);
    } else {
        VIDEC_TRACE_WARN("EcDecH264Process: RS, chn %d data_pkt num is too large, ContDPnum %d, numDataPkt %d "
                         "udwContFrmNum %d.\n",
                         Chn(m), static_cast<int>(m->udwWholeCnt), static_cast<int>(inRing),
                         static_cast<int>(m->udwFrmEndCnt));
        (void)EcDecH264RsClear(h, 1);
    }
    (void)EcDecH264StndRsInit(h, scheme);
    m->udwWholeCnt = 0;
    m->udwFrmEndCnt = 0;
    m->udwGrpStarted = 0;
    DeliverNow(m, it.pucRtp, static_cast<uint32_t>(it.sdwRtpLth), gap, 1);
    m->uwEcType = H264_EC_TYPE_NONE;
    m->udwFragNoScheme = 0;
    return 0;
}

// Sends a data packet down the path of the current scheme; without a scheme it goes out at once or
// is held back for one packet.
int32_t DataDispatch(EcDecHandle *h, uint8_t *pkt, uint32_t len, unsigned off, uint32_t gap)
{
    EcDecMgnt *m = h->pMgnt;
    EcDecTndPktItem it = MakeItem(pkt, len, off, gap, m);
    switch (m->uwEcType) {
    case H264_EC_TYPE_HD:
        return HdDataPath(m, pkt, len, off, gap);
    case H264_EC_TYPE_TND:
        // A TND check carrying the new frame's timestamp would already have updated udwPreTs, so a
        // difference here means that the data came without its check directly before it. With a
        // gap of 4, 2 checks per frame and an open tail of 1, the gap passed on is 1.
        if (m->udwCurTs != m->udwPreTs) {
            // The scheme ends for the packets after this one; this packet still goes through the
            // TND data handler below.
            m->uwEcType = H264_EC_TYPE_NONE;
            m->udwFragNoScheme = 0;
            // A frame's checks go before its data: a new frame after a gap lost them. Output mode 0
            // numbers data only, so lost checks leave no hole there; mode 1 keeps the sender's
            // numbering, checks included.
            if (m->udwEcOutMode != 1) {
                gap = gap > m->udwChkNum ? gap - m->udwChkNum : 0;
            }
            // The open group's flush numbers its own lost tail.
            const uint32_t tail = DecTndOpenTail(m);
            gap = gap > tail ? gap - tail : 0;
            // Leaving the scheme closes its group.
            (void)EcDecH264TNDRecover(h);
            (void)EcDecH264TNDClear(h, 1);
            (void)EcDecH264TNDInit(h);
        }
        ++m->udwH264TndBufGet;
        return EcDecH264TNDDealDataPkt(h, &it, gap);
    case H264_EC_TYPE_STND:
    case H264_EC_TYPE_RS:
        return GroupPath(h, it, gap);
    default:
        VIDEC_TRACE_WARN("EcDecH264Process: chn %d recv a data pkt, but ec_type %d is none or invalid.\n", Chn(m),
                         static_cast<int>(m->uwEcType));
        // The running timestamp predicts the next packet's: a frame end moves it a frame on.
        m->udwRunTs = m->udwCurTs + (it.ucMarker != 0 ? m->udwFrmStep : 0);
        // Remembered for the next STND check, which then returns VIDEC_DEC_ERR_FRAG_NO_SCHEME.
        if (IsFragment(m, it.ucNalType)) {
            m->udwFragNoScheme = 1;
        }
        m->udwGrpStarted = 0;
        m->udwWholeCnt = 0;
        m->udwFrmEndCnt = 0;
        // The sender of an STND or RS stream moves a group's frame marker to its checks: a packet
        // that may end such a group waits for the next one, which tells.
        if (m->udwEcOutMode != 1 && m->udwIsSvc == 0 && it.ucMarker == 0 && m->pucHeldRtp == nullptr &&
            DecIsGroupEnd(m, pkt + off, len - off, H264_EC_TYPE_RS)) {
            // Returning 0 here does not mean that the packet went out: its buffer stays in use
            // until DecReleaseHeld hands it on with the gap stored now. There is room for one such
            // packet.
            m->pucHeldRtp = pkt;
            m->udwHeldLen = len;
            m->udwHeldGap = gap;
            return 0;
        }
        DeliverNow(m, pkt, len, gap, 0);
        return 0;
    }
}

// Handles SEI packets, which choose the scheme. Each check branch follows the same order: close
// the group of any other scheme, count the packet, set uwEcType, then process the check.
int32_t SeiDispatch(EcDecHandle *h, uint8_t *pkt, uint32_t len, unsigned off, uint32_t gap)
{
    EcDecMgnt *m = h->pMgnt;
    const unsigned hdr = m->udwVidPtl == VIDEC_PTL_H265 ? 2 : 1;
    // Any SEI packet ends the run of data, so the counts behind the limits in GroupPath start
    // afresh.
    m->udwGrpStarted = 0;
    m->udwWholeCnt = 0;
    m->udwFrmEndCnt = 0;
    // 0x100 cannot occur in a byte, so a packet without a payload type byte matches no case and
    // falls to the default.
    const uint32_t pt = off + hdr < len ? pkt[off + hdr] : 0x100;
    EcDecTndPktItem it = MakeItem(pkt, len, off, gap, m);
    switch (pt) {
    case kSeiHdStart:
    case kSeiHdCheck: {
        const bool start = pt == kSeiHdStart;
        CloseScheme(h, H264_EC_TYPE_HD,
                    start ? "EcDecH264Process: chn %d change ec type from TND to HD, start"
                          : "EcDecH264Process: chn %d change ec type from TND to HD, non start.\n",
                    start ? "EcDecH264Process: HD start chn %d change ec type from STND to HD, start.\n"
                          : "EcDecH264Process: chn %d change ec type from STND to HD, non start.\n",
                    "EcDecH264Process: chn %d change ec type from RS to HD.\n");
        ++m->udwH264HdBufGet;
        if (start) {
            (void)EcDecH264ClearHDPkt(m);
            const unsigned sizeAt = off + hdr + 1;
            uint32_t size = 0;
            const int32_t n = sizeAt < len ? DecSeiSize(pkt + sizeAt, len - sizeAt, &size) : -1;
            if (n >= 0 && size < 4) {
                VIDEC_TRACE_ERR("EcDecH264Process: chn %d HD start sei pkt payload size %d error!\n", Chn(m),
                                static_cast<int>(size));
            }
            if (n >= 0) {
                const uint32_t ps = sizeAt + static_cast<uint32_t>(n);
                // The mark is expected in the last four bytes of the payload: a size of 20 puts it
                // at ps + 16. For a size below 4 it is looked for at the payload start. Only a
                // matching mark inside the packet switches to HD.
                const uint32_t at = size < 4 ? ps : ps + size - 4;
                if (at + 4 <= len && std::memcmp(pkt + at, kHdMark, 4) == 0) {
                    m->uwEcType = H264_EC_TYPE_HD;
                }
            }
            ++m->udwH264HdBufSnd;
            DecReturn(m, pkt, len);
            return 0;
        }
        // A hole right before the check, within the same frame, means that the lost packet came
        // after all the held ones.
        if (m->udwCurTs == m->udwPreTs && gap != 0) {
            m->uwResumeIdx = m->uwHdCnt;
        }
        // Set before the check is processed, since a failed check flushes the held packets and
        // their delivery flag depends on the scheme.
        m->uwEcType = H264_EC_TYPE_HD;
        return EcDecH264CheckHDPkt(m, pkt, len, off, hdr);
    }
    case kSeiTnd:
        CloseScheme(h, H264_EC_TYPE_TND, nullptr, "EcDecH264Process: chn %d change ec type from STND to TND.\n",
                    "EcDecH264Process: chn %d change ec type from RS to TND.\n");
        ++m->udwH264TndBufGet;
        m->uwEcType = H264_EC_TYPE_TND;
        return EcDecH264TNDDealVerifyPkt(h, &it);
    case kSeiStnd: {
        CloseScheme(h, H264_EC_TYPE_STND, "EcDecH264Process: chn %d change ec type from TND to STND.\n", nullptr,
                    "EcDecH264Process: chn %d change ec type from RS to STND.\n");
        ++m->udwStndBufGet;
        m->uwEcType = H264_EC_TYPE_STND;
        const int32_t r = EcDecH264STNDDealVerifyPkt(h, &it, gap);
        // The check is processed in full before this replaces its result, so the error reports the
        // fragments sent earlier without a scheme, not a failure of this check. It is reported
        // once.
        if (m->udwFragNoScheme != 0) {
            m->udwFragNoScheme = 0;
            return VIDEC_DEC_ERR_FRAG_NO_SCHEME;
        }
        return r;
    }
    // A new matrix neither closes the open group nor changes uwEcType; the scheme changes only
    // with a check packet.
    case kSeiNewMat:
        VIDEC_TRACE_INFO("EcDecH264Process: chn %d recv a new check matrix , SeiPldTyp[%d].\n", Chn(m),
                         static_cast<int>(pt));
        ++m->udwStndBufGet;
        return EcDecH264STNDDealNewMatrix(h, &it);
    case kSeiRsH264:
    case kSeiRsH265:
        CloseScheme(h, H264_EC_TYPE_RS, "EcDecH264Process: chn %d change ec type from TND to STND.\n",
                    "EcDecH264Process: chn %d change ec type from STND to RS, non start.\n", nullptr);
        ++m->udwRsBufGet;
        m->uwEcType = H264_EC_TYPE_RS;
        return EcDecH264RsDealVerifyPkt(h, &it, gap);
    default:
        VIDEC_TRACE_WARN("EcDecH264Process: chn %d recv a undefined SEI pkt, SeiPldTyp[%d].\n", Chn(m),
                         static_cast<int>(pt));
        DeliverNow(m, pkt, len, gap, m->uwEcType != H264_EC_TYPE_NONE ? 1 : 0);
        return 0;
    }
}

} // namespace

// Hands on the packet that DataDispatch held back. With restore set, the caller must already have
// processed the following check, because the scheme and the frame-end flag used here come from it.
void DecReleaseHeld(EcDecMgnt *m, bool restore)
{
    uint8_t *p = m->pucHeldRtp;
    if (p == nullptr) {
        return;
    }
    // The slot is emptied before delivery, so the packet cannot be handed on twice.
    m->pucHeldRtp = nullptr;
    const bool scheme = m->uwEcType == H264_EC_TYPE_STND || m->uwEcType == H264_EC_TYPE_RS;
    if (restore && scheme) {
        const unsigned off = RtpPayloadOff(p);
        const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
        const uint8_t type = static_cast<uint8_t>(h265 ? (p[off] >> 1) & 0x3F : p[off] & 0x1F);
        DecRestoreGroupEnd(m, p + off, static_cast<int32_t>(m->udwHeldLen - off), type,
                           m->uwEcType == H264_EC_TYPE_STND);
        // The group's frame end is read from bit 0 of udwChkFrmEnd and put back as the RTP marker,
        // leaving the payload type as it was.
        p[1] = static_cast<uint8_t>((p[1] & 0x7F) | ((m->udwChkFrmEnd & 1u) != 0 ? 0x80 : 0));
        // The group's check has already set the running timestamp from its own frame-end flag;
        // the held packet, handed on now, must not move it back onto its own frame.
        const uint32_t runTs = m->udwRunTs;
        DeliverNow(m, p, m->udwHeldLen, m->udwHeldGap, 1u);
        m->udwRunTs = runTs;
        return;
    }
    DeliverNow(m, p, m->udwHeldLen, m->udwHeldGap, 0u);
}

// Delivers the held HD packets in order without repair, each with the gap noted on arrival so that
// holes stay visible. An empty table is harmless. It returns 1 if the count was out of range and
// had to be cut, otherwise 0.
int32_t EcDecH264ClearHDPkt(EcDecMgnt *m)
{
    int32_t ret = 0;
    unsigned cnt = m->uwHdCnt;
    if (cnt > kHdMaxPkts) {
        if (m->pfnPrint != nullptr) {
            m->pfnPrint("EcDecH264ClearHDPkt: Chn %d udwPktCnt(%d) error!\n", Chn(m), static_cast<int>(cnt));
        }
        cnt = kHdMaxPkts;
        ret = 1;
    }
    // Callers that drop the scheme do so after this call; otherwise the frame would go out flagged
    // as having none.
    const uint32_t flag = m->uwEcType != H264_EC_TYPE_NONE ? 1 : 0;
    for (unsigned i = 0; i < cnt; ++i) {
        HdEntry &e = m->astHd[i];
        if (e.pucRtp != nullptr) {
            // The frame ends here: its last packet carries the marker.
            e.pucRtp[1] = static_cast<uint8_t>((e.pucRtp[1] & 0x7F) | (i + 1 == cnt ? 0x80 : 0));
            ++m->udwH264HdBufSnd;
            DecDeliver(m, e.pucRtp, e.udwRtpLth, e.udwGap, flag);
        }
        e = HdEntry{};
    }
    m->uwHdCnt = 0;
    return ret;
}

// Entry point for each received packet. It works out the gap, settles a held packet, dispatches by
// NAL type and only then stores the current sequence number and timestamp as the previous ones.
// Packets are expected in sequence order, with reordering done beforehand.
int32_t EcDecH264Process(EcDecHandle *h, uint8_t *pkt, uint32_t len)
{
    if (h == nullptr || h->pMgnt == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    EcDecMgnt *m = h->pMgnt;
    if (pkt == nullptr) {
        VIDEC_TRACE_ERR("EcDecH264Process: Chn %d pucRtpData is null.\n", Chn(m));
        return VIDEC_DEC_ERR_RTP_NULL;
    }
    const uint16_t seq = RtpSeq(pkt);
    const uint32_t ts = RtpTs(pkt);
    uint32_t gap = 0;
    if (m->uwFirstPkt == 0) {
        m->uwFirstPkt = 1;
        m->uwOutPt = static_cast<uint16_t>(pkt[1] & 0x7F);
        m->uwOutSeq = seq;
        m->udwOutTs = ts;
        m->udwRunTs = ts;
        // Makes the first packet look like the successor of an earlier one in the same frame, so
        // it shows neither a loss nor a frame change. A first number of 0 gives 65535.
        m->uwPreSeq = static_cast<uint16_t>(seq - 1);
        m->udwPreTs = ts;
    } else {
        // The cast keeps the result modulo 65536, so a wrap is not taken for a loss: after 65535,
        // a packet numbered 2 gives a gap of 2, for the missing 0 and 1.
        gap = static_cast<uint16_t>(seq - m->uwPreSeq - 1);
        if (gap != 0) {
            VIDEC_TRACE_WARN("EcDecH264Process: lost packets: %d, sn(pre-%d, cur-%d), cur group_no %d.\n",
                             static_cast<int>(gap), static_cast<int>(m->uwPreSeq), static_cast<int>(seq),
                             static_cast<int>(m->udwGrpWord & 0xF));
        }
    }
    m->uwCurSeq = seq;
    m->udwCurTs = ts;
    // Adds the raw gap, lost check packets included; the schemes reduce only their own copy later.
    m->udwLstPktNum += gap;
    const unsigned off = RtpPayloadOff(pkt);
    const unsigned hdr = m->udwVidPtl == VIDEC_PTL_H265 ? 2 : 1;
    if (len <= off + 1 || len < off + hdr) {
        VIDEC_TRACE_ERR("EcDecH264Process: Chn %d rtp packet length[%d] error!\n", Chn(m), static_cast<int>(len));
        DecCountErr(m, kErrShortPkt);
        DeliverNow(m, pkt, len, gap, 0);
        // The early return has to store these itself, or the next packet would count this one as
        // lost.
        m->uwPreSeq = seq;
        m->udwPreTs = ts;
        return VIDEC_DEC_ERR_RTP_LEN;
    }
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    const unsigned type = h265 ? (pkt[off] >> 1) & 0x3F : pkt[off] & 0x1F;
    // SEI is NAL type 6 in H.264 and type 39, the prefix SEI, in H.265.
    const bool sei = h265 ? (type == 39) : (type == 6);
    bool restoreHeld = false;
    if (m->pucHeldRtp != nullptr) {
        const uint32_t pt = sei && off + hdr < len ? pkt[off + hdr] : 0x100u;
        // The held packet ended a group only if the very next packet is an STND or RS check with
        // the same timestamp. Anything else releases it unchanged, before the current packet is
        // dispatched, so that the order is kept.
        restoreHeld = gap == 0 && ts == RtpTs(m->pucHeldRtp) &&
                      (pt == kSeiStnd || pt == kSeiRsH264 || pt == kSeiRsH265);
        if (!restoreHeld) {
            DecReleaseHeld(m, false);
        }
    }
    int32_t ret = 0;
    if (!sei) {
        if ((pkt[off] & 0x80) != 0) {
            // Senders other than ours mark Reed-Solomon data with the forbidden bit.
            pkt[off] = static_cast<uint8_t>(pkt[off] & 0x7F);
            // The bit selects RS only when no scheme is active; a scheme already chosen stays.
            if (m->uwEcType == H264_EC_TYPE_NONE) {
                VIDEC_TRACE_INFO("change to H264_EC_TYPE_RS");
                m->uwEcType = H264_EC_TYPE_RS;
            }
        }
        ret = DataDispatch(h, pkt, len, off, gap);
    } else {
        ret = SeiDispatch(h, pkt, len, off, gap);
    }
    // This has to follow the dispatch of the check, which sets the scheme and the frame-end flag
    // that the release reads.
    if (restoreHeld) {
        DecReleaseHeld(m, true);
    }
    // The handlers detect a new frame by comparing udwCurTs with udwPreTs, so these may be updated
    // only after the dispatch.
    m->uwPreSeq = m->uwCurSeq;
    m->udwPreTs = m->udwCurTs;
    return ret;
}

} // namespace videc
