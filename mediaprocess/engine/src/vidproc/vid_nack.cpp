// The receive side of a FEC-protected video stream asks for retransmission only of what the FEC
// cannot rebuild, and drops stale packets when a new parameter set announces an I-frame.
#include <arpa/inet.h>
#include <bitset>
#include <cstring>

#include "rtp_jitter.h"
#include "stream/strm_channel.h"
#include "vid_internal.h"
#include "vyra_rtp.h"

namespace {

// A walked packet may lie at most 2046 numbers above the lowest one, but its FEC group can reach
// past that. kListAheadMax therefore bounds the finished array a second time, at the last index of
// the bitset.
constexpr uint32_t kAheadMax = RTP_NACK_LOSTSQUE_LENGTH - 2u; // 2046
constexpr uint32_t kListAheadMax = RTP_NACK_LOSTSQUE_LENGTH - 1u; // 2047
constexpr uint32_t kH264Sps = 7;
constexpr uint32_t kH265Vps = 32;

// Distance of s above low; 0 when it lies below.
uint32_t Ahead(uint16_t low, uint16_t s)
{
    const int32_t d = vidproc::Distance(low, s);
    return d < 0 ? 0u : static_cast<uint32_t>(d);
}

} // namespace

extern "C" {

// Collects the numbers that need no retransmission, in walk order, starting with the first
// packet's own number, whose record is not read. Numbers may repeat or lie below low;
// VidRtpCreateNackList evens that out with its bitset. When a packet too far ahead ends the walk
// with 1, count covers the entries made so far.
uint32_t VidGetActualSeqArray(QueueBuffer *first, uint16_t *array, uint32_t *count, uint16_t *low, uint32_t *walked)
{
    if (first == nullptr || array == nullptr || count == nullptr || low == nullptr || walked == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "dataList");
        return 1;
    }
    const uint16_t lowSeq = vidproc::SeqOf(first);
    uint32_t n = 0;
    array[n++] = lowSeq;
    *low = lowSeq;
    *walked = 1;
    bool haveRange = false;
    uint16_t rangeFirst = 0;
    uint16_t rangeLast = 0;
    for (QueueBuffer *p = RtpJbNextPacket(first); p != nullptr && n < RTP_NACK_LOSTSQUE_LENGTH;
         p = RtpJbNextPacket(p)) {
        *walked += 1;
        VidSecInfo info;
        // A packet without a record is passed over, so its number stays a gap and can end up in
        // the list. The record has to be written before this walk.
        if (VidReadSecInfo(p, &info) != 0) {
            VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:package[%d] arr[%u, %u] secInfo is nullptr or ulBuffLen=[%u].",
                        static_cast<int>(vidproc::SeqOf(p)), rangeFirst, rangeLast, p->engineExtraLen);
            continue;
        }
        if (Ahead(lowSeq, info.seq) > kAheadMax) {
            VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:(seq:%u - usLowSeqNum:%u) + 1 >= RTP_NACK_LOSTSQUE_LENGTH:%d",
                        info.seq, lowSeq, static_cast<int>(RTP_NACK_LOSTSQUE_LENGTH));
            *count = n;
            return 1;
        }
        // Only the latest group is remembered. Its members were entered when its repair packet was
        // met, so they are not entered again.
        if (haveRange && vidproc::InRange(info.seq, rangeFirst, rangeLast)) {
            continue;
        }
        if (vidproc::Recoverable(info) && info.firstSN != info.lastSN) {
            // The whole group counts as present: the FEC rebuilds what of it is missing.
            for (uint16_t s = info.firstSN; n < RTP_NACK_LOSTSQUE_LENGTH; ++s) {
                array[n++] = s;
                // s wraps from 65535 to 0 by itself, so the loop has to end on equality; a
                // less-than test would fail for a wrapped group.
                if (s == info.lastSN) {
                    break;
                }
            }
            haveRange = true;
            rangeFirst = info.firstSN;
            rangeLast = info.lastSN;
        } else {
            array[n++] = info.seq;
        }
    }
    *count = n;
    return 0;
}

// Returns -1 for a stream without one of the two FEC kinds or when the collection fails, otherwise
// the number of entries written, nearest to low first. With 100, 101 and 104 collected, low is
// 100, bits 0, 1 and 4 are set and the list becomes 102, 103.
int32_t VidRtpCreateNackList(uint32_t strmNo, QueueBuffer *start, uint32_t *list, uint32_t capacity)
{
    const uint32_t kind = VidGetSecType(strmNo);
    if (kind != VID_SEC3 && kind != VID_SEC6) {
        return -1;
    }
    if (start == nullptr || list == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", start == nullptr ? "dataList" : "recoveryList");
        return -1;
    }
    uint16_t array[RTP_NACK_LOSTSQUE_LENGTH];
    uint32_t count = 0;
    uint16_t low = 0;
    uint32_t walked = 0;
    const uint32_t ret = VidGetActualSeqArray(start, array, &count, &low, &walked);
    if (ret != 0 || count == 0) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:VidGetActualSeqArray failed! ret[%d], usLastPktIndex[%d]",
                    static_cast<int>(ret), static_cast<int>(walked));
        return -1;
    }
    uint32_t end = count;
    // With low 100, a repair packet at 2146 passes the 2046 limit, yet a group ending at 2148 is
    // 2048 ahead and has no bit. Such entries are cut from the end.
    while (end > 0 && vidproc::Distance(low, array[end - 1u]) > static_cast<int32_t>(kListAheadMax)) {
        --end;
    }
    if (end == 0 || vidproc::Distance(low, array[end - 1u]) < 0) {
        return 0;
    }
    const uint32_t endAhead = Ahead(low, array[end - 1u]);
    std::bitset<RTP_NACK_LOSTSQUE_LENGTH> present;
    for (uint32_t i = 0; i < end; ++i) {
        const int32_t d = vidproc::Distance(low, array[i]);
        // The last entry kept sets the upper edge. Entries above it or below low are ignored,
        // which also keeps the index inside the bitset.
        if (d >= 0 && static_cast<uint32_t>(d) <= endAhead) {
            present.set(static_cast<uint32_t>(d));
        }
    }
    uint32_t written = 0;
    for (uint32_t d = 0; d <= endAhead && written < capacity; ++d) {
        if (!present.test(d)) {
            // The cast carries the wrap: low 65534 and d 3 give 1.
            list[written++] = static_cast<uint16_t>(low + d);
        }
    }
    return static_cast<int32_t>(written);
}

uint32_t VidRtpClearJbForIframe(uint32_t strmNo, QueueBuffer *packet)
{
    const vidproc::StreamKind k = vidproc::KindOf(strmNo);
    if (!k.found) {
        return 1;
    }
    if (k.secType != VID_SEC3 && k.secType != VID_SEC6) {
        return 0;
    }
    // The type readers look into aggregation packets, so a STAP-A that opens with an SPS
    // qualifies. A null packet reads as type 0 and leaves with 0.
    const bool parameterSet = (k.proto == VID_PROTO_H264 && VidGetH264NalType(packet) == kH264Sps) ||
                              (k.proto == VID_PROTO_H265 && VidGetH265NalType(packet) == kH265Vps);
    if (!parameterSet) {
        return 0;
    }
    if (VidRtpClearJbForIframeDo(strmNo, packet) != 0) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is Invalid!", "ret");
        return 1;
    }
    return 0;
}

uint32_t VidRtpClearJbForIframeDo(uint32_t strmNo, QueueBuffer *packet)
{
    if (packet == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "rtpBuffer");
        return 1;
    }
    QueueBuffer *latest = nullptr;
    // An empty buffer is no error: there is nothing to drop.
    if (StreamGetLatestRecvBuffer(strmNo, &latest) != 0 || latest == nullptr) {
        return 0;
    }
    // Copied before the discard, since the discarded range starts at latest itself and the pointer
    // should not be used afterwards.
    const uint32_t from = latest->extSeq;
    StreamDiscardRecvBuffer(strmNo, from, packet->extSeq);
    QueueBuffer *head = nullptr;
    // Needed for the log line alone; 0 stands for an empty buffer as well as for sequence number
    // 0.
    const uint32_t peek = StreamRecvBuffer(strmNo, &head, RTP_READ_PEEK) == 0 && head != nullptr
                              ? vidproc::SeqOf(head)
                              : 0u;
    VID_SEC_LOG(VID_LOG_INFO,
                "[%s][%d]:Clear jitter buffer, ssrc[0x%x] readIterSeq[%u] startSeq[%u] spsSeq[%u] arr[%u, %u] "
                "peekSeq[%u]!.",
                ntohl(VidGetRtpSsrc(packet)), from & 0xFFFFu, from & 0xFFFFu, vidproc::SeqOf(packet), 0u, 0u, peek);
    return 0;
}

} // extern "C"
