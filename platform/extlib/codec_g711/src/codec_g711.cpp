// G.711 behind the codec operation table: one state per encoder or decoder holding its law and
// parameter record. Decoding and A-law encoding are spandsp's companding of every byte or sample;
// mu-law encoding is the ITU reference's.
#include <cstdlib>
#include <cstring>
#include <new>

#include <stdint.h>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>

#include "acm_codec_ops.h"
#include "vyra_codec_lib.h"

namespace {

// mu-law as the ITU's reference coder does it: a negative sample's magnitude is its ones'
// complement, so the segment edges of the negative half lie one step lower than those of
// spandsp's coder, which takes the plain negation (-124, -380, ..., -16252 fall into the next
// segment there).
uint8_t LinearToUlaw(int16_t sample)
{
    const int x = sample;
    int magnitude = ((x < 0 ? ~x : x) >> 2) + 33;
    if (magnitude > 0x1FFF) {
        magnitude = 0x1FFF;
    }
    int segment = 1;
    for (int i = magnitude >> 6; i != 0; i >>= 1) {
        ++segment;
    }
    const int high = 8 - segment;
    const int low = 0x0F - ((magnitude >> segment) & 0x0F);
    return static_cast<uint8_t>((high << 4) | low | (x >= 0 ? 0x80 : 0));
}


struct G711State {
    AcmCodecInfo info;
    AcmCodecFreeFunc release; // set when the caller's allocator gave the block
};

void Defaults(AcmCodecInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->ulULaw = 1;
    info->usSamplingFreq = 8000;
    info->ulChannels = 1;
    info->lEncBitrate = 64000;
    info->lDecBitrate = 64000;
    info->ulEncFrameLen = 80;
    info->ulDecFrameLen = 80;
}

int32_t GetDefaultParam(void *codecInfo)
{
    return codec_lib::FillDefaults(codecInfo, Defaults);
}

// Encoder and decoder hold the same state: there is no coder to open.
int32_t Create(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    return codec_lib::CreateState<G711State>(object, alloc, release, Defaults, [](G711State *) { return true; });
}

int32_t CreatePlain(void *object)
{
    return Create(object, nullptr, nullptr);
}

int32_t SetParams(G711State *state, const AcmCodecInfo &info)
{
    if (info.ulULaw > 1) {
        return -2;
    }
    state->info = info;
    return 0;
}

int32_t Control(void *handle, uint32_t cmd, void *record)
{
    return codec_lib::ControlState<G711State>(handle, cmd, record, SetParams);
}

int32_t Decode(void *handle, void *decodeRecord, uint32_t lost)
{
    if (handle == nullptr || decodeRecord == nullptr) {
        return -1;
    }
    auto *state = static_cast<G711State *>(handle);
    auto *args = static_cast<AcmDecArgs *>(decodeRecord);
    const uint32_t room = codec_lib::TakeRoom(args, codec_lib::kDefaultDecodeRoom);
    // G.711 has no concealment of its own: a lost frame yields nothing, and the manager's
    // concealment fills it.
    if (lost != 0) {
        return 0;
    }
    if (args->psOut == nullptr || (args->pucIn == nullptr && args->ulInBytes != 0)) {
        return -1;
    }
    if (args->ulInBytes > room) {
        return -2;
    }
    const bool ulaw = state->info.ulULaw != 0;
    for (uint32_t i = 0; i < args->ulInBytes; ++i) {
        args->psOut[i] = ulaw ? ulaw_to_linear(args->pucIn[i]) : alaw_to_linear(args->pucIn[i]);
    }
    args->ulSamples = args->ulInBytes;
    args->ulConsumed = 1;
    return 0;
}

int32_t Encode(void *handle, void *encodeRecord)
{
    G711State *state = nullptr;
    uint32_t room = 0;
    AcmEncArgs *args = codec_lib::EncodeRecord(handle, encodeRecord, &state, &room);
    if (args == nullptr) {
        return -1;
    }
    if (room != 0 && args->ulInSamples > room) {
        return -2;
    }
    const bool ulaw = state->info.ulULaw != 0;
    for (uint32_t i = 0; i < args->ulInSamples; ++i) {
        args->pucOut[i] = ulaw ? LinearToUlaw(args->psIn[i]) : linear_to_alaw(args->psIn[i]);
    }
    args->ulOutBytes = args->ulInSamples;
    return 0;
}

const AcmCodecOps kOps = {
    GetDefaultParam, nullptr, nullptr, CreatePlain, codec_lib::DeleteState<G711State>, CreatePlain, codec_lib::DeleteState<G711State>, Control,
    nullptr, Encode, Control, nullptr, Decode, nullptr, Create, Create,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t JBX_G711_GetAddr(AcmCodecOps **ops)
{
    return codec_lib::HandOut(&kOps, ops);
}
