// The receive jitter buffer (see rtp_jitter.h for the link and holder layout).
#include "rtp_jitter.h"

#include <cstdlib>
#include <cstring>

#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_rtp_com.h"

#define JLOG(level, format, ...) \
    RtpLog(RTP_LOG_COMMON, level, "[%s][%d] " format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

namespace {

// ---- Lists --------------------------------------------------------------------------------

QueueBuffer *LinkTarget(void *link)
{
    return link == nullptr ? nullptr
                           : reinterpret_cast<QueueBuffer *>(static_cast<uint8_t *>(link) - offsetof(QueueBuffer, chainNext));
}

void *LinkOf(QueueBuffer *buf)
{
    return buf == nullptr ? nullptr : &buf->chainNext;
}

bool InList(const QueueBuffer *buf, const RtpPacketList *list)
{
    return buf != nullptr && list != nullptr && buf->chainHead == list;
}

// Back to a buffer alone, as the pool hands it out.
void MakeAlone(QueueBuffer *buf)
{
    buf->chainNext = &buf->chainNext;
    buf->chainPrev = &buf->chainNext;
    buf->chainHead = &buf->chainNext;
    buf->chainCount = 0;
}

void Unlink(RtpPacketList *list, QueueBuffer *buf)
{
    QueueBuffer *next = LinkTarget(buf->chainNext);
    QueueBuffer *prev = LinkTarget(buf->chainPrev);
    if (prev != nullptr) {
        prev->chainNext = LinkOf(next);
    } else {
        list->next = next;
    }
    if (next != nullptr) {
        next->chainPrev = LinkOf(prev);
    } else {
        list->prev = prev;
    }
    list->count -= 1;
    MakeAlone(buf);
}

// Links buf in front of pos, or at the end for a null pos.
void LinkBefore(RtpPacketList *list, QueueBuffer *buf, QueueBuffer *pos)
{
    QueueBuffer *prev = pos != nullptr ? LinkTarget(pos->chainPrev) : list->prev;
    buf->chainNext = LinkOf(pos);
    buf->chainPrev = LinkOf(prev);
    buf->chainHead = list;
    if (prev != nullptr) {
        prev->chainNext = LinkOf(buf);
    } else {
        list->next = buf;
    }
    if (pos != nullptr) {
        pos->chainPrev = LinkOf(buf);
    } else {
        list->prev = buf;
    }
    list->count += 1;
}

// ---- Recovery holders ---------------------------------------------------------------------

bool ReadHolder(const QueueBuffer *entry, RtpJbRecoverHolder *out)
{
    if (entry->data == nullptr || entry->len < sizeof(RtpJbRecoverHolder)) {
        return false;
    }
    std::memcpy(out, entry->data, sizeof(*out));
    return true;
}

void WriteHolder(QueueBuffer *entry, const RtpJbRecoverHolder &holder)
{
    std::memcpy(entry->data, &holder, sizeof(holder));
}

QueueBuffer *HolderData(const QueueBuffer *entry)
{
    RtpJbRecoverHolder h;
    return ReadHolder(entry, &h) ? h.data : nullptr;
}

void SetHolderData(QueueBuffer *entry, QueueBuffer *data)
{
    RtpJbRecoverHolder h;
    if (ReadHolder(entry, &h)) {
        h.data = data;
        WriteHolder(entry, h);
    }
}

// ---- Index --------------------------------------------------------------------------------

uint32_t Slot(uint32_t seq)
{
    return seq & (RTP_JB_INDEX_SLOTS - 1u);
}

uint32_t &Entry(RtpJitterBuffer *jb, uint32_t seq)
{
    return jb->index[Slot(seq)];
}

uint32_t MarkOf(uint32_t entry)
{
    return entry >> 28;
}

// The buffer seq's entry names when it is one of this buffer's held packets or recovery entries
// (whatever its number), else null.
QueueBuffer *Holder(RtpJitterBuffer *jb, uint32_t seq)
{
    const uint32_t handle = Entry(jb, seq) & RTP_JB_HANDLE_MASK;
    if (handle == 0) {
        return nullptr;
    }
    // The handle's buffer as resolved when it was stored (resolving a handle takes the queue
    // map's lock); it still counts only while it lies in a list here and carries that handle.
    // Its reference count is not read: a listed buffer holds this buffer's reference, and readers
    // drop theirs without this lock.
    QueueBuffer *buf = jb->resolved[Slot(seq)];
    if (buf == nullptr || !(InList(buf, jb->dataList) || InList(buf, jb->recoverList))) {
        return nullptr;
    }
    return (buf->handle & RTP_JB_HANDLE_MASK) == handle ? buf : nullptr;
}

// The holder of seq's entry when it is valid for seq.
QueueBuffer *ValidHolder(RtpJitterBuffer *jb, uint32_t seq)
{
    QueueBuffer *buf = Holder(jb, seq);
    return buf != nullptr && buf->extSeq == seq ? buf : nullptr;
}

bool IsRecover(RtpJitterBuffer *jb, const QueueBuffer *buf)
{
    return InList(buf, jb->recoverList);
}

// The data packet standing for seq: a held packet, or a recovery entry's data packet.
QueueBuffer *DataOf(RtpJitterBuffer *jb, uint32_t seq)
{
    QueueBuffer *buf = ValidHolder(jb, seq);
    if (buf == nullptr) {
        return nullptr;
    }
    return IsRecover(jb, buf) ? HolderData(buf) : buf;
}

void CountMark(RtpJitterBuffer *jb, uint32_t mark, int delta)
{
    if (mark >= 1 && mark <= RTP_JB_MARK_MAX) {
        jb->markCount[mark - 1] += static_cast<uint32_t>(delta);
    }
}

// seq's entry names buf from now on, keeping its mark.
void SetHolder(RtpJitterBuffer *jb, uint32_t seq, QueueBuffer *buf)
{
    uint32_t &e = Entry(jb, seq);
    e = (e & ~RTP_JB_HANDLE_MASK) | (buf->handle & RTP_JB_HANDLE_MASK);
    jb->resolved[Slot(seq)] = buf;
}

void ClearEntry(RtpJitterBuffer *jb, uint32_t seq)
{
    uint32_t &e = Entry(jb, seq);
    CountMark(jb, MarkOf(e), -1);
    e = 0;
}

// Puts packet into seq's entry: an empty or stale entry takes it (keeping its mark), a recovery
// entry of seq without a data packet adopts it. False when another holder owns the entry.
bool IndexPacket(RtpJitterBuffer *jb, QueueBuffer *packet, uint32_t *conflict)
{
    QueueBuffer *holder = Holder(jb, packet->extSeq);
    if (holder == nullptr) {
        SetHolder(jb, packet->extSeq, packet);
        return true;
    }
    if (IsRecover(jb, holder) && holder->extSeq == packet->extSeq && HolderData(holder) == nullptr) {
        SetHolderData(holder, packet);
        return true;
    }
    *conflict = Entry(jb, packet->extSeq);
    return false;
}

// ---- Freeing ------------------------------------------------------------------------------

// A data packet leaves the list and the pool gets it back; its entry is cleared, or its
// recovery entry lets go of it.
void FreeData(RtpJitterBuffer *jb, QueueBuffer *packet)
{
    const uint32_t seq = packet->extSeq;
    Unlink(jb->dataList, packet);
    QueueBuffer *holder = Holder(jb, seq);
    if (holder == packet) {
        ClearEntry(jb, seq);
    } else if (holder != nullptr && IsRecover(jb, holder) && HolderData(holder) == packet) {
        SetHolderData(holder, nullptr);
    }
    (void)RtpApiFreeBuffer(packet);
}

// A recovery entry goes, with its data packet when withData (else the data packet stays held
// and takes the entry over).
void FreeRecover(RtpJitterBuffer *jb, QueueBuffer *entry, bool withData)
{
    const uint32_t seq = entry->extSeq;
    QueueBuffer *data = HolderData(entry);
    SetHolderData(entry, nullptr);
    Unlink(jb->recoverList, entry);
    const bool indexed = (Entry(jb, seq) & RTP_JB_HANDLE_MASK) == (entry->handle & RTP_JB_HANDLE_MASK);
    if (data != nullptr && InList(data, jb->dataList)) {
        if (withData) {
            Unlink(jb->dataList, data);
            (void)RtpApiFreeBuffer(data);
            if (indexed) {
                ClearEntry(jb, seq);
            }
        } else if (indexed) {
            SetHolder(jb, seq, data);
        }
    } else if (indexed) {
        ClearEntry(jb, seq);
    }
    (void)RtpApiFreeBuffer(entry);
}

// Every packet and recovery entry numbered below bound.
void FreeBelow(RtpJitterBuffer *jb, uint32_t bound)
{
    while (jb->dataList->next != nullptr && RtpUtilSeqBefore(jb->dataList->next->extSeq, bound)) {
        FreeData(jb, jb->dataList->next);
    }
    while (jb->recoverList->next != nullptr && RtpUtilSeqBefore(jb->recoverList->next->extSeq, bound)) {
        FreeRecover(jb, jb->recoverList->next, true);
    }
}

void SetRelease(RtpJitterBuffer *jb, uint32_t seq)
{
    jb->releaseSeq = seq;
    jb->releaseSet = 1;
}

void ClearRelease(RtpJitterBuffer *jb)
{
    jb->releaseSeq = RTP_JB_NO_SEQ;
    jb->releaseSet = 0;
}

// ---- Tick ring ----------------------------------------------------------------------------

uint32_t RingNext(uint32_t i)
{
    return i + 1 == RTP_JB_RING_SIZE ? 0 : i + 1;
}

uint32_t RingPrev(uint32_t i)
{
    return i == 0 ? RTP_JB_RING_SIZE - 1 : i - 1;
}

void DropRateOldest(RtpJitterBuffer *jb)
{
    const RtpJbTick &t = jb->ring[jb->rateStart];
    jb->rateUs -= t.elapsedUs;
    jb->ratePackets -= t.inserted;
    jb->rateStart = RingNext(jb->rateStart);
}

void DropWindowOldest(RtpJitterBuffer *jb)
{
    jb->windowSumUs -= jb->ring[jb->windowStart].elapsedUs;
    jb->windowStart = RingNext(jb->windowStart);
    jb->windowCount -= 1;
}

// Records one tick entry. When the window lost entries (or the ring was full) a flush is asked
// for; it stays asked for until the next flush, so that the window trimmed by an insertion's
// entry still frees what fell behind it. True while a flush is asked for.
bool RecordTick(RtpJitterBuffer *jb, uint32_t elapsedUs)
{
    const bool empty = jb->dataList->next == nullptr;
    if (empty && jb->windowSumUs == 0) {
        return false;
    }
    const uint32_t seq = empty ? jb->ring[RingPrev(jb->writeIdx)].seq : jb->dataList->prev->extSeq;
    const bool full = jb->windowCount >= RTP_JB_RING_SIZE;
    if (full) {
        DropWindowOldest(jb);
    }
    // The rate window spans the whole ring: its oldest entry is the one overwritten now.
    if (jb->rateStart == jb->writeIdx && (jb->rateUs != 0 || jb->ratePackets != 0)) {
        DropRateOldest(jb);
    }
    RtpJbTick &t = jb->ring[jb->writeIdx];
    jb->ringPackets -= t.inserted;
    jb->ringUs -= t.elapsedUs;
    t.seq = seq;
    t.elapsedUs = elapsedUs;
    t.inserted = jb->inserted;
    jb->ringPackets += t.inserted;
    jb->ringUs += t.elapsedUs;
    jb->windowSumUs += elapsedUs;
    jb->windowCount += 1;
    jb->rateUs += elapsedUs;
    jb->ratePackets += t.inserted;
    jb->writeIdx = RingNext(jb->writeIdx);
    jb->inserted = 0;
    jb->ringUsed = 1;

    const uint32_t target = 2u * RtpJbLongMeanInterval(jb) + jb->jitterMs * 1000u;
    bool dropped = false;
    while (jb->windowSumUs > target && jb->windowCount > 0) {
        DropWindowOldest(jb);
        dropped = true;
    }
    while (jb->rateUs > jb->rateLimitUs && jb->rateStart != jb->writeIdx) {
        DropRateOldest(jb);
    }
    if (dropped || full) {
        jb->flushPending = 1;
    }
    return jb->flushPending != 0;
}

// ---- Insertion ----------------------------------------------------------------------------

void Notify(RtpJbPacketFunc f, RtpJitterBuffer *jb, QueueBuffer *packet)
{
    if (f != nullptr) {
        f(jb->user, packet);
    }
}

// Numbers a held packet may lie above the first one.
uint32_t SortRange(const RtpJitterBuffer *jb)
{
    return RTP_JB_INDEX_SIZE - jb->margin;
}

// The first held data packet numbered above seq (which lies between the first and the last
// held number), scanning the index upward to the last one: at most the sorting range.
QueueBuffer *NextPresent(RtpJitterBuffer *jb, uint32_t seq)
{
    const uint32_t last = jb->dataList->prev->extSeq;
    const uint32_t steps = last - seq;
    for (uint32_t n = 1; n < steps && n < RTP_JB_INDEX_SIZE; ++n) {
        QueueBuffer *p = DataOf(jb, seq + n);
        if (p != nullptr) {
            return p;
        }
    }
    return jb->dataList->prev;
}

bool IsDuplicate(RtpJitterBuffer *jb, uint32_t seq)
{
    // Every held number lies in the data list, so nothing above its last one is held.
    const QueueBuffer *last = jb->dataList->prev;
    if (last == nullptr || RtpUtilSeqAfter(seq, last->extSeq)) {
        return false;
    }
    return DataOf(jb, seq) != nullptr;
}

bool AddFirst(RtpJitterBuffer *jb, QueueBuffer *packet)
{
    uint32_t conflict = 0;
    if (!IndexPacket(jb, packet, &conflict)) {
        JLOG(RTP_LOG_ERROR, "insert first pkg failed:%#x!", conflict);
        JLOG(RTP_LOG_ERROR, "RtpAddFirstData2SeqBuff failed!");
        return false;
    }
    LinkBefore(jb->dataList, packet, nullptr);
    return true;
}

// The window ran dry: the buffer starts over. Once a reader takes packets, those it has not
// taken yet stay, in order, with its read position: the window measures the ticks, not the
// packets' age, so a late tick or a pause of the sender while the reader is held up would
// otherwise free packets that had only just arrived, and the reader would skip them.
void StartOverKeepingUnread(RtpJitterBuffer *jb)
{
    if (jb->releaseSet == 0) {
        RtpResetJitterBuffer(jb, nullptr);
        return;
    }
    const uint32_t release = jb->releaseSeq;
    RtpPacketList unread;
    RtpJbInitList(&unread);
    RtpResetJitterBuffer(jb, &unread);
    while (QueueBuffer *p = RtpJbListTakeFirst(&unread)) {
        if (RtpAddData2SeqBuffWithoutCallback(jb, p).refused != 0) {
            (void)RtpApiFreeBuffer(p);
        }
    }
    SetRelease(jb, release);
}

} // namespace

void RtpJbInitList(RtpPacketList *list)
{
    if (list != nullptr) {
        list->next = nullptr;
        list->prev = nullptr;
        list->self = list;
        list->count = 0;
    }
}

void RtpJbListAppend(RtpPacketList *list, QueueBuffer *buf)
{
    if (list != nullptr && buf != nullptr) {
        LinkBefore(list, buf, nullptr);
    }
}

QueueBuffer *RtpJbListTakeFirst(RtpPacketList *list)
{
    if (list == nullptr || list->next == nullptr) {
        return nullptr;
    }
    QueueBuffer *buf = list->next;
    Unlink(list, buf);
    return buf;
}

uint32_t RtpCreateJitterBuffer(void *instance, RtpPacketList *dataList, RtpPacketList *recoverList,
                               const RtpJbCallbacks *callbacks, uint32_t margin, RtpJitterBuffer **out)
{
    // A margin of the whole index would leave no number to sort into it.
    if (out == nullptr || dataList == nullptr || recoverList == nullptr || dataList == recoverList ||
        margin >= RTP_JB_INDEX_SIZE) {
        JLOG(RTP_LOG_ERROR, "Invaild params");
        return 1;
    }
    auto *jb = static_cast<RtpJitterBuffer *>(std::calloc(1, sizeof(RtpJitterBuffer)));
    if (jb == nullptr) {
        JLOG(RTP_LOG_ERROR, "malloc error");
        return 1;
    }
    jb->jitterMs = RTP_JB_JITTER_MS_DEFAULT;
    jb->user = instance;
    if (callbacks != nullptr) {
        jb->callbacks = *callbacks;
    }
    jb->releaseSeq = RTP_JB_NO_SEQ;
    jb->margin = margin;
    jb->rateLimitUs = RTP_JB_RATE_WINDOW_US_DEFAULT;
    jb->dataList = dataList;
    jb->recoverList = recoverList;
    *out = jb;
    return 0;
}

void RtpDestroyJitterBuffer(RtpJitterBuffer **jb)
{
    if (jb == nullptr || *jb == nullptr) {
        return;
    }
    RtpResetJitterBuffer(*jb, nullptr);
    std::free(*jb);
    *jb = nullptr;
}

void RtpResetJitterBuffer(RtpJitterBuffer *jb, RtpPacketList *handover)
{
    if (jb == nullptr) {
        return;
    }
    while (jb->recoverList->next != nullptr) {
        FreeRecover(jb, jb->recoverList->next, false);
    }
    while (jb->dataList->next != nullptr) {
        QueueBuffer *p = jb->dataList->next;
        Unlink(jb->dataList, p);
        if (handover == nullptr || (jb->releaseSet != 0 && !RtpUtilSeqAfter(p->extSeq, jb->releaseSeq))) {
            (void)RtpApiFreeBuffer(p);
        } else {
            LinkBefore(handover, p, nullptr);
        }
    }
    std::memset(jb->index, 0, sizeof(jb->index));
    std::memset(jb->resolved, 0, sizeof(jb->resolved));
    ClearRelease(jb);
    jb->ringUsed = 0;
    std::memset(jb->markCount, 0, sizeof(jb->markCount));
    jb->latePackets = 0;
    jb->lateBytes = 0;
    std::memset(jb->ring, 0, sizeof(jb->ring));
    jb->windowStart = 0;
    jb->writeIdx = 0;
    jb->windowCount = 0;
    jb->windowSumUs = 0;
    jb->inserted = 0;
    jb->ringPackets = 0;
    jb->ringUs = 0;
    jb->rateStart = 0;
    jb->ratePackets = 0;
    jb->rateUs = 0;
    jb->flushPending = 0;
}

uint32_t RtpAddData2SeqBuff(RtpJitterBuffer *jb, QueueBuffer *packet)
{
    if (jb == nullptr || packet == nullptr) {
        return 1;
    }
    const uint32_t seq = packet->extSeq;
    if (IsDuplicate(jb, seq)) {
        Notify(jb->callbacks.onDuplicate, jb, packet);
        return 1;
    }
    packet->allocTimeMs = RtpUtilGetMsTime();
    RtpPacketList *list = jb->dataList;
    if (list->next == nullptr) {
        if (!AddFirst(jb, packet)) {
            return 1;
        }
        Notify(jb->callbacks.onNew, jb, packet);
        jb->inserted += 1;
        return 0;
    }
    const uint32_t first = list->next->extSeq;
    const uint32_t last = list->prev->extSeq;
    uint32_t conflict = 0;
    if (RtpUtilSeqBefore(seq, last)) {
        if (RtpUtilSeqBefore(seq, first)) {
            // Only a nearly empty buffer takes a packet older than all it holds, and only while
            // the packets then held still fit the sorting range.
            if (list->count > RTP_JB_REFRESH_MAX || last - seq >= SortRange(jb)) {
                Notify(jb->callbacks.onLate, jb, packet);
                jb->latePackets += 1;
                jb->lateBytes += packet->len;
                JLOG(RTP_LOG_WARNING, "Timeout packet!");
                return 1;
            }
            QueueBuffer *pos = list->next;
            if (!IndexPacket(jb, packet, &conflict)) {
                JLOG(RTP_LOG_ERROR, "Insert enough data failed:%#x!", conflict);
                JLOG(RTP_LOG_ERROR, "refresh first data failed!");
                return 1;
            }
            packet->allocTimeMs = pos->allocTimeMs;
            LinkBefore(list, packet, pos);
            Notify(jb->callbacks.onNew, jb, packet);
            jb->inserted += 1;
            return 0;
        }
        QueueBuffer *pos = NextPresent(jb, seq);
        if (!IndexPacket(jb, packet, &conflict)) {
            JLOG(RTP_LOG_ERROR, "Insert Rtp data failed:%#x!", conflict);
            JLOG(RTP_LOG_ERROR, "Add less than seqNum failed!");
            return 1;
        }
        packet->allocTimeMs = pos->allocTimeMs;
        LinkBefore(list, packet, pos);
        jb->inserted += 1;
        Notify(jb->callbacks.onFill, jb, packet);
        return 0;
    }
    if (seq - first >= SortRange(jb)) {
        JLOG(RTP_LOG_WARNING, "Max seq sort reached reset JB new_seq=%u min_seq=%u", seq, first);
        RtpResetJitterBuffer(jb, nullptr);
        if (!AddFirst(jb, packet)) {
            return 1;
        }
        Notify(jb->callbacks.onNew, jb, packet);
        jb->inserted += 1;
        return 0;
    }
    if (!IndexPacket(jb, packet, &conflict)) {
        JLOG(RTP_LOG_ERROR, "Insert normal Rtp data failed!");
        JLOG(RTP_LOG_ERROR, "Add larger than seqNum failed!");
        return 1;
    }
    LinkBefore(list, packet, nullptr);
    jb->inserted += 1;
    (void)RecordTick(jb, 0);
    Notify(jb->callbacks.onNew, jb, packet);
    if (seq != last + 1 && jb->callbacks.onGap != nullptr) {
        jb->callbacks.onGap(jb->user, last + 1, seq - last - 1);
    }
    return 0;
}

RtpJbPlacement RtpAddData2SeqBuffWithoutCallback(RtpJitterBuffer *jb, QueueBuffer *packet)
{
    RtpJbPlacement r = {1, nullptr};
    if (jb == nullptr || packet == nullptr) {
        return r;
    }
    const uint32_t seq = packet->extSeq;
    if (IsDuplicate(jb, seq)) {
        return r;
    }
    packet->allocTimeMs = RtpUtilGetMsTime();
    RtpPacketList *list = jb->dataList;
    uint32_t conflict = 0;
    if (list->next == nullptr) {
        r.refused = AddFirst(jb, packet) ? 0 : 1;
        return r;
    }
    const uint32_t first = list->next->extSeq;
    const uint32_t last = list->prev->extSeq;
    if (RtpUtilSeqBefore(seq, first) || seq - first >= SortRange(jb)) {
        JLOG(RTP_LOG_WARNING, "Can not sort this seq=%u min=%u max range=%u", seq, first, RTP_JB_INDEX_SIZE);
        return r;
    }
    QueueBuffer *pos = RtpUtilSeqBefore(seq, last) ? NextPresent(jb, seq) : nullptr;
    if (!IndexPacket(jb, packet, &conflict)) {
        JLOG(RTP_LOG_ERROR, "Insert Rtp data failed:%#x!", conflict);
        return r;
    }
    if (pos != nullptr) {
        packet->allocTimeMs = pos->allocTimeMs;
    }
    LinkBefore(list, packet, pos);
    r.refused = 0;
    r.before = pos;
    return r;
}

QueueBuffer *RtpAddRecover2SeqBuff(RtpJitterBuffer *jb, uint32_t seq, uint32_t value)
{
    if (jb == nullptr) {
        return nullptr;
    }
    if (Holder(jb, seq) != nullptr) {
        JLOG(RTP_LOG_ERROR, "confilct idx=%u", seq);
        return nullptr;
    }
    QueueBuffer *entry = RtpApiAllocBuffer();
    if (entry == nullptr) {
        return nullptr;
    }
    if (entry->len < sizeof(RtpJbRecoverHolder)) {
        (void)RtpApiFreeBuffer(entry);
        return nullptr;
    }
    entry->extSeq = seq;
    entry->allocTimeMs = RtpUtilGetMsTime();
    const RtpJbRecoverHolder holder = {0, value, nullptr};
    WriteHolder(entry, holder);
    // The recovery list stays ordered; entries nearly always come in order, so look from its end.
    QueueBuffer *pos = nullptr;
    for (QueueBuffer *p = jb->recoverList->prev; p != nullptr && RtpUtilSeqAfter(p->extSeq, seq);
         p = LinkTarget(p->chainPrev)) {
        pos = p;
    }
    LinkBefore(jb->recoverList, entry, pos);
    SetHolder(jb, seq, entry);
    return entry;
}

void RtpFlushJitterBuffer(RtpJitterBuffer *jb, uint32_t elapsedUs)
{
    if (jb == nullptr || !RecordTick(jb, elapsedUs)) {
        return;
    }
    jb->flushPending = 0;
    const uint32_t b = jb->ring[jb->windowStart].seq;
    if (jb->windowCount == 0 || !RtpUtilSeqBefore(b, RtpJbNewestRingSeq(jb))) {
        JLOG(RTP_LOG_INFO, "Reset jitter buffer");
        StartOverKeepingUnread(jb);
        return;
    }
    uint32_t bound = b;
    if (jb->releaseSet != 0) {
        // Packets the reader has not come near stay: nothing goes above release point - margin.
        const uint32_t kept = jb->releaseSeq - jb->margin;
        if (RtpUtilSeqBefore(kept, bound)) {
            bound = kept;
        }
    }
    FreeBelow(jb, bound);
}

void RtpDiscardJitterBuffer(RtpJitterBuffer *jb, uint32_t reason, uint32_t seq)
{
    if (jb == nullptr) {
        return;
    }
    JLOG(RTP_LOG_INFO, "%u %u %u", jb->releaseSeq, reason, seq);
    // Nothing is freed beyond the newest ring number; -1 asks for exactly that number. An empty
    // ring names no number at all.
    if (jb->ringUsed != 0) {
        const uint32_t newest = RtpJbNewestRingSeq(jb);
        FreeBelow(jb, seq == RTP_JB_NO_SEQ || RtpUtilSeqAfter(seq, newest) ? newest : seq);
    }
    ClearRelease(jb);
}

void RtpJbSetJitterLength(RtpJitterBuffer *jb, uint32_t ms)
{
    if (jb != nullptr) {
        jb->jitterMs = ms;
    }
}

uint32_t RtpJbGetJitterLength(const RtpJitterBuffer *jb)
{
    return jb == nullptr ? 0 : jb->jitterMs;
}

void RtpJbSetRateWindow(RtpJitterBuffer *jb, uint32_t us)
{
    if (jb == nullptr) {
        return;
    }
    while (jb->rateUs > us && jb->rateStart != jb->writeIdx) {
        DropRateOldest(jb);
    }
    jb->rateLimitUs = us;
}

uint32_t RtpJbMeanInterval(const RtpJitterBuffer *jb)
{
    return jb == nullptr || jb->ratePackets == 0 ? 0 : jb->rateUs / jb->ratePackets;
}

uint32_t RtpJbLongMeanInterval(const RtpJitterBuffer *jb)
{
    return jb == nullptr || jb->ringPackets == 0 ? 0 : jb->ringUs / jb->ringPackets;
}

uint32_t RtpJbOldestRingSeq(const RtpJitterBuffer *jb)
{
    return jb == nullptr ? 0 : jb->ring[jb->windowStart].seq;
}

uint32_t RtpJbNewestRingSeq(const RtpJitterBuffer *jb)
{
    return jb == nullptr ? 0 : jb->ring[RingPrev(jb->writeIdx)].seq;
}

uint32_t RtpJbDataCount(const RtpJitterBuffer *jb)
{
    return jb == nullptr ? 0 : jb->dataList->count;
}

QueueBuffer *RtpJbGetReleasePacket(RtpJitterBuffer *jb, uint8_t peek)
{
    if (jb == nullptr) {
        return nullptr;
    }
    QueueBuffer *p = jb->releaseSet != 0 ? DataOf(jb, jb->releaseSeq) : nullptr;
    if (p == nullptr) {
        p = jb->dataList->next;
    }
    if (p != nullptr && peek == 0) {
        SetRelease(jb, p->extSeq);
    }
    return p;
}

QueueBuffer *RtpJbGetExactReleasePacket(RtpJitterBuffer *jb)
{
    return jb == nullptr || jb->releaseSet == 0 ? nullptr : DataOf(jb, jb->releaseSeq);
}

QueueBuffer *RtpJbFirstPacket(RtpJitterBuffer *jb)
{
    return jb == nullptr ? nullptr : jb->dataList->next;
}

QueueBuffer *RtpJbPacketOfSeq(RtpJitterBuffer *jb, uint32_t seq)
{
    return jb == nullptr ? nullptr : DataOf(jb, seq);
}

QueueBuffer *RtpJbRecoverOfSeq(RtpJitterBuffer *jb, uint32_t seq)
{
    if (jb == nullptr) {
        return nullptr;
    }
    QueueBuffer *buf = ValidHolder(jb, seq);
    return buf != nullptr && IsRecover(jb, buf) ? buf : nullptr;
}

QueueBuffer *RtpJbNextRecover(RtpJitterBuffer *jb, QueueBuffer *packet)
{
    if (jb == nullptr || packet == nullptr) {
        return nullptr;
    }
    uint32_t seq = packet->extSeq;
    for (uint32_t n = 0; n < RTP_JB_INDEX_SIZE && DataOf(jb, seq + 1) != nullptr; ++n) {
        seq += 1;
    }
    return RtpJbRecoverOfSeq(jb, seq + 1);
}

QueueBuffer *RtpJbNextPacket(QueueBuffer *packet)
{
    return packet == nullptr || packet->chainNext == &packet->chainNext ? nullptr : LinkTarget(packet->chainNext);
}

QueueBuffer *RtpJbPrevPacket(QueueBuffer *packet)
{
    return packet == nullptr || packet->chainPrev == &packet->chainNext ? nullptr : LinkTarget(packet->chainPrev);
}

uint32_t RtpJbGetHolder(RtpJitterBuffer *jb, QueueBuffer *entry, RtpJbRecoverHolder *out)
{
    if (jb == nullptr || out == nullptr || !IsRecover(jb, entry)) {
        return 1;
    }
    return ReadHolder(entry, out) ? 0 : 1;
}

uint32_t RtpJbSetHolderWords(RtpJitterBuffer *jb, QueueBuffer *entry, uint32_t reserved, uint32_t value)
{
    RtpJbRecoverHolder h;
    if (jb == nullptr || !IsRecover(jb, entry) || !ReadHolder(entry, &h)) {
        return 1;
    }
    h.reserved = reserved;
    h.value = value;
    WriteHolder(entry, h);
    return 0;
}

uint32_t RtpJbMarkCount(const RtpJitterBuffer *jb, uint32_t mark)
{
    return jb == nullptr || mark < 1 || mark > RTP_JB_MARK_MAX ? 0 : jb->markCount[mark - 1];
}

uint32_t RtpJbSetMark(RtpJitterBuffer *jb, uint32_t seq, uint32_t mark)
{
    if (jb == nullptr || mark > RTP_JB_MARK_MAX) {
        return 1;
    }
    uint32_t &e = Entry(jb, seq);
    CountMark(jb, MarkOf(e), -1);
    e = (e & RTP_JB_HANDLE_MASK) | (mark << 28);
    CountMark(jb, mark, 1);
    return 0;
}

uint32_t RtpJbGetMark(const RtpJitterBuffer *jb, uint32_t seq)
{
    return jb == nullptr ? 0 : MarkOf(jb->index[Slot(seq)]);
}

QueueBuffer *RtpJbTakePacket(RtpJitterBuffer *jb, uint32_t seq)
{
    if (jb == nullptr) {
        return nullptr;
    }
    QueueBuffer *holder = ValidHolder(jb, seq);
    if (holder == nullptr) {
        return nullptr;
    }
    if (IsRecover(jb, holder)) {
        QueueBuffer *data = HolderData(holder);
        if (data == nullptr) {
            return nullptr;
        }
        SetHolderData(holder, nullptr);
        Unlink(jb->dataList, data);
        return data;
    }
    Unlink(jb->dataList, holder);
    ClearEntry(jb, seq);
    return holder;
}

QueueBuffer *RtpJbWithdrawNewest(RtpJitterBuffer *jb, uint32_t seq)
{
    if (jb == nullptr || jb->dataList->prev == nullptr || jb->dataList->prev->extSeq != seq ||
        jb->dataList->prev == jb->dataList->next ||
        (jb->releaseSet != 0 && !RtpUtilSeqAfter(seq, jb->releaseSeq))) {
        return nullptr;
    }
    QueueBuffer *packet = RtpJbTakePacket(jb, seq);
    if (packet == nullptr) {
        return nullptr;
    }
    const uint32_t newest = jb->dataList->prev->extSeq;
    for (RtpJbTick &t : jb->ring) {
        if (RtpUtilSeqAfter(t.seq, newest) && !RtpUtilSeqAfter(t.seq, seq)) {
            t.seq = newest;
        }
    }
    return packet;
}

uint32_t RtpJbFreeSeq(RtpJitterBuffer *jb, uint32_t seq)
{
    if (jb == nullptr) {
        return 0;
    }
    const uint32_t mark = MarkOf(Entry(jb, seq));
    QueueBuffer *holder = ValidHolder(jb, seq);
    if (holder != nullptr && IsRecover(jb, holder)) {
        FreeRecover(jb, holder, true);
    } else if (holder != nullptr) {
        FreeData(jb, holder);
    }
    if (ValidHolder(jb, seq) == nullptr && Holder(jb, seq) == nullptr) {
        ClearEntry(jb, seq);
    }
    return mark;
}

void RtpJbReleasePacket(RtpJitterBuffer *jb, QueueBuffer *packet)
{
    if (jb == nullptr || packet == nullptr) {
        return;
    }
    if (IsRecover(jb, packet)) {
        FreeRecover(jb, packet, true);
        return;
    }
    if (!InList(packet, jb->dataList)) {
        return;
    }
    QueueBuffer *holder = ValidHolder(jb, packet->extSeq);
    if (holder != nullptr && holder != packet && IsRecover(jb, holder) && HolderData(holder) == packet) {
        FreeRecover(jb, holder, true);
        return;
    }
    FreeData(jb, packet);
}
