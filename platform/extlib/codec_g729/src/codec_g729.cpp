// G.729A behind the codec operation table, over bcg729: 10-octet frames of 80 samples at 8 kHz.
// A lost frame is decoded with bcg729's frame erasure, which conceals it.
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <new>

// bcg729's headers declare C functions without saying so.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "acm_codec_ops.h"
#include "vyra_codec_lib.h"

namespace {

// One frame is 10 ms, and 10 octets for each 80 samples gives the 8000 bit/s of the defaults. The
// length and room checks in Decode and Encode are all built on these two sizes.
constexpr uint32_t kFrameBytes = 10;
constexpr uint32_t kFrameSamples = 80;

// Create opens either enc or dec, not both. Encode tests enc for null, which turns away a handle
// made for decoding.
struct G729State {
    AcmCodecInfo info;
    bcg729EncoderChannelContextStruct *enc;
    bcg729DecoderChannelContextStruct *dec;
    AcmCodecFreeFunc release;
};

// ucPlcOn stays 0 from the memset, but Decode doesn't read it: a lost frame is concealed whatever
// the record says.
void Defaults(AcmCodecInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->usSamplingFreq = 8000;
    info->ulChannels = 1;
    info->lEncBitrate = 8000;
    info->lDecBitrate = 8000;
    info->ulEncFrameLen = kFrameSamples;
    info->ulDecFrameLen = kFrameSamples;
}

int32_t GetDefaultParam(void *codecInfo)
{
    return codec_lib::FillDefaults(codecInfo, Defaults);
}

int32_t Create(void *object, bool encoder, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    return codec_lib::CreateState<G729State>(object, alloc, release, Defaults, [encoder](G729State *state) {
        if (encoder) {
            // The 0 turns off voice activity detection, so silence is coded as full 10-octet
            // frames too, not as shorter silence descriptors.
            state->enc = initBcg729EncoderChannel(0);
        } else {
            state->dec = initBcg729DecoderChannel();
        }
        return state->enc != nullptr || state->dec != nullptr;
    });
}
using Entries = codec_lib::CreateEntries<Create>;

void Release(G729State *state)
{
    codec_lib::ReleaseCoders(state, closeBcg729EncoderChannel, closeBcg729DecoderChannel);
}

int32_t Delete(void *handle)
{
    return codec_lib::DeleteState<G729State>(handle, Release);
}

int32_t Control(void *handle, uint32_t cmd, void *record)
{
    return codec_lib::ControlState<G729State>(handle, cmd, record, codec_lib::TakeParams<G729State>);
}

// Decodes every whole frame of the input, or conceals one frame when it is lost.
int32_t Decode(void *handle, void *decodeRecord, uint32_t lost)
{
    G729State *state = nullptr;
    AcmDecArgs *args = codec_lib::DecodeRecord(handle, decodeRecord, &state);
    if (args == nullptr) {
        return -1;
    }
    const uint32_t room = codec_lib::TakeRoom(args, codec_lib::kDefaultDecodeRoom);
    if (lost != 0) {
        if (room < kFrameSamples) {
            return -2;
        }
        // The fourth argument marks the erasure, so no input is needed. One call yields one frame
        // of 80 samples, even if the lost packet carried several.
        bcg729Decoder(state->dec, nullptr, 0, 1, 0, 0, args->psOut);
        args->ulSamples = kFrameSamples;
        args->ulConsumed = 1;
        return 0;
    }
    // Only whole frames pass: 11 octets are refused, and so is an empty packet that isn't flagged
    // as lost.
    if (args->pucIn == nullptr || args->ulInBytes == 0 || args->ulInBytes % kFrameBytes != 0) {
        return -1;
    }
    uint32_t frames = args->ulInBytes / kFrameBytes;
    // Checked before any decoding, so a refusal leaves the decoder's history as it was. Dividing
    // the room rounds down: 159 samples hold one frame, so 20 octets are refused.
    if (frames > room / kFrameSamples) {
        return -2;
    }
    for (uint32_t f = 0; f < frames; ++f) {
        bcg729Decoder(state->dec, args->pucIn + f * kFrameBytes, kFrameBytes, 0, 0, 0,
                      args->psOut + f * kFrameSamples);
    }
    args->ulSamples = frames * kFrameSamples;
    args->ulConsumed = 1;
    return 0;
}

int32_t Encode(void *handle, void *encodeRecord)
{
    G729State *state = nullptr;
    uint32_t room = 0;
    AcmEncArgs *args = codec_lib::EncodeRecord(handle, encodeRecord, &state, &room);
    if (args == nullptr || state->enc == nullptr || args->ulInSamples == 0 || args->ulInSamples % kFrameSamples != 0) {
        return -1;
    }
    uint32_t frames = args->ulInSamples / kFrameSamples;
    // A room of 0 skips this check, so the caller must then provide 10 octets for every 80
    // samples.
    if (room != 0 && frames * kFrameBytes > room) {
        return -2;
    }
    uint32_t total = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t len = 0;
        bcg729Encoder(state->enc, args->psIn + f * kFrameSamples, args->pucOut + total, &len);
        // Frames are packed back to back by the length the encoder reports, and their sum becomes
        // the output size.
        total += len;
    }
    args->ulOutBytes = total;
    return 0;
}

// The entries are positional and must follow the field order of AcmCodecOps. Delete and Control
// each serve both directions, as the handle's state tells which coder it holds.
const AcmCodecOps kOps = {
    GetDefaultParam, nullptr, nullptr, Entries::Enc, Delete, Entries::Dec, Delete, Control,
    nullptr, Encode, Control, nullptr, Decode, nullptr, Entries::EncEx, Entries::DecEx,
};

}  // namespace

// C linkage and default visibility keep the symbol findable by its plain name in the built
// library, while the table itself stays internal.
extern "C" __attribute__((visibility("default"))) int32_t JBX_G729_GetAddr(AcmCodecOps **ops)
{
    return codec_lib::HandOut(&kOps, ops);
}
