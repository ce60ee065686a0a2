// The H.265 decoder library against libavcodec's HEVC decoder on streams x265 makes at test time,
// fed one NAL unit per call as the decoder plug-in feeds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include "avcodec_oracle.h"
#include "iqv265d.h"
#include "nal_scan.h"
#include "x265_stream.h"

namespace {

using h264d_test::OracleCodec;
using h264d_test::OracleDecode;
using h264d_test::OraclePicture;
using h264d_test::PlaneMd5;

// Balance of blocks handed out by CountingMalloc and given back to CountingFree. Tests read it
// before Create and compare after Delete, so the difference matters, not zero.
std::atomic<int> g_blocks{0};

void *CountingMalloc(void *, int size)
{
    if (size <= 0) {
        return nullptr;
    }
    ++g_blocks;
    return std::malloc(static_cast<size_t>(size));
}

void CountingFree(void *, void *block)
{
    if (block != nullptr) {
        --g_blocks;
        std::free(block);
    }
}

// Gives settings that Create is expected to accept. ArgumentsAndHandlesAreChecked copies them and
// spoils one field at a time, so each value here has to stay valid or those refusals prove
// nothing.
IQV265D_INIT_PARAM PluginInit(uint32_t maxWidth = 1920, uint32_t maxHeight = 1080)
{
    // The words as the decoder plug-in fills them.
    IQV265D_INIT_PARAM init{};
    init.uiChannelId = 7;
    init.uiMaxWidth = maxWidth;
    init.uiMaxHeight = maxHeight;
    init.uiThreadCount = 1;
    init.uiOutputOnComplete = 1;
    init.uiChromaFormat = 1;
    init.uiStartCodeUnits = 1;
    init.uiBitDepth = 8;
    init.uiDisableDeblocking = 0;
    init.uiDisableSao = 0;
    init.uiCheckSeiHash = 1;
    init.uiReserved = 0;
    init.pfnMalloc = CountingMalloc;
    init.pfnFree = CountingFree;
    init.pfnLog = nullptr;
    return init;
}

struct Picture {
    uint32_t result;
    uint32_t frameType;
    uint32_t nalType;
    int width;
    int height;
    std::array<std::string, 3> md5;
};

// The two lists do not share indices: results grows on each call, pictures only on calls that gave
// one.
struct Decoded {
    std::vector<Picture> pictures;
    std::vector<uint32_t> results; // of every call
};

void Collect(const IH265DEC_OUTARGS &out, uint32_t rc, Decoded *d)
{
    // Recorded before the picture check, so that a refusal without a picture still shows up in
    // results.
    d->results.push_back(rc);
    if (out.uiHasPicture == 0) {
        return;
    }
    Picture p{};
    p.result = rc;
    p.frameType = out.eFrameType;
    p.nalType = out.uiNalUnitType;
    p.width = static_cast<int>(out.uiDecWidth);
    p.height = static_cast<int>(out.uiDecHeight);
    p.md5[0] = PlaneMd5(out.pucOutYUV[0], static_cast<int>(out.uiYStride), p.width, p.height);
    // 4:2:0 chroma is half the luma size rounded up: 200x120 luma gives 100x60, and a width of 175
    // would give 88.
    p.md5[1] = PlaneMd5(out.pucOutYUV[1], static_cast<int>(out.uiUVStride), (p.width + 1) / 2, (p.height + 1) / 2);
    p.md5[2] = PlaneMd5(out.pucOutYUV[2], static_cast<int>(out.uiUVStride), (p.width + 1) / 2, (p.height + 1) / 2);
    d->pictures.push_back(p);
}

// Each NAL unit with its start code, as the plug-in cuts a chunk.
std::vector<std::vector<uint8_t>> Units(const std::vector<uint8_t> &bytes)
{
    std::vector<std::vector<uint8_t>> units;
    for (const H265NalSpan &s : H265ScanUnits(bytes.data(), bytes.size())) {
        // Each unit gets a four-byte start code whatever the stream had. This puts the two header
        // bytes at u[4] and u[5] and the first payload byte at u[6], the fixed places IrapCount
        // and the tests read.
        std::vector<uint8_t> u = {0, 0, 0, 1};
        u.insert(u.end(), bytes.begin() + static_cast<ptrdiff_t>(s.offset),
                 bytes.begin() + static_cast<ptrdiff_t>(s.offset + s.length));
        units.push_back(u);
    }
    return units;
}

uint32_t Feed(void *h, const uint8_t *data, size_t length, Decoded *d, uint32_t endOfStream = 0)
{
    IH265DEC_INARGS in{data, static_cast<uint32_t>(length), 0, 0, 1, endOfStream};
    // Cleared for each call, so a call that fails before writing it leaves uiHasPicture at 0 and
    // Collect sees no stale picture.
    IH265DEC_OUTARGS out{};
    uint32_t rc = IQV265D_DecodeAU(h, &in, &out);
    Collect(out, rc, d);
    return rc;
}

// Result codes do not stop the feeding; they stay in results for the test to judge. Without the
// drain, pictures still held by the decoder would be missing from the list.
Decoded DecodeAll(void *h, const std::vector<std::vector<uint8_t>> &units, bool drain = true)
{
    Decoded d;
    for (const auto &u : units) {
        Feed(h, u.data(), u.size(), &d);
    }
    // Each empty call with the end flag yields at most one picture, and the first that adds
    // nothing ends the loop: two held pictures take three calls. The limit of 64 keeps a decoder
    // that goes on giving pictures from hanging the test.
    for (int i = 0; drain && i < 64; ++i) {
        size_t before = d.pictures.size();
        Feed(h, nullptr, 0, &d, 1);
        if (d.pictures.size() == before) {
            break;
        }
    }
    return d;
}

uint32_t IrapCount(const std::vector<std::vector<uint8_t>> &units)
{
    uint32_t n = 0;
    for (const auto &u : units) {
        // The type is the six bits below the top bit of the first header byte: 0x26 gives 19, an
        // IDR, and 0x40 gives 32, a video parameter set.
        uint32_t type = (u[4] >> 1) & 0x3Fu;
        // Types 16 to 23 are the random access range. The top bit of u[6] is the first-slice flag,
        // so a picture cut into four slices counts once.
        if (type >= 16 && type <= 23 && (u[6] & 0x80u) != 0) {
            ++n;
        }
    }
    return n;
}

// googletest appends name to the test name, so it has to be unique within the list and made of
// letters, digits and underscores.
struct Row {
    const char *name;
    h265_test::StreamSettings settings;
};

class BitExact : public ::testing::TestWithParam<Row> {};

TEST_P(BitExact, EveryPictureMatchesLibavcodecWithTypesFromTheNalUnit)
{
    const Row &row = GetParam();
    h265_test::Stream s = h265_test::MakeStream(row.settings);
    ASSERT_TRUE(s.error.empty()) << s.error;
    std::vector<OraclePicture> want;
    ASSERT_TRUE(OracleDecode(s.bytes, s.accessUnits, &want, OracleCodec::kHevc));
    // Checks the reference itself: two decoders that both lost a picture would otherwise agree.
    ASSERT_EQ(want.size(), static_cast<size_t>(row.settings.frames));

    const int before = g_blocks.load();
    IQV265D_INIT_PARAM init = PluginInit();
    void *h = nullptr;
    ASSERT_EQ(IQV265D_Create(&h, &init), IQV265D_OK);
    auto units = Units(s.bytes);
    Decoded got = DecodeAll(h, units);
    ASSERT_EQ(got.pictures.size(), want.size());
    uint32_t intra = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.pictures[i].result, IQV265D_OK);
        EXPECT_EQ(got.pictures[i].width, want[i].width);
        EXPECT_EQ(got.pictures[i].height, want[i].height);
        EXPECT_EQ(got.pictures[i].md5, want[i].md5);
        bool irap = got.pictures[i].nalType >= 16 && got.pictures[i].nalType <= 23;
        // B pictures are expected as P too: the type comes from the NAL unit alone, which tells
        // random access pictures from the rest but not P from B.
        EXPECT_EQ(got.pictures[i].frameType, irap ? IH265DEC_FRAME_I : IH265DEC_FRAME_P);
        intra += irap ? 1u : 0u;
    }
    EXPECT_EQ(intra, IrapCount(units));
    for (uint32_t rc : got.results) {
        EXPECT_EQ(rc, IQV265D_OK);
    }
    EXPECT_EQ(IQV265D_Delete(h), IQV265D_OK);
    EXPECT_EQ(g_blocks.load(), before) << "picture memory and the instance go back through the callbacks";
}

// Values follow the field order of StreamSettings. The bframes row overrides the bframes=0 that
// MakeStream sets, so it covers reordered pictures, and 200x120 is no multiple of 16 (200 = 12 *
// 16 + 8).
INSTANTIATE_TEST_SUITE_P(
    X265, BitExact,
    ::testing::Values(Row{"qcif", {"veryfast", "", "", 176, 144, 10, false}},
                      Row{"hd_cropped", {"ultrafast", "zerolatency", "keyint=4", 1920, 1080, 6, false}},
                      Row{"bframes_open_gop", {"medium", "", "bframes=3:keyint=5:open-gop=1:hash=1", 320, 240, 12, false}},
                      Row{"odd_size", {"fast", "", "", 200, 120, 5, false}}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// Several slices per picture, behind three-byte start codes. Without SAO: with it, libde265 1.0.11
// and libavcodec give different chroma for x265's multi-slice pictures (luma equal).
TEST(Iqv265d, MultiSlicePicturesMatchLibavcodec)
{
    h265_test::Stream s = h265_test::MakeStreamWithFfmpeg("slices=4:keyint=4:sao=0", 352, 288, 8);
    ASSERT_TRUE(s.error.empty()) << s.error;
    ASSERT_EQ(s.accessUnits.size(), 8u);
    std::vector<OraclePicture> want;
    ASSERT_TRUE(OracleDecode(s.bytes, s.accessUnits, &want, OracleCodec::kHevc));
    ASSERT_EQ(want.size(), 8u);
    auto units = Units(s.bytes);
    size_t slices = 0;
    for (const auto &u : units) {
        // Slice types in these streams end at 21 and parameter sets start at 32, so only slices
        // count. Eight pictures of four slices make 32; without this check a stream with one slice
        // per picture would pass unnoticed.
        slices += ((u[4] >> 1) & 0x3Fu) <= 21u ? 1u : 0u;
    }
    EXPECT_EQ(slices, 32u) << "four slices in each picture";
    IQV265D_INIT_PARAM init = PluginInit();
    void *h = nullptr;
    ASSERT_EQ(IQV265D_Create(&h, &init), IQV265D_OK);
    Decoded got = DecodeAll(h, units);
    ASSERT_EQ(got.pictures.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got.pictures[i].result, IQV265D_OK) << i;
        EXPECT_EQ(got.pictures[i].md5, want[i].md5) << i;
    }
    EXPECT_EQ(IQV265D_Delete(h), IQV265D_OK);
}

// Uses Feed rather than DecodeAll, whose drain would push out the last picture and hide the moment
// it is due.
TEST(Iqv265d, APictureComesOutOnceTheNextOneBeginsOrTheStreamMarksItsEnd)
{
    h265_test::Stream s = h265_test::MakeStream({"ultrafast", "zerolatency", "", 176, 144, 3, false});
    ASSERT_TRUE(s.error.empty()) << s.error;
    auto units = Units(s.bytes);
    IQV265D_INIT_PARAM init = PluginInit();
    void *h = nullptr;
    ASSERT_EQ(IQV265D_Create(&h, &init), IQV265D_OK);
    Decoded d;
    std::vector<size_t> afterUnit;
    for (const auto &u : units) {
        Feed(h, u.data(), u.size(), &d);
        afterUnit.push_back(d.pictures.size());
    }
    // Every picture but the last came out with the next picture's first slice.
    EXPECT_EQ(d.pictures.size(), 2u);
    // An end-of-sequence unit completes the last one without waiting for more.
    const uint8_t eos[] = {0, 0, 0, 1, 36 << 1, 1};
    // 36 << 1 places type 36, end of sequence, in the first header byte; the second byte means
    // layer 0 and a temporal id plus one of 1. The unit has no payload.
    Feed(h, eos, sizeof(eos), &d);
    EXPECT_EQ(d.pictures.size(), 3u);
    EXPECT_EQ(IQV265D_Delete(h), IQV265D_OK);
}

// Streams the instance does not take: no picture, the refusal code, every block given back.
TEST(Iqv265d, OversizeAndTenBitStreamsAreRefusedWithoutAPicture)
{
    struct Row {
        const char *what;
        h265_test::StreamSettings settings;
        uint32_t maxWidth, maxHeight;
        uint32_t code;
    };
    const Row rows[] = {
        {"640x360 over 320x180", {"ultrafast", "", "", 640, 360, 3, false}, 320, 180, IQV265D_ERR_TOO_LARGE},
        {"10-bit", {"ultrafast", "", "", 176, 144, 2, true}, 1920, 1080, IQV265D_ERR_FORMAT},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const int before = g_blocks.load();
        h265_test::Stream s = h265_test::MakeStream(row.settings);
        ASSERT_TRUE(s.error.empty()) << s.error;
        // Create has to accept both rows, since the limits and bit depth it is given are valid in
        // themselves. The refusal must come from a decode call.
        IQV265D_INIT_PARAM init = PluginInit(row.maxWidth, row.maxHeight);
        void *h = nullptr;
        ASSERT_EQ(IQV265D_Create(&h, &init), IQV265D_OK);
        Decoded d = DecodeAll(h, Units(s.bytes));
        EXPECT_TRUE(d.pictures.empty());
        EXPECT_NE(std::find(d.results.begin(), d.results.end(), row.code), d.results.end());
        EXPECT_EQ(IQV265D_Delete(h), IQV265D_OK);
        EXPECT_EQ(g_blocks.load(), before);
    }
}

// With keyint=6 the IDRs are pictures 0 and 6. Losing picture 3 also costs 4 and 5, which are
// predicted from it, so 3 + 6 = 9 of the 12 come out.
TEST(Iqv265d, ALostPictureMarksTheFollowingOnesDamagedUntilTheNextIdr)
{
    h265_test::Stream s = h265_test::MakeStream({"ultrafast", "zerolatency", "keyint=6:min-keyint=6", 176, 144, 12, false});
    ASSERT_TRUE(s.error.empty()) << s.error;
    std::vector<OraclePicture> want;
    ASSERT_TRUE(OracleDecode(s.bytes, s.accessUnits, &want, OracleCodec::kHevc));
    auto units = Units(s.bytes);
    // Drop the slice of the fourth picture.
    std::vector<std::vector<uint8_t>> damaged;
    int slices = 0;
    for (const auto &u : units) {
        uint32_t type = (u[4] >> 1) & 0x3Fu;
        // The counter moves only for slice units, because && stops at the type check. Each picture
        // here has one slice, so the fourth slice is picture 3 counted from zero.
        if (type <= 21 && ++slices == 4) {
            continue;
        }
        damaged.push_back(u);
    }
    IQV265D_INIT_PARAM init = PluginInit();
    void *h = nullptr;
    ASSERT_EQ(IQV265D_Create(&h, &init), IQV265D_OK);
    Decoded got = DecodeAll(h, damaged);
    // The three pictures before the loss as they were; those predicted from the lost one never
    // come out, and the call that completes the first of them says so.
    ASSERT_EQ(got.pictures.size(), 9u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got.pictures[i].result, IQV265D_OK);
        EXPECT_EQ(got.pictures[i].md5, want[i].md5);
    }
    uint32_t flagged = 0;
    for (uint32_t rc : got.results) {
        flagged += rc == IQV265D_ERR_DAMAGED ? 1u : 0u;
    }
    EXPECT_GE(flagged, 1u);
    // From the second IDR (picture 6 of the stream) on, everything is clean and exact again.
    ASSERT_GE(got.pictures.size(), 6u);
    const size_t tail = 6;
    // Counted from the end because the loss shifts the indices: got[8] pairs with want[11], and
    // got[3] with want[6].
    for (size_t k = 1; k <= tail; ++k) {
        const Picture &p = got.pictures[got.pictures.size() - k];
        const OraclePicture &o = want[want.size() - k];
        EXPECT_EQ(p.result, IQV265D_OK) << k;
        EXPECT_EQ(p.md5, o.md5) << k;
    }
    EXPECT_EQ(IQV265D_Delete(h), IQV265D_OK);
}

TEST(Iqv265d, ArgumentsAndHandlesAreChecked)
{
    IQV265D_INIT_PARAM good = PluginInit();
    void *h = nullptr;
    EXPECT_EQ(IQV265D_Create(nullptr, &good), IQV265D_ERR_ARGUMENT);
    EXPECT_EQ(IQV265D_Create(&h, nullptr), IQV265D_ERR_ARGUMENT);
    struct Bad {
        const char *what;
        void (*spoil)(IQV265D_INIT_PARAM &);
    };
    const Bad rows[] = {
        {"no malloc", [](IQV265D_INIT_PARAM &p) { p.pfnMalloc = nullptr; }},
        {"no free", [](IQV265D_INIT_PARAM &p) { p.pfnFree = nullptr; }},
        {"zero width", [](IQV265D_INIT_PARAM &p) { p.uiMaxWidth = 0; }},
        {"zero height", [](IQV265D_INIT_PARAM &p) { p.uiMaxHeight = 0; }},
        {"10 bits", [](IQV265D_INIT_PARAM &p) { p.uiBitDepth = 10; }},
        {"4:2:2", [](IQV265D_INIT_PARAM &p) { p.uiChromaFormat = 2; }},
        {"no thread", [](IQV265D_INIT_PARAM &p) { p.uiThreadCount = 0; }},
        {"raw units", [](IQV265D_INIT_PARAM &p) { p.uiStartCodeUnits = 0; }},
    };
    for (const Bad &row : rows) {
        IQV265D_INIT_PARAM p = good;
        row.spoil(p);
        // Cleared so that the check below shows a refused Create leaves no handle behind.
        h = nullptr;
        EXPECT_EQ(IQV265D_Create(&h, &p), IQV265D_ERR_ARGUMENT) << row.what;
        EXPECT_EQ(h, nullptr) << row.what;
    }
    ASSERT_EQ(IQV265D_Create(&h, &good), IQV265D_OK);
    // Null data with a length of 5 is refused; with the length set to 0 below, the same input
    // makes a valid empty call.
    IH265DEC_INARGS in{nullptr, 5, 0, 0, 1, 0};
    IH265DEC_OUTARGS out{};
    EXPECT_EQ(IQV265D_DecodeAU(nullptr, &in, &out), IQV265D_ERR_HANDLE);
    EXPECT_EQ(IQV265D_DecodeAU(h, &in, &out), IQV265D_ERR_ARGUMENT);
    EXPECT_EQ(IQV265D_DecodeAU(h, nullptr, &out), IQV265D_ERR_ARGUMENT);
    in.uiStreamLen = 0;
    EXPECT_EQ(IQV265D_DecodeAU(h, &in, nullptr), IQV265D_ERR_ARGUMENT);
    EXPECT_EQ(IQV265D_DecodeAU(h, &in, &out), IQV265D_OK);
    EXPECT_EQ(out.uiHasPicture, 0u);
    EXPECT_EQ(out.eFrameType, IH265DEC_FRAME_NONE);
    // A unit without a header byte.
    const uint8_t bare[] = {0, 0, 0, 1, 0x40};
    in = IH265DEC_INARGS{bare, sizeof(bare), 0, 0, 1, 0};
    // An HEVC unit header takes two bytes and this unit ends after the first. The handle survives
    // the error: Delete still succeeds.
    EXPECT_EQ(IQV265D_DecodeAU(h, &in, &out), IQV265D_ERR_STREAM);
    EXPECT_EQ(IQV265D_Delete(nullptr), IQV265D_ERR_HANDLE);
    EXPECT_EQ(IQV265D_Delete(h), IQV265D_OK);
}

TEST(Iqv265d, UnitsAreFoundBehindThreeAndFourByteStartCodes)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<std::pair<size_t, size_t>> spans;
    };
    // Offsets point past the start code. In the second row the zeros at 5 to 7 and the 1 at 8
    // belong to neither unit, so the first is 2 bytes long and the next begins at 9. Data without
    // a start code counts as one unit; a start code with nothing behind it gives none.
    const Case rows[] = {
        {{0, 0, 0, 1, 0x40, 1, 0xAA}, {{4, 3}}},
        {{0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1}, {{3, 2}, {9, 2}}},
        {{0, 0, 1, 0x26, 1, 0xAF, 0, 0, 1, 0x02, 1}, {{3, 3}, {9, 2}}},
        {{0x40, 1, 2, 3}, {{0, 4}}},
        {{0, 0, 0, 1}, {}},
        {{0, 0}, {{0, 2}}},
        {{}, {}},
    };
    for (const Case &c : rows) {
        auto spans = H265ScanUnits(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(spans.size(), c.spans.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].offset, c.spans[i].first);
            EXPECT_EQ(spans[i].length, c.spans[i].second);
        }
    }
}

}  // namespace
