// What the FEC encoder and decoder share: the XOR step, the create checks and the object
// handling of the algorithm-object convention.
#include <cstring>

#include "aud_fec_internal.h"

namespace audfec {

// Folds media packets into a parity packet and guards the shared create, lookup and delete steps
// of both FEC objects. XorStep serves both directions, since XORing a member a second time removes
// it: payloads of 100 and 60 bytes give a length recovery of 88, and 88 ^ 60 returns 100. The
// sequence base and payload type are overwritten instead, so they hold the last member's values.
// It needs len of at least 12 and changes nothing when it returns false.
bool XorStep(uint8_t *f, uint32_t *fecPayload, const uint8_t *m, uint32_t len, uint32_t room)
{
    const uint32_t mPayload = len - FEC_RTP_HEADER_LEN;
    const uint32_t longer = mPayload > *fecPayload ? mPayload : *fecPayload;
    if (longer > room) {
        return false;
    }
    Put16(f + kSnBase, Seq(m));
    Put16(f + kLenRec, static_cast<uint16_t>(Get16(f + kLenRec) ^ mPayload));
    Put32(f + kTsRec, Get32(f + kTsRec) ^ Timestamp(m));
    f[0] = static_cast<uint8_t>(f[0] ^ (m[0] & kByte0Bits));
    f[1] = static_cast<uint8_t>(f[1] ^ (m[1] & kByte1Bits));
    f[kPtRec] = PayloadType(m);
    uint8_t *dst = f + FEC_PKT_OVERHEAD;
    const uint8_t *src = m + FEC_RTP_HEADER_LEN;
    const uint32_t shorter = mPayload < *fecPayload ? mPayload : *fecPayload;
    for (uint32_t i = 0; i < shorter; ++i) {
        dst[i] = static_cast<uint8_t>(dst[i] ^ src[i]);
    }
    if (mPayload > *fecPayload) {
        // Past the shorter parity payload the missing bytes count as zero, so the tail is copied;
        // dst holds no valid data there to XOR with.
        std::memcpy(dst + shorter, src + shorter, mPayload - shorter);
    }
    *fecPayload = longer;
    return true;
}

uint32_t CheckCommon(uint16_t maxPktSize, const void *mem, uint8_t fecPT, uint8_t mediaPT)
{
    if (maxPktSize <= 27u) {
        return FEC_ERR_MAX_SIZE;
    }
    if (mem == nullptr) {
        return FEC_ERR_MEM_NULL;
    }
    if (fecPT == mediaPT) {
        return FEC_ERR_PT;
    }
    return 0u;
}

uint32_t CheckMemory(const void *mem, uint32_t memSize, uint32_t expected, FecOutFunc callback, uint32_t memMode)
{
    // The size must match exactly, as init carves the block by the same formula without checking
    // again.
    if (memSize != expected) {
        return FEC_ERR_MEM_SIZE;
    }
    if ((reinterpret_cast<uintptr_t>(mem) & 7u) != 0u) {
        return FEC_ERR_ALIGN;
    }
    if (callback == nullptr) {
        return FEC_ERR_CALLBACK;
    }
    if (memMode > FEC_MEM_MODE_CALLER) {
        return FEC_ERR_MEM_MODE;
    }
    return 0u;
}

FecObjectHead *FecObjectOf(void *handle, const AudAlgoClass *cls, int32_t *err)
{
    auto *s = static_cast<FecObjectHead *>(handle);
    if (s == nullptr) {
        SetErr(err, FEC_ERR_NULL);
        return nullptr;
    }
    // The class test keeps an encoder handle out of the decoder's functions, and the reverse.
    if (s->head.cls != cls || s->magic != AUD_ALGO_OBJECT_MAGIC) {
        SetErr(err, FEC_ERR_MAGIC);
        return nullptr;
    }
    return s;
}

void *FecObjectCreate(const AudAlgoClass *cls, const void *params, int32_t *err)
{
    int32_t ret = 0;
    AudAlgoObject *obj = AudAlgoCreate(cls, params, static_cast<int32_t>(FEC_ERR_HEAP), &ret);
    SetErr(err, static_cast<uint32_t>(ret));
    return obj;
}

// Returns the error code itself on a bad handle, not -1.
int32_t FecObjectDelete(void *handle, const AudAlgoClass *cls)
{
    int32_t err = 0;
    FecObjectHead *s = FecObjectOf(handle, cls, &err);
    if (s == nullptr) {
        return err;
    }
    // Cleared first, because the mark lives in the memory about to be released.
    s->magic = 0;
    AudAlgoDelete(&s->head);
    return 0;
}

}  // namespace audfec
