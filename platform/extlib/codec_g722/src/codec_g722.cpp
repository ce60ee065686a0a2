// G.722 behind the codec operation table. A decoder follows the bit rate of its parameter
// record (48000, 56000 or 64000 bit/s); an encoder always codes at 64000 bit/s. spandsp does the
// coding.
//
// On the wire every mode carries the same octet: the 2 high-band bits on top, then the 6-bit
// low-band code, of which a 56 or 48 kbit/s receiver ignores the 1 or 2 least significant bits.
// spandsp's unpacked mode wants the code right-aligned instead (the unused bits on top), so a
// decoder at a lower rate shifts each octet down before spandsp sees it. The encoder's 64 kbit/s
// octets are already the standard octet of every mode.
#include <stdint.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <spandsp/telephony.h>
#include <spandsp/g722.h>

#include "acm_codec_ops.h"
#include "vyra_codec_lib.h"

namespace {

// A lost frame: 10 ms at 16 kHz. spandsp's G.722 has no concealment of its own, so the frame is
// muted here; the decoder manager's common concealment makes the lost frame up from what came
// before.
constexpr uint32_t kLostSamples = 160;
// Octets shifted per call into spandsp's unpacked form at the lower rates.
constexpr int kShiftChunk = 256;

struct G722State {
    AcmCodecInfo info;
    bool encoder;
    int rate;
    g722_encode_state_t *enc;
    g722_decode_state_t *dec;
    AcmCodecFreeFunc release;
};

bool ValidRate(int32_t rate)
{
    return rate == 48000 || rate == 56000 || rate == 64000;
}

void Defaults(AcmCodecInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->usSamplingFreq = 16000;
    info->ulChannels = 1;
    info->lEncBitrate = 64000;
    info->lDecBitrate = 64000;
    info->ulEncFrameLen = 160;
    info->ulDecFrameLen = 160;
    info->ucPlcOn = 1;
}

int32_t GetDefaultParam(void *codecInfo)
{
    return codec_lib::FillDefaults(codecInfo, Defaults);
}

// (Re)starts the coder at a rate; the old coder state is dropped.
bool Start(G722State *state, int rate)
{
    if (state->encoder) {
        if (state->enc != nullptr) {
            g722_encode_free(state->enc);
        }
        state->enc = g722_encode_init(nullptr, rate, 0);
        state->rate = rate;
        return state->enc != nullptr;
    }
    if (state->dec != nullptr) {
        g722_decode_free(state->dec);
    }
    state->dec = g722_decode_init(nullptr, rate, 0);
    state->rate = rate;
    return state->dec != nullptr;
}

int32_t Create(void *object, bool encoder, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    return codec_lib::CreateState<G722State>(object, alloc, release, Defaults, [encoder](G722State *state) {
        state->encoder = encoder;
        return Start(state, 64000);
    });
}
using Entries = codec_lib::CreateEntries<Create>;

void Release(G722State *state)
{
    codec_lib::ReleaseCoders(state, g722_encode_free, g722_decode_free);
}

int32_t Delete(void *handle)
{
    return codec_lib::DeleteState<G722State>(handle, Release);
}

int32_t SetParams(G722State *state, const AcmCodecInfo &info)
{
    // The encoder codes at 64 kbit/s whatever it is told; a decoder takes the rate given.
    int rate = state->encoder ? 64000 : info.lDecBitrate;
    if (!ValidRate(rate)) {
        return -2;
    }
    if (rate != state->rate && !Start(state, rate)) {
        return -3;
    }
    state->info = info;
    return 0;
}

int32_t Control(void *handle, uint32_t cmd, void *record)
{
    return codec_lib::ControlState<G722State>(handle, cmd, record, SetParams);
}

int32_t Decode(void *handle, void *decodeRecord, uint32_t lost)
{
    G722State *state = nullptr;
    AcmDecArgs *args = codec_lib::DecodeRecord(handle, decodeRecord, &state);
    if (args == nullptr) {
        return -1;
    }
    const uint32_t room = codec_lib::TakeRoom(args, codec_lib::kDefaultDecodeRoom);
    if (lost != 0) {
        if (room < kLostSamples) {
            return -2;
        }
        std::memset(args->psOut, 0, kLostSamples * sizeof(int16_t));
        args->ulSamples = kLostSamples;
        args->ulConsumed = 1;
        return 0;
    }
    if (args->pucIn == nullptr && args->ulInBytes != 0) {
        return -1;
    }
    // Two samples per octet at every rate.
    if (args->ulInBytes > room / 2) {
        return -2;
    }
    const int shift = state->rate == 64000 ? 0 : (state->rate == 56000 ? 1 : 2);
    int n = 0;
    if (shift == 0) {
        n = g722_decode(state->dec, args->psOut, args->pucIn, static_cast<int>(args->ulInBytes));
    } else {
        uint8_t aligned[kShiftChunk];
        for (uint32_t at = 0; at < args->ulInBytes && n >= 0;) {
            const uint32_t len = std::min<uint32_t>(kShiftChunk, args->ulInBytes - at);
            for (uint32_t i = 0; i < len; ++i) {
                aligned[i] = static_cast<uint8_t>(args->pucIn[at + i] >> shift);
            }
            const int got = g722_decode(state->dec, args->psOut + n, aligned, static_cast<int>(len));
            n = got < 0 ? -1 : n + got;
            at += len;
        }
    }
    if (n < 0) {
        return -3;
    }
    args->ulSamples = static_cast<uint32_t>(n);
    args->ulConsumed = 1;
    return 0;
}

int32_t Encode(void *handle, void *encodeRecord)
{
    G722State *state = nullptr;
    uint32_t room = 0;
    AcmEncArgs *args = codec_lib::EncodeRecord(handle, encodeRecord, &state, &room);
    if (args == nullptr || state->enc == nullptr || args->ulInSamples % 2 != 0) {
        return -1;
    }
    if (room != 0 && args->ulInSamples / 2 > room) {
        return -2;
    }
    int n = g722_encode(state->enc, args->pucOut, args->psIn, static_cast<int>(args->ulInSamples));
    if (n < 0) {
        return -3;
    }
    args->ulOutBytes = static_cast<uint32_t>(n);
    return 0;
}

const AcmCodecOps kOps = {
    GetDefaultParam, nullptr, nullptr, Entries::Enc, Delete, Entries::Dec, Delete, Control,
    nullptr, Encode, Control, nullptr, Decode, nullptr, Entries::EncEx, Entries::DecEx,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t JBX_G722_GetAddr(AcmCodecOps **ops)
{
    return codec_lib::HandOut(&kOps, ops);
}
