// The Intel encoder core over the oneVPL simulator: pictures in through Encode, access units out
// through the complete callback as the hardware encoder channel collects them, checked by
// ffprobe, ffmpeg and libavcodec; the newest-frame policy, the result codes, forced resets and
// their recovery, the parameters read back from the simulator, the picture-change rebuilds, the
// session channels, rate changes and the drain limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec_clock.h"
#include "h26x_intel_encoder.h"
#include "osv_graphic_buffer.h"
#include "vplsim_harness.h"
#include "vyra_video_vpl.h"

namespace intel_core_test {

using namespace vplsim;

// Builds codec settings with all three bitrates set to kbps, so nothing differs until a test
// changes one. Profile 100 is accepted by InitEncode, whereas the parameter table below shows 66
// refused with -4.
VideoCodec Settings(uint16_t w, uint16_t h, uint32_t kbps, uint8_t fps = 30)
{
    VideoCodec c{};
    c.codecType = 2;
    c.width = w;
    c.height = h;
    c.startBitrate = c.maxBitrate = c.targetBitrate = kbps;
    c.minBitrate = 16;
    c.maxFramerate = fps;
    c.profile = 100;
    c.level = 41;
    // Zero reads back as a GOP size of 65535 (see the parameter table), so in clips of a few
    // hundred frames key frames come from requests, rebuilds and discarded units, not from the
    // interval.
    c.keyFrameInterval = 0;
    return c;
}

// An I420 picture of the capture side: a gradient moving with the frame number and a block of
// "text" strokes moving the other way; a page change flips the palette.
class Picture {
public:
    Picture(uint32_t w, uint32_t h) : m_buffer(w, h, VLINK_FORMAT_I420, false, false), m_w(w), m_h(h) {}

    // Fills all three planes from n and page alone, so the same arguments give the same picture.
    // It overwrites the previous picture, so a test that needs a reference later takes Luma()
    // before the next Paint.
    void Paint(int n, int page = 0)
    {
        OsvGraphicBufferAddr a{};
        OsvGraphicBufferInfo info{};
        (void)m_buffer.GetImageAddr(a);
        (void)m_buffer.GetImageInfo(info);
        for (uint32_t r = 0; r < m_h; ++r) {
            for (uint32_t c = 0; c < m_w; ++c) {
                // The gradient stays within 16 to 215. For c = 10, r = 20, n = 5, page = 1 the sum
                // is 10 + 20 + 15 + 50 = 95, which gives 111. A page adds 50 modulo 200, so the
                // luma gradient repeats after four pages.
                uint8_t v = static_cast<uint8_t>(16 + ((c + r + 3 * n + 50 * page) % 200));
                // The stroke pattern shifts by two columns per frame and wraps at the picture
                // width, so it never runs out of the picture.
                const uint32_t tx = (c + 2 * n) % m_w;
                // The strokes fill a band 40 rows high that starts a third of the way down, over
                // the middle half of tx. Inside it, 6 of each 18 columns and 5 of each 20 rows are
                // drawn. At a height of 360 the band covers rows 120 to 159, and rows 120 to 124
                // and 140 to 144 are solid.
                if (r >= m_h / 3 && r < m_h / 3 + 40 && tx >= m_w / 4 && tx < m_w * 3 / 4 &&
                    ((tx / 6) % 3 == 0 || (r / 5) % 4 == 0)) {
                    v = page % 2 == 0 ? 235 : 20;
                }
                a.addr[0][r * info.stride[0] + c] = v;
            }
        }
        // I420 chroma has half the width and half the height of luma, and each plane has its own
        // stride. The first chroma plane runs from 128 to 159 and moves with the page; the second
        // runs from 97 to 128 and depends on the row alone.
        for (uint32_t r = 0; r < m_h / 2; ++r) {
            for (uint32_t c = 0; c < m_w / 2; ++c) {
                a.addr[1][r * info.stride[1] + c] = static_cast<uint8_t>(128 + ((c / 4 + page * 7) % 32));
                a.addr[2][r * info.stride[2] + c] = static_cast<uint8_t>(128 - ((r / 4) % 32));
            }
        }
    }

    // Copies row by row because the buffer's stride may be wider than the picture. The result is
    // packed, so the PSNR checks can pass the width as its pitch.
    std::vector<uint8_t> Luma() const
    {
        OsvGraphicBufferAddr a{};
        OsvGraphicBufferInfo info{};
        (void)m_buffer.GetImageAddr(a);
        (void)m_buffer.GetImageInfo(info);
        std::vector<uint8_t> y(static_cast<size_t>(m_w) * m_h);
        for (uint32_t r = 0; r < m_h; ++r) {
            std::memcpy(&y[r * m_w], a.addr[0] + r * info.stride[0], m_w);
        }
        return y;
    }

    // The image refers to m_buffer by pointer, so this Picture must outlive it. A crop of 0 means
    // the whole picture. For a turned picture the caller gives the crop in its turned size: a 368
    // x 640 picture with rotation 5 passes 640 x 368.
    RawImage Raw(uint64_t key, uint32_t rotation = 0, uint32_t cropW = 0, uint32_t cropH = 0)
    {
        RawImage raw{};
        raw.width = m_w;
        raw.height = m_h;
        raw.cropWidth = cropW != 0 ? cropW : m_w;
        raw.cropHeight = cropH != 0 ? cropH : m_h;
        raw.timeStamp = raw.frameKey = key;
        raw.buffer = &m_buffer;
        raw.rotation = rotation;
        raw.memType = OSV_SURFACE_SYSTEM_MEMORY;
        raw.doubleFrameType = 1;
        return raw;
    }

private:
    OsvGraphicBuffer m_buffer;
    uint32_t m_w, m_h;
};

// The engine stand-in: copies every access unit and gives the buffer back at once.
struct Collector {
    struct Unit {
        std::vector<uint8_t> data;
        uint32_t frameType, width, height, timeStamp;
    };
    // Guards units, which the callback fills while the test thread reads. Tests that look into
    // units directly take it too.
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Unit> units;

    // The callback keeps references to this collector and to the core, so the collector must
    // outlive the core. The tests declare the collector first, which destroys it last.
    void Attach(H26xIntelEncoder &core)
    {
        // The bytes are copied before the buffer goes back, because the core may use it again from
        // then on. The lock is released before calling into the core, so the two never nest here.
        // A waiter can see the unit before its buffer is returned, so a successful WaitFor does
        // not prove that the task is free; WaitIdle does.
        core.RegisterEncodeCompleteCallback([this, &core](EncodedImage *image) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                units.push_back({std::vector<uint8_t>(image->_buffer, image->_buffer + image->length),
                                 image->frameType, image->width, image->height, image->timeStamp});
            }
            core.ReturnEncodedStreamBuffer(image);
            cond.notify_all();
            return 0;
        });
    }
    // n is the total since the collector was attached, not the number of new units. Units that
    // have already arrived satisfy it at once, and so do more than n, which is why tests that care
    // about surplus units also compare Count(). Returns false on timeout.
    bool WaitFor(size_t n, int ms = 60000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return units.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return units.size();
    }
    // Joins the units in delivery order. That gives a byte stream ffprobe and libavcodec can read
    // directly, as long as the units follow each other without a gap in their references.
    std::vector<uint8_t> Stream()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint8_t> all;
        for (const Unit &u : units) {
            all.insert(all.end(), u.data.begin(), u.data.end());
        }
        return all;
    }
};

// The encoder has taken up every queued frame and every task is free again.
bool WaitIdle(H26xIntelEncoder &core, int ms = 60000)
{
    // A steady clock keeps the limit correct even if the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        const H26xIntelEncoder::Snapshot s = core.Snap();
        // Polling the core also works for frames that fail or are discarded: they never reach the
        // callback, so WaitFor would run into its timeout. All three counts must agree, since a
        // frame can be queued or inside the encoder.
        if (s.tasksFree == s.tasks && s.inFlight == 0 && s.queued == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Writes the stream to a temporary file and returns its path; the caller removes the file.
std::string WriteStream(const std::vector<uint8_t> &stream, const char *name)
{
    const std::string path = TempPath(name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before an external tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(stream.data()),
                                                 static_cast<std::streamsize>(stream.size()));
    return path;
}

// key_frame of every frame ffprobe reports, in order.
std::vector<int> KeyFrames(const std::string &path)
{
    // Standard error is merged into the output, so a complaint from ffprobe becomes an extra entry
    // and breaks the comparison with the expected list instead of going unnoticed.
    const std::string out = RunCommand("ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 " +
                                       path + " 2>&1");
    std::vector<int> keys;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            // Looks at the first character only, so anything ffprobe appends after the value on
            // the same line does no harm.
            keys.push_back(line[0] == '1' ? 1 : 0);
        }
    }
    return keys;
}

// Simulator state, wait limits and the error flag are shared by the whole process, so the fixture
// brings them to a known state around each test. The sim member injects results, counts calls and
// holds the encoder at its gate.
class IntelCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before anything else: the tests depend on injected results and call counts,
        // which mean nothing unless the simulator stands behind the function table.
        ASSERT_TRUE(kSimulatorChosen);
        ASSERT_NE(VyraVplGetTable(), nullptr);
        sim = Controls();
        ASSERT_NE(sim.inject, nullptr);
        sim.clear();
        // StopDrainsWithinItsLimitAndKeepsRunningOtherwise shortens these limits and TearDown
        // leaves them alone, so they are set back here before the next test starts.
        H26xIntelSeamSetWaits(0, 0);
        g_isIntelCodecError = 0;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, and then the control
        // functions may not have been filled in.
        if (sim.clear != nullptr) {
            sim.clear();
        }
        // A standby session may still be being made in the background. Waiting here keeps its
        // calls out of the counts of the next test.
        WaitStandbySessionRefresh();
        g_isIntelCodecError = 0;
    }

    // A started core for w x h.
    std::unique_ptr<H26xIntelEncoder> Started(uint16_t w, uint16_t h, uint32_t kbps, Collector &out,
                                              uint32_t channel = 0)
    {
        // The callback is attached before StartProcess so that no unit can be finished without a
        // receiver. The checks are EXPECT because ASSERT needs a function returning void; a failed
        // start therefore still returns the core.
        auto core = std::make_unique<H26xIntelEncoder>(channel);
        out.Attach(*core);
        const VideoCodec c = Settings(w, h, kbps);
        EXPECT_EQ(core->InitEncode(&c, 1, 1200, 0), 0);
        EXPECT_EQ(core->StartProcess(), 0);
        return core;
    }

    // Asks the runtime through the core's current session, so a test sees what the encoder was
    // really opened or reset with rather than the core's own copy. If there is no session the
    // result stays zeroed and the test is marked as failed.
    mfxVideoParam ReadBack(H26xIntelEncoder &core)
    {
        mfxVideoParam p{};
        auto session = core.Session();
        EXPECT_NE(session, nullptr);
        if (session != nullptr) {
            EXPECT_EQ(VyraVplGetTable()->EncodeGetVideoParam(session->GetMfxSession(), &p), MFX_ERR_NONE);
        }
        return p;
    }

    Sim sim;
};

// Runs in lockstep, one frame in and one unit out, so no frame is replaced by a newer one and unit
// i belongs to source i. The stream is then checked for key positions, decoding errors and picture
// quality.
TEST_F(IntelCoreTest, ThreeHundredFramesThroughTheCoreDecodeCleanly)
{
    Collector out;
    auto core = Started(640, 360, 6000, out);
    Picture pic(640, 360);
    std::vector<std::vector<uint8_t>> sources;
    const std::vector<int> idrAt = {0, 100, 200};
    for (int n = 0; n < 300; ++n) {
        pic.Paint(n);
        // Kept as a copy, since the next Paint overwrites the picture and the comparison happens
        // after all frames are done.
        sources.push_back(pic.Luma());
        RawImage raw = pic.Raw(1000 + static_cast<uint64_t>(n) * 3000);
        VideoFrameType type = std::count(idrAt.begin(), idrAt.end(), n) != 0 ? kVideoFrameKey : kVideoFrameDelta;
        ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0) << n;
        // The type argument works in both directions: the core writes back what it will really
        // encode. Here the request must survive unchanged; in later tests a rebuild turns delta
        // into key.
        EXPECT_EQ(type, std::count(idrAt.begin(), idrAt.end(), n) != 0 ? kVideoFrameKey : kVideoFrameDelta) << n;
        ASSERT_TRUE(out.WaitFor(static_cast<size_t>(n) + 1)) << n;
    }
    EXPECT_EQ(core->StopProcess(), 0);
    {
        std::lock_guard<std::mutex> lock(out.mutex);
        for (size_t i = 0; i < out.units.size(); ++i) {
            const bool key = std::count(idrAt.begin(), idrAt.end(), static_cast<int>(i)) != 0;
            EXPECT_EQ(out.units[i].frameType, key ? kVideoFrameKey : kVideoFrameDelta) << i;
            EXPECT_EQ(out.units[i].width, 640u);
            // The unit's time stamp does not come from the input image. The first frame went in
            // with 1000 and comes out with 3000: the core counts up by 90000 / 30 = 3000 per
            // frame.
            EXPECT_EQ(out.units[i].timeStamp, static_cast<uint32_t>((i + 1) * 3000)) << i;
        }
    }
    const std::string path = WriteStream(out.Stream(), "core300");
    const std::string probe = RunCommand("ffprobe -v error -select_streams v -show_entries "
                                         "frame=pict_type,width,height -of csv=p=0 " + path + " 2>&1");
    std::istringstream in(probe);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            rows.push_back(line);
        }
    }
    ASSERT_EQ(rows.size(), 300u) << probe.substr(0, 400);
    // ffprobe prints the fields in its own order, size before picture type, whatever order the
    // request names them in.
    EXPECT_NE(rows[0].find("640,360,I"), std::string::npos) << rows[0];
    const std::vector<int> keys = KeyFrames(path);
    ASSERT_EQ(keys.size(), 300u);
    for (int n = 0; n < 300; ++n) {
        EXPECT_EQ(keys[n], std::count(idrAt.begin(), idrAt.end(), n) != 0 ? 1 : 0) << n;
    }
    // At this log level ffmpeg prints errors only, so empty output means the whole file decoded
    // without complaint.
    EXPECT_EQ(RunCommand("ffmpeg -v error -i " + path + " -f null - 2>&1"), "");
    int w = 0, h = 0;
    const auto decoded = Decode(out.Stream(), &w, &h);
    ASSERT_EQ(decoded.size(), 300u);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    // Takes every 37th frame, nine in all from 0 to 296, which fall at different distances from
    // the key frames at 0, 100 and 200.
    for (int n = 0; n < 300; n += 37) {
        EXPECT_GT(LumaPsnr(decoded[n], sources[n].data(), 640, 360, 640), 35.0) << n;
    }
    std::remove(path.c_str());
}

TEST_F(IntelCoreTest, OnlyTheNewestQueuedFrameIsEncoded)
{
    Collector out;
    auto core = Started(640, 360, 6000, out);
    Picture pic(640, 360);
    VideoFrameType type = kVideoFrameDelta;
    pic.Paint(0);
    RawImage first = pic.Raw(1);
    ASSERT_EQ(core->Encode(first, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    // Sets the call counters back to zero, so the first frame does not count towards the
    // EncodeFrameAsync total checked at the end.
    sim.clear();
    sim.setGate(0);
    RawImage held = pic.Raw(2);
    ASSERT_EQ(core->Encode(held, nullptr, type, 0), 0);
    // The held frame must have reached the encoder before more are queued; otherwise it could
    // itself be passed over for a newer one and the counts would change.
    ASSERT_EQ(sim.waitHeld(1, 20000), 1);
    // Three frames while the encode thread is held: pages 1, 2, 3.
    std::vector<std::vector<uint8_t>> sources;
    for (int page = 1; page <= 3; ++page) {
        pic.Paint(0, page);
        sources.push_back(pic.Luma());
        RawImage raw = pic.Raw(10 + static_cast<uint64_t>(page));
        ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0) << page;
    }
    // One held and three queued frames use up the whole task pool.
    EXPECT_EQ(core->Snap().tasksFree, 0u);
    sim.setGate(1);
    ASSERT_TRUE(out.WaitFor(3));
    ASSERT_TRUE(WaitIdle(*core));
    const H26xIntelEncoder::Snapshot s = core->Snap();
    // Five frames go in and three units come out. After the counter reset the encoder ran twice,
    // for the held frame and for page 3; pages 1 and 2 were passed over, yet their tasks and
    // surfaces must be free again.
    EXPECT_EQ(sim.calls("EncodeFrameAsync"), 2);
    EXPECT_EQ(s.tasksFree, s.tasks);
    EXPECT_EQ(s.encSurfacesFree, s.encSurfaces);
    EXPECT_EQ(out.Count(), 3u);
    int w = 0, h = 0;
    const auto decoded = Decode(out.Stream(), &w, &h);
    ASSERT_EQ(decoded.size(), 3u);
    // Shows which of the queued pictures was encoded. Pages 1 and 3 have the same stroke colour
    // and position, but their gradients are 100 steps apart, so the decoded frame must match page
    // 3 clearly better than page 1.
    EXPECT_GT(LumaPsnr(decoded[2], sources[2].data(), 640, 360, 640),
              LumaPsnr(decoded[2], sources[0].data(), 640, 360, 640) + 3.0);
    EXPECT_EQ(core->StopProcess(), 0);
}

TEST_F(IntelCoreTest, ResultCodesOfEncode)
{
    Picture pic(640, 360);
    pic.Paint(0);
    RawImage raw = pic.Raw(1);
    VideoFrameType type = kVideoFrameDelta;
    {
        H26xIntelEncoder core(0);
        // Without InitEncode and StartProcess the core refuses frames and rates with -7, and
        // StopProcess reports -1 because nothing is running.
        EXPECT_EQ(core.Encode(raw, nullptr, type, 0), -7);
        EXPECT_EQ(core.StopProcess(), -1);
        EXPECT_EQ(core.SetRates(1000, 30), -7);
    }
    Collector out;
    auto core = Started(640, 360, 6000, out);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    // Every task taken: one held in the encoder, the rest queued.
    sim.setGate(0);
    RawImage next = pic.Raw(2);
    ASSERT_EQ(core->Encode(next, nullptr, type, 0), 0);
    ASSERT_EQ(sim.waitHeld(1, 20000), 1);
    const uint32_t tasks = core->Snap().tasks;
    // Starts at 1 because the held frame already occupies one task. After this loop none is left.
    for (uint32_t i = 1; i < tasks; ++i) {
        RawImage r = pic.Raw(10 + i);
        ASSERT_EQ(core->Encode(r, nullptr, type, 0), 0) << i;
    }
    // Each further frame is refused with -9 and counted. The global error flag must stay 0 through
    // the first kGiveUpCount - 1 refusals and turn to 1 exactly at the last one.
    for (uint32_t i = 1; i <= H26xIntelEncoder::kGiveUpCount; ++i) {
        RawImage r = pic.Raw(100 + i);
        EXPECT_EQ(core->Encode(r, nullptr, type, 0), -9) << i;
        EXPECT_EQ(g_isIntelCodecError.load(), i == H26xIntelEncoder::kGiveUpCount ? 1 : 0) << i;
    }
    sim.setGate(1);
    ASSERT_TRUE(WaitIdle(*core));
    // Refused and passed-over frames must not keep a surface, or the pool would shrink with each
    // overload.
    EXPECT_EQ(core->Snap().encSurfacesFree, core->Snap().encSurfaces);
    EXPECT_EQ(core->StopProcess(), 0);
    // A stopped core answers as one that was never started.
    EXPECT_EQ(core->Encode(raw, nullptr, type, 0), -7);
}

TEST_F(IntelCoreTest, VppResultsDropOrDrain)
{
    Collector out;
    auto core = Started(640, 368, 6000, out);
    // A picture turned by 90 degrees goes through the VPP.
    Picture pic(368, 640);
    pic.Paint(0);
    VideoFrameType type = kVideoFrameDelta;
    RawImage raw = pic.Raw(1, 5, 640, 368);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    ASSERT_TRUE(core->Snap().hasVpp);
    // With this result the VPP has produced no output, so Encode itself fails with -1. Its task
    // and surface must be back in their pools at once, as no later step would release them.
    sim.inject("RunFrameVPPAsync", MFX_ERR_MORE_DATA, 1);
    raw = pic.Raw(2, 5, 640, 368);
    EXPECT_EQ(core->Encode(raw, nullptr, type, 0), -1);
    EXPECT_EQ(core->Snap().tasksFree, core->Snap().tasks);
    EXPECT_EQ(core->Snap().encSurfacesFree, core->Snap().encSurfaces);
    // The VPP holds more output: the frame is encoded and the held ones drained.
    sim.inject("RunFrameVPPAsync", MFX_ERR_MORE_SURFACE, 1);
    raw = pic.Raw(3, 5, 640, 368);
    EXPECT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(2));
    ASSERT_TRUE(WaitIdle(*core));
    // The flag outlives the frame that set it and steers the next Encode call.
    EXPECT_TRUE(core->Snap().vppMoreSurface);
    const int vppRuns = sim.calls("RunFrameVPPAsync");
    // The next call runs the VPP for its held output without loading its own picture; the
    // simulator holds none, so the frame goes.
    raw = pic.Raw(4, 5, 640, 368);
    EXPECT_EQ(core->Encode(raw, nullptr, type, 0), -1);
    // Exactly one more run: the call asked for held output, found none and gave up without trying
    // its own picture. The flag is then cleared, so the frame after it takes the normal path
    // again.
    EXPECT_EQ(sim.calls("RunFrameVPPAsync"), vppRuns + 1);
    EXPECT_FALSE(core->Snap().vppMoreSurface);
    raw = pic.Raw(5, 5, 640, 368);
    EXPECT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(3));
    EXPECT_EQ(core->StopProcess(), 0);
}

// The 1 ms pauses between device-busy repetitions, counted instead of slept.
std::atomic<uint32_t> g_pauses{0};
// Returns at once, so a test can run through the whole busy limit without waiting in real time.
void CountPause(uint32_t)
{
    ++g_pauses;
}

TEST_F(IntelCoreTest, DeviceBusyRepetitionsOfTheVppAreBounded)
{
    // The seam takes a pointer, so the clock is static and stays valid whatever happens to the
    // test's locals. It starts as a copy of the current clock, and only the sleep function is
    // replaced.
    static CodecClock clock;
    clock = CodecClockGet();
    clock.sleepMs = CountPause;
    Collector out;
    auto core = Started(640, 368, 2000, out);
    Picture pic(368, 640);
    pic.Paint(0);
    VideoFrameType type = kVideoFrameDelta;
    RawImage raw = pic.Raw(1, 5, 640, 368);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    ASSERT_TRUE(WaitIdle(*core));
    sim.clear();
    // The counting clock is in place for a single Encode call. Nothing up to its removal is an
    // ASSERT, so a failed check cannot leave it installed for later tests.
    CodecClockSeamSet(&clock);
    g_pauses = 0;
    // Five more busy results than the limit are prepared, so the loop has to stop at its own bound
    // and cannot end because the simulator runs out of them.
    sim.inject("RunFrameVPPAsync", MFX_WRN_DEVICE_BUSY, static_cast<int>(H26xIntelEncoder::kBusyRepeatLimit) + 5);
    raw = pic.Raw(2, 5, 640, 368);
    EXPECT_EQ(core->Encode(raw, nullptr, type, 0), -1);
    CodecClockSeamSet(nullptr);
    EXPECT_EQ(sim.calls("RunFrameVPPAsync"), static_cast<int>(H26xIntelEncoder::kBusyRepeatLimit));
    // Pauses lie between attempts and none follows the last, so N attempts make N - 1 pauses.
    EXPECT_EQ(g_pauses.load(), H26xIntelEncoder::kBusyRepeatLimit - 1);
    EXPECT_EQ(core->Snap().forceReset, 1);
    EXPECT_EQ(core->Snap().tasksFree, core->Snap().tasks);
    // Drops the five busy results left over and zeroes the counters. The next frame meets a
    // working VPP, and the single EncodeInit counted below is the forced rebuild.
    sim.clear();
    raw = pic.Raw(3, 5, 640, 368);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    EXPECT_EQ(type, kVideoFrameKey);
    ASSERT_TRUE(out.WaitFor(2));
    EXPECT_EQ(sim.calls("EncodeInit"), 1);
    EXPECT_EQ(core->StopProcess(), 0);
}

TEST_F(IntelCoreTest, DeviceFailuresForceARebuildAtTheNextFrame)
{
    Collector out;
    auto core = Started(640, 360, 2000, out);
    Picture pic(640, 360);
    pic.Paint(0);
    VideoFrameType type = kVideoFrameDelta;
    RawImage raw = pic.Raw(1);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));

    // Busy on every one of the five attempts: the frame fails and the next Encode rebuilds.
    sim.clear();
    sim.inject("EncodeFrameAsync", MFX_WRN_DEVICE_BUSY, 5);
    raw = pic.Raw(2);
    // Returns 0 although the frame is going to fail: Encode has only queued it. Failures in the
    // encoder show up later, through the snapshot and the missing unit.
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(WaitIdle(*core));
    EXPECT_EQ(sim.calls("EncodeFrameAsync"), 5);
    EXPECT_EQ(core->Snap().forceReset, 1);
    EXPECT_EQ(out.Count(), 1u);
    raw = pic.Raw(3);
    // Set again because Encode writes the type back; without this the value left by an earlier
    // call could make the key check below pass by itself.
    type = kVideoFrameDelta;
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    EXPECT_EQ(type, kVideoFrameKey); // every rebuild ends with an IDR
    ASSERT_TRUE(out.WaitFor(2));
    EXPECT_EQ(sim.calls("EncodeInit"), 1);
    EXPECT_EQ(core->Snap().forceReset, 0);

    // Not enough room: the bitstream grows to the encoder's buffer size and the frame arrives.
    sim.inject("EncodeFrameAsync", MFX_ERR_NOT_ENOUGH_BUFFER, 1);
    raw = pic.Raw(4);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(3));
    EXPECT_EQ(core->Snap().taskBitstreamMax, 2000u * 1000u);

    // Device failed on synchronisation: rebuilt with low power off.
    sim.inject("SyncOperation", MFX_ERR_DEVICE_FAILED, 1);
    raw = pic.Raw(5);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(WaitIdle(*core));
    EXPECT_EQ(core->Snap().forceReset, 1);
    EXPECT_EQ(core->Snap().deviceFailed, 1);
    // The failure has only been noted so far. The open encoder keeps its old parameters until the
    // next Encode call rebuilds it.
    EXPECT_NE(ReadBack(*core).mfx.LowPower, MFX_CODINGOPTION_OFF);
    raw = pic.Raw(6);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(4));
    EXPECT_EQ(ReadBack(*core).mfx.LowPower, MFX_CODINGOPTION_OFF);
    // The mark is used up by the rebuild. Frame 5 is lost, so the fourth unit belongs to frame 6.
    EXPECT_EQ(core->Snap().deviceFailed, 0);
    EXPECT_EQ(core->StopProcess(), 0);
}

TEST_F(IntelCoreTest, TrailingZerosGoAndAnOversizeUnitMakesTheNextFrameAnIdr)
{
    Collector out;
    auto core = Started(640, 360, 2000, out);
    Picture pic(640, 360);
    // pad is the full size the unit is filled up to, and zeros is how many of those bytes are
    // zeros at the end: 5000 with 100 zeros must arrive as 4900. A discarded unit forces an IDR
    // because the encoder would otherwise predict from a picture the decoder never received.
    struct Step {
        uint32_t pad, zeros;
        bool delivered;
        uint32_t length; /* 0: not checked */
        bool key;
    } steps[] = {
        {0, 0, true, 0, true},
        {5000, 100, true, 4900, false},       // trailing zeros trimmed
        {1000000, 0, true, 1000000, false},   // exactly the limit
        {1000001, 0, false, 0, false},        // one byte more: discarded
        {0, 0, true, 0, true},                // the next frame is an IDR
        {0, 0, true, 0, false},
    };
    std::vector<int> keys;
    size_t delivered = 0;
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(n));
        pic.Paint(n);
        if (s.pad != 0) {
            sim.padNext(s.pad, s.zeros);
        }
        VideoFrameType type = kVideoFrameDelta;
        RawImage raw = pic.Raw(1 + static_cast<uint64_t>(n));
        ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
        EXPECT_EQ(type, s.key ? kVideoFrameKey : kVideoFrameDelta);
        // Waiting for idle rather than for a unit also covers the discarded one, which never
        // reaches the callback.
        ASSERT_TRUE(WaitIdle(*core));
        if (s.delivered) {
            ++delivered;
            ASSERT_TRUE(out.WaitFor(delivered));
            // Only delivered units are recorded, since a discarded one is absent from the file
            // that ffprobe reads.
            keys.push_back(s.key ? 1 : 0);
            std::lock_guard<std::mutex> lock(out.mutex);
            const Collector::Unit &u = out.units.back();
            EXPECT_EQ(u.frameType, s.key ? kVideoFrameKey : kVideoFrameDelta);
            if (s.length != 0) {
                EXPECT_EQ(u.data.size(), s.length);
                // The byte before the zeros must still be there, which shows that trimming stops
                // at the first non-zero byte from the end.
                EXPECT_EQ(u.data.back(), 0x80);
            }
        }
        ++n;
    }
    EXPECT_EQ(core->StopProcess(), 0);
    EXPECT_EQ(out.Count(), delivered);
    const std::string path = WriteStream(out.Stream(), "coretrim");
    EXPECT_EQ(KeyFrames(path), keys);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i " + path + " -f null - 2>&1"), "");
    std::remove(path.c_str());
}

TEST_F(IntelCoreTest, HundredFiftyOneFailuresGiveUpAndOneSuccessCountsAgain)
{
    Collector out;
    auto core = Started(320, 176, 1000, out);
    Picture pic(320, 176);
    pic.Paint(0);
    VideoFrameType type = kVideoFrameDelta;
    RawImage raw = pic.Raw(1);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    // Prepares exactly as many failures as it takes to give up, so the frame after the loop
    // succeeds.
    sim.inject("SyncOperation", MFX_ERR_UNKNOWN, static_cast<int>(H26xIntelEncoder::kGiveUpCount));
    for (uint32_t i = 1; i <= H26xIntelEncoder::kGiveUpCount; ++i) {
        raw = pic.Raw(10 + i);
        ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
        // Waiting after every frame makes each failure count on its own; queued together, older
        // frames would be passed over and fewer would reach SyncOperation.
        ASSERT_TRUE(WaitIdle(*core));
        ASSERT_EQ(core->Snap().failCount, i);
        EXPECT_EQ(g_isIntelCodecError.load(), i >= H26xIntelEncoder::kGiveUpCount ? 1 : 0) << i;
    }
    EXPECT_EQ(core->Snap().forceReset, 0); // not a device failure
    raw = pic.Raw(1000);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(2));
    ASSERT_TRUE(WaitIdle(*core));
    // A single success sets the count back to zero, so it measures failures in a row, not a total.
    EXPECT_EQ(core->Snap().failCount, 0u);
    EXPECT_EQ(core->StopProcess(), 0);
}

TEST_F(IntelCoreTest, ParametersReadBackFromTheSimulator)
{
    // Each row holds the input settings followed by the values expected from the runtime. 1920 x
    // 1088 is the last size with constant rate; 1920 x 1090 switches to AVBR, caps 30000 at 20000
    // kbps and raises the unit limit. GOP size and bitrate are 16-bit fields, so larger requests
    // must be clamped to 65535 and not wrap.
    struct Case {
        uint16_t w, h;
        uint32_t kbps, interval;
        uint8_t fps;
        uint32_t profile;
        int result;
        mfxU16 rateControl, targetKbps, gop;
        uint32_t maxStreamSize;
    } cases[] = {
        {1920, 1088, 8000, 0, 30, 100, 0, MFX_RATECONTROL_CBR, 8000, 65535, 1000000},
        {1920, 1090, 30000, 0, 30, 100, 0, MFX_RATECONTROL_AVBR, 20000, 65535, 1450000},
        {1280, 720, 30000, 0x7FFFFFFF, 60, 100, 0, MFX_RATECONTROL_CBR, 30000, 65535, 1000000},
        {640, 360, 1000, 300, 30, 100, 0, MFX_RATECONTROL_CBR, 1000, 300, 1000000},
        {1280, 720, 90000, 0, 30, 100, 0, MFX_RATECONTROL_CBR, 65535, 65535, 1000000}, // 16-bit rate clamped
        {640, 360, 1000, 0, 0, 100, -4, 0, 0, 0, 0},
        {640, 360, 1000, 0, 61, 100, -4, 0, 0, 0, 0},
        {640, 360, 1000, 0, 30, 66, -4, 0, 0, 0, 0}, // baseline: the engine falls back to software
        {0, 360, 1000, 0, 30, 100, -4, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.kbps) + " fps " +
                     std::to_string(c.fps) + " profile " + std::to_string(c.profile));
        // A new core per row, so no row inherits parameters. InitEncode alone opens the encoder;
        // StartProcess is not needed to read the values back.
        H26xIntelEncoder core(2);
        VideoCodec v = Settings(c.w, c.h, c.kbps, c.fps);
        v.keyFrameInterval = c.interval;
        v.profile = c.profile;
        ASSERT_EQ(core.InitEncode(&v, 1, 1200, 0), c.result);
        if (c.result != 0) {
            // Refused settings must leave no session behind.
            EXPECT_EQ(core.Session(), nullptr);
            continue;
        }
        const mfxVideoParam p = ReadBack(core);
        EXPECT_EQ(p.mfx.RateControlMethod, c.rateControl);
        EXPECT_EQ(p.mfx.TargetKbps, c.targetKbps);
        EXPECT_EQ(p.mfx.GopPicSize, c.gop);
        // The coded size is rounded up to whole 16 x 16 macroblocks while the crop keeps the real
        // size: 360 becomes 368 and 1090 becomes 1104.
        EXPECT_EQ(p.mfx.FrameInfo.Width, (c.w + 15) & ~15);
        EXPECT_EQ(p.mfx.FrameInfo.Height, (c.h + 15) & ~15);
        EXPECT_EQ(p.mfx.FrameInfo.CropW, c.w);
        EXPECT_EQ(p.mfx.FrameInfo.CropH, c.h);
        EXPECT_EQ(p.mfx.FrameInfo.FrameRateExtN, c.fps);
        // With no B-frames, one reference and an async depth of 1, a frame can leave the encoder
        // without waiting for later ones. The lockstep tests rely on that.
        EXPECT_EQ(p.mfx.GopRefDist, 1);
        EXPECT_EQ(p.mfx.NumRefFrame, 1);
        EXPECT_EQ(p.mfx.TargetUsage, 4);
        EXPECT_EQ(p.AsyncDepth, 1);
        EXPECT_EQ(p.IOPattern, MFX_IOPATTERN_IN_SYSTEM_MEMORY);
        EXPECT_EQ(core.Snap().maxStreamSize, c.maxStreamSize);
        // Time stamps run on a 90 kHz clock: 3000 per frame at 30 frames per second, 1500 at 60.
        EXPECT_EQ(core.Snap().timestampStep, 90000u / c.fps);
        const auto *co2 = reinterpret_cast<const mfxExtCodingOption2 *>(core.EncExtBuffer(MFX_EXTBUFF_CODING_OPTION2));
        ASSERT_NE(co2, nullptr);
        // The encoder is given the same limit at which the core discards a unit, so a discard
        // should be the exception.
        EXPECT_EQ(co2->MaxFrameSize, c.maxStreamSize);
        EXPECT_EQ(co2->MinQPI, 17);
        uint32_t qpMin = 0, qpMax = 0;
        core.GetH264EncQpParam(qpMin, qpMax);
        EXPECT_EQ(co2->MaxQPP, qpMax);
        const auto *dnu = reinterpret_cast<const mfxExtVPPDoNotUse *>(core.VppExtBuffer(MFX_EXTBUFF_VPP_DONOTUSE));
        ASSERT_NE(dnu, nullptr);
        EXPECT_EQ(dnu->NumAlg, 4u);
        EXPECT_EQ(dnu->AlgList[3], static_cast<mfxU32>(MFX_EXTBUFF_VPP_PROCAMP));
    }
}

TEST_F(IntelCoreTest, SecondInitEncodeChangesRatesOrRebuilds)
{
    H26xIntelEncoder core(3);
    VideoCodec v = Settings(640, 360, 1000);
    ASSERT_EQ(core.InitEncode(&v, 1, 1200, 0), 0);
    EXPECT_EQ(sim.calls("EncodeInit"), 1);
    ASSERT_EQ(core.InitEncode(&v, 1, 1200, 0), 0); // nothing changed
    // Neither call count moves: identical settings must not disturb a running encoder.
    EXPECT_EQ(sim.calls("EncodeInit") + sim.calls("EncodeReset"), 1);
    v.startBitrate = v.targetBitrate = 1500;
    ASSERT_EQ(core.InitEncode(&v, 1, 1200, 0), 0);
    EXPECT_EQ(sim.calls("EncodeInit"), 1);
    // A change of rate alone goes through EncodeReset on the open encoder. The new picture size
    // further down needs a full EncodeInit.
    EXPECT_EQ(sim.calls("EncodeReset"), 1);
    EXPECT_EQ(ReadBack(core).mfx.TargetKbps, 1500);
    v.width = 1280;
    v.height = 720;
    ASSERT_EQ(core.InitEncode(&v, 1, 1200, 0), 0);
    EXPECT_EQ(sim.calls("EncodeInit"), 2);
    EXPECT_EQ(ReadBack(core).mfx.FrameInfo.CropW, 1280);
}

TEST_F(IntelCoreTest, SetRatesTableAndTheSessionRetry)
{
    H26xIntelEncoder core(4);
    VideoCodec v = Settings(1920, 1090, 8000);
    ASSERT_EQ(core.InitEncode(&v, 1, 1200, 0), 0);
    // SetRates answers 1 for a frame rate outside 1 to 60 and also for unchanged values. In all
    // three cases the encoder is left alone, as the zero reset count confirms.
    EXPECT_EQ(core.SetRates(1000, 0), 1);
    EXPECT_EQ(core.SetRates(1000, 61), 1);
    EXPECT_EQ(core.SetRates(8000, 30), 1); // unchanged
    EXPECT_EQ(sim.calls("EncodeReset"), 0);
    EXPECT_EQ(core.SetRates(30000, 30), 0); // capped above 1920 x 1088
    EXPECT_EQ(ReadBack(core).mfx.TargetKbps, 20000);
    EXPECT_EQ(core.SetRates(4000, 60), 0);
    EXPECT_EQ(ReadBack(core).mfx.TargetKbps, 4000);
    EXPECT_EQ(ReadBack(core).mfx.FrameInfo.FrameRateExtN, 60u);
    EXPECT_EQ(core.Snap().timestampStep, 1500u);
    // One reset for each of the two accepted changes.
    EXPECT_EQ(sim.calls("EncodeReset"), 2);

    // The runtime rejects the parameters once: the rebuild is retried after a session refresh.
    H26xIntelEncoder other(5);
    sim.inject("EncodeInit", MFX_ERR_INVALID_VIDEO_PARAM, 1);
    const int sessions = sim.calls("CreateSession");
    VideoCodec w = Settings(640, 360, 1000);
    EXPECT_EQ(other.InitEncode(&w, 1, 1200, 0), 0);
    // One call by the first core, the rejected one and its retry make three.
    EXPECT_EQ(sim.calls("EncodeInit"), 3);
    // The refresh may still be creating its session in the background, so it must finish before
    // the sessions are counted.
    WaitStandbySessionRefresh();
    EXPECT_GT(sim.calls("CreateSession"), sessions);
    // Two rejections in a row also defeat the retry. There is no third attempt, and the runtime's
    // own code is handed to the caller.
    sim.inject("EncodeInit", MFX_ERR_INVALID_VIDEO_PARAM, 2);
    H26xIntelEncoder third(6);
    EXPECT_EQ(third.InitEncode(&w, 1, 1200, 0), MFX_ERR_INVALID_VIDEO_PARAM);
}

TEST_F(IntelCoreTest, PictureChangesRebuildAndStartWithAnIdr)
{
    Collector out;
    auto core = Started(1920, 1080, 8000, out);
    // w and h describe the incoming picture, cropW and cropH the output after turning, with 0 for
    // the picture's own size. ctrlW and ctrlH are the output rounded up to 16: a 640 x 360 picture
    // turned to 360 x 640 gives 368 x 640. Rotation codes 5, 10 and 15 stand for 90, 180 and 270
    // degrees.
    struct Step {
        uint32_t w, h, rotation, cropW, cropH;
        bool rebuild;
        uint32_t ctrlW, ctrlH;
        bool vpp;
        mfxU16 angle;
    } steps[] = {
        {1920, 1080, 0, 0, 0, true, 1920, 1088, false, 0},   // the configured size is rounded first
        {1920, 1080, 0, 0, 0, false, 1920, 1088, false, 0},
        {1080, 1920, 0, 0, 0, true, 1088, 1920, false, 0},   // a turned picture rebuilds
        {640, 360, 0, 0, 0, true, 640, 368, false, 0},
        {1280, 720, 0, 0, 0, true, 1280, 720, false, 0},
        {640, 360, 0, 0, 0, true, 640, 368, false, 0},
        {640, 360, 5, 360, 640, true, 368, 640, true, 90},   // turned by the VPP
        {640, 360, 5, 360, 640, false, 368, 640, true, 90},
        {640, 360, 15, 360, 640, true, 368, 640, true, 270},
        {640, 360, 10, 640, 360, true, 640, 368, true, 180},
        {640, 360, 0, 0, 0, true, 640, 368, false, 0},       // back to no rotation: VPP gone
    };
    std::vector<std::pair<int, int>> expected;
    std::vector<int> expectedKeys;
    // The number of units to wait for, not those already received, hence the start at 1.
    size_t delivered = 1;
    Picture first(1920, 1080);
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(n) + ": " + std::to_string(s.w) + "x" + std::to_string(s.h) + " rot " +
                     std::to_string(s.rotation));
        Picture pic(s.w, s.h);
        pic.Paint(n);
        // Taken anew in every step, so the check below sees the rebuilds of this step alone.
        const int inits = sim.calls("EncodeInit");
        VideoFrameType type = kVideoFrameDelta;
        RawImage raw = pic.Raw(100 + static_cast<uint64_t>(n), s.rotation, s.cropW, s.cropH);
        ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
        ASSERT_TRUE(out.WaitFor(delivered));
        ASSERT_TRUE(WaitIdle(*core));
        EXPECT_EQ(sim.calls("EncodeInit") - inits, s.rebuild ? 1 : 0);
        EXPECT_EQ(type, s.rebuild || n == 0 ? kVideoFrameKey : kVideoFrameDelta);
        const H26xIntelEncoder::Snapshot snap = core->Snap();
        EXPECT_EQ(snap.ctrlW, s.ctrlW);
        EXPECT_EQ(snap.ctrlH, s.ctrlH);
        EXPECT_EQ(snap.hasVpp, s.vpp);
        const auto *rot = reinterpret_cast<const mfxExtVPPRotation *>(core->VppExtBuffer(MFX_EXTBUFF_VPP_ROTATION));
        // Without a VPP rotation buffer the angle counts as 0, so the steps that need no turning
        // share this check.
        EXPECT_EQ(rot != nullptr ? rot->Angle : 0, s.angle);
        const mfxVideoParam p = ReadBack(*core);
        const uint32_t cropW = s.cropW != 0 ? s.cropW : s.w, cropH = s.cropH != 0 ? s.cropH : s.h;
        EXPECT_EQ(p.mfx.FrameInfo.CropW, cropW);
        EXPECT_EQ(p.mfx.FrameInfo.CropH, cropH);
        expected.emplace_back(static_cast<int>(cropW), static_cast<int>(cropH));
        expectedKeys.push_back(s.rebuild || n == 0 ? 1 : 0);
        ++delivered;
        ++n;
    }
    EXPECT_EQ(core->StopProcess(), 0);
    const std::vector<uint8_t> stream = out.Stream();
    const std::string path = WriteStream(stream, "coresizes");
    EXPECT_EQ(KeyFrames(path), expectedKeys);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i " + path + " -f null - 2>&1"), "");
    std::remove(path.c_str());
    int w = 0, h = 0;
    std::vector<std::pair<int, int>> sizes;
    (void)Decode(stream, &w, &h, &sizes);
    // The decoder must report the cropped sizes, not the rounded ones, and change over at exactly
    // the right frame. This ties the rebuilds to what a receiver sees.
    EXPECT_EQ(sizes, expected);
}

TEST_F(IntelCoreTest, HardwarePicturesAskForVideoMemoryAndSystemMemoryComesBack)
{
    Collector out;
    auto core = Started(640, 368, 2000, out);
    Picture pic(640, 368);
    pic.Paint(0);
    VideoFrameType type = kVideoFrameDelta;
    RawImage raw = pic.Raw(1);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    // A hardware surface without its surface object is refused before anything changes.
    RawImage hw = raw;
    hw.memType = OSV_SURFACE_VIDEO_MEMORY;
    hw.buffer = nullptr;
    EXPECT_EQ(core->Encode(hw, nullptr, type, 0), -2);
    EXPECT_EQ(core->Snap().memType, 0u);
    // With one: video-memory patterns, which this machine cannot allocate.
    std::vector<uint8_t> planes(640 * 368 * 3 / 2);
    mfxFrameSurface1 native{};
    native.Info.FourCC = MFX_FOURCC_NV12;
    native.Info.Width = native.Info.CropW = 640;
    native.Info.Height = native.Info.CropH = 368;
    native.Data.Y = planes.data();
    native.Data.UV = planes.data() + 640 * 368;
    native.Data.PitchLow = 640;
    VplGraphicSurface surface(&native);
    hw.surfaceProvider = &surface;
    // The call fails, but the core has already switched to video memory. The patterns are
    // therefore read from the core's own parameter sets and not through ReadBack, which needs an
    // opened encoder.
    EXPECT_LT(core->Encode(hw, nullptr, type, 0), 0);
    EXPECT_EQ(core->Snap().memType, 1u);
    EXPECT_EQ(core->EncParams().IOPattern, MFX_IOPATTERN_IN_VIDEO_MEMORY);
    EXPECT_EQ(core->VppParams().IOPattern, MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_OUT_VIDEO_MEMORY);
    // Back to system memory: rebuilt with system-memory patterns, encoded as IDR.
    raw = pic.Raw(3);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    EXPECT_EQ(type, kVideoFrameKey);
    ASSERT_TRUE(out.WaitFor(2));
    EXPECT_EQ(core->Snap().memType, 0u);
    EXPECT_EQ(ReadBack(*core).IOPattern, MFX_IOPATTERN_IN_SYSTEM_MEMORY);
    EXPECT_EQ(core->StopProcess(), 0);
}

TEST_F(IntelCoreTest, SharedSurfacesAreEncodedInPlaceAndOversizePicturesAreNotLoaded)
{
    Collector out;
    auto core = Started(640, 368, 6000, out);
    // A mappable shared surface (memory kind 3) of the capture side, read by the encoder itself.
    std::vector<uint8_t> planes(640 * 368 * 3 / 2);
    for (int r = 0; r < 368; ++r) {
        for (int c = 0; c < 640; ++c) {
            // Values stay within 16 to 235. This vector is both the encoder's input and the
            // reference for the PSNR check.
            planes[r * 640 + c] = static_cast<uint8_t>((r * 2 + c) % 220 + 16);
        }
    }
    std::memset(planes.data() + 640 * 368, 128, 640 * 368 / 2);
    mfxFrameSurface1 native{};
    native.Info.FourCC = MFX_FOURCC_NV12;
    native.Info.Width = native.Info.CropW = 640;
    native.Info.Height = native.Info.CropH = 368;
    native.Data.Y = planes.data();
    native.Data.UV = planes.data() + 640 * 368;
    native.Data.PitchLow = 640;
    VplGraphicSurface surface(&native);
    RawImage raw{};
    raw.width = raw.cropWidth = 640;
    raw.height = raw.cropHeight = 368;
    raw.timeStamp = raw.frameKey = 77;
    // No buffer is set: the pixels can be reached through the surface object alone.
    raw.surfaceProvider = &surface;
    raw.memType = OSV_SURFACE_MAPPABLE_SHARED;
    raw.doubleFrameType = 2;
    VideoFrameType type = kVideoFrameDelta;
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    ASSERT_TRUE(WaitIdle(*core));
    // A mappable shared surface counts as system memory, so the core does not switch to
    // video-memory patterns for it.
    EXPECT_EQ(core->Snap().memType, 0u);
    EXPECT_EQ(core->Snap().encSurfacesFree, core->Snap().encSurfaces);
    int w = 0, h = 0;
    const auto decoded = Decode(out.Stream(), &w, &h);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_GT(LumaPsnr(decoded[0], planes.data(), 640, 368, 640), 35.0);

    // Loading refuses a picture larger than the surfaces before mapping, and one of another
    // size after.
    Picture big(1280, 720);
    RawImage bigRaw = big.Raw(1);
    EXPECT_EQ(core->MoveInputImageToSurfaceByBuffer(&surface, bigRaw), -1);
    Picture other(368, 640);
    RawImage otherRaw = other.Raw(2);
    EXPECT_EQ(core->MoveInputImageToSurfaceByBuffer(&surface, otherRaw), -1);
    Picture same(640, 368);
    same.Paint(3);
    RawImage sameRaw = same.Raw(3);
    EXPECT_EQ(core->MoveInputImageToSurfaceByBuffer(&surface, sameRaw), 0);
    // Pitch and width are both 640, so this compares the first luma row. It shows that the load
    // wrote through the mapping into the planes themselves.
    EXPECT_EQ(std::memcmp(planes.data(), same.Luma().data(), 640), 0);
    EXPECT_EQ(core->StopProcess(), 0);
}

TEST_F(IntelCoreTest, SessionChannelsAlternateAndSharedSessionsOutliveTheirClosing)
{
    H26xIntelEncoder core(7);
    VideoCodec v = Settings(640, 368, 1000);
    ASSERT_EQ(core.InitEncode(&v, 1, 1200, 0), 0);
    std::vector<uint32_t> keys{core.Snap().sessionKey};
    for (int i = 0; i < 3; ++i) {
        // Reset moves to the other session of the channel, so the standby one has to be ready
        // before it is called.
        WaitStandbySessionRefresh();
        ASSERT_EQ(core.Reset(), 0);
        keys.push_back(core.Snap().sessionKey);
    }
    for (size_t i = 1; i < keys.size(); ++i) {
        // The two keys of a channel differ by 16 and keep the channel number in the lower four
        // bits, for example 7 and 23 for channel 7.
        EXPECT_EQ(keys[i] ^ keys[i - 1], 16u) << i;
        EXPECT_EQ(keys[i] % 16, 7u);
    }

    // Two channels encoding at once across rebuilds: each keeps its own session and frame_num
    // state, no frame is lost to a false check, nothing is used after its close.
    Collector outA, outB;
    auto a = Started(640, 360, 2000, outA, 8);
    auto b = Started(640, 360, 2000, outB, 9);
    // Changes size at frames 10, 20 and 30, so both cores rebuild while the other is encoding. A
    // failed ASSERT leaves only this lambda, not the test; the unit counts after the join would
    // then fall short of 40.
    auto run = [](H26xIntelEncoder &core, Collector &out) {
        Picture small(640, 360), large(1280, 720);
        for (int n = 0; n < 40; ++n) {
            Picture &pic = (n / 10) % 2 == 0 ? small : large;
            pic.Paint(n);
            VideoFrameType type = kVideoFrameDelta;
            RawImage raw = pic.Raw(1 + static_cast<uint64_t>(n));
            ASSERT_EQ(core.Encode(raw, nullptr, type, 0), 0) << n;
            ASSERT_TRUE(out.WaitFor(static_cast<size_t>(n) + 1)) << n;
        }
    };
    std::thread ta([&] { run(*a, outA); });
    std::thread tb([&] { run(*b, outB); });
    ta.join();
    tb.join();
    EXPECT_EQ(outA.Count(), 40u);
    EXPECT_EQ(outB.Count(), 40u);
    EXPECT_NE(a->Snap().sessionKey, b->Snap().sessionKey);
    EXPECT_EQ(a->StopProcess(), 0);
    EXPECT_EQ(b->StopProcess(), 0);
    for (Collector *c : {&outA, &outB}) {
        // Both streams use the same file name, so each file is removed before the next one is
        // written.
        const std::string path = WriteStream(c->Stream(), "coretwo");
        EXPECT_EQ(RunCommand("ffmpeg -v error -i " + path + " -f null - 2>&1"), "");
        std::remove(path.c_str());
    }
}

TEST_F(IntelCoreTest, ConstantRateOnAScreenClipWithPageChanges)
{
    Collector out;
    auto core = Started(640, 360, 1000, out);
    Picture pic(640, 360);
    constexpr int kFrames = 300; // 10 s at 30 frames per second
    for (int n = 0; n < kFrames; ++n) {
        // Moving content with a page change every two seconds.
        pic.Paint(n, n / 60);
        VideoFrameType type = kVideoFrameDelta;
        RawImage raw = pic.Raw(1 + static_cast<uint64_t>(n) * 3000);
        ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0) << n;
        ASSERT_TRUE(out.WaitFor(static_cast<size_t>(n) + 1)) << n;
    }
    EXPECT_EQ(core->StopProcess(), 0);
    const std::string path = WriteStream(out.Stream(), "corecbr");
    const std::string sizes =
        RunCommand("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path + " 2>&1");
    std::istringstream in(sizes);
    std::string line;
    uint64_t bytes = 0;
    int packets = 0;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            // std::stoull throws on a line that does not start with a number, so an ffprobe
            // message ends the test instead of slipping into the sum.
            bytes += std::stoull(line);
            ++packets;
        }
    }
    EXPECT_EQ(packets, kFrames);
    // Bytes to bits, over 10 seconds, in units of 1000: 1,250,000 bytes are exactly 1000 kbps. The
    // tolerance accepts 850 to 1150.
    const double kbps = static_cast<double>(bytes) * 8.0 / 10.0 / 1000.0;
    EXPECT_NEAR(kbps, 1000.0, 150.0) << bytes;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i " + path + " -f null - 2>&1"), "");
    std::remove(path.c_str());
}

TEST_F(IntelCoreTest, StopDrainsWithinItsLimitAndKeepsRunningOtherwise)
{
    Collector out;
    auto core = Started(640, 360, 2000, out);
    Picture pic(640, 360);
    pic.Paint(0);
    VideoFrameType type = kVideoFrameDelta;
    RawImage raw = pic.Raw(1);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_TRUE(out.WaitFor(1));
    // Shortened after the first frame, so that the refusals below come quickly instead of after
    // the normal limits.
    H26xIntelSeamSetWaits(50, 50);
    sim.setGate(0);
    raw = pic.Raw(2);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0);
    ASSERT_EQ(sim.waitHeld(1, 20000), 1);
    // The held frame keeps the drain from finishing, so StopProcess and Reset both give up with
    // -6. Neither may tear anything down: the held frame is still delivered once the gate opens,
    // and the core accepts the next one.
    EXPECT_EQ(core->StopProcess(), -6);
    EXPECT_EQ(core->Reset(), -6);
    sim.setGate(1);
    ASSERT_TRUE(out.WaitFor(2));
    raw = pic.Raw(3);
    ASSERT_EQ(core->Encode(raw, nullptr, type, 0), 0); // still running
    ASSERT_TRUE(out.WaitFor(3));
    EXPECT_EQ(core->StopProcess(), 0);
    // The first stop succeeded, so there is nothing left to stop.
    EXPECT_EQ(core->StopProcess(), -1);
}

TEST(IntelCoreVersion, TwentyOneCharactersAndALineFeed)
{
    char buf[32];
    // A known filler shows later which bytes were written, both after a refusal and behind the 22
    // bytes of a success.
    std::memset(buf, 'x', sizeof buf);
    // The text needs 22 bytes, 21 characters and the line feed. With room for 21 the call must
    // refuse without writing a partial text.
    EXPECT_EQ(H26xIntelEncoder::VersionStatic(buf, 21), -4);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(H26xIntelEncoder::VersionStatic(nullptr, 22), -4);
    ASSERT_EQ(H26xIntelEncoder::VersionStatic(buf, 22), 22);
    EXPECT_EQ(buf[21], '\n');
    EXPECT_EQ(buf[22], 'x'); // no terminating zero
    for (int i = 0; i < 21; ++i) {
        EXPECT_NE(buf[i], '\0');
        EXPECT_NE(buf[i], '\n');
    }
    // The length is given explicitly because the text has no terminating zero.
    EXPECT_NE(std::string(buf, 21).find("1.0.0"), std::string::npos);
}

TEST(IntelCoreSurface, GraphicSurfaceMapsTheCropAndHandsOutTheNativeSurface)
{
    std::vector<uint8_t> planes(64 * 48 * 3 / 2);
    mfxFrameSurface1 s{};
    s.Info.FourCC = MFX_FOURCC_NV12;
    s.Info.Width = 64;
    s.Info.Height = 48;
    s.Info.CropX = 16;
    s.Info.CropY = 8;
    s.Info.CropW = 32;
    s.Info.CropH = 30;
    s.Data.Y = planes.data();
    s.Data.UV = planes.data() + 64 * 48;
    s.Data.PitchLow = 64;
    VplGraphicSurface g(&s);
    TagSurfaceImage image{};
    ASSERT_EQ(g.Map(&image), 0);
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(image.height, 30u);
    EXPECT_EQ(image.pitch, 64u);
    // Map points at the first pixel of the crop: 8 rows of 64 bytes plus 16 columns, 528 bytes
    // into the plane.
    EXPECT_EQ(image.y, planes.data() + 8 * 64 + 16);
    // NV12 chroma has half the rows, so a CropY of 8 skips 4. The column offset stays 16 because
    // each pair of pixels has two interleaved bytes. That is 4 x 64 + 16 = 272 bytes behind the
    // start of the chroma plane at 3072.
    EXPECT_EQ(image.uv, planes.data() + 64 * 48 + 4 * 64 + 16);
    EXPECT_EQ(g.Unmap(), 0);
    EXPECT_EQ(g.GetNativeHandle(), &s);
    // Changed after g was made, and Map still notices: g refers to the caller's surface and holds
    // no copy, so the surface must outlive it.
    s.Info.FourCC = MFX_FOURCC_RGB4;
    EXPECT_EQ(g.Map(&image), MFX_ERR_UNSUPPORTED);
    // A surface object around a null pointer may be created; Map reports the null pointer as an
    // error and the native handle is null.
    VplGraphicSurface none(nullptr);
    EXPECT_EQ(none.Map(&image), MFX_ERR_NULL_PTR);
    EXPECT_EQ(none.GetNativeHandle(), nullptr);
}

} // namespace intel_core_test
