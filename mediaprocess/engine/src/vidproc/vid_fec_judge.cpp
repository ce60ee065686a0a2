// Which lost packets the sending device's FEC will rebuild. Sec3: each group of data packets is
// followed by its own repair packets, and a group can be rebuilt once data and repair packets
// together reach its data count. Sec6: a sliding window in which the repair packets of one group
// also protect the groups before it. The judgement is written into the packets' records and
// lets the reader hand out packets across a gap that the FEC decoder downstream will close.
//
// Packets lie in the receive jitter buffer in ascending order; following packets are newer,
// preceding ones older. Every walk runs under the stream lock, which is the instance's lock.
#include <arpa/inet.h>
#include <cstring>
#include <initializer_list>

#include "rtp_jitter.h"
#include "stream/strm_channel.h"
#include "vid_internal.h"
#include "vyra_rtp.h"

namespace {

using vidproc::Distance;
using vidproc::InRange;
using vidproc::Recoverable;

// Largest distance in sequence numbers, in either direction, at which a data packet still looks
// for a repair packet covering it.
constexpr int32_t kSec3SearchSpan = 100;
// Limit of the Sec6 repair packet searches, in sequence numbers and not in packets held, so a
// large loss ends a search just as many packets would.
constexpr int32_t kSec6SearchSpan = 60;
// Number of older packets MayCrossGap looks at. Packets whose record can't be read use up this
// budget too.
constexpr uint32_t kLetOutLookBack = 59;
// Sec6 group numbers are 12 bits wide and wrap from 4095 to 0, so sums and differences of them are
// masked with this.
constexpr uint16_t kGroupMask = 4095;
// Placeholder for the previous-group counts of a rebuilt entry. It is not zero, so HasPrevious
// answers true and the window walk goes on to older groups, but it must not enter range arithmetic
// or a packet's record.
constexpr uint8_t kUnknownCount = 0xFF;

// Fills a local copy of the packet's record. Changes take effect once WriteSecInfo puts the whole
// record back, so a writer reads first to keep the fields it does not touch, and a copy taken
// before another function wrote the record is stale.
bool Read(const QueueBuffer *p, VidSecInfo &info)
{
    return VidReadSecInfo(p, &info) == 0;
}

uint32_t SsrcText(const QueueBuffer *p)
{
    return ntohl(VidGetRtpSsrc(p));
}

// Takes the caller's function and line as parameters because VID_SEC_LOG would insert this
// helper's own.
void LogNoRecord(const char *func, uint32_t line, const QueueBuffer *p, uint16_t first, uint16_t last)
{
    VidLog(VID_LOG_ERROR, "vid_sec_judge_recovery", line,
           "[%s][%d]:package[%d] arr[%u, %u] get buffer[secInfo is nullptr or ulBuffLen=(%d)] failed.", func,
           static_cast<int>(line), static_cast<int>(vidproc::SeqOf(p)), first, last,
           static_cast<int>(p->engineExtraLen));
}

// ---- Sec3 ----

// Sets the NAL header's forbidden bit of a packet's first payload byte.
void SetForbiddenBit(QueueBuffer *p)
{
    // Payload hands out a read-only pointer into the packet, so the byte is written through
    // p->data at the same offset. The bit is ORed in, so marking a packet twice changes nothing
    // more.
    const uint8_t *payload = nullptr;
    uint32_t n = 0;
    if (vidproc::Payload(p, &payload, &n) && n > 0) {
        p->data[payload - p->data] |= 0x80u;
    }
}

// What CountSide found on one side of a repair packet. The repair packet itself is not counted.
// The edge is the farthest packet of the group on that side, or the repair packet itself when that
// side holds none.
struct SideCount {
    uint32_t data;
    uint32_t repair;
    uint32_t mask;
    QueueBuffer *edge;
};

// Counts the group's packets walking away from the repair packet r, one direction.
SideCount CountSide(QueueBuffer *r, const VidSecInfo &ri, bool preceding)
{
    SideCount c{0, 0, 0, r};
    // With first equal to last InRange treats the range as empty, so the counts stay zero and the
    // edge stays r.
    if (ri.firstSN == ri.lastSN) {
        return c;
    }
    for (QueueBuffer *p = preceding ? RtpJbPrevPacket(r) : RtpJbNextPacket(r); p != nullptr;
         p = preceding ? RtpJbPrevPacket(p) : RtpJbNextPacket(p)) {
        VidSecInfo pi;
        if (!Read(p, pi)) {
            VID_SEC_LOG(VID_LOG_ERROR,
                        "[%s][%d]:ssrc[0x%08x] package[%u] arr[%u, %u] get buffer[secInfo is nullptr or "
                        "ulBuffLen=(%d)] failed.",
                        SsrcText(p), vidproc::SeqOf(p), ri.firstSN, ri.lastSN, static_cast<int>(p->engineExtraLen));
            continue;
        }
        // Packets are in ascending order, so the first one outside the range ends the group on
        // this side. Unreadable packets above are passed over without ending the walk.
        if (!InRange(pi.seq, ri.firstSN, ri.lastSN)) {
            break;
        }
        if (pi.isSecPkg != 0) {
            c.repair += 1;
        } else {
            c.data += 1;
        }
        if (preceding) {
            // Bit n stands for the packet n numbers before the repair packet: for repair packet
            // 110, holding 107 sets bit 3. Packets 32 or more numbers back are counted but have no
            // bit.
            const uint32_t bit = static_cast<uint16_t>(ri.seq - pi.seq);
            if (bit < 32u) {
                c.mask |= 1u << bit;
            }
        }
        c.edge = p;
    }
    return c;
}

// Judges the Sec3 group of repair packet r from the packets held on both sides of it. It runs when
// r arrives, and again when a data packet arrives in a group that is not yet marked.
void VidRtpHandleGroupPacketIsSec(QueueBuffer *r)
{
    VidSecInfo ri;
    if (!Read(r, ri)) {
        return;
    }
    const uint16_t first = ri.firstSN;
    const uint16_t last = ri.lastSN;
    const SideCount before = CountSide(r, ri, true);
    const SideCount after = CountSide(r, ri, false);
    const uint32_t d = before.data + after.data;
    const uint32_t c = before.repair + after.repair;
    // With no data packet of the group held there is nothing to mark, and r's record is left
    // unwritten.
    if (d == 0) {
        VID_SEC_LOG(VID_LOG_ERROR,
                    "[%s][%d]:SHWV_SumOfPackageInRtpList error groupDataPkgNum[%d] groupChkPkgNum[%d].",
                    static_cast<int>(d), static_cast<int>(c));
        return;
    }
    ri.recvPktNum = static_cast<uint8_t>(d);
    // The added 1 is r itself, which CountSide leaves out.
    ri.recvChkNum = static_cast<uint8_t>(c + 1u);
    ri.recvSum = d + c + 1u;
    ri.presenceMask |= before.mask;
    VidSecInfo edge;
    // The marking walk below covers the group from edge to edge, so a marked edge packet shows
    // that the group was already judged as recoverable. Then r alone needs the mark.
    const bool edgeMarked = (before.edge != r && Read(before.edge, edge) && Recoverable(edge)) ||
                            (after.edge != r && Read(after.edge, edge) && Recoverable(edge));
    if (edgeMarked) {
        ri.canRecover = 1;
        ri.judged = 1;
        vidproc::WriteSecInfo(r, ri);
        return;
    }
    // The counts are stored even if the group is still incomplete. This must come before the walk
    // below, which reads r's record afresh and writes it back with the mark; written afterwards,
    // this copy would erase that mark.
    vidproc::WriteSecInfo(r, ri);
    // A data count of zero means there is no threshold to compare with. With lastPktNum 10, 8 data
    // packets, one other repair packet and r make 10 and the group is marked; without the other
    // repair packet there are 9 and it waits for a later arrival.
    if (ri.lastPktNum == 0 || d + c + 1u < ri.lastPktNum) {
        return;
    }
    // Runs from the oldest to the newest held packet of the group, r included. If nothing precedes
    // r, before.edge is r and the walk starts there.
    for (QueueBuffer *p = before.edge; p != nullptr; p = RtpJbNextPacket(p)) {
        VidSecInfo pi;
        if (!Read(p, pi)) {
            LogNoRecord(__func__, __LINE__, p, first, last);
        } else if (!InRange(pi.seq, first, last)) {
            VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:package[%u] is not belong to a group[%u, %u]!", pi.seq, first,
                        last);
            break;
        } else {
            SetForbiddenBit(p);
            pi.canRecover = 1;
            pi.judged = 1;
            // Data packets get the group's range as well, because MayCrossGap later compares the
            // ranges of two packets to tell whether they belong to the same or adjoining groups.
            pi.firstSN = first;
            pi.lastSN = last;
            vidproc::WriteSecInfo(p, pi);
        }
        if (p == after.edge) {
            break;
        }
    }
}

// Judges a data packet through the first newer repair packet whose range covers it. If none is
// held yet, nothing is marked, and the group is judged when its repair packet arrives.
void VidRtpHandleGroupPacketNoSec(QueueBuffer *packet)
{
    VidSecInfo pi;
    if (!Read(packet, pi)) {
        return;
    }
    for (QueueBuffer *q = RtpJbNextPacket(packet); q != nullptr; q = RtpJbNextPacket(q)) {
        VidSecInfo qi;
        if (!Read(q, qi)) {
            continue;
        }
        const int32_t d = Distance(pi.seq, qi.seq);
        if (d > kSec3SearchSpan || d < -kSec3SearchSpan) {
            break;
        }
        if (qi.isSecPkg == 0 || !InRange(pi.seq, qi.firstSN, qi.lastSN)) {
            continue;
        }
        // An unmarked group is counted again, now with the new packet, and that call marks the new
        // packet too if the group is complete. The local copy pi is then stale and must not be
        // written. In a marked group the new packet just takes over the mark and the range.
        if (!Recoverable(qi)) {
            VidRtpHandleGroupPacketIsSec(q);
        } else {
            pi.canRecover = 1;
            pi.judged = 1;
            pi.firstSN = qi.firstSN;
            pi.lastSN = qi.lastSN;
            vidproc::WriteSecInfo(packet, pi);
        }
        break;
    }
}

// ---- Sec6 ----

struct Group {
    // False when no group was found. The repair field may still be set then and serves the log
    // line of the caller.
    bool known;
    QueueBuffer *repair; // the repair packet the group was found through
    uint16_t groupNum;
    uint16_t firstSN;
    uint16_t lastSN;
};

// One group of a Sec6 window. Index 0 is the newest group and higher indexes are older. The last*
// counts are what the group is said to contain, the recv* counts what the buffer holds, and the
// prev* counts describe the group before it. Both buffers are null when no packet of the group is
// held.
struct RecoverInfo {
    uint8_t windowSize;
    uint16_t groupNum;
    uint16_t firstSN;
    uint16_t lastSN;
    uint8_t lastPktNum;
    uint8_t lastChkNum;
    uint8_t recvPktNum;
    uint8_t recvChkNum;
    QueueBuffer *firstBuf;
    QueueBuffer *lastBuf;
    uint8_t prevPktNum;
    uint8_t prevChkNum;
    bool rebuilt;
};

// Both counts zero mean that no group comes before this one, so the window legitimately ends here.
bool HasPrevious(const RecoverInfo &e)
{
    return e.prevPktNum != 0 || e.prevChkNum != 0;
}

// The nearest repair packet at or after b, within 60 numbers.
QueueBuffer *VidGetNearestSecPkgInRtpList(QueueBuffer *b, uint16_t start)
{
    for (QueueBuffer *p = b; p != nullptr; p = RtpJbNextPacket(p)) {
        VidSecInfo pi;
        if (!Read(p, pi)) {
            continue;
        }
        if (Distance(start, pi.seq) > kSec6SearchSpan) {
            return nullptr;
        }
        if (pi.isSecPkg != 0 && pi.secPt == VID_SEC6_PT) {
            return p;
        }
    }
    return nullptr;
}

// The group of packet b: the group of the first repair packet at or after it that covers b, or
// the group right before that repair packet's.
Group VidGetGroupSecPkgInRtpList(QueueBuffer *b, uint16_t seq)
{
    Group g{false, nullptr, 0, 0, 0};
    for (QueueBuffer *p = b; p != nullptr; p = RtpJbNextPacket(p)) {
        VidSecInfo ri;
        if (!Read(p, ri)) {
            continue;
        }
        // Gives up once a packet lies more than 60 numbers after the one asked about; the group is
        // then unknown.
        if (Distance(seq, ri.seq) > kSec6SearchSpan) {
            break;
        }
        if (ri.isSecPkg == 0 || ri.secPt != VID_SEC6_PT) {
            continue;
        }
        g.repair = p;
        if (InRange(seq, ri.firstSN, ri.lastSN)) {
            g = Group{true, p, ri.groupNum, ri.firstSN, ri.lastSN};
            return g;
        }
        // Groups follow each other without holes, so the earlier range is derived by subtraction.
        // With firstSN 120, 10 data and 2 repair packets before it, the previous group is 108 to
        // 119.
        const uint16_t first = static_cast<uint16_t>(ri.firstSN - ri.prevPktNum - ri.prevChkNum);
        const uint16_t last = static_cast<uint16_t>(ri.firstSN - 1u);
        // The test first == seq admits a previous group of a single packet, which InRange would
        // treat as empty.
        if ((ri.prevPktNum != 0 || ri.prevChkNum != 0) && (InRange(seq, first, last) || first == seq)) {
            g = Group{true, p, static_cast<uint16_t>((ri.groupNum - 1u) & kGroupMask), first, last};
        }
        // The first Sec6 repair packet decides, whether or not it leads to a group; later ones are
        // not tried.
        return g;
    }
    return g;
}

void VidSec6SetFirstLastSn(QueueBuffer *b, VidSecInfo &bi, const Group &g)
{
    if (!InRange(bi.seq, g.firstSN, g.lastSN) && bi.seq != g.firstSN) {
        VID_SEC_LOG(VID_LOG_ERROR,
                    "[%s][%d]:should not be here! tmpFirstSN[%d] tmpLastSN[%d] firstSN[%u] lastSN[%u] sn[%u].",
                    static_cast<int>(g.firstSN), static_cast<int>(g.lastSN), bi.firstSN, bi.lastSN, bi.seq);
        return;
    }
    // Repair packets keep the range and group number of their own record. Data packets receive
    // those of the group found.
    if (bi.isSecPkg == 0) {
        bi.firstSN = g.firstSN;
        bi.lastSN = g.lastSN;
        bi.groupNum = g.groupNum;
        vidproc::WriteSecInfo(b, bi);
    }
}

// Unlike InRange alone, this accepts the one packet of a group whose first and last number are
// equal.
bool InGroup(uint16_t s, uint16_t first, uint16_t last)
{
    return InRange(s, first, last) || (first == last && s == first);
}

// The first and last buffer of a group around a packet inside it (or next to it), with the
// group's data packets and its own repair packets counted.
void FindGroupBuffers(QueueBuffer *around, RecoverInfo &e)
{
    e.firstBuf = nullptr;
    e.lastBuf = nullptr;
    e.recvPktNum = 0;
    e.recvChkNum = 0;
    if (around == nullptr) {
        return;
    }
    // Walk back to the group's first packet held.
    QueueBuffer *p = around;
    for (QueueBuffer *q = around; q != nullptr; q = RtpJbPrevPacket(q)) {
        VidSecInfo qi;
        if (!Read(q, qi)) {
            continue;
        }
        // The start may lie beyond the group's end, so newer packets are skipped and the walk
        // stops at the first packet older than firstSN. If none of the group is met, p stays at
        // the start and the forward walk decides.
        if (!InGroup(qi.seq, e.firstSN, e.lastSN)) {
            if (Distance(qi.seq, e.firstSN) > 0) {
                break;
            }
            continue;
        }
        p = q;
    }
    for (QueueBuffer *q = p; q != nullptr; q = RtpJbNextPacket(q)) {
        VidSecInfo qi;
        if (!Read(q, qi)) {
            continue;
        }
        if (!InGroup(qi.seq, e.firstSN, e.lastSN)) {
            if (Distance(e.lastSN, qi.seq) > 0) {
                break;
            }
            continue;
        }
        if (e.firstBuf == nullptr) {
            e.firstBuf = q;
        }
        e.lastBuf = q;
        if (qi.isSecPkg == 0) {
            // A repair packet numbered inside the range but carrying another group number extends
            // lastBuf without being counted.
            e.recvPktNum += 1;
        } else if (qi.groupNum == e.groupNum) {
            e.recvChkNum += 1;
        }
    }
}

RecoverInfo EntryOf(QueueBuffer *repair, const VidSecInfo &ri)
{
    RecoverInfo e{};
    e.windowSize = ri.windowSize;
    e.groupNum = ri.groupNum;
    e.firstSN = ri.firstSN;
    e.lastSN = ri.lastSN;
    e.lastPktNum = ri.lastPktNum;
    e.lastChkNum = ri.lastChkNum;
    e.prevPktNum = ri.prevPktNum;
    e.prevChkNum = ri.prevChkNum;
    FindGroupBuffers(repair, e);
    return e;
}

void LogEntry(uint32_t index, const RecoverInfo &e)
{
    VID_SEC_LOG(VID_LOG_INFO,
                "[%s][%d]:index[%u] windowSize[%u] groupNum[%u] FirstSN[%u] LastSN[%u]recvPktNum[%u] recvChkNum[%u].",
                index, e.windowSize, e.groupNum, e.firstSN, e.lastSN, e.recvPktNum, e.recvChkNum);
}

// The packet to start a backward search from: the group's first buffer, else the packet held just
// before its first number.
QueueBuffer *SearchStart(const RecoverInfo &e, QueueBuffer *fallback)
{
    return e.firstBuf != nullptr ? e.firstBuf : fallback;
}

// The newest repair packet before a group, within 60 numbers of its first number.
QueueBuffer *PreviousRepair(QueueBuffer *from, uint16_t firstSN, VidSecInfo &out)
{
    for (QueueBuffer *p = from != nullptr ? RtpJbPrevPacket(from) : nullptr; p != nullptr; p = RtpJbPrevPacket(p)) {
        VidSecInfo pi;
        if (!Read(p, pi)) {
            continue;
        }
        if (Distance(pi.seq, firstSN) > kSec6SearchSpan) {
            return nullptr;
        }
        // The number must lie strictly before firstSN, so the group's own repair packets don't
        // qualify. The output record is set only together with a non-null result.
        if (pi.isSecPkg != 0 && pi.secPt == VID_SEC6_PT && Distance(pi.seq, firstSN) > 0) {
            out = pi;
            return p;
        }
    }
    return nullptr;
}

// The packet held last before a number (to search from and to find a lost group's buffers).
QueueBuffer *HeldBefore(QueueBuffer *from, uint16_t seq)
{
    for (QueueBuffer *p = from; p != nullptr; p = RtpJbPrevPacket(p)) {
        if (Distance(vidproc::SeqOf(p), seq) > 0) {
            return p;
        }
    }
    return nullptr;
}

// Fills the window from the repair packet's group back to older ones and returns the number of
// entries, 0 if the record is unreadable or gives no window size. The walk ends at the window
// size, at a group without a predecessor, or where the group numbers can't be joined up.
uint32_t VidSec6FindWindowGroups(QueueBuffer *repair, RecoverInfo *window)
{
    VidSecInfo ri;
    if (!Read(repair, ri) || ri.windowSize == 0) {
        return 0;
    }
    // The size comes from the packet's record, so it is capped to the length of the caller's
    // array.
    const uint32_t size = ri.windowSize < VID_SEC6_WINDOW_MAX ? ri.windowSize : VID_SEC6_WINDOW_MAX;
    window[0] = EntryOf(repair, ri);
    LogEntry(0, window[0]);
    uint32_t count = 1;
    QueueBuffer *cursor = SearchStart(window[0], repair);
    while (count < size) {
        const RecoverInfo &cur = window[count - 1];
        if (!HasPrevious(cur)) {
            break;
        }
        VidSecInfo pi;
        QueueBuffer *prev = PreviousRepair(cursor, cur.firstSN, pi);
        // The difference is taken modulo 4096: from group 0 back to group 4095 is a gap of 1. No
        // repair packet found gives 0, which ends the walk.
        const uint16_t gap = prev != nullptr ? static_cast<uint16_t>((cur.groupNum - pi.groupNum) & kGroupMask) : 0u;
        // A gap of 1 means that the previous group's own repair packet is held, so its record
        // describes that group directly. A gap of 2 means one group in between must be derived. A
        // rebuilt entry can't serve as source for that, as its previous counts are placeholders.
        if (prev != nullptr && gap == 1) {
            window[count] = EntryOf(prev, pi);
        } else if (prev != nullptr && gap == 2 && !cur.rebuilt) {
            // The group in between lost every repair packet: its range and counts come from the
            // later group's previous-group counts.
            RecoverInfo e{};
            e.windowSize = cur.windowSize;
            e.groupNum = static_cast<uint16_t>((cur.groupNum - 1u) & kGroupMask);
            // If group 7 starts at 200 and reports 8 data and 2 repair packets before it, group 6
            // is rebuilt as 190 to 199.
            e.firstSN = static_cast<uint16_t>(cur.firstSN - cur.prevPktNum - cur.prevChkNum);
            e.lastSN = static_cast<uint16_t>(cur.firstSN - 1u);
            e.lastPktNum = cur.prevPktNum;
            e.lastChkNum = cur.prevChkNum;
            e.prevPktNum = kUnknownCount;
            e.prevChkNum = kUnknownCount;
            e.rebuilt = true;
            FindGroupBuffers(HeldBefore(cursor, cur.firstSN), e);
            e.recvChkNum = 0;
            VID_SEC_LOG(VID_LOG_INFO,
                        "[%s][%d]:miss sec, recoverInfo.FirstSN[%u] seiSecInfo->firstSN[%u] lastPktNum[%u] "
                        "lastChkNum[%u] tmpFirstSN[%u] tmpLastSN[%u]",
                        cur.firstSN, pi.firstSN, e.lastPktNum, e.lastChkNum, e.firstSN, e.lastSN);
            window[count] = e;
        } else {
            break;
        }
        LogEntry(count, window[count]);
        QueueBuffer *next = SearchStart(window[count], nullptr);
        cursor = next != nullptr ? next : HeldBefore(cursor, window[count].firstSN);
        if (cursor == nullptr) {
            cursor = prev;
        }
        count += 1;
    }
    const RecoverInfo &end = window[count - 1];
    VID_SEC_LOG(VID_LOG_INFO,
                "[%s][%d]:index[%u] windowSize[%u] groupNum[%u] FirstSN[%u] LastSN[%u] recvPktNum[%u] recvChkNum[%u].",
                count - 1u, end.windowSize, end.groupNum, end.firstSN, end.lastSN, end.recvPktNum, end.recvChkNum);
    return count;
}

// The number of entries to mark when the window can be rebuilt, else 0.
uint32_t VidSec6IsWindowCanRecoverForFlag(uint32_t windowSize, uint32_t groupCount, const RecoverInfo *w,
                                          uint32_t margin)
{
    if (groupCount == 0) {
        return 0;
    }
    // A short window is acceptable only if the walk reached a group without a predecessor. If each
    // group found still has one, an older group of the window is unknown and its losses can't be
    // counted, so nothing is marked.
    if (groupCount < windowSize) {
        bool allHavePrevious = true;
        for (uint32_t i = 0; i < groupCount; ++i) {
            allHavePrevious = allHavePrevious && HasPrevious(w[i]);
        }
        if (allHavePrevious) {
            for (uint32_t i = 0; i < groupCount; ++i) {
                VID_SEC_LOG(VID_LOG_INFO,
                            "[%s][%d]:groupCnt[%u] i[%u] groupNum[%u] pktNum[%u] lastPktNum[%u]lastChkNum[%u] "
                            "FirstSN[%u] LastSN[%u]",
                            groupCount, i, w[i].groupNum, w[i].recvPktNum, w[i].lastPktNum, w[i].lastChkNum,
                            w[i].firstSN, w[i].lastSN);
            }
            return 0;
        }
    }
    // Compares the data packets of the whole window with what is held. Only the newest group's
    // repair packets count towards it, since they protect the older groups too.
    uint32_t needed = w[0].lastPktNum;
    uint32_t received = uint32_t{w[0].recvPktNum} + w[0].recvChkNum;
    VID_SEC_LOG(VID_LOG_INFO, "[%s][%d]:rc[%u] rcPN[%u] rcCN[%u] sPN[%u] rcCN1[%u] rcCN2[%u]", groupCount,
                w[0].recvPktNum, w[0].recvChkNum, needed, w[0].prevPktNum, w[0].prevChkNum);
    uint32_t i = 0;
    // For data counts 10, 8 and 9, 27 packets are needed. Holding 9, 8 and 8 data packets plus 2
    // repair packets of the newest group gives 27, so with margin 0 the result is 3.
    while (HasPrevious(w[i]) && i + 1u < groupCount) {
        i += 1;
        needed += w[i].lastPktNum;
        received += w[i].recvPktNum;
    }
    if (HasPrevious(w[i]) && i + 1u < windowSize) {
        VID_SEC_LOG(VID_LOG_INFO, "[%s][%d]:rN[%u] sP[%u] rP[%u] rC[%u] i[%u] GC[%u] Gn[%d]", needed, received,
                    w[i].recvPktNum, w[i].recvChkNum, i, groupCount, static_cast<int>(w[i].groupNum));
    }
    VID_SEC_LOG(VID_LOG_INFO, "[%s][%d]:windowSize[%u] PkgNum[%u] recvNum[%u] groupCnt[%u]", windowSize, needed,
                received, groupCount);
    return received >= needed + margin ? i + 1u : 0u;
}

void VidSec6WriteCanRevcoverInfo(const RecoverInfo *w, uint32_t marked, uint16_t thisSn)
{
    for (uint32_t i = 0; i < marked; ++i) {
        const RecoverInfo &e = w[i];
        // Goes through the held packets from firstBuf to lastBuf. A group with nothing held has a
        // null firstBuf and is passed over.
        for (QueueBuffer *p = e.firstBuf; p != nullptr; p = RtpJbNextPacket(p)) {
            VidSecInfo pi;
            if (Read(p, pi)) {
                if (!InGroup(pi.seq, e.firstSN, e.lastSN)) {
                    VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:package[%u] is not belong to a group[%u, %u]!", pi.seq,
                                e.firstSN, e.lastSN);
                    break;
                }
                if (pi.isSecPkg != 0 && pi.groupNum != e.groupNum) {
                    VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:should not be here! firstSN[%u] lastSN[%u] sn[%u].",
                                e.firstSN, e.lastSN, pi.seq);
                } else {
                    pi.canRecover = 1;
                    pi.judged = 1;
                    // Index 0 is the newest group, the one whose repair packets the judgement
                    // rests on.
                    if (i == 0) {
                        pi.groupHead = 1;
                    }
                    pi.firstSN = e.firstSN;
                    pi.lastSN = e.lastSN;
                    pi.groupNum = e.groupNum;
                    // A rebuilt entry holds a placeholder here. Writing it would put a false count
                    // into the records, and IsSec6FirstGroup reads that field.
                    if (!e.rebuilt) {
                        pi.prevPktNum = e.prevPktNum;
                    }
                    vidproc::WriteSecInfo(p, pi);
                }
            }
            if (p == e.lastBuf) {
                break;
            }
        }
    }
    // For the log line only: window places that were not marked print as 0.
    const auto first = [&](uint32_t i) { return i < marked ? w[i].firstSN : 0u; };
    const auto last = [&](uint32_t i) { return i < marked ? w[i].lastSN : 0u; };
    VID_SEC_LOG(VID_LOG_INFO,
                "[%s][%d]:firstSn2[%u] lastSn2[%u] firstSn1[%u] lastSn1[%u] firstSn0[%u] lastSn0[%u]thisSn[%u] gn[%u] "
                "setNum[%u]",
                first(2), last(2), first(1), last(1), first(0), last(0), thisSn, w[0].groupNum, marked);
}

// Judges the window whose newest group the repair packet belongs to; true when it was marked.
bool JudgeWindow(QueueBuffer *repair, uint16_t thisSn)
{
    // Not initialised; only the entries below count are valid after the search.
    RecoverInfo window[VID_SEC6_WINDOW_MAX];
    const uint32_t count = VidSec6FindWindowGroups(repair, window);
    if (count == 0) {
        return false;
    }
    const uint32_t marked = VidSec6IsWindowCanRecoverForFlag(window[0].windowSize, count, window, 0);
    if (marked == 0) {
        return false;
    }
    VID_SEC_LOG(VID_LOG_INFO, "[%s][%d]:windowSize[%d] groupCnt[%d] FirstSN[%u] LastSN[%u].",
                static_cast<int>(window[0].windowSize), static_cast<int>(count), window[marked - 1].firstSN,
                window[0].lastSN);
    VidSec6WriteCanRevcoverInfo(window, marked, thisSn);
    return true;
}

// The first repair packet after from whose group number is wanted, within 60 numbers.
QueueBuffer *RepairOfGroup(QueueBuffer *from, uint16_t wanted)
{
    // The distance is measured from the starting packet, so the 60 numbers begin anew when the
    // caller moves on to the next group.
    const uint16_t start = vidproc::SeqOf(from);
    for (QueueBuffer *p = RtpJbNextPacket(from); p != nullptr; p = RtpJbNextPacket(p)) {
        VidSecInfo pi;
        if (!Read(p, pi)) {
            continue;
        }
        if (Distance(start, pi.seq) > kSec6SearchSpan) {
            return nullptr;
        }
        if (pi.isSecPkg != 0 && pi.secPt == VID_SEC6_PT && pi.groupNum == wanted) {
            return p;
        }
    }
    return nullptr;
}

// A neighbour inside the same group already marked (or the packet itself).
bool VidJudgeIsSecPkg(QueueBuffer *b, const Group &g)
{
    VidSecInfo bi;
    if (Read(b, bi) && Recoverable(bi)) {
        return true;
    }
    // Looks at the direct neighbours in the buffer only. One marked packet of the same group is
    // enough, since marking covers the held packets of a group together.
    for (QueueBuffer *n : {RtpJbPrevPacket(b), RtpJbNextPacket(b)}) {
        VidSecInfo ni;
        if (n != nullptr && Read(n, ni) && InGroup(ni.seq, g.firstSN, g.lastSN) && Recoverable(ni) &&
            ni.groupNum == g.groupNum) {
            return true;
        }
    }
    return false;
}

void VidSec6UpdateCanrecoverInfo(QueueBuffer *b, VidSecInfo &bi, const Group &g)
{
    // The group was already judged recoverable, so the new packet takes over the mark without the
    // window being counted again.
    if (VidJudgeIsSecPkg(b, g)) {
        if (Read(b, bi)) {
            bi.canRecover = 1;
            bi.judged = 1;
            bi.groupHead = 1;
            bi.firstSN = g.firstSN;
            bi.lastSN = g.lastSN;
            bi.groupNum = g.groupNum;
            vidproc::WriteSecInfo(b, bi);
        }
        return;
    }
    // Without a repair packet at or after b there is no window to judge yet. The arrival of one
    // starts the judgement again.
    QueueBuffer *repair = VidGetNearestSecPkgInRtpList(b, bi.seq);
    if (repair == nullptr || !JudgeWindow(repair, bi.seq)) {
        return;
    }
    // Later groups may now be complete too: their windows include this one.
    VidSecInfo ri;
    QueueBuffer *from = repair;
    if (!Read(repair, ri)) {
        return;
    }
    // A late packet in group 5 can also complete the windows of groups 6 and 7. Group numbers
    // count from the first repair packet and wrap, so 4095 is followed by 0. The first later group
    // that is not held or not recoverable ends the attempt.
    for (uint16_t step = 1; step <= 2; ++step) {
        QueueBuffer *next = RepairOfGroup(from, static_cast<uint16_t>((ri.groupNum + step) & kGroupMask));
        if (next == nullptr || !JudgeWindow(next, bi.seq)) {
            return;
        }
        from = next;
    }
}

// Finds the new packet's group first, because both the neighbour test and the marking need its
// range and number. A packet without a known group is logged and left unmarked.
void VidUpdateSec6InfoAfterSortPacket(QueueBuffer *b)
{
    VidSecInfo bi;
    if (!Read(b, bi)) {
        return;
    }
    const Group g = VidGetGroupSecPkgInRtpList(b, bi.seq);
    if (!g.known) {
        VidSecInfo ri{};
        if (g.repair != nullptr) {
            (void)Read(g.repair, ri);
        }
        VID_SEC_LOG(VID_LOG_INFO, "[%s][%d]:seq[%u] secSn[%u] fist[%u] last[%u]", bi.seq, ri.seq, ri.firstSN,
                    ri.lastSN);
        return;
    }
    VidSec6SetFirstLastSn(b, bi, g);
    VidSec6UpdateCanrecoverInfo(b, bi, g);
}

// ---- Letting packets out ----

bool VidCanSecRecovery(const VidSecInfo &info)
{
    return Recoverable(info);
}

bool ValidRange(const VidSecInfo &info)
{
    // Rejects empty and reversed ranges. From 65530 to 5 the difference is 11, so a range across
    // the wrap is valid; from 20 to 10 it is 65526 and invalid.
    return info.firstSN != info.lastSN && static_cast<uint16_t>(info.lastSN - info.firstSN) <= 32768u;
}

// True for the same group or for two groups that adjoin: an older range of 100 to 111 meets a
// peeked one that starts at 112.
bool VidIsArrayIntersect(const VidSecInfo &older, const VidSecInfo &peeked)
{
    return (older.firstSN == peeked.firstSN && older.lastSN == peeked.lastSN) ||
           peeked.firstSN == static_cast<uint16_t>(older.lastSN + 1u);
}

// Nothing before the first Sec6 group carries a matching group range, so the usual comparison
// can't succeed there. Instead the packet numbered directly before the group is accepted, provided
// its own range is empty.
bool IsSec6FirstGroup(uint32_t kind, const VidSecInfo &peeked, const VidSecInfo &older)
{
    if (kind != VID_SEC6 || peeked.groupNum != 1 || peeked.prevPktNum != 0 ||
        older.seq != static_cast<uint16_t>(peeked.firstSN - 1u) || older.firstSN != older.lastSN) {
        return false;
    }
    VID_SEC_LOG(VID_LOG_INFO, "[%s][%d]:SWHV_IsSec6FirstGroup seq[%u] pPreSeq[%u]", peeked.seq, older.seq);
    return true;
}

// Decides whether the peeked packet may be handed out although numbers before it are missing. It
// must be marked itself, and an older held packet must be marked in the same or the adjoining
// group, or be the one directly before the first Sec6 group.
bool MayCrossGap(QueueBuffer *peeked, uint32_t kind)
{
    VidSecInfo pi;
    if (!Read(peeked, pi) || !VidCanSecRecovery(pi)) {
        return false;
    }
    uint32_t examined = 0;
    for (QueueBuffer *q = RtpJbPrevPacket(peeked); q != nullptr && examined < kLetOutLookBack;
         q = RtpJbPrevPacket(q), ++examined) {
        VidSecInfo qi;
        if (!Read(q, qi)) {
            continue;
        }
        if (ValidRange(qi) && VidIsArrayIntersect(qi, pi) && VidCanSecRecovery(qi)) {
            return true;
        }
        if (IsSec6FirstGroup(kind, pi, qi)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

void VidRtpUpdateSecInfoAfterSortPacket(uint32_t strmNo, QueueBuffer *packet)
{
    if (VidRTPCheck(packet) != 0) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:RTP packet check failed!");
        return;
    }
    // A nonzero answer ends the work on this packet; it is then neither recorded nor judged here.
    if (VidRtpClearJbForIframe(strmNo, packet) != 0) {
        return;
    }
    VidRtpHandleRtpPacketSecInfo(strmNo, packet);
    // Streams with any other FEC kind get no judgement.
    const uint32_t kind = vidproc::KindOf(strmNo).secType;
    if (kind == VID_SEC3) {
        VidSecInfo info;
        if (!Read(packet, info)) {
            VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:get buffer secInfo is nullptr or bufLen[%d] failed.",
                        static_cast<int>(packet->engineExtraLen));
            return;
        }
        if (info.isSecPkg != 0) {
            VidRtpHandleGroupPacketIsSec(packet);
        } else {
            VidRtpHandleGroupPacketNoSec(packet);
        }
    } else if (kind == VID_SEC6) {
        VidUpdateSec6InfoAfterSortPacket(packet);
    }
}

// Returns 1 with a packet in *out, else 0. An in-order read is tried first, and a forced read
// across the gap only when the FEC marks or a parameter set justify it. Sec6 streams are handled
// as well, through the kind passed to MayCrossGap.
uint32_t VidGetSec3RecoveryPackage(uint32_t strmNo, QueueBuffer **out)
{
    const vidproc::StreamKind k = vidproc::KindOf(strmNo);
    if (!k.found) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:cannot find rtpStmNo[%u]", strmNo);
        return 0;
    }
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    QueueBuffer *peeked = nullptr;
    if (StreamRecvBuffer(strmNo, &peeked, RTP_READ_PEEK) != 0 || peeked == nullptr) {
        return 0;
    }
    if (StreamRecvBuffer(strmNo, out, RTP_READ_IN_ORDER) == 0 && *out != nullptr) {
        return 1;
    }
    // An SPS or VPS normally comes ahead of a key frame, from which decoding can start anew, so an
    // unmarked one may be read across a gap that FEC won't close.
    const bool parameterSet = (k.proto == VID_PROTO_H264 && VidIsSpsPackage(peeked) != 0) ||
                              (k.proto == VID_PROTO_H265 && VidIsH265VpsPackage(peeked) != 0);
    VidSecInfo pi;
    // The mark takes precedence: a marked parameter set must pass MayCrossGap like other marked
    // packets and is not forced out when that fails.
    if (Read(peeked, pi) && VidCanSecRecovery(pi)) {
        if (!MayCrossGap(peeked, k.secType)) {
            return 0;
        }
    } else if (parameterSet) {
        VID_SEC_LOG(VID_LOG_WARN, "[%s][%d]:stmNO[%u] find Iframe, force to get", strmNo);
    } else {
        return 0;
    }
    return StreamRecvBuffer(strmNo, out, RTP_READ_FORCED) == 0 && *out != nullptr ? 1u : 0u;
}

} // extern "C"
