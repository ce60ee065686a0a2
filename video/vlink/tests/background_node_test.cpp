// The background replacement node on the real graph: its engines loaded by name (stand-ins whose
// answers the test sets, and the real matting engine), the mode ladder, time-outs and start
// spacing, thinning, the overlay queue, composition under a float mask, frames shared with other
// consumers, and the draining of every queue on stop.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "background_virtuality_node.h"
#include "camera_capture_node.h"
#include "camera_file_fixture.h"
#include "fake_segmentation_engines.h"
#include "synthetic_person_scene.h"
#include "vlink_clock.h"
#include "vlink_test_support.h"
#include "vyra_test_threads.h"
#include "vyra_video_vlink_cv_binder.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using vyra::test::WaitFor;

constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;

// The stand-in engine the node opened, reached through the same library.
class Fake {
public:
    explicit Fake(const std::string &folder, const char *file)
    {
        m_handle = dlopen((folder + "/" + file).c_str(), RTLD_NOW);
        EXPECT_NE(m_handle, nullptr) << dlerror();
        m_set = reinterpret_cast<void (*)(const FakeEngineControl *)>(Sym("FakeEngineSet"));
        m_get = reinterpret_cast<void (*)(FakeEngineCounts *, int *, int, int *)>(Sym("FakeEngineGet"));
        m_reset = reinterpret_cast<void (*)()>(Sym("FakeEngineReset"));
        m_gate = reinterpret_cast<void (*)(int)>(Sym("FakeEngineGate"));
        m_pending = reinterpret_cast<int (*)()>(Sym("FakeEnginePending"));
        m_deliver = reinterpret_cast<int (*)(const float *, unsigned)>(Sym("FakeEngineDeliver"));
        m_reset();
    }
    ~Fake()
    {
        m_reset();
        dlclose(m_handle);
    }
    void Set(const FakeEngineControl &c) { m_set(&c); }
    FakeEngineCounts Counts(std::vector<int> *modes = nullptr)
    {
        FakeEngineCounts c;
        int m[32];
        int n = 0;
        m_get(&c, m, 32, &n);
        if (modes != nullptr) {
            modes->assign(m, m + n);
        }
        return c;
    }
    void Gate(bool closed) { m_gate(closed ? 1 : 0); }
    int Pending() { return m_pending(); }
    int Deliver(const float *mask, unsigned status = 0) { return m_deliver(mask, status); }

private:
    void *Sym(const char *name)
    {
        void *p = m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    void *m_handle = nullptr;
    void (*m_set)(const FakeEngineControl *) = nullptr;
    void (*m_get)(FakeEngineCounts *, int *, int, int *) = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_gate)(int) = nullptr;
    int (*m_pending)() = nullptr;
    int (*m_deliver)(const float *, unsigned) = nullptr;
};

std::string Folder(const char *kind) { return std::string(FAKE_ENGINES) + "/" + kind; }

// Frames of the test: deleted at their last reference, counted.
class Frames : public OsvReleaseBase<OsvGraphicBuffer> {
public:
    void ReleaseBufferDeal(OsvGraphicBuffer *buffer) override
    {
        ++released;
        delete buffer;
    }
    std::atomic<int> released{0};
};

// An I420 frame of one colour, image number imgNo, holding one reference for the receiver.
OsvGraphicBuffer *Frame(const std::shared_ptr<Frames> &owner, uint32_t imgNo, uint8_t y = 150, uint8_t u = 100,
                        uint8_t v = 160, uint32_t w = kW, uint32_t h = kH)
{
    auto *f = new OsvGraphicBuffer(w, h, VLINK_FORMAT_I420, false, false);
    OsvGraphicBufferAddr a{};
    f->GetImageAddr(a);
    std::memset(a.addr[0], y, static_cast<size_t>(w) * h);
    std::memset(a.addr[1], u, static_cast<size_t>(w) * h / 4);
    std::memset(a.addr[2], v, static_cast<size_t>(w) * h / 4);
    f->SetSrcImgNo(imgNo);
    f->SetReleaseTarget(owner);
    f->IncreaseRef();
    return f;
}

// The Y, U, V of pixel (x, y) of an I420 frame.
std::array<int, 3> Pixel(OsvGraphicBuffer *f, uint32_t x, uint32_t y)
{
    OsvGraphicBufferAddr a{};
    OsvGraphicBufferInfo i{};
    f->GetImageAddr(a);
    f->GetImageInfo(i);
    return {a.addr[0][y * i.stride[0] + x], a.addr[1][(y / 2) * i.stride[1] + x / 2],
            a.addr[2][(y / 2) * i.stride[2] + x / 2]};
}

void ExpectNear(const std::array<int, 3> &got, const std::array<int, 3> &want, const char *what)
{
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], want[c], 3) << what << " plane " << c;
    }
}

std::vector<float> Mask(float left, float middle, float right)
{
    std::vector<float> m(static_cast<size_t>(kW) * kH);
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            m[y * kW + x] = x < 640 ? left : (x < 960 ? middle : right);
        }
    }
    return m;
}

// A seam clock: a time the test sets, and sleeps recorded (and the time moved on by them when
// asked).
std::atomic<uint64_t> g_nowMs{1000};
std::atomic<bool> g_sleepMoves{true};
std::mutex g_sleepLock;
std::vector<uint32_t> g_sleeps;
uint64_t SeamNowNs(void) { return g_nowMs.load() * 1000000ull; }
void SeamSleepMs(uint32_t ms)
{
    {
        std::lock_guard<std::mutex> g(g_sleepLock);
        g_sleeps.push_back(ms);
    }
    if (g_sleepMoves.load()) {
        g_nowMs += ms;
    }
}
int SeamSystemOs(void) { return 2; }
const VlinkClockSeam kSeam{SeamNowNs, SeamSleepMs, SeamSystemOs};
std::vector<uint32_t> Sleeps()
{
    std::lock_guard<std::mutex> g(g_sleepLock);
    return g_sleeps;
}

class BackgroundNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BackgroundVirtualityNode::ResetEnginesForTest();
        BackgroundVirtualityNode::SetSystemBitsForTest(64);
        BackgroundVirtualityNode::SetEngineFolderForTest(Folder("matting"));
        dir = vyra::test::MakeTempDir("background");
        red = dir + "/rot_\xC3\xBC_\xE8\x83\x8C\xE6\x99\xAF.png"; // "rot_ü_背景.png"
        cv::Mat picture(360, 640, CV_8UC3, cv::Scalar(0, 0, 255));
        ASSERT_TRUE(cv::imwrite(red, picture));
    }
    void TearDown() override
    {
        for (auto &s : sinks) {
            s->ReleaseAll();
        }
        for (uint32_t id : ids) {
            auto n = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(id);
            if (n) {
                n->StopProcess();
            }
        }
        sinks.clear();
        // The links hold the nodes of both ends: undone before the nodes go.
        for (uint32_t id : ids) {
            auto n = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(id);
            if (!n) {
                continue;
            }
            for (const auto &next : n->CopyNextConnectList()) {
                next->DisconnectFromNode(n, false);
                n->DisconnectFromNode(next, true);
            }
        }
        for (uint32_t id : ids) {
            VideoVlinkNode::DeleteNodeByUnique(id);
        }
        BackgroundVirtualityNode::ResetEnginesForTest();
        BackgroundVirtualityNode::SetEngineFolderForTest("");
        BackgroundVirtualityNode::SetSystemBitsForTest(0);
        VlinkSeamSetClock(nullptr);
        vyra::test::RemoveTree(dir);
    }
    std::shared_ptr<BackgroundVirtualityNode> MakeNode(uint32_t id, uint32_t fps = 15)
    {
        ids.push_back(id);
        VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(id);
        auto node = VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(id);
        BackgroundVirtualityParams p{};
        std::strncpy(reinterpret_cast<char *>(p.engineParams), red.c_str(), sizeof(p.engineParams) - 1);
        p.width = kW;
        p.height = kH;
        p.frameRate = fps;
        EXPECT_EQ(node->SetParam(p), 0);
        return node;
    }
    std::shared_ptr<VlinkHoldingSink> MakeSink(uint32_t id, const VideoVlinkNode::NodePtr &after)
    {
        ids.push_back(id);
        VideoVlinkNode::CreateNodeByUnique<VlinkHoldingSink>(id);
        auto sink = VideoVlinkNode::GetNodeByUnique<VlinkHoldingSink>(id);
        after->ConnectToNode(sink);
        sink->ConnectFromNode(after);
        sinks.push_back(sink);
        return sink;
    }
    std::string dir;
    std::string red;
    std::vector<uint32_t> ids;
    std::vector<std::shared_ptr<VlinkHoldingSink>> sinks;
};

TEST_F(BackgroundNodeTest, RecordsAndNames)
{
    static_assert(sizeof(BackgroundVirtualityParams) == 1040, "background record");
    static_assert(sizeof(VyraComputingTaskParams) == 4572, "task record");
    static_assert(offsetof(VyraComputingTaskParams, modelPath) == 204, "model path");
    static_assert(offsetof(VyraComputingTaskParams, layout) == 3244, "layout");
    static_assert(offsetof(VyraComputingTaskParams, inputSize) == 4472, "input size");
    static_assert(offsetof(VyraComputingTaskParams, useEngine) == 4476, "engine flag");
    EXPECT_EQ(BackgroundVirtualityNode::EngineFileName("libvyra_matting_client.dll"), "libvyra_matting_client.so");
    EXPECT_EQ(BackgroundVirtualityNode::EngineFileName("libx.so"), "libx.so");
    EXPECT_EQ(BackgroundVirtualityNode::EngineFileName("dll"), "dll");
    auto node = MakeNode(7001);
    EXPECT_EQ(node->GetNodeName(), "BG_VIR_7001");
    EXPECT_EQ(node->GetNodeType(), MPP_DEV_BACKGROUND);
    // The task record as the node fills it, by field value.
    VyraComputingTaskParams t{};
    node->SetTaskParams(t, "/cfg/computing/x86_64/Virtualbackground/best_model_H0605_224_398.xml");
    EXPECT_STREQ(t.taskName, "BackgroundVirtuality");
    EXPECT_STREQ(t.pluginName, "libvyra_computing_video_plugin.so");
    EXPECT_EQ(t.version, 1u);
    EXPECT_STREQ(t.modelPath, "/cfg/computing/x86_64/Virtualbackground/best_model_H0605_224_398.xml");
    EXPECT_EQ(t.layout[0], 12u);
    EXPECT_EQ(t.layout[1], 2u);
    EXPECT_EQ(t.layout[2], 12u);
    EXPECT_EQ(t.layout[3], 2u);
    EXPECT_EQ(t.inputSize, 47187200u);
    std::string path;
    BackgroundVirtualityNode::GetModelAddr(path);
    EXPECT_NE(path.find("/computing/x86_64/Virtualbackground/best_model_H0605_224_398.xml"), std::string::npos);
    VlinkLogCapture log;
    std::string tooLong(400, 'p');
    node->SetTaskParams(t, tooLong);
    EXPECT_TRUE(log.Has("strcpy error"));
    EXPECT_EQ(std::strlen(t.modelPath), sizeof(t.modelPath) - 1);
}

TEST_F(BackgroundNodeTest, LoadRows)
{
    struct Row {
        const char *folder;
        int result;
        const char *log;
    };
    const Row rows[] = {
        {"none", 1, "libvyra_matting_client open failed:"},
        {"no_app_init", 1, "OsDLibrarySym failed :"}, // a symbol never called is still required
        {"matting", 0, nullptr},
    };
    for (const Row &r : rows) {
        BackgroundVirtualityNode::ResetEnginesForTest();
        BackgroundVirtualityNode::SetEngineFolderForTest(Folder(r.folder));
        VlinkLogCapture log;
        EXPECT_EQ(BackgroundVirtualityNode::LoadMatting(), r.result) << r.folder;
        if (r.log != nullptr) {
            EXPECT_TRUE(log.Has(r.log)) << r.folder;
        }
    }
    EXPECT_EQ(BackgroundVirtualityNode::LoadMatting(), 0); // loaded once, for the process
    // The one library is the matting engine's: the computing names are not in it.
    auto node = MakeNode(7002);
    EXPECT_EQ(node->LoadComputing(), 1);
    BackgroundVirtualityNode::ResetEnginesForTest();
    BackgroundVirtualityNode::SetEngineFolderForTest(Folder("computing"));
    EXPECT_EQ(node->LoadComputing(), 0);
    EXPECT_EQ(BackgroundVirtualityNode::LoadMatting(), 1);
}

TEST_F(BackgroundNodeTest, ProbeFindsCpuModeAndLaterStartsTryItFirst)
{
    Fake fake(Folder("matting"), "libvyra_matting_client.so");
    std::atomic<int> ready{0};
    BackgroundVirtualityNode::InitModeResource([&] { ++ready; });
    ASSERT_TRUE(WaitFor([&] { return ready.load() == 1; }));
    std::vector<int> modes;
    FakeEngineCounts c = fake.Counts(&modes);
    EXPECT_EQ(modes, (std::vector<int>{0, 2})); // GPU refused, CPU made
    EXPECT_EQ(BackgroundVirtualityNode::ProbedModeForTest(), BackgroundVirtualityNode::kModeCpu);
    EXPECT_EQ(BackgroundVirtualityNode::MattingModeForTest(), BackgroundVirtualityNode::kModeNone);
    EXPECT_GE(c.remove, 2); // before the probe and after it
    auto node = MakeNode(7003);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    fake.Counts(&modes);
    EXPECT_EQ(modes, (std::vector<int>{0, 2, 2})); // the probed mode first
    EXPECT_EQ(BackgroundVirtualityNode::MattingModeForTest(), BackgroundVirtualityNode::kModeCpu);
    EXPECT_TRUE(node->IsRunning());
    EXPECT_EQ(node->SetEnable(true), 0); // the same state: nothing more
    EXPECT_EQ(fake.Counts().start, 1);
    EXPECT_EQ(node->SetEnable(false), 0);
    EXPECT_FALSE(node->IsRunning());
}

// The caller never waits for the probe, but the library's end does: by the time the program's last
// exit handlers run (the leak check among them), no probe is still at work on the engine library
// and the state that end destroys. The probe's callback is held until the program has begun to
// exit, so that the probe is still at work then.
namespace {
int g_probeEntered[2] = {-1, -1};
int g_probeRelease[2] = {-1, -1};
}  // namespace

TEST_F(BackgroundNodeTest, TheProgramsEndWaitsForAProbeStillAtWork)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (pipe(g_probeEntered) != 0 || pipe(g_probeRelease) != 0) {
                _exit(2);
            }
            // Registered before the process's first probe, so it runs after the library's end.
            std::atexit([] { _exit(vyra::test::ThreadNamed("VlinkBgProbe") ? 3 : 0); });
            BackgroundVirtualityNode::InitModeResource([] {
                char c = 'e';
                (void)!write(g_probeEntered[1], &c, 1);
                (void)!read(g_probeRelease[0], &c, 1);
            });
            char c;
            if (read(g_probeEntered[0], &c, 1) != 1) {
                _exit(2);
            }
            // Registered after the probe's start, so it runs before the library's end.
            std::atexit([] {
                char r = 'r';
                (void)!write(g_probeRelease[1], &r, 1);
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BackgroundNodeTest, ReadyIsCalledWhenTheEngineCannotBeLoaded)
{
    BackgroundVirtualityNode::SetEngineFolderForTest(Folder("none"));
    VlinkLogCapture log;
    std::atomic<int> ready{0};
    BackgroundVirtualityNode::InitModeResource([&] { ++ready; });
    ASSERT_TRUE(WaitFor([&] { return ready.load() == 1; }));
    EXPECT_TRUE(log.Has("libvyra_matting_client open failed:"));
    // And a node whose engine is missing keeps passing frames through.
    auto node = MakeNode(7004);
    ASSERT_EQ(node->StartProcess(), 0);
    EXPECT_EQ(node->SetEnable(true), 1);
    EXPECT_TRUE(log.Has("SetEnable Start failed[7004]"));
    EXPECT_TRUE(node->IsEnabled()); // the flag stays set
    EXPECT_FALSE(node->IsRunning());
}

TEST_F(BackgroundNodeTest, FourthTimeOutInARowRecreatesTheEngine)
{
    VlinkSeamSetClock(&kSeam);
    {
        std::lock_guard<std::mutex> g(g_sleepLock);
        g_sleeps.clear();
    }
    Fake fake(Folder("matting"), "libvyra_matting_client.so");
    auto node = MakeNode(7005);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    FakeEngineControl c;
    c.process = 101;
    fake.Set(c);
    auto owner = std::make_shared<Frames>();
    OsvGraphicBuffer *frame = Frame(owner, 1);
    auto *copy = new OsvGraphicBuffer(kW, kH, VLINK_FORMAT_BGR24, false, false);
    const int removesBefore = fake.Counts().remove;
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(node->ProcessForMatting(frame, copy), 1);
        EXPECT_EQ(BackgroundVirtualityNode::TimeoutCountForTest(), i);
    }
    EXPECT_EQ(fake.Counts().remove, removesBefore); // three leave the engine alone
    EXPECT_EQ(node->QueuedForTest(), 0u);           // each refusal takes back what it queued
    EXPECT_EQ(node->ProcessForMatting(frame, copy), 1);
    EXPECT_EQ(fake.Counts().remove, removesBefore + 2); // Recreate's delete and the start's own
    EXPECT_EQ(BackgroundVirtualityNode::TimeoutCountForTest(), 0u);
    std::vector<uint32_t> sleeps = Sleeps();
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 50u), sleeps.end());
    // A success between time-outs resets the count; another refusal does not count.
    EXPECT_EQ(node->ProcessForMatting(frame, copy), 1);
    EXPECT_EQ(node->ProcessForMatting(frame, copy), 1);
    c.process = 0;
    fake.Set(c);
    EXPECT_EQ(node->ProcessForMatting(frame, copy), 0);
    EXPECT_EQ(BackgroundVirtualityNode::TimeoutCountForTest(), 0u);
    c.process = 5;
    fake.Set(c);
    EXPECT_EQ(node->ProcessForMatting(frame, copy), 1);
    EXPECT_EQ(BackgroundVirtualityNode::TimeoutCountForTest(), 0u);
    EXPECT_EQ(node->SetEnable(false), 0); // drains the one accepted pair: the frame and the copy
    EXPECT_EQ(owner->released.load(), 1);
}

TEST_F(BackgroundNodeTest, StartsCloserThanFiftyMillisecondsWait)
{
    VlinkSeamSetClock(&kSeam);
    {
        std::lock_guard<std::mutex> g(g_sleepLock);
        g_sleeps.clear();
    }
    auto node = MakeNode(7006);
    g_sleepMoves = true;
    EXPECT_TRUE(node->CheckInterval()); // the first start
    g_nowMs += 20;
    EXPECT_TRUE(node->CheckInterval()); // 20 ms later: one wait of 300 ms, then on
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{300}));
    g_nowMs += 60;
    EXPECT_TRUE(node->CheckInterval()); // far enough apart: no wait
    EXPECT_EQ(Sleeps().size(), 1u);
    g_sleepMoves = false; // a clock that stands still
    g_nowMs += 10;
    EXPECT_FALSE(node->CheckInterval()); // five waits, then given up
    EXPECT_EQ(Sleeps().size(), 6u);
    g_sleepMoves = true;
}

TEST(BackgroundThinning, Table)
{
    struct Row {
        uint32_t fps;
        uint32_t keptPerSecond;
    };
    for (const Row &r : {Row{10, 10}, Row{15, 15}, Row{16, 15}, Row{25, 15}, Row{30, 15}, Row{60, 15}}) {
        uint32_t kept = 0;
        for (uint32_t n = 1; n <= r.fps; ++n) {
            kept += BackgroundVirtualityNode::KeepFrame(n, r.fps) ? 1 : 0;
        }
        EXPECT_EQ(kept, r.keptPerSecond) << r.fps;
    }
    for (uint32_t n = 1; n <= 30; ++n) {
        EXPECT_EQ(BackgroundVirtualityNode::KeepFrame(n, 30), n % 2 == 0) << n; // at 30: every other
    }
}

TEST_F(BackgroundNodeTest, DisabledNodePassesFramesThroughInOrder)
{
    auto node = MakeNode(7010);
    auto sink = MakeSink(7011, node);
    ASSERT_EQ(node->StartProcess(), 0);
    auto owner = std::make_shared<Frames>();
    for (uint32_t i = 0; i < 5; ++i) {
        OsvGraphicBuffer *frame = Frame(owner, 100 + i);
        ASSERT_EQ(node->HandleBuffer(frame), 0); // passed on at once, before the next comes
        ASSERT_TRUE(WaitFor([&] { return sink->Held() == i + 1; }));
        EXPECT_EQ(sink->Newest(), frame);
        EXPECT_EQ(sink->Newest()->GetSrcImgNo(), 100 + i);
        ExpectNear(Pixel(frame, 10, 10), {150, 100, 160}, "unchanged");
    }
    EXPECT_EQ(owner->released.load(), 0); // the sink holds them: the node kept no reference
    sink->ReleaseAll();
    EXPECT_EQ(owner->released.load(), 5);
}

TEST_F(BackgroundNodeTest, BackgroundPictureByANonAsciiNameAndAnUnreadableOne)
{
    auto node = MakeNode(7012); // MakeNode read the red picture by its UTF-8 name
    VlinkLogCapture log;
    BackgroundVirtualityParams p{};
    std::strcpy(reinterpret_cast<char *>(p.engineParams), (dir + "/missing.png").c_str());
    p.frameRate = 15;
    EXPECT_EQ(node->SetParam(p), 1);
    EXPECT_TRUE(log.Has("read image faild, file path[" + dir + "/missing.png]"));
    BackgroundVirtualityParams stored{};
    node->GetParam(stored);
    EXPECT_STREQ(reinterpret_cast<char *>(stored.engineParams), (dir + "/missing.png").c_str()); // kept
}

// Composition under a float mask: the person's side (1.0, and exactly 0.5) keeps the camera, the
// other (0.0, just below 0.5) takes the red picture, written into the camera's own frame.
TEST_F(BackgroundNodeTest, ComposesUnderTheFloatMaskIntoTheCameraFrame)
{
    Fake fake(Folder("matting"), "libvyra_matting_client.so");
    auto node = MakeNode(7020);
    auto sink = MakeSink(7021, node);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    auto owner = std::make_shared<Frames>();
    OsvGraphicBuffer *frame = Frame(owner, 7);
    ASSERT_EQ(node->HandleBuffer(frame), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.Pending() == 1; }));
    std::vector<float> mask = Mask(1.0f, 0.5f, std::nextafter(0.5f, 0.0f));
    ASSERT_EQ(fake.Deliver(mask.data()), 0);
    ASSERT_TRUE(WaitFor([&] { return sink->Held() == 1; }));
    OsvGraphicBuffer *out = sink->Newest();
    EXPECT_EQ(out, frame); // the sole consumer: in place
    ExpectNear(Pixel(out, 100, 100), {150, 100, 160}, "person side");
    ExpectNear(Pixel(out, 800, 400), {150, 100, 160}, "exactly one half");
    ExpectNear(Pixel(out, 1100, 400), {82, 90, 240}, "red background"); // B and R not exchanged
    sink->ReleaseAll();
    // An all-background mask, then a mask of nothing: the frame pair goes with it.
    OsvGraphicBuffer *second = Frame(owner, 8);
    ASSERT_EQ(node->HandleBuffer(second), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.Pending() == 1; }));
    ASSERT_EQ(fake.Deliver(nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return owner->released.load() == 2; }));
    EXPECT_EQ(sink->Received(), 1);
    EXPECT_EQ(node->BufferCountForTest(), 0u);
    EXPECT_EQ(node->SetEnable(false), 0);
}

TEST_F(BackgroundNodeTest, ASharedCameraFrameStaysAsItIsAndTheComposedPictureIsANewFrame)
{
    Fake fake(Folder("matting"), "libvyra_matting_client.so");
    auto camera = MakeSink(7030, MakeSink(7039, MakeNode(7038))); // a stand-in upstream node
    auto node = MakeNode(7031);
    camera->ConnectToNode(node);
    node->ConnectFromNode(camera);
    auto other = MakeSink(7032, camera);
    auto sink = MakeSink(7033, node);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    auto owner = std::make_shared<Frames>();
    OsvGraphicBuffer *frame = Frame(owner, 9);
    ASSERT_EQ(camera->SendBuffer(frame), 0);
    frame->DecreaseRef();
    ASSERT_TRUE(WaitFor([&] { return fake.Pending() == 1 && other->Held() == 1; }));
    std::vector<float> mask = Mask(0.0f, 0.0f, 0.0f);
    ASSERT_EQ(fake.Deliver(mask.data()), 0);
    ASSERT_TRUE(WaitFor([&] { return sink->Held() == 1; }));
    EXPECT_NE(sink->Newest(), frame);
    EXPECT_EQ(sink->Newest()->GetSrcImgNo(), 9u);
    ExpectNear(Pixel(sink->Newest(), 640, 360), {82, 90, 240}, "composed");
    ExpectNear(Pixel(other->Newest(), 640, 360), {150, 100, 160}, "the other consumer's");
    sink->ReleaseAll();
    other->ReleaseAll();
    EXPECT_EQ(node->SetEnable(false), 0);
    ASSERT_TRUE(WaitFor([&] { return owner->released.load() == 1; }));
}

TEST_F(BackgroundNodeTest, OverlayQueueHoldsThreeReleasingTheOldest)
{
    Fake fake(Folder("matting"), "libvyra_matting_client.so");
    auto node = MakeNode(7040);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    fake.Gate(true);
    auto owner = std::make_shared<Frames>();
    ASSERT_EQ(node->HandleBuffer(Frame(owner, 1)), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.Counts().process == 1; })); // the overlay thread waits in it
    for (uint32_t i = 2; i <= 6; ++i) {
        ASSERT_EQ(node->HandleBuffer(Frame(owner, i)), 0);
    }
    EXPECT_EQ(owner->released.load(), 2); // frames 2 and 3 gave way
    EXPECT_EQ(node->BufferCountForTest(), 4u);
    fake.Gate(false);
    ASSERT_TRUE(WaitFor([&] { return fake.Pending() == 4; }));
    EXPECT_EQ(node->SetEnable(false), 0);
    EXPECT_EQ(owner->released.load(), 6);
}

TEST_F(BackgroundNodeTest, StopDrainsEveryQueueAndTheNextStartMakesFourBlocks)
{
    Fake fake(Folder("matting"), "libvyra_matting_client.so");
    auto node = MakeNode(7050);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    EXPECT_EQ(node->MaskBlocksForTest(), 4u);
    auto owner = std::make_shared<Frames>();
    for (uint32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(node->HandleBuffer(Frame(owner, i)), 0);
        ASSERT_TRUE(WaitFor([&] { return fake.Pending() == static_cast<int>(i); }));
    }
    EXPECT_EQ(node->SetEnable(false), 0);
    EXPECT_EQ(node->BufferCountForTest(), 0u);
    EXPECT_EQ(node->PoolSizeForTest(), 0u);
    EXPECT_EQ(node->MaskBlocksForTest(), 0u);
    EXPECT_EQ(node->QueuedForTest(), 0u);
    EXPECT_EQ(owner->released.load(), 3);
    ASSERT_EQ(node->SetEnable(true), 0);
    EXPECT_EQ(node->MaskBlocksForTest(), 4u);
    EXPECT_EQ(node->SetEnable(false), 0);
}

int ComposerThreads()
{
    int n = 0;
    DIR *d = opendir("/proc/self/task");
    for (dirent *e = d != nullptr ? readdir(d) : nullptr; e != nullptr; e = readdir(d)) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        n += name == "VIRTAL_BG_HANDL" ? 1 : 0; // the 16-character name cut to the system's 15
    }
    if (d != nullptr) {
        closedir(d);
    }
    return n;
}

TEST_F(BackgroundNodeTest, EngineStopFailureStillJoinsAndDrains)
{
    Fake fake(Folder("matting"), "libvyra_matting_client.so");
    auto node = MakeNode(7060);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    EXPECT_TRUE(WaitFor([] { return ComposerThreads() == 1; })); // named once it runs
    auto owner = std::make_shared<Frames>();
    ASSERT_EQ(node->HandleBuffer(Frame(owner, 1)), 0);
    ASSERT_TRUE(WaitFor([&] { return fake.Pending() == 1; }));
    FakeEngineControl c;
    c.stop = 1;
    fake.Set(c);
    VlinkLogCapture log;
    EXPECT_EQ(node->SetEnable(false), 1);
    EXPECT_TRUE(log.Has("matting stop Error, ret[1]"));
    EXPECT_EQ(ComposerThreads(), 0);
    EXPECT_EQ(node->BufferCountForTest(), 0u);
    EXPECT_EQ(node->MaskBlocksForTest(), 0u);
    c.stop = 0;
    fake.Set(c);
    ASSERT_EQ(node->SetEnable(true), 0);
    EXPECT_TRUE(WaitFor([] { return ComposerThreads() == 1; })); // named once it runs // one composer again, not two
    EXPECT_EQ(node->SetEnable(false), 0);
}

TEST_F(BackgroundNodeTest, MaskBlocksAreCappedAndMasksBeyondAreDroppedWithTheirFrames)
{
    auto node = MakeNode(7070);
    std::vector<float> mask = Mask(1.0f, 1.0f, 1.0f);
    InoutDetail d{7070, 1280, 720, mask.data(), 1280, 720, nullptr};
    // Nobody composes: masks pile up, each in a block of its own, up to the cap.
    for (int i = 0; i < 10; ++i) {
        node->ProcessMattingCallback(d);
    }
    EXPECT_EQ(node->MaskBlocksForTest(), BackgroundVirtualityNode::kMaskBlocksMax);
    EXPECT_EQ(node->QueuedForTest(), 10u); // two empty masks stand for the dropped ones
    // A mask for a handle no node registered.
    VlinkLogCapture log;
    BackgroundVirtualityNode::MattingCallback(InoutDetail{4242, 1280, 720, mask.data(), 1280, 720, nullptr});
    EXPECT_TRUE(log.Has("callbackMap not find handle:4242"));
}

// The computing engine, as a 32-bit system would use it: a failure reported through the callback
// drops exactly the frame it belongs to, so the next mask composes the next frame.
TEST_F(BackgroundNodeTest, ComputingFailureKeepsTheQueuesPaired)
{
    BackgroundVirtualityNode::SetSystemBitsForTest(32);
    BackgroundVirtualityNode::SetEngineFolderForTest(Folder("computing"));
    Fake fake(Folder("computing"), "libvyra_computing_client.so");
    auto node = MakeNode(7080, 30);
    auto sink = MakeSink(7081, node);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    FakeEngineCounts c = fake.Counts();
    EXPECT_EQ(c.create, 1);
    EXPECT_EQ(c.lastFrameRate, 30u);
    EXPECT_EQ(c.lastInputSize, 47187200u);
    EXPECT_STREQ(c.lastPlugin, "libvyra_computing_video_plugin.so");
    auto owner = std::make_shared<Frames>();
    int sent = 0;
    for (uint32_t i = 1; sent < 2; ++i) { // at 30 fps every other frame is kept
        const int before = fake.Pending();
        ASSERT_EQ(node->HandleBuffer(Frame(owner, i)), 0);
        if (BackgroundVirtualityNode::KeepFrame(i, 30)) {
            ASSERT_TRUE(WaitFor([&] { return fake.Pending() == before + 1; }));
            ++sent;
        }
    }
    std::vector<float> mask = Mask(1.0f, 1.0f, 1.0f);
    ASSERT_EQ(fake.Deliver(mask.data(), 1), 0); // the first picture failed
    ASSERT_EQ(fake.Deliver(mask.data(), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return sink->Held() == 1; }));
    EXPECT_EQ(sink->Newest()->GetSrcImgNo(), 4u); // the second kept frame (2 was the first)
    sink->ReleaseAll();
    EXPECT_EQ(node->SetEnable(false), 0);
    EXPECT_EQ(fake.Counts().stop, 1);
    ASSERT_EQ(node->SetEnable(true), 0); // the task is started again, not made again
    EXPECT_EQ(fake.Counts().create, 1);
    EXPECT_EQ(fake.Counts().start, 2);
    EXPECT_EQ(node->SetEnable(false), 0);
}

TEST_F(BackgroundNodeTest, ThreeChannelContrastStepReturnsWithoutAnExceptionCrossing)
{
    cv::Mat picture(kH, kW, CV_8UC3, cv::Scalar(30, 90, 200));
    CMat *source = vlinkcv::CMatCreateFromData(static_cast<int>(kH), static_cast<int>(kW), vlinkcv::C_CV_8UC3(),
                                               picture.data);
    ASSERT_NE(source, nullptr) << "the OpenCV wrapper is not there";
    CMat *scratch = vlinkcv::CMatCreateEmpty();
    vlinkcv::CapplyCLAHE(source, scratch, 1.0);
    EXPECT_EQ(vlinkcv::CMatChannels(scratch), 3);
    EXPECT_EQ(vlinkcv::CMatRows(scratch), static_cast<int>(kH));
    vlinkcv::CMatDestroy(scratch);
    vlinkcv::CMatDestroy(source);
}

// The whole road: a file camera of the made-up scene, the camera node, the background node with
// the real matting engine, a sink; ten seconds, then everything stopped with nothing left over.
TEST_F(BackgroundNodeTest, FileCameraThroughTheRealMattingEngine)
{
    BackgroundVirtualityNode::SetEngineFolderForTest(ENGINE_DIR);
    constexpr int kClip = 8;
    std::vector<uint8_t> bytes;
    for (int n = 0; n < kClip; ++n) {
        cv::Mat i420;
        cv::cvtColor(scene::Picture(scene::kStills + n), i420, cv::COLOR_BGR2YUV_I420);
        bytes.insert(bytes.end(), i420.data, i420.data + i420.total());
    }
    FileCameraFixture file(bytes, R"({"format":"I420","width":1280,"height":720,"fps":30})");
    ids.push_back(7090);
    VideoVlinkNode::CreateNodeByUnique<CameraCaptureNode>(7090);
    auto camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(7090);
    auto node = MakeNode(7091, 30);
    camera->ConnectToNode(node);
    node->ConnectFromNode(camera);
    auto sink = MakeSink(7092, node);
    tagCameraCaptureParams p{};
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.uiFrameRate = 30;
    p.imgNo = 7090;
    std::strcpy(p.deviceName, file.Link().c_str());
    ASSERT_EQ(camera->SetParam(p), 0);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_EQ(node->SetEnable(true), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    // Ten seconds of frames, and at least a few composed ones however slow the machine is.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10) ||
           (sink->Received() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(120))) {
        sink->ReleaseAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(sink->Received(), 3);
    EXPECT_EQ(camera->StopProcess(), 0); // stops, detaches and deletes nothing here: no id stored
    EXPECT_EQ(node->SetEnable(false), 0);
    sink->ReleaseAll();
    EXPECT_EQ(node->BufferCountForTest(), 0u);
    EXPECT_EQ(node->QueuedForTest(), 0u);
    ASSERT_TRUE(WaitFor([&] { return camera->BufferCountForTest() == 0; }));
}

} // namespace
