// The hardware encoder channel over a core of the test's own: settings handed to the core, the
// run-flag life cycle, key frames, the frame-rate limiter, resizing, the stall watchdog, the
// output path (record, missing callback, delay queue, real sizes), core errors and the release
// of every input exactly once.
#include <gtest/gtest.h>

#include <random>

#include "fake_core.h"
#include "h264he_harness.h"

namespace {

class HardwareEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CodecSeamSetLogTap(&HeardLog::Tap);
        HeardLog::Get().Clear();
        FakeCore::Forget();
        H264HeSeamSetCoreFactory(&FakeCore::Make);
        TestClock::Install();
    }
    void TearDown() override
    {
        encoder.reset();
        H264HeSeamSetCoreFactory(nullptr);
        H264HeSeamSetPlatform(nullptr);
        TestClock::Remove();
        CodecSeamSetLogTap(nullptr);
    }
    VyraVideoCodecEncParam Param(uint32_t fps = 30, uint32_t w = 1920, uint32_t h = 1080, bool withOutput = true)
    {
        VyraVideoEncAdaptInfo a = MakeHwRecord(3, w, h, fps);
        engine.SetParam(a.encParam, withOutput);
        return a.encParam;
    }
    // Made, initialised and started (run flag 1).
    void Start(const VyraVideoCodecEncParam &p)
    {
        encoder = std::make_unique<HardwareEncoder>(7, 3);
        ASSERT_EQ(encoder->Init(p), 0);
        core = FakeCore::Last();
        ASSERT_NE(core, nullptr);
        VyraVideoCodecEncParam run = p;
        run.runFlag = 1;
        ASSERT_EQ(encoder->UpdateParams(run), 0);
        ASSERT_TRUE(encoder->Started());
    }
    // One input image; returns the plug-in's answer, and gives a refused image back as the
    // engine does.
    int Feed(uint64_t stepNs, OsvGraphicBuffer *frame = nullptr)
    {
        TestClock::Advance(stepNs);
        tagVyraVideoCodecImgInfo *img = engine.NewImage(TestClock::Ns(), frame);
        int rc = encoder->ProcessInputBuffer(img);
        if (rc != 0) {
            engine.EngineRelease(img);
        }
        return rc;
    }

    EngineStandIn engine;
    std::unique_ptr<HardwareEncoder> encoder;
    std::shared_ptr<FakeCore> core;
};

TEST_F(HardwareEncoderTest, SettingsHandedToTheCore)
{
    VyraVideoCodecEncParam p = Param(25, 1280, 720);
    p.bitRate = 3000;
    p.profile = 100;
    Start(p);
    std::vector<VideoCodec> codecs = core->Codecs();
    ASSERT_EQ(codecs.size(), 1u);
    const VideoCodec &c = codecs[0];
    EXPECT_EQ(c.codecType, 2u);
    EXPECT_STREQ(c.plName, "H264_INTEL");
    EXPECT_EQ(c.plType, 106u);
    EXPECT_EQ(c.plMember, 2147483647u);
    EXPECT_EQ(c.width, 1280);
    EXPECT_EQ(c.height, 720);
    EXPECT_EQ(c.startBitrate, 3000u);
    EXPECT_EQ(c.maxBitrate, 3000u);
    EXPECT_EQ(c.targetBitrate, 3000u);
    EXPECT_EQ(c.minBitrate, 16u);
    EXPECT_EQ(c.maxFramerate, 25);
    // The platform's part.
    EXPECT_EQ(c.h264Enable, 1u);
    EXPECT_EQ(c.profile, 100u);
    EXPECT_EQ(c.level, 41u);
    EXPECT_EQ(c.keyFrameInterval, 0x7FFFFFFFu);
    EXPECT_EQ(c.h264Word0, 2u);
    EXPECT_EQ(c.h264Word1, 2u);
    EXPECT_EQ(c.h264Flag, 1u);
    EXPECT_EQ(c.h264Word2, 0u);
    EXPECT_EQ(c.h264Word3, 0u);
    EXPECT_EQ(HeardLog::Get().Count("Hw Encoder init params success w 1280, h 720"), 1u);
}

TEST_F(HardwareEncoderTest, NoCoreOrFailedInitLeavesNoCore)
{
    H264HeSeamSetCoreFactory(nullptr);
    HardwareEncoder none(7, 3);
    EXPECT_EQ(none.Init(Param()), -1);
    EXPECT_FALSE(none.HasCore());
    EXPECT_EQ(none.StartProcess(), -1);
    EXPECT_EQ(HeardLog::Get().Count("Init msdk encoder failed!"), 1u);

    struct Failing {
        static std::shared_ptr<H26xEncoderCore> Make(uint32_t ch)
        {
            auto c = std::make_shared<FakeCore>(ch);
            c->initResult = -4;
            return c;
        }
    };
    H264HeSeamSetCoreFactory(&Failing::Make);
    HardwareEncoder failing(7, 3);
    EXPECT_EQ(failing.Init(Param()), -1);
    EXPECT_FALSE(failing.HasCore());
}

TEST_F(HardwareEncoderTest, RunFlagStartsAndStopsAndPausedUpdatesAreCounted)
{
    VyraVideoCodecEncParam p = Param();
    Start(p);
    EXPECT_EQ(core->Starts(), 1);
    EXPECT_EQ(core->Codecs().size(), 1u); // the start applied nothing else
    VyraVideoCodecEncParam run = p;
    run.runFlag = 1;
    ASSERT_EQ(encoder->UpdateParams(run), 0); // same flag: the core is initialised again
    EXPECT_EQ(core->Codecs().size(), 2u);

    VyraVideoCodecEncParam stop = p;
    stop.runFlag = 0;
    ASSERT_EQ(encoder->UpdateParams(stop), 0);
    EXPECT_FALSE(encoder->Started());
    EXPECT_EQ(core->Stops(), 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(encoder->UpdateParams(stop), 0);
    }
    EXPECT_EQ(encoder->NotStartCount(), 3u);
    EXPECT_EQ(HeardLog::Get().Count("Hw Encoder not start: cnt:1!"), 1u);
    EXPECT_EQ(core->Codecs().size(), 2u); // nothing applied while paused
    EXPECT_EQ(Feed(33000000), -1);
    EXPECT_EQ(Feed(33000000), -1);
    EXPECT_EQ(encoder->NotStartedCount(), 2u);
    EXPECT_EQ(HeardLog::Get().Count("Encoder not started,cnt:1!"), 1u);

    ASSERT_EQ(encoder->UpdateParams(run), 0);
    EXPECT_TRUE(encoder->Started());
    EXPECT_EQ(core->Starts(), 2);
    EXPECT_EQ(Feed(33000000), 0);
    EXPECT_EQ(encoder->NotStartedCount(), 0u);
}

TEST_F(HardwareEncoderTest, FirstFrameAndRequestedFramesAreKeyFrames)
{
    VyraVideoCodecEncParam p = Param();
    Start(p);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Feed(33333333), 0);
    }
    VyraVideoCodecEncParam idr = p;
    idr.runFlag = 1;
    idr.iFrmRequest = 1;
    ASSERT_EQ(encoder->UpdateParams(idr), 0);
    EXPECT_EQ(HeardLog::Get().Count("Hw Encoder[3] request IDR success!"), 1u);
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_EQ(Feed(33333333), 0);
    std::vector<FakeCore::Encoded> e = core->Encodes();
    ASSERT_EQ(e.size(), 5u);
    const VideoFrameType want[] = {kVideoFrameKey, kVideoFrameDelta, kVideoFrameDelta, kVideoFrameKey,
                                   kVideoFrameDelta};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e[i].type, want[i]) << i;
    }
    // The output record: key frames are kind 2, the core's stamp widened.
    ASSERT_TRUE(engine.WaitOutputs(5));
    std::vector<uint32_t> kinds = engine.Outputs();
    EXPECT_EQ(kinds, (std::vector<uint32_t>{2, 0, 0, 2, 0}));
    EXPECT_EQ(engine.outputStamps[0], 3000u);
    ASSERT_TRUE(engine.WaitReleases(5));
    // The picture's time stamp is the frame's key in the core.
    EXPECT_EQ(e[1].frameKey - e[0].frameKey, 33333333ull);
}

TEST_F(HardwareEncoderTest, KeyFrameOwedWhenTheCoreRefusesTheImage)
{
    Start(Param());
    core->failEncodes = true;
    EXPECT_EQ(Feed(33333333), -1);
    EXPECT_EQ(HeardLog::Get().Count("MSDK Encode Frame failed! frame Cnt [1]"), 1u);
    core->failEncodes = false;
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_EQ(core->Encodes().size(), 1u);
    EXPECT_EQ(core->Encodes()[0].type, kVideoFrameKey);
}

// Inputs at 60 and 40 per second with 30 configured: from the third input on (two stamps give
// the rate) exactly every second, or every fourth, input is handed back without encoding.
TEST_F(HardwareEncoderTest, RateLimiterDropsByThePattern)
{
    struct Case {
        uint64_t stepNs;
        uint32_t period;  // one of every period inputs is dropped
        uint32_t phase;   // the input number (from 1) modulo period that is dropped
    } cases[] = {{16666667, 2, 1}, {25000000, 4, 3}};
    for (const Case &k : cases) {
        SetUp();
        Start(Param(30));
        size_t encodesBefore = 0;
        for (uint32_t n = 1; n <= 600; ++n) {
            ASSERT_EQ(Feed(k.stepNs), 0);
            size_t encodes = core->Encodes().size();
            bool dropped = encodes == encodesBefore;
            encodesBefore = encodes;
            if (n >= 3) {
                EXPECT_EQ(dropped, n % k.period == k.phase) << "input " << n << " step " << k.stepNs;
            }
        }
        ASSERT_TRUE(engine.WaitReleases(600 * (&k - cases + 1)));
        encoder.reset();
        TearDown();
    }
}

TEST_F(HardwareEncoderTest, BelowTheConfiguredRateNothingIsDropped)
{
    Start(Param(30));
    for (uint32_t n = 1; n <= 100; ++n) {
        ASSERT_EQ(Feed(40000000), 0); // 25 per second
    }
    EXPECT_EQ(core->Encodes().size(), 100u);
}

TEST_F(HardwareEncoderTest, SizeChangeRefusesInputsWhileItWaitsAndRebuildsScaleBuffers)
{
    VyraVideoCodecEncParam p = Param(30, 1280, 720);
    Start(p);
    // Frames of the engine are 1920 x 1080: scaled into the channel's own buffer.
    ASSERT_EQ(Feed(33333333), 0);
    OsvGraphicBuffer *scale = encoder->YuvScaleBuffer();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->GetWidth(), 1280u);
    EXPECT_EQ(core->Encodes()[0].width, 1280u);

    int refusedDuringWait = 0;
    TestClock::onSleep = [&](uint32_t ms) {
        EXPECT_EQ(ms, HardwareEncoder::kResizeWaitMs);
        refusedDuringWait += Feed(1000000) == -1 ? 1 : 0;
        refusedDuringWait += Feed(1000000) == -1 ? 1 : 0;
    };
    VyraVideoCodecEncParam bigger = p;
    bigger.runFlag = 1;
    bigger.width = 1600;
    bigger.height = 900;
    ASSERT_EQ(encoder->UpdateParams(bigger), 0);
    TestClock::onSleep = nullptr;
    EXPECT_EQ(refusedDuringWait, 2);
    EXPECT_EQ(TestClock::sleeps, std::vector<uint32_t>{200});
    EXPECT_EQ(encoder->YuvScaleBuffer(), nullptr);
    EXPECT_EQ(core->Codecs().back().width, 1600);
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_NE(encoder->YuvScaleBuffer(), nullptr);
    EXPECT_EQ(encoder->YuvScaleBuffer()->GetWidth(), 1600u);
    EXPECT_EQ(core->Encodes().back().height, 900u);
}

// Outputs stop while inputs go on: one request for the software encoder with channel + 96 once
// more than 5000 ms passed since the last output, the input that noticed it refused, and none
// again until another output.
TEST_F(HardwareEncoderTest, WatchdogAsksForTheSoftwareEncoderOncePerStall)
{
    Start(Param(30));
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_TRUE(engine.WaitOutputs(1));
    core->holdOutputs = true;
    const uint64_t lastOutput = TestClock::Ms();
    int refused = 0;
    uint64_t firedAt = 0;
    for (int n = 0; n < 400 && firedAt == 0; ++n) {
        if (Feed(33333333) == -1) {
            ++refused;
            firedAt = TestClock::Ms();
        }
    }
    ASSERT_NE(firedAt, 0u);
    EXPECT_GT(firedAt - lastOutput, 5000u);
    EXPECT_LE(firedAt - lastOutput, 5034u);
    EXPECT_EQ(refused, 1);
    // The request runs on the channel's graphic looper.
    ASSERT_TRUE(engine.WaitRecreates(1));
    EXPECT_EQ(engine.recreateCalls.load(), 1);
    EXPECT_EQ(engine.recreateStreamNo.load(), 3 + 96);
    for (int n = 0; n < 300; ++n) {
        EXPECT_EQ(Feed(33333333), 0) << n; // no second request without another output
    }
    core->holdOutputs = false;
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_TRUE(engine.WaitOutputs(2));
    core->holdOutputs = true;
    for (int n = 0; n < 200 && engine.recreateCalls.load() < 2; ++n) {
        (void)Feed(33333333);
    }
    encoder.reset(); // stopping runs the looper dry
    EXPECT_EQ(engine.recreateCalls.load(), 2);
}

// The request is posted on the graphic looper, which stopping runs dry and joins: once the
// channel is gone the request has run and nothing of the channel runs any more.
TEST_F(HardwareEncoderTest, WatchdogRequestHasRunWhenTheChannelIsGone)
{
    Start(Param(30));
    core->holdOutputs = true;
    int n = 0;
    while (Feed(33333333) == 0) {
        ASSERT_LT(++n, 400);
    }
    encoder.reset();
    EXPECT_EQ(engine.recreateCalls.load(), 1);
    EXPECT_TRUE(engine.AllReleasedOnce());
}

TEST_F(HardwareEncoderTest, MissingOutputCallbackMakesTheNextDeliveredFrameKey)
{
    VyraVideoCodecEncParam p = Param(30, 1920, 1080, false);
    Start(p);
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_TRUE(core->WaitReturned(2));
    ASSERT_EQ(Feed(33333333), 0);
    std::vector<FakeCore::Encoded> e = core->Encodes();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].type, kVideoFrameKey);
}

TEST_F(HardwareEncoderTest, CoreErrorsBecomeEngineEvents)
{
    Start(Param());
    core->RaiseError(-17);
    EXPECT_EQ(engine.events.load(), 1);
    EXPECT_EQ(engine.lastEvent.load(), 0x2033);
    EXPECT_EQ(engine.lastEventParam.load(), -17);
}

// The inactive branches of this platform, with injected answers: the 300 ms delay queue of
// system kind 1 and the real-size report of terminal 200 on system kinds 3, 6 and 7.
TEST_F(HardwareEncoderTest, DelayQueueAndRealSizeReportWithInjectedPlatform)
{
    static int os;
    os = 1;
    static const H264HePlatformAnswers answers = {[] { return os; }, [] { return 200; }};
    H264HeSeamSetPlatform(&answers);
    Start(Param(30));
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(Feed(33333333), 0);
    }
    ASSERT_TRUE(core->WaitReturned(8));
    EXPECT_TRUE(engine.Outputs().empty()); // 8 frames are less than 300 ms at 30 fps
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_TRUE(engine.WaitOutputs(1));
    EXPECT_EQ(engine.Outputs()[0], 2u); // the oldest, the key frame, comes out first
    EXPECT_TRUE(engine.realSizes.empty()); // kind 1 reports no sizes
    encoder.reset();

    os = 3;
    Start(Param(30));
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_TRUE(engine.WaitOutputs(2));
    ASSERT_EQ(Feed(33333333), 0);
    ASSERT_TRUE(core->WaitReturned(2));
    ASSERT_EQ(engine.realSizes.size(), 1u); // one report per changed size
    EXPECT_EQ(engine.realSizes[0], std::make_pair(3 + 96, 1920 * 10000 + 1080));
}

// Random updates, inputs and stops: every input the plug-in accepted (0) is released by it
// exactly once, every refused one (-1) by the engine only; the stand-in checks for doubles.
TEST_F(HardwareEncoderTest, EveryInputIsReleasedExactlyOnce)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 5; ++round) {
        VyraVideoCodecEncParam p = Param(30);
        Start(p);
        std::uniform_int_distribution<int> action(0, 19);
        bool running = true;
        for (int i = 0; i < 300; ++i) {
            int a = action(rng);
            VyraVideoCodecEncParam u = p;
            if (a == 0) {
                running = !running;
                u.runFlag = running ? 1 : 0;
                ASSERT_EQ(encoder->UpdateParams(u), 0);
            } else if (a == 1) {
                u.runFlag = running ? 1 : 0;
                u.iFrmRequest = 1;
                (void)encoder->UpdateParams(u);
            } else if (a == 2) {
                core->failEncodes = !core->failEncodes.load();
            } else {
                (void)Feed(a < 10 ? 16666667 : 33333333);
            }
        }
        encoder.reset();
        EXPECT_TRUE(engine.AllReleasedOnce()) << "round " << round;
    }
}

TEST_F(HardwareEncoderTest, ManagerCreatesHardwareChannelsAndDeletesRunningOnes)
{
    H264HeSeamSetEncoderFactory(nullptr);
    VyraVideoEncAdaptInfo a = MakeHwRecord(4);
    engine.SetParam(a.encParam);
    EncoderManager &m = EncoderManager::GetInstance();
    ASSERT_EQ(m.CreateEncoder(a), 0);
    EXPECT_EQ(m.CreateEncoder(a), -6);
    std::shared_ptr<FakeCore> c = FakeCore::Last();
    ASSERT_NE(c, nullptr);
    a.encParam.runFlag = 1;
    ASSERT_EQ(m.UpdateEncoder(a), 0);
    EXPECT_TRUE(c->Running());
    ASSERT_EQ(m.DeleteEncoder(a), 0);
    EXPECT_EQ(a.encParam.runFlag, 0u);
    EXPECT_FALSE(c->Running());
    EXPECT_EQ(m.GetEncoder(4), nullptr);

    // Without a core the channel cannot be made: creation fails.
    H264HeSeamSetCoreFactory(nullptr);
    VyraVideoEncAdaptInfo b = MakeHwRecord(5);
    engine.SetParam(b.encParam);
    EXPECT_EQ(m.CreateEncoder(b), -1);
    EXPECT_EQ(m.GetEncoder(5), nullptr);
}

} // namespace
