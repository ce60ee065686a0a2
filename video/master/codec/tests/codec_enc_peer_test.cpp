// A real stream through the encoder output: libavcodec's libx264 and libx265 encoders make the
// frames a plug-in would hand over (parameter sets first, then I and P frames in Annex-B form),
// the service wraps them for VSPS, and libavcodec decodes the payloads the test VSPS task got.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <vector>

#include "codec_task_fixture.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_enc_stream.h"

namespace codec_task_test {
namespace encoder_peer {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kFrames = 12;

struct Nal {
    size_t at; // start code
    size_t body;
    int type;
};

std::vector<Nal> Nals(const std::vector<uint8_t> &d, bool hevc)
{
    std::vector<Nal> out;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            size_t at = i > 0 && d[i - 1] == 0 ? i - 1 : i;
            int type = hevc ? (d[i + 3] >> 1) & 0x3F : d[i + 3] & 0x1F;
            out.push_back({at, i + 3, type});
            i += 2;
        }
    }
    return out;
}

// The packet without SEI units, which an encoder plug-in of this service does not emit.
std::vector<uint8_t> WithoutSei(const std::vector<uint8_t> &d, bool hevc)
{
    std::vector<Nal> nals = Nals(d, hevc);
    std::vector<uint8_t> out;
    for (size_t k = 0; k < nals.size(); ++k) {
        size_t end = k + 1 < nals.size() ? nals[k + 1].at : d.size();
        bool sei = hevc ? (nals[k].type == 39 || nals[k].type == 40) : nals[k].type == 6;
        if (!sei) {
            out.insert(out.end(), d.begin() + static_cast<long>(nals[k].at), d.begin() + static_cast<long>(end));
        }
    }
    return out;
}

struct Packet {
    std::vector<uint8_t> data;
    bool key;
};

std::vector<Packet> Encode(const char *encoder)
{
    std::vector<Packet> out;
    const AVCodec *codec = avcodec_find_encoder_by_name(encoder);
    if (codec == nullptr) {
        return out;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = kW;
    ctx->height = kH;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 30};
    ctx->framerate = {30, 1};
    ctx->gop_size = 6;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    (void)av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    (void)av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (std::strcmp(encoder, "libx265") == 0) {
        (void)av_opt_set(ctx->priv_data, "x265-params", "log-level=error:repeat-headers=1:open-gop=0", 0);
    }
#if defined(__SANITIZE_ADDRESS__)
    // libx265 keeps some of what its encoder opens until the process ends.
    __lsan_disable();
#endif
    int opened = avcodec_open2(ctx, codec, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (opened != 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame *f = av_frame_alloc();
    f->format = ctx->pix_fmt;
    f->width = kW;
    f->height = kH;
    (void)av_frame_get_buffer(f, 0);
    AVPacket *pkt = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.push_back({std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
    };
    for (int n = 0; n < kFrames; ++n) {
        (void)av_frame_make_writable(f);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(x + y + n * 3);
            }
        }
        for (int y = 0; y < kH / 2; ++y) {
            std::memset(f->data[1] + y * f->linesize[1], 128 + n, kW / 2);
            std::memset(f->data[2] + y * f->linesize[2], 64, kW / 2);
        }
        f->pts = n;
        (void)avcodec_send_frame(ctx, f);
        drain();
    }
    (void)avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

// Decodes the byte stream; the size of every frame.
std::vector<std::pair<int, int>> Decode(AVCodecID id, const std::vector<uint8_t> &stream)
{
    std::vector<std::pair<int, int>> sizes;
    const AVCodec *codec = avcodec_find_decoder(id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (avcodec_open2(ctx, codec, nullptr) != 0) {
        avcodec_free_context(&ctx);
        return sizes;
    }
    AVCodecParserContext *parser = av_parser_init(id);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *f = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, f) == 0) {
            sizes.emplace_back(f->width, f->height);
        }
    };
    std::vector<uint8_t> padded(stream);
    padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0u);
    const uint8_t *p = padded.data();
    int left = static_cast<int>(stream.size());
    while (left > 0) {
        int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        p += used;
        left -= used;
        if (pkt->size > 0) {
            (void)avcodec_send_packet(ctx, pkt);
            receive();
        }
    }
    (void)av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (pkt->size > 0) {
        (void)avcodec_send_packet(ctx, pkt);
        receive();
    }
    (void)avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&f);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return sizes;
}

class EncoderPeerTest : public CodecTaskTest,
                        public ::testing::WithParamInterface<bool> { // true: H.265
protected:
    void SetUp() override
    {
        CodecTaskTest::SetUp();
        OsSem *sem = JBXV_CodecGetEncSemByIdx(kIdx);
        JBXV_sm_p(sem);
        JBXV_CodecDeInitEncInfo(kIdx);
        // A configured record is all the output callbacks need.
        JbxvEncMgnt *r = JBXV_CodecGetEncMgntByIdx(kIdx);
        r->encNo = kIdx;
        r->config[kCfgEncFrmRate] = 30u;
        r->config[kCfgWidth] = kW;
        r->config[kCfgHeight] = kH;
        r->timeStep = 3000u;
        JBXV_sm_v(sem);
    }
    void TearDown() override
    {
        OsSem *sem = JBXV_CodecGetEncSemByIdx(kIdx);
        JBXV_sm_p(sem);
        JBXV_CodecDeInitEncInfo(kIdx);
        JBXV_sm_v(sem);
        CodecTaskTest::TearDown();
    }
    static constexpr uint32_t kIdx = 11u;
};

TEST_P(EncoderPeerTest, EveryWrappedFrameDecodes)
{
    const bool hevc = GetParam();
    std::vector<Packet> packets = Encode(hevc ? "libx265" : "libx264");
    ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames)) << "encoder not available";
    auto cb = hevc ? JBXV_CodecH265EncOutPutStream : JBXV_CodecEncOutPutStream;
    size_t sent = 0;
    for (const Packet &p : packets) {
        std::vector<uint8_t> data = WithoutSei(p.data, hevc);
        VyraVideoCodecEncStreamInfo info{};
        if (p.key && !hevc) {
            // The plug-in's parameter-set output before the I frame: the SPS and the PPS.
            std::vector<Nal> nals = Nals(data, false);
            size_t slice = 0;
            for (const Nal &n : nals) {
                if (n.type == 5) {
                    slice = n.at;
                    break;
                }
            }
            std::vector<uint8_t> ps(data.begin(), data.begin() + static_cast<long>(slice));
            info.pStmBuffer = ps.data();
            info.stmBuffSize = static_cast<uint32_t>(ps.size());
            info.eFrameType = 3u;
            ASSERT_EQ(cb(static_cast<int>(kIdx), &info, 0), 0);
        }
        info.pStmBuffer = data.data();
        info.stmBuffSize = static_cast<uint32_t>(data.size());
        info.eFrameType = p.key ? 2u : 0u;
        std::string kinds;
        for (const Nal &n : Nals(data, hevc)) {
            kinds += std::to_string(n.type) + " ";
        }
        SCOPED_TRACE("packet " + std::to_string(sent) + (p.key ? " key: " : ": ") + kinds);
        ASSERT_EQ(cb(static_cast<int>(kIdx), &info, 0), 0);
        ++sent;
        // The pool is bounded: let VSPS take each frame before the next.
        ASSERT_EQ(InboxOf(TASKIDX_VSPS).WaitCount(sent).size(), sent);
    }
    std::vector<uint8_t> stream;
    for (const Got &g : InboxOf(TASKIDX_VSPS).Items()) {
        ASSERT_GE(g.data.size(), VYRA_VIDEO_ENC_FRAME_HEAD_LEN);
        uint32_t payload = 0;
        std::memcpy(&payload, g.data.data() + 12, 4);
        ASSERT_EQ(payload + VYRA_VIDEO_ENC_FRAME_HEAD_LEN, g.data.size());
        stream.insert(stream.end(), g.data.begin() + VYRA_VIDEO_ENC_FRAME_HEAD_LEN, g.data.end());
    }
    std::vector<std::pair<int, int>> sizes = Decode(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, stream);
    ASSERT_EQ(sizes.size(), static_cast<size_t>(kFrames));
    for (const auto &s : sizes) {
        EXPECT_EQ(s, std::make_pair(kW, kH));
    }
}

INSTANTIATE_TEST_SUITE_P(H264AndH265, EncoderPeerTest, ::testing::Values(false, true));

}  // namespace encoder_peer
}  // namespace codec_task_test
