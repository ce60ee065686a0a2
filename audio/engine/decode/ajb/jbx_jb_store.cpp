/*
 * The packet store of the adaptive jitter buffer.
 */
#include "jbx_jb_store.h"

#include <cstring>

#include "jbx_jb_internal.h"
#include "jbx_jb_delay.h"

namespace {

/* Wrap-aware: a is after b. */
bool TsAfter(uint32_t a, uint32_t b)
{
    // The signed difference keeps the order across the 32-bit wrap: 5 is after 0xFFFFFFFB, since
    // the difference is 10. Equal timestamps are not after each other.
    return static_cast<int32_t>(a - b) > 0;
}

// Samples per millisecond, used as a divisor: a missing rate or one below 1000 Hz falls back to 8,
// so it is never zero.
int32_t PerMs(const JbxPacketStore *store)
{
    const uint32_t rate = store->rate != nullptr ? store->rate->ulRate : 0u;
    return rate >= 1000u ? static_cast<int32_t>(rate / 1000u) : 8;
}

// Takes p out without freeing it. A null neighbour is read as "p is at that end" and moves newest
// or oldest, so p must really be linked in this store.
void Unlink(JbxPacketStore *store, JbxPacket *p)
{
    if (p->pstStoreNewer != nullptr) {
        p->pstStoreNewer->pstStoreOlder = p->pstStoreOlder;
    } else {
        store->newest = p->pstStoreOlder;
    }
    if (p->pstStoreOlder != nullptr) {
        p->pstStoreOlder->pstStoreNewer = p->pstStoreNewer;
    } else {
        store->oldest = p->pstStoreNewer;
    }
    p->pstStoreNewer = nullptr;
    p->pstStoreOlder = nullptr;
    --store->count;
}

void Free(JbxPacketStore *store, JbxPacket *p)
{
    if (store->freePacket != nullptr) {
        store->freePacket(p);
    }
}

/* p goes in right before (newer than) older; older null: p is the oldest. */
void LinkBefore(JbxPacketStore *store, JbxPacket *p, JbxPacket *newer, JbxPacket *older)
{
    p->pstStoreNewer = newer;
    p->pstStoreOlder = older;
    if (newer != nullptr) {
        newer->pstStoreOlder = p;
    } else {
        store->newest = p;
    }
    if (older != nullptr) {
        older->pstStoreNewer = p;
    } else {
        store->oldest = p;
    }
    ++store->count;
}

}  // namespace

extern "C" int32_t JBX_JB_PM_Init(JbxPacketStore *store, uint16_t maxDelay, JbxRateObj *rate,
                                  JbxPacketFreeFunc freePacket)
{
    if (store == nullptr || rate == nullptr) {
        return JBX_JB_STORE_FAIL;
    }
    // Reads the struct before the memset, so the caller must hand in a zeroed or already
    // initialised store. The clearing has to come first, because the memset wipes the list
    // pointers.
    if (store->freePacket != nullptr) {
        JBX_JB_PM_Clear(store);
    }
    std::memset(store, 0, sizeof(*store));
    store->firstPacket = 1;
    store->maxDelay = maxDelay;
    store->spanLimit = maxDelay;
    store->oooThreshold = JBX_JB_OOO_THRESHOLD_DEFAULT;
    store->rate = rate;
    store->freePacket = freePacket;
    return JBX_JB_STORE_OK;
}

extern "C" void JBX_JB_PM_Clear(JbxPacketStore *store)
{
    if (store == nullptr) {
        return;
    }
    while (store->oldest != nullptr) {
        JbxPacket *p = store->oldest;
        // Unlink reads the links inside p, so it has to run before p is freed.
        Unlink(store, p);
        Free(store, p);
    }
}

extern "C" int32_t JBX_JB_PM_StorePacket(JbxPacketStore *store, int32_t mode, JbxPacket *packet)
{
    if (packet == nullptr) {
        return JBX_JB_STORE_FAIL;
    }
    if (store == nullptr || store->rate == nullptr) {
        /* Ownership passed with the call: a packet the store cannot take is still freed. */
        if (store != nullptr) {
            Free(store, packet);
        }
        return JBX_JB_STORE_FAIL;
    }
    JbxRateObj *rate = store->rate;
    const uint32_t ts = packet->ulTimestamp;
    const uint16_t seq = packet->usSeqNum;
    packet->pstStoreNewer = nullptr;
    packet->pstStoreOlder = nullptr;
    // The first packet sets the playout clock to its own timestamp, so it passes the lateness test
    // below with a difference of zero.
    if (store->firstPacket != 0u) {
        store->firstPacket = 0;
        rate->ulNewlyUsedTs = ts;
        store->lastSeqSeen = seq;
        JbxJbLog(JBX_JB_LOG_4, "First Packet ulNewlyUsedTs=0x%x\r\n", ts);
    }

    // Distance behind the previous arrival, not behind the highest number seen. Sequence 3 after
    // 10 gives 7 and counts as out of order; 2 after 65534 is negative as a signed 16-bit value
    // and gives 0.
    const uint16_t behindRaw = static_cast<uint16_t>(store->lastSeqSeen - seq);
    const uint32_t behind = static_cast<int16_t>(behindRaw) > 0 ? behindRaw : 0u;
    if (behind > JBX_JB_OOO_BEHIND) {
        ++store->termOoo;
        store->maxOooJump = behind > store->maxOooJump ? behind : store->maxOooJump;
    }
    store->lastSeqSeen = seq;

    // In adaptive mode, or before the first take, a packet exactly at the playout timestamp is
    // still accepted. Otherwise it must lie at least one packet time ahead: with the clock at 1000
    // and a packet time of 960, 1960 is kept and 1959 refused.
    if (mode == JBX_JB_MODE_ADAPTIVE || store->started == 0u) {
        if (TsAfter(rate->ulNewlyUsedTs, ts)) {
            ++store->lost;
            ++store->lostStat;
            ++store->tooLate;
            Free(store, packet);
            return JBX_JB_STORE_TOO_LATE;
        }
    } else if (static_cast<int32_t>(ts - rate->ulNewlyUsedTs) < static_cast<int32_t>(rate->ulPacketTime)) {
        ++store->lost;
        ++store->lostStat;
        ++store->tooLate;
        JbxJbLog(JBX_JB_LOG_2,
                 ". JBX_JB_PM_StorePacket, JB_STATIC  Packet too late to lost (TotalLostNum = %10d)", store->lost);
        Free(store, packet);
        return JBX_JB_STORE_FAIL;
    }

    // The packet taken last is no longer in the list, so the timestamp walk below could not
    // recognise its repeat.
    if (store->started != 0u && seq == store->lastSeqOut) {
        JbxJbLog(JBX_JB_LOG_2, ". JBX_JB_PM_StorePacket, SN Repeat Packet (SN = %5d)", seq);
        Free(store, packet);
        return JBX_JB_STORE_FAIL;
    }

    /* Newest first: find the first stored packet older than this one. */
    JbxPacket *newer = nullptr;
    JbxPacket *older = store->newest;
    // Ends with older at the first strictly older packet, or null, and newer at the one just above
    // it. A packet in order stops at once and leaves newer null, which the loss accounting relies
    // on.
    while (older != nullptr && !TsAfter(ts, older->ulTimestamp)) {
        if (older->ulTimestamp == ts) {
            JbxJbLog(JBX_JB_LOG_2, ". JBX_JB_PM_StorePacket, TS Repeat Packet (TS = %10u)", ts);
            Free(store, packet);
            return JBX_JB_STORE_FAIL;
        }
        newer = older;
        older = older->pstStoreOlder;
    }
    if (store->newest == nullptr) {
        if (store->started != 0u) {
            // With nothing stored, the gap is measured from the last packet taken: 13 after 10
            // counts 2 lost, and 0 after 65535 counts none.
            const int32_t gap = static_cast<uint16_t>(seq - store->lastSeqOut) - 1;
            store->lost += gap;
            store->lostStat += gap;
        }
    } else if (newer == nullptr) {
        const int32_t gap = static_cast<uint16_t>(seq - store->newest->usSeqNum) - 1;
        store->lost += gap;
        store->lostStat += gap;
    } else {
        // An insert behind a newer packet takes back one loss counted when that newer one arrived:
        // 13 after 10 adds 2, then 11 and 12 remove one each.
        --store->lost;
        --store->lostStat;
    }
    LinkBefore(store, packet, newer, older);

    const int32_t perMs = PerMs(store);
    // Read after linking, so a packet that merely became the oldest does not move the playout
    // clock; only the drops below do.
    const uint32_t oldestBefore = store->oldest->ulTimestamp;
    bool selfDropped = false;
    // The span is in whole milliseconds and at least one packet stays. At 48000 Hz with a limit of
    // 200, a difference of 9647 samples still fits and 9648 drops the oldest.
    while (store->oldest != store->newest &&
           static_cast<int32_t>(store->newest->ulTimestamp - store->oldest->ulTimestamp) / perMs > store->spanLimit) {
        JbxPacket *victim = store->oldest;
        Unlink(store, victim);
        ++store->dropped;
        // The new packet may itself be the oldest and go. The flag is all that remembers it, as
        // packet must not be touched after the free.
        selfDropped = selfDropped || victim == packet;
        Free(store, victim);
    }
    if (store->oldest->ulTimestamp != oldestBefore) {
        if (mode != JBX_JB_MODE_ADAPTIVE && store->started != 0u) {
            // Once static playout has started, the clock moves by as much as the oldest did, which
            // keeps its distance to the next packet; in the other cases it jumps onto the oldest.
            rate->ulNewlyUsedTs += store->oldest->ulTimestamp - oldestBefore;
        } else {
            rate->ulNewlyUsedTs = store->oldest->ulTimestamp;
        }
    }
    if (selfDropped) {
        JbxJbLog(JBX_JB_LOG_2, ". JBX_JB_PM_StorePacket, Current Packet Removed");
        return JBX_JB_STORE_FAIL;
    }
    ++store->stored;
    ++store->termRecv;
    return JBX_JB_STORE_OK;
}

extern "C" JbxPacket *JBX_JB_PM_TakePacket(JbxPacketStore *store, int32_t mode, int32_t bufDelayMs)
{
    if (store == nullptr || store->rate == nullptr) {
        return nullptr;
    }
    JbxPacket *p = store->oldest;
    if (p == nullptr) {
        store->rate->bPlaying = 0;
        return nullptr;
    }
    bool due = store->force != 0u;
    // A change of payload type is handed out without waiting for the clock. Comfort noise neither
    // triggers this nor updates lastPtOut, so speech resuming with its former type is not a
    // change.
    if (!due && store->started != 0u && mode == JBX_JB_MODE_ADAPTIVE && p->ucPayloadType != store->lastPtOut &&
        p->ucPayloadType != JBX_JB_PT_COMFORT_NOISE) {
        due = true;
    }
    if (!due) {
        // Due up to one packet time plus the concealed samples ahead of the clock: with 1000, 960
        // and 480, timestamps up to 2440 qualify, as do those behind the clock. The 64-bit sum
        // cannot wrap.
        due = static_cast<int64_t>(static_cast<int32_t>(p->ulTimestamp - store->rate->ulNewlyUsedTs)) <=
              static_cast<int64_t>(store->rate->ulPacketTime) + store->rate->ulConcealed;
        // While the network is marked out of order, packets wait until the buffer delay reaches
        // the minimum, giving stragglers time to arrive. Forced takes and type changes skip this
        // hold.
        if (due && store->oooState != 0u && bufDelayMs < store->oooMinDelay) {
            due = false;
        }
    }
    if (!due) {
        return nullptr;
    }
    // Cleared only by a take that succeeds, so a force set on an empty store waits for the next
    // packet.
    store->force = 0;
    Unlink(store, p);
    store->started = 1;
    store->lastSeqOut = p->usSeqNum;
    if (p->ucPayloadType != JBX_JB_PT_COMFORT_NOISE) {
        store->lastPtOut = p->ucPayloadType;
    }
    return p;
}

extern "C" void JBX_JB_PM_SetNetOutOfOrder(JbxPacketStore *store, double aveJitter)
{
    if (store == nullptr) {
        return;
    }
    // Each call restores the full limit, so a narrower one set at the end of a term lasts until
    // the next call.
    store->spanLimit = store->maxDelay;
    if (++store->calls % JBX_JB_OOO_TERM != 0u) {
        return;
    }
    if (store->oooCountdown > 0) {
        --store->oooCountdown;
    }
    // Strictly more than the threshold: the default of 8 needs nine such packets in a term. The
    // countdown of 3 then keeps the state until the third quiet term in a row.
    if (static_cast<int32_t>(store->termOoo) > store->oooThreshold) {
        store->oooState = 1;
        store->oooMinDelay = static_cast<int32_t>(aveJitter);
        store->oooCountdown = 3;
    } else if (store->oooCountdown <= 0) {
        store->oooState = 0;
        const int32_t three = static_cast<int32_t>(3.0 * aveJitter);
        const int32_t capped = three < store->maxDelay ? three : store->maxDelay;
        // The floor of 150 is applied last and wins even over a smaller maxDelay. A jitter of 40
        // gives 120 and so 150; 80 gives 240 if maxDelay allows.
        store->spanLimit = capped > 150 ? capped : 150;
    }
    JbxJbLog(JBX_JB_LOG_4,
             ". JBX_JB_PM_SetNetOutOfOrder, ulPacketsRecvedNumInTerm:[%d], ulPacketsOutOfOrderNum:[%d], "
             "bNetStateOutOfOrder:[%d], lMinDelay:[%d], MaxJBDelay:[%d]",
             static_cast<int>(store->termRecv), static_cast<int>(store->termOoo), store->oooState,
             store->oooMinDelay, store->maxDelay);
    store->termOoo = 0;
    store->termRecv = 0;
}

// Takes effect at the next end of a term; JBX_JB_PM_Init puts the default back.
extern "C" int32_t JBX_JB_PM_SetOutOfOrderThreshold(JbxPacketStore *store, int32_t threshold)
{
    if (store == nullptr || threshold < 0) {
        return JBX_JB_STORE_FAIL;
    }
    store->oooThreshold = threshold;
    return JBX_JB_STORE_OK;
}
