// The decoder's interface as its caller meets it: the argument checks of creation, decoding
// and deletion with their codes and messages, the calls that return no picture, the waiting
// filter, and damaged streams (lost, repeated, cut and corrupted NAL units) that must never
// crash, must answer with the decoder's own codes, and must decode bit-exactly again from the
// next IDR picture.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "avcodec_oracle.h"
#include "decoder_fixture.h"
#include "iqv264d.h"
#include "our_decoder.h"
#include "test_callbacks.h"
#include "tools/x264_stream.h"

using namespace h264d_test;

namespace {

IQV264D_INIT_PARAM InitOf(TestCallbacks &cb, int32_t freeze = 0)
{
    IQV264D_INIT_PARAM init{};
    init.pUserData = &cb;
    init.iRsolutionInterval = 30;
    init.ifFreeze = freeze;
    init.mallocFxn = TestCallbacks::Malloc;
    init.freeFxn = TestCallbacks::Free;
    init.logFxn = TestCallbacks::Log;
    return init;
}

// One decoder over the test callbacks; units are fed with a 4-byte start code, iNalMode 1.
class Decoder {
public:
    explicit Decoder(int32_t freeze = 0)
    {
        const IQV264D_INIT_PARAM init = InitOf(cb, freeze);
        EXPECT_EQ(IQV264D_Create(&handle, &init), 0u);
    }
    ~Decoder()
    {
        EXPECT_EQ(IQV264D_Delete(handle), 0u);
        EXPECT_EQ(cb.live, 0);
    }
    uint32_t Feed(const std::vector<uint8_t> &nal, IQV264D_OUTARGS *out)
    {
        std::vector<uint8_t> unit = {0, 0, 0, 1};
        unit.insert(unit.end(), nal.begin(), nal.end());
        IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        *out = IQV264D_OUTARGS{};
        return IQV264D_Decode(handle, &in, out);
    }
    uint32_t Feed(const std::vector<uint8_t> &nal)
    {
        IQV264D_OUTARGS out{};
        return Feed(nal, &out);
    }
    TestCallbacks cb;
    void *handle = nullptr;
};

std::vector<std::vector<uint8_t>> UnitsOf(const Stream &s)
{
    return SplitNalUnits(s.bytes.data(), s.bytes.size());
}

StreamSettings Small(const char *profile, const char *params, int frames = 6)
{
    StreamSettings s;
    s.profile = profile;
    s.params = params;
    s.frames = frames;
    return s;
}

TEST(DecoderCreate, ArgumentTable)
{
    TestCallbacks cb;
    void *h = nullptr;
    IQV264D_INIT_PARAM init = InitOf(cb);
    EXPECT_EQ(IQV264D_Create(nullptr, &init), IQV264D_ERR_NULL_POINTER);
    EXPECT_EQ(IQV264D_Create(&h, nullptr), IQV264D_ERR_NULL_POINTER);

    struct Case {
        const char *field;
        void (*mutate)(IQV264D_INIT_PARAM &);
        uint32_t code;
        const char *text;
    };
    const Case cases[] = {
        {"no log", [](IQV264D_INIT_PARAM &p) { p.logFxn = nullptr; }, IQV264D_ERR_LOG_NULL, nullptr},
        {"no malloc", [](IQV264D_INIT_PARAM &p) { p.mallocFxn = nullptr; }, IQV264D_ERR_MALLOC_NULL,
         "IHW264D_Create : pstInitParam->mallocFxn is NULL !\n"},
        {"no free", [](IQV264D_INIT_PARAM &p) { p.freeFxn = nullptr; }, IQV264D_ERR_FREE_NULL,
         "IHW264D_Create : pstInitParam->freeFxn is NULL !\n"},
        {"interval 14", [](IQV264D_INIT_PARAM &p) { p.iRsolutionInterval = 14; }, IQV264D_ERR_INTERVAL,
         "IHW264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n"},
        {"freeze 2", [](IQV264D_INIT_PARAM &p) { p.ifFreeze = 2; }, IQV264D_ERR_FREEZE,
         "IHW264D_Create : pstInitParam->ifFreeze is should be 0  or 1 \n"},
        {"freeze -1 (tested unsigned)", [](IQV264D_INIT_PARAM &p) { p.ifFreeze = -1; }, IQV264D_ERR_FREEZE,
         "IHW264D_Create : pstInitParam->ifFreeze is should be 0  or 1 \n"},
    };
    for (const Case &c : cases) {
        TestCallbacks local;
        IQV264D_INIT_PARAM p = InitOf(local);
        c.mutate(p);
        h = nullptr;
        EXPECT_EQ(IQV264D_Create(&h, &p), c.code) << c.field;
        EXPECT_EQ(h, nullptr) << c.field;
        if (c.text == nullptr) {
            EXPECT_TRUE(local.lines.empty()) << c.field;
        } else {
            EXPECT_TRUE(local.Logged(0, c.text)) << c.field << ": " << local.LastLine();
        }
        EXPECT_EQ(local.mallocs, 0) << c.field;
    }
    // 15 and ifFreeze 1 are accepted.
    IQV264D_INIT_PARAM ok = InitOf(cb, 1);
    ok.iRsolutionInterval = 15;
    ASSERT_EQ(IQV264D_Create(&h, &ok), 0u);
    EXPECT_EQ(IQV264D_Delete(h), 0u);
    EXPECT_EQ(cb.live, 0);
}

TEST(DecoderCreate, AFailedAllocationReleasesEverything)
{
    int failing = 0;
    for (int at = 0; at < 12; at++) {
        TestCallbacks cb;
        cb.failAt = at;
        const IQV264D_INIT_PARAM init = InitOf(cb);
        void *h = nullptr;
        const uint32_t code = IQV264D_Create(&h, &init);
        if (code == 0) {
            EXPECT_EQ(IQV264D_Delete(h), 0u);
        } else {
            failing++;
            EXPECT_EQ(code, IQV264D_ERR_MEMORY) << at;
            EXPECT_EQ(h, nullptr);
        }
        EXPECT_EQ(cb.live, 0) << "allocation " << at << " failing leaves nothing behind";
    }
    EXPECT_GE(failing, 4) << "context, common, reader, picture table and coefficients";
}

TEST(DecoderDecode, ArgumentTableAndDelete)
{
    Decoder d;
    uint8_t bytes[8] = {0, 0, 0, 1, 0x09, 0xF0, 0, 0};
    IQV264D_INARGS in{bytes, 8, 1};
    IQV264D_OUTARGS out{};
    EXPECT_EQ(IQV264D_Decode(nullptr, &in, &out), IQV264D_ERR_HANDLE_NULL);
    auto other = std::make_unique<h264d::DecObj>();
    EXPECT_EQ(IQV264D_Decode(other.get(), &in, &out), IQV264D_ERR_HANDLE_MAGIC);
    EXPECT_EQ(IQV264D_Delete(other.get()), IQV264D_ERR_HANDLE_MAGIC);
    EXPECT_EQ(IQV264D_Delete(nullptr), IQV264D_ERR_HANDLE_NULL);

    EXPECT_EQ(IQV264D_Decode(d.handle, nullptr, &out), IQV264D_ERR_NULL_POINTER);
    EXPECT_TRUE(d.cb.Logged(0, "IHW264D_Decode : pstInArgs is NULL !\n"));
    EXPECT_EQ(IQV264D_Decode(d.handle, &in, nullptr), IQV264D_ERR_NULL_POINTER);
    EXPECT_TRUE(d.cb.Logged(0, "IHW264D_Decode : pstOutArgs is NULL !\n"));
    IQV264D_INARGS none{nullptr, 8, 1};
    EXPECT_EQ(IQV264D_Decode(d.handle, &none, &out), IQV264D_ERR_STREAM_NULL);
    EXPECT_TRUE(d.cb.Logged(0, "IHW264D_Decode : pstInArgs->pStream is NULL !\n"));

    IQV264D_INARGS five{bytes, 5, 1};
    out.iBytesUsed = 77;
    EXPECT_EQ(IQV264D_Decode(d.handle, &five, &out), IQV264D_ERR_STREAM_SIZE);
    EXPECT_EQ(out.iBytesUsed, 0);
    EXPECT_EQ(out.pUserData, &d.cb);
    IQV264D_INARGS six{bytes, 6, 1};
    EXPECT_EQ(IQV264D_Decode(d.handle, &six, &out), 0u) << "a 6-byte access unit delimiter passes";
    EXPECT_EQ(out.iNalType, 9);
    EXPECT_EQ(out.iHasPicture, 0);
}

TEST(DecoderDecode, ParameterSetsSeiAndDelimitersGiveNoPicture)
{
    const Stream s = MakeStream(Small("baseline", "ref=1"));
    ASSERT_TRUE(s.error.empty());
    Decoder d;
    int sps = 0, pps = 0;
    for (const auto &nal : UnitsOf(s)) {
        const int type = nal[0] & 0x1F;
        if (type != 7 && type != 8) {
            continue;
        }
        IQV264D_OUTARGS out{};
        ASSERT_EQ(d.Feed(nal, &out), 0u);
        EXPECT_EQ(out.eFrameType, 3);
        EXPECT_EQ(out.iHasPicture, 0);
        EXPECT_EQ(out.iWidth, 176);
        EXPECT_EQ(out.iHeight, 144);
        EXPECT_EQ(out.iStride, 176 + 64);
        EXPECT_EQ(out.pY, nullptr);
        (type == 7 ? sps : pps)++;
        if (sps && pps) {
            break;
        }
    }
    IQV264D_OUTARGS out{};
    EXPECT_EQ(d.Feed({0x06, 0x05, 0x01, 0x00, 0x80}, &out), 0u);  // SEI
    EXPECT_EQ(out.iHasPicture, 0);
    EXPECT_EQ(d.Feed({0x09, 0xF0}, &out), 0u);  // access unit delimiter
    EXPECT_EQ(out.iHasPicture, 0);
}

// Whether a NAL unit holds an emulation-prevention byte (00 00 03).
bool HasEmulationPrevention(const std::vector<uint8_t> &nal)
{
    for (size_t i = 2; i < nal.size(); i++) {
        if (nal[i - 2] == 0 && nal[i - 1] == 0 && nal[i] == 3) {
            return true;
        }
    }
    return false;
}

// A running stream allocates nothing per picture: once the frame stores are made, each new
// picture (an IDR picture among them) is written over a store's own blocks, and a slice that
// must be copied to lose its emulation-prevention bytes is copied into the decoder's kept
// block. A block taken and given back per picture or per slice made the allocator return its
// pages and fault them in again (a mapping per slice with the plug-in's guarded pages).

TEST(DecoderDecode, PicturesAfterTheFirstAllocateNothing)
{
    struct Row {
        const char *name;
        StreamSettings settings;
        bool escaped;  // slices after the first picture hold emulation-prevention bytes
    };
    // Text on a flat page coded with CABAC: every P slice of this one holds such bytes.
    StreamSettings escaped = Small("main", "keyint=4:bitrate=500", 12);
    escaped.preset = "veryfast";
    escaped.content = Content::kScreen;
    escaped.width = 640;
    escaped.height = 352;
    const Row rows[] = {{"two references, an IDR every 4", Small("baseline", "ref=2:keyint=4", 12), false},
                        {"slices with emulation-prevention bytes", escaped, true}};
    for (const Row &r : rows) {
        const Stream s = MakeStream(r.settings);
        ASSERT_TRUE(s.error.empty()) << r.name;
        Decoder d;
        // The stream twice over, as a receiver meets IDR pictures again: the copy block may
        // grow to the largest slice during the first pass, and then nothing more is asked for.
        int pictures = 0, sliceMallocs = 0, escapedSlices = 0, secondPassMallocs = 0;
        for (int pass = 0; pass < 2; pass++) {
            const int passStart = d.cb.mallocs;
            for (const auto &nal : UnitsOf(s)) {
                const int type = nal[0] & 0x1F;
                const int before = d.cb.mallocs;
                IQV264D_OUTARGS out{};
                const uint32_t code = d.Feed(nal, &out);
                ASSERT_TRUE(code == 0u || code == 1u) << r.name << std::hex << code;
                // The parameter sets repeated ahead of each IDR picture are records of their own.
                if (pass == 0 && pictures > 0 && (type == 1 || type == 5)) {
                    sliceMallocs += d.cb.mallocs - before;
                    escapedSlices += HasEmulationPrevention(nal) ? 1 : 0;
                }
                pictures += out.iHasPicture ? 1 : 0;
            }
            if (pass == 1) {
                secondPassMallocs = d.cb.mallocs - passStart;
            }
        }
        EXPECT_GE(pictures, 23) << r.name;
        EXPECT_EQ(escapedSlices > 1, r.escaped) << r.name << ": " << escapedSlices << " escaped slices";
        // Without copies, no slice after the first picture allocates; with them, at most the
        // copy block's growth, far fewer times than there are such slices.
        EXPECT_LE(sliceMallocs, r.escaped ? 2 : 0)
            << r.name << ": allocations by the slices of the pictures after the first";
        EXPECT_EQ(secondPassMallocs, 0) << r.name;
    }
}

TEST(DecoderDecode, SlicesNeedParameterSetsAndRefusedTypesWaitForAnIdr)
{
    const Stream s = MakeStream(Small("baseline", "ref=1", 3));
    ASSERT_TRUE(s.error.empty());
    std::vector<uint8_t> sps, pps, idr, p;
    for (const auto &nal : UnitsOf(s)) {
        const int type = nal[0] & 0x1F;
        if (type == 7 && sps.empty()) sps = nal;
        if (type == 8 && pps.empty()) pps = nal;
        if (type == 5 && idr.empty()) idr = nal;
        if (type == 1 && p.empty()) p = nal;
    }
    {
        Decoder d;
        EXPECT_EQ(d.Feed(idr), IQV264D_ERR_NO_SPS);
        ASSERT_EQ(d.Feed(sps), 0u);
        EXPECT_EQ(d.Feed(idr), IQV264D_ERR_NO_PPS);
        ASSERT_EQ(d.Feed(pps), 0u);
        IQV264D_OUTARGS out{};
        EXPECT_EQ(d.Feed(idr, &out), 0u);
        EXPECT_EQ(out.iHasPicture, 1);
        EXPECT_EQ(out.eFrameType, 3);
        EXPECT_EQ(out.iStride, 176 + 64);
        EXPECT_NE(out.pMbInfo, nullptr);
        EXPECT_EQ(out.iWidthInMbs, 11);
    }
    for (const uint8_t refused : {uint8_t{0x20 | 0}, uint8_t{0x20 | 13}}) {
        Decoder d;
        ASSERT_EQ(d.Feed(sps), 0u);
        ASSERT_EQ(d.Feed(pps), 0u);
        ASSERT_EQ(d.Feed(idr), 0u);
        EXPECT_EQ(d.Feed({refused, 0x11, 0x22, 0x33}), IQV264D_ERR_NAL);
        EXPECT_TRUE(d.cb.Logged(0, "IHW264D_Decode :ref nal type err,waiting for I slice!\n"));
        EXPECT_EQ(d.Feed(p), IQV264D_ERR_NAL) << "waiting for an IDR";
        EXPECT_EQ(d.Feed({0x06, 0x05, 0x01, 0x00, 0x80}), IQV264D_ERR_NAL);
        IQV264D_OUTARGS out{};
        EXPECT_EQ(d.Feed(idr, &out), 0u);
        EXPECT_EQ(out.iHasPicture, 1);
        EXPECT_EQ(d.Feed(p, &out), 0u);
        EXPECT_EQ(out.iHasPicture, 1);
    }
    {
        // Without a reference nal_ref_idc the refused type does not start waiting.
        Decoder d;
        ASSERT_EQ(d.Feed(sps), 0u);
        ASSERT_EQ(d.Feed(pps), 0u);
        ASSERT_EQ(d.Feed(idr), 0u);
        EXPECT_EQ(d.Feed({0x00 | 13, 0x11, 0x22, 0x33}), IQV264D_ERR_NAL);
        EXPECT_EQ(d.Feed(p), 0u);
    }
}

TEST(DecoderDecode, APictureOfAnotherSizeThanTheLastSpsIsRefused)
{
    const Stream a = MakeStream(Small("baseline", "ref=1", 1));
    StreamSettings other = Small("baseline", "ref=1", 1);
    other.width = 352;
    other.height = 288;
    const Stream b = MakeStream(other);
    std::vector<uint8_t> spsA, ppsA, idrA, spsB;
    for (const auto &nal : UnitsOf(a)) {
        const int type = nal[0] & 0x1F;
        if (type == 7) spsA = nal;
        if (type == 8) ppsA = nal;
        if (type == 5) idrA = nal;
    }
    for (const auto &nal : UnitsOf(b)) {
        if ((nal[0] & 0x1F) == 7) spsB = nal;
    }
    // The second SPS takes id 1 so that the first stays in place.
    h264d_test::SpsFields f;
    f.id = 1;
    f.widthMinus1 = 21;
    f.heightMinus1 = 17;
    const std::vector<uint8_t> sps1 = WriteSps(f);
    Decoder d;
    ASSERT_EQ(d.Feed(spsA), 0u);
    ASSERT_EQ(d.Feed(ppsA), 0u);
    ASSERT_EQ(d.Feed(sps1), 0u);
    EXPECT_EQ(d.Feed(idrA), IQV264D_ERR_NAL);
    ASSERT_EQ(d.Feed(spsA), 0u);
    IQV264D_OUTARGS out{};
    EXPECT_EQ(d.Feed(idrA, &out), 0u);
    EXPECT_EQ(out.iHasPicture, 1);
}

// A missing run of macroblocks: with ifFreeze 1 the slice is refused until the next IDR; with 0
// the gap is concealed and the picture returned with the concealment code.
TEST(DecoderDecode, SkippedMacroblocksFreezeOrAreConcealed)
{
    const Stream s = MakeStream(Small("baseline", "slices=4:keyint=3", 6));
    ASSERT_TRUE(s.error.empty());
    const auto units = UnitsOf(s);
    // Drop the second slice of the second picture.
    int slices = 0, dropAt = -1;
    for (size_t i = 0; i < units.size(); i++) {
        const int type = units[i][0] & 0x1F;
        if (type == 1 || type == 5) {
            if (++slices == 6) {
                dropAt = static_cast<int>(i);
            }
        }
    }
    ASSERT_GT(dropAt, 0);
    for (int freeze : {1, 0}) {
        Decoder d(freeze);
        std::vector<uint32_t> codes;
        int pictures = 0, concealed = 0;
        for (size_t i = 0; i < units.size(); i++) {
            if (static_cast<int>(i) == dropAt) {
                continue;
            }
            IQV264D_OUTARGS out{};
            const uint32_t code = d.Feed(units[i], &out);
            codes.push_back(code);
            pictures += out.iHasPicture;
            concealed += out.iHasPicture && code == IQV264D_CONCEALED;
        }
        const bool refused = std::find(codes.begin(), codes.end(), IQV264D_ERR_SYNTAX) != codes.end();
        if (freeze) {
            EXPECT_TRUE(refused);
            EXPECT_TRUE(d.cb.Logged(0, "DecodeSlice : mb_idx is not continuous!\n"));
            EXPECT_EQ(pictures, 4) << "neither the damaged picture nor the one after it; the IDR after them is";
        } else {
            EXPECT_FALSE(refused);
            EXPECT_TRUE(d.cb.Logged(1, "DecodeSlice : mb_idx is not continuous!\n"));
            EXPECT_EQ(pictures, 6);
            EXPECT_EQ(concealed, 1);
        }
    }
}

// The last slice of a picture lost: the interrupted picture comes back concealed when the next
// one starts, and the next one is decoded in the same call.
TEST(DecoderDecode, ALostLastSliceReturnsTheInterruptedPicture)
{
    const Stream s = MakeStream(Small("baseline", "slices=3", 4));
    ASSERT_TRUE(s.error.empty());
    const auto units = UnitsOf(s);
    int slices = 0, dropAt = -1;
    for (size_t i = 0; i < units.size(); i++) {
        const int type = units[i][0] & 0x1F;
        if ((type == 1 || type == 5) && ++slices == 6) {
            dropAt = static_cast<int>(i);  // the last slice of the second picture
        }
    }
    Decoder d;
    std::vector<std::pair<uint32_t, int>> results;
    for (size_t i = 0; i < units.size(); i++) {
        if (static_cast<int>(i) == dropAt) {
            continue;
        }
        IQV264D_OUTARGS out{};
        const uint32_t code = d.Feed(units[i], &out);
        if (out.iHasPicture || code != 0) {
            results.emplace_back(code, out.iHasPicture);
        }
    }
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], std::make_pair(0u, 1));
    EXPECT_EQ(results[1], std::make_pair(IQV264D_CONCEALED, 1)) << "the interrupted picture";
    EXPECT_EQ(results[2].second, 1) << "the picture after it, decoded from its first slice on";
    EXPECT_EQ(results[3].second, 1);
}

// A frame_num gap (a whole picture lost) with ifFreeze 0: the next picture carries the
// concealment code so that the caller asks for an IDR picture.
TEST(DecoderDecode, AFrameNumGapReportsConcealment)
{
    const Stream s = MakeStream(Small("baseline", "ref=1", 4));
    const auto units = UnitsOf(s);
    int pictures = 0;
    Decoder d;
    std::vector<uint32_t> codes;
    for (const auto &nal : units) {
        const int type = nal[0] & 0x1F;
        if ((type == 1 || type == 5) && ++pictures == 2) {
            continue;
        }
        IQV264D_OUTARGS out{};
        const uint32_t code = d.Feed(nal, &out);
        if (out.iHasPicture) {
            codes.push_back(code);
        }
    }
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0], 0u);
    EXPECT_EQ(codes[1], IQV264D_CONCEALED);
}

// The MD5 of a returned picture's three planes, one after the other.
std::string PictureMd5(const IQV264D_OUTARGS &out)
{
    const int w = out.iWidth, h = out.iHeight;
    return PlaneMd5(out.pY, out.iStride, w, h) + PlaneMd5(out.pU, out.iStride / 2, w / 2, h / 2) +
           PlaneMd5(out.pV, out.iStride / 2, w / 2, h / 2);
}

// A whole reference picture lost (frame_num jumps): the pictures after it equal libavcodec's
// decode of the same damaged stream, which stands a copy of the last reference in for each
// missing frame_num so that reference indices and the window's order stay as the sender had them.
// The streams with several references are not deblocked: libavcodec's stand-in shares the
// samples of the picture it copies and its loop filter then takes the two for one reference,
// which is its own choice of concealment rather than a rule of the stream.
struct GapRow {
    const char *name;
    StreamSettings settings;
    std::set<int> lost;  // access units dropped whole
};

void PrintTo(const GapRow &r, std::ostream *os)
{
    *os << r.name;
}

class FrameNumGap : public ::testing::TestWithParam<GapRow> {};

TEST_P(FrameNumGap, PicturesAfterALostReferenceEqualLibavcodecs)
{
    const Stream s = MakeStream(GetParam().settings);
    ASSERT_TRUE(s.error.empty()) << s.error;
    Stream damaged;
    for (size_t a = 0; a < s.accessUnits.size(); a++) {
        const size_t end = a + 1 < s.accessUnits.size() ? s.accessUnits[a + 1] : s.bytes.size();
        if (GetParam().lost.count(static_cast<int>(a)) != 0) {
            continue;
        }
        damaged.accessUnits.push_back(damaged.bytes.size());
        damaged.bytes.insert(damaged.bytes.end(), s.bytes.begin() + static_cast<long>(s.accessUnits[a]),
                             s.bytes.begin() + static_cast<long>(end));
    }
    std::vector<OraclePicture> oracle;
    ASSERT_TRUE(OracleDecode(damaged.bytes, damaged.accessUnits, &oracle));
    Decoder d;
    std::vector<std::string> ours;
    for (const auto &nal : UnitsOf(damaged)) {
        IQV264D_OUTARGS out{};
        (void)d.Feed(nal, &out);
        if (out.iHasPicture) {
            ours.push_back(PictureMd5(out));
        }
    }
    ASSERT_EQ(ours.size(), oracle.size());
    for (size_t i = 0; i < ours.size(); i++) {
        EXPECT_EQ(ours[i], oracle[i].md5[0] + oracle[i].md5[1] + oracle[i].md5[2]) << "picture " << i;
    }
}

const GapRow kGapRows[] = {
    {"one reference", Small("baseline", "ref=1:keyint=60", 10), {3}},
    {"three references", Small("baseline", "ref=3:keyint=60:no-deblock=1", 10), {3}},
    {"four references CABAC two lost", Small("high", "ref=4:keyint=60:8x8dct=1:no-deblock=1", 12), {3, 4}},
    {"two references two apart", Small("main", "ref=2:keyint=60:no-deblock=1", 12), {2, 6}},
    {"more lost than referenced", Small("baseline", "ref=2:keyint=60:no-deblock=1", 12), {2, 3, 4, 5}},
};

INSTANTIATE_TEST_SUITE_P(Streams, FrameNumGap, ::testing::ValuesIn(kGapRows), [](const auto &info) {
    std::string n;
    for (const char c : std::string(info.param.name)) {
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return n;
});

// ---- Damaged streams ----

const std::set<uint32_t> kCodes = {0,          0xE0204000, 0xF0201002, 0xF0202006, 0xF0204001, 0xF0204002,
                                   0xF0204003, 0xF0204005, 0xF0204006, 0xF0204007, 0xF0204008, 0xF0204009,
                                   0xF020400A, 0xF020400B, 0xF020400C, 0xF020400D};

struct DamageRow {
    const char *name;
    StreamSettings settings;
};

void PrintTo(const DamageRow &r, std::ostream *os)
{
    *os << r.name;
}

class Damage : public ::testing::TestWithParam<DamageRow> {};

TEST_P(Damage, NeverCrashesAndRecoversAtTheNextIdr)
{
    const Stream s = MakeStream(GetParam().settings);
    ASSERT_TRUE(s.error.empty()) << s.error;
    std::vector<OraclePicture> oracle;
    ASSERT_TRUE(OracleDecode(s.bytes, s.accessUnits, &oracle));
    std::vector<std::string> oracleY(s.accessUnits.size());
    for (const OraclePicture &p : oracle) {
        oracleY[static_cast<size_t>(p.accessUnit)] = p.md5[0] + p.md5[1] + p.md5[2];
    }
    // The NAL units with their access units.
    std::vector<std::pair<std::vector<uint8_t>, int>> units;
    for (size_t a = 0; a < s.accessUnits.size(); a++) {
        const size_t end = a + 1 < s.accessUnits.size() ? s.accessUnits[a + 1] : s.bytes.size();
        for (auto &nal : SplitNalUnits(s.bytes.data() + s.accessUnits[a], end - s.accessUnits[a])) {
            units.emplace_back(nal, static_cast<int>(a));
        }
    }
    std::mt19937 rng(20261219);
    for (int round = 0; round < 24; round++) {
        const int mode = round % 4;  // drop, repeat, cut, corrupt
        std::uniform_int_distribution<size_t> pick(0, units.size() - 1);
        size_t victim = pick(rng);
        while ((units[victim].first[0] & 0x1F) != 1 && (units[victim].first[0] & 0x1F) != 5) {
            victim = (victim + 1) % units.size();
        }
        const int damagedAu = units[victim].second;
        for (int freeze : {0, 1}) {
            Decoder d(freeze);
            std::vector<std::string> ours(s.accessUnits.size());
            for (size_t i = 0; i < units.size(); i++) {
                std::vector<std::vector<uint8_t>> feed = {units[i].first};
                if (i == victim) {
                    std::vector<uint8_t> &nal = feed[0];
                    if (mode == 0) {
                        feed.clear();
                    } else if (mode == 1) {
                        feed.push_back(nal);
                    } else if (mode == 2) {
                        nal.resize(2 + rng() % (nal.size() - 1));
                    } else {
                        for (int k = 0; k < 4; k++) {
                            nal[1 + rng() % (nal.size() - 1)] ^= static_cast<uint8_t>(1 + rng() % 255);
                        }
                    }
                }
                for (const auto &nal : feed) {
                    IQV264D_OUTARGS out{};
                    const uint32_t code = d.Feed(nal, &out);
                    EXPECT_TRUE(kCodes.count(code)) << std::hex << code << " round " << round;
                    if (out.iHasPicture) {
                        ours[static_cast<size_t>(units[i].second)] = PictureMd5(out);
                    }
                }
            }
            // From the first IDR after the damage on, every picture equals libavcodec's.
            size_t recovery = s.accessUnits.size();
            for (size_t i = victim + 1; i < units.size(); i++) {
                if ((units[i].first[0] & 0x1F) == 5 && units[i].second > damagedAu) {
                    recovery = static_cast<size_t>(units[i].second);
                    break;
                }
            }
            for (size_t a = recovery; a < s.accessUnits.size(); a++) {
                EXPECT_EQ(ours[a], oracleY[a]) << "access unit " << a << " round " << round << " mode " << mode
                                               << " freeze " << freeze;
            }
        }
    }
}

const DamageRow kDamageRows[] = {
    {"CAVLC slices", Small("baseline", "slices=3:keyint=4:ref=2", 12)},
    {"CABAC 8x8", Small("high", "keyint=4:8x8dct=1:ref=3", 12)},
    {"CABAC slices", Small("main", "slices=2:keyint=5", 12)},
    {"CAVLC 8x8 four references", Small("high", "cabac=0:8x8dct=1:keyint=4:ref=4", 12)},
    {"CABAC constrained intra", Small("high", "constrained-intra=1:keyint=6:slices=2", 12)},
};

INSTANTIATE_TEST_SUITE_P(Streams, Damage, ::testing::ValuesIn(kDamageRows), [](const auto &info) {
    std::string n;
    for (const char c : std::string(info.param.name)) {
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return n;
});

}  // namespace

namespace {

// Contexts share nothing: decoders on four threads at once each give libavcodec's pictures.
TEST(DecoderThreads, ContextsOnSeveralThreadsAreIndependent)
{
    const Stream cavlc = MakeStream(Small("baseline", "slices=2:ref=2", 6));
    const Stream cabac = MakeStream(Small("high", "8x8dct=1:ref=2", 6));
    std::vector<OraclePicture> wantCavlc, wantCabac;
    ASSERT_TRUE(OracleDecode(cavlc.bytes, cavlc.accessUnits, &wantCavlc));
    ASSERT_TRUE(OracleDecode(cabac.bytes, cabac.accessUnits, &wantCabac));
    std::vector<std::vector<OurPicture>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            TestCallbacks cb;
            std::vector<uint32_t> refusals;
            got[static_cast<size_t>(t)] = DecodeOurs(t % 2 ? cabac : cavlc, cb, &refusals);
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    for (int t = 0; t < 4; t++) {
        const auto &want = t % 2 ? wantCabac : wantCavlc;
        ASSERT_EQ(got[static_cast<size_t>(t)].size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(got[static_cast<size_t>(t)][i].md5, want[i].md5) << "thread " << t << " picture " << i;
        }
    }
}

}  // namespace

namespace {

// In the search mode the caller hands over the rest of its buffer and moves on by iBytesUsed;
// the pictures are those of one unit per call.
TEST(DecoderSearchMode, WalkingABufferByBytesUsedGivesThePictures)
{
    const Stream s = MakeStream(Small("main", "slices=2:ref=2", 5));
    ASSERT_TRUE(s.error.empty());
    std::vector<OraclePicture> want;
    ASSERT_TRUE(OracleDecode(s.bytes, s.accessUnits, &want));
    std::vector<uint8_t> buffer = s.bytes;
    buffer.insert(buffer.end(), {0, 0, 0, 1, 0x09, 0xF0});  // a unit is found up to the next start code
    Decoder d;
    size_t pos = 0;
    std::vector<std::array<std::string, 3>> got;
    int calls = 0;
    while (pos + 6 <= buffer.size() && calls++ < 200) {
        IQV264D_INARGS in{buffer.data() + pos, static_cast<int32_t>(buffer.size() - pos), 0};
        IQV264D_OUTARGS out{};
        const uint32_t code = IQV264D_Decode(d.handle, &in, &out);
        if (out.iBytesUsed == 0) {
            // The last unit: no start code after it to find.
            EXPECT_EQ(code, IQV264D_ERR_NAL);
            EXPECT_EQ(buffer.size() - pos, 6u);
            break;
        }
        pos += static_cast<size_t>(out.iBytesUsed);
        if (out.iHasPicture) {
            got.push_back({PlaneMd5(out.pY, out.iStride, out.iWidth, out.iHeight),
                           PlaneMd5(out.pU, out.iStride / 2, out.iWidth / 2, out.iHeight / 2),
                           PlaneMd5(out.pV, out.iStride / 2, out.iWidth / 2, out.iHeight / 2)});
        }
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i], want[i].md5) << i;
    }
}

}  // namespace
