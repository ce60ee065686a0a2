// The encoder library on its own: what it emits per picture, how control records change it, the
// frame control's buffer, and that libavcodec decodes what it makes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include "iqv264e.h"

namespace {

struct Nal {
    uint32_t type, priority, first, last;
};

struct Sink {
    std::vector<Nal> nals;
    std::vector<uint8_t> stream;
};
Sink g_sink;

void Output(unsigned int, int, IQV264E_NAL *nal)
{
    g_sink.nals.push_back({nal->type, nal->priority, nal->first, nal->last});
    g_sink.stream.insert(g_sink.stream.end(), nal->data, nal->data + nal->size);
}

class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sink = Sink();
        IQV264E_INIT_PARAM init;
        std::memset(&init, 0, sizeof(init));
        init.width = 320;
        init.height = 240;
        init.outputFunc = Output;
        ASSERT_EQ(IQV264E_Create(&m_handle, &init), 0);
        m_ctrl = Ctrl(320, 240, 500, 0, 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(IQV264E_Delete(m_handle), 0);
    }
    static IQV264E_CTRL_PARAM Ctrl(uint32_t w, uint32_t h, uint32_t kbps, uint32_t content, uint32_t layers)
    {
        IQV264E_CTRL_PARAM c;
        std::memset(&c, 0, sizeof(c));
        c.width = w;
        c.height = h;
        c.stride = w;
        c.bitRate = kbps;
        c.maxBitRate = kbps;
        c.frameRate = 30.0f;
        c.profile = 77;
        c.rcType = IQV264E_RC_CBR;
        c.screenContent = content;
        c.temporalLayers = layers;
        c.minQp = 10;
        c.maxQp = 48;
        return c;
    }
    // A picture with a moving gradient and noise of the given strength.
    IQV264E_OUTARGS Encode(uint32_t w, uint32_t h, uint32_t n, bool idr = false, uint32_t noise = 8)
    {
        std::vector<uint8_t> pic(w * h * 3 / 2);
        uint32_t seed = n * 2654435761u + 1;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                pic[y * w + x] = static_cast<uint8_t>((x + y + n * 3) % 200 + (seed >> 24) % (noise + 1));
            }
        }
        std::memset(pic.data() + w * h, 128, w * h / 2);
        IQV264E_INARGS in;
        std::memset(&in, 0, sizeof(in));
        in.plane[0] = pic.data();
        in.plane[1] = pic.data() + w * h;
        in.plane[2] = pic.data() + w * h + w * h / 4;
        in.forceIdr = idr ? 1 : 0;
        IQV264E_OUTARGS out;
        std::memset(&out, 0, sizeof(out));
        EXPECT_EQ(IQV264E_Encode(m_handle, &in, &out), 0);
        return out;
    }
    // Pictures libavcodec decodes from the stream and the size of the last one.
    static int Decode(const std::vector<uint8_t> &stream, int *w, int *h)
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_H264);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        int count = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                ++count;
                *w = frame->width;
                *h = frame->height;
            }
        };
        const uint8_t *data = stream.data();
        size_t left = stream.size();
        while (left > 0) {
            int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, data, static_cast<int>(left),
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            data += used;
            left -= static_cast<size_t>(used);
            if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) == 0) {
                drain();
            }
        }
        av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (pkt->size > 0 && avcodec_send_packet(ctx, pkt) == 0) {
            drain();
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&pkt);
        av_parser_close(parser);
        avcodec_free_context(&ctx);
        return count;
    }

    void *m_handle = nullptr;
    IQV264E_CTRL_PARAM m_ctrl;
};

TEST_F(Library, IdrCarriesParameterSetsAndOnlyThePicturesUnitsAreFlagged)
{
    ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &m_ctrl), 0);
    IQV264E_OUTARGS first = Encode(320, 240, 0);
    EXPECT_EQ(first.frameType, 3u);
    EXPECT_EQ(first.frameSize, g_sink.stream.size());
    ASSERT_GE(g_sink.nals.size(), 3u);
    EXPECT_EQ(g_sink.nals[0].type, 7u);
    EXPECT_EQ(g_sink.nals[1].type, 8u);
    EXPECT_EQ(g_sink.nals[0].first + g_sink.nals[0].last + g_sink.nals[1].first + g_sink.nals[1].last, 0u);
    EXPECT_EQ(g_sink.nals[2].type, 5u);
    EXPECT_EQ(g_sink.nals[2].first, 1u);
    EXPECT_EQ(g_sink.nals.back().last, 1u);
    EXPECT_EQ(g_sink.stream[0] + g_sink.stream[1] + g_sink.stream[2], 0);
    EXPECT_EQ(g_sink.stream[3], 1); // four-byte start codes

    g_sink.nals.clear();
    IQV264E_OUTARGS p = Encode(320, 240, 1);
    EXPECT_EQ(p.frameType, 0u);
    EXPECT_EQ(g_sink.nals.front().type, 1u);
    g_sink.nals.clear();
    IQV264E_OUTARGS forced = Encode(320, 240, 2, true);
    EXPECT_EQ(forced.frameType, 3u);
    EXPECT_EQ(g_sink.nals[0].type, 7u);
    EXPECT_GT(forced.qp, 0u);
    EXPECT_LE(forced.qp, 51u);
    int w = 0, h = 0;
    EXPECT_EQ(Decode(g_sink.stream, &w, &h), 3);
}

// A requested IDR that the fine step makes too dear (noise at a low rate): an IDR all the same,
// within the refresh's budget. Noise the library cannot code at that step at all: the IDR of an
// encoder opened afresh. Either way the stream goes on decodable.
TEST_F(Library, RequestedIdrTooDearForTheFineStepComesUnderTheRateControl)
{
    for (uint32_t noise : {40u, 250u}) {
        SCOPED_TRACE(noise);
        g_sink = Sink();
        IQV264E_CTRL_PARAM c = Ctrl(noise == 40u ? 320u : 336u, 240, 200, 0, 1); // a fresh encoder each
        ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0);
        for (uint32_t n = 0; n < 10; ++n) {
            Encode(c.width, 240, n, false, noise);
        }
        const size_t before = g_sink.stream.size();
        IQV264E_OUTARGS forced = Encode(c.width, 240, 10, true, noise);
        EXPECT_EQ(forced.frameType, 3u);
        EXPECT_GT(forced.qp, 12u);
        EXPECT_EQ(forced.frameSize, g_sink.stream.size() - before);
        if (noise == 40u) {
            EXPECT_LE(forced.frameSize * 8u, 100000u);
        }
        EXPECT_EQ(Encode(c.width, 240, 11, false, noise).frameType, 0u);
        int w = 0, h = 0;
        EXPECT_EQ(Decode(g_sink.stream, &w, &h), 12);
    }
}

TEST_F(Library, RateChangeStaysInTheStreamSizeChangeReopens)
{
    ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &m_ctrl), 0);
    Encode(320, 240, 0);
    Encode(320, 240, 1);
    m_ctrl.bitRate = m_ctrl.maxBitRate = 200;
    ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &m_ctrl), 0);
    EXPECT_EQ(Encode(320, 240, 2).frameType, 0u); // a new rate needs no new IDR
    m_ctrl.frameRate = 15.0f;
    ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &m_ctrl), 0);
    EXPECT_EQ(Encode(320, 240, 3).frameType, 0u);
    IQV264E_CTRL_PARAM bigger = Ctrl(640, 480, 500, 0, 1);
    ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &bigger), 0);
    EXPECT_EQ(Encode(640, 480, 4).frameType, 3u);
    int w = 0, h = 0;
    EXPECT_EQ(Decode(g_sink.stream, &w, &h), 5);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(Library, ThreeTemporalLayersNumberThePictures)
{
    IQV264E_CTRL_PARAM c = Ctrl(320, 240, 500, 0, 3);
    ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0);
    std::vector<uint32_t> ids;
    for (uint32_t n = 0; n < 8; ++n) {
        g_sink.nals.clear();
        Encode(320, 240, n);
        ids.push_back(g_sink.nals.back().priority);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 2, 1, 2, 0, 2, 1, 2}));
}

TEST_F(Library, LowerRateMeansHigherQp)
{
    const uint32_t rates[] = {2000, 100};
    uint32_t qp[2] = {0, 0};
    for (int r = 0; r < 2; ++r) {
        IQV264E_CTRL_PARAM c = Ctrl(320, 240, rates[r], 0, 1);
        c.width = r == 0 ? 320 : 322; // a new shape: a fresh encoder for each rate
        ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0);
        uint32_t sum = 0;
        for (uint32_t n = 0; n < 30; ++n) {
            sum += Encode(c.width, 240, n, false, 40).qp;
        }
        qp[r] = sum / 30;
    }
    EXPECT_GT(qp[1], qp[0] + 5);
}

TEST_F(Library, FrameControlDropsWhileTheRateBufferIsFull)
{
    IQV264E_CTRL_PARAM c = Ctrl(320, 240, 50, 0, 1);
    c.minQp = 10;
    c.maxQp = 12; // every picture far above 50 kbit/s
    ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0);
    IQV264E_FC_INFO fc;
    std::memset(&fc, 0, sizeof(fc));
    int drops = 0, encoded = 0;
    for (uint32_t n = 0; n < 60; ++n) {
        IQV264E_OUTARGS out;
        std::memset(&out, 0, sizeof(out));
        if (IQV264E_FrameControl(m_handle, &out, &fc) == 1) {
            EXPECT_EQ(out.frameSize, 1u);
            ++drops;
            continue;
        }
        Encode(320, 240, n, false, 60);
        ++encoded;
    }
    EXPECT_GT(drops, 0);
    EXPECT_GT(encoded, 0);
}

// A large picture is coded one slice per thread, on at most half the processors the encoding
// thread may run on (up to four): confined to one or two processors it is one slice.
TEST_F(Library, ThreadsFollowTheProcessorsTheCallerMayRunOn)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &all)) {
            cpus.push_back(i);
        }
    }
    const struct {
        size_t allowed;
        size_t slices;
    } cases[] = {{1, 1}, {2, 1}, {4, 2}, {6, 3}, {8, 4}, {12, 4}};
    for (const auto &k : cases) {
        if (k.allowed > cpus.size()) {
            continue;
        }
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < k.allowed; ++i) {
            CPU_SET(cpus[i], &some);
        }
        bool confined = false;
        // The encoder is opened and run on a thread of its own, confined to `allowed` processors.
        std::thread coder([&] {
            if (sched_setaffinity(0, sizeof(some), &some) != 0) {
                return;
            }
            confined = true;
            EXPECT_EQ(IQV264E_Delete(m_handle), 0);
            IQV264E_INIT_PARAM init;
            std::memset(&init, 0, sizeof(init));
            init.width = 1920;
            init.height = 1080;
            init.outputFunc = Output;
            m_handle = nullptr;
            ASSERT_EQ(IQV264E_Create(&m_handle, &init), 0);
            IQV264E_CTRL_PARAM c = Ctrl(1920, 1080, 8192, 0, 1);
            ASSERT_EQ(IQV264E_Control(m_handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0);
            g_sink = Sink();
            Encode(1920, 1080, 0);
        });
        coder.join();
        ASSERT_TRUE(confined) << k.allowed;
        const size_t slices = static_cast<size_t>(
            std::count_if(g_sink.nals.begin(), g_sink.nals.end(), [](const Nal &n) { return n.type == 5; }));
        EXPECT_EQ(slices, k.slices) << k.allowed << " processors";
    }
}

TEST(LibraryInput, BadCallsFail)
{
    IQV264E_INIT_PARAM init;
    std::memset(&init, 0, sizeof(init));
    void *handle = nullptr;
    EXPECT_NE(IQV264E_Create(&handle, &init), 0); // no output callback
    EXPECT_NE(IQV264E_Create(nullptr, &init), 0);
    init.outputFunc = Output;
    init.width = 320;
    init.height = 240;
    ASSERT_EQ(IQV264E_Create(&handle, &init), 0);
    IQV264E_CTRL_PARAM c;
    std::memset(&c, 0, sizeof(c));
    EXPECT_NE(IQV264E_Control(handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0); // zero size
    c.width = 321;
    c.height = 240;
    c.bitRate = 100;
    c.frameRate = 30.0f;
    EXPECT_NE(IQV264E_Control(handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0); // odd width
    IQV264E_INARGS in;
    std::memset(&in, 0, sizeof(in));
    IQV264E_OUTARGS out;
    EXPECT_NE(IQV264E_Encode(handle, &in, &out), 0); // not set up
    EXPECT_EQ(IQV264E_Delete(handle), 0);
    EXPECT_NE(IQV264E_Delete(nullptr), 0);
}

} // namespace

// ---- The QP reader against an independent encoder --------------------------------------------

extern "C" {
#include <x264.h>
}

#include "slice_qp.h"

namespace {

// x264 at one fixed QP for every picture type; the reader must find that QP in every slice.
TEST(SliceQp, ReadsTheQpThatX264Used)
{
    for (int wantQp : {18, 30, 44}) {
        for (int cabac : {0, 1}) {
            x264_param_t p;
            ASSERT_EQ(x264_param_default_preset(&p, "ultrafast", "zerolatency"), 0);
            p.i_threads = 1;
            p.i_width = 160;
            p.i_height = 96;
            p.i_csp = X264_CSP_I420;
            p.rc.i_rc_method = X264_RC_CQP;
            p.rc.i_qp_constant = wantQp;
            p.rc.f_ip_factor = 1.0f;
            p.rc.f_pb_factor = 1.0f;
            p.b_cabac = cabac;
            p.i_log_level = X264_LOG_NONE;
            p.b_repeat_headers = 1;
            p.b_annexb = 1;
            x264_t *enc = x264_encoder_open(&p);
            ASSERT_NE(enc, nullptr);
            x264_picture_t pic, out;
            ASSERT_EQ(x264_picture_alloc(&pic, X264_CSP_I420, 160, 96), 0);
            SliceQpContext ctx;
            int slices = 0;
            for (int n = 0; n < 6; ++n) {
                for (int i = 0; i < 160 * 96; ++i) {
                    pic.img.plane[0][i] = static_cast<uint8_t>((i * 7 + n * 13) ^ (i >> 5));
                }
                std::memset(pic.img.plane[1], 100, 80 * 48);
                std::memset(pic.img.plane[2], 150, 80 * 48);
                pic.i_pts = n;
                x264_nal_t *nals;
                int count;
                ASSERT_GE(x264_encoder_encode(enc, &nals, &count, &pic, &out), 0);
                for (int k = 0; k < count; ++k) {
                    uint32_t qp = 0;
                    if (SliceQpFeed(ctx, nals[k].p_payload, static_cast<size_t>(nals[k].i_payload), &qp)) {
                        EXPECT_EQ(qp, static_cast<uint32_t>(wantQp)) << "cabac " << cabac;
                        ++slices;
                    }
                }
            }
            EXPECT_EQ(slices, 6) << wantQp << " cabac " << cabac;
            x264_picture_clean(&pic);
            x264_encoder_close(enc);
        }
    }
}

// Bits of a unit's payload, written as the H.264 syntax orders them, then escaped the way a
// byte stream carries them (00 00 0x with x <= 3 gets a 03 put in).
class UnitWriter {
public:
    void U(uint32_t n, uint32_t v)
    {
        for (uint32_t i = n; i-- > 0;) {
            m_bits.push_back(((v >> i) & 1u) != 0);
        }
    }
    void Ue(uint32_t v)
    {
        uint32_t len = 0;
        while (((v + 1) >> (len + 1)) != 0) {
            ++len;
        }
        U(len, 0);
        U(len + 1, v + 1);
    }
    void Se(int32_t v) { Ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }
    // Start code, header byte, the escaped payload with its stop bit; *escapes counts the 03s.
    std::vector<uint8_t> Unit(uint8_t header, int *escapes)
    {
        U(1, 1);
        while (m_bits.size() % 8 != 0) {
            U(1, 0);
        }
        std::vector<uint8_t> out = {0, 0, 0, 1, header};
        int zeros = 0;
        for (size_t i = 0; i < m_bits.size(); i += 8) {
            uint8_t b = 0;
            for (size_t k = 0; k < 8; ++k) {
                b = static_cast<uint8_t>(b << 1 | (m_bits[i + k] ? 1 : 0));
            }
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                ++*escapes;
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<bool> m_bits;
};

// Headers whose fields run into long stretches of zero bits (16-bit frame numbers and picture
// order counts of 0, a picture set number of 0...) carry emulation-prevention bytes inside the
// header itself: the reader skips them there and still finds each slice's QP, and it reads only
// the header of a slice whose payload runs on for a whole picture.
TEST(SliceQp, ReadsHeadersThroughEmulationPrevention)
{
    struct Case {
        uint32_t frameNum, pocLsb;
        int32_t picInitQpMinus26, qpDelta;
        uint32_t want;
    } const cases[] = {
        {0, 0, 0, 0, 26}, {0, 0, -26, 12, 12}, {0, 3, 10, -4, 32}, {0x100, 0, 0, 17, 43}, {0, 0, 25, -25, 26},
    };
    for (const Case &c : cases) {
        int escapes = 0;
        UnitWriter sps;
        sps.U(8, 66); // Baseline
        sps.U(8, 0);  // constraint flags
        sps.U(8, 0);  // level (none: a zero byte of its own)
        sps.Ue(0);    // sps id
        sps.Ue(12);   // frame numbers of 16 bits
        sps.Ue(0);    // picture order type 0
        sps.Ue(12);   // its counts of 16 bits
        sps.Ue(1);    // reference frames
        sps.U(1, 0);
        sps.Ue(119); // 1920 wide
        sps.Ue(67);  // 1088 high
        sps.U(1, 1); // frames only
        sps.U(1, 1);
        sps.U(1, 0);
        sps.U(1, 0);
        UnitWriter pps;
        pps.Ue(0);
        pps.Ue(0);
        pps.U(1, 0); // CAVLC
        pps.U(1, 0);
        pps.Ue(0); // one slice group
        pps.Ue(0);
        pps.Ue(0);
        pps.U(1, 0);
        pps.U(2, 0);
        pps.Se(c.picInitQpMinus26);
        pps.Se(0);
        pps.Se(0);
        pps.U(1, 1);
        pps.U(1, 0);
        pps.U(1, 0);
        UnitWriter slice;
        slice.Ue(0); // first macroblock
        slice.Ue(5); // P
        slice.Ue(0); // pps id
        slice.U(16, c.frameNum);
        slice.U(16, c.pocLsb);
        slice.U(1, 0); // no reference count override
        slice.U(1, 0); // no list modification
        slice.U(1, 0); // sliding window marking
        slice.Se(c.qpDelta);
        slice.Ue(1); // deblocking off
        // The coded macroblocks: a picture's worth of bytes, zero runs among them.
        for (int i = 0; i < 200000; ++i) {
            slice.U(8, (i % 5) == 0 ? 1u : 0u);
        }
        const std::vector<uint8_t> s = sps.Unit(0x67, &escapes);
        const std::vector<uint8_t> p = pps.Unit(0x68, &escapes);
        const std::vector<uint8_t> u = slice.Unit(0x41, &escapes);
        // The header (its first bytes after the unit's own) holds an escape.
        bool escaped = false;
        for (size_t i = 5; i + 2 < 13; ++i) {
            escaped = escaped || (u[i] == 0 && u[i + 1] == 0 && u[i + 2] == 3);
        }
        ASSERT_TRUE(escaped) << c.want;
        SliceQpContext ctx;
        uint32_t qp = 0;
        EXPECT_FALSE(SliceQpFeed(ctx, s.data(), s.size(), &qp));
        EXPECT_FALSE(SliceQpFeed(ctx, p.data(), p.size(), &qp));
        ASSERT_TRUE(SliceQpFeed(ctx, u.data(), u.size(), &qp)) << c.want;
        EXPECT_EQ(qp, c.want);
        // Cut inside the header, the slice gives no answer.
        EXPECT_FALSE(SliceQpFeed(ctx, u.data(), 9, &qp));
    }
}

} // namespace

namespace {

// A desktop-like 1080p picture: colour bars, fine text-like detail on a 16-pixel grid and a
// moving square, the kind of content a shared screen shows.
// The screen without its moving box, drawn once for all of a run's pictures (sample by sample,
// unoptimised, it cost more than coding the picture).
const std::vector<uint8_t> &ScreenBackground(uint32_t w, uint32_t h)
{
    static std::vector<uint8_t> page;
    static uint32_t pageW = 0, pageH = 0;
    if (pageW == w && pageH == h) {
        return page;
    }
    page.assign(w * h * 3 / 2, 128);
    uint8_t *out = page.data();
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v = static_cast<uint8_t>(40 + (x * 8 / w) * 25);
            if (y >= h / 3) {
                // Glyph-like strokes: each 16x16 cell a few one-pixel lines that differ by cell.
                uint32_t cell = (x / 16) * 131 + (y / 16) * 71;
                uint32_t cx = x % 16, cy = y % 16;
                bool ink = (cx == (cell % 11) + 2 && cy > 2 && cy < 13) || (cy == (cell % 7) + 4 && cx > 2 && cx < 12);
                v = ink ? 20 : 235;
            }
            out[y * w + x] = v;
        }
    }
    pageW = w;
    pageH = h;
    return page;
}

void DrawScreen(std::vector<uint8_t> &pic, uint32_t w, uint32_t h, uint32_t n)
{
    pic = ScreenBackground(w, h);
    const uint32_t sx = (n * 12) % (w - 64), sy = h / 4;
    for (uint32_t y = sy; y < sy + 64; ++y) {
        std::memset(pic.data() + y * w + sx, 16, 64);
    }
}

// Summed as integers through row pointers (exactly the sum of doubles at these sizes).
double LumaPsnr(const uint8_t *a, const uint8_t *b, uint32_t w, uint32_t h, int bStride)
{
    int64_t sum = 0;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t *ra = a + static_cast<size_t>(y) * w, *rb = b + static_cast<ptrdiff_t>(y) * bStride;
        for (uint32_t x = 0; x < w; ++x) {
            const int d = ra[x] - rb[x];
            sum += d * d;
        }
    }
    const double se = static_cast<double>(sum);
    return se == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * w * h / se);
}

struct Coded {
    std::vector<uint8_t> bytes;
    uint32_t frameType = 0, qp = 0;
};
std::vector<uint8_t> g_picture;

void OutputPicture(unsigned int, int, IQV264E_NAL *nal)
{
    g_picture.insert(g_picture.end(), nal->data, nal->data + nal->size);
}

} // namespace

// A shared screen at its full rate: every picture the device asks for anew (an IDR on request)
// must look as good as the pictures around it, not be starved to the budget of one P picture.
class LibraryScreen : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LibraryScreen, RequestedIdrKeepsTheQualityOfTheShare)
{
    constexpr uint32_t kW = 1920, kH = 1080, kPictures = 75, kForced[] = {30, 55};
    IQV264E_INIT_PARAM init;
    std::memset(&init, 0, sizeof(init));
    init.width = kW;
    init.height = kH;
    init.outputFunc = OutputPicture;
    void *handle = nullptr;
    ASSERT_EQ(IQV264E_Create(&handle, &init), 0);
    IQV264E_CTRL_PARAM c;
    std::memset(&c, 0, sizeof(c));
    c.width = kW;
    c.height = kH;
    c.stride = kW;
    c.bitRate = c.maxBitRate = 8192;
    c.frameRate = 30.0f;
    c.profile = 66;
    c.rcType = IQV264E_RC_CBR;
    c.screenContent = GetParam();
    c.temporalLayers = 1;
    c.minQp = 16;
    c.maxQp = 43;
    ASSERT_EQ(IQV264E_Control(handle, IQVVIDEO_ALG_CMD_SET_PARAMS, &c), 0);

    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    std::vector<uint8_t> pic;
    IQV264E_FC_INFO fc;
    std::memset(&fc, 0, sizeof(fc));
    double worstIdr = 99.0, worstP = 99.0;
    uint64_t bits = 0;
    int idrs = 0;
    for (uint32_t n = 0; n < kPictures; ++n) {
        DrawScreen(pic, kW, kH, n);
        const bool force = n == kForced[0] || n == kForced[1];
        IQV264E_OUTARGS out;
        std::memset(&out, 0, sizeof(out));
        if (!force && IQV264E_FrameControl(handle, &out, &fc) == 1) {
            continue;
        }
        IQV264E_INARGS in;
        std::memset(&in, 0, sizeof(in));
        in.plane[0] = pic.data();
        in.plane[1] = pic.data() + kW * kH;
        in.plane[2] = pic.data() + kW * kH * 5 / 4;
        in.forceIdr = force ? 1u : 0u;
        g_picture.clear();
        ASSERT_EQ(IQV264E_Encode(handle, &in, &out), 0);
        if (g_picture.empty()) {
            continue;
        }
        bits += g_picture.size() * 8u;
        pkt->data = g_picture.data();
        pkt->size = static_cast<int>(g_picture.size());
        ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0);
        ASSERT_EQ(avcodec_receive_frame(ctx, frame), 0) << "picture " << n;
        const double psnr = LumaPsnr(pic.data(), frame->data[0], kW, kH, frame->linesize[0]);
        if (force) {
            EXPECT_EQ(out.frameType, 3u) << "picture " << n;
            worstIdr = std::min(worstIdr, psnr);
            ++idrs;
        } else if (n > 10) {
            worstP = std::min(worstP, psnr);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    EXPECT_EQ(IQV264E_Delete(handle), 0);
    EXPECT_EQ(idrs, 2);
    EXPECT_GE(worstIdr, 40.0);
    EXPECT_GE(worstIdr, worstP - 3.0) << "a requested IDR below the pictures before it";
    // Half a second of the rate at most for each refresh, over the pictures around them.
    EXPECT_LE(double(bits) / (kPictures / 30.0), 8192e3);
}

// The share's main stream codes in the camera mode, a content stream in the screen mode.
INSTANTIATE_TEST_SUITE_P(Modes, LibraryScreen, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t> &i) { return i.param == 0 ? "camera" : "screen"; });
