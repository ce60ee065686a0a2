// The FEC decoder: media packets pass on; a parity packet whose group misses exactly one packet
// rebuilds it, at once or when a later media packet completes the rest of its group.
#include <cstring>

#include "aud_fec_internal.h"

namespace {

using namespace audfec;

// Passes media packets to the callback and rebuilds lost ones from held parity packets. FEC_Decode
// copies the input to a work buffer, stores it in the media or parity store by payload type, and
// lets Try look for a group with a single gap. A rebuilt packet lands in the other work buffer and
// goes through the same loop as if it had just arrived, so one recovery can enable the next. A
// parity packet marked with this value is spent and is not tried again.
constexpr int32_t kUsed = 1;
// Mask bit i stands for sequence number base + i.
constexpr uint32_t kMaskMembers = 24u;

// The object head must stay first, because handles are cast between the two types. The parameters
// are copied, but the packet memory and context they point to must outlive the instance.
struct DecInstance {
    FecObjectHead obj;
    FecDecParams params;
    uint32_t enabled;
    FecPktStore media;
    FecPktStore fec;
    uint8_t *work[2]; // the packet being handled and the one being rebuilt
};

// Only kNotYet keeps a parity packet in play; the other three results retire it.
enum class Attempt { kRebuilt, kNoneMissing, kNotYet, kUnusable };

// Carves the caller's block in the order FECDEC_GetMemSize counts it: seven slot records, four
// media packets, three parity packets, two work packets. With a maximum of 100, the work packets
// start 700 and 800 bytes into the pool, which ends at 900.
int32_t DecInit(AudAlgoObject *obj, const AudAlgoMemRec *, const void *params)
{
    auto *s = reinterpret_cast<DecInstance *>(obj);
    s->params = *static_cast<const FecDecParams *>(params);
    const uint16_t max = s->params.maxPktSize;
    auto *mem = static_cast<uint8_t *>(s->params.mem);
    auto *slots = reinterpret_cast<FecPktSlot *>(mem);
    uint8_t *pool = mem + (FEC_DEC_MEDIA_KEPT + FEC_DEC_FEC_KEPT) * sizeof(FecPktSlot);
    FecPktStoreInit(&s->media, FEC_DEC_MEDIA_KEPT, FEC_STORE_WINDOW, slots, pool, max);
    pool += FEC_DEC_MEDIA_KEPT * static_cast<size_t>(max);
    FecPktStoreInit(&s->fec, FEC_DEC_FEC_KEPT, FEC_STORE_WINDOW, slots + FEC_DEC_MEDIA_KEPT, pool, max);
    pool += FEC_DEC_FEC_KEPT * static_cast<size_t>(max);
    s->work[0] = pool;
    s->work[1] = pool + max;
    s->enabled = 1u;
    s->obj.magic = AUD_ALGO_OBJECT_MAGIC;
    return 0;
}

using DecBlocks = FecBlocks<DecInstance>;
const AudAlgoClass kDecClass = {
    nullptr, nullptr, DecBlocks::Request, nullptr, nullptr, DecBlocks::List, DecInit, nullptr, DecBlocks::Max, nullptr,
};

DecInstance *DecOf(void *handle, int32_t *err)
{
    return reinterpret_cast<DecInstance *>(FecObjectOf(handle, &kDecClass, err));
}

// Tries parity packet f (flen bytes) against the held media packets; a rebuilt packet is written
// to out with its length.
Attempt Try(DecInstance *s, const uint8_t *f, uint32_t flen, uint8_t *out, uint32_t *outLen)
{
    if (flen < FEC_PKT_OVERHEAD) {
        return Attempt::kUnusable; // no room for its FEC header
    }
    const uint16_t base = Get16(f + kSnBase);
    const uint32_t mask = (static_cast<uint32_t>(f[kMask]) << 16) | (static_cast<uint32_t>(f[kMask + 1]) << 8) |
                          f[kMask + 2];
    if (mask == 0u) {
        return Attempt::kUnusable;
    }
    uint32_t missing = 0;
    uint16_t lost = 0;
    for (uint32_t i = 0; i < kMaskMembers; ++i) {
        if ((mask & (1u << i)) == 0u) {
            continue;
        }
        // The cast wraps the number, so a group with base 65535 continues at 0.
        const auto seq = static_cast<uint16_t>(base + i);
        if (FecPktListFind(&s->media, seq) == nullptr) {
            ++missing;
            lost = seq;
        }
    }
    if (missing == 0u) {
        return Attempt::kNoneMissing;
    }
    if (missing > 1u) {
        return Attempt::kNotYet;
    }
    // out starts as the parity packet; every present member is XORed out of it.
    const uint32_t room = s->params.maxPktSize - FEC_PKT_OVERHEAD;
    // Works on a copy, so the stored parity packet stays intact.
    std::memcpy(out, f, flen);
    uint32_t payload = flen - FEC_PKT_OVERHEAD;
    for (uint32_t i = 0; i < kMaskMembers; ++i) {
        const auto seq = static_cast<uint16_t>(base + i);
        if ((mask & (1u << i)) == 0u || seq == lost) {
            continue;
        }
        // Cannot be null: the count above found every member but the lost one, and the store has
        // not changed since.
        const FecPktSlot *m = FecPktListFind(&s->media, seq);
        if (!XorStep(out, &payload, m->data, m->len, room)) {
            return Attempt::kUnusable;
        }
    }
    // With the present members removed, this field holds the lost packet's own payload length.
    const uint32_t recovered = Get16(out + kLenRec);
    // The parity payload is as long as the group's longest, so a greater recovered length is
    // corrupt; the last test applies the same minimum as FEC_Decode.
    if (recovered > payload || recovered + FEC_RTP_HEADER_LEN > s->params.maxPktSize ||
        recovered + FEC_RTP_HEADER_LEN <= 16u) {
        return Attempt::kUnusable; // the lengths do not add up
    }
    // Type and timestamp are read now, because the payload move below overwrites the FEC header
    // they sit in.
    const uint8_t pt = static_cast<uint8_t>(out[kPtRec] & 0x7Fu);
    const uint32_t ts = Get32(out + kTsRec);
    // The top two bits come from the parity packet's header; the rest are the recovered bits.
    out[0] = static_cast<uint8_t>((f[0] & 0xC0u) | (out[0] & kByte0Bits));
    out[1] = static_cast<uint8_t>((out[1] & kByte1Bits) | pt);
    Put16(out + 2, lost);
    Put32(out + 4, ts);
    // Source and target overlap by all but 12 bytes, hence memmove. Bytes 8 to 11 of the header
    // stay as the parity packet carried them.
    std::memmove(out + FEC_RTP_HEADER_LEN, out + FEC_PKT_OVERHEAD, recovered);
    *outLen = recovered + FEC_RTP_HEADER_LEN;
    return Attempt::kRebuilt;
}

int32_t Output(DecInstance *s, const uint8_t *pkt, uint32_t len, uint32_t round, int32_t *err)
{
    if (s->params.callback(pkt, len, s->params.context, round > 0u ? 1u : 0u) != 0) {
        SetErr(err, FEC_ERR_OUTPUT);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" uint32_t FECDEC_GetMemSize(uint16_t maxPktSize)
{
    return (FEC_DEC_MEDIA_KEPT + FEC_DEC_FEC_KEPT) * static_cast<uint32_t>(sizeof(FecPktSlot)) +
           (FEC_DEC_MEDIA_KEPT + FEC_DEC_FEC_KEPT + 2u) * maxPktSize;
}

extern "C" const char *FEC_GetVersion(void)
{
    return "iVoxel FEC 1.0.0\n";
}

extern "C" void *FECDEC_Create(const FecDecParams *p, int32_t *err)
{
    // A record of another size is refused with the null code, before any other field is read.
    if (p == nullptr || p->recordSize != sizeof(FecDecParams)) {
        SetErr(err, FEC_ERR_NULL);
        return nullptr;
    }
    uint32_t code = CheckCommon(p->maxPktSize, p->mem, p->fecPT, p->mediaPT);
    // Larger counts are accepted but do not enlarge the stores, whose sizes are fixed.
    if (code == 0u && (p->mediaKept < FEC_DEC_MEDIA_KEPT || p->fecKept < FEC_DEC_FEC_KEPT)) {
        code = FEC_ERR_KEPT;
    }
    if (code == 0u) {
        code = CheckMemory(p->mem, p->memSize, FECDEC_GetMemSize(p->maxPktSize), p->callback, p->memMode);
    }
    if (code != 0u) {
        SetErr(err, code);
        return nullptr;
    }
    return FecObjectCreate(&kDecClass, p, err);
}

extern "C" int32_t FECDEC_Delete(void *handle)
{
    return FecObjectDelete(handle, &kDecClass);
}

extern "C" int32_t FECDEC_Control(void *handle, int32_t cmd, uint32_t *flag, int32_t *err)
{
    DecInstance *s = DecOf(handle, err);
    if (s == nullptr) {
        return -1;
    }
    if (flag == nullptr) {
        SetErr(err, FEC_ERR_NULL);
        return -1;
    }
    if (cmd == FEC_CTRL_GET) {
        *flag = s->enabled;
        return 0;
    }
    if (cmd == FEC_CTRL_SET) {
        // Stores any nonzero value as 1, which is what a later get returns.
        s->enabled = *flag != 0u ? 1u : 0u;
        return 0;
    }
    SetErr(err, FEC_ERR_CMD);
    return -1;
}

extern "C" int32_t FEC_Decode(void *handle, const uint8_t *packet, uint32_t length, int32_t *err)
{
    DecInstance *s = DecOf(handle, err);
    if (s == nullptr) {
        return -1;
    }
    if (packet == nullptr) {
        SetErr(err, FEC_ERR_NULL);
        return -1;
    }
    // The upper bound also protects the copy into the work buffer, which holds maxPktSize bytes.
    if (length <= 16u || length > s->params.maxPktSize) {
        SetErr(err, FEC_ERR_LENGTH);
        return -1;
    }
    const uint8_t mediaPT = s->params.mediaPT & 0x7Fu;
    const uint8_t fecPT = s->params.fecPT & 0x7Fu;
    // Switched off, media goes straight from the caller's buffer without being stored, and
    // everything else is dropped with result 0.
    if (s->enabled == 0u) {
        if (PayloadType(packet) == mediaPT) {
            return Output(s, packet, length, 0u, err);
        }
        return 0;
    }
    uint32_t cur = 0;
    std::memcpy(s->work[cur], packet, length);
    uint32_t len = length;
    // Suppose 10 is held, parity over 11 and 12 waits, and parity over 10 and 11 arrives. Round 0
    // rebuilds 11, round 1 outputs it and rebuilds 12 from the waiting packet, and round 2 outputs
    // 12.
    for (uint32_t round = 0; round < FEC_DEC_MAX_ROUNDS; ++round) {
        const uint8_t *pkt = s->work[cur];
        uint8_t *next = s->work[cur ^ 1u];
        uint32_t nextLen = 0;
        const uint8_t pt = PayloadType(pkt);
        if (pt == mediaPT) {
            const uint16_t seq = Seq(pkt);
            // A repeat of a held packet ends the call without output, including the late original
            // of one already rebuilt.
            if (FecPktListFind(&s->media, seq) != nullptr) {
                return 0;
            }
            // A local code, so that a refused insert does not reach the caller's err.
            int32_t addErr = 0;
            const bool kept = FecEncAddPacket(&s->media, pkt, static_cast<uint16_t>(len), s->params.maxPktSize,
                                              &addErr) == 0;
            // A packet older than every one held protects nothing here, yet is still media.
            if (Output(s, pkt, len, round, err) != 0) {
                return -1;
            }
            if (!kept) {
                return 0;
            }
            bool rebuilt = false;
            // Stops at the first rebuild, as there is one free work buffer; remaining parity
            // packets get their turn next round, when the rebuilt packet is in the store.
            for (uint16_t i = 0; i < s->fec.count && !rebuilt; ++i) {
                FecPktSlot *f = &s->fec.slots[i];
                if (f->info == kUsed) {
                    continue;
                }
                const Attempt a = Try(s, f->data, f->len, next, &nextLen);
                if (a == Attempt::kRebuilt) {
                    rebuilt = true;
                }
                // Spent also when nothing was missing or the packet proved unusable.
                if (a != Attempt::kNotYet) {
                    f->info = kUsed;
                }
            }
            if (!rebuilt) {
                return 0;
            }
        } else if (pt == fecPT) {
            const uint16_t seq = Seq(pkt);
            if (FecPktListFind(&s->fec, seq) != nullptr) {
                return 0;
            }
            // Tried before it is stored; the mark has to wait, since it is set by looking the
            // packet up in the store.
            const Attempt a = Try(s, pkt, len, next, &nextLen);
            if (FecEncAddPacket(&s->fec, pkt, static_cast<uint16_t>(len), s->params.maxPktSize, err) != 0) {
                SetErr(err, FEC_ERR_INSERT);
                return -1;
            }
            // A parity packet whose group misses two or more stays unused: a later media
            // packet may leave it one to rebuild.
            if (a != Attempt::kNotYet) {
                FecPktListSetInfo(&s->fec, static_cast<int16_t>(seq), kUsed);
            }
            if (a != Attempt::kRebuilt) {
                return 0;
            }
        } else {
            SetErr(err, FEC_ERR_PT);
            return -1;
        }
        // The rebuilt packet becomes the input, and the buffer just handled is free for the next
        // rebuild.
        cur ^= 1u;
        len = nextLen;
    }
    return 0;
}
