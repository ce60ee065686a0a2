// What the FEC encoder and decoder share: the wire fields they read and write, the XOR step and
// the create checks of their parameter records.
#ifndef AUD_FEC_INTERNAL_H
#define AUD_FEC_INTERNAL_H

#include <cstdint>

#include "aud_algo_object.h"
#include "aud_fec.h"
#include "aud_wire.h"
#include "fec_pkt_store.h"

namespace audfec {

using audwire::Get16;
using audwire::Get32;
using audwire::Put16;
using audwire::Put32;
inline uint8_t PayloadType(const uint8_t *rtp)
{
    return static_cast<uint8_t>(rtp[1] & 0x7Fu);
}
inline uint16_t Seq(const uint8_t *rtp)
{
    return Get16(rtp + 2);
}
inline uint32_t Timestamp(const uint8_t *rtp)
{
    return Get32(rtp + 4);
}

// Offsets of the FEC header inside a parity packet.
constexpr uint32_t kSnBase = FEC_RTP_HEADER_LEN;
constexpr uint32_t kLenRec = FEC_RTP_HEADER_LEN + 2u;
constexpr uint32_t kPtRec = FEC_RTP_HEADER_LEN + 4u;
constexpr uint32_t kMask = FEC_RTP_HEADER_LEN + 5u;
constexpr uint32_t kTsRec = FEC_RTP_HEADER_LEN + 8u;
// P, X and CC in byte 0, M in byte 1: recovered through the parity packet's own header.
constexpr uint8_t kByte0Bits = 0x3Fu;
constexpr uint8_t kByte1Bits = 0x80u;

// XORs media packet m (wire form, len bytes) into the parity packet f whose XORed payload is
// *fecPayload bytes long: base, length, timestamp, header bits, payload (shorter length XORed,
// longer tail copied). false when the result would pass room payload bytes.
bool XorStep(uint8_t *f, uint32_t *fecPayload, const uint8_t *m, uint32_t len, uint32_t room);

// The create checks both sides share, in their order; 0 or the code.
uint32_t CheckCommon(uint16_t maxPktSize, const void *mem, uint8_t fecPT, uint8_t mediaPT);
uint32_t CheckMemory(const void *mem, uint32_t memSize, uint32_t expected, FecOutFunc callback, uint32_t memMode);

// The head both FEC objects start with: the algorithm object and its live mark.
struct FecObjectHead {
    AudAlgoObject head;
    uint32_t magic;
};

// The one block of an FEC object: its instance (packet memory is the caller's).
template <typename Inst>
struct FecBlocks {
    static int32_t Request(const void *, AudAlgoMemRec *recs, uint32_t *count)
    {
        recs[0].size = static_cast<uint16_t>(sizeof(Inst));
        recs[0].align = 8;
        *count = 1;
        return 0;
    }
    static int32_t List(const AudAlgoObject *obj, AudAlgoMemRec *recs, uint32_t *count)
    {
        recs[0].base = const_cast<AudAlgoObject *>(obj);
        recs[0].size = static_cast<uint16_t>(sizeof(Inst));
        recs[0].libOwned = 1;
        *count = 1;
        return 0;
    }
    static uint32_t Max() { return 1u; }
};

// The handle as an object of class cls, or null with the error word set.
FecObjectHead *FecObjectOf(void *handle, const AudAlgoClass *cls, int32_t *err);
// Creates an object of cls over params; null with the error word set.
void *FecObjectCreate(const AudAlgoClass *cls, const void *params, int32_t *err);
// 0, or the handle check's code.
int32_t FecObjectDelete(void *handle, const AudAlgoClass *cls);

// The FEC object's error word: a code or 0.
inline void SetErr(int32_t *err, uint32_t code)
{
    if (err != nullptr) {
        *err = static_cast<int32_t>(code);
    }
}

}  // namespace audfec

#endif
