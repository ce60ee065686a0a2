// The FEC packet store: insertion by sequence number with the wrap window, lookups.
#include "fec_pkt_store.h"

#include <cstring>

#include "aud_fec.h"

namespace {

// Keeps packets in a slot array with the newest first, their bytes in a pool that is shifted
// together with the slot records. An insertion rules out a duplicate by linear search, asks
// Position for the index, opens a gap there and copies the packet in. The numbers firstSeq and
// lastSeq mirror the two ends of the array and steer the next Position call, so they have to stay
// in step with it. The store does not remember slotSize, so every insertion must pass the value
// used at setup.
uint16_t SeqOf(const uint8_t *packet)
{
    return static_cast<uint16_t>((packet[2] << 8) | packet[3]);
}

// Where seq goes: count for older than everything stored, 0 for newer than everything.
uint16_t Position(const FecPktStore *s, uint16_t seq)
{
    // The caller has already dealt with an empty store and with a number that is present, so
    // strict comparisons are enough here.
    const FecPktSlot *slot = s->slots;
    const uint16_t n = s->count;
    const uint32_t w = s->window;
    if (s->firstSeq >= s->lastSeq) {
        if (seq > s->lastSeq && seq < s->firstSeq) {
            for (uint16_t i = 1; i < n; ++i) {
                if (slot[i - 1].seq > seq && seq > slot[i].seq) {
                    return i;
                }
            }
            return 0;
        }
        if (seq < s->lastSeq) {
            // With window 100 and oldest 1000, 950 is 50 below and goes to the end, while 850 is
            // 150 below and counts as newest, having passed the wrap.
            return static_cast<uint32_t>(s->lastSeq - seq) < w ? n : 0;
        }
        // At or above the newest: an old number from before the wrap when it is near the top
        // while the stored span is near the bottom.
        return static_cast<uint32_t>(seq) + w > 65535u && s->lastSeq < w ? n : 0;
    }
    if (seq > s->firstSeq && seq < s->lastSeq) {
        return static_cast<uint32_t>(s->lastSeq - seq) < w ? n : 0;
    }
    if (seq > s->lastSeq) {
        for (uint16_t i = static_cast<uint16_t>(n - 1); i >= 1; --i) {
            // A rise from one slot to the next marks the wrap. With slots 2, 1, 65533 and seq
            // 65535, the scan from the old end stops at i = 2, where 1 < 65533, giving 2, 1,
            // 65535, 65533.
            if (slot[i - 1].seq < slot[i].seq || (slot[i].seq < seq && seq < slot[i - 1].seq)) {
                return i;
            }
        }
        return 0;
    }
    for (uint16_t i = 1; i < n; ++i) {
        if (slot[i - 1].seq < slot[i].seq || (slot[i].seq < seq && seq < slot[i - 1].seq)) {
            return i;
        }
    }
    return 0;
}

}  // namespace

extern "C" void FecPktStoreInit(FecPktStore *store, uint16_t capacity, uint16_t window, FecPktSlot *slots,
                                uint8_t *pool, uint16_t slotSize)
{
    std::memset(store, 0, sizeof(*store));
    store->capacity = capacity;
    store->window = window;
    store->slots = slots;
    store->pool = pool;
    for (uint16_t k = 0; k < capacity; ++k) {
        slots[k] = FecPktSlot{0, 0, pool + static_cast<size_t>(k) * slotSize, 0};
    }
}

extern "C" int32_t FecEncAddPacket(FecPktStore *store, const uint8_t *packet, uint16_t len, uint16_t slotSize,
                                   int32_t *err)
{
    // The error word is mandatory but is not written on success, so clear it beforehand to
    // recognise the refusal by a full store.
    if (err == nullptr) {
        return -1;
    }
    if (store == nullptr || packet == nullptr) {
        *err = static_cast<int32_t>(FEC_ERR_NULL);
        return -1;
    }
    // A packet of exactly 16 bytes is refused, one of exactly slotSize bytes fits.
    if (len <= 16u || len > slotSize || store->capacity == 0u) {
        *err = static_cast<int32_t>(FEC_ERR_LENGTH);
        return -1;
    }
    const uint16_t seq = SeqOf(packet);
    FecPktSlot *slot = store->slots;
    if (store->count == 0u) {
        store->count = 1;
        store->firstSeq = seq;
        store->lastSeq = seq;
        slot[0].data = store->pool;
        slot[0].seq = seq;
        slot[0].info = 0;
        std::memcpy(slot[0].data, packet, len);
        slot[0].len = len;
        return 0;
    }
    if (FecPktListFind(store, seq) != nullptr) {
        return 0;
    }
    const uint16_t pos = Position(store, seq);
    if (pos == store->count) {
        if (store->count == store->capacity) {
            return -1;
        }
        store->lastSeq = seq;
    } else if (pos == 0u) {
        store->firstSeq = seq;
    }
    if (pos < store->capacity) {
        // Everything from the position on moves one place later; the last one falls off a full store.
        const uint16_t last = store->count < store->capacity ? store->count : static_cast<uint16_t>(store->capacity - 1u);
        // With 3 of 5 slots used and pos 1, two entries move; with 4 of 4 used, slots 1 and 2 move
        // and slot 3 is overwritten.
        if (last > pos) {
            std::memmove(store->pool + static_cast<size_t>(pos + 1u) * slotSize,
                         store->pool + static_cast<size_t>(pos) * slotSize, static_cast<size_t>(last - pos) * slotSize);
            std::memmove(&slot[pos + 1u], &slot[pos], static_cast<size_t>(last - pos) * sizeof(FecPktSlot));
        }
        // The moved records brought their old data pointers along; without this reset two slots
        // would share one pool area.
        for (uint16_t k = 0; k < store->capacity; ++k) {
            slot[k].data = store->pool + static_cast<size_t>(k) * slotSize;
        }
        slot[pos].seq = seq;
        slot[pos].info = 0;
        std::memcpy(slot[pos].data, packet, len);
        slot[pos].len = len;
    }
    if (store->count < store->capacity) {
        ++store->count;
    }
    // A full store may just have dropped its oldest packet, so the oldest number is read back from
    // the array.
    store->lastSeq = slot[store->count - 1u].seq;
    return 0;
}

extern "C" FecPktSlot *FecPktListFind(FecPktStore *store, uint16_t seq)
{
    if (store == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < store->count; ++i) {
        if (store->slots[i].seq == seq) {
            return &store->slots[i];
        }
    }
    return nullptr;
}

extern "C" int32_t FecPktListHasSeq(const FecPktStore *store, int16_t seq)
{
    // The cast undoes the sign: -1 looks for 65535. A null store yields 0.
    return FecPktListFind(const_cast<FecPktStore *>(store), static_cast<uint16_t>(seq)) != nullptr ? 1 : 0;
}

extern "C" void FecPktListSetInfo(FecPktStore *store, int16_t seq, int32_t value)
{
    FecPktSlot *slot = FecPktListFind(store, static_cast<uint16_t>(seq));
    if (slot != nullptr) {
        slot->info = value;
    }
}

extern "C" int32_t FecSeqNormalize(int32_t v)
{
    // Both -1 and 0x1FFFF become 0, while 0x10005 comes back with its upper bits intact.
    return (static_cast<uint32_t>(v) & 0xFFFFu) == 0xFFFFu ? 0 : v;
}
