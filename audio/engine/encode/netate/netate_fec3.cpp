// FEC3: source packets protected in groups by copy and parity items, the receiver's restoration
// and loss report, and the sender's level and bit-rate adaptation from those reports.
#include <mutex>
#include <new>

#include "netate_fec3_table.h"
#include "netate_internal.h"

namespace netate {

// Both sides file a source packet under seq % 32. Since 65536 is a multiple of 32, the slots stay
// in step when the sequence number wraps. A packet is lost from the cache once one 32 later takes
// its slot, so a group must be worked on within that distance.
constexpr int kCache = 32;
// The item word has nine bits for a length, so 511 is the longest payload an item can describe.
constexpr int kMaxPayload = 511;
constexpr int kOutQueue = 32;
constexpr int kParitySlots = 32;
constexpr int kTrackerCap = 512;

// Shared by encoder and decoder. len counts the payload alone, without the 12-byte RTP header, and
// must stay at or below 511.
struct SrcPacket {
    int32_t valid;
    uint16_t seq;
    uint32_t ts;
    uint32_t ssrc;
    uint8_t b0, b1; // first two header bytes
    uint8_t x;
    int32_t len;
    uint8_t payload[512];
};

// level is the level in force; reqLevel is only a wish, which JBX_NetATE_Fec3Encode takes up
// between packets. Bit j of builtMask says that output packet j of the group at base has been
// built, and curFinishNum counts those bits.
struct Fec3Enc {
    int32_t level;
    int32_t reqLevel;
    SrcPacket cache[kCache];
    int32_t haveBase;
    uint16_t base;
    uint32_t builtMask;
    uint8_t out[kOutQueue][JBX_NETATE_FEC3_MAX_PKT];
    int32_t outLen[kOutQueue];
    int32_t outNum;
    uint16_t fecSeq;
    uint32_t lastTs;
    int32_t curFinishNum;
    int32_t preFinishNum;
    uint8_t repeat[JBX_NETATE_FEC3_MAX_PKT];
    int32_t repeatLen;
    int32_t repeatPending;
    // Adaptation.
    int32_t ring8[8][4];
    // Both rings hold reports, not packets: the Num field grows to the ring's size and then stays,
    // while Pos keeps cycling.
    int32_t ring8Num, ring8Pos;
    int32_t runRing[15], lossRing[15];
    int32_t ring15Num, ring15Pos;
    uint32_t emaShort, emaLong;
    // Countdowns in reports, each reduced by one per Fec3Adapt call that gets past the codec
    // checks.
    int32_t holdRise, holdLower;
    int32_t sendRing[8];
    int32_t sendRingPos;
    JBX_NETATE_FEC3_ENC_STATUS st;
};

// One stored parity item. age 0 marks the slot free, 1 marks it fresh, and each fruitless walk of
// Examine adds one. lenX and tsX are XORs over all the members, while protLen is the longest
// member's length.
struct ParitySlot {
    int32_t age;
    uint16_t base;
    uint16_t mask;
    uint8_t x;
    int32_t protLen;
    int32_t lenX;
    uint32_t tsX;
    uint8_t data[512];
};

// Arrivals kept in sequence order, seq and at in parallel. fresh is raised when a window has been
// evaluated and is cleared by Decode once it has read lossRatio (per mille) and maxRun.
struct Tracker {
    uint16_t seq[kTrackerCap];
    uint32_t at[kTrackerCap];
    int32_t num;
    int32_t started;
    uint32_t windowStart;
    int32_t lossRatio;
    int32_t maxRun;
    int32_t fresh;
};

struct Fec3Dec {
    SrcPacket cache[kCache];
    ParitySlot parity[kParitySlots];
    JBX_NETATE_RTP_PACKET out[JBX_NETATE_FEC3_MAX_DEC_OUT];
    int32_t outNum;
    Tracker fecTrack;
    Tracker srcTrack;
    int32_t firstCopy;
    int32_t other;
    int32_t reportPending;
    int32_t report[4];
    JBX_NETATE_FEC3_DEC_STATUS st;
};

namespace {

SrcPacket *Lookup(SrcPacket *cache, uint16_t seq)
{
    // Sequence numbers 5 and 37 share slot 5, so the stored number must match as well, or a
    // neighbour 32 away would pass for the packet.
    SrcPacket *s = &cache[seq % kCache];
    return s->valid != 0 && s->seq == seq ? s : nullptr;
}

// Adds one item to a FEC3 packet under construction; false when it would not fit.
bool PutCopy(uint8_t *pkt, int32_t *pos, const SrcPacket &s, bool first)
{
    // The test comes before any write and pos moves only on success, so a refused item leaves the
    // packet as it was and a later, smaller one may still fit.
    if (*pos + 8 + s.len > JBX_NETATE_FEC3_MAX_PKT) {
        return false;
    }
    // Bit 0 (last item) is left for MarkLast and bit 1 stays clear to mean a copy. With x 0,
    // length 100, sequence number 1000 and first set, the word is 0x03E81320.
    uint32_t w = (static_cast<uint32_t>(s.x & 1u) << 2) | (static_cast<uint32_t>(s.len) << 3) |
                 (first ? 1u << 12 : 0u) | (static_cast<uint32_t>(s.seq) << 16);
    Put32Le(pkt + *pos, w);
    Put32Le(pkt + *pos + 4, s.ts);
    std::memcpy(pkt + *pos + 8, s.payload, static_cast<size_t>(s.len));
    *pos += 8 + s.len;
    return true;
}

// Every member named by mask must be in the cache, because the lookups are used without a null
// test. JBX_NetATE_Fec3Encode checks this for the whole group before it builds.
bool PutParity(uint8_t *pkt, int32_t *pos, SrcPacket *cache, uint16_t base, uint16_t mask, int32_t group)
{
    int32_t prot = 0;
    uint32_t x = 0, lenX = 0, tsX = 0;
    for (int i = 0; i < group; ++i) {
        // Bit 0x8000 stands for the packet at base, 0x4000 for base + 1 and so on; the decoder
        // reads the mask the same way.
        if ((mask & (0x8000u >> i)) == 0) {
            continue;
        }
        const SrcPacket *s = Lookup(cache, static_cast<uint16_t>(base + i));
        prot = s->len > prot ? s->len : prot;
    }
    if (*pos + 12 + prot > JBX_NETATE_FEC3_MAX_PKT) {
        return false;
    }
    uint8_t *data = pkt + *pos + 12;
    // Shorter members are XORed over their own length only, so the rest must start as zero to act
    // as padding.
    std::memset(data, 0, static_cast<size_t>(prot));
    for (int i = 0; i < group; ++i) {
        if ((mask & (0x8000u >> i)) == 0) {
            continue;
        }
        const SrcPacket *s = Lookup(cache, static_cast<uint16_t>(base + i));
        x ^= s->x;
        // The XOR of the lengths lets the receiver recover a lost length. For 100 and 60 it is 88;
        // if the second is lost, 88 ^ 100 gives 60 back.
        lenX ^= static_cast<uint32_t>(s->len);
        tsX ^= s->ts;
        for (int k = 0; k < s->len; ++k) {
            data[k] ^= s->payload[k];
        }
    }
    // Bit 1 marks parity. Only the mask's top eleven bits travel, which covers members 0 to 10:
    // 0xC000 becomes 0x600 in bits 21 to 31, and Decode shifts it back to 0xC000.
    uint32_t w = 2u | ((x & 1u) << 2) | (static_cast<uint32_t>(prot) << 3) | ((lenX & 0x1FFu) << 12) |
                 (static_cast<uint32_t>(mask >> 5) << 21);
    Put32Le(pkt + *pos, w);
    Put32Le(pkt + *pos + 4, base);
    Put32Le(pkt + *pos + 8, tsX);
    *pos += 12 + prot;
    return true;
}

void MarkLast(uint8_t *pkt, int32_t lastItem)
{
    // The item word is little-endian, so bit 0 of its first byte is the last-item flag. lastItem
    // is -1 when no item fitted.
    if (lastItem >= 0) {
        pkt[lastItem] = static_cast<uint8_t>(pkt[lastItem] | 1u);
    }
}

void WriteHeader(uint8_t *pkt, const SrcPacket &s)
{
    pkt[0] = static_cast<uint8_t>(0x80u); // X, padding and CSRCs are not carried over
    // Only the marker bit is kept. Payload type, sequence number and timestamp stay zero here and
    // are filled in by JBX_NetATE_GetFec3EncodeOutToSend, when the sending order is known.
    pkt[1] = static_cast<uint8_t>(s.b1 & 0x80u);
    Put16(pkt + 2, 0);
    Put32(pkt + 4, 0);
    Put32(pkt + 8, s.ssrc);
}

// Collects whatever members of the closing group are still cached into one packet of plain copies.
// It reads e->base, so it must run before the base moves to the next group.
void BuildRepeat(Fec3Enc *e, const Fec3Level &row)
{
    int32_t pos = 12;
    int32_t last = -1;
    bool header = false;
    for (int i = 0; i < row.group; ++i) {
        const SrcPacket *s = Lookup(e->cache, static_cast<uint16_t>(e->base + i));
        if (s == nullptr) {
            continue;
        }
        if (!header) {
            WriteHeader(e->repeat, *s);
            header = true;
        }
        int32_t at = pos;
        if (PutCopy(e->repeat, &pos, *s, true)) {
            last = at;
        }
    }
    // With no member cached there is nothing to repeat, and repeatPending stays as it was.
    if (!header) {
        return;
    }
    MarkLast(e->repeat, last);
    e->repeatLen = pos;
    e->repeatPending = 1;
    e->st.repeatSendNum += 1;
}

void BuildPacket(Fec3Enc *e, const Fec3Level &row, int j)
{
    if (e->outNum >= kOutQueue) {
        return;
    }
    uint8_t *pkt = e->out[e->outNum];
    int32_t pos = 12;
    int32_t last = -1;
    bool header = false;
    // A zero mask ends the item list. That also keeps the bit scans below away from zero, for
    // which __builtin_clz is undefined.
    for (int k = 0; k < kFec3MaxItems && row.masks[j][k] != 0; ++k) {
        uint16_t m = row.masks[j][k];
        if (!header) {
            // Shifting the 16-bit mask to the top of the word makes the leading-zero count the
            // member index: 0x2000 becomes 0x20000000, which gives 2.
            int first = __builtin_clz(static_cast<uint32_t>(m) << 16);
            WriteHeader(pkt, *Lookup(e->cache, static_cast<uint16_t>(e->base + first)));
            header = true;
        }
        int32_t at = pos;
        bool ok;
        // A mask with a single bit is sent as a copy, as parity over one packet would add nothing;
        // two or more bits make a parity item.
        if ((m & (m - 1)) == 0) {
            int idx = __builtin_clz(static_cast<uint32_t>(m) << 16);
            ok = PutCopy(pkt, &pos, *Lookup(e->cache, static_cast<uint16_t>(e->base + idx)), j < row.flagged);
        } else {
            ok = PutParity(pkt, &pos, e->cache, e->base, m, row.group);
        }
        if (ok) {
            last = at;
        }
    }
    MarkLast(pkt, last);
    e->outLen[e->outNum++] = pos;
}

// Gives every source packet that output packet j draws on, over all its items; the packet can be
// built once all of them are cached.
uint16_t UnionMask(const Fec3Level &row, int j)
{
    uint16_t u = 0;
    for (int k = 0; k < kFec3MaxItems; ++k) {
        u = static_cast<uint16_t>(u | row.masks[j][k]);
    }
    return u;
}

// Feeds one arrival into the loss statistics. Evaluation comes before insertion, so the packet
// that closes a window is counted in a later one.
void TrackerPut(Tracker *t, uint16_t seq, uint32_t now)
{
    if (t->started == 0) {
        t->started = 1;
        t->windowStart = now;
    }
    // Unsigned subtraction keeps the elapsed time right when the clock value wraps.
    if (now - t->windowStart > 2000u) {
        // Evaluate the packets that arrived in the window's first second.
        uint16_t sel[kTrackerCap];
        int32_t n = 0;
        int32_t keep = 0;
        uint32_t lastAt = t->windowStart;
        for (int32_t i = 0; i < t->num; ++i) {
            // Evaluated arrivals are taken out of the arrays. The later ones are compacted to the
            // front in the same order, so the arrays stay sorted by sequence number.
            if (t->at[i] - t->windowStart < 1000u) {
                sel[n++] = t->seq[i];
                if (t->at[i] - t->windowStart > lastAt - t->windowStart) {
                    lastAt = t->at[i];
                }
            } else {
                t->seq[keep] = t->seq[i];
                t->at[keep] = t->at[i];
                ++keep;
            }
        }
        t->num = keep;
        int32_t missing = 0;
        int32_t maxRun = 0;
        for (int32_t i = 1; i < n; ++i) {
            // For 10, 11, 14, 15 the one gap is 2: missing is 2, the span is 5, so the loss is 400
            // per mille and the longest run is 2.
            int32_t gap = SeqDiff(sel[i], sel[i - 1]) - 1;
            if (gap > 0) {
                missing += gap;
                maxRun = gap > maxRun ? gap : maxRun;
            }
        }
        int32_t span = n > 1 ? SeqDiff(sel[n - 1], sel[0]) : 0;
        t->lossRatio = span > 0 ? missing * 1000 / span : 0;
        t->maxRun = maxRun;
        t->fresh = 1;
        t->windowStart = lastAt;
    }
    // Sequence order; a copy already held is not added again.
    int32_t i = t->num;
    // The search starts at the end, so a packet arriving in order is appended without moving
    // anything.
    while (i > 0 && SeqDiff(seq, t->seq[i - 1]) < 0) {
        --i;
    }
    if (i > 0 && t->seq[i - 1] == seq) {
        return;
    }
    // Full arrays drop the newcomer; without this test the moves below would write past their end.
    if (t->num >= kTrackerCap) {
        return;
    }
    std::memmove(t->seq + i + 1, t->seq + i, static_cast<size_t>(t->num - i) * sizeof t->seq[0]);
    std::memmove(t->at + i + 1, t->at + i, static_cast<size_t>(t->num - i) * sizeof t->at[0]);
    t->seq[i] = seq;
    t->at[i] = now;
    t->num += 1;
}

// Queues one source packet for output as plain RTP. hdr supplies the fixed header fields that the
// item itself does not carry.
void Emit(Instance *inst, Fec3Dec *d, const SrcPacket &s, const uint8_t *hdr)
{
    uint32_t now = Now(inst);
    // Counted before the space test, so the source loss figures include packets that no longer fit
    // in the output array.
    TrackerPut(&d->srcTrack, s.seq, now);
    if (d->outNum >= JBX_NETATE_FEC3_MAX_DEC_OUT) {
        d->st.parityDropNum += 1;
        return;
    }
    JBX_NETATE_RTP_PACKET &o = d->out[d->outNum++];
    std::memcpy(o.aucData, hdr, 12);
    // Padding and CSRC count are cleared, because neither follows in the rebuilt packet. The
    // extension bit comes from the item, since any extension bytes are part of the protected
    // payload.
    o.aucData[0] = static_cast<uint8_t>((o.aucData[0] & ~0x10u & ~0x20u & ~0x0Fu) | ((s.x & 1u) << 4));
    Put16(o.aucData + 2, s.seq);
    Put32(o.aucData + 4, s.ts);
    std::memcpy(o.aucData + 12, s.payload, static_cast<size_t>(s.len));
    o.iLen = 12 + s.len;
}

// Walks the parity slots: a slot missing exactly one member restores it.
void Examine(Instance *inst, Fec3Dec *d, const uint8_t *hdr)
{
    for (int i = 0; i < kParitySlots; ++i) {
        ParitySlot &p = d->parity[i];
        if (p.age == 0) {
            continue;
        }
        // A slot starts at age 1 and is let go once it has been walked sixteen times with more
        // than one member missing.
        if (p.age > 16) {
            p.age = 0;
            continue;
        }
        int missing = 0;
        int missIdx = -1;
        for (int k = 0; k < 16; ++k) {
            if ((p.mask & (0x8000u >> k)) == 0) {
                continue;
            }
            if (Lookup(d->cache, static_cast<uint16_t>(p.base + k)) == nullptr) {
                ++missing;
                missIdx = k;
            }
        }
        // Everything it covers has arrived, so the parity has no further use and its slot is
        // freed.
        if (missing == 0) {
            p.age = 0;
            continue;
        }
        if (missing > 1) {
            p.age += 1;
            continue;
        }
        // The rebuild starts from the parity's XOR values and XORs every present member out again;
        // what remains is the missing packet.
        SrcPacket r{};
        r.x = p.x;
        uint32_t lenX = static_cast<uint32_t>(p.lenX);
        r.ts = p.tsX;
        uint8_t payload[512];
        std::memcpy(payload, p.data, static_cast<size_t>(p.protLen));
        const SrcPacket *firstPresent = nullptr;
        for (int k = 0; k < 16; ++k) {
            if ((p.mask & (0x8000u >> k)) == 0 || k == missIdx) {
                continue;
            }
            const SrcPacket *s = Lookup(d->cache, static_cast<uint16_t>(p.base + k));
            if (firstPresent == nullptr) {
                firstPresent = s;
            }
            r.x ^= s->x;
            lenX ^= static_cast<uint32_t>(s->len);
            r.ts ^= s->ts;
            // Only protLen bytes of the local buffer were filled, so a member claiming to be
            // longer must not reach beyond them.
            int32_t n = s->len < p.protLen ? s->len : p.protLen;
            for (int b = 0; b < n; ++b) {
                payload[b] ^= s->payload[b];
            }
        }
        p.age = 0;
        lenX &= 0x1FFu;
        // The recovered length cannot exceed the longest member's. The test also keeps the copy
        // below within the bytes that were filled.
        if (static_cast<int32_t>(lenX) > p.protLen) {
            d->st.malformedNum += 1; // inconsistent parity: nothing is restored from it
            i = -1;
            continue;
        }
        r.valid = 1;
        r.seq = static_cast<uint16_t>(p.base + missIdx);
        r.len = static_cast<int32_t>(lenX);
        r.x &= 1u;
        std::memcpy(r.payload, payload, static_cast<size_t>(r.len));
        uint8_t h[12];
        std::memcpy(h, hdr, 12);
        // Parity does not protect the first two header bytes or the SSRC, so they are borrowed
        // from the first present member. With a one-member mask there is none, and the carrier
        // packet's header stands in.
        if (firstPresent != nullptr) {
            h[0] = firstPresent->b0;
            h[1] = firstPresent->b1;
            Put32(h + 8, firstPresent->ssrc);
        }
        r.b0 = h[0];
        r.b1 = h[1];
        r.ssrc = Get32(h + 8);
        // It must be in the cache before the walk restarts, so that other slots can count it as
        // present.
        d->cache[r.seq % kCache] = r;
        d->st.restoredNum += 1;
        Emit(inst, d, r, h);
        // One restored packet may leave another slot with a single gap, even an earlier one. The
        // restarts come to an end because each one has freed a slot, and Examine fills none.
        i = -1; // start again at the first slot
    }
}

// Returns the number of packets placed in d->out, or a negated error code. The results last only
// until the next call, which starts by resetting outNum.
int32_t Decode(Instance *inst, Fec3Dec *d, const uint8_t *pkt, int32_t len)
{
    d->outNum = 0;
    if (len < 12 || (pkt[0] >> 6) != 2) {
        d->st.malformedNum += 1;
        return -JBX_NETATE_ERR_RTP_PARSE;
    }
    d->st.recvFec3Num += 1;
    TrackerPut(&d->fecTrack, Get16(pkt + 2), Now(inst));
    // Skips the CSRC list, four bytes for each entry counted in the first header byte.
    int32_t pos = 12 + 4 * (pkt[0] & 0xFu);
    bool firstCopy = false;
    bool last = false;
    while (!last && pos + 4 <= len) {
        uint32_t w = Get32Le(pkt + pos);
        last = (w & 1u) != 0;
        if ((w & 2u) == 0) {
            int32_t n = static_cast<int32_t>((w >> 3) & 0x1FFu);
            // Item lengths come from the wire and are checked before the body is read. On a bad
            // one the loop stops, but items already taken stay valid and Examine still runs.
            if (pos + 8 + n > len) {
                d->st.malformedNum += 1;
                break;
            }
            SrcPacket s{};
            s.valid = 1;
            s.x = static_cast<uint8_t>((w >> 2) & 1u);
            s.len = n;
            s.seq = static_cast<uint16_t>(w >> 16);
            s.ts = Get32Le(pkt + pos + 4);
            s.b0 = pkt[0];
            s.b1 = pkt[1];
            s.ssrc = Get32(pkt + 8);
            std::memcpy(s.payload, pkt + pos + 8, static_cast<size_t>(n));
            firstCopy = firstCopy || ((w >> 12) & 1u) != 0;
            pos += 8 + n;
            // A copy that is already cached, received or restored, is not emitted twice, though it
            // still counts towards firstCopy.
            if (Lookup(d->cache, s.seq) == nullptr) {
                d->cache[s.seq % kCache] = s;
                d->st.copyOutNum += 1;
                Emit(inst, d, s, pkt);
            }
            continue;
        }
        int32_t prot = static_cast<int32_t>((w >> 3) & 0x1FFu);
        if (pos + 12 + prot > len) {
            d->st.malformedNum += 1;
            break;
        }
        int slot = -1;
        for (int i = 0; i < kParitySlots; ++i) {
            if (d->parity[i].age == 0) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            d->st.parityDropNum += 1;
        } else {
            ParitySlot &p = d->parity[slot];
            p.age = 1;
            p.x = static_cast<uint8_t>((w >> 2) & 1u);
            p.protLen = prot;
            p.lenX = static_cast<int32_t>((w >> 12) & 0x1FFu);
            p.mask = static_cast<uint16_t>((w >> 21) << 5);
            // The base travels in a 32-bit word, of which only the low 16 bits matter.
            p.base = static_cast<uint16_t>(Get32Le(pkt + pos + 4));
            p.tsX = Get32Le(pkt + pos + 8);
            std::memcpy(p.data, pkt + pos + 12, static_cast<size_t>(prot));
        }
        pos += 12 + prot;
    }
    if (firstCopy) {
        d->firstCopy += 1;
        d->st.firstCopyPktNum += 1;
    } else {
        d->other += 1;
        d->st.otherPktNum += 1;
    }
    Examine(inst, d, pkt);
    // The report is tied to the FEC packets' own window. Its two counts cover all packets since
    // the previous report, while run and loss cover only the evaluated part. A report not yet
    // fetched is overwritten.
    if (d->fecTrack.fresh != 0) {
        d->fecTrack.fresh = 0;
        d->report[0] = d->firstCopy;
        d->report[1] = d->other;
        d->report[2] = d->fecTrack.maxRun;
        d->report[3] = d->fecTrack.lossRatio;
        d->reportPending = 1;
        d->firstCopy = 0;
        d->other = 0;
        d->st.lastFec3LossRate = d->fecTrack.lossRatio;
        d->st.lastFec3MaxRun = d->fecTrack.maxRun;
    }
    if (d->srcTrack.fresh != 0) {
        d->srcTrack.fresh = 0;
        d->st.lastSrcLossRate = d->srcTrack.lossRatio;
        d->st.lastSrcMaxRun = d->srcTrack.maxRun;
    }
    return d->outNum;
}

int LadderIndex(const int32_t *ladder, int32_t rate)
{
    // Only an exact match counts. For a rate between two rungs Fec3Adapt gets -1 and leaves the
    // codec alone.
    for (int i = 0; i < 10; ++i) {
        if (ladder[i] == rate) {
            return i;
        }
    }
    return -1;
}

int LossLevel(int32_t v)
{
    // Lower bounds in per mille, ascending: 50 gives level 0, 250 gives 3, and 701 or more gives
    // 9.
    static const int32_t bounds[9] = {51, 101, 201, 301, 401, 471, 531, 631, 701};
    int level = 0;
    for (int i = 0; i < 9; ++i) {
        if (v >= bounds[i]) {
            level = i + 1;
        }
    }
    return level;
}

} // namespace

// Turns Decode's negated errors back into positive codes and passes each recovered packet on with
// the arrival time of its carrier. The decoder handle must exist; it is not tested here.
int32_t Fec3DecodeInto(Instance *inst, const uint8_t *pkt, int32_t len, uint32_t arrival)
{
    int32_t n = Decode(inst, inst->fec3Dec, pkt, len);
    if (n < 0) {
        return -n;
    }
    for (int32_t i = 0; i < n; ++i) {
        const JBX_NETATE_RTP_PACKET &o = inst->fec3Dec->out[i];
        QueueInsert(inst, o.aucData, o.iLen, Get16(o.aucData + 2), arrival);
    }
    return JBX_NETATE_OK;
}

int32_t Fec3BuildFeedback(Instance *inst, uint8_t *out, int32_t *len)
{
    Fec3Dec *d = inst->fec3Dec;
    if (d->reportPending == 0) {
        return JBX_NETATE_ERR_NO_STAT;
    }
    // Each report is handed out once; further calls return JBX_NETATE_ERR_NO_STAT until Decode
    // completes another window.
    d->reportPending = 0;
    out[0] = 0x80;
    // 204 is the RTCP application-defined packet type. Its length field counts 32-bit words less
    // one, so 28 bytes give 6.
    out[1] = 204;
    Put16(out + 2, 6);
    Put32(out + 4, inst->nmi.ssrc);
    std::memset(out + 8, 0, 4);
    for (int i = 0; i < 4; ++i) {
        // These 16 bytes, little-endian unlike the header, are what Fec3Adapt expects in data16:
        // first-copy count, other count, longest run, loss.
        Put32Le(out + 12 + 4 * i, static_cast<uint32_t>(d->report[i]));
    }
    *len = 28;
    return JBX_NETATE_OK;
}

// Turns one receiver report into a level request and a codec bit rate. The smoothed loss and the
// longest run choose the wanted level; the ratio of other to first-copy packets decides whether to
// back off first.
int32_t Fec3Adapt(Instance *inst, const uint8_t *data16)
{
    Fec3Enc *e = inst->fec3Enc;
    if (e == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    int32_t rep[4];
    for (int i = 0; i < 4; ++i) {
        // Counts from the wire: bounded so that the ratios below stay within their words.
        uint32_t v = Get32Le(data16 + 4 * i);
        rep[i] = static_cast<int32_t>(v > 1000000u ? 1000000u : v);
    }
    std::memcpy(e->ring8[e->ring8Pos], rep, sizeof rep);
    e->ring8Pos = (e->ring8Pos + 1) % 8;
    e->ring8Num = e->ring8Num < 8 ? e->ring8Num + 1 : 8;
    // Other packets per 100 first-copy packets: 40 and 60 give 150. Fewer than two first copies
    // are too few for a ratio, so it is 0.
    e->st.fec3BlockRate = rep[0] < 2 ? 0 : static_cast<int32_t>(static_cast<int64_t>(rep[1]) * 100 / rep[0]);

    JBX_NETATE_CODEC_INFO info{};
    if (inst->getCodec == nullptr || inst->getCodec(inst->channel, &info) != 0) {
        return JBX_NETATE_CTRL_GET_CODEC;
    }
    const int32_t *ladder = Fec3Ladder(info.iSampleFreq);
    bool opus = std::strcmp(info.cCodecName, "opus") == 0 || std::strcmp(info.cCodecName, "opus-ec") == 0;
    int c = ladder != nullptr ? LadderIndex(ladder, info.iBitRate) : -1;
    // Leaving here keeps the smoothed loss and the holds unchanged, although the report is already
    // in ring8.
    if (!opus || c < 0) {
        return JBX_NETATE_CTRL_CODEC;
    }
    int32_t loss = rep[3] < 0 ? 0 : rep[3];
    // The short average takes a fifth of the new value, the long one a twentieth. From 100 with a
    // loss of 200 they move to 120 and 105.
    e->emaShort = (2u * static_cast<uint32_t>(loss) + 8u * e->emaShort) / 10u;
    e->emaLong = (static_cast<uint32_t>(loss) + 19u * e->emaLong) / 20u;
    // Limited to 14 because the value later indexes the 15 entries of kRunLevel.
    int32_t run = rep[2] < 0 ? 0 : (rep[2] > 14 ? 14 : rep[2]);
    e->runRing[e->ring15Pos] = run;
    // The larger average follows a rise quickly through emaShort and a fall slowly through
    // emaLong.
    e->lossRing[e->ring15Pos] = static_cast<int32_t>(e->emaShort > e->emaLong ? e->emaShort : e->emaLong);
    e->ring15Pos = (e->ring15Pos + 1) % 15;
    e->ring15Num = e->ring15Num < 15 ? e->ring15Num + 1 : 15;
    int32_t maxRun = 0;
    int32_t maxLoss = 0;
    // The worst of the last 15 reports counts, so the wanted level falls only after the bad report
    // has left the ring.
    for (int i = 0; i < e->ring15Num; ++i) {
        maxRun = e->runRing[i] > maxRun ? e->runRing[i] : maxRun;
        maxLoss = e->lossRing[i] > maxLoss ? e->lossRing[i] : maxLoss;
    }
    static const int kRunLevel[15] = {0, 0, 1, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 6};
    int req = LossLevel(maxLoss);
    // The stricter criterion wins: a run of 4 asks for level 3 and a loss of 120 for level 2, so
    // the request is 3.
    req = kRunLevel[maxRun] > req ? kRunLevel[maxRun] : req;
    e->st.fec3ShortEMALossRate = static_cast<int32_t>(e->emaShort);
    e->st.fec3LongEMALossRate = static_cast<int32_t>(e->emaLong);
    e->st.fec3MaxContLossNum = maxRun;

    int64_t sumFirst = 0;
    int64_t sumSecond = 0;
    for (int i = 0; i < e->ring8Num; ++i) {
        sumFirst += e->ring8[i][0];
        sumSecond += e->ring8[i][1];
    }
    // Summing before dividing weights each report by its packet count, so a nearly empty one
    // hardly moves the ratio.
    int32_t b100 = sumFirst == 0 ? 0 : static_cast<int32_t>(sumSecond * 100 / sumFirst);
    e->st.fec3HisAvgBlockRate = b100;

    int level = e->level;
    bool skipRate = false;
    bool change = true;
    if (e->holdRise > 0) {
        e->holdRise -= 1;
    }
    // A value of 9 blocks changes for the next nine reports, because the one that counts it down
    // to 0 is still blocked.
    if (e->holdLower > 0) {
        e->holdLower -= 1;
        change = false;
    } else if (e->holdRise > 0) {
        skipRate = false; // the blocking test is skipped; the rate step still runs
    }
    bool lowered = false;
    // A ratio below the level's threshold counts as blocking. While holdRise is running after a
    // rise in level, this test is suspended.
    if (change && e->holdRise == 0 && b100 < Fec3LevelRow(level).noBlock100) {
        lowered = true;
        // Backing off gives up bit rate first, one rung at a time down to index 1. Then levels 8
        // and above drop to 7, and 7 to 5 go down singly. Below that, both fall to the bottom with
        // a tenfold hold.
        if (c >= 2) {
            c -= 1;
            e->holdLower = 9;
        } else if (level >= 8) {
            level = 7;
            e->holdLower = 9;
        } else if (level >= 5) {
            level -= 1;
            e->holdLower = 9;
        } else {
            level = 0;
            c = 0;
            e->holdLower = 90;
        }
    }
    // From the bottom of both scales the controller climbs only once the ratio reaches 198. At
    // 24000 Hz this step never runs, so there the rate and level can only go down.
    if (change && !lowered && !skipRate && !(level == 0 && c == 0 && b100 < 198) && info.iSampleFreq != 24000) {
        const Fec3Level &reqRow = Fec3LevelRow(req);
        int cap = info.iSampleFreq == 16000 ? reqRow.cap16 : reqRow.cap48;
        // At the wanted level the rate climbs one rung per report up to that level's cap, or drops
        // to the cap if above it. A change of level goes straight to the cap.
        if (level == req) {
            c = c < cap ? c + 1 : cap;
        } else {
            if (req > level) {
                e->holdRise = 9;
            }
            level = req;
            c = cap;
        }
    }
    const Fec3Level &row = Fec3LevelRow(level);
    e->sendRing[e->sendRingPos] =
        static_cast<int32_t>(static_cast<int64_t>(ladder[c]) * row.overhead100 / 100 + row.fixedRate);
    e->sendRingPos = (e->sendRingPos + 1) % 8;
    // Only a request: the encoder keeps its present groups until its next packet, and until any
    // pending repeat has been fetched.
    e->reqLevel = level;
    e->st.curRedIdx = level;
    e->st.redRate = row.redRate;
    e->st.noBlockThreshold = row.noBlock100;
    info.iBitRate = ladder[c];
    if (inst->setCodec == nullptr || inst->setCodec(inst->channel, &info) != 0) {
        return JBX_NETATE_CTRL_SET_CODEC;
    }
    return JBX_NETATE_OK;
}

namespace {

// The FEC3 handles live outside the caller's block, which initialisation zeroes. A site that
// initialises its block again (a reset) and then deletes or resets its handles must reach the
// ones it made before: they are remembered here by block address until deleted.
struct HandleRow {
    const void *mem;
    Fec3Enc *enc;
    Fec3Dec *dec;
};
constexpr int kHandleRows = 256;
std::mutex g_rowsMutex;
HandleRow g_rows[kHandleRows];

// Brings the table in line with the block's two pointers, so it must follow every creation or
// deletion of a handle. An existing row for the address is reused, which keeps one row per block.
void RememberHandles(const Instance *inst)
{
    std::lock_guard<std::mutex> lock(g_rowsMutex);
    HandleRow *row = nullptr;
    HandleRow *free = nullptr;
    for (HandleRow &r : g_rows) {
        if (r.mem == inst) {
            row = &r;
            break;
        }
        if (r.mem == nullptr && free == nullptr) {
            free = &r;
        }
    }
    if (row == nullptr) {
        row = free;
    }
    if (row == nullptr) {
        return; // more live handles than sites: the block alone keeps them
    }
    // When both handles are gone the row is cleared, which makes it free for another block.
    bool any = inst->fec3Enc != nullptr || inst->fec3Dec != nullptr;
    *row = any ? HandleRow{inst, inst->fec3Enc, inst->fec3Dec} : HandleRow{nullptr, nullptr, nullptr};
}

} // namespace

// before holds the block's fields from before it was zeroed. Comparing both pointers as well as
// the magic keeps a new instance at a reused address from inheriting a former one's handles.
void Fec3AdoptHandles(Instance *inst, const HeldHandles &before)
{
    std::lock_guard<std::mutex> lock(g_rowsMutex);
    for (HandleRow &r : g_rows) {
        if (r.mem != inst) {
            continue;
        }
        // Still the instance that made them: the block is initialised again in place. Otherwise
        // the block was given up with its handles, and nothing else can reach them.
        if (before.magic == kMagic && before.initFlag == 1 && before.enc == r.enc && before.dec == r.dec) {
            inst->fec3Enc = r.enc;
            inst->fec3Dec = r.dec;
        } else {
            delete r.enc;
            delete r.dec;
            r = HandleRow{nullptr, nullptr, nullptr};
        }
        return;
    }
}

int32_t Fec3RequestLevel(Instance *inst, int32_t level)
{
    if (inst->fec3Enc == nullptr || level < 0 || level >= kFec3Levels) {
        return JBX_NETATE_ERR_ARG;
    }
    // Takes effect at a later JBX_NetATE_Fec3Encode call; a Fec3Adapt run that completes its rate
    // step replaces it.
    inst->fec3Enc->reqLevel = level;
    return JBX_NETATE_OK;
}


} // namespace netate

using namespace netate;

extern "C" {

int32_t JBX_NetATE_CreateFec3EncodeHandle(void *instance)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    // A second call keeps the existing encoder with its cache and counters.
    if (inst->fec3Enc != nullptr) {
        return JBX_NETATE_OK;
    }
    // The parentheses zero the whole structure, which gives level 0, no base and empty queues. The
    // nothrow form returns null, so no exception crosses the C interface.
    inst->fec3Enc = new (std::nothrow) Fec3Enc();
    if (inst->fec3Enc == nullptr) {
        return JBX_NETATE_ERR_ALLOC;
    }
    RememberHandles(inst);
    return JBX_NETATE_OK;
}

int32_t JBX_NetATE_DeleteFec3EncodeHandle(void *instance)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr || inst->fec3Enc == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    delete inst->fec3Enc;
    inst->fec3Enc = nullptr;
    RememberHandles(inst);
    return JBX_NETATE_OK;
}

int32_t JBX_NetATE_Fec3Encode(void *instance, const uint8_t *packet, int32_t length)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr || inst->fec3Enc == nullptr || packet == nullptr || length <= 11) {
        Log(0, "NULL fec3 pointer error: pstNetATE=%p, pData=%p, piPkLen=%d", instance,
            static_cast<const void *>(packet), length);
        return JBX_NETATE_ERR_NULL;
    }
    Fec3Enc *e = inst->fec3Enc;
    // The caller has to send such a packet itself. It never enters the cache, so output packets
    // that depend on it are not built, and its group can end in a repeat.
    if (length - 12 > kMaxPayload || length > JBX_NETATE_MAX_PKT) {
        // Longer than an item can describe: protecting it would truncate it at the far end.
        e->st.plainSendNum += 1;
        Log(1, "Fec3 Encode Process: payload of %d bytes sent without protection", length - 12);
        return JBX_NETATE_FEC3_SEND_PLAIN;
    }
    SrcPacket s{};
    s.valid = 1;
    s.b0 = packet[0];
    s.b1 = packet[1];
    s.x = static_cast<uint8_t>((packet[0] >> 4) & 1u);
    s.seq = Get16(packet + 2);
    s.ts = Get32(packet + 4);
    s.ssrc = Get32(packet + 8);
    s.len = length - 12;
    std::memcpy(s.payload, packet + 12, static_cast<size_t>(s.len));
    // The first arrival is kept; a duplicate does not replace it.
    if (Lookup(e->cache, s.seq) == nullptr) {
        e->cache[s.seq % kCache] = s;
    }
    e->st.validRtpPktNum += 1;
    // The switch waits while a repeat of a group from the old level is still to be fetched.
    if (e->reqLevel != e->level && e->repeatPending == 0) {
        if (e->reqLevel < 0 || e->reqLevel >= kFec3Levels) {
            Log(0, "Fec3 Encode Process failed when Switch Mask, ret: %d", JBX_NETATE_ERR_ARG);
            return JBX_NETATE_ERR_ARG;
        }
        e->level = e->reqLevel;
        e->haveBase = 0; // the new level's groups start afresh
    }
    const Fec3Level &row = Fec3LevelRow(e->level);
    // Groups start at multiples of the group size: with a group of 4, packet 1003 belongs to base
    // 1000.
    uint16_t b = static_cast<uint16_t>(s.seq - s.seq % row.group);
    if (e->haveBase == 0) {
        e->haveBase = 1;
        e->base = b;
        e->builtMask = 0;
        e->curFinishNum = 0;
    } else if (SeqDiff(b, e->base) > 0) {
        e->preFinishNum = e->curFinishNum;
        // Fewer packets built than the level calls for means that a source packet never came, so
        // the members at hand are repeated. This has to precede the change of base below.
        if (e->preFinishNum < row.packets) {
            Log(2, "encodeHandle->preFinishNum: %d", e->preFinishNum);
            BuildRepeat(e, row);
        }
        e->base = b;
        e->builtMask = 0;
        e->curFinishNum = 0;
    }
    int pos = SeqDiff(s.seq, e->base);
    // A late packet from an earlier group has a negative position. It is cached but builds
    // nothing.
    if (pos >= 0 && pos < row.group) {
        for (int j = 0; j < row.packets; ++j) {
            uint16_t u = UnionMask(row, j);
            // Each output packet is built once, at the arrival that completes its members,
            // whatever their order. The built bit stops a duplicate source packet from producing
            // it again.
            if ((e->builtMask & (1u << j)) != 0 || (u & (0x8000u >> pos)) == 0) {
                continue;
            }
            bool all = true;
            for (int i = 0; i < row.group && all; ++i) {
                if ((u & (0x8000u >> i)) != 0 && Lookup(e->cache, static_cast<uint16_t>(e->base + i)) == nullptr) {
                    all = false;
                }
            }
            if (!all) {
                continue;
            }
            BuildPacket(e, row, j);
            e->builtMask |= 1u << j;
            e->curFinishNum += 1;
        }
    }
    e->lastTs = s.ts;
    return JBX_NETATE_OK;
}

// Drains the repeat and then the queue into out. Returns the number of packets written or a
// negated error code; what does not fit stays queued for the next call.
int32_t JBX_NetATE_GetFec3EncodeOutToSend(void *instance, JBX_NETATE_FEC3_PACKET *out, int32_t max)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr || inst->fec3Enc == nullptr || out == nullptr) {
        return -JBX_NETATE_ERR_NULL;
    }
    Fec3Enc *e = inst->fec3Enc;
    if (max > JBX_NETATE_FEC3_MAX_OUT) {
        max = JBX_NETATE_FEC3_MAX_OUT;
    }
    int32_t n = 0;
    auto stamp = [&](const uint8_t *src, int32_t len) {
        JBX_NETATE_FEC3_PACKET &o = out[n];
        std::memcpy(o.aucData, src, static_cast<size_t>(len));
        o.aucData[1] = static_cast<uint8_t>((o.aucData[1] & 0x80u) | (inst->redSend.pt & 0x7Fu));
        // Every packet sent, each repeat included, gets its own sequence number, so the receiver's
        // fecTrack can read gaps as losses on the wire.
        Put16(o.aucData + 2, e->fecSeq++);
        // Counting on from the last source timestamp gives the packets of one batch distinct
        // timestamps.
        Put32(o.aucData + 4, e->lastTs + 1u + static_cast<uint32_t>(n));
        o.iLen = len;
        ++n;
        e->st.sendPktNum += 1;
    };
    if (e->repeatPending != 0) {
        // The repeat goes out three times, ahead of the queue. If max cuts it short the remaining
        // repeats are dropped, as the pending flag is cleared either way.
        for (int r = 0; r < 3 && n < max; ++r) {
            stamp(e->repeat, e->repeatLen);
        }
        e->repeatPending = 0;
    }
    int32_t used = 0;
    while (used < e->outNum && n < max) {
        stamp(e->out[used], e->outLen[used]);
        ++used;
    }
    if (used > 0) {
        // The unsent rest moves to the front, since BuildPacket appends at outNum and sending
        // starts at index 0.
        std::memmove(e->out, e->out + used, static_cast<size_t>(e->outNum - used) * sizeof e->out[0]);
        std::memmove(e->outLen, e->outLen + used, static_cast<size_t>(e->outNum - used) * sizeof e->outLen[0]);
        e->outNum -= used;
    }
    Log(4, "JBX_NetATE_GetFec3EncodeOutToSend redPT:%d\r\n", inst->redSend.pt);
    return n;
}

int32_t JBX_NetATE_CreateFec3DecodeHandle(void *instance)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    if (inst->fec3Dec != nullptr) {
        return JBX_NETATE_OK;
    }
    inst->fec3Dec = new (std::nothrow) Fec3Dec();
    if (inst->fec3Dec == nullptr) {
        return JBX_NETATE_ERR_ALLOC;
    }
    RememberHandles(inst);
    Log(2, "Fec3 Decode Init succeed.");
    return JBX_NETATE_OK;
}

int32_t JBX_NetATE_DeleteFec3DecodeHandle(void *instance)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr || inst->fec3Dec == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    delete inst->fec3Dec;
    inst->fec3Dec = nullptr;
    RememberHandles(inst);
    return JBX_NETATE_OK;
}

int32_t JBX_NetATE_ResetFec3DecodeHandle(void *instance)
{
    int32_t rc = JBX_NetATE_DeleteFec3DecodeHandle(instance);
    // A failed deletion is only logged, so a reset on an instance without a decoder simply creates
    // one.
    if (rc != JBX_NETATE_OK) {
        Log(0, "Delete Fec3 Decode Handle Failed, ret: %d", rc);
    }
    return JBX_NetATE_CreateFec3DecodeHandle(instance);
}

int32_t JBX_NetATE_Fec3Decode(void *instance, const uint8_t *packet, int32_t length, JBX_NETATE_RTP_PACKET *out,
                              int32_t max)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr || inst->fec3Dec == nullptr || packet == nullptr || out == nullptr || length < 0) {
        return -JBX_NETATE_ERR_NULL;
    }
    if (length > JBX_NETATE_FEC3_MAX_PKT) {
        return -JBX_NETATE_ERR_RTP_PARSE;
    }
    // An empty or too short packet is not caught above; Decode rejects it and counts it as
    // malformed.
    int32_t n = Decode(inst, inst->fec3Dec, packet, length);
    if (n < 0) {
        return n;
    }
    if (max > JBX_NETATE_FEC3_MAX_DEC_OUT) {
        max = JBX_NETATE_FEC3_MAX_DEC_OUT;
    }
    // Packets beyond max are not kept for later, because the next Decode starts its output afresh.
    int32_t k = n < max ? n : max;
    for (int32_t i = 0; i < k; ++i) {
        out[i] = inst->fec3Dec->out[i];
    }
    return k;
}

int32_t JBX_NetATE_GetFec3EncStatus(void *instance, JBX_NETATE_FEC3_ENC_STATUS *out)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr || inst->fec3Enc == nullptr || out == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    *out = inst->fec3Enc->st;
    // The levels live in the encoder itself, so they must be filled in after the structure copy,
    // which would otherwise overwrite them.
    out->curLevel = inst->fec3Enc->level;
    out->reqLevel = inst->fec3Enc->reqLevel;
    return JBX_NETATE_OK;
}

int32_t JBX_NetATE_GetFec3DecStatus(void *instance, JBX_NETATE_FEC3_DEC_STATUS *out)
{
    int32_t rc;
    Instance *inst = Checked(instance, &rc);
    if (inst == nullptr || inst->fec3Dec == nullptr || out == nullptr) {
        return JBX_NETATE_ERR_NULL;
    }
    *out = inst->fec3Dec->st;
    return JBX_NETATE_OK;
}

} // extern "C"
