// The oneVPL simulator as the encoder's tests use it: opened by the adapter library through
// VYRA_VPL_LIBRARY, sessions from the shared session factory, real H.264 out that ffprobe, ffmpeg
// and libavcodec accept, parameters read back, VPP conversions, and the queued faults and gate.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "intel_msdk_session.h"
#include "jbx_ext_brc.h"
#include "vid_params_provider.h"
#include "vyra_test_paths.h"
#include "vplsim_control.h"
#include "vplsim_harness.h"
#include "vyra_video_vpl.h"

using namespace vplsim;

namespace {

// The visible picture is 640x360. 360 is not a multiple of 16, so the coded height is rounded up
// to 23 macroblock rows, 23 * 16 = 368, and the crop fields hide the last 8 rows.
constexpr int kW = 640;
constexpr int kH = 360;
constexpr int kAlignedH = 368;

// Gives each test an open session and a simulator with nothing queued. A test initialises the
// encoder or VPP itself, and TearDown closes both whatever the test did.
class VplSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the table is fetched, so a run that did not select the simulator stops
        // here instead of going on with another library.
        ASSERT_TRUE(kSimulatorChosen);
        vpl = VyraVplGetTable();
        ASSERT_NE(vpl, nullptr);
        sim = Controls();
        ASSERT_NE(sim.inject, nullptr);
        ASSERT_NE(sim.waitHeld, nullptr);
        // Comes before the session is opened, so faults queued by an earlier test cannot hit this
        // one. The exact call counts checked below also rely on starting from nothing.
        sim.clear();
        session = IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 0);
        ASSERT_NE(session, nullptr);
        s = session->GetMfxSession();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so either pointer may
        // still be null. The close results are dropped because many tests never initialise one of
        // the two components, or have closed it already.
        if (vpl != nullptr && s != nullptr) {
            (void)vpl->EncodeClose(s);
            (void)vpl->VppClose(s);
        }
        // The components are closed first because s was taken from this session. The fixture then
        // drops its own reference before the factory is told to close its instance.
        session.reset();
        IntelMsdkSessionFactory::CloseInstance(MEM_TYPE_SYSTEM, 0);
    }

    // A constant-QP baseline that tests copy and alter. Width and Height carry the coded size and
    // CropW and CropH the visible one; a test that changes the size has to change both pairs.
    static mfxVideoParam EncodeParams(mfxU16 qp)
    {
        mfxVideoParam p{};
        p.AsyncDepth = 1;
        p.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
        p.mfx.CodecId = MFX_CODEC_AVC;
        p.mfx.CodecProfile = MFX_PROFILE_AVC_HIGH;
        p.mfx.RateControlMethod = MFX_RATECONTROL_CQP;
        p.mfx.QPI = qp;
        p.mfx.QPP = qp;
        // A distance of 1 between reference frames means no B frames, so pictures come out in
        // input order and each accepted frame can be matched with its own bitstream.
        p.mfx.GopRefDist = 1;
        p.mfx.NumRefFrame = 1;
        // No GOP length is requested, and the stream test expects key frames only at the pictures
        // where it asks for them.
        p.mfx.GopPicSize = 0;
        p.mfx.FrameInfo.FourCC = MFX_FOURCC_NV12;
        p.mfx.FrameInfo.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        p.mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
        p.mfx.FrameInfo.Width = kW;
        p.mfx.FrameInfo.Height = kAlignedH;
        p.mfx.FrameInfo.CropW = kW;
        p.mfx.FrameInfo.CropH = kH;
        p.mfx.FrameInfo.FrameRateExtN = 30;
        p.mfx.FrameInfo.FrameRateExtD = 1;
        return p;
    }

    const VyraVplTable *vpl = nullptr;
    Sim sim;
    std::shared_ptr<IntelMsdkSession> session;
    // Raw handle obtained from session, so it is usable only while session is held.
    mfxSession s = nullptr;
};

// An NV12 picture of the aligned size: a gradient moving with the frame number and a block of
// "text" strokes that moves the other way.
struct Nv12 {
    // One luma byte per pixel, 640 * 368 = 235520 bytes. The interleaved chroma plane below has
    // half as many rows of the same width, 117760 bytes.
    std::vector<uint8_t> y = std::vector<uint8_t>(kW * kAlignedH);
    std::vector<uint8_t> uv = std::vector<uint8_t>(kW * kAlignedH / 2);
    // Points into y and uv once Paint has run. Copying an Nv12 copies these pointers unchanged, so
    // the copy's surface still refers to the source's planes; read a copy through its vectors, or
    // call Paint on it first.
    mfxFrameSurface1 surface{};

    void Paint(int n)
    {
        for (int r = 0; r < kAlignedH; ++r) {
            for (int c = 0; c < kW; ++c) {
                // Stays within 16 to 215, so the gradient never reaches the 235 used for the
                // strokes. At r = 0, c = 0 the value is 16 for picture 0 and 19 for picture 1.
                uint8_t v = static_cast<uint8_t>(16 + ((c + r + 3 * n) % 200));
                // The modulo lets the stroke block wrap round the picture edge, so it is present
                // in every picture however large n gets.
                const int tx = (c + 2 * n) % kW;
                // Limits the strokes to a 240x40 window. Inside it, 6-pixel columns repeat every
                // 18 pixels and 5-row bars every 20 rows: tx = 200 gives 200 / 6 = 33, a multiple
                // of 3, so it is lit, and rows 100 to 104 are lit across the whole window.
                if (r >= 100 && r < 140 && tx >= 200 && tx < 440 && ((tx / 6) % 3 == 0 || (r / 5) % 4 == 0)) {
                    v = 235;
                }
                y[r * kW + c] = v;
            }
        }
        for (int r = 0; r < kAlignedH / 2; ++r) {
            for (int c = 0; c < kW; c += 2) {
                // U changes with the column and V with the row, so swapped or shifted chroma would
                // not look the same. At c = 16 U is 130, and at r = 16 V is 126.
                uv[r * kW + c] = static_cast<uint8_t>(128 + (c / 8) % 32);
                uv[r * kW + c + 1] = static_cast<uint8_t>(128 - (r / 8) % 32);
            }
        }
        // Rebuilt from zero on each call, so no lock count or other field from an earlier encode
        // is carried over, and the plane pointers are set to this object's own vectors.
        surface = mfxFrameSurface1{};
        surface.Info = EncodeInfo();
        surface.Data.Y = y.data();
        surface.Data.UV = uv.data();
        surface.Data.PitchLow = kW;
        // Timestamps count in 90 kHz units, so 30 pictures per second are 90000 / 30 = 3000 apart
        // and picture 299 carries 897000.
        surface.Data.TimeStamp = static_cast<mfxU64>(n) * 3000;
        surface.Data.FrameOrder = static_cast<mfxU32>(n);
    }

    static mfxFrameInfo EncodeInfo()
    {
        mfxFrameInfo fi{};
        fi.FourCC = MFX_FOURCC_NV12;
        fi.Width = kW;
        fi.Height = kAlignedH;
        fi.CropW = kW;
        fi.CropH = kH;
        return fi;
    }
};

// Encodes 300 pictures one at a time, then judges the joined stream three ways: ffprobe for key
// frames and size, ffmpeg for a decode without errors, and libavcodec for the decoded pixels.
TEST_F(VplSimTest, EncodesStreamThatFfprobeFfmpegAndLibavcodecAccept)
{
    mfxVideoParam par = EncodeParams(26);
    ASSERT_EQ(vpl->EncodeInit(s, &par), MFX_ERR_NONE);
    // Spaced unevenly, 100 and then 117 pictures apart, so a fixed key frame interval could not
    // produce the same list.
    const std::set<int> idrAt = {0, 100, 217};
    std::vector<uint8_t> stream;
    // One output buffer serves every picture, because each access unit is appended to stream
    // before the next encode call. It is far larger than a raw picture, which takes 353280 bytes.
    std::vector<uint8_t> bsData(1500000);
    std::vector<Nv12> kept(4); // a few source pictures for the PSNR check
    Nv12 pic;
    std::vector<int> keyFrames;
    for (int n = 0; n < 300; ++n) {
        pic.Paint(n);
        mfxEncodeCtrl ctrl{};
        // Zero leaves the picture type to the encoder; the three flags together force an IDR
        // picture.
        ctrl.FrameType = idrAt.count(n) != 0 ? (MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | MFX_FRAMETYPE_IDR) : 0;
        // A new bitstream for each picture starts with offset and length at zero. Reusing the old
        // one would leave the previous access unit counted in it.
        mfxBitstream bs{};
        bs.Data = bsData.data();
        bs.MaxLength = static_cast<mfxU32>(bsData.size());
        mfxSyncPoint sp = nullptr;
        ASSERT_EQ(vpl->EncodeFrameAsync(s, &ctrl, &pic.surface, &bs, &sp), MFX_ERR_NONE) << n;
        ASSERT_NE(sp, nullptr);
        // The output belongs to the caller only once the sync point has completed, so every check
        // on bs and the append come after this call.
        ASSERT_EQ(vpl->SyncOperation(s, sp, 1000), MFX_ERR_NONE);
        ASSERT_GT(bs.DataLength, 0u);
        EXPECT_EQ(bs.TimeStamp, static_cast<mfxU64>(n) * 3000);
        if ((bs.FrameType & MFX_FRAMETYPE_IDR) != 0) {
            keyFrames.push_back(n);
        }
        stream.insert(stream.end(), bs.Data + bs.DataOffset, bs.Data + bs.DataOffset + bs.DataLength);
        // Pictures 0, 1, 150 and 299 go to slots 0 to 3, the same order as the array at further
        // down. The assignment copies the luma, which the next Paint would otherwise overwrite.
        if (n == 0 || n == 1 || n == 150 || n == 299) {
            kept[n == 0 ? 0 : n == 1 ? 1 : n == 150 ? 2 : 3] = pic;
        }
    }
    // A set iterates in ascending order, so it compares directly with key frames collected in
    // picture order.
    EXPECT_EQ(keyFrames, std::vector<int>(idrAt.begin(), idrAt.end()));

    const std::string path = TempPath("vplsim_stream");
    {
        // The inner scope closes and flushes the file before ffprobe opens it.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    // Error text is folded into the output, so a complaint from ffprobe shows up as an extra line
    // and upsets the size checks or the count.
    const std::string frames =
        RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pict_type,width,height -of csv=p=0 '" +
            path + "' 2>&1");
    std::istringstream lines(frames);
    std::string line;
    int count = 0;
    std::vector<int> probedKeys;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        // key_frame,width,height,pict_type in ffprobe's field order
        std::istringstream fields(line);
        std::string key, w, h, type;
        std::getline(fields, key, ',');
        std::getline(fields, w, ',');
        std::getline(fields, h, ',');
        // Stops at the next comma, so any further field that ffprobe appends to the line is
        // ignored.
        std::getline(fields, type, ',');
        if (count == 0) {
            EXPECT_EQ(type, "I") << line;
        }
        EXPECT_EQ(w, "640") << line;
        EXPECT_EQ(h, "360") << line;
        if (key == "1") {
            probedKeys.push_back(count);
        }
        ++count;
    }
    EXPECT_EQ(count, 300) << frames.substr(0, 400);
    EXPECT_EQ(probedKeys, std::vector<int>(idrAt.begin(), idrAt.end()));
    // Decodes the whole file to nowhere. With only errors printed, empty output means that the
    // decoder had nothing to report.
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
    std::remove(path.c_str());

    int w = 0, h = 0;
    std::vector<std::vector<uint8_t>> decoded = Decode(stream, &w, &h);
    ASSERT_EQ(decoded.size(), 300u);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    const int at[4] = {0, 1, 150, 299};
    for (int i = 0; i < 4; ++i) {
        // Compares only the visible 640x360 area; the source keeps its own stride of 640 and its 8
        // extra rows are left out. Index i picks the kept copy and at[i] the decoded picture with
        // the same number.
        EXPECT_GT(LumaPsnr(decoded[at[i]], kept[i].y.data(), kW, kH, kW), 35.0) << "frame " << at[i];
    }
}

TEST_F(VplSimTest, ParametersAreCheckedAndReadBack)
{
    // The first row is the accepted baseline and each later row spoils a single field of it, so a
    // refusal can be traced to that field. For example 1088 is 68 * 16, while 1090 leaves a
    // remainder of 2.
    struct Row {
        mfxU16 width, height;
        mfxU16 profile;
        mfxU16 fpsN;
        bool accepted;
    };
    const Row rows[] = {
        {1920, 1088, MFX_PROFILE_AVC_HIGH, 30, true},
        {1920, 1090, MFX_PROFILE_AVC_HIGH, 30, false}, // not a macroblock multiple
        {1920, 1088, MFX_PROFILE_AVC_HIGH, 0, false},
        {1920, 1088, 200, 30, false},
        {0, 1088, MFX_PROFILE_AVC_HIGH, 30, false},
    };
    for (const Row &r : rows) {
        mfxVideoParam in = EncodeParams(26);
        in.mfx.FrameInfo.Width = r.width;
        in.mfx.FrameInfo.Height = r.height;
        in.mfx.FrameInfo.CropW = r.width;
        in.mfx.FrameInfo.CropH = r.height;
        in.mfx.FrameInfo.FrameRateExtN = r.fpsN;
        in.mfx.CodecProfile = r.profile;
        mfxVideoParam out{};
        // Compares two booleans, so a bad row passes with any status other than MFX_ERR_NONE.
        // Which error is returned is not pinned down.
        EXPECT_EQ(vpl->EncodeQuery(s, &in, &out) == MFX_ERR_NONE, r.accepted) << r.width << "x" << r.height;
        if (r.accepted) {
            EXPECT_EQ(out.mfx.FrameInfo.Height, r.height);
        }
    }

    mfxVideoParam par = EncodeParams(26);
    par.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    par.mfx.TargetKbps = 30000;
    par.mfx.MaxKbps = 30000;
    // The largest value an mfxU16 holds, so reading it back unchanged shows that it was not
    // clamped.
    par.mfx.GopPicSize = 65535;
    mfxExtCodingOption2 co2{};
    co2.Header.BufferId = MFX_EXTBUFF_CODING_OPTION2;
    co2.Header.BufferSz = sizeof(co2);
    co2.RepeatPPS = MFX_CODINGOPTION_OFF;
    co2.MaxFrameSize = 1000000;
    // The parameter block holds only a pointer to this array, so the array and co2 have to outlive
    // the calls that use par.
    mfxExtBuffer *ext[] = {&co2.Header};
    par.ExtParam = ext;
    par.NumExtParam = 1;
    mfxFrameAllocRequest req{};
    ASSERT_EQ(vpl->EncodeQueryIOSurf(s, &par, &req), MFX_ERR_NONE);
    // With fewer than two surfaces, one could not be filled while another is still being encoded.
    EXPECT_GE(req.NumFrameSuggested, 2);
    EXPECT_NE(req.Type & MFX_MEMTYPE_SYSTEM_MEMORY, 0);
    ASSERT_EQ(vpl->EncodeInit(s, &par), MFX_ERR_NONE);
    EXPECT_EQ(vpl->EncodeInit(s, &par), MFX_ERR_UNDEFINED_BEHAVIOR); // twice without a close

    // Only the header is filled in, which tells the encoder which buffer is wanted. The values
    // found in it afterwards must therefore come from the encoder and not from co2.
    mfxExtCodingOption2 back2{};
    back2.Header.BufferId = MFX_EXTBUFF_CODING_OPTION2;
    back2.Header.BufferSz = sizeof(back2);
    mfxExtBuffer *extBack[] = {&back2.Header};
    mfxVideoParam back{};
    back.ExtParam = extBack;
    back.NumExtParam = 1;
    ASSERT_EQ(vpl->EncodeGetVideoParam(s, &back), MFX_ERR_NONE);
    EXPECT_EQ(back.mfx.TargetKbps, 30000);
    EXPECT_EQ(back.mfx.GopPicSize, 65535);
    EXPECT_EQ(back.mfx.RateControlMethod, MFX_RATECONTROL_CBR);
    EXPECT_EQ(back.ExtParam, extBack); // the caller's own buffers stay where they were
    EXPECT_EQ(back2.RepeatPPS, MFX_CODINGOPTION_OFF);
    EXPECT_EQ(back2.MaxFrameSize, 1000000u);

    // The reset lowers the target rate from 30000 to 2000 and drops the extension buffers. The
    // encoder stays initialised, with no close in between.
    par.mfx.TargetKbps = 2000;
    par.NumExtParam = 0;
    par.ExtParam = nullptr;
    ASSERT_EQ(vpl->EncodeReset(s, &par), MFX_ERR_NONE);
    // Starts zeroed, so the 2000 read below can only have been written by the encoder.
    mfxVideoParam afterReset{};
    ASSERT_EQ(vpl->EncodeGetVideoParam(s, &afterReset), MFX_ERR_NONE);
    EXPECT_EQ(afterReset.mfx.TargetKbps, 2000);
    EXPECT_EQ(sim.calls("EncodeReset"), 1);
}

// All steps share one encoder and one session, and each step uses up the faults it queued before
// the next begins.
TEST_F(VplSimTest, QueuedFaultsAnswerInOrderThenTheCallWorks)
{
    mfxVideoParam par = EncodeParams(30);
    ASSERT_EQ(vpl->EncodeInit(s, &par), MFX_ERR_NONE);
    Nv12 pic;
    pic.Paint(0);
    std::vector<uint8_t> big(1500000);

    // Busy twice, then the frame is taken.
    sim.inject("EncodeFrameAsync", MFX_WRN_DEVICE_BUSY, 2);
    mfxBitstream bs{};
    bs.Data = big.data();
    bs.MaxLength = static_cast<mfxU32>(big.size());
    mfxSyncPoint sp = nullptr;
    EXPECT_EQ(vpl->EncodeFrameAsync(s, nullptr, &pic.surface, &bs, &sp), MFX_WRN_DEVICE_BUSY);
    // A busy answer yields no sync point, which tells the caller that the frame was not taken and
    // that the same surface may be offered again.
    EXPECT_EQ(sp, nullptr);
    EXPECT_EQ(vpl->EncodeFrameAsync(s, nullptr, &pic.surface, &bs, &sp), MFX_WRN_DEVICE_BUSY);
    EXPECT_EQ(vpl->EncodeFrameAsync(s, nullptr, &pic.surface, &bs, &sp), MFX_ERR_NONE);
    EXPECT_NE(sp, nullptr);
    // Refused calls are counted as well: two busy answers and one success make 3.
    EXPECT_EQ(sim.calls("EncodeFrameAsync"), 3);

    // A bitstream too small: -5, and the same access unit handed out after the caller grows it.
    pic.Paint(1);
    // Too small for the picture's access unit, which the DataLength check after the retry
    // confirms.
    std::vector<uint8_t> small(16);
    mfxBitstream tiny{};
    tiny.Data = small.data();
    tiny.MaxLength = static_cast<mfxU32>(small.size());
    EXPECT_EQ(vpl->EncodeFrameAsync(s, nullptr, &pic.surface, &tiny, &sp), MFX_ERR_NOT_ENOUGH_BUFFER);
    mfxBitstream grown{};
    grown.Data = big.data();
    grown.MaxLength = static_cast<mfxU32>(big.size());
    // The retry passes the same surface with a larger buffer. The timestamp 3000 below belongs to
    // Paint(1), so the output is still that of picture 1.
    ASSERT_EQ(vpl->EncodeFrameAsync(s, nullptr, &pic.surface, &grown, &sp), MFX_ERR_NONE);
    EXPECT_GT(grown.DataLength, small.size());
    EXPECT_EQ(grown.TimeStamp, 3000u);

    // Device failure and hang at sync, once each.
    sim.inject("SyncOperation", MFX_ERR_DEVICE_FAILED, 1);
    // Queued behind the device failure, so the two answers must come back in this order.
    sim.inject("SyncOperation", MFX_ERR_GPU_HANG, 1);
    EXPECT_EQ(vpl->SyncOperation(s, sp, 10), MFX_ERR_DEVICE_FAILED);
    EXPECT_EQ(vpl->SyncOperation(s, sp, 10), MFX_ERR_GPU_HANG);
    // The same sync point is used for the third time: the queued errors were answered without
    // using it up, so the real result can still be collected.
    EXPECT_EQ(vpl->SyncOperation(s, sp, 10), MFX_ERR_NONE);

    // A refused session is answered by the factory with none.
    const int created = sim.calls("CreateSession");
    sim.inject("CreateSession", MFX_ERR_UNSUPPORTED, 1);
    // Asks with 16 where the fixture used 0, so the fixture's session is not simply handed back.
    // The count rising by one shows that a new session really was attempted.
    EXPECT_EQ(IntelMsdkSessionFactory::GetInstance(MEM_TYPE_SYSTEM, 16), nullptr);
    EXPECT_EQ(sim.calls("CreateSession"), created + 1);
}

TEST_F(VplSimTest, ClosedGateHoldsTheEncodingThreadUntilOpened)
{
    mfxVideoParam par = EncodeParams(30);
    ASSERT_EQ(vpl->EncodeInit(s, &par), MFX_ERR_NONE);
    Nv12 pic;
    pic.Paint(0);
    std::vector<uint8_t> big(1500000);
    // Closed before the thread starts; otherwise the encode call could get through before the gate
    // took effect.
    sim.setGate(0);
    // Starts as an error, so the later check passes only if the call has returned and stored its
    // own status. The encoder thread writes it and the test reads it after the join.
    mfxStatus result = MFX_ERR_UNKNOWN;
    mfxBitstream bs{};
    bs.Data = big.data();
    bs.MaxLength = static_cast<mfxU32>(big.size());
    std::thread encoder([&] {
        mfxSyncPoint sp = nullptr;
        result = vpl->EncodeFrameAsync(s, nullptr, &pic.surface, &bs, &sp);
    });
    // Waits, up to the limit given, until one thread is held. Without this wait the next check
    // could run before the encode call was even made, and would prove nothing.
    ASSERT_EQ(sim.waitHeld(1, 30000), 1);
    EXPECT_EQ(bs.DataLength, 0u);
    // Has to come before the join, which would otherwise wait for a thread that is still held at
    // the gate.
    sim.setGate(1);
    encoder.join();
    EXPECT_EQ(result, MFX_ERR_NONE);
    EXPECT_GT(bs.DataLength, 0u);
}

// A plain ARGB picture: left half black, right half white.
std::vector<uint8_t> HalfWhite(int w, int h)
{
    // The cast widens the product before it is multiplied out; a 1280x720 picture takes 3686400
    // bytes.
    std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // The edge lies at w / 2, so at a width of 1280 column 639 is black and column 640 is
            // white. The three colour bytes are equal, which leaves only brightness to check after
            // conversion.
            const uint8_t v = c >= w / 2 ? 255 : 0;
            uint8_t *p = &argb[(static_cast<size_t>(r) * w + c) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return argb;
}

TEST_F(VplSimTest, VppScalesConvertsAndTurns)
{
    // Each row turns the half-white picture clockwise and says where the white half must land. At
    // 90 degrees the right side becomes the bottom, so the output is 368x640 with white below; at
    // 270 degrees it becomes the top.
    struct Row {
        mfxU16 angle;
        int outW, outH;
        bool whiteRight; // else white at the bottom (90) or top (270)
        bool whiteBottom;
    };
    const Row rows[] = {
        {0, 640, 368, true, false},
        {180, 640, 368, false, false},
        {90, 368, 640, false, true},
        {270, 368, 640, false, false},
    };
    const int inW = 1280, inH = 720;
    std::vector<uint8_t> argb = HalfWhite(inW, inH);
    for (const Row &r : rows) {
        // Adds the angle to each failure message, since all rows share the same checks.
        SCOPED_TRACE(r.angle);
        mfxVideoParam par{};
        par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
        par.vpp.In.FourCC = MFX_FOURCC_RGB4;
        par.vpp.In.Width = inW;
        par.vpp.In.Height = inH;
        par.vpp.In.CropW = inW;
        par.vpp.In.CropH = inH;
        par.vpp.Out.FourCC = MFX_FOURCC_NV12;
        par.vpp.Out.Width = static_cast<mfxU16>(r.outW);
        par.vpp.Out.Height = static_cast<mfxU16>(r.outH);
        par.vpp.Out.CropW = static_cast<mfxU16>(r.outW);
        par.vpp.Out.CropH = static_cast<mfxU16>(r.outH);
        mfxExtVPPRotation rot{};
        rot.Header.BufferId = MFX_EXTBUFF_VPP_ROTATION;
        rot.Header.BufferSz = sizeof(rot);
        rot.Angle = r.angle;
        mfxExtBuffer *ext[] = {&rot.Header};
        par.ExtParam = ext;
        par.NumExtParam = 1;
        // VPP reports two requests, index 0 for its input and index 1 for its output, so the array
        // needs both entries.
        mfxFrameAllocRequest req[2] = {};
        ASSERT_EQ(vpl->VppQueryIOSurf(s, &par, req), MFX_ERR_NONE);
        EXPECT_EQ(req[1].Info.Width, r.outW);
        EXPECT_NE(req[1].Type & MFX_MEMTYPE_FROM_VPPOUT, 0);
        ASSERT_EQ(vpl->VppInit(s, &par), MFX_ERR_NONE);

        mfxFrameSurface1 in{};
        in.Info = par.vpp.In;
        in.Data.B = argb.data();
        in.Data.G = argb.data() + 1;
        in.Data.R = argb.data() + 2;
        in.Data.A = argb.data() + 3;
        // The pitch is counted in bytes, not pixels: 1280 * 4 = 5120.
        in.Data.PitchLow = static_cast<mfxU16>(inW * 4);
        in.Data.TimeStamp = 777;
        std::vector<uint8_t> y(static_cast<size_t>(r.outW) * r.outH), uv(static_cast<size_t>(r.outW) * r.outH / 2);
        mfxFrameSurface1 out{};
        out.Info = par.vpp.Out;
        out.Data.Y = y.data();
        out.Data.UV = uv.data();
        out.Data.PitchLow = static_cast<mfxU16>(r.outW);
        mfxSyncPoint sp = nullptr;
        ASSERT_EQ(vpl->RunFrameVPPAsync(s, &in, &out, nullptr, &sp), MFX_ERR_NONE);
        EXPECT_EQ(out.Data.TimeStamp, 777u);
        auto at = [&](int x, int yy) { return y[static_cast<size_t>(yy) * r.outW + x]; };
        // Samples an eighth of the way in from each side, well clear of the black and white edge
        // in the middle. For 640x368 output that is x = 80 and x = 560 on row 184.
        const int left = at(r.outW / 8, r.outH / 2), right = at(r.outW * 7 / 8, r.outH / 2);
        const int top = at(r.outW / 2, r.outH / 8), bottom = at(r.outW / 2, r.outH * 7 / 8);
        if (r.angle == 0 || r.angle == 180) {
            // Video-range luma runs from about 16 for black to 235 for white, so a correct result
            // differs by roughly 219. The limit of 150 leaves room for scaling, and a picture
            // turned the wrong way gives a negative difference.
            EXPECT_GT(r.whiteRight ? right - left : left - right, 150);
        } else {
            EXPECT_GT(r.whiteBottom ? bottom - top : top - bottom, 150);
        }

        // Queued VPP answers: more data, then more surface.
        sim.inject("RunFrameVPPAsync", MFX_ERR_MORE_DATA, 1);
        sim.inject("RunFrameVPPAsync", MFX_ERR_MORE_SURFACE, 1);
        EXPECT_EQ(vpl->RunFrameVPPAsync(s, &in, &out, nullptr, &sp), MFX_ERR_MORE_DATA);
        EXPECT_EQ(vpl->RunFrameVPPAsync(s, &in, &out, nullptr, &sp), MFX_ERR_MORE_SURFACE);
        // Both queued answers have been used up by now, and closing lets the next row initialise
        // VPP again with another angle and size.
        ASSERT_EQ(vpl->VppClose(s), MFX_ERR_NONE);
    }
}

} // namespace

namespace {

// Two rows can be served. The others are refused for a zero width, an unsupported format, too many
// frames, a video-memory request, and an allocator whose kind is video memory.
TEST(FrameAllocatorTest, RefusesWhatItCannotGiveAndFreesWhatItGave)
{
    struct Row {
        TagMemType kind;
        mfxU16 type;
        mfxU32 fourCC;
        mfxU16 width, height, suggested;
        mfxStatus expect;
    };
    const mfxU16 sys = MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_EXTERNAL_FRAME;
    const Row rows[] = {
        {MEM_TYPE_SYSTEM, sys, MFX_FOURCC_NV12, 640, 368, 3, MFX_ERR_NONE},
        {MEM_TYPE_SYSTEM, sys, MFX_FOURCC_RGB4, 1920, 1088, 2, MFX_ERR_NONE},
        {MEM_TYPE_SYSTEM, sys, MFX_FOURCC_NV12, 0, 368, 3, MFX_ERR_UNSUPPORTED},
        {MEM_TYPE_SYSTEM, sys, MFX_FOURCC_YUY2, 640, 368, 3, MFX_ERR_UNSUPPORTED},
        {MEM_TYPE_SYSTEM, sys, MFX_FOURCC_NV12, 640, 368, 1000, MFX_ERR_UNSUPPORTED},
        {MEM_TYPE_SYSTEM, MFX_MEMTYPE_VIDEO_MEMORY_ENCODER_TARGET, MFX_FOURCC_NV12, 640, 368, 3, MFX_ERR_UNSUPPORTED},
        {MEM_TYPE_VIDEO, sys, MFX_FOURCC_NV12, 640, 368, 3, MFX_ERR_UNSUPPORTED},
    };
    for (const Row &r : rows) {
        // A new allocator for each row, so the live frame count starts at zero and can be compared
        // exactly.
        FrameAllocator allocator(r.kind);
        mfxFrameAllocRequest req{};
        req.Type = r.type;
        req.Info.FourCC = r.fourCC;
        req.Info.Width = r.width;
        req.Info.Height = r.height;
        req.NumFrameMin = 1;
        req.NumFrameSuggested = r.suggested;
        mfxFrameAllocResponse resp{};
        ASSERT_EQ(allocator.AllocFrame(&req, &resp), r.expect) << r.width << " " << r.suggested;
        if (r.expect != MFX_ERR_NONE) {
            // A refusal must leave nothing behind: no frames in the response and none counted as
            // live.
            EXPECT_EQ(resp.NumFrameActual, 0);
            EXPECT_EQ(allocator.LiveFrames(), 0u);
            continue;
        }
        EXPECT_EQ(resp.NumFrameActual, r.suggested);
        EXPECT_EQ(allocator.LiveFrames(), r.suggested);
        // Every plane lies inside its frame and can be written whole (ASan checks the bounds).
        mfxFrameData d{};
        ASSERT_EQ(allocator.LockFrame(resp.mids[0], &d), MFX_ERR_NONE);
        if (r.fourCC == MFX_FOURCC_NV12) {
            // For 640x368 this writes 368 rows of luma and 184 rows of interleaved chroma, each
            // over the full pitch including any padding.
            std::memset(d.Y, 1, static_cast<size_t>(d.PitchLow) * r.height);
            std::memset(d.UV, 2, static_cast<size_t>(d.PitchLow) * r.height / 2);
        } else {
            // B is the lowest of the four interleaved bytes of a pixel, so writing pitch * height
            // bytes from there covers the complete picture.
            std::memset(d.B, 3, static_cast<size_t>(d.PitchLow) * r.height);
        }
        // A pitch that is a multiple of 64 gives every row the same alignment as the first.
        EXPECT_EQ(d.PitchLow % 64, 0);
        EXPECT_EQ(allocator.ResetDevice(), MFX_ERR_NONE);
        // A response of another allocator is not freed here.
        FrameAllocator other(MEM_TYPE_SYSTEM);
        mfxFrameAllocResponse copy = resp;
        // The copy has its own id array, so whatever the other allocator does with it cannot
        // disturb resp.mids, which the real release below still needs.
        copy.mids = new mfxMemId[resp.NumFrameActual];
        std::memcpy(copy.mids, resp.mids, sizeof(mfxMemId) * resp.NumFrameActual);
        EXPECT_EQ(other.FreeFrame(&copy), MFX_ERR_INVALID_HANDLE);
        EXPECT_EQ(allocator.LiveFrames(), r.suggested);
        EXPECT_EQ(allocator.FreeFrame(&resp), MFX_ERR_NONE);
        EXPECT_EQ(allocator.LiveFrames(), 0u);
        // The id array is gone after the release, and the null pointer keeps the response from
        // referring to it.
        EXPECT_EQ(resp.mids, nullptr);
    }
    EXPECT_EQ(FrameAllocator(MEM_TYPE_VIDEO).ResetDevice(), MFX_ERR_DEVICE_FAILED);
    EXPECT_EQ(FrameAllocator(MEM_TYPE_VIDEO_SHARED).ResetDevice(), MFX_ERR_DEVICE_FAILED);
}

// Follows a surface through its whole life: the encoder states its need, the session's allocator
// supplies the frames, SurfaceHandle lends them out, and one of them is encoded and decoded again.
TEST_F(VplSimTest, SurfacesFromTheSessionAllocatorFeedTheEncoder)
{
    mfxVideoParam par = EncodeParams(26);
    mfxFrameAllocRequest req{};
    ASSERT_EQ(vpl->EncodeQueryIOSurf(s, &par, &req), MFX_ERR_NONE);
    std::shared_ptr<FrameAllocator> allocator = session->GetAllocator();
    ASSERT_NE(allocator, nullptr);
    EXPECT_EQ(allocator->GetMemType(), MEM_TYPE_SYSTEM);
    mfxFrameAllocResponse resp{};
    ASSERT_EQ(allocator->AllocFrame(&req, &resp), MFX_ERR_NONE);
    SurfaceHandle surfaces;
    ASSERT_EQ(surfaces.Assign(*allocator, resp), MFX_ERR_NONE);
    // The surfaces need the picture format, size and crop as well as memory, and they take them
    // from the parameters that the encoder is initialised with below.
    surfaces.SetSurfaceFrameInfo(par.mfx.FrameInfo);
    const size_t n = surfaces.Size();
    ASSERT_GE(n, 2u);

    // Taken surfaces are not handed out again; a locked one is not free; a foreign one is refused.
    std::vector<mfxFrameSurface1 *> taken;
    // Dequeue returns null once nothing is free, which ends the loop after every surface has been
    // taken.
    while (mfxFrameSurface1 *t = surfaces.Dequeue()) {
        EXPECT_EQ(t->Info.Width, kW);
        taken.push_back(t);
    }
    EXPECT_EQ(taken.size(), n);
    EXPECT_EQ(surfaces.GetFreeSurface(), nullptr);
    mfxFrameSurface1 foreign{};
    EXPECT_FALSE(surfaces.Queue(&foreign));
    for (mfxFrameSurface1 *t : taken) {
        EXPECT_TRUE(surfaces.Queue(t));
    }
    EXPECT_EQ(surfaces.FreeCount(), n);
    // An encoder marks a surface it still reads by raising Locked. Setting it by hand imitates
    // that, so a surface can be queued and still not count as free.
    taken[0]->Data.Locked = 1;
    EXPECT_EQ(surfaces.FreeCount(), n - 1);
    EXPECT_NE(surfaces.GetFreeSurface(), taken[0]);
    EXPECT_EQ(surfaces.FreeCount(), n - 1); // naming a free surface does not take it
    // Cleared again so that the encode part below has the full set to draw from.
    taken[0]->Data.Locked = 0;

    // A picture written into a dequeued surface encodes and decodes to the same picture.
    ASSERT_EQ(vpl->EncodeInit(s, &par), MFX_ERR_NONE);
    Nv12 pic;
    pic.Paint(7);
    mfxFrameSurface1 *surface = surfaces.Dequeue();
    ASSERT_NE(surface, nullptr);
    for (int r = 0; r < kAlignedH; ++r) {
        // Copied row by row because the allocator's pitch may be wider than the 640 bytes of a
        // picture row.
        std::memcpy(surface->Data.Y + static_cast<size_t>(r) * surface->Data.PitchLow, &pic.y[r * kW], kW);
    }
    for (int r = 0; r < kAlignedH / 2; ++r) {
        std::memcpy(surface->Data.UV + static_cast<size_t>(r) * surface->Data.PitchLow, &pic.uv[r * kW], kW);
    }
    std::vector<uint8_t> bsData(1500000);
    mfxBitstream bs{};
    bs.Data = bsData.data();
    bs.MaxLength = static_cast<mfxU32>(bsData.size());
    mfxSyncPoint sp = nullptr;
    ASSERT_EQ(vpl->EncodeFrameAsync(s, nullptr, surface, &bs, &sp), MFX_ERR_NONE);
    ASSERT_EQ(vpl->SyncOperation(s, sp, 1000), MFX_ERR_NONE);
    // Returned only after the sync, when the encoder has finished reading the picture.
    EXPECT_TRUE(surfaces.Queue(surface));
    int w = 0, h = 0;
    std::vector<std::vector<uint8_t>> decoded =
        Decode(std::vector<uint8_t>(bs.Data, bs.Data + bs.DataLength), &w, &h);
    // One access unit decodes on its own because the first picture of a new encoder is a key
    // picture that comes with its parameter sets.
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_GT(LumaPsnr(decoded[0], pic.y.data(), kW, kH, kW), 35.0);

    // The surfaces point into the allocator's frames, so they are dropped before the frames are
    // freed.
    surfaces.Clear();
    EXPECT_EQ(surfaces.Dequeue(), nullptr);
    EXPECT_EQ(allocator->FreeFrame(&resp), MFX_ERR_NONE);
    EXPECT_EQ(allocator->LiveFrames(), 0u);
}

} // namespace

namespace {

// The plug-in's controller factory is registered while the plug-in's code is loaded: each default
// encode block gets its own controller, reachable through its "EBRC" buffer and usable.
TEST_F(VplSimTest, DefaultEncodeBlocksCarryTheirOwnController)
{
    auto a = g_paramsProviderFactory.GetDefaultEncParams(MEM_TYPE_SYSTEM);
    auto b = g_paramsProviderFactory.GetDefaultEncParams(MEM_TYPE_SYSTEM);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Finds the controller object behind each block's callback table, so the two blocks can be
    // compared by the address of their controllers.
    JbxExtBRC *ca = JbxExtBrcOf(&a->extBrc);
    JbxExtBRC *cb = JbxExtBrcOf(&b->extBrc);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_NE(ca, cb);
    ASSERT_EQ(a->param.NumExtParam, 4);
    // With four buffers attached, index 3 is the last one, so the count above has to be checked
    // first.
    EXPECT_EQ(a->param.ExtParam[3]->BufferId, static_cast<mfxU32>(MFX_EXTBUFF_BRC));

    // The block, completed with a picture size and rate, is accepted by the encoder and its
    // controller initialises from it; the other block's controller stays untouched.
    mfxVideoParam &par = a->param;
    par.mfx.FrameInfo.Width = kW;
    par.mfx.FrameInfo.Height = kAlignedH;
    par.mfx.FrameInfo.CropW = kW;
    par.mfx.FrameInfo.CropH = kH;
    par.mfx.FrameInfo.FrameRateExtN = 30;
    par.mfx.FrameInfo.FrameRateExtD = 1;
    par.mfx.TargetKbps = 1000;
    par.mfx.MaxKbps = 1000;
    // At 1000 kbit/s a buffer of 1000 KB holds 8000 kbit, about 8 seconds of stream, and the
    // initial delay of 500 KB fills half of it.
    par.mfx.BufferSizeInKB = 1000;
    par.mfx.InitialDelayInKB = 500;
    par.mfx.GopPicSize = 65535;
    ASSERT_EQ(vpl->EncodeInit(s, &par), MFX_ERR_NONE);
    // The controller is reached through a C-style callback table, so its own pthis has to be
    // passed along. A wrong pointer here would initialise another block's controller.
    EXPECT_EQ(a->extBrc.Init(a->extBrc.pthis, &par), MFX_ERR_NONE);
    EXPECT_TRUE(ca->IsInit());
    EXPECT_FALSE(cb->IsInit());
}

} // namespace
