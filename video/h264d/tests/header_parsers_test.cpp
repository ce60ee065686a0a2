// The context-free parsers: their guards and codes, their leniency, the same fields as the
// decoder's own parse, and a bounded slice-group map.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "decoder_fixture.h"
#include "qv264d_parse.h"

using namespace h264d_test;

namespace {

// Log adds one entry per call, and the tests share the list, so it must be cleared before each
// call whose lines are checked. Parse does this; the slice header test does it itself.
std::vector<std::pair<int, std::string>> g_lines;

// The callback given to the parsers. It also checks the user pointer on each line. Text beyond 511
// characters is cut, so a longer message could not match its row in full.
void Log(void *user, int32_t level, const char *format, ...)
{
    EXPECT_EQ(user, QV264D_LOG_USER_DATA);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_lines.emplace_back(level, text);
}

std::string LastLine()
{
    // Without a line the result is an empty string, since back() on an empty vector is undefined.
    return g_lines.empty() ? std::string() : g_lines.back().second;
}

// Puts length - 1 zero bytes and a 1 in front: 4 gives 0 0 0 1 and 3 gives 0 0 1. The length must
// be at least 1, as 0 would turn into a huge vector size.
std::vector<uint8_t> WithStartCode(const std::vector<uint8_t> &nal, int length = 4)
{
    std::vector<uint8_t> out(static_cast<size_t>(length - 1), 0);
    out.push_back(1);
    out.insert(out.end(), nal.begin(), nal.end());
    return out;
}

// Clears the log first, so LastLine cannot show a message of an earlier call. The lengths passed
// on include the start codes.
uint32_t Parse(const std::vector<uint8_t> &sps, const std::vector<uint8_t> &pps, IQV264D_STREAM_INFO *info)
{
    g_lines.clear();
    return IQV264D_DecodeSpsPps(sps.data(), static_cast<int32_t>(sps.size()), pps.data(),
                                static_cast<int32_t>(pps.size()), info, Log);
}

TEST(DecodeSpsPps, GuardsAndCodes)
{
    const std::vector<uint8_t> sps = WithStartCode(WriteSps(SpsFields{}));
    const std::vector<uint8_t> pps = WithStartCode(WritePps(PpsFields{}), 3);
    IQV264D_STREAM_INFO info{};
    // A null input or info pointer gives one code, and a missing log callback gives another.
    EXPECT_EQ(IQV264D_DecodeSpsPps(nullptr, 10, pps.data(), 10, &info, Log), 0xF0202000u);
    EXPECT_EQ(IQV264D_DecodeSpsPps(sps.data(), 10, nullptr, 10, &info, Log), 0xF0202000u);
    EXPECT_EQ(IQV264D_DecodeSpsPps(sps.data(), 10, pps.data(), 10, nullptr, Log), 0xF0202000u);
    EXPECT_EQ(IQV264D_DecodeSpsPps(sps.data(), 10, pps.data(), 10, &info, nullptr), 0xF0202003u);
    // The type of a NAL unit is in the low five bits of its first byte: 0x67 & 0x1F is 7 for an
    // SPS and 0x68 gives 8 for a PPS. Swapped sets therefore have a good start code and fail on
    // the type.
    struct Row {
        const char *name;
        std::vector<uint8_t> sps, pps;
        uint32_t code;
        std::string text;
    } rows[] = {
        {"good", sps, pps, 0, ""},
        {"SPS of 5 bytes", {0, 0, 0, 1, 0x67}, pps, 0xF0204008,
         "IHW264D_DecodeSpsPps : sps_len is 5, should be larger than 6!\n"},
        {"PPS of 5 bytes", sps, {0, 0, 0, 1, 0x68}, 0xF0204009,
         "IHW264D_DecodeSpsPps : pps_len is 5, should be larger than 6!\n"},
        {"SPS without start code", {0, 1, 1, 0x67, 77, 0, 30, 0x80}, pps, 0xF020400B, "IHW264D_DecodeSpsPps : The start code of the sps nal is wrong!\n"},
        {"PPS in place of the SPS", pps, pps, 0xF0204008, "IHW264D_DecodeSpsPps : The nal type is not sps!\n"},
        {"PPS without start code", sps, {0, 2, 1, 0x68, 0xCE, 0x38, 0x80}, 0xF020400B,
         "IHW264D_DecodeSpsPps : The start code of the pps nal is wrong!\n"},
        {"SPS in place of the PPS", sps, sps, 0xF0204009, "IHW264D_DecodeSpsPps : The nal type is not pps!\n"},
    };
    for (const Row &r : rows) {
        // The parser works on these copies, and comparing them with the row afterwards shows that
        // the input bytes stay as they were, also when the parse fails.
        std::vector<uint8_t> a = r.sps, b = r.pps;
        EXPECT_EQ(Parse(a, b, &info), r.code) << r.name;
        EXPECT_EQ(LastLine(), r.text) << r.name;
        EXPECT_EQ(a, r.sps) << r.name;
        EXPECT_EQ(b, r.pps) << r.name;
    }
}

// The context-free parse of what the decoder accepts gives the decoder's own fields.
TEST(DecodeSpsPps, SameFieldsAsTheDecoder)
{
    // Each case changes the default fields, and the first keeps them. Scaling lists come once in
    // the SPS alone and once in the PPS alone, so each half of the combined flag is tried. In the
    // 120 by 68 macroblock case, 68 * 16 = 1088 rows less 4 crop units of 2 leaves 1080.
    struct Case {
        std::function<void(SpsFields &, PpsFields &)> change;
    } cases[] = {
        {[](SpsFields &, PpsFields &) {}},
        {[](SpsFields &s, PpsFields &p) { s.profile = 66; s.level = 9; p.chromaOffset = -3; }},
        {[](SpsFields &s, PpsFields &p) {
             s.profile = 100; s.level = 40; s.widthMinus1 = 119; s.heightMinus1 = 67; s.crop = true; s.crop4[3] = 4;
             s.numRefFrames = 16; s.log2MaxFrameNumMinus4 = 12; p.cabac = 1; p.tail = true; p.transform8x8 = 1; }},
        {[](SpsFields &s, PpsFields &p) {
             s.profile = 100; s.scalingMatrix = true; s.lists[0] = {0}; s.lists[6] = {12, 13}; p.tail = true; }},
        {[](SpsFields &, PpsFields &p) { p.tail = true; p.scalingMatrix = true; p.lists[3] = {7}; }},
        {[](SpsFields &s, PpsFields &) { s.pocType = 1; s.offsetsForRefFrame = {3, -5, 7}; s.vui = s.vuiTiming = true; }},
        {[](SpsFields &s, PpsFields &) { s.crop = true; s.crop4[0] = 3; s.crop4[1] = 1; s.crop4[2] = 2; }},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SpsFields s;
        PpsFields p;
        cases[i].change(s, p);
        const std::vector<uint8_t> spsNal = WriteSps(s), ppsNal = WritePps(p);
        // The decoder context takes the NAL units bare, while the context-free parser wants start
        // codes, so the same bytes are used in both forms.
        DecoderContext dec;
        ASSERT_EQ(dec.Sps(spsNal), 0u) << i;
        ASSERT_EQ(dec.Pps(ppsNal), 0u) << i;
        // The list entries are dereferenced here, which is why the two calls above are asserted
        // and not just expected.
        const h264d::Sps &sps = *dec.ctx()->sps_list[s.id];
        const h264d::Pps &pps = *dec.ctx()->pps_list[p.id];
        IQV264D_STREAM_INFO info{};
        ASSERT_EQ(Parse(WithStartCode(spsNal), WithStartCode(ppsNal), &info), 0u) << i << LastLine();
        EXPECT_EQ(info.iProfile, sps.profile_idc) << i;
        EXPECT_EQ(info.iLevel, sps.level_idc) << i;
        EXPECT_EQ(info.iWidth, h264d::DisplayWidth(sps)) << i;
        EXPECT_EQ(info.iHeight, h264d::DisplayHeight(sps)) << i;
        EXPECT_EQ(info.iRefFrames, sps.num_ref_frames) << i;
        EXPECT_EQ(info.iEntropyCodingModeFlag, pps.entropy_coding_mode_flag) << i;
        EXPECT_EQ(info.iTransform8x8ModeFlag, pps.transform_8x8_mode_flag) << i;
        // The info has one flag for both sets, which is 1 when either the SPS or the PPS brings
        // matrices.
        EXPECT_EQ(info.iScalingMatrixFlag, sps.seq_scaling_matrix_present_flag | pps.pic_scaling_matrix_present_flag) << i;
        EXPECT_EQ(info.iWidthInMbs, h264d::PicWidthInMbs(sps)) << i;
        EXPECT_EQ(info.iHeightInMapUnits, h264d::PicHeightInMbs(sps)) << i;
        EXPECT_EQ(info.iLog2MaxFrameNumMinus4, sps.log2_max_frame_num_minus4) << i;
    }
}

TEST(DecodeSpsPps, MoreLenientThanTheDecoder)
{
    // The heights follow from the fields. With field coding allowed, 144 rows double to 288, and a
    // bottom crop of 2 in units of 4 rows leaves 280. A side of 9001 macroblocks is the largest
    // accepted, 9001 * 16 = 144016 rows, and 9002 is refused.
    struct Row {
        const char *name;
        std::function<void(SpsFields &, PpsFields &)> change;
        uint32_t code;
        std::string text;
        int32_t height;
    } rows[] = {
        {"profile 88", [](SpsFields &s, PpsFields &) { s.profile = 88; }, 0, "", 144},
        {"4:4:4 High", [](SpsFields &s, PpsFields &) { s.profile = 144; s.chromaFormat = 3; s.bitDepthLuma = 2; }, 0, "", 144},
        {"fields", [](SpsFields &s, PpsFields &) { s.frameMbsOnly = 0; s.crop = true; s.crop4[3] = 2; }, 0, "", 280},
        {"9001 x 9001", [](SpsFields &s, PpsFields &) { s.widthMinus1 = 9000; s.heightMinus1 = 9000; }, 0, "", 144016},
        {"9002 wide", [](SpsFields &s, PpsFields &) { s.widthMinus1 = 9001; }, 0xF020400B,
         "DecodeSPS : pic_width_in_mbs is 9002, exceeds 9001!\n", 0},
        {"weighted prediction", [](SpsFields &, PpsFields &p) { p.weightedPred = 1; p.weightedBipred = 1; }, 0, "", 144},
        {"slice groups", [](SpsFields &, PpsFields &p) { p.sliceGroupsMinus1 = 7; }, 0, "", 144},
        {"level 52", [](SpsFields &s, PpsFields &) { s.level = 52; }, 0xF020400B, "DecodeSPS : level_idc is 52, exceeds 51!\n", 0},
        {"sps_id 40", [](SpsFields &s, PpsFields &) { s.id = 40; }, 0xF020400B, "DecodeSPS : sps_id 40 ,exceeds 31!\n", 0},
        {"frame_num of 17 bits", [](SpsFields &s, PpsFields &) { s.log2MaxFrameNumMinus4 = 13; }, 0xF020400B,
         "DecodeSPS : log2_max_frame_num_minus4 is 13,exceeds 12!\n", 0},
        {"17 reference frames", [](SpsFields &s, PpsFields &) { s.numRefFrames = 17; }, 0xF020400B,
         "DecodeSPS : num_ref_frames is 17, exceeds 16!\n", 0},
        {"crop beyond half", [](SpsFields &s, PpsFields &) { s.crop = true; s.crop4[2] = 40; s.crop4[3] = 40; },
         0xF020400B, "DecodeSps : crop offsets exceeds limits!\n", 144 - 160},
        {"8 slice groups", [](SpsFields &, PpsFields &p) { p.sliceGroupsMinus1 = 8; }, 0xF020400B,
         "DecodePps : num_slice_groups_minus1 exceeds 7!\n", 144},
        {"delta_scale at both ends", [](SpsFields &s, PpsFields &) { s.profile = 100; s.scalingMatrix = true; s.rawDeltas[2] = {-128, 127, -7}; },
         0, "", 144},
        // A 32-bit code word: 8 + delta would overflow a signed word.
        {"delta_scale 2^31 - 1", [](SpsFields &s, PpsFields &) { s.profile = 100; s.scalingMatrix = true; s.rawDeltas[0] = {2147483647}; },
         0xF020400B, "DecodeSPS : delta_scale exceeds range [-128,127]!\n", 0},
        {"delta_scale -129", [](SpsFields &s, PpsFields &) { s.profile = 100; s.scalingMatrix = true; s.rawDeltas[7] = {-129}; },
         0xF020400B, "DecodeSPS : delta_scale exceeds range [-128,127]!\n", 0},
    };
    for (const Row &r : rows) {
        SpsFields s;
        PpsFields p;
        r.change(s, p);
        IQV264D_STREAM_INFO info{};
        EXPECT_EQ(Parse(WithStartCode(WriteSps(s)), WithStartCode(WritePps(p)), &info), r.code) << r.name;
        EXPECT_EQ(LastLine(), r.text) << r.name;
        // A height of 0 in a row means no check. The crop row expects 144 - 2 * (40 + 40) = -16,
        // so a caller must look at the code before using the size. With 8 in sliceGroupsMinus1
        // only the PPS fails, and the height from the SPS stands.
        if (r.height != 0) {
            EXPECT_EQ(info.iHeight, r.height) << r.name;  // filled even when the crop is refused
        }
    }
}

TEST(DecodeSpsPps, SliceGroupMapStopsAtTheEndOfThePps)
{
    // 9001 * 9001 macroblocks make 81018001 map units; the PPS below writes that number less one,
    // so its map size agrees with the SPS.
    SpsFields s;
    s.widthMinus1 = 9000;
    s.heightMinus1 = 9000;
    BitWriter w;
    w.Ue(0);
    w.Ue(0);
    w.Bit(0);
    w.Bit(0);
    w.Ue(7);  // eight slice groups
    w.Ue(6);  // explicit map
    w.Ue(81018000);
    // Eight groups take 3 bits for each id, so the whole map would need about 30 million bytes,
    // while this PPS ends after about 10,000. The filler gives readable ids up to the end, where
    // the parser has to stop.
    while (w.Bytes().size() < 9990) {
        w.Bits(0x5A, 8);
    }
    std::vector<uint8_t> pps = {0, 0, 0, 1, 0x68};
    // The payload gets its emulation prevention bytes here; the start code and the NAL header byte
    // are already in front and must stay outside that step.
    const std::vector<uint8_t> body = RbspToEbsp(w.Bytes());
    pps.insert(pps.end(), body.begin(), body.end());
    IQV264D_STREAM_INFO info{};
    EXPECT_EQ(Parse(WithStartCode(WriteSps(s)), pps, &info), 0xF020400Bu);
    EXPECT_EQ(LastLine(), "DecodePPS : slice_group_id can't be decoded!\n");
    // A single line shows that the parse ends at the first id it cannot read and does not go on
    // through the millions that remain.
    EXPECT_EQ(g_lines.size(), 1u);
}

TEST(DecodeSliceHeader, GuardsAndFields)
{
    SliceFields h;
    h.nalType = 1;
    h.sliceType = 5;
    h.firstMb = 321;
    h.frameNum = 9;
    std::vector<uint8_t> good = WithStartCode(WriteSliceHeader(h));
    std::vector<uint8_t> type17 = good;
    // Byte 4 is the NAL header behind the four-byte start code. The mask 0xE0 keeps its upper
    // three bits, nal_ref_idc among them, so only the type changes.
    type17[4] = static_cast<uint8_t>((type17[4] & 0xE0) | 17);
    std::vector<uint8_t> partition = good;
    partition[4] = static_cast<uint8_t>((partition[4] & 0xE0) | 2);
    SliceFields b = h;
    // Slice types repeat after five, so 6 is a B slice like 1.
    b.sliceType = 6;
    SliceFields pps = h;
    pps.ppsId = 256;
    int32_t out[2] = {-1, -1};
    EXPECT_EQ(IQV264D_DecodeSliceHeader(nullptr, 10, 0, out, Log), 0xF0202000u);
    EXPECT_EQ(IQV264D_DecodeSliceHeader(good.data(), 10, 0, nullptr, Log), 0xF0202000u);
    EXPECT_EQ(IQV264D_DecodeSliceHeader(good.data(), 10, 0, out, nullptr), 0xF0202003u);
    // log2 is the length of frame_num less 4. The caller has to supply it because this call gets
    // no SPS: 0 reads four bits, enough for the 9, and 13 is above the limit of 12.
    struct Row {
        const char *name;
        std::vector<uint8_t> nal;
        int32_t log2;
        uint32_t code;
        std::string text;
    } rows[] = {
        {"P slice", good, 0, 0, ""},
        {"type 17", type17, 0, 0, ""},
        {"3-byte start code", WithStartCode(WriteSliceHeader(h), 3), 0, 0, ""},
        {"data partition A", partition, 0, 0xF020400E, "QV264D_DecodeSliceNal : The nal type isn't slice nale!\n"},
        {"B slice", WithStartCode(WriteSliceHeader(b)), 0, 0xF020400B, "DecodeSliceHeader : slice type should be I or P slice!\n"},
        {"pps_id 256", WithStartCode(WriteSliceHeader(pps)), 0, 0xF020400B, "DecodeSliceHeader : pps_id is 256 ,exceeds 255!\n"},
        {"4 bytes", {0, 0, 1, 0x41}, 0, 0xF020400E, "IHW264D_DecodeSliceHeader : nal_len is 4, should be larger than 4!\n"},
        {"frame_num length 13", good, 13, 0xF020400E, "IHW264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!\n"},
        {"no start code", {0, 0, 2, 0x41, 0x9A, 0x22}, 0, 0xF020400B,
         "IHW264D_DecodeSliceHeader : The start code of the slice nal is wrong!\n"},
    };
    for (const Row &r : rows) {
        g_lines.clear();
        // Reset for each row, so that a row cannot pass on the values left by the one before.
        out[0] = out[1] = -1;
        std::vector<uint8_t> nal = r.nal;
        EXPECT_EQ(IQV264D_DecodeSliceHeader(nal.data(), static_cast<int32_t>(nal.size()), r.log2, out, Log), r.code)
            << r.name;
        EXPECT_EQ(LastLine(), r.text) << r.name;
        EXPECT_EQ(nal, r.nal) << r.name;
        // out is compared only after success; the refused rows say nothing about its contents.
        if (r.code == 0) {
            EXPECT_EQ(out[0], 321) << r.name;
            EXPECT_EQ(out[1], 9) << r.name;
        }
    }
}

}  // namespace
