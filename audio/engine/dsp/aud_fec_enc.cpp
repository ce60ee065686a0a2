// The FEC encoder: after each outgoing media packet, the parity packets its make mode asks for,
// each protecting that packet and the one before it.
#include <cstring>

#include "aud_fec_internal.h"

namespace {

using namespace audfec;

// Turns outgoing media packets into parity packets, each covering two consecutive sequence
// numbers. FEC_Encode checks the packet, uses a row of this type to decide whether its number
// calls for parity, and has EmitParity combine it with its predecessor from the store. Only then
// is the packet stored, ready to be the predecessor of the next one. Parity packets alone go to
// the callback; sending the media packet stays with the caller. The row is chosen by make mode on
// each call, so a change through FECENC_Control applies from the next packet.
struct MakeRow {
    // A packet calls for parity when its sequence number modulo period equals one of the first
    // entries offsets. Period 3 with offsets 1 and 2 picks 1, 2, 4, 5, 7, 8, two packets in three.
    uint16_t period;
    uint16_t entries;
    uint16_t offsets[2];
};
// By make mode: "100%", "66%", "50%", "33%".
constexpr MakeRow kMakeRows[FEC_MAKE_MODE_NUM] = {{1, 1, {0, 0}}, {3, 2, {1, 2}}, {2, 1, {0, 0}}, {3, 1, {2, 0}}};
// Evaluates to 3: bit 0 is the sequence base, the older packet, and bit 1 the current one.
constexpr uint32_t kMaskBits = (1u << FEC_MASK_LEN) - 1u;

// The object head must stay first for the handle casts. The copied parameters also hold the live
// mode, which FECENC_Control rewrites.
struct EncInstance {
    FecObjectHead obj;
    FecEncParams params;
    FecPktStore kept;
    uint8_t *fec; // the parity packet under construction
    uint16_t fecSeq;
};

// Lays out the caller's block as four slot records, four kept packets and one parity packet,
// matching FECENC_GetMemSize; the two must change together.
int32_t EncInit(AudAlgoObject *obj, const AudAlgoMemRec *, const void *params)
{
    auto *s = reinterpret_cast<EncInstance *>(obj);
    s->params = *static_cast<const FecEncParams *>(params);
    const uint16_t max = s->params.maxPktSize;
    auto *mem = static_cast<uint8_t *>(s->params.mem);
    auto *slots = reinterpret_cast<FecPktSlot *>(mem);
    uint8_t *pool = mem + FEC_ENC_KEPT * sizeof(FecPktSlot);
    FecPktStoreInit(&s->kept, FEC_ENC_KEPT, FEC_STORE_WINDOW, slots, pool, max);
    s->fec = pool + FEC_ENC_KEPT * static_cast<size_t>(max);
    s->fecSeq = 0;
    s->obj.magic = AUD_ALGO_OBJECT_MAGIC;
    return 0;
}

using EncBlocks = FecBlocks<EncInstance>;
const AudAlgoClass kEncClass = {
    nullptr, nullptr, EncBlocks::Request, nullptr, nullptr, EncBlocks::List, EncInit, nullptr, EncBlocks::Max, nullptr,
};

EncInstance *EncOf(void *handle, int32_t *err)
{
    return reinterpret_cast<EncInstance *>(FecObjectOf(handle, &kEncClass, err));
}

// One parity packet over the current packet and the one mask-selected before it.
int32_t EmitParity(EncInstance *s, const uint8_t *cur, uint32_t len, const FecPktSlot *older, int32_t *err)
{
    uint8_t *f = s->fec;
    const uint32_t room = s->params.maxPktSize - FEC_PKT_OVERHEAD;
    // Starts as a parity packet over the current packet alone, keeping its timestamp and bytes 8
    // to 11 in the header; XorStep then folds in the older one.
    std::memcpy(f, cur, FEC_RTP_HEADER_LEN);
    uint32_t payload = len - FEC_RTP_HEADER_LEN;
    std::memcpy(f + FEC_PKT_OVERHEAD, cur + FEC_RTP_HEADER_LEN, payload);
    Put16(f + kSnBase, Seq(cur));
    Put16(f + kLenRec, static_cast<uint16_t>(payload));
    f[kPtRec] = PayloadType(cur);
    Put32(f + kTsRec, Timestamp(cur));
    // Also moves the sequence base from the current packet to the older one, which the mask relies
    // on.
    if (!XorStep(f, &payload, older->data, older->len, room)) {
        SetErr(err, FEC_ERR_LENGTH);
        return -1;
    }
    f[kMask] = static_cast<uint8_t>(kMaskBits >> 16);
    f[kMask + 1] = static_cast<uint8_t>(kMaskBits >> 8);
    f[kMask + 2] = static_cast<uint8_t>(kMaskBits);
    // Keeps the marker's recovery bit and replaces the media payload type with the FEC one.
    f[1] = static_cast<uint8_t>((f[1] & 0x80u) | (s->params.fecPT & 0x7Fu));
    Put16(f + 2, s->fecSeq);
    // Parity packets have their own numbering, wrapping from 65535 to 0; a number is used up even
    // if the callback then fails.
    s->fecSeq = static_cast<uint16_t>(s->fecSeq + 1u);
    // The payload is now the longer of the two. The buffer is reused for the next parity packet,
    // so a callback that needs the data later must copy it.
    if (s->params.callback(f, payload + FEC_PKT_OVERHEAD, s->params.context, 0u) != 0) {
        SetErr(err, FEC_ERR_OUTPUT);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" uint32_t FECENC_GetMemSize(uint16_t maxPktSize)
{
    return FEC_ENC_KEPT * static_cast<uint32_t>(sizeof(FecPktSlot)) + (FEC_ENC_KEPT + 1u) * maxPktSize;
}

extern "C" void *FECENC_Create(const FecEncParams *p, int32_t *err)
{
    if (p == nullptr || p->recordSize != sizeof(FecEncParams)) {
        SetErr(err, FEC_ERR_NULL);
        return nullptr;
    }
    uint32_t code = CheckCommon(p->maxPktSize, p->mem, p->fecPT, p->mediaPT);
    if (code == 0u) {
        code = CheckMemory(p->mem, p->memSize, FECENC_GetMemSize(p->maxPktSize), p->callback, p->memMode);
    }
    if (code == 0u && p->makeMode >= FEC_MAKE_MODE_NUM) {
        code = FEC_ERR_MAKE_MODE;
    }
    if (code == 0u && p->modeWord > 1u) {
        code = FEC_ERR_MODE;
    }
    if (code != 0u) {
        SetErr(err, code);
        return nullptr;
    }
    return FecObjectCreate(&kEncClass, p, err);
}

extern "C" int32_t FECENC_Delete(void *handle)
{
    return FecObjectDelete(handle, &kEncClass);
}

extern "C" int32_t FECENC_Control(void *handle, int32_t cmd, FecEncMode *mode, int32_t *err)
{
    EncInstance *s = EncOf(handle, err);
    if (s == nullptr) {
        return -1;
    }
    if (mode == nullptr) {
        SetErr(err, FEC_ERR_NULL);
        return -1;
    }
    if (cmd == FEC_CTRL_GET) {
        mode->modeWord = s->params.modeWord;
        mode->makeMode = s->params.makeMode;
        return 0;
    }
    if (cmd != FEC_CTRL_SET) {
        SetErr(err, FEC_ERR_CMD);
        return -1;
    }
    // Both fields are checked before either is stored, so a rejected request leaves the mode as it
    // was.
    if (mode->makeMode >= FEC_MAKE_MODE_NUM) {
        SetErr(err, FEC_ERR_MAKE_MODE);
        return -1;
    }
    if (mode->modeWord > 1u) {
        SetErr(err, FEC_ERR_MODE);
        return -1;
    }
    s->params.modeWord = mode->modeWord;
    s->params.makeMode = mode->makeMode;
    return 0;
}

extern "C" int32_t FEC_Encode(void *handle, const uint8_t *packet, uint32_t length, int32_t *err)
{
    EncInstance *s = EncOf(handle, err);
    if (s == nullptr) {
        return -1;
    }
    if (packet == nullptr) {
        SetErr(err, FEC_ERR_NULL);
        return -1;
    }
    // Twelve bytes below the maximum, since a parity packet is that much longer than the media it
    // covers: with a maximum of 1000, a 988-byte packet gives 1000 bytes of parity.
    if (length <= 16u || length > static_cast<uint32_t>(s->params.maxPktSize) - FEC_HEADER_LEN) {
        SetErr(err, FEC_ERR_LENGTH);
        return -1;
    }
    if (PayloadType(packet) != s->params.mediaPT) {
        SetErr(err, FEC_ERR_MEDIA_PT);
        return -1;
    }
    if (s->params.modeWord == 0u) {
        // Empties the store, so that after FEC is switched on again no packet from before the
        // pause is used as a partner.
        s->kept.count = 0;
        return FEC_ENC_OFF;
    }
    const uint16_t seq = Seq(packet);
    const MakeRow &row = kMakeRows[s->params.makeMode];
    for (uint16_t e = 0; e < row.entries; ++e) {
        if (seq % row.period != row.offsets[e]) {
            continue;
        }
        // Mask bit 1: the packet one before; only when it is kept.
        const FecPktSlot *older = FecPktListFind(&s->kept, static_cast<uint16_t>(seq - 1u));
        // Without a held predecessor, as for the first packet or after a gap, no parity is sent
        // and the call still succeeds.
        if (older != nullptr && EmitParity(s, packet, length, older, err) != 0) {
            return -1;
        }
    }
    // Reached only if the parity step did not fail; otherwise the packet is not stored and the
    // next one finds no partner.
    if (FecEncAddPacket(&s->kept, packet, static_cast<uint16_t>(length), s->params.maxPktSize, err) != 0) {
        SetErr(err, FEC_ERR_INSERT);
        return -1;
    }
    return 0;
}
