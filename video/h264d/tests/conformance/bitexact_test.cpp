// Whole x264 streams through the decoder's interface, one NAL unit per call, every returned
// picture compared with libavcodec's picture of the same access unit, plane by plane.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avcodec_oracle.h"
#include "iqv264d.h"
#include "test_callbacks.h"
#include "our_decoder.h"
#include "tools/x264_stream.h"

using namespace h264d_test;

namespace {

struct ExactRow {
    const char *name;
    StreamSettings settings;
};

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

void PrintTo(const ExactRow &r, std::ostream *os)
{
    *os << r.name;
}

class BitExact : public ::testing::TestWithParam<ExactRow> {};

TEST_P(BitExact, EveryPictureEqualsLibavcodec)
{
    const ExactRow &r = GetParam();
    const Stream stream = MakeStream(r.settings);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    std::vector<OraclePicture> oracle;
    ASSERT_TRUE(OracleDecode(stream.bytes, stream.accessUnits, &oracle));
    TestCallbacks cb;
    std::vector<uint32_t> refusals;
    const std::vector<OurPicture> ours = DecodeOurs(stream, cb, &refusals);
    EXPECT_TRUE(refusals.empty()) << std::hex << (refusals.empty() ? 0 : refusals[0]) << " " << cb.LastLine();
    ASSERT_EQ(ours.size(), oracle.size());
    for (size_t i = 0; i < ours.size(); i++) {
        EXPECT_EQ(ours[i].width, oracle[i].width);
        EXPECT_EQ(ours[i].height, oracle[i].height);
        for (int p = 0; p < 3; p++) {
            EXPECT_EQ(ours[i].md5[p], oracle[i].md5[p]) << "picture " << i << " plane " << p;
        }
        EXPECT_EQ(ours[i].code, 0u) << "picture " << i;
    }
    EXPECT_EQ(cb.live, 0) << "every block released";
}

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
    {"High CABAC 16 refs", Enc("high", "8x8dct=1:partitions=all:me=umh:subme=9:ref=16", 176, 144, 8)},
};

INSTANTIATE_TEST_SUITE_P(Streams, BitExact, ::testing::ValuesIn(kExactRows), [](const auto &info) {
    std::string n;
    for (const char c : std::string(info.param.name)) {
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return n;
});

}  // namespace
