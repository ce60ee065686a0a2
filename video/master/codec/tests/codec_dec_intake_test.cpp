// The intake of received frames on VDECSTM: real H.264 and H.265 streams (libx264 and libx265
// through ffmpeg, parameter sets before every IDR) packed into frame messages as the stream side
// sends them, the faults the gates stop with their I-frame requests to VSPR, the discard of
// scalable enhancement layers, and whole messages mutated at random.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_dec_test_support.h"
#include "jbxv_codec_enc_stream.h"
#include "master_test_support.h"
#include "vyra_test_temp_dir.h"
#include "video_service_internal.h"
#include "vyra_video_buffer.h"

using video_master_test::Lines;

namespace codec_task_test {
namespace {

using Bytes = std::vector<uint8_t>;

// One access unit with the byte lengths of its parameter sets. Each length counts the start code
// too, since AccessUnits measures from one start code to the next, and 0 means that the unit holds
// no such set.
struct Frame {
    Bytes bytes;
    bool idr = false;
    uint16_t vps = 0u;
    uint16_t sps = 0u;
    uint16_t pps = 0u;
};

// The access units of one clip in stream order; hevc tells which NAL header layout they were split
// by.
struct Stream {
    std::vector<Frame> frames;
    bool hevc = false;
};

// Returns the length of the start code at i, or 0 if there is none. The four-byte form is tested
// first so that its leading zero belongs to the start code; a scan that moves on from 00 00 00 01
// would otherwise find 00 00 01 one byte later.
uint32_t StartCodeLen(const Bytes &d, size_t i)
{
    if (i + 4 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1) {
        return 4;
    }
    if (i + 3 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
        return 3;
    }
    return 0;
}

// Access units of an Annex B stream: a new one at each parameter set that follows a slice, and
// at each slice that follows a slice.
std::vector<Frame> AccessUnits(const Bytes &d, bool hevc)
{
    std::vector<size_t> starts;
    // Collects the offset of each start code. Together with the loop's own increment, the step of
    // sc - 1 resumes right behind the code, so one code is not counted twice.
    for (size_t i = 0; i + 3 <= d.size(); ++i) {
        uint32_t sc = StartCodeLen(d, i);
        if (sc != 0) {
            starts.push_back(i);
            i += sc - 1;
        }
    }
    std::vector<Frame> out;
    bool haveSlice = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : d.size();
        uint8_t h = d[starts[k] + StartCodeLen(d, starts[k])];
        // The NAL type is six bits above the lowest bit of the first H.265 header byte, and the
        // low five bits of the single H.264 header byte. For example, 0x67 gives 7 (SPS) in H.264
        // and 0x40 gives 32 (VPS) in H.265.
        uint32_t type = hevc ? (h >> 1) & 0x3Fu : h & 0x1Fu;
        // A slice that starts a picture: first_mb_in_slice 0 (H.264), first_slice_segment_in_pic_flag (H.265).
        size_t body = starts[k] + StartCodeLen(d, starts[k]) + (hevc ? 2u : 1u);
        // first_mb_in_slice is an Exp-Golomb number whose value 0 is coded as a single one bit, so
        // the top bit of the byte after the header answers the question for both codecs. Further
        // slices of the same picture have that bit clear and do not open a new unit.
        bool slice = (hevc ? type < 32u : (type == 1u || type == 5u)) && body < end && (d[body] & 0x80u) != 0u;
        bool paramSet = hevc ? (type >= 32u && type <= 34u) : (type == 7u || type == 8u);
        // The unit is closed only once it has a slice, so VPS, SPS, PPS and the IDR slice behind
        // them stay together. Other NAL units, such as SEI, join whichever unit is open.
        if (out.empty() || (haveSlice && (slice || paramSet))) {
            out.emplace_back();
            haveSlice = false;
        }
        Frame &f = out.back();
        auto len = static_cast<uint16_t>(end - starts[k]);
        if (hevc ? type == 32u : false) {
            f.vps = len;
        } else if (hevc ? type == 33u : type == 7u) {
            f.sps = len;
        } else if (hevc ? type == 34u : type == 8u) {
            f.pps = len;
        }
        // One IDR NAL marks the whole unit: type 5 in H.264, types 19 and 20 (IDR_W_RADL and
        // IDR_N_LP) in H.265.
        f.idr = f.idr || (hevc ? (type == 19u || type == 20u) : type == 5u);
        haveSlice = haveSlice || slice;
        f.bytes.insert(f.bytes.end(), d.begin() + static_cast<long>(starts[k]), d.begin() + static_cast<long>(end));
    }
    return out;
}

// Encodes the clip on first use and keeps it for the rest of the program, so the tests share one
// encode per codec and may hold the reference. With 20 frames, a key interval of 10 and no
// B-frames, frames 0 and 10 are IDRs and the rest are P-frames; the tests index the clip on that
// basis.
const Stream &Golden(bool hevc)
{
    static std::unique_ptr<vyra::test::TempDir> dir;
    static Stream streams[2];
    Stream &s = streams[hevc ? 1 : 0];
    if (!s.frames.empty()) {
        return s;
    }
    if (dir == nullptr) {
        dir = std::make_unique<vyra::test::TempDir>();
    }
    const std::string file = dir->path() + (hevc ? "/clip.hevc" : "/clip.h264");
    const std::string codec =
        hevc ? "-c:v libx265 -preset ultrafast -x265-params "
               "keyint=10:min-keyint=10:bframes=0:open-gop=0:repeat-headers=1:log-level=error -f hevc "
             : "-c:v libx264 -preset ultrafast -tune zerolatency -bf 0 -g 10 -x264-params repeat-headers=1 -f h264 ";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=30 "
                            "-frames:v 20 -pix_fmt yuv420p " +
                            codec + file;
    // If ffmpeg fails, the stream stays empty. The frame count check in SetUp then stops the test,
    // and the next call tries the encode again.
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        return s;
    }
    std::ifstream in(file, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s.hevc = hevc;
    s.frames = AccessUnits(data, hevc);
    return s;
}

// Three frames of 10-bit high profile (profile_idc 110), which the intake's SPS check refuses.
const Frame &TenBitIdr()
{
    static std::unique_ptr<vyra::test::TempDir> dir;
    static Frame idr;
    if (!idr.bytes.empty()) {
        return idr;
    }
    dir = std::make_unique<vyra::test::TempDir>();
    const std::string file = dir->path() + "/ten_bit.h264";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=30 "
                            "-frames:v 3 -pix_fmt yuv420p10le -c:v libx264 -preset ultrafast -f h264 " + file;
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        return idr;
    }
    std::ifstream in(file, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Frame> frames = AccessUnits(data, false);
    if (!frames.empty()) {
        idr = frames[0];
    }
    return idr;
}

// Builds the header that goes with a frame. The parameter set lengths are taken from the frame
// itself, so a test can make header and payload disagree by editing the Frame. The frameId is the
// frame number plus 1000, which keeps ordinary frames clear of the id 777 used in the FEC case.
FrameHead HeadOf(uint32_t decNo, const Frame &f, uint32_t frameNo)
{
    FrameHead h{decNo};
    h.frameNo = frameNo;
    h.tsDiff = 3000u;
    h.frameId = 1000u + frameNo;
    h.frameSeq = frameNo;
    h.vpsLen = f.vps;
    h.spsLen = f.sps;
    h.ppsLen = f.pps;
    return h;
}

// The I-frame requests VSPR received for a decoder number.
size_t Requests(uint32_t decNo)
{
    size_t n = 0;
    for (const Got &g : UpToMarker(TASKIDX_VSPR)) {
        n += g.msg.usMsgID == VID_SUB_DEC_REQ_IFRAME && g.msg.ulParam1 == decNo ? 1u : 0u;
    }
    return n;
}

// Reads the byte counter that the plug-in in this slot exports. It gives -1 when the plug-in has
// no such function. Callers compare two readings, because the counter runs on across decoders.
long StreamBytes(uint32_t slot)
{
    auto fn = PluginFn<long (*)()>(false, slot, "VcodecTestStreamBytes");
    return fn != nullptr ? fn() : -1;
}

// A hand-made H.264 P slice: first_mb 0, slice type 0, PPS 0, frame_num, POC LSB.
Bytes H264Slice(uint32_t frameNum, uint32_t bitsFrameNum, uint32_t bitsPoc)
{
    // Each of the first three fields is an Exp-Golomb zero, which is a single one bit. With
    // frameNum 1 and four bits each for frame_num and POC, the whole row is 1110 0010 0001, which
    // is packed as 0xE2 0x10.
    std::vector<int> bits = {1, 1, 1};
    // frame_num goes out with its highest bit first. The width must match what the active SPS
    // declares, or the parser reads frame_num from the wrong bits.
    for (uint32_t i = bitsFrameNum; i-- > 0;) {
        bits.push_back(static_cast<int>((frameNum >> i) & 1u));
    }
    for (uint32_t i = 0; i < bitsPoc; ++i) {
        bits.push_back(0);
    }
    bits.push_back(1);
    // Header 0x41 is nal_ref_idc 2 with type 1, a non-IDR slice that other pictures refer to.
    Bytes out = {0, 0, 0, 1, 0x41};
    uint8_t cur = 0;
    int n = 0;
    for (int b : bits) {
        cur = static_cast<uint8_t>((cur << 1) | b);
        if (++n == 8) {
            out.push_back(cur);
            cur = 0;
            n = 0;
        }
    }
    // The last partial byte is shifted up so that its bits stay at the front and zeros fill the
    // rest.
    if (n != 0) {
        out.push_back(static_cast<uint8_t>(cur << (8 - n)));
    }
    // The filler gives the slice a body. It has no zero byte, so it cannot form a start code of
    // its own.
    out.insert(out.end(), {0x55, 0x55, 0x55, 0x55});
    return out;
}

class DecIntakeTest : public DecCtrlTest {
protected:
    // The tests index frames up to 11 and count on a second IDR at 10, so a short or failed encode
    // has to stop them here.
    void SetUp() override
    {
        DecCtrlTest::SetUp();
        ASSERT_GE(Golden(false).frames.size(), 20u);
        ASSERT_GE(Golden(true).frames.size(), 20u);
    }
    // Sends frame i of a stream (or the given bytes) with the next frame number, one second later.
    void Feed(uint32_t decNo, const Frame &f)
    {
        SetNow(Now() + 1000u);
        SendFrame(HeadOf(decNo, f, ++frameNo_), f.bytes);
    }
    // Set back to 0 by the tests that create one decoder after another, so that each one sees its
    // numbering start at 1.
    uint32_t frameNo_ = 0u;
};

// Both packet paths refuse a decoder index out of range and a missing description or missing
// bytes with a line naming what is wrong, before any decoder record is read.
TEST_F(DecIntakeTest, H264AndH265PacketsWithoutTheirArgumentsAreRefusedWithALine)
{
    using Deal = int (*)(unsigned, const JbxvDecPacketInfo *, const uint8_t *, unsigned);
    const JbxvDecPacketInfo info{};
    const uint8_t bytes[8] = {0u, 0u, 0u, 1u, 0x67u, 0u, 0u, 0u};
    struct Case {
        const char *name;
        unsigned decIdx;
        const JbxvDecPacketInfo *info;
        const uint8_t *frame;
        const char *line;
    };
    // JBXV_DEC_NUM is the lowest index that is out of range. The expected text spells the limit
    // out as 28, so this row has to change together with the constant.
    const Case cases[] = {
        {"index out of range", JBXV_DEC_NUM, &info, bytes, "decIdx (28) exceeds the limit ((28))(28)!"},
        {"no description", 0u, nullptr, bytes, "rawInfo is NULL!"},
        {"no bytes", 0u, &info, nullptr, "rawStream is NULL!"},
    };
    for (const Deal deal : {Deal(JBXV_CodecDealH264DecPacket), Deal(JBXV_CodecDealH265DecPacket)}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(deal == Deal(JBXV_CodecDealH264DecPacket) ? "h264: " : "h265: ") + c.name);
            // The line log is emptied for each case, since a line left by the previous one could
            // otherwise satisfy the check.
            Lines().Clear();
            EXPECT_EQ(deal(c.decIdx, c.info, c.frame, sizeof bytes), 1);
            EXPECT_TRUE(Lines().Contains(c.line));
        }
    }
}

TEST_F(DecIntakeTest, RealStreamsReachThePluginFromTheFirstCompleteIdrOn)
{
    for (bool hevc : {false, true}) {
        SCOPED_TRACE(hevc ? "H.265" : "H.264");
        const Stream &s = Golden(hevc);
        uint32_t decNo = hevc ? 18u : 16u;
        uint32_t slot = hevc ? kSlotH265 : kSlotH264;
        frameNo_ = 0u;
        CreateDec(DecCfg(decNo, hevc ? 3u : 2u));
        ASSERT_TRUE(s.frames[0].idr);
        ASSERT_FALSE(s.frames[1].idr);
        // The plug-in counters run on across tests, so the checks below use the difference from
        // these readings.
        int calls = DecCalls(slot, kDecStream);
        long bytes = StreamBytes(slot);
        Feed(decNo, s.frames[1]);  // before any parameter set: refused
        EXPECT_EQ(DecCalls(slot, kDecStream), calls);
        EXPECT_TRUE(Lines().Contains("have no sps/pps"));
        // The sum of the frame sizes shows that the plug-in receives each frame whole, parameter
        // sets included, and none of the refused frame.
        long expected = 0;
        for (const Frame &f : s.frames) {
            Feed(decNo, f);
            expected += static_cast<long>(f.bytes.size());
        }
        EXPECT_EQ(DecCalls(slot, kDecStream), calls + static_cast<int>(s.frames.size()));
        EXPECT_EQ(StreamBytes(slot) - bytes, expected);
        const JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(decNo);
        // The two IDRs are frames 0 and 10 of the clip.
        EXPECT_EQ(d->normalI, 2u);
        // The refused frame took number 1 and the clip follows from 2 on without a gap. A refusal
        // therefore does not show up as a loss.
        EXPECT_EQ(d->lostFrames, 0u);
        EXPECT_EQ(d->discard, 0u);
        EXPECT_EQ(d->idrComplete, 1u);
        // HeadOf sets frameSeq to the frame number, so the record must hold the number of the last
        // frame fed.
        EXPECT_EQ(d->decParams.decParam.frameSeq, frameNo_);
        EXPECT_EQ(d->tsFr, 30u);
        EXPECT_EQ(Requests(decNo), 1u);  // the refused first frame
        DeleteDec(decNo);
    }
}

TEST_F(DecIntakeTest, TheLibavcodecPluginDecodesTheStreamsIntoPicturesAtTheStreamRate)
{
    // One copy per slot, each a library of its own.
    std::string lib264 = CopyPlugin("avcodec", "dec_avcodec_1.so");
    std::string lib265 = CopyPlugin("avcodec", "dec_avcodec_3.so");
    InstallLoader("<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"1\">" + lib264 +
                  "</lib><lib codecType=\"3\">" + lib265 + "</lib></dec></cpu></codecLibs>\n");
    for (bool hevc : {false, true}) {
        SCOPED_TRACE(hevc ? "H.265" : "H.264");
        // Kept mapped to the end of the program: libavcodec's own allocations stay reachable.
        void *h = dlopen((hevc ? lib265 : lib264).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        // RTLD_NOLOAD returns a handle only for a library that is already mapped, so this also
        // checks that InstallLoader loaded this very copy.
        ASSERT_NE(h, nullptr);
        auto pictures = reinterpret_cast<int (*)()>(dlsym(h, "VcavTestPictures"));
        ASSERT_NE(pictures, nullptr);
        uint32_t decNo = hevc ? 18u : 16u;
        frameNo_ = 0u;
        CreateDec(DecCfg(decNo, hevc ? 3u : 2u));
        ASSERT_EQ(JBXV_CodecGetDecMgntByIdx(decNo)->bIsActive, 1u);
        (void)UpToMarker(TASKIDX_VSPC);
        // Recorded sink calls and the picture counter both pile up over the two codecs, so each
        // pass counts from its own starting point.
        size_t sinkBefore = SinkCalls().size();
        int before = pictures();
        for (const Frame &f : Golden(hevc).frames) {
            Feed(decNo, f);
        }
        int decoded = pictures() - before;
        EXPECT_GE(decoded, 18);  // a decoder may hold back a picture or two
        std::vector<SinkCall> sink = SinkCalls();
        // Each decoded picture must reach the sink exactly once, however many the decoder is still
        // holding back.
        ASSERT_EQ(sink.size() - sinkBefore, static_cast<size_t>(decoded));
        EXPECT_EQ(sink.back().frameRate, 30u);
        EXPECT_EQ(sink.back().port, kOsPort);
        EXPECT_EQ(sink.back().codecType, hevc ? static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H265_SW)
                                              : static_cast<uint32_t>(VYRA_VIDEO_CODEC_TYPE_H264_SW));
        std::vector<Got> fmt;
        for (const Got &g : UpToMarker(TASKIDX_VSPC)) {
            if (g.msg.usMsgID == VID_SUB_REPORT_DEC_FORMAT && g.msg.usSubMsgID == 1u) {
                fmt.push_back(g);
            }
        }
        ASSERT_EQ(fmt.size(), 1u);  // the first picture's format, once
        JbxvDecFormatReport r;
        ASSERT_EQ(fmt[0].data.size(), sizeof r);
        std::memcpy(&r, fmt[0].data.data(), sizeof r);
        EXPECT_EQ(r.realWidth, 1280u);
        EXPECT_EQ(r.realHeight, 720u);
        DeleteDec(decNo);
        (void)dlclose(h);  // the loader's reference and ours stay balanced; NODELETE keeps it
    }
}

// While the debug shell's saving is on, each received frame is appended to its channel's dump as
// the decoder gets it: H.264 frames at the decode step, H.265 frames as they arrive (so the
// refused one is kept too). Off, nothing more is written.
TEST_F(DecIntakeTest, SavedStreamsHoldTheFramesAsTheyWentToTheDecoder)
{
    vyra::test::TempDir dumps;
    JbxvCodecSeamSetDumpDir(dumps.path().c_str());
    for (bool hevc : {false, true}) {
        SCOPED_TRACE(hevc ? "H.265" : "H.264");
        const Stream &s = Golden(hevc);
        uint32_t decNo = hevc ? 19u : 17u;
        frameNo_ = 0u;
        CreateDec(DecCfg(decNo, hevc ? 3u : 2u));
        JbxvCodecSeamSetSaveDecStm(1u);
        Bytes expected;
        Feed(decNo, s.frames[1]);  // before any parameter set: refused
        // Only the H.265 dump begins with the refused frame, because H.265 is saved on arrival
        // while H.264 is saved at the decode step, which that frame does not reach.
        if (hevc) {
            expected = s.frames[1].bytes;
        }
        for (size_t i = 0; i < 4; ++i) {
            Feed(decNo, s.frames[i]);
            expected.insert(expected.end(), s.frames[i].bytes.begin(), s.frames[i].bytes.end());
        }
        JbxvCodecSeamSetSaveDecStm(0u);
        // This frame is fed with saving off and is left out of the expected bytes, so a dump that
        // kept growing would fail the comparison.
        Feed(decNo, s.frames[4]);
        // The dump has the ending .264 for both codecs.
        const std::string file = dumps.path() + "/jbxv_decstm_chn_" + std::to_string(decNo) + ".264";
        std::ifstream in(file, std::ios::binary);
        Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(got == expected) << file << ": " << got.size() << " bytes, expected " << expected.size();
        DeleteDec(decNo);
    }
    // The directory belongs to this test and goes away with it, so the setting must not outlive
    // it.
    JbxvCodecSeamSetDumpDir(nullptr);
}

// On the device manager's OS kind 8 a hardware H.264 decoder reports its size from its first
// SPS, before any picture; a software decoder, or another OS kind, waits for the picture.
TEST_F(DecIntakeTest, TheSizeGoesOutFromTheFirstSpsOnlyForAHardwareDecoderOnKind8)
{
    std::string sw = CopyPlugin("full", "dec_sps_sw.so");
    std::string hw = CopyPlugin("full", "dec_sps_hw.so");
    // The codecType in this file numbers the libraries, 1 for software and 2 for hardware. It is
    // not the codecType of the decoder configuration below, where 0 is software and 1 is hardware.
    InstallLoader("<?xml version=\"1.0\"?>\n<codecLibs><cpu cpuId=\"0\"><dec><lib codecType=\"1\">" + sw +
                  "</lib><lib codecType=\"2\">" + hw + "</lib></dec></cpu></codecLibs>\n");
    // The terminal type is only read so that it can be passed back unchanged; the setter takes
    // both values at once. Both are put back at the end of the test.
    const uint32_t terminal = VideoServiceVdmTerminalType();
    const uint32_t os = VideoServiceVdmSystemOs();
    struct Row {
        uint32_t osKind;
        uint32_t northType;  // 1: hardware H.264, 0: software
        bool reported;
    };
    const Row rows[] = {{8u, 1u, true}, {8u, 0u, false}, {2u, 1u, false}};
    const Stream &s = Golden(false);
    for (const Row &r : rows) {
        SCOPED_TRACE("kind " + std::to_string(r.osKind) + " north type " + std::to_string(r.northType));
        VideoServiceSeamSetVdmTerminal(terminal, r.osKind);
        JbxvDecProcCfg cfg = DecCfg(12u);
        cfg.codecType = r.northType;
        frameNo_ = 0u;
        CreateDec(cfg);
        ASSERT_EQ(JBXV_CodecGetDecMgntByIdx(12u)->bIsActive, 1u);
        (void)UpToMarker(TASKIDX_VSPC);
        Feed(12u, s.frames[0]);
        Feed(12u, s.frames[1]);
        Feed(12u, s.frames[10]);  // the next SPS: the size went out already
        std::vector<Got> fmt;
        for (const Got &g : UpToMarker(TASKIDX_VSPC)) {
            if (g.msg.usMsgID == VID_SUB_REPORT_DEC_FORMAT && g.msg.usSubMsgID == 1u) {
                fmt.push_back(g);  // a format change (sub 0 are frame-rate updates)
            }
        }
        // The rows that expect nothing get the same three frames, so the report in the first row
        // can only come from reading the SPS.
        ASSERT_EQ(fmt.size(), r.reported ? 1u : 0u);
        if (r.reported) {
            JbxvDecFormatReport rep;
            ASSERT_EQ(fmt[0].data.size(), sizeof rep);
            std::memcpy(&rep, fmt[0].data.data(), sizeof rep);
            EXPECT_EQ(rep.realWidth, 1280u);
            EXPECT_EQ(rep.realHeight, 720u);
        }
        DeleteDec(12u);
    }
    VideoServiceSeamSetVdmTerminal(terminal, os);
}

// One fault scenario and the totals expected after it. decodes is the rise in stream calls to the
// plug-in, with -1 for a count that is not checked; requests, lost and discards are compared
// exactly.
struct FaultCase {
    const char *what;
    bool hevc;
    // A function rather than a ready configuration, because the decoder number is chosen by the
    // loop that runs the cases.
    JbxvDecProcCfg (*cfg)(uint32_t decNo);
    // Runs the case; `feed` sends frame bytes with the next frame number (0: keep numbering).
    std::function<void(uint32_t decNo, DecIntakeTest *t)> run;
    int decodes;
    size_t requests;
    uint32_t lost;
    uint32_t discards;
};

JbxvDecProcCfg H264Cfg(uint32_t n)
{
    return DecCfg(n, 2u);
}
JbxvDecProcCfg H265Cfg(uint32_t n)
{
    return DecCfg(n, 3u);
}
// A second H.264 set-up, used by the frame_num case, which expects the decoder to wait for an
// I-frame after an error.
JbxvDecProcCfg WauxCfg(uint32_t n)
{
    JbxvDecProcCfg c = DecCfg(n, 2u);
    c.streamType = 2u;
    c.OutputMode = 0u;  // freeze gate on
    return c;
}

class DecFaultTest : public DecIntakeTest {
public:
    // Unlike Feed, the caller picks the frame number, so gaps can be made on purpose. A frameId of
    // 0 keeps the one from HeadOf. The clock still moves one second per frame, so requests are not
    // held back.
    void Send(uint32_t decNo, const Frame &f, uint32_t frameNo, uint32_t frameId = 0u)
    {
        SetNow(Now() + 1000u);
        FrameHead h = HeadOf(decNo, f, frameNo);
        if (frameId != 0u) {
            h.frameId = frameId;
        }
        SendFrame(h, f.bytes);
    }
    // Uses at(), so a wrong index throws instead of reading past the clip.
    const Frame &F(bool hevc, size_t i) { return Golden(hevc).frames.at(i); }
};

TEST_F(DecFaultTest, GatesStopBrokenStreamsAndAskForIFrames)
{
    const FaultCase cases[] = {
        {"frame numbers 5, 6, 9: two lost, still decoded", false, H264Cfg,
         [](uint32_t n, DecIntakeTest *t) {
             // The cases are declared against DecIntakeTest, as DecFaultTest is defined after
             // FaultCase. The cast is valid because the loop below passes this, which is a
             // DecFaultTest; the other cases rely on the same.
             auto *f = static_cast<DecFaultTest *>(t);
             for (uint32_t no = 1; no <= 6; ++no) {
                 f->Send(n, f->F(false, no - 1), no);
             }
             // The picture is the true successor of the one before, and only its number jumps.
             // Numbers 7 and 8 count as lost, while the frame itself is still decoded as the
             // seventh.
             f->Send(n, f->F(false, 6), 9u);
         },
         7, 1u, 2u, 0u},
        {"P before SPS", false, H264Cfg, [](uint32_t n, DecIntakeTest *t) {
             static_cast<DecFaultTest *>(t)->Send(n, static_cast<DecFaultTest *>(t)->F(false, 1), 1u);
         },
         0, 1u, 0u, 0u},
        {"a 10-bit high-profile SPS", false, H264Cfg, [](uint32_t n, DecIntakeTest *t) {
             // Byte 5 is profile_idc, behind a four-byte start code and the NAL header. The check
             // makes sure that the encoder really produced High 10, so that the refusal has the
             // cause the case names.
             ASSERT_EQ(TenBitIdr().bytes.size() > 5u ? TenBitIdr().bytes[5] : 0u, 110u);
             static_cast<DecFaultTest *>(t)->Send(n, TenBitIdr(), 1u);
             EXPECT_TRUE(Lines().Contains("bitDepthLumaMinus8 is Invalid![0x2][0x0]"));
         },
         0, 1u, 0u, 0u},
        {"SPS first without an IDR, then P", false, H264Cfg,
         [](uint32_t n, DecIntakeTest *t) {
             auto *f = static_cast<DecFaultTest *>(t);
             const Frame &idr = f->F(false, 0);
             // The frame begins with a valid SPS and PPS, and its header lengths say so, but a P
             // slice stands where the IDR should be. The plain P-frame sent next must not get
             // through on the strength of those parameter sets.
             Frame bad;
             bad.sps = idr.sps;
             bad.pps = idr.pps;
             bad.bytes.assign(idr.bytes.begin(), idr.bytes.begin() + idr.sps + idr.pps);
             const Bytes &p = f->F(false, 1).bytes;
             bad.bytes.insert(bad.bytes.end(), p.begin(), p.end());
             f->Send(n, bad, 1u);
             f->Send(n, f->F(false, 1), 2u);
         },
         0, 2u, 0u, 2u},
        {"freeze, then P frames until the next SPS-first frame", false, H264Cfg,
         [](uint32_t n, DecIntakeTest *t) {
             auto *f = static_cast<DecFaultTest *>(t);
             f->Send(n, f->F(false, 0), 1u);
             // The freeze is sent as a message and waited for, so it is in force before the next
             // frame. Frames 1 and 2 are then held off, and frame 10 with its SPS lifts the
             // freeze; the three decodes are frames 0, 10 and 11.
             SendAndWait(TASKIDX_VCODEC, 0x6009u, 0u, n);
             f->Send(n, f->F(false, 1), 2u);
             f->Send(n, f->F(false, 2), 3u);
             f->Send(n, f->F(false, 10), 4u);
             f->Send(n, f->F(false, 11), 5u);
         },
         3, 2u, 0u, 0u},
        {"a frame whose FEC repair failed is dropped once", false, H264Cfg,
         [](uint32_t n, DecIntakeTest *t) {
             auto *f = static_cast<DecFaultTest *>(t);
             f->Send(n, f->F(false, 0), 1u);
             // Enters id 777 among the frames whose repair failed. The matching frame is dropped
             // and the slot emptied, so the same id passes the second time; the two decodes are
             // the IDR and that repeat.
             JbxvCodecDecEcErrSlots(n)[3] = 777u;
             f->Send(n, f->F(false, 1), 2u, 777u);
             EXPECT_EQ(JbxvCodecDecEcErrSlots(n)[3], JBXV_EC_ERR_EMPTY);
             f->Send(n, f->F(false, 1), 3u, 777u);
         },
         2, 2u, 0u, 0u},  // the request stands until an I-frame: the next decode sends it again
        {"frame_num wraps to 0; a repeat is a loss", false, WauxCfg,
         [](uint32_t n, DecIntakeTest *t) {
             auto *f = static_cast<DecFaultTest *>(t);
             f->Send(n, f->F(false, 0), 1u);
             const VyraVideoCodecIfrmInfo info = JBXV_CodecGetDecMgntByIdx(n)->decParams.decParam.ifrmInfo;
             // The width comes from the SPS of the IDR just sent. The upper bound keeps the loop
             // below at 256 frames or fewer.
             ASSERT_GE(info.bitsInFrmNum, 4u);
             ASSERT_LE(info.bitsInFrmNum, 8u);
             uint32_t max = (1u << info.bitsInFrmNum) - 1u;
             uint32_t no = 2u;
             Frame s;
             // Runs through the whole range and one step beyond. With four bits max is 15, so fn
             // 16 is sent as 0 right after 15, which must pass as the next frame.
             for (uint32_t fn = 1; fn <= max + 1u; ++fn) {
                 s.bytes = H264Slice(fn & max, info.bitsInFrmNum, info.bitsInPocLsb);
                 f->Send(n, s, no++);
             }
             EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(n)->decErr, 0u);
             // Only frame_num repeats; the frame number still rises by one. The error therefore
             // comes from the slice header, and lostFrames stays 0.
             f->Send(n, s, no++);  // the same frame_num again
             EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(n)->decErr, 1u);
             s.bytes = H264Slice(1u, info.bitsInFrmNum, info.bitsInPocLsb);
             f->Send(n, s, no++);  // waiting for an I-frame now
         },
         -1, 2u, 0u, 0u},
        {"a POC step backwards asks for an I-frame and is decoded", true, H265Cfg,
         [](uint32_t n, DecIntakeTest *t) {
             auto *f = static_cast<DecFaultTest *>(t);
             // The clip has no B-frames, so its POC rises with the index, and frame 3 after frame
             // 4 is a step back. The frame numbers stay in order, so nothing counts as lost.
             const size_t order[] = {0u, 1u, 2u, 4u, 3u};
             uint32_t no = 1u;
             for (size_t i : order) {
                 f->Send(n, f->F(true, i), no++);
             }
             EXPECT_TRUE(Lines().Contains("POC Flip, req I Frame."));
         },
         5, 1u, 0u, 0u},
    };
    // All cases use the same number. Each creates and deletes its decoder, so the counters checked
    // at the end belong to that case alone.
    uint32_t decNo = 19u;
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.what);
        CreateDec(c.cfg(decNo));
        (void)UpToMarker(TASKIDX_VSPR);
        uint32_t slot = c.hevc ? kSlotH265 : kSlotH264;
        int calls = DecCalls(slot, kDecStream);
        c.run(decNo, this);
        // The frame_num case skips this check, because how many slices it sends depends on the
        // width in the SPS.
        if (c.decodes >= 0) {
            EXPECT_EQ(DecCalls(slot, kDecStream) - calls, c.decodes);
        }
        EXPECT_EQ(Requests(decNo), c.requests);
        const JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(decNo);
        EXPECT_EQ(d->lostFrames, c.lost);
        EXPECT_EQ(d->discard, c.discards);
        DeleteDec(decNo);
    }
}

TEST_F(DecFaultTest, RequestsKeepHalfASecondApartAndAWaitingOneGoesOutWithTheNextDecode)
{
    CreateDec(DecCfg(20u, 1u));  // H.263: every frame goes to the plug-in
    (void)UpToMarker(TASKIDX_VSPR);
    Frame f;
    f.bytes = {0, 0, 0x80, 0x02, 0x1C, 0x00, 0x11};
    // The clock is set by hand and frames go out through SendFrame, because Send and Feed would
    // move it by a second. The request at 200000 blocks the one at 200100, and at 200700 the half
    // second is over.
    SetNow(200000u);
    SendFrame(HeadOf(20u, f, 1u), f.bytes);
    SendFrame(HeadOf(20u, f, 3u), f.bytes);  // one lost: a request
    EXPECT_EQ(Requests(20u), 1u);
    SetNow(200100u);
    SendFrame(HeadOf(20u, f, 5u), f.bytes);  // another within 500 ms: waits
    EXPECT_EQ(Requests(20u), 0u);
    SetNow(200700u);
    SendFrame(HeadOf(20u, f, 6u), f.bytes);  // no loss; the decode sends the waiting request
    EXPECT_EQ(Requests(20u), 1u);
    // Numbers 2 and 4 are missing. A request that has to wait does not stop the loss from being
    // counted.
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(20u)->lostFrames, 2u);
}

TEST_F(DecFaultTest, TheRepeatDecoderFeedsTheOtherMainStreamDecodersAndDropsTheirOwnFrames)
{
    // This switch applies to all decoders, so it is turned off again at the end of the test.
    JBXV_CodecSetIsRepeatDec(1u);
    CreateDec(DecCfg(5u));
    CreateDec(DecCfg(6u));
    int calls = DecCalls(kSlotH264, kDecStream);
    Send(5u, F(false, 0), 1u);  // 5 is elected
    EXPECT_EQ(JBXV_CodecGetRepeatDecPort(), 5u);
    Send(6u, F(false, 0), 1u);  // 6 now receives, its own frames are dropped
    Send(5u, F(false, 1), 2u);  // the first feed resets both: the P-frame is refused by both
    Send(5u, F(false, 10), 3u); // an IDR: decoded by 5 and by 6
    Send(5u, F(false, 11), 4u); // and the P-frame after it
    // One decode for the first IDR on 5, none for the frame sent to 6 or for the refused P-frame,
    // then two each for the second IDR and the P-frame after it: 1 + 2 + 2 = 5.
    EXPECT_EQ(DecCalls(kSlotH264, kDecStream) - calls, 5);
    EXPECT_EQ(JBXV_CodecGetDecMgntByIdx(6u)->normalI, 1u);
    DeleteDec(5u);
    // JBXV_DEC_NUM, one past the last valid index, stands for no elected decoder.
    EXPECT_EQ(JBXV_CodecGetRepeatDecPort(), JBXV_DEC_NUM);
    JBXV_CodecSetIsRepeatDec(0u);
}

struct DiscardCase {
    uint32_t width, mode, tidPlus1;
    bool discard;
};

TEST_F(DecFaultTest, ScalableEnhancementLayersAreDiscardedBySizeModeAndTemporalId)
{
    JbxvDecProcCfg cfg = DecCfg(22u, 3u);
    cfg.svcFlag = 1u;
    CreateDec(cfg);
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(22u);
    // Written straight into the record, as no pictures are decoded here to measure a rate. It must
    // be 28 or more for mode 1 to drop the second layer.
    d->decFr = 30u;
    std::vector<DiscardCase> cases;
    for (uint32_t w : {640u, 1280u}) {
        for (uint32_t mode : {0u, 1u, 2u}) {
            for (uint32_t tid : {1u, 2u, 3u}) {
                // At 640 or less, mode 1 keeps only the base layer and mode 0 drops only the
                // third, while mode 2 keeps everything. Above that width nothing is dropped, so 3
                // of the 18 combinations are discards.
                bool discard = w <= 640u && ((mode == 1u && tid >= 2u) || (mode == 0u && tid == 3u));
                cases.push_back({w, mode, tid, discard});
            }
        }
    }
    for (const DiscardCase &c : cases) {
        SendAndWait(TASKIDX_VCODEC, 0x6013u, static_cast<uint16_t>(c.mode));
        d->realWidth = c.width;
        // The low three bits of the second H.265 header byte are the temporal id plus one, so 1 is
        // the base layer. The first byte, 0x02, is a slice of type 1.
        const uint8_t frame[] = {0, 0, 0, 1, 0x02, static_cast<uint8_t>(c.tidPlus1), 0xAF};
        EXPECT_EQ(JBXV_CodecDecIsNeedDiscardEnhanceLayer(d, frame, sizeof frame), c.discard)
            << c.width << " mode " << c.mode << " tid+1 " << c.tidPlus1;
    }
    // Below 28 fps, mode 1 keeps the second layer; H.264 drops pictures nobody refers to.
    d->decFr = 25u;
    d->realWidth = 640u;
    SendAndWait(TASKIDX_VCODEC, 0x6013u, 1u);
    const uint8_t tid2[] = {0, 0, 0, 1, 0x02, 2, 0xAF};
    EXPECT_FALSE(JBXV_CodecDecIsNeedDiscardEnhanceLayer(d, tid2, sizeof tid2));
    // The two H.264 slices differ only in nal_ref_idc: 0x01 has 0, so no picture refers to it, and
    // 0x41 has 2.
    const uint8_t nonRef[] = {0, 0, 0, 1, 0x01, 0x88};
    const uint8_t ref[] = {0, 0, 0, 1, 0x41, 0x88};
    EXPECT_TRUE(JBXV_CodecDecIsNeedDiscardH264EnhancdLayer(nonRef, sizeof nonRef));
    EXPECT_FALSE(JBXV_CodecDecIsNeedDiscardH264EnhancdLayer(ref, sizeof ref));
    // A discarded frame passes no further gate and counts nothing.
    SendAndWait(TASKIDX_VCODEC, 0x6013u, 0u);
    d->decFr = 30u;
    const uint8_t tid3[] = {0, 0, 0, 1, 0x02, 3, 0xAF};
    (void)UpToMarker(TASKIDX_VSPR);
    // This decoder has had no parameter sets, and a frame that reached that gate would cause a
    // request. No request therefore shows that the discard comes first.
    SendFrame({22u, 0u, 3000u, 1u}, Bytes(tid3, tid3 + sizeof tid3));
    EXPECT_EQ(Requests(22u), 0u);
    EXPECT_EQ(d->discard, 0u);
}

TEST_F(DecFaultTest, NalFinderStopsBeforeTheLastByte)
{
    const uint8_t tail[] = {9, 9, 0, 0, 1};  // a start code as the last bytes: nothing after it
    EXPECT_EQ(JBXV_CodecFindNalTypeFirstStart(tail, sizeof tail, 7u, 2, nullptr), -1);
    const uint8_t sps[] = {9, 0, 0, 0, 1, 0x67, 0};
    uint32_t zeros = 0u;
    // The result is the offset of the first zero of the start code, and zeros receives how many
    // zeros stand before the one: offset 1 and three zeros here.
    EXPECT_EQ(JBXV_CodecFindNalTypeFirstStart(sps, sizeof sps, 7u, 2, &zeros), 1);
    EXPECT_EQ(zeros, 3u);
    const uint8_t vps[] = {0, 0, 1, 0x40, 1, 0};
    EXPECT_EQ(JBXV_CodecFindNalTypeFirstStart(vps, sizeof vps, 32u, 3, &zeros), 0);
    EXPECT_EQ(zeros, 2u);
    // Cut to four bytes, the NAL header is the last byte and is not accepted; at least one byte
    // must follow it.
    EXPECT_EQ(JBXV_CodecFindNalTypeFirstStart(vps, 4u, 32u, 3, nullptr), -1);
    // The codec argument decides how the header is read. Codec 1 finds nothing, even in bytes that
    // match for codec 3.
    EXPECT_EQ(JBXV_CodecFindNalTypeFirstStart(vps, sizeof vps, 32u, 1, nullptr), -1);
}

TEST_F(DecFaultTest, MutatedFrameMessagesNeverCrashAndAlwaysGiveTheirBufferBack)
{
    CreateDec(DecCfg(23u, 2u));
    CreateDec(DecCfg(24u, 3u));
    JbxvDecProcCfg waux = WauxCfg(25u);
    CreateDec(waux);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(90u);
    const Stream *streams[] = {&Golden(false), &Golden(true)};
    for (int i = 0; i < 3000; ++i) {
        const Stream &s = *streams[rng() % 2u];
        const Frame &src = s.frames[rng() % s.frames.size()];
        Bytes body;
        switch (rng() % 4u) {
        case 0: // truncated
            // The length runs from 0 to the full size, so both an empty body and an uncut one can
            // occur.
            body.assign(src.bytes.begin(), src.bytes.begin() + static_cast<long>(rng() % (src.bytes.size() + 1u)));
            break;
        case 1: // bits flipped
            body = src.bytes;
            for (int k = 0; k < 8; ++k) {
                body[rng() % body.size()] ^= static_cast<uint8_t>(1u << (rng() % 8u));
            }
            break;
        case 2: // random bytes with start codes
            body.resize(rng() % 300u);
            for (uint8_t &b : body) {
                // Roughly one byte in four is forced to zero, which makes the zero runs of start
                // codes far more likely than in plain random bytes.
                b = static_cast<uint8_t>(rng() % 4u == 0 ? 0u : rng());
            }
            break;
        default:
            body = src.bytes;
            break;
        }
        // Numbers 23 to 26 are drawn but only 23 to 25 are created here, so some messages name a
        // decoder this test has not set up.
        FrameHead h{23u + static_cast<uint32_t>(rng() % 4u)};
        h.frameNo = rng();
        h.frameId = rng() % 8u;
        h.tsDiff = rng() % 5000u;
        // The lengths are unrelated to the body and often larger than it, so they test that the
        // intake does not read by the header's word alone.
        h.spsLen = static_cast<uint16_t>(rng());
        h.ppsLen = static_cast<uint16_t>(rng() % 64u);
        h.vpsLen = static_cast<uint16_t>(rng() % 64u);
        JBXV_S_MESSAGE m = FrameMsg(h, body);
        JBXV_CodecDealDecPacketMsg(&m);
    }
    // Too short, and null: nothing read, the buffer back.
    JBXV_S_MESSAGE m = FrameMsg({23u}, {});
    JBXV_CodecDealDecPacketMsg(&m);
    JBXV_CodecDealDecPacketMsg(nullptr);
    EXPECT_TRUE(Lines().Contains("userMsg is NULL!"));
}

}  // namespace
}  // namespace codec_task_test
