// A codec plug-in of the tests over libavcodec: H.264 for the H.264 slots (1, 2), H.265 for
// the H.265 slots (3, 4). Each decode call decodes the frame and hands every picture it yields
// to the record's output callback before it returns, with a finished report per picture.
// As an encoder (libx264 / libx265) it takes an image whose frame buffer holds a planar 4:2:0
// picture of the image's width and height, hands every access unit it yields to the output
// callback before it returns (parameter sets at the head of an I-frame, no SEI, as the service's
// encoders give them), gives the image back through the input-release callback and keeps what
// it handed over for the tests to read.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

struct Encoder {
    AVCodecContext *ctx = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool hevc = false;
    int64_t pts = 0;
    uint32_t frameSeq = 0u;
};

std::mutex g_encodedLock;
std::vector<uint8_t> g_encoded;
std::atomic<int> g_encodedFrames{0};

bool IsSei(const uint8_t *nal, size_t len, bool hevc)
{
    if (len == 0u) {
        return false;
    }
    if (hevc) {
        const int type = (nal[0] >> 1) & 0x3F;
        return type == 39 || type == 40;
    }
    return (nal[0] & 0x1F) == 6;
}

// The access unit without its SEI units, start codes kept as the encoder wrote them.
std::vector<uint8_t> WithoutSei(const uint8_t *d, size_t n, bool hevc)
{
    struct Unit {
        size_t at;   // first byte of the start code
        size_t body; // first byte after it
    };
    std::vector<Unit> units;
    for (size_t i = 0; i + 2 < n; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            units.push_back({i > 0 && d[i - 1] == 0 ? i - 1 : i, i + 3});
            i += 2;
        }
    }
    std::vector<uint8_t> out;
    for (size_t k = 0; k < units.size(); ++k) {
        const size_t end = k + 1 < units.size() ? units[k + 1].at : n;
        if (!IsSei(d + units[k].body, end > units[k].body ? end - units[k].body : 0u, hevc)) {
            out.insert(out.end(), d + units[k].at, d + end);
        }
    }
    return out;
}

void HandOver(VyraVideoEncAdaptInfo *enc, Encoder *e)
{
    const VyraVideoCodecEncCallback &cb = enc->encParam.encCallback;
    while (avcodec_receive_packet(e->ctx, e->packet) == 0) {
        std::vector<uint8_t> au = WithoutSei(e->packet->data, static_cast<size_t>(e->packet->size), e->hevc);
        const bool key = (e->packet->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(e->packet);
        if (au.empty()) {
            continue;
        }
        VyraVideoCodecEncStreamInfo info;
        std::memset(&info, 0, sizeof info);
        info.pStmBuffer = au.data();
        info.stmBuffSize = static_cast<uint32_t>(au.size());
        info.eFrameType = key ? 2u : 0u;
        info.rsv1[0] = ++e->frameSeq;
        if (cb.encDataOutProcess != nullptr &&
            cb.encDataOutProcess(static_cast<int>(enc->encParam.channel), &info, 0) == 0) {
            std::lock_guard<std::mutex> g(g_encodedLock);
            g_encoded.insert(g_encoded.end(), au.begin(), au.end());
            g_encodedFrames.fetch_add(1);
        }
    }
}

}  // namespace

// The access units the service took from the encoders, in order: with a buffer of `room` bytes
// they are copied there; the length either way.
AVCODEC_TEST_EXPORT long VcavTestEncoded(uint8_t *out, long room)
{
    std::lock_guard<std::mutex> g(g_encodedLock);
    if (out != nullptr && room >= static_cast<long>(g_encoded.size())) {
        std::memcpy(out, g_encoded.data(), g_encoded.size());
    }
    return static_cast<long>(g_encoded.size());
}

AVCODEC_TEST_EXPORT int VcavTestEncodedFrames()
{
    return g_encodedFrames.load();
}

AVCODEC_TEST_EXPORT void VcavTestForgetEncoded()
{
    std::lock_guard<std::mutex> g(g_encodedLock);
    g_encoded.clear();
    g_encodedFrames.store(0);
}

AVCODEC_TEST_EXPORT int VyraVideoCreateEncoder(VyraVideoEncAdaptInfo *enc)
{
    if (enc == nullptr) {
        return 1;
    }
    const VyraVideoCodecEncParam &p = enc->encParam;
    const bool hevc = p.codecType == VYRA_VIDEO_CODEC_TYPE_H265_SW || p.codecType == VYRA_VIDEO_CODEC_TYPE_H265_HW;
    const AVCodec *codec = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
    if (codec == nullptr || p.width == 0u || p.height == 0u || p.frameRate == 0u) {
        return 1;
    }
    auto *e = new Encoder;
    e->hevc = hevc;
    e->ctx = avcodec_alloc_context3(codec);
    if (e->ctx == nullptr) {
        delete e;
        return 1;
    }
    e->ctx->width = static_cast<int>(p.width);
    e->ctx->height = static_cast<int>(p.height);
    e->ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    e->ctx->time_base = {1, static_cast<int>(p.frameRate)};
    e->ctx->framerate = {static_cast<int>(p.frameRate), 1};
    e->ctx->bit_rate = static_cast<int64_t>(p.bitRate) * 1000;
    e->ctx->gop_size = 10;
    e->ctx->max_b_frames = 0;
    e->ctx->thread_count = 1;
    (void)av_opt_set(e->ctx->priv_data, "preset", "ultrafast", 0);
    (void)av_opt_set(e->ctx->priv_data, "tune", "zerolatency", 0);
    if (hevc) {
        (void)av_opt_set(e->ctx->priv_data, "x265-params", "log-level=error:repeat-headers=1:open-gop=0", 0);
    }
#if defined(__SANITIZE_ADDRESS__)
    // libx265 keeps some of what its encoder opens until the process ends.
    __lsan_disable();
#endif
    const int opened = avcodec_open2(e->ctx, codec, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (opened != 0) {
        avcodec_free_context(&e->ctx);
        delete e;
        return 1;
    }
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    e->frame->format = AV_PIX_FMT_YUV420P;
    e->frame->width = e->ctx->width;
    e->frame->height = e->ctx->height;
    if (e->frame == nullptr || e->packet == nullptr || av_frame_get_buffer(e->frame, 0) != 0) {
        av_frame_free(&e->frame);
        av_packet_free(&e->packet);
        avcodec_free_context(&e->ctx);
        delete e;
        return 1;
    }
    enc->encHandle = e;
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoDeleteEncoder(VyraVideoEncAdaptInfo *enc)
{
    if (enc == nullptr || enc->encHandle == nullptr) {
        return 1;
    }
    auto *e = static_cast<Encoder *>(enc->encHandle);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    avcodec_free_context(&e->ctx);
    delete e;
    enc->encHandle = nullptr;
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoPauseEncoder(VyraVideoEncAdaptInfo *)
{
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoUpdateEncParam(VyraVideoEncAdaptInfo *)
{
    return 0;
}

AVCODEC_TEST_EXPORT int VyraVideoEncOneImage(VyraVideoEncAdaptInfo *enc, tagVyraVideoCodecImgInfo *img)
{
    if (enc == nullptr || enc->encHandle == nullptr || img == nullptr || img->videoFrame == nullptr) {
        return 1;
    }
    auto *e = static_cast<Encoder *>(enc->encHandle);
    if (img->width != e->ctx->width || img->height != e->ctx->height || av_frame_make_writable(e->frame) != 0) {
        return 1;
    }
    const auto *src = static_cast<const uint8_t *>(img->videoFrame);
    const int w = e->ctx->width;
    const int h = e->ctx->height;
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane == 0 ? w : w / 2;
        const int ph = plane == 0 ? h : h / 2;
        for (int y = 0; y < ph; ++y) {
            std::memcpy(e->frame->data[plane] + y * e->frame->linesize[plane], src, static_cast<size_t>(pw));
            src += pw;
        }
    }
    e->frame->pts = e->pts++;
    e->frame->pict_type = enc->encParam.iFrmRequest != 0u ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(e->ctx, e->frame) != 0) {
        return 1; // not taken: the service gives the image back
    }
    // Taken and copied: the image goes back before its output is handed over.
    if (enc->encParam.encCallback.inputRelease != nullptr) {
        (void)enc->encParam.encCallback.inputRelease(static_cast<int>(enc->encParam.channel), img);
    }
    HandOver(enc, e);
    return 0;
}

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
        // The picture's descriptor lives for the hand-over only: the service's render sinks of
        // these tests read its size at once, and the return of a picture is a no-op here.
        tagOS_S_VIDEO_CODEC_IMG_INFO picture{};
        picture.width = static_cast<uint32_t>(d->frame->width);
        picture.height = static_cast<uint32_t>(d->frame->height);
        picture.channel = static_cast<uint32_t>(channel);
        VyraVideoDecImgNotice img{};
        img.picture = &picture;
        img.width = picture.width;
        img.height = picture.height;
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
