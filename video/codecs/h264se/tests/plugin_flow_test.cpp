// The encoder channel against a recording encoder library: order of library calls, assembly of
// access units, decimation, queueing and smoothing on a hand-moved clock, and that every
// accepted picture goes back to the engine exactly once.
#include <dlfcn.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "h264se_harness.h"
#include "scene_detection.h"
#include "recording_iqv264e.h"

namespace {

constexpr uint32_t kW = 320, kH = 240;

class PluginFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_library = dlopen(RECORDING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
        auto get = reinterpret_cast<RecordingGetFunc>(dlsym(s_library, "RecordingGet"));
        ASSERT_NE(get, nullptr);
        s_rec = get();
        H264SeSeamSetLibrary(s_library);
        HandClock::Get().Install();
    }
    static void TearDownTestSuite()
    {
        H264SeSeamSetLibrary(nullptr);
        CodecClockSeamSet(nullptr);
    }
    void SetUp() override
    {
        EngineSide::Get().Reset();
        s_rec->reset();
        s_rec->setScript(RecordingScript());
        s_rec->setGate(true);
    }
    void TearDown() override
    {
        s_rec->setGate(true);
        if (m_created) {
            EXPECT_EQ(VyraVideoDeleteEncoder(&m_enc), 0);
        }
        // Every accepted picture came back once, and nothing else did.
        std::multiset<tagVyraVideoCodecImgInfo *> back(EngineSide::Get().released.begin(),
                                                       EngineSide::Get().released.end());
        EXPECT_EQ(back, m_accepted);
    }

    void Create(uint32_t kind = 0, uint32_t fps = 30, uint32_t w = kW, uint32_t h = kH)
    {
        m_enc = MakeEncoderRecord(3, w, h, fps, 1000, kind);
        ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
        m_created = true;
        m_enc.encParam.runFlag = 1;
        ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
        Encoder();
        for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(Encoder()->IsThreadRunning());
    }
    H264SwEncoder *Encoder()
    {
        return static_cast<H264SwEncoder *>(EncoderManager::GetInstance().GetEncoder(3).get());
    }
    // One picture in, as the engine sends it; the clock moves by one picture time first.
    int Feed(TestPicture &pic, uint64_t spacingNs = 33333333)
    {
        HandClock::Get().Advance(spacingNs);
        int rc = VyraVideoEncOneImage(&m_enc, &pic.info);
        if (rc == 0) {
            m_accepted.insert(&pic.info);
        }
        return rc;
    }
    // Pictures live as long as the test's encoder (it is deleted in TearDown).
    std::vector<TestPicture *> Pictures(size_t n, uint32_t w = kW, uint32_t h = kH)
    {
        std::vector<TestPicture *> v;
        for (size_t i = 0; i < n; ++i) {
            m_store.emplace_back(new TestPicture(w, h));
            v.push_back(m_store.back().get());
        }
        return v;
    }
    size_t CountCalls(const std::string &prefix)
    {
        auto calls = s_rec->calls();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string &c) {
            return c.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    bool WaitEncodes(size_t n)
    {
        for (int i = 0; i < 30000; ++i) {
            if (CountCalls("Encode") >= n) {
                return true;
            }
            s_rec->waitCalls(s_rec->calls().size() + 1, 10);
        }
        return false;
    }

    static void *s_library;
    static RecordingControl *s_rec;
    VyraVideoEncAdaptInfo m_enc;
    bool m_created = false;
    std::multiset<tagVyraVideoCodecImgInfo *> m_accepted;
    std::vector<std::unique_ptr<TestPicture>> m_store;
};

void *PluginFlow::s_library = nullptr;
RecordingControl *PluginFlow::s_rec = nullptr;

// An encoder of creation stream type 1 creates its channel's rate controller and deletes it with
// itself; other stream types have none.
TEST_F(PluginFlow, StreamTypeOneEncoderCreatesAndDeletesItsRateController)
{
    for (uint32_t kind : {1u, 2u, 0u}) {
        Create(kind);
        EXPECT_EQ(SceneDetectionHas(3), kind == 1) << kind;
        EXPECT_EQ(VyraVideoDeleteEncoder(&m_enc), 0);
        m_created = false;
        EXPECT_FALSE(SceneDetectionHas(3)) << kind;
    }
}

// Auxiliary stream type 1: no smoothing, so each picture is encoded as it comes.
TEST_F(PluginFlow, AccessUnitsCarryParameterSetsBeforeIdrAndDropSeiAndPrefixUnits)
{
    RecordingScript script;
    script.slices = 2;
    script.withSei = true;
    s_rec->setScript(script);
    Create(1);
    auto pics = Pictures(3);
    for (TestPicture *p : pics) {
        ASSERT_EQ(Feed(*p), 0);
        ASSERT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() == m_accepted.size(); }));
    }
    auto units = EngineSide::Get().Units();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(NalTypes(units[0].bytes), (std::vector<uint32_t>{7, 8, 5, 5}));
    EXPECT_EQ(units[0].frameType, 2u);
    for (size_t i = 1; i < units.size(); ++i) {
        EXPECT_EQ(NalTypes(units[i].bytes), (std::vector<uint32_t>{1, 1}));
        EXPECT_EQ(units[i].frameType, 0u);
    }
    EXPECT_EQ(units[0].deviceId, 7u);
}

// A picture of the encoder's size goes to the library with its own planes, whether its buffer
// is allocated at a multiple of 16 rows or at its own height (as the screen capture makes them);
// a picture of another size is scaled into the plug-in's own buffer first.
TEST_F(PluginFlow, PictureOfTheEncodersSizeIsEncodedFromItsOwnPlanes)
{
    constexpr uint32_t w = 320, h = 232; // not a multiple of 16 rows
    Create(2, 30, w, h);
    const struct {
        uint32_t w, h, allocHeight;
        bool own;
    } cases[] = {
        {w, h, 0, true},      // rows rounded up to 16
        {w, h, h, true},      // its own height
        {w, h, h + 40, true}, // more rows than either
        {w * 2, h * 2, 0, false},
        {w / 2, h / 2, h / 2, false},
        {w, h, h, true},
    };
    size_t encodes = 0;
    for (const auto &c : cases) {
        m_store.emplace_back(new TestPicture(c.w, c.h, c.allocHeight));
        TestPicture &pic = *m_store.back();
        OsvGraphicBufferAddr addr;
        ASSERT_EQ(pic.frame.GetImageAddr(addr), 0);
        ASSERT_EQ(Feed(pic), 0);
        ASSERT_TRUE(WaitEncodes(++encodes)) << c.w << "x" << c.h << " in " << c.allocHeight;
        ASSERT_TRUE(EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() == encodes; }));
        EXPECT_EQ(s_rec->lastLuma() == addr.addr[0], c.own) << c.w << "x" << c.h << " in " << c.allocHeight;
    }
}

TEST_F(PluginFlow, BitRateUpdateReachesTheLibraryJustBeforeTheNextPicture)
{
    Create(2);
    auto pics = Pictures(2);
    ASSERT_EQ(Feed(*pics[0]), 0);
    ASSERT_TRUE(WaitEncodes(1));
    m_enc.encParam.bitRate = 2500;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    ASSERT_EQ(Feed(*pics[1]), 0);
    ASSERT_TRUE(WaitEncodes(2));
    auto calls = s_rec->calls();
    auto second = std::find_if(calls.rbegin(), calls.rend(), [](const std::string &c) { return c.rfind("Encode", 0) == 0; });
    ASSERT_NE(second, calls.rend());
    ASSERT_NE(second + 1, calls.rend());
    EXPECT_EQ(*(second + 1), "Control 0 320x240 rate 2500 layers 1 content 1");
    EXPECT_EQ(*(second + 2), "Encode idr 0");
    // Nothing was handed over between the update and the first picture before it.
    EXPECT_EQ(CountCalls("Control"), 2u);
}

TEST_F(PluginFlow, SizeChangeRecreatesTheLibraryInstance)
{
    Create(2);
    auto small = Pictures(1);
    ASSERT_EQ(Feed(*small[0]), 0);
    ASSERT_TRUE(WaitEncodes(1));
    m_enc.encParam.width = 640;
    m_enc.encParam.height = 480;
    m_enc.encParam.widthAgain = 640;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto big = Pictures(1, 640, 480);
    ASSERT_EQ(Feed(*big[0]), 0);
    ASSERT_TRUE(WaitEncodes(2));
    auto calls = s_rec->calls();
    // The new instance is set up at creation and gets the updated record again before its first
    // picture.
    std::vector<std::string> expected = {"Create 320x240 svc 1",
                                         "Control 0 320x240 rate 1000 layers 1 content 1",
                                         "Encode idr 0",
                                         "Delete",
                                         "Create 640x480 svc 1",
                                         "Control 0 640x480 rate 1000 layers 1 content 1",
                                         "Control 0 640x480 rate 1000 layers 1 content 1",
                                         "Encode idr 0"};
    EXPECT_EQ(calls, expected);
}

TEST_F(PluginFlow, KeyFrameFlagMakesTheNextPictureAnIdr)
{
    Create(2);
    auto pics = Pictures(2);
    ASSERT_EQ(Feed(*pics[0]), 0);
    ASSERT_TRUE(WaitEncodes(1));
    m_enc.encParam.iFrmRequest = 1;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    ASSERT_EQ(Feed(*pics[1]), 0);
    ASSERT_TRUE(WaitEncodes(2));
    ASSERT_TRUE(EngineSide::Get().WaitFor([](EngineSide &s) { return s.units.size() == 2; }));
    auto units = EngineSide::Get().Units();
    EXPECT_EQ(units[1].frameType, 2u);
    EXPECT_EQ(NalTypes(units[1].bytes), (std::vector<uint32_t>{7, 8, 5}));
    EXPECT_EQ(CountCalls("Encode idr 1"), 1u);
}

// A key frame asked for is owed until a picture carries it out: the picture that was to carry it
// may be dropped by frame control (right after a large picture), fail in the library or be
// skipped by the library's rate control (a screen stream's frame skip), and the
// device that asked would otherwise wait for ever (it asks once per loss). Each picture is handed
// back before the next comes, so none is dropped from the queue instead.
TEST_F(PluginFlow, AKeyFrameRequestOutlivesAPictureThatIsNotCoded)
{
    struct Case {
        const char *name;
        RecordingScript script;
    };
    std::vector<Case> cases(3);
    cases[0].name = "frame control drops it";
    cases[0].script.dropAtFrameControl = 2;
    cases[1].name = "the library fails it";
    cases[1].script.failAt = 2;
    cases[2].name = "the library's rate control skips it";
    cases[2].script.skipAt = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_rec->reset();
        EngineSide::Get().Reset();
        m_accepted.clear();
        Create(1);
        auto pics = Pictures(3);
        auto handedBack = [&] {
            return EngineSide::Get().WaitFor([&](EngineSide &s) { return s.released.size() == m_accepted.size(); });
        };
        ASSERT_EQ(Feed(*pics[0]), 0);
        ASSERT_TRUE(handedBack());
        s_rec->setScript(c.script);
        m_enc.encParam.iFrmRequest = 1;
        ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
        m_enc.encParam.iFrmRequest = 0;
        ASSERT_EQ(Feed(*pics[1]), 0);
        ASSERT_TRUE(handedBack());
        ASSERT_EQ(Feed(*pics[2]), 0);
        ASSERT_TRUE(handedBack());
        EXPECT_EQ(Encoder()->QueueDrops(), 0u);
        auto calls = s_rec->calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "Encode idr 1") << "the request went with the picture that was not coded";
        auto units = EngineSide::Get().Units();
        ASSERT_EQ(units.size(), 2u);
        EXPECT_EQ(units[1].frameType, 2u);
        s_rec->setScript(RecordingScript());
        EXPECT_EQ(VyraVideoDeleteEncoder(&m_enc), 0);
        m_created = false;
    }
}

TEST_F(PluginFlow, TemporalIdsBecomeSvcLayers)
{
    RecordingScript script;
    script.priorities[0] = 0;
    script.priorities[1] = 1;
    script.priorities[2] = 2;
    script.priorities[3] = 3;
    s_rec->setScript(script);
    m_enc = MakeEncoderRecord(3, kW, kH, 30, 1000, 2);
    m_enc.encParam.h264SvcFlag = 1;
    ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
    m_created = true;
    m_enc.encParam.runFlag = 1;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto pics = Pictures(4);
    for (size_t i = 0; i < pics.size(); ++i) {
        ASSERT_EQ(Feed(*pics[i]), 0);
        ASSERT_TRUE(WaitEncodes(i + 1));
    }
    ASSERT_TRUE(EngineSide::Get().WaitFor([](EngineSide &s) { return s.units.size() == 4; }));
    std::vector<uint32_t> layers;
    for (const auto &u : EngineSide::Get().Units()) {
        layers.push_back(u.layer);
    }
    EXPECT_EQ(layers, (std::vector<uint32_t>{2, 1, 0, 0}));
    EXPECT_EQ(s_rec->calls()[0], "Create 320x240 svc 2");
    EXPECT_EQ(s_rec->calls()[1], "Control 0 320x240 rate 1000 layers 3 content 1");
}

TEST_F(PluginFlow, UnitThatDoesNotFitDropsTheWholePictureAndAsksForAnIdr)
{
    RecordingScript script;
    script.oversizeAt = 2;
    s_rec->setScript(script);
    Create(2);
    auto pics = Pictures(3);
    for (size_t i = 0; i < pics.size(); ++i) {
        ASSERT_EQ(Feed(*pics[i]), 0);
        ASSERT_TRUE(WaitEncodes(i + 1));
    }
    ASSERT_TRUE(EngineSide::Get().WaitFor([](EngineSide &s) { return s.units.size() == 2; }));
    auto units = EngineSide::Get().Units();
    EXPECT_EQ(units[0].frameType, 2u);
    EXPECT_EQ(units[1].frameType, 2u); // the picture after the broken one is an IDR
    auto calls = s_rec->calls();
    EXPECT_EQ(CountCalls("Encode idr 1"), 1u);
    EXPECT_EQ(calls.back(), "Encode idr 1");
}

// Main stream at 30 frames/s: 176 ms of smoothing holds pictures back until six wait.
TEST_F(PluginFlow, MainStreamWaitsForSixPicturesThenTheTwentyFirstPushesOutTheOldest)
{
    Create(0);
    auto pics = Pictures(22);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Feed(*pics[i]), 0);
    }
    uint64_t sleeps = HandClock::Get().Sleeps();
    ASSERT_TRUE(HandClock::Get().WaitSleeps(sleeps + 3)); // the loop looked three times more
    EXPECT_EQ(CountCalls("Encode"), 0u);
    s_rec->setGate(false);
    ASSERT_EQ(Feed(*pics[5]), 0);
    ASSERT_TRUE(s_rec->waitInEncode(30000)); // pictures[0] is being encoded, five wait
    for (int i = 6; i < 21; ++i) {
        ASSERT_EQ(Feed(*pics[i]), 0);
    }
    EXPECT_EQ(Encoder()->QueueSize(), 20u);
    EXPECT_EQ(EngineSide::Get().ReleasedCount(), 0u);
    ASSERT_EQ(Feed(*pics[21]), 0);
    ASSERT_EQ(EngineSide::Get().ReleasedCount(), 1u);
    EXPECT_EQ(EngineSide::Get().released[0], &pics[1]->info);
    EXPECT_EQ(Encoder()->QueueDrops(), 1u);
    s_rec->setGate(true);
}

// Main stream at 60 frames/s: 176 ms would ask for eleven waiting pictures, more than the capture
// graph lends at a time; the wait holds back no more than eight, then encoding starts.
TEST_F(PluginFlow, MainStreamAtSixtyFramesWaitsForNoMoreThanTheCaptureLends)
{
    Create(0, 60);
    auto pics = Pictures(9);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(Feed(*pics[i]), 0);
    }
    uint64_t sleeps = HandClock::Get().Sleeps();
    ASSERT_TRUE(HandClock::Get().WaitSleeps(sleeps + 3));
    EXPECT_EQ(CountCalls("Encode"), 0u);
    s_rec->setGate(false);
    ASSERT_EQ(Feed(*pics[7]), 0);
    ASSERT_TRUE(s_rec->waitInEncode(30000)); // pictures[0] is being encoded with seven waiting
    s_rec->setGate(true);
}

// A main stream that shows a captured screen takes the no-delay road: its first picture is
// encoded as it comes, and one waiting picture is all it keeps (the newest pushes out the older).
TEST_F(PluginFlow, MainStreamOfAScreenEncodesAtOnceAndKeepsOnePicture)
{
    Create(0);
    s_rec->setGate(false);
    auto pics = Pictures(3);
    for (TestPicture *p : pics) {
        p->MarkScreen(false);
    }
    ASSERT_EQ(Feed(*pics[0]), 0);
    ASSERT_TRUE(s_rec->waitInEncode(30000));
    EXPECT_EQ(Encoder()->QueueLimit(), 1u);
    EXPECT_EQ(Encoder()->SmoothingMs(), 0u);
    ASSERT_EQ(Feed(*pics[1]), 0);
    ASSERT_EQ(Feed(*pics[2]), 0);
    ASSERT_EQ(EngineSide::Get().ReleasedCount(), 1u);
    EXPECT_EQ(EngineSide::Get().released[0], &pics[1]->info);
    s_rec->setGate(true);
}

TEST_F(PluginFlow, StreamTypeTwoKeepsOnePicture)
{
    Create(2);
    s_rec->setGate(false);
    auto pics = Pictures(3);
    ASSERT_EQ(Feed(*pics[0]), 0);
    ASSERT_TRUE(s_rec->waitInEncode(30000));
    ASSERT_EQ(Feed(*pics[1]), 0);
    ASSERT_EQ(Feed(*pics[2]), 0);
    ASSERT_EQ(EngineSide::Get().ReleasedCount(), 1u);
    EXPECT_EQ(EngineSide::Get().released[0], &pics[1]->info);
    s_rec->setGate(true);
}

TEST_F(PluginFlow, DestructionHandsBackEveryWaitingPicture)
{
    Create(0);
    auto pics = Pictures(5);
    for (TestPicture *p : pics) {
        ASSERT_EQ(Feed(*p), 0);
    }
    EXPECT_EQ(VyraVideoDeleteEncoder(&m_enc), 0);
    m_created = false;
    EXPECT_EQ(EngineSide::Get().ReleasedCount(), 5u);
    EXPECT_EQ(CountCalls("Encode"), 0u);
}

TEST_F(PluginFlow, NotStartedEncoderRefusesAndKeepsNothing)
{
    m_enc = MakeEncoderRecord(3, kW, kH, 30, 1000, 0);
    ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
    m_created = true;
    TestPicture pic(kW, kH);
    EXPECT_EQ(VyraVideoEncOneImage(&m_enc, &pic.info), 0); // not running: handed back at once
    m_accepted.insert(&pic.info);
    EXPECT_EQ(EngineSide::Get().ReleasedCount(), 1u);
}

// Capture rate against the configured rate, once the arrival ring holds 200 pictures.
struct DecimationCase {
    uint64_t spacingNs;
    uint32_t targetFps;
    uint32_t expectedDropsOf200;
};

class Decimation : public PluginFlow, public ::testing::WithParamInterface<DecimationCase> {};

TEST_P(Decimation, DropsToTheConfiguredRate)
{
    const DecimationCase c = GetParam();
    Create(2, c.targetFps);
    s_rec->setGate(true);
    auto pics = Pictures(400);
    for (size_t i = 0; i < 200; ++i) {
        ASSERT_EQ(Feed(*pics[i], c.spacingNs), 0);
    }
    uint32_t before = Encoder()->DecimationDrops();
    for (size_t i = 200; i < 400; ++i) {
        ASSERT_EQ(Feed(*pics[i], c.spacingNs), 0);
    }
    EXPECT_EQ(Encoder()->DecimationDrops() - before, c.expectedDropsOf200);
}

INSTANTIATE_TEST_SUITE_P(Rates, Decimation,
                         ::testing::Values(DecimationCase{16666667, 30, 100}, DecimationCase{40000000, 30, 0},
                                           DecimationCase{33333333, 30, 0}, DecimationCase{16666667, 60, 0}));

// A capture whose pace changes, as a loaded machine's does: first the steady pace, then a while
// at another (pictures late in bunches, a catch-up after a stall). The pictures kept in any second
// of the second stretch are at most the configured rate, give or take the one a second's edge
// catches; the encoder still keeps the configured rate when the capture gives it.
struct PaceCase {
    const char *name;
    uint32_t targetFps;
    std::vector<uint64_t> steadySpacingNs;  // repeated over the first 200 pictures
    std::vector<uint64_t> laterSpacingNs;   // repeated over the counted stretch
    uint64_t laterNs;                       // the counted stretch's length
    uint32_t fewestPerSecond;               // what every whole second of it keeps at least
};

void PrintTo(const PaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecimationPace : public PluginFlow, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(DecimationPace, NoSecondKeepsMoreThanTheConfiguredRate)
{
    const PaceCase c = GetParam();
    Create(2, c.targetFps);
    s_rec->setGate(true);
    std::vector<uint64_t> keptNs;
    size_t step = 0;
    for (TestPicture *p : Pictures(200)) {
        ASSERT_EQ(Feed(*p, c.steadySpacingNs[step++ % c.steadySpacingNs.size()]), 0);
    }
    const uint64_t from = HandClock::Get().ns.load();
    step = 0;
    while (HandClock::Get().ns.load() - from < c.laterNs) {
        const uint32_t drops = Encoder()->DecimationDrops();
        ASSERT_EQ(Feed(*Pictures(1)[0], c.laterSpacingNs[step++ % c.laterSpacingNs.size()]), 0);
        if (Encoder()->DecimationDrops() == drops) {
            keptNs.push_back(HandClock::Get().ns.load());
        }
    }
    const uint64_t to = HandClock::Get().ns.load();
    size_t most = 0, fewest = keptNs.size();
    for (size_t i = 0; i < keptNs.size(); ++i) {
        const size_t inSecond = size_t(std::lower_bound(keptNs.begin(), keptNs.end(), keptNs[i] + 1000000000u) -
                                       (keptNs.begin() + long(i)));
        most = std::max(most, inSecond);
        if (keptNs[i] + 1000000000u <= to) {
            fewest = std::min(fewest, inSecond);
        }
    }
    const double rate = double(keptNs.size()) / (double(to - from) / 1e9);
    std::printf("[ %s ] kept %zu in %.1f s (%.2f/s), a second held %zu at most, %zu at least\n", c.name,
                keptNs.size(), double(to - from) / 1e9, rate, most, fewest);
    EXPECT_LE(most, size_t(c.targetFps) + 1u);
    EXPECT_LE(rate, double(c.targetFps) * 1.01);
    EXPECT_GE(fewest, size_t(c.fewestPerSecond));
}

INSTANTIATE_TEST_SUITE_P(
    Paces, DecimationPace,
    ::testing::Values(
        // 18 pictures a second, then 24 for three seconds: 15 of 18 kept, then 20 of 24.
        PaceCase{"speeds_up", 15, {55555556}, {41666667}, 3000000000u, 14},
        // The same pace delivered in pairs a few milliseconds apart.
        PaceCase{"bunched", 15, {55555556}, {5000000, 78333333}, 3000000000u, 14},
        // 30 a second with a stall of half a second each second and a half, whose pictures then
        // come at once: the catch-up is no second of more than the rate (the half of the bunch
        // kept leaves fewer for the second after it).
        PaceCase{"stall_and_catch_up",
                 15,
                 {33333333},
                 {500000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000,
                  1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 33333333, 33333333, 33333333, 33333333,
                  33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333,
                  33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333,
                  33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333, 33333333},
                 6000000000u,
                 2},
        // Just under 30 a second: the measure reads 29, the pattern kept 15 of 29.
        PaceCase{"just_under", 15, {33898305}, {33898305}, 10000000000u, 14},
        // A capture at the configured rate loses nothing.
        PaceCase{"at_rate", 30, {33333333}, {33333333}, 3000000000u, 30}),
    [](const ::testing::TestParamInfo<PaceCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

std::mutex g_tapMutex;
std::vector<std::string> g_tapLines;

void Tap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(g_tapMutex);
    g_tapLines.push_back(text);
}

// The drop counters are logged and start again once they add up to 1000.
TEST_F(PluginFlow, DropCountersAreLoggedAndResetAtOneThousand)
{
    CodecSeamSetLogTap(Tap);
    Create(2, 30);
    auto pics = Pictures(2010);
    for (TestPicture *p : pics) {
        ASSERT_EQ(Feed(*p, 16666667), 0); // 60 pictures/s for 30: every second one is dropped
    }
    CodecSeamSetLogTap(nullptr);
    std::lock_guard<std::mutex> lock(g_tapMutex);
    auto line = std::find_if(g_tapLines.begin(), g_tapLines.end(), [](const std::string &l) {
        return l.find("StatusDropCnt m_channelId:3 drop frame cnt") != std::string::npos;
    });
    ASSERT_NE(line, g_tapLines.end());
    unsigned decimation = 0, conversion = 0, queue = 0;
    ASSERT_EQ(sscanf(line->c_str() + line->find("cnt ") + 4, "%u %u %u", &decimation, &conversion, &queue), 3);
    EXPECT_EQ(decimation + conversion + queue, 1000u);
    EXPECT_GE(decimation, 450u); // about every second picture; the rest of the thousand are queue drops
    // Counted again from 0 since: the sum is looked at as each picture comes in, so the last
    // picture may have brought it to 1000 again (a slow encoder drops nearly every one).
    EXPECT_LE(Encoder()->DecimationDrops() + Encoder()->QueueDrops(), 1000u);
}

} // namespace

#include "vyra_test_fresh_process.h"

namespace {

std::vector<std::vector<int>> g_sizeReports;

int SizeReport(int streamNo, int width, int height)
{
    g_sizeReports.push_back({streamNo, width, height});
    return 0;
}

// The system kind and terminal type are read once per process: these run in a child of their
// own with the adapter's overrides set.
class PluginFlowOtherSystem : public PluginFlow {
public:
    void Child(const char *systemOs, const char *termType, void (PluginFlowOtherSystem::*check)())
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        setenv("VYRA_VIDEO_SYSTEM_OS", systemOs, 1);
        setenv("VYRA_VIDEO_TERM_TYPE", termType, 1);
        EXPECT_EXIT(
            {
                (this->*check)();
                vyra::test::EndFreshProcess();
            },
            ::testing::ExitedWithCode(0), "");
        unsetenv("VYRA_VIDEO_SYSTEM_OS");
        unsetenv("VYRA_VIDEO_TERM_TYPE");
    }
    void RealSizeReportedOncePerSize()
    {
        m_enc = MakeEncoderRecord(3, kW, kH, 30, 1000, 2);
        m_enc.encParam.encCallback.realSizeReport = SizeReport;
        ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
        m_created = true;
        m_enc.encParam.runFlag = 1;
        ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
        for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto pics = Pictures(3);
        for (size_t i = 0; i < pics.size(); ++i) {
            ASSERT_EQ(Feed(*pics[i]), 0);
            ASSERT_TRUE(WaitEncodes(i + 1));
        }
        ASSERT_TRUE(EngineSide::Get().WaitFor([](EngineSide &s) { return s.units.size() == 3; }));
        EXPECT_EQ(g_sizeReports, (std::vector<std::vector<int>>{{3 + 96, static_cast<int>(kW), static_cast<int>(kH)}}));
        EXPECT_EQ(VyraVideoDeleteEncoder(&m_enc), 0);
        m_created = false;
    }
    void FollowsInputSize()
    {
        g_sizeReports.clear();
        m_enc = MakeEncoderRecord(3, kW, kH, 30, 1000, 2);
        m_enc.encParam.encCallback.realSizeReport = SizeReport;
        ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
        m_created = true;
        m_enc.encParam.runFlag = 1;
        ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
        for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto small = Pictures(1);
        auto big = Pictures(2, 640, 480);
        ASSERT_EQ(Feed(*small[0]), 0);
        ASSERT_TRUE(WaitEncodes(1));
        ASSERT_EQ(Feed(*big[0]), 0); // scaled down for now
        ASSERT_TRUE(WaitEncodes(2));
        ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0); // the engine's size is still 320 x 240
        for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(Feed(*big[1]), 0);
        ASSERT_TRUE(WaitEncodes(3));
        ASSERT_TRUE(EngineSide::Get().WaitFor([](EngineSide &s) { return s.units.size() == 3; }));
        auto calls = s_rec->calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Create 320x240 svc 1"), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Create 640x480 svc 1"), 1);
        EXPECT_EQ(g_sizeReports, (std::vector<std::vector<int>>{{99, 320, 240}, {99, 640, 480}}));
        EXPECT_EQ(VyraVideoDeleteEncoder(&m_enc), 0);
        m_created = false;
    }
    // Also: on a system of another kind than 2 the control record still reaches the library
    // with every update.
    void DetectorWatchesTheEncoder()
    {
        CodecSeamSetLogTap(Tap);
        Create(2);
        auto pics = Pictures(2);
        ASSERT_EQ(Feed(*pics[0]), 0);
        ASSERT_TRUE(WaitEncodes(1));
        m_enc.encParam.bitRate = 1500;
        ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
        ASSERT_EQ(Feed(*pics[1]), 0);
        ASSERT_TRUE(WaitEncodes(2));
        auto calls = s_rec->calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "Control 0 320x240 rate 1500 layers 1 content 1");
        EXPECT_EQ(VyraVideoDeleteEncoder(&m_enc), 0);
        m_created = false;
        CodecSeamSetLogTap(nullptr);
        std::lock_guard<std::mutex> lock(g_tapMutex);
        auto has = [](const std::string &text) {
            return std::any_of(g_tapLines.begin(), g_tapLines.end(),
                               [&](const std::string &l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(has("ulEncNo:3 start check for overuse, frameRate:30"));
        EXPECT_TRUE(has("ulEncNo:3 stop check for overuse"));
    }
};

TEST_F(PluginFlowOtherSystem, RealSizeIsReportedOnTerminal200OfKind6)
{
    Child("6", "200", &PluginFlowOtherSystem::RealSizeReportedOncePerSize);
}

// Input-size mode: a picture of another size makes the next update re-create the encoder at the
// pictures' size; until then pictures are scaled to the encoder's.
TEST_F(PluginFlowOtherSystem, EncoderFollowsThePicturesSizeOnTerminal200OfKind7)
{
    Child("7", "200", &PluginFlowOtherSystem::FollowsInputSize);
}

TEST_F(PluginFlowOtherSystem, OveruseDetectorRunsOnSystemsOfKind5)
{
    Child("5", "201", &PluginFlowOtherSystem::DetectorWatchesTheEncoder);
}

TEST_F(PluginFlow, NoRealSizeReportNorDetectorOnThisSystem)
{
    CodecSeamSetLogTap(Tap);
    g_sizeReports.clear();
    m_enc = MakeEncoderRecord(3, kW, kH, 30, 1000, 2);
    m_enc.encParam.encCallback.realSizeReport = SizeReport;
    ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
    m_created = true;
    m_enc.encParam.runFlag = 1;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto pics = Pictures(1);
    ASSERT_EQ(Feed(*pics[0]), 0);
    ASSERT_TRUE(WaitEncodes(1));
    ASSERT_TRUE(EngineSide::Get().WaitFor([](EngineSide &s) { return s.units.size() == 1; }));
    CodecSeamSetLogTap(nullptr);
    EXPECT_TRUE(g_sizeReports.empty());
    std::lock_guard<std::mutex> lock(g_tapMutex);
    EXPECT_TRUE(std::none_of(g_tapLines.begin(), g_tapLines.end(),
                             [](const std::string &l) { return l.find("check for overuse") != std::string::npos; }));
}

// ---- The encoder's own operations, on an encoder the plug-in made ---------------------------

bool TapHas(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_tapMutex);
    return std::any_of(g_tapLines.begin(), g_tapLines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

class PluginOperations : public PluginFlow {
protected:
    void SetUp() override
    {
        PluginFlow::SetUp();
        {
            std::lock_guard<std::mutex> lock(g_tapMutex);
            g_tapLines.clear();
        }
        CodecSeamSetLogTap(Tap);
    }
    void TearDown() override
    {
        CodecSeamSetLogTap(nullptr);
        H264SeSceneDetectionBind(nullptr);
        PluginFlow::TearDown();
    }
    // The loop ends between pictures; the library instance stays.
    void Stop()
    {
        m_enc.encParam.runFlag = 0;
        ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
        for (int i = 0; i < 30000 && Encoder()->IsThreadRunning(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(Encoder()->IsThreadRunning());
    }
};

// The init and frame-control records as the set-up hands them to the library.
TEST_F(PluginOperations, InitAndFrameControlRecords)
{
    m_enc = MakeEncoderRecord(3, 640, 360, 30, 1000, 2);
    m_enc.encParam.h264SvcFlag = 1;
    ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
    m_created = true;
    EXPECT_EQ(s_rec->calls()[0], "Create 640x360 svc 2");
    IQV264E_INIT_PARAM init;
    std::memset(&init, 0xAB, sizeof(init));
    ASSERT_EQ(Encoder()->SetH264EncInitParam(init), 0);
    EXPECT_EQ(init.channel, 3u);
    EXPECT_EQ(init.width, 640u);
    EXPECT_EQ(init.height, 360u);
    EXPECT_EQ(init.word12, 1u);
    EXPECT_EQ(init.word16, 1u);
    EXPECT_EQ(init.svcMode, 2u);
    EXPECT_EQ(init.mallocFunc, &SoftwareCodecMalloc);
    EXPECT_EQ(init.freeFunc, &SoftwareCodecFree);
    EXPECT_EQ(init.logFunc, &SoftwareCodecLog);
    EXPECT_EQ(init.outputFunc, &H264SwEncoder::OutputStream);
    EXPECT_NE(init.staticBlock, nullptr);

    IQV264E_FC_INFO fc;
    std::memset(&fc, 0xFF, sizeof(fc));
    ASSERT_EQ(Encoder()->SetH264EncFcParam(fc), 0);
    EXPECT_EQ(fc.half0, 0u);
    EXPECT_EQ(fc.word4, 0u);
    EXPECT_EQ(fc.word12, 0u);
    EXPECT_EQ(fc.word16, 0u);
    EXPECT_EQ(fc.word20, 0u);
    uint32_t word8;
    std::memcpy(&word8, reinterpret_cast<const uint8_t *>(&fc) + 8, sizeof(word8));
    EXPECT_EQ(word8, 0xFFFFFFFFu); // the library's own
}

// The fixed rows write from the rate-control type on and leave the size, rate, profile and QP
// limits alone; with the mapped type they give what a whole fill gives.
struct FixedRowsCase {
    uint32_t kind;
    uint32_t svc;
    uint32_t profile;
    uint32_t rcType;
    uint32_t wantRc;
};

class PluginFixedRows : public PluginOperations, public ::testing::WithParamInterface<FixedRowsCase> {};

TEST_P(PluginFixedRows, WriteFromTheRateControlTypeOn)
{
    const FixedRowsCase &c = GetParam();
    m_enc = MakeEncoderRecord(3, kW, kH, 30, 1000, c.kind);
    m_enc.encParam.h264SvcFlag = c.svc;
    m_enc.encParam.profile = c.profile;
    ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
    m_created = true;
    IQV264E_CTRL_PARAM whole;
    std::memset(&whole, 0, sizeof(whole));
    ASSERT_EQ(Encoder()->SetH264EncCtrlParam(whole), 0);

    IQV264E_CTRL_PARAM fixed;
    std::memset(&fixed, 0xAB, sizeof(fixed));
    ASSERT_EQ(Encoder()->SetH264EncCtrlFixedParam(fixed, c.rcType), 0);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&fixed);
    for (size_t i = 0; i < 40; ++i) {
        ASSERT_EQ(bytes[i], 0xAB) << "offset " << i;
    }
    EXPECT_EQ(fixed.minQp, 0xABABABABu);
    EXPECT_EQ(fixed.maxQp, 0xABABABABu);
    EXPECT_EQ(fixed.rcType, c.wantRc);
    EXPECT_EQ(fixed.cabac, c.profile == 100 ? 1u : 0u);
    EXPECT_EQ(fixed.transform8x8, fixed.cabac);
    EXPECT_EQ(fixed.svcOn, c.svc);
    EXPECT_EQ(fixed.temporalLayers, c.svc != 0 ? 3u : 1u);
    EXPECT_EQ(fixed.screenContent, c.kind != 0 ? 1u : 0u);
    EXPECT_EQ(fixed.word112, 20u);
    EXPECT_EQ(fixed.statisticsOff, c.kind != 0 ? 0u : 1u);
    EXPECT_EQ(fixed.rateFeedback[0], 0u);
    if (c.kind != 0) {
        EXPECT_EQ(fixed.rateFeedback[(252 - 144) / 4], 43u);
        EXPECT_EQ(fixed.rateFeedback[(248 - 144) / 4], 0u);
    }

    // Over a whole fill with the type it mapped, nothing changes.
    IQV264E_CTRL_PARAM again = whole;
    ASSERT_EQ(Encoder()->SetH264EncCtrlFixedParam(again, whole.rcType), 0);
    EXPECT_EQ(std::memcmp(&again, &whole, sizeof(whole)), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, PluginFixedRows,
                         ::testing::Values(FixedRowsCase{0, 0, 100, IQV264E_RC_QUALITY, IQV264E_RC_QUALITY},
                                           FixedRowsCase{0, 1, 66, IQV264E_RC_VBR, IQV264E_RC_VBR},
                                           FixedRowsCase{1, 0, 77, IQV264E_RC_QUALITY, IQV264E_RC_CBR},
                                           FixedRowsCase{2, 1, 100, IQV264E_RC_VBR, IQV264E_RC_CBR}));

// The statistics handle is made with the encoder and can be deleted and made again on its own.
TEST_F(PluginOperations, StatisticsHandleIsDeletedAndMadeAgain)
{
    Create(2);
    Stop();
    ASSERT_NE(Encoder()->StatisticsHandle(), 0u);
    EXPECT_EQ(Encoder()->EncQiDestory(), 0);
    EXPECT_EQ(Encoder()->StatisticsHandle(), 0u);
    EXPECT_EQ(Encoder()->EncQiDestory(), -1); // nothing left to delete
    EXPECT_EQ(Encoder()->EncQiCreate(), 0);
    EXPECT_NE(Encoder()->StatisticsHandle(), 0u);
}

// Only a full-HD picture or larger passes.
TEST_F(PluginOperations, ResolutionCheck)
{
    Create(2);
    EXPECT_EQ(Encoder()->CheckResolution(nullptr), -1);
    EXPECT_TRUE(TapHas("encBuffer is null!"));
    tagVyraVideoCodecImgInfo bare;
    std::memset(&bare, 0, sizeof(bare));
    EXPECT_EQ(Encoder()->CheckResolution(&bare), -1);
    EXPECT_TRUE(TapHas("osvBuffer is null!"));
    const struct {
        uint32_t w, h;
        int want;
    } cases[] = {{1919, 1080, -1}, {1920, 1079, -1}, {1280, 720, -1}, {1920, 1080, 0}, {2560, 1440, 0}};
    for (const auto &c : cases) {
        TestPicture pic(c.w, c.h);
        EXPECT_EQ(Encoder()->CheckResolution(&pic.info), c.want) << c.w << "x" << c.h;
    }
}

// The scene detection's step for an auxiliary picture: a pending IDR reaches it first, its QP
// limits go into the control record and the engine's parameters, and the record to the library.
struct SceneCalls {
    std::vector<uint32_t> iFrames;
    std::vector<std::pair<uint32_t, void *>> results;
    int ret = 0;
};
SceneCalls g_scene;

int SceneSetIFrm(uint32_t channel)
{
    g_scene.iFrames.push_back(channel);
    return 0;
}

int SceneGetRes(uint32_t channel, IQV264E_CTRL_PARAM *ctrl, OsvGraphicBuffer *frame, tagRcOutParam *)
{
    g_scene.results.push_back({channel, frame});
    ctrl->minQp = 22;
    ctrl->maxQp = 40;
    return g_scene.ret;
}

const H264SeSceneDetectionOps kSceneOps = {SceneSetIFrm, SceneGetRes};

TEST_F(PluginOperations, AuxSceneDetectionStepHandsTheLimitsToTheLibrary)
{
    g_scene = SceneCalls();
    H264SeSceneDetectionBind(&kSceneOps);
    Create(1);
    Stop();
    TestPicture pic(kW, kH);
    Encoder()->RequestIDRFrame();
    size_t controls = CountCalls("Control");
    EXPECT_EQ(Encoder()->AuxSceneDetectRateCtrl(&pic.info, nullptr), 0);
    EXPECT_EQ(g_scene.iFrames, std::vector<uint32_t>{3});
    ASSERT_EQ(g_scene.results.size(), 1u);
    EXPECT_EQ(g_scene.results[0], (std::pair<uint32_t, void *>{3, &pic.frame}));
    EXPECT_TRUE(TapHas("scene detect update force idr frame."));
    EXPECT_EQ(CountCalls("Control"), controls + 1);
    EXPECT_EQ(s_rec->calls().back(), "Control 0 320x240 rate 1000 layers 1 content 1");
    IQV264E_CTRL_PARAM ctrl = Encoder()->CtrlParam();
    EXPECT_EQ(ctrl.minQp, 22u);
    EXPECT_EQ(ctrl.maxQp, 40u);
    EXPECT_EQ(ctrl.bitRate, 1000u);
    EXPECT_EQ(ctrl.maxBitRate, 1000u); // the larger of the rate and the maximum rate
    // The engine's limits follow: a new fill carries them.
    IQV264E_CTRL_PARAM refill;
    ASSERT_EQ(Encoder()->SetH264EncCtrlParam(refill), 0);
    EXPECT_EQ(refill.minQp, 22u);
    EXPECT_EQ(refill.maxQp, 40u);

    // A failed result is logged; the record still goes to the library. No IDR pending now.
    g_scene.ret = 1;
    EXPECT_EQ(Encoder()->AuxSceneDetectRateCtrl(&pic.info, nullptr), 0);
    EXPECT_TRUE(TapHas("SceneDetectionGetRes fail.ret1"));
    EXPECT_EQ(CountCalls("Control"), controls + 2);

    // Without a scene detection bound the result counts as failed.
    H264SeSceneDetectionBind(nullptr);
    {
        std::lock_guard<std::mutex> lock(g_tapMutex);
        g_tapLines.clear();
    }
    EXPECT_EQ(Encoder()->AuxSceneDetectRateCtrl(&pic.info, nullptr), 0);
    EXPECT_TRUE(TapHas("SceneDetectionGetRes fail.ret1"));
    EXPECT_EQ(g_scene.results.size(), 2u);

    // A rate of 10 kbit/s or less never reaches the library.
    m_enc.encParam.bitRate = 10;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    size_t before = CountCalls("Control");
    EXPECT_EQ(Encoder()->AuxSceneDetectRateCtrl(&pic.info, nullptr), -1);
    EXPECT_TRUE(TapHas("invalid iBitRate:10"));
    EXPECT_EQ(CountCalls("Control"), before);
}

// Below the target the control rate climbs halfway every n pictures; at or above it, it is the
// target at once. Offset 20 follows the maximum rate.
TEST_F(PluginOperations, SmoothFrameCountEasesTheRateUp)
{
    Create(2);
    m_enc.encParam.bitRate = 10;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0); // control rate 10
    Encoder()->SetSmoothFrameCnt(3);                // target 10 / 1000 = 0: down at once
    EXPECT_EQ(Encoder()->CtrlParam().bitRate, 0u);
    // A run-flag change takes the new parameters without a new fill: target 20, control rate 0.
    m_enc.encParam.bitRate = 20000;
    m_enc.encParam.maxBitRate = 3000000;
    Stop();
    const struct {
        uint32_t rate, countdown;
    } steps[] = {{10, 2}, {10, 1}, {10, 0}, {15, 2}, {15, 1}, {15, 0}, {18, 2}};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        Encoder()->SetSmoothFrameCnt(3);
        IQV264E_CTRL_PARAM ctrl = Encoder()->CtrlParam();
        EXPECT_EQ(ctrl.bitRate, steps[i].rate) << "picture " << i;
        EXPECT_EQ(ctrl.rateFeedback[(248 - 144) / 4], steps[i].countdown) << "picture " << i;
        EXPECT_EQ(ctrl.maxBitRate, 3000u);
    }
    m_enc.encParam.bitRate = 12000;
    m_enc.encParam.runFlag = 1;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    Encoder()->SetSmoothFrameCnt(3);
    EXPECT_EQ(Encoder()->CtrlParam().bitRate, 12u);
}

// The output path's pieces on their own: the layer rule, the size report (none on this system)
// and the frame buffer emptied after a delivery or on demand.
TEST_F(PluginOperations, LayerRuleSizeReportAndFrameBuffer)
{
    g_sizeReports.clear();
    m_enc = MakeEncoderRecord(3, kW, kH, 30, 1000, 2);
    m_enc.encParam.h264SvcFlag = 1;
    m_enc.encParam.encCallback.realSizeReport = SizeReport;
    ASSERT_EQ(VyraVideoCreateEncoder(&m_enc), 0);
    m_created = true;
    m_enc.encParam.runFlag = 1;
    ASSERT_EQ(VyraVideoUpdateEncParam(&m_enc), 0);
    for (int i = 0; i < 30000 && !Encoder()->IsThreadRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto pics = Pictures(1);
    ASSERT_EQ(Feed(*pics[0]), 0);
    ASSERT_TRUE(EngineSide::Get().WaitFor([](EngineSide &s) { return s.units.size() == 1; }));
    Stop();
    EXPECT_EQ(Encoder()->FrameLength(), 0u);
    const uint32_t want[] = {2, 1, 0, 0, 0};
    for (uint32_t priority = 0; priority < 5; ++priority) {
        VyraVideoCodecEncStreamInfo info;
        std::memset(&info, 0xFF, sizeof(info));
        IQV264E_NAL nal;
        std::memset(&nal, 0, sizeof(nal));
        nal.priority = priority;
        Encoder()->SetSvcLayerType(info, nal);
        EXPECT_EQ(info.temporalLayer, want[priority]) << "priority " << priority;
    }
    Encoder()->ReportRealSize();
    EXPECT_TRUE(g_sizeReports.empty());
    // A unit that starts a picture, through the library's output callback; nothing delivered yet.
    uint8_t slice[100] = {0, 0, 0, 1, 0x41};
    IQV264E_NAL nal;
    std::memset(&nal, 0, sizeof(nal));
    nal.data = slice;
    nal.size = sizeof(slice);
    nal.type = 1;
    nal.first = 1;
    H264SwEncoder::OutputStream(3, 0, &nal);
    EXPECT_EQ(Encoder()->FrameLength(), sizeof(slice));
    Encoder()->ReleaseStmBuffer();
    EXPECT_EQ(Encoder()->FrameLength(), 0u);
    EXPECT_EQ(EngineSide::Get().Units().size(), 1u);
}

} // namespace
