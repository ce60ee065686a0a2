// Opus behind the codec operation table, over libopus. A decoder opens at the rate and channel
// count of its parameter record; 32 kHz, which libopus does not offer, is decoded at 48 kHz and
// brought to 32 kHz by the speexdsp resampler. A lost packet is concealed by libopus (a null
// packet) while the record's concealment byte is on, else muted. An encoder never writes more
// than the engine's packet room, so the pack step that copies its payload out cannot overrun.
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <opus/opus.h>
#include <speex/speex_resampler.h>

#include "acm_codec_ops.h"
#include "vyra_codec_lib.h"

namespace {

constexpr uint32_t kMaxChannels = 2;
constexpr uint32_t kMaxFrame48k = 5760;  // 120 ms at 48 kHz: the longest Opus packet
constexpr int kResampleQuality = SPEEX_RESAMPLER_QUALITY_DEFAULT;
// Digital silence: libopus's packet for an all-zero frame settles within a few dozen frames even
// after full-scale sound, and from then on it is the same bytes frame after frame. Once this many
// silent frames in a row have given the same packet, the silence's packet is those bytes with no
// encode at all, so a still share's long silences cost next to nothing from their second second
// on. The encoder keeps the state it had then: the first frame of sound is coded by it as it
// stands, as libopus codes sound after that shorter silence. Every packet of a silence is the one
// libopus coding each frame would have given, so a decoder plays the same samples.
constexpr uint32_t kSettledSilentFrames = 50;
constexpr uint32_t kSilentPacketMax = 64;  // a silent frame's packet is a few bytes at any rate

struct OpusState {
    AcmCodecInfo info;
    bool encoder;
    int rate;       // the rate the caller asked for
    int codecRate;  // the rate libopus runs at
    int channels;
    OpusEncoder *enc;
    OpusDecoder *dec;
    SpeexResamplerState *down;  // 48 kHz -> 32 kHz for a 32 kHz decoder
    AcmCodecFreeFunc release;
    // Frames of digital silence coded in a row that gave the same packet (counted up to
    // kSettledSilentFrames), their length and the encoder's room for them, that packet, and
    // whether it is settled (then given without an encode).
    uint32_t silentRun;
    int silentFrame;
    opus_int32 silentRoom;
    uint32_t silentBytes;
    uint8_t silentPacket[kSilentPacketMax];
    bool silentSettled;
    int16_t scratch[kMaxFrame48k * kMaxChannels];
};

// A change of the encoder or its settings starts the count of silent frames again.
void ForgetSilence(OpusState *state)
{
    state->silentRun = 0;
    state->silentBytes = 0;
    state->silentSettled = false;
}

bool DigitalSilence(const int16_t *pcm, uint32_t samples)
{
    for (uint32_t i = 0; i < samples; ++i) {
        if (pcm[i] != 0) {
            return false;
        }
    }
    return true;
}

void Defaults(AcmCodecInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->usSamplingFreq = 48000;
    info->ulChannels = 1;
    info->lEncBitrate = 64000;
    info->lDecBitrate = 64000;
    info->ulEncFrameLen = 960;
    info->ulDecFrameLen = 960;
    info->ucPlcOn = 1;
}

int32_t GetDefaultParam(void *codecInfo)
{
    return codec_lib::FillDefaults(codecInfo, Defaults);
}

bool OpusRate(int rate)
{
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

void Close(OpusState *state)
{
    if (state->enc != nullptr) {
        opus_encoder_destroy(state->enc);
        state->enc = nullptr;
    }
    if (state->dec != nullptr) {
        opus_decoder_destroy(state->dec);
        state->dec = nullptr;
    }
    if (state->down != nullptr) {
        speex_resampler_destroy(state->down);
        state->down = nullptr;
    }
}

// Opens the coder for a rate and channel count; on failure the state keeps no coder.
bool Open(OpusState *state, int rate, int channels)
{
    Close(state);
    ForgetSilence(state);
    int err = OPUS_OK;
    if (state->encoder) {
        if (!OpusRate(rate)) {
            return false;
        }
        // What the PC sends is heard beside its picture: the coder's own look-ahead is delay the
        // listener hears too, 6.5 ms in the voice and audio modes against 2.5 ms in the low-delay
        // one, whose frames (here 20 ms) and packets any Opus decoder reads alike.
        state->enc = opus_encoder_create(rate, channels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &err);
        state->codecRate = rate;
    } else {
        int codecRate = rate == 32000 ? 48000 : rate;
        if (!OpusRate(codecRate)) {
            return false;
        }
        state->dec = opus_decoder_create(codecRate, channels, &err);
        state->codecRate = codecRate;
        if (err == OPUS_OK && rate != codecRate) {
            state->down = speex_resampler_init(static_cast<spx_uint32_t>(channels), static_cast<spx_uint32_t>(codecRate),
                                               static_cast<spx_uint32_t>(rate), kResampleQuality, &err);
            if (state->down == nullptr) {
                err = OPUS_ALLOC_FAIL;
            }
        }
    }
    if (err != OPUS_OK) {
        Close(state);
        return false;
    }
    state->rate = rate;
    state->channels = channels;
    return true;
}

void Release(OpusState *state)
{
    Close(state);
    codec_lib::FreeState(state);
}

int32_t Create(void *object, bool encoder, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    return codec_lib::CreateState<OpusState>(
        object, alloc, release, Defaults,
        [encoder](OpusState *state) {
            state->encoder = encoder;
            return Open(state, state->info.usSamplingFreq, static_cast<int>(state->info.ulChannels)) &&
                   (!encoder || opus_encoder_ctl(state->enc, OPUS_SET_BITRATE(state->info.lEncBitrate)) == OPUS_OK);
        },
        Release);
}
using Entries = codec_lib::CreateEntries<Create>;

int32_t Delete(void *handle)
{
    return codec_lib::DeleteState<OpusState>(handle, Release);
}

// Applies a parameter record: reopens the coder when the rate or channels change, then sets the
// encoder's bit rate. A refused record leaves the coder as it was.
int32_t SetParams(OpusState *state, const AcmCodecInfo &info)
{
    const int rate = info.usSamplingFreq;
    const int channels = static_cast<int>(info.ulChannels);
    if (channels < 1 || channels > static_cast<int>(kMaxChannels)) {
        return -2;
    }
    if (state->encoder && (info.lEncBitrate < 6000 || info.lEncBitrate > 510000)) {
        return -2;
    }
    if (rate != state->rate || channels != state->channels) {
        const int oldRate = state->rate;
        const int oldChannels = state->channels;
        if (!Open(state, rate, channels)) {
            // Back to the coder that was.
            (void)Open(state, oldRate, oldChannels);
            if (state->encoder && state->enc != nullptr) {
                (void)opus_encoder_ctl(state->enc, OPUS_SET_BITRATE(state->info.lEncBitrate));
            }
            return -3;
        }
    }
    if (state->encoder) {
        ForgetSilence(state);
        if (opus_encoder_ctl(state->enc, OPUS_SET_BITRATE(info.lEncBitrate)) != OPUS_OK) {
            return -3;
        }
    }
    state->info = info;
    return 0;
}

int32_t Control(void *handle, uint32_t cmd, void *record)
{
    return codec_lib::ControlState<OpusState>(handle, cmd, record, SetParams);
}

// Samples per channel of a lost packet at the codec's rate: the record's frame length, else the
// last packet's length.
int LostFrame(OpusState *state)
{
    if (state->info.ulDecFrameLen != 0) {
        return static_cast<int>(static_cast<int64_t>(state->info.ulDecFrameLen) * state->codecRate / state->rate);
    }
    opus_int32 last = 0;
    (void)opus_decoder_ctl(state->dec, OPUS_GET_LAST_PACKET_DURATION(&last));
    return last > 0 ? last : state->codecRate / 50;
}

int32_t Decode(void *handle, void *decodeRecord, uint32_t lost)
{
    OpusState *state = nullptr;
    AcmDecArgs *args = codec_lib::DecodeRecord(handle, decodeRecord, &state);
    if (args == nullptr) {
        return -1;
    }
    const uint32_t channels = static_cast<uint32_t>(state->channels);
    const uint32_t room =
        codec_lib::TakeRoom(args, static_cast<uint32_t>(static_cast<int64_t>(kMaxFrame48k) * state->rate / 48000) * channels);
    int n;
    if (lost != 0) {
        int frame = LostFrame(state);
        if (frame <= 0 || frame > static_cast<int>(kMaxFrame48k)) {
            return -2;
        }
        if (state->info.ucPlcOn != 0) {
            n = opus_decode(state->dec, nullptr, 0, state->scratch, frame, 0);
        } else {
            std::memset(state->scratch, 0, static_cast<size_t>(frame) * channels * sizeof(int16_t));
            n = frame;
        }
    } else {
        if (args->pucIn == nullptr || args->ulInBytes == 0 || args->ulInBytes > 0x7FFFFFFF) {
            return -1;
        }
        n = opus_decode(state->dec, args->pucIn, static_cast<opus_int32>(args->ulInBytes), state->scratch,
                        static_cast<int>(kMaxFrame48k), 0);
    }
    if (n < 0) {
        return -3;
    }
    if (state->down == nullptr) {
        if (static_cast<uint32_t>(n) * channels > room) {
            return -2;
        }
        std::memcpy(args->psOut, state->scratch, static_cast<size_t>(n) * channels * sizeof(int16_t));
        args->ulSamples = static_cast<uint32_t>(n) * channels;
    } else {
        spx_uint32_t inLen = static_cast<spx_uint32_t>(n);
        spx_uint32_t outLen = room / channels;
        const spx_uint32_t wanted = static_cast<spx_uint32_t>(static_cast<int64_t>(n) * state->rate / state->codecRate);
        if (outLen < wanted) {
            return -2;
        }
        if (speex_resampler_process_interleaved_int(state->down, state->scratch, &inLen, args->psOut, &outLen) !=
            RESAMPLER_ERR_SUCCESS) {
            return -3;
        }
        args->ulSamples = outLen * channels;
    }
    args->ulConsumed = 1;
    return 0;
}

int32_t Encode(void *handle, void *encodeRecord)
{
    OpusState *state = nullptr;
    uint32_t room = 0;
    AcmEncArgs *args = codec_lib::EncodeRecord(handle, encodeRecord, &state, &room);
    if (args == nullptr) {
        return -1;
    }
    const uint32_t channels = static_cast<uint32_t>(state->channels);
    if (state->enc == nullptr || args->ulInSamples == 0 || args->ulInSamples % channels != 0) {
        return -1;
    }
    if (room == 0 || room > ACM_CODEC_OPUS_MAX_PAYLOAD) {
        room = ACM_CODEC_OPUS_MAX_PAYLOAD;
    }
    const int frame = static_cast<int>(args->ulInSamples / channels);
    const bool silent = DigitalSilence(args->psIn, args->ulInSamples);
    if (!silent || frame != state->silentFrame || static_cast<opus_int32>(room) != state->silentRoom) {
        ForgetSilence(state);
    }
    if (silent && state->silentSettled) {
        std::memcpy(args->pucOut, state->silentPacket, state->silentBytes);
        args->ulOutBytes = state->silentBytes;
        return 0;
    }
    opus_int32 n = opus_encode(state->enc, args->psIn, frame, args->pucOut, static_cast<opus_int32>(room));
    if (n < 0) {
        ForgetSilence(state);
        return -3;
    }
    if (silent) {
        state->silentFrame = frame;
        state->silentRoom = static_cast<opus_int32>(room);
        const uint32_t bytes = static_cast<uint32_t>(n);
        if (bytes > kSilentPacketMax) {
            ForgetSilence(state);
        } else if (state->silentRun != 0 && bytes == state->silentBytes &&
                   std::memcmp(state->silentPacket, args->pucOut, bytes) == 0) {
            state->silentSettled = ++state->silentRun >= kSettledSilentFrames;
        } else {
            std::memcpy(state->silentPacket, args->pucOut, bytes);
            state->silentBytes = bytes;
            state->silentRun = 1;
        }
    }
    args->ulOutBytes = static_cast<uint32_t>(n);
    return 0;
}

// Copies an encoded payload to the caller's buffer; *outSize is its room on entry and the
// payload size on return. A payload larger than the room is refused and nothing is written.
int32_t Pack(void *handle, void *encodeRecord, uint32_t frames, void *out, uint32_t *outSize)
{
    if (handle == nullptr || encodeRecord == nullptr || out == nullptr || outSize == nullptr || frames != 1) {
        return -1;
    }
    const auto *args = static_cast<const AcmEncArgs *>(encodeRecord);
    if (args->pucOut == nullptr || args->ulOutBytes > *outSize) {
        return -2;
    }
    std::memcpy(out, args->pucOut, args->ulOutBytes);
    *outSize = args->ulOutBytes;
    return 0;
}

const AcmCodecOps kOps = {
    GetDefaultParam, nullptr, nullptr, Entries::Enc, Delete, Entries::Dec, Delete, Control,
    Pack, Encode, Control, nullptr, Decode, nullptr, Entries::EncEx, Entries::DecEx,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t JBX_OPUS_GetAddr(AcmCodecOps **ops)
{
    return codec_lib::HandOut(&kOps, ops);
}
