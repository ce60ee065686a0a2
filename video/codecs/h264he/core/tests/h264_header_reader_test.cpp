// The frame_num check on hand-made bitstreams (written with an Exp-Golomb writer of the test's
// own) and on real x264 streams access unit by access unit, the reader primitives, and two
// encoders' streams checked at once.
#include <gtest/gtest.h>

#include <cstdint>

#include <x264.h>

#include <cstring>
#include <thread>
#include <vector>

#include "h264_header_reader.h"

namespace {

class BitWriter {
public:
    void U(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            Bit((v >> i) & 1u);
        }
    }
    void Ue(uint32_t v)
    {
        uint64_t x = static_cast<uint64_t>(v) + 1;
        int len = 0;
        while ((x >> len) > 1) {
            ++len;
        }
        U(0, len);
        for (int i = len; i >= 0; --i) {
            Bit(static_cast<uint32_t>((x >> i) & 1u));
        }
    }
    void Se(int32_t v) { Ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }
    std::vector<uint8_t> Bytes()
    {
        std::vector<uint8_t> out = m_bytes;
        if (m_bits != 0) {
            out.push_back(static_cast<uint8_t>(m_cur << (8 - m_bits)));
        }
        return out;
    }

private:
    void Bit(uint32_t b)
    {
        m_cur = static_cast<uint8_t>((m_cur << 1) | b);
        if (++m_bits == 8) {
            m_bytes.push_back(m_cur);
            m_cur = 0;
            m_bits = 0;
        }
    }
    std::vector<uint8_t> m_bytes;
    uint8_t m_cur = 0;
    int m_bits = 0;
};

void Append(std::vector<uint8_t> &au, uint8_t header, const std::vector<uint8_t> &payload)
{
    const uint8_t sc[] = {0, 0, 0, 1};
    au.insert(au.end(), sc, sc + 4);
    au.push_back(header);
    au.insert(au.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> Sps(uint32_t profile, uint32_t log2MaxFrameNumMinus4, bool scaling = false)
{
    BitWriter w;
    w.U(profile, 8);
    w.U(0, 8); // constraint flags and reserved bits
    w.U(40, 8);
    w.Ue(0);
    if (profile == 100) {
        w.Ue(1); // 4:2:0
        w.Ue(0);
        w.Ue(0);
        w.U(0, 1);
        w.U(scaling ? 1 : 0, 1);
        if (scaling) {
            for (int i = 0; i < 8; ++i) {
                w.U(i == 0 || i == 6 ? 1 : 0, 1);
                if (i == 0 || i == 6) {
                    const int size = i < 6 ? 16 : 64;
                    for (int j = 0; j < size; ++j) {
                        w.Se(j == 0 ? 8 : 0); // a flat list: every delta after the first is 0
                    }
                }
            }
        }
    }
    w.Ue(log2MaxFrameNumMinus4);
    w.Ue(0); // pic_order_cnt_type and the rest: never read
    return w.Bytes();
}

std::vector<uint8_t> Slice(uint32_t frameNum, int bits)
{
    BitWriter w;
    w.Ue(0); // first_mb_in_slice
    w.Ue(7); // slice_type
    w.Ue(0); // pic_parameter_set_id
    w.U(frameNum, bits);
    w.U(1, 1);
    return w.Bytes();
}

std::vector<uint8_t> IdrAu(uint32_t profile, uint32_t frameNum = 0, uint32_t log2 = 0, bool scaling = false)
{
    std::vector<uint8_t> au;
    Append(au, 0x67, Sps(profile, log2, scaling));
    Append(au, 0x68, {0xCE, 0x38, 0x80});
    Append(au, 0x65, Slice(frameNum, static_cast<int>(log2 + 4)));
    return au;
}

std::vector<uint8_t> SliceAu(uint32_t frameNum, int bits = 4, uint8_t header = 0x41)
{
    std::vector<uint8_t> au;
    Append(au, header, Slice(frameNum, bits));
    return au;
}

bool Check(H264HeaderReader &r, const std::vector<uint8_t> &au)
{
    return r.ParseH26x(au.data(), static_cast<unsigned>(au.size()));
}

TEST(H264HeHeaderReader, PrimitivesReadTheCodesAndZerosPastTheEnd)
{
    BitWriter w;
    w.Ue(0);
    w.Ue(1);
    w.Ue(2);
    w.Ue(254);
    w.Se(3);
    w.Se(-3);
    w.U(1, 1); // te(1) of 0
    w.Ue(5);   // te(5)
    std::vector<uint8_t> b = w.Bytes();
    BsType bs;
    BsInit(&bs, b.data(), static_cast<unsigned>(b.size()));
    EXPECT_EQ(BsReadUe(&bs), 0u);
    EXPECT_EQ(BsReadUe(&bs), 1u);
    EXPECT_EQ(BsReadUe(&bs), 2u);
    EXPECT_EQ(BsReadUe(&bs), 254u);
    EXPECT_EQ(BsReadSe(&bs), 3);
    EXPECT_EQ(BsReadSe(&bs), -3);
    EXPECT_EQ(BsReadTe(&bs, 1), 0u);
    EXPECT_EQ(BsReadTe(&bs, 5), 5u);
    EXPECT_EQ(BsReadTe(&bs, 0), 0u);
    EXPECT_EQ(BsReadU(&bs, 0), 0u);
    // Past the end: zeros, and a prefix that meets the end stops there.
    BsType empty;
    const uint8_t one = 0x00;
    BsInit(&empty, &one, 1);
    EXPECT_EQ(BsReadUe(&empty), 127u); // 8 zero bits, the last standing in for the 1: n = 7
    EXPECT_EQ(BsReadU(&empty, 20), 0u);
    const uint8_t zeros[8] = {};
    BsType many;
    BsInit(&many, zeros, sizeof(zeros));
    EXPECT_EQ(BsReadUe(&many), 0x7FFFFFFFu); // 32 zeros end the prefix, n = 31, then 31 zero bits
}

TEST(H264HeHeaderReader, FrameNumSequenceTable)
{
    struct Step {
        std::vector<uint8_t> au;
        bool pass;
    };
    const Step steps[] = {
        {IdrAu(100), true},        // IDR frame_num 0 stored
        {SliceAu(1), true},
        {SliceAu(1, 4, 0x01), true}, // a non-reference slice repeats the number
        {SliceAu(2), true},
        {SliceAu(4), false},       // a gap
        {SliceAu(3), true},        // the last accepted was 2
        {SliceAu(15), false},
    };
    H264HeaderReader r;
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        EXPECT_EQ(Check(r, steps[i].au), steps[i].pass) << "step " << i;
    }
    EXPECT_EQ(r.GetState().frameNumBits, 4u);
    EXPECT_EQ(r.GetState().lastFrameNum, 3u);
    EXPECT_EQ(r.GetState().sliceCount, 4u);
}

TEST(H264HeHeaderReader, WrapAfterTheLargestFrameNumPasses)
{
    H264HeaderReader r;
    ASSERT_TRUE(Check(r, IdrAu(100)));
    for (uint32_t f = 1; f < 16; ++f) {
        ASSERT_TRUE(Check(r, SliceAu(f))) << f;
    }
    EXPECT_TRUE(Check(r, SliceAu(0))); // equals the IDR's frame_num
    EXPECT_TRUE(Check(r, SliceAu(1)));
}

TEST(H264HeHeaderReader, OtherProfilesAndBuffersWithoutStartCodesPass)
{
    for (uint32_t profile : {66u, 77u}) {
        H264HeaderReader r;
        ASSERT_TRUE(Check(r, IdrAu(profile)));
        EXPECT_TRUE(Check(r, SliceAu(9))) << profile; // no slice check
    }
    H264HeaderReader r;
    const uint8_t plain[] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(r.ParseH26x(plain, sizeof(plain)));
    EXPECT_TRUE(r.ParseH26x(plain, 0));
    EXPECT_TRUE(r.ParseH26x(nullptr, 4));
    const uint8_t bare[] = {0, 0, 1};
    EXPECT_TRUE(r.ParseH26x(bare, sizeof(bare)));
}

TEST(H264HeHeaderReader, ScalingListsAndLongFrameNums)
{
    H264HeaderReader r;
    ASSERT_TRUE(Check(r, IdrAu(100, 5, 6, true))); // 10-bit frame_num, scaling lists present
    EXPECT_EQ(r.GetState().frameNumBits, 10u);
    EXPECT_EQ(r.GetState().idrFrameNum, 5u);
    EXPECT_TRUE(Check(r, SliceAu(6, 10)));
    EXPECT_FALSE(Check(r, SliceAu(600, 10)));
}

// The splitter: units end at the next start code (three or four bytes), slices run to the end.
TEST(H264HeHeaderReader, NextNalSplitsAtStartCodes)
{
    std::vector<uint8_t> au = IdrAu(100);
    const unsigned char *data = au.data();
    unsigned len = static_cast<unsigned>(au.size());
    const unsigned char *nal = nullptr;
    unsigned nalLen = 0;
    std::vector<int> types;
    std::vector<unsigned> lens;
    while (NextNal(data, len, nal, nalLen)) {
        types.push_back(nal[0] & 0x1F);
        lens.push_back(nalLen);
    }
    EXPECT_EQ(types, (std::vector<int>{7, 8, 5}));
    EXPECT_EQ(lens[1], 4u);
}

// x264 High profile streams, access unit by access unit, pass; so do two encoders' streams
// checked at once, each on its own reader; one reader shared by both would fail them.
std::vector<std::vector<uint8_t>> X264Stream(int frames, int keyint, int phase)
{
    x264_param_t p;
    EXPECT_EQ(x264_param_default_preset(&p, "veryfast", "zerolatency"), 0);
    p.i_log_level = X264_LOG_NONE;
    p.b_cabac = 1;
    p.analyse.b_transform_8x8 = 1; // High profile
    p.i_width = 160;
    p.i_height = 96;
    p.i_csp = X264_CSP_I420;
    p.i_threads = 1;
    p.i_keyint_max = keyint;
    p.b_repeat_headers = 1;
    p.b_annexb = 1;
    x264_param_apply_profile(&p, "high");
    x264_t *enc = x264_encoder_open(&p);
    EXPECT_NE(enc, nullptr);
    x264_picture_t pic, out;
    x264_picture_alloc(&pic, X264_CSP_I420, 160, 96);
    std::vector<std::vector<uint8_t>> aus;
    for (int i = 0; i < frames; ++i) {
        for (int y = 0; y < 96; ++y) {
            for (int x = 0; x < 160; ++x) {
                pic.img.plane[0][y * pic.img.i_stride[0] + x] = static_cast<uint8_t>(x * 3 + y + (i + phase) * 7);
            }
        }
        std::memset(pic.img.plane[1], 128, static_cast<size_t>(pic.img.i_stride[1]) * 48);
        std::memset(pic.img.plane[2], 128, static_cast<size_t>(pic.img.i_stride[2]) * 48);
        pic.i_pts = i;
        x264_nal_t *nals = nullptr;
        int n = 0;
        int size = x264_encoder_encode(enc, &nals, &n, &pic, &out);
        if (size > 0) {
            aus.emplace_back(nals[0].p_payload, nals[0].p_payload + size);
        }
    }
    x264_picture_clean(&pic);
    x264_encoder_close(enc);
    return aus;
}

TEST(H264HeHeaderReader, RealX264StreamsPassAndTwoEncodersKeepTheirOwnState)
{
    auto a = X264Stream(120, 50, 0);
    auto b = X264Stream(120, 37, 5);
    ASSERT_GT(a.size(), 100u);
    H264HeaderReader ra, rb;
    for (const auto &au : a) {
        ASSERT_TRUE(Check(ra, au));
    }
    EXPECT_GT(ra.GetState().sliceCount, 0u);

    // Two encoders' threads at once, each with its reader.
    H264HeaderReader pa, pb;
    int failA = 0, failB = 0;
    std::thread ta([&] {
        for (const auto &au : a) {
            failA += Check(pa, au) ? 0 : 1;
        }
    });
    std::thread tb([&] {
        for (const auto &au : b) {
            failB += Check(pb, au) ? 0 : 1;
        }
    });
    ta.join();
    tb.join();
    EXPECT_EQ(failA, 0);
    EXPECT_EQ(failB, 0);

    // The same two streams interleaved on one shared record break each other's sequence.
    H264HeaderReader shared;
    int failures = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        failures += Check(shared, a[i]) ? 0 : 1;
        failures += Check(shared, b[i]) ? 0 : 1;
    }
    EXPECT_GT(failures, 0);
}

} // namespace
