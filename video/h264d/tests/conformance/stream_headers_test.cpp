// x264-made streams through the syntax layer: their parameter sets and slice headers parsed
// and checked against the encoder's settings, the context-free parsers agreeing with the
// decoder, the refusal rows refused with their codes, and the order in which the picture
// layer returns pictures equal to libavcodec's low-delay order.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "avcodec_oracle.h"
#include "decoder_fixture.h"
#include "qv264d_parse.h"
#include "tools/stream_walker.h"
#include "tools/x264_stream.h"
#include "vyra_test_temp_dir.h"

using namespace h264d_test;

namespace {

// Log function for the context-free parsers that drops every message, so those calls are judged by
// their return codes and outputs alone.
void Quiet(void *, int32_t, const char *, ...) {}

// One stream with the values its parsed headers must show: profile against profile_idc, refs
// against num_ref_frames, the last two against the PPS flags. They describe what the encoder
// wrote, which can differ from the profile asked for.
struct Row {
    const char *name;
    StreamSettings settings;
    int profile;
    int refs;
    int transform8x8;
    int entropy;
};

// The defaults give a short 176 x 144 stream, so a row names only what it varies.
StreamSettings Settings(const char *profile, const char *params, const char *preset = "medium", const char *tune = "",
                        int w = 176, int h = 144, int frames = 8, Content content = Content::kNatural)
{
    StreamSettings s;
    s.profile = profile;
    s.params = params;
    s.preset = preset;
    s.tune = tune;
    s.width = w;
    s.height = h;
    s.frames = frames;
    s.content = content;
    return s;
}

// The high rows with the ultrafast preset expect profile 66, because that preset turns off CABAC
// and the 8x8 transform and leaves nothing that needs a higher profile. Names must stay distinct
// after every character other than a letter or digit becomes an underscore, since gtest wants
// unique test names.
const Row kRows[] = {
    {"V2-B1 ref 1", Settings("baseline", "ref=1"), 66, 1, 0, 0},
    {"V2-B1 ref 4 slices 4", Settings("baseline", "ref=4:slices=4"), 66, 4, 0, 0},
    {"V2-B1 slice-max-size", Settings("baseline", "slice-max-size=1200", "medium", "", 352, 288, 4), 66, 3, 0, 0},
    {"V2-B2 zerolatency", Settings("baseline", "sliced-threads=1", "ultrafast", "zerolatency", 176, 144, 8,
                                   Content::kScreen), 66, 1, 0, 0},
    {"V2-M1 CABAC deblock -6", Settings("main", "ref=4:trellis=2:deblock=-6,-6"), 77, 4, 0, 1},
    {"V2-M1 deblock off", Settings("main", "ref=4:trellis=0:no-deblock=1"), 77, 4, 0, 1},
    {"V2-M2 CAVLC", Settings("main", "cabac=0"), 66, 3, 0, 0},  // x264 names the lowest profile the stream needs
    {"V2-H1 16 references", Settings("high", "8x8dct=1:partitions=all:me=umh:subme=9:ref=16", "medium", "", 176, 144, 6),
     100, 16, 1, 1},
    {"V2-H2 CAVLC 8x8", Settings("high", "cabac=0:8x8dct=1"), 100, 3, 1, 0},
    {"V2-H3 cqm jvt", Settings("high", "cqm=jvt:8x8dct=1"), 100, 3, 1, 1},
    {"V2-H4 constrained intra", Settings("high", "constrained-intra=1:intra-refresh=1:keyint=4"), 100, 1, 1, 1},
    {"V2-H4 intra only", Settings("high", "keyint=1"), 100, 0, 1, 1},
    {"V2-Q QP 1", Settings("high", "qp=1"), 100, 3, 1, 1},
    {"V2-Q QP 51", Settings("high", "qp=51"), 100, 3, 1, 1},
    {"V2-Q CBR 300", Settings("main", "bitrate=300:vbv-maxrate=300:vbv-bufsize=300"), 77, 3, 0, 1},
    {"V2-S 32 x 32", Settings("high", "", "ultrafast", "", 32, 32, 4), 66, 1, 0, 0},
    {"V2-S 1366 x 768", Settings("high", "", "ultrafast", "", 1366, 768, 2, Content::kScreen), 66, 1, 0, 0},
    {"V2-S 1920 x 1080", Settings("high", "", "ultrafast", "", 1920, 1080, 2), 66, 1, 0, 0},
    {"V2-S 1920 x 1200", Settings("high", "", "ultrafast", "", 1920, 1200, 2), 66, 1, 0, 0},
};

class V2Streams : public ::testing::TestWithParam<Row> {};

TEST_P(V2Streams, HeadersOrderAndTheContextFreeParse)
{
    const Row &r = GetParam();
    const Stream stream = MakeStream(r.settings);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    ASSERT_FALSE(stream.accessUnits.empty());
    // Encodes a second time: if the encoder's output varied between runs, a failure in a row could
    // not be repeated.
    EXPECT_EQ(MakeStream(r.settings).bytes, stream.bytes) << "the same settings give the same bytes";

    StreamWalker walker;
    std::vector<uint8_t> firstSps, firstPps;
    // The callback below captures this by reference, so it passes on the value assigned from the
    // parsed SPS before Run, not the -1.
    int log2 = -1;
    // Parses each slice header a second time without a context and compares it with the walker's
    // decoder. This holds only while the decoder's slice state is still that of the same unit.
    walker.onUnit = [&](const std::vector<uint8_t> &nal, int) {
        // The low five bits of the first byte are nal_unit_type: 0x41 gives 1 (a non-IDR slice)
        // and 0x65 gives 5 (an IDR slice). Other units have no such slice header.
        const int type = nal[0] & 0x1F;
        if (type != 1 && type != 5) {
            return;
        }
        std::vector<uint8_t> unit = {0, 0, 0, 1};
        unit.insert(unit.end(), nal.begin(), nal.end());
        // Neither field can be negative, so an output the parser left unwritten cannot match by
        // chance.
        int32_t out[2] = {-1, -1};
        // A failed ASSERT returns from the lambda only; the walk itself goes on and the test is
        // still marked as failed.
        ASSERT_EQ(IQV264D_DecodeSliceHeader(unit.data(), static_cast<int32_t>(unit.size()), log2, out, Quiet), 0u);
        EXPECT_EQ(out[0], walker.dec.ctx()->slice.first_mb_in_slice);
        EXPECT_EQ(out[1], walker.dec.ctx()->slice.frame_num);
    };
    // Keeps the first SPS (type 7) and the first PPS (type 8), each behind a three-byte start
    // code; the empty() tests leave later repeats out.
    for (const std::vector<uint8_t> &nal : SplitNalUnits(stream.bytes.data(), stream.bytes.size())) {
        if ((nal[0] & 0x1F) == 7 && firstSps.empty()) {
            firstSps = {0, 0, 1};
            firstSps.insert(firstSps.end(), nal.begin(), nal.end());
        }
        if ((nal[0] & 0x1F) == 8 && firstPps.empty()) {
            firstPps = {0, 0, 1};
            firstPps.insert(firstPps.end(), nal.begin(), nal.end());
        }
    }
    IQV264D_STREAM_INFO info{};
    ASSERT_EQ(IQV264D_DecodeSpsPps(firstSps.data(), static_cast<int32_t>(firstSps.size()), firstPps.data(),
                                   static_cast<int32_t>(firstPps.size()), &info, Quiet),
              0u);
    // frame_num is coded in this value plus 4 bits, so 0 means 4 bits. It must be set before Run,
    // or the callback would parse frame_num with the wrong length.
    log2 = info.iLog2MaxFrameNumMinus4;
    walker.Run(stream);
    // Ends the test on a refusal, before the code below reads through activeSps and activePps.
    ASSERT_EQ(walker.walk.firstRefusal, 0u) << std::hex << walker.walk.firstRefusal;

    const h264d::DecObj *ctx = walker.dec.ctx();
    const h264d::Sps &sps = *ctx->activeSps;
    const h264d::Pps &pps = *ctx->activePps;
    EXPECT_EQ(sps.profile_idc, r.profile);
    EXPECT_EQ(sps.num_ref_frames, r.refs);
    EXPECT_EQ(pps.transform_8x8_mode_flag, r.transform8x8);
    EXPECT_EQ(pps.entropy_coding_mode_flag, r.entropy);
    // Coded sizes are whole macroblocks: 1366 columns are coded as 1376 and 1080 rows as 1088. The
    // display size has the cropping taken off.
    EXPECT_EQ(h264d::DisplayWidth(sps), r.settings.width);
    EXPECT_EQ(h264d::DisplayHeight(sps), r.settings.height);
    EXPECT_EQ(info.iWidth, r.settings.width);
    EXPECT_EQ(info.iHeight, r.settings.height);
    EXPECT_EQ(info.iProfile, sps.profile_idc);
    EXPECT_EQ(info.iLevel, sps.level_idc);
    EXPECT_EQ(info.iRefFrames, sps.num_ref_frames);
    EXPECT_EQ(info.iEntropyCodingModeFlag, pps.entropy_coding_mode_flag);
    EXPECT_EQ(info.iTransform8x8ModeFlag, pps.transform_8x8_mode_flag);
    // The matrices may come in either parameter set, so one flag set in either is enough for 1.
    EXPECT_EQ(info.iScalingMatrixFlag, sps.seq_scaling_matrix_present_flag | pps.pic_scaling_matrix_present_flag);
    if (r.settings.params.find("constrained-intra") != std::string::npos) {
        EXPECT_EQ(pps.constrained_intra_pred_flag, 1);
    }
    if (r.settings.params.find("cqm=jvt") != std::string::npos) {
        h264d::DequantTables t{};
        h264d::AssignQuantParams(&t, sps, pps);
        // List 0 is an intra list and list 5 an inter one, so swapping the two kinds would show.
        for (int k = 0; k < 16; k++) {
            EXPECT_EQ(t.weight4x4[0][k], h264d::Default_4x4_Intra[k]) << k;
            EXPECT_EQ(t.weight4x4[5][k], h264d::Default_4x4_Inter[k]) << k;
        }
        for (int k = 0; k < 64; k++) {
            EXPECT_EQ(t.weight8x8[1][k], h264d::Default_8x8_Inter[k]) << k;
        }
    }

    // Pictures come back in libavcodec's low-delay order, one for each access unit.
    std::vector<OraclePicture> oracle;
    ASSERT_TRUE(OracleDecode(stream.bytes, stream.accessUnits, &oracle));
    std::vector<int> oracleOrder;
    for (const OraclePicture &p : oracle) {
        oracleOrder.push_back(static_cast<int>(p.accessUnit));
        EXPECT_EQ(p.width, r.settings.width);
        EXPECT_EQ(p.height, r.settings.height);
    }
    // Comparing access unit indices checks both the order and the number of returned pictures.
    EXPECT_EQ(walker.walk.returnedAccessUnits, oracleOrder);
    EXPECT_EQ(walker.walk.pictures, static_cast<int>(stream.accessUnits.size()));
}

INSTANTIATE_TEST_SUITE_P(Rows, V2Streams, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             std::string name;
                             // gtest allows only letters, digits and underscores here: "V2-B1 ref
                             // 1" becomes V2_B1_ref_1. The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (const char *c = info.param.name; *c; c++) {
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
                             }
                             return name;
                         });

// A custom matrix in the SPS lands at the decoder's column-first positions.
TEST(V2Cqm, CustomListsAtTheirPositions)
{
    // The directory object has to outlive MakeStream, which has the encoder read the file.
    const vyra::test::TempDir dir("h264d_cqm");
    const std::string path = dir / "h264d_custom.cqm";
    {
        // The inner scope closes the file, so its text is flushed before the encoder opens it.
        std::ofstream cqm(path);
        // x264's file lists coefficients row by row.
        cqm << "INTRA4X4_LUMA =\n";
        // The values run from 8 to 53 without a repeat, so a transposed or shifted entry cannot
        // pass unnoticed.
        for (int k = 0; k < 16; k++) {
            cqm << 8 + 3 * k << (k < 15 ? "," : "\n");
        }
        cqm << "INTER8X8_LUMA =\n";
        for (int k = 0; k < 64; k++) {
            cqm << 10 + k << (k < 63 ? "," : "\n");
        }
    }
    StreamSettings s = Settings("high", ("8x8dct=1:cqmfile=" + path).c_str());
    const Stream stream = MakeStream(s);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    StreamWalker walker;
    walker.Run(stream);
    ASSERT_EQ(walker.walk.firstRefusal, 0u);
    const h264d::DecObj *ctx = walker.dec.ctx();
    ASSERT_EQ(ctx->activeSps->seq_scaling_matrix_present_flag | ctx->activePps->pic_scaling_matrix_present_flag, 1);
    h264d::DequantTables t{};
    h264d::AssignQuantParams(&t, *ctx->activeSps, *ctx->activePps);
    for (int row = 0; row < 4; row++) {
        for (int col = 0; col < 4; col++) {
            // Row 1, column 2 is the file's entry 6, value 8 + 3 * 6 = 26, and is expected at
            // index 4 * 2 + 1 = 9.
            EXPECT_EQ(t.weight4x4[0][4 * col + row], 8 + 3 * (4 * row + col)) << row << "," << col;
        }
    }
    for (int row = 0; row < 8; row++) {
        for (int col = 0; col < 8; col++) {
            // The same with eight to a column: row 1, column 2 holds 20 and is expected at index
            // 17.
            EXPECT_EQ(t.weight8x8[1][8 * col + row], 10 + 8 * row + col) << row << "," << col;
        }
    }
    std::vector<OraclePicture> oracle;
    ASSERT_TRUE(OracleDecode(stream.bytes, stream.accessUnits, &oracle));
    // Only the number of pictures is compared here, not their samples.
    EXPECT_EQ(static_cast<int>(oracle.size()), walker.walk.pictures);
}

TEST(V2Refusals, EachStreamGivesItsCode)
{
    // Each stream should meet just the refusal it is named for: the B frames row sets weightb=0
    // because weighted bi-prediction has a different code, checked by a row of its own.
    struct Refusal {
        const char *name;
        StreamSettings settings;
        uint32_t code;
    } rows[] = {
        {"B frames", Settings("main", "bframes=3:b-adapt=0:weightb=0", "medium", "", 176, 144, 8), 0xF020400B},
        {"weighted prediction", Settings("main", "weightp=2"), 0xF0204007},
        {"weighted bi-prediction", Settings("main", "bframes=2"), 0xF0204007},
        {"interlaced", Settings("main", "interlaced=1"), 0xF0204006},
        {"4:2:2", [] {
             // Settings has no argument for the input format, so it is set here besides the
             // profile.
             StreamSettings s = Settings("high422", "");
             s.i422 = true;
             return s;
         }(), 0xF0204001},
        {"lossless", Settings("high444", "qp=0"), 0xF0204001},
        {"2048 x 1152", Settings("high", "", "ultrafast", "", 2048, 1152, 1), 0xF0204003},
    };
    for (const Refusal &r : rows) {
        const Stream stream = MakeStream(r.settings);
        ASSERT_TRUE(stream.error.empty()) << r.name << " " << stream.error;
        // A new walker for each row, so no refusal or parameter set carries over from the stream
        // before.
        StreamWalker walker;
        walker.Run(stream);
        // EXPECT lets the remaining rows run after a mismatch, whereas an encoding error above
        // ends the test.
        EXPECT_EQ(walker.walk.firstRefusal, r.code) << r.name << std::hex << " " << walker.walk.firstRefusal;
    }
}

}  // namespace
