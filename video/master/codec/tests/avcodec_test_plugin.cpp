// A decoder plug-in of the tests over libavcodec: H.264 for the H.264 slots (1, 2), H.265 for
// the H.265 slots (3, 4). Each decode call decodes the frame and hands every picture it yields
// to the record's output callback before it returns, with a finished report per picture.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cstring>
#include <vector>

#include "vyra_video_codec_plugin.h"

#define AVCODEC_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> g_pictures{0};
std::atomic<int> g_lastWidth{0};

struct Decoder {
    AVCodecContext *ctx = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    std::vector<uint8_t> input;
};

}  // namespace

AVCODEC_TEST_EXPORT int VcavTestPictures()
{
    return g_pictures.load();
}

AVCODEC_TEST_EXPORT int VcavTestLastWidth()
{
    return g_lastWidth.load();
}

AVCODEC_TEST_EXPORT int VyraVideoCodecInit(int, uint32_t *, int)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoCodecRegisterThreadPool(JbxvThreadPool *)
{
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoGetCodecAbility(VyraVideoCodecAbility *ability)
{
    if (ability != nullptr) {
        ability->supported = 1;
        ability->maxWidth = 3840;
    }
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoCreateDecoder(VyraVideoDecAdaptInfo *dec)
{
    if (dec == nullptr) {
        return 1;
    }
    uint32_t type = dec->decParam.codecType;
    const AVCodec *codec = avcodec_find_decoder(type >= 3u ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    auto *d = new Decoder;
    d->ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (d->ctx == nullptr) {
        delete d;
        return 1;
    }
    d->ctx->thread_count = 1;
    d->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(d->ctx, codec, nullptr) != 0) {
        avcodec_free_context(&d->ctx);
        delete d;
        return 1;
    }
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    dec->decHandle = d;
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoDeleteDecoder(VyraVideoDecAdaptInfo *dec)
{
    if (dec == nullptr || dec->decHandle == nullptr) {
        return 1;
    }
    auto *d = static_cast<Decoder *>(dec->decHandle);
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    avcodec_free_context(&d->ctx);
    delete d;
    dec->decHandle = nullptr;
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoPauseDecoder(VyraVideoDecAdaptInfo *)
{
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoUpdateDecParam(VyraVideoDecAdaptInfo *)
{
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoDecOneStream(VyraVideoDecAdaptInfo *dec, const uint8_t *stream, int length)
{
    if (dec == nullptr || dec->decHandle == nullptr || stream == nullptr || length <= 0) {
        return 1;
    }
    auto *d = static_cast<Decoder *>(dec->decHandle);
    d->input.assign(stream, stream + length);
    d->input.resize(static_cast<size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0u);
    d->packet->data = d->input.data();
    d->packet->size = length;
    if (avcodec_send_packet(d->ctx, d->packet) != 0) {
        return 1;
    }
    const VyraVideoCodecDecCallback &cb = dec->decParam.decCallback;
    int channel = static_cast<int>(dec->decParam.channel);
    while (avcodec_receive_frame(d->ctx, d->frame) == 0) {
        tagOS_S_VIDEO_CODEC_IMG_INFO img;
        std::memset(&img, 0, sizeof img);
        img.picture = d->frame;
        img.width = static_cast<uint32_t>(d->frame->width);
        img.height = static_cast<uint32_t>(d->frame->height);
        img.colorDepth = 2u;
        img.colorGamut = 1u;
        g_lastWidth.store(d->frame->width);
        if (cb.decDataOutProcess != nullptr) {
            (void)cb.decDataOutProcess(channel, &img);
        }
        if (cb.reportDecFinish != nullptr) {
            bool key = d->frame->key_frame != 0;
            (void)cb.reportDecFinish(static_cast<unsigned>(channel), key ? 2 : 0, 1);
        }
        g_pictures.fetch_add(1);
        av_frame_unref(d->frame);
    }
    return 0;
}

AVCODEC_TEST_EXPORT uint8_t VyraVideoRelaseDecBuffer(tagOS_S_VIDEO_CODEC_IMG_INFO *)
{
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoGetDotTrace(int, int *out)
{
    if (out != nullptr) {
        *out = 600;
    }
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoSetDebugTrace(int)
{
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoCodecSetCapReport(VyraVideoCapReportFunc)
{
    return 0;
}
