/*
 * The classic jitter buffer: sort list in RTP sequence order over a fixed node pool, prefill to
 * more than the jitter number, fill control in the jitter number +/- 1 band, loss and outdated
 * packet handling on read.
 */
#include "auds_jitterbuffer.h"

#include <cstdlib>
#include <cstring>

#include "aud_clock.h"
#include "aud_wire.h"
#include "audm_log.h"
#include "audm_msg_record.h"

// Puts incoming RTP packets into sequence order and hands them out one per read. A writer takes a
// node with AudioJitBufGetEmptyBuffer, fills it and passes it to AudioJitBufSortPacket;
// AudioJitBufGetPacket copies out the head and recycles its node. The free list and the sort list
// are both threaded through pstNext, so a node may be on only one of them. While prefillPending is
// set reads are refused until enough packets are stored, and resync lets a read accept whatever
// number is at the head. Nothing here locks the handle, so callers have to serialise their calls.
struct AudioJitBuf {
    AudioJitBuf *self; /* a handle whose self pointer differs is invalid */
    AudioJitBufNode nodes[AUDIOJITBUF_MAX_DATA_NODES];
    // One allocation carved into equal slices, one per node; a node keeps its slice for the life
    // of the buffer.
    uint8_t *pool;
    AudioJitBufNode *sortHead;
    uint16_t sortCount;
    AudioJitBufNode *freeHead;
    AudioJitBufNode *freeTail;
    uint32_t freeCount;
    uint16_t lastOutSeq;
    AudioJitBufParams params;
    bool prefillPending;
    // While set, nextExpected is ignored and the head is taken as it comes, so a jump in numbering
    // is not reported as loss.
    bool resync;
    // True once a packet has been handed out since the last reset; lastOutSeq means nothing before
    // that.
    bool firstOut;
    // One past the last number handed out or reported lost, modulo 65536.
    uint16_t nextExpected;
    // kIdle while the fill is within the band, otherwise the reads left before it is corrected.
    int32_t countdown;
    // Running totals since the last reset, except failTimes, which counts losses since the last
    // packet handed out and returns to zero at a forced resync.
    uint32_t recv, discard, lost, out, failTimes, adjustDrops, adjustWaits, emptyReads;
    uint64_t storedBytes, storedPackets;
    uint16_t highestSeq;
    uint32_t lastTimestamp;
    bool estStarted;
    uint32_t estLastTs;
    uint64_t estLastArrivalMs;
    // Smoothed jitter in 1/1024 ms with its extremes.
    uint32_t jitterQ10, jitterMinQ10, jitterMaxQ10, report1, report2;
    // Only thins out the run-out warning; a reset does not clear it.
    uint32_t runOutEvents;
    AudPeriodLogRecord prefillLog;
};

namespace {

constexpr uint32_t kNodePoolBytes = AUDIOJITBUF_MAX_DATA_NODES * AUDIOJITBUF_NODE_BYTES;
// Stops the build if the node count or node size changes in the header without this total being
// revisited.
static_assert(kNodePoolBytes == 174080u, "node pool");
// Sequence numbers this far apart or more are taken to lie on either side of the 16-bit wrap:
// 65530 and 3 differ by 65527, but are really 9 apart.
constexpr uint32_t kFar = 60001u;
constexpr int32_t kIdle = -1;
// The first read outside the band loads this value and later ones count it down, so the correction
// falls on the 200th such read in a row.
constexpr int32_t kAdjustReads = 199;
constexpr uint32_t kFailuresToResync = 3u;

// RTP keeps the sequence number at byte 2 and the timestamp at byte 4, both in network byte order.
uint16_t SeqOf(const AudioJitBufNode *node)
{
    return audwire::Get16(node->pucData + 2);
}

uint32_t TimestampOf(const AudioJitBufNode *node)
{
    return audwire::Get32(node->pucData + 4);
}

// Returns 0 for a usable handle, otherwise the code the public function passes on. The op name
// appears in the log so the failing entry point can be told apart.
uint32_t Check(const AudioJitBuf *handle, const char *op)
{
    if (handle == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]\r\n Error! %s: null handle", op, op);
        return AUDIOJITBUF_ERR_NULL_HANDLE;
    }
    if (handle->self != handle) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]\r\n Error! %s: invalid handle", op, op);
        return AUDIOJITBUF_ERR_INVALID_HANDLE;
    }
    return 0;
}

// Appending at the tail while AudioJitBufGetEmptyBuffer takes from the head means a recycled node
// is reused as late as possible.
void FreeAppend(AudioJitBuf *jb, AudioJitBufNode *node)
{
    node->pstNext = nullptr;
    if (jb->freeTail == nullptr) {
        jb->freeHead = node;
    } else {
        jb->freeTail->pstNext = node;
    }
    jb->freeTail = node;
    ++jb->freeCount;
}

/* The sort list's head back to the free list. */
void DropHead(AudioJitBuf *jb)
{
    AudioJitBufNode *head = jb->sortHead;
    jb->sortHead = head->pstNext;
    --jb->sortCount;
    FreeAppend(jb, head);
}

// Keeps 1 <= jitter <= maxSort <= node count. A sortable window smaller than the jitter number
// could not hold the prefill.
bool ParamsInRange(uint32_t jitter, uint32_t maxSort)
{
    return jitter != 0u && maxSort <= AUDIOJITBUF_MAX_DATA_NODES && maxSort >= jitter;
}

// Compares the arrival gap with the timestamp gap and moves the estimate a sixteenth of the way
// towards the difference. At 48 samples per ms, a step of 960 is 20 ms; arriving after 25 ms gives
// a deviation of 5120, so an estimate of 0 becomes 320, or about 0.31 ms.
void UpdateArrivalJitter(AudioJitBuf *jb, uint32_t ts)
{
    const uint64_t now = AudClockNowMs();
    if (jb->estStarted) {
        const int64_t arrivalGap = static_cast<int64_t>(now - jb->estLastArrivalMs);
        // The signed 32-bit cast keeps the gap small across a timestamp wrap, and negative for a
        // reordered packet.
        const int64_t tsGap = static_cast<int32_t>(ts - jb->estLastTs);
        // With no rate configured the factor 64 equals 1024 / 16, that is 16 samples per ms.
        const int64_t tsGapQ10 =
            jb->params.udwSamplesPerMs != 0u ? tsGap * 1024 / jb->params.udwSamplesPerMs : tsGap * 64;
        const int64_t d = arrivalGap * 1024 - tsGapQ10;
        const int64_t mag = d < 0 ? -d : d;
        int64_t next = (mag + 15 * static_cast<int64_t>(jb->jitterQ10)) / 16;
        if (next > 0x7FFFFFFF) {
            next = 0x7FFFFFFF;
        }
        jb->jitterQ10 = static_cast<uint32_t>(next);
        if (jb->jitterQ10 < jb->jitterMinQ10) {
            jb->jitterMinQ10 = jb->jitterQ10;
        }
        if (jb->jitterQ10 > jb->jitterMaxQ10) {
            jb->jitterMaxQ10 = jb->jitterQ10;
        }
    }
    // The first packet only sets the reference, since a gap needs two.
    jb->estStarted = true;
    jb->estLastTs = ts;
    jb->estLastArrivalMs = now;
}

// Recycles a packet that lies outside the sortable window. The jump handling may empty the whole
// sort list, so a caller must not go on using a position in it afterwards.
uint32_t Discard(AudioJitBuf *jb, AudioJitBufNode *node, uint16_t s, uint16_t n)
{
    AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Discard packet. Rcv Rtp Seq = %d, Current Rtp Seq = %d", "AudioJitBufSortPacket",
             s, n);
    FreeAppend(jb, node);
    ++jb->discard;
    AudioJitBufSeqJumpProcess(jb);
    return AUDIOJITBUF_ERR_DISCARD;
}

/* Where the new sequence number s goes against the node's n: -1 before n, 0 walk on,
 * 1 discard, 2 repeated. */
int Place(const AudioJitBuf *jb, uint16_t s, uint16_t n)
{
    const uint32_t m = jb->params.udwMaxCanSortPackets;
    if (s == n) {
        return 2;
    }
    // With m = 10, s = 100 goes before n = 105 but is discarded against n = 115. Against n =
    // 65530, s = 3 is 65527 below, so it has wrapped, is newer, and the walk goes on.
    if (s < n) {
        const uint32_t d = static_cast<uint32_t>(n - s);
        if (d < m) {
            return -1;
        }
        return d < kFar ? 1 : 0;
    }
    const uint32_t d = static_cast<uint32_t>(s - n);
    // Ahead of a node the window is twice as wide: with m = 10 and n = 100, numbers up to 120 walk
    // on and 121 is discarded.
    if (d <= 2u * m) {
        return 0;
    }
    if (d < kFar) {
        return 1;
    }
    /* Wrapped: s is older than n. */
    if (!jb->firstOut) {
        return -1;
    }
    // An older packet from before the wrap is kept only if it follows the last one out. With
    // lastOutSeq 65528, s = 65530 gives 2 and is inserted; with lastOutSeq 65531 it gives 65535
    // and is discarded.
    const uint16_t sinceOut = static_cast<uint16_t>(s - jb->lastOutSeq);
    return sinceOut != 0u && sinceOut < kFar ? -1 : 1;
}

}  // namespace

// Returns a buffer that is already reset and waiting for its prefill, or null with the reason in
// *error. The parameters are copied, so the caller's structure need not outlive the call.
extern "C" AudioJitBuf *AudioJitBufCreat(const AudioJitBufParams *params, uint32_t *error)
{
    if (error == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]\r\n Error! %s: null error pointer", __FUNCTION__, __FUNCTION__);
        return nullptr;
    }
    if (params == nullptr) {
        *error = AUDIOJITBUF_ERR_NULL_PTR;
        return nullptr;
    }
    if (!ParamsInRange(params->udwJitterNum, params->udwMaxCanSortPackets)) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR,
                 "[%s]\r\n Error! %s: Parameters out of range ! pstParams->udwJitterNum = %d  "
                 "pstParams->udwMaxCanSortPackets = %d ",
                 __FUNCTION__, __FUNCTION__, static_cast<int>(params->udwJitterNum),
                 static_cast<int>(params->udwMaxCanSortPackets));
        *error = AUDIOJITBUF_ERR_PARAM_RANGE;
        return nullptr;
    }
    auto *jb = static_cast<AudioJitBuf *>(AudmMallocEx(sizeof(AudioJitBuf), __FILE__, __LINE__));
    if (jb == nullptr) {
        *error = AUDIOJITBUF_ERR_ALLOC;
        return nullptr;
    }
    std::memset(jb, 0, sizeof(*jb));
    jb->pool = static_cast<uint8_t *>(AudmMallocEx(kNodePoolBytes, __FILE__, __LINE__));
    if (jb->pool == nullptr) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]%s() allocate RTP recv pool failed!", __FUNCTION__, __FUNCTION__);
        AudmFreeEx(jb, __FILE__, __LINE__);
        *error = AUDIOJITBUF_ERR_ALLOC;
        return nullptr;
    }
    // The slices must be assigned before AudioJitBufReset, which fails on a node without data.
    for (uint32_t i = 0; i < AUDIOJITBUF_MAX_DATA_NODES; ++i) {
        jb->nodes[i].pucData = jb->pool + i * AUDIOJITBUF_NODE_BYTES;
    }
    // Also needed before the reset: AudioJitBufReset and AudioJitBufDelete both reject a handle
    // whose self pointer is not set.
    jb->self = jb;
    jb->params = *params;
    jb->prefillLog.period = 100;
    if (AudioJitBufReset(jb) != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]%s() JitBuf Reset failed!", __FUNCTION__, __FUNCTION__);
        AudioJitBufDelete(jb);
        *error = AUDIOJITBUF_ERR_ALLOC;
        return nullptr;
    }
    *error = AUDIOJITBUF_SUCCESS;
    return jb;
}

// Frees the pool and then the handle. Nodes still held by a caller point into that memory and must
// not be used after this.
extern "C" uint32_t AudioJitBufDelete(AudioJitBuf *handle)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    handle->self = nullptr;
    AudmFreeEx(handle->pool, __FILE__, __LINE__);
    AudmFreeEx(handle, __FILE__, __LINE__);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]\r\n Common. %s: Delete jitter buffer successfully", __FUNCTION__,
             __FUNCTION__);
    return 0;
}

// Starts a new stream but keeps the parameters. Both lists are rebuilt from the node array, so a
// node the caller took earlier is back on the free list and must be neither filled nor returned.
extern "C" uint32_t AudioJitBufReset(AudioJitBuf *handle)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    AudioJitBuf *jb = handle;
    jb->prefillPending = true;
    jb->resync = true;
    jb->firstOut = false;
    jb->sortHead = nullptr;
    jb->sortCount = 0;
    jb->freeHead = nullptr;
    jb->freeTail = nullptr;
    jb->freeCount = 0;
    jb->lastOutSeq = 0;
    jb->nextExpected = 0;
    jb->countdown = kIdle;
    jb->recv = jb->discard = jb->lost = jb->out = jb->failTimes = 0;
    jb->adjustDrops = jb->adjustWaits = jb->emptyReads = 0;
    jb->storedBytes = jb->storedPackets = 0;
    jb->highestSeq = 0;
    jb->lastTimestamp = 0;
    jb->estStarted = false;
    jb->jitterQ10 = 0;
    // Starts at the largest value the estimate can reach, so that the first estimate replaces it.
    jb->jitterMinQ10 = 0x7FFFFFFFu;
    jb->jitterMaxQ10 = 0;
    jb->report1 = 3000u;
    jb->report2 = 3000u;
    for (AudioJitBufNode &node : jb->nodes) {
        if (node.pucData == nullptr) {
            return static_cast<uint32_t>(-1);
        }
        std::memset(node.pucData, 0, AUDIOJITBUF_NODE_BYTES);
        node.udwLen = 0;
        FreeAppend(jb, &node);
    }
    return 0;
}

// Lends the caller a node to fill; it has to come back through AudioJitBufSortPacket or
// AudioJitBufReturnEmptyBuffer.
extern "C" AudioJitBufNode *AudioJitBufGetEmptyBuffer(AudioJitBuf *handle, uint32_t *error)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (error == nullptr) {
        return nullptr;
    }
    if (rc != 0u) {
        *error = rc;
        return nullptr;
    }
    // The last free node is never lent out. This keeps freeHead non-null and freeTail valid, so
    // taking a node need not touch the tail.
    if (handle->freeCount <= 1u) {
        // Logs the first shortage and then every hundredth one.
        if (handle->runOutEvents++ % 100u == 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]\r\n Warning. %s: Empty buffers run out !", __FUNCTION__,
                     __FUNCTION__);
        }
        *error = AUDIOJITBUF_ERR_NO_FREE_NODE;
        return nullptr;
    }
    AudioJitBufNode *node = handle->freeHead;
    handle->freeHead = node->pstNext;
    --handle->freeCount;
    node->pstNext = nullptr;
    node->udwLen = 0;
    *error = 0;
    return node;
}

// For a node that was taken but not filled. A node already given to AudioJitBufSortPacket must not
// be returned here: it would be linked twice and corrupt the lists.
extern "C" uint32_t AudioJitBufReturnEmptyBuffer(AudioJitBuf *handle, AudioJitBufNode *node)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    if (node == nullptr) {
        return AUDIOJITBUF_ERR_NULL_NODE;
    }
    FreeAppend(handle, node);
    return 0;
}

// Validates a filled node and links it in sequence order. A packet refused for its length, payload
// type, repetition or position goes back to the free list here, so the caller must not return it
// as well.
extern "C" uint32_t AudioJitBufSortPacket(AudioJitBuf *handle, AudioJitBufNode *node)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    if (node == nullptr) {
        return AUDIOJITBUF_ERR_NULL_NODE;
    }
    AudioJitBuf *jb = handle;
    ++jb->recv;
    if (node->pucData == nullptr) {
        return AUDIOJITBUF_ERR_NODE_NO_DATA;
    }
    if (node->udwLen < AUDIOJITBUF_MIN_PACKET_BYTES || node->udwLen > AUDIOJITBUF_MAX_PACKET_BYTES) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Error! Rcv packet length %u out of range [%u, %u]", __FUNCTION__,
                 node->udwLen, AUDIOJITBUF_MIN_PACKET_BYTES, AUDIOJITBUF_MAX_PACKET_BYTES);
        FreeAppend(jb, node);
        ++jb->discard;
        return AUDIOJITBUF_ERR_PARAM_RANGE;
    }
    // The mask drops the RTP marker bit, which shares this byte with the payload type.
    const uint32_t pt = node->pucData[1] & 0x7Fu;
    if (pt != jb->params.udwPayloadType) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Error! Rcv error packet, RcvPT = %u,should be = %u", __FUNCTION__, pt,
                 jb->params.udwPayloadType);
        FreeAppend(jb, node);
        ++jb->discard;
        return AUDIOJITBUF_ERR_PAYLOAD_TYPE;
    }
    const uint32_t ts = TimestampOf(node);
    // Done before the ordering check, so repeated and discarded packets also feed the estimate.
    if (jb->params.udwJitterEstInterval != 0u) {
        UpdateArrivalJitter(jb, ts);
    }
    const uint16_t s = SeqOf(node);
    // Walks with a pointer to the link rather than to the node, so inserting at the head, in the
    // middle or at the end is the same two assignments. Into 10, 11, 14 with a window above 2,
    // packet 12 passes 10 and 11 and stops at 14's link.
    AudioJitBufNode **link = &jb->sortHead;
    while (*link != nullptr) {
        const uint16_t n = SeqOf(*link);
        const int where = Place(jb, s, n);
        if (where == 2) {
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]RTP Seq repeated. Seq = %d", __FUNCTION__, s);
            FreeAppend(jb, node);
            ++jb->discard;
            return AUDIOJITBUF_ERR_DISCARD;
        }
        if (where == 1) {
            return Discard(jb, node, s, n);
        }
        if (where == -1) {
            break;
        }
        link = &(*link)->pstNext;
    }
    node->pstNext = *link;
    *link = node;
    ++jb->sortCount;
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Cur jit in sortlinK:  %u", __FUNCTION__, jb->sortCount);
    jb->storedBytes += node->udwLen;
    ++jb->storedPackets;
    // The first stored packet sets the value outright because the zero left by a reset is no real
    // number; later ones raise it by wrap-aware comparison.
    if (jb->storedPackets == 1u || audwire::SeqDiff(s, jb->highestSeq) > 0) {
        jb->highestSeq = s;
    }
    jb->lastTimestamp = ts;
    return 0;
}

// Runs in fixed stages: prefill gate, fill control, empty check, removal of outdated packets, loss
// check, copy. Each read either delivers one packet or returns a code saying why there is none.
extern "C" uint32_t AudioJitBufGetPacket(AudioJitBuf *handle, uint8_t *buffer, uint32_t capacity, uint32_t *length)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    if (buffer == nullptr || length == nullptr) {
        return AUDIOJITBUF_ERR_NULL_PTR;
    }
    AudioJitBuf *jb = handle;
    const uint32_t jitter = jb->params.udwJitterNum;
    if (jb->prefillPending) {
        // Needs one packet more than the jitter number: with 5, reading starts once 6 are stored.
        if (jb->sortCount <= jitter) {
            AudsPeriodLog(&jb->prefillLog, AUDM_LOG_LEVEL_INFO,
                          __FILE__, __LINE__,
                          "[%s]Sort-link isnot filled, while JitBuf enabled jitNum = %u,CurNumInBuf = %u",
                          __FUNCTION__, jitter, jb->sortCount);
            return AUDIOJITBUF_ERR_PREFILL;
        }
        jb->prefillPending = false;
        jb->resync = true;
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]Sort-link is filled. jitNum = %d, CurNumInBuf = %d", __FUNCTION__,
                 static_cast<int>(jitter), static_cast<int>(jb->sortCount));
    }

    const uint32_t count = jb->sortCount;
    // With a jitter number of 5, a fill of 4, 5 or 6 is in the band and cancels a running
    // countdown, so only a lasting deviation is corrected.
    if (count + 1u >= jitter && count <= jitter + 1u) {
        jb->countdown = kIdle;
    } else {
        jb->countdown = jb->countdown == kIdle ? kAdjustReads : jb->countdown - 1;
        // A fill more than one above the sortable window is corrected at once, without waiting for
        // the countdown.
        if (jb->countdown == 0 || count > jb->params.udwMaxCanSortPackets + 1u) {
            jb->countdown = kIdle;
            if (count > jitter + 1u) {
                // Drops the oldest packets down to the jitter number itself: with 5 wanted and 9
                // stored, four go.
                while (jb->sortCount > jitter) {
                    AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Adjust: drop packet Seq = %d, CurNumInBuf = %u",
                             __FUNCTION__, SeqOf(jb->sortHead), jb->sortCount);
                    DropHead(jb);
                    ++jb->adjustDrops;
                }
                // The dropped numbers were never handed out; without a resync the following reads
                // would report them as lost.
                jb->resync = true;
            } else {
                // Too few packets: this read gives nothing so that the list can gain one. The
                // countdown is idle again, so the next such pause is a full 200 reads away.
                jb->resync = true;
                ++jb->adjustWaits;
                AUDS_LOG(AUDM_LOG_LEVEL_WARN,
                         "[%s]\r\n Warning. %s: Get packet failed.Adjust time difference, don't give packet this "
                         "time.\r\n udwCurrDataNumInBuff(%u), jitNum(%u)",
                         __FUNCTION__, __FUNCTION__, count, jitter);
                return AUDIOJITBUF_ERR_ADJUST_WAIT;
            }
        }
    }

    if (jb->sortCount == 0u) {
        // Once playing, an empty read leaves nextExpected alone, so the awaited packet can still
        // be delivered if it arrives next.
        if (jb->firstOut) {
            ++jb->emptyReads;
        } else {
            jb->resync = true;
        }
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]--------AUDIOJITBUF_ERR_EMPTY_SORTLINK 111--------", __FUNCTION__);
        return AUDIOJITBUF_ERR_EMPTY_SORTLINK;
    }
    // After three losses in a row the gap is skipped. With 10 handed out last and 20 at the head,
    // reads report 11, 12 and 13 as lost and the fourth delivers 20, provided the fill control
    // does not step in.
    if (jb->failTimes >= kFailuresToResync) {
        AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]\r\n Warning. %s: Get failed 3 times continuously.", __FUNCTION__,
                 __FUNCTION__);
        jb->resync = true;
        jb->failTimes = 0;
    }
    if (jb->resync && jb->firstOut) {
        /* A resync takes the head whatever its number, but never one handed out already or a
         * late one just before it: that would play audio twice or backwards. A jump back further
         * than the sortable window is a new stream and is taken. */
        while (static_cast<uint16_t>(jb->lastOutSeq - SeqOf(jb->sortHead)) < jb->params.udwMaxCanSortPackets) {
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Delete outdated node. Seq = %d, last-out-seq = %d", __FUNCTION__,
                     SeqOf(jb->sortHead), jb->lastOutSeq);
            DropHead(jb);
            if (jb->sortCount == 0u) {
                return AUDIOJITBUF_ERR_EMPTY_SORTLINK;
            }
        }
    }
    if (!jb->resync) {
        for (;;) {
            const uint16_t h = SeqOf(jb->sortHead);
            const uint16_t x = jb->nextExpected;
            if (h == x) {
                break;
            }
            // Outdated means behind the expected number, allowing for the wrap: expecting 2, a
            // head of 65535 is old and removed; expecting 65535, a head of 2 lies ahead, so 65535
            // counts as lost.
            const bool outdated = (h > x && static_cast<uint32_t>(h - x) > 60000u) ||
                                  (h < x && static_cast<uint32_t>(x - h) <= 60000u);
            if (!outdated) {
                AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Lost packet! need-seq = %d, cur-seq = %d", __FUNCTION__, x, h);
                ++jb->failTimes;
                ++jb->lost;
                // Only the expectation moves; the head stays stored, so a gap is reported one
                // number per read and the reader can conceal each frame.
                jb->nextExpected = static_cast<uint16_t>(x + 1u);
                return AUDIOJITBUF_ERR_LOST;
            }
            AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]Delete outdated node. Seq = %d, need-seq = %d", __FUNCTION__, h, x);
            DropHead(jb);
            if (jb->sortCount == 0u) {
                return AUDIOJITBUF_ERR_EMPTY_SORTLINK;
            }
        }
    }

    AudioJitBufNode *head = jb->sortHead;
    // Nothing is removed here, so the packet remains at the head and a read with a larger buffer
    // can still get it.
    if (head->udwLen > capacity) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Error! packet of %u bytes, reader holds %u", __FUNCTION__, head->udwLen,
                 capacity);
        return AUDIOJITBUF_ERR_PARAM_RANGE;
    }
    const uint16_t seq = SeqOf(head);
    std::memcpy(buffer, head->pucData, head->udwLen);
    *length = head->udwLen;
    jb->lastOutSeq = seq;
    jb->resync = false;
    ++jb->out;
    jb->failTimes = 0;
    jb->nextExpected = static_cast<uint16_t>(seq + 1u);
    // Comes after the copy, because the node returns to the free list and may be refilled.
    DropHead(jb);
    if (!jb->firstOut) {
        jb->firstOut = true;
        AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]\r\n Common: %s Get first packet successfully! Seq = %d", __FUNCTION__,
                 __FUNCTION__, seq);
    }
    return 0;
}

// Changes one group of parameters on a live buffer. Reset needs no params; the other commands take
// from it only the fields they concern.
extern "C" uint32_t AudioJitBufControl(AudioJitBuf *handle, uint32_t command, const AudioJitBufParams *params)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    if (command == AUDIOJITBUF_CMD_RESET) {
        return AudioJitBufReset(handle);
    }
    // AUDIOJITBUF_CMD_RESET is the highest command, so anything above it is unknown.
    if (command > AUDIOJITBUF_CMD_RESET) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]\r\n Error! %s: Cmd error. enCmd = %d", __FUNCTION__, __FUNCTION__,
                 static_cast<int>(command));
        return AUDIOJITBUF_ERR_CMD;
    }
    if (params == nullptr) {
        return AUDIOJITBUF_ERR_NULL_PTR;
    }
    AudioJitBufParams &cur = handle->params;
    if (command == AUDIOJITBUF_CMD_PAYLOAD_TYPE) {
        cur.udwPayloadType = params->udwPayloadType;
    } else if (command == AUDIOJITBUF_CMD_MAX_SORT) {
        // Each limit is checked against the other's current value, so raising both takes two calls
        // in the right order: from 5 and 10 to 20 and 40, the window has to grow first.
        if (!ParamsInRange(cur.udwJitterNum, params->udwMaxCanSortPackets)) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR,
                     "[%s]\r\n Error! %s: Parameter out of range. param->MaxCanSort = %dMAX_DATA_NODES = %d, "
                     "jitterNum = %d",
                     __FUNCTION__, __FUNCTION__, static_cast<int>(params->udwMaxCanSortPackets),
                     static_cast<int>(AUDIOJITBUF_MAX_DATA_NODES), static_cast<int>(cur.udwJitterNum));
            return AUDIOJITBUF_ERR_PARAM_RANGE;
        }
        cur.udwMaxCanSortPackets = params->udwMaxCanSortPackets;
    } else {
        if (!ParamsInRange(params->udwJitterNum, cur.udwMaxCanSortPackets)) {
            return AUDIOJITBUF_ERR_PARAM_RANGE;
        }
        // The estimator settings travel with the jitter number, so a caller changing only one of
        // them must fill in the rest too.
        cur.udwJitterNum = params->udwJitterNum;
        cur.udwJitterEstInterval = params->udwJitterEstInterval;
        cur.udwSamplesPerMs = params->udwSamplesPerMs;
        cur.udwJitterEstReserved = params->udwJitterEstReserved;
    }
    // Stored packets are kept, but reads pause until the list again exceeds the jitter number, and
    // the next delivery resynchronises.
    handle->prefillPending = true;
    return 0;
}

// Copies a snapshot and changes nothing in the buffer, so it can be polled without disturbing
// playback.
extern "C" uint32_t AudioJitBufGetStatus(AudioJitBuf *handle, AudioJitBufStatus *out)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    if (out == nullptr) {
        return AUDIOJITBUF_ERR_NULL_STATUS;
    }
    const AudioJitBuf *jb = handle;
    std::memset(out, 0, sizeof(*out));
    out->udwPayloadType = jb->params.udwPayloadType;
    out->udwMaxCanSortPackets = jb->params.udwMaxCanSortPackets;
    out->udwJitterNum = jb->params.udwJitterNum;
    out->udwCurrDataNumInBuff = jb->sortCount;
    out->udwFreeNodeNum = jb->freeCount;
    out->bPrefillPending = jb->prefillPending ? 1u : 0u;
    out->bResync = jb->resync ? 1u : 0u;
    out->bFirstPacketOut = jb->firstOut ? 1u : 0u;
    out->sdwAdjustCountdown = jb->countdown;
    out->uwNextExpectedSeq = jb->nextExpected;
    out->uwLastOutSeq = jb->lastOutSeq;
    out->udwRecvPackets = jb->recv;
    out->udwDiscardPackets = jb->discard;
    out->udwLostPackets = jb->lost;
    out->udwOutPackets = jb->out;
    out->udwFailTimes = jb->failTimes;
    out->udwAdjustDrops = jb->adjustDrops;
    out->udwAdjustWaits = jb->adjustWaits;
    out->udwEmptyReads = jb->emptyReads;
    out->uddwStoredBytes = jb->storedBytes;
    out->uddwStoredPackets = jb->storedPackets;
    out->uwHighestSeq = jb->highestSeq;
    out->udwLastTimestamp = jb->lastTimestamp;
    out->udwJitterQ10 = jb->jitterQ10;
    // Reads 0x7FFFFFFF until two packets have given a first estimate.
    out->udwJitterMinQ10 = jb->jitterMinQ10;
    out->udwJitterMaxQ10 = jb->jitterMaxQ10;
    out->udwJitterReport1 = jb->report1;
    out->udwJitterReport2 = jb->report2;
    return 0;
}

// Called when a packet falls outside the window. During prefill the stored packets are thrown
// away, so that a stream restarting at distant numbers can fill the list from its next packet on;
// the packet that triggered this is already recycled. Once reading has begun the list is left as
// it is.
extern "C" uint32_t AudioJitBufSeqJumpProcess(AudioJitBuf *handle)
{
    const uint32_t rc = Check(handle, __FUNCTION__);
    if (rc != 0u) {
        return rc;
    }
    AUDS_LOG(AUDM_LOG_LEVEL_WARN, "[%s]\r\n Warning. %s: bAudioJifferBufferEnable = %d", __FUNCTION__, __FUNCTION__,
             handle->prefillPending ? 1 : 0);
    if (handle->prefillPending) {
        while (handle->sortHead != nullptr) {
            DropHead(handle);
        }
    }
    return 0;
}
