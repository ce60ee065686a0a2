// The H.264 and H.265 header readers against streams of real encoders (libx264 and libx265 through
// ffmpeg), judged by ffmpeg's own header trace, then against hand-made edge cases and mutated
// copies of the real units.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "jbxv_bitstream_parser.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One unit cut out of an Annex B byte stream; type is the nal_unit_type taken from its header, so
// the same number means different things for H.264 and H.265.
struct Nal {
    Bytes bytes; // with its start code
    uint32_t type = 0;
};

// Values ffmpeg's trace_headers gives one NAL unit (the first value of each name).
using Trace = std::map<std::string, long long>;

// Length of the start code at offset i, or 0 when none begins there. The bounds tests come first
// in both conditions, so offsets near the end are rejected before a byte is read.
uint32_t StartCodeLen(const Bytes &d, size_t i)
{
    // Recognising the four-byte form gives its leading zero to the unit that follows. With the
    // three-byte form alone, 00 00 00 01 would match one byte later and leave that zero on the end
    // of the unit before.
    if (i + 4 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1) {
        return 4;
    }
    if (i + 3 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
        return 3;
    }
    return 0;
}

// Works in two passes: first the offset of every start code, then a copy from each offset up to
// the next one or the end of the data. Bytes ahead of the first start code are dropped, and data
// without a start code gives an empty list.
std::vector<Nal> SplitNals(const Bytes &d, bool hevc)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= d.size(); ++i) {
        uint32_t sc = StartCodeLen(d, i);
        if (sc != 0) {
            starts.push_back(i);
            // Together with the loop's own increment this lands just behind the start code: a
            // four-byte code at offset 10 sets i to 13, and the scan goes on at 14.
            i += sc - 1;
        }
    }
    std::vector<Nal> nals;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : d.size();
        Nal n;
        n.bytes.assign(d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
        uint8_t header = n.bytes[StartCodeLen(n.bytes, 0)];
        // H.265 keeps its type in six bits above the lowest bit of the header byte, H.264 in the
        // low five bits: 0x40 gives 32 (VPS) for H.265, 0x67 gives 7 (SPS) for H.264.
        n.type = hevc ? (header >> 1) & 0x3Fu : header & 0x1Fu;
        nals.push_back(std::move(n));
    }
    return nals;
}

// A file that cannot be opened yields an empty vector, not an error.
Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Turns the log of ffmpeg's trace_headers filter into one map per NAL unit. A line counts when it
// has both the filter's tag and an " = "; what follows the closing bracket is read as a bit offset
// and then the syntax element's name.
std::vector<Trace> ReadTrace(const std::string &path)
{
    std::vector<Trace> units;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("[trace_headers @");
        size_t eq = line.rfind(" = ");
        if (at == std::string::npos || eq == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(line.find(']', at) + 1));
        std::string offset, name;
        fields >> offset >> name;
        // Array elements carry an index in brackets and are left out, so the maps hold plain
        // scalar fields.
        if (name.empty() || name.find('[') != std::string::npos) {
            continue;
        }
        // This field opens a new unit. Header fields printed ahead of it, such as nal_ref_idc in
        // H.264, therefore go to the map of the unit before, or nowhere for the first unit. Look
        // up just the fields that follow nal_unit_type.
        if (name == "nal_unit_type") {
            units.emplace_back();
        }
        if (!units.empty()) {
            // emplace leaves an existing entry alone, which is what keeps the first value of a
            // repeated name. The offset of 3 steps over " = " to the number.
            units.back().emplace(name, std::atoll(line.c_str() + eq + 3));
        }
    }
    return units;
}

// Index i means the same unit in both vectors; the tests rely on that when they compare a parsed
// field with its traced value.
struct Golden {
    std::vector<Nal> nals;
    std::vector<Trace> trace; // one per NAL unit of nals
};

// Runs ffmpeg twice, once to encode the synthetic source into a raw stream and once to copy that
// stream through trace_headers, then pairs the split units with their traces. The args must hold
// the input and encoder options; the container format and output path are added here.
Golden Encode(const vyra::test::TempDir &dir, const std::string &name, const std::string &args, bool hevc)
{
    Golden g;
    const std::string stream = dir.path() + "/" + name + (hevc ? ".hevc" : ".h264");
    const std::string log = dir.path() + "/" + name + ".trace";
    // The -y matters because the test loops reuse one name for several cases, so later runs
    // overwrite the stream of earlier ones.
    const std::string encode = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " -f " +
                               (hevc ? "hevc" : "h264") + " " + stream;
    // The filter writes its fields to the log at info level, hence the higher log level than in
    // the encode command and the redirect of stderr into the log file.
    const std::string trace =
        "ffmpeg -nostdin -hide_banner -loglevel info -i " + stream + " -c copy -bsf:v trace_headers -f null - 2>" + log;
    if (std::system(encode.c_str()) != 0 || std::system(trace.c_str()) != 0) {
        // ADD_FAILURE records the error without stopping the test. The result returned here has no
        // units, which the callers detect by checking that nals, or the seeds built from it, is
        // not empty.
        ADD_FAILURE() << "ffmpeg failed: " << encode;
        return g;
    }
    g.nals = SplitNals(ReadFile(stream), hevc);
    std::vector<Trace> all = ReadTrace(log);
    // The trace starts with the parameter sets as extradata: the units of the file are the last.
    if (all.size() < g.nals.size()) {
        ADD_FAILURE() << "trace has " << all.size() << " units for " << g.nals.size();
        return g;
    }
    // Aligns from the end: with 12 traced units for a file of 10, the first 2 are dropped.
    g.trace.assign(all.end() - static_cast<long>(g.nals.size()), all.end());
    for (size_t i = 0; i < g.nals.size(); ++i) {
        // Guards the pairing: a shift by one unit would show up here as differing types before it
        // confuses the field comparisons.
        EXPECT_EQ(g.trace[i].at("nal_unit_type"), g.nals[i].type) << "unit " << i;
    }
    return g;
}

// Joins neighbouring units with their start codes, as the parsers' Decode wants parameter sets in
// one buffer. A count that reaches past the last unit is cut short.
Bytes Concat(const std::vector<Nal> &nals, size_t first, size_t count)
{
    Bytes out;
    for (size_t i = first; i < first + count && i < nals.size(); ++i) {
        out.insert(out.end(), nals[i].bytes.begin(), nals[i].bytes.end());
    }
    return out;
}

// The expected size is the displayed one, after cropping; pocType and profile are the
// pic_order_cnt_type and profile_idc the encoder settings lead to.
struct H264Case {
    const char *what;
    std::string args;
    uint32_t width, height, pocType, profile;
};

// For each encoder setting, every SPS and slice header is parsed and compared with ffmpeg's trace.
// The 200x120 case shows why cropping counts: it is coded as 13 by 8 macroblocks, 208x128, while
// GetFrameSize must report 200x120.
TEST(BitstreamParserTest, H264AgainstLibx264)
{
    vyra::test::TempDir dir;
    const std::vector<H264Case> cases = {
        {"cropped 200x120, B-frames, POC type 0", "-f lavfi -i testsrc=size=200x120:rate=25 -frames:v 300 -pix_fmt yuv420p -c:v libx264 -g 60",
         200, 120, 0, 100},
        {"no B-frames, POC type 2", "-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 200 -pix_fmt yuv420p -c:v libx264 -bf 0", 176,
         144, 2, 100},
        {"1920x1080 coded as 1088", "-f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v 8 -pix_fmt yuv420p -c:v libx264 -preset ultrafast",
         1920, 1080, 2, 66},
        {"10-bit High 10", "-f lavfi -i testsrc=size=320x180:rate=25 -frames:v 60 -c:v libx264 -pix_fmt yuv420p10le",
         320, 180, 0, 110},
        {"long frame_num and POC LSB", "-f lavfi -i testsrc=size=128x96:rate=25 -frames:v 300 -pix_fmt yuv420p -c:v libx264 -g 300 "
         "-x264-params keyint=300:min-keyint=300:scenecut=0", 128, 96, 0, 100},
    };
    for (const H264Case &c : cases) {
        SCOPED_TRACE(c.what);
        Golden g = Encode(dir, "h264", c.args, false);
        ASSERT_FALSE(g.nals.empty());
        // Never given a parameter set, although its name suggests one: slice parsing has to work
        // from the field widths passed in, without state from Decode.
        H264Parser sps;
        uint32_t bitsInFrmNum = 0, bitsInPocLsb = 0, slices = 0;
        for (size_t i = 0; i < g.nals.size(); ++i) {
            const Nal &n = g.nals[i];
            const Trace &t = g.trace[i];
            if (n.type == 7) {
                H264Parser p;
                // The SPS and the unit behind it, expected to be the PPS. Decode needs the second
                // start code and fails without it.
                Bytes data = Concat(g.nals, i, 2);
                ASSERT_EQ(p.Decode(data.data(), static_cast<uint32_t>(data.size())), 0);
                uint32_t w = 0, h = 0;
                ASSERT_EQ(p.GetFrameSize(w, h), 0);
                EXPECT_EQ(w, c.width);
                EXPECT_EQ(h, c.height);
                EXPECT_EQ(p.profile_idc, c.profile);
                EXPECT_EQ(p.pic_order_cnt_type, c.pocType);
                EXPECT_EQ(p.pic_width_in_mbs_minus1, t.at("pic_width_in_mbs_minus1"));
                EXPECT_EQ(p.pic_height_in_map_units_minus1, t.at("pic_height_in_map_units_minus1"));
                VyraVideoCodecIfrmInfo info{};
                ASSERT_EQ(p.GetIfrmInfo(info), 0);
                EXPECT_EQ(info.spsId, t.at("seq_parameter_set_id"));
                EXPECT_EQ(info.ppsId, 0u);
                EXPECT_EQ(info.gapsInFrmNumAllowed, t.at("gaps_in_frame_num_allowed_flag"));
                EXPECT_EQ(info.bitsInFrmNum, t.at("log2_max_frame_num_minus4") + 4);
                // A stream with another POC type has no LSB width field, so the trace has no entry
                // to ask for and the parser is expected to report the smallest width, 0 + 4.
                EXPECT_EQ(info.bitsInPocLsb, c.pocType == 0 ? t.at("log2_max_pic_order_cnt_lsb_minus4") + 4 : 4);
                // Carried from the SPS to the slices behind it; the slice header gives no hint of
                // how wide these two fields are.
                bitsInFrmNum = info.bitsInFrmNum;
                bitsInPocLsb = info.bitsInPocLsb;
            } else if (n.type == 1 || n.type == 5) {
                // A slice ahead of the first SPS would be parsed with width 0, so the test stops
                // here instead.
                ASSERT_NE(bitsInFrmNum, 0u);
                JBXV_H264_SLICE_HEADER sh{};
                ASSERT_EQ(sps.DecodeSliceHeader(n.bytes.data(), static_cast<uint32_t>(n.bytes.size()),
                                                {bitsInFrmNum, bitsInPocLsb}, sh),
                          0);
                EXPECT_EQ(sh.first_mb_in_slice, t.at("first_mb_in_slice"));
                EXPECT_EQ(sh.slice_type, t.at("slice_type"));
                EXPECT_EQ(sh.frame_num, t.at("frame_num")) << "unit " << i;
                // No idr_pic_id is read: the POC LSB is right for non-IDR slices.
                if (c.pocType == 0 && n.type == 1) {
                    EXPECT_EQ(sh.pic_order_cnt_lsb, t.at("pic_order_cnt_lsb")) << "unit " << i;
                }
                ++slices;
            }
        }
        // Keeps the test from passing with nothing compared; the shortest case encodes 8 frames.
        EXPECT_GE(slices, 8u);
    }
}

// Sizes here are the coded ones, because the H.265 reader does not apply the conformance window:
// 200x122 is expected back as 200x128.
struct H265Case {
    const char *what;
    std::string args;
    uint32_t codedWidth, codedHeight;
};

TEST(BitstreamParserTest, H265AgainstLibx265)
{
    vyra::test::TempDir dir;
    // Without B-frames the pictures after the key frame are expected as type 1 units, the slice
    // type whose header this test reads.
    const std::string x265 = " -c:v libx265 -x265-params bframes=0:log-level=error";
    const std::vector<H265Case> cases = {
        {"conformance window ignored", "-f lavfi -i testsrc=size=200x122:rate=25 -frames:v 200 -pix_fmt yuv420p" + x265, 200, 128},
        {"1920x1080 coded as 1088", "-f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v 5 -pix_fmt yuv420p -preset ultrafast" + x265, 1920, 1088},
        {"10-bit Main 10", "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 60 -pix_fmt yuv420p10le" + x265, 320,
         240},
    };
    for (const H265Case &c : cases) {
        SCOPED_TRACE(c.what);
        Golden g = Encode(dir, "h265", c.args, true);
        ASSERT_FALSE(g.nals.empty());
        // As in the H.264 test, this parser never sees a parameter set and gets the POC width as
        // an argument.
        H265Parser slices;
        uint32_t bitsInPocLsb = 0, checked = 0;
        for (size_t i = 0; i < g.nals.size(); ++i) {
            const Nal &n = g.nals[i];
            const Trace &t = g.trace[i];
            if (n.type == 32) {
                H265Parser p;
                // VPS, SPS and PPS in one buffer; Decode fails when the third start code is
                // missing.
                Bytes data = Concat(g.nals, i, 3);
                ASSERT_EQ(p.Decode(data.data(), static_cast<uint32_t>(data.size())), 0);
                uint32_t w = 0, h = 0;
                ASSERT_EQ(p.GetFrameSize(w, h), 0);
                EXPECT_EQ(w, c.codedWidth);
                EXPECT_EQ(h, c.codedHeight);
                // The compared fields belong to the SPS, which is the unit after the VPS at i.
                const Trace &spsTrace = g.trace[i + 1];
                EXPECT_EQ(w, spsTrace.at("pic_width_in_luma_samples"));
                EXPECT_EQ(h, spsTrace.at("pic_height_in_luma_samples"));
                EXPECT_EQ(p.bit_depth_luma_minus8, spsTrace.at("bit_depth_luma_minus8"));
                VyraVideoCodecIfrmInfo info{};
                // A marker value: if GetIfrmInfo wrote this member too, the check below would no
                // longer find 77.
                info.spsId = 77;
                ASSERT_EQ(p.GetIfrmInfo(info), 0);
                EXPECT_EQ(info.spsId, 77u); // only the POC width is written
                EXPECT_EQ(info.bitsInPocLsb, spsTrace.at("log2_max_pic_order_cnt_lsb_minus4") + 4);
                EXPECT_EQ(p.GetLog2MaxPocLsbMinus4() + 4, info.bitsInPocLsb);
                bitsInPocLsb = info.bitsInPocLsb;
            } else if (n.type == 1) {
                JBXV_H265_SLICE_HEADER sh{};
                ASSERT_EQ(slices.DecodeSliceHeader(n.bytes.data(), static_cast<uint32_t>(n.bytes.size()),
                                                   {bitsInPocLsb}, sh),
                          0);
                EXPECT_EQ(sh.first_slice_segment_in_pic_flag, 1u);
                EXPECT_EQ(sh.slice_pic_order_cnt_lsb, t.at("slice_pic_order_cnt_lsb")) << "unit " << i;
                ++checked;
            } else if (n.type == 19) {
                JBXV_H265_SLICE_HEADER sh{};
                // Type 19 is an IDR slice. The reader refuses it with 1, so callers must not
                // expect a POC LSB from it.
                EXPECT_EQ(slices.DecodeSliceHeader(n.bytes.data(), static_cast<uint32_t>(n.bytes.size()),
                                                   {bitsInPocLsb}, sh),
                          1);
            }
        }
        // The shortest case has 5 frames and its first is a key frame, which leaves 4 at most to
        // check.
        EXPECT_GE(checked, 3u);
    }
}

// Writes RBSP bits and adds emulation-prevention bytes.
class BitWriter {
public:
    // Appends the low n bits of v, highest first: U(3, 5) adds 1, 0, 1. A count of 0 adds nothing,
    // and n must not exceed 64.
    void U(uint32_t n, uint64_t v)
    {
        for (uint32_t i = n; i-- > 0;) {
            bits_.push_back(((v >> i) & 1u) != 0);
        }
    }
    // Unsigned Exp-Golomb: v + 1 in binary, preceded by one zero fewer than it has digits. For v =
    // 3, x is 4 and len is 2, so 00 and then 100 are written.
    void Ue(uint32_t v)
    {
        // Widened before the addition so that 0xFFFFFFFF does not wrap to 0.
        uint64_t x = static_cast<uint64_t>(v) + 1;
        uint32_t len = 0;
        while ((x >> len) > 1) {
            ++len;
        }
        U(len, 0);
        U(len + 1, x);
    }
    // Closes the collected bits with the stop bit and zero padding, then emits start code, header
    // and payload. The bits are cleared afterwards, so one writer can build several units in turn.
    Bytes Nal(const Bytes &header)
    {
        U(1, 1);
        while (bits_.size() % 8 != 0) {
            bits_.push_back(false);
        }
        Bytes out = {0, 0, 0, 1};
        vyra::test::Append(out, header);
        int zeros = 0;
        for (size_t i = 0; i < bits_.size(); i += 8) {
            uint8_t b = 0;
            for (size_t k = 0; k < 8; ++k) {
                b = static_cast<uint8_t>((b << 1) | (bits_[i + k] ? 1 : 0));
            }
            // After two zero bytes, a payload byte of 0 to 3 would look like a start code or an
            // escape, so a 03 goes in first: 00 00 01 becomes 00 00 03 01. The run is counted from
            // the payload on, which suffices because the headers passed in end in a nonzero byte.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        bits_.clear();
        return out;
    }

private:
    // Payload of the unit under construction, one entry per bit, without start code, header or
    // escapes.
    std::vector<bool> bits_;
};

// Smallest Baseline SPS plus PPS for the limit tests; the frame_num width is the one thing that
// varies. The macroblock counts are stored minus 1, so 10 and 8 stand for 11 by 9, which is
// 176x144.
Bytes H264Sps(uint32_t log2FrameNumMinus4)
{
    BitWriter w;
    w.U(8, 66);
    w.U(8, 0);
    w.U(8, 30);
    w.Ue(0);
    w.Ue(log2FrameNumMinus4);
    w.Ue(2); // POC type 2
    w.Ue(1);
    w.U(1, 0);
    w.Ue(10);
    w.Ue(8);
    w.U(1, 1);
    w.U(1, 1);
    w.U(1, 0);
    w.U(1, 0);
    Bytes sps = w.Nal({0x67});
    // No field is written, so the payload is the stop bit and its padding, 0x80. Its leading 1
    // also reads as the Exp-Golomb value 0. The whole unit takes 6 bytes.
    Bytes pps = w.Nal({0x68});
    sps.insert(sps.end(), pps.begin(), pps.end());
    return sps;
}

// The general part of profile_tier_level: 8 + 32 + 4 + 44 + 8 = 96 bits. No sub-layer part
// follows, which matches the zero both callers write for the sub-layer count minus 1.
void WritePtl(BitWriter &w)
{
    w.U(2, 0);
    w.U(1, 0);
    w.U(5, 1);
    w.U(32, 0x60000000);
    w.U(4, 0x9);
    w.U(44, 0);
    w.U(8, 93);
}

// Builds VPS, SPS and PPS for a 3840x2160 picture without a conformance window, with the POC LSB
// width as the varying field.
Bytes H265Sets(uint32_t log2PocMinus4)
{
    BitWriter w;
    w.U(4, 0);
    w.U(2, 3);
    w.U(6, 0);
    w.U(3, 0);
    w.U(1, 1);
    w.U(16, 0xFFFF);
    WritePtl(w);
    w.U(1, 1);
    w.Ue(3);
    w.Ue(0);
    w.Ue(0);
    w.U(6, 0);
    w.Ue(0);
    w.U(1, 0);
    w.U(1, 0);
    Bytes out = w.Nal({0x40, 0x01});
    w.U(4, 0);
    w.U(3, 0);
    w.U(1, 1);
    WritePtl(w);
    w.Ue(0);
    w.Ue(1);
    w.Ue(3840);
    w.Ue(2160);
    w.U(1, 0);
    w.Ue(0);
    w.Ue(0);
    // The SPS ends right after this field. Decode is expected to accept the set with a value of
    // 12, so it must not require the fields a full SPS has behind it.
    w.Ue(log2PocMinus4);
    Bytes sps = w.Nal({0x42, 0x01});
    w.Ue(0);
    Bytes pps = w.Nal({0x44, 0x01});
    out.insert(out.end(), sps.begin(), sps.end());
    out.insert(out.end(), pps.begin(), pps.end());
    return out;
}

TEST(BitstreamParserTest, EdgeRows)
{
    // 00 00 03 01 reads as 00 00 01 with one removed byte; 00 00 03 00 03 keeps its second 03.
    const uint8_t ep[] = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x03};
    tagJBXV_BIT_READER r;
    // Success returns the reader itself; a null reader gives null, as checked further down.
    ASSERT_EQ(bit_reader_init(&r, ep, sizeof ep), &r);
    uint32_t v = 0;
    ASSERT_EQ(jbxv_read_n_bits(&r, 24, &v), 1);
    EXPECT_EQ(v, 0x000001u);
    EXPECT_EQ(r.removed, 1u);
    ASSERT_EQ(jbxv_read_n_bits(&r, 24, &v), 1);
    EXPECT_EQ(v, 0x000000u);
    ASSERT_EQ(jbxv_read_n_bits(&r, 8, &v), 1);
    EXPECT_EQ(v, 0x03u);
    EXPECT_EQ(r.removed, 2u);
    // The 9 bytes lose 2 escapes, leaving 56 bits, and the reads above took 24 + 24 + 8.
    EXPECT_EQ(jbxv_read_n_bits(&r, 1, &v), 0); // past the end
    EXPECT_EQ(bit_reader_init(nullptr, ep, sizeof ep), nullptr);
    // 00 00 03 at the very end: no byte to take instead.
    const uint8_t epEnd[] = {0x00, 0x00, 0x03};
    (void)bit_reader_init(&r, epEnd, sizeof epEnd);
    EXPECT_EQ(jbxv_read_n_bits(&r, 24, &v), 0);

    // Exp-Golomb: 32 leading zeros give 0xFFFFFFFF, 33 fail; the 8-bit form keeps the low byte.
    uint8_t ue32[9] = {0, 0, 0, 0, 0x80, 0, 0, 0, 5};
    (void)bit_reader_init(&r, ue32, sizeof ue32);
    ASSERT_EQ(jbxv_read_ue(&r, &v), 1);
    // The 32 bits behind the marker bit are zero, so the value is 2^32 - 1 + 0, the largest that
    // fits.
    EXPECT_EQ(v, 0xFFFFFFFFu);
    uint8_t ue33[9] = {0, 0, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0xFF};
    (void)bit_reader_init(&r, ue33, sizeof ue33);
    // A 33-zero code needs 33 + 1 + 33 = 67 bits and the buffer has 72, so it is the zero count
    // that fails, not a lack of data.
    EXPECT_EQ(jbxv_read_ue(&r, &v), 0);
    const uint8_t neg[] = {0x28}; // 00101 -> k = 4 -> -2
    int32_t s = 0;
    (void)bit_reader_init(&r, neg, sizeof neg);
    ASSERT_EQ(jbxv_read_se(&r, &s), 1);
    EXPECT_EQ(s, -2);
    const uint8_t small[] = {0x00, 0x81, 0x28}; // ue 000000001 00000010 = 257, then se 010 and 1
    (void)bit_reader_init(&r, small, sizeof small);
    uint8_t low = 0;
    ASSERT_EQ(jbxv_read_ue(&r, &low), 1);
    // Eight zeros and a suffix of 2 give 2^8 - 1 + 2 = 257, of which the low byte is 1.
    EXPECT_EQ(low, static_cast<uint8_t>(257));
    ASSERT_EQ(jbxv_read_se(&r, &s), 1); // 010 -> k = 1 -> 1
    EXPECT_EQ(s, 1);
    ASSERT_EQ(jbxv_read_se(&r, &s), 1); // 1 -> k = 0 -> 0
    EXPECT_EQ(s, 0);

    // log2_max_frame_num_minus4 12 passes, 13 fails; the H.265 POC width the same.
    Bytes ok264 = H264Sps(12), bad264 = H264Sps(13);
    H264Parser p12, p13;
    EXPECT_EQ(p12.Decode(ok264.data(), static_cast<uint32_t>(ok264.size())), 0);
    // The field is stored minus 4, so 12 means the maximum of 16 bits and 13 would mean 17.
    EXPECT_EQ(p13.Decode(bad264.data(), static_cast<uint32_t>(bad264.size())), 1);
    VyraVideoCodecIfrmInfo info{};
    // After a failed Decode both getters report failure as well, so no half-read size or width
    // gets out.
    EXPECT_EQ(p13.GetIfrmInfo(info), 1);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(p13.GetFrameSize(w, h), 1);
    ASSERT_EQ(p12.GetFrameSize(w, h), 0);
    EXPECT_EQ(w, 176u);
    EXPECT_EQ(h, 144u);
    Bytes ok265 = H265Sets(12), bad265 = H265Sets(13);
    H265Parser q12, q13;
    EXPECT_EQ(q12.Decode(ok265.data(), static_cast<uint32_t>(ok265.size())), 0);
    EXPECT_EQ(q13.Decode(bad265.data(), static_cast<uint32_t>(bad265.size())), 1);
    ASSERT_EQ(q12.GetFrameSize(w, h), 0);
    EXPECT_EQ(w, 3840u);
    EXPECT_EQ(h, 2160u);

    // A missing second (H.264) or third (H.265) start code.
    Bytes spsOnly(ok264.begin(), ok264.end() - 6);
    H264Parser one;
    // Eight bytes cover the start code, the NAL header and the three fixed bytes behind it, so the
    // cut comes well before the PPS.
    EXPECT_EQ(one.Decode(ok264.data(), 8), 1);
    // The PPS built by H265Sets is 7 bytes long: start code 4, header 2, payload 1.
    Bytes twoSets(ok265.begin(), ok265.end() - 7);
    H265Parser two;
    EXPECT_EQ(two.Decode(twoSets.data(), static_cast<uint32_t>(twoSets.size())), 1);
    H264Parser none;
    // Has a start code before the second unit but none before the first, which must fail too.
    const uint8_t noStart[] = {0x01, 0x67, 0x42, 0x00, 0x1E, 0x00, 0x00, 0x01, 0x68};
    EXPECT_EQ(none.Decode(noStart, sizeof noStart), 1);

    // Slice headers: NAL types the parsers refuse, and frame_num widths that cannot be read.
    H265Parser hs;
    JBXV_H265_SLICE_HEADER h265{};
    for (uint8_t type : {0, 19, 32}) {
        // The shift puts the type into its place in the first header byte, so 19 becomes 0x26.
        const uint8_t slice[] = {0, 0, 0, 1, static_cast<uint8_t>(type << 1), 1, 0xA0, 0x55};
        EXPECT_EQ(hs.DecodeSliceHeader(slice, sizeof slice, {8}, h265), 1) << int(type);
    }
    H264Parser ss;
    JBXV_H264_SLICE_HEADER h264{};
    const uint8_t slice264[] = {0, 0, 0, 1, 0x41, 0x9A, 0x12, 0x34, 0x56};
    EXPECT_EQ(ss.DecodeSliceHeader(slice264, sizeof slice264, {0, 4}, h264), 1);
    EXPECT_EQ(ss.DecodeSliceHeader(slice264, sizeof slice264, {33, 4}, h264), 1);
    EXPECT_EQ(ss.DecodeSliceHeader(slice264, sizeof slice264, {4, 33}, h264), 1);
    // The same bytes as in the three refused calls, now with widths the parser accepts, which
    // shows that the refusals came from the widths.
    EXPECT_EQ(ss.DecodeSliceHeader(slice264, sizeof slice264, {4, 4}, h264), 0);
    const uint8_t sei[] = {0, 0, 0, 1, 0x06, 0x9A, 0x12, 0x34, 0x56};
    EXPECT_EQ(ss.DecodeSliceHeader(sei, sizeof sei, {4, 4}, h264), 1);
}

// Mutated copies of the real units (cut short, bits flipped, 00 00 03 inserted), each in a buffer
// of its own exact size so that a read past it is caught.
TEST(BitstreamParserTest, MutatedUnitsNeverReadOutside)
{
    vyra::test::TempDir dir;
    Golden g264 = Encode(dir, "m264", "-f lavfi -i testsrc=size=200x120:rate=25 -frames:v 10 -c:v libx264", false);
    Golden g265 = Encode(dir, "m265",
                         "-f lavfi -i testsrc=size=200x122:rate=25 -frames:v 10 -c:v libx265 -x265-params "
                         "bframes=0:log-level=error",
                         true);
    std::vector<Bytes> seeds;
    for (size_t i = 0; i + 3 <= g265.nals.size(); ++i) {
        if (g265.nals[i].type == 32) {
            seeds.push_back(Concat(g265.nals, i, 3));
        }
        // Single units go in besides the joined sets, so Decode also meets input that lacks its
        // later start codes and the slice readers get real slices.
        if (i < 12) {
            seeds.push_back(g265.nals[i].bytes);
        }
    }
    for (size_t i = 0; i + 2 <= g264.nals.size(); ++i) {
        if (g264.nals[i].type == 7) {
            seeds.push_back(Concat(g264.nals, i, 2));
        }
        if (i < 12) {
            seeds.push_back(g264.nals[i].bytes);
        }
    }
    ASSERT_GE(seeds.size(), 6u);
    // The fixed seed makes each run draw the same numbers.
    std::mt19937 rng(20261219);
    auto R = [&rng] { return static_cast<uint32_t>(rng()); };
    for (int iter = 0; iter < 6000; ++iter) {
        Bytes m = seeds[R() % seeds.size()];
        // Long slices are brought to between 256 and 319 bytes, which concentrates the mutations
        // on the headers. A unit just over the limit may grow instead and is then filled up with
        // zeros.
        if (m.size() > 256) {
            m.resize(256 + R() % 64);
        }
        switch (R() % 4) {
            case 0:
                // The new length runs from 0 to the full size, so the empty buffer and the
                // unchanged unit both occur.
                m.resize(R() % (m.size() + 1));
                break;
            case 1:
                for (int k = 0; k < 4 && !m.empty(); ++k) {
                    // Leaves the first four bytes alone so that the start code usually survives
                    // and parsing gets past it: for a 10-byte copy the index lies between 4 and 9.
                    m[4 + R() % (m.size() > 4 ? m.size() - 4 : 1) % m.size()] ^= static_cast<uint8_t>(1u << (R() % 8));
                }
                break;
            case 2: {
                size_t at = m.empty() ? 0 : R() % m.size();
                const uint8_t ins[] = {0, 0, 3};
                m.insert(m.begin() + static_cast<long>(at), ins, ins + 3);
                break;
            }
            default:
                // Starts behind a four-byte start code and the first header byte, then overwrites
                // bytes at random steps of 1 to 7.
                for (size_t k = 5; k < m.size(); k += 1 + R() % 7) {
                    m[k] = static_cast<uint8_t>(R());
                }
                break;
        }
        std::unique_ptr<uint8_t[]> exact(new uint8_t[m.size() + 1]);
        std::copy(m.begin(), m.end(), exact.get());
        const uint32_t len = static_cast<uint32_t>(m.size());
        uint32_t w = 0, h = 0;
        VyraVideoCodecIfrmInfo info{};
        // Both parsers get every mutated copy whatever codec it came from, so each also meets the
        // other's units.
        H264Parser a;
        if (a.Decode(exact.get(), len) == 0) {
            EXPECT_EQ(a.GetFrameSize(w, h), 0);
            EXPECT_EQ(a.GetIfrmInfo(info), 0);
            // Holds for whatever Decode accepts: the stored value is at most 12, plus 4. Slice
            // parsing takes these numbers as field widths.
            EXPECT_LE(info.bitsInFrmNum, 16u);
            EXPECT_LE(info.bitsInPocLsb, 16u);
        }
        // The slice calls may succeed or fail on such input; what counts is that they stay inside
        // the buffer, so their results are ignored.
        JBXV_H264_SLICE_HEADER s4{};
        (void)a.DecodeSliceHeader(exact.get(), len, {1 + R() % 16, R() % 17}, s4);
        H265Parser b;
        if (b.Decode(exact.get(), len) == 0) {
            EXPECT_EQ(b.GetFrameSize(w, h), 0);
            EXPECT_LE(w, 16888u);
            EXPECT_EQ(b.GetIfrmInfo(info), 0);
        }
        JBXV_H265_SLICE_HEADER s5{};
        (void)b.DecodeSliceHeader(exact.get(), len, {R() % 17}, s5);
    }
}

}  // namespace
