// AAC-LD decoding behind the codec operation table, through libavcodec's AAC decoder opened on
// an ER AAC LD configuration (object type 23; frame length flag for 480-sample frames). One
// access unit per call; the decoded channels come back as planes, both in the caller's output
// (one block per channel) and through the argument record's per-channel pointers. A lost frame
// is muted: concealment is the manager's. There is no encoder.
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "acm_codec_ops.h"
#include "vyra_codec_lib.h"

namespace {

constexpr uint32_t kMaxChannels = 3;
constexpr uint32_t kMaxFrame = 512;
constexpr uint32_t kMaxPacket = 8192;

struct AacldState {
    AcmCodecInfo info;
    AVCodecContext *ctx;
    AVPacket *packet;
    AVFrame *frame;
    uint32_t frameLen;
    uint32_t channels;
    AcmCodecFreeFunc release;
    int16_t planes[kMaxChannels][kMaxFrame];
    uint8_t input[kMaxPacket + AV_INPUT_BUFFER_PADDING_SIZE];
};

void Defaults(AcmCodecInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->usSamplingFreq = 48000;
    info->ulChannels = 1;
    info->ulDecFrameLen = 480;
    info->ulEncFrameLen = 480;
    info->ulDecFramesPerPkt = 1;
    info->ulEncFramesPerPkt = 1;
}

int32_t GetDefaultParam(void *codecInfo)
{
    return codec_lib::FillDefaults(codecInfo, Defaults);
}

void Close(AacldState *state)
{
    avcodec_free_context(&state->ctx);
}

// The audio specific configuration: object type 23, frequency index, channel configuration,
// then frame length flag, no core coder, no extension, no error protection.
int Asc(uint8_t *asc, int rate, uint32_t channels, uint32_t frameLen)
{
    const uint32_t freqIndex = rate == 48000 ? 3 : 5;
    uint32_t bits = 23u << 13 | freqIndex << 9 | channels << 5 | (frameLen == 480 ? 1u : 0u) << 4;
    // 18 bits used, left-aligned in three bytes.
    bits <<= 6;
    asc[0] = static_cast<uint8_t>(bits >> 16);
    asc[1] = static_cast<uint8_t>(bits >> 8);
    asc[2] = static_cast<uint8_t>(bits);
    return 3;
}

bool Open(AacldState *state, int rate, uint32_t channels, uint32_t frameLen)
{
    Close(state);
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        return false;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) {
        return false;
    }
    ctx->extradata = static_cast<uint8_t *>(av_mallocz(3 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (ctx->extradata == nullptr) {
        avcodec_free_context(&ctx);
        return false;
    }
    ctx->extradata_size = Asc(ctx->extradata, rate, channels, frameLen);
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, static_cast<int>(channels));
    ctx->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    state->ctx = ctx;
    state->frameLen = frameLen;
    state->channels = channels;
    return true;
}

void Release(AacldState *state)
{
    Close(state);
    av_packet_free(&state->packet);
    av_frame_free(&state->frame);
    codec_lib::FreeState(state);
}

int32_t CreateDecEx(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    if (object == nullptr) {
        return -1;
    }
    auto *state = codec_lib::NewState<AacldState>(alloc, release);
    if (state == nullptr) {
        return -2;
    }
    Defaults(&state->info);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (state->packet == nullptr || state->frame == nullptr ||
        !Open(state, state->info.usSamplingFreq, state->info.ulChannels, state->info.ulDecFrameLen)) {
        Release(state);
        return -2;
    }
    return codec_lib::Publish(object, state);
}

int32_t CreateDec(void *object)
{
    return CreateDecEx(object, nullptr, nullptr);
}

// No AAC-LD encoder exists here: creation fails and allocates nothing.
int32_t CreateEnc(void *object)
{
    (void)object;
    return -1;
}

int32_t CreateEncEx(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    (void)alloc;
    (void)release;
    return CreateEnc(object);
}

int32_t Delete(void *handle)
{
    if (handle == nullptr) {
        return -1;
    }
    Release(static_cast<AacldState *>(handle));
    return 0;
}

int32_t Control(void *handle, uint32_t cmd, void *record)
{
    if (handle == nullptr || record == nullptr) {
        return -1;
    }
    auto *state = static_cast<AacldState *>(handle);
    switch (cmd) {
    case ACM_CODEC_CTRL_GET_STATE:
        std::memcpy(record, &state->info, sizeof(AcmCodecInfo));
        return 0;
    case ACM_CODEC_CTRL_SET_STATE:
    case ACM_CODEC_CTRL_SET_PARAM: {
        const auto &info = *static_cast<const AcmCodecInfo *>(record);
        if ((info.usSamplingFreq != 32000 && info.usSamplingFreq != 48000) ||
            (info.ulDecFrameLen != 480 && info.ulDecFrameLen != 512) || info.ulChannels < 1 ||
            info.ulChannels > kMaxChannels || info.ulPktMode > 5) {
            return -2;
        }
        if (info.usSamplingFreq != state->ctx->sample_rate || info.ulChannels != state->channels ||
            info.ulDecFrameLen != state->frameLen) {
            const int oldRate = state->ctx->sample_rate;
            const uint32_t oldChannels = state->channels;
            const uint32_t oldFrame = state->frameLen;
            if (!Open(state, info.usSamplingFreq, info.ulChannels, info.ulDecFrameLen)) {
                (void)Open(state, oldRate, oldChannels, oldFrame);
                return -3;
            }
        }
        state->info = info;
        return 0;
    }
    default:
        return -3;
    }
}

int16_t ToPcm(float v)
{
    float s = v * 32768.0f;
    if (s >= 32767.0f) {
        return 32767;
    }
    if (s <= -32768.0f) {
        return -32768;
    }
    return static_cast<int16_t>(s < 0 ? s - 0.5f : s + 0.5f);
}

// Hands the planes out: into the caller's output one block per channel, and by pointer.
void Deliver(AacldState *state, AcmDecArgs *args)
{
    for (uint32_t c = 0; c < state->channels; ++c) {
        std::memcpy(args->psOut + c * state->frameLen, state->planes[c], state->frameLen * sizeof(int16_t));
        args->apsChnData[c] = state->planes[c];
        args->aulChnSamples[c] = state->frameLen;
    }
    args->ulSamples = state->frameLen;
    args->ulConsumed = 1;
}

// ulSamples on entry is the frame length the caller expects (0: the configured one); the output
// must hold that many samples for every channel.
int32_t Decode(void *handle, void *decodeRecord, uint32_t lost)
{
    if (handle == nullptr || decodeRecord == nullptr) {
        return -1;
    }
    auto *state = static_cast<AacldState *>(handle);
    auto *args = static_cast<AcmDecArgs *>(decodeRecord);
    if (args->psOut == nullptr) {
        return -1;
    }
    if (args->ulSamples != 0 && args->ulSamples != state->frameLen) {
        return -2;
    }
    args->ulSamples = 0;
    if (lost != 0) {
        std::memset(state->planes, 0, sizeof(state->planes));
        Deliver(state, args);
        return 0;
    }
    if (args->pucIn == nullptr || args->ulInBytes == 0 || args->ulInBytes > kMaxPacket) {
        return -1;
    }
    std::memcpy(state->input, args->pucIn, args->ulInBytes);
    std::memset(state->input + args->ulInBytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(state->packet);
    state->packet->data = state->input;
    state->packet->size = static_cast<int>(args->ulInBytes);
    int ret = avcodec_send_packet(state->ctx, state->packet);
    state->packet->data = nullptr;
    state->packet->size = 0;
    if (ret < 0) {
        avcodec_flush_buffers(state->ctx);
        return -3;
    }
    ret = avcodec_receive_frame(state->ctx, state->frame);
    if (ret < 0) {
        return -3;
    }
    const AVFrame *f = state->frame;
    bool ok = f->format == AV_SAMPLE_FMT_FLTP && f->nb_samples == static_cast<int>(state->frameLen) &&
              f->ch_layout.nb_channels == static_cast<int>(state->channels);
    if (ok) {
        for (uint32_t c = 0; c < state->channels; ++c) {
            const float *plane = reinterpret_cast<const float *>(f->extended_data[c]);
            for (uint32_t i = 0; i < state->frameLen; ++i) {
                state->planes[c][i] = ToPcm(plane[i]);
            }
        }
    }
    av_frame_unref(state->frame);
    // Drain anything else the packet gave: one access unit per call.
    while (avcodec_receive_frame(state->ctx, state->frame) >= 0) {
        av_frame_unref(state->frame);
        ok = false;
    }
    if (!ok) {
        return -3;
    }
    Deliver(state, args);
    return 0;
}

int32_t Encode(void *handle, void *encodeRecord)
{
    (void)handle;
    (void)encodeRecord;
    return -1;
}

const AcmCodecOps kOps = {
    GetDefaultParam, nullptr, nullptr, CreateEnc, Delete, CreateDec, Delete, Control,
    nullptr, Encode, Control, nullptr, Decode, nullptr, CreateEncEx, CreateDecEx,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t JBX_AACLD_GetAddr(AcmCodecOps **ops)
{
    return codec_lib::HandOut(&kOps, ops);
}
