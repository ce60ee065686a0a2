// Whole x264 streams through the decoder's interface, one NAL unit per call, every returned
// picture compared with libavcodec's picture of the same access unit, plane by plane.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "avcodec_oracle.h"
#include "iqv264d.h"
#include "test_callbacks.h"
#include "our_decoder.h"
#include "tools/x264_stream.h"

using namespace h264d_test;

namespace {

// The name labels failures and also becomes part of the test's name, where everything but letters
// and digits turns into an underscore. Names must still differ after that: "deblock -6" gives
// deblock__6 and "deblock 6" gives deblock_6.
struct ExactRow {
    const char *name;
    StreamSettings settings;
};

// The defaults make a small stream of 11 x 9 macroblocks, so a row names just the profile and x264
// options it is about, and gives a size, length or content only where that matters.
StreamSettings Enc(const char *profile, const char *params, int w = 176, int h = 144, int frames = 6,
                 Content content = Content::kNatural, const char *preset = "medium")
{
    StreamSettings s;
    s.profile = profile;
    s.params = params;
    s.width = w;
    s.height = h;
    s.frames = frames;
    s.content = content;
    s.preset = preset;
    return s;
}

// GoogleTest finds this overload by the argument's type and prints the row's name in place of its
// raw bytes.
void PrintTo(const ExactRow &r, std::ostream *os)
{
    *os << r.name;
}

// Each row runs with the kernels chosen for this processor and with the portable kernels.
class BitExact : public ::testing::TestWithParam<std::tuple<ExactRow, KernelSet>> {};

// Encodes the row's stream, decodes it with libavcodec and with the decoder under the chosen
// kernels, then compares the two lists by position.
TEST_P(BitExact, EveryPictureEqualsLibavcodec)
{
    const ExactRow &r = std::get<0>(GetParam());
    const Stream stream = MakeStream(r.settings);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    std::vector<OraclePicture> oracle;
    ASSERT_TRUE(OracleDecode(stream.bytes, stream.accessUnits, &oracle));
    TestCallbacks cb;
    std::vector<uint32_t> refusals;
    const std::vector<OurPicture> ours = DecodeOurs(stream, cb, &refusals, 0, std::get<1>(GetParam()));
    EXPECT_TRUE(refusals.empty()) << std::hex << (refusals.empty() ? 0 : refusals[0]) << " " << cb.LastLine();
    // Must stop the test when the counts differ, since the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(ours.size(), oracle.size());
    for (size_t i = 0; i < ours.size(); i++) {
        EXPECT_EQ(ours[i].width, oracle[i].width);
        EXPECT_EQ(ours[i].height, oracle[i].height);
        for (int p = 0; p < 3; p++) {
            EXPECT_EQ(ours[i].md5[p], oracle[i].md5[p]) << "picture " << i << " plane " << p;
        }
        // A picture can be returned together with a nonzero code, as a concealed one is, so the
        // code is checked apart from the samples.
        EXPECT_EQ(ours[i].code, 0u) << "picture " << i;
    }
    // Nothing here deletes a decoder, so the count has to be back at zero by the time DecodeOurs
    // returns.
    EXPECT_EQ(cb.live, 0) << "every block released";
}

// Rows vary entropy coding, transform, slices, references, QP, size and loop filter. The deblock
// option counts in steps of two: -6 is an offset of -12, which at QP 10 gives 10 - 12 = -2,
// clipped to index 0 where the filter changes nothing, while +6 at QP 16 gives index 28 where it
// does filter. The size 1366 x 768 is coded 86 macroblocks wide, 1376 samples, so 10 columns are
// cropped away.
const ExactRow kExactRows[] = {
    {"I CAVLC no deblock", Enc("baseline", "keyint=1:no-deblock=1")},
    {"I CAVLC screen no deblock", Enc("baseline", "keyint=1:no-deblock=1", 176, 144, 3, Content::kScreen)},
    {"I CAVLC QP 10", Enc("baseline", "keyint=1:no-deblock=1:qp=10")},
    {"I CAVLC QP 45", Enc("baseline", "keyint=1:no-deblock=1:qp=45")},
    {"P CAVLC no deblock", Enc("baseline", "no-deblock=1")},
    {"P CAVLC ref 4 no deblock", Enc("baseline", "no-deblock=1:ref=4:partitions=all:subme=9:me=umh", 176, 144, 8)},
    {"P CAVLC deblock", Enc("baseline", "ref=1")},
    {"P CAVLC deblock -6", Enc("baseline", "ref=3:deblock=-6,-6")},
    {"P CAVLC deblock 6", Enc("baseline", "ref=3:deblock=6,6")},
    {"P CAVLC slices 4", Enc("baseline", "slices=4:ref=2")},
    {"High CAVLC 8x8", Enc("high", "cabac=0:8x8dct=1")},
    {"High CAVLC cqm jvt", Enc("high", "cabac=0:8x8dct=1:cqm=jvt")},
    {"P CAVLC constrained intra", Enc("high", "cabac=0:constrained-intra=1:intra-refresh=1:keyint=4")},
    {"P CAVLC screen", Enc("baseline", "crf=20", 352, 288, 6, Content::kScreen)},
    {"P CAVLC QP 1", Enc("baseline", "qp=1", 176, 144, 3)},
    {"P CAVLC QP 51", Enc("baseline", "qp=51")},
    {"I CABAC no deblock", Enc("main", "keyint=1:no-deblock=1")},
    {"P CABAC main", Enc("main", "ref=3")},
    {"P CABAC main deblock off", Enc("main", "ref=4:trellis=0:no-deblock=1")},
    {"P CABAC main deblock -6", Enc("main", "ref=4:trellis=2:deblock=-6,-6")},
    {"High CABAC 8x8", Enc("high", "8x8dct=1:partitions=all:me=umh:subme=9:ref=4", 176, 144, 8)},
    {"High CABAC cqm jvt", Enc("high", "cqm=jvt:8x8dct=1")},
    {"High CABAC constrained intra", Enc("high", "constrained-intra=1:intra-refresh=1:keyint=4")},
    {"High CABAC slices 4", Enc("high", "slices=4")},
    {"High CABAC screen", Enc("high", "crf=18", 352, 288, 6, Content::kScreen)},
    {"High CABAC QP 1", Enc("high", "qp=1", 176, 144, 3)},
    {"High CABAC QP 51", Enc("high", "qp=51")},
    {"Size 32 x 32", Enc("high", "", 32, 32, 4, Content::kNatural, "ultrafast")},
    {"Size 1366 x 768 cropped", Enc("high", "", 1366, 768, 2, Content::kScreen, "ultrafast")},
    {"Size 1920 x 1080 High CABAC", Enc("high", "8x8dct=1", 1920, 1080, 2, Content::kScreen, "veryfast")},
    {"Baseline zerolatency screen", Enc("baseline", "sliced-threads=1", 176, 144, 8, Content::kScreen, "ultrafast")},
    {"Baseline slice-max-size", Enc("baseline", "slice-max-size=1200", 352, 288, 4)},
    {"CBR 300", Enc("main", "bitrate=300:vbv-maxrate=300:vbv-bufsize=300")},
    {"High CABAC trellis 2 partitions all", Enc("high", "trellis=2:partitions=all:8x8dct=1:ref=2")},
    {"Deblocking offset -12 at QP 10", Enc("main", "qp=10:deblock=-6,-6")},
    {"Deblocking offset +12 at QP 16", Enc("baseline", "qp=16:deblock=6,6")},
    {"High CABAC 16 refs", Enc("high", "8x8dct=1:partitions=all:me=umh:subme=9:ref=16", 176, 144, 8)},
};

// The refused streams through the interface: the first failing call gives the stream's code.
TEST(BitExactRefusals, EachStreamGivesItsCode)
{
    // Each row turns on one thing the decoder refuses, together with the code expected for it.
    struct Refusal {
        const char *name;
        StreamSettings settings;
        uint32_t code;
    } rows[] = {
        {"B frames", Enc("main", "bframes=3:b-adapt=0:weightb=0", 176, 144, 8), 0xF020400B},
        {"weighted prediction", Enc("main", "weightp=2"), 0xF0204007},
        {"interlaced", Enc("main", "interlaced=1"), 0xF0204006},
        {"4:2:2", [] {
             // Enc has no argument for 4:2:2, so the flag is set on its result.
             StreamSettings s = Enc("high422", "");
             s.i422 = true;
             return s;
         }(), 0xF0204001},
        {"2048 x 1152", Enc("high", "", 2048, 1152, 1, Content::kNatural, "ultrafast"), 0xF0204003},
    };
    for (const Refusal &r : rows) {
        const Stream stream = MakeStream(r.settings);
        ASSERT_TRUE(stream.error.empty()) << r.name;
        TestCallbacks cb;
        std::vector<uint32_t> refusals;
        DecodeOurs(stream, cb, &refusals);
        // Has to stop the test when nothing was refused, because the next check reads the first
        // element.
        ASSERT_FALSE(refusals.empty()) << r.name;
        // Only the first code is compared; whatever the rest of the stream gives after that
        // refusal does not matter here.
        EXPECT_EQ(refusals[0], r.code) << r.name << std::hex << " " << refusals[0];
        // A refused stream must give back its memory just as a decoded one does.
        EXPECT_EQ(cb.live, 0);
    }
}

// After a picture is returned its border holds copies of the edge samples, with the loop
// filter on and off: motion compensation may read 32 luma and 16 chroma samples beyond.
TEST(BitExactBorder, EveryReturnedPictureHasItsBorderFilled)
{
    // The second setting leaves x264's loop filter at its default, which is on. At 64 x 48 both
    // sides are multiples of 16, so nothing is cropped and the border begins right at the
    // displayed edge.
    for (const char *params : {"no-deblock=1", "ref=2"}) {
        const Stream stream = MakeStream(Enc("main", params, 64, 48, 4));
        TestCallbacks cb;
        IQV264D_INIT_PARAM init{&cb, 30, 0, TestCallbacks::Malloc, TestCallbacks::Free, TestCallbacks::Log};
        void *dec = nullptr;
        ASSERT_EQ(IQV264D_Create(&dec, &init), 0u);
        int pictures = 0;
        for (const auto &nal : SplitNalUnits(stream.bytes.data(), stream.bytes.size())) {
            // The split units begin at their NAL header, so a start code is put back in front of
            // each before the call.
            std::vector<uint8_t> unit = {0, 0, 0, 1};
            unit.insert(unit.end(), nal.begin(), nal.end());
            // The final 1 says the buffer holds exactly one unit; 0 would make the decoder search
            // for the unit's end.
            IQV264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
            IQV264D_OUTARGS out{};
            IQV264D_Decode(dec, &in, &out);
            // Parameter sets and other units that complete no picture have no planes to look at.
            if (!out.iHasPicture) {
                continue;
            }
            pictures++;
            // Compares every sample of the plane and its border with the nearest sample inside the
            // picture, found by clamping both coordinates. For luma, x = 70, y = 50 must equal x =
            // 63, y = 47. Inside the picture a sample is compared with itself. A failed assertion
            // leaves only this lambda, so the other planes are still checked.
            auto check = [&](const uint8_t *plane, int pitch, int w, int h, int border, const char *name) {
                for (int y = -border; y < h + border; y++) {
                    const int sy = y < 0 ? 0 : (y >= h ? h - 1 : y);
                    for (int x = -border; x < w + border; x++) {
                        const int sx = x < 0 ? 0 : (x >= w ? w - 1 : x);
                        ASSERT_EQ(plane[y * pitch + x], plane[sy * pitch + sx]) << name << " " << x << "," << y << " " << params;
                    }
                }
            };
            // Checked before the next decode call, while the returned pointers still refer to this
            // picture.
            check(out.pY, out.iStride, 64, 48, 32, "luma");
            // Chroma has half the luma pitch, size and border: with 32 luma samples on each side,
            // a 64-wide picture has pitch 128, and its chroma 32 + 2 * 16 = 64.
            check(out.pU, out.iStride / 2, 32, 24, 16, "cb");
            check(out.pV, out.iStride / 2, 32, 24, 16, "cr");
        }
        // Without this count the test would pass with no border examined if no picture came back.
        EXPECT_EQ(pictures, 4);
        IQV264D_Delete(dec);
    }
}

// Combine pairs every row with both kernel sets, so a row added to the table is run twice.
INSTANTIATE_TEST_SUITE_P(Streams, BitExact,
                         ::testing::Combine(::testing::ValuesIn(kExactRows),
                                            ::testing::Values(KernelSet::kDetected, KernelSet::kPortable)),
                         [](const auto &info) {
                             std::string n;
                             for (const char c : std::string(std::get<0>(info.param).name)) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names. The cast is needed because isalnum is undefined
                                 // for negative char values.
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             // The suffix keeps the two runs of one row apart, as test names must
                             // be unique.
                             return n + (std::get<1>(info.param) == KernelSet::kPortable ? "_portable" : "_simd");
                         });

}  // namespace
