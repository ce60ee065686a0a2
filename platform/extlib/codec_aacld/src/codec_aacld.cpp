// AAC-LD behind the codec operation table. Decoding goes through libavcodec's AAC decoder
// opened on the stream's AudioSpecificConfig; encoding is this library's own ER AAC-LD encoder.
// A payload is, in packet mode 3, one LATM element holding every unit of the packet (its
// configuration in band on the first packet and whenever the packet-mode word at byte 144 is
// 0); in the other modes it is one raw access unit. The decoder hands one unit per call and
// marks the packet used up with its last unit; the decoded channels come back as planes, in
// the caller's output and through the argument record's per-channel pointers. A lost packet
// is muted, frame by frame: concealment is the manager's.
#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "aacld_encoder.h"
#include "aacld_latm.h"
#include "acm_codec_ops.h"
#include "vyra_codec_lib.h"

namespace {

using aacld::kMaxUnits;
using aacld::kMaxUnitBytes;

constexpr uint32_t kMaxDecChannels = 3;
constexpr uint32_t kMaxFrame = 512;
constexpr uint32_t kMaxPacket = 8192;
// The engine's 2000-byte packet buffer less room for the RTP header and an extension.
constexpr size_t kMaxPayload = 1900;
// The least room a payload is written into: the element's own fields and a unit of a few bytes
// for each of the most units a packet holds.
constexpr size_t kMinRoom = 16 + 16 * kMaxUnits;

bool ValidFormat(uint32_t rate, uint32_t frameLen)
{
    return (rate == 32000 || rate == 48000) && (frameLen == 480 || frameLen == 512);
}

void Defaults(AcmCodecInfo *info)
{
    std::memset(info, 0, sizeof(*info));
    info->usSamplingFreq = 48000;
    info->ulChannels = 1;
    info->ulDecFrameLen = 480;
    info->ulEncFrameLen = 480;
    info->ulDecFramesPerPkt = 1;
    info->ulEncFramesPerPkt = 1;
    info->lEncBitrate = 64000;
    info->ulPktModeWord = 1;
}

int32_t GetDefaultParam(void *codecInfo)
{
    return codec_lib::FillDefaults(codecInfo, Defaults);
}

// ---- Decoder ------------------------------------------------------------------------------

struct AacldDecState {
    AcmCodecInfo info;
    AVCodecContext *ctx;
    AVPacket *packet;
    AVFrame *frame;
    aacld::StreamConfig stream;
    aacld::LatmState latm;
    AcmCodecFreeFunc release;
    // The packet being handed out unit by unit, and where it stands.
    uint32_t units;
    uint32_t next;
    uint32_t mutedLeft;
    uint32_t packetBytes;
    size_t offsets[kMaxUnits];
    size_t sizes[kMaxUnits];
    uint8_t packetCopy[kMaxPacket];
    uint8_t store[kMaxUnits * kMaxUnitBytes];
    int16_t planes[kMaxDecChannels][kMaxFrame];
    uint8_t input[kMaxPacket + AV_INPUT_BUFFER_PADDING_SIZE];
};

void Close(AacldDecState *state)
{
    avcodec_free_context(&state->ctx);
}

bool Open(AacldDecState *state, const aacld::StreamConfig &cfg)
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
    ctx->extradata = static_cast<uint8_t *>(av_mallocz(8 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (ctx->extradata == nullptr) {
        avcodec_free_context(&ctx);
        return false;
    }
    ctx->extradata_size = static_cast<int>(aacld::AscBytes(cfg, ctx->extradata, 8));
    ctx->sample_rate = static_cast<int>(cfg.rate);
    av_channel_layout_default(&ctx->ch_layout, static_cast<int>(cfg.channels));
    ctx->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    state->ctx = ctx;
    state->stream = cfg;
    return true;
}

void ReleaseDec(AacldDecState *state)
{
    Close(state);
    av_packet_free(&state->packet);
    av_frame_free(&state->frame);
    codec_lib::FreeState(state);
}

int32_t CreateDecEx(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    return codec_lib::CreateState<AacldDecState>(
        object, alloc, release, Defaults,
        [](AacldDecState *state) {
            state->packet = av_packet_alloc();
            state->frame = av_frame_alloc();
            const aacld::StreamConfig cfg{state->info.usSamplingFreq, state->info.ulChannels,
                                          state->info.ulDecFrameLen};
            if (state->packet == nullptr || state->frame == nullptr || !Open(state, cfg)) {
                return false;
            }
            state->latm = aacld::LatmState{true, cfg, 1};
            return true;
        },
        ReleaseDec);
}

int32_t CreateDec(void *object)
{
    return CreateDecEx(object, nullptr, nullptr);
}

int32_t DeleteDec(void *handle)
{
    return codec_lib::DeleteState<AacldDecState>(handle, ReleaseDec);
}

bool SameStream(const aacld::StreamConfig &a, const aacld::StreamConfig &b)
{
    return a.rate == b.rate && a.channels == b.channels && a.frameLen == b.frameLen;
}

int32_t SetDecParams(AacldDecState *state, const AcmCodecInfo &info)
{
    if (!ValidFormat(info.usSamplingFreq, info.ulDecFrameLen) || info.ulChannels < 1 ||
        info.ulChannels > kMaxDecChannels || info.ulPktMode > 5 || info.ulDecFramesPerPkt > kMaxUnits) {
        return -2;
    }
    const aacld::StreamConfig cfg{info.usSamplingFreq, info.ulChannels, info.ulDecFrameLen};
    if (!SameStream(cfg, state->stream)) {
        const aacld::StreamConfig old = state->stream;
        if (!Open(state, cfg)) {
            (void)Open(state, old);
            return -3;
        }
    }
    state->info = info;
    // Until a configuration arrives in band, the packet carries what was set up here.
    state->latm = aacld::LatmState{true, cfg, info.ulDecFramesPerPkt == 0 ? 1 : info.ulDecFramesPerPkt};
    state->units = 0;
    state->mutedLeft = 0;
    return 0;
}

int32_t DecControl(void *handle, uint32_t cmd, void *record)
{
    return codec_lib::ControlState<AacldDecState>(handle, cmd, record, SetDecParams);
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
void Deliver(AacldDecState *state, AcmDecArgs *args, bool last)
{
    const uint32_t frame = state->stream.frameLen;
    for (uint32_t c = 0; c < state->stream.channels; ++c) {
        std::memcpy(args->psOut + c * frame, state->planes[c], frame * sizeof(int16_t));
        args->apsChnData[c] = state->planes[c];
        args->aulChnSamples[c] = frame;
    }
    args->ulSamples = frame;
    args->ulConsumed = last ? 1 : 0;
}

// One access unit through libavcodec into the planes.
bool DecodeUnit(AacldDecState *state, const uint8_t *unit, size_t bytes)
{
    if (bytes == 0 || bytes > kMaxPacket) {
        return false;
    }
    std::memcpy(state->input, unit, bytes);
    std::memset(state->input + bytes, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(state->packet);
    state->packet->data = state->input;
    state->packet->size = static_cast<int>(bytes);
    int ret = avcodec_send_packet(state->ctx, state->packet);
    state->packet->data = nullptr;
    state->packet->size = 0;
    if (ret < 0) {
        avcodec_flush_buffers(state->ctx);
        return false;
    }
    ret = avcodec_receive_frame(state->ctx, state->frame);
    if (ret < 0) {
        return false;
    }
    const AVFrame *f = state->frame;
    bool ok = f->format == AV_SAMPLE_FMT_FLTP && f->nb_samples == static_cast<int>(state->stream.frameLen) &&
              f->ch_layout.nb_channels == static_cast<int>(state->stream.channels);
    if (ok) {
        for (uint32_t c = 0; c < state->stream.channels; ++c) {
            const float *plane = reinterpret_cast<const float *>(f->extended_data[c]);
            for (uint32_t i = 0; i < state->stream.frameLen; ++i) {
                state->planes[c][i] = ToPcm(plane[i]);
            }
        }
    }
    av_frame_unref(state->frame);
    // Drain anything else the unit gave: one access unit per call.
    while (avcodec_receive_frame(state->ctx, state->frame) >= 0) {
        av_frame_unref(state->frame);
        ok = false;
    }
    return ok;
}

// A new packet: its units are read out (packet mode 3) or it is the one unit.
bool TakePacket(AacldDecState *state, const uint8_t *in, uint32_t bytes)
{
    state->units = 0;
    state->next = 0;
    if (state->info.ulPktMode != aacld::kLatmPacketMode) {
        std::memcpy(state->store, in, bytes > sizeof(state->store) ? sizeof(state->store) : bytes);
        if (bytes > sizeof(state->store)) {
            return false;
        }
        state->offsets[0] = 0;
        state->sizes[0] = bytes;
        state->units = 1;
    } else {
        aacld::LatmState latm = state->latm;
        uint32_t count = 0;
        if (aacld::UnpackLatm(in, bytes, &latm, state->store, sizeof(state->store), state->offsets, state->sizes,
                              &count) != aacld::kLatmOk) {
            return false;
        }
        // A stream that changes its rate or frame length in band is followed, and its state
        // says so, for the caller to settle on; its channels are the ones set up.
        if (latm.cfg.channels != state->stream.channels) {
            return false;
        }
        if (!SameStream(latm.cfg, state->stream)) {
            if (!Open(state, latm.cfg)) {
                return false;
            }
            state->info.usSamplingFreq = static_cast<uint16_t>(latm.cfg.rate);
            state->info.ulDecFrameLen = latm.cfg.frameLen;
        }
        state->info.ulDecFramesPerPkt = count;
        state->latm = latm;
        state->units = count;
    }
    std::memcpy(state->packetCopy, in, bytes);
    state->packetBytes = bytes;
    return true;
}

bool Continues(const AacldDecState *state, const uint8_t *in, uint32_t bytes)
{
    return state->next < state->units && bytes == state->packetBytes &&
           std::memcmp(in, state->packetCopy, bytes) == 0;
}

// ulSamples on entry is the frame length the caller expects (0: the configured one); the output
// must hold that many samples for every channel.
int32_t Decode(void *handle, void *decodeRecord, uint32_t lost)
{
    if (handle == nullptr || decodeRecord == nullptr) {
        return -1;
    }
    auto *state = static_cast<AacldDecState *>(handle);
    auto *args = static_cast<AcmDecArgs *>(decodeRecord);
    if (args->psOut == nullptr) {
        return -1;
    }
    const uint32_t expected = args->ulSamples;
    if (expected != 0 && expected != state->stream.frameLen) {
        return -2;
    }
    args->ulSamples = 0;
    if (lost != 0) {
        // A lost packet stands for as many frames as a packet holds.
        state->units = 0;
        if (state->mutedLeft == 0) {
            const bool latm = state->info.ulPktMode == aacld::kLatmPacketMode;
            state->mutedLeft = latm && state->latm.units != 0 ? state->latm.units : 1;
        }
        --state->mutedLeft;
        std::memset(state->planes, 0, sizeof(state->planes));
        Deliver(state, args, state->mutedLeft == 0);
        return 0;
    }
    state->mutedLeft = 0;
    if (args->pucIn == nullptr || args->ulInBytes == 0 || args->ulInBytes > kMaxPacket) {
        return -1;
    }
    if (!Continues(state, args->pucIn, args->ulInBytes) && !TakePacket(state, args->pucIn, args->ulInBytes)) {
        state->units = 0;
        return -3;
    }
    // A configuration in band may have changed the frame length: the caller's output holds
    // the length it expects, so such a packet waits for the caller to settle on the new one.
    if (expected != 0 && expected != state->stream.frameLen) {
        state->units = 0;
        return -2;
    }
    const uint32_t u = state->next++;
    if (!DecodeUnit(state, state->store + state->offsets[u], state->sizes[u])) {
        state->units = 0;
        return -3;
    }
    Deliver(state, args, state->next >= state->units);
    if (state->next >= state->units) {
        state->units = 0;
    }
    return 0;
}

// ---- Encoder ------------------------------------------------------------------------------

struct AacldEncState {
    AcmCodecInfo info;
    AcmCodecFreeFunc release;
    aacld::Encoder encoder;
    uint32_t pending;
    bool configSent;
    size_t sizes[kMaxUnits];
    uint8_t units[kMaxUnits][kMaxUnitBytes];
};

uint32_t FramesPerPacket(const AcmCodecInfo &info)
{
    return info.ulEncFramesPerPkt == 0 ? 1 : info.ulEncFramesPerPkt;
}

bool ValidEncoder(const AcmCodecInfo &info)
{
    const uint32_t frames = FramesPerPacket(info);
    return ValidFormat(info.usSamplingFreq, info.ulEncFrameLen) && info.ulChannels >= 1 &&
           info.ulChannels <= aacld::kMaxChannels && info.lEncBitrate > 0 && info.ulPktMode <= 5 &&
           frames <= kMaxUnits && (frames == 1 || info.ulPktMode == aacld::kLatmPacketMode);
}

aacld::EncoderConfig EncoderConfigOf(const AcmCodecInfo &info)
{
    return aacld::EncoderConfig{info.usSamplingFreq, info.ulChannels, info.ulEncFrameLen,
                                static_cast<uint32_t>(info.lEncBitrate)};
}

bool SameEncoder(const aacld::EncoderConfig &a, const aacld::EncoderConfig &b)
{
    return a.rate == b.rate && a.channels == b.channels && a.frameLen == b.frameLen && a.bitrate == b.bitrate;
}

int32_t CreateEncEx(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    return codec_lib::CreateState<AacldEncState>(object, alloc, release, Defaults, [](AacldEncState *state) {
        return state->encoder.Init(EncoderConfigOf(state->info));
    });
}

int32_t CreateEnc(void *object)
{
    return CreateEncEx(object, nullptr, nullptr);
}


int32_t SetEncParams(AacldEncState *state, const AcmCodecInfo &info)
{
    if (!ValidEncoder(info)) {
        return -2;
    }
    const aacld::EncoderConfig cfg = EncoderConfigOf(info);
    if (!SameEncoder(cfg, state->encoder.config())) {
        aacld::Encoder fresh;
        if (!fresh.Init(cfg)) {
            return -2;
        }
        state->encoder = fresh;
        state->configSent = false;
    }
    if (FramesPerPacket(info) != FramesPerPacket(state->info) || info.ulPktMode != state->info.ulPktMode) {
        state->pending = 0;
        state->configSent = false;
    }
    state->info = info;
    return 0;
}

int32_t EncControl(void *handle, uint32_t cmd, void *record)
{
    return codec_lib::ControlState<AacldEncState>(handle, cmd, record, SetEncParams);
}

// One frame of every channel (the channels one after another) per call; the payload comes out
// with the call that completes the packet, and the calls before it report 0 bytes.
int32_t Encode(void *handle, void *encodeRecord)
{
    if (handle == nullptr || encodeRecord == nullptr) {
        return -1;
    }
    auto *state = static_cast<AacldEncState *>(handle);
    auto *args = static_cast<AcmEncArgs *>(encodeRecord);
    const aacld::EncoderConfig &cfg = state->encoder.config();
    const size_t room = args->ulOutBytes != 0 && args->ulOutBytes < kMaxPayload ? args->ulOutBytes : kMaxPayload;
    args->ulOutBytes = 0;
    if (args->psIn == nullptr || args->pucOut == nullptr || args->ulInSamples != cfg.frameLen * cfg.channels ||
        room < kMinRoom) {
        return -1;
    }
    const uint32_t frames = FramesPerPacket(state->info);
    const bool latm = state->info.ulPktMode == aacld::kLatmPacketMode;
    // Each unit's share of the payload, less the element's own fields.
    const size_t share = latm ? (room - 16) / frames - 8 : room;
    const size_t unitRoom = share < kMaxUnitBytes ? share : kMaxUnitBytes;
    const size_t bytes = state->encoder.EncodeFrame(args->psIn, state->units[state->pending], unitRoom);
    if (bytes == 0) {
        state->pending = 0;
        return -2;
    }
    state->sizes[state->pending++] = bytes;
    if (state->pending < frames) {
        return 0;
    }
    state->pending = 0;
    size_t out;
    if (latm) {
        const bool withConfig = !state->configSent || state->info.ulPktModeWord == 0;
        const uint8_t *units[kMaxUnits];
        for (uint32_t u = 0; u < frames; ++u) {
            units[u] = state->units[u];
        }
        const aacld::StreamConfig stream{cfg.rate, cfg.channels, cfg.frameLen};
        out = aacld::PackLatm(stream, withConfig, units, state->sizes, frames, args->pucOut, room);
        if (out == 0) {
            return -2;
        }
        state->configSent = true;
    } else {
        if (bytes > room) {
            return -2;
        }
        std::memcpy(args->pucOut, state->units[0], bytes);
        out = bytes;
    }
    args->ulOutBytes = static_cast<uint32_t>(out);
    return 0;
}

const AcmCodecOps kOps = {
    GetDefaultParam, nullptr, nullptr, CreateEnc, codec_lib::DeleteState<AacldEncState>, CreateDec, DeleteDec,
    EncControl,
    nullptr, Encode, DecControl, nullptr, Decode, nullptr, CreateEncEx, CreateDecEx,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t JBX_AACLD_GetAddr(AcmCodecOps **ops)
{
    return codec_lib::HandOut(&kOps, ops);
}
